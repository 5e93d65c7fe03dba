#!/usr/bin/env bash
# A shared library that calls a function of a library it does not link fails to link in the release preset,
# and links once it names that library; the ThreadSanitizer preset, whose run-time lives in the program,
# still links it. The scratch project takes the tree's presets and its linker-flag module as they stand.
#   link-defs-test.sh <source-root>
set -euo pipefail
src="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/cmake"
cp "$src/CMakePresets.json" "$tmp/"
cp "$src/cmake/NoUndefined.cmake" "$tmp/cmake/"
cat > "$tmp/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(Scratch LANGUAGES CXX)
option(LUMARO_SANITIZE "" OFF)
include(cmake/NoUndefined.cmake)
add_library(lower SHARED lower.cpp)
add_library(upper SHARED upper.cpp)
if(LINK_LOWER)
  target_link_libraries(upper PRIVATE lower)
endif()
CM
echo 'int LowerAnswer() { return 42; }' > "$tmp/lower.cpp"
echo 'int LowerAnswer(); int UpperAnswer() { return LowerAnswer() + 1; }' > "$tmp/upper.cpp"

# build <preset> <link lower: ON|OFF>; the build's output lands in $tmp/out.
build() {
    rm -rf "$tmp/build"
    (cd "$tmp" && cmake --preset "$1" -DLINK_LOWER="$2" >/dev/null 2>&1 &&
        cmake --build "build/$1" >"$tmp/out" 2>&1)
}

failed=0
if build release OFF; then
    echo "release: a library calling one it does not link was linked"; failed=1
elif ! grep -q "undefined reference to .*LowerAnswer" "$tmp/out"; then
    echo "release: the link failed for another reason:"; cat "$tmp/out"; failed=1
fi
build release ON || { echo "release: a library linking what it calls failed:"; cat "$tmp/out"; failed=1; }
build tsan OFF || { echo "tsan: shared libraries must leave the sanitizer's symbols open:"; cat "$tmp/out"; failed=1; }
[ $failed -eq 0 ] || exit 1
echo "link-defs test: ok"
