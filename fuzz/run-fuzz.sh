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
# Ping records of sonar 5 from the sender of the status seed: a head of 8 beams x 16 lines (8-bit,
# run-length coded), a line, a final tail, and the halves of a buffered digitised ping of 4 beams.
{ printf '\000A\002\005\000\000\000\000\000\000\000\004\000'; head -c 8 /dev/zero; printf '\000\000\020\000'; head -c 4 /dev/zero;
  printf '\010\000'; head -c 14 /dev/zero; printf '\001\001\000\000'; } > "$work/corpus/seed-head"
{ printf '\000B\002\005\000\000\000\000\000\000\000\003\000\000\000\000\000'; printf '\007\001\000\003\011\000\310\005'; } > "$work/corpus/seed-line"
printf '\000C\002\005\000\000\000\000\000\000\200\000\000' > "$work/corpus/seed-tail"
{ printf '\000P\002\005\000'; head -c 7 /dev/zero; printf '\011\000\000\000\001'; head -c 27 /dev/zero; head -c 16 /dev/zero | tr '\000' '\007'; } > "$work/corpus/seed-p"
{ printf '\000R\002\005\000'; head -c 7 /dev/zero; printf '\011\000\000\000\001'; head -c 3 /dev/zero; head -c 8 /dev/zero | tr '\000' '\011'; } > "$work/corpus/seed-r"
exec "$work/fuzz_sonar_dispatch" -max_total_time="$secs" -max_len=2100 "$work/corpus"
