#!/usr/bin/env bash
# The battle HUD and its overlays on the sample set, measured in the real program's frames:
# the life bar shortens and the damage trail flashes on a hit, the circuit gauge fills, the
# combo counter shows its digits (in a match with a combo), and the round call, KO and
# winner panel draw their pictures (see hud_match.cpp). The frames are kept in TVOS_E2E_KEEP when that names a
# folder, to be looked at.
source "$(dirname "$0")/lib.sh"
SRC=$3 DRIVER=$4
BUILD=$(cd "$(dirname "$1")" && pwd)
make_workdir
"$SRC/tools/make-sample-data" "$BUILD" "$WORK/sample" >/dev/null || fail "no sample data"
cd "$WORK/sample"
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TVOS_HEADLESS_FRAMES=
timeout 540 "$DRIVER" >"$WORK/hud.out" 2>"$WORK/hud.err"
code=$?
if [ -n "${TVOS_E2E_KEEP:-}" ]; then
  mkdir -p "$TVOS_E2E_KEEP" && cp ScreenShot/* "$WORK/hud.out" "$TVOS_E2E_KEEP/" 2>/dev/null
fi
cat "$WORK/hud.out"
[ $code -eq 0 ] || fail "exit $code: $(cat "$WORK/hud.err")"
for check in life-bar-shortens damage-trail-flashes circuit-gauge-fills round-call-draws-its-title \
  ko-draws-its-logo winner-panel-draws-its-title; do
  grep -q "^check $check: ok" "$WORK/hud.out" || fail "$check"
done
# Measured only in a match that shows a combo (see hud_match.cpp), then it must pass.
grep -q "^combo: the match showed no combo" "$WORK/hud.out" ||
  grep -q "^check combo-counter-draws-its-digits: ok" "$WORK/hud.out" || fail "combo-counter-draws-its-digits"
