#!/usr/bin/env bash
# Under a window manager: a second start while the start-up dialog is open brings the
# dialog forward (out of its minimised state, over another program's window, with the
# focus) and exits with 0; the first start goes on with its dialog.
source "$(dirname "$0")/lib.sh"
TVOS=$1
start_desktop
command -v xmessage >/dev/null || exit 77
start_game_dialog "$TVOS"
dialog=$DIALOG

# Another program's window takes the focus, and the dialog is minimised.
xmessage -name other -title other "another program" &
OTHER_PID=$!
trap 'kill $OTHER_PID 2>/dev/null; cleanup' EXIT
other=$(wait_window "^other\$") || fail "no other window"
xdotool windowactivate --sync "$other" 2>/dev/null
xdotool windowminimize --sync "$dialog"
[ "$(xdotool getactivewindow)" = "$other" ] || fail "the other window does not have the focus"

timeout 20 "$TVOS" 2>"$WORK/second.log"
second=$?
[ $second -eq 0 ] || fail "second instance exit code $second"
for _ in $(seq 1 60); do
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$dialog" ] && break
  sleep 0.05
done
[ "$(xdotool getactivewindow)" = "$dialog" ] || fail "the dialog did not come forward"
xwininfo -id "$dialog" | grep -q "IsViewable" || fail "the dialog is still minimised"
kill -0 $GAME_PID 2>/dev/null || fail "the first instance ended"
xdotool key --clearmodifiers Escape
wait_exit $GAME_PID 20 || fail "the dialog did not take Escape after coming forward"
GAME_PID=
echo "ok: a second start brought the start-up dialog forward and exited with 0"
