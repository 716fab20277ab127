#!/usr/bin/env bash
# The game runs headless in the sample folder: it shows frames, ends by itself with code 0
# and writes its ini files, records and the first-start marker; "/T" runs the same way.
# Rebuilding the sample data over the folder keeps everything the game wrote there.
source "$(dirname "$0")/lib.sh"
TVOS=$1 SRC=$3
enter_headless_sample "$TVOS"
export TVOS_HEADLESS_FRAMES=90
# The window ends the run only once 90 frames were shown; a hang is caught by timeout.
rm -rf System/__Win1stBootEnd
timeout 60 "$TVOS" 2>"$WORK/run1.log"
code=$?
[ $code -eq 0 ] || fail "exit code $code: $(cat "$WORK/run1.log")"
[ -d System/__Win1stBootEnd ] || fail "no first-start marker"
grep -q "^ScreenW= 640" System/_App.ini || fail "_App.ini: $(cat System/_App.ini)"
grep -q "^AspectRatio= 0" System/_App.ini || fail "_App.ini without AspectRatio"
iconv -f CP932 -t UTF-8 System/_Sysinfo.txt | grep -q "^\[ OS \]" || fail "no system report"
[ "$(stat -c %s System/_KVPlayData.dat)" -eq 992 ] || fail "no play record"
grep -q "^\[KeyConfig\]" System/_KeyConfig.ini || fail "the key configuration page wrote no file"
# Settings written by a previous run are read back and kept.
sed -i 's/^ScreenW=.*/ScreenW= 800/; s/^ScreenH=.*/ScreenH= 600/' System/_App.ini
timeout 60 "$TVOS" /T 2>"$WORK/run2.log" || fail "test mode run failed: $(cat "$WORK/run2.log")"
grep -q "^ScreenW= 800" System/_App.ini || fail "the stored size was not kept"
# A TERM signal (or Ctrl+C) closes the game as its close button does, through shut-down.
rm -f System/_App.ini
TVOS_HEADLESS_FRAMES= "$TVOS" 2>"$WORK/run3.log" &
GAME_PID=$!
sleep 1
kill -TERM $GAME_PID
wait_exit $GAME_PID 20 || fail "the game did not end on TERM"
GAME_PID=
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE after TERM"
[ -f System/_App.ini ] || fail "shut-down did not run after TERM"
# The data set is built again over the folder the game played in: the settings, records,
# screenshots and replays stay as the game left them; a file that the builder made before
# and makes no more goes.
mkdir -p ScreenShot ReplayVS
echo shot >ScreenShot/00000000.bmp
echo replay >ReplayVS/kept.rep
echo old >old-sample-file.txt
echo old-sample-file.txt >>.sample-data-files
tar -cf "$WORK/game-files.tar" System ScreenShot ReplayVS
"$SRC/tools/make-sample-data" "$BUILD" "$WORK/sample" >/dev/null || fail "the second sample build failed"
mkdir "$WORK/kept" && tar -xf "$WORK/game-files.tar" -C "$WORK/kept"
diff -r "$WORK/kept/System" System >/dev/null || fail "the sample build changed System/"
diff -r "$WORK/kept/ScreenShot" ScreenShot >/dev/null || fail "the sample build changed ScreenShot/"
diff -r "$WORK/kept/ReplayVS" ReplayVS >/dev/null || fail "the sample build changed ReplayVS/"
[ -e old-sample-file.txt ] && fail "a file the builder no longer makes was kept"
[ -f 0000.p ] && [ -f se/normal_se/SE199.ogg ] || fail "the second sample build left data out"
echo "ok: 90 frames shown twice, exit code 0, ini files and records written, TERM closes, a rebuild of the data keeps them"
