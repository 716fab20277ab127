// The effect pool: spawning and placement, parents and children, the stop test, the passes of
// the battle frame and the drawing. Records are taken first-free from index 0 and nothing is
// allocated during a fight; children are found by scanning the pool, guarded by the child
// count.
#include "battle/EffectObjects.h"

#include <cmath>
#include <cstddef>

#include "Quillkit/GrpManager.h"
#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCamera.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleParticles.h"
#include "battle/CharaDataSet.h"
#include "battle/CharaDraw.h"
#include "battle/CharaMotion.h"
#include "battle/EffectTextures.h"
#include "battle/FrameConditions.h"
#include "battle/FrameControl.h"
#include "battle/FrameEffects.h"
#include "battle/RoundFlow.h"
#include "battle/SimMath.h"
#include "battle/SystemEffects.h"
#include "shell/RandomStreams.h"

// Read only while drawing: 1 leaves out pattern 91, 2 leaves out patterns 91 and 200. The effects
// left out keep running, moving and hitting.
uint8_t EffectPatternFilter = 0;

namespace {

constexpr uint16_t kEffectFlagHitDies = kEffectDiesWhenParentHit;
// SpawnEffect makes an item of this type claim one of the parent's once latches. The value lies
// just past the relative range, so its pattern number is taken as written.
constexpr int kLatchedSpawnType = 1000;
constexpr int32_t kFrontLayerPriority = 460;

// Types in this range count their pattern from the parent's current one: an item with pattern 5 on
// a parent in pattern 40 starts pattern 45.
bool IsRelativeType(int32_t type) { return type >= 101 && type <= 999; }

// Gives the slot back at once and undoes the count that InitEffectObject added to the parent.
// After-images are spawned without a parent, so no count changes for them.
void FreeRecord(BattleEffect& e) {
  if (e.object.parent && e.object.parent->child_count > 0) --e.object.parent->child_count;
  e.in_use = 0;
  e.object.destroyed = 0;
}

template <class F>
void ForEachChild(BattleObject* object, F&& f) {
  // A zero count saves the scan, so a count that drops below the real number of children would
  // hide them from every caller. The test is made once, which lets f free or reparent children
  // while the scan goes on.
  if (object->child_count == 0) return;
  for (BattleEffect& e : BattleEffects) {
    if (e.in_use && e.object.parent == object) f(e);
  }
}

// The flag tables of the spawn item.
void ApplySpawnFlags(BattleObject* o, const BattleObject* parent, const SpawnItem& item) {
  const int32_t a = item.flags_a;
  const int32_t b = item.flags_b;
  static constexpr uint16_t kEffectBits = kEffectDiesWhenParentHit | kEffectScreenFixed | kEffectFollowsParent |
                                          kEffectRunsWithParentStep | kEffectDiesWithParentPattern |
                                          kEffectPassesGround;
  // Bits outside the mask are not stored. They are instructions for this function and PlaceEffect,
  // used up during the spawn.
  o->effect_flags = static_cast<uint16_t>(a & kEffectBits);
  if (a & 0x100) o->rotation = WrapAdd32(o->rotation, parent->rotation);
  // Turning round happens before PlaceEffect runs, so the x offset is mirrored by the new facing
  // and not by the parent's.
  if (a & 0x800) o->facing = o->facing == 0 ? 1 : 0;
  static constexpr uint16_t kObjectBits = 0x1 | kObjectDiesWhenNeutral | 0x8 | kObjectRunsInOwnStop |
                                          kObjectScreenFixed | kObjectNeverStopped;
  o->object_flags = static_cast<uint16_t>(b & kObjectBits);
  // An effect timed by its parent's frame entries also gets the flag that ends it with the
  // parent's pattern, so it does not outlive the pattern it is stepped by.
  if (b & 0x2) {
    o->object_flags |= kObjectStepsWithParentFrame;
    o->effect_flags |= kEffectDiesWithParentPattern;
  }
  if (b & 0x400) {
    o->object_flags |= kObjectFrontLayer;
    o->draw_priority = kFrontLayerPriority;
  }
  // Comes after the 0x800 turn of flags_a and overrides it: the side alone decides the facing, 1
  // for team 1 and 0 otherwise.
  if (b & 0x800) {
    o->object_flags |= kObjectSideFacing;
    o->facing = o->team == 1 ? 1 : 0;
  }
  o->draw_facing = o->facing;
}

void PlaceEffect(BattleObject* o, const BattleObject* parent, const SpawnItem& item) {
  const int32_t a = item.flags_a;
  const int32_t b = item.flags_b;
  // Screen placement ignores the parent's position, facing and scale. The item's x counts from a
  // centre at 128, so x = 200 gives 72 * 256 = 18432. The other placement bits are not looked at
  // on this path.
  if (b & 0x200) {
    o->x = WrapMul32(WrapSub32(item.x, 128), 256);
    o->y = WrapMul32(item.y, 256);
    o->effect_flags |= kEffectScreenFixed;
    o->facing = 0;
    o->draw_facing = 0;
  } else {
    // Item offsets are whole or half units depending on the parent's frame scale: x = 10 becomes
    // 2560 or 1280, and -2560 or -1280 for an effect with facing 1.
    const int32_t unit = FrameScaleWord(parent) == 0 ? 256 : 128;
    int32_t dx = WrapMul32(item.x, unit);
    const int32_t dy = WrapMul32(item.y, unit);
    if (o->facing == 1) dx = WrapNeg32(dx);
    if (b & 0x100) {
      const BattleObject* target = NearestOpponent(const_cast<BattleObject*>(parent), nullptr);
      // Adding the distance to the opponent moves the base of the x offset from the parent to the
      // opponent, since the parent's x added further down cancels out. The height stays the
      // parent's, and without an opponent the parent remains the base.
      if (target) dx = WrapAdd32(dx, WrapSub32(target->x, parent->x));
    }
    if (a & (0x200 | 0x400)) {
      // 0x200 the edge behind the effect, 0x400 the edge in front of it.
      const bool left = ((a & 0x200) != 0) == (o->facing == 0);
      // With facing 0, bit 0x200 picks the left edge and 0x400 the right one; facing 1 swaps them.
      // When both bits are set, 0x200 decides.
      o->x = WrapAdd32(ScreenEdge(left ? 0 : 1), dx);
      o->y = WrapAdd32(parent->y, dy);
    } else if (a & 0x10) {
      // Flag 0x80 of flags_b takes the scaled offset as the position itself; without it the offset
      // counts from the camera.
      if (b & 0x80) {
        o->x = dx;
        o->y = dy;
      } else {
        o->x = WrapAdd32(BattleCamera.camera[0], dx);
        o->y = WrapAdd32(BattleCamera.camera[1], dy);
      }
    } else {
      o->x = WrapAdd32(parent->x, dx);
      o->y = WrapAdd32(parent->y, dy);
    }
    // Replaces whatever height was worked out above with the item's own y, in whole units even
    // when the parent's frame uses half units.
    if (a & 0x80) o->y = WrapMul32(item.y, 256);
    // Placed as it faced, then drawn facing right.
    if (a & 0x2) {
      o->facing = 0;
      o->draw_facing = 0;
    }
  }
  // Equal positions mean the new effect shows no movement yet to code that takes the difference of
  // the two.
  o->prev_x = o->x;
  o->prev_y = o->y;
}

bool IsAfterImage(const BattleObject* o) { return o->kind == kObjectKindAfterImage; }

// Follower behaviours: a switch asks for base + n at priority 100.
void RequestBehaviourPattern(BattleObject* o, uint32_t n) {
  RequestPattern(o, static_cast<uint32_t>(o->behaviour_base) + n, 100, 0);
}

int32_t StepToward(int32_t from, int32_t to, int32_t divisor) {
  const int32_t d = WrapSub32(to, from);
  if (d == 0) return from;
  // Division alone would stop short of the goal, so small distances move by 1. With divisor 16, a
  // distance of 1000 gives a step of 62 and a distance of 10 a step of 1, so the goal is reached
  // exactly.
  int32_t step = d / divisor;
  if (step == 0) step = d > 0 ? 1 : -1;
  return WrapAdd32(from, step);
}

// Behaviours 1 and 2 are a small state machine over patterns: base + 2 stays near the owner, base
// + 3 catches up, and base + 1 is asked for when the time limit is reached. State changes are
// pattern requests, which UpdatePass2 applies through ApplyEffectRequests.
void RunFollowerBehaviour(BattleObject* o) {
  BattleObject* owner = o->owner;
  if (!owner) return;
  const uint16_t limit = o->behaviour_params[2];
  // While the wait runs the follower neither turns, moves nor changes state, and its time limit
  // does not count either.
  if (o->behaviour_wait > 0) {
    --o->behaviour_wait;
    return;
  }
  // A limit of 0 means no time limit, so the counter is left alone.
  if (limit != 0) ++o->behaviour_counter;
  const bool limit_reached = limit != 0 && o->behaviour_counter >= limit;
  const uint32_t base = o->behaviour_base;
  switch (o->behaviour) {
    case 1:
    case 2: {
      const bool walker = o->behaviour == 2;
      // The box for leaving is larger than the box for arriving (6144 against 4096 in x), so a
      // follower near the border does not flip between the two patterns. The walker's wide y box
      // lets its owner jump without setting it off.
      const int32_t box_y_far = walker ? 10000 : 6144;
      const int32_t box_y_near = walker ? 10000 : 4096;
      const int32_t dx = WrapSub32(o->x, owner->x);
      const int32_t dy = WrapSub32(o->y, owner->y);
      // The hoverer looks where its owner looks; the walker looks at its owner.
      if (!walker) o->facing = owner->facing;
      else if (dx != 0) o->facing = dx > 0 ? 1 : 0;
      o->draw_facing = o->facing;
      if (o->pattern == base + 2) {
        const bool outside = dx > 6144 || dx < -6144 || dy > box_y_far || dy < -box_y_far;
        // The limit is acted on in the staying pattern alone. A follower that reaches it while
        // catching up first has to arrive and sit out its wait.
        if (limit_reached) {
          RequestBehaviourPattern(o, 1);
        } else if (outside) {
          RequestBehaviourPattern(o, 3);
        }
      } else if (o->pattern == base + 3) {
        const bool inside = dx <= 4096 && dx >= -4096 && dy <= box_y_near && dy >= -box_y_near;
        if (inside) {
          RequestBehaviourPattern(o, 2);
          o->behaviour_wait = 40;
        } else if (walker) {
          // The speed is the item's x word, kept by InitEffectObject as 16 bits and read back here
          // as signed. The walker moves in x only.
          const int32_t speed = static_cast<int16_t>(o->behaviour_params[0]);
          o->x = WrapAdd32(o->x, dx > 0 ? -speed : speed);
        } else {
          o->x = StepToward(o->x, owner->x, 16);
          o->y = StepToward(o->y, owner->y, 16);
        }
      }
      break;
    }
    case 8: {
      int32_t px = 0, py = 0;
      // Pinned to a part of its owner, whose position comes in half units, hence the 128. If the
      // part cannot be found, the effect sits at the owner's origin instead.
      if (GetObjectPartPosition(owner, o->behaviour_params[3], &px, &py)) {
        o->x = WrapMul32(px, 128);
        o->y = WrapMul32(py, 128);
      } else {
        o->x = owner->x;
        o->y = owner->y;
      }
      o->facing = owner->facing;
      o->draw_facing = o->facing;
      break;
    }
    default:
      break;
  }
}

// A stored pattern request, else a frame request, as the character step applies them.
void ApplyEffectRequests(BattleObject* o) {
  // A pattern request wins over a frame request and restarts from frame 0.
  if (o->pattern_request != kNoRequest) {
    o->pattern = o->pattern_request;
    o->frame = 0;
    o->ticks = 0;
    SetPattern(o);
    EnterFrame(o);
  } else if (o->frame_request != kNoRequest) {
    const uint16_t frame = o->frame_request;
    // Cleared before SetFrame runs, so that a new request stored while the frame is entered would
    // not be wiped afterwards.
    o->frame_request = kNoRequest;
    o->frame_request_priority = -1;
    SetFrame(o, frame);
  }
}

// The frame end of an object that steps with its parent's frame entries.
void EndFrameWithParent(BattleObject* o) {
  // UpdatePass2 calls this when the parent has entered a frame, so the effect's own frame
  // durations play no part; only how its frame ends matters. Without a frame record nothing
  // changes.
  const VdxFrame* frame = o->frame_record;
  if (!frame) return;
  const VdxFrameAnim& a = frame->anim;
  switch (a.end_type) {
    case kEndOfPattern:
      DestroyEffect(o);
      return;
    case kEndNextFrame:
      ++o->frame;
      break;
    case kEndJump: {
      // The counter drops before it is tested: starting from 3, two arrivals jump back and the
      // third takes the exit. A counter already at 0 exits at once when the exit flag is set.
      if (o->loop_counter != 0) --o->loop_counter;
      const bool exit = (a.end_flags & kEndFlagLoopExit) && o->loop_counter == 0;
      const int32_t t = exit ? a.loop_exit_target : a.jump_target;
      const bool relative = exit ? (a.end_flags & kEndFlagExitRelative) : (a.end_flags & kEndFlagJumpRelative);
      // A relative target is added to the current frame, so -2 at frame 5 leads to frame 3; the
      // unsigned sum wraps to the right value. An absolute target replaces the frame.
      o->frame = relative ? o->frame + static_cast<uint32_t>(t) : static_cast<uint32_t>(t);
      break;
    }
    default:
      break;
  }
  // Reached for other end types too, which enter the same frame again.
  o->ticks = 0;
  EnterFrame(o);
}

void UpdatePass1(BattleEffect& e) {
  BattleObject* o = &e.object;
  // DestroyEffect only marks a record; the slot is given back here on the next update. This stands
  // before the stop test, so marked records are freed during a stop as well.
  if (o->destroyed) {
    FreeRecord(e);
    return;
  }
  // An effect drawn just before or behind its parent keeps to it as the parent's priority moves.
  TrackParentPriority(o);
  if (!IsObjectRunning(o) || IsAfterImage(o)) return;
  BattleObject* parent = o->parent;
  // A parent that is carrying out a throw keeps these effects, whatever its own state. Otherwise
  // they go when it is in hit stun, or thrown once its hit freeze is over.
  if ((o->effect_flags & kEffectFlagHitDies) && parent && !parent->throw_in_progress) {
    if ((parent->thrown && parent->hit_freeze == 0) || parent->hit_stun != 0) DestroyEffect(o);
    // Freed now instead of on the next update. DrawEffects tests in_use and not the destroyed
    // mark, so a record that was merely marked would still be drawn.
    if (parent->two_step_latch == 2) {
      DestroyEffect(o);
      FreeRecord(e);
      return;
    }
  }
  if (o->effect_flags & kEffectFollowsParent) {
    if (!parent) {
      // Only effects attached directly to their owner take the movement here. Followers of other
      // effects are moved through MoveAttachedChildren, so testing for the owner keeps them from
      // being moved twice. A follower left without a parent is marked for removal.
      o->destroyed = 1;
    } else if (parent == o->owner && !parent->thrown && parent->knockdown_counter == 0) {
      // The camera's wall pushback moved a grounded parent after its previous position was
      // taken; its follower takes that share of the scroll too.
      int32_t dx = WrapSub32(parent->x, parent->prev_x);
      // For example, a grounded parent that went from 1000 to 1300 with a camera push of -50 moves
      // its follower by 250. An airborne parent would give 300.
      if (CurrentStance(parent) != kStanceAirborne) dx = WrapAdd32(dx, parent->camera_push);
      const int32_t dy = WrapSub32(parent->y, parent->prev_y);
      o->x = WrapAdd32(o->x, dx);
      o->y = WrapAdd32(o->y, dy);
      MoveAttachedChildren(o, dx, dy);
    }
  }
  if ((o->effect_flags & kEffectDiesWithParentPattern) && parent) {
    // A pattern request that waits behind the parent's hit freeze does not end the effect yet; it
    // goes once the freeze is over.
    if ((parent->pattern_request != kNoRequest && parent->hit_freeze == 0) || parent->destroyed) DestroyEffect(o);
    if (parent->two_step_latch == 2) {
      DestroyEffect(o);
      FreeRecord(e);
      return;
    }
  }
  // Ends the effect when its own frame is neutral or its parent is thrown, and frees the slot
  // straight away.
  if (o->object_flags & kObjectDiesWhenNeutral) {
    const VdxFrame* frame = o->frame_record;
    const bool neutral = frame && frame->state && frame->state->neutral == 1;
    if (neutral || (parent && parent->thrown)) {
      DestroyEffect(o);
      FreeRecord(e);
      return;
    }
  }
  if (o->behaviour != 0) RunFollowerBehaviour(o);
}

void UpdatePass2(BattleEffect& e) {
  BattleObject* o = &e.object;
  if (o->destroyed || !IsObjectRunning(o)) return;
  if (IsAfterImage(o)) {
    // An after-image neither moves nor animates; its ticks are its remaining life. A life of 3
    // goes 2, 1, 0 and ends on the third update.
    if (o->ticks > 0) --o->ticks;
    if (o->ticks == 0) DestroyEffect(o);
    return;
  }
  BattleObject* parent = o->parent;
  // Held back entirely, movement included, in frames where the parent did not step.
  if ((o->effect_flags & kEffectRunsWithParentStep) && parent && parent->stepped_this_frame == 0) return;
  if (o->object_flags & kObjectStepsWithParentFrame) {
    // An effect whose own entered mark is still set just clears it in this update, and moves on at
    // a later frame entry of the parent.
    if (parent && parent->entered != 0 && o->entered == 0) {
      EndFrameWithParent(o);
      if (o->destroyed) return;
    } else {
      o->entered = 0;
    }
    ++o->ticks;
  } else if (e.spawned_in_simulation) {
    // The spawn has already entered the first frame, so an effect born during the simulation skips
    // one advance; otherwise that frame would be a tick short. It still moves below.
    e.spawned_in_simulation = 0;
  } else {
    ApplyEffectRequests(o);
    ++o->ticks;
    AdvanceFrame(o);
    if (o->pattern_ended) RunEndOfPatternKills(o);
  }
  // Taken after pass 1, so the difference below holds just what MoveObject did. The shift a
  // follower got from its parent was already handed to its children there and must not be counted
  // again.
  o->prev_x = o->x;
  o->prev_y = o->y;
  MoveObject(o);
  const int32_t dx = WrapSub32(o->x, o->prev_x);
  const int32_t dy = WrapSub32(o->y, o->prev_y);
  if (dx != 0 || dy != 0) MoveAttachedChildren(o, dx, dy);
  RunContinuousEffects(o);
}

template <class F>
void ForEachLiveEffect(F&& f) {
  // Slots are tested as the scan reaches them: an effect spawned by f is visited in the same pass
  // if it landed in a later slot, but not in an earlier one. Records marked destroyed are still
  // passed to f, so callers that mind have to test for them.
  for (BattleEffect& e : BattleEffects) {
    if (e.in_use) f(e);
  }
}

}  // namespace

// The additive colour of the eight flash modes, while the flash timer runs.
uint32_t FlashColour(const BattleObject* o) {
  const uint32_t c = o->flash_timer;
  if (c == 0) return 0;
  const uint32_t total = o->flash_length == 0 ? 1 : o->flash_length;
  // The level fades with the timer: 10 frames left of 20 give 2550 / 20 = 127. The cap covers a
  // timer longer than its stated length. Modes 0 to 4 ignore the level and blink on even counts.
  const uint32_t g = c * 255 / total > 255 ? 255 : c * 255 / total;
  const bool on = c % 2 == 0;
  switch (o->flash_mode) {
    case 0: return on ? 0x0000FFu : 0;
    case 1: return on ? 0xFFFFFFu : 0;
    case 2: return on ? 0xFFFF00u : 0;
    case 3: return on ? 0x00FF00u : 0;
    case 4: return on ? 0x808080u : 0;
    case 5: return g << 16 | g << 8 | g;
    case 6: return g;
    case 7: return g << 16;
    default: return 0;
  }
}

namespace {

// DrawEffects runs in frames where the fight stands still too; this tells it whether after-images
// may grow.
bool SimulationRuns() {
  return BattlePhase != 0 && BattlePaused == 0 && GlobalStopFrames == 0 && !IsSlowFrameSkipped();
}

}  // namespace

// Copies the fourteen words in record order; a null item gives a default SpawnItem. ScatterSpawn
// reads the same kind of record with other meanings from word 4 on, so the two layouts must not be
// mixed.
SpawnItem SpawnItemFromEffect(const VdxEffect* item) {
  SpawnItem s;
  if (!item) return s;
  int32_t* words[] = {&s.type,      &s.pattern, &s.x,      &s.y,          &s.flags_a,  &s.flags_b,  &s.behaviour,
                      &s.latch,     &s.unused,  &s.rotation, &s.destroy_code, &s.extra[0], &s.extra[1], &s.extra[2]};
  for (int k = 0; k < 14; ++k) *words[k] = EffectWord(item, k);
  return s;
}

// The slot is not claimed here. The caller has to set in_use before the next search, or the same
// record is handed out twice. Null means the pool is full and the spawn is dropped.
BattleEffect* FindFreeEffect() {
  for (BattleEffect& e : BattleEffects) {
    if (!e.in_use) return &e;
  }
  return nullptr;
}

void ClearEffectPool() { BattleEffects.fill(BattleEffect{}); }

// Needs a non-null parent and a free record. The object is not ready afterwards: the caller still
// sets the data set and then calls EnterFrame, as SpawnWithData and ScatterSpawn do.
void InitEffectObject(BattleEffect* record, BattleObject* parent, const SpawnItem& item) {
  record->in_use = 1;
  record->spawned_in_simulation = BattleSimulating;
  BattleObject* o = &record->object;
  *o = BattleObject{};
  o->parent = parent;
  ++parent->child_count;
  // An effect spawned by another effect takes over that effect's owner, so the owner stays the
  // same down a chain of spawns while parent names the direct spawner.
  BattleObject* owner = parent->kind >= kObjectKindOwnedFirst ? parent->owner : parent;
  o->owner = owner;
  o->owner_copy = owner;
  o->last_contact = owner ? owner->last_contact : nullptr;
  o->pattern_request = kNoRequest;
  o->frame_request = kNoRequest;
  uint32_t pattern = static_cast<uint32_t>(item.pattern);
  if (IsRelativeType(item.type)) pattern += parent->pattern;
  o->pattern = pattern;
  o->entered = 1;
  o->effects_pending = 1;
  o->draw_priority = 100;
  parent->priority_mode = 0;
  o->reaction_vector = kNoReactionVector;
  o->type_index = parent->type_index;
  o->team = parent->team;
  o->slot = parent->slot;
  o->data_source = parent->data_source;
  o->kind = kObjectKindEffect;
  o->facing = parent->facing;
  o->draw_facing = parent->facing;
  const uint32_t owner_slot = owner ? owner->slot : parent->slot;
  // IsObjectRunning compares this stamp with the slot's current one, so an effect allowed to run
  // in its own stop runs in the one it was spawned under and is held once the stamp differs.
  if (owner_slot < PlayerTimerBlocks.size()) o->stop_stamp = PlayerTimerBlocks[owner_slot].stop_stamp;
  o->rotation = item.rotation;
  o->scale_x = 1.0f;
  o->scale_y = 1.0f;
  // Must come before PlaceEffect, which uses the facing settled here and adds its own screen flag
  // to effect_flags.
  ApplySpawnFlags(o, parent, item);
  if (item.behaviour != 0) {
    o->behaviour = static_cast<uint8_t>(item.behaviour);
    // Just the low byte is kept, and the follower patterns are counted from it, so the pattern
    // group of a follower has to start below 256.
    o->behaviour_base = static_cast<uint8_t>(pattern & 0xFF);
    o->behaviour_params[0] = static_cast<uint16_t>(item.x);
    o->behaviour_params[1] = static_cast<uint16_t>(item.y);
    o->behaviour_counter = 0;
    o->behaviour_wait = 0;
  }
  o->destroy_code = static_cast<uint16_t>(item.destroy_code);
  PlaceEffect(o, parent, item);
}

namespace {
// Where an effect of the engine's own is put instead of its item's placement, and its size.
struct WorldPlacement {
  // Written to the object as they are, whereas an item's coordinates are scaled and mirrored by
  // PlaceEffect.
  int32_t x = 0, y = 0;
  float scale = 1.0f;
};

BattleObject* SpawnWithData(BattleObject* parent, const SpawnItem& item, uint8_t data_source, CharaDataSet* set,
                            bool latched, const WorldPlacement* at = nullptr) {
  if (!parent) return nullptr;
  // The search comes before the latch, so a full pool does not use up a spawn that is allowed
  // once.
  BattleEffect* record = FindFreeEffect();
  if (!record) return nullptr;
  if (latched) {
    // An index outside the latch words spawns nothing.
    if (item.latch < 0 || item.latch >= kOnceLatchCount) return nullptr;
    uint16_t& latch = parent->once_latches[static_cast<size_t>(item.latch)];
    // A latch already set means this item has spawned before, so nothing happens until the latch
    // is cleared.
    if (latch != 0) return nullptr;
    latch = 1;
  }
  InitEffectObject(record, parent, item);
  BattleObject* o = &record->object;
  o->slot = parent->slot;
  o->data_source = data_source;
  o->data_set = set;
  // Overrides the position PlaceEffect worked out, previous position included, so the effect does
  // not seem to have moved there.
  if (at) {
    o->x = o->prev_x = at->x;
    o->y = o->prev_y = at->y;
    o->scale_x = o->scale_y = at->scale;
  }
  // Comes last, so that the frame entry finds the data set, position and size in place.
  EnterFrame(o);
  return o;
}
}  // namespace

// Both accepted kinds lead to the same spawn from the common effects; others give null. x and y
// are world positions, and the unnamed parameter is ignored. A scale of 0 or less keeps the normal
// size, while half of kBattleEffectScaleOne gives 0.5.
BattleObject* SpawnBattleEffect(BattleObject* source, int32_t kind, int32_t number, int32_t x, int32_t y,
                                int32_t, int32_t scale) {
  if (!source || (kind != kBattleEffectCommon && kind != kBattleEffectKnockout)) return nullptr;
  SpawnItem item;
  item.type = 8;
  item.pattern = number;
  WorldPlacement at;
  at.x = x;
  at.y = y;
  if (scale > 0) at.scale = static_cast<float>(scale) / static_cast<float>(kBattleEffectScaleOne);
  return SpawnWithData(source, item, kDataSourceCommonEffects, &CharaDataSets[kCommonEffectDataSet], false, &at);
}

BattleObject* SpawnEffect(BattleObject* parent, const SpawnItem& item) {
  if (!parent) return nullptr;
  return SpawnWithData(parent, item, parent->data_source, parent->data_set, item.type == kLatchedSpawnType);
}

// Takes pattern and graphics from the common set instead of the parent's, and never uses a once
// latch.
BattleObject* SpawnCommonEffect(BattleObject* parent, const SpawnItem& item) {
  return SpawnWithData(parent, item, kDataSourceCommonEffects, &CharaDataSets[kCommonEffectDataSet], false);
}

// Here x and y are item coordinates, scaled and counted from the object unless the flags choose
// another base, unlike the world positions of SpawnBattleEffect.
BattleObject* SpawnCommonEffect(BattleObject* object, int32_t number, int32_t x, int32_t y,
                                uint16_t effect_flags, uint16_t object_flags) {
  SpawnItem s;
  s.type = 8;
  s.pattern = number;
  s.x = x;
  s.y = y;
  s.flags_a = effect_flags;
  s.flags_b = object_flags;
  return SpawnCommonEffect(object, s);
}

void SpawnEffectFromFrame(BattleObject* parent, const VdxEffect* item) {
  if (!item) return;
  const SpawnItem s = SpawnItemFromEffect(item);
  // Both types draw on the common set; 108 also falls in the relative range, so its pattern is
  // added to the parent's.
  if (s.type == 8 || s.type == 108) {
    SpawnCommonEffect(parent, s);
  } else {
    SpawnEffect(parent, s);
  }
}

void ScatterSpawn(BattleObject* parent, const VdxEffect* item) {
  if (!parent || !item) return;
  const int32_t base = EffectWord(item, 1);
  // With word 7 at 0 one effect is spawned per variant, in order: base 50 with 3 variants gives
  // 50, 51 and 52. A word 7 of 5 gives five effects, each drawn at random from those three.
  // Counting 0 variants as 1 keeps the remainder below valid.
  const int32_t variants = EffectWord(item, 6) == 0 ? 1 : EffectWord(item, 6);
  const int32_t count = EffectWord(item, 7) == 0 ? variants : EffectWord(item, 7);
  // A spread below 1 becomes 1, whose remainder is 0: no scatter and no division by zero. The
  // random number is drawn all the same.
  const int32_t spread_x = EffectWord(item, 4) < 1 ? 1 : EffectWord(item, 4);
  const int32_t spread_y = EffectWord(item, 5) < 1 ? 1 : EffectWord(item, 5);
  // In the polar form word 5 is a marker and no spread; word 4 becomes the limit of the radius.
  const bool polar = EffectWord(item, 5) == 30000;
  const int32_t rotation_spread = EffectWord(item, 11);
  for (int32_t i = 0; i < count; ++i) {
    BattleEffect* record = FindFreeEffect();
    // A full pool ends the loop before any draw for this effect, so fewer random numbers are used
    // as well.
    if (!record) break;
    SpawnItem s;
    s.type = EffectWord(item, 0);
    if (EffectWord(item, 7) != 0) {
      const int32_t draw = RandNext();
      s.pattern = base + draw % variants;
    } else {
      s.pattern = base + i;
    }
    if (!polar) {
      // Each draw has a statement of its own because their order decides which value gets which
      // number: pattern, then x and y (or radius and angle), then rotation. Reordering them
      // changes the result for the same random sequence.
      const int32_t dx = RandNext();
      s.x = EffectWord(item, 2) + dx % spread_x;
      const int32_t dy = RandNext();
      s.y = EffectWord(item, 3) + dy % spread_y;
    } else {
      const int32_t r = RandNext();
      const int32_t radius = r % spread_x;
      const int32_t a = RandNext();
      const float radians = static_cast<float>(a % 360) * 0.017453292519943295f;
      const float c = SimCos(radians);
      const float sn = SimSin(radians);
      s.x = EffectWord(item, 2) + TruncToInt32(static_cast<float>(radius) * c);
      s.y = EffectWord(item, 3) + TruncToInt32(static_cast<float>(radius) * sn);
    }
    s.flags_a = EffectWord(item, 8);
    s.flags_b = EffectWord(item, 9);
    s.rotation = EffectWord(item, 10);
    if (rotation_spread != 0) {
      const int32_t draw = RandNext();
      s.rotation += draw % rotation_spread;
    }
    s.destroy_code = EffectWord(item, 12);
    // Words 6 and 7 are the variants and the count in this layout, so the item's behaviour and
    // latch stay at their defaults.
    InitEffectObject(record, parent, s);
    BattleObject* o = &record->object;
    o->slot = parent->slot;
    o->data_source = parent->data_source;
    o->data_set = parent->data_set;
    EnterFrame(o);
  }
}

// Keeps a still copy of the source's current pose that UpdatePass2 counts down and DrawEffects
// grows and fades. Returns 0 when there is no source, no life, no free slot, or an owned source
// without an owner.
int SpawnAfterImage(int32_t index, BattleObject* source, int32_t growth_x, int32_t growth_y, int32_t life,
                    int32_t draw_flags) {
  if (!source || life == 0) return 0;
  BattleEffect* record = FindFreeEffect();
  if (!record) return 0;
  CharaDataSet* set = source->data_set;
  if (source->kind >= kObjectKindOwnedFirst) {
    // Leaving here is harmless to the pool, since the record is not marked in use until further
    // down.
    if (!source->owner) return 0;
    set = source->owner->data_set;
  }
  record->in_use = 1;
  record->spawned_in_simulation = BattleSimulating;
  BattleObject* o = &record->object;
  *o = BattleObject{};
  o->pattern = source->pattern;
  o->frame = source->frame;
  o->next_image = source->next_image;
  // Any draw flag keeps the source's priority, otherwise the image gets 100. Bit 0 adds another 10
  // to the layer when it is drawn.
  o->draw_priority = draw_flags != 0 ? source->draw_priority : 100;
  source->priority_mode = 0;
  o->team = source->team;
  o->slot = source->slot;
  o->data_source = source->data_source;
  o->x = source->x;
  o->y = source->y;
  o->prev_x = source->x;
  o->prev_y = source->y;
  o->scale_x = source->scale_x;
  o->scale_y = source->scale_y;
  o->rotation = source->rotation;
  o->rotation_centre_x = source->rotation_centre_x;
  o->rotation_centre_y = source->rotation_centre_y;
  o->facing = source->facing;
  o->draw_facing = source->facing;
  o->kind = kObjectKindAfterImage;
  o->ticks = static_cast<uint32_t>(life);
  // The full life is kept beside the running ticks, because the fade is the ratio of the two.
  o->after_image_life = static_cast<uint32_t>(life);
  o->after_image_growth_x = static_cast<int16_t>(growth_x);
  o->after_image_growth_y = static_cast<int16_t>(growth_y);
  o->after_image_draw_flags = draw_flags;
  o->after_image_index = static_cast<uint8_t>(index + 1);
  // Linked through the owner alone: with no parent set, the image is not counted or found as a
  // child, and destroying the source's children leaves it to run out by itself.
  o->owner = source;
  o->owner_copy = source;
  o->pattern_request = kNoRequest;
  o->frame_request = kNoRequest;
  o->reaction_vector = kNoReactionVector;
  o->data_set = set;
  EnterFrame(o);
  // The frame entry restarts the ticks; an after-image counts its life in them.
  o->ticks = static_cast<uint32_t>(life);
  return 1;
}

void SpawnFrameParticle(BattleObject* object, const VdxEffect* item) {
  if (!item) return;
  switch (item->type) {
    case 2: RunEfObjectParticle(object, item); break;
    case 3: RunEfSystemParticle(object, item); break;
    case 7: RunEfScreenEffect(object, item); break;
    default: break;
  }
}

// Stretches and turns an effect along the way the object moved since its previous position, so it
// has to run while prev_x and prev_y still hold the old place. An object that stands still spawns
// nothing.
void SpawnMotionEffect(BattleObject* object, const int32_t* block) {
  const int32_t dx = WrapSub32(object->x, object->prev_x);
  const int32_t dy = WrapSub32(object->y, object->prev_y);
  if (dx == 0 && dy == 0) return;
  SpawnItem s;
  s.type = 1;
  s.pattern = block[2];
  s.flags_a = block[4] + 64;
  BattleObject* o = SpawnEffect(object, s);
  if (!o) return;
  // The rotation carries the whole direction, so the facing taken from the parent is removed;
  // otherwise it would mirror the effect as well.
  o->facing = 0;
  o->draw_facing = 0;
  const double radians = SimAtan2(static_cast<double>(dy), static_cast<double>(dx));
  // A full turn is 10000: movement along positive y gives 2500, and along negative y -2500, which
  // becomes 7500.
  int32_t turn = TruncToInt32(radians / 6.283185307179586 * 10000.0);
  if (turn < 0) turn += 10000;
  o->rotation = turn;
  if (block[3] != 0) {
    const double fx = static_cast<double>(dx);
    const double fy = static_cast<double>(dy);
    const double distance = std::sqrt(fx * fx + fy * fy);
    // Word 3 is the length at which the effect has its normal width: a move of 5120 is 20 units,
    // so a length of 40 gives a scale of 0.5. At 0 the width is left alone.
    o->scale_x = static_cast<float>(distance / 256.0 / static_cast<double>(block[3]));
  }
}

// Marks the effect and leaves its slot in use until FreeRecord. The test for an earlier mark makes
// repeated calls harmless, so the owner's counter is lowered once per effect.
void DestroyEffect(BattleObject* object) {
  if (!object || object->destroyed) return;
  object->destroyed = 1;
  DestroyChildren(object);
  // The code packs two numbers: 23 takes 3 off counter 2. The counter stops at 0.
  const int32_t amount = object->destroy_code % 10;
  const int32_t index = object->destroy_code / 10;
  // Only the owner's ten counters can be given back to.
  if (amount == 0 || !object->owner || index >= kSpawnCounterCount) return;
  uint8_t& counter = object->owner->spawn_counters[static_cast<size_t>(index)];
  counter = counter > amount ? static_cast<uint8_t>(counter - amount) : 0;
}

// Children flagged to die with the parent are destroyed, and through DestroyEffect their own
// children too. Remaining followers are handed to the grandparent, and children with neither flag
// are left as they are.
void DestroyChildren(BattleObject* object) {
  if (!object) return;
  ForEachChild(object, [object](BattleEffect& e) {
    BattleObject* child = &e.object;
    if (child->effect_flags & (kEffectDiesWhenParentHit | kEffectDiesWithParentPattern)) {
      DestroyEffect(child);
    } else if (child->effect_flags & kEffectFollowsParent) {
      BattleObject* grandparent = object->parent;
      child->parent = grandparent;
      // Both counts move with the child, since ForEachChild trusts them. A character has no
      // grandparent to give, so its follower ends up without a parent and UpdatePass1 removes it.
      if (object->child_count > 0) --object->child_count;
      if (grandparent) ++grandparent->child_count;
    }
  });
}

// Marks the children and leaves the freeing to the next UpdatePass1; FreeFlaggedChildren is the
// form that empties the slots at once.
void DestroyFlaggedChildren(BattleObject* object) {
  if (!object) return;
  ForEachChild(object, [](BattleEffect& e) {
    if (e.object.effect_flags & kEffectDiesWithParentPattern) DestroyEffect(&e.object);
  });
}

void FreeFlaggedChildren(BattleObject* object) {
  if (!object) return;
  ForEachChild(object, [](BattleEffect& e) {
    if (!(e.object.effect_flags & kEffectDiesWithParentPattern)) return;
    // The order matters: DestroyEffect sets the mark and settles the owner's counter, then
    // FreeRecord clears the mark and empties the slot.
    DestroyEffect(&e.object);
    FreeRecord(e);
  });
}

// Goes down through followers of followers. A child that does not follow stays put, and so does
// everything attached below it.
void MoveAttachedChildren(BattleObject* object, int32_t dx, int32_t dy) {
  if (!object) return;
  ForEachChild(object, [dx, dy](BattleEffect& e) {
    if (!(e.object.effect_flags & kEffectFollowsParent)) return;
    e.object.x = WrapAdd32(e.object.x, dx);
    e.object.y = WrapAdd32(e.object.y, dy);
    MoveAttachedChildren(&e.object, dx, dy);
  });
}

BattleObject* NextEffectByParent(EffectIterator* iterator) {
  if (!iterator) return nullptr;
  while (iterator->index >= 0 && iterator->index < kBattleEffectCount) {
    // The index moves on before the test, so after a hit it already points past the found record
    // and the next call continues there. Start at 0 and keep the key unchanged between calls.
    BattleEffect& e = BattleEffects[static_cast<size_t>(iterator->index++)];
    if (e.in_use && e.object.parent == iterator->key) return &e.object;
  }
  return nullptr;
}

BattleObject* NextEffectHolding(EffectIterator* iterator) {
  if (!iterator) return nullptr;
  while (iterator->index >= 0 && iterator->index < kBattleEffectCount) {
    BattleEffect& e = BattleEffects[static_cast<size_t>(iterator->index++)];
    // Same walk as NextEffectByParent, but matching the object an effect holds.
    if (e.in_use && e.object.held_object == iterator->key) return &e.object;
  }
  return nullptr;
}

int IsObjectRunning(const BattleObject* object) {
  if (!object) return 0;
  // Objects whose pattern has ended count as running even during a stop, as do after-images.
  if (object->pattern_ended || IsAfterImage(object) || (object->object_flags & kObjectNeverStopped) ||
      SuperStopRunAll) {
    return 1;
  }
  bool any_stop = false;
  for (const PlayerTimerBlock& b : PlayerTimerBlocks) any_stop = any_stop || b.stop_countdown != 0;
  // These objects run through the stop whose stamp they carry and wait in other players' stops.
  // GlobalStopFrames is not consulted for them, so a global stop does not hold them.
  if (object->object_flags & kObjectRunsInOwnStop) {
    if (object->slot < PlayerTimerBlocks.size()) {
      const PlayerTimerBlock& own = PlayerTimerBlocks[object->slot];
      if (own.stop_countdown != 0 && object->stop_stamp == own.stop_stamp) return 1;
    }
    return any_stop ? 0 : 1;
  }
  return GlobalStopFrames != 0 || any_stop ? 0 : 1;
}

void EffectPrePass() {
  ForEachLiveEffect([](BattleEffect& e) {
    if (!IsAfterImage(&e.object)) ConditionPreStep(&e.object);
  });
}

// The attack checks of all effects come before any hit is resolved, so the slot order does not let
// one effect's result cancel another's check. The second loop does not test the destroyed mark, so
// an effect that ended in the first still has its hits resolved.
void EffectAttackPass() {
  ForEachLiveEffect([](BattleEffect& e) {
    BattleObject* o = &e.object;
    if (o->destroyed || IsAfterImage(o) || !IsObjectRunning(o)) return;
    RunFrameConditions(o, 1);
    if (o->attack_state != 0 && o->hit_freeze == 0) AttackCheck(o);
  });
  ForEachLiveEffect([](BattleEffect& e) {
    BattleObject* o = &e.object;
    if (!IsObjectRunning(o)) return;
    ResolveObjectHits(o);
    if (o->owner && !o->owner->no_hit) OwnerHitResponse(o->owner, o);
  });
}

void EffectConditionPass() {
  ForEachLiveEffect([](BattleEffect& e) {
    if (!e.object.destroyed && IsObjectRunning(&e.object)) RunFrameConditions(&e.object, 0);
  });
}

// Every effect finishes pass 1 before any starts pass 2, so parents' movement is passed on before
// effects move by themselves. Slots freed in the first loop can be used by spawns in the second.
void UpdateEffects() {
  for (BattleEffect& e : BattleEffects) {
    if (e.in_use) UpdatePass1(e);
  }
  for (BattleEffect& e : BattleEffects) {
    if (e.in_use) UpdatePass2(e);
  }
}

// There is no stop test here, so RunFrameEffects is also called for effects that are being held.
void EffectFrameEffectPass() {
  ForEachLiveEffect([](BattleEffect& e) {
    if (!e.object.destroyed) RunFrameEffects(&e.object);
  });
}

void DrawEffects() {
  if (DrawOffByte) return;
  const bool simulating = SimulationRuns();
  for (BattleEffect& e : BattleEffects) {
    if (!e.in_use) continue;
    BattleObject* o = &e.object;
    if (EffectPatternFilter == 1 && o->pattern == 91) continue;
    if (EffectPatternFilter == 2 && (o->pattern == 91 || o->pattern == 200)) continue;
    ObjectSpriteDraw d;
    d.object = o;
    d.x = o->x;
    d.y = o->y;
    d.layer = o->draw_priority;
    uint32_t alpha = 255;
    if (IsAfterImage(o)) {
      // Growth changes the stored scale while drawing, so it is tied to the running fight; a
      // paused screen redraws the same size. A growth of 64 adds 0.25 per drawn frame.
      if (simulating) {
        o->scale_x += static_cast<float>(o->after_image_growth_x) / 256.0f;
        o->scale_y += static_cast<float>(o->after_image_growth_y) / 256.0f;
      }
      if (o->after_image_draw_flags & 1) d.layer += 10;
      const uint32_t total = o->after_image_life == 0 ? 1 : o->after_image_life;
      // The image fades in step with its life: 10 of 20 ticks left give an alpha of 127.
      alpha = o->ticks * 255 / total;
    } else {
      const VdxFrame* frame = o->frame_record;
      // A frame with blend kind 0 is drawn opaque, and its alpha value is not used.
      if (frame && frame->anim.blend_kind != 0) {
        d.blend = frame->anim.blend_kind;
        alpha = frame->anim.alpha;
      }
      d.additive = FlashColour(o);
    }
    d.colour = ApplyScreenTint(alpha << 24 | 0xFFFFFFu);
    DrawObjectSprite(d);
  }
}

int LoadBattleEffectTextures() {
  static constexpr const char* kNames[kBattleEffectTextureCount] = {
      ".\\grp\\system\\EFF00",      ".\\grp\\system\\EFF01",         ".\\grp\\system\\EF21",
      ".\\grp\\system\\win_mark00", ".\\grp\\_NewFx\\RingEff",       ".\\grp\\_NewFx\\WaterDrop00",
      ".\\grp\\_NewFx\\WaterDrop01"};
  for (int k = 0; k < kBattleEffectTextureCount; ++k) {
    // Textures already held are kept, so a repeated call loads just the ones that are absent. The
    // result is 1 whether or not a load succeeded.
    if (!BattleEffectTextures[k]) BattleEffectTextures[k] = LoadTexture(kNames[k]);
  }
  LoadStartWordGraphics();
  LoadRoundCallLineGraphics();
  LoadRoundCallGraphics();
  LoadWinnerPanelGraphics();
  return 1;
}

void FreeBattleEffectTextures() {
  for (TextureHandle& t : BattleEffectTextures) {
    if (!t) continue;
    ReleaseTextureObject(t);
    // Clearing the handle is what allows the next LoadBattleEffectTextures to load it again and
    // keeps a second release from touching it.
    t = nullptr;
  }
  ReleaseStartWordGraphics();
  ReleaseRoundCallLineGraphics();
  ReleaseRoundCallGraphics();
  ReleaseWinnerPanelGraphics();
}
