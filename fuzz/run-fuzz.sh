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
export src work flags
xargs -P "$(nproc)" -I{} sh -c 'clang++ $flags -c "$src/{}" -o "$work/obj/$(echo {} | tr / _).o"' < "$list"
objs="$(sed 's|/|_|g; s|^|'"$work"'/obj/|; s|$|.o|' "$list" | tr '\n' ' ')"
clang++ $flags -fsanitize=fuzzer "$src/fuzz/$target.cpp" $objs -lpthread -ldl -o "$work/$target"

cp "$src/fuzz/corpus/${target#fuzz_}/"* "$work/corpus/" 2>/dev/null || true
exec "$work/$target" -max_total_time="$secs" -artifact_prefix="$work/" $opts "$work/corpus"
