#!/usr/bin/env bash
# Main menu to RANKING and back on the sample data: the boot-trace program's ranking road
# must show the opening, the title, the main menu, the ranking, and the main menu again once
# the press after the ranking's first second is seen (the one at its frame 30 is ignored),
# then the end with code 0.
source "$(dirname "$0")/lib.sh"
SRC=$3 PROBE=$4
enter_headless_sample "$1"
t=$WORK/trace
timeout 120 "$PROBE" ranking >"$t" 2>"$WORK/log" || fail "exit $?: $(cat "$t" "$WORK/log")"
scenes=$(awk 'NF == 3 { printf "%s ", $2 }' "$t")
[ "$scenes" = "3 2 25 11 25 " ] || fail "scenes: $scenes ($(cat "$t"))"
grep -q "^exit 0$" "$t" || fail "exit code: $(tail -n 1 "$t")"
frame() { awk -v n="$1" 'NF == 3 { if (++i == n) print $1 }' "$t"; }
# The press at the ranking's frame 90 is seen on the next frame, and the scene changes in it.
stay=$(( $(frame 5) - $(frame 4) ))
[ "$stay" -ge 90 ] && [ "$stay" -le 93 ] || fail "the ranking lasted $stay frames: $(cat "$t")"
echo "ok: $(tr '\n' ' ' <"$t")"
