// Collision, received hits, guard, damage, reactions, combo correction and the team's combo
// state. These arrive with the hits issue; until then no attack connects.
#pragma once

#include <cstdint>

struct BattleObject;

// The stop request of the hit rules, cleared when the clocks take a pending stop.
extern uint32_t HitStopRequestWord;

// The hit routine of a connecting attack.
void ApplyHit(BattleObject* attacker, BattleObject* victim);
// The hit-reaction effect of a reaction value (7 and 99 are used by the object engine).
void HitReactionEffect(int32_t value, int32_t zero, int32_t direction_flag, int32_t air_flag,
                       int32_t zero2);
// Works on the damage-scale percent of the team's current combo (mode 0 minimum, 1 scale,
// 2 subtract).
void ApplyComboCorrection(BattleObject* object, int32_t value, int32_t mode);
// 1 when no character of the team is being thrown or held in hit stun.
int IsTeamFree(int32_t team);
void CheckThrowEscape(BattleObject* object);
void ApplyThrowReleaseReaction(BattleObject* object, int32_t vector, uint32_t flags);
// A hold time of 0 means 9999.
void ReleaseGrab(BattleObject* holder, BattleObject* held, int32_t hold_time);
int CanTagOut(BattleObject* object);
// A received hit's reaction motion: the vector's step, turned by the direction, mirrored by
// flip, the x velocity kept when keep_x is set.
void ApplyReactionVector(BattleObject* object, int32_t vector, int32_t step, int32_t direction,
                         int32_t flip, int32_t keep_x);
// The finishing kind of the attacker's current move (from the finish list).
int32_t GetFinishKind(const BattleObject* attacker);
