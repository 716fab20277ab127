// What every character chooses after its step: the system commands (partner call, throws,
// gauge activations, guard cancels), hit recoveries, walking, crouching, jumps, guarding and
// the normal attacks, each through a prioritised pattern request.
#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattlePasses.h"
#include "battle/CharaDataSet.h"
#include "battle/CharaMotion.h"
#include "battle/CpuOpponent.h"
#include "battle/EffectObjects.h"
#include "battle/CharaStep.h"
#include "battle/FrameControl.h"
#include "battle/Gauges.h"
#include "battle/RoundFlow.h"
#include "scenes/CharaList.h"
#include "training/BattleMenuHooks.h"

namespace {

// Turns one step's direction, buttons and input history into pattern requests that compete by
// priority. MoveSelect tries the system commands first, then hit recovery, and then branches on a
// key built from stance and neutrality; a busy character may act only by guarding or through the
// cancel rules. Walking, crouching and ground jumps ask with priority 1, normals with 2 to 12,
// system commands with 30000, so a later request can still displace a weaker one. ThrowEscape and
// FindThrowTarget are separate entry points that keep to the same thrown and held links.
constexpr int kKeyNeutralStanding = 16;
constexpr int kKeyNeutralAirborne = 17;
constexpr int kKeyNeutralCrouching = 18;
constexpr int16_t kSystemPriority = 30000;
constexpr uint8_t kAirJumpReleased = 0x80;
constexpr uint16_t kGuardHold = 8;
constexpr int32_t kPendingThrowEscape = 8;
constexpr int32_t kThrowEscapeLastFrame = 7;
constexpr int32_t kPendingActivation = 9;

// Low four bits are the stance, bit 4 is set in a neutral state. Key 17 is thus neutral and
// airborne, while key 1 is airborne in the middle of another pattern.
int ControlKey(const BattleObject* o) { return (IsNeutralState(o) ? 16 : 0) + CurrentStance(o); }

bool Request(BattleObject* o, uint32_t pattern, int16_t priority) {
  return RequestPattern(o, pattern, priority, 0) != 0;
}

bool IsNeutralDirection(uint8_t d) { return d == 0 || d == 5; }

const BattleTypeParam* TypeOf(const BattleObject* o) {
  if (o->type_index < 0 || o->type_index >= kBattleTypeCount) return nullptr;
  return &BattleTypeParams[static_cast<size_t>(o->type_index)];
}
int32_t SparkTypeOf(const BattleObject* o) {
  const BattleTypeParam* t = TypeOf(o);
  return t ? t->SparkType : 0;
}

const CommandSet* CommandsOf(const BattleObject* o) {
  return o->chara_record ? o->chara_record->commands : nullptr;
}

bool Matches(BattleObject* o, const char* text) {
  return o->chara_record && MatchCommandText(o->chara_record, text) != 0;
}
void Consume(BattleObject* o) {
  if (o->chara_record) ConsumeInputHistory(&o->chara_record->input_history);
}

const VdxPattern* PatternRecord(const BattleObject* o, uint32_t pattern) {
  if (!o->data_set || !o->data_set->vdx) return nullptr;
  return GetVdxPattern(o->data_set->vdx, pattern);
}

// 1 the new normal attack is stronger, -1 weaker (or equal to a current one that has a
// strength), 0 when the two are not both normal attacks.
int CompareStrength(const BattleObject* o, uint32_t pattern) {
  const VdxPattern* current = o->pattern_record;
  const VdxPattern* next = PatternRecord(o, pattern);
  if (!current || !next || current->normal_attack != 1 || next->normal_attack != 1) return 0;
  if (next->strength > current->strength) return 1;
  if (next->strength < current->strength) return -1;
  // Two normals of strength 0 count as unrelated, which lets the weakest normal chain into itself.
  return current->strength != 0 ? -1 : 0;
}

// The normals 1 to 9 are recorded in the basic set of the cancel history, every other
// pattern in the extended one.
bool UsedSinceNeutral(const BattleObject* o, uint32_t pattern) {
  if (pattern >= 1 && pattern <= 9) return o->chara_record && (o->chara_record->cancel_history.basic >> pattern & 1u);
  return TestCancelHistory(o, pattern) != 0;
}

// Without ReverseBeat a normal must be stronger than the current one. With it the order is free,
// but each normal works once until the history is cleared: strength 1 into 0 passes if that
// pattern is unused, and a stronger one already used is refused.
bool ChainAllows(const BattleObject* o, uint32_t pattern) {
  const int compared = CompareStrength(o, pattern);
  if (compared == 0) return true;
  const BattleTypeParam* type = TypeOf(o);
  if (type && type->ReverseBeat != 0) return !UsedSinceNeutral(o, pattern);
  return compared > 0;
}

// Kind 1 needs a contact bit within the mask, kind 2 needs no contact, kind 3 needs contact bit
// 0x4, and other kinds refuse.
bool CancelKindAllows(uint8_t kind, uint16_t contact, uint16_t kind1_mask) {
  return (kind == 1 && (contact & kind1_mask) != 0) || kind == 2 || (kind == 3 && (contact & 0x4));
}

bool JumpCancelAllowed(const BattleObject* o) {
  if (o->shield_state == 2) return true;
  const VdxState* s = CurrentFrameState(o);
  if (!s || !CancelKindAllows(s->cancel_normal, o->contact_word, 0xFFFF)) return false;
  if (s->stance == kStanceAirborne) return true;
  // On the ground a cancel kind alone is not enough: there must be contact, and contact bit 0x2
  // blocks the jump unless control flag 0x4 is set. Kind 2 with no contact therefore passes in the
  // air and fails here.
  return o->contact_word != 0 && ((s->control_flags & 0x4) || !(o->contact_word & 0x2));
}

bool AttackCancelAllowed(const BattleObject* o) {
  const VdxState* s = CurrentFrameState(o);
  // Tested before the shield state, so this flag forbids attack cancels even when shield_state is
  // 2.
  if (StateControlFlags(o) & 0x4) return false;
  if (o->shield_state == 2) return true;
  // The mask is narrower than for jumps: under kind 1, contact 0x10 alone opens a jump cancel but
  // not an attack cancel.
  return s && CancelKindAllows(s->cancel_normal, o->contact_word, 0xF);
}

// The jump patterns 37, 36, 35 for 7, 8, 9 (up: the high jump when marked); 0 for others.
uint32_t JumpPattern(const BattleObject* o, uint8_t d) {
  if (d == 7) return 37;
  if (d == 9) return 35;
  if (d != 8) return 0;
  const CommandSet* set = CommandsOf(o);
  return o->high_jump_marker == 1 && set && set->cancel_high_jump_pat > 0
             ? static_cast<uint32_t>(set->cancel_high_jump_pat)
             : 36;
}

bool RequestJump(BattleObject* o, uint8_t d) {
  const uint32_t pattern = JumpPattern(o, d);
  if (pattern == 0 || !Request(o, pattern, 1)) return false;
  o->jump_turn_timer = 1;
  return true;
}

// air_jumps holds the count in its low seven bits and the released flag in 0x80. An accepted jump
// clears the flag, so the direction must return to neutral before another. With a limit of 1 the
// value runs 0, 0x80 on release, 1 after the jump, then 0x81, where the count refuses a second.
bool AirJump(BattleObject* o, uint8_t d) {
  if (o->landing_pending) return false;
  const CommandSet* set = CommandsOf(o);
  const uint8_t limit = set ? set->air_jump_num : 0;
  if (!(o->air_jumps & kAirJumpReleased) || (o->air_jumps & 0x7F) >= limit) return false;
  const uint32_t pattern = d == 7 ? 40 : d == 8 ? 39 : d == 9 ? 38 : 0;
  if (pattern == 0 || StoredRequestPriority(o) >= 10 || !Request(o, pattern, 10)) return false;
  o->air_jumps = static_cast<uint8_t>(((o->air_jumps & 0x7F) + 1) & 0x7F);
  return true;
}

// Guarding toward the back while an attack threatens: 17 standing, 18 crouching.
bool BackGuard(BattleObject* o, uint32_t pattern) {
  if (!AttackNearby(o)) return false;
  if (o->pattern != pattern) Request(o, pattern, 1);
  o->guard_hold_timer = kGuardHold;
  // True means a threat exists, even if the request was refused, so the caller does not walk
  // backward instead.
  return true;
}

void GuardStep(BattleObject* o, uint8_t d) {
  if ((d == 1 || d == 4) && AttackNearby(o)) {
    BackGuard(o, d == 1 ? 18 : 17);
    return;
  }
  if (d == 1 || d == 4) {
    // With the threat gone, holding back keeps the guard until the timer runs out: from 8, the
    // eighth such step reaches 0 and requests the exit pattern at once. Any other direction drops
    // the guard immediately.
    if (o->guard_hold_timer > 0) --o->guard_hold_timer;
  } else {
    o->guard_hold_timer = 0;
  }
  if (o->guard_hold_timer != 0) return;
  const bool down = d >= 1 && d <= 3;
  if (CurrentStance(o) == kStanceCrouching) {
    Request(o, down ? 13 : 14, 1);
  } else {
    Request(o, down ? 12 : 0, 1);
  }
}

void MarkAirJumpRelease(BattleObject* o, uint8_t d) {
  if (IsNeutralDirection(d)) o->air_jumps |= kAirJumpReleased;
}

// The air recovery commands, tried in order; the vector goes to ApplyReactionVector.
struct RecoveryCommand {
  const char* text;
  int32_t vector;
};
constexpr RecoveryCommand kAirRecoveries[] = {{"4+A+B", 2}, {"6+A+B", 1}, {"A+B", 0}};
// Indexed by direction class times 2, plus 1 when facing and draw_facing differ. The last two
// pairs mirror each other, so a turned character gets the opposite vector for the same direction.
constexpr int32_t kGroundRecoveryVectors[6] = {4, 4, 3, 5, 5, 3};

int ThrowCommand(BattleObject* o) {
  if (o->landing_reaction_marker || o->thrown) return 0;
  const CommandSet* set = CommandsOf(o);
  if (!set || !(Matches(o, "-+A+D") || o->cpu_mad_latch)) return 0;
  const bool airborne = CurrentStance(o) == kStanceAirborne;
  // Two routes lead to a throw: the normal cancel rule in any stance, or the specials rule on the
  // ground alone. The second does not record the pattern as pending in the cancel history.
  const bool normals = CancelAllowed(o, kCancelNormals) == 1;
  const int special_rule = CancelAllowed(o, kCancelSpecials2);
  const bool special = !normals && !airborne && (special_rule == 1 || special_rule == 2);
  if (!normals && !special) return 0;
  const ThrowParam& param = airborne ? set->throw_air : set->throw_ground;
  if (!param.enabled || param.first <= 0) return 0;
  if (!Request(o, static_cast<uint32_t>(param.first), kSystemPriority)) return 0;
  if (!special && o->chara_record) o->chara_record->cancel_history.pending = param.first;
  // Reached after an accepted request, so a refused throw leaves the input in the history.
  Consume(o);
  if (!airborne) o->throw_invulnerable = 5;
  return 1;
}

void ActivationCommand(BattleObject* o) {
  if (!(Matches(o, "A+B+C") || o->cpu_abc_latch)) return;
  const CommandSet* set = CommandsOf(o);
  const int32_t spark = SparkTypeOf(o);
  const bool neutral = IsNeutralState(o);
  const uint8_t stance = CurrentStance(o);
  const int rule = CancelAllowed(o, kCancelSpecials2);
  const bool cancel = rule == 1 || rule == 2;
  switch (spark) {
    case 2:
    case 8:
      TryStartHeat(o);
      break;
    case 1:
      if (neutral) {
        Request(o, 260, kSystemPriority);
      } else if (cancel && set) {
        const int32_t pattern = stance == kStanceAirborne ? set->cancel_spark_pat_air : set->cancel_spark_pat_ground;
        if (pattern > 0 && Request(o, static_cast<uint32_t>(pattern), kSystemPriority)) {
          SpawnCommonEffect(o, stance == kStanceAirborne ? 141 : 140, 0, 0, 0x40, 0x1000);
          TryStartHeat(o);
        }
      }
      // Separate from the branch above and judged after it, so gauge_mode is read once
      // TryStartHeat has had its turn.
      if (o->gauge_mode == 0 && cancel) {
        Request(o, 265, kSystemPriority);
        SetPendingReaction(o, kPendingActivation, stance == kStanceAirborne ? 263 : 262);
      }
      break;
    case 9:
      if (neutral && (o->gauge_mode == 5 || o->gauge_mode == 2 || CanEnterMode(o, 1))) Request(o, 260, kSystemPriority);
      break;
    default:
      if ((stance == kStanceStanding || stance == kStanceCrouching) && Request(o, 260, kSystemPriority)) Consume(o);
      break;
  }
}

void DashCancelCommand(BattleObject* o) {
  const CommandSet* set = CommandsOf(o);
  if (!set || CancelAllowed(o, kCancelSpecials) != 1 || !Matches(o, "6+A+B")) return;
  const int32_t pattern = CurrentStance(o) == kStanceAirborne ? set->cancel_dash_air : set->cancel_dash_ground;
  if (pattern > 0 && Request(o, static_cast<uint32_t>(pattern), kSystemPriority)) Consume(o);
}

// Needs a raised shield_state. Spark type 1 may counter in any gauge mode; types 2, 8 and 9 only
// in mode 5.
void ShieldCounterCommand(BattleObject* o) {
  const CommandSet* set = CommandsOf(o);
  if (!set || o->shield_state == 0 || o->thrown || !Matches(o, "236D")) return;
  const int32_t spark = SparkTypeOf(o);
  if (spark != 1 && !((spark == 2 || spark == 8 || spark == 9) && o->gauge_mode == 5)) return;
  const uint8_t stance = CurrentStance(o);
  const int32_t pattern = stance == kStanceAirborne    ? set->shield_counter_air
                          : stance == kStanceCrouching ? set->shield_counter_crouch
                                                       : set->shield_counter_ground;
  if (pattern > 0) Request(o, static_cast<uint32_t>(pattern), kSystemPriority);
}

}  // namespace

int RequestNormalAttack(uint8_t direction, int control_key, BattleObject* object, uint32_t buttons) {
  if (BattleClockHold != 0) return 0;
  // The strongest held button wins, so A with C counts as C. Patterns run 1 to 3 standing, 4 to 6
  // with a downward direction, 7 to 9 airborne. Direction 2 with B gives strength 1, pattern 5 and
  // priority 8, against 6 for the standing B.
  const int strength = (buttons & kButtonC) ? 2 : (buttons & kButtonB) ? 1 : (buttons & kButtonA) ? 0 : -1;
  if (strength < 0) return 0;
  uint32_t pattern = 1 + static_cast<uint32_t>(strength);
  auto priority = static_cast<int16_t>(2 + 4 * strength);
  if ((control_key & 0xF) == kStanceAirborne) {
    pattern = 7 + static_cast<uint32_t>(strength);
  } else if (direction >= 1 && direction <= 3) {
    pattern = 4 + static_cast<uint32_t>(strength);
    priority = static_cast<int16_t>(4 + 4 * strength);
  }
  // An equal priority is refused as well, so the request stored first stands.
  if (priority <= StoredRequestPriority(object)) return 0;
  // A zero high part means the character is busy, so this is a cancel and must pass the chain
  // rule; from neutral any normal may start.
  if ((control_key >> 4) == 0) {
    if (!ChainAllows(object, pattern) || !Request(object, pattern, priority)) return 0;
    if ((control_key & 0xF) != kStanceAirborne) {
      TurnTowardOpponent(object, 0);
      // Has to follow the turn, so that the attack's logical side matches the side drawn.
      object->facing = object->draw_facing;
    }
    if (object->state_word & 0x4) object->freeze_on_change = 1;
  } else {
    if (!Request(object, pattern, priority)) return 0;
    if (control_key == kKeyNeutralAirborne) {
      object->landing_reaction_marker = 0;
      object->bounce_count = 0;
    }
  }
  if (object->jump_turn_timer != 0) object->jump_turn_timer = 1;
  return 1;
}

void ThrowEscape(BattleObject* object) {
  BattleObject* thrower = object->thrower;
  // The escape is open through throw frame 7. A CPU character decides by its own routine unless
  // the training switch is held.
  if (object->thrown != 1 || !thrower || ThrowFrameCounter(object) > kThrowEscapeLastFrame) return;
  bool escaped;
  if (object->cpu == 1 && !IsTrainingSwitchHeld()) {
    escaped = CpuThrowEscape(object) != 0;
  } else {
    escaped = Matches(object, "A+D");
  }
  if (!escaped) return;
  thrower->escape_byte = 1;
  object->y = 0;
  thrower->y = 0;
  // One unit apart, the victim on the side its escape flag names, facing each other.
  object->x = thrower->x + (object->escape_side ? -1 : 1);
  object->facing = object->draw_facing = object->escape_side ? 0 : 1;
  thrower->facing = thrower->draw_facing = object->escape_side ? 1 : 0;
  thrower->held_flag = 0;
  SetPendingReaction(object, kPendingThrowEscape, 0);
  SetPendingReaction(thrower, kPendingThrowEscape, 0);
  // Both ends of the hold are cleared together. A leftover thrown or held_object would keep that
  // character from activating and from throwing or being thrown.
  object->thrower = nullptr;
  object->thrown = 0;
  thrower->held_object = nullptr;
  SpawnCommonEffect(object, 137, 0, 0, 0x40, 0x1000);
}

// Returns 1 when a recovery was applied, which ends the step's move selection. The air commands
// are tried first; the rest is the held-direction recovery.
int Recovery(BattleObject* object, uint32_t, uint8_t direction) {
  if (object->hit_stun == 0 || object->thrown || RoundEndState != 0) return 0;
  if (object->cpu == 1 && !IsTrainingSwitchHeld()) return 0;
  if (AirRecoveryPossible(object)) {
    for (const RecoveryCommand& r : kAirRecoveries) {
      if (!Matches(object, r.text)) continue;
      ApplyReactionVector(object, r.vector);
      Consume(object);
      object->recovery_done = 1;
      return 1;
    }
  }
  // Stops at 1, the value that fires the recovery below. Going from 4 to 3 with a direction held
  // arms it, and two steps later, at 1, it goes off, provided no hit freeze disarmed it.
  if (object->recovery_time > 1) --object->recovery_time;
  if (object->hit_freeze != 0) {
    object->recovery_armed = 0;
  } else if (!IsNeutralDirection(direction) && object->recovery_time <= 3) {
    object->recovery_armed = 1;
  }
  if (object->recovery_time == 1 && !IsNeutralState(object) && CurrentStance(object) == kStanceAirborne &&
      object->recovery_armed) {
    const int cls = (direction == 1 || direction == 4 || direction == 7) ? 2
                    : (direction == 3 || direction == 6 || direction == 9) ? 1
                                                                            : 0;
    // Direction 6 is class 1: index 2 and vector 3 normally, index 3 and vector 5 when turned.
    // Directions 2 and 8 fall in class 0 and get vector 4 either way.
    const int index = cls * 2 + (object->facing != object->draw_facing ? 1 : 0);
    object->recovery_armed = 0;
    ApplyReactionVector(object, kGroundRecoveryVectors[index]);
    return 1;
  }
  return 0;
}

int SystemCommands(BattleObject* object) {
  if (object->control_lock) return 0;
  if (BattleClockHold == 1 || BattleClockHold == 2) return 0;
  if (PartnerCall(object)) return 1;
  // The result is ignored: an accepted throw does not end the step, and its priority of 30000 is
  // what holds off the weaker requests that follow.
  ThrowCommand(object);
  if (!object->thrown && !object->held_object) ActivationCommand(object);
  DashCancelCommand(object);
  ShieldCounterCommand(object);
  // The CPU latches last for one pass, so they are cleared after the throw and activation commands
  // have read them.
  object->cpu_abc_latch = 0;
  object->cpu_mad_latch = 0;
  return 0;
}

void MoveSelect(BattleObject* object, uint32_t buttons, uint8_t raw_direction) {
  // Clock hold 2 stops everything here. Hold 1 skips just the system commands and the normals,
  // each by its own test, while recovery and movement go on.
  if (BattleClockHold == 2 || object->control_lock) return;
  if (SystemCommands(object) == 1) return;
  if (Recovery(object, buttons, raw_direction)) return;
  const int key = ControlKey(object);
  const uint8_t d = raw_direction;
  if (key > kKeyNeutralCrouching) return;
  switch (key) {
    case kKeyNeutralStanding:
      // Standing neutral clears both the jump count and the released flag, so every airborne phase
      // must show a neutral direction before its first air jump.
      object->air_jumps = 0;
      if (IsNeutralDirection(d)) {
        // Ends a walk (10 forward, 11 backward); other neutral patterns are left running.
        if (object->pattern == 10 || object->pattern == 11) Request(object, 0, 1);
      } else if (d <= 3) {
        if (CanWalkOrCrouch(object)) Request(object, 12, 1);
      } else if (d == 4) {
        if (!BackGuard(object, 17)) Request(object, 11, 1);
      } else if (d == 6) {
        Request(object, 10, 1);
      } else {
        RequestJump(object, d);
      }
      // Tried after the movement request on purpose: the weakest normal has priority 2 and so
      // displaces a walk or jump stored at 1.
      RequestNormalAttack(d, key, object, buttons);
      break;
    case kKeyNeutralCrouching:
      // Here the attack goes first, and movement is considered only if none was accepted.
      if (RequestNormalAttack(d, key, object, buttons)) break;
      if (d == 1) {
        BackGuard(object, 18);
      } else if (d == 4) {
        Request(object, 11, 1);
      } else if (d == 6) {
        Request(object, 10, 1);
      } else if (d >= 7) {
        RequestJump(object, d);
      }
      break;
    case kKeyNeutralAirborne:
      MarkAirJumpRelease(object, d);
      if (AirJump(object, d)) {
        object->landing_reaction_marker = 0;
        object->bounce_count = 0;
      } else {
        RequestNormalAttack(d, key, object, buttons);
      }
      break;
    case kStanceStanding:
    case kStanceCrouching:
      if (IsGuarding(object)) {
        GuardStep(object, d);
        RequestNormalAttack(d, key, object, buttons);
      } else if (JumpCancelAllowed(object) && object->jump_cancel_used == 0 && d >= 7) {
        // Asked with system priority, unlike a jump from neutral, and marked as used only when
        // accepted.
        if (Request(object, JumpPattern(object, d), kSystemPriority)) object->jump_cancel_used = 1;
      } else if (AttackCancelAllowed(object)) {
        RequestNormalAttack(d, key, object, buttons);
      }
      break;
    case kStanceAirborne:
      MarkAirJumpRelease(object, d);
      if (JumpCancelAllowed(object)) {
        AirJump(object, d);
      } else if (AttackCancelAllowed(object)) {
        RequestNormalAttack(d, key, object, buttons);
      }
      break;
    default:
      break;
  }
}

namespace {

constexpr int32_t kThrowRangeUnit = 256;
// In hit stun a target must be above this height, with y at -16384 or less, which is 64 range
// units up.
constexpr int32_t kAirThrowStunHeight = -16383;

uint8_t ThrowClass(const BattleObject* o) {
  const VdxState* s = CurrentFrameState(o);
  return s ? s->throw_class : 0;
}

// The exclusions both throw modes share; hit stun is judged by each mode.
bool Throwable(const BattleObject* c) {
  return c->hit_freeze == 0 && c->bounce_count <= 2 && c->reaction_timer == 0 && c->juggle_count == 0 &&
         c->recovery_armed == 0 && c->standby == 0 && c->thrown == 0 && c->special_word != 10001 &&
         ThrowClass(c) != 4;
}

}  // namespace

// Returns the first character in array order that passes, not the nearest. Mode 1 takes grounded
// targets; any other value takes airborne ones and also applies the height window.
BattleObject* FindThrowTarget(BattleObject* thrower, int32_t mode, int32_t range, int32_t height_low,
                              int32_t height_span) {
  if (thrower->thrown || thrower->held_object) return nullptr;
  for (BattleChara& chara : BattleCharas) {
    BattleObject* c = &chara.object;
    if (!chara.in_use || c == thrower || c->team == thrower->team) continue;
    if (c->teammate && !IsActiveMember(c)) continue;
    if (GetCharaGiantFlag(c->chara_no) != 0 || c->thrown || c->held_object) continue;
    int32_t reach = range;
    if (FrameHasCondition51(c) || ThrowClass(thrower) == 3) reach += 8;
    // Distance along the thrower's facing, negative for a target behind. A range of 20 with the
    // bonus of 8 reaches 28 × 256 = 7168 position units, end included.
    const int32_t ahead = thrower->facing == 0 ? c->x - thrower->x : thrower->x - c->x;
    if (ahead < 0 || ahead > reach * kThrowRangeUnit) continue;
    const bool airborne = CurrentStance(c) == kStanceAirborne;
    if (mode == 1) {
      // A grounded target must be out of hit stun and have hurt boxes; the air mode accepts hit
      // stun at sufficient height.
      if (airborne || !Throwable(c) || c->hit_stun != 0 || HasHurtBoxes(c) == 0) continue;
    } else {
      // The window is relative to the thrower. A low of -40 and a span of 60 cover y from -10240
      // to +5120 around it, both ends included.
      const int32_t low = thrower->y + height_low * kThrowRangeUnit;
      const int32_t high = thrower->y + (height_low + height_span) * kThrowRangeUnit;
      if (c->y < low || c->y > high) continue;
      if (!airborne || !Throwable(c) || (c->hit_stun != 0 && c->y >= kAirThrowStunHeight)) continue;
    }
    return c;
  }
  return nullptr;
}
