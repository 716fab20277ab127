#!/usr/bin/env bash
# Under a real X server: the start-up dialog comes up, a key press accepts it, the game's
# window appears, a second start exits with 0, PrintScreen saves one screenshot, Alt+Enter
# switches the mode and back, and holding Escape ends the game with code 0.
# TVOS_SHOT_DIR=folder keeps screenshots of the dialog and of the game window.
source "$(dirname "$0")/lib.sh"
TVOS=$1
make_workdir
start_xvfb
export SDL_AUDIODRIVER=dummy
"$TVOS" 2>"$WORK/game.log" &
GAME_PID=$!

dialog=$(wait_window "起動メニュー") || fail "no start-up dialog"
sleep 0.5
[ -n "${TVOS_SHOT_DIR:-}" ] && import -window root "$TVOS_SHOT_DIR/startup-dialog.png"
xdotool search --onlyvisible --name "^TARNVALE Ostrelline Kevrane \$" >/dev/null 2>&1 &&
  fail "the game window is up before the dialog was answered"
focus_window "$dialog"
xdotool key Return

win=$(wait_window "^TARNVALE Ostrelline Kevrane \$") || fail "no game window: $(cat "$WORK/game.log")"
sleep 0.5
[ -n "${TVOS_SHOT_DIR:-}" ] && import -window root "$TVOS_SHOT_DIR/game-window.png"
kill -0 $GAME_PID 2>/dev/null || fail "the game ended before Escape"
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" -eq 640 ] && [ "$HEIGHT" -eq 480 ] || fail "game window is ${WIDTH}x${HEIGHT}, not 640x480"
[ -f System/_App.ini ] || fail "no _App.ini after the dialog"
[ -f System/_Sysinfo.txt ] || fail "no _Sysinfo.txt"
focus_window "$win"
# Alt+Enter switches the window mode at the end of a frame and writes the setting.
wait_setting() {
  for _ in $(seq 1 100); do
    grep -q "^Windowed= $1" System/_App.ini && return 0
    sleep 0.05
  done
  fail "Alt+Enter did not write Windowed= $1: $(cat System/_App.ini)"
}
# A second start asks the first to come forward and exits with 0 at once.
timeout 20 "$TVOS" 2>"$WORK/second.log"
second=$?
[ $second -eq 0 ] || fail "second instance exit code $second"
[ "$(xdotool search --onlyvisible --name "起動メニュー" 2>/dev/null | wc -l)" -eq 0 ] ||
  fail "the second instance showed a dialog"
kill -0 $GAME_PID 2>/dev/null || fail "the first instance ended"
focus_window "$win"
# PrintScreen saves one screenshot of the frame. The game reads the keyboard once a frame,
# so the key is held until the shot is there: a slow frame (the sanitizers, a busy machine)
# would miss a short press.
xdotool keydown Print
for _ in $(seq 1 200); do
  [ -f ScreenShot/00000000.bmp ] && break
  sleep 0.05
done
xdotool keyup Print
[ -f ScreenShot/00000000.bmp ] || fail "PrintScreen saved no screenshot"
[ "$(ls ScreenShot | wc -l)" -eq 1 ] || fail "more than one screenshot: $(ls ScreenShot)"
xdotool key alt+Return
wait_setting 0
xdotool key alt+Return
wait_setting 1
escape_ends_game
echo "ok: dialog accepted by a key, game window shown, Escape ended the game with code 0"
