// The character passes of a battle frame: control, the frame-condition passes, attack, push
// and hit, and the character draw loop.
#include "battle/BattlePasses.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "Quillkit/Vdx6Files.h"
#include "Replay/ReplayRecorder.h"
#include "battle/BattleCommands.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/CharaDraw.h"
#include "battle/CharaSprites.h"
#include "battle/CharaStep.h"
#include "battle/CpuOpponent.h"
#include "battle/FrameConditions.h"
#include "battle/FrameControl.h"
#include "battle/FrameEffects.h"
#include "battle/RoundFlow.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "training/BattleMenuHooks.h"

// Rebuilt from slot order by SortCharactersByPriority, which the control pass and the main
// condition pass call before walking it. It holds all four slots, used or not, so each walker
// tests in_use itself.
std::array<BattleChara*, 4> CharaPriorityOrder{};

namespace {

// Starting best distance of the opponent search; an opponent this far away or farther is not
// picked unless it stands at exactly this distance in front, outside tag mode.
constexpr int32_t kTargetSearchStart = 3000000;
constexpr int32_t kTagBehindMargin = 1024;
constexpr int32_t kPartnerRange = 65536;
constexpr uint32_t kPatternThrowRelease = 26;
constexpr int32_t kThrowReleaseVector = 7;
constexpr int32_t kThrowReleaseHold = 20;
constexpr uint8_t kHiddenChara = 32;
constexpr int32_t kConditionPassMain = 0, kConditionPassEarly = 3;

// Searches the effect pool for a live effect whose held_object is this character; the hold is read
// from the effect's side, not from the character's own thrown flag.
bool IsHeldByEffect(const BattleObject* o) {
  for (const BattleEffect& e : BattleEffects) {
    if (e.in_use && e.object.held_object == o) return true;
  }
  return false;
}

// Wanted facing toward x; unchanged at equal x. A turn request only when the character
// faced where it wanted on entry.
void WantFacingToward(BattleObject* o, int32_t x, bool differed_on_entry) {
  // draw_facing carries the wanted side: 1 when the target has the smaller x, 0 when it has the
  // larger.
  if (o->x > x) o->draw_facing = 1;
  else if (o->x < x) o->draw_facing = 0;
  // While an earlier difference between wanted and actual facing is still open, a repeated call
  // raises no second request.
  if (o->draw_facing != o->facing && !differed_on_entry) o->turn_request = 1;
}

// The clock hold is tested first, so it keeps the command search open even under round_over_lock.
// Skipping the search does not idle the character: the control pass falls back to MoveSelect.
bool SkipsCommandSearch(const BattleObject* o) {
  if (BattleClockHold == 1) return false;
  if (o->round_over_lock) return true;
  return (o->cpu == 0 || o->cpu == 1) && (o->ko_mark != 0 || o->control_lock == 1);
}

}  // namespace

// Highest draw_priority first. Ties need not keep slot order: priorities 1, 1, 2, 0 swap slot 0
// with slot 2 and give slots 2, 1, 0, 3. The result is still repeatable, because each call starts
// again from slot order.
void SortCharactersByPriority() {
  for (size_t i = 0; i < CharaPriorityOrder.size(); ++i) CharaPriorityOrder[i] = &BattleCharas[i];
  for (size_t i = 0; i + 1 < CharaPriorityOrder.size(); ++i) {
    for (size_t j = i + 1; j < CharaPriorityOrder.size(); ++j) {
      if (CharaPriorityOrder[i]->object.draw_priority < CharaPriorityOrder[j]->object.draw_priority) {
        std::swap(CharaPriorityOrder[i], CharaPriorityOrder[j]);
      }
    }
  }
}

// Recovery and turning finish for the whole roster before input is processed, and the replay frame
// is recorded after input but before any character steps on it. Both loops use the order sorted at
// the top.
void RunCharaControlPass() {
  SortCharactersByPriority();
  for (BattleChara* c : CharaPriorityOrder) {
    if (!c->in_use) continue;
    BattleObject* o = &c->object;
    if (!IsCharaRunning(o)) continue;
    RecoverStuckChara(o);
    // Saved before MoveObject runs in the second loop, so prev_x and prev_y hold the position from
    // before this frame's move. Thrown, paused or position-held characters keep the older values.
    if (!o->thrown && BattlePaused == 0 && o->hold_position == 0) {
      o->prev_x = o->x;
      o->prev_y = o->y;
    }
    if (!o->thrown && (BattleTeams[o->team % kBattleTeamCount].state_word == 0 || o->standby == 0)) {
      TurnTowardOpponent(o, 0);
    }
  }
  RunCharaInputPass();
  ReplayRecordFrame();
  for (BattleChara* c : CharaPriorityOrder) {
    if (!c->in_use) continue;
    BattleObject* o = &c->object;
    if (!IsCharaRunning(o)) continue;
    StepCharacter(o);
    MirrorHistoryOnTurn(c);
    MoveObject(o);
    if (o->hit_freeze == 0) PushTrailHistory(o, o->slot);
    // Taken before CpuThink and SystemCommands, so what they change cannot alter this frame's
    // decision.
    const bool skip_search = SkipsCommandSearch(o);
    // Outside tag mode an inactive teammate is driven by a partner step alone and never reaches
    // the CPU, system command or move selection code below.
    if (o->teammate && !IsActiveMember(o) && !(GameMode & kGameModeTagBit)) {
      if (GameMode & kGameModePartnerBit) AssistPartnerStep(o);
      else PartnerStep(o);
      continue;
    }
    if (o->cpu == 1 && !IsTrainingSwitchHeld()) CpuThink(c, o->slot);
    if (o->chara_record) {
      const int r = SystemCommands(o);
      // Results 0 and 2 go on to the command search; any other result ends this character's turn
      // in the pass.
      if (r != 0 && r != 2) continue;
    }
    // The order of the tests matters: FindAndStartCommand can start a move, so it must not run for
    // a skipped or held character. MoveSelect then serves those two cases and a search that found
    // nothing (-1).
    if (skip_search || IsHeldByEffect(o) || FindAndStartCommand(c) == -1) MoveSelect(o, o->buttons, o->raw_direction);
  }
}

void RunCharaConditionPassEarly() {
  for (BattleChara& c : BattleCharas) {
    if (c.in_use) RunFrameConditions(&c.object, kConditionPassEarly);
  }
}

void RunCharaConditionPassMain() {
  // Sorted again here instead of relying on the control pass's order, since draw_priority may have
  // changed in between.
  SortCharactersByPriority();
  for (BattleChara* c : CharaPriorityOrder) {
    if (c->in_use) RunFrameConditions(&c->object, kConditionPassMain);
  }
}


void DrawCharas() {
  if (DrawOffByte) return;
  for (size_t slot = 0; slot < BattleCharas.size(); ++slot) {
    BattleChara& c = BattleCharas[slot];
    if (!c.in_use) continue;
    BattleObject* o = &c.object;
    if (HideChara32 && o->chara_no == kHiddenChara && o->pattern == 0) continue;
    // A zero flag hides the character but not its trail, which is still handled below.
    if (StoryCharaVisible[slot] != 0) DrawCharacter(o);
    if (o->trail_set == 0) continue;
    const int32_t s = static_cast<int32_t>(slot);
    // The history restarts before the first image of a new trail set is drawn, so the new set does
    // not use positions gathered for the old one.
    if (o->trail_set_changed) {
      ResetTrailHistory(o, s);
      o->trail_set_changed = 0;
    }
    for (int32_t k = 0; k < o->trail_count; ++k) DrawTrailImage(o, s, k);
  }
}

// Frees a character from two dead ends: thrown by a non-character object whose controlling object
// is back in a neutral state, or hanging in the air with no stun and no motion.
void RecoverStuckChara(BattleObject* o) {
  if (!o) return;
  if (o->thrown && o->thrower) {
    if (o->thrower->kind == kObjectKindChara || IsHeldByEffect(o)) return;
    const BattleObject* thrower = o->thrower;
    // An owned object is judged by its parent's state, yet ReleaseHold below still receives the
    // direct thrower.
    if (thrower->kind >= kObjectKindOwnedFirst && thrower->parent) thrower = thrower->parent;
    const VdxState* state = CurrentFrameState(thrower);
    if (!state || state->neutral != 1) return;
    // The pending offset is folded into the position and cleared, so it cannot be applied twice.
    o->x += o->pending_offset_x;
    o->y += o->pending_offset_y;
    o->pending_offset_x = o->pending_offset_y = 0;
    if (o->y > 0) o->y = 0;
    o->pattern_request = kPatternThrowRelease;
    o->pattern = kPatternThrowRelease;
    o->frame = 0;
    o->ticks = 0;
    ThrowReaction(o, kThrowReleaseVector, 0);
    ReleaseHold(o->thrower, o, kThrowReleaseHold, 0);
    return;
  }
  const VdxState* state = CurrentFrameState(o);
  // With velocity and acceleration both zero, nothing here would bring an airborne character down,
  // so a reaction vector is applied.
  if (o->hit_stun < 0 && state && state->stance == kStanceAirborne && o->vx == 0 && o->vy == 0 && o->ax == 0 &&
      o->ay == 0) {
    ApplyReactionVector(o, kThrowReleaseVector, 0, o->facing, 1, 0);
    // A pattern request already pending at priority 0 or above is left in place.
    if (o->pattern_request_priority < 0) {
      o->pattern_request_priority = 0;
      o->request_consumed = 0;
      o->pattern_request = kPatternThrowRelease;
    }
  }
}

// Picks the nearest active opponent that is not on standby and turns toward a point near it;
// without a candidate the facing stays as it is.
void TurnTowardOpponent(BattleObject* o, int32_t margin) {
  if (!o) return;
  const bool differed = o->facing != o->draw_facing;
  const bool tag = (GameMode & kGameModeTagBit) != 0;
  const BattleObject* target = nullptr;
  int32_t best = kTargetSearchStart;
  for (BattleChara& c : BattleCharas) {
    const BattleObject* other = &c.object;
    if (!c.in_use || other == o || other->team == o->team || other->standby != 0) continue;
    if (other->teammate && !IsActiveMember(other)) continue;
    const int32_t d = std::abs(o->x - other->x);
    const bool in_front = o->facing == 0 ? other->x >= o->x : other->x <= o->x;
    bool wins;
    // In tag mode an opponent behind must be nearer by more than the margin, which keeps the
    // character from flipping between two close targets. With best at 5000, one behind at 4200
    // loses (800) and one at 3900 wins (1100).
    if (tag) wins = d < best && (in_front || best - d > kTagBehindMargin);
    else wins = d < best || (d == best && in_front);
    if (wins) {
      best = d;
      target = other;
    }
  }
  if (!target) return;
  // The aim point lies in front of the target. With margin 2, a target at x 10000 facing 0 gives
  // 10512, and facing the other way 9488.
  const int32_t offset = margin * 256;
  WantFacingToward(o, target->facing == 0 ? target->x + offset : target->x - offset, differed);
}

void TurnTowardPartner(BattleObject* o) {
  if (!o) return;
  const bool differed = o->facing != o->draw_facing;
  const BattleObject* partner = nullptr;
  // The comparison is strict, so a partner at this distance or beyond causes no turn.
  int32_t best = kPartnerRange;
  for (BattleChara& c : BattleCharas) {
    const BattleObject* other = &c.object;
    if (!c.in_use || other == o || other != o->teammate) continue;
    const int32_t d = std::abs(o->x - other->x);
    if (d < best) {
      best = d;
      partner = other;
    }
  }
  if (partner) WantFacingToward(o, partner->x, differed);
}

namespace {

constexpr int32_t kFrameConditionPassAttack = 1;
constexpr uint8_t kHitFlashCap = 60;

// Takes the pending stop into the stop counter (a byte: the sum wraps); the flash copy follows.
void MergePendingHitStop(BattleObject* o) {
  if (o->pending_hit_stop == 0) return;
  // The cast wraps: 250 plus a pending 10 leaves 4.
  o->hit_freeze = static_cast<uint8_t>(o->hit_freeze + o->pending_hit_stop);
  // Only a flash copy already running is refreshed, capped at 60: a stop of 80 gives 60.
  if (o->hit_flash_copy != 0) o->hit_flash_copy = std::min(o->hit_freeze, kHitFlashCap);
  o->pending_hit_stop = 0;
}

}  // namespace

// Thrown characters are left out, and equal priorities keep slot order, unlike in
// SortCharactersByPriority. The list is fixed before conditions run, so later priority changes do
// not reorder this pass. Conditions and clashes finish for the whole list before attack hits are
// looked for.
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
  // Throws come after all attack detection, so a character that has received a hit this frame gets
  // no throw attempt. The count is cleared in RunCharaHitPass, which therefore has to run later.
  for (size_t i = 0; i < count; ++i)
    if (list[i]->received_hit_count == 0) DetectThrowHits(list[i]);
}

void RunCharaPushPass() {
  for (BattleChara& c : BattleCharas)
    if (c.in_use && !c.object.thrown) PushOutCharacters(&c.object);
}

// Every character receives its hits before any stop is merged or any count cleared, so no
// ReceiveHits call sees another character's record already wiped.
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
