// The hit rules' words; no attack connects until the hits issue lands. Damage, combo
// correction, circuit gain and score live in BattleDamage.cpp.
#include "battle/BattleHits.h"

#include "battle/BattleConstants.h"
#include "battle/BattleObjects.h"

uint32_t HitStopRequestWord = 0;

void ApplyHit(BattleObject*, BattleObject*) {}
bool IsShortChain(const BattleObject*) { return false; }
bool IsSideAtMatchPoint(const BattleObject*) { return false; }
float RecoverableDamageFactor(const BattleObject*) { return 1.0f; }
int SoundCondition(BattleObject*, int32_t) { return 1; }
void PlayHitSound(BattleObject*, int32_t) {}
void RunHitEffects(BattleObject*, BattleObject*, int32_t) {}
int32_t KnockSoundNumber(BattleObject*) { return 0; }
void HitLogicHook(BattleObject*, int32_t) {}
void HitEffectHook(BattleObject*, int32_t, int32_t) {}
int ThrowEscapeAllowed(BattleObject*) { return 0; }
int CanTagOut(BattleObject*) { return 0; }
// The hit logic's share of the effect passes is not built yet.
void ConditionPreStep(BattleObject*) {}
void AttackCheck(BattleObject*) {}
void ResolveObjectHits(BattleObject*) {}
void OwnerHitResponse(BattleObject*, BattleObject*) {}
