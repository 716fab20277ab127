// The character passes: control, the frame-condition passes, attack, push and hit.
#include "battle/BattlePasses.h"

#include <algorithm>
#include <cstddef>

#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/FrameConditions.h"

std::array<BattleChara*, 4> CharaPriorityOrder{};

void SortCharactersByPriority() {}
void RunCharaControlPass() {}
void RunCharaInputPass() {}
void RunCharaConditionPassEarly() {}
void RunCharaConditionPassMain() {}
void DrawCharas() {}
void RecoverStuckChara(BattleObject*) {}
void TurnTowardOpponent(BattleObject*, int32_t) {}
void TurnTowardPartner(BattleObject*) {}

namespace {

constexpr int32_t kFrameConditionPassAttack = 1;
constexpr uint8_t kHitFlashCap = 60;

// Takes the pending stop into the stop counter (a byte: the sum wraps); the flash copy follows.
void MergePendingHitStop(BattleObject* o) {
  if (o->pending_hit_stop == 0) return;
  o->hit_freeze = static_cast<uint8_t>(o->hit_freeze + o->pending_hit_stop);
  if (o->hit_flash_copy != 0) o->hit_flash_copy = std::min(o->hit_freeze, kHitFlashCap);
  o->pending_hit_stop = 0;
}

}  // namespace

void RunCharaAttackPass() {
  std::array<BattleObject*, kBattleCharaCount> list{};
  size_t count = 0;
  for (int32_t priority = 255; priority >= 0; --priority)
    for (BattleChara& c : BattleCharas)
      if (c.in_use && !c.object.thrown && c.object.draw_priority == priority)
        list[count++] = &c.object;
  for (size_t i = 0; i < count; ++i) {
    BattleObject* o = list[i];
    RunFrameConditions(o, kFrameConditionPassAttack);
    if (o->attack_state != 0 && o->hit_freeze == 0) DetectClashBoxes(o);
  }
  for (size_t i = 0; i < count; ++i) DetectAttackHits(list[i]);
  for (size_t i = 0; i < count; ++i)
    if (list[i]->received_hit_count == 0) DetectThrowHits(list[i]);
}

void RunCharaPushPass() {
  for (BattleChara& c : BattleCharas)
    if (c.in_use && !c.object.thrown) PushOutCharacters(&c.object);
}

void RunCharaHitPass() {
  for (BattleChara& c : BattleCharas)
    if (c.in_use) ReceiveHits(&c.object);
  for (BattleChara& c : BattleCharas) {
    if (!c.in_use) continue;
    MergePendingHitStop(&c.object);
    c.object.received_hit_count = 0;
    c.object.attack_landed = 0;
  }
  for (BattleEffect& e : BattleEffects)
    if (e.in_use) MergePendingHitStop(&e.object);
}
