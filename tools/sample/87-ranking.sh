# The ranking screen's pictures under ".\grp\ranking_KV\" (glyph sheet, plates, circle,
# title band, noise, masks, portraits and row strips) and the name-entry sheet
# ".\grp\system\P07Nam00", from our own writer.
set -euo pipefail
build=$1
out=$2
tool="$build/tools/ranking-sample/tvos-make-ranking-data"
if [ ! -x "$tool" ]; then
  echo "87-ranking.sh: $tool is missing (build first)" >&2
  exit 1
fi
"$tool" "$out"
