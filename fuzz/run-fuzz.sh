#!/bin/sh
# Builds one libFuzzer target with clang from the sources it needs and runs it briefly on its seeds:
#   run-fuzz.sh <source-root> <work-dir> <target> <seconds> [libFuzzer option ...] -- <source> ...
# Sources are paths under the source root (shell patterns are expanded there); the seeds are
# fuzz/corpus/<target without "fuzz_">/. Exits 77 (skipped) when clang is not installed.
set -eu
src="$1"; work="$2"; target="$3"; secs="$4"; shift 4
opts=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts="$opts $1"; shift; done
[ $# -gt 0 ] && shift
command -v clang++ >/dev/null 2>&1 || { echo "clang++ is not installed: fuzzing skipped"; exit 77; }

mkdir -p "$work/corpus" "$work/obj"
flags="-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$src"
# Only the named sources, so unfinished work elsewhere in the tree cannot break this build.
list="$work/sources"
: > "$list"
for pattern in "$@"; do
  (cd "$src" && ls $pattern) >> "$list"
done
# Targets share most of their sources and the test command runs them side by side. With ccache, one
# object folder serves them all: each object is made under its own lock, so the first target compiles
# it and the others wait and take ccache's copy (headers are part of ccache's key, so nothing stale is
# linked). Without ccache each target compiles its own objects.
if command -v ccache >/dev/null 2>&1 && command -v flock >/dev/null 2>&1; then
  cxx="ccache clang++"; objdir="$(dirname "$work")/shared-obj"
else
  cxx="clang++"; objdir="$work/obj"
fi
mkdir -p "$objdir"
export src flags cxx objdir
xargs -P "$(nproc)" -I{} sh -c '
  o="$objdir/$(echo "$1" | tr / _).o"
  if [ "$cxx" = clang++ ]; then exec clang++ $flags -c "$src/$1" -o "$o"; fi
  exec flock "$o.lock" sh -c "$cxx \$flags -c \"\$src/\$1\" -o \"\$2.tmp\" && mv \"\$2.tmp\" \"\$2\"" sh "$1" "$o"
' sh {} < "$list"
objs="$(sed 's|/|_|g; s|^|'"$objdir"'/|; s|$|.o|' "$list" | tr '\n' ' ')"
clang++ $flags -fsanitize=fuzzer "$src/fuzz/$target.cpp" $objs -lpthread -ldl -o "$work/$target"

cp "$src/fuzz/corpus/${target#fuzz_}/"* "$work/corpus/" 2>/dev/null || true
# libFuzzer exits 77 on a finding by default, the code CTest takes for "skipped": a finding must fail.
exec "$work/$target" -max_total_time="$secs" -error_exitcode=1 -artifact_prefix="$work/" $opts "$work/corpus"
