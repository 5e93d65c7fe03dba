#!/bin/sh
# Builds the dispatch fuzz target with clang and runs it briefly: run-fuzz.sh <source-root> <work-dir> [seconds]
set -eu
src="$1"; work="$2"; secs="${3:-20}"
command -v clang++ >/dev/null 2>&1 || { echo "clang++ is not installed: fuzzing skipped"; exit 77; }
mkdir -p "$work/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$src" \
  "$src/fuzz/fuzz_sonar_dispatch.cpp" "$src"/sonarnet/*.cpp "$src"/platform/sys/*.cpp \
  -lpthread -ldl -o "$work/fuzz_sonar_dispatch"
# Seeds: a status packet and a few short records.
printf '\000@\002\005\000' > "$work/corpus/seed-short-status"
{ printf '\000@\002\005\000'; head -c 108 /dev/zero; } > "$work/corpus/seed-status"
printf '\000M\002\005\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' > "$work/corpus/seed-info"
exec "$work/fuzz_sonar_dispatch" -max_total_time="$secs" -max_len=2100 "$work/corpus"
