# The menu screens: the option background, the help texts of the option and pause menus,
# and the command list's sheets and colours, from our own writer (the fighters' move lists
# come with the battle data, their name plates with 91-screens.sh).
set -euo pipefail
build=$1
out=$2
tool="$build/tools/menu-sample/tvos-make-menu-data"
if [ ! -x "$tool" ]; then
  echo "85-menus.sh: $tool is missing (build first)" >&2
  exit 1
fi
"$tool" "$out"
