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
BattleObject* SpawnEffectObject(BattleObject*, const void*) { return nullptr; }
void StepAndDrawParticles() {}

BattleObject* NextEffectHolding(EffectIterator* iterator) {
  if (!iterator) return nullptr;
  while (iterator->index < kBattleEffectCount) {
    BattleEffect& e = BattleEffects[static_cast<size_t>(iterator->index++)];
    if (e.in_use && e.object.held_object == iterator->key) return &e.object;
  }
  return nullptr;
}
