# The effect files under Shader/ (text that declares the techniques each file holds, so
# every screen pass and character technique is available), and the three textures of the
# shader set: the wipe mask EXFADE, the blur streak mask EXFADE08 and the noise tile.
set -euo pipefail
out=$2
command -v ffmpeg >/dev/null || { echo "50-shaders: ffmpeg is missing" >&2; exit 1; }
mkdir -p "$out/Shader" "$out/grp/_NewFx"

effect() {  # file technique...
  local file=$1
  shift
  {
    printf '// %s: techniques of the screen passes\r\n' "$(basename "$file")"
    for t in "$@"; do printf 'technique %s\r\n{\r\n  pass P0 { }\r\n}\r\n' "$t"; done
  } > "$file"
}
effect "$out/Shader/sh_chara.txt" TecCharaDraw TecCharaDrawEx TecCharaDraw_Edge
effect "$out/Shader/sh_gaugedraw.txt" TecMagicCircuitDraw
effect "$out/Shader/sh_blur.txt" BgPointBlur
effect "$out/Shader/sh_mono.txt" TecBloom TecBloom_Make TecBloom_Blt TecBloom_Fill TecMono TecMonoFill
effect "$out/Shader/sh_fade.txt" TecFade_ExFade0 TecFade_ExFade1
effect "$out/Shader/sh_normal.txt" TecNormal TecNormalAngle
effect "$out/Shader/sh_noise.txt" TecNoise
effect "$out/Shader/sh_bloom_sakura.txt" TecSakuraBloom TecSakuraBloom_Update TecSakuraBloom_Ready

grey() {  # size expression file
  ffmpeg -loglevel error -y -f lavfi -i "nullsrc=s=$1,format=gray,geq=lum='$2'" -frames:v 1 -pix_fmt gray "$3"
}
# A diagonal wipe from the top-left, roughened so the edge is not a straight line.
grey 640x480 'clip((X+Y)*255/1120+random(1)*24-12,0,255)' "$out/grp/EXFADE.png"
# Streak lengths for the radial blur: brighter rings make longer streaks.
grey 640x480 '128+100*sin(hypot(X-320,Y-240)/9)' "$out/grp/_NewFx/EXFADE08.png"
grey 256x256 'random(1)*255' "$out/grp/_NewFx/cha_noise00.png"
