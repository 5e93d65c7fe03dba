#!/bin/sh
# Builds the sensor-record and geodetic-database fuzz target with clang and runs it briefly: run-fuzz-snsr.sh <source-root> <work-dir> [seconds]
set -eu
src="$1"; work="$2"; secs="${3:-20}"
command -v clang++ >/dev/null 2>&1 || { echo "clang++ is not installed: fuzzing skipped"; exit 77; }
mkdir -p "$work/corpus-snsr"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$src" \
  "$src/fuzz/fuzz_sensor_geo.cpp" \
  "$src/data/SnsrInf.cpp" "$src/data/SnsrInfText.cpp" "$src/data/GeoConv.cpp" "$src/data/GeoConvLS.cpp" \
  "$src/data/Geo.cpp" "$src/core/ESet.cpp" "$src/core/EUnits.cpp" "$src/core/EUtil.cpp" "$src/core/ML.cpp" \
  "$src/core/Mat.cpp" "$src/core/Oru.cpp" "$src/core/OruReport.cpp" "$src/core/Tm80.cpp" "$src/core/TmSync.cpp" "$src/core/StatBuf.cpp" \
  "$src/core/V3.cpp" "$src"/platform/sys/*.cpp \
  -lpthread -ldl -o "$work/fuzz_sensor_geo"
# Seeds: a heading record, a client record with one pair, and database lines.
printf '\002\002\007\377\376\377\001a\000\000\000\000\000\000\000\000\000\000\000\000\000\000\200?\000\000\000@' > "$work/corpus-snsr/seed-gyro"
printf '\002\011\011\000\000\000\000\000\000\000\000\000\000\000\000\001\000\000\000\377\376\377\001a\000\000\000\000\000\000\000\370?' > "$work/corpus-snsr/seed-clt"
printf '\200SPHD,WGS84,6356752.314,6378137.0,0.006694380023,298.2572\nPROJ,UTM_30,500000,0,-3,0,0.9996\nSHIFT,S,1,2,3,0.1,0.2,0.3,1.5\n' > "$work/corpus-snsr/seed-geodb"
exec "$work/fuzz_sensor_geo" -max_total_time="$secs" -max_len=4096 -timeout=10 -artifact_prefix="$work/" "$work/corpus-snsr"
