#!/usr/bin/env bash
# The format check holds every C and C++ file git knows to .clang-format: on a scratch repository, a
# laid-out tree passes, and one line out of place anywhere fails and names its file.
#   check-format-test.sh <source-root>
set -euo pipefail
src="$1"
for tool in clang-format git; do
    command -v "$tool" >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
git init -q -b main .
git config user.email test@localhost
git config user.name test
mkdir -p scripts core
cp "$src/scripts/check-format" scripts/
cp "$src/.clang-format" .
cat > core/Good.cpp <<'CPP'
#include "core/A.h"
#include "core/B.h"

int Twice(int v)
{
    return 2 * v;
}
CPP
git add -A
git commit -qm base

failed=0
check() {  # check <what> <expected status> <text the output holds> [files...]
    local what="$1" want="$2" text="$3" out status=0
    shift 3
    out="$(scripts/check-format "$@" 2>&1)" || status=$?
    if [ "$status" -ne "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "$what: status $status (wanted $want, and \"$text\" in the output):"
        echo "$out"
        failed=1
    fi
    printf '%s\n' "$out" >"$tmp/last.out"
}

check "a laid-out tree" 0 "check-format: ok"

# A file committed long ago with one line of its own layout fails on main itself: the check compares
# the tree with .clang-format, not with where a branch left main.
printf '%s\n' '#include "core/B.h"' '#include "core/A.h"' '' 'int Clamp(int v) { if (v < 0) return 0; return v; }' \
    > core/Old.cpp
git add core/Old.cpp
git commit -qm old
check "an old file not laid out" 1 "core/Old.cpp"
if grep -q "Good.cpp" "$tmp/last.out"; then
    echo "a laid-out file was named:"; cat "$tmp/last.out"; failed=1
fi
check "the file named alone" 1 "core/Old.cpp" core/Old.cpp
check "another file named alone" 0 "check-format: ok" core/Good.cpp
check "a missing file" 2 "no such file" core/Missing.cpp

scripts/check-format --fix
check "after --fix" 0 "check-format: ok"
git commit -qam fixed

# A scratch file nobody added is not the tree's; once added it counts.
printf '%s\n' 'void G(){ }' > core/Scratch.cpp
check "an untracked file" 0 "check-format: ok"
git add core/Scratch.cpp
check "the same file added" 1 "core/Scratch.cpp"

[ $failed -eq 0 ] || exit 1
echo "check-format self-test: ok"
