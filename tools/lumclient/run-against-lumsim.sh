#!/bin/sh
# Runs the C client against the simulated head on loopback (in a private network namespace when
# root) and checks what its handler saw: run-against-lumsim.sh <lumsim> <lumclient>
set -eu
sim="$1"; client="$2"
if [ "$(id -u)" = 0 ] && [ -z "${LUM_IN_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  LUM_IN_NETNS=1 exec unshare -n "$0" "$@"
fi
[ -n "${LUM_IN_NETNS:-}" ] && ip link set lo up
fifo=$(mktemp -u)
mkfifo "$fifo"
"$sim" --id 5 --link 0x0100 --period 50 < "$fifo" > /dev/null &
simpid=$!
exec 3> "$fifo"
out=$("$client" 5 127.0.0.2 2 Oru) || true
echo quit >&3
exec 3>&-
wait "$simpid" || true
rm -f "$fifo"
echo "$out"
for want in '^start 1$' '^version [0-9]\.[0-9][0-9]\.[0-9][0-9]$' '^code 3 len -1 type 64$' '^code 17 len -1 type 77$' '^stopped$'; do
  echo "$out" | grep -q "$want" || { echo "missing: $want"; exit 1; }
done
