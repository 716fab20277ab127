// The frame condition interpreter: the IF items of a frame run by the condition passes, and
// the battle's condition variables. The interpreter arrives with its own issue; until then
// no item does anything.
#pragma once

#include <array>
#include <cstdint>

struct BattleObject;

// The battle flag table and the global condition counters, cleared at every battle reset.
constexpr int kConditionVariableCount = 10;
extern std::array<uint32_t, kConditionVariableCount> ConditionVariables;

// Runs the IF items of the object's current frame for pass 0, 1 or 3.
void RunFrameConditions(BattleObject* object, int32_t pass);
// When a pattern has ended; nonzero ends the request loop of the character step.
int RunEndOfPatternKills(BattleObject* object);
