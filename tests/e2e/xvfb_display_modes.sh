#!/usr/bin/env bash
# The sizes offered come from the real display: on a 1024x768 X server a stored windowed
# size of 1280x1024 (left from a larger desktop) is not offered, so the start-up dialog
# falls back to the display's own 1024x768 and the window opens at that size.
source "$(dirname "$0")/lib.sh"
TVOS=$1
make_workdir
start_xvfb
export SDL_AUDIODRIVER=dummy
mkdir -p System
printf '[System]\r\nWindowed= 1\r\nScreenW= 1280\r\nScreenH= 1024\r\n' >System/_App.ini
start_game_dialog "$TVOS"
dialog=$DIALOG
focus_window "$dialog"
xdotool key Return
win=$(wait_window "^TARNVALE Ostrelline Kevrane \$") || fail "no game window: $(cat "$WORK/game.log")"
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "${WIDTH}x${HEIGHT}" = "1024x768" ] || fail "the window is ${WIDTH}x${HEIGHT}, not the display's 1024x768"
grep -q "^ScreenW= 1024" System/_App.ini && grep -q "^ScreenH= 768" System/_App.ini ||
  fail "the setting was not corrected: $(cat System/_App.ini)"
kill -TERM $GAME_PID
wait_exit $GAME_PID 20 || fail "the game did not end on TERM"
GAME_PID=
echo "ok: a windowed size larger than the display is not offered; the display's size is used"
