# The fonts: the glyph fonts ".\font.fnt", ".\fonts.fnt", ".\fontl.fnt" and the system
# bitmap fonts ".\_sysfont.ini" with ".\grp\system\DBGFNT00" to "DBGFNT02", rendered from
# the installed Japanese font by our own writer.
set -euo pipefail
build=$1
out=$2
tool="$build/tools/font-sample/tvos-make-fonts"
if [ ! -x "$tool" ]; then
  echo "30-fonts.sh: $tool is missing (build first)" >&2
  exit 1
fi
"$tool" "$out"
