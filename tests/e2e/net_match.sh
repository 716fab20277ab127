#!/usr/bin/env bash
# A whole network match between two processes of the real program on this machine: a host
# and a client, each in its own copy of the sample set, linked through a relay that delays,
# drops, duplicates and reorders. Both peers log every simulated battle frame (the shared
# state's hash); the logs must be the same bytes.
#
#   net_match.sh TVOS SETUP SRC PEER RELAY MODE LINES [MATCHING]
#   MODE direct:  the pilots take ONCE AGAIN until each log holds LINES lines, then EXIT VS
#                 GAME; equal logs, both exit 0.
#   MODE perturb: the client draws once more from the main stream at frame 300; the run
#                 passes only when the logs part exactly there.
#   MODE matched: both peers log in to MATCHING (the fake matchmaking server program), which
#                 pairs them and gives the client the relay's ports for the host; one matched
#                 game interrupts their arcade road, then both leave: equal logs, both exit 0,
#                 the server saw both log out, one win and one loss counted or two draws.
source "$(dirname "$0")/lib.sh"
SRC=$3 PEER=$4 RELAY=$5 MODE=$6 LINES=$7 MATCHING=${8:-}
BUILD=$(cd "$(dirname "$1")" && pwd)
PERTURB_FRAME=300
# How long a peer may take for the whole run: several matches, each with the select scenes
# around it, on a loaded machine.
PEER_WAIT=900
make_workdir

RELAY_PID= HOST_PID= CLIENT_PID= MATCHING_PID=
stop_all() {
  local pid
  for pid in $HOST_PID $CLIENT_PID $RELAY_PID $MATCHING_PID; do kill -TERM "$pid" 2>/dev/null; done
  # A peer that does not end on TERM in a grace time is killed.
  for pid in $HOST_PID $CLIENT_PID; do wait_exit "$pid" 5 || kill -KILL "$pid" 2>/dev/null; done
}
# TVOS_E2E_KEEP names a folder that keeps the traces and logs, to be looked at.
keep() {
  [ -n "${TVOS_E2E_KEEP:-}" ] && mkdir -p "$TVOS_E2E_KEEP" && cp "$WORK"/*.out "$WORK"/*.err "$WORK"/*.log "$TVOS_E2E_KEEP/" 2>/dev/null
  return 0
}
trap 'stop_all; keep; cleanup' EXIT

# Ports that nothing on this machine uses now, TCP or UDP.
used_ports() {
  awk 'NR > 1 { split($2, a, ":"); print strtonum("0x" a[2]) }' /proc/net/tcp /proc/net/tcp6 /proc/net/udp \
    /proc/net/udp6 2>/dev/null | sort -u
}
pick_ports() {
  local used p
  used=" $(used_ports | tr '\n' ' ') "
  PORTS=()
  while [ "${#PORTS[@]}" -lt "$1" ]; do
    p=$((20000 + (RANDOM * 32768 + RANDOM) % 29152))
    case "$used ${PORTS[*]} " in *" $p "*) continue ;; esac
    PORTS+=("$p")
  done
}
listening() {  # TCP port $1 in state LISTEN
  local hex
  hex=$(printf '%04X' "$1")
  awk -v h="$hex" 'NR > 1 { split($2, a, ":"); if (a[2] == h && $4 == "0A") f = 1 } END { exit !f }' /proc/net/tcp
}

pick_ports 5
HOST_TCP=${PORTS[0]} HOST_UDP=${PORTS[1]} RELAY_TCP=${PORTS[2]} RELAY_UDP=${PORTS[3]} MATCHING_PORT=${PORTS[4]}
"$SRC/tools/make-sample-data" "$BUILD" "$WORK/sample" >/dev/null || fail "no sample data"
for side in host client; do
  cp -r "$WORK/sample" "$WORK/$side"
  mkdir -p "$WORK/$side/System" "$WORK/$side/run"
done
{
  printf 'Version 1\r\nUseServerTCPPort %d\r\nUseServerUDPPort %d\r\n' "$HOST_TCP" "$HOST_UDP"
  printf 'KeyDelay 6\r\nSendKeySize 3\r\n'
} >"$WORK/host/System/NetConnect.dat"
{
  printf 'Version 1\r\nKeyDelay 6\r\nSendKeySize 3\r\nHistory\r\n'
  printf '127.000.000.001:%05d,%05d-%08X,%08X\r\n' "$RELAY_TCP" "$RELAY_UDP" "$(date -u +%Y%m%d)" 120000
} >"$WORK/client/System/NetConnect.dat"

unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TVOS_HEADLESS_FRAMES=

"$RELAY" --tcp "$RELAY_TCP:$HOST_TCP" --udp "$RELAY_UDP:$HOST_UDP" --seed 45 --max-seconds "$((PEER_WAIT + 100))" \
  >"$WORK/relay.out" 2>&1 &
RELAY_PID=$!
for _ in $(seq 1 100); do grep -qs '^ready' "$WORK/relay.out" && break; sleep 0.1; done
grep -q '^ready' "$WORK/relay.out" || fail "the relay did not start: $(cat "$WORK/relay.out")"

extra=()
[ "$MODE" = perturb ] && extra=(--perturb "$PERTURB_FRAME")
if [ "$MODE" = matched ]; then
  for side in host client; do
    mkdir -p "$WORK/$side/net"
    printf '127.0.0.1 %d\r\n' "$MATCHING_PORT" >"$WORK/$side/net/_MatchingServer.txt"
  done
  "$MATCHING" --port "$MATCHING_PORT" --host-ports "$RELAY_TCP,$RELAY_UDP" --max-seconds "$((PEER_WAIT + 100))" \
    >"$WORK/matching.out" 2>&1 &
  MATCHING_PID=$!
  for _ in $(seq 1 100); do grep -qs '^ready' "$WORK/matching.out" && break; sleep 0.1; done
  grep -q '^ready' "$WORK/matching.out" || fail "the matching server did not start: $(cat "$WORK/matching.out")"
  extra=(--matched)
fi
host_extra=()
[ "$MODE" = matched ] && host_extra=(--matched)
start_peer() {  # role, then the peer's own arguments
  local role=$1
  shift
  (cd "$WORK/$role" && XDG_RUNTIME_DIR="$WORK/$role/run" exec "$PEER" --role "$role" --log "$WORK/$role.log" \
     --lines "$LINES" "$@" >"$WORK/$role.out" 2>"$WORK/$role.err") &
}
start_peer host "${host_extra[@]}"
HOST_PID=$!
deadline=$((SECONDS + 30))
# A matched host listens only once it has been matched.
until [ "$MODE" = matched ] || listening "$HOST_TCP"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the host never listened: $(cat "$WORK/host.out" "$WORK/host.err")"
  kill -0 "$HOST_PID" 2>/dev/null || fail "the host ended: $(cat "$WORK/host.out" "$WORK/host.err")"
  sleep 0.1
done
start_peer client "${extra[@]}"
CLIENT_PID=$!

# The first difference of the two logs: "match M frame F" and, from the nearest listing of
# the state's parts at or after it, the first part that differs.
first_difference() {
  local a=$WORK/host.log b=$WORK/client.log line frame field
  line=$(cmp "$a" "$b" 2>/dev/null | awk '{ print $NF }')
  [ -n "$line" ] || { echo "none"; return; }
  frame=$(grep -v '^=' <(head -n "$line" "$a") | tail -n 1)
  field=$(diff <(grep '^=' "$a") <(grep '^=' "$b") | awk '/^[<>] =/ { print $3; exit }')
  echo "frame line '${frame}' of the host; first differing part listed: ${field:-none listed yet}"
}
frame_lines() {
  local n
  n=$(grep -vc '^=' "$1" 2>/dev/null)
  echo "${n:-0}"
}

if [ "$MODE" = perturb ]; then
  # Both logs past the perturbed frame, then the run is stopped: a parted battle need not
  # reach its end together.
  deadline=$((SECONDS + 600))
  while [ "$(frame_lines "$WORK/host.log")" -le $((PERTURB_FRAME + 50)) ] ||
    [ "$(frame_lines "$WORK/client.log")" -le $((PERTURB_FRAME + 50)) ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the battle did not get past frame $PERTURB_FRAME"
    kill -0 "$HOST_PID" 2>/dev/null && kill -0 "$CLIENT_PID" 2>/dev/null ||
      fail "a peer ended early: $(cat "$WORK/host.out" "$WORK/client.out" "$WORK/host.err" "$WORK/client.err")"
    sleep 0.2
  done
  # The logs are what this run checks, not the way out: a peer that goes on with its parted
  # battle after TERM is killed.
  for pid in $HOST_PID $CLIENT_PID; do kill -TERM "$pid" 2>/dev/null; done
  for pid in $HOST_PID $CLIENT_PID; do
    wait_exit "$pid" 20 || { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
  done
  HOST_PID= CLIENT_PID=
  diffline=$(cmp <(grep -v '^=' "$WORK/host.log") <(grep -v '^=' "$WORK/client.log") | awk '{ print $NF }')
  [ -n "$diffline" ] || fail "the perturbed run was not seen"
  got=$(grep -v '^=' "$WORK/client.log" | sed -n "${diffline}p")
  echo "first difference: $(first_difference)"
  [ "$(echo "$got" | awk '{ print $1, $2 }')" = "1 $PERTURB_FRAME" ] ||
    fail "the difference was reported at '$got', not at frame $PERTURB_FRAME"
  exit 0
fi

wait_peer() {  # pid, name; sets CODE
  if ! wait_exit "$1" "$PEER_WAIT"; then
    kill -TERM "$1" 2>/dev/null
    wait_exit "$1" 20 || kill -KILL "$1" 2>/dev/null
    fail "the $2 did not end: $(tail -n 5 "$WORK/$2.out")"
  fi
  CODE=$EXIT_CODE
}
wait_peer "$HOST_PID" host
HOST_CODE=$CODE
wait_peer "$CLIENT_PID" client
CLIENT_CODE=$CODE
kill -TERM "$RELAY_PID" 2>/dev/null
wait "$RELAY_PID" 2>/dev/null
RELAY_PID=

grep -h 'key delay' "$WORK/host.out" "$WORK/client.out"
grep '^relay:' "$WORK/relay.out"
[ "$HOST_CODE" = 0 ] || fail "host exit $HOST_CODE: $(tail -n 5 "$WORK/host.out") $(cat "$WORK/host.err")"
[ "$CLIENT_CODE" = 0 ] || fail "client exit $CLIENT_CODE: $(tail -n 5 "$WORK/client.out") $(cat "$WORK/client.err")"
host_delay=$(grep -o 'key delay [0-9]*' "$WORK/host.out")
client_delay=$(grep -o 'key delay [0-9]*' "$WORK/client.out")
[ -n "$host_delay" ] && [ "$host_delay" = "$client_delay" ] ||
  fail "the peers agreed no common delay: host '$host_delay', client '$client_delay'"
h=$(frame_lines "$WORK/host.log") c=$(frame_lines "$WORK/client.log")
echo "frames logged: host $h, client $c"
[ "$h" -ge "$LINES" ] && [ "$c" -ge "$LINES" ] || fail "too few frames: host $h, client $c (want $LINES)"
[ "$h" = "$c" ] || fail "the logs differ in length; first difference: $(first_difference)"
cmp -s "$WORK/host.log" "$WORK/client.log" || fail "the logs differ; first difference: $(first_difference)"

[ "$MODE" = matched ] || exit 0
kill -TERM "$MATCHING_PID" 2>/dev/null
wait "$MATCHING_PID" 2>/dev/null
MATCHING_PID=
grep -E '^(paired|matching:)' "$WORK/matching.out"
read -r host_id client_id < <(awk '/^paired/ { print $5, $7; exit }' "$WORK/matching.out")
[ -n "$host_id" ] || fail "the server paired nobody: $(cat "$WORK/matching.out")"
for id in "$host_id" "$client_id"; do
  grep -q "^logout $id\$" "$WORK/matching.out" || fail "the server did not see $id log out: $(cat "$WORK/matching.out")"
done
results=$(for side in host client; do grep -o 'result counted: [a-z]*' "$WORK/$side.out" | awk '{ print $3 }' | tr '\n' ' '; echo; done)
echo "results counted (host, client): $(echo $results)"
case "$(echo $results)" in
  "win loss" | "loss win" | "draw draw") ;;
  *) fail "the counted results are not one win and one loss or two draws: '$(echo $results)'" ;;
esac
