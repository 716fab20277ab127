# A real pack archive: a few of the system's text files, scrambled, in "0000.p". Their
# contents are the game's own defaults, so the pack changes nothing but where they come from.
set -euo pipefail
build=$1
out=$2
tool="$build/tools/pack/tvos-pack"
if [ ! -x "$tool" ]; then
  echo "10-packs.sh: $tool is missing (build first)" >&2
  exit 1
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/System"
printf '[Debug]\r\nSSFormat=BMP\r\n' > "$stage/_Debug.ini"
printf '[Header]\r\nName=<1PNAME>x<2PNAME>_<Y><M><D><H><m><S>\r\nExt=.rep\r\n' \
  > "$stage/System/HeaderReplayVS.txt"
printf '[Header]\r\nName=RepD_<CPUNAME>_<CPUSTYLE>\r\nExt=.dmr\r\n' \
  > "$stage/System/HeaderRepDummy.txt"
"$tool" pack --scramble "$out/0000.p" "$stage" >/dev/null
