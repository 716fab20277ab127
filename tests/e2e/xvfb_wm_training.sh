#!/usr/bin/env bash
# A training battle of the sample fighter in the real program under a desktop (Xvfb with
# openbox), driven by player 1's keys (W/A/S/D, C decide, V back, Q start): Start opens the
# training menu; the training display is switched on; DUMMY RECORDING START records the
# player's walk and attack as the dummy's input, and the next pause saves the recording to
# ".\RepDummy\"; ENEMY STATUS DUMMY plays it back; RETURN MAIN MENU leaves training. Each
# shot must show its own screen. TVOS_SHOT_DIR=folder keeps the shots.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SRC=$3 MATCH=$4
BUILD=$(cd "$(dirname "$TVOS")" && pwd)
start_desktop
command -v import >/dev/null && command -v compare >/dev/null || exit 77
printf '#!/bin/sh\nexec "%s" training\n' "$MATCH" >"$WORK/training"
chmod +x "$WORK/training"
start_sample_game "$WORK/training" "$SRC" "$BUILD"
alive() { kill -0 $GAME_PID 2>/dev/null || fail "the game ended early: $(cat "$WORK/game.log")"; }
taps() {  # taps KEY N times
  for _ in $(seq 1 "$2"); do tap "$1"; done
}

sleep 8  # loading, the intro and the round call
shot fight
alive
tap q  # the training menu
sleep 1
shot training-menu
taps s 6
tap c  # TRAINING DISPLAY
sleep 0.8
tap d  # ATTACK DISPLAY ON
tap s
tap d  # INPUT DISPLAY ON
shot display-menu
tap v  # back to the training menu
sleep 0.8
tap w
tap c  # DUMMY RECORDING START on the empty slot: the menu closes and the recording runs
sleep 1
xdotool keydown d
sleep 1.5
xdotool keyup d
tap c
sleep 0.5
shot recording
alive
ls RepDummy/*.dmr >/dev/null 2>&1 && fail "a recording file before the recording ended"
tap q  # the pause opens the menu, which ends and saves the recording
sleep 1
dmr=$(ls RepDummy/*.dmr 2>/dev/null | head -n 1)
[ -s "$dmr" ] || fail "no recording saved under RepDummy: $(ls -la RepDummy)"
shot menu-after-recording
taps w 4  # from DUMMY RECORDING START up to ENEMY STATUS
taps d 5  # STAND to DUMMY
tap v     # back: continue with the dummy playing the recording back
sleep 2
shot playback
alive
tap q
sleep 1
taps s 9  # from ENEMY STATUS down to RETURN MAIN MENU
tap c
sleep 1
shot leave-question
sleep 1
tap w  # NO is offered first
tap c
wait_exit $GAME_PID 30 || fail "RETURN MAIN MENU did not leave training: $(cat "$WORK/game.log")"
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE: $(cat "$WORK/game.log")"
echo "ok: training menu, display menu, recording saved as $(basename "$dmr") ($(stat -c %s "$dmr") bytes), playback, and the way back to the main menu"
