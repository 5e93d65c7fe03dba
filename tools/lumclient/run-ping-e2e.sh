#!/bin/sh
# The ping road end to end: the simulated head pings 256 beams x 1500 lines of 8-bit samples at 20 Hz,
# as many pings as that rate makes in the seconds given (10 by default), on loopback (in a private
# network namespace when root), and the C client must see every one of them complete. It waits for
# them with a generous time-out rather than for a time: on a busy machine they may take longer, and
# only what arrives is judged: run-ping-e2e.sh <lumsim> <lumclient> [seconds]
set -eu
sim="$1"; client="$2"; secs="${3:-10}"
if [ "$(id -u)" = 0 ] && [ -z "${LUM_IN_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  LUM_IN_NETNS=1 exec unshare -n "$0" "$@"
fi
[ -n "${LUM_IN_NETNS:-}" ] && ip link set lo up
fifo=$(mktemp -u)
simout=$(mktemp)
mkfifo "$fifo"
pings=$((secs * 20))
"$sim" --id 5 --period 50 --form lines --beams 256 --lines 1500 --bits 8 --rate 20 --pings "$pings" < "$fifo" > "$simout" &
simpid=$!
exec 3> "$fifo"
out=$("$client" ping 5 127.0.0.2 $((secs * 8 + 20)) 1500 "$pings") || true
# What the head sent again and was asked for, beside what the client saw.
echo stats >&3
echo quit >&3
exec 3>&-
wait "$simpid" || true
grep '^stats' "$simout" || true
rm -f "$fifo" "$simout"
echo "$out"
# shellcheck disable=SC2046
set -- $(echo "$out" | tail -n 1)
tails=$4 complete=$6 lost=$8 disagree=${10} lines=${12}
[ "$tails" = "$pings" ] || { echo "$tails of $pings pings ended"; exit 1; }
[ "$complete" = "$tails" ] || { echo "$complete of $tails pings complete"; exit 1; }
[ "$lost" = 0 ] || { echo "$lost lines lost"; exit 1; }
[ "$disagree" = 0 ] || { echo "$disagree extended tails disagree with the lines handed over"; exit 1; }
[ "$lines" -ge $((tails * 1500)) ] || { echo "$lines lines for $tails pings"; exit 1; }
echo "ping road: $tails pings, $lines lines, none lost"
