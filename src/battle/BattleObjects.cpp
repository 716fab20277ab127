// The battle's object pools and the numbering of links between their objects.
#include "battle/BattleObjects.h"

#include <cstddef>
#include <cstdint>

// Constant-initialised: the pools hold their start state before any code runs.
constinit std::array<BattleChara, kBattleCharaCount> BattleCharas;
constinit std::array<BattleEffect, kBattleEffectCount> BattleEffects;
constinit std::array<BattleTeam, kBattleTeamCount> BattleTeams;

namespace {

// The pool index of the element whose member `p` points at, or -1. The address only picks a
// candidate; the answer is confirmed by comparing with that element's member, so a pointer
// outside the pool is never taken for one inside it.
template <class T, size_t N, class M>
int32_t FindInPool(const std::array<T, N>& pool, const M* p, const M* (*member)(const T&)) {
  if (!p) return -1;
  uintptr_t first = reinterpret_cast<uintptr_t>(member(pool[0]));
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  if (at < first) return -1;
  uintptr_t i = (at - first) / sizeof(T);
  if (i >= N || member(pool[i]) != p) return -1;
  return static_cast<int32_t>(i);
}

const BattleObject* CharaObject(const BattleChara& c) { return &c.object; }
const BattleObject* EffectObject(const BattleEffect& e) { return &e.object; }
const BattleChara* CharaItself(const BattleChara& c) { return &c; }

}  // namespace

int32_t ObjectLinkIndex(const BattleObject* object) {
  int32_t i = FindInPool(BattleCharas, object, CharaObject);
  if (i >= 0) return i;
  i = FindInPool(BattleEffects, object, EffectObject);
  return i >= 0 ? kObjectLinkEffectBase + i : -1;
}

BattleObject* ObjectFromLinkIndex(int32_t index) {
  if (index >= 0 && index < kBattleCharaCount) return &BattleCharas[static_cast<size_t>(index)].object;
  int32_t e = index - kObjectLinkEffectBase;
  if (e >= 0 && e < kBattleEffectCount) return &BattleEffects[static_cast<size_t>(e)].object;
  return nullptr;
}

int32_t CharaLinkIndex(const BattleChara* chara) {
  return FindInPool(BattleCharas, chara, CharaItself);
}

BattleChara* CharaFromLinkIndex(int32_t index) {
  if (index < 0 || index >= kBattleCharaCount) return nullptr;
  return &BattleCharas[static_cast<size_t>(index)];
}
