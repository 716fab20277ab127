#!/usr/bin/env bash
# Under a window manager that frames the window with a title bar: the stored "PosX" and
# "PosY" are the frame's top-left corner, the start puts the frame there, and start after
# start the window stays where it was. The developer window sits directly below the frame.
source "$(dirname "$0")/lib.sh"
TVOS=$1
start_desktop
mkdir -p System
printf '[System]\r\nWindowed= 1\r\nScreenW= 640\r\nScreenH= 480\r\nPosX= 100\r\nPosY= 80\r\nDebWindow= 1\r\n' \
  >System/_App.ini

run_once() {
  "$TVOS" 2>"$WORK/game.log" &
  GAME_PID=$!
  local dialog win
  dialog=$(wait_window "起動メニュー") || fail "no start-up dialog"
  xdotool windowactivate --sync "$dialog" 2>/dev/null
  xdotool key --clearmodifiers Return
  win=$(wait_window "^TARNVALE Ostrelline Kevrane \$") || fail "no game window: $(cat "$WORK/game.log")"
  # The window manager frames both windows a moment after they show (longer in a slow
  # build): wait for the places to settle before judging them.
  local dev dx dy fx fy title height
  for _ in $(seq 100); do
    read -r fx fy title height < <(frame_position "$win")
    # (xdotool's search does not see this window; the tree does.)
    dev=$(xwininfo -root -tree | awk '/"DebugFrm"/ {print $1; exit}')
    dx= dy=
    [ -n "$dev" ] && read -r dx dy _ < <(frame_position "$dev")
    [ "${title:-0}" -gt 0 ] && [ "$fx $fy" = "100 80" ] && [ "$dx $dy" = "100 $((80 + height))" ] && break
    sleep 0.1
  done
  [ "${title:-0}" -gt 0 ] || fail "the window manager gave the window no title bar"
  [ "$fx $fy" = "100 80" ] || fail "start $1: the frame is at $fx,$fy, not at the stored 100,80"
  [ -n "$dev" ] || fail "no developer window"
  [ "$dx $dy" = "100 $((80 + height))" ] ||
    fail "the developer window is at $dx,$dy, not below the $height high frame"
  xdotool windowactivate --sync "$win" 2>/dev/null
  xdotool keydown Escape
  wait_exit $GAME_PID 20 || { xdotool keyup Escape; fail "the game did not end on Escape"; }
  xdotool keyup Escape
  GAME_PID=
  grep -q "^PosX= 100" System/_App.ini && grep -q "^PosY= 80" System/_App.ini ||
    fail "start $1 stored another position: $(cat System/_App.ini)"
}
run_once 1
run_once 2
echo "ok: the frame stays at the stored 100,80 over two starts"
