#!/usr/bin/env bash
# A headless game prints one timing line when its first frame is shown: the milliseconds
# since the process started, for start-up measurements (the figure itself is not judged).
source "$(dirname "$0")/lib.sh"
TVOS=$1 SRC=$3
enter_headless_sample "$TVOS"
export TVOS_HEADLESS_FRAMES=30
timeout 60 "$TVOS" 2>"$WORK/run.log" || fail "the run failed: $(cat "$WORK/run.log")"
lines=$(grep -c "first frame shown" "$WORK/run.log")
[ "$lines" -eq 1 ] || fail "$lines timing lines in: $(cat "$WORK/run.log")"
line=$(grep "first frame shown" "$WORK/run.log")
[[ $line =~ ^first\ frame\ shown\ ([0-9]+)\.[0-9]\ ms\ after\ the\ process\ start$ ]] ||
  fail "malformed timing line: $line"
# Beyond a minute the figure cannot be this run's (the run has a minute at most).
[ "${BASH_REMATCH[1]}" -lt 60000 ] || fail "implausible figure: $line"
echo "ok: $line"
