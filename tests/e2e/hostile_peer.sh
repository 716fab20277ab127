#!/usr/bin/env bash
# A seeded hostile peer against a host of the real program (the network select peer, which
# serves: it accepts again after every lost link), each in its own copy of the sample set.
#
#   hostile_peer.sh TVOS SETUP SRC PEER HOSTILE STATE CASES SEED [NETPEER]
#   STATE accept: CASES connections of hostile traffic at the host waiting for a client;
#                 then a real client still links with it.
#   STATE select: a real client links with the host through the hostile relay; in character
#                 select the relay puts CASES hostile messages into the client's stream and
#                 forged datagrams at the host's UDP port, and the link holds; then the relay
#                 goes silent with both connections open, and the host leaves to the
#                 link-lost message and is ready to accept again.
#   STATE battle: as select, with two whole-match peers (NETPEER) in a battle: the host
#                 goes on simulating frames through the cases, and after the silence leaves
#                 the battle for the select scene and its link-lost message.
# In both the host keeps running its frames and its memory stays flat.
source "$(dirname "$0")/lib.sh"
SRC=$3 PEER=$4 HOSTILE=$5 STATE=$6 CASES=$7 SEED=$8 NETPEER=${9:-}
BUILD=$(cd "$(dirname "$1")" && pwd)
make_workdir

HOST_PID= CLIENT_PID= HOSTILE_PID=
stop_all() {
  local pid
  for pid in $HOST_PID $CLIENT_PID $HOSTILE_PID; do kill -TERM "$pid" 2>/dev/null; done
  for pid in $HOST_PID $CLIENT_PID $HOSTILE_PID; do wait_exit "$pid" 5 || kill -KILL "$pid" 2>/dev/null; done
}
keep() {
  [ -n "${TVOS_E2E_KEEP:-}" ] && mkdir -p "$TVOS_E2E_KEEP" && cp "$WORK"/*.out "$WORK"/*.err "$TVOS_E2E_KEEP/" 2>/dev/null
  return 0
}
trap 'stop_all; keep; cleanup' EXIT

pick_port_pair
RELAY=$((UDP + 1))
client_tcp=$TCP
[ "$STATE" != accept ] && client_tcp=$RELAY
make_net_peer_folders "$BUILD" "$client_tcp"

unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TVOS_HEADLESS_FRAMES=
start_peer() {  # role then
  if [ "$STATE" = battle ]; then
    (cd "$WORK/$1" && XDG_RUNTIME_DIR="$WORK/$1/run" exec "$NETPEER" --role "$1" --log "$WORK/$1.log" \
       --lines 1000000 --lost-ok >"$WORK/$1.out" 2>"$WORK/$1.err") &
    return
  fi
  (cd "$WORK/$1" && XDG_RUNTIME_DIR="$WORK/$1/run" exec "$PEER" --role "$1" --then "$2" \
     >"$WORK/$1.out" 2>"$WORK/$1.err") &
}
traces() { tail -n 8 "$WORK/host.out" "$WORK/client.out" "$WORK/hostile.out" "$WORK"/*.err 2>/dev/null; }
wait_trace() {  # role seconds pattern
  local deadline=$((SECONDS + $2))
  until grep -q "$3" "$WORK/$1.out" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the $1 never traced '$3': $(traces)"
    sleep 0.2
  done
}
# The host's frames so far: its heartbeat, or in a battle its log of simulated frames.
alive() {
  if [ "$STATE" = battle ]; then wc -l <"$WORK/host.log"; return; fi
  grep -o 'alive [0-9]*' "$WORK/host.out" | tail -n 1 | cut -d' ' -f2
}
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$HOST_PID/status"; }
host_running() { kill -0 "$HOST_PID" 2>/dev/null || fail "the host ended: $(traces)"; }
# Frames went on during the attack, and the memory after it is within 32 MB of before (the
# sanitizer's quarantine of freed blocks included).
check_host() {  # frames-before rss-before
  host_running
  local frames rss deadline=$((SECONDS + 10))
  until frames=$(alive) && [ "${frames:-0}" -gt "$(($1 + 120))" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the host's frames stood still: $1 then ${frames:-0}"
    sleep 0.5
  done
  rss=$(rss_kb)
  [ "$rss" -lt "$(($2 + 32768))" ] || fail "the host's memory grew from $2 kB to $rss kB"
  echo "host: frames $1 -> $frames, memory $2 -> $rss kB"
}

start_peer host serve
HOST_PID=$!
[ "$STATE" = battle ] || wait_trace host 90 "select state 9$"
sleep 1
frames0=$(alive) rss0=$(rss_kb)
case "$STATE" in
  accept)
    "$HOSTILE" --accept "$TCP" --seed "$SEED" --cases "$CASES" >"$WORK/hostile.out" 2>"$WORK/hostile.err" &
    HOSTILE_PID=$!
    wait_trace hostile 400 "silent"
    grep "^cases\|^busy" "$WORK/hostile.out"
    check_host "$frames0" "$rss0"
    # Last the hostile peer holds a connection the host took and says nothing: the host gives
    # it up with the lost link's message.
    lost=$(grep -c "link-lost message" "$WORK/host.out")
    deadline=$((SECONDS + 90))
    until [ "$(grep -c "link-lost message" "$WORK/host.out")" -gt "$lost" ]; do
      [ "$SECONDS" -lt "$deadline" ] || fail "the host waits on a silent client: $(traces)"
      host_running
      sleep 0.5
    done
    kill -TERM "$HOSTILE_PID"
    wait "$HOSTILE_PID" 2>/dev/null
    HOSTILE_PID=
    # Ready again (the last state it went to), and a real client links.
    deadline=$((SECONDS + 60))
    until [ "$(grep -o 'select state [0-9]*' "$WORK/host.out" | tail -n 1)" = "select state 9" ]; do
      [ "$SECONDS" -lt "$deadline" ] || fail "the host is not ready to accept: $(traces)"
      sleep 0.2
    done
    # Its ready screen shows five and a half seconds before it takes a client again (a client
    # that comes sooner is refused as busy).
    sleep 8
    start_peer client quit
    CLIENT_PID=$!
    wait_trace host 120 "character select"
    wait_trace client 120 "character select"
    touch "$WORK/host/quit-now" "$WORK/client/quit-now"
    ;;
  select | battle)
    "$HOSTILE" --relay "$RELAY:$TCP" --udp "$UDP" --seed "$SEED" --cases "$CASES" --go "$WORK/go" \
      >"$WORK/hostile.out" 2>"$WORK/hostile.err" &
    HOSTILE_PID=$!
    wait_trace hostile 10 "ready"
    start_peer client hold
    CLIENT_PID=$!
    wait_trace host 120 "character select"
    wait_trace client 120 "character select"
    if [ "$STATE" = battle ]; then
      wait_trace host 120 "] scene 1$"
      until [ "$(alive)" -gt 200 ]; do host_running; sleep 0.2; done
    fi
    sleep 1
    frames0=$(alive) rss0=$(rss_kb)
    touch "$WORK/go"
    wait_trace hostile 240 "silent"
    grep "^cases" "$WORK/hostile.out"
    ! grep -q "back to scene\|back in the select scene" "$WORK/host.out" ||
      fail "the link ended under survivable traffic: $(traces)"
    check_host "$frames0" "$rss0"
    # The relay is silent: the host gives the link up and serves again.
    wait_trace host 90 "link-lost message"
    if [ "$STATE" = battle ]; then
      stop_all
      HOST_PID=
      echo "ok ($STATE, seed $SEED)"
      exit 0
    fi
    wait_trace host 60 "ready to accept again"
    check_host "$frames0" "$rss0"
    touch "$WORK/host/quit-now"
    ;;
  *) fail "no state $STATE" ;;
esac
wait_exit "$HOST_PID" 60 || fail "the host did not end on Escape: $(traces)"
[ "$EXIT_CODE" = 0 ] || fail "the host ended with code $EXIT_CODE: $(traces)"
HOST_PID=
echo "ok ($STATE, seed $SEED)"
