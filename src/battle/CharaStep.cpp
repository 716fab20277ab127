// The character step, the hit-reaction state machine and the cancel history.
#include "battle/CharaStep.h"

#include <array>
#include <cstdio>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/CharaDataSet.h"
#include "battle/CharaDraw.h"
#include "battle/CharaMotion.h"
#include "battle/EffectObjects.h"
#include "battle/FrameConditions.h"
#include "battle/FrameControl.h"
#include "battle/Gauges.h"
#include "battle/RoundFlow.h"

namespace {

// Runs one logic tick of a battle object. StepCharacter counts the timers down, leaves early while
// the object is paused, frozen or thrown, and then repeats a pass of request, landing, reaction
// and frame advance until no request is left. The parts talk through fields of the object:
// TurnAround, Landing and StepReaction store pattern or frame requests, which the passes apply in
// the same tick. Reactions wait in pending_reaction until StepReaction moves them into
// current_reaction, and the request step stands still meanwhile. ApplyPatternRequest also records
// the cancel history, which a neutral frame empties.
constexpr uint32_t kPatternStand = 0, kPatternCrouch = 13;
constexpr uint32_t kPatternWalkForward = 10, kPatternWalkBack = 11;
constexpr uint32_t kPatternTurnStand = 15, kPatternTurnCrouch = 16;
constexpr uint32_t kPatternWallBounce = 26;
constexpr uint32_t kPatternJumpFirst = 35, kPatternJumpHigh = 37;
constexpr uint32_t kPatternAirJumpBack = 38, kPatternAirJumpUp = 39, kPatternAirJumpForward = 40;
constexpr uint32_t kPatternCrumple = 30;
constexpr uint32_t kPatternStagger = 280, kPatternStaggerEnd = 281;
constexpr uint32_t kPatternStaggerAlt = 282, kPatternStaggerAltEnd = 283;
constexpr int16_t kTurnPriority = 1;
constexpr int16_t kEndReactionPriority = 999;
constexpr int16_t kReactionVectorPriority = 30001;
constexpr uint8_t kChangeFreeze = 6;
constexpr uint8_t kWallBounceFreeze = 8;
constexpr uint8_t kJumpMarker = 3;
constexpr uint16_t kKnockdownIdle = 4095;
constexpr uint16_t kKnockdownLimit = 60;
constexpr uint16_t kSpecialWordHeld = 10001;
constexpr int32_t kReactionVectorBase = 90;
constexpr int32_t kWallBounceEffect = 7;
constexpr uint32_t kStateFlagKeepAirActions = 4;
constexpr uint8_t kEndFlagLanding = 1;
constexpr uint16_t kObjectFlagFreezeToParent = 8;
constexpr int32_t kNoticeSystemAction = 7, kNoticeReverseBeat = 10;

// Reaction kinds.
constexpr int32_t kReactionStop = 4, kReactionStun = 5, kReactionStagger = 7, kReactionShortStagger = 8;
constexpr int32_t kReactionSystemAction = 9, kReactionStunAlt = 10;
constexpr int32_t kStaggerFrames = 60, kShortStaggerFrames = 10;

// The input digit when the character turns.
constexpr std::array<uint8_t, 10> kMirrorDigit = {0, 3, 2, 1, 6, 5, 4, 9, 8, 7};

bool IsNeutral(const BattleObject* o) {
  const VdxState* s = CurrentFrameState(o);
  return s && s->neutral == 1;
}
bool IsCancellable(const VdxState* s) { return s && (s->cancel_normal != 0 || s->cancel_special != 0); }
bool HasRequest(const BattleObject* o) { return o->pattern_request != kNoRequest; }
bool HasFrameRequest(const BattleObject* o) { return o->frame_request != kNoRequest; }

void MirrorDirection(BattleObject* o) {
  if (o->raw_direction < kMirrorDigit.size()) o->raw_direction = kMirrorDigit[o->raw_direction];
}

void ClearFrameRequest(BattleObject* o) {
  o->frame_request = kNoRequest;
  o->frame_request_priority = static_cast<int16_t>(kNoRequest);
}

// Overrides whatever request is stored (a reaction's own pattern).
void ForceRequest(BattleObject* o, uint32_t pattern, int16_t priority) {
  o->pattern_request = static_cast<uint16_t>(pattern);
  o->pattern_request_priority = priority;
  o->request_consumed = 0;
}

void SpawnCommon(BattleObject* o, int32_t pattern, int32_t y, int32_t effect_flags, int32_t object_flags) {
  SpawnItem item;
  item.type = 8;
  item.pattern = pattern;
  item.y = y;
  item.flags_a = effect_flags;
  item.flags_b = object_flags;
  SpawnCommonEffect(o, item);
}

// The hit rules' reaction effect of a level or a bounce.
void PlayReactionEffect(BattleObject* o, int32_t value) { ApplyReactionVector(o, value, 0, o->facing, 0, 0); }

const VdxPattern* PatternOf(const BattleObject* o, uint32_t pattern) {
  return GetVdxPattern(o->data_set ? o->data_set->vdx : nullptr, pattern);
}

// A pattern request that keeps the data in one frame would hold the battle; told once per
// object and battle.
std::array<uint8_t, kBattleCharaCount + kBattleEffectCount> LoopTold{};
void LogEndlessRequests(const BattleObject* o) {
  const int32_t index = ObjectLinkIndex(o);
  if (index < 0 || static_cast<size_t>(index) >= LoopTold.size() || LoopTold[static_cast<size_t>(index)]) return;
  LoopTold[static_cast<size_t>(index)] = 1;
  std::fprintf(stderr, "battle data: pattern %u of data set %u requests a new pattern on every entry\n", o->pattern,
               static_cast<unsigned>(o->data_source));
}

void NeutralReset(BattleObject* o) {
  if (!IsNeutral(o)) return;
  const VdxState* s = CurrentFrameState(o);
  if (s->stance != kStanceAirborne && !(s->control_flags & kStateFlagKeepAirActions)) o->air_move_counter = 0;
  if (o->landing_reaction_marker) {
    o->reaction_timers[0] = 8;
    o->landing_reaction_marker = 0;
  }
  o->bounce_count = 0;
  o->float_scale = 0.0f;
  o->frames_in_reaction = 0;
  o->thrown_frames = 0;
  // A thrown victim's hits stay prorated until it is free again.
  o->throw_protection = 0;
  o->reaction_marker = 0;
  o->bounce_marker = 0;
  o->reaction_vector = kNoReactionVector;
  o->reaction_level = 0;
  o->reaction_latch = 0;
  o->hits_taken = 0;
  o->juggle_count = 0;
}

// 1 when the character landed in this pass.
int Landing(BattleObject* o) {
  if (!o->landed) return 0;
  const VdxFrame* frame = o->frame_record;
  // The frame's landing_target has two meanings: with the landing end flag it is a pattern to
  // change to, without it a frame of the current pattern. Without a frame record the target is
  // frame 0.
  const uint16_t target = frame ? frame->anim.landing_target : 0;
  if (frame && (frame->anim.end_flags & kEndFlagLanding)) {
    o->ticks = frame->anim.duration;
    // The caller then skips AdvanceFrame, so this mark survives to the end-of-pattern check of the
    // same pass.
    o->pattern_ended = 1;
    ForceRequest(o, target, 0);
    ClearFrameRequest(o);
  } else {
    o->landing_pending = 1;
    o->frame_request = target;
    o->frame_request_priority = 0;
    // Only a landing with negative hit_stun counts as a bounce; StepReaction counts a positive one
    // down and leaves a negative one until a neutral frame.
    if (o->hit_stun < 0) {
      ++o->bounce_count;
      o->reaction_latch = 1;
      SpawnCommon(o, 4, 0, 0xC0, 0x1040);
      ScreenShakeFrames = 12;
      FreeFlaggedChildren(o);
    }
  }
  o->frames_in_reaction = 0;
  o->landed = 0;
  if (o->facing != o->draw_facing) o->facing_changed = 1;
  return 1;
}

// Runs before the hit freeze test of StepCharacter, so these timers keep counting during a freeze.
// The marks entered and pattern_set are cleared here ahead of the passes, which may set them anew.
void CountDownTimers(BattleObject* o) {
  if (o->special_word != 0 && o->special_word != kSpecialWordHeld) --o->special_word;
  for (uint16_t& c : o->special_countdowns) {
    if (c != 0) --c;
  }
  if (CurrentStance(o) == kStanceAirborne) ++o->air_frames;
  if (o->dizzy_timer > 0) --o->dizzy_timer;
  // The colour flash and the status colour last while their timers run: without counting
  // them down a hit or an activation left the character lit (or burning) for good.
  if (o->flash_timer != 0) --o->flash_timer;
  if (o->status_timer > 0) --o->status_timer;
  o->entered = 0;
  o->pattern_set = 0;
}

// Steps 13 and on need a knock-down to be over before the character takes control again.
void StepKnockdown(BattleObject* o) {
  if (o->knockdown_counter == 0 || o->knockdown_counter == kKnockdownIdle) return;
  // From 1 the counter climbs to 61 in sixty ticks. It then waits there for a grounded frame that
  // is neutral or cancellable, which sets it back to 0.
  if (o->knockdown_counter <= kKnockdownLimit) {
    ++o->knockdown_counter;
    return;
  }
  const VdxState* s = CurrentFrameState(o);
  if (s && (s->neutral == 1 || IsCancellable(s)) && s->stance != kStanceAirborne) {
    o->control_lock = 1;
    o->landed = 0;
    o->special_move = 0;
    o->knockdown_counter = 0;
  }
}

// In the air the answer is no. On the ground a neutral frame lets any request turn the character;
// otherwise the request must be a normal attack of strength 0 or one of the two jumps, or the
// frame must have cancel_normal 2.
bool TurnAllowedFor(const BattleObject* o, uint32_t request) {
  const VdxState* s = CurrentFrameState(o);
  if (!s || s->stance == kStanceAirborne) return false;
  if (s->neutral == 1) return true;
  const VdxPattern* p = PatternOf(o, request);
  if (p && p->normal_attack != 0 && p->strength == 0) return true;
  if (request == kPatternJumpFirst || request == kPatternJumpHigh) return true;
  return s->cancel_normal == 2;
}

}  // namespace


void ResetRequestLoopLog() { LoopTold.fill(0); }

void StepCharacter(BattleObject* o) {
  if (!o) return;
  o->stepped_this_frame = 0;
  o->previous_stance = CurrentStance(o);
  if (BattlePaused != 0) return;
  for (uint8_t& t : o->strike_invulnerable) {
    if (t != 0) --t;
  }
  if (o->throw_invulnerable != 0) --o->throw_invulnerable;
  o->thrown_frames = o->thrown ? static_cast<uint16_t>(o->thrown_frames + 1) : uint16_t{0};
  StepGaugeModeClock(o);
  if (o->chara_record && o->chara_record->commands) InputStep(o->chara_record, (o->buttons & 0xF) != 0);
  if (!IsCharaRunning(o)) return;
  CharaGaugeSteps(o);
  CountDownTimers(o);
  StepChainPenalty(o);
  // The else keeps the latch alive for a whole tick: set to 1 it becomes 2 on this step and 0 on
  // the next.
  if (o->two_step_latch == 1) o->two_step_latch = 2;
  else if (o->two_step_latch == 2) o->two_step_latch = 0;
  // A freeze of 6 stops the object for five ticks; the sixth brings it to 0 and goes on at once. A
  // freeze_pass lets one tick through while the freeze still counts. On the other freeze ticks a
  // landing is dropped.
  if (o->hit_freeze != 0) {
    --o->hit_freeze;
    if (o->freeze_pass > 0) {
      --o->freeze_pass;
    } else {
      o->landed = 0;
      if (o->hit_freeze != 0) return;
    }
  }
  if (o->thrown) return;
  StepKnockdown(o);
  ++o->frames_in_pattern;
  o->stepped_this_frame = 1;
  // Both calls may store a request, so they run ahead of the passes, which apply it in this same
  // tick.
  TurnAround(o);
  WallBounceStep(o);
  const bool shield_ended = ShieldStep(o) == 1;
  // Applying a request can store another, so passes repeat until none is left or kMaxRequestPasses
  // is reached. A pass that changed something skips AdvanceFrame, so a frame just entered is not
  // shortened by a tick.
  for (int pass = 0;; ++pass) {
    if (pass == kMaxRequestPasses) {
      LogEndlessRequests(o);
      break;
    }
    o->previous_stance = CurrentStance(o);
    // Comes before the request is applied, so an attack started from neutral is recorded in an
    // empty history.
    if (IsNeutral(o)) ClearCancelHistory(o);
    bool changed = false;
    // A pending reaction holds the whole request step, its neutral reset included: a hit on
    // a character in a neutral frame keeps the vector it was just given (and with it the
    // push-back at the wall) until the reaction starts below.
    if (o->pending_reaction.kind == -1) {
      if (HasRequest(o)) {
        ApplyPatternRequest(o);
        changed = true;
      } else if (HasFrameRequest(o)) {
        o->frame = o->frame_request;
        o->ticks = 0;
        EnterFrame(o);
        ClearFrameRequest(o);
        changed = true;
      }
      NeutralReset(o);
      o->landing_pending = 0;
      const uint8_t stance = CurrentStance(o);
      if (stance == kStanceStanding || stance == kStanceCrouching) {
        o->special_move = 0;
        o->air_frames = 0;
      }
      if (o->pattern == kPatternStand || o->pattern == kPatternCrouch) {
        o->landing_reaction_marker = 0;
        TurnAround(o);
      }
    }
    if (Landing(o)) changed = true;
    if (StepReaction(o) == 1) changed = true;
    if (!FrameHoldCheck(o) && !changed) {
      if (!shield_ended) ++o->ticks;
      o->pattern_ended = 0;
      AdvanceFrame(o);
    }
    if (o->pattern_ended && RunEndOfPatternKills(o)) break;
    if (!HasRequest(o) && !HasFrameRequest(o)) break;
  }
  // Counts the ticks in a row on which the team's active member is not neutral; the modulo keeps
  // the index inside the team array.
  if (IsCharaRunning(o) && IsActiveMember(o)) {
    uint32_t& counter = BattleTeams[o->team % kBattleTeamCount].neutral_counter;
    counter = IsNeutral(o) ? 0 : counter + 1;
  }
}

void ApplyPatternRequest(BattleObject* o) {
  if (!o) return;
  if (o->freeze_on_change) {
    o->hit_freeze = kChangeFreeze;
    o->freeze_on_change = 0;
  }
  const uint32_t previous = o->pattern;
  const VdxState* previous_state = CurrentFrameState(o);
  const uint8_t previous_ended = o->pattern_ended;
  const uint8_t cancel_marker = o->shield_state;
  o->pattern = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(o->pattern_request)));
  o->frame = 0;
  SetPattern(o);
  BattleChara* chara = o->chara_record;
  if (chara) chara->cancel_history.previous_neutral = previous_state ? previous_state->neutral : 0;
  const int recorded = RecordCancelHistory(o);
  const BattleTypeParam* type = GetBattleTypeParam(o->type_index);
  const VdxPattern* now_p = PatternOf(o, o->pattern);
  const VdxPattern* before_p = PatternOf(o, previous);
  // Applies when one normal attack is cancelled into another. Strength 0 into strength 0 costs the
  // small penalty, and strength 2 into 1 the large one with a notice; 1 into 2, or 1 into 1, costs
  // nothing.
  if ((recorded == 1 || recorded == 2) && type && type->ReverseBeat != 0 && previous_state &&
      previous_state->neutral != 1 && IsCancellable(previous_state) && now_p && before_p && now_p->normal_attack != 0 &&
      before_p->normal_attack != 0) {
    if (now_p->strength == 0 && before_p->strength == 0) {
      AddChainPenalty(o, 150, 8);
    } else if (now_p->strength < before_p->strength) {
      AddChainPenalty(o, 4100, 60);
      ShowNotice(o->team, kNoticeReverseBeat);
    }
  }
  // Standing or crouching on the wrong side becomes the turn pattern of that stance. The stored
  // direction is relative to the facing, so it is mirrored along with the turn.
  if (o->facing != o->draw_facing && (o->pattern == kPatternStand || o->pattern == kPatternCrouch) && IsNeutral(o)) {
    const uint8_t stance = CurrentStance(o);
    if (stance == kStanceStanding || stance == kStanceCrouching) {
      o->pattern = stance == kStanceStanding ? kPatternTurnStand : kPatternTurnCrouch;
      o->facing = o->draw_facing;
      MirrorDirection(o);
      SetPattern(o);
    }
  }
  if (o->pattern >= kPatternJumpFirst && o->pattern <= kPatternJumpHigh) o->special_move = kJumpMarker;
  if (o->hit_stun == 0) {
    // Leaving a shield before its pattern has ended, for a frame without condition 51, costs a
    // penalty that depends on the shield state; otherwise the state is cleared.
    if (!FrameHasCondition51(o) && cancel_marker != 0 && !previous_ended) {
      AddChainPenalty(o, cancel_marker == 1 ? 5460 : 7280, 90);
    } else {
      o->shield_state = 0;
    }
  }
  if (o->kind == kObjectKindChara && o->facing != o->draw_facing) {
    // Back and forward swap with the facing, so the jump keeps its direction across the stage:
    // with the facing flipped, pattern 38 becomes 40.
    if (o->pattern == kPatternAirJumpBack || o->pattern == kPatternAirJumpForward) {
      o->pattern = o->pattern == kPatternAirJumpBack ? kPatternAirJumpForward : kPatternAirJumpBack;
      o->facing = o->draw_facing;
      MirrorDirection(o);
      SetPattern(o);
    } else if (o->pattern == kPatternAirJumpUp) {
      o->facing = o->draw_facing;
    }
  }
  // Each frame entry runs its effect list once: the skipped reaction's last frame is entered.
  if (!SkipInstantFrames(o)) EnterFrame(o);
}

// Compares the facing in use with the wanted one in draw_facing. A character that is not idle
// turns only together with a stored request; an idle one asks for a turn pattern and enters it on
// the spot. The result is 0 only when an idle character on the wrong side still has its landing
// marker.
int TurnAround(BattleObject* o) {
  if (!o || o->facing == o->draw_facing) return 1;
  const bool idle = o->pattern == kPatternStand || o->pattern == kPatternCrouch;
  if (!idle) {
    if (!HasRequest(o)) {
      if (o->pattern == kPatternWalkForward) RequestPattern(o, kPatternWalkBack, kTurnPriority, 0);
      return 1;
    }
    if (!TurnAllowedFor(o, o->pattern_request)) return 1;
    o->facing = o->draw_facing;
    MirrorDirection(o);
    if (o->pattern_request == kPatternJumpFirst) o->pattern_request = kPatternJumpHigh;
    else if (o->pattern_request == kPatternJumpHigh) o->pattern_request = kPatternJumpFirst;
    return 1;
  }
  if (o->landing_reaction_marker) return 0;
  const VdxState* s = CurrentFrameState(o);
  if (!s || s->stance == kStanceAirborne) return 1;
  if (s->neutral == 1) {
    const uint32_t turn = s->stance == kStanceCrouching ? kPatternTurnCrouch : kPatternTurnStand;
    if (o->pattern != turn) RequestPattern(o, turn, kTurnPriority, 0);
  } else if (!HasRequest(o)) {
    return 1;
  }
  if (!HasRequest(o)) return 1;
  // The stored request is entered directly and not through ApplyPatternRequest, so nothing goes
  // into the cancel history and no chain penalty is added.
  o->facing = o->draw_facing;
  o->pattern = o->pattern_request;
  ClearFrameRequest(o);
  o->frame = 0;
  o->ticks = 0;
  EnterFrame(o);
  MirrorDirection(o);
  // After a landing or during hit stun the request stays stored, and the passes apply it again.
  if (!o->landed && o->hit_stun == 0) {
    o->pattern_request = kNoRequest;
    o->pattern_request_priority = static_cast<int16_t>(kNoRequest);
  }
  return 1;
}

// A pending reaction replaces the current one and starts at frame 0 with first_frame set. The
// result is 1 when a change of pattern is under way, which makes StepCharacter skip the frame
// advance. r.frame counts calls, and a tick of several passes calls more than once.
int StepReaction(BattleObject* o) {
  if (!o) return 0;
  CurrentReaction& r = o->current_reaction;
  if (o->pending_reaction.kind != -1) {
    const PendingReaction& p = o->pending_reaction;
    r.kind = p.kind;
    r.duration = p.duration;
    r.pattern = p.pattern;
    r.params = p.params;
    r.frame = 0;
    r.first_frame = 1;
    o->pending_reaction = PendingReaction{};
  }
  int result = 0;
  switch (r.kind) {
    case kReactionStop:
      o->pending_vx_add = o->pending_vy_add = 0;
      o->pending_ax = o->pending_ay = 0;
      o->reaction_marker = 0;
      o->bounce_marker = 0;
      o->reaction_timers = {1, 1};
      ClearPendingReaction(o);
      break;
    case kReactionStun:
    case kReactionStunAlt:
      // Returns before first_frame is cleared, so the stored request is applied first and this
      // case starts over on the next pass.
      if (r.first_frame && HasRequest(o)) return 1;
      ++o->frames_in_reaction;
      if (o->bounce_count > 2) o->bounce_count = 240;
      // A positive stun runs out at 1, so a stun of 10 ends on the ninth call. A negative one is
      // not counted and lasts until the object is in a neutral frame.
      if (o->hit_stun > 0) {
        --o->hit_stun;
        if (o->hit_stun <= 1) {
          EndReaction(o);
          o->reaction_timers[0] = 8;
          result = 1;
        }
      } else if (IsNeutral(o)) {
        o->reaction_vector = kNoReactionVector;
        o->hit_stun = 0;
      }
      if (o->hit_stun == 0) {
        o->reaction_marker = 0;
        ClearPendingReaction(o);
      }
      break;
    case kReactionStagger:
      if (r.first_frame) {
        // Pattern 1 is the crumple, which goes over into the alternative stun after the stagger
        // time with its duration kept; the others use a start and an end pattern, 280 and 281 or,
        // for 2, 282 and 283.
        if (r.pattern == 1) {
          o->frames_in_reaction = 0;
          o->bounce_count = 0;
          o->freeze_pass = 1;
          PlayReactionEffect(o, kWallBounceEffect);
          RequestPattern(o, kPatternCrumple, kEndReactionPriority, 0);
        } else {
          RequestPattern(o, r.pattern == 2 ? kPatternStaggerAlt : kPatternStagger, 0, 0);
          o->hit_stun = 0;
          o->frames_in_reaction = 0;
          o->guard_hold_timer = kStaggerFrames;
        }
        result = 1;
      } else if (r.frame >= kStaggerFrames) {
        if (r.pattern == 1) {
          PendingReaction next;
          next.kind = kReactionStunAlt;
          next.duration = r.duration;
          SetPendingReaction(o, next);
        } else {
          ForceRequest(o, r.pattern == 2 ? kPatternStaggerAltEnd : kPatternStaggerEnd, 0);
          ClearPendingReaction(o);
        }
        result = 1;
      }
      break;
    case kReactionShortStagger:
      if (r.first_frame) {
        RequestPattern(o, kPatternStagger, 0, 0);
        o->hit_stun = 0;
        PlayReactionEffect(o, kWallBounceEffect);
        o->reaction_timers[1] = 23;
        result = 1;
      } else if (r.frame >= kShortStaggerFrames) {
        EndReaction(o);
        // EndReaction may just have requested standing or crouching; forcing the pattern replaces
        // that.
        ForceRequest(o, kPatternStaggerEnd, kEndReactionPriority);
        ClearPendingReaction(o);
        result = 1;
      }
      break;
    case kReactionSystemAction:
      if (r.first_frame) {
        EndReaction(o);
        ForceRequest(o, static_cast<uint32_t>(r.pattern), kEndReactionPriority);
        if (o->chara_record) ConsumeInputHistory(&o->chara_record->input_history);
        o->request_mark = 1;
        o->reaction_timers = {2, 2};
        ShowNotice(o->team, kNoticeSystemAction);
        result = 1;
      } else if (IsNeutral(o)) {
        r.kind = -1;
      }
      break;
    default:
      break;
  }
  r.first_frame = 0;
  ++r.frame;
  return result;
}

void EndReaction(BattleObject* o) {
  if (!o) return;
  o->rotation = 0;
  o->reaction_vector = kNoReactionVector;
  o->hit_stun = 0;
  o->frames_in_reaction = 0;
  // With the landing marker the reaction finishes inside its own pattern, on the next frame,
  // instead of requesting the stand or crouch pattern.
  if (o->landing_reaction_marker == 1) {
    ++o->frame;
    o->pending_vx_add = o->pending_vy_add = 0;
    o->pending_ax = o->pending_ay = 0;
    o->ticks = 0;
    o->landing_reaction_marker = 0;
    EnterFrame(o);
    ClearPendingReaction(o);
    return;
  }
  RequestPattern(o, CurrentStance(o) == kStanceCrouching ? kPatternCrouch : kPatternStand, kEndReactionPriority, 0);
}

// A landing moves the reaction to its next level, unless the step has the ends-on-landing flag or
// the landing marker is set. A vector of two levels without either starts level 1 on the first
// landing and ends on the second, where level 2 equals the count.
void ReactionVectorStep(BattleObject* o) {
  if (!o || o->reaction_vector == kNoReactionVector || o->landing_pending != 1) return;
  o->landing_pending = 0;
  const int32_t vector = o->reaction_vector;
  if (!(GetReactionStepFlags(vector, o->reaction_level) & kReactionStepEndsOnLanding) &&
      o->landing_reaction_marker == 0) {
    ++o->reaction_level;
  }
  if (o->reaction_level < VectorLevelCount(vector)) {
    RequestPattern(o, static_cast<uint32_t>(GetReactionStepWord(vector, o->reaction_level, 0)), 0, 0);
    // A new level takes its own step of the reaction: velocities, stun and markers.
    ApplyReactionVector(o, vector, o->reaction_level, o->facing, 0, 0);
    o->frames_in_reaction = 0;
  } else {
    o->reaction_vector = kNoReactionVector;
    o->hit_stun = 0;
  }
}

// Starts reaction record n + 90 at level 0; n = 2 uses record 92. The facing is set first, since
// the sideways velocity and acceleration are multiplied by its sign: 1 for facing 0, -1 otherwise.
void ApplyReactionVector(BattleObject* o, int32_t n) {
  if (!o) return;
  const int32_t record = n + kReactionVectorBase;
  o->facing = o->draw_facing;
  VectorEntry v{};
  GetReactionVector(record, 0, &v);
  const int32_t dir = o->facing == 0 ? 1 : -1;
  o->vx = v.vx * dir;
  o->vy = v.vy;
  o->ax = static_cast<int16_t>(v.ax * dir);
  o->ay = static_cast<int16_t>(v.ay);
  o->bounce_count = 0;
  o->reaction_level = 0;
  o->hit_stun = GetReactionStepStun(record, 0);
  o->rotation = 0;
  o->reaction_vector = static_cast<uint8_t>(record);
  o->reaction_marker = 0;
  o->bounce_marker = 0;
  o->landing_reaction_marker = 0;
  const uint32_t recovery = GetReactionRecoveryTime(record);
  o->recovery_time = static_cast<uint16_t>(recovery);
  o->reaction_timers = {static_cast<int32_t>(recovery), static_cast<int32_t>(recovery)};
  o->recovery_window_mark = 1;
  if (n < 3) {
    o->recovery_time = 0;
    o->reaction_timers = {1, 2};
    o->air_move_counter = 100;
  }
  o->landed = 0;
  RequestPattern(o, static_cast<uint32_t>(GetReactionStepWord(record, 0, 0)), kReactionVectorPriority, 1);
  SpawnCommon(o, 172, n >= 3 ? -32 : 0, 0x40, 0x1000);
}

void WallBounceStep(BattleObject* o) {
  if (!o) return;
  const uint32_t flags = GetReactionStepFlags(o->reaction_vector, o->reaction_level);
  const bool into_wall = (o->wall_contact == 1 && o->vx > 0) || (o->wall_contact == 2 && o->vx < 0);
  if (o->hit_stun != 0 && into_wall && (flags & kReactionStepSlideDust)) {
    o->bounce_marker = 1;
    o->hit_flags = {1, 1};
    ScreenShakeFrames = 15;
    BattleObject* frozen = o;
    if (o->kind >= kObjectKindOwnedFirst && o->parent && o->parent->team == o->team &&
        (o->object_flags & kObjectFlagFreezeToParent)) {
      frozen = o->parent;
    }
    frozen->hit_freeze = kWallBounceFreeze;
    ++o->bounce_count;
    ++o->reaction_level;
    o->facing = o->vx >= 0 ? 0 : 1;
    o->freeze_pass = 1;
    PlayReactionEffect(o, kWallBounceEffect);
    if (!HasRequest(o)) RequestPattern(o, kPatternWallBounce, 0, 0);
    SpawnCommon(o, 67, -64, 0x40, 0x1000);
    ParticleBlock block{};
    block[0] = o->x;
    block[1] = o->y - 128 * 128;
    SpawnParticleEffect(block, 100, o->facing, o);
    return;
  }
  // Dust rises on every sixth reaction frame while the object slides no more than 64 pixels up. A
  // bounce has returned above, so it adds no sliding dust on its own tick.
  if (o->reaction_level < 5 && (flags & kReactionStepSlideDust) && o->hit_freeze == 0 && o->y >= -64 * 128 &&
      o->frames_in_reaction % 6 == 0 && CurrentStance(o) != kStanceAirborne) {
    SpawnCommon(o, 18, 0, 0, 0);
  }
  // landed is still set here because Landing takes it back later in the same tick.
  if (o->landed && (flags & kReactionStepLandingDust)) SpawnCommon(o, 50, 0, 0, 0);
}

// The stored reaction stays when the new one is neither longer nor higher in kind. Against a
// stored kind 5 of 20 frames, kind 5 of 15 is dropped and kind 7 of 15 replaces it. A negative
// duration gets in regardless and keeps the stored 20.
void SetPendingReaction(BattleObject* o, const PendingReaction& r) {
  if (!o) return;
  PendingReaction& stored = o->pending_reaction;
  if (r.duration >= 0 && r.duration <= stored.duration && r.kind <= stored.kind) return;
  stored.kind = r.kind;
  stored.pattern = r.pattern;
  stored.params = r.params;
  if (r.duration >= 0) stored.duration = r.duration;
}

void SetPendingReaction(BattleObject* o, int32_t kind, int32_t pattern) {
  PendingReaction r;
  r.kind = kind;
  r.duration = -1;
  r.pattern = pattern;
  SetPendingReaction(o, r);
}

// Kind 0 is not the same as the empty -1: the request step stays held until StepReaction has
// copied the 0 over the current reaction, which ends it because no case matches.
void ClearPendingReaction(BattleObject* o) {
  if (!o) return;
  o->pending_reaction.kind = 0;
  o->pending_reaction.duration = 0;
  o->pending_reaction.pattern = 0;
  o->pending_reaction.params = {};
}

// Patterns 1 to 9 set a bit in basic and return 1; otherwise a pending bit goes into extended and
// returns 2. A pending 37 sets bit 5 of word 1. The pending value is used up either way.
int RecordCancelHistory(BattleObject* o) {
  if (!o || !o->chara_record) return 0;
  CancelHistory& h = o->chara_record->cancel_history;
  int result = 0;
  if (o->pattern >= 1 && o->pattern <= 9) {
    h.basic |= 1u << o->pattern;
    ++h.use_counter;
    result = 1;
  } else if (h.pending >= 0) {
    const uint32_t bit = static_cast<uint32_t>(h.pending);
    if (bit < h.extended.size() * 32) h.extended[bit / 32] |= 1u << (bit % 32);
    result = 2;
  }
  h.pending = -1;
  return result;
}

// Leaves pending alone, so a bit waiting for the next request outlives the clearing that
// StepCharacter does just before applying it.
void ClearCancelHistory(BattleObject* o) {
  if (!o || !o->chara_record) return;
  CancelHistory& h = o->chara_record->cancel_history;
  h.basic = 0;
  h.extended = {};
  h.use_counter = 0;
  h.previous_neutral = 0;
}

void MarkCancelHistory(BattleObject* o, int32_t bit) {
  if (!o || !o->chara_record || bit < 1 || bit > 9) return;
  o->chara_record->cancel_history.basic |= 1u << bit;
}

// Looks only in extended; the bits of patterns 1 to 9 recorded in basic are not seen here.
int TestCancelHistory(const BattleObject* o, uint32_t pattern) {
  if (!o || !o->chara_record) return 0;
  const CancelHistory& h = o->chara_record->cancel_history;
  if (pattern >= h.extended.size() * 32) return 0;
  return (h.extended[pattern / 32] >> (pattern % 32)) & 1u;
}

bool HasPattern(const BattleObject* o, uint32_t pattern) { return o && PatternOf(o, pattern) != nullptr; }

int FrameHasCondition51(const BattleObject* o) {
  const VdxFrame* f = o ? o->frame_record : nullptr;
  if (!f || !f->conditions) return 0;
  for (uint32_t i = 0; i < f->condition_count; ++i) {
    if (f->conditions[i] && f->conditions[i]->type == 51) return 1;
  }
  return 0;
}

// A frame with condition 51 stands still, neither counting ticks nor advancing. A freeze or a
// velocity still to be applied lifts the hold, so the frame goes on.
int FrameHoldCheck(const BattleObject* o) {
  if (!o || o->hit_freeze != 0 || o->pending_vx_add != 0 || o->pending_vy_add != 0 || o->pending_ax != 0 ||
      o->pending_ay != 0) {
    return 0;
  }
  return FrameHasCondition51(o);
}
