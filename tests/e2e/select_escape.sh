#!/usr/bin/env bash
# Escape held on the character select screen (its preview loader running) ends the game by
# its own shut-down with code 0: the boot-trace program's select road shows the opening,
# the title, the main menu and character select, then the exit line.
source "$(dirname "$0")/lib.sh"
SRC=$3 PROBE=$4
enter_headless_sample "$1"
t=$WORK/trace
timeout 120 "$PROBE" select >"$t" 2>"$WORK/log"
code=$?
scenes=$(awk 'NF == 3 { printf "%s ", $2 }' "$t")
[ "$scenes" = "3 2 25 20 " ] || fail "scenes: $scenes ($(cat "$t" "$WORK/log"))"
[ "$code" -eq 0 ] && grep -q "^exit 0$" "$t" || fail "exit code $code: $(tail -n 1 "$t") $(cat "$WORK/log")"
echo "ok: $(tr '\n' ' ' <"$t")"
