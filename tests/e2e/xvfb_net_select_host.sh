#!/usr/bin/env bash
# The real game on the sample data under a desktop, by keys: the main menu's VERSUS page,
# NETWORK, a shot of the network menu; VS DIRECT CONNECT, CREATE HOST and START ACCEPT
# CLIENT, a shot of the host's ready screen (its address lines), and the host listens on the
# TCP port of its settings file. Escape ends the game with code 0. TVOS_SHOT_DIR=folder
# keeps the shots.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SRC=$3
BUILD=$(cd "$(dirname "$TVOS")" && pwd)
# The sanitizer build takes the timed key taps through four menus too slowly.
grep -q "^TVOS_SANITIZE:BOOL=ON" "$BUILD/CMakeCache.txt" 2>/dev/null && exit 77
start_desktop
command -v import >/dev/null && command -v compare >/dev/null || exit 77

pick_port_pair
mkdir -p "$WORK/sample/System"
printf 'Version 1\r\nUseServerTCPPort %d\r\nUseServerUDPPort %d\r\n' "$TCP" "$UDP" >"$WORK/sample/System/NetConnect.dat"
start_sample_game "$TVOS" "$SRC" "$BUILD"
alive() { kill -0 $GAME_PID 2>/dev/null || fail "the game ended early: $(cat "$WORK/game.log")"; }

to_main_menu
tap s
tap c  # VERSUS
sleep 0.8
for _ in 1 2 3 4; do tap s; done  # PLAYER VS PLAYER, PLAYER VS CPU, CPU VS CPU, REPLAY, NETWORK
tap c
# The menu fades out, then the network menu fades in and slides, for longer in a slow build.
# The title and the first rows stand on the left half: that part must not be one colour.
deadline=$((SECONDS + 30))
while :; do
  alive
  import -window "$win" "$SHOTS/net-root-menu.png" 2>/dev/null || import -window root "$SHOTS/net-root-menu.png"
  sd=$(convert "$SHOTS/net-root-menu.png" -crop 320x160+0+60 -colorspace Gray -format "%[fx:standard_deviation]" info:)
  awk -v s="$sd" 'BEGIN { exit !(s > 0.05) }' && break
  [ "$SECONDS" -lt "$deadline" ] || fail "the network menu shows no rows (deviation $sd)"
  sleep 0.3
done
sleep 1  # the rows' slide ends before they take keys
tap c  # VS DIRECT CONNECT
sleep 1.5
tap c  # CREATE HOST
sleep 1.5
tap c  # START ACCEPT CLIENT: the cursor starts there
deadline=$((SECONDS + 30))
until tcp_listening "$TCP"; do
  alive
  [ "$SECONDS" -lt "$deadline" ] || fail "the host never listened on TCP $TCP"
  sleep 0.2
done
sleep 2  # the address lines open
shot net-host-ready
sd=$(convert "$SHOTS/net-host-ready.png" -crop 640x200+0+100 -colorspace Gray -format "%[fx:standard_deviation]" info:)
awk -v s="$sd" 'BEGIN { exit !(s > 0.05) }' || fail "the ready screen shows no lines (deviation $sd)"
escape_ends_game
echo "ok: the network menu, the host ready on TCP $TCP; Escape ended the game with code 0"
