# The story set: for every roster name (the scenario grid names, the Ex forms of Sample20 and
# Sample30, and the shipped fighters Swift and Bastion) an
# opening script, a script before the second battle, an ending with a staff roll, and a
# win-quote file, under ".\story\battle\"; the story voice ".\se\story_se\v_st00" and the win voice
# ".\se\windemo_se\v_win00", and music entry 98 (the window and band pictures, the ending
# picture and the icon glyphs ".\grp\FontEx00" come with the win screen's pictures,
# 86-win.sh; the fighters' faces and name plates with 91-screens.sh).
# Page and quote texts are full-width Shift-JIS letters and kana written as bytes.
set -euo pipefail
out=$2
command -v sox >/dev/null || { echo "85-story: sox is missing" >&2; exit 1; }
command -v oggenc >/dev/null || { echo "85-story: oggenc is missing" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
story="$out/story"
mkdir -p "$story/battle" "$out/se/story_se" "$out/se/windemo_se" "$out/bgm"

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

sox -R -n -r 44100 -c 2 -b 16 "$tmp/v_st00.wav" synth 0.6 sine 523.25 vol 0.4 fade t 0.01 0.6 0.1
oggenc -Q --serial 9 -o "$out/se/story_se/v_st00.ogg" "$tmp/v_st00.wav"
sox -R -n -r 44100 -c 2 -b 16 "$tmp/v_win00.wav" synth 0.6 sine 659.25 vol 0.4 fade t 0.01 0.6 0.1
oggenc -Q --serial 10 -o "$out/se/windemo_se/v_win00.ogg" "$tmp/v_win00.wav"
# The win screen's music: the sample track again.
printf '[BGM_098]\r\nIsLoop=1\r\nLoopPos=2.0\r\nFile=bgm000\r\n' >> "$out/bgm/bgm.txt"
