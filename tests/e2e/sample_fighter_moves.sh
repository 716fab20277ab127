#!/usr/bin/env bash
# A CPU match of the shipped set's two fighters, Swift against Bastion, shows what a player
# should see the fighters do: at least one guard, one throw, one special, one super and one
# combo of three hits or more, as the battle's own records count them over the match.
source "$(dirname "$0")/sample_match_lib.sh"
run_match 540
moves=$(grep "^moves: " "$WORK/match.out") || fail "no moves line: $(cat "$WORK/match.out")"
echo "$moves"
count() { echo "$moves" | sed -n "s/.*$1 \([0-9]*\).*/\1/p"; }
for kind in guards throws specials supers; do
  [ "$(count "$kind")" -ge 1 ] || fail "no $kind in the match: $moves"
done
[ "$(count "longest combo")" -ge 3 ] || fail "no combo of three hits: $moves"
