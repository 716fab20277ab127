#!/usr/bin/env bash
# The real game on the sample data under a desktop, by keys: the title, the main menu,
# RANKING, and a shot of the ranking four seconds in (the circle, the rows, the first place
# with its layers); a press returns to the main menu, and EXIT GAME with YES ends the game
# with code 0. TVOS_SHOT_DIR=folder keeps the shots.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SRC=$3
start_keyed_sample_game "$TVOS" "$SRC"

to_main_menu
for _ in 1 2 3 4; do tap s; done  # down to RANKING
tap c
sleep 4
shot ranking-4s
# The first place's band and the rows stand left of the portrait: the picture must not be
# one flat colour there.
sd=$(convert "$SHOTS/ranking-4s.png" -crop 320x240+0+120 -colorspace Gray -format "%[fx:standard_deviation]" info:)
awk -v s="$sd" 'BEGIN { exit !(s > 0.05) }' || fail "the ranking shows no rows (deviation $sd)"
# The ranking takes a press once it has run a second of its own frames, which is longer in
# a slow build: pressed until the main menu stands still in its place (a busy machine takes
# its grabs slowly: the still menu gets a generous while to show it).
for try in 1 2 3 4 5 6 7 8; do
  tap c
  settle 15 && break
  [ "$try" -lt 8 ] || fail "the ranking did not return to the main menu"
done
keep main-menu-again
for _ in 1 2 3 4 5 6; do tap s; done  # down to EXIT GAME
tap c
settle  # the box takes input once it has faded in
tap w
tap c
wait_exit $GAME_PID 30 || fail "YES did not end the game"
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "ok: main menu, the ranking at 4 s, back to the main menu; YES ended the game with code 0"
