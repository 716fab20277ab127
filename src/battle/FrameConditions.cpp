// The condition variables; the items wait for the interpreter.
#include "battle/FrameConditions.h"

std::array<uint32_t, kConditionVariableCount> ConditionVariables{};

void RunFrameConditions(BattleObject*, int32_t) {}
int RunEndOfPatternKills(BattleObject*) { return 0; }
