#!/usr/bin/env bash
# The real game on the sample data under a desktop, by keys: the title, the main menu,
# ARCADE, the sample fighter chosen with its style and colour, and then the opening script:
# a shot of its page (the face on the left, the page's two lines with the reading above
# them, over the darkened stage) while it is on screen. Holding Escape then ends the
# game with code 0. TVOS_SHOT_DIR=folder keeps the shots.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SRC=$3
BUILD=$(cd "$(dirname "$TVOS")" && pwd)
# Under the sanitizers the select screen takes the timed key taps too slowly to reach the
# page while it is shown; the normal build runs the whole road.
grep -q "^TVOS_SANITIZE:BOOL=ON" "$BUILD/CMakeCache.txt" 2>/dev/null && exit 77
start_desktop
command -v import >/dev/null && command -v convert >/dev/null || exit 77
export SDL_AUDIODRIVER=dummy
start_sample_game "$TVOS" "$SRC" "$BUILD"

to_main_menu
tap c  # ARCADE
sleep 2
shot chara-select
for _ in 1 2 3; do  # the character, its style, its colour
  tap c
  sleep 1
done

# stat FILE CROP FORMAT: one figure of a part of the picture, in grey.
stat() { convert "$1" -crop "$2" -colorspace Gray -format "$3" info:; }
# The page holds about three seconds; it is the first screen whose page lines (top left)
# show glyphs while the screen's upper right shows only the stage, darkened under the page.
page="$SHOTS/story-page.png"
# A busy machine may take the select screen's presses before it listens: while no page has
# come, decide is pressed again now and then (a press on the page itself is never sent, as
# the picture is looked at just before).
found= retaps=0 next_tap=$((SECONDS + 6))
for _ in $(seq 1 120); do
  import -window "$win" "$page" 2>/dev/null || import -window root "$page"
  lines=$(stat "$page" 280x70+60+30 "%[fx:standard_deviation]")
  corner=$(stat "$page" 200x150+420+40 "%[fx:mean]")
  face=$(stat "$page" 200x200+20+160 "%[fx:mean]")
  if awk -v l="$lines" -v c="$corner" -v f="$face" 'BEGIN { exit !(l > 0.08 && c < 0.2 && f > 0.1) }'; then
    found=1
    break
  fi
  if [ "$SECONDS" -ge "$next_tap" ] && [ "$retaps" -lt 3 ]; then
    tap c
    retaps=$((retaps + 1)) next_tap=$((SECONDS + 6))
  fi
  sleep 0.1
done
[ -n "$found" ] || fail "no story page came (lines $lines, corner $corner, face $face)"

xdotool keydown Escape
wait_exit $GAME_PID 20 || { xdotool keyup Escape; fail "the game did not end on Escape"; }
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
echo "ok: ARCADE, the fighter chosen, the opening page shown; Escape ended the game with code 0"
