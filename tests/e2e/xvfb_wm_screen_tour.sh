#!/usr/bin/env bash
# A tour of the real game's screens on the shipped sample set, by keys under a desktop
# (player 1: W/A/S/D, C decide): the title, the main menu, character select, then every
# choice decided (character, style, colour, stage, last check) and nothing pressed after
# it, so that the CPU wins: the VS screen, the battle with its HUD, the KO, the win screen
# and the result menu. Two shots are taken with every decision and then one a second; the
# tour ends once the result menu's rows have stood still for five shots (the menu waits for
# a choice while its backdrop moves on), or fails after TOUR_SECONDS shots.
# TVOS_SHOT_DIR=folder keeps the shots, to be looked at.
source "$(dirname "$0")/lib.sh"
start_keyed_sample_game "$1" "$3"
limit=${TOUR_SECONDS:-500}

to_player_vs_cpu
sleep 3
shot select
n=0
# grab: the next numbered shot, tour-NNN.
grab() {
  n=$((n + 1))
  file=$(printf '%s/tour-%03d.png' "$SHOTS" "$n")
  import -window "$win" "$file" 2>/dev/null || import -window root "$file"
}
# Two shots a decision: the VS screen passes within one of them.
for _ in 1 2 3 4 5 6 7 8; do
  tap c
  grab
  sleep 0.5
  grab
done
alive
# The result menu's four rows in the middle of the screen, read as their bright letters:
# the dimmed win screen behind them drifts on, the letters stand still.
MENU=160x70+240+162
# rows SHOT OUT: writes the letters of SHOT's rows to OUT and prints the share that is lit.
rows() { convert "$1" -crop $MENU +repage -colorspace Gray -threshold 75% -write "$2" -format "%[fx:mean]" info:; }
still=0 distinct=0 last=
while [ "$n" -lt "$limit" ]; do
  sleep 1
  grab
  alive
  lit=$(rows "$file" "$WORK/rows.png")
  if [ -n "$last" ]; then
    diff=$(compare -metric AE -fuzz 5% "$last" "$file" null: 2>&1 || true)
    [ "${diff%% *}" -gt 50 ] && distinct=$((distinct + 1))
    moved=$(compare -metric AE "$WORK/rows-last.png" "$WORK/rows.png" null: 2>&1 || true)
    # Letters that keep still: not a dark stretch of the battle, nor a white flash.
    if [ "${moved%% *}" -lt 20 ] && awk -v l="$lit" 'BEGIN { exit !(l > 0.05 && l < 0.3) }'; then
      still=$((still + 1))
    else
      still=0
    fi
  fi
  last=$file
  mv "$WORK/rows.png" "$WORK/rows-last.png"
  # The battle, the KO and the winner demo take well over half a minute first.
  [ "$n" -gt 50 ] && [ "$still" -ge 5 ] && break
done
echo "tour: $n shots, $distinct changed from the one before, the last $still still"
[ "$distinct" -gt 20 ] || fail "the screens hardly changed ($distinct of $n shots)"
[ "$still" -ge 5 ] || fail "the tour did not come to rest within $limit seconds"
end_game
echo "ok: the title, select, VS, battle, KO, win screen and result menu went by in $n shots"
