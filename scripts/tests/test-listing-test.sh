#!/usr/bin/env bash
# Every window test program lists its tests without starting a window system. CTest's discovery runs each
# program with --gtest_list_tests, one after another under one time limit each, before any test runs; a
# program that made the application object and ran Oru::Init to list took seconds for it on a busy machine,
# once past the limit, which failed the whole ctest call. Here each one lists with no display and a window
# platform Qt does not have, so a program that starts the window system to list fails.
#   test-listing-test.sh <build-dir>
set -euo pipefail
build="$1"
programs="$build/window-test-programs.txt"
[ -s "$programs" ] || { echo "no $programs: configure the build first"; exit 1; }

list_one() {
    local out
    # A program not built is said by ctest itself (its _NOT_BUILT test); there is nothing to list here.
    [ -x "$BUILD/bin/$1" ] || { echo "not built: $1"; return 0; }
    # Leaks are for the tests' own runs to find: the scan at exit only adds to the time of every listing.
    if ! out="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=lumaro-no-window-system \
                    ASAN_OPTIONS=detect_leaks=0 "$BUILD/bin/$1" --gtest_list_tests 2>&1)"; then
        printf '%s\n' "$out" | tail -n 20
        echo "FAILED: $1 did not list its tests without a window system"
        return 1
    fi
    # Each test is listed indented under its suite; a program that printed none listed nothing.
    if ! grep -q '^  [^ ]' <<<"$out"; then
        printf '%s\n' "$out" | tail -n 20
        echo "FAILED: $1 listed no tests"
        return 1
    fi
}
export -f list_one
export BUILD="$build"
failed=0
grep . "$programs" | xargs -r -P 4 -I{} bash -c 'list_one "$1"' _ {} || failed=1
[ $failed -eq 0 ] && echo "every window test program listed its tests without a window system"
exit $failed
