#!/usr/bin/env bash
# A system sound effect made as a 440 Hz tone is loaded by the sound front, requested and
# mixed through SDL's "disk" audio driver; sox finds the tone in what was written.
source "$(dirname "$0")/lib.sh"
PROBE=$4
command -v sox >/dev/null || exit 77
make_workdir
mkdir -p se/normal_se
sox -n -r 44100 -c 2 -b 16 tone.wav synth 1.0 sine 440 vol 0.5 || fail "sox could not make the tone"
if command -v oggenc >/dev/null; then
  oggenc -Q -o se/normal_se/SE000.ogg tone.wav || fail "oggenc failed"
else
  cp tone.wav se/normal_se/SE000.wav
fi
unset DISPLAY WAYLAND_DISPLAY
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/out.raw
timeout 60 "$PROBE" || fail "the probe ended with $?"
[ -s out.raw ] || fail "nothing was written by the disk driver"
# Leading silence (before the device started the effect) is cut, then half a second
# of the left channel is measured.
stats=$(sox -t raw -r 44100 -e signed -b 16 -c 2 out.raw -n remix 1 silence 1 0.001 1% trim 0 0.5 stat 2>&1)
freq=$(echo "$stats" | awk '/Rough[ ]+frequency/ {print $3}')
rms=$(echo "$stats" | awk '/RMS[ ]+amplitude/ {print $3}')
echo "$stats"
[ -n "$freq" ] || fail "sox found no sound"
awk -v f="$freq" 'BEGIN { exit !(f >= 430 && f <= 450) }' || fail "frequency $freq, not 440 Hz"
awk -v r="$rms" 'BEGIN { exit !(r >= 0.3 && r <= 0.4) }' || fail "RMS $r, not the tone's 0.35"
echo "ok: 440 Hz tone at RMS $rms in the disk driver's output"
