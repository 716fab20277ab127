# The VS demo's pictures under ".\grp\vsdemo_KV\", the next-stage map's under
# ".\grp\nextstage_KV\", the staff roll's pages, logo and layout under ".\grp\ending\",
# and the route table of every sample fighter under ".\story\battle\", from our own writer.
set -euo pipefail
build=$1
out=$2
tool="$build/tools/vs-sample/tvos-make-vs-data"
if [ ! -x "$tool" ]; then
  echo "90-vs.sh: $tool is missing (build first)" >&2
  exit 1
fi
"$tool" "$out"
