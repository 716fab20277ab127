// Collision boxes and hit detection: frame boxes as rectangles, body push-out, clashes,
// strikes and throws registered as received hits for the next hit pass.
#include <algorithm>
#include <cstddef>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCamera.h"
#include "battle/BattleCommands.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/BattleConstants.h"
#include "battle/BattlePasses.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/Gauges.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"

namespace {

constexpr int32_t kHurtBoxFirst = 1;
constexpr int32_t kHurtBoxLast = 8;
// A contact-type kind is turned into a body_boxes index by adding this base, so the numeric values
// of those kinds are tied to the layout of the frame data.
constexpr int32_t kSpecialBoxBase = 6;
// ScreenPointToWorld counts 128 world units to a screen pixel, so an overlap narrower than one
// pixel is not shared out between the two objects.
constexpr int32_t kPushSplitMin = 128;
constexpr int32_t kPushRounds = 5;
// In world units; 93440 is 730 screen pixels at 128 units each.
constexpr int32_t kSeparationLimit = 93440;
constexpr uint32_t kTagOrPartnerModes = 0x300;
constexpr uint32_t kAtf1NoDetection = 0x8;
constexpr uint32_t kAtf1HitsOwnTeam = 0x200;
constexpr uint32_t kGuardBitsStrike = 0x7;   // ATGD bits 0-2
constexpr uint32_t kGuardBitsThrow = 0xF;    // ATGD bits 0-3
constexpr uint16_t kContactCaught = 0x04;
constexpr uint16_t kContactStanding = 0x10;
constexpr uint16_t kContactAirborne = 0x20;
constexpr uint16_t kObjectFlagPassOnStop = 0x8;
constexpr int32_t kHitSparkNumber = 5;
constexpr int32_t kHitSparkValue = 64;
// SkipThrowVictim treats this throw_protection value like 0: both leave the victim open to throws,
// while other values block them.
constexpr uint16_t kThrowProtectionFree = 10001;

bool IsChild(const BattleObject* o) { return IsChildObject(o); }

const VdxState* FrameState(const BattleObject* o) {
  return o->frame_record ? o->frame_record->state : nullptr;
}

// The character records and then, when asked, the effect objects in use.
template <class F>
void ForEachPoolObject(bool with_effects, F&& f) {
  // A callback that returns true ends the whole walk, effects included, so characters take
  // precedence over effects and earlier slots over later ones.
  for (BattleChara& c : BattleCharas) {
    if (c.in_use && f(&c.object)) return;
  }
  if (!with_effects) return;
  for (BattleEffect& e : BattleEffects) {
    if (e.in_use && f(&e.object)) return;
  }
}

// Accepts a null attack and answers false. A strike (ATNG 0) passes whatever its guard bits are;
// other attacks need at least one of ATGD bits 0-2.
bool AttackMayDetect(const VdxAttack* a) {
  if (!a || (a->ATF1 & kAtf1NoDetection)) return false;
  return a->ATNG == 0 || (a->ATGD & kGuardBitsStrike) != 0;
}

// The body box of a character that may push the object, as a world rectangle.
bool GetPushBox(const BattleObject* object, const BattleObject* candidate, HitRect* r) {
  // The timer tested here belongs to the object, not to the candidate: while it runs, the object
  // finds nobody to push against.
  if (candidate == object || candidate->team == object->team || candidate->inactive ||
      candidate->thrown || object->no_push_timer != 0)
    return false;
  // The level is compared with kReactionStepMax before the lookup, so step flags are read only for
  // a level in range.
  if (candidate->reaction_level < kReactionStepMax &&
      (GetReactionStepFlags(candidate->reaction_vector, candidate->reaction_level) &
       kReactionStepNoPush))
    return false;
  BoxSelection s = SelectFrameBoxes(candidate, kBoxKindBody);
  if (s.count == 0 || !s.boxes[0]) return false;
  const VdxBox* b = s.boxes[0];
  *r = {b->x1, b->y1, b->x2, b->y2};
  BoxToWorld(candidate, &r->x1, &r->y1, &r->x2, &r->y2);
  return true;
}

// Which of two characters at the same x moves right (true: the object).
bool ObjectMovesRightAtEqualX(const BattleObject* o, const BattleObject* c) {
  // The tests run from strongest to weakest: facing, then draw_facing, then wall side and height.
  // A smaller y counts as higher, and equal heights count as not higher, so with WallSide 1 the
  // object goes right and with 2 it goes left.
  if (o->facing != c->facing) return o->facing == 1;
  if (o->draw_facing != c->draw_facing) return o->draw_facing == 1;
  bool higher = o->y < c->y;
  switch (WallSide(o)) {
    case 1: return !higher;
    case 2: return higher;
    default: return o->facing == 0 ? higher : !higher;
  }
}

void Shift(BattleObject* o, int32_t dx) { o->x += dx; }

// The order matters: WallLimit is worked out from the x that the separation shift has already
// changed, so the wall has the last word on where the character ends up.
void ApplyStageCorrections(BattleObject* c) {
  Shift(c, SeparationExcess(c));
  Shift(c, WallLimit(c, 0));
}

}  // namespace

// The comparisons are strict, so boxes that only share an edge do not overlap: x ranges 0..10 and
// 10..20 fail, while 0..10 and 6..20 give 6..10. The output may be null and is left untouched when
// the answer is false.
bool RectOverlap(const HitRect& a, const HitRect& b, HitRect* r) {
  if (!(a.y1 < b.y2 && a.x2 > b.x1 && a.y2 > b.y1 && a.x1 < b.x2)) return false;
  if (std::min(a.x2 - b.x1, b.x2 - a.x1) == 0) return false;
  if (r) *r = {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
               std::min(a.y2, b.y2)};
  return true;
}

// Points lying exactly on an edge count as outside.
bool PointInRect(const HitRect& r, int32_t x, int32_t y) {
  return r.x1 < x && x < r.x2 && r.y1 < y && y < r.y2;
}

// The selection points straight into the frame's box array and copies nothing, so it holds only as
// long as that frame data does. Entries in the array may be null, which is why users test each
// box. A null object or a missing frame gives an empty selection.
BoxSelection SelectFrameBoxes(const BattleObject* object, int32_t kind) {
  BoxSelection s;
  s.object = object;
  const VdxFrame* f = object ? object->frame_record : nullptr;
  if (!f) return s;
  if (kind == kBoxKindAttack) {
    if (f->attack_boxes) {
      s.boxes = f->attack_boxes;
      s.count = f->attack_box_count;
    }
    return s;
  }
  if (!f->body_boxes) return s;
  const int32_t n = f->body_box_count;
  // This starting range is empty, so a kind that no branch below handles fails the last < first
  // test and selects nothing.
  int32_t first = 0, last = -1;
  if (kind == kBoxKindBody) {
    last = 0;
  } else if (kind == kBoxKindHurt) {
    first = kHurtBoxFirst;
    // The hurt range is cut to the boxes present. With 4 body boxes it covers indices 1..3, a
    // count of 3; with 12 it stops at index 8, a count of 8; with only the body box, last is 0 and
    // the selection is empty.
    last = std::min(n - 1, kHurtBoxLast);
  } else if (kind >= kBoxKindContact) {
    first = last = kind + kSpecialBoxBase;
  }
  // The body and contact kinds are not clamped above, so this test is what keeps their index
  // inside the array.
  if (first < 0 || last >= n || last < first) return s;
  s.boxes = f->body_boxes + first;
  s.count = last - first + 1;
  return s;
}

// Null boxes are skipped and the rest packed together, so an index into rects need not match the
// index in the frame. Only the returned number of entries is filled in; the remainder must not be
// read.
int32_t PrepareBoxRects(const BoxSelection& selection, BoxRects* rects) {
  int32_t n = 0;
  for (int32_t i = 0; i < selection.count && n < kMaxFrameBoxes; ++i) {
    const VdxBox* b = selection.boxes[i];
    if (!b) continue;
    HitRect& r = (*rects)[static_cast<size_t>(n++)];
    r = {b->x1, b->y1, b->x2, b->y2};
    BoxToScreen(selection.object, &r.x1, &r.y1, &r.x2, &r.y2);
  }
  return n;
}

// The rects must already be in screen coordinates, as PrepareBoxRects leaves them, because the
// selection's own boxes are converted the same way here. The search stops at the first overlapping
// pair, so r receives that pair's intersection, not the largest one or a union.
bool AnyBoxOverlaps(const BoxSelection& selection, const BoxRects& rects, int32_t count,
                    HitRect* r) {
  BoxRects own;
  const int32_t n = PrepareBoxRects(selection, &own);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < count; ++j)
      if (RectOverlap(own[static_cast<size_t>(i)], rects[static_cast<size_t>(j)], r))
        return true;
  return false;
}

bool BoxesTouchAt9(const BattleObject* a, const BattleObject* b) {
  BoxRects rects;
  const int32_t n = PrepareBoxRects(SelectFrameBoxes(a, kBoxKindContact), &rects);
  return n > 0 && AnyBoxOverlaps(SelectFrameBoxes(b, kBoxKindContact), rects, n, nullptr);
}

// Codes 1-3 accept strikes, 4-6 accept other attacks and 7-8 look at the guard bit alone. Any
// other code, 0 included, lets every attack through. The attack must not be null.
bool AttackFilter(const VdxAttack* attack, int32_t code) {
  const bool strike = attack->ATNG == 0;
  const bool bit0 = attack->ATGD & 0x1;
  const bool bit2 = attack->ATGD & 0x4;
  switch (code) {
    case 1: return strike && bit0;
    case 2: return strike && bit2;
    case 3: return strike;
    case 4: return !strike && bit0;
    case 5: return !strike && bit2;
    case 6: return !strike;
    case 7: return bit0;
    case 8: return bit2;
    default: return true;
  }
}

// A team_filter of 0 keeps other teams, 1 keeps the object's own team, and other values keep both.
// Effects are searched only when pools is 2. The result is the first match in pool order, not the
// nearest, or null.
BattleObject* FindTouchingObject(BattleObject* object, int32_t own_kind, int32_t other_kind,
                                 int32_t team_filter, int32_t pools, int32_t filter) {
  BoxRects rects;
  const int32_t n = PrepareBoxRects(SelectFrameBoxes(object, own_kind), &rects);
  if (n == 0) return nullptr;
  BattleObject* found = nullptr;
  ForEachPoolObject(pools == 2, [&](BattleObject* c) {
    if (c == object || c->kind == kObjectKindAfterImage || c->inactive == 1) return false;
    if (team_filter == 0 && c->team == object->team) return false;
    if (team_filter == 1 && c->team != object->team) return false;
    if (other_kind == kBoxKindAttack) {
      // The filter carries two decimal digits. A nonzero tens digit admits attacks whose
      // attack_state is already 0, and the units digit is the AttackFilter code: 3 accepts strikes
      // with attack_state left, 13 accepts strikes whether or not any is left.
      if (c->attack_state == 0 && filter / 10 == 0) return false;
      const VdxAttack* a = c->frame_record ? c->frame_record->attack : nullptr;
      if (!a || (a->ATF1 & kAtf1NoDetection) || !AttackFilter(a, filter % 10)) return false;
      if (a->ATNG != 0 && (a->ATGD & kGuardBitsThrow) == 0) return false;
    }
    if (!AnyBoxOverlaps(SelectFrameBoxes(c, other_kind), rects, n, nullptr)) return false;
    found = c;
    return true;
  });
  return found;
}

namespace {

// A child that passes its stop on gives it to the same-team object it is attached to.
BattleObject* PassOnTarget(BattleObject* object) {
  BattleObject* target = object->parent;
  if (IsChild(object) && (object->object_flags & kObjectFlagPassOnStop) && target &&
      target->team == object->team)
    return target;
  return nullptr;
}

}  // namespace

// Negative counts become 0, and the value is kept in one byte, so callers must stay within 255.
// With keep_larger a running freeze that is at least as long is left alone; without it even a
// longer one is replaced.
void SetHitStop(BattleObject* object, int32_t frames, bool keep_larger) {
  const uint8_t value = static_cast<uint8_t>(std::max(frames, 0));
  auto set = [&](BattleObject* o) {
    if (!(keep_larger && o->hit_freeze >= value)) o->hit_freeze = value;
  };
  if (BattleObject* target = PassOnTarget(object)) {
    set(target);
    // The child's own freeze is cleared even if keep_larger left the target's value unchanged, so
    // the stop is held in one place only.
    object->hit_freeze = 0;
    return;
  }
  set(object);
}

// Routes the stop as SetHitStop does, but has no keep-larger choice: the latest call replaces the
// stored value.
void SetPendingHitStop(BattleObject* object, int32_t frames) {
  const uint8_t value = static_cast<uint8_t>(std::max(frames, 0));
  if (BattleObject* target = PassOnTarget(object)) {
    target->pending_hit_stop = value;
    object->pending_hit_stop = 0;
    return;
  }
  object->pending_hit_stop = value;
}

// Returns the signed shift that brings c back to exactly the limit from the farthest other
// character, teammates included. With c at 0 and the farthest at 100000 the excess is 6560, and
// moving c by it leaves 93440 between them. Inactive and ko_mark characters are ignored, and the
// result is 0 when nobody else counts.
int32_t SeparationExcess(const BattleObject* c) {
  const BattleObject* far = nullptr;
  int32_t best = -1;
  for (BattleChara& ch : BattleCharas) {
    const BattleObject* o = &ch.object;
    if (!ch.in_use || o == c || o->inactive || o->ko_mark) continue;
    const int32_t d = std::abs(o->x - c->x);
    if (d > best) {
      best = d;
      far = o;
    }
  }
  if (!far || best <= kSeparationLimit) return 0;
  const int32_t excess = best - kSeparationLimit;
  return far->x > c->x ? excess : -excess;
}

void PushOutCharacters(BattleObject* object) {
  if (object->reaction_level < kReactionStepMax &&
      (GetReactionStepFlags(object->reaction_vector, object->reaction_level) &
       kReactionStepNoPush))
    return;
  // A reaction step with the no-push flag returns before this point, so it keeps its old
  // wall_contact, as does a paused battle.
  if (!BattlePaused) object->wall_contact = 0;
  BoxSelection own = SelectFrameBoxes(object, kBoxKindBody);
  if (object->inactive || own.count == 0 || !own.boxes[0]) return;
  // Pushing clear of one character, or being moved back by a wall or the separation limit, can
  // create a new overlap with another. The pass is therefore repeated a fixed number of times to
  // let positions settle.
  for (int32_t round = 0; round < kPushRounds; ++round) {
    for (BattleChara& ch : BattleCharas) {
      if (!ch.in_use) continue;
      BattleObject* c = &ch.object;
      HitRect theirs;
      if (!GetPushBox(object, c, &theirs)) continue;
      const VdxBox* b = own.boxes[0];
      // The rectangle is rebuilt for each candidate because earlier pushes and corrections may
      // have moved the object. World coordinates are used here, so the overlap width can be
      // applied to x directly.
      HitRect mine{b->x1, b->y1, b->x2, b->y2};
      BoxToWorld(object, &mine.x1, &mine.y1, &mine.x2, &mine.y2);
      HitRect r;
      const bool overlapped = RectOverlap(mine, theirs, &r);
      if (overlapped) {
        const int32_t w = r.x2 - r.x1;
        // The two shares add up to the full overlap, and the object takes the odd unit. A width of
        // 301 moves the candidate 150 and the object 151; a width of 100 is below the split
        // minimum, so the object takes all 100.
        const int32_t candidate_share = w < kPushSplitMin ? 0 : w / 2;
        const int32_t object_share = w - candidate_share;
        bool object_right = object->x > c->x;
        if (object->x == c->x) object_right = ObjectMovesRightAtEqualX(object, c);
        Shift(object, object_right ? object_share : -object_share);
        Shift(c, object_right ? -candidate_share : candidate_share);
      }
      if (object->kind == kObjectKindChara) {
        if (overlapped) ApplyStageCorrections(object);
        // The candidate is corrected even without an overlap, whereas the object is corrected only
        // after it was pushed.
        ApplyStageCorrections(c);
      } else {
        if (overlapped && c->kind == kObjectKindChara) {
          // The character's correction is applied to both, so the spacing the push has just
          // produced survives. Both terms are read before either one moves.
          const int32_t fix = SeparationExcess(c) + WallLimit(c, 0);
          Shift(object, fix);
          Shift(c, fix);
        }
        Shift(c, SeparationExcess(c));
        Shift(object, WallLimit(object, 0));
      }
    }
  }
}

// The point is taken relative to the screen anchor, scaled by 128 and offset by the camera: a
// point 3 pixels right of the anchor lies 384 units right of camera[0].
void ScreenPointToWorld(int32_t* x, int32_t* y) {
  *x = ((*x - kScreenAnchorX) << 7) + BattleCamera.camera[0];
  *y = ((*y - kScreenAnchorY) << 7) + BattleCamera.camera[1];
}

int32_t DrawMainBelow(int32_t n) {
  // The number is drawn before n is examined, so an empty range still uses up one draw and the
  // random sequence does not depend on the size of the rectangle.
  const int32_t draw = RandNext();
  return n < 1 ? 0 : draw % n;
}

// Expects a screen rectangle and uses exactly two draws, x before y. Changing that order or number
// would alter the random values that later callers receive.
void DrawPointInRect(const HitRect& rect, int32_t* x, int32_t* y) {
  *x = rect.x1 + DrawMainBelow(rect.x2 - rect.x1);
  *y = rect.y1 + DrawMainBelow(rect.y2 - rect.y1);
  ScreenPointToWorld(x, y);
}

bool IsChildObject(const BattleObject* object) { return object->kind >= kObjectKindOwnedFirst; }

void SpawnHitSpark(const HitRect& rect, BattleObject* object) {
  int32_t x, y;
  DrawPointInRect(rect, &x, &y);
  SpawnBattleEffect(object, kBattleEffectCommon, kHitSparkNumber, x, y, kHitSparkValue,
                    kBattleEffectScaleOne);
}

// Updates only the attacker's side, so ClashWith calls it twice with the roles swapped. The caller
// must have checked that attack_state is not 0, since it is decremented here without a test.
void MarkAttackCaught(BattleObject* attacker, BattleObject* catcher) {
  attacker->contact_word |= kContactCaught;
  attacker->contact_word |= CurrentStance(attacker) == 1 ? kContactAirborne : kContactStanding;
  --attacker->attack_state;
  ++attacker->contact_count;
  AddMagicCircuit(attacker, kClashCircuitGain, 0, 1);
  attacker->last_contact = CreditedOwner(catcher);
  // Passing false makes the clash stop replace whatever freeze is running, even a longer one.
  SetHitStop(attacker, kClashHitStop, false);
  if (attacker->kind == kObjectKindChara) {
    attacker->strike_invulnerable[0] = kClashInvulnerability;
    attacker->throw_invulnerable = kClashInvulnerability;
  }
}

namespace {

// The clash of the attacker's boxes of own_kind with the clash boxes of the others.
bool ClashWith(BattleObject* attacker, int32_t own_kind) {
  if (attacker->attack_state == 0) return false;
  const VdxAttack* a = attacker->frame_record ? attacker->frame_record->attack : nullptr;
  if (!AttackMayDetect(a)) return false;
  BoxRects rects;
  const int32_t n = PrepareBoxRects(SelectFrameBoxes(attacker, own_kind), &rects);
  if (n == 0) return false;
  bool clashed = false;
  ForEachPoolObject(true, [&](BattleObject* c) {
    // Both sides need attack_state left, as each is about to lose one. Teammates never clash here,
    // even when the attack's flags let it hit its own team.
    if (c == attacker || c->kind == kObjectKindAfterImage || c->team == attacker->team ||
        c->hit_stun != 0 || c->attack_state == 0)
      return false;
    HitRect r;
    if (!AnyBoxOverlaps(SelectFrameBoxes(c, kBoxKindClash), rects, n, &r)) return false;
    MarkAttackCaught(c, attacker);
    MarkAttackCaught(attacker, c);
    attacker->attack_landed = 1;
    SpawnHitSpark(r, attacker);
    clashed = true;
    // Ending the walk limits a call to one clash, so the attacker pays for a single contact even
    // if several objects overlap it.
    return true;
  });
  return clashed;
}

}  // namespace

// The two entry points differ only in the boxes the caller brings, attack boxes or clash boxes;
// the other object is tested with its clash boxes in both cases.
bool DetectClash(BattleObject* attacker) { return ClashWith(attacker, kBoxKindAttack); }
bool DetectClashBoxes(BattleObject* object) { return ClashWith(object, kBoxKindClash); }

// The flags are ATGD bits above the guard bits, and each one set rules victims out; with none set
// everything passes. Bits 0x100, 0x200 and 0x400 exclude stances 0, 1 and 2. Bit 0x4000 demands a
// victim in stun and 0x800 one out of stun, both not thrown, so an attack carrying the two
// together can hit nobody.
bool AttackCanHitVictim(uint32_t flags, int32_t stance, int16_t stun, int32_t thrown,
                        int32_t guard_stun) {
  if ((flags & 0x100) && stance == 0) return false;
  if ((flags & 0x200) && stance == 1) return false;
  if ((flags & 0x400) && stance == 2) return false;
  if ((flags & 0x4000) && (stun == 0 || thrown)) return false;
  if ((flags & 0x800) && (stun != 0 || thrown)) return false;
  if ((flags & 0x1000) && guard_stun) return false;
  if ((flags & 0x2000) && stun < -2) return false;
  return true;
}

int32_t FrameHurtState(const BattleObject* object) {
  const VdxState* s = FrameState(object);
  return s ? s->throw_class : 0;
}

bool IsPureThrow(const VdxAttack* attack) { return (attack->ATGD & kGuardBitsThrow) == 0; }

// The three arrays run in parallel: one index describes one hit. A full list returns false and
// stores nothing, and callers rely on that to avoid spending the attack on a hit that was not
// recorded.
bool AppendReceivedHit(BattleObject* victim, const VdxAttack* attack, BattleObject* attacker,
                       const HitRect& rect) {
  if (victim->received_hit_count >= kReceivedHitCount) return false;
  const size_t i = victim->received_hit_count++;
  victim->received_attacks[i] = attack;
  victim->received_attackers[i] = attacker;
  victim->received_rects[i] = rect;
  return true;
}

namespace {

bool VictimAttackable(const BattleObject* v, const VdxAttack* a) {
  // The cast reads the stun as a signed 16-bit value, which the stun < -2 test depends on; 0xFFFD,
  // for example, becomes -3.
  return AttackCanHitVictim(a->ATGD, CurrentStance(v), static_cast<int16_t>(v->hit_stun),
                            v->thrown, v->guard_stun);
}

bool SkipStrikeVictim(const BattleObject* attacker, const BattleObject* v, const VdxAttack* a) {
  if (v == attacker) return true;
  if (v->team == attacker->team && !(a->ATF1 & kAtf1HitsOwnTeam)) return true;
  if (v->held_object || v->juggle_count > 2 || v->throw_in_progress) return true;
  if (v->strike_invulnerable[0] || v->strike_invulnerable[1]) return true;
  if (v->no_hit == 1 || v->inactive || (v->standby && v->thrown)) return true;
  // In these modes an attacker whose root owner holds someone can strike only that held object,
  // and a thrown victim can be struck only from the side of the one holding it.
  if (GameMode & kTagOrPartnerModes) {
    const BattleObject* root = GetRootOwner(const_cast<BattleObject*>(attacker));
    if (root->held_object && root->held_object != v) return true;
    if (v->thrown && root->held_object != v) return true;
  }
  return !VictimAttackable(v, a);
}

// States 1 and 2 resist strikes carrying guard bit 0 or bit 2, and 3 resists all strikes. State 4
// matters only for throws, so it falls through to false here.
bool HurtStateImmune(int32_t state, const VdxAttack* a) {
  switch (state) {
    case 1: return a->ATGD & 0x1;
    case 2: return a->ATGD & 0x4;
    case 3: return true;
    default: return false;
  }
}

}  // namespace

void DetectAttackHits(BattleObject* attacker) {
  if (attacker->attack_state == 0 || attacker->hit_freeze || attacker->inactive ||
      GlobalStopFrames != 0 || !BattleSimulating)
    return;
  // Clash and shield come before the victim search: if either one takes the attack, no hit is
  // registered in this call.
  if (DetectClash(attacker) || TryShield(attacker)) return;
  BoxRects rects;
  const int32_t n = PrepareBoxRects(SelectFrameBoxes(attacker, kBoxKindAttack), &rects);
  const VdxAttack* a = attacker->frame_record ? attacker->frame_record->attack : nullptr;
  if (n == 0 || !a || a->ATNG == 1) return;
  bool any = false;
  for (BattleChara& ch : BattleCharas) {
    BattleObject* v = &ch.object;
    if (!ch.in_use || SkipStrikeVictim(attacker, v, a)) continue;
    HitRect r;
    if (!AnyBoxOverlaps(SelectFrameBoxes(v, kBoxKindHurt), rects, n, &r)) continue;
    // An immune victim is passed over without being recorded, so touching it does not use up the
    // attack.
    if (HurtStateImmune(FrameHurtState(v), a)) continue;
    if (AppendReceivedHit(v, a, attacker, r)) any = true;
  }
  // The attack is charged once per call, however many victims were recorded: hitting two
  // characters takes attack_state from 2 to 1, not to 0.
  if (any) {
    --attacker->attack_state;
    ++attacker->contact_count;
    attacker->attack_landed = 1;
  }
}

namespace {

bool SkipThrowVictim(const BattleObject* attacker, BattleObject* v, const VdxAttack* a) {
  const bool pure = IsPureThrow(a);
  if (v == attacker || !IsActiveMember(v)) return true;
  if (v->team == attacker->team && !(a->ATF1 & kAtf1HitsOwnTeam)) return true;
  if (v->held_object || BattleTeams[v->team % kBattleTeamCount].throw_protection != 0)
    return true;
  if (GetCharaGiantFlag(v->chara_no) != 0 || v->juggle_count > 2) return true;
  // Strike invulnerability stops only throws that also carry guard bits, and throw invulnerability
  // only pure ones, so each kind of attack is checked against a single protection.
  if ((v->strike_invulnerable[0] || v->strike_invulnerable[1]) && !pure) return true;
  if (v->throw_invulnerable && pure) return true;
  if (v->no_hit == 1 || v->inactive || v->thrown) return true;
  // Thrown victims were rejected just above, so 0 is passed for that argument.
  if (!AttackCanHitVictim(a->ATGD, CurrentStance(v), static_cast<int16_t>(v->hit_stun), 0,
                          v->guard_stun))
    return true;
  const int32_t hurt = FrameHurtState(v);
  if ((hurt == 1 && (a->ATGD & 0x1)) || (hurt == 2 && (a->ATGD & 0x4)) || hurt == 4) return true;
  return v->throw_protection != 0 && v->throw_protection != kThrowProtectionFree;
}

}  // namespace

void DetectThrowHits(BattleObject* attacker) {
  if (attacker->attack_state == 0 || attacker->hit_freeze || attacker->inactive) return;
  if ((GameMode & kTagOrPartnerModes) && GetRootOwner(attacker)->thrown) return;
  BoxRects rects;
  const int32_t n = PrepareBoxRects(SelectFrameBoxes(attacker, kBoxKindAttack), &rects);
  const VdxAttack* a = attacker->frame_record ? attacker->frame_record->attack : nullptr;
  if (n == 0 || !a || a->ATNG == 0) return;
  // The extra slot leaves room for last_contact ahead of the priority order. The loop below leaves
  // that character out, so it is not tried twice.
  std::array<BattleObject*, kBattleCharaCount + 1> order{};
  size_t count = 0;
  if (attacker->last_contact && ObjectLinkIndex(attacker->last_contact) >= 0 &&
      ObjectLinkIndex(attacker->last_contact) < kBattleCharaCount)
    order[count++] = attacker->last_contact;
  for (BattleChara* c : CharaPriorityOrder)
    if (c && &c->object != attacker->last_contact) order[count++] = &c->object;
  for (size_t i = 0; i < count; ++i) {
    BattleObject* v = order[i];
    if (!v->chara_record || !v->chara_record->in_use || SkipThrowVictim(attacker, v, a)) continue;
    HitRect r;
    if (!AnyBoxOverlaps(SelectFrameBoxes(v, kBoxKindHurt), rects, n, &r)) continue;
    // If this victim's list is full, the throw is not spent and the next candidate is tried.
    if (!AppendReceivedHit(v, a, attacker, r)) continue;
    --attacker->attack_state;
    ++attacker->contact_count;
    attacker->throw_state[0] = 1;
    attacker->strike_invulnerable[0] = kThrowInvulnerability;
    attacker->throw_invulnerable = kThrowInvulnerability;
    attacker->attack_landed = 1;
    // A throw takes one victim per call, so the order built above decides who is caught when
    // several are in reach.
    return;
  }
}
