// The training hit log and combo notice; they log nothing until they land.
#include "training/BattleMenuHooks.h"

void LogTrainingActionHit(BattleObject*, int32_t, int32_t) {}
void LogTrainingHit(const VdxAttack*, BattleObject*) {}
void AddDamageToComboEntry(int32_t, int32_t) {}
