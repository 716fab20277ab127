#!/usr/bin/env bash
# The road from boot to the main menu and out, twice on the sample data: the scene trace
# (frame, scene, main-stream draws) of the boot-trace program must show the opening, the
# title, the main menu 16 fade frames after the press, the title again past its movie
# intro, and the end with code 0; both runs must agree on the scenes and the draw counts.
source "$(dirname "$0")/lib.sh"
SRC=$3 PROBE=$4
enter_headless_sample "$1"
for run in 1 2; do
  timeout 120 "$PROBE" >"$WORK/trace$run" 2>"$WORK/log$run" || fail "run $run: exit $?: $(cat "$WORK/trace$run" "$WORK/log$run")"
done
t=$WORK/trace1
scenes=$(awk 'NF == 3 { printf "%s ", $2 }' "$t")
# Scene 255 ends the program before any scene runs: the exit line stands for it.
[ "$scenes" = "3 2 25 2 25 " ] || fail "scenes: $scenes ($(cat "$t"))"
grep -q "^exit 0$" "$t" || fail "exit code: $(tail -n 1 "$t")"
frame() { awk -v n="$1" 'NF == 3 { if (++i == n) print $1 }' "$t"; }
# The opening's logos alone are 660 frames, then the movie plays before the title.
[ "$(frame 1)" -le 1 ] || fail "the opening did not come first: $(cat "$t")"
[ $(( $(frame 2) - $(frame 1) )) -gt 660 ] || fail "the title came before the logos ended: $(cat "$t")"
# The key goes down after the title's frame 900 and is seen by the next; the 16 fade
# frames follow, and the main menu's first frame after them.
gap=$(( $(frame 3) - $(frame 2) ))
[ "$gap" -eq $((900 + 1 + 16 + 1)) ] || fail "the main menu came $gap frames after the title: $(cat "$t")"
pos=$(sed -n 's/^title movie at \([0-9.]*\) s$/\1/p' "$t")
awk -v p="$pos" 'BEGIN { exit !(p >= 13.5) }' || fail "the title came back at ${pos:-no} s, not past its intro"
diff <(awk 'NF == 3 { print $2, $3 }' "$WORK/trace1") <(awk 'NF == 3 { print $2, $3 }' "$WORK/trace2") >/dev/null ||
  fail "the two runs differ: $(paste "$WORK/trace1" "$WORK/trace2")"
echo "ok: $(tr '\n' ' ' <"$t")"
