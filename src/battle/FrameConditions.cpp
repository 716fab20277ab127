// The frame condition interpreter: every item of the current frame's IF list tests something
// about its object and, when the test holds, changes the object's animation or acts on it.
// Bad data never stops a battle: an index out of range, a missing link or record makes the
// item do nothing.
#include "battle/FrameConditions.h"

#include <cmath>
#include <cstdlib>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCamera.h"
#include "battle/BattleCommands.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSound.h"
#include "battle/CommandFile.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/Gauges.h"
#include "battle/PlayerInput.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "battle/SideLookup.h"
#include "battle/SimMath.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"
#include "training/BattleMenuHooks.h"

// Runs the condition items of an object's current frame. RunFrameConditions picks the items
// belonging to the given pass, RunFrameCondition holds back some types while a pattern request is
// pending, and RunRow switches on the item type. A condition that holds may change the frame at
// once, leave a frame or pattern request with a priority for a later step, or alter motion,
// contacts, counters and commands. Items run in list order on the same object, so each sees what
// earlier ones changed. Counters live in the owner's spawn_counters or, for the whole battle, in
// ConditionVariables.
std::array<uint32_t, kConditionVariableCount> ConditionVariables{};

namespace {

constexpr int32_t kPassEvery = 255;
// Splits one target number into two ranges for JumpOrRequest: 12 is frame 12 of the current
// pattern, 10012 is pattern 12. Type 1 reads the ranges the other way round.
constexpr int32_t kTargetPatternBase = 10000;
constexpr int16_t kFrameRequestPriority = 255;
constexpr int16_t kThrowFramePriority = 30000;
// 50 pixels at 256 position units to the pixel, so an object is well outside the view before type
// 2 removes it.
constexpr int32_t kEdgeMargin = 12800;
constexpr int32_t kSoundSlotBase = 400;
// Slot 2, for example, starts at 400 + 2 * 250 = 900 and ends at 1149. From slot 4, which starts
// at 1400, the limit of 1500 cuts the range short.
constexpr int32_t kSoundSlotsPerChara = 250;
constexpr int32_t kSoundSlotLimit = 1500;
constexpr int32_t kAllSounds = 255;

// The pass each type runs in: 255 every pass, else the pass number.
constexpr std::array<uint8_t, 256> MakePassTable() {
  // The table starts zeroed, so a type not named below runs in pass 0. A new type that must see
  // the attack pass needs its own entry here.
  std::array<uint8_t, 256> t{};
  t[15] = 1;
  t[19] = 1;
  t[20] = 1;
  t[14] = kPassEvery;
  t[51] = kPassEvery;
  return t;
}
constexpr std::array<uint8_t, 256> kPassTable = MakePassTable();

// The kind alone is not enough: callers read parent right after this test without checking it for
// null.
bool IsChild(const BattleObject* o) { return o->kind >= kObjectKindOwnedFirst && o->parent; }
BattleObject* OwnerOf(BattleObject* o) { return IsChild(o) ? o->parent : o; }
bool RequestPending(const BattleObject* o) { return o->pattern_request != kNoRequest; }
// The -1 for no request lies below the lowest priority used here, 0, so a first request gets
// through.
int16_t StoredPatternPriority(const BattleObject* o) {
  return RequestPending(o) ? o->pattern_request_priority : int16_t{-1};
}
bool InHitStun(const BattleObject* o) { return o->hit_stun != 0; }
int32_t Param(const VdxCondition* item, int n) { return item->params[n]; }

// Takes effect immediately: items that follow in the same walk come from the new frame's list. Use
// RequestConditionFrame where the change has to wait.
void JumpToFrame(BattleObject* o, int32_t frame) { SetFrame(o, static_cast<uint32_t>(frame)); }

// The object step applies the frame request later, as a frame jump.
void RequestConditionFrame(BattleObject* o, int32_t frame) {
  RequestFrame(o, static_cast<uint32_t>(frame), kFrameRequestPriority);
}
void RequestConditionPattern(BattleObject* o, int32_t pattern, int16_t priority) {
  // An equal priority loses too, so the first of two requests at 500 stands, while a request at
  // 500 replaces one stored at 100.
  if (StoredPatternPriority(o) >= priority) return;
  RequestPattern(o, static_cast<uint32_t>(pattern), priority, 1);
}
// Below 10000 a frame of the pattern, else a pattern of the character.
void JumpOrRequest(BattleObject* o, int32_t target, int16_t priority) {
  if (target < kTargetPatternBase) {
    JumpToFrame(o, target);
  } else {
    RequestConditionPattern(o, target - kTargetPatternBase, priority);
  }
}

// Works from either member of the pair: the active one yields its teammate, the other yields
// itself. Null without a teammate.
BattleObject* StandbyPartner(BattleObject* owner) {
  if (!owner->teammate) return nullptr;
  return IsActiveMember(owner) ? owner->teammate : owner;
}
// Outside tag mode this is the owner itself. In tag mode it is the character at position 0 of the
// owner's team, and null when that record is not in use, so callers must test the result.
BattleObject* ControllerOf(BattleObject* owner) {
  if (!(GameMode & kGameModeTagBit)) return owner;
  const int32_t slot = GetCharaSlotIndex(owner->team, 0);
  if (slot < 0 || slot >= kBattleCharaCount) return nullptr;
  BattleChara& c = BattleCharas[static_cast<size_t>(slot)];
  return c.in_use ? &c.object : nullptr;
}
// The character whose input and commands count: the active member of the team.
BattleObject* InputOwnerOf(BattleObject* o) {
  BattleObject* owner = OwnerOf(o);
  if (owner->teammate && !IsActiveMember(owner)) return owner->teammate;
  return owner;
}

// The direction digit in screen terms: left and right swap when facing left.
int32_t ScreenDigit(const BattleObject* o) {
  // The digit becomes relative to the facing, so 6 is forward: facing left, a raw 4 comes back as
  // 6 and a raw 7 as 9. Digits outside the two swapped pairs are returned as they are.
  int32_t d = o->raw_direction;
  if (o->facing != 1) return d;
  switch (d) {
    case 4: return 6;
    case 6: return 4;
    case 7: return 9;
    case 9: return 7;
    default: return d;
  }
}
bool DirectionMatches(int32_t code, int32_t d) {
  // Codes 10 to 13 name groups of digits and 255 accepts anything; other codes must equal the
  // digit. Code 11, for instance, takes 4, 6, 7, 8 and 9.
  switch (code) {
    case 10: return d == 6 || d == 4;
    case 11: return d == 4 || d >= 6;
    case 12: return d >= 7 && d <= 9;
    case 13: return d >= 1 && d <= 3;
    case 255: return true;
    default: return d == code;
  }
}

// Local variables belong to the parent of a child object.
uint8_t* LocalVariable(BattleObject* o, int32_t index) {
  if (index < 0 || index >= kSpawnCounterCount) return nullptr;
  return &OwnerOf(o)->spawn_counters[static_cast<size_t>(index)];
}
// Unlike LocalVariable this does not go to the parent: the caller chooses whose slots are meant.
// An index out of range gives null, which callers must test.
int16_t* ValueSlot(BattleObject* o, int32_t index) {
  if (index < 0 || index >= kValueSlotCount) return nullptr;
  return &o->value_slots[static_cast<size_t>(index)];
}

// The contact test of types 3 and 38: the remaining hits are spent and a contact of the
// wanted kind was made.
bool ContactTest(const BattleObject* o, int32_t p1, int32_t p2, const std::array<uint16_t, 8>& masks) {
  // Parameter 1 is a mask index, plus 100 to refuse contacts that carry bit 0x100. With 102 the
  // mask is entry 2, and a contact word of 0x102 fails although it shares bit 0x02 with that mask.
  if (o->attack_state != 0 || o->contact_word == 0) return false;
  if ((o->contact_word & 0x100) && p1 >= 100) return false;
  const int32_t pick = p1 % 100;
  // Entry 4 of both mask tables is 0, so index 4 never holds.
  if (pick < 0 || pick >= 8 || masks[static_cast<size_t>(pick)] == 0) return false;
  if (!(o->contact_word & masks[static_cast<size_t>(pick)])) return false;
  // Parameter 2 additionally demands bit 0x10 (value 1) or 0x20 (value 2); 0 demands nothing and
  // any other value fails.
  if (p2 == 1) return (o->contact_word & 0x10) != 0;
  if (p2 == 2) return (o->contact_word & 0x20) != 0;
  return p2 == 0;
}
// The two tables differ at entries 2, 3, 6 and 7: type 3 also accepts contact bit 0x08 there, type
// 38 does not.
constexpr std::array<uint16_t, 8> kType3Masks{0x02, 0x03, 0x0E, 0x0F, 0, 0x01, 0x0C, 0x0D};
constexpr std::array<uint16_t, 8> kType38Masks{0x02, 0x03, 0x06, 0x07, 0, 0x01, 0x04, 0x05};

void LandedRule(BattleObject* o) {
  // Ground is y 0 and heights are negative. Clearing landed keeps a landing test in the next
  // frame, such as that of type 2, from reacting to the same landing.
  if (o->landed != 1) return;
  o->y = 0;
  o->landed = 0;
}

// The contact bookkeeping of a touch found by types 14, 15 and 20.
void CountTouch(BattleObject* o, BattleObject* found, bool spend_hit, int32_t hit_stop) {
  // The test for a positive count keeps the remaining hits from going below 0. The contact itself
  // is counted whether or not a hit is spent.
  if (spend_hit && found->attack_state > 0) --found->attack_state;
  ++found->contact_count;
  if (hit_stop != 0) {
    SetHitStop(o, hit_stop, false);
    SetHitStop(found, hit_stop, false);
  }
}

void TurnRound(BattleObject* o) {
  o->facing = o->facing ? 0 : 1;
  o->draw_facing = o->facing;
}
// Products of data values wrap as 32-bit values.
int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// The factor is in 256ths: vx 1000 with 128 becomes -500. A factor of 0 means a plain reversal at
// full speed, the same as 256, and not a stop.
int32_t ReflectedVx(int32_t vx, int32_t p0) { return p0 == 0 ? -vx : -(WrapMul(vx, p0) >> 8); }

void KillObject(BattleObject* o) {
  // Characters are exempt, so a kill item in a character's data leaves the character alive; the
  // other effects of the item still happen.
  if (o->kind != kObjectKindChara) DestroyEffect(o);
}

void RunType2(BattleObject* o, const VdxCondition* item) {
  const int32_t p0 = Param(item, 0);
  bool kill = false;
  // Bit 1 of parameter 0 tests the left and right edges, bit 2 the top and bottom. The landing and
  // end-of-pattern tests are separate, and one success among them all is enough.
  if ((p0 & 1) && (o->x < ScreenEdge(0) - kEdgeMargin || o->x > ScreenEdge(1) + kEdgeMargin)) kill = true;
  if ((p0 & 2) && (o->y < ScreenEdge(2) - kEdgeMargin || o->y > ScreenEdge(3) + kEdgeMargin)) kill = true;
  if (Param(item, 1) != 0 && o->landed == 1) kill = true;
  if (Param(item, 2) != 0 && o->pattern_ended) kill = true;
  if (!kill) return;
  KillObject(o);
  // Runs after the destruction and still finds the counter through the object's kind and parent,
  // so destroying an object must leave these readable in its record.
  ApplyVariableCode(Param(item, 3), o);
}

void RunType12(BattleObject* o, const VdxCondition* item) {
  // Parameter 2 is a set of bits: 1 refuses a target at a wall, 2 asks for a pattern instead of a
  // frame, 4 tests the object's own height instead of the distance, 8 requires IsShortChain.
  const int32_t p0 = Param(item, 0), p1 = Param(item, 1), p2 = Param(item, 2);
  if ((p2 & 8) && !IsShortChain(o)) return;
  if (Param(item, 3) != 0 && !DirectionMatches(Param(item, 3), ScreenDigit(o))) return;
  if (!(p2 & 4)) {
    int32_t unused = 0;
    BattleObject* target = NearestTarget(o, &unused);
    if (!target) return;
    const int32_t offset = WrapMul(Param(item, 4), 256);
    // Measures to a point parameter 4 pixels in front of the target. A target at 51200 facing left
    // with offset 20 gives 51200 - 5120 = 46080; from 40960 that is 5120, or 20 pixels, so the
    // test holds for a limit of 21 but not 20. The 64-bit sum cannot overflow.
    const int64_t d = target->facing == 0 ? int64_t{offset} - o->x + target->x
                                          : int64_t{target->x} - offset - o->x;
    if ((std::llabs(d) >> 8) >= p1) return;
    if ((p2 & 1) && WallSide(target) != 0) return;
  } else if (-(o->y >> 8) >= p1) {
    return;
  }
  // Asking for the pattern already playing is skipped, as it would start the move again on each
  // run while the object is in range.
  if (p2 & 2) {
    if (static_cast<uint32_t>(p0) != o->pattern) RequestConditionPattern(o, p0, 1000);
  } else {
    RequestConditionFrame(o, p0);
  }
}

void RunType13(BattleObject* o, const VdxCondition* item) {
  const int32_t p2 = Param(item, 2), p5 = Param(item, 5), p6 = Param(item, 6);
  if (p2 != 255 && o->raw_direction != p2) return;
  const int64_t margin = WrapMul(Param(item, 3), 256);
  const bool left = o->x <= ScreenEdge(0) + margin;
  const bool right = o->x >= ScreenEdge(1) - margin;
  // Front and behind are settled before the turn further down. Taken after TurnRound they would
  // name the opposite edges.
  const bool front = o->facing == 0 ? right : left;
  const bool behind = o->facing == 0 ? left : right;
  // Parameter 5: 0 either edge, 1 the edge faced, 2 the edge behind. Another value never holds.
  const bool hit = p5 == 0 ? (left || right) : p5 == 1 ? front : p5 == 2 ? behind : false;
  if (!hit) return;
  if (p6 & 1) {
    o->vx = -o->vx;
    o->ax = static_cast<int16_t>(-o->ax);
  }
  if (p6 & 2) TurnRound(o);
  const int32_t p0 = Param(item, 0);
  // With -1 the item just bounces or turns the object, as parameter 6 says, and leaves its
  // animation alone.
  if (p0 == -1) return;
  if (Param(item, 1) == 0) {
    RequestConditionFrame(o, p0);
  } else if (!RequestPending(o) && static_cast<uint32_t>(p0) != o->pattern) {
    RequestConditionPattern(o, p0, 1000);
  }
}

void RunType14(BattleObject* o, const VdxCondition* item) {
  if (InHitStun(o)) return;
  const int32_t p1 = Param(item, 1), p2 = Param(item, 2), p5 = Param(item, 5);
  // Parameters 1 and 2 are packed in decimal. A parameter 2 of 21003 gives the number 3 and the
  // filter 2 + 10 * 1 = 12. A parameter 1 of 11005 gives 5, the choice 1 for being at least 10000,
  // and a thousands digit that refuses a found object at a wall.
  const int32_t filter = p2 / 10000 + 10 * ((p2 % 10000) / 1000);
  BattleObject* found = FindTouchingObject(o, 3, p2 % 1000, p1 % 1000, p1 >= 10000 ? 1 : 2, filter);
  // Bit 1 of parameter 5 inverts the item: it acts when nothing is touched, and there is then no
  // contact to count and nothing to turn to.
  if (p5 & 1) {
    if (found) return;
  } else {
    if (!found) return;
    if ((p1 % 10000) / 1000 != 0 && WallSide(found) != 0) return;
    CountTouch(o, found, p2 % 10000 == 0, Param(item, 3));
    // Bit 2 turns towards the found object and bit 4 away from it. At equal x the facing stays.
    if (p5 & 6) {
      const bool away = (p5 & 4) != 0;
      if (found->x > o->x) o->facing = away ? 1 : 0;
      if (found->x < o->x) o->facing = away ? 0 : 1;
    }
  }
  JumpOrRequest(o, Param(item, 0), 500);
}

void RunType19(BattleObject* o, const VdxCondition* item) {
  if (InHitStun(o)) return;
  const int32_t p0 = Param(item, 0);
  // Parameter 7 selects the role. With 0 the object reflects what it touches and parameter 0 is
  // the speed factor; otherwise the object is itself the one being reflected and parameter 0 is
  // the frame to go to.
  if (Param(item, 7) == 0) {
    BattleObject* found = FindTouchingObject(o, 3, 6, 0, 2, 0);
    if (!found) return;
    // Effects that follow the reflected object (flag 0x4) change side, turn and reverse with it.
    // Each is mirrored about its parent: with the parent at 1000, a child at 1200 moves to 800.
    for (BattleEffect& e : BattleEffects) {
      BattleObject& a = e.object;
      if (!e.in_use || a.parent != found || !(a.effect_flags & 0x4)) continue;
      a.team = o->team;
      TurnRound(&a);
      a.vx = ReflectedVx(a.vx, p0);
      a.ax = static_cast<int16_t>(-a.ax);
      a.x = WrapMul(2, found->x) - a.x;
    }
    found->team = o->team;
    TurnRound(found);
    // Later credit for the reflected object goes to the root owner of the reflector, matching its
    // new team.
    found->credited_attacker = GetRootOwner(o);
    found->vx = ReflectedVx(found->vx, p0);
    found->ax = static_cast<int16_t>(-found->ax);
    ++found->contact_count;
    return;
  }
  // The object must have spent its hits on a contact with bit 0x04. It then joins the team and
  // takes the facing of whatever it touched last.
  if (o->attack_state != 0 || !(o->contact_word & 0x04) || !o->last_contact) return;
  o->team = o->last_contact->team;
  o->facing = o->last_contact->facing;
  o->last_contact->credited_attacker = GetRootOwner(o);
  JumpToFrame(o, p0);
  if (Param(item, 2) != 0) {
    const int32_t p3 = Param(item, 3);
    DecreaseVariable((p3 % 100) / 10, p3 % 10, 0, o);
  }
}

void RunType20(BattleObject* o, const VdxCondition* item) {
  if (InHitStun(o)) return;
  const int32_t p2 = Param(item, 2), p3 = Param(item, 3);
  BattleObject* found = FindTouchingObject(o, Param(item, 1), p2, 0, 1, 0);
  if (!found) return;
  if (p3 == 1) {
    // With parameter 3 at 1 the found object must be on view, in columns 9 to 311. The same
    // parameter is also handed on below as the hit stop.
    const int64_t column = (int64_t{found->x} - BattleCamera.camera[0] + 32768) >> 8;
    if (column <= 8 || column >= 312) return;
  }
  JumpToFrame(o, Param(item, 0));
  CountTouch(o, found, p2 == 0, p3);
}

bool OpponentHasChara(const BattleObject* o, int32_t id) {
  // Looks at every record in use, so a teammate waiting off the field counts as present as well.
  for (const BattleChara& c : BattleCharas) {
    if (c.in_use && c.object.team != o->team && c.object.chara_no == id) return true;
  }
  return false;
}

void RunType26(BattleObject* o, const VdxCondition* item) {
  const int32_t d = ScreenDigit(o);
  const int32_t p0 = Param(item, 0), p1 = Param(item, 1), p2 = Param(item, 2), p3 = Param(item, 3);
  // Added as unsigned values, because overflow of signed values is undefined and data may hold any
  // number. The same holds for the negation below.
  auto add = [o](int32_t dx, int32_t dy) {
    o->vx = static_cast<int32_t>(static_cast<uint32_t>(o->vx) + static_cast<uint32_t>(dx));
    o->vy = static_cast<int32_t>(static_cast<uint32_t>(o->vy) + static_cast<uint32_t>(dy));
  };
  const int32_t minus_p1 = static_cast<int32_t>(0u - static_cast<uint32_t>(p1));
  // Mode 10 reacts to plain forward and back, mode 11 also to 7, 8 and 9 but with no vertical part
  // for 4 and 6. Any other mode is one digit to match exactly.
  if (p0 == 10) {
    if (d == 6) add(p1, p2);
    if (d == 4) add(minus_p1, p2);
  } else if (p0 == 11) {
    if (d == 4) add(minus_p1, 0);
    if (d == 6) add(p1, 0);
    if (d == 7) add(minus_p1, p2);
    if (d == 8) add(0, p2);
    if (d == 9) add(p1, p2);
  } else if (d == p0) {
    add(p1, p2);
  }
  if (p3 == 0) return;
  // The limit works towards the held direction. With a limit of 600 and 200 added, a speed of 500
  // becomes 600 instead of 700; speed the other way is left alone.
  if ((d == 6 || d == 9) && o->vx > p3) o->vx = p3;
  if ((d == 4 || d == 7) && int64_t{o->vx} < -int64_t{p3}) o->vx = static_cast<int32_t>(-int64_t{p3});
}

bool Type27Holds(const BattleObject* parent, int32_t p2) {
  // Bit 1 is a thrown parent, bit 2 a stun of a kind other than 1, bit 4 a stun of kind 1. A value
  // of 0 counts as bit 1.
  if ((p2 & 4) && InHitStun(parent) && parent->stun_kind == 1) return true;
  if ((p2 == 0 || (p2 & 1)) && parent->thrown != 0) return true;
  return (p2 & 2) && InHitStun(parent) && parent->stun_kind != 1;
}

void RunType29(BattleObject* o, const VdxCondition* item) {
  int32_t p1 = Param(item, 1);
  // -30000 takes the column from the object's value slot 0, so other items, such as type 38, can
  // set the line at run time.
  if (p1 == -30000) p1 = o->value_slots[0];
  // Columns here are half pixels with 320 at x 0. A line at 480 stands for x (480 - 320) * 128 =
  // 20480, where the object is placed once it has reached or passed it.
  const int32_t column = (o->x >> 7) + 320;
  if (Param(item, 2) == 0 ? p1 < column : p1 > column) return;
  JumpToFrame(o, Param(item, 0));
  o->x = WrapMul(static_cast<int32_t>(static_cast<uint32_t>(p1) - 320u), 128);
}

// True when the character's sound is not playing. A number outside the slot range gives false, so
// bad data does not pass for silence. For slot 4, number 100 would be 1500 and is refused.
bool SoundQuiet(const BattleObject* o, int32_t p1) {
  const int32_t base = kSoundSlotBase + kSoundSlotsPerChara * o->slot;
  if (p1 == kAllSounds) {
    for (int32_t s = 0; s < kSoundSlotsPerChara; ++s) {
      if (base + s < kSoundSlotLimit && IsBattleSePlaying(base + s)) return false;
    }
    return true;
  }
  if (p1 < 0 || p1 >= kSoundSlotsPerChara || base + p1 >= kSoundSlotLimit) return false;
  return !IsBattleSePlaying(base + p1);
}

void RunType38(BattleObject* o, const VdxCondition* item) {
  if (!ContactTest(o, Param(item, 1), Param(item, 2), kType38Masks)) return;
  const int32_t p5 = Param(item, 5);
  // The tens digit of parameter 5 chooses the holder, 0 being the parent for a child object, and
  // the last digit the action: 0 stores, 1 adds. 11 therefore adds to the object's own slot.
  BattleObject* target = p5 / 10 == 0 && IsChild(o) ? o->parent : o;
  int16_t* slot = ValueSlot(target, Param(item, 3));
  if (!slot) return;
  if (p5 % 10 == 0) *slot = static_cast<int16_t>(Param(item, 0));
  if (p5 % 10 == 1) *slot = static_cast<int16_t>(static_cast<uint32_t>(*slot) + static_cast<uint32_t>(Param(item, 0)));
}

void RunType70(BattleObject* o, const VdxCondition* item) {
  static constexpr std::array<int, 4> kEdgeOrder{0, 1, 2, 3};
  // The parameters list top and bottom before left and right, while edges are numbered left,
  // right, top, bottom. The order of testing decides a corner: the side edge wins and the walk
  // ends there.
  static constexpr std::array<int, 4> kEdgeParam{2, 3, 0, 1};
  for (int edge : kEdgeOrder) {
    const int32_t target = Param(item, kEdgeParam[static_cast<size_t>(edge)]);
    if (target < 0) continue;
    int32_t dx = 0, dy = 0;
    if (!ViewEdgeCrossing(edge, o->x, o->y, o->vx, o->vy, &dx, &dy)) continue;
    o->x = static_cast<int32_t>(static_cast<uint32_t>(o->x) + static_cast<uint32_t>(dx));
    o->y = static_cast<int32_t>(static_cast<uint32_t>(o->y) + static_cast<uint32_t>(dy));
    JumpToFrame(o, target);
    return;
  }
}

void RunType52(BattleObject* o, const VdxCondition* item) {
  const int32_t p1 = Param(item, 1);
  const BattleChara* chara = o->chara_record;
  if ((p1 != 0 && p1 != 1) || !chara || !chara->commands) return;
  const ThrowParam& entry = p1 == 0 ? chara->commands->throw_ground : chara->commands->throw_air;
  if (!entry.enabled) return;
  // The ground throw takes its reach from the character's data, with 48 where that is 0; the air
  // throw has fixed limits.
  BattleObject* victim = p1 == 0 ? FindThrowTarget(o, 1, entry.second == 0 ? 48 : entry.second, 0, 0)
                                 : FindThrowTarget(o, 0, 60, -60, 90);
  // TryGrab is reached once a victim is found and may still refuse; nothing has been changed by
  // this function up to that point.
  if (!victim || !TryGrab(victim, o)) return;
  ComboDisplay& combo = CurrentCombo(o->team);
  if (combo.mark == 0 && victim->recovery_window_mark != 0) combo.mark = 1;
  const int32_t p0 = Param(item, 0), p2 = Param(item, 2), p3 = Param(item, 3);
  int32_t frame = p0;
  // A victim in hit stun selects another frame. With parameters 0, 2 and 3 at 20, 24 and 28 the
  // frame is 28, or 24 when IsShortChain holds; a victim not stunned gives 20. A parameter of 0
  // falls through to the next choice.
  if (InHitStun(victim)) frame = p3 != 0 && !IsShortChain(o) ? p3 : p2 != 0 ? p2 : p0;
  RequestBattleSe(0);
  // Requested at 30000, far above the 255 of ordinary condition frames, so those do not displace
  // the throw.
  if (static_cast<uint32_t>(frame) != o->frame) RequestFrame(o, static_cast<uint32_t>(frame), kThrowFramePriority);
  if (p1 == 1) {
    victim->escape_byte = 0;
    return;
  }
  victim->escape_byte = 1;
  const bool guard_free = !FrameMayGuard(victim);
  // A human victim in guard pattern 17 or 18, free of hit stun and guard stun, keeps the escape
  // byte at 1 even when FrameMayGuard denies the guard.
  const bool human_in_guard = victim->cpu == 0 && (victim->pattern == 17 || victim->pattern == 18) &&
                              !InHitStun(victim) && victim->guard_stun == 0;
  if (guard_free && !human_in_guard) victim->escape_byte = 0;
}

// The charge hold: the character stays in the frame while it holds A+C or B+C.
void RunType60(BattleObject* o, const VdxCondition* item, BattleObject* owner) {
  if (InHitStun(o)) return;
  const int32_t p0 = Param(item, 0);
  if (IsChild(o)) {
    // A child does not read the buttons: it waits until its owner's charge_active drops to 0, then
    // leaves its own frame.
    if (p0 >= 0 && owner->charge_active == 0) JumpToFrame(o, p0);
    return;
  }
  // charge_active marks a charge already begun, so StartCircuitCharge runs on entry and not again
  // in each later frame.
  if (o->charge_active == 0) {
    StartCircuitCharge(o);
    o->charge_active = 1;
  }
  const bool stopped = InHitStun(o) || o->thrown != 0 || o->control_lock != 0;
  // A negative target has no release frame: the buttons are ignored, and the charge ends here when
  // the character is stopped.
  if (p0 < 0) {
    if (stopped) o->charge_active = 0;
    return;
  }
  const uint32_t held = (o->buttons >> 12) & 0xFF;
  // Both pairs need bit 4, together with bit 1 or bit 2. Further held buttons do no harm.
  const bool buttons_held = (held & 0x05) == 0x05 || (held & 0x06) == 0x06;
  if (buttons_held && GaugeModeOf(o) == 0 && !stopped) return;
  o->charge_active = 0;
  JumpToFrame(o, p0);
}

void RunType100(BattleObject* o, const VdxCondition* item) {
  // The inactive member takes over its teammate's freeze count and does nothing else; the active
  // one does the touch test for both.
  if (o->inactive) {
    if (o->teammate) o->hit_freeze = o->teammate->hit_freeze;
    return;
  }
  // Resetting the tick count on each run holds the object at the start of its frame until the two
  // touch.
  o->ticks = 0;
  BattleObject* partner = o->teammate;
  if (!partner || !BoxesTouchAt9(o, partner)) return;
  JumpToFrame(o, Param(item, 0));
  JumpToFrame(partner, Param(item, 0));
  if (o->team < kBattleTeamCount) ++BattleTeams[o->team].team_counter;
}

// The ten parameters decide which of these the item does; the owner and controller
// are those of the object's spawn chain.
void RunRow(BattleObject* o, const VdxCondition* item, BattleObject* owner) {
  const int32_t p0 = Param(item, 0), p1 = Param(item, 1), p2 = Param(item, 2), p3 = Param(item, 3);
  switch (item->type) {
    case 1: {
      const int32_t d = owner->control_lock ? 0 : owner->raw_direction;
      // Code 10 means 6 or 3 here, not the 6 or 4 of DirectionMatches.
      const bool match = p0 == 10 ? (d == 6 || d == 3) : d == p0;
      if (!(p2 == 0 ? match : p2 == 1 ? !match : false)) return;
      // From 10000 up the target is a frame, below it a pattern: 10005 jumps to frame 5, 5
      // requests pattern 5. The pattern goes in at priority 0 and gives way to any pending
      // request.
      if (p1 >= kTargetPatternBase) {
        JumpToFrame(o, p1 - kTargetPatternBase);
      } else if (!RequestPending(o) && static_cast<uint32_t>(p1) != o->pattern &&
                 StoredPatternPriority(o) < 0) {
        RequestConditionPattern(o, p1, 0);
      }
      return;
    }
    case 2: RunType2(o, item); return;
    case 3:
      if (!ContactTest(o, p1, p2, kType3Masks)) return;
      JumpOrRequest(o, p0, 500);
      LandedRule(o);
      if (p3 != 0) DecreaseVariable((p3 % 100) / 10, p3 % 10, 0, o);
      return;
    case 4: {
      // Speed along the facing, with the additions still waiting to be applied. Parameter 1 wants
      // backward (1) or forward (2), parameter 2 downward (1) or upward (2) motion; 0 ignores that
      // axis.
      int64_t h = int64_t{o->vx} + o->pending_vx_add;
      if (o->facing == 1) h = -h;
      const int64_t v = int64_t{o->vy} + o->pending_vy_add;
      const bool hx = p1 == 0 || (p1 == 1 && h < 0) || (p1 == 2 && h > 0);
      const bool hy = p2 == 0 || (p2 == 1 && v > 0) || (p2 == 2 && v < 0);
      if (hx && hy) JumpToFrame(o, p0);
      return;
    }
    case 5:
      if (o->hold_flag) {
        JumpToFrame(o, p0);
      } else if (o->ticks == 0) {
        o->behaviour_counter = 0;
        o->reaction_level = 255;
      }
      return;
    case 6:
    case 7: {
      int32_t target = 0;
      if (!TestInputCondition(o, item, &target)) return;
      if (item->type == 6) {
        JumpToFrame(o, target);
      } else {
        RequestConditionPattern(o, target, 500);
      }
      return;
    }
    case 8: {
      const int32_t stream2 = Param(item, 7);
      // Drawn before the chance is tested, so the random stream advances even when the item is
      // certain. A chance of 128 needs a draw below 128; 512 or more always holds.
      const int32_t r = RandomPick(stream2, 512);
      if (!(p1 > r || p1 >= 512)) return;
      if (p2 == 0) {
        JumpToFrame(o, p0);
      } else {
        const int32_t pick = RandomPick(stream2, p3 == 0 ? 1 : p3);
        RequestConditionPattern(o, static_cast<int32_t>(static_cast<uint32_t>(p0) + static_cast<uint32_t>(pick)), 500);
      }
      return;
    }
    // Stores the low byte for a later type 10, which jumps while the flag is 0. A value of 256
    // therefore stores 0.
    case 9: o->branch_flag = static_cast<uint8_t>(p0); return;
    case 10:
      if (o->branch_flag == 0) JumpToFrame(o, p0);
      return;
    case 11:
      // The owner is tested and performs the command, so a child object's contact does not open
      // this cancel.
      if (CanCancelOnContact(owner, p3, p1)) {
        const std::array<int32_t, 1> list{p0};
        TryCommandList(owner, list.data(), 1, p2, Param(item, 7));
      }
      return;
    case 12: RunType12(o, item); return;
    case 13: RunType13(o, item); return;
    case 14: RunType14(o, item); return;
    case 15: {
      if (InHitStun(o)) return;
      BattleObject* found = FindTouchingObject(o, 3, p2 % 1000, p1, 1, p2 / 10000);
      if (!found || !TryGrab(found, o)) return;
      JumpToFrame(o, p0);
      // The found object starts the throw with an empty throw state, leaving nothing of an earlier
      // one.
      found->throw_state = {};
      CountTouch(o, found, p2 == 0, p3);
      return;
    }
    case 16:
      // Adding the camera's movement keeps the object at its place on the screen; a nonzero
      // parameter frees that axis.
      if (p0 == 0) o->x += BattleCamera.delta[0];
      if (p1 == 0) o->y += BattleCamera.delta[1];
      return;
    case 17:
      if (o->contact_word == 0 || o->contact_count < p1) return;
      JumpToFrame(o, p0);
      LandedRule(o);
      if (p2 > 0 && p2 < 100) DecreaseVariable((p2 % 100) / 10, p2 % 10, 0, o);
      // From 100 up the code is split differently than in ApplyVariableCode: 123 takes 23 from
      // global variable 1 here, but 3 from global variable 2 there.
      if (p2 >= 100) DecreaseVariable(p2 / 100, p2 % 100, 1, o);
      return;
    case 18:
      if (!IsChild(o)) return;
      // 256 stands for the parent being held; other values are compared with the parent's pattern.
      if (p1 == 256 ? o->parent->held_flag != 0 : o->parent->pattern == static_cast<uint32_t>(p1)) {
        JumpToFrame(o, p0);
      }
      return;
    case 19: RunType19(o, item); return;
    case 20: RunType20(o, item); return;
    case 21: {
      if (GameMode & (kGameModeTagBit | kGameModePartnerBit)) return;
      bool present = false;
      // With parameter 7 at 0 one character number is tested, otherwise parameters 1 to 6 up to
      // the first negative one.
      if (Param(item, 7) == 0) {
        present = OpponentHasChara(o, p1);
      } else {
        for (int n = 1; n <= 6 && Param(item, n) >= 0 && !present; ++n) present = OpponentHasChara(o, Param(item, n));
      }
      if (present) JumpToFrame(o, p0);
      return;
    }
    case 22:
      if (BattleEventNumber == static_cast<uint32_t>(p1)) JumpToFrame(o, p0);
      return;
    case 24: {
      // The index and the threshold share one number: 23 asks whether local variable 2 is at least
      // 3.
      const uint8_t* v = LocalVariable(o, p1 / 10);
      if (v && *v >= p1 % 10) JumpToFrame(o, p0);
      return;
    }
    case 25: {
      BattleObject* base = p3 / 10 == 0 && IsChild(o) ? o->parent : o;
      // The slots of the active team member are read, so a value follows the team through a change
      // of member. The last digit of parameter 3 compares: 0 greater, 1 less, 2 equal.
      BattleObject* member = GetActiveMember(base);
      const int16_t* slot = ValueSlot(member ? member : base, p1);
      if (!slot) return;
      const int32_t mode = p3 % 10;
      if ((mode == 0 && *slot > p2) || (mode == 1 && *slot < p2) || (mode == 2 && *slot == p2)) JumpOrRequest(o, p0, 100);
      return;
    }
    case 26: RunType26(o, item); return;
    case 27:
      if (IsChild(o) && Type27Holds(o->parent, p2)) {
        if (p1 != 0) {
          JumpToFrame(o, p0);
        } else {
          RequestConditionPattern(o, p0, 300);
        }
      }
      return;
    case 28:
      if (RoundEndState != 0) JumpToFrame(o, p0);
      return;
    case 29: RunType29(o, item); return;
    case 30:
      if (o->facing == p1) JumpToFrame(o, p0);
      return;
    case 31: {
      if (!o->chara_record) return;
      const std::array<int32_t, 1> list{p0};
      int16_t* slot = ValueSlot(o, p1);
      // Mode -1 asks for a match without starting the move. The input is then consumed so that one
      // entry of the command does not set the slot again on the next run.
      if (!slot || !TryCommandList(owner, list.data(), 1, -1, 0)) return;
      *slot = static_cast<int16_t>(p2);
      ConsumeInputHistory(&o->chara_record->input_history);
      return;
    }
    case 32: {
      BattleObject* root = GetRootOwner(o);
      // Parameter 1 must be 0 for a computer-controlled root owner or 1 for any other; every other
      // value ends the item. The jump goes to the root owner, not to the object running the item.
      if (GameMode != kGameModeArcade || (p1 == 0) != (root->cpu == 1) || (p1 != 0 && p1 != 1)) return;
      if (ArcadeEventFlag != 0) return;
      // The match counter is the round of the match: the first round's intro only.
      if (p2 == 1 && (RoundIndex != 0 || BattlePhase != 0 || GetCharaGiantFlag(root->chara_no) != 0)) return;
      JumpToFrame(root, p0);
      return;
    }
    case 33:
      if (SoundQuiet(o, p1)) JumpToFrame(o, p0);
      return;
    case 34: ApplyHoming(o, item); return;
    case 35:
      // Parameter 0 packs the contact flags in its second byte and the contact kind in its lowest:
      // 0x0102 is flag 1 with kind 2.
      if (CanCancelOnContact(owner, (p0 >> 8) & 0xFF, p0 & 0xFF)) {
        const std::array<int32_t, 4> list{p1, p2, p3, Param(item, 4)};
        TryCommandList(owner, list.data(), 4, 0, Param(item, 7));
      }
      return;
    case 36: {
      BattleObject* controller = ControllerOf(owner);
      if (!controller) return;
      const bool same = GaugeModeOf(controller) == p1;
      if (p2 == 0 ? same : !same) JumpToFrame(o, p0);
      return;
    }
    case 37: RequestConditionPattern(o, p0, 300); return;
    case 38: RunType38(o, item); return;
    case 39: {
      BattleObject* standby = StandbyPartner(owner);
      if (!standby || (GameMode & (kGameModeTagBit | kGameModePartnerBit))) return;
      if (standby->pattern == static_cast<uint32_t>(p1)) JumpToFrame(o, p0);
      return;
    }
    case 40:
      if (o->battle_timer >= static_cast<uint32_t>(p1)) JumpToFrame(o, p0);
      return;
    case 41:
      if (o->teammate && !IsActiveMember(o)) JumpToFrame(o, p0);
      return;
    case 50:
      if (AttackTouchesTeammate(o)) JumpToFrame(o, p0);
      return;
    case 42:
      if (!IsSideAtMatchPoint(o)) JumpOrRequest(o, p0, 100);
      return;
    case 52: RunType52(o, item); return;
    case 53:
      // Ties the object to its owner's frames: it goes as soon as the owner shows a frame for
      // which FrameHasCondition51 fails, or is held.
      if (!FrameHasCondition51(owner) || owner->held_flag) KillObject(o);
      return;
    case 54:
      if (InHitStun(owner) || (owner->thrown != 0 && owner->hit_freeze == 0)) JumpToFrame(o, p0);
      return;
    case 55: {
      BattleObject* controller = ControllerOf(owner);
      if (controller) JumpToFrame(o, (controller->slot & 1) ? p1 : p0);
      return;
    }
    case 60: RunType60(o, item, owner); return;
    case 70: RunType70(o, item); return;
    case 100: RunType100(o, item); return;
    case 150: {
      const BattleChara* c = o->chara_record;
      // Works with type 151: this one opens the revival frame while the count is below the
      // character's limit, and type 151 counts the revival and restores life.
      if (o->ko_mark && c && c->commands && o->revival_count < c->commands->destroy_num) JumpToFrame(o, p0);
      return;
    }
    case 151:
      if (!o->ko_mark) return;
      ++o->revival_count;
      // Clearing the mark keeps later runs of the same item from counting a second revival.
      o->ko_mark = 0;
      o->control_lock = 0;
      o->life = BattleMaxVitality;
      o->recoverable_life = BattleMaxVitality;
      return;
    default: return;
  }
}

}  // namespace

int SoundCondition(BattleObject* object, int32_t condition) {
  return object && SoundQuiet(object, condition) ? 1 : 0;
}

bool IsConditionBlockedByRequest(const VdxCondition* item, const BattleObject* object) {
  // These types wait while a pattern change is pending, as a jump would move an object about to
  // leave its pattern. The others run regardless or make their own test.
  switch (item->type) {
    case 8: case 10: case 21: case 22: case 24: case 25: case 27: case 28: case 29: case 30:
    case 33: case 36: case 39: case 40: case 41: case 50: case 70:
      return RequestPending(object);
    default:
      return false;
  }
}

void RunFrameConditions(BattleObject* object, int32_t pass) {
  if (!object || object->kind == kObjectKindAfterImage || BattlePaused || IsSlowFrameSkipped()) return;
  for (uint32_t i = 0;; ++i) {
    // An item may jump to another frame: the list is read again for every index.
    const VdxFrame* frame = object->frame_record;
    // The index carries on after a jump: if item 2 changes the frame, item 3 of the new frame
    // follows, and its earlier items are not run in this walk.
    if (!frame || i >= frame->condition_count) return;
    const VdxCondition* item = frame->conditions[i];
    if (!item || item->type >= kPassTable.size()) continue;
    const uint8_t item_pass = kPassTable[item->type];
    if (item_pass == kPassEvery || item_pass == pass) RunFrameCondition(object, item);
  }
}

int RunFrameCondition(BattleObject* object, const VdxCondition* item) {
  if (IsConditionBlockedByRequest(item, object)) return 1;
  RunRow(object, item, OwnerOf(object));
  return 1;
}

bool TestInputCondition(BattleObject* object, const VdxCondition* item, int32_t* target) {
  const int32_t code = Param(item, 0), mask = Param(item, 1), flags = Param(item, 3);
  *target = Param(item, 2);
  // Makes the target relative: 5 in pattern 30 becomes 35. The target is written even when the
  // test then fails, so callers must look at the result first.
  if (Param(item, 4) != 0) *target = static_cast<int32_t>(static_cast<uint32_t>(*target) + object->pattern);
  if (RequestPending(object)) return false;
  if (object->reaction_vector != kNoReactionVector &&
      (object->pending_vx_add || object->pending_vy_add || object->pending_ax || object->pending_ay)) {
    return false;
  }
  BattleObject* input = InputOwnerOf(object);
  // A locked character reads as direction 0 with no buttons. An inverted item can still hold on
  // that.
  const int32_t d = input->control_lock ? 0 : input->raw_direction;
  const uint32_t word = input->control_lock ? 0 : input->buttons;
  if ((flags & 8) && InHitStun(input) && input->stun_kind == 1) return false;
  if ((flags & 16) && InHitStun(input) && input->stun_kind != 1) return false;
  if ((flags & 32) && object->contact_word == 0) return false;
  const bool inverted = (flags & 1) != 0;
  // Bit 1 of the flags inverts direction and buttons alike: the direction must then differ from
  // the code. Code 255 skips the direction in both cases.
  if (code != 255 && DirectionMatches(code, d) == inverted) return false;
  const uint32_t b = (flags & 2) ? (word >> 12) & 0xFF : word & 0xFF;
  if (mask == 255) return true;
  const uint32_t m = static_cast<uint32_t>(mask);
  // Inverted, bit 4 demands that none of the buttons is down; without it, it is enough that one of
  // them is missing.
  if (inverted) return (flags & 4) ? (b & m) == 0 : (b & m) != m;
  if (b == 0 && m != 0) return false;
  // One bit in the mask passes whatever else is down. Several bits without flag 4 need an exact
  // match: mask 3 accepts 3 but not 7. Mask 0 then holds while no button is down.
  const bool one_button = m != 0 && (m & (m - 1)) == 0;
  if ((flags & 4) || one_button) return (b & m) != 0;
  return b == m;
}

bool CanCancelOnContact(BattleObject* object, int32_t flags, int32_t kind) {
  if (InHitStun(object)) return false;
  if (InputOwnerOf(object)->control_lock) return false;
  const uint16_t c = object->contact_word;
  // Kinds other than 1 to 3 ask for no contact, so the cancel is open on a miss. The flag bits are
  // added demands, and 3 needs both contact bits 0x10 and 0x20.
  if (kind == 1 && !(c & 0x07)) return false;
  if (kind == 2 && !(c & 0x02)) return false;
  if (kind == 3 && !(c & 0x05)) return false;
  if ((flags & 1) && !(c & 0x10)) return false;
  if ((flags & 2) && !(c & 0x20)) return false;
  return true;
}

const CommandEntry* TryCommandList(BattleObject* object, const int32_t* commands, int32_t count,
                                   int32_t mode, int32_t priority_code) {
  BattleChara* chara = object->chara_record;
  BattleObject* member = GetActiveMember(object);
  if (!chara || !chara->commands || !member || !member->chara_record) return nullptr;
  // The computer does not enter commands: all allowed entries are gathered and one is drawn at
  // random. A player gets the first entry in list order that matches the input.
  const bool random_pick = object->cpu == 1 && !IsTrainingSwitchHeld();
  std::array<const CommandEntry*, 4> candidates{};
  int32_t candidate_count = 0;
  const CommandEntry* chosen = nullptr;
  for (int32_t n = 0; n < count && n < static_cast<int32_t>(candidates.size()); ++n) {
    if (commands[n] == 0) continue;
    const CommandEntry* entry = chara->commands->Entry(commands[n]);
    uint32_t allowed_flags = 0;
    if (!entry || !CheckCommandAllowed(entry, object, 0, &allowed_flags)) continue;
    if (!HasGaugeForCost(object, static_cast<int32_t>(entry->gauge_cost))) continue;
    if (random_pick) {
      if (object->cpu_command_request) candidates[static_cast<size_t>(candidate_count++)] = entry;
    } else if (MatchCommandEntry(chara, entry)) {
      chosen = entry;
      break;
    }
  }
  // The computer's request is spent when a command is found; with no candidate it stays set for a
  // later item.
  if (random_pick && candidate_count > 0) {
    chosen = candidates[static_cast<size_t>(RandNext() % candidate_count)];
    object->cpu_command_request = 0;
  }
  if (!chosen) return nullptr;
  if (mode < 0) return chosen;
  // 0 gives 5000, 10300 gives 300, and a small code lowers the default: 40 gives 4960.
  const int32_t priority = priority_code == 0 ? 5000
                           : priority_code >= kTargetPatternBase ? priority_code - kTargetPatternBase
                                                                 : 5000 - priority_code;
  const int16_t p16 = static_cast<int16_t>(priority);
  if (mode == 0) {
    // A command for the pattern already playing, or with too low a priority, makes no request and
    // books no gauge cost, yet is still returned as matched.
    if (chosen->pattern != object->pattern && p16 > StoredPatternPriority(object)) {
      RequestConditionPattern(object, static_cast<int32_t>(chosen->pattern), p16);
      SetPendingGaugeCost(object, static_cast<int32_t>(chosen->gauge_cost));
      chara->cancel_history.pending = static_cast<int32_t>(chosen->pattern);
    }
  } else {
    JumpToFrame(object, mode);
    SetPendingGaugeCost(object, static_cast<int32_t>(chosen->gauge_cost));
    chara->last_command = chosen->number;
  }
  if (chosen->flags & 0x10) ConsumeInputHistory(&chara->input_history);
  object->hit_stun = 0;
  return chosen;
}

void DecreaseVariable(int32_t index, int32_t amount, int32_t global, BattleObject* object) {
  if (index < 0 || index >= kConditionVariableCount) return;
  if (global == 0) {
    uint8_t* v = LocalVariable(object, index);
    if (!v) return;
    *v = *v <= amount ? 0 : static_cast<uint8_t>(*v - amount);
    return;
  }
  uint32_t& g = ConditionVariables[static_cast<size_t>(index)];
  // Compared in 64 bits, since an unsigned subtraction past 0 would wrap to a huge count: 20 less
  // 23 gives 0.
  g = static_cast<int64_t>(g) <= amount ? 0 : g - static_cast<uint32_t>(amount);
}

void ApplyVariableCode(int32_t code, BattleObject* object) {
  if (code == 0) return;
  // 123 takes 3 from global variable 2, 23 takes the same from local variable 2.
  DecreaseVariable((code % 100) / 10, code % 10, code >= 100 ? 1 : 0, object);
}

int RunEndOfPatternKills(BattleObject* object) {
  if (!object || object->kind == kObjectKindAfterImage || object->kind == kObjectKindChara) return 0;
  const VdxFrame* frame = object->frame_record;
  if (!frame) return 0;
  int killed = 0;
  // Carries out the end-of-pattern part of type 2 apart from the pass walk, ignoring its edge and
  // landing tests. The result tells whether an item fired.
  for (uint8_t i = 0; i < frame->condition_count && object->pattern_ended; ++i) {
    const VdxCondition* item = frame->conditions[i];
    if (!item || item->type != 2 || item->params[2] == 0) continue;
    KillObject(object);
    ApplyVariableCode(item->params[3], object);
    killed = 1;
  }
  return killed;
}

BattleObject* FindHomingTarget(BattleObject* object) {
  // In order of preference: the held object, the last contact if it is the active member or has no
  // teammate, then the first active opponent in use. Null when there is none.
  if (object->held_object) return object->held_object;
  BattleObject* last = object->last_contact;
  if (last && (!last->teammate || IsActiveMember(last))) return last;
  for (BattleChara& c : BattleCharas) {
    BattleObject& t = c.object;
    if (c.in_use && (!t.teammate || IsActiveMember(&t)) && t.team != object->team) return &t;
  }
  return nullptr;
}

void ApplyHoming(BattleObject* object, const VdxCondition* item) {
  const int32_t p7 = Param(item, 7);
  if (p7 < 0 || p7 > 2) return;
  // Mode 2 aims at the parent, or at the object itself when it has none. Modes 0 and 1 look for an
  // opponent and do nothing without one.
  BattleObject* target = p7 == 2 ? (object->parent ? object->parent : object) : FindHomingTarget(object);
  if (!target) return;
  if (p7 == 0) {
    const int32_t dx = (target->x - object->x) / 4;
    // Aims 4096 units, or 16 pixels, above the target's position.
    const int32_t dy = (target->y - 4096 - object->y) / 4;
    const float degrees = static_cast<float>(
        dx == 0 && dy == 0 ? 0.0 : SimAtan2(static_cast<double>(dy), static_cast<double>(dx)) * 57.29577951308232);
    const float angle = (degrees < 0.0f ? degrees + 360.0f : degrees) * 0.0174532924f;
    const float p1 = static_cast<float>(Param(item, 1));
    // Mode 0 adds a push of strength parameter 1 to the present speed, so the object curves. For a
    // target straight to the right the angle is 0 and practically all of it goes to vx.
    object->vx += static_cast<int32_t>(std::lround(p1 * SimCos(angle)));
    object->vy += static_cast<int32_t>(std::lround(p1 * SimSin(angle)));
    object->ax = 0;
    object->ay = 0;
    return;
  }
  const int32_t offset = WrapMul(Param(item, 0), 128);
  // Offsets are in half pixels and mirrored by the target's facing: 40 is 5120 units, to the right
  // of a target facing right and to the left of one facing left.
  const int64_t aim_x = int64_t{target->x} + (target->facing == 1 ? -int64_t{offset} : offset);
  const int64_t aim_y = int64_t{target->y} + WrapMul(Param(item, 1), 128);
  const int64_t dx = aim_x - object->x, dy = aim_y - object->y;
  auto set_velocity = [object](int64_t vx, int64_t vy) {
    object->vx = static_cast<int32_t>(vx);
    object->vy = static_cast<int32_t>(vy);
    object->ax = 0;
    object->ay = 0;
  };
  if (dx == 0 && dy == 0) {
    set_velocity(0, 0);
  } else {
    const int32_t p2 = Param(item, 2), p3 = Param(item, 3);
    bool within = false;
    if (p2 != 0) {
      const double len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
      const double sx = static_cast<double>(dx) * p2 / len, sy = static_cast<double>(dy) * p2 / len;
      // When a step of length parameter 2 would reach the aim, the velocity becomes the exact
      // distance, so the object does not overshoot. For (3000, 4000) and 6000 the step is (3600,
      // 4800), hence the velocity (3000, 4000).
      within = std::abs(static_cast<double>(dx)) <= std::abs(sx) && std::abs(static_cast<double>(dy)) <= std::abs(sy);
      if (within) set_velocity(dx, dy);
    }
    // Otherwise a fixed share of the distance is covered, slowing on approach: (3000, 4000) with
    // 10 gives (300, 400). With 0 the velocity is left as it was.
    if (!within && p3 != 0) set_velocity(dx / p3, dy / p3);
  }
  if (Param(item, 4) & 1) {
    if (target->x < object->x) object->facing = 1;
    if (target->x > object->x) object->facing = 0;
    object->draw_facing = object->facing;
  }
}

bool ViewEdgeCrossing(int32_t edge, int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t* dx,
                      int32_t* dy) {
  *dx = 0;
  *dy = 0;
  const int32_t e = ScreenEdge(edge);
  if (edge == 0 || edge == 1) {
    if (edge == 0 ? x >= e : x <= e) return false;
    *dx = static_cast<int32_t>(int64_t{e} - x);
    // Goes back along the path to where it met the edge. With the edge at 0, x -200, vx -400 and
    // vy 100, half a step is undone: dx is 200 and dy -50. Without speed across the edge the other
    // axis stays put.
    if (vx != 0) *dy = static_cast<int32_t>(std::lround(static_cast<double>(int64_t{x} - e) / vx * -static_cast<double>(vy)));
    return true;
  }
  if (edge == 2 || edge == 3) {
    if (edge == 2 ? y >= e : y <= e) return false;
    *dy = static_cast<int32_t>(int64_t{e} - y);
    if (vy != 0) *dx = static_cast<int32_t>(std::lround(static_cast<double>(int64_t{y} - e) / vy * -static_cast<double>(vx)));
    return true;
  }
  return false;
}

bool AttackTouchesTeammate(BattleObject* object) {
  // Without remaining hits, or during a freeze, no touch is reported.
  if (!object || object->attack_state == 0 || object->hit_freeze != 0) return false;
  BoxRects attack;
  const int32_t n = PrepareBoxRects(SelectFrameBoxes(object, kBoxKindAttack), &attack);
  if (n == 0) return false;
  for (BattleChara& c : BattleCharas) {
    // The object's own record is skipped by address, since its contact boxes would otherwise meet
    // its own attack boxes.
    if (!c.in_use || &c.object == object || c.object.team != object->team) continue;
    if (AnyBoxOverlaps(SelectFrameBoxes(&c.object, kBoxKindContact), attack, n, nullptr)) return true;
  }
  return false;
}
