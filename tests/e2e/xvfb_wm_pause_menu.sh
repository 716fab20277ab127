#!/usr/bin/env bash
# The battle pause in the real game on the sample data under a desktop, by keys (player 1:
# W/A/S/D, C decide, V cancel, Q Start): from the main menu's VERSUS, PLAYER VS CPU, the
# select screen decided through to a battle of the sample fighter; Start during the fight
# pauses it under the pause menu, COMMAND LIST shows the fighter's move list over the still
# battle, and back returns to the menu. TVOS_SHOT_DIR=folder keeps the shots.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SRC=$3
BUILD=$(cd "$(dirname "$TVOS")" && pwd)
# The sanitizer build draws a battle too slowly for the key timing of a desktop: the pause
# itself is covered there by the battle tests.
grep -q "^TVOS_SANITIZE:BOOL=ON" "$BUILD/CMakeCache.txt" 2>/dev/null && exit 77
start_desktop
command -v import >/dev/null && command -v compare >/dev/null || exit 77
start_sample_game "$TVOS" "$SRC" "$BUILD"
alive() { kill -0 $GAME_PID 2>/dev/null || fail "the game ended early: $(cat "$WORK/game.log")"; }
# The mean grey of a region of a shot, 0 to 1.
grey() { convert "$SHOTS/$1.png" -crop "$2" -colorspace Gray -format "%[fx:mean]" info:; }

to_player_vs_cpu
shot select
sleep 2
# Character, style and colour of each side, the stage and the last check: decided one after
# the other (the select screen moves all the time: no still picture tells when it takes a
# key); a press left over skips the intro.
for _ in 1 2 3 4 5 6 7 8; do
  tap c
  sleep 1.5
done
alive
# The VS screen, the intro and the round call: Start counts once the fight runs, and then
# the battle stands still under the menu, all but the circuit gauges' shimmer at the
# bottom, which runs on the scene's clock.
export SETTLE_CROP=640x420+0+0
# Start pauses the round call too, whose noise and glyphs are drawn anew in every paused
# frame: a pause that does not stand still is closed again (V, cancel) and Start is tried
# again later, once the fight runs. A busy machine takes its grabs slowly, so a still pause
# gets a generous while to show four equal grabs in a row.
for try in $(seq 1 20); do
  sleep 1
  tap q
  settle 15 && break
  [ "$try" -lt 20 ] || fail "Start did not pause the battle"
  tap v
done
keep pause-menu
alive
# The menu's window lies dark over the middle of the screen, its title and rows light.
menu=$(grey pause-menu 320x160+160+120)
awk -v m="$menu" 'BEGIN { exit !(m > 0.05 && m < 0.6) }' || fail "no pause menu in the middle (grey $menu)"
tap s  # COMMAND LIST
tap c
shot command-list
settle
keep command-list
# The list's header band and rows cover the screen from the top: not the still battle.
diff=$(compare -metric AE -fuzz 5% "$SHOTS/pause-menu.png" "$SHOTS/command-list.png" null: 2>&1 || true)
[ "${diff%% *}" -gt 20000 ] || fail "the command list did not show ($diff pixels changed)"
tap v  # back to the menu
shot pause-menu-again
settle
keep pause-menu-again
alive
kill -TERM $GAME_PID
wait_exit $GAME_PID 30 || fail "the game did not end on TERM"
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "ok: a battle of the sample fighter paused by Start; the pause menu and the command list shown"
