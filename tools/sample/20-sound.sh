# The sounds: the 200 system sound effects ".\se\normal_se\SE000" .. "SE199" as short
# Ogg Vorbis tones (a rising scale, so that each effect is told apart by ear), and one
# looping music track listed as entries 0 and 99 of ".\bgm\bgm.txt".
set -euo pipefail
out=$2
command -v sox >/dev/null || { echo "20-sound: sox is missing" >&2; exit 1; }
command -v oggenc >/dev/null || { echo "20-sound: oggenc is missing" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out/se/normal_se" "$out/bgm"

for n in $(seq 0 199); do
  name=$(printf 'SE%03d' "$n")
  # 220 Hz upwards in quarter tones, 0.15 s with a short fade so that nothing clicks.
  freq=$(awk -v n="$n" 'BEGIN { printf "%.2f", 220 * 2 ^ ((n % 96) / 24) }')
  sox -n -r 44100 -c 2 -b 16 "$tmp/$name.wav" synth 0.15 sine "$freq" vol 0.4 fade t 0.005 0.15 0.03
  oggenc -Q -o "$out/se/normal_se/$name.ogg" "$tmp/$name.wav"
done

# Eight seconds of a slow two-note pad; the loop goes back to two seconds in.
sox -n -r 44100 -c 2 -b 16 "$tmp/bgm000.wav" synth 8 sine 220 sine 277.18 tremolo 0.5 40 vol 0.3
oggenc -Q -o "$out/bgm/bgm000.ogg" "$tmp/bgm000.wav"
# The list is an ini text with CR LF line ends.
# Entry 99, the select screen's music, plays the same track.
printf '// music list: section BGM_nnn per music number\r\n[BGM_000]\r\nIsLoop=1\r\nLoopPos=2.0\r\nFile=bgm000\r\n[BGM_099]\r\nIsLoop=1\r\nLoopPos=2.0\r\nFile=bgm000\r\n' \
  > "$out/bgm/bgm.txt"
