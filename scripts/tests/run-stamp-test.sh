#!/usr/bin/env bash
# scripts/run checks the packages and configures only when scripts/install-deps, the presets or a CMake
# file changed since both last passed, or the build folder is new; it builds every time. It runs here on a
# small tree of its own, beside stand-ins for install-deps and cmake that note each step they were asked for.
#   run-stamp-test.sh <source-root>
set -euo pipefail
src="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
tree="$tmp/tree"
mkdir -p "$tree/scripts" "$tree/cmake" "$tree/lib" "$tmp/bin"
cp "$src/scripts/run" "$tree/scripts/run"
echo '{"version": 6}' >"$tree/CMakePresets.json"
echo 'project(x)' >"$tree/CMakeLists.txt"
echo 'add_library(y y.cpp)' >"$tree/lib/CMakeLists.txt"
echo '# helpers' >"$tree/cmake/Helpers.cmake"
# install-deps fails while $tmp/fail exists.
cat >"$tree/scripts/install-deps" <<EOF
#!/usr/bin/env bash
echo deps >>"$tmp/log"
[ ! -e "$tmp/fail" ]
EOF
# The configure step makes the build folder; the build leaves a Lumaro that ends at once.
cat >"$tmp/bin/cmake" <<EOF
#!/usr/bin/env bash
if [ "\$1" = --preset ]; then
    echo configure >>"$tmp/log"
    mkdir -p build/release/bin
    : >build/release/build.ninja
    printf '#!/bin/sh\nexit 0\n' >build/release/bin/Lumaro
    chmod +x build/release/bin/Lumaro
else
    echo build >>"$tmp/log"
fi
EOF
chmod +x "$tree/scripts/install-deps" "$tmp/bin/cmake"

failed=0
# expect <steps> <what>: one start of scripts/run asks for exactly these steps.
expect() {
    : >"$tmp/log"
    local rc=0
    (cd "$tmp" && PATH="$tmp/bin:$PATH" QT_QPA_PLATFORM=offscreen "$tree/scripts/run" >"$tmp/out" 2>&1) || rc=$?
    local got
    got="$(tr '\n' ' ' <"$tmp/log" | sed 's/ $//')"
    [ $rc -ne 0 ] && got="$got (status $rc)"
    if [ "$got" != "$1" ]; then
        echo "$2: wanted \"$1\", got \"$got\""
        cat "$tmp/out"
        failed=1
    fi
}

expect "deps configure build" "a new tree"
expect "build" "nothing changed"
echo 'add_library(y y.cpp z.cpp)' >"$tree/lib/CMakeLists.txt"
expect "deps configure build" "a CMakeLists.txt changed"
expect "build" "nothing changed since"
echo '# more helpers' >>"$tree/cmake/Helpers.cmake"
expect "deps configure build" "a .cmake file changed"
echo '{"version": 6, "configurePresets": []}' >"$tree/CMakePresets.json"
expect "deps configure build" "the presets changed"
echo '# another package' >>"$tree/scripts/install-deps"
expect "deps configure build" "install-deps changed"
rm -rf "$tree/build"
expect "deps configure build" "the build folder is gone"
echo 'project(x CXX)' >"$tree/CMakeLists.txt"
touch "$tmp/fail"
expect "deps (status 1)" "install-deps fails"
rm "$tmp/fail"
expect "deps configure build" "after a failed package check"
expect "build" "nothing changed at last"
exit $failed
