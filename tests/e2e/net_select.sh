#!/usr/bin/env bash
# Two processes of the real program on this machine link through the network select scene's
# menus, each in its own copy of the sample set: the host on the ports of its settings file,
# the client on history entry 0, which names the host.
#
#   net_select.sh TVOS SETUP SRC PEER MODE
#   MODE link: both reach character select with the same key delay and end with code 0; the
#              client's history entry 0 still names the host.
#   MODE kill: once both are in character select the client is killed (SIGKILL); the host
#              goes back to the select scene with the link-lost message (state 17), is ready
#              to accept again (state 9) and ends on Escape with code 0.
source "$(dirname "$0")/lib.sh"
SRC=$3 PEER=$4 MODE=$5
BUILD=$(cd "$(dirname "$1")" && pwd)
make_workdir

HOST_PID= CLIENT_PID=
stop_all() {
  local pid
  for pid in $HOST_PID $CLIENT_PID; do kill -TERM "$pid" 2>/dev/null; done
  for pid in $HOST_PID $CLIENT_PID; do wait_exit "$pid" 5 || kill -KILL "$pid" 2>/dev/null; done
}
# TVOS_E2E_KEEP names a folder that keeps the traces, to be looked at.
keep() {
  [ -n "${TVOS_E2E_KEEP:-}" ] && mkdir -p "$TVOS_E2E_KEEP" && cp "$WORK"/*.out "$WORK"/*.err "$TVOS_E2E_KEEP/" 2>/dev/null
  return 0
}
trap 'stop_all; keep; cleanup' EXIT

pick_port_pair

make_net_peer_folders "$BUILD" "$TCP"

unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TVOS_HEADLESS_FRAMES=
then=quit
[ "$MODE" = kill ] && then=hold
start_peer() {  # role
  (cd "$WORK/$1" && XDG_RUNTIME_DIR="$WORK/$1/run" exec "$PEER" --role "$1" --then "$then" \
     >"$WORK/$1.out" 2>"$WORK/$1.err") &
}
traces() { tail -n 8 "$WORK/host.out" "$WORK/client.out" "$WORK/host.err" "$WORK/client.err" 2>/dev/null; }
# Waits up to $2 seconds for the line pattern $3 in the trace of $1 (host or client).
wait_trace() {
  local deadline=$((SECONDS + $2))
  until grep -q "$3" "$WORK/$1.out" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the $1 never traced '$3': $(traces)"
    sleep 0.2
  done
}
start_peer host
HOST_PID=$!
# The host listens once its pilot has chosen START ACCEPT CLIENT.
wait_trace host 60 "select state 9$"
start_peer client
CLIENT_PID=$!
wait_trace host 120 "character select"
wait_trace client 120 "character select"
host_delay=$(grep -o 'key delay [0-9]*' "$WORK/host.out")
client_delay=$(grep -o 'key delay [0-9]*' "$WORK/client.out")
[ -n "$host_delay" ] && [ "$host_delay" = "$client_delay" ] ||
  fail "no common key delay: host '$host_delay', client '$client_delay'"

if [ "$MODE" = kill ]; then
  # The two exchange keys in character select for a while: the link holds until the kill.
  sleep 2
  ! grep -q "back to scene" "$WORK/host.out" || fail "the host left character select before the kill: $(traces)"
  kill -KILL "$CLIENT_PID"
  wait "$CLIENT_PID" 2>/dev/null
  CLIENT_PID=
  wait_trace host 60 "link-lost message"
  wait_trace host 60 "ready to accept again"
fi
[ "$MODE" = link ] && touch "$WORK/host/quit-now" "$WORK/client/quit-now"
for role in host client; do
  [ "$MODE" = kill ] && [ "$role" = client ] && continue
  pid=$HOST_PID
  [ "$role" = client ] && pid=$CLIENT_PID
  wait_exit "$pid" 60 || fail "the $role did not end on Escape: $(traces)"
  [ "$EXIT_CODE" = 0 ] || fail "the $role ended with code $EXIT_CODE: $(traces)"
  if [ "$role" = client ]; then CLIENT_PID=; else HOST_PID=; fi
done
if [ "$MODE" = kill ]; then
  # The order the host went through: linked, character select, the message, ready again.
  order=$(grep -o 'linked, role 0\|character select\|link-lost message\|ready to accept again' "$WORK/host.out" |
    uniq | tr '\n' ',')
  [ "$order" = "linked, role 0,character select,link-lost message,ready to accept again," ] ||
    fail "the host went through: $order"
fi
if [ "$MODE" = link ]; then
  # The client connected from history entry 0: at its exit that entry still names the host
  # it reached, so the next connect from it links again.
  first=$(grep -A1 '^History' "$WORK/client/System/NetConnect.dat" | sed -n 2p | tr -d '\r')
  case "$first" in
    "127.000.000.001:$(printf '%05d,%05d' "$TCP" "$UDP")-"*) ;;
    *) fail "history entry 0 after the connect: '$first'" ;;
  esac
fi
echo "ok ($MODE): $host_delay; $(grep -c 'select state' "$WORK/host.out") host states"
