# The pictures of the developer's process-test scene: two labelled backgrounds under
# ".\grp\ending\ed_bg\", the water-drop normal map, the fade texture ".\grp\EXFADE08", and
# the smoke sheet of the particle tests (8 x 4 cells of 64 x 64). Their spark sheet
# ".\grp\system\eff00" is the battle's system effect sheet EFF00 (80-battle.sh): one file
# where names differ only in case.
set -euo pipefail
out=$2
command -v ffmpeg >/dev/null || { echo "88-proctest: ffmpeg is missing" >&2; exit 1; }
font=$(fc-match -f '%{file}' IPAGothic 2>/dev/null || true)
[ -f "$font" ] || { echo "88-proctest: no font for the labels (fonts-ipafont-gothic)" >&2; exit 1; }
mkdir -p "$out/grp/ending/ed_bg" "$out/grp/_NewFx" "$out/grp/_test" "$out/grp/system"

rgba() {  # size geq file [label]
  local vf=null
  [ -n "${4:-}" ] && vf="drawtext=fontfile=$font:text='$4':fontsize=48:fontcolor=white:borderw=2:bordercolor=black:x=(w-text_w)/2:y=(h-text_h)/2"
  ffmpeg -loglevel error -y -f lavfi -i "nullsrc=s=$1,format=rgba,geq=$2" -vf "$vf" -frames:v 1 "$3"
}
rgba 640x480 "r='60+60*lt(mod(X,80),40)':g='40+Y/4':b='100':a='255'" "$out/grp/ending/ed_bg/ed_chaBG03_00.png" "TEST BG 03"
rgba 640x480 "r='30+X/6':g='90':b='60+60*lt(mod(Y,60),30)':a='255'" "$out/grp/ending/ed_bg/ed_chaBG20c_00.png" "TEST BG 20c"
# A dome: the normal's x and y in red and green about 128, z in blue, round alpha.
rgba 128x128 "r='clip(128+127*(X-64)/64,0,255)':g='clip(128+127*(Y-64)/64,0,255)':b='255':a='255*lt(hypot(X-64,Y-64),64)'" \
  "$out/grp/_NewFx/WaterDrop00.png"
rgba 640x480 "r='128+100*sin(hypot(X-320,Y-240)/12)':g='128+100*sin(hypot(X-320,Y-240)/12)':b='128+100*sin(hypot(X-320,Y-240)/12)':a='255'" \
  "$out/grp/EXFADE08.png"
# Puffs that widen from cell to cell.
rgba 512x256 "r='210':g='210':b='220':a='clip(200*(1-hypot(mod(X,64)-32,mod(Y,64)-32)/(10+0.7*(floor(X/64)+8*floor(Y/64)))),0,255)'" \
  "$out/grp/_test/sm_04.png"
