// The hit rules' words; no attack connects until the hits issue lands.
#include "battle/BattleHits.h"

#include "battle/BattleConstants.h"
#include "battle/BattleObjects.h"

uint32_t HitStopRequestWord = 0;

void ApplyHit(BattleObject*, BattleObject*) {}
void HitReactionEffect(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void ApplyComboCorrection(BattleObject*, int32_t, int32_t) {}
int IsTeamFree(int32_t) { return 1; }
void CheckThrowEscape(BattleObject*) {}
void ApplyThrowReleaseReaction(BattleObject*, int32_t, uint32_t) {}
void ReleaseGrab(BattleObject*, BattleObject*, int32_t) {}
int CanTagOut(BattleObject*) { return 0; }
void ApplyReactionVector(BattleObject*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
int32_t GetFinishKind(const BattleObject*) { return kFinishKindNormal; }
