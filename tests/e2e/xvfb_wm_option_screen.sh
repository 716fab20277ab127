#!/usr/bin/env bash
# The option screen in the real game on the sample data under a desktop, by keys (player 1:
# W/A/S/D, C decide, V cancel): from the main menu's OPTION the option screen shows; SE
# VOLUME is turned down one step and back leaves for the main menu; the saved option record
# then holds the new step. TVOS_SHOT_DIR=folder keeps the shots.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SRC=$3
start_keyed_sample_game "$TVOS" "$SRC"
alive() { kill -0 $GAME_PID 2>/dev/null || fail "the game ended early: $(cat "$WORK/game.log")"; }

# The u32 option word $1 of the saved option record, or nothing while there is no record.
saved_word() {
  [ -f System/_KVGameData.dat ] && od -An -tu4 -j $(($1 * 4)) -N4 System/_KVGameData.dat | tr -d ' '
}

to_main_menu
for _ in 1 2 3; do tap s; done  # ARCADE, VERSUS, TRAINING, OPTION
tap c
shot option-screen
# The menu takes keys once it has faded in; the character preview on the right moves.
export SETTLE_CROP=55%x100%+0+0
settle
keep option-screen
alive
# A key is pressed until the screen shows it taken: the cursor moves on the left. The
# value's arrows blink on the right, so its change cannot be waited for: the menu is
# still when it comes, and it is given a second before the back key.
for _ in 1 2 3 4 5 6; do press s; done  # from DIFFICULTY past the spacer to SE VOLUME
tap a  # "20" to "19": step 1
sleep 1
press v "shot main-menu-again"  # back: the screen fades to black, saves and leaves
alive
# The record is written in the frame the fade ends, however long the frames take: wait
# for what the game writes, not for a time.
deadline=$((SECONDS + 60))
until [ "$(saved_word 82)" = "1" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the saved SE VOLUME step is '$(saved_word 82)', not 1"
  alive
  sleep 0.1
done
kill -TERM $GAME_PID
wait_exit $GAME_PID 30 || fail "the game did not end on TERM"
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "ok: the option screen shown from the main menu; SE VOLUME turned down and saved on leaving"
