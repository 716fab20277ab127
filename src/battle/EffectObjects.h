// Effect objects and the built-in particle effects: the passes of the effect pool in a battle
// frame, spawning and the particle pool. These arrive with the effects issue; until then the
// pool stays empty.
#pragma once

#include <array>
#include <cstdint>

struct BattleObject;

// The live spark count of the particle pool; counted down by the battle clocks.
extern int16_t SparkCount;

// The effect pool's passes in a battle frame.
void EffectPrePass();
void EffectAttackPass();      // condition pass 1 and the attack checks
void EffectConditionPass();   // condition pass 0
void EffectMovePass();        // movement of the effect objects
void UpdateEffects();         // frees destroyed records, steps the rest
void EffectFrameEffectPass();  // the frame effects, last step of the frame
void DrawEffects();

// The built-in effects the round flow starts.
constexpr int32_t kScreenEffectStartWord = 253;
constexpr int32_t kScreenEffectKoCall = 255;
constexpr int32_t kScreenEffectRoundCall = 256;
constexpr int32_t kParticleEffectWinMark = 300;

// A built-in screen effect (253 start word, 255 KO call, 256 round call) or particle
// effect (300 win mark), with its ten parameter words; 1 when it started.
using EffectParams = std::array<int32_t, 10>;
int SpawnScreenEffect(int32_t number, const EffectParams& params);
int SpawnParticleEffect(int32_t number, const EffectParams& params);
// Marks an effect destroyed once, destroys its children and gives its destroy code back to
// the owner's spawn counter; the record is freed by the next UpdateEffects.
void DestroyEffect(BattleObject* object);
// Spawns an effect object from frame-effect data.
BattleObject* SpawnEffectObject(BattleObject* object, const void* effect_data);
// The per-frame pass over the built-in effects, with their drawing.
void StepAndDrawParticles();

// Walks the effect pool for effects that hold `key`; null after the last record.
struct EffectIterator {
  int32_t index = 0;
  const BattleObject* key = nullptr;
};
BattleObject* NextEffectHolding(EffectIterator* iterator);
