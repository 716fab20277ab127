// The shield: a frame item that catches opposing attacks on the contact or hurt boxes, its
// just window by stance, the held time paid with circuit gauge, and the counter pattern.
#include <algorithm>
#include <cstddef>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/PlayerInput.h"
#include "battle/BattleOverlays.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/Gauges.h"

namespace {

// Rows are indexed by type_index and columns by result kind; ProcessShieldHit checks both against
// these sizes before it reads the table, and an entry of 0 spawns nothing.
constexpr int32_t kShieldSparkRows = 11;
constexpr int32_t kShieldSparkColumns = 3;
// Built-in effect numbers by type index and shield result kind.
constexpr int32_t kShieldSparks[kShieldSparkRows][kShieldSparkColumns] = {
    {0, 110, 115}, {0, 111, 116}, {0, 112, 117}, {0, 111, 116}, {0, 111, 116}, {0, 111, 116},
    {0, 111, 116}, {0, 111, 116}, {0, 112, 117}, {0, 113, 118}, {0, 0, 0},
};
constexpr int32_t kShieldSparkValueRange = 10000;
constexpr uint8_t kShieldSparkStopLimit = 13;
constexpr uint16_t kContactShield = 0x08;
constexpr uint32_t kAtf1NoShield = 0x2000;
constexpr uint32_t kAtf1NoAttackerStop = 0x400;
constexpr int32_t kPenaltyFull = kPenaltyMax;
// Must keep the type of reverse_beat_hold, because std::max in TryShield takes two arguments of
// one type.
constexpr uint16_t kPenaltyMinHold = 90;
constexpr int32_t kShieldInputChannel = 4;
constexpr uint8_t kReactionNumberFree = 255;

// Stands in for a type_index without parameters, so TypeParam can return a reference in every
// case.
const BattleTypeParam kNoTypeParam{};

const BattleTypeParam& TypeParam(const BattleObject* o) {
  const BattleTypeParam* p = GetBattleTypeParam(o->type_index);
  return p ? *p : kNoTypeParam;
}

// The just window of the stance: stand, air, crouch; `other` for any other stance value.
int32_t ShieldWindow(const BattleObject* o, int32_t other) {
  const BattleTypeParam& p = TypeParam(o);
  switch (CurrentStance(o)) {
    case 0: return p.ExShieldTime_Stand;
    case 1: return p.ExShieldTime_Air;
    case 2: return p.ExShieldTime_Crouch;
    default: return other;
  }
}

// True only while a reaction number is set and at least one pending speed or acceleration is
// nonzero.
bool InReactionMotion(const BattleObject* o) {
  return o->reaction_vector != kReactionNumberFree &&
         (o->pending_vx_add || o->pending_vy_add || o->pending_ax || o->pending_ay);
}

// Returns 1 even when the object already stands on the end frame and no request is made, so
// ShieldStep reports the end either way.
int EndShield(BattleObject* o, const VdxCondition* item) {
  const uint32_t target = static_cast<uint32_t>(item->params[0]);
  if (o->frame != target) RequestFrame(o, target, kShieldEndPriority);
  return 1;
}

}  // namespace

// The first shield item of the current frame wins. Null means no shield: no frame record, no
// condition list or no matching entry; empty entries are skipped.
const VdxCondition* FindShieldItem(const BattleObject* object) {
  const VdxFrame* f = object->frame_record;
  if (!f || !f->conditions) return nullptr;
  for (uint32_t i = 0; i < f->condition_count; ++i) {
    const VdxCondition* c = f->conditions[i];
    if (c && c->type == kConditionShield) return c;
  }
  return nullptr;
}

// Returns 1 when the shield ends in this step, else 0. Frames in hit freeze or reaction motion
// leave before the counter is raised, so they use up neither the window nor the keep time.
int ShieldStep(BattleObject* object) {
  if (object->hit_freeze || InReactionMotion(object)) return 0;
  const VdxCondition* item = FindShieldItem(object);
  if (!item) return 0;
  object->throw_invulnerable = 0;
  const BattleTypeParam& p = TypeParam(object);
  // Held in 64 bits so that adding the keep time cannot overflow. With a window of 6 and a keep
  // time of 30, frames 1 to 6 are free, 7 to 36 need the button and 37 ends the shield.
  const int64_t window = ShieldWindow(object, 0);
  const int64_t c = ++object->shield_frames;
  if (c > window + p.ShieldKeepTime) return EndShield(object, item);
  if (c <= window) return 0;
  // A control lock counts as a released button. The whole masked field must equal kShieldButton,
  // so another button within the mask ends the shield too.
  const uint32_t held = object->control_lock ? 0 : (object->buttons & 0xFF000u);
  if (held != kShieldButton) return EndShield(object, item);
  switch (object->gauge_mode) {
    case 0:
      // The cost is paid on each held frame, and reaching 0 ends the shield at once: 100 at a cost
      // of 40 goes 60, 20, 0 and ends on the third.
      object->magic_circuit = std::max(object->magic_circuit - p.ShieldCost, 0);
      return object->magic_circuit == 0 ? EndShield(object, item) : 0;
    case 255:
      return EndShield(object, item);
    default:
      return 0;
  }
}

// 2 inside the just window, else 1; a ShieldType other than 0 or 1 never gives 2. With a window of
// 6, shield_frames 6 gives 2 and 7 gives 1.
int ShieldResultKind(const BattleObject* shielder) {
  const BattleTypeParam& p = TypeParam(shielder);
  if (p.ShieldType != 0 && p.ShieldType != 1) return 1;
  return static_cast<int64_t>(shielder->shield_frames) <= ShieldWindow(shielder, 1) ? 2 : 1;
}

// 0 means the shield does not catch the attack, 1 that it does, 2 that it does but TryShield
// charges the penalty. Objects that are not characters are caught in any stance.
int ShieldApplicable(const BattleObject* attacker, const BattleObject* shielder) {
  if (attacker->kind != kObjectKindChara) return 1;
  const int32_t mine = CurrentStance(shielder);
  const bool crouching_attack = CurrentStance(attacker) == 2;
  const VdxPattern* pattern = attacker->pattern_record;
  // These attacks are never refused; a standing shield against a crouching one pays the penalty
  // instead.
  if (pattern && pattern->normal_attack == 1 && pattern->strength == 0)
    return mine == 0 && crouching_attack ? 2 : 1;
  switch (mine) {
    case 0: return crouching_attack ? 0 : 1;
    case 2: return crouching_attack ? 1 : 0;
    default: return 1;
  }
}

int TryShield(BattleObject* attacker) {
  const VdxAttack* a = attacker->frame_record ? attacker->frame_record->attack : nullptr;
  if (!a || attacker->attack_state == 0 || (a->ATF1 & kAtf1NoShield)) return 0;
  // A nonzero ATNG needs at least one of the low three ATGD bits; with ATNG 0 those bits do not
  // matter.
  if (a->ATNG != 0 && (a->ATGD & 0x7) == 0) return 0;
  BoxRects rects;
  const int32_t n = PrepareBoxRects(SelectFrameBoxes(attacker, kBoxKindAttack), &rects);
  if (n == 0) return 0;
  BattleObject* shielder = nullptr;
  HitRect r{};
  // Only the first opposing character whose boxes overlap is considered. If its stance then
  // refuses the attack, no later character is tried.
  for (BattleChara& ch : BattleCharas) {
    BattleObject* c = &ch.object;
    if (!ch.in_use || c == attacker || c->team == attacker->team || c->hit_stun != 0 ||
        !FindShieldItem(c))
      continue;
    if (AnyBoxOverlaps(SelectFrameBoxes(c, kBoxKindContact), rects, n, &r) ||
        AnyBoxOverlaps(SelectFrameBoxes(c, kBoxKindHurt), rects, n, &r)) {
      shielder = c;
      break;
    }
  }
  if (!shielder) return 0;
  const int32_t kind = ShieldResultKind(shielder);
  const int applicable = ShieldApplicable(attacker, shielder);
  if (applicable == 0) return 0;
  // Runs before ProcessShieldHit, whose counter branch may overwrite both values. A penalty of 0
  // or more ends at exactly kPenaltyFull, and a hold already above 90 is kept.
  if (applicable == 2 && shielder->reverse_beat_hold != kPenaltyHeld) {
    shielder->reverse_beat_penalty =
        static_cast<int16_t>(std::min(shielder->reverse_beat_penalty + kPenaltyFull, kPenaltyFull));
    shielder->reverse_beat_hold = std::max(shielder->reverse_beat_hold, kPenaltyMinHold);
  }
  ProcessShieldHit(attacker, shielder, kind, r);
  return 1;
}

int ProcessShieldHit(BattleObject* attacker, BattleObject* shielder, int32_t kind,
                     const HitRect& rect) {
  const VdxCondition* item = FindShieldItem(shielder);
  if (!item || kind == 0) return 0;
  // Each shielded hit uses up one step of attack_state; at 0 TryShield no longer accepts the
  // attack.
  --attacker->attack_state;
  ++attacker->contact_count;
  MarkContact(attacker, shielder, kContactShield, CurrentStance(shielder));
  shielder->shielded_pattern_status =
      static_cast<uint8_t>(attacker->pattern_record ? attacker->pattern_record->normal_attack : 0);
  BattleObject* credit = CreditedOwner(attacker);
  shielder->credited_attacker = credit;
  shielder->last_contact = credit;
  // Decided before the new hit stop is set, so it judges the stop left over from an earlier hit:
  // with shield_state set, 13 remaining suppresses the spark and 12 allows it.
  const bool spark = !(shielder->shield_state != 0 && shielder->hit_freeze >= kShieldSparkStopLimit);
  SetHitStop(shielder, kShieldHitStop, false);
  shielder->strike_invulnerable[0] = kClashInvulnerability;
  const VdxAttack* a = attacker->frame_record ? attacker->frame_record->attack : nullptr;
  if (!(a && (a->ATF1 & kAtf1NoAttackerStop))) SetHitStop(attacker, kShieldAttackerHitStop, false);

  const int32_t team = shielder->team;
  bool counter_candidate = false;
  if (TypeParam(shielder).ShieldType == 1) {
    PushBattleNotice(team, 1);
    AddMagicCircuit(shielder, kShieldCircuitGain, 0, 1);
    // For this type a just shield is shown and stored as kind 1, yet it still qualifies for the
    // counter.
    if (kind == 2) {
      kind = 1;
      counter_candidate = true;
    }
  } else {
    PushBattleNotice(team, kind == 2 ? 2 : 1);
    AddMagicCircuit(shielder, kShieldCircuitGain, 0, 1);
    counter_candidate = kind == 2;
  }
  const int32_t counter_pattern = item->params[2];
  const bool counter = counter_candidate && shielder->gauge_mode == 3 && counter_pattern != 0;

  if (spark) {
    int32_t x, y;
    DrawPointInRect(rect, &x, &y);
    // The point and the value are drawn before the table is consulted, so a row outside it or a 0
    // entry still makes both draws.
    const int32_t value = DrawMainBelow(kShieldSparkValueRange);
    const int32_t row = shielder->type_index;
    if (row >= 0 && row < kShieldSparkRows && kind >= 0 && kind < kShieldSparkColumns) {
      // For example, row 2 gives 112 for kind 1 and 117 for kind 2.
      const int32_t number = kShieldSparks[row][kind];
      if (number != 0)
        SpawnBattleEffect(shielder, kBattleEffectCommon, number, x, y, value, kBattleEffectScaleOne);
    }
  }
  shielder->shield_state = static_cast<uint8_t>(kind);
  shielder->shield_hit = 1;
  if (BattleChara* c = shielder->chara_record) {
    InputChannel& ch = c->input_history.channels[kShieldInputChannel];
    // Marks the newest run of the channel as used; the modulo keeps head inside the ring.
    ch.runs[ch.head % kInputHistoryRuns].length = kInputRunConsumed;
  }
  if (counter) {
    // A pattern request already pending is left in place, but the state and penalty changes below
    // still apply.
    if (shielder->pattern_request_priority < 0)
      RequestPattern(shielder, static_cast<uint32_t>(counter_pattern), 0, 0);
    SetPendingGaugeCost(shielder, 0);
    shielder->shield_state = 0;
    const float g = GaugeRatio(shielder);
    // The fuller the gauge, the smaller the penalty: ratio 0 gives half of kPenaltyFull, 0.5 a
    // quarter and 1 none, with the fraction cut off.
    shielder->reverse_beat_penalty =
        static_cast<int16_t>(static_cast<int32_t>((0.5f - 0.5f * g) * kPenaltyFull));
    shielder->reverse_beat_hold = kPenaltyHeld;
  } else {
    RequestFrame(shielder, static_cast<uint32_t>(item->params[1]), kShieldContinuePriority);
  }
  return 1;
}
