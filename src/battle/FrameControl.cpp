// The frame engine shared by characters and effect objects: switching pattern, entering and
// advancing frames, the prioritised pattern requests and the dispatcher of a frame's EF list.
// The character step and the movement step are still stand-ins here.
#include "battle/FrameControl.h"

#include <array>
#include <cstdio>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCommands.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/CharaDataSet.h"
#include "battle/BattleParticles.h"
#include "battle/EffectObjects.h"
#include "battle/FrameEffects.h"
#include "battle/SystemEffects.h"
#include "shell/RandomStreams.h"

namespace {

// Moves an object through the frames of its pattern and applies what each frame carries.
// AdvanceFrame ends a frame once its ticks reach the duration; a next-frame or jump end goes to
// EnterFrame, which resolves the record pointers, loads counters and states, applies movement and
// finally runs the effect list. That list can enter another frame of the same object, so entries
// may nest. A pattern's end and RequestPattern merely record a request, while SetPattern resets
// the per-pattern state for the pattern and frame numbers already stored in the object and clears
// the request.
constexpr int32_t kReactionKindInstant = 5;
constexpr uint32_t kContinuousEffectType = 10002;
constexpr uint32_t kIntroPattern = 50;

// A frame effect may enter another frame of the same object, whose list runs inside the
// entry; a data loop of such items would recurse without end, so deeper entries leave their
// lists pending.
constexpr int kMaxEffectNesting = 32;
// Current depth of RunFrameEffects calls, shared by all objects; every increment there is paired
// with a decrement after the loop.
int EffectNesting = 0;

const CVdxData* DataOf(const BattleObject* object) {
  return object->data_set ? object->data_set->vdx : nullptr;
}

const VdxState* StateOf(const VdxFrame* frame) { return frame ? frame->state : nullptr; }

// The jump target of an end, relative to `base` when the flag says so.
uint32_t Target(int16_t target, bool relative, uint32_t base) {
  // The cast through int32_t sign-extends the target, so a relative jump can go backwards by
  // unsigned wraparound: base 5 with target -2 gives 3. A negative absolute target becomes a huge
  // number, which the range check in EnterFrame catches.
  return relative ? base + static_cast<uint32_t>(static_cast<int32_t>(target))
                  : static_cast<uint32_t>(static_cast<int32_t>(target));
}

uint32_t LoopTarget(const BattleObject* object, const VdxFrameAnim& anim) {
  // The exit is taken only when the flag is set and the counter is at 0; without the flag the jump
  // repeats regardless of the counter. Both targets are relative to the object's current frame, so
  // this must be called before that number changes.
  if ((anim.end_flags & kEndFlagLoopExit) && object->loop_counter == 0) {
    return Target(anim.loop_exit_target, anim.end_flags & kEndFlagExitRelative, object->frame);
  }
  return Target(anim.jump_target, anim.end_flags & kEndFlagJumpRelative, object->frame);
}

// Types that share a handler are told apart by the handler itself, which receives the whole item.
// Unlisted types are ignored, among them the continuous type, which RunContinuousEffects picks
// out.
void DispatchFrameEffect(BattleObject* object, const VdxEffect* item) {
  switch (item->type) {
    case 1:
    case 101:
    case 1000:
      SpawnEffectFromFrame(object, item);
      break;
    case 2:
    case 3:
    case 7:
      SpawnFrameParticle(object, item);
      break;
    case 4:
      ThrowControl(object, item);
      break;
    case 5:
      HeldDamage(item, object);
      break;
    case 6:
      SystemEffect(item, object);
      break;
    case 8:
    case 108:
      SpawnEffectFromFrame(object, item);
      break;
    case 9:
      PlaySoundEffect(item, object);
      break;
    case 11:
    case 111:
      ScatterSpawn(object, item);
      break;
    case 14:
      ThrowControlEx(object, item);
      break;
    case 30:
      SetBehaviourParams(item, object);
      break;
    default:
      break;
  }
}

// A chain of "next frame" ends longer than the pattern must loop; told once per pattern.
void LogEndlessFrameChain(const BattleObject* object) {
  // A ring of the last 64 patterns told: the 65th overwrites the oldest, which could then be told
  // again.
  static std::array<const VdxPattern*, 64> told{};
  static size_t next = 0;
  for (const VdxPattern* p : told) {
    if (p == object->pattern_record) return;
  }
  told[next] = object->pattern_record;
  next = (next + 1) % told.size();
  std::fprintf(stderr, "battle data: pattern %u of data set %u loops through frames without end\n",
               object->pattern, static_cast<unsigned>(object->data_source));
}

}  // namespace

// Gives 0 for a valid position, -1 when the pattern is absent or has no frames, and -2 when only
// the frame number is out of range.
int CheckPatternFrame(const BattleObject* object) {
  const VdxPattern* pattern = GetVdxPattern(DataOf(object), object->pattern);
  if (!pattern) return -1;
  uint32_t count = GetVdxFrameCount(pattern);
  if (count == 0) return -1;
  return object->frame < count ? 0 : -2;
}

// The cached records must be renewed whenever pattern or frame changes, since the rest of the
// engine reads them instead of looking the numbers up. image_record points inside the frame
// record, so it is null exactly when that is.
void ResolveFramePointers(BattleObject* object) {
  const CVdxData* data = DataOf(object);
  object->pattern_record = GetVdxPattern(data, object->pattern);
  object->frame_record = GetVdxFrame(data, object->pattern, object->frame);
  object->image_record = object->frame_record ? &object->frame_record->anim : nullptr;
}

int32_t FrameImageNumber(const BattleObject* object, uint32_t pattern, uint32_t frame) {
  const VdxFrame* f = GetVdxFrame(DataOf(object), pattern, frame);
  return f ? f->anim.graphic_number : 0;
}

// Looks ahead to the image that follows, without changing the position. At a pattern's end a
// character looks at frame 0 of the target pattern, other objects at frame 0 of pattern 0; any
// other end type gives 0.
void NextFrameImage(BattleObject* object) {
  const VdxFrame* frame = object->frame_record;
  if (!frame) {
    object->next_image = 0;
    return;
  }
  const VdxFrameAnim& anim = frame->anim;
  switch (anim.end_type) {
    case kEndNextFrame:
      object->next_image = FrameImageNumber(object, object->pattern, object->frame + 1);
      break;
    case kEndJump:
      object->next_image = FrameImageNumber(object, object->pattern, LoopTarget(object, anim));
      break;
    case kEndOfPattern:
      if (object->kind == kObjectKindChara) {
        uint32_t next = Target(anim.jump_target, anim.end_flags & kEndFlagJumpRelative, object->pattern);
        object->next_image = FrameImageNumber(object, next, 0);
      } else {
        object->next_image = FrameImageNumber(object, 0, 0);
      }
      break;
    default:
      object->next_image = 0;
      break;
  }
}

// Attack data counts only while the frame has at least one non-null attack box; a frame with data
// but empty box slots yields null.
const VdxAttack* CurrentAttackData(const BattleObject* object) {
  const VdxFrame* frame = object->frame_record;
  if (!frame || !frame->attack) return nullptr;
  for (uint32_t i = 0; i < frame->attack_box_count; ++i) {
    if (frame->attack_boxes && frame->attack_boxes[i]) return frame->attack;
  }
  return nullptr;
}

// The caller stores pattern and frame first; this validates them, falling back to pattern 0, frame
// 0. It does not enter the frame, so movement and effects wait for EnterFrame.
void SetPattern(BattleObject* object) {
  object->ticks = 0;
  object->pattern_request = kNoRequest;
  object->pattern_request_priority = static_cast<int16_t>(kNoRequest);
  object->frame_request = kNoRequest;
  object->frame_request_priority = static_cast<int16_t>(kNoRequest);
  // The value 2 marks a fresh pattern. EnterFrame writes 1 only over other values, so the mark
  // survives the first entry.
  object->entered = 2;
  object->effects_pending = 2;
  object->after_image_set = 0;
  object->trail_set = 0;
  object->contact_word = 0;
  object->contact_word2 = 0;
  object->attack_state = 0;
  object->frames_in_pattern = 0;
  object->counter_hit_state = 0;
  object->contact_count = 0;
  object->counter_mark = 0;
  object->jump_cancel_used = 0;
  // The marker is kept while hit_stun is nonzero, so a pattern change within a reaction does not
  // lose it.
  if (object->hit_stun == 0) object->reaction_marker = 0;
  if (object->kind == kObjectKindChara && object->input_consumed && object->chara_record) {
    object->input_consumed = 0;
    ConsumeInputHistory(&object->chara_record->input_history);
  }
  if (CheckPatternFrame(object) != 0) {
    object->pattern = 0;
    object->frame = 0;
  }
  ResolveFramePointers(object);
  object->landed = 0;
  object->pattern_set = 1;
  // The intro pattern ends the intro when anything else follows it (a skipped intro too).
  if (object->kind == kObjectKindChara && object->intro_done == 0 && object->pattern != kIntroPattern) {
    object->intro_done = 1;
  }
  FreeFlaggedChildren(object);
}

int EnterFrame(BattleObject* object) {
  if (CheckPatternFrame(object) != 0) {
    object->pattern = 0;
    object->frame = 0;
  }
  // Read before the pointers are resolved, because afterwards the frame being left is no longer
  // reachable. The air move counter restarts only on a change from a non-airborne frame to an
  // airborne one.
  const VdxState* previous = StateOf(object->frame_record);
  ResolveFramePointers(object);
  const VdxFrame* frame = object->frame_record;
  const VdxState* state = StateOf(frame);
  bool was_airborne = previous && previous->stance == kStanceAirborne;
  if (state && state->stance == kStanceAirborne && !was_airborne) object->air_move_counter = 0;
  if (frame && frame->anim.priority_mode != 0) ApplyPriorityMode(object);
  // Entering a frame ends any wait at a pattern's end.
  object->pattern_ended = 0;
  if (object->entered != 2) object->entered = 1;
  if (object->effects_pending != 2) object->effects_pending = 1;
  // A count of 0 leaves the running counter alone, so frames inside a loop do not disturb it. Only
  // the low byte is loaded: 0x103 gives 3.
  if (frame && frame->anim.loop_count != 0) {
    object->loop_counter = static_cast<uint8_t>(frame->anim.loop_count & 0xFF);
  }
  // A frame with attack_state 0 carries on the previous attack; a nonzero one starts anew and
  // clears state_word.
  if (state && state->attack_state != 0) {
    object->attack_state = state->attack_state;
    object->state_word = 0;
  }
  // Must follow the loading of the loop counter, which LoopTarget reads.
  NextFrameImage(object);
  if (state) {
    switch (state->counter_hit) {
      case 1: object->counter_hit_state = 1; break;
      case 2: object->counter_hit_state = 2; break;
      case 3: object->counter_hit_state = 0; break;
      default: break;
    }
    if (state->neutral == 1) {
      // Only a negative hit_stun is closed here, and only while the latch is not 1; a reaction
      // with a positive value runs on through a neutral frame.
      if (object->hit_stun < 0 && object->reaction_latch != 1) {
        object->hit_stun = 0;
        object->reaction_level = 0;
        object->reaction_vector = kNoReactionVector;
        object->frames_in_reaction = 0;
        object->hits_taken = 0;
        object->reaction_timers = {8, 1};
      }
      object->landing_reaction_marker = 0;
    }
  }
  ApplyFrameMovement(object);
  // Stays last: an effect may enter another frame, after which the local frame and state no longer
  // describe the object.
  RunFrameEffects(object);
  return 1;
}

// Returns -1 while the frame still has time or there is none, and 1 once the duration is reached.
// With duration 3, ticks 0 to 2 stay and 3 ends the frame.
int AdvanceFrame(BattleObject* object) {
  const VdxFrame* frame = object->frame_record;
  if (!frame) return -1;
  const VdxFrameAnim& anim = frame->anim;
  if (object->ticks < anim.duration) return -1;
  switch (anim.end_type) {
    case kEndNextFrame:
      object->frame += 1;
      object->ticks = 0;
      EnterFrame(object);
      break;
    case kEndJump:
      // Counted down before the target is chosen. With the exit flag and a counter of 3, the end
      // jumps back at 2 and 1 and leaves at 0, so the loop body plays three times. The counter
      // stops at 0 instead of wrapping.
      if (object->loop_counter != 0) --object->loop_counter;
      object->ticks = 0;
      object->frame = LoopTarget(object, anim);
      EnterFrame(object);
      break;
    case kEndOfPattern:
      // Ticks are held at the duration so the last frame stays finished until the requested
      // pattern is set. The stored request priority is not changed.
      object->ticks = anim.duration;
      object->pattern_ended = 1;
      object->pattern_request = static_cast<uint16_t>(
          Target(anim.jump_target, anim.end_flags & kEndFlagJumpRelative, object->pattern));
      break;
    default:
      break;
  }
  return 1;
}

void SetFrame(BattleObject* object, uint32_t frame) {
  object->frame = frame;
  object->ticks = 0;
  EnterFrame(object);
}

// Returns 1 when the request is taken. It must strictly beat the pending one: against priority 5,
// another 5 is refused and 6 replaces it. With nothing pending the bar is -1, so 0 passes and
// negative priorities fail.
int RequestPattern(BattleObject* object, uint32_t pattern, int16_t priority, int allow_same) {
  if (pattern == object->pattern && allow_same != 1) return 0;
  int16_t stored = object->pattern_request == kNoRequest ? int16_t{-1} : object->pattern_request_priority;
  if (priority <= stored) return 0;
  object->pattern_request = static_cast<uint16_t>(pattern);
  object->pattern_request_priority = priority;
  object->request_consumed = 0;
  return 1;
}

// For an instant reaction on a non-airborne frame, runs through the next-frame chain at once,
// stopping on the first frame with another kind of end. Each frame passed is still entered, so its
// movement and effects apply.
int SkipInstantFrames(BattleObject* object) {
  const VdxState* state = StateOf(object->frame_record);
  if (object->current_reaction.kind != kReactionKindInstant) return 0;
  if (state && state->stance == kStanceAirborne) return 0;
  EnterFrame(object);
  uint32_t steps = GetVdxFrameCount(object->pattern_record);
  for (uint32_t i = 0;; ++i) {
    const VdxFrame* frame = object->frame_record;
    if (!frame || frame->anim.end_type != kEndNextFrame) return 1;
    // Bounds the walk by the frame count: a pattern of 4 frames allows 4 advances before the chain
    // is reported and left.
    if (i >= steps) {
      LogEndlessFrameChain(object);
      return 1;
    }
    object->frame += 1;
    object->ticks = 0;
    EnterFrame(object);
  }
}

void RunFrameEffects(BattleObject* object) {
  // These early returns leave effects_pending set, so a list held up by a pause can still run on a
  // later call.
  if (object->effects_pending == 0 || BattlePaused != 0 || object->kind == kObjectKindAfterImage ||
      object->thrown != 0) {
    return;
  }
  if (EffectNesting >= kMaxEffectNesting) return;
  ++EffectNesting;
  object->list_sound_played = 0;
  for (uint32_t i = 0;; ++i) {
    // Fetched anew for each item because the previous one may have entered another frame; the
    // index then continues in that frame's list.
    const VdxFrame* frame = object->frame_record;
    if (!frame || !frame->effects || i >= frame->effect_count) break;
    const VdxEffect* item = frame->effects[i];
    if (item) DispatchFrameEffect(object, item);
  }
  object->effects_pending = 0;
  --EffectNesting;
}

// Does not look at effects_pending, so matching items run on every call, not just once per entry.
void RunContinuousEffects(BattleObject* object) {
  for (uint32_t i = 0;; ++i) {
    const VdxFrame* frame = object->frame_record;
    if (!frame || !frame->effects || i >= frame->effect_count) break;
    const VdxEffect* item = frame->effects[i];
    if (item && item->type == kContinuousEffectType) RunParticleDataItem(object, item);
  }
}

int32_t RandomPick(int32_t use_stream2, int32_t n) {
  // Returns before drawing, so an empty choice does not advance the random stream.
  if (n < 1) return 0;
  int32_t draw = use_stream2 ? RandNextStream(2) : RandNext();
  return draw % n;
}

BattleObject* GetRootOwner(BattleObject* object) {
  // Climbs a single step: the owner is returned even if it has an owner itself. Null gives null.
  if (object && object->kind >= kObjectKindOwnedFirst && object->owner) return object->owner;
  return object;
}
int CanWalkOrCrouch(const BattleObject*) { return 1; }

const VdxState* CurrentFrameState(const BattleObject* object) {
  return object && object->frame_record ? object->frame_record->state : nullptr;
}
bool IsNeutralState(const BattleObject* object) {
  const VdxState* state = CurrentFrameState(object);
  // Accepts any nonzero value, while EnterFrame closes a reaction only for exactly 1.
  return state && state->neutral != 0;
}
uint32_t StateControlFlags(const BattleObject* object) {
  const VdxState* state = CurrentFrameState(object);
  return state ? state->control_flags : 0;
}
uint8_t CurrentStance(const BattleObject* object) {
  const VdxState* state = CurrentFrameState(object);
  // Without a state record the object counts as standing.
  return state ? state->stance : kStanceStanding;
}
