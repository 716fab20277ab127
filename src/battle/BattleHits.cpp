// The hit rules' words; no attack connects until the hits issue lands.
#include "battle/BattleHits.h"

#include "battle/BattleConstants.h"
#include "battle/BattleObjects.h"

uint32_t HitStopRequestWord = 0;

void ApplyHit(BattleObject*, BattleObject*) {}
int32_t CalcDamage(BattleObject*, BattleObject*, int32_t base, int32_t) { return base; }
int KoAllowed(BattleObject*, int32_t) { return 1; }
void AddScore(BattleObject*, int32_t) {}
float RecoverableDamageFactor(const BattleObject*) { return 1.0f; }
int SoundCondition(BattleObject*, int32_t) { return 1; }
void PlayHitSound(BattleObject*, int32_t) {}
void RunHitEffects(BattleObject*, BattleObject*, int32_t) {}
int32_t KnockSoundNumber(BattleObject*) { return 0; }
void HitLogicHook(BattleObject*, int32_t) {}
void HitEffectHook(BattleObject*, int32_t, int32_t) {}
int ThrowEscapeAllowed(BattleObject*) { return 0; }
void ApplyComboCorrection(BattleObject*, int32_t, int32_t) {}
int IsTeamFree(int32_t) { return 1; }
void CheckThrowEscape(BattleObject*) {}
int CanTagOut(BattleObject*) { return 0; }
int32_t GetFinishKind(const BattleObject*) { return kFinishKindNormal; }
void GainOnHit(const HitInfo&, BattleObject*, BattleObject*) {}
void RegisterComboHit(BattleObject*, const VdxAttack*, BattleObject*) {}
