# The win screen's pictures under ".\grp\win_KV\" (the fixed pictures at their cells, and
# for every grid character its winner picture, red picture and name plate), the icon glyphs
# ".\grp\FontEx00", and the story's window band ".\story\window\st_win00", page-end cursor
# ".\story\window\window01" and ending picture ".\grp\ending\ed_bg\ed_chaBG01_00", from
# our own writer.
set -euo pipefail
build=$1
out=$2
tool="$build/tools/win-sample/tvos-make-win-data"
if [ ! -x "$tool" ]; then
  echo "86-win.sh: $tool is missing (build first)" >&2
  exit 1
fi
"$tool" "$out"
