#!/usr/bin/env bash
# A training battle of the sample fighter in the real program under a desktop (Xvfb with
# openbox), driven by player 1's keys (W/A/S/D, C decide, V back, Q start): Start opens the
# training menu; the training display is switched on; DUMMY RECORDING START records the
# player's walk and attack as the dummy's input, and the next pause saves the recording to
# ".\RepDummy\"; ENEMY STATUS DUMMY plays it back; RETURN MAIN MENU leaves training. The
# program prints every change of what the keys act on, and each key waits for its effect,
# so a slow machine only makes the run longer. TVOS_SHOT_DIR=folder keeps the shots.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SRC=$3 MATCH=$4
BUILD=$(cd "$(dirname "$TVOS")" && pwd)
# Under the sanitizers the loading, the round call and the menu fades of a whole training
# session take longer than the test's time on a busy machine.
grep -q "^TVOS_SANITIZE:BOOL=ON" "$BUILD/CMakeCache.txt" 2>/dev/null && exit 77
start_desktop
command -v import >/dev/null && command -v compare >/dev/null || exit 77
states=$WORK/states
printf '#!/bin/sh\nexec "%s" training >"%s"\n' "$MATCH" "$states" >"$WORK/training"
chmod +x "$WORK/training"
start_sample_game "$WORK/training" "$SRC" "$BUILD"

alive() { kill -0 $GAME_PID 2>/dev/null || fail "the game ended early: $(cat "$WORK/game.log")"; }
latest() { tail -n 1 "$states" 2>/dev/null; }
# Waits up to a minute for the latest state line to match the pattern.
wait_state() {
  local deadline=$((SECONDS + 60))
  until latest | grep -q -- "$1"; do
    alive
    [ "$SECONDS" -lt "$deadline" ] || fail "never reached '$1'; last: $(latest)"
    sleep 0.1
  done
}
# Presses the key until the latest state matches the pattern, waiting after each press for
# the state to change.
press_until() {
  local key=$1 pattern=$2 lines
  for _ in $(seq 1 24); do
    latest | grep -q -- "$pattern" && return 0
    lines=$(wc -l <"$states")
    xdotool keydown "$key"
    sleep 0.2
    xdotool keyup "$key"
    for _ in $(seq 1 50); do
      [ "$(wc -l <"$states")" -gt "$lines" ] && break
      sleep 0.1
    done
  done
  fail "'$key' never reached '$pattern'; last: $(latest)"
}

wait_state "fight=1"
shot fight
press_until q "menu=PLAYER_SETTING box=- setting=-"
sleep 0.5  # the menu takes keys once it has faded in
shot training-menu
press_until s "menu=TRAINING_DISPLAY "
press_until c "setting=ATTACK_DISPLAY"
sleep 0.5
tap d  # ATTACK DISPLAY ON
press_until s "setting=INPUT_DISPLAY"
tap d  # INPUT DISPLAY ON
shot display-menu
press_until v "menu=TRAINING_DISPLAY box=- setting=-"
press_until w "menu=DUMMY_RECORDING "
press_until c "paused=0 menu=- .*recorder=1"  # an empty slot: the menu closes, the recording runs
xdotool keydown d
sleep 1.5
xdotool keyup d
tap c
sleep 0.5
shot recording
ls RepDummy/*.dmr >/dev/null 2>&1 && fail "a recording file before the recording ended"
press_until q "recorder=0"  # the pause opens the menu, which ends and saves the recording
dmr=$(ls RepDummy/*.dmr 2>/dev/null | head -n 1)
[ -s "$dmr" ] || fail "no recording saved under RepDummy: $(ls -la RepDummy)"
wait_state "menu=DUMMY_RECORDING "
sleep 0.5
shot menu-after-recording
press_until w "menu=ENEMY_STATUS "
for _ in 1 2 3 4 5; do tap d; done  # STAND to DUMMY
press_until v "recorder=2"  # back: continue, the dummy plays the recording back
sleep 2
shot playback
press_until q "menu=ENEMY_STATUS "
sleep 0.5
press_until s "menu=EXIT "
press_until c "box=MENU_NO"
sleep 0.5
shot leave-question
press_until w "box=MENU_YES"
tap c
wait_exit $GAME_PID 60 || fail "RETURN MAIN MENU did not leave training; last: $(latest)"
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE: $(cat "$WORK/game.log")"
echo "ok: training menu, display menu, recording saved as $(basename "$dmr") ($(stat -c %s "$dmr") bytes), playback, and the way back to the main menu"
