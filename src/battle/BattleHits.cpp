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
// The hits an effect registers are taken by the hit pass of the same step, with the
// characters' hits; the effect passes have no pre-step, resolution or owner response of their
// own to run.
void ConditionPreStep(BattleObject*) {}
void ResolveObjectHits(BattleObject*) {}
void OwnerHitResponse(BattleObject*, BattleObject*) {}

// An effect runs the detections a character runs at the end of the step, but early in it.
void AttackCheck(BattleObject* object) {
  if (!object) return;
  DetectClashBoxes(object);
  DetectAttackHits(object);
  if (object->received_hit_count == 0) DetectThrowHits(object);
}
