// Starting a character's commands and the cancel rules that decide when a move may be left.
#include "battle/BattleCommands.h"

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/CharaStep.h"
#include "battle/FrameControl.h"
#include "battle/Gauges.h"
#include "scenes/GameMode.h"

namespace {

// A command's request priority is this base minus its number, so earlier entries get larger
// values: entry 12 gives 4988, or 5988 when it starts as a special cancel.
constexpr uint16_t kStartPriorityBase = 5000;
constexpr uint16_t kSpecialCancelPriorityBase = 6000;
constexpr int16_t kCancelWindowFrames = 12;
constexpr int32_t kAirCommandMinHeight = -8192;
constexpr int32_t kPendingActionCancelWindow = 4;
// The bound is exclusive: air recovery passes while frames_in_reaction is 0 to 4 and fails from 5
// on.
constexpr uint16_t kAirRecoveryLastFrame = 5;

}  // namespace

// ---- cancel rules ----

int IsGuarding(const BattleObject* object) {
  return (object->pattern == 17 || object->pattern == 18) && object->landing_reaction_marker == 0 &&
                 object->hit_stun == 0 && object->cpu != 1
             ? 1
             : 0;
}

// Neutral and guarding objects are answered first, so the shield marker and the frame's cancel
// kinds can't hold them back. Without a current frame state both kinds read as 0, which leaves the
// answer to the marker and the control flags.
int CancelAllowed(const BattleObject* object, int which) {
  if (IsNeutralState(object) || IsGuarding(object)) return 1;
  if (which == kCancelNeutralOnly) return 0;
  const VdxState* state = CurrentFrameState(object);
  uint8_t kind = 0;
  uint16_t contact = object->contact_word;
  // Normals are barred by shield state 2 alone, specials by any nonzero state. With state 1 a
  // special gets 3 while a normal still goes by the frame's own rule.
  if (which == kCancelNormals || which == kCancelNormalsNoContact) {
    if (object->shield_state == 2) return 3;
    kind = state ? state->cancel_normal : 0;
    // Dropping the contact leaves kind 2 as the one kind that can pass.
    if (which == kCancelNormalsNoContact) contact = 0;
  } else {
    if (object->shield_state != 0) return 3;
    kind = state ? state->cancel_special : 0;
  }
  // Kind 1 needs any contact, kind 2 none, kind 3 contact bit 0x4. A contact word of 0x2 therefore
  // satisfies kind 1 but not kind 3.
  if ((kind == 1 && contact != 0) || kind == 2 || (kind == 3 && (contact & 0x4))) return 1;
  // Reached after the ordinary rule has failed, so an ordinary cancel is reported as 1 even on
  // frames that carry this control bit.
  if (which == kCancelSpecials2 && (StateControlFlags(object) & 0x1)) return 2;
  return 0;
}

// Folds the marker's answer 3 into 0 so that callers can treat nonzero as permission. Level 0 is
// judged as a normal, every other level as a special.
int CheckCancelRule(const BattleObject* object, uint32_t level) {
  const int r = CancelAllowed(object, level == 0 ? kCancelNormals : kCancelSpecials2);
  return r == 3 ? 0 : r;
}
// Ignores the level and, unlike CheckCancelRule, passes 3 through.
int GetCancelClass(const BattleObject* object, uint32_t) { return CancelAllowed(object, kCancelSpecials2); }
int IsSpecialCancelWindow(const BattleObject* object) { return object->shield_state != 0 ? 1 : 0; }
int IsCancelablePattern17or18(const BattleObject* object) { return IsGuarding(object); }
// The sense is inverted: 1 means the pattern is not yet in the history and may be used.
int CheckCancelHistory(const BattleObject* object, const CommandEntry* entry) {
  return TestCancelHistory(object, entry->pattern) ? 0 : 1;
}
void SetPendingAction(BattleObject* object, int32_t kind, int32_t parameter) {
  SetPendingReaction(object, kind, parameter);
}
int HasGaugeForCost(const BattleObject* object, int32_t cost) { return CanPayCircuit(object, cost); }
void SetPendingGaugeCost(BattleObject* object, int32_t cost) { StoreModeValue(object, cost); }

int16_t StoredRequestPriority(const BattleObject* object) {
  return object->pattern_request == kNoRequest ? int16_t{-1} : object->pattern_request_priority;
}

// ---- starting commands ----

int IsCommandUsable(const BattleChara* chara, int64_t number) {
  const CommandSet* set = chara->commands;
  const CommandEntry* entry = set ? set->Entry(number) : nullptr;
  if (!entry) return 0;
  if (!CheckExComChecks(chara, entry->number)) return 0;
  if (entry->flags & kCommandDisabled) return 0;
  const uint32_t team_state = BattleTeams[chara->object.team].state_word;
  if (GameMode & (kGameModePartnerBit | kGameModeTagBit)) {
    if (entry->target == kCommandTargetPartner) return 0;
  } else {
    if (entry->target == kCommandTargetPartner && team_state == 0) return 0;
    if (entry->target == kCommandTargetNotTeamState1 && team_state == 1) return 0;
  }
  // Hold 2 stops every command; hold 1 lets through those flagged as round calls.
  if (BattleClockHold == 2) return 0;
  if (BattleClockHold == 1 && !(entry->flags & kCommandRoundCall)) return 0;
  return CheckUseLimit(&chara->object, entry->use_limit) ? 1 : 0;
}

// The out flags are cleared at once and filled in on success, so a refusal always leaves them 0.
// The gauge is only tested here; TryStartCommand stores the cost.
int CheckCommandAllowed(const CommandEntry* entry, const BattleObject* object, int skip_cancel_rules,
                        uint32_t* out_flags) {
  uint32_t out = 0;
  *out_flags = 0;
  if (BattleClockHold == 2) return 0;
  if (BattleClockHold == 1 && !(entry->flags & kCommandRoundCall)) return 0;
  if (!CheckUseLimit(object, entry->use_limit)) return 0;
  const VdxState* state = CurrentFrameState(object);
  int free = state ? state->neutral : 0;
  if (free == 0) {
    if ((entry->flags & kCommandFreeInSpecialWindow) && IsSpecialCancelWindow(object)) {
      // Counts as a free state, so the result is 2 and TryStartCommand skips the cancel history.
      free = 1;
    } else if (skip_cancel_rules == 1) {
      // The caller has judged the cancel itself.
    } else if (IsCancelablePattern17or18(object)) {
      out |= kAllowedGuardCancel;
    } else if ((StateControlFlags(object) & 0x4) && entry->level == 0) {
      return 0;
    } else if (object->cancel_window != 0 && object->cancel_counter < kCancelWindowFrames) {
      // Inside the window (counter 0 to 11) the entry's flags decide alone: CancelAllowed isn't
      // asked, so no contact is needed.
      out |= kAllowedCancelWindow;
      if (!(entry->flags & kCommandInCancelWindow) || (entry->flags & kCommandNoCancel)) return 0;
    } else {
      if (entry->flags & kCommandSpecialCancel) {
        // Exactly class 2 is required, so these commands are refused on frames where an ordinary
        // special cancel would do.
        if (GetCancelClass(object, entry->level) != 2) return 0;
      } else if (entry->flags & kCommandNoCancel) {
        return 0;
      }
      const int r = CheckCancelRule(object, entry->level);
      if (r == 0) return 0;
      if (r == 2) out |= kAllowedSpecialCancel;
      if (object->guard_bits & 0x4) out |= kAllowedGuardCancelMark;
    }
  }
  if (entry->air_limit != 0) {
    // The limit is the number of air moves allowed: with 2, counters 0 and 1 pass and 2 is
    // refused.
    if (entry->air_limit <= object->air_move_counter) return 0;
    if (state && state->stance == kStanceAirborne &&
        !(object->y < kAirCommandMinHeight && object->airborne_counter >= 0)) {
      return 0;
    }
  }
  // A free state never sets the window flag, so window-only commands can't start from neutral.
  if (!(out & kAllowedCancelWindow) && (entry->flags & kCommandCancelWindowOnly)) return 0;
  const uint8_t stance = state ? state->stance : kStanceStanding;
  if (stance == kStanceStanding && !(entry->flags & kCommandStanding)) return 0;
  if (stance == kStanceAirborne && !(entry->flags & kCommandAirborne)) return 0;
  if (stance == kStanceCrouching && !(entry->flags & kCommandCrouching)) return 0;
  if (!HasGaugeForCost(object, static_cast<int32_t>(entry->gauge_cost))) return 0;
  *out_flags = out;
  return free + 1;
}

int TryStartCommand(BattleChara* chara, int64_t number) {
  const CommandEntry* entry = chara->commands ? chara->commands->Entry(number) : nullptr;
  if (!entry) return 0;
  BattleObject& o = chara->object;
  if (entry->target == kCommandTargetPartner) {
    const BattleObject* partner = o.teammate;
    if (!partner || !IsNeutralState(partner)) return 0;
    const uint8_t v = entry->use_limit;
    // The use limit packs two digits: tens pick the partner's counter, units give the limit. 23 is
    // refused once counter 2 has reached 3. The range check keeps the index within 0 to 9.
    if (v >= 1 && v <= 99 && static_cast<int32_t>(v % 10) <= static_cast<int8_t>(partner->spawn_counters[v / 10])) {
      return 0;
    }
  }
  uint32_t out = 0;
  const int r = CheckCommandAllowed(entry, &o, 0, &out);
  if (r == 0) return 0;
  if (r != 2 && entry->level == 0) {
    if (o.strike_invulnerable[1] != 0) o.strike_invulnerable[1] = 1;
    // Repeats are checked just for level 0 commands that cancel another move; from a free state a
    // move may be repeated.
    if (!CheckCancelHistory(&o, entry)) return 0;
  }
  const uint16_t base = (out & kAllowedSpecialCancel) ? kSpecialCancelPriorityBase : kStartPriorityBase;
  const auto priority = static_cast<int16_t>(base - entry->number);
  // The request must be accepted before the cost, last command and markers below are written, or a
  // refused command would leave them behind.
  if (!RequestPattern(&o, entry->pattern, priority, (entry->flags & kCommandAllowSame) ? 1 : 0)) return 0;
  if (entry->gauge_cost != 0) SetPendingGaugeCost(&o, static_cast<int32_t>(entry->gauge_cost));
  chara->last_command = entry->number;
  o.reaction_timer = 0;
  o.special_cancel = (out & kAllowedSpecialCancel) ? 1 : 0;
  o.command_effect = 0;
  o.command_kind = (entry->flags & kCommandKindFlag) ? 1 : 0;
  if (out & kAllowedSpecialCancel) o.special_cancel_follow = 0;
  if (out & kAllowedGuardCancelMark) o.guard_cancel = 1;
  if (out & kAllowedCancelWindow) SetPendingAction(&o, kPendingActionCancelWindow);
  return 1;
}

// The first entry that is usable, matches the input and starts wins, so the order of the command
// set decides. An entry refused at the start doesn't end the search.
int FindAndStartCommand(BattleChara* chara) {
  if (!chara->commands) return -1;
  const size_t count = chara->commands->entries.size();
  for (size_t n = 0; n < count; ++n) {
    const auto number = static_cast<int64_t>(n);
    if (!IsCommandUsable(chara, number)) continue;
    if (!MatchCommandEntry(chara, chara->commands->Entry(number))) continue;
    if (TryStartCommand(chara, number)) return static_cast<int>(n);
  }
  return -1;
}

void InputStep(BattleChara* chara, bool button_pressed) {
  if (chara) StepReduceDamageWindow(&chara->reduce_damage, button_pressed);
}
int32_t GetCounterStyle(const CommandSet*) { return 0; }
int32_t GetPipCounterIndex(const CommandSet*) { return 0; }
uint8_t CommandFlagByte(const CommandSet* commands) { return commands ? commands->flags : 0; }

// ---- recoveries ----

int AirRecoveryPossible(const BattleObject* object) {
  return object->air_recovery_flag != 0 && object->reaction_level != 0 && object->reaction_level != 255 &&
                 object->hit_stun <= 0 && object->frames_in_reaction < kAirRecoveryLastFrame
             ? 1
             : 0;
}

// From 3, the first call counts to 2 and returns the old armed state; the second reaches 1 and
// judges at once. The time then stays at 1, so every later call judges again. A time of 0 never
// opens the window.
int StepDownRecoveryWindow(BattleObject* object) {
  if (object->recovery_time > 1) --object->recovery_time;
  if (object->recovery_time != 1) return object->recovery_armed;
  const bool ready = !IsNeutralState(object) && CurrentStance(object) == kStanceAirborne && object->hit_stun <= 0 &&
                     object->frames_in_reaction >= GetReactionStepExtra(object->reaction_vector, object->reaction_level);
  if (ready) {
    object->recovery_armed = 1;
    SetRecoveryTaken(object);
  } else {
    // Disarming leaves recovery_window_mark as it was.
    object->recovery_armed = 0;
  }
  return object->recovery_armed;
}

// The recovery marker that a reaction vector sets; the combo records read it.
void SetRecoveryTaken(BattleObject* object) { object->recovery_window_mark = 1; }
void SetRecoveryDone(BattleObject* object) { object->recovery_done = 1; }
int32_t ThrowFrameCounter(const BattleObject* object) { return object->thrown_frames; }

// ---- what the command set says of hits ----

namespace {
// Gives null when the object, its character record or the command set is absent, so the readers
// below fall back to their defaults.
const CommandSet* CommandsOf(const BattleObject* object) {
  return object && object->chara_record ? object->chara_record->commands : nullptr;
}
}  // namespace

bool HasRandomGuardBreak(const BattleObject* object) {
  const CommandSet* set = CommandsOf(object);
  return set && set->sp_critical != 0;
}
int32_t CommandSetKoEffect(const BattleObject* object) {
  const CommandSet* set = CommandsOf(object);
  return set ? set->ko_rare_voice : 0;
}
float CommandDefenceFactor(const CommandSet* commands, int32_t quarter) {
  // The range is tested before the cast, since a negative quarter would become a huge index.
  if (!commands || quarter < 0 || quarter >= kCommandGuardFactors) return 1.0f;
  return commands->guard[static_cast<size_t>(quarter)];
}
