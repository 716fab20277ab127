#!/usr/bin/env bash
# Under a real X server, cancelling the start-up dialog ends the game silently with code 0,
# without a game window, and the window settings are still written.
source "$(dirname "$0")/lib.sh"
TVOS=$1
make_workdir
start_xvfb
export SDL_AUDIODRIVER=dummy
start_game_dialog "$TVOS"
dialog=$DIALOG
focus_window "$dialog"
xdotool key Escape
wait_exit $GAME_PID 20 || fail "the game did not end on cancel"
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
grep -q "^Windowed= 1" System/_App.ini || fail "no _App.ini: $(cat System/_App.ini 2>&1)"
[ -e System/_KVPlayData.dat ] && fail "the game started after cancel"
echo "ok: cancel ended the game with code 0 and wrote _App.ini"
