#!/usr/bin/env bash
# The real game on the sample data under a desktop (Xvfb with openbox), driven by keys as a
# player would (player 1: W/A/S/D, C decide, V cancel): the first logo, the title with both
# logos, the main menu, the VERSUS page on PLAYER VS PLAYER, the "Check" box of EXIT GAME,
# and YES ends the game with code 0. Each shot must show its own screen: not black and not
# the one before. The sound goes to SDL's disk driver: the moves in the main menu make
# their cursor sound. TVOS_SHOT_DIR=folder keeps the shots.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SRC=$3
BUILD=$(cd "$(dirname "$TVOS")" && pwd)
start_desktop
command -v import >/dev/null && command -v compare >/dev/null && command -v sox >/dev/null || exit 77
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/sound.raw
start_sample_game "$TVOS" "$SRC" "$BUILD"

# The loudest sample written since byte OFFSET of the disk driver's file (0..1).
loudness_since() {
  tail -c +$(($1 + 1)) "$SDL_DISKAUDIOFILE" >"$WORK/part.raw"
  [ -s "$WORK/part.raw" ] || { echo 0; return; }
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$WORK/part.raw" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'
}
alive() { kill -0 $GAME_PID 2>/dev/null || fail "the game ended early: $(cat "$WORK/game.log")"; }

sleep 2.5  # the first logo is shown from its first second to its sixth
shot logo1
alive
tap c  # a player's press leaves the opening for the title, past the title movie's intro
sleep 1
shot title
sleep 1
shot title-a-second-later
tap c  # the title's press: the main menu after its fade
sleep 1.5
shot main-menu
sound_before_moves=$(stat -c %s "$SDL_DISKAUDIOFILE")
tap s
tap c  # VERSUS
sleep 0.8
shot versus
tap v
for _ in 1 2 3 4 5; do tap s; done  # from VERSUS down to EXIT GAME
tap c
sleep 1
shot check-box
alive
sleep 2  # the box takes input once it has faded in (16 frames, longer in a slow build)
loud=$(loudness_since "$sound_before_moves")
awk -v l="$loud" 'BEGIN { exit !(l > 0.05) }' || fail "no sound after the menu moves (peak ${loud:-none})"

tap w  # NO is offered first
tap c
wait_exit $GAME_PID 30 || fail "YES did not end the game"
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
grep -iq "error" "$WORK/game.log" && fail "errors logged: $(cat "$WORK/game.log")"
echo "ok: logo, title, main menu, VERSUS page and the Check box shown, menu moves heard (peak $loud); YES ended the game with code 0"
