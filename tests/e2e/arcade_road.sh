#!/usr/bin/env bash
# An arcade game on the sample data through the real scenes (see arcade_road.cpp). "win":
# character select, the opening story, the map, the VS screen, the battle won, the winner
# demo, the ending story with its staff roll, the ranking's name entry and back. "lose":
# the same road to the battle, lost, the winner demo's continue count run down to the game
# over, the ranking and back.
source "$(dirname "$0")/lib.sh"
SRC=$3 ROAD_PROGRAM=$4 ROAD=$5
enter_headless_sample "$1"
export TVOS_HEADLESS_FRAMES=
arg=""
[ "$ROAD" = lose ] && arg=lose
timeout 540 "$ROAD_PROGRAM" $arg >"$WORK/trace" 2>"$WORK/log" || fail "exit $?: $(cat "$WORK/trace" "$WORK/log")"
t=$WORK/trace
scenes=$(awk 'NF == 2 && $1 ~ /^[0-9]+$/ { printf "%s ", $2 }' "$t")
# The sample route's second row goes through the VS screen, and a won match on such a row
# ends the route: its battle loads the ending script, which runs in the story scene and
# starts the staff roll; the winner demo then finds the route complete, and the ranking
# after a game returns to the opening.
case $ROAD in
  win)
    expected="3 2 25 20 9 10 8 1 5 8 1 9 5 11 3 "
    seen="staff roll|staff roll finished|name entry|name entered" ;;
  lose)
    expected="3 2 25 20 9 10 8 1 5 11 3 "
    seen="continue count|game over" ;;
esac
[ "$scenes" = "$expected" ] || fail "scenes: $scenes, not $expected ($(cat "$t"))"
IFS='|' read -ra things <<<"$seen"
for thing in "${things[@]}"; do
  grep -q "^$thing at frame " "$t" || fail "no $thing: $(cat "$t")"
done
if [ "$ROAD" = win ]; then
  # The entered name (the rejected "AAA" of three decides becomes the default) holds its
  # place in the table the ranking shows.
  read -r place score < <(sed -n 's/^place \([0-9]*\) for a score of \([0-9]*\)$/\1 \2/p' "$t")
  [ -n "$place" ] && [ "$score" -gt 0 ] || fail "no ranked score: $(cat "$t")"
  shown=$(sed -n 's/^ranking: //p' "$t" | awk -v p="$place" '{ print $(2 * p) }')
  [ "$shown" = "$score" ] || fail "place $place shows ${shown:-nothing}, not $score: $(cat "$t")"
fi
grep -q "^stage 1 of 4 against 11$" "$t" || fail "the first stage: $(cat "$t")"
[ "$ROAD" = lose ] || grep -q "^stage 2 of 4 against 22$" "$t" || fail "the second stage: $(cat "$t")"
grep -q "^end: back " "$t" || fail "the game did not come back: $(tail -n 2 "$t")"
grep -q "^exit 0$" "$t" || fail "exit code: $(tail -n 1 "$t")"
echo "ok: $(tr '\n' ' ' <"$t")"
