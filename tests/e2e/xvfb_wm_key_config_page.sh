#!/usr/bin/env bash
# Under a window manager, on the start-up dialog's controller page: picking "Player 2"
# makes player 2 the one edited, so "Default" fills player 2's assignment and leaves
# player 1's; OK writes both into System/_KeyConfig.ini. TVOS_SHOT_DIR=folder keeps a
# picture of the page with its longest information text.
source "$(dirname "$0")/lib.sh"
TVOS=$1
start_desktop
start_game_dialog "$TVOS"
eval "$(xwininfo -id "$DIALOG" | awk '/Absolute upper-left X/ {print "DX=" $NF} /Absolute upper-left Y/ {print "DY=" $NF}')"
click() {  # x y, from the dialog's top-left corner
  xdotool mousemove $((DX + $1)) $((DY + $2)) click 1
  sleep 0.3
}
click 184 26   # the "JoystickConfig" tab
click 143 70   # "Player 2"
click 245 70   # "Default"
click 332 368  # the "FN 2" row: the longest information text
[ -n "${TVOS_SHOT_DIR:-}" ] && import -window root "$TVOS_SHOT_DIR/key-config-page.png"
click 504 600  # "OK"
win=$(wait_window "^TARNVALE Ostrelline Kevrane \$") || fail "OK did not start the game: $(cat "$WORK/game.log")"
# The file numbers the players from 0: "Player 2" is P1.
value() { tr -d '\r' <System/_KeyConfig.ini | awk -F'= ' -v k="$1" '$1 == k {print $2}'; }
[ "$(value P1_Val00)" = 24 ] && [ "$(value P1_Val08)" = 1 ] ||
  fail "\"Default\" did not fill player 2: $(cat System/_KeyConfig.ini)"
[ "$(value P0_Val00)" = 0 ] || fail "player 1 was changed: $(cat System/_KeyConfig.ini)"
kill -TERM $GAME_PID
wait_exit $GAME_PID 20 || fail "the game did not end on TERM"
GAME_PID=
echo "ok: the \"Player 2\" choice selects the player that \"Default\" fills"
