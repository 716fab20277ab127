#!/usr/bin/env bash
# A display that is named but has no server behind it: the game and the installer each
# end at once with a message and a non-zero code instead of running unseen.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SETUP=$2
make_workdir
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
for n in $(seq 180 400); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { export DISPLAY=:$n; break; }
done
[ -n "${DISPLAY:-}" ] || fail "no free display number"
# The X libraries that SDL loads are unloaded again at exit (see start_xvfb).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
for program in "$TVOS" "$SETUP"; do
  timeout 30 "$program" 2>"$WORK/err.log"
  code=$?
  [ $code -ne 124 ] || fail "$(basename "$program") ran on with DISPLAY=$DISPLAY and no server"
  [ $code -ne 0 ] || fail "$(basename "$program") ended with 0 on a display it could not open"
  grep -qi "display" "$WORK/err.log" || fail "$(basename "$program") said nothing of the display: $(cat "$WORK/err.log")"
done
echo "ok: DISPLAY=$DISPLAY without a server ends both programs with a message and code $code"
