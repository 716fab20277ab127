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
// An effect of the engine's own at a world point: spawn kind 8 (the common effect set) or 9
// (the knock-out effects), the effect number, a value and a scale (4096 is 1.0). The source
// gives the team and the owner; null when nothing was spawned.
BattleObject* SpawnBattleEffect(BattleObject* source, int32_t kind, int32_t number, int32_t x,
                                int32_t y, int32_t value, int32_t scale);
// Spawns an effect object from frame-effect data.
BattleObject* SpawnEffectObject(BattleObject* object, const void* effect_data);
// The other spawning frame effects: of the common effect set (8, 108), scattered (11, 111),
// the particle effects (2, 3, 7) and the continuous spawn of effect objects (10002).
void SpawnCommonEffectObject(BattleObject* object, const void* effect_data);
void SpawnScatterEffects(BattleObject* object, const void* effect_data);
void SpawnFrameParticle(BattleObject* object, const void* effect_data);
void RunContinuousSpawn(BattleObject* object, const void* effect_data);
// An after-image of `source`; 1 when one was made.
int SpawnAfterImage(int32_t index, BattleObject* source, int32_t growth_x, int32_t growth_y,
                    int32_t life, int32_t draw_flags);
// The per-frame pass over the built-in effects, with their drawing.
void StepAndDrawParticles();

// Walks the effect pool for effects that hold `key`; null after the last record.
struct EffectIterator {
  int32_t index = 0;
  const BattleObject* key = nullptr;
};
BattleObject* NextEffectHolding(EffectIterator* iterator);
