// Movement of battle objects: the frame's velocities, the per-frame integration with sine
// motion and carried inertia, the stage walls and the largest distance between characters,
// the attacker's push-back from a corner, landing and held objects; the draw order of the
// characters and the small lookups of targets, opponents and teammates.
#pragma once

#include <cstdint>

#include "battle/CommandFile.h"

struct BattleObject;

constexpr int32_t kStageLimitX = 65536;
constexpr int32_t kMaxCharaDistance = 93440;  // 730 pixels

// State movement flags.
constexpr uint32_t kMoveFlagKeepInertia = 1;
constexpr uint32_t kMoveFlagClearInertia = 2;
constexpr uint32_t kMoveFlagGravityNext = 0x1000;
constexpr uint32_t kMoveFlagOnPatternSet = 0x80000000u;

// Moves by (dx, dy) and keeps the object inside the walls; the wall correction.
int32_t MoveBy(BattleObject* object, int32_t dx, int32_t dy);
// Pushes the attacker of a character stopped at a wall; the push.
int32_t CornerPushback(BattleObject* object, int32_t correction);
// n = 0: the object's opponent's character; else the n-th character of the draw order after
// it; null for n >= 4.
BattleObject* NthCharacterInOrder(BattleObject* object, int32_t n);
void SetPriorityMode(BattleObject* object, int32_t mode);
// Effects that follow their parent's draw priority, every frame.
void TrackParentPriority(BattleObject* object);

// The lookups; distances in world units, null when nothing fits.
BattleObject* FarthestCharacter(BattleObject* object, int32_t* distance);
// The same, measured from x instead of the object's own position.
BattleObject* FarthestFrom(const BattleObject* object, int32_t x, int32_t* distance);
BattleObject* NearestOpponent(BattleObject* object, int32_t* distance);
BattleObject* NearestOpponentXY(BattleObject* object, int32_t* dx, int32_t* dy);
// 2 when an attack of the other side within 200 pixels is on its frame's first tick, 1 for
// any other such attack, 0 without one.
int AttackNearby(const BattleObject* object);
int HasHurtBoxes(const BattleObject* object);
