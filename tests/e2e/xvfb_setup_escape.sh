#!/usr/bin/env bash
# The installer under a real X server: Escape in its settings dialog cancels it, the
# interruption box follows, and nothing is installed.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SETUP=$2 SRC=$3
BUILD=$(cd "$(dirname "$SETUP")" && pwd)
make_workdir
start_xvfb
command -v iconv >/dev/null || exit 77
"$SRC/tools/make-setup-folder" "$BUILD" "$WORK/setup" >/dev/null || fail "no setup folder"
export HOME=$WORK/home XDG_DATA_HOME=$WORK/home/share XDG_CONFIG_HOME=$WORK/home/config
mkdir -p "$HOME"
cd "$WORK/setup"
./setup 2>"$WORK/setup.log" &
GAME_PID=$!

focus() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
  xdotool windowfocus "$1" 2>/dev/null
}

dialog=$(wait_window "インストール設定") || fail "no settings dialog"
sleep 0.3
focus "$dialog"
xdotool key Escape
box=$(wait_window "インストールの中断") || fail "no interruption box"
focus "$box"
xdotool key Return
wait_exit $GAME_PID 30 || fail "the installer did not end"
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "installer exit code $EXIT_CODE"
[ ! -e "$HOME/share/Tarnvale/TVOS" ] || fail "something was installed"
echo "ok: Escape in the settings dialog interrupted the install"
