// The state in which a round begins: pools and HUD cleared, life and circuit restored, the
// characters placed in their first pattern (the intro or the neutral one) and the round
// timer armed.
#pragma once

#include <cstdint>

// The first circuit of a match; in the demo one below the type's maximum.
constexpr int32_t kBattleStartCircuit = 10000;
// The intro pattern; a character without it starts in pattern 0.
constexpr uint32_t kIntroPattern = 50;

// The battle time of a round: 99 counts of the timer setting's divisor.
int32_t RoundTimeOfSetting(int32_t timer_speed);
// Runs once at every battle scene start, after the battle globals and the round reset.
void ResetBattleStart();
