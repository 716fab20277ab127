// The system frame effects. Every draw here comes from the counted main random stream, in the
// order of the rules, because replays and network peers repeat them.
#include "battle/SystemEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Sound/soundproc.h"
#include "battle/BattleCamera.h"
#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/BattlePasses.h"
#include "battle/EffectObjects.h"
#include "battle/FrameConditions.h"
#include "battle/FrameControl.h"
#include "battle/FrameEffects.h"
#include "battle/Gauges.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "battle/SimMath.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"

std::array<uint32_t, 2> SideFlags{};
// Raised by effect type 11 when it starts a stop for one slot; only ClearSystemEffectState lowers
// it here.
uint8_t SuperStopRunAll = 0;
int32_t BattleLightMode = 0;
uint8_t StageDarkening = 0;
ScreenTintState ScreenTint;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kTurn = 10000;  // rotation units per turn
constexpr int32_t kTrailMax = 119;
constexpr int32_t kNoticeChainPenalty = 10;
constexpr int32_t kPartnerCallPriority = 300;
constexpr int16_t kDrawPriorityFront = 452;
// Positions count 128 to one unit of item data, so this is 512 of those units either side of 0.
constexpr int32_t kStageEdge = 65536;

// A view of the raw words of an item. Word 1 picks the effect in SystemEffect, the parameters
// start at word 2, and mode() is the same word as p(11).
struct Item {
  const VdxEffect* item;
  // p0 is word 2 of the item.
  int32_t p(int k) const { return EffectWord(item, 2 + k); }
  int32_t mode() const { return EffectWord(item, 13); }
  int32_t word(int k) const { return EffectWord(item, k); }
};

int32_t Dir(const BattleObject* o) { return o->facing ? -1 : 1; }

// The signed speed limit turns with the facing, but vx and ax are left alone, so a flip by itself
// does not reverse the motion.
void Flip(BattleObject* o) {
  o->facing = o->facing ? 0 : 1;
  o->draw_facing = o->facing;
  o->vx_limit = static_cast<int16_t>(-o->vx_limit);
}

// A draw below n from the main stream, 0 without a range.
int32_t DrawBelow(int32_t n) { return n != 0 ? RandNext() % n : 0; }

// A division whose divisor came from data: 0 when it cannot be taken.
int32_t Quotient(int32_t a, int32_t b) {
  // Preset because TruncDiv32 leaves its output untouched for a divisor of 0.
  int32_t q = 0;
  TruncDiv32(a, b, &q);
  return q;
}

int32_t MaxLife() { return BattleMaxVitality; }

// In tag mode the gauges are looked up on the team's active character. The owner itself is the
// fallback when the active slot is out of range or not in use.
BattleObject* Representative(BattleObject* owner) {
  if (GameMode & kGameModeTagBit) {
    uint32_t slot = BattleTeams[owner->team % kBattleTeamCount].active_slot;
    if (slot < kBattleCharaCount && BattleCharas[slot].in_use) return &BattleCharas[slot].object;
  }
  return owner;
}

// Works only while a gauge mode is on, the opposite of the AddMagicCircuit calls in SystemEffect,
// which need mode 0. An item carrying both amounts therefore applies one of them.
void AddModeTimer(BattleObject* rep, int32_t amount) {
  if (GaugeModeOf(rep) == 0) return;
  rep->gauge_mode_timer = std::max(rep->gauge_mode_timer + amount, 0);
}

// Null without a frame record, and whatever the record holds otherwise, so callers test the
// result.
const VdxState* StateOf(const BattleObject* o) { return o->frame_record ? o->frame_record->state : nullptr; }

// The last character touched wins while it is an active member, with no test of its team; after
// that comes the first active opponent in slot order. Null when there is neither.
BattleObject* HomingTarget(BattleObject* owner) {
  if (owner->last_contact && owner->last_contact->kind == kObjectKindChara && IsActiveMember(owner->last_contact)) {
    return owner->last_contact;
  }
  for (BattleChara& c : BattleCharas) {
    if (c.in_use && c.object.team != owner->team && IsActiveMember(&c.object)) return &c.object;
  }
  return nullptr;
}

int32_t TypeValueOr(int32_t v, bool literal) { return literal ? v : GetTypeValue(v); }

void Facing(const Item& it, BattleObject* obj, BattleObject* owner) {
  switch (it.p(0)) {
    case 0:
      Flip(obj);
      break;
    case 1:
      TurnTowardOpponent(obj, it.p(2));
      if (obj->draw_facing != obj->facing) Flip(obj);
      break;
    case 2:
    case 3: {
      // The digits are the columns of a number pad: 7, 4, 1 on the left and 9, 6, 3 on the right.
      // The owner's direction is tested, but obj is turned.
      static constexpr uint8_t kBack[3] = {7, 4, 1};
      static constexpr uint8_t kForward[3] = {9, 6, 3};
      const uint8_t* digits = it.p(0) == 2 ? kBack : kForward;
      uint8_t d = owner->raw_direction;
      if (d != digits[0] && d != digits[1] && d != digits[2]) break;
      Flip(obj);
      if (it.p(0) == 2 && it.p(1) == 0 && obj->held_object) Flip(obj->held_object);
      break;
    }
    case 4:
    case 5:
      // From here on the cases write both facings directly and leave vx_limit as it is, unlike
      // Flip.
      obj->facing = static_cast<uint8_t>(it.p(0) - 4);
      obj->draw_facing = obj->facing;
      break;
    case 6:
      // The draw is taken even when the facing comes out unchanged, so the random stream moves on
      // by one either way.
      obj->facing = static_cast<uint8_t>(RandNext() & 1);
      obj->draw_facing = obj->facing;
      break;
    case 7:
      obj->facing = owner->facing;
      obj->draw_facing = obj->facing;
      break;
    default:
      break;
  }
}

// A value from lo to below hi (lo when they are equal).
int32_t Between(int32_t lo, int32_t hi) { return hi != lo ? WrapAdd32(lo, RandNext() % WrapSub32(hi, lo)) : lo; }

// Mode 0 sets one axis, mode 1 launches at an angle, and mode 2 picks the speed that reaches the
// owner in a given number of steps.
void Velocity(const Item& it, BattleObject* obj, BattleObject* owner) {
  switch (it.mode()) {
    case 0: {
      // The velocity is drawn before the acceleration, and equal bounds take no draw. Swapping the
      // two, or always drawing, would shift every later random number.
      int32_t v = Between(it.p(0), it.p(1));
      int32_t a = Between(it.p(2), it.p(3));
      if (it.p(4) != 0) {
        obj->vy = v;
        obj->ay = static_cast<int16_t>(a);
      } else {
        if (obj->facing) {
          v = -v;
          a = -a;
        }
        obj->vx = v;
        obj->ax = static_cast<int16_t>(a);
      }
      break;
    }
    case 1: {
      // Angle first, then speed: the order of the draws is fixed. An angle of 1000 is 36 degrees;
      // facing left it becomes 5000 - 1000 = 4000, or 144 degrees.
      int32_t angle = WrapAdd32(it.p(3), DrawBelow(it.p(4)));
      int32_t speed = WrapAdd32(it.p(0), DrawBelow(it.p(1)));
      // A left-facing launch mirrors about the vertical, as the velocity by degrees does: it
      // flies forward, never back.
      if (obj->facing) angle = ((kTurn / 2 - angle) % kTurn + kTurn) % kTurn;
      double rad = static_cast<double>(angle) * 2.0 * kPi / kTurn;
      double c = SimCos(rad), s = SimSin(rad);
      // With p(5) at 1, p(2) is a count of steps and the acceleration is what uses up the speed
      // over them: 600 over 20 gives -30. A count of 0 gives no acceleration.
      int32_t accel = it.p(5) == 1 ? WrapNeg32(Quotient(speed, it.p(2))) : it.p(2);
      obj->vx = TruncToInt32(c * speed);
      obj->vy = TruncToInt32(s * speed);
      obj->ax = static_cast<int16_t>(TruncToInt32(c * accel));
      obj->ay = static_cast<int16_t>(TruncToInt32(s * accel));
      break;
    }
    case 2: {
      int32_t n = it.p(0), g = it.p(1);
      // Leaves the motion unchanged for short counts, and keeps 0 from reaching the divisions
      // below.
      if (n < 2) break;
      int32_t t = (n + 1) * (n / 2) + ((n & 1) ? n / 2 : 0);
      // Steady horizontal speed: a gap of 1280 over 10 steps gives 128. The vertical speed also
      // allows for what the acceleration g will add on the way.
      obj->vx = (owner->x - obj->x) / n;
      obj->vy = (it.p(2) * 128 - obj->y + owner->y - t * g) / n;
      obj->ax = 0;
      obj->ay = static_cast<int16_t>(g);
      break;
    }
    default:
      break;
  }
}

// Pushes obj toward the target by adding to its velocity, then, if p(2) gives a number of steps,
// picks the animation frame drawn for that direction.
void Homing(const Item& it, BattleObject* obj, BattleObject* owner) {
  BattleObject* target = HomingTarget(owner);
  if (!target) return;
  // The aim point lies 4096, or 32 item units, from the target's position toward negative y. The
  // divisions by 4 are integer ones and drop the remainder before the angle is taken; doing them
  // in floating point would change the result.
  double angle = SimAtan2(static_cast<double>((target->y - obj->y - 4096) / 4),
                            static_cast<double>((target->x - obj->x) / 4));
  obj->vx += TruncToInt32(it.p(1) * SimCos(angle));
  obj->vy += TruncToInt32(it.p(1) * SimSin(angle));
  obj->ax = 0;
  obj->ay = 0;
  // A count outside 1 to 360 ends here with only the motion changed. The upper limit also keeps
  // the step size at 1 or more, since it is a divisor.
  int32_t steps = it.p(2);
  if (steps <= 0 || steps > 360) return;
  int32_t degrees = TruncToInt32(angle * 180.0 / kPi);
  // Brings the angle into 0 to 359, as % keeps the sign: -90 becomes 270.
  degrees = ((degrees % 360) + 360) % 360;
  // Mirrors the angle for a left-facing sprite. Flying straight left, 180 becomes 359, which with
  // 8 steps rounds past the last and ends at step 1, the same frame as flying right while facing
  // right.
  if (obj->facing) degrees = 359 - ((degrees + 180) % 360);
  // Steps count from 1 at 0 degrees; rounding up past the last one comes round to 1.
  int32_t size = 360 / steps;
  // Rounds to the nearest step. With 8 steps of 45 degrees, 90 gives (90 + 22) / 45 = 2, so step
  // 3.
  int32_t step = (degrees + size / 2) / size + 1;
  if (step > steps) step = 1;
  // Step 1 is the frame after p(0). Frame and ticks are set first because EnterFrame is handed
  // only the object.
  obj->frame = static_cast<uint32_t>(it.p(0) + step);
  obj->ticks = 0;
  EnterFrame(obj);
}

// Mode 0 moves by an offset, mode 1 to a fixed point, mode 2 relative to the parent, and mode 3 to
// the stage edge on the object's side.
void Place(const Item& it, BattleObject* obj, BattleObject* owner) {
  switch (it.mode()) {
    case 0: {
      // Bit 2 of the flags brings the owner to the object and ends the effect: neither the offset
      // nor the tag mode clamp applies.
      if (it.p(4) & 2) {
        owner->x = obj->x;
        owner->y = obj->y;
        break;
      }
      BattleObject* t = it.p(3) == 1 ? obj : owner;
      int32_t ox = it.p(0) * 128, oy = it.p(1) * 128;
      // Bit 1 first snaps to the nearest target and the ground line, so the offset below counts
      // from there. Without a target x stays, but y still becomes 0.
      if (it.p(4) & 1) {
        int32_t distance = 0;
        if (BattleObject* nearest = NearestTarget(t, &distance)) t->x = nearest->x;
        t->y = 0;
      }
      if (it.p(2) == 0) {
        // The offset is mirrored by obj's facing even when it is the owner that moves.
        t->x += ox * Dir(obj);
        t->y += oy;
      } else {
        t->x = BattleCamera.camera[0] - 40960 + (t->facing ? 81920 - ox : ox);
        t->y = oy;
      }
      if (GameMode & kGameModeTagBit) t->x = std::clamp(t->x, -kStageEdge, kStageEdge);
      break;
    }
    case 1: {
      // This mode also resets the time scale, besides placing the object.
      ResetBattleTimeScale();
      int32_t x = it.p(0) * 128;
      if ((it.p(2) & 1) && owner->facing) x = -x;
      obj->x = x;
      obj->y = it.p(1) * 128;
      break;
    }
    case 2: {
      // The direct parent comes before the root owner, though the offset is still mirrored by
      // obj's own facing.
      const BattleObject* base = obj->parent ? obj->parent : owner;
      obj->x = base->x + it.p(0) * 128 * Dir(obj);
      obj->y = base->y + it.p(1) * 128;
      break;
    }
    case 3:
      // An object at exactly 0 goes to the positive edge.
      obj->x = obj->x >= 0 ? kStageEdge : -kStageEdge;
      break;
    default:
      break;
  }
}

void VelocityByDegrees(const Item& it, BattleObject* obj) {
  if (it.mode() == 0) {
    // The angle range leaves out p(1) itself, while the speed range below includes p(3): 500 with
    // 100 gives 500 to 600. The angle is drawn first.
    int32_t angle = it.p(0) + DrawBelow(it.p(1));
    angle = ((angle % 360) + 360) % 360;
    if (obj->facing) angle = 180 - angle;
    int32_t speed = it.p(2) + (it.p(3) > 0 ? RandNext() % (it.p(3) + 1) : 0);
    double rad = static_cast<double>(angle) * kPi / 180.0;
    obj->vx = TruncToInt32(SimCos(rad) * speed);
    obj->vy = TruncToInt32(SimSin(rad) * speed);
  } else if (it.mode() == 1) {
    // At least one step, so the divisions are defined; with 1 the whole distance becomes the
    // speed. The goal is a screen point turned into stage units through the camera.
    int32_t n = it.p(2) < 2 ? 1 : it.p(2);
    int32_t tx = BattleCamera.camera[0] + (it.p(0) - kScreenAnchorX) * 128;
    int32_t ty = BattleCamera.camera[1] + (it.p(1) - kScreenAnchorY) * 128;
    obj->vx = (tx - obj->x) / n;
    obj->vy = (ty - obj->y) / n;
    obj->ax = 0;
    obj->ay = 0;
  }
}

// Aims at the ground line: where the circle around the object meets y = 0.
void Aim(const Item& it, BattleObject* obj) {
  double r = static_cast<double>(it.p(0)) * 256.0;
  double dy = -static_cast<double>(obj->y);
  // Without a radius, or with the ground line out of its reach, the rotation stays as it was.
  if (r <= 0.0 || std::fabs(dy) > r) return;
  // The horizontal side of the right triangle. With p(0) = 5 the radius is 1280, and at y = -768
  // the sides are 768 and 1024, an angle of 1024 units when facing right.
  double dx = std::sqrt(r * r - dy * dy);
  if (obj->facing) dx = -dx;
  int32_t angle = TruncToInt32(SimAtan2(dy, dx) / (2.0 * kPi) * kTurn);
  angle = ((angle % kTurn) + kTurn) % kTurn;
  // A left-facing object stores the angle counted the other way round. In the same example the
  // angle is 3975, stored as 6025; 0 stays 0 rather than becoming a full turn.
  if (obj->facing) angle = angle == 0 ? 0 : kTurn - angle;
  obj->rotation = angle;
}

// Asks the assist character to start pattern p(0), outside the partner and tag modes and only from
// a neutral state whose stance fits p(1).
void PartnerCallEffect(const Item& it, BattleObject* owner) {
  BattleObject* assist = AssistCharacterOf(owner);
  if (!assist || (GameMode & (kGameModePartnerBit | kGameModeTagBit))) return;
  const VdxState* state = StateOf(assist);
  if (!state || state->neutral != 1) return;
  bool fits = false;
  switch (it.p(1)) {
    case 0: fits = true; break;
    case 1: fits = state->stance != kStanceAirborne; break;
    case 2: fits = state->stance == kStanceAirborne; break;
    case 3: fits = state->stance == 0; break;
    case 4: fits = state->stance == kStanceCrouching; break;
    default: break;
  }
  // An equal priority also blocks, so the first request made at this level stands until its
  // priority drops.
  if (!fits || assist->pattern_request_priority >= kPartnerCallPriority) return;
  assist->pattern_request = static_cast<uint16_t>(it.p(0));
  assist->pattern_request_priority = kPartnerCallPriority;
}

// One number packs target and amount. Below 100 the tens digit picks a spawn counter and the ones
// digit the amount: 37 is counter 3 by 7. From 100 the hundreds pick a condition variable: 512 is
// variable 5 by 12. Variable 0 cannot be reached this way.
void SpawnCounter(const Item& it, BattleObject* obj, BattleObject* owner, bool add) {
  int32_t p0 = it.p(0);
  if (p0 < 0) return;
  if (p0 < 100) {
    uint8_t& c = owner->spawn_counters[static_cast<size_t>((p0 % 100) / 10)];
    int32_t v = add ? c + p0 % 10 : std::max(c - p0 % 10, 0);
    c = static_cast<uint8_t>(v);
  } else {
    int32_t index = p0 / 100;
    if (index >= kConditionVariableCount) return;
    uint32_t& g = ConditionVariables[static_cast<size_t>(index)];
    uint32_t amount = static_cast<uint32_t>(p0 % 100);
    // The values are unsigned, so the comparison has to come before the subtraction to stop at 0.
    g = add ? g + amount : (g > amount ? g - amount : 0);
  }
  (void)obj;
}

// Type 0 saves the motion and may then clear it; type 1 puts the saved motion back. The save must
// come before the clearing, or zeros would be restored.
void SaveOrRestoreMotion(const Item& it, BattleObject* obj) {
  if (it.p(0) == 0) {
    obj->saved_vx = static_cast<int16_t>(obj->vx);
    obj->saved_vy = static_cast<int16_t>(obj->vy);
    obj->saved_ax = obj->ax;
    obj->saved_ay = obj->ay;
    if (it.p(1) != 0) {
      obj->vx = obj->vy = 0;
      obj->ax = obj->ay = 0;
    }
    // Tests the motion after the optional clearing. With p(1) set both values are 0 by now, so
    // p(2) always replaces the saved acceleration.
    if (it.p(2) != 0 && obj->vy <= 0 && obj->ay <= 0) obj->saved_ay = static_cast<int16_t>(it.p(2));
  } else if (it.p(0) == 1) {
    obj->vx = obj->saved_vx;
    obj->vy = obj->saved_vy;
    obj->ax = obj->saved_ax;
    obj->ay = obj->saved_ay;
  }
}

}  // namespace

// Carries out one item: word 1 selects the effect, and an unknown type does nothing. Some cases
// change obj, the object running the item, and others its root owner, so check which one a case
// uses before moving code between them.
void SystemEffect(const VdxEffect* item, BattleObject* obj) {
  const Item it{item};
  BattleObject* owner = GetRootOwner(obj);
  switch (it.word(1)) {
    case 0:
      // Stored one higher so that 0 can mean none; 255 is the data's way of saying none.
      obj->after_image_set = it.p(0) == 255 ? 0 : static_cast<uint8_t>(it.p(0) + 1);
      break;
    case 1: {
      if (it.p(0) != 0) {
        ScreenShakeFrames = static_cast<int16_t>(it.p(0));
        ScreenShakeKind = 0;
      }
      int32_t timer = it.p(1);
      if (it.p(2) != 0 && timer >= 0 && timer < kPlayerTimerCount && obj->slot < PlayerTimerBlocks.size()) {
        PlayerTimerBlock& block = PlayerTimerBlocks[obj->slot];
        // The elapsed time restarts only if the timer had run out. Setting a timer that is still
        // counting renews its countdown and keeps the elapsed time.
        if (block.countdown[static_cast<size_t>(timer)] == 0) block.elapsed[static_cast<size_t>(timer)] = 0;
        block.countdown[static_cast<size_t>(timer)] = static_cast<uint32_t>(it.p(2));
        block.initial[static_cast<size_t>(timer)] = static_cast<uint32_t>(it.p(2));
      }
      if (it.p(3) != 0) PendingSlowMotionFrames = static_cast<uint16_t>(it.p(3));
      break;
    }
    case 2:
      obj->reaction_timers = {it.p(0), it.p(1)};
      break;
    case 3: {
      if (it.p(0) == 255) {
        obj->trail_set = 0;
        break;
      }
      uint8_t set = static_cast<uint8_t>(it.p(0) + 1);
      // Compared before the new set is stored, so the flag is raised only by a real change. The
      // set uses the same plus-one form as the after-images.
      if (set != obj->trail_set) obj->trail_set_changed = 1;
      obj->trail_set = set;
      int32_t count = std::min(it.p(1), kTrailMax);
      // Keeps count times interval within 119. A request for 40 at interval 4 would need 160, so
      // the count becomes 119 / 4 = 29.
      if (it.p(2) > 0 && it.p(1) * it.p(2) >= kTrailMax + 1) count = kTrailMax / it.p(2);
      obj->trail_count = static_cast<uint8_t>(std::max(count, 0));
      obj->trail_interval = static_cast<uint8_t>(it.p(2));
      break;
    }
    case 4: {
      if (RoundEndState != 0 || owner->thrown != 0) break;
      // Recoverable life changes first because it limits the healing below.
      if (it.p(3) != 0) owner->recoverable_life = std::clamp(owner->recoverable_life + it.p(3), 0, MaxLife());
      // Life can rise only as far as the recoverable life: with life 1000, recoverable life 1200
      // and p(0) 500, it ends at 1200.
      if (it.p(0) != 0 && owner->recoverable_life > owner->life) {
        int32_t cap = std::min(owner->recoverable_life, MaxLife());
        owner->life = std::clamp(owner->life + it.p(0), 0, std::max(cap, 0));
      }
      BattleObject* rep = Representative(owner);
      if (it.p(2) != 0) AddModeTimer(rep, it.p(2));
      if (it.p(1) != 0 && GaugeModeOf(rep) == 0) AddMagicCircuit(owner, it.p(1), 0, 0);
      break;
    }
    case 5:
      Facing(it, obj, owner);
      break;
    case 6:
      Velocity(it, obj, owner);
      break;
    case 7:
      SpawnAfterImage(it.p(0), obj, it.p(1), it.p(2), it.p(3), it.p(4));
      break;
    case 8:
      Homing(it, obj, owner);
      break;
    case 9:
      owner->control_lock = static_cast<uint8_t>(it.p(0));
      break;
    case 10:
      if (it.p(0) >= 0 && it.p(0) < kSpecialCountdownCount) {
        owner->special_countdowns[static_cast<size_t>(it.p(0))] = static_cast<uint16_t>(it.p(1));
      }
      break;
    case 11:
      if (owner->kind != kObjectKindChara) break;
      // With p(1) at 0 the stop belongs to the character's own slot and is stamped by a counter;
      // otherwise the count is left pending for the whole battle.
      if (it.p(1) == 0) {
        PlayerTimerBlock& block = PlayerTimerBlocks[owner->slot % PlayerTimerBlocks.size()];
        ++block.stop_stamp;
        block.stop_countdown = static_cast<uint32_t>(it.p(0));
        SuperStopRunAll = 1;
      } else {
        PendingStopFrames = static_cast<uint32_t>(it.p(0));
      }
      break;
    case 12:
      Place(it, obj, owner);
      break;
    case 13:
      obj->flash_mode = static_cast<uint8_t>(it.p(0));
      obj->flash_timer = static_cast<uint8_t>(it.p(1));
      obj->flash_length = static_cast<uint8_t>(it.p(1));
      break;
    case 14: {
      if (RoundEndState != 0) break;
      BattleObject* target = FindTouchingObject(obj, 3, 2, it.p(0), 1, 0);
      // Here the limit is full vitality, not the recoverable life as in type 4, and the life
      // changed is that of the object found touching, not the owner's.
      if (target) target->life = std::clamp(target->life + it.p(1), 0, MaxLife());
      BattleObject* rep = Representative(owner);
      if (it.p(3) != 0) AddModeTimer(rep, it.p(3));
      if (it.p(2) != 0 && GaugeModeOf(rep) == 0) AddMagicCircuit(owner, it.p(2), 0, 0);
      break;
    }
    case 15:
      SetBgmVolumeTemp(it.p(0) == 0 ? kSilentVolume : CurrentBgmVolume);
      break;
    case 16:
      VelocityByDegrees(it, obj);
      break;
    case 17:
      if (it.mode() == 0) {
        BattleCamera.focus_slot = it.p(0) == 1 ? obj->slot : kCameraFocusAll;
      } else if (it.mode() == 1) {
        // Other values leave the camera's state alone, so one item can change the freeze without
        // the zoom, or the reverse.
        if (it.p(0) == 0 || it.p(0) == 1) BattleCamera.frozen = static_cast<uint8_t>(it.p(0));
        if (it.p(1) == 1 || it.p(1) == 2) {
          // Zoom and target are set together, so the two hold no difference that would still have
          // to be closed.
          BattleCamera.zoom = BattleCamera.zoom_target = it.p(1) == 1 ? 1.0f : kZoomWide;
          BattleCamera.zoom_changed = 1;
        }
      }
      break;
    case 18:
      // Slot 0's flag whatever slot runs the item: the characters' data rely on it.
      if (it.p(0) == 0) BattleCamera.follow[0] = 1;
      if (it.p(0) == 1) BattleCamera.follow[0] = 0;
      break;
    case 19:
      if (it.p(0) != 0) HitLogicHook(owner, it.p(1));
      break;
    case 20:
      // The mode tested is the owner's, while the gauge changed is the representative's, which in
      // tag mode can be another character.
      if (owner->gauge_mode == 1) {
        bool literal = it.p(2) != 0;
        AddGuardGauge(Representative(owner), TypeValueOr(it.p(0), literal), TypeValueOr(it.p(1), literal));
      }
      break;
    case 21:
      SetCameraSnap(it.p(0));
      break;
    case 22: {
      // Drawn before the selector is looked at, so an item with an unknown selector still takes
      // its random number. For the scales 10000 means 1.0; as a rotation it is one turn.
      int32_t value = it.p(0) + DrawBelow(it.p(1));
      switch (it.word(7)) {
        case 0: obj->scale_x = static_cast<float>(value) / 10000.0f; break;
        case 1: obj->scale_y = static_cast<float>(value) / 10000.0f; break;
        case 2: obj->scale_x = obj->scale_y = static_cast<float>(value) / 10000.0f; break;
        case 10: obj->rotation = value; break;
        default: break;
      }
      break;
    }
    case 23:
      Aim(it, obj);
      break;
    case 24:
      AddGuardQuality(static_cast<float>(it.p(2) == 0 ? GetTypeValue(it.p(0)) : it.p(0)) / 10000.0f, owner);
      break;
    case 50:
      // Three zeros switch the tint off, so pure black cannot be asked for.
      if (it.p(0) == 0 && it.p(1) == 0 && it.p(2) == 0) {
        ScreenTint.on = 0;
      } else {
        ScreenTint.on = 1;
        ScreenTint.red = static_cast<uint8_t>(std::clamp(it.p(0), 0, 255));
        ScreenTint.green = static_cast<uint8_t>(std::clamp(it.p(1), 0, 255));
        ScreenTint.blue = static_cast<uint8_t>(std::clamp(it.p(2), 0, 255));
        ScreenTint.strength = std::clamp(static_cast<float>(it.p(3)) / 10000.0f, 0.0f, 1.0f);
        // Each new tint starts again from no effect, and StepScreenTint builds it up.
        ScreenTint.fade = 0;
      }
      break;
    case 100:
      // Only adding is refused for a destroyed object; the subtraction of type 101 runs
      // regardless.
      if (obj->destroyed == 0) SpawnCounter(it, obj, owner, true);
      break;
    case 101:
      SpawnCounter(it, obj, owner, false);
      break;
    case 102:
      obj->air_move_counter = static_cast<int8_t>(obj->air_move_counter + it.p(0));
      break;
    case 103:
      obj->air_move_counter = static_cast<int8_t>(std::max(obj->air_move_counter - it.p(0), 0));
      break;
    case 105: {
      // Two digits in one word: the tens choose whose latch, the ones what happens to it. 0 sets
      // the owner's, 1 adds to it, and 10 sets obj's own. Other ones digits change nothing.
      int32_t q = it.p(2) / 10, r = it.p(2) % 10;
      if (it.p(0) < 0 || it.p(0) >= kOnceLatchCount) break;
      BattleObject* t = (q == 0 && obj->owner) ? owner : obj;
      // The latch written is that of the active member for the chosen object.
      BattleObject* c = GetActiveMember(t);
      uint16_t& latch = c->once_latches[static_cast<size_t>(it.p(0))];
      if (r == 0) latch = static_cast<uint16_t>(it.p(1));
      if (r == 1) latch = static_cast<uint16_t>(latch + it.p(1));
      break;
    }
    case 106:
      obj->effect_flags = static_cast<uint16_t>(obj->effect_flags & ~1u);
      break;
    case 107:
      if (it.p(1) == 0) obj->frames_in_pattern = static_cast<uint32_t>(it.p(0));
      if (it.p(1) == 1) obj->frames_in_pattern += static_cast<uint32_t>(it.p(0));
      break;
    case 110:
      // Data values 0 to 8 become history entries 1 to 9.
      if (it.p(0) >= 0 && it.p(0) < 9) MarkCancelHistory(owner, it.p(0) + 1);
      break;
    case 111:
      SaveOrRestoreMotion(it, obj);
      break;
    case 112:
      if (it.p(0) != 0) HitLogicHook(obj, it.p(1));
      break;
    case 113:
      AddChainPenalty(obj, 4100, 60);
      if (it.p(1) != 0) ShowNotice(obj->team, kNoticeChainPenalty);
      break;
    case 114: {
      BattleObject* t = obj;
      if (it.p(1) == 0) {
        t = obj->last_contact;
        // A contact of an owned kind passes the effect to its direct owner, one level up only.
        // With no contact nothing happens.
        if (t && t->kind >= kObjectKindOwnedFirst && t->owner) t = t->owner;
      }
      if (t) HitEffectHook(t, it.p(0), 0);
      break;
    }
    case 150:
      PartnerCallEffect(it, owner);
      break;
    case 151:
      SetGaugeMode(owner, it.p(0), it.p(1), it.p(2));
      obj->magic_circuit = 0;
      break;
    case 152:
      BattleLightMode = it.p(0);
      if (it.p(0) == 1 || it.p(0) == 2) StageDarkening = 0;
      if (it.p(0) == 3) StageDarkening = 255;
      break;
    case 153:
      obj->draw_priority = kDrawPriorityFront;
      break;
    case 155: {
      // 0 is the object's own side and 1 the other: for team 1 these give sides 1 and 0. Any other
      // value means side 0, whatever the team.
      size_t side = it.p(0) == 0 ? obj->team % 2u : it.p(0) == 1 ? (obj->team + 1u) % 2u : 0u;
      if (it.p(1) == 0 || it.p(1) == 1) SideFlags[side] = static_cast<uint32_t>(it.p(1));
      if (it.p(1) == 2) SideFlags[side] = SideFlags[side] ? 0 : 1;
      break;
    }
    case 200:
      obj->behaviour = static_cast<uint8_t>(it.p(0));
      // Parameters 1 to 5 are each cut to 16 bits.
      for (int k = 0; k < 5; ++k) obj->behaviour_params[static_cast<size_t>(k)] = static_cast<uint16_t>(it.p(1 + k));
      break;
    case 252:
      owner->standby = static_cast<uint8_t>(it.p(0));
      break;
    case 253:
      ++RoundEndCounter;
      break;
    case 254:
      owner->ko_value = 1;
      break;
    case 255:
      owner->ko_flags = static_cast<uint8_t>(owner->ko_flags | 0x10);
      break;
    case 1100:
      // Turns velocity and acceleration round together on one axis; the facing is not touched.
      if (it.p(0) == 0) {
        obj->vx = -obj->vx;
        obj->ax = static_cast<int16_t>(-obj->ax);
      } else if (it.p(0) == 1) {
        obj->vy = -obj->vy;
        obj->ay = static_cast<int16_t>(-obj->ay);
      }
      break;
    default:
      break;
  }
}

void StepScreenTint() {
  // Stops at the full count, which keeps the weight in ApplyScreenTint from passing the tint's
  // strength.
  if (ScreenTint.on && ScreenTint.fade < kScreenTintFadeFrames) ++ScreenTint.fade;
}

// Multiplies each colour channel toward the tint and keeps the alpha byte. At full fade with
// strength 0.5, a red of 200 under a tint red of 0 becomes 100, while a tint of 255 leaves its
// channel nearly as it was.
uint32_t ApplyScreenTint(uint32_t colour) {
  if (!ScreenTint.on) return colour;
  float w = ScreenTint.strength * static_cast<float>(ScreenTint.fade) / static_cast<float>(kScreenTintFadeFrames);
  auto channel = [w](uint32_t c, uint8_t tint) {
    float factor = 1.0f - w + w * static_cast<float>(tint) / 255.0f;
    return static_cast<uint32_t>(static_cast<float>(c) * factor) & 0xFF;
  };
  uint32_t a = colour & 0xFF000000u;
  uint32_t r = channel((colour >> 16) & 0xFF, ScreenTint.red);
  uint32_t g = channel((colour >> 8) & 0xFF, ScreenTint.green);
  uint32_t b = channel(colour & 0xFF, ScreenTint.blue);
  return a | r << 16 | g << 8 | b;
}

// Puts back only the globals defined at the top; timers, camera and object fields set by the
// effects are not touched.
void ClearSystemEffectState() {
  SideFlags = {};
  SuperStopRunAll = 0;
  BattleLightMode = 0;
  StageDarkening = 0;
  ScreenTint = ScreenTintState{};
}
