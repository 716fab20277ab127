// Effect objects: projectiles, visual effects, summoned creatures and after-images, records
// of the pool of 1000 that play patterns like a character. Here they are spawned from
// frame-effect items, placed, tied to their parent (following it, dying with it), stopped
// during super stops, stepped by the passes of the battle frame and drawn.
#pragma once

#include <cstdint>

struct BattleEffect;
struct BattleObject;
struct VdxEffect;

// Effect flags (from placement flags A).
constexpr uint16_t kEffectDiesWhenParentHit = 0x1;
constexpr uint16_t kEffectScreenFixed = 0x2;
constexpr uint16_t kEffectFollowsParent = 0x4;
constexpr uint16_t kEffectRunsWithParentStep = 0x8;
constexpr uint16_t kEffectDiesWithParentPattern = 0x20;
constexpr uint16_t kEffectPassesGround = 0x40;
// Object flags (from placement flags B).
constexpr uint16_t kObjectDiesWhenNeutral = 0x4;
constexpr uint16_t kObjectStepsWithParentFrame = 0x2;
constexpr uint16_t kObjectRunsInOwnStop = 0x40;
constexpr uint16_t kObjectScreenFixed = 0x80;
constexpr uint16_t kObjectFrontLayer = 0x400;
constexpr uint16_t kObjectSideFacing = 0x800;
constexpr uint16_t kObjectNeverStopped = 0x1000;

// The behaviour of a holder whose held object sits on one of its animation parts (word 0 of
// the behaviour parameters the part, word 1 the rotation added to the part's angle; negative:
// the held object keeps its rotation).
constexpr uint8_t kBehaviourAnchor = 200;

// The spawn item: fourteen words (type, pattern, x, y, flags A, flags B, behaviour, once
// latch, -, rotation, destroy code, further words). The engine builds items for its own
// effects in the same layout.
struct SpawnItem {
  int32_t type = 0;
  int32_t pattern = 0;
  int32_t x = 0, y = 0;
  int32_t flags_a = 0, flags_b = 0;
  int32_t behaviour = 0;
  int32_t latch = 0;
  int32_t unused = 0;
  int32_t rotation = 0;
  int32_t destroy_code = 0;
  int32_t extra[3] = {};
};
// The item of a frame-effect record (its type, number and first twelve parameter words).
SpawnItem SpawnItemFromEffect(const VdxEffect* item);

// The first free record, or null.
BattleEffect* FindFreeEffect();
void InitEffectObject(BattleEffect* record, BattleObject* parent, const SpawnItem& item);
// Types 1, 101, 1000 (own data) and 8, 108 (the common set); null when nothing was spawned.
BattleObject* SpawnEffect(BattleObject* parent, const SpawnItem& item);
BattleObject* SpawnCommonEffect(BattleObject* parent, const SpawnItem& item);
// Types 11, 111: several effects with random patterns and places (main stream, counted).
void ScatterSpawn(BattleObject* parent, const VdxEffect* item);
// An effect of the engine's own at a world point: spawn kind 8 (hit, guard and break effects)
// or 9 (the knock-out effects), both patterns of the common effect set, with the effect
// number, a value and a scale (4096 is 1.0; 0 or less keeps 1.0). The source is the parent
// and gives the team and the owner. No effect reads the value. Other kinds (the reduce-damage
// effect's 0x100) name no pattern and spawn nothing; null when nothing was spawned.
constexpr int32_t kBattleEffectCommon = 8;
constexpr int32_t kBattleEffectKnockout = 9;
constexpr int32_t kBattleEffectReduceDamage = 0x100;
constexpr int32_t kBattleEffectScaleOne = 4096;
BattleObject* SpawnBattleEffect(BattleObject* source, int32_t kind, int32_t number, int32_t x,
                                int32_t y, int32_t value, int32_t scale);
// An after-image of `source`; 1 when one was made.
int SpawnAfterImage(int32_t index, BattleObject* source, int32_t growth_x, int32_t growth_y, int32_t life,
                    int32_t draw_flags);

// Frame-effect types 1, 101, 1000 and 8, 108.
void SpawnEffectFromFrame(BattleObject* parent, const VdxEffect* item);
// Frame-effect types 2, 3 and 7.
void SpawnFrameParticle(BattleObject* object, const VdxEffect* item);
// Object particle number 261: an effect along the object's motion.
void SpawnMotionEffect(BattleObject* object, const int32_t* block);

void DestroyEffect(BattleObject* object);
void DestroyChildren(BattleObject* object);
void DestroyFlaggedChildren(BattleObject* object);
// Children that die with the pattern are freed at once (pattern switches).
void FreeFlaggedChildren(BattleObject* object);
void MoveAttachedChildren(BattleObject* object, int32_t dx, int32_t dy);

// Walks the effect pool for in-use effects whose parent, or held object, is `key`; null after
// the last record.
struct EffectIterator {
  int32_t index = 0;
  const BattleObject* key = nullptr;
};
BattleObject* NextEffectByParent(EffectIterator* iterator);
BattleObject* NextEffectHolding(EffectIterator* iterator);

// The additive colour of the object's colour flash: modes 0 to 4 blink on even timer values,
// 5 to 7 fade with the timer; 0 while the timer is out.
uint32_t FlashColour(const BattleObject* object);

// 1 when the object may act this frame (the stop test of effect objects).
int IsObjectRunning(const BattleObject* object);

// The effect pool's passes in a battle frame.
void EffectPrePass();         // the effect-object movement step of the frame
void EffectAttackPass();      // condition pass 1 and the attack checks
void EffectConditionPass();   // condition pass 0
void UpdateEffects();         // frees destroyed records, steps the rest
void EffectFrameEffectPass();  // the frame effects, last step of the frame
void DrawEffects();

// 1 hides effects in pattern 91, 2 in patterns 91 and 200.
extern uint8_t EffectPatternFilter;

// Every record free.
void ClearEffectPool();

// The battle effect textures, with the overlay graphics.
int LoadBattleEffectTextures();
void FreeBattleEffectTextures();
// A common effect (data set 254) at the object, offset by (x, y) pixels, with the given
// effect and object flags; null when none was spawned.
BattleObject* SpawnCommonEffect(BattleObject* object, int32_t number, int32_t x, int32_t y,
                                uint16_t effect_flags, uint16_t object_flags);
