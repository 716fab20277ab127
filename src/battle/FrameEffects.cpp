// The frame-effect handlers of throws, throw damage, sound effects and behaviour parameters.
#include "battle/FrameEffects.h"

#include <algorithm>
#include <array>

#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleHits.h"
#include "battle/BattleHud.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSound.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/RoundFlow.h"
#include "training/BattleMenuHooks.h"

namespace {

// The kThrow and kRelease bits share word 5 of EF types 4 and 14. In the throw handlers the air,
// knock-out and kRelease bits are read during the release, so they have no effect there without
// kThrowRelease.
constexpr uint32_t kThrowRelease = 0x01;
constexpr uint32_t kThrowNoPlacement = 0x10;
constexpr uint32_t kThrowNoKnockOut = 0x40;
constexpr uint32_t kThrowAirReaction = 0x02;
// Type 14's victim flags (word 8).
constexpr uint32_t kThrowExKeepVictimFrame = 0x1;
constexpr uint32_t kThrowExVictimBelow = 0x2;
constexpr uint32_t kReleaseGrounded = 0x04;
constexpr uint32_t kReleaseReactionTimer = 0x08;
constexpr uint32_t kReleaseSecondHitFlag = 0x20;
constexpr int32_t kReactionPatternDown = 26;
constexpr int32_t kReactionVectorKnockOut = 99;
constexpr int32_t kCircuitMax = 30000;
constexpr int32_t kSoundFirstSystemSlot = 0;
// Added to a grab number of 1 to 5, so the grab points are body boxes 18 to 22.
constexpr int32_t kGrabPointFirstBox = 17;
constexpr int32_t kMaxSoundNumber = 255;
// A released victim is protected (its hits prorated, not thrown again) until it is free.
constexpr uint16_t kThrowProtectionUntilFree = 0xFFFF;

int32_t P(const VdxEffect* item, int k) { return EffectWord(item, k); }

// The object the thrower holds: for an effect its owner's hold, else its own.
BattleObject* HeldVictim(BattleObject* object) {
  // An effect object can act on the throw of the character that owns it; its own hold counts when
  // the owner holds nothing. On null both throw handlers stop and answer 0.
  BattleObject* root = GetRootOwner(object);
  if (root != object && root->held_object) return root->held_object;
  return object->held_object;
}

// Pixel offsets of the frame data count double when the frame's scale word is 0.
int32_t PixelScale(const BattleObject* object) {
  const VdxFrame* frame = object->frame_record;
  return frame && frame->anim.graphic_kind == 0 ? 256 : 128;
}

// Steps 1 of both throw handlers: the victim takes its pattern and frame (unless it keeps the
// frame it plays), faces the thrower.
void TakeThrowPose(BattleObject* thrower, BattleObject* victim, int32_t pattern, int32_t frame,
                   bool keep_frame = false) {
  if (!keep_frame) {
    victim->pattern = static_cast<uint32_t>(pattern);
    victim->pattern_request = static_cast<uint16_t>(pattern);
    victim->frame = static_cast<uint32_t>(frame);
    victim->ticks = 0;
  }
  victim->facing = thrower->facing ? 0 : 1;
  victim->draw_facing = victim->facing;
  // The offsets start from zero because nothing sets them again under kThrowNoPlacement: the
  // victim then stays where it stands and a release adds nothing.
  victim->thrown_offset_x = 0;
  victim->thrown_offset_y = 0;
  victim->grab_point_x = 0;
  victim->grab_point_y = 0;
  victim->rotation = 0;
}

// Step 4 of both throw handlers.
void ReleaseThrow(BattleObject* thrower, BattleObject* victim, int32_t reaction, int32_t down_time,
                  uint32_t flags) {
  // A held victim's place is its position plus the offset, so the release folds the offset in and
  // clears it. Heights above the ground are negative and y is capped at 0: -1000 with an offset of
  // 3000 would give 2000 and becomes 0.
  victim->x += victim->thrown_offset_x;
  victim->y = std::min(victim->y + victim->thrown_offset_y, 0);
  victim->thrown_offset_x = 0;
  victim->thrown_offset_y = 0;
  // The order matters. ThrowReaction reads the ko_mark set here, ReleaseHold resets the
  // reaction_level that ThrowReaction may raise, and the sound needs thrown cleared, because
  // PlaySoundEffect is silent for a thrown object.
  int knocked_out = ThrowKnockOut(victim, flags);
  ReleaseHold(thrower, victim, down_time, flags);
  ThrowReaction(victim, reaction, flags);
  if (knocked_out || (RoundEndState == 0 && victim->ko_mark == 0 && victim->ko_sounded == 0)) {
    ThrowKnockSound(victim);
  }
}

// The throw offset of words 2 and 3 in world units, mirrored when the thrower faces left.
void ThrowOffset(const BattleObject* thrower, const VdxEffect* item, int32_t* x, int32_t* y) {
  // The thrower's frame sets the scale, not the victim's: a word of 20 gives 2560 at scale 128 and
  // 5120 at scale 256.
  int32_t scale = PixelScale(thrower);
  *x = P(item, 2) * scale;
  *y = P(item, 3) * scale;
  if (thrower->facing) *x = -*x;
}

// Turns a sound number of the character into a request slot inside the block of its battle slot.
// Nothing is range-checked here; callers check the number or the result.
int32_t CharaSoundSlot(const BattleObject* object, int32_t n) {
  return kCharaSeFirstSlot + object->slot * kCharaSeSlotsEach + n;
}

}  // namespace

int ThrowControl(BattleObject* object, const VdxEffect* item) {
  BattleObject* victim = HeldVictim(object);
  if (!victim) return 0;
  TakeThrowPose(object, victim, P(item, 1), P(item, 9));
  uint32_t flags = static_cast<uint32_t>(P(item, 5));
  if (!(flags & kThrowNoPlacement)) {
    int32_t ox, oy;
    ThrowOffset(object, item, &ox, &oy);
    // The division drops everything below 10000, so a smaller word 4 puts the victim at the
    // thrower, and 10000 or more moves the thrower to the victim instead.
    if (P(item, 4) / 10000 != 0) {
      object->x = victim->x + ox;
      object->y = std::min(victim->y + oy, 0);
      ox = -ox;
      oy = -oy;
    } else {
      victim->x = object->x;
      victim->y = object->y;
    }
    victim->thrown_offset_x = ox;
    victim->thrown_offset_y = oy;
  }
  // The pose frame is entered before the release, since ThrowReaction may put the down pattern in
  // its place.
  EnterFrame(victim);
  if (flags & kThrowRelease) ReleaseThrow(object, victim, P(item, 6), P(item, 7), flags);
  return 1;
}

int ThrowControlEx(BattleObject* object, const VdxEffect* item) {
  BattleObject* victim = HeldVictim(object);
  if (!victim) return 0;
  uint32_t flags = static_cast<uint32_t>(P(item, 5));
  const uint32_t victim_flags = static_cast<uint32_t>(P(item, 8));
  // A release may leave the victim in the frame of its own data that it plays.
  const bool keep_frame = (flags & kThrowRelease) && (victim_flags & kThrowExKeepVictimFrame);
  TakeThrowPose(object, victim, P(item, 1), P(item, 6), keep_frame);
  // The part of word 4 below 10000 is the rotation: 12000 gives 2000. Zero keeps the rotation that
  // TakeThrowPose has just cleared.
  int32_t rotation = P(item, 4) % 10000;
  if (rotation != 0) victim->rotation = rotation;
  // The pose wrote only pattern and frame numbers. The grab point below is read through
  // frame_record, so the pointers must follow the new pose first.
  ResolveFramePointers(victim);
  if (victim_flags & kThrowExVictimBelow) victim->draw_priority = static_cast<int16_t>(object->draw_priority - 1);
  if (!(flags & kThrowNoPlacement)) {
    int32_t ox, oy;
    ThrowOffset(object, item, &ox, &oy);
    int32_t grab = P(item, 7);
    const VdxFrame* frame = victim->frame_record;
    // Without a valid grab number or a box in the victim's frame, the victim is placed by its
    // origin and the grab point stays 0.
    if (grab >= 1 && grab <= 5 && frame && frame->body_boxes &&
        grab + kGrabPointFirstBox < frame->body_box_count && frame->body_boxes[grab + kGrabPointFirstBox]) {
      const VdxBox* point = frame->body_boxes[grab + kGrabPointFirstBox];
      int32_t victim_scale = PixelScale(victim);
      int32_t gx = point->x1 * victim_scale;
      int32_t gy = point->y1 * victim_scale;
      if (victim->facing) gx = -gx;
      victim->grab_point_x = gx;
      victim->grab_point_y = gy;
      // Subtracting the grab point brings that point, not the origin, to the throw offset. With an
      // offset of 2560 and a mirrored point of -1280 the origin goes to 3840, and 3840 - 1280 is
      // 2560 again.
      ox -= gx;
      oy -= gy;
    }
    victim->x = object->x;
    victim->y = object->y;
    if (P(item, 13) != 0) {
      // The anchor behaviour keeps the victim on the thrower's anchor point from now on.
      victim->x += ox;
      victim->y += oy;
      // The offset is part of the position now; left in place, a release would add it a second
      // time.
      ox = 0;
      oy = 0;
      object->behaviour = kBehaviourAnchor;
      object->behaviour_params[0] = static_cast<uint16_t>(P(item, 12));
      object->behaviour_params[1] = static_cast<uint16_t>(P(item, 4));
    }
    victim->thrown_offset_x = ox;
    victim->thrown_offset_y = oy;
  }
  // A kept frame has already been entered, and entering it again would run its EF list once more.
  if (!keep_frame) EnterFrame(victim);
  if (flags & kThrowRelease) ReleaseThrow(object, victim, P(item, 9), P(item, 10), flags);
  object->prev_x = object->x;
  object->prev_y = object->y;
  victim->prev_x = victim->x;
  victim->prev_y = victim->y;
  return 1;
}

void ReleaseHold(BattleObject* thrower, BattleObject* victim, int32_t value, uint32_t flags) {
  BattleObject* root = GetRootOwner(thrower);
  // HeldVictim can find the hold through the effect or through its owner, so both are cleared. For
  // a thrower without an owner the two are the same object.
  for (BattleObject* holder : {thrower, root}) {
    holder->held_object = nullptr;
    holder->held_flag = 0;
  }
  victim->thrown = 0;
  victim->hit_flags = {1, 1};
  victim->reaction_level = 0;
  victim->reaction_marker = 1;
  victim->frames_in_reaction = 0;
  victim->throw_protection = kThrowProtectionUntilFree;
  ClearCancelHistory(root);
  victim->grab_point_x = 0;
  victim->grab_point_y = 0;
  victim->rotation = 0;
  // The flag bits adjust the defaults written above and must come after them; the second-hit bit,
  // for example, turns {1, 1} into {1, 0}.
  if (flags & kReleaseGrounded) victim->y = 0;
  if (flags & kReleaseReactionTimer) victim->reaction_timer = 10;
  if (flags & kReleaseSecondHitFlag) victim->hit_flags[1] = 0;
  victim->recovery_time = static_cast<uint16_t>(value == 0 ? 9999 : value);
  victim->pending_reaction.kind = 10;
}

void ThrowReaction(BattleObject* victim, int32_t value, uint32_t flags) {
  int32_t air = (flags & kThrowAirReaction) ? 1 : 0;
  ApplyReactionVector(victim, value, 0, victim->facing, air, 0);
  if (victim->ko_mark != 0 && victim->hit_stun != 0) {
    // A knocked-out victim still in hit stun drops the reaction chosen by value: it starts the
    // down pattern at its first frame and takes the knock-out vector instead.
    ++victim->reaction_level;
    victim->pattern = kReactionPatternDown;
    victim->pattern_request = kReactionPatternDown;
    victim->frame = 0;
    victim->ticks = 0;
    ApplyReactionVector(victim, kReactionVectorKnockOut, 0, victim->facing, air, 0);
  }
}

int ThrowKnockOut(BattleObject* victim, uint32_t flags) {
  // A life of exactly 0 is no knock-out here; it must have gone below.
  if (RoundEndState != 0 || victim->life >= 0) return 0;
  int result = 0;
  if (!(flags & kThrowNoKnockOut) && KoAllowed(victim, 0) && victim->ko_mark == 0) {
    KoCauseWord = 3;
    victim->ko_mark = static_cast<uint8_t>(victim->thrower ? GetFinishKind(victim->thrower) : kFinishKindNormal);
    result = 1;
  }
  // Also reached when the knock-out was refused or had already happened: a life of -50 returns to
  // 0 and the result stays 0.
  victim->life = 0;
  return result;
}

void ThrowKnockSound(BattleObject* victim) {
  // The zeroed item plays one character sound through the normal handler: number 1 selects the
  // character mode, and the zero words mean no condition, no chance roll and no random spread.
  VdxEffect item{};
  item.type = 9;
  item.number = 1;
  item.params[0] = KnockSoundNumber(victim);
  victim->ko_sounded = static_cast<uint8_t>(PlaySoundEffect(&item, victim));
}

int HeldDamage(const VdxEffect* item, BattleObject* object) {
  BattleObject* victim = object->held_object;
  if (!victim) return 0;
  switch (P(item, 1)) {
    case 0:
      if (P(item, 2) >= 1 && P(item, 2) <= kMaxSoundNumber) PlayHitSound(object, P(item, 2));
      break;
    case 1: {
      int32_t amount = P(item, 2);
      int32_t recoverable = static_cast<int32_t>(RecoverableDamageFactor(victim) * static_cast<float>(P(item, 7)));
      // With word 6 at 0 both amounts are taken as written, without the damage calculation.
      if (P(item, 6) != 0) {
        amount = CalcDamage(object, victim, amount, 1);
        recoverable = CalcDamage(object, victim, recoverable, 0);
      }
      AddScore(GetRootOwner(object), amount);
      LogTrainingActionHit(object, amount, recoverable);
      AddDamageToComboEntry(object->team, amount);
      // After the round has ended the score, combo and effects still run, but life no longer
      // changes.
      if (RoundEndState == 0) {
        victim->life -= amount;
        victim->recoverable_life -= recoverable;
      }
      StartHudDamageFlash(victim);
      RunHitEffects(object, victim, P(item, 4));
      RunHitEffects(object, victim, P(item, 4));
      if (P(item, 5) >= 1 && P(item, 5) < kSeRequestCount) RequestBattleSe(P(item, 5));
      break;
    }
    case 2:
      victim->facing = victim->facing ? 0 : 1;
      victim->draw_facing = victim->facing;
      break;
    case 3:
      victim->magic_circuit = std::clamp(victim->magic_circuit + P(item, 2), 0, kCircuitMax);
      break;
    default:
      break;
  }
  return 1;
}

int PlaySoundEffect(const VdxEffect* item, BattleObject* object) {
  if (object->thrown != 0 || object->list_sound_played != 0) return 0;
  int32_t mode = P(item, 1);
  int32_t use_stream2 = P(item, 13);
  switch (mode) {
    case 0:
    case 1: {
      int32_t gate = P(item, 8);
      if ((gate == 1 || gate == 2) && P(item, 7) != 255) {
        if (!SoundCondition(object, P(item, 7))) return 0;
        // The latch is set before the chance roll, so a sound that loses the roll still silences
        // later sound items while the flag stands.
        if (gate == 2) object->list_sound_played = 1;
      }
      // Word 3 is a chance out of 512, and 0 skips the roll. With 256 the draws 0 to 256 play and
      // 257 to 511 do not.
      if (P(item, 3) != 0 && RandomPick(use_stream2, 512) > P(item, 3)) return 0;
      int32_t spread = P(item, 4) != 0 ? P(item, 4) : 1;
      int32_t r = RandomPick(use_stream2, spread);
      int32_t slot = mode == 0 ? kSoundFirstSystemSlot + P(item, 2) + r : CharaSoundSlot(object, P(item, 2) + r);
      if (slot < 0 || slot >= kSeRequestCount) return 0;
      // A system sound cuts the character's voice as a character sound does.
      if (P(item, 5) == 1) StopCharaSounds(object->slot);
      RequestBattleSe(slot);
      return 1;
    }
    case 2:
    case 3: {
      // Packs the words that are not -1 to the front so that the draw reaches filled entries
      // alone: 12, -1, 40, -1, -1 leaves two candidates, 12 and 40.
      std::array<int32_t, 5> candidates{};
      int32_t count = 0;
      for (int k = 2; k <= 6; ++k) {
        if (P(item, k) != -1) candidates[static_cast<size_t>(count++)] = P(item, k);
      }
      if (count == 0) return 0;
      int32_t n = candidates[static_cast<size_t>(RandomPick(use_stream2, count))];
      if (n < 0 || n >= kMaxSoundNumber) return 0;
      RequestBattleSe(mode == 2 ? n : CharaSoundSlot(object, n));
      return 1;
    }
    case 4:
      StopCharaSounds(object->slot);
      return 0;
    default:
      return 0;
  }
}

void SetBehaviourParams(const VdxEffect* item, BattleObject* object) {
  if (P(item, 1) == 0) {
    for (int k = 0; k < 3; ++k) {
      // A zero word leaves the parameter as it was; writing a zero takes the indexed form below.
      if (P(item, 2 + k) != 0) object->behaviour_params[static_cast<size_t>(k)] = static_cast<uint16_t>(P(item, 2 + k));
    }
  } else if (P(item, 1) == 1) {
    int32_t index = P(item, 2);
    if (index >= 0 && index < kBehaviourParamCount) {
      object->behaviour_params[static_cast<size_t>(index)] = static_cast<uint16_t>(P(item, 3));
    }
  }
}
