#!/usr/bin/env bash
# What a battle of the sample set sounds like in the real program, through SDL's "disk" audio
# driver, with the music turned off (tests/e2e/battle_sound.cpp plays it): every hit is heard
# at once as a strike (loud, and with the crack of a blow above 2 kHz, not a plain tone), and
# a second of the pause menu onwards is silent.
source "$(dirname "$0")/lib.sh"
SRC=$3 PROBE=$4
command -v sox >/dev/null || exit 77
BUILD=$(cd "$(dirname "$1")" && pwd)
make_workdir
"$SRC/tools/make-sample-data" "$BUILD" "$WORK/sample" >/dev/null || fail "no sample data"
cd "$WORK/sample"
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/out.raw TVOS_HEADLESS_FRAMES=
timeout 540 "$PROBE" >"$WORK/probe.out" 2>"$WORK/probe.err" || fail "exit $?: $(cat "$WORK/probe.out" "$WORK/probe.err")"
cat "$WORK/probe.out"
grep -q "^end: paused " "$WORK/probe.out" || fail "the battle did not reach its pause"
[ -s "$WORK/out.raw" ] || fail "nothing was written by the disk driver"

# stats FROM_BYTES SECONDS [EFFECT...]: sox's figures for the output from a byte offset on.
stats() {
  local from=$1 secs=$2
  shift 2
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$WORK/out.raw" -n trim "$((from / 4))s" "$secs" "$@" stat 2>&1
}
figure() { awk -v k="$1" 'index($0, k) == 1 { print $NF }'; }
at_least() { awk -v v="$1" -v m="$2" 'BEGIN { exit !(v >= m) }'; }

# A hit's sound starts within a device buffer or two of its frame; a third of a second holds it.
hits=0
while read -r _ at; do
  hits=$((hits + 1))
  all=$(stats "$at" 0.33 remix 1,2 | figure "RMS     amplitude")
  crack=$(stats "$at" 0.33 remix 1,2 sinc 2000 | figure "RMS     amplitude")
  echo "hit $hits at byte $at: RMS $all, above 2 kHz $crack"
  at_least "$all" 0.02 || fail "hit $hits is not heard (RMS $all)"
  at_least "$crack" 0.004 || fail "hit $hits has no strike in it, only a tone or silence (RMS above 2 kHz $crack)"
done < <(grep "^hit " "$WORK/probe.out")
[ "$hits" -ge 4 ] || fail "only $hits hits"

read -r _ from to < <(grep "^quiet " "$WORK/probe.out")
secs=$(awk -v a="$from" -v b="$to" 'BEGIN { printf "%.3f", (b - a) / 176400 }')
at_least "$secs" 1.0 || fail "the pause was heard for $secs s only"
peak=$(stats "$from" "$secs" | figure "Maximum amplitude")
echo "pause from byte $from for $secs s: peak $peak"
awk -v p="$peak" 'BEGIN { exit !(p <= 0.001) }' || fail "the pause is not silent (peak $peak)"
echo "ok: $hits hits heard as strikes, the pause silent"
