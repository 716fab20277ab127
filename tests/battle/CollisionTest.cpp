// Collision boxes and hit detection: rectangles, box kinds, body push-out, clashes, strikes
// and throws on builder-made frames.
#include <gtest/gtest.h>

#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattlePasses.h"
#include "battle/FrameControl.h"
#include "fixtures/VdxBuilder.h"
#include "shell/RandomStreams.h"

namespace {

// Exercises the battle's collision code on small hand-built frames, from the bare rectangle tests
// up to a hit carried over two whole frames. The fixture loads the built patterns and starts two
// opponents in the stand pattern. A test then picks patterns, sets the gap, calls one detection
// function or pass, and reads the outcome from the objects' fields. Patterns are chosen only after
// their data is loaded, because choosing one resolves the frame pointers. Positions count 128
// units to the pixel, and the built boxes come out at twice their written size, so expected
// distances use the doubled figures.
constexpr uint32_t kStand = 0;
constexpr uint32_t kAttack = 1;
constexpr uint32_t kThrow = 2;
constexpr uint32_t kClash = 3;
constexpr uint32_t kManyBoxes = 4;

// Every character stands in a 40 x 90 pixel body with one hurt box of the same size; the
// attack reaches 60 pixels forward; the throw 30; the clash frame has a clash box (11) on
// its attack box.
fixture::VdxBuilder CharaData(uint32_t throw_gd = 0) {
  fixture::VdxBuilder b;
  b.Pattern(kStand).Frame(0, 100).Body(0, -20, -90, 20, 0).Body(1, -20, -90, 20, 0);
  b.Last().state = fixture::VdxStateSpec{};
  b.Pattern(kAttack).Frame(0, 100).Body(0, -20, -90, 20, 0).Body(1, -20, -90, 20, 0);
  b.Hit(0, 0, -70, 60, -50).Attack({});
  b.Pattern(kThrow).Frame(0, 100).Body(0, -20, -90, 20, 0).Body(1, -20, -90, 20, 0);
  // The default throw_gd of 0 builds a pure throw, while a non-zero value builds a guardable one.
  // The throw tests use the two to tell which invulnerability applies.
  fixture::VdxAttackSpec grab;
  grab.ng = 1;  // 1: detected by the throw test only
  grab.gd = throw_gd;
  b.Hit(0, 0, -70, 30, -50).Attack(grab);
  b.Pattern(kClash).Frame(0, 100).Body(0, -20, -90, 20, 0).Body(1, -20, -90, 20, 0);
  // The clash box has the same rectangle as the attack box, so whatever touches one touches the
  // other. Index 11 is the box that kind 5 selects.
  b.Body(11, 0, -70, 60, -50).Hit(0, 0, -70, 60, -50).Attack({});
  b.Pattern(kManyBoxes).Frame(0, 100);
  // Each box stores its own index as its left edge, so a test can tell from x1 which of the 13
  // boxes a selection begins with.
  for (uint32_t i = 0; i < 13; ++i) b.Body(i, static_cast<int16_t>(i), 0, 1, 1);
  return b;
}

class CollisionTest : public fixture::BattleFixture {
 protected:
  // The data has to be in place before Play, which resolves pointers into it. Every slot gets
  // data, but only slots 0 and 1 are marked in use.
  void SetUp() override {
    BattleFixture::SetUp();
    PlaceCharacters(4);
    for (int s = 0; s < kBattleCharaCount; ++s) {
      UseCharaData(s, CharaData());
      BattleCharas[static_cast<size_t>(s)].in_use = s < 2;
    }
    Play(0, kStand);
    Play(1, kStand);
    BattleSimulating = 1;
  }
  // Puts a slot on the first frame of a pattern and renews its frame pointers, which would
  // otherwise still belong to the previous pattern. The three attacking patterns also get one
  // remaining hit. The others leave attack_state as it was, so a test that needs another count
  // sets it after this call.
  void Play(int slot, uint32_t pattern) {
    BattleObject& o = Chara(slot);
    o.pattern = pattern;
    o.frame = 0;
    ResolveFramePointers(&o);
    if (pattern == kAttack || pattern == kThrow || pattern == kClash) o.attack_state = 1;
  }
  // Slot 0 at x 0 facing right, slot 1 `gap` pixels in front of it facing left.
  void FaceOff(int32_t gap) {
    Chara(0).x = 0;
    // Pixels become position units here: a gap of 60 is stored as 7680. Only x is written, so
    // facing and height stay as they were.
    Chara(1).x = gap * 128;
  }
};

// Edges are exclusive: boxes that end and begin at 10 do not overlap, while 0 to 10 against 9 to
// 20 leaves the strip from 9 to 10.
TEST(RectOverlapTest, StrictEdgesAndTheIntersection) {
  struct Case {
    const char* what;
    HitRect a, b;
    bool overlap;
    HitRect r;
  } cases[] = {
      {"a shared vertical edge", {0, 0, 10, 10}, {10, 0, 20, 10}, false, {}},
      {"a shared horizontal edge", {0, 0, 10, 10}, {0, 10, 10, 20}, false, {}},
      {"one unit of overlap", {0, 0, 10, 10}, {9, 5, 20, 20}, true, {9, 5, 10, 10}},
      {"one inside the other", {0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
      {"apart", {0, 0, 10, 10}, {30, 0, 40, 10}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HitRect r{};
    EXPECT_EQ(RectOverlap(c.a, c.b, &r), c.overlap);
    // The swapped call shows that the order of the boxes does not matter, and that a caller who
    // needs no intersection may pass null for it.
    EXPECT_EQ(RectOverlap(c.b, c.a, nullptr), c.overlap);
    if (c.overlap) {
      EXPECT_EQ(r.x1, c.r.x1);
      EXPECT_EQ(r.y1, c.r.y1);
      EXPECT_EQ(r.x2, c.r.x2);
      EXPECT_EQ(r.y2, c.r.y2);
    }
  }
  EXPECT_TRUE(PointInRect({0, 0, 10, 10}, 5, 5));
  // A point on the right edge counts as outside, and so does one on the top edge in the next
  // check.
  EXPECT_FALSE(PointInRect({0, 0, 10, 10}, 10, 5));
  EXPECT_FALSE(PointInRect({0, 0, 10, 10}, 5, 0));
}

TEST_F(CollisionTest, BoxKindsSelectTheirBoxes) {
  Play(0, kManyBoxes);
  struct Case {
    int32_t kind, first_x1, count;
  } cases[] = {{1, 0, 1}, {2, 1, 8}, {3, 9, 1}, {5, 11, 1}, {6, 12, 1}, {7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    BoxSelection s = SelectFrameBoxes(&Chara(0), c.kind);
    ASSERT_EQ(s.count, c.count);
    // An empty selection has no first box to look at, so x1 is read only when something was
    // selected.
    if (c.count) {
      EXPECT_EQ(s.boxes[0]->x1, c.first_x1);
    }
  }
  Play(0, kStand);  // two boxes: the hurt selection is box 1 alone, no contact box
  EXPECT_EQ(SelectFrameBoxes(&Chara(0), kBoxKindHurt).count, 1);
  EXPECT_EQ(SelectFrameBoxes(&Chara(0), kBoxKindContact).count, 0);
  EXPECT_EQ(SelectFrameBoxes(&Chara(0), kBoxKindAttack).count, 0);
}

TEST_F(CollisionTest, ScreenRectanglesMirrorByFacingAndDoubleAtScaleWordZero) {
  Play(1, kAttack);
  Chara(1).x = 128 * 10;
  BoxRects rects;
  // The box from 0 to 60 doubles to 120 pixels and extends to the left of the character, from 210
  // to 330. Its heights of -70 and -50 double to -140 and -100 above the floor line at 432.
  ASSERT_EQ(PrepareBoxRects(SelectFrameBoxes(&Chara(1), kBoxKindAttack), &rects), 1);
  // Facing left, doubled (the builder's frames have scale word 0), placed at 320 + 10.
  EXPECT_EQ(rects[0].x1, 330 - 120);
  EXPECT_EQ(rects[0].x2, 330);
  EXPECT_EQ(rects[0].y1, 432 - 140);
  EXPECT_EQ(rects[0].y2, 432 - 100);
}

TEST_F(CollisionTest, PushSplitsTheOverlapFrom128Units) {
  struct Case {
    int32_t overlap, object_moves, candidate_moves;
  } cases[] = {{127, -127, 0}, {128, -64, 64}, {255, -128, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overlap);
    Chara(0).x = 0;
    // Each doubled body reaches 40 pixels to either side, so at 80 pixels the two just touch, and
    // moving the second one nearer by the overlap gives exactly that overlap.
    Chara(1).x = 80 * 128 - c.overlap;  // doubled boxes: 80 pixels from centre to centre
    const int32_t before = Chara(1).x;
    PushOutCharacters(&Chara(0));
    EXPECT_EQ(Chara(0).x, c.object_moves);
    EXPECT_EQ(Chara(1).x - before, c.candidate_moves);
  }
}

TEST_F(CollisionTest, PushAtEqualXFollowsTheTieRules) {
  // In these rows 0 is right and 1 is left, both for the facing and for the wanted facing, and a
  // smaller y is higher. Opposite facings decide first, then differing wanted facings, then
  // height. At a wall the height rule turns round: facing right, the higher one goes right in the
  // open but left at the right wall.
  struct Case {
    const char* what;
    uint8_t facing0, want0, facing1, want1;
    int32_t x, y0, y1;
    bool object_right;
  } cases[] = {
      {"facing apart: the one facing left goes right", 1, 1, 0, 0, 0, 0, 0, true},
      {"facing apart the other way", 0, 0, 1, 1, 0, 0, 0, false},
      {"same facing, the one wanting left goes right", 0, 1, 0, 0, 0, 0, 0, true},
      {"no wall, facing right and higher", 0, 0, 0, 0, 0, -10, 0, true},
      {"no wall, facing right, not higher", 0, 0, 0, 0, 0, 0, 0, false},
      {"no wall, facing left, not higher", 1, 1, 1, 1, 0, 0, 0, true},
      {"no wall, facing left and higher", 1, 1, 1, 1, 0, -10, 0, false},
      {"right wall, not higher", 0, 0, 0, 0, 65536, 0, 0, true},
      {"right wall, higher", 0, 0, 0, 0, 65536, -10, 0, false},
      {"left wall, higher", 1, 1, 1, 1, -65536, -10, 0, true},
      {"left wall, not higher", 1, 1, 1, 1, -65536, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BattleObject& a = Chara(0);
    BattleObject& b = Chara(1);
    a.facing = c.facing0;
    a.draw_facing = c.want0;
    b.facing = c.facing1;
    b.draw_facing = c.want1;
    // Equal x leaves no side to push toward, which is what brings the tie rules into play.
    a.x = b.x = c.x;
    a.y = c.y0;
    b.y = c.y1;
    PushOutCharacters(&a);
    // At a wall the stage limit holds the one pushed into it back, so the sides are read
    // from where the two end up against each other.
    EXPECT_NE(a.x, b.x);
    EXPECT_EQ(a.x > b.x, c.object_right);
  }
}

TEST_F(CollisionTest, SeparationExcessPullsTowardTheFarthestCharacter) {
  Chara(0).x = 0;
  // The limit is 93440 units, or 730 pixels, and is itself still allowed. One unit more gives an
  // excess of 1 whose sign points toward the other character, so the two sides get opposite signs.
  Chara(1).x = 93440;
  EXPECT_EQ(SeparationExcess(&Chara(0)), 0);
  Chara(1).x = 93441;
  EXPECT_EQ(SeparationExcess(&Chara(0)), 1);
  EXPECT_EQ(SeparationExcess(&Chara(1)), -1);
  Chara(1).ko_mark = 3;  // a knocked-out character does not hold the other back
  EXPECT_EQ(SeparationExcess(&Chara(0)), 0);
}

TEST_F(CollisionTest, AStrikeRegistersOneReceivedHitAndCostsOneRemainingHit) {
  FaceOff(60);
  Play(0, kAttack);
  // With two hits left, spending one leaves 1, which can be told apart from an attack that was
  // simply switched off.
  Chara(0).attack_state = 2;
  DetectAttackHits(&Chara(0));
  ASSERT_EQ(Chara(1).received_hit_count, 1);
  EXPECT_EQ(Chara(1).received_attackers[0], &Chara(0));
  // The same attack record is expected by address, so the received entry refers to the attacker's
  // frame data and not to a copy.
  EXPECT_EQ(Chara(1).received_attacks[0], Chara(0).frame_record->attack);
  EXPECT_EQ(Chara(0).attack_state, 1);
  EXPECT_EQ(Chara(0).contact_count, 1);
  EXPECT_EQ(Chara(0).attack_landed, 1);
  // Out of reach: nothing.
  FaceOff(200);
  Chara(1).received_hit_count = 0;
  DetectAttackHits(&Chara(0));
  EXPECT_EQ(Chara(1).received_hit_count, 0);
  EXPECT_EQ(Chara(0).attack_state, 1);
}

TEST_F(CollisionTest, ANinthReceivedHitIsDropped) {
  FaceOff(60);
  Play(0, kAttack);
  // Seven hits already counted leave one free entry, index 7. The first detection fills it and the
  // second finds the list full.
  Chara(1).received_hit_count = 7;
  DetectAttackHits(&Chara(0));
  EXPECT_EQ(Chara(1).received_hit_count, 8);
  // The eighth hit spent the attack's only remaining hit. Without a new one the next detection
  // would fail for that reason and say nothing about the full list.
  Chara(0).attack_state = 1;
  const BattleObject* eighth = Chara(1).received_attackers[7];
  DetectAttackHits(&Chara(0));
  EXPECT_EQ(Chara(1).received_hit_count, 8);
  EXPECT_EQ(Chara(1).received_attackers[7], eighth);
  EXPECT_EQ(Chara(0).attack_state, 1) << "no entry, no remaining hit spent";
}

TEST_F(CollisionTest, AClashCostsBothAttacksAHitAndRegistersNone) {
  // At this gap the attack also reaches slot 1's hurt box, so a received count of zero shows that
  // the clash replaces the strike.
  FaceOff(60);
  Play(0, kAttack);
  Play(1, kClash);
  Chara(0).attack_state = 2;
  Chara(1).attack_state = 2;
  // The clash takes two values from the shared random streams, so the count is noted first and
  // compared as a difference.
  const uint32_t draws = g_RandomStreams.draw_count;
  DetectAttackHits(&Chara(0));
  EXPECT_EQ(Chara(1).received_hit_count, 0);
  EXPECT_EQ(Chara(0).attack_state, 1);
  EXPECT_EQ(Chara(1).attack_state, 1);
  for (int s : {0, 1}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Chara(s).hit_freeze, kClashHitStop);
    EXPECT_EQ(Chara(s).strike_invulnerable[0], kClashInvulnerability);
    EXPECT_EQ(Chara(s).throw_invulnerable, kClashInvulnerability);
    EXPECT_EQ(Chara(s).contact_word, 0x04 | 0x10);
    EXPECT_EQ(Chara(s).contact_count, 1);
  }
  EXPECT_EQ(Chara(0).last_contact, &Chara(1));
  EXPECT_EQ(Chara(1).last_contact, &Chara(0));
  EXPECT_EQ(Chara(0).attack_landed, 1);
  EXPECT_EQ(g_RandomStreams.draw_count, draws + 2) << "the spark point, x then y";
}

TEST(AttackCanHitVictimTest, FlagsAgainstStanceStunAndThrow) {
  struct Case {
    uint32_t flags;
    int32_t stance;
    int16_t stun;
    int32_t thrown, guard_stun;
    bool hits;
  } cases[] = {
      {0x100, 0, 0, 0, 0, false},   {0x100, 1, 0, 0, 0, true},
      {0x200, 1, 0, 0, 0, false},   {0x200, 2, 0, 0, 0, true},
      {0x400, 2, 0, 0, 0, false},   {0x400, 0, 0, 0, 0, true},
      {0x800, 0, 5, 0, 0, false},   {0x800, 0, 0, 1, 0, false},
      {0x800, 0, 0, 0, 0, true},    {0x1000, 0, 0, 0, 1, false},
      {0x1000, 0, 0, 0, 0, true},   {0x2000, 0, -3, 0, 0, false},
      {0x2000, 0, -2, 0, 0, true},  {0x4000, 0, 0, 0, 0, false},
      {0x4000, 0, 5, 1, 0, false},  {0x4000, 0, 5, 0, 0, true},
      {0x4000, 0, -1, 0, 0, true},  {0, 1, -5, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " stance " << c.stance
                                    << " stun " << c.stun);
    EXPECT_EQ(AttackCanHitVictim(c.flags, c.stance, c.stun, c.thrown, c.guard_stun), c.hits);
  }
}

TEST_F(CollisionTest, StrikeVictimsAreSkippedByTheirState) {
  struct Case {
    const char* what;
    void (*set)(BattleObject& attacker, BattleObject& victim);
  } cases[] = {
      {"same team", [](BattleObject& a, BattleObject& v) { v.team = a.team; }},
      {"holds an object", [](BattleObject& a, BattleObject& v) { v.held_object = &a; }},
      {"juggle count 3", [](BattleObject&, BattleObject& v) { v.juggle_count = 3; }},
      {"throw in progress", [](BattleObject&, BattleObject& v) { v.throw_in_progress = 1; }},
      {"strike invulnerable", [](BattleObject&, BattleObject& v) { v.strike_invulnerable[1] = 1; }},
      {"no-hit flag", [](BattleObject&, BattleObject& v) { v.no_hit = 1; }},
      {"inactive", [](BattleObject&, BattleObject& v) { v.inactive = 1; }},
      {"standby and thrown", [](BattleObject&, BattleObject& v) { v.standby = 1; v.thrown = 1; }},
      {"attacker in hit stop", [](BattleObject& a, BattleObject&) { a.hit_freeze = 1; }},
      {"attacker inactive", [](BattleObject& a, BattleObject&) { a.inactive = 1; }},
      {"no remaining hits", [](BattleObject& a, BattleObject&) { a.attack_state = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh battle, so a state set by one row cannot be what stops the
    // strike in the next.
    SetUp();
    FaceOff(60);
    Play(0, kAttack);
    // The case is applied after Play, which would otherwise put attack_state back to 1 and undo
    // the row with no remaining hits.
    c.set(Chara(0), Chara(1));
    DetectAttackHits(&Chara(0));
    EXPECT_EQ(Chara(1).received_hit_count, 0);
    TearDown();
  }
  // The last case ended with a TearDown and the test framework runs another after the body, so the
  // battle is set up once more for it.
  SetUp();
}

TEST_F(CollisionTest, ACharacterThatReceivedAHitCannotThrow) {
  // At 35 pixels both moves are in reach: the throw covers 60 pixels once doubled, and the strike
  // 120. The throw therefore fails because of the hit received, not because of distance.
  FaceOff(35);
  Play(0, kThrow);
  Play(1, kAttack);
  Chara(1).draw_priority = Chara(0).draw_priority = 100;
  RunCharaAttackPass();
  EXPECT_EQ(Chara(0).received_hit_count, 1) << "the strike landed";
  EXPECT_EQ(Chara(1).received_hit_count, 0) << "so the throw was not tried";
  EXPECT_EQ(Chara(0).attack_state, 1);
}

TEST_F(CollisionTest, ThrowsMeetInvulnerabilityByKind) {
  struct Case {
    const char* what;
    uint32_t gd;  // 0: a pure throw
    bool strike_invulnerable, throw_invulnerable;
    bool grabs;
  } cases[] = {
      {"pure throw against throw invulnerability", 0, false, true, false},
      {"pure throw against strike invulnerability", 0, true, false, true},
      {"guardable throw against strike invulnerability", 0x1, true, false, false},
      {"guardable throw against throw invulnerability", 0x1, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The throw's data is replaced before Play so that the resolved frame pointers lead to this
    // case's throw.
    UseCharaData(0, CharaData(c.gd));
    FaceOff(35);
    Play(0, kThrow);
    Play(1, kStand);
    Chara(1).strike_invulnerable[0] = c.strike_invulnerable;
    Chara(1).throw_invulnerable = c.throw_invulnerable;
    SortCharactersByPriority();
    // The order list is refilled in slot order, so the outcome does not depend on the characters'
    // priorities.
    for (int s = 0; s < kBattleCharaCount; ++s)
      CharaPriorityOrder[static_cast<size_t>(s)] = &BattleCharas[static_cast<size_t>(s)];
    DetectThrowHits(&Chara(0));
    EXPECT_EQ(Chara(1).received_hit_count, c.grabs ? 1 : 0);
    if (c.grabs) {
      EXPECT_EQ(Chara(0).throw_state[0], 1);
      EXPECT_EQ(Chara(0).strike_invulnerable[0], kThrowInvulnerability);
      EXPECT_EQ(Chara(0).throw_invulnerable, kThrowInvulnerability);
      // A throw that grabs uses up its remaining hit, so the same move cannot grab again.
      EXPECT_EQ(Chara(0).attack_state, 0);
    }
    TearDown();
  }
  SetUp();
}

// The pending stop is added to the current one in a byte, so 250 and 10 wrap to 4. A running flash
// takes the new stop, at most 60, while a flash of 0 stays 0. With nothing pending both values are
// kept: 7 and 9.
TEST_F(CollisionTest, HitPassMergesPendingStopsAndCapsTheFlashCopy) {
  struct Case {
    uint8_t stop, pending, flash, want_stop, want_flash;
  } cases[] = {{3, 10, 1, 13, 13}, {50, 20, 5, 70, 60}, {3, 10, 0, 13, 0},
               {250, 10, 1, 4, 4}, {7, 0, 9, 7, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pending));
    BattleObject& o = Chara(0);
    o.hit_freeze = c.stop;
    o.pending_hit_stop = c.pending;
    o.hit_flash_copy = c.flash;
    o.attack_landed = 1;
    RunCharaHitPass();
    EXPECT_EQ(o.hit_freeze, c.want_stop);
    EXPECT_EQ(o.hit_flash_copy, c.want_flash);
    EXPECT_EQ(o.pending_hit_stop, 0);
    EXPECT_EQ(o.attack_landed, 0);
  }
}

TEST_F(CollisionTest, AttackPassLeavesOutPrioritiesBeyondAByte) {
  FaceOff(60);
  Play(0, kAttack);
  // 255 is the last priority the attack pass handles. At 256 the character is passed over and
  // keeps its remaining hit, so the second run can still land it.
  Chara(0).draw_priority = 256;
  RunCharaAttackPass();
  EXPECT_EQ(Chara(1).received_hit_count, 0);
  Chara(0).draw_priority = 255;
  RunCharaAttackPass();
  EXPECT_EQ(Chara(1).received_hit_count, 1);
}

TEST_F(CollisionTest, AHitDetectedAtTheEndOfAFrameIsReceivedInTheNext) {
  FaceOff(60);
  Play(0, kAttack);
  // A single remaining hit keeps the second frame from registering a new one, which would hide
  // that the hit pass had emptied the list.
  Chara(0).attack_state = 1;
  Chara(0).draw_priority = Chara(1).draw_priority = 100;
  // The reference changes the loaded attack record in place, so the edits must come before the
  // first step.
  VdxAttack& attack = *Chara(0).frame_record->attack;
  attack.ATAT = 300;
  attack.ATF1 = 0x4000;  // no critical hit
  const int32_t life = Chara(1).life;
  Step(1);
  EXPECT_EQ(Chara(1).received_hit_count, 1) << "registered by the attack pass";
  // Life is still whole after the first frame, because detection comes after that frame's hit pass
  // and the damage waits for the next one.
  EXPECT_EQ(Chara(1).life, life);
  Step(1);
  EXPECT_EQ(Chara(1).received_hit_count, 0) << "taken by the hit pass";
  EXPECT_LT(Chara(1).life, life);
  EXPECT_EQ(Chara(0).attack_state, 0);
}

}  // namespace
