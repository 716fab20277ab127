#!/usr/bin/env bash
# The game runs headless in an empty folder, shows frames and ends by itself with code 0.
source "$(dirname "$0")/lib.sh"
TVOS=$1
make_workdir
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TVOS_HEADLESS_FRAMES=90
# The window ends the run only once 90 frames were shown; a hang is caught by timeout.
timeout 60 "$TVOS"
code=$?
[ $code -eq 0 ] || fail "exit code $code"
echo "ok: 90 frames shown, exit code 0"
