#!/usr/bin/env bash
# Under a real X server the game's window appears, and holding Escape ends it with code 0.
source "$(dirname "$0")/lib.sh"
TVOS=$1
make_workdir
start_xvfb
export SDL_AUDIODRIVER=dummy
"$TVOS" &
GAME_PID=$!
win=$(wait_window "TARNVALE Ostrelline Kevrane") || fail "no game window"
# No window manager under Xvfb: the keyboard follows the pointer, so put it on the window.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool windowfocus "$win" 2>/dev/null
xdotool keydown Escape
wait_exit $GAME_PID 20 || { xdotool keyup Escape; fail "the game did not end on Escape"; }
xdotool keyup Escape
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "ok: Escape ended the game with code 0"
