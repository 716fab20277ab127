// The effect pool's passes; the pool stays empty until the effects issue lands.
#include "battle/EffectObjects.h"

#include <cstddef>

#include "battle/BattleObjects.h"

int16_t SparkCount = 0;

void EffectPrePass() {}
void EffectAttackPass() {}
void EffectConditionPass() {}
void EffectMovePass() {}
void UpdateEffects() {}
void EffectFrameEffectPass() {}
void DrawEffects() {}
void DestroyEffect(BattleObject*) {}
int SpawnScreenEffect(int32_t, const EffectParams&) { return 0; }
int SpawnParticleEffect(int32_t, const EffectParams&) { return 0; }
BattleObject* SpawnBattleEffect(BattleObject*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return nullptr;
}
BattleObject* SpawnEffectObject(BattleObject*, const void*) { return nullptr; }
void SpawnCommonEffectObject(BattleObject*, const void*) {}
void SpawnScatterEffects(BattleObject*, const void*) {}
void SpawnFrameParticle(BattleObject*, const void*) {}
void RunContinuousSpawn(BattleObject*, const void*) {}
int SpawnAfterImage(int32_t, BattleObject*, int32_t, int32_t, int32_t, int32_t) { return 0; }

void StepAndDrawParticles() {}

BattleObject* NextEffectHolding(EffectIterator* iterator) {
  if (!iterator) return nullptr;
  while (iterator->index < kBattleEffectCount) {
    BattleEffect& e = BattleEffects[static_cast<size_t>(iterator->index++)];
    if (e.in_use && e.object.held_object == iterator->key) return &e.object;
  }
  return nullptr;
}
