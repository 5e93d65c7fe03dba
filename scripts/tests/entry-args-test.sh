#!/usr/bin/env bash
# Every entry point refuses a bad or unknown argument with its usage (exit 2, nothing started) and shows
# its usage on --help; scripts/run --help installs and builds nothing.
#   entry-args-test.sh <source-root> <Lumaro> <lumdemo>
set -euo pipefail
src="$1" lumaro="$2" lumdemo="$3"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# Nothing below may touch the real data folder or the user's settings, or need a display.
export LUMARO_DATA="$tmp/data/" XDG_CONFIG_HOME="$tmp/config" QT_QPA_PLATFORM=offscreen

failed=0
# refused <program> <argument>...: exit 2, usage on stderr, nothing on stdout.
refused() {
    local rc=0
    "$@" >"$tmp/out" 2>"$tmp/err" </dev/null || rc=$?
    if [ $rc -ne 2 ] || ! grep -q '^Usage:' "$tmp/err" || [ -s "$tmp/out" ]; then
        echo "not refused with usage (rc $rc): $*"; cat "$tmp/out" "$tmp/err"; failed=1
    fi
}
# helped <program> <argument>...: exit 0 with usage on stdout.
helped() {
    local rc=0
    "$@" >"$tmp/out" 2>"$tmp/err" </dev/null || rc=$?
    if [ $rc -ne 0 ] || ! grep -q '^Usage:' "$tmp/out"; then
        echo "no usage (rc $rc): $*"; cat "$tmp/out" "$tmp/err"; failed=1
    fi
}

refused "$lumaro" --seconds abc
refused "$lumaro" --seconds 3x
refused "$lumaro" --seconds -1
refused "$lumaro" --seconds ""
refused "$lumaro" --seconds 99999999999999999999
refused "$lumaro" --seconds
refused "$lumaro" -seconds 1
refused "$lumaro" bogus
refused "$lumaro" ""
refused "$lumaro" /file
refused "$lumaro" --version nonsense
refused "$lumdemo" --bogus
refused "$lumdemo" --png
refused "$lumdemo" --png ""
refused "$lumdemo" --head 5:127.0.0.2
refused "$lumdemo" --live --head
for head in 70000:127.0.0.2 -1:127.0.0.2 :127.0.0.2 5: 5:127.0.0 5:127.0.0.256 5x:127.0.0.2 5:127.0.0.2x; do
    refused "$lumdemo" --live --head "$head"
done
helped "$lumaro" --help
helped "$lumaro" /help
helped "$lumdemo" --help
helped "$src/scripts/run" --help

# Good arguments still work, an unknown switch among them (it is listed on the console): the program
# starts and closes by itself.
if ! out="$("$lumaro" /seconds 0 /offline --bogus 2>&1 </dev/null)" || ! grep -q '^Stopped' <<<"$out"; then
    echo "Lumaro /seconds 0 did not run and stop:"; echo "$out"; failed=1
fi
# Without any display the demo says what to do instead of letting the window system abort.
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$lumdemo" >"$tmp/out" 2>"$tmp/err" </dev/null || rc=$?
if [ $rc -ne 1 ] || ! grep -q 'no display' "$tmp/err"; then
    echo "lumdemo without a display (rc $rc):"; cat "$tmp/err"; failed=1
fi
# The live demo draws with OpenGL, which the in-memory platform lacks: it says so before the network starts.
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY "$lumdemo" --live >"$tmp/out" 2>"$tmp/err" </dev/null || rc=$?
if [ $rc -ne 1 ] || ! grep -q 'needs a window system' "$tmp/err"; then
    echo "lumdemo --live without a window system (rc $rc):"; cat "$tmp/err"; failed=1
fi
[ $failed -eq 0 ] || exit 1
echo "entry-args test: ok"
