// The hit rules' words; no attack connects until the hits issue lands. Damage, combo
// correction, circuit gain and score live in BattleDamage.cpp.
#include "battle/BattleHits.h"

#include "battle/BattleConstants.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattleSound.h"

uint32_t HitStopRequestWord = 0;

void ApplyHit(BattleObject*, BattleObject*) {}
bool IsShortChain(const BattleObject*) { return false; }
bool IsSideAtMatchPoint(const BattleObject*) { return false; }
float RecoverableDamageFactor(const BattleObject*) { return 1.0f; }

namespace {

constexpr HitEffectRow kHitEffects[] = {
    {3, 9, 16, 0, 0},    {3, 10, 20, 0, 1},   {3, 12, 28, 0, 2},      {3, 9, 16, 0, 3},
    {3, 10, 20, 0, 4},   {3, 12, 28, 0, 5},   {3, 14, 32, 0, 6},      {3, 14, 32, 0, 7},
    {9, 20, 0, 0, 8},    {6, 20, 0, 0, 9},    {7, 3, 0, 0, 10},       {8, 4, 0, 0, 11},
    {22, 10, 10, 15, 6}, {22, 10, 10, 15, 6}, {0, 0, 0, 0, kHitEffectNoSound}, {3, 12, 0, 0, 2},
    {9, 0, 0, 0, 8},     {9, 28, 0, 10, 8},   {9, 12, 0, 1, 8},       {9, 16, 0, 2, 8},
    {9, 22, 0, 3, 8},
};
constexpr int32_t kHitEffectRows = static_cast<int32_t>(sizeof(kHitEffects) / sizeof(kHitEffects[0]));
constexpr int32_t kFirstHitSound = 1, kLastHitSound = 255;

// The middle of the victim's body box, or its position when the frame has none.
void BodyCentre(const BattleObject* victim, int32_t* x, int32_t* y) {
  BoxRects rects;
  if (PrepareBoxRects(SelectFrameBoxes(victim, kBoxKindBody), &rects) == 0) {
    *x = victim->x;
    *y = victim->y;
    return;
  }
  const HitRect& r = rects[0];
  *x = r.x1 + (r.x2 - r.x1) / 2;
  *y = r.y1 + (r.y2 - r.y1) / 2;
  ScreenPointToWorld(x, y);
}

}  // namespace

const HitEffectRow* HitEffectRowOf(int32_t kind) {
  return kind >= 0 && kind < kHitEffectRows ? &kHitEffects[kind] : nullptr;
}

void PlayHitSound(BattleObject*, int32_t number) {
  if (number >= kFirstHitSound && number <= kLastHitSound) RequestBattleSe(number);
}

void RunHitEffects(BattleObject* attacker, BattleObject* victim, int32_t kind) {
  const HitEffectRow* row = HitEffectRowOf(kind);
  if (!row || !victim) return;
  if (row->sound != kHitEffectNoSound) RequestBattleSe(row->sound);
  if (kind == kHitEffectNoSpark) return;
  ParticleBlock block{};
  BodyCentre(victim, &block[0], &block[1]);
  block[2] = row->v0;
  block[3] = row->v1;
  block[4] = row->v2;
  SpawnParticleEffect(block, row->particle, attacker ? attacker->facing : 0, nullptr);
}
int32_t KnockSoundNumber(BattleObject*) { return 0; }
void HitLogicHook(BattleObject*, int32_t) {}
void HitEffectHook(BattleObject*, int32_t, int32_t) {}
int ThrowEscapeAllowed(BattleObject*) { return 0; }
int CanTagOut(BattleObject*) { return 0; }
// The hits an effect registers are taken by the hit pass of the same step, with the
// characters' hits; the effect passes have no pre-step, resolution or owner response of their
// own to run.
void ConditionPreStep(BattleObject*) {}
void ResolveObjectHits(BattleObject*) {}
void OwnerHitResponse(BattleObject*, BattleObject*) {}

// An effect runs the detections a character runs at the end of the step, but early in it.
void AttackCheck(BattleObject* object) {
  if (!object) return;
  DetectClashBoxes(object);
  DetectAttackHits(object);
  if (object->received_hit_count == 0) DetectThrowHits(object);
}
