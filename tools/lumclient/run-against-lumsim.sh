#!/bin/sh
# Runs the C client against the simulated head on loopback (in a private network namespace when
# root) and checks what its handler saw, how both programs treat bad arguments, and that the client
# tells when no head answered: run-against-lumsim.sh <lumsim> <lumclient>
set -eu
sim="$1"; client="$2"
if [ "$(id -u)" = 0 ] && [ -z "${LUM_IN_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  LUM_IN_NETNS=1 exec unshare -n "$0" "$@"
fi
[ -n "${LUM_IN_NETNS:-}" ] && ip link set lo up
fail() { echo "$*"; exit 1; }
# exit status of a command, without set -e ending the script
status() { set +e; "$@" > /dev/null 2>&1; rc=$?; set -e; echo "$rc"; }

# Usage on --help (status 0); bad options and values are refused with status 2, never clamped.
[ "$(status "$client" --help)" = 0 ] || fail "lumclient --help"
"$client" --help | grep -q '^Usage: lumclient' || fail "lumclient --help prints no usage"
[ "$(status "$sim" --help)" = 0 ] || fail "lumsim --help"
"$sim" --help | grep -q '^Usage: lumsim' || fail "lumsim --help prints no usage"
for args in "--bogus" "5 300.1.2.3" "5 127.0.0.2 -1" "5 127.0.0.2 1 Nonsense" "70000" "ping 5 127.0.0.2 1 0" \
            "ping 5 127.0.0.2 1 100 0" "ping 5 127.0.0.2 1 100 5 6" "5 127.0.0.2 1 Oru 5" "5 127.1 1"; do
  # shellcheck disable=SC2086
  [ "$(status "$client" $args)" = 2 ] || fail "lumclient $args is not refused"
done
for args in "--bogus 1" "--beams 5000" "--beams 0" "--rate -1" "--id 70000" "--addr 300.1.2.3" "--beams"; do
  # shellcheck disable=SC2086
  [ "$(status "$sim" $args)" = 2 ] || fail "lumsim $args is not refused"
done

# No head at the address: the client says so and ends with status 1.
[ "$(status "$client" 5 127.0.0.7 1 Oru)" = 1 ] || fail "lumclient with no head did not end with status 1"

# The simulator runs on with its input closed, until a signal ends it.
"$sim" --id 5 --link 0x0100 --period 50 < /dev/null > /dev/null &
simpid=$!
out=$("$client" 5 127.0.0.2 2 Oru) || fail "lumclient against the simulated head ended with status $?"
kill -0 "$simpid" 2>/dev/null || fail "lumsim ended when its input closed"
kill -TERM "$simpid"
wait "$simpid" || fail "lumsim did not end cleanly on SIGTERM"
echo "$out"
for want in '^start 1$' '^version [0-9]\.[0-9][0-9]\.[0-9][0-9]$' '^code 3 len -1 type 64$' '^code 17 len -1 type 77$' \
            '^second 1 pings begun 0 ended 0 lines 0 lost 0 resent 0 errors 0$' '^stopped$'; do
  echo "$out" | grep -q "$want" || fail "missing: $want"
done
