#!/usr/bin/env bash
# A CPU match of the sample fighter runs to its end in the real program and reaches the
# after-battle decision; a mid-round frame and one of the round's end are saved as
# screenshots (kept in TVOS_E2E_KEEP when that names a folder, to be looked at).
# With "winner-demo" after the program: a player who presses nothing loses to the CPU, and
# the winner demo shows the CPU's win screen and quote, leaves by itself and opens the
# versus result menu; the win screen at 1.8 s and the open menu are saved as well.
source "$(dirname "$0")/lib.sh"
SRC=$3 MATCH=$4 ROAD=${5:-}
BUILD=$(cd "$(dirname "$1")" && pwd)
make_workdir
"$SRC/tools/make-sample-data" "$BUILD" "$WORK/sample" >/dev/null || fail "no sample data"
cd "$WORK/sample"
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TVOS_HEADLESS_FRAMES=
# A whole match with drawing takes minutes; under the sanitizers about ten times as long.
limit=540
grep -q "^TVOS_SANITIZE:BOOL=ON" "$BUILD/CMakeCache.txt" 2>/dev/null && limit=1080
timeout $limit "$MATCH" $ROAD >"$WORK/match.out" 2>"$WORK/match.err" || fail "exit $?: $(cat "$WORK/match.err")"
grep -q "^decision: scene 5, " "$WORK/match.out" || fail "no winner demo after the match: $(cat "$WORK/match.out")"
expected_shots=2
if [ "$ROAD" = winner-demo ]; then
  grep -q "^winner demo: kind 0, winner kind [0-2], quote shown at frame [1-9][0-9]*, result menu open at frame [1-9][0-9]*: ONCE AGAIN, CHARACTER SELECT, SAVE REPLAY, RETURN MAIN MENU$" "$WORK/match.out" ||
    fail "the winner demo did not reach the result menu: $(cat "$WORK/match.out")"
  expected_shots=4
fi
shots=$(find ScreenShot -type f 2>/dev/null | sort)
[ "$(echo "$shots" | grep -c .)" -eq $expected_shots ] || fail "screenshots: '$shots'"
if [ -n "${TVOS_E2E_KEEP:-}" ]; then
  mkdir -p "$TVOS_E2E_KEEP" && cp $shots "$WORK/match.out" "$TVOS_E2E_KEEP/"
fi
cat "$WORK/match.out"
