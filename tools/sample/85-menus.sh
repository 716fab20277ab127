# The menu screens: the option background, the help texts of the option and pause menus,
# and the command list of every sample roster Name, from our own writer.
set -euo pipefail
build=$1
out=$2
tool="$build/tools/menu-sample/tvos-make-menu-data"
if [ ! -x "$tool" ]; then
  echo "85-menus.sh: $tool is missing (build first)" >&2
  exit 1
fi
"$tool" "$out"
