#!/bin/sh
# The ping road end to end: the simulated head pings 256 beams x 1500 lines of 8-bit samples at 20 Hz
# for 10 s on loopback (in a private network namespace when root) and the C client must see every
# ping complete: run-ping-e2e.sh <lumsim> <lumclient> [seconds]
set -eu
sim="$1"; client="$2"; secs="${3:-10}"
if [ "$(id -u)" = 0 ] && [ -z "${LUM_IN_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  LUM_IN_NETNS=1 exec unshare -n "$0" "$@"
fi
[ -n "${LUM_IN_NETNS:-}" ] && ip link set lo up
fifo=$(mktemp -u)
mkfifo "$fifo"
"$sim" --id 5 --period 50 --form lines --beams 256 --lines 1500 --bits 8 --rate 20 < "$fifo" > /dev/null &
simpid=$!
exec 3> "$fifo"
out=$("$client" ping 5 127.0.0.2 "$secs" 1500) || true
echo quit >&3
exec 3>&-
wait "$simpid" || true
rm -f "$fifo"
echo "$out"
# shellcheck disable=SC2046
set -- $(echo "$out" | tail -n 1)
pings=$2 tails=$4 complete=$6 lost=$8 disagree=${10} lines=${12}
min=$((secs * 20 * 9 / 10))
[ "$tails" -ge "$min" ] || { echo "only $tails pings ended, expected about $((secs * 20))"; exit 1; }
# The last ping may be cut by the stop; every ping that ended is whole.
[ "$complete" = "$tails" ] || { echo "$complete of $tails pings complete"; exit 1; }
[ "$lost" = 0 ] || { echo "$lost lines lost"; exit 1; }
[ "$disagree" = 0 ] || { echo "$disagree extended tails disagree with the lines handed over"; exit 1; }
[ "$lines" -ge $((tails * 1500)) ] || { echo "$lines lines for $tails pings"; exit 1; }
echo "ping road: $tails pings, $lines lines, none lost"
