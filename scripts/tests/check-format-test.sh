#!/usr/bin/env bash
# The format check holds the lines a branch changed to .clang-format and leaves the others alone: on a
# scratch repository whose main has a file laid out its own way, a branch that edits one line of it.
#   check-format-test.sh <source-root>
set -euo pipefail
src="$1"
for tool in clang-format clang-format-diff git; do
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
# Old lines as their writer left them: a one-line if, an out-of-class body on one line, includes unsorted.
cat > core/Old.cpp <<'CPP'
#include "core/B.h"
#include "core/A.h"

int Clamp(int v) { if (v < 0) return 0; return v; }

int Twice(int v)
{
    return 2 * v;
}
CPP
git add -A
git commit -qm base

failed=0
check() {  # check <what> <expected status> [text the output holds]
    local out status=0
    out="$(scripts/check-format 2>&1)" || status=$?
    if [ "$status" -ne "$2" ] || ! grep -qF -- "${3:-check-format}" <<<"$out"; then
        echo "$1: status $status (wanted $2${3:+, and \"$3\" in the output}):"
        echo "$out"
        failed=1
    fi
    printf '%s\n' "$out" >"$tmp/last.out"
}

check "main itself" 0 "check-format: ok"

git checkout -q -b work
# A comment added and a line of the old file edited in the house style: the old lines around them pass.
sed -i 's/return 2 \* v;/return v + v; \/\/ no multiply/' core/Old.cpp
check "an edit in the house style" 0 "check-format: ok"

# An edited line laid out otherwise fails, and only that line is shown, committed or not.
sed -i 's/^int Twice(int v)$/int  Twice( int v )/' core/Old.cpp
check "a badly laid out edit" 1 "+int Twice(int v)"
if grep -q "^[-+].*Clamp" "$tmp/last.out"; then
    echo "an untouched line was reported:"; cat "$tmp/last.out"; failed=1
fi
git commit -qam edit
check "the same edit committed" 1 "-int  Twice( int v )"

# A new include joins a sorted block; a new file is checked as a whole once git knows it.
printf '%s\n' '#include "core/A.h"' '#include "core/C.h"' '' 'void F() {}' > core/New.cpp
git add core/New.cpp
sed -i 's/^int  Twice( int v )$/int Twice(int v)/' core/Old.cpp
check "a new file in the house style" 0 "check-format: ok"
printf '%s\n' 'void G(){ }' >> core/New.cpp
check "a new file's bad line" 1 "+void G() {}"

# --fix lays out the changed lines only, after which the check passes.
scripts/check-format --fix >/dev/null
check "after --fix" 0 "check-format: ok"
if ! grep -qF 'int Clamp(int v) { if (v < 0) return 0; return v; }' core/Old.cpp; then
    echo "--fix changed an untouched line:"; cat core/Old.cpp; failed=1
fi

# A base that is no commit is refused, not taken for "nothing changed".
if scripts/check-format no-such-commit >/dev/null 2>&1; then
    echo "a base that is no commit passed"; failed=1
fi

[ $failed -eq 0 ] || exit 1
echo "check-format self-test: ok"
