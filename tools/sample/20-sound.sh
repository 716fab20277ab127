# The sounds: the 200 system sound effects ".\se\normal_se\SE000" .. "SE199" (the battle's
# hits, guards, round and knockout calls, the menus' sounds, a short quiet tone for every
# number nothing plays) and the music list ".\bgm\bgm.txt" with a looping stage tune and menu
# tune, all in Ogg Vorbis from our own synthesiser. The fighters' battle sound lists and
# their sounds come with the battle set (80-battle.sh).
set -euo pipefail
build=$1
out=$2
tool="$build/tools/sound-sample/tvos-make-sound-data"
if [ ! -x "$tool" ]; then
  echo "20-sound.sh: $tool is missing (build first)" >&2
  exit 1
fi
"$tool" "$out"
