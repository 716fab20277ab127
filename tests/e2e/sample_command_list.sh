#!/usr/bin/env bash
# The pause menu's command list, opened for each side of a battle of the shipped set's two
# fighters, lists that fighter's own moves: Swift's on side 0, Bastion's on side 1.
source "$(dirname "$0")/sample_match_lib.sh"
run_match 120 command-list
cat "$WORK/match.out"
expect() {
  grep -q "^command list side $1: Chain combo, Jump cancel on a hit, $2, $3, $4, Dash, Back dash, $5, " "$WORK/match.out" ||
    fail "side $1 does not list its fighter's moves: $(cat "$WORK/match.out")"
}
expect 0 "Gale Shot" "Rising Swallow" "Swallow Throw" "Thousand Gusts"
expect 1 "Rampart Shell" "Tower Uppercut" "Siege Toss" "Citadel Breaker"
