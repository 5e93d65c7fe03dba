#!/bin/sh
# Builds the data-record fuzz target with clang and runs it briefly: run-fuzz-data.sh <source-root> <work-dir> [seconds]
set -eu
src="$1"; work="$2"; secs="${3:-20}"
command -v clang++ >/dev/null 2>&1 || { echo "clang++ is not installed: fuzzing skipped"; exit 77; }
mkdir -p "$work/corpus" "$work/obj"
flags="-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$src"
# Only the sources the records need, so work elsewhere in the tree cannot break this build.
for f in data/ArrType data/Ping data/Tgt data/TgtImg data/TgtImgIO data/TgtImgOps \
         core/V3 core/Mat core/ML core/EUtil core/Oru core/OruReport core/TgtCalc core/ESet core/EUnits \
         $(cd "$src" && ls platform/sys/*.cpp | sed 's/\.cpp$//'); do
  o="$work/obj/$(echo "$f" | tr / _).o"
  clang++ $flags -c "$src/$f.cpp" -o "$o"
done
rm -f "$work/obj/librecords.a"
ar rcs "$work/obj/librecords.a" "$work"/obj/*.o
clang++ $flags -fsanitize=fuzzer "$src/fuzz/fuzz_data_records.cpp" "$work/obj/librecords.a" \
  -lpthread -ldl -o "$work/fuzz_data_records"
# Seeds: the smallest image record, an empty target list, a short ping extension, an inactive zoom.
{ printf '\000'; head -c 142 /dev/zero; } > "$work/corpus/seed-image"
printf '\001\002\000\000\000' > "$work/corpus/seed-targets"
printf '\006\000\000\000\000\064\000\000\000\022\000\000\000\001\000\000\000\004\000\000\000' > "$work/corpus/seed-pingex"
printf '\003\002\000\000\000\000\000\000\000\000\000\001' > "$work/corpus/seed-zoom"
# A single allocation beyond the records' caps (64 MiB a block) is a finding.
exec "$work/fuzz_data_records" -max_total_time="$secs" -max_len=65536 -malloc_limit_mb=80 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" "$work/corpus"
