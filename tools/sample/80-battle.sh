# The battle set: the roster ".\charaselect.txt", the fighter "Sample" under ".\data\", the
# type and reaction vector constants, and stage 1 under ".\Bg\", from our own writer. The
# files stay loose so that a user can read and change them.
set -euo pipefail
build=$1
out=$2
tool="$build/tools/battle-sample/tvos-make-battle-data"
if [ ! -x "$tool" ]; then
  echo "80-battle.sh: $tool is missing (build first)" >&2
  exit 1
fi
"$tool" "$out"
