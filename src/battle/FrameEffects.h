// The frame-effect handlers of throws, throw damage, sound effects and behaviour parameters
// (EF types 4, 5, 9, 14 and 30), with the throw release helpers they share.
#pragma once

#include <cstdint>

#include "Quillkit/Vdx6Files.h"

struct BattleObject;

// Word k of an EF item: 0 the type, 1 the number, 2 onward its parameters; 0 past the end.
inline int32_t EffectWord(const VdxEffect* item, int k) {
  if (k == 0) return static_cast<int32_t>(item->type);
  if (k == 1) return static_cast<int32_t>(item->number);
  if (k >= 2 && k < 2 + static_cast<int>(kVdxEffectParams)) return item->params[k - 2];
  return 0;
}

// Type 4; 0 when the thrower holds nothing.
int ThrowControl(BattleObject* object, const VdxEffect* item);
// Type 14.
int ThrowControlEx(BattleObject* object, const VdxEffect* item);
// Type 5, on the held object; 0 when nothing is held.
int HeldDamage(const VdxEffect* item, BattleObject* object);
// Type 9; 1 when a sound was requested.
int PlaySoundEffect(const VdxEffect* item, BattleObject* object);
// Type 30.
void SetBehaviourParams(const VdxEffect* item, BattleObject* object);

void ReleaseHold(BattleObject* thrower, BattleObject* victim, int32_t value, uint32_t flags);
void ThrowReaction(BattleObject* victim, int32_t value, uint32_t flags);
// 1 when the throw knocked the victim out.
int ThrowKnockOut(BattleObject* victim, uint32_t flags);
void ThrowKnockSound(BattleObject* victim);
