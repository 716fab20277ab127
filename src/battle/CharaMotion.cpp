// Movement and push-out of battle objects, the characters' draw order and the lookups.
#include "battle/CharaMotion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattlePasses.h"
#include "battle/CharaDraw.h"
#include "battle/CharaStep.h"
#include "battle/CommandFile.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/SimMath.h"
#include "scenes/CharaList.h"

namespace {

// Moves battle objects and answers questions about who stands where. ApplyFrameMovement loads
// velocity, acceleration, limits and sine swings from the current frame into the object;
// MoveObject then advances these by one tick and hands the displacement to MoveBy, which applies
// the wall and distance limits and may push the attacker back. Positions are in 1/128 pixel, y
// grows downward and the ground is y = 0. Velocity carried out of a pattern lives on as inertia,
// kept apart from vx. The rest sets draw priorities and searches BattleCharas for opponents,
// targets and attacks.
constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kSinePixel = 128;
constexpr int32_t kNearbyAttackRange = 25600;  // 200 pixels
// The nearest searches start from these values and take only smaller distances, so they must
// exceed any distance that should be found.
constexpr int32_t kNearestStart = 1 << 24;
constexpr int32_t kNearestXYStart = 1 << 25;
constexpr uint32_t kUnblockableBit = 0x4000;
constexpr int32_t kHurtBoxFirst = 1, kHurtBoxLast = 8;
constexpr uint8_t kVectorKnockOut = 98;
constexpr uint16_t kEffectFlagOwnerTakesPush = 8;
constexpr uint16_t kEffectFlagPassesGround = 0x40;
constexpr int32_t kRotationUnitsPerTurn = 10000;

// Character draw priorities.
constexpr int16_t kFrontPriority = 128, kBackPriority = 113, kGiantBackPriority = 116;
// A step of 4 leaves room between two characters for owned objects that sit one above or one below
// their parent.
constexpr int16_t kPriorityStep = 4;
constexpr int16_t kAfterImagePriority = 112;

// Frame data gives x values for an object facing right; multiplying by this mirrors them.
int32_t Dir(const BattleObject* o) { return o->facing == 0 ? 1 : -1; }

bool IsCharacter(const BattleObject* o) { return o->kind < kObjectKindOwnedFirst && o->kind != kObjectKindAfterImage; }

bool IsKnockedOut(const BattleObject* o) { return o->ko_mark != 0; }

// The sine step of one axis: the change of the curve from phase t to t + 1, in world units.
int32_t SineStep(SineMotion& s) {
  if (s.mode != 1 || s.period == 0) return 0;
  const double p = s.period;
  const int32_t t = s.phase;
  // Both ends of the step are truncated to whole pixels before the subtraction, so rounding does
  // not build up and a full cycle brings the object back to where it began. With an exact sine,
  // amplitude 10 and period 4 give steps of +10, -10, -10 and +10 pixels.
  const int32_t next = TruncToInt32(s.amplitude * SimSin(kTwoPi * (t + 1) / p));
  const int32_t now = TruncToInt32(s.amplitude * SimSin(kTwoPi * t / p));
  s.phase = static_cast<int16_t>(t + 1 >= s.period ? 0 : t + 1);
  return (next - now) * kSinePixel;
}

void LoadSine(SineMotion& s, uint8_t mode, int16_t amplitude, uint16_t period, float factor) {
  s.mode = mode;
  s.amplitude = amplitude;
  s.period = period;
  // The factor is the share of the period at which the swing begins: period 60 and factor 0.25
  // start at phase 15.
  s.phase = factor == 0.0f ? int16_t{0} : static_cast<int16_t>(TruncToInt32(static_cast<double>(period) * factor));
}

// A carried velocity of the pattern just left becomes inertia.
void TakeInertiaSource(BattleObject* o) {
  // Waits until the object has left the pattern that stored the velocity. The decay is a tenth of
  // the total, so an inertia of 1280 loses 128 a tick and is gone after ten. Clearing the source
  // makes the transfer happen once.
  if (o->inertia_pattern != static_cast<int16_t>(o->pattern) && o->inertia_source != 0) {
    o->inertia = WrapAdd32(o->inertia, o->inertia_source);
    o->inertia_decay = static_cast<int16_t>(o->inertia / 10);
    o->inertia_source = 0;
  }
}

void ApplyCharaGravity(BattleObject* o) {
  // The latch names the pattern that asked for gravity in the next one, with 0 for none. Gravity
  // starts on the first call after the pattern has changed; the latch then takes the new pattern,
  // so later calls in it do nothing.
  if (!IsCharacter(o) || o->gravity_latch_pattern == 0 ||
      o->gravity_latch_pattern == static_cast<int16_t>(o->pattern)) {
    return;
  }
  const CommandSet* commands = o->chara_record ? o->chara_record->commands : nullptr;
  const int32_t limit = commands ? commands->gravity_max_x : kDefaultAirSpeedLimit;
  // Only speed in the facing direction is limited; backward speed passes unchanged.
  if (Dir(o) > 0 && o->vx > limit) o->vx = limit;
  if (Dir(o) < 0 && o->vx < -limit) o->vx = -limit;
  o->ay = static_cast<int16_t>(commands ? commands->gravity_add_y : kDefaultCharaGravity);
  o->ax = 0;
  o->gravity_latch_pattern = static_cast<int16_t>(o->pattern);
}

// The x limit: the velocity stops at it when it crossed it, or lies beyond it without
// acceleration; a stored limit of +1 stops the object.
void ApplyVelocityLimit(BattleObject* o, int32_t before) {
  const int32_t limit = o->vx_limit;
  if (limit == 0) return;
  // With a limit of 256, a velocity going from 300 to 250 has crossed it and is put back to 256,
  // and the acceleration ends there.
  const bool crossed = (before > limit && o->vx <= limit) || (before < limit && o->vx >= limit);
  const bool beyond = o->ax == 0 && (Dir(o) > 0 ? o->vx > limit : o->vx < limit);
  if (!crossed && !beyond) return;
  o->ax = 0;
  // The value 1 serves as the stop mark because 0 already means that there is no limit.
  o->vx = limit == 1 ? 0 : limit;
}

void MoveHeldObject(BattleObject* o, int32_t moved_x, int32_t moved_y) {
  BattleObject* held = o->held_object;
  if (!held || o->held_flag == 0) return;
  const int32_t part = o->behaviour_params[0];
  int32_t px = 0, py = 0;
  // Only an anchor whose current frame has the part can place the held object exactly; otherwise
  // it is carried along by the distance the holder really moved.
  if (o->behaviour != kBehaviourAnchor || !GetObjectPartPosition(o, part, &px, &py)) {
    held->x = WrapAdd32(held->x, moved_x);
    held->y = WrapAdd32(held->y, moved_y);
    return;
  }
  held->x = WrapMul32(px, 128);
  held->y = WrapMul32(py, 128);
  const auto rotation_word = static_cast<int16_t>(o->behaviour_params[1]);
  float angle = 0.0f;
  // A negative word leaves the held object's rotation as it is; the position has already been set.
  if (rotation_word < 0 || !GetObjectPartAngle(o, part, &angle)) return;
  // Degrees become units of 10000 a turn and the word is added as an offset: 90 degrees with a
  // word of 500 gives 3000. A sum of 10500 wraps to 500 below.
  const float turned = angle * static_cast<float>(kRotationUnitsPerTurn) / 360.0f + static_cast<float>(rotation_word);
  int32_t rotation = std::isfinite(turned) ? TruncToInt32(turned) : 0;
  if (rotation >= kRotationUnitsPerTurn) rotation -= kRotationUnitsPerTurn;
  held->rotation = rotation;
}

}  // namespace

void ApplyFrameMovement(BattleObject* o) {
  if (!o) return;
  const VdxState* state = CurrentFrameState(o);
  const VdxMotion* motion = state ? state->motion : nullptr;
  // A one-time reset that runs before the early returns below, so it takes effect even when this
  // frame's movement is skipped.
  if (o->reaction_latch == 1) {
    o->reaction_latch = 0;
    o->inertia = 0;
    o->inertia_decay = 0;
    o->inertia_source = 0;
    // Negative hit stun goes one lower, for example from -1 to -2, when the frame has the reset
    // bit set for both axes.
    if (o->hit_stun < 0 && motion && (motion->control & 0x10) && (motion->control & 0x01)) --o->hit_stun;
  }
  if (!state) return;
  // Such a frame moves the object only when the pattern was just set; otherwise everything below
  // is skipped, inertia and the reaction step included.
  if (!o->pattern_set && (state->movement_flags & kMoveFlagOnPatternSet)) return;
  const int32_t dir = Dir(o);
  const VdxStateExtra* sine = state->sine;
  if (motion) {
    // Each axis has its own nibble: 0 leaves the motion alone, 1 clears it and then adds the
    // frame's values, others add to what is there. A control of 0x12 restarts x and adds to y.
    const uint8_t xpart = motion->control >> 4, ypart = motion->control & 0xF;
    if (xpart == 1) {
      o->vx = 0;
      o->ax = 0;
      o->vx_limit = 0;
      o->sine_x = {};
    }
    if (ypart == 1) {
      o->vy = 0;
      o->ay = 0;
      o->sine_y = {};
      o->landed = 0;
      // Cleared before ApplyCharaGravity runs below, so a frame that restarts y motion is not
      // overridden by gravity waiting from the last pattern.
      o->gravity_latch_pattern = 0;
    }
    if (xpart != 0) {
      o->vx = WrapAdd32(o->vx, motion->x_velocity_add * dir);
      o->ax = static_cast<int16_t>(motion->x_acceleration * dir);
      o->vx_limit = static_cast<int16_t>(state->x_velocity_limit * dir);
      // Pending values wait for a frame that touches this axis and are used once: the velocity is
      // added, while a nonzero acceleration replaces the frame's own.
      o->vx = WrapAdd32(o->vx, o->pending_vx_add);
      if (o->pending_ax != 0) o->ax = o->pending_ax;
      o->pending_vx_add = 0;
      o->pending_ax = 0;
      if (sine && (sine->control >> 4) != 0) {
        LoadSine(o->sine_x, sine->control >> 4, static_cast<int16_t>(sine->x_amplitude * dir), sine->x_period,
                 sine->x_phase_factor);
      }
    }
    if (ypart != 0) {
      o->vy = WrapAdd32(o->vy, motion->y_velocity_add);
      o->ay = motion->y_acceleration;
      o->vy = WrapAdd32(o->vy, o->pending_vy_add);
      if (o->pending_ay != 0) o->ay = o->pending_ay;
      o->pending_vy_add = 0;
      o->pending_ay = 0;
      if (sine && (sine->control & 0xF) != 0) {
        LoadSine(o->sine_y, sine->control & 0xF, sine->y_amplitude, sine->y_period, sine->y_phase_factor);
      }
    }
  }
  ApplyCharaGravity(o);
  TakeInertiaSource(o);
  // Comes after TakeInertiaSource, so it also drops the inertia that was taken over a moment ago.
  if (state->movement_flags & kMoveFlagClearInertia) {
    o->inertia = 0;
    o->inertia_decay = 0;
  }
  if (state->movement_flags & kMoveFlagKeepInertia) {
    // Only remembered here; it turns into inertia once the pattern is no longer this one.
    o->inertia_source = o->vx;
    o->inertia_pattern = static_cast<int16_t>(o->pattern);
  } else {
    o->inertia_source = 0;
  }
  // Set after ApplyCharaGravity has used the old latch, so the request counts for the next pattern
  // and not for this one.
  o->gravity_latch_pattern =
      (state->movement_flags & kMoveFlagGravityNext) ? static_cast<int16_t>(o->pattern) : int16_t{0};
  ReactionVectorStep(o);
}

void MoveObject(BattleObject* o) {
  if (!o || o->thrown != 0 || BattlePaused != 0 || GlobalStopFrames != 0 || !IsObjectRunning(o) ||
      o->hit_freeze != 0) {
    return;
  }
  TakeInertiaSource(o);
  ApplyCharaGravity(o);
  // ApplyVelocityLimit needs the velocity from before the acceleration to see whether the limit
  // was crossed.
  const int32_t vx_before = o->vx;
  o->vx = WrapAdd32(o->vx, o->ax);
  o->vy = WrapAdd32(o->vy, o->ay);
  int32_t dx = o->vx, dy = o->vy;
  // The swing goes into this tick's displacement only, so it never builds up in vx or vy.
  dx = WrapAdd32(dx, SineStep(o->sine_x));
  dy = WrapAdd32(dy, SineStep(o->sine_y));
  const VdxState* state = CurrentFrameState(o);
  const bool airborne = state && state->stance == kStanceAirborne;
  // Leaving the ground keeps a third of the inertia, and in the air it no longer decays.
  if (airborne && o->previous_stance != kStanceAirborne) o->inertia /= 3;
  const int32_t x0 = o->x, y0 = o->y;
  o->wall_contact = 0;
  MoveBy(o, WrapAdd32(dx, o->inertia), dy);
  if (!airborne && o->inertia != 0) {
    // Ground inertia shrinks toward 0 and stops there, so it cannot change sign.
    const int32_t decay = std::abs(static_cast<int32_t>(o->inertia_decay));
    if (o->inertia > 0) o->inertia = o->inertia > decay ? o->inertia - decay : 0;
    else o->inertia = -o->inertia > decay ? o->inertia + decay : 0;
  }
  // Runs after the move, so the tick that crosses the limit still travels at the unlimited
  // velocity.
  ApplyVelocityLimit(o, vx_before);
  const bool passes_ground = o->kind >= kObjectKindOwnedFirst && (o->effect_flags & kEffectFlagPassesGround);
  if (o->y > 0 && o->thrown == 0 && !passes_ground) {
    o->landed = 1;
    if (o->wall_contact == 0 && dx != 0) {
      if (dy != 0) {
        // Puts x where the path met the ground. With dx 100, dy 200 and y now 50, the object was
        // 150 above the ground, so it keeps 100 * 150 / 200 = 75 of its x movement. After a wall
        // contact x is already corrected, and only y is set.
        const double ratio = static_cast<double>(dx) * static_cast<double>(dy - o->y) / static_cast<double>(dy);
        o->x = WrapAdd32(WrapSub32(o->x, dx), TruncToInt32(ratio));
        o->y = 0;
      }
    } else {
      o->y = 0;
    }
  }
  // Measured from the position after wall and ground corrections, so a held object does not run
  // ahead of its holder.
  MoveHeldObject(o, o->x - x0, o->y - y0);
}

int32_t MoveBy(BattleObject* o, int32_t dx, int32_t dy) {
  // Must be taken before x changes, since WallLimit adds dx to the current position itself.
  const int32_t correction = WallLimit(o, dx);
  o->x = WrapAdd32(o->x, dx);
  o->y = WrapAdd32(o->y, dy);
  if (correction != 0) {
    o->x = WrapAdd32(o->x, correction);
    CornerPushback(o, correction);
    // 1 means the object was pushed back to the left, 2 to the right.
    o->wall_contact = correction < 0 ? 1 : 2;
  }
  return correction;
}

int32_t WallLimit(const BattleObject* o, int32_t dx) {
  if (!o || o->kind >= kObjectKindOwnedFirst) return 0;
  // A character on standby is held by no limit unless its current reaction step has the no-push
  // flag.
  if (o->standby != 0 && !(GetReactionStepFlags(o->reaction_vector, o->reaction_level) & kReactionStepNoPush)) return 0;
  int32_t correction = 0;
  const int32_t moved_x = WrapAdd32(o->x, dx);
  int32_t distance = 0;
  const BattleObject* far = FarthestFrom(o, moved_x, &distance);
  if (far && distance > kMaxCharaDistance) {
    // The correction pulls toward the farthest character: one standing to the right and 500 units
    // beyond the allowed distance gives +500, one to the left -500.
    correction = far->x > moved_x ? distance - kMaxCharaDistance : kMaxCharaDistance - distance;
  }
  // Computed in 64 bits so the sum cannot overflow. The stage edge is applied last and therefore
  // wins over the distance limit: ending 300 past the right edge lowers the correction by 300.
  const int64_t nx = static_cast<int64_t>(o->x) + correction + dx;
  if (nx > kStageLimitX) correction -= static_cast<int32_t>(nx - kStageLimitX);
  if (nx < -kStageLimitX) correction += static_cast<int32_t>(-kStageLimitX - nx);
  return correction;
}

// When a character in a hit reaction is stopped by the wall or distance limit, its attacker is
// moved instead, in the direction of the correction. The push is returned even where no attacker
// moves.
int32_t CornerPushback(BattleObject* o, int32_t correction) {
  if (!o || !IsCharacter(o) || o->thrown != 0 || o->standby != 0 || o->knockdown_counter != 0) return 0;
  if (o->hit_stun == 0 && o->landing_reaction_marker == 0) return 0;
  if (o->frames_in_reaction >= GetReactionStepExtra(o->reaction_vector, o->reaction_level)) return 0;
  int32_t push = correction;
  if (o->hit_stun < 0) {
    const int32_t value = GetCornerPushValue(o->reaction_vector == kVectorKnockOut ? 1 : 0);
    // Negative hit stun replaces the correction by a fixed value; only the sign of the correction
    // is kept, so the push still leads away from the limit.
    push = correction < 0 ? -std::abs(value) : std::abs(value);
  }
  if (o->vx == 0) return push;
  BattleObject* attacker = o->credited_attacker;
  if (!attacker || IsKnockedOut(attacker)) return push;
  if (attacker->kind >= kObjectKindOwnedFirst) {
    // A hit by an owned object pushes its owner, and only when the object carries the flag for it.
    if (!(attacker->effect_flags & kEffectFlagOwnerTakesPush) || !attacker->owner) return push;
    attacker = attacker->owner;
  }
  // The attacker's own limits are included. It is moved directly and not through MoveBy, so it
  // starts no push-back in turn.
  attacker->x = WrapAdd32(attacker->x, WrapAdd32(push, WallLimit(attacker, push)));
  return push;
}

void SavePreviousPosition(BattleObject* o) {
  if (!o || o->behaviour != 0 || o->thrown != 0 || BattlePaused != 0 || !IsObjectRunning(o)) return;
  o->prev_x = o->x;
  o->prev_y = o->y;
}

BattleObject* NthCharacterInOrder(BattleObject* o, int32_t n) {
  if (!o || n < 0 || n >= kBattleCharaCount) return nullptr;
  BattleObject* skip = o->last_contact;
  // Index 0 is the last contact, which can be null, and the others follow in priority order
  // without it: with order A, B, C, D and last contact B, indexes 1 to 3 give A, C and D.
  if (n == 0) return skip;
  int32_t seen = 0;
  for (BattleChara* c : CharaPriorityOrder) {
    if (!c || &c->object == skip) continue;
    if (++seen == n) return &c->object;
  }
  return nullptr;
}

void SetPriorityMode(BattleObject* o, int32_t mode) {
  if (!o) return;
  if (o->kind == kObjectKindAfterImage) {
    o->draw_priority = kAfterImagePriority;
    return;
  }
  if (IsCharacter(o)) {
    // Mode 1 brings the character to the front. Those level with it or above it drop by 4, but not
    // below 113: from 120, with others at 128 and 124, it goes to 128 and they go to 124 and 120.
    if (mode == 1) {
      for (BattleChara& c : BattleCharas) {
        if (!c.in_use || &c.object == o || c.object.draw_priority < o->draw_priority) continue;
        c.object.draw_priority = std::max<int16_t>(kBackPriority, c.object.draw_priority - kPriorityStep);
      }
      o->draw_priority = kFrontPriority;
    } else if (mode == 2) {
      // Mode 2 is the reverse, except that a giant at or below this character's priority is not
      // raised; this character then stops at 116 instead of 113 and stays in front of a giant at
      // 113.
      bool giant_behind = false;
      for (BattleChara& c : BattleCharas) {
        if (!c.in_use || &c.object == o || c.object.draw_priority > o->draw_priority) continue;
        if (GetCharaGiantFlag(c.object.chara_no) != 0) {
          giant_behind = true;
        } else {
          c.object.draw_priority = std::min<int16_t>(kFrontPriority, c.object.draw_priority + kPriorityStep);
        }
      }
      o->draw_priority = giant_behind ? kGiantBackPriority : kBackPriority;
    }
    return;
  }
  const BattleObject* parent = o->parent;
  // Modes 3 to 12 give 141 down to 132, above the characters' highest 128; modes 13 to 22 give 112
  // down to 103, below their lowest 113. Modes 23 and 24 without a parent, and unlisted modes,
  // change nothing.
  if (mode == 1) o->draw_priority = 143;
  else if (mode == 2) o->draw_priority = 98;
  else if (mode >= 3 && mode <= 12) o->draw_priority = static_cast<int16_t>(144 - mode);
  else if (mode >= 13 && mode <= 22) o->draw_priority = static_cast<int16_t>(125 - mode);
  else if (mode == 23 && parent) o->draw_priority = static_cast<int16_t>(parent->draw_priority + 1);
  else if (mode == 24 && parent) o->draw_priority = static_cast<int16_t>(parent->draw_priority - 1);
  else if (mode == 25) o->draw_priority = 15;
  else if (mode == 26) o->draw_priority = 144;
}

void ApplyPriorityMode(BattleObject* o) {
  if (!o) return;
  o->priority_mode = o->frame_record ? o->frame_record->anim.priority_mode : int16_t{0};
  SetPriorityMode(o, o->priority_mode);
}

void TrackParentPriority(BattleObject* o) {
  // Only these two modes depend on another object, so they are worked out again from the parent's
  // current priority.
  if (o && !IsCharacter(o) && (o->priority_mode == 23 || o->priority_mode == 24)) SetPriorityMode(o, o->priority_mode);
}

BattleObject* FarthestCharacter(BattleObject* o, int32_t* distance) { return FarthestFrom(o, o ? o->x : 0, distance); }

// Takes x separately so that WallLimit can ask about the place after a move. Teammates count too.
// The result is null with distance 0 when no other character stands away from x.
BattleObject* FarthestFrom(const BattleObject* o, int32_t x, int32_t* distance) {
  BattleObject* best = nullptr;
  int32_t best_d = 0;
  for (BattleChara& c : BattleCharas) {
    BattleObject* other = &c.object;
    if (!c.in_use || other == o || other->standby != 0 || IsKnockedOut(other)) continue;
    const int32_t d = std::abs(WrapSub32(other->x, x));
    if (d > best_d) {
      best_d = d;
      best = other;
    }
  }
  if (distance) *distance = best_d;
  return best;
}

// Needs a non-null object. Knocked-out opponents still count, and on equal distance the earlier
// slot wins.
BattleObject* NearestOpponent(BattleObject* o, int32_t* distance) {
  BattleObject* best = nullptr;
  int32_t best_d = kNearestStart;
  for (BattleChara& c : BattleCharas) {
    BattleObject* other = &c.object;
    if (!c.in_use || other->team == o->team || other->standby == 1) continue;
    const int32_t d = std::abs(WrapSub32(other->x, o->x));
    if (d < best_d) {
      best_d = d;
      best = other;
    }
  }
  if (distance) *distance = best ? best_d : 0;
  return best;
}

BattleObject* NearestOpponentXY(BattleObject* o, int32_t* dx, int32_t* dy) {
  BattleObject* best = nullptr;
  int32_t best_d = kNearestXYStart, best_x = 0, best_y = 0;
  for (BattleChara& c : BattleCharas) {
    BattleObject* other = &c.object;
    if (!c.in_use || other->team == o->team || other->standby == 1) continue;
    const int32_t ax = std::abs(WrapSub32(other->x, o->x)), ay = std::abs(WrapSub32(other->y, o->y));
    // Ranks by the sum of both distances. The outputs are absolute, so they do not tell the side,
    // and are 0 when nobody is found.
    if (WrapAdd32(ax, ay) < best_d) {
      best_d = WrapAdd32(ax, ay);
      best = other;
      best_x = ax;
      best_y = ay;
    }
  }
  if (dx) *dx = best_x;
  if (dy) *dy = best_y;
  return best;
}

BattleObject* NearestTarget(BattleObject* o, int32_t* distance) {
  if (!o) return nullptr;
  BattleObject* target = o->last_contact;
  if (!target) return NearestOpponent(o, distance);
  // The contact may have changed places with its teammate since, so the team's active member is
  // taken.
  target = GetActiveMember(target);
  if (distance) *distance = std::abs(WrapSub32(target->x, o->x));
  return target;
}

bool IsActiveMember(const BattleObject* o) {
  // A character without a teammate counts as active, so GetActiveMember returns a teammate only
  // when there is one.
  if (!o || !o->teammate) return true;
  return BattleTeams[o->team % kBattleTeamCount].active_slot == o->slot;
}

BattleObject* GetActiveMember(BattleObject* o) {
  if (!o || IsActiveMember(o)) return o;
  return o->teammate;
}

BattleObject* AssistCharacterOf(BattleObject* o) {
  if (!o || !o->teammate) return nullptr;
  // Either member of a pair may be passed; the result is the inactive one.
  return IsActiveMember(o) ? o->teammate : o;
}

namespace {
int NearbyAttackOf(const BattleObject* o, const BattleObject* other) {
  if (other->team == o->team || other->thrown != 0 || other->throw_in_progress != 0) return 0;
  const VdxAttack* attack = CurrentAttackData(other);
  if (!attack || (attack->ATGD & kUnblockableBit) || other->attack_state == 0) return 0;
  if (std::abs(WrapSub32(other->x, o->x)) > kNearbyAttackRange) return 0;
  // 2 marks an attack on its first tick, 1 a later one.
  return other->ticks == 0 ? 2 : 1;
}
}  // namespace

int AttackNearby(const BattleObject* o) {
  if (!o) return 0;
  // The first match decides, with characters asked before effects.
  for (const BattleChara& c : BattleCharas) {
    if (!c.in_use) continue;
    if (int r = NearbyAttackOf(o, &c.object)) return r;
  }
  for (const BattleEffect& e : BattleEffects) {
    if (!e.in_use) continue;
    if (int r = NearbyAttackOf(o, &e.object)) return r;
  }
  return 0;
}

int HasHurtBoxes(const BattleObject* o) {
  const VdxFrame* frame = o ? o->frame_record : nullptr;
  if (!frame || !frame->body_boxes) return 0;
  // Box 0 does not count, and a frame with fewer boxes ends the search early.
  for (int32_t i = kHurtBoxFirst; i <= kHurtBoxLast && i < frame->body_box_count; ++i) {
    if (frame->body_boxes[i]) return 1;
  }
  return 0;
}
