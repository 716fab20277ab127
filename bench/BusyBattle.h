// The busy battle frame the battle benchmarks measure: the sample battle with the fight under
// way, then all 1000 effect objects spawned and every free particle record made a live one.
#pragma once

#include "battle/BattleState.h"
#include "fixtures/SampleBattleSession.h"

namespace bench {

// Runs the opened session into the busy frame and gives its state, to go back to before
// every measured frame.
BattleSnapshot BusyBattle(fixture::SampleBattleSession* session);

}  // namespace bench
