# The three movies, as small MPEG-1 programme streams made from a test pattern and a tone:
# the title movie ".\dat\dat_m_ttl.d" (long enough to pass its 13.5-second skip point),
# the VS demo movie ".\dat\dat_m_vs.d" (silent, a little past the demo's 9.4 seconds) and
# the opening movie ".\Movie\TVOS_OP.mpeg".
set -euo pipefail
out=$2
command -v ffmpeg >/dev/null || { echo "40-movies: ffmpeg is missing" >&2; exit 1; }
mkdir -p "$out/dat" "$out/Movie"

# movie OUT SECONDS PATTERN [TONE_HZ]: 320x240 at 30 pictures a second; a tone when given.
movie() {
  local dest=$1 secs=$2 pattern=$3 tone=${4:-}
  local args=(-loglevel error -y -f lavfi -i "$pattern=size=320x240:rate=30:duration=$secs")
  if [ -n "$tone" ]; then
    args+=(-f lavfi -i "sine=frequency=$tone:duration=$secs:sample_rate=44100" -c:a mp2 -b:a 96k -ac 2)
  fi
  args+=(-c:v mpeg1video -b:v 400k -g 15 -f mpeg "$dest")
  ffmpeg "${args[@]}"
}

movie "$out/dat/dat_m_ttl.d" 20 testsrc 330
movie "$out/dat/dat_m_vs.d" 10 smptebars
movie "$out/Movie/TVOS_OP.mpeg" 6 testsrc2 440
