#!/usr/bin/env bash
# The sample stage as a player sees it, in the real program (tvos_stage_view drives a
# versus battle whose two players walk to the left wall, and reads its two screenshots):
#   scroll  - the background above the fighters moves sideways when they walk to one side:
#             its edges line up again at a shift of some pixels clearly better than unmoved;
#   shadows - each fighter standing on the lit stage between its two lights casts two
#             shadows: the dark floor below its feet widens on both sides, each light
#             throwing one shadow away from it;
#   falling - the stage's falling objects are textured leaves: most of those in clear view
#             show the texture's green where they fall, and green is found nowhere else.
# The screenshots are kept in TVOS_E2E_KEEP when that names a folder.
source "$(dirname "$0")/lib.sh"
SRC=$3 VIEW=$4 CHECK=$5
BUILD=$(cd "$(dirname "$1")" && pwd)
make_workdir
"$SRC/tools/make-sample-data" "$BUILD" "$WORK/sample" >/dev/null || fail "no sample data"
cd "$WORK/sample"
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TVOS_HEADLESS_FRAMES=
timeout 300 "$VIEW" >"$WORK/view.out" 2>"$WORK/view.err" || fail "exit $?: $(cat "$WORK/view.err")"
if [ -n "${TVOS_E2E_KEEP:-}" ]; then
  mkdir -p "$TVOS_E2E_KEEP" && cp ScreenShot/* "$WORK/view.out" "$TVOS_E2E_KEEP/"
fi
cat "$WORK/view.out"
case "$CHECK" in
  scroll)
    read -r edges shift match unmoved < <(sed -n 's/^background: band edges \([0-9]*\), shift \(-*[0-9]*\) px, match \([0-9.]*\), unmoved \([0-9.]*\)$/\1 \2 \3 \4/p' "$WORK/view.out")
    [ -n "$edges" ] || fail "no background line"
    # A band with no features (a plain colour) cannot show a move.
    [ "$edges" -ge 2000 ] || fail "the background band above the fighters shows no features ($edges edge pixels)"
    # Its layers move by different amounts, so no one shift lines up all of it.
    awk -v s="$shift" -v m="$match" -v u="$unmoved" 'BEGIN { exit !((s >= 8 || s <= -8) && m >= 0.3 && m >= u + 0.15) }' ||
      fail "the background did not move with the camera: best shift $shift px lines up $match, unmoved $unmoved"
    ;;
  shadows)
    line=$(grep '^shadows: ' "$WORK/view.out") || fail "no shadows line"
    for side in 0 1; do
      n=$(echo "$line" | sed -n "s/.*side $side \([0-9]*\) .*/\1/p")
      [ "${n:-0}" -ge 2 ] || fail "side $side casts $n shadow(s) on the lit stage, not two: $line"
    done
    ;;
  falling)
    read -r type drawn clear showing elsewhere < <(sed -n 's/^falling: type \(-*[0-9]*\), \([0-9]*\) drawn, \([0-9]*\) in clear view, \([0-9]*\) showing green, \([0-9]*\) green pixels elsewhere$/\1 \2 \3 \4 \5/p' "$WORK/view.out")
    [ -n "$type" ] || fail "no falling line"
    [ "$type" = 0 ] || fail "the stage has no textured falling objects (type $type)"
    [ "$clear" -ge 4 ] || fail "only $clear falling object(s) in clear view"
    [ $((showing * 10)) -ge $((clear * 7)) ] || fail "$showing of $clear falling objects in clear view show their texture"
    [ "$elsewhere" -le 200 ] || fail "$elsewhere green pixels away from the falling objects: the green is not theirs"
    ;;
  *) fail "unknown check '$CHECK'" ;;
esac
