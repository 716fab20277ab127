# The two fighters' pictures on the screens around the battle, written over the test cards
# of 85-select.sh, 85-story.sh, 86-win.sh and 90-vs.sh: select portraits, name plates, colour
# chips and style captions; VS panels, flashes, colour bars and names; the next-stage map's
# figures and names; winner pictures; story faces and name plates. Also the menu side: the
# select grid's icons, cursors, bar parts, chains and ring, the stage chooser's pictures, the
# VS screen's frame pieces and command strips, the map's plane, shutters and panels, the
# command list's name plates, and each fighter's animated select figure under ".\data\_csel\".
set -euo pipefail
build=$1
out=$2
tool="$build/tools/screens-sample/tvos-make-screens"
if [ ! -x "$tool" ]; then
  echo "91-screens.sh: $tool is missing (build first)" >&2
  exit 1
fi
"$tool" "$out"
