#!/usr/bin/env bash
# The installer under a real X server: its window comes up over a sample setup folder,
# is driven through to the finish box, and the game it installed starts from the folder
# its desktop entry names.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SETUP=$2 SRC=$3
BUILD=$(cd "$(dirname "$SETUP")" && pwd)
make_workdir
start_xvfb
command -v desktop-file-validate >/dev/null || exit 77
command -v iconv >/dev/null || exit 77

"$SRC/tools/make-setup-folder" "$BUILD" "$WORK/setup" >/dev/null || fail "no setup folder"
export HOME=$WORK/home XDG_DATA_HOME=$WORK/home/share XDG_CONFIG_HOME=$WORK/home/config
mkdir -p "$HOME"
cd "$WORK/setup"
./setup 2>"$WORK/setup.log" &
GAME_PID=$!

# Centre of a control laid out in dialog units (x, y, w, h) inside a dialog window.
click_control() {
  local win=$1 x=$2 y=$3 w=$4 h=$5
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + (x + w / 2) * 2)) $((Y + (y + h / 2) * 5 / 2)) click 1
}
# Focus a message box and take its default button.
answer_box() {
  local win=$1
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  xdotool windowfocus "$win" 2>/dev/null
  xdotool key Return
}

main=$(wait_window "TVOS インストーラー") || fail "no installer window"
dialog=$(wait_window "インストール設定") || fail "no settings dialog"
sleep 0.5
[ -n "${TVOS_SHOT_DIR:-}" ] && import -window root "$TVOS_SHOT_DIR/setup-main.png"
click_control "$dialog" 120 72 90 16  # インストール開始
box=$(wait_window "インストールの終了") || fail "no finish box: $(cat "$WORK/setup.log")"
answer_box "$box"
wait_exit $GAME_PID 30 || fail "the installer did not end"
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "installer exit code $EXIT_CODE"

dest=$HOME/share/Tarnvale/TVOS
diff -r "$WORK/setup/Data" "$dest" || fail "installed files differ"
[ -x "$dest/TVOS" ] || fail "the game lost its run bit"
store=$XDG_CONFIG_HOME/tvos/keystore
grep -qx "Path=$dest" "$store" || fail "no Path in the key store: $(cat "$store")"
grep -qx "ShortcutName=TARNVALE Ostrelline Kevrane" "$store" || fail "no ShortcutName"
entry="$HOME/Desktop/TARNVALE Ostrelline Kevrane.desktop"
[ -f "$entry" ] || fail "no desktop entry"
n=0
while IFS= read -r -d '' e; do
  desktop-file-validate "$e" || fail "entry does not validate: $e"
  n=$((n + 1))
done < <(find "$HOME" -name '*.desktop' -print0)
# The menu's program, web link and manual, and the desktop entry; the sample holds no
# uninstaller, so the menu has no entry for one.
[ "$n" -eq 4 ] || fail "$n entries, not 4"
[ -z "$(find "$HOME" -name 'アンインストール.desktop')" ] || fail "an uninstall entry without an uninstaller"

# The game from its entry: Exec run in the Path folder, headless.
path=$(sed -n 's/^Path=//p' "$entry")
[ "$path" = "$dest" ] || fail "entry Path=$path"
program=$(sed -n 's/^Exec="\(.*\)"$/\1/p' "$entry")
[ "$program" = "$dest/TVOS" ] || fail "entry Exec names $program"
(cd "$path" && env -u DISPLAY TVOS_HEADLESS_FRAMES=30 SDL_AUDIODRIVER=dummy "$program") || fail "the installed game failed"
echo "ok: installed through the window, and the game ran from its entry's folder"
