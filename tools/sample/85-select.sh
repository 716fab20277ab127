# The character and stage select set: every picture of the select screens under
# ".\grp\c_sel_KV\" as labelled test cards, the sample fighter's select figure and its 36
# palettes under ".\data\_csel\", and the stage pictures of stages 0 and 1 under
# ".\grp\BgSelect\", from our own writer.
set -euo pipefail
build=$1
out=$2
tool="$build/tools/select-sample/tvos-make-select-data"
if [ ! -x "$tool" ]; then
  echo "85-select.sh: $tool is missing (build first)" >&2
  exit 1
fi
"$tool" "$out"
