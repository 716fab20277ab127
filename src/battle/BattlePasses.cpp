// The character passes; each leaves the characters as they are until its issue lands.
#include "battle/BattlePasses.h"

#include "battle/BattleObjects.h"

std::array<BattleChara*, 4> CharaPriorityOrder{};

void SortCharactersByPriority() {}
void RunCharaControlPass() {}
void RunCharaInputPass() {}
void RunCharaConditionPassEarly() {}
void RunCharaConditionPassMain() {}
void RunCharaAttackPass() {}
void RunCharaHitPass() {}
void RunCharaPushPass() {}
void RecoverStuckChara(BattleObject*) {}
void TurnTowardOpponent(BattleObject*, int32_t) {}
void TurnTowardPartner(BattleObject*) {}
