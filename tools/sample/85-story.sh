# The story set: for every roster name (the scenario grid names, the Ex forms of Sample20 and
# Sample30, and the shipped fighters Swift and Bastion) an
# opening script, a script before the second battle, an ending with a staff roll, and a
# win-quote file, under ".\story\battle\"; the window and band pictures of ".\story\",
# the ending picture, the story voice ".\se\story_se\v_st00" and the win voice
# ".\se\windemo_se\v_win00", and music entry 98 (the icon glyphs ".\grp\FontEx00" come with
# the win screen's pictures, 86-win.sh; the fighters' faces and name plates with 91-screens.sh).
# Page and quote texts are full-width Shift-JIS letters and kana written as bytes.
set -euo pipefail
out=$2
command -v ffmpeg >/dev/null || { echo "85-story: ffmpeg is missing" >&2; exit 1; }
command -v sox >/dev/null || { echo "85-story: sox is missing" >&2; exit 1; }
command -v oggenc >/dev/null || { echo "85-story: oggenc is missing" >&2; exit 1; }
font=$(fc-match -f '%{file}' IPAGothic 2>/dev/null || true)
[ -f "$font" ] || { echo "85-story: no font for the labels (fonts-ipafont-gothic)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
story="$out/story"
mkdir -p "$story/battle" "$story/window" \
  "$out/grp/ending/ed_bg" "$out/se/story_se" "$out/se/windemo_se" "$out/bgm"

# Full-width letters: "ＳＴＯＲＹ" and kana "あいうえお", "おわり".
story_page=$'\x82\x72\x82\x73\x82\x6E\x82\x71\x82\x78<\x82\xA0\x82\xA2>\r\n\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8'
battle_page=$'\x82\x61\x82\x60\x82\x73\x82\x73\x82\x6B\x82\x64'
ending_page=$'\x82\xA8\x82\xED\x82\xE8'
any_quote=$'\x82\x76\x82\x68\x82\x6D\x81\xA1\x82\xA0\x82\xA2\x82\xA4'
quote_11=$'\x82\x72\x82\x60\x82\x6C\x82\x6F\x82\x6B\x82\x64'

# script NAME FACE: the story of a character who plays fighter FACE (0 Swift, 1 Bastion).
script() {
  local name=$1 face=$2
  printf 'GB 1\r\nFC 0 %d 0\r\nSE v_st00\r\nXM 0 0\r\n%s\\\r\nSW 30\r\nED\r\n' "$face" "$story_page" > "$story/battle/${name}_start.txt"
  printf 'XM 1 0\r\n%s\\\r\nED\r\n' "$battle_page" > "$story/battle/${name}01A.txt"
  printf 'XH 100 0\r\nXW 1 20\r\nXM 0 0\r\n%s\\\r\nXR 4.0\r\nED\r\n' "$ending_page" > "$story/battle/${name}_ending.txt"
  printf '// opponent flags pose voice text\r\n255 0 0 v_win00 %s\r\n11 1 0 v_win00 %s\r\nEND\r\n' \
    "$any_quote" "$quote_11" > "$story/battle/${name}_win.txt"
}
# The grid characters alternate between the two fighters, number 0 playing Swift.
i=0
for n in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 17 18 19 20 22 23 25 28 29 30 31 33 34 35 51; do
  script "$(printf 'Sample%02d' "$n")" $((i % 2))
  i=$((i + 1))
done
script Sample20Ex 1
script Sample30Ex 1
script Swift 0
script Bastion 1

# picture SIZE FILE GEQ LABEL SIZE_OF_LABEL Y_OF_LABEL: a geq field with a centred label.
picture() {
  ffmpeg -loglevel error -y -f lavfi -i "nullsrc=s=$1,format=rgba,geq=$3" \
    -vf "drawtext=fontfile=$font:text='$4':fontsize=$5:fontcolor=white:borderw=2:bordercolor=black:x=(w-text_w)/2:y=$6" \
    -frames:v 1 "$2"
}
# The band strips (32 wide, 204 high) and the name underlay at (0, 204).
picture 128x236 "$story/window/st_win00.png" "r='20':g='30+X/2':b='90':a='200-60*gt(Y,203)'" "BAND" 16 210
# The page-end cursor: three 24 x 24 cells at (440, 488).
picture 512x512 "$story/window/window01.png" \
  "r='255*gt(X,439)*gt(Y,487)':g='200*gt(X,439)*gt(Y,487)*lt(mod(X-440,24),12)':b='60':a='255*gt(X,439)*gt(Y,487)'" "" 10 0
picture 640x480 "$out/grp/ending/ed_bg/ed_chaBG01_00.png" "r='40+X/8':g='30+Y/8':b='80':a='255'" "ENDING 01" 48 210

sox -R -n -r 44100 -c 2 -b 16 "$tmp/v_st00.wav" synth 0.6 sine 523.25 vol 0.4 fade t 0.01 0.6 0.1
oggenc -Q --serial 9 -o "$out/se/story_se/v_st00.ogg" "$tmp/v_st00.wav"
sox -R -n -r 44100 -c 2 -b 16 "$tmp/v_win00.wav" synth 0.6 sine 659.25 vol 0.4 fade t 0.01 0.6 0.1
oggenc -Q --serial 10 -o "$out/se/windemo_se/v_win00.ogg" "$tmp/v_win00.wav"
# The win screen's music: the sample track again.
printf '[BGM_098]\r\nIsLoop=1\r\nLoopPos=2.0\r\nFile=bgm000\r\n' >> "$out/bgm/bgm.txt"
