// Movement and push-out: walls and the largest distance, landing between two frames, the
// velocity limit, sine motion, inertia, the attacker's push-back, draw priorities and the
// lookups.
#include "battle/CharaMotion.h"

#include <gtest/gtest.h>

#include <vector>

#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFixture.h"
#include "battle/BattleObjects.h"
#include "battle/BattlePasses.h"
#include "battle/CommandFile.h"
#include "battle/FrameControl.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/VdxBuilder.h"

namespace {

// Positions and speeds are in units of 1/128 pixel. The stage limit of 65536 used below is
// therefore 512 pixels from the centre.
constexpr int32_t kPx = 128;

// Starts each test with two characters placed. Tests that need the partners too call
// PlaceCharacters again without a count, and those working on a free motion take object 0 through
// Still.
class CharaMotion : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    fixture::BattleFixture::SetUp();
    PlaceCharacters(2);
  }
  void TearDown() override {
    // Some tests load the vector tables, which would otherwise stay loaded for the next test.
    FreeVectorTables();
    fixture::BattleFixture::TearDown();
  }
  // A fresh motion for object 0: at rest on the ground, no frame state.
  BattleObject& Still() {
    // Position, facing and inertia are not reset, so a test that calls this in a loop carries them
    // over from case to case.
    BattleObject& o = Chara(0);
    o.frame_record = nullptr;
    o.vx = o.vy = 0;
    o.ax = o.ay = 0;
    o.vx_limit = 0;
    return o;
  }
};

TEST_F(CharaMotion, CharactersStayWithinTheirLargestDistance) {
  BattleObject& moving = Chara(0);
  BattleObject& other = Chara(1);
  other.x = 365 * kPx;
  moving.x = -360 * kPx;
  // MoveBy returns the part of the move that was cut off. The two start 725 pixels apart and may
  // be 730 at most, so of 15 pixels only 5 are made and 10 come back. The stop counts as a contact
  // on the left, as at the stage's left limit.
  EXPECT_EQ(MoveBy(&moving, -15 * kPx, 0), 10 * kPx);
  EXPECT_EQ(other.x - moving.x, 730 * kPx);
  EXPECT_EQ(moving.wall_contact, 2);
}

TEST_F(CharaMotion, StageLimits) {
  struct Case {
    int32_t x, dx, expected_x, contact;
  };
  // Contact is 1 at the right limit and 2 at the left, and is set only when a move is cut short:
  // standing exactly at 65536 without moving leaves it 0.
  const Case cases[] = {
      {65000, 1000, 65536, 1},
      {-65000, -1000, -65536, 2},
      {65536, 0, 65536, 0},
      {0, 500, 500, 0},
  };
  for (const Case& c : cases) {
    BattleObject& o = Chara(0);
    Chara(1).x = c.x;  // the other character stays near
    o.x = c.x;
    o.wall_contact = 0;
    MoveBy(&o, c.dx, 0);
    EXPECT_EQ(o.x, c.expected_x) << c.x << " " << c.dx;
    EXPECT_EQ(o.wall_contact, c.contact) << c.x << " " << c.dx;
  }
  BattleObject& effect = BattleEffects[0].object;
  effect.kind = kObjectKindEffect;
  // The distance asked for is far beyond the stage, and 0 means that nothing of it is cut off.
  EXPECT_EQ(WallLimit(&effect, 1 << 20), 0) << "owned objects pass the walls";
}

TEST_F(CharaMotion, LandingBetweenTwoFramesMovesOnlyAsFarAsTheGround) {
  BattleObject& o = Still();
  o.x = 0;
  // Negative y is above the ground. From -100 at 300 a frame the ground is reached after a third
  // of the frame, so x gets 200 * 100 / 300 = 66 instead of the full 200.
  o.y = -100;
  o.vx = 200;
  o.vy = 300;
  MoveObject(&o);
  EXPECT_EQ(o.y, 0);
  EXPECT_EQ(o.x, 66);
  EXPECT_EQ(o.landed, 1);

  BattleEffects[0].in_use = 1;
  BattleObject& ghost = BattleEffects[0].object;
  ghost.kind = kObjectKindEffect;
  ghost.effect_flags = 0x40;  // passes the ground
  ghost.y = -100;
  ghost.vy = 300;
  MoveObject(&ghost);
  EXPECT_EQ(ghost.y, 200);
  EXPECT_EQ(ghost.landed, 0);
  o.y = -100;
  o.thrown = 1;  // thrown characters are not moved at all
  MoveObject(&o);
  EXPECT_EQ(o.y, -100);
}

TEST_F(CharaMotion, VelocityLimit) {
  struct Case {
    uint8_t facing;
    int32_t vx;
    int16_t ax, limit;
    std::vector<int32_t> trace;
  };
  // The acceleration works against the motion until the limit is reached, then the speed stays.
  // The two facings are not exact mirrors at a limit of 1: the first ends at 0, the mirrored one
  // at -1. In the last case the speed is cut from 700 to 600 in the first frame.
  const Case cases[] = {
      {0, 900, -100, 600, {800, 700, 600, 600}},
      {0, 300, -100, 1, {200, 100, 0, 0}},
      {1, -900, 100, -600, {-800, -700, -600, -600}},
      {1, -300, 100, -1, {-200, -100, -1, -1}},
      {0, 700, 0, 600, {600, 600}},  // beyond the limit without acceleration
  };
  for (const Case& c : cases) {
    BattleObject& o = Still();
    o.facing = o.draw_facing = c.facing;
    o.vx = c.vx;
    o.ax = c.ax;
    o.vx_limit = c.limit;
    // The position runs on from case to case, so the other character is moved along to keep the
    // largest distance from stopping the motion.
    Chara(1).x = o.x;
    std::vector<int32_t> trace;
    for (size_t i = 0; i < c.trace.size(); ++i) {
      MoveObject(&o);
      trace.push_back(o.vx);
    }
    EXPECT_EQ(trace, c.trace) << c.vx << " limit " << c.limit;
    // Reaching the limit also clears the acceleration.
    EXPECT_EQ(o.ax, 0);
  }
}

// The gravity latched by a previous pattern takes effect in the next one: the character's own
// gravity and air speed limit from its command file, the fixed ones without a file.
TEST_F(CharaMotion, CharaGravityComesFromTheCommandSet) {
  fixture::CommandFileSpec spec;
  spec.sections = {{"Status", {{"CharaGravity_AddY", "90"}, {"CharaGravity_MaxX", "700"}}}};
  const auto commands = ParseCommandText(fixture::WriteCommandFile(spec).c_str());
  ASSERT_NE(commands, nullptr);
  struct Case {
    bool with_set;
    uint8_t facing;
    int32_t vx;
    int32_t expected_vx, expected_vy;
  };
  // Without a file the gravity is 150 and the limit 1000; the file gives 90 and 700. The limit
  // holds only for motion in the facing direction, so -1500 while facing 0 is left alone.
  const Case cases[] = {
      {false, 0, 1500, 1000, 150},  {false, 1, -1500, -1000, 150}, {true, 0, 1500, 700, 90},
      {true, 1, -1500, -700, 90},   {true, 0, 500, 500, 90},       {true, 0, -1500, -1500, 90},
  };
  for (const Case& c : cases) {
    BattleCharas[0].commands = c.with_set ? commands.get() : nullptr;
    BattleObject& o = Still();
    o.facing = o.draw_facing = c.facing;
    Chara(1).x = o.x;
    // High enough that one frame of falling cannot land.
    o.y = -100 * kPx;
    o.vx = c.vx;
    o.ax = 40;
    // The latch names a pattern other than the current one, which is what makes the gravity take
    // effect. The move then clears ax and sets the latch to the current pattern.
    o.pattern = 3;
    o.gravity_latch_pattern = 2;
    MoveObject(&o);
    EXPECT_EQ(o.vx, c.expected_vx) << c.with_set << " " << c.vx;
    EXPECT_EQ(o.vy, c.expected_vy) << c.with_set << " " << c.vx;
    EXPECT_EQ(o.ax, 0);
    EXPECT_EQ(o.gravity_latch_pattern, 3);
  }
  // The character holds a plain pointer into `commands`, which is freed when the test ends.
  BattleCharas[0].commands = nullptr;
}

TEST_F(CharaMotion, SineMotionTrace) {
  BattleObject& o = Still();
  o.x = 0;
  o.y = -16 * kPx;
  Chara(1).x = 0;
  o.sine_y = {1, 8, 0, 4};  // 8 pixels over 4 frames
  std::vector<int32_t> ys;
  for (int i = 0; i < 5; ++i) {
    MoveObject(&o);
    ys.push_back(o.y);
  }
  // Around the starting height the offsets are +8, 0, -8, 0 and +8 pixels, so the cycle closes
  // after four frames. Starting 16 pixels up keeps the lowest point above the ground.
  EXPECT_EQ(ys, (std::vector<int32_t>{-8 * kPx, -16 * kPx, -24 * kPx, -16 * kPx, -8 * kPx}));

  BattleObject& flat = Still();
  flat.y = 0;
  flat.sine_y = {1, 8, 0, 0};
  MoveObject(&flat);
  EXPECT_EQ(flat.y, 0) << "a period of 0 gives no motion";
}

TEST_F(CharaMotion, TakeOffDividesTheInertiaAndTheGroundDecaysIt) {
  fixture::VdxBuilder b;
  fixture::VdxStateSpec air;
  air.stance = 1;
  b.Pattern(0, "stand").Frame(1, 10).State({});
  b.Pattern(1, "jump").Frame(2, 10).State(air);
  UseCharaData(0, b);
  BattleObject& o = Chara(0);
  Chara(1).x = o.x;
  o.inertia = 900;
  o.inertia_decay = 100;
  MoveObject(&o);
  EXPECT_EQ(o.inertia, 800) << "decays on the ground";
  // A take-off is seen as previous stance 0 with a current stance of 1. The stance comes from the
  // frame, so the pointers must be resolved again after the pattern is changed. The division
  // truncates: 800 / 3 = 266.
  o.pattern = 1;
  ResolveFramePointers(&o);
  o.previous_stance = 0;
  MoveObject(&o);
  EXPECT_EQ(o.inertia, 266) << "divided by 3 at take-off, no decay in the air";
  // Less than one step of decay is left: 50 - 100 must end at 0 and not turn negative.
  o.inertia = 50;
  o.pattern = 0;
  ResolveFramePointers(&o);
  MoveObject(&o);
  EXPECT_EQ(o.inertia, 0) << "the decay stops at 0";
}

TEST_F(CharaMotion, AVictimAtTheWallPushesItsAttackerBack) {
  LoadVectorText(fixture::WriteVectorFile(fixture::SampleVectorFile()).c_str());
  BattleObject& victim = Chara(1);
  BattleObject& attacker = Chara(0);
  attacker.x = 60000;
  // Of the 500 the victim can move only 100 before the wall; the remaining 400 are taken off the
  // attacker's position.
  victim.x = 65536 - 100;
  victim.vx = 500;
  victim.hit_stun = 10;
  victim.reaction_vector = 90;  // push time 6 on its first level
  victim.reaction_level = 0;
  victim.credited_attacker = &attacker;
  MoveBy(&victim, 500, 0);
  EXPECT_EQ(victim.x, 65536);
  EXPECT_EQ(attacker.x, 60000 - 400);

  // The push works while the frames in reaction are below the push time of 6, so frame 6 already
  // gives none.
  victim.frames_in_reaction = 6;  // the push time is over
  MoveBy(&victim, 500, 0);
  EXPECT_EQ(attacker.x, 60000 - 400);

  victim.frames_in_reaction = 0;
  victim.hit_stun = -1;  // a knock-down pushes by the file's value
  // The victim is at the wall and the whole 500 is cut, yet the attacker moves by 640, the value
  // from the vector file.
  MoveBy(&victim, 500, 0);
  EXPECT_EQ(attacker.x, 60000 - 400 - 640);
}

TEST_F(CharaMotion, AnEffectAttackerHandsThePushToItsOwner) {
  LoadVectorText(fixture::WriteVectorFile(fixture::SampleVectorFile()).c_str());
  BattleObject& victim = Chara(1);
  BattleObject& owner = Chara(0);
  BattleEffects[0].in_use = 1;
  BattleObject& shot = BattleEffects[0].object;
  shot.kind = kObjectKindEffect;
  shot.owner = &owner;
  owner.x = 60000;
  shot.x = 64000;
  victim.x = 65536;
  // The victim already stands at the wall, so the full 300 is left over for the push.
  victim.vx = 300;
  victim.hit_stun = 10;
  victim.reaction_vector = 90;
  victim.credited_attacker = &shot;
  shot.effect_flags = 0;
  MoveBy(&victim, 300, 0);
  EXPECT_EQ(owner.x, 60000) << "other children are skipped";
  // With this flag the push goes to the owner, and the shot itself stays where it is.
  shot.effect_flags = 8;
  MoveBy(&victim, 300, 0);
  EXPECT_EQ(owner.x, 60000 - 300);
  EXPECT_EQ(shot.x, 64000);
}

TEST_F(CharaMotion, PrioritySortIsTheExchangeSort) {
  PlaceCharacters();
  struct Case {
    std::array<int16_t, 4> priorities;
    std::array<int, 4> order;
  };
  // The first case tells this sort from a stable one: slot 3 is swapped with slot 1 to get ahead,
  // which leaves 2 before 1 although both have priority 1. With all priorities equal nothing is
  // swapped. Priorities are signed and may exceed a byte, as -1 and 300 show.
  const Case cases[] = {
      {{2, 1, 1, 2}, {0, 3, 2, 1}},
      {{1, 2, 3, 4}, {3, 2, 1, 0}},
      {{5, 5, 5, 5}, {0, 1, 2, 3}},
      {{-1, 300, 0, 128}, {1, 3, 2, 0}},
  };
  for (const Case& c : cases) {
    for (int s = 0; s < 4; ++s) Chara(s).draw_priority = c.priorities[static_cast<size_t>(s)];
    SortCharactersByPriority();
    std::array<int, 4> order{};
    for (size_t i = 0; i < 4; ++i) order[i] = CharaPriorityOrder[i]->object.slot;
    EXPECT_EQ(order, c.order);
  }
}

TEST_F(CharaMotion, PriorityModes) {
  PlaceCharacters();
  for (int s = 0; s < 4; ++s) Chara(s).draw_priority = 120;
  Chara(3).draw_priority = 114;
  // Mode 1 puts the caller at 128 and lowers the 120 of slot 1 to 116. Mode 2 then puts the caller
  // at 113 and raises the others by 4, 116 to 120 and 114 to 118.
  SetPriorityMode(&Chara(0), 1);
  EXPECT_EQ(Chara(0).draw_priority, 128);
  EXPECT_EQ(Chara(1).draw_priority, 116);
  EXPECT_EQ(Chara(3).draw_priority, 114) << "lower ones stay";
  SetPriorityMode(&Chara(0), 2);
  EXPECT_EQ(Chara(0).draw_priority, 113);
  EXPECT_EQ(Chara(1).draw_priority, 120);
  EXPECT_EQ(Chara(3).draw_priority, 118);

  BattleObject& effect = BattleEffects[0].object;
  effect.kind = kObjectKindEffect;
  // The parent's priority is 120 at this point; modes 23 and 24 land one above and one below it.
  effect.parent = &Chara(1);
  const std::pair<int32_t, int16_t> modes[] = {{1, 143}, {2, 98}, {3, 141}, {12, 132}, {13, 112}, {22, 103},
                                               {23, 121}, {24, 119}, {25, 15}, {26, 144}};
  for (auto [mode, priority] : modes) {
    SetPriorityMode(&effect, mode);
    EXPECT_EQ(effect.draw_priority, priority) << "mode " << mode;
  }
  effect.draw_priority = 7;
  // A mode without an entry leaves the priority as it was.
  SetPriorityMode(&effect, 27);
  EXPECT_EQ(effect.draw_priority, 7);
  BattleObject& image = BattleEffects[1].object;
  image.kind = kObjectKindAfterImage;
  // The result depends on the kind of object as well: mode 1 gives an after-image 112, where the
  // effect got 143.
  SetPriorityMode(&image, 1);
  EXPECT_EQ(image.draw_priority, 112);
}

TEST_F(CharaMotion, Lookups) {
  PlaceCharacters();
  Chara(0).x = 0;
  Chara(1).x = 5000;
  Chara(2).x = -2000;
  Chara(3).x = -9000;
  int32_t d = 0;
  EXPECT_EQ(FarthestCharacter(&Chara(0), &d), &Chara(3));
  EXPECT_EQ(d, 9000);
  EXPECT_EQ(NearestOpponent(&Chara(0), &d), &Chara(1));
  EXPECT_EQ(d, 5000);
  // With slot 1 standing by, the nearest opponent of slot 0 is slot 3, the other character of that
  // side, although it is farther away.
  Chara(1).standby = 1;
  EXPECT_EQ(NearestOpponent(&Chara(0), &d), &Chara(3));
  // Slots 1 and 3 are both 7000 away from slot 2, so the standby state decides between them.
  EXPECT_EQ(FarthestCharacter(&Chara(2), &d), &Chara(3)) << "standing-by partners are not counted";
  EXPECT_EQ(d, 7000);
  Chara(1).standby = 0;

  EXPECT_TRUE(IsActiveMember(&Chara(0)));
  EXPECT_FALSE(IsActiveMember(&Chara(2)));
  EXPECT_EQ(GetActiveMember(&Chara(2)), &Chara(0));
  EXPECT_EQ(AssistCharacterOf(&Chara(0)), &Chara(2));
  EXPECT_EQ(AssistCharacterOf(&Chara(2)), &Chara(2));
  // The contact was with slot 3, at 9000, but the target found is slot 1, at 5000.
  Chara(0).last_contact = &Chara(3);  // a partner: its active teammate is the target
  EXPECT_EQ(NearestTarget(&Chara(0), &d), &Chara(1));
  EXPECT_EQ(d, 5000);
}

TEST_F(CharaMotion, HurtBoxesAndNearbyAttacks) {
  fixture::VdxBuilder b;
  b.Pattern(0, "stand").Frame(1, 4).Body(0, -10, -10, 10, 0);
  // Box 3 counts as a hurt box, while the pattern above has only box 0.
  b.Pattern(1, "hurt").Frame(2, 4).Body(3, -10, -10, 10, 0);
  fixture::VdxStateSpec attacking;
  attacking.attack_state = 1;
  b.Pattern(200, "jab").Frame(3, 4).State(attacking).Hit(0, 0, -70, 40, -50).Attack({});
  UseCharaData(1, b);
  BattleObject& o = Chara(1);
  EXPECT_EQ(HasHurtBoxes(&o), 0) << "box 0 is not a hurt box";
  o.pattern = 1;
  ResolveFramePointers(&o);
  EXPECT_EQ(HasHurtBoxes(&o), 1);

  o.pattern = 200;
  ResolveFramePointers(&o);
  o.attack_state = 1;
  // Exactly 200 pixels away is still near; one unit more, as tried at the end, gives 0. Within
  // that range the answer also depends on how far the attack's frame has run: 2 at tick 0 and 1 at
  // tick 2.
  Chara(0).x = o.x - 25600;
  o.ticks = 0;
  EXPECT_EQ(AttackNearby(&Chara(0)), 2);
  o.ticks = 2;
  EXPECT_EQ(AttackNearby(&Chara(0)), 1);
  Chara(0).x = o.x - 25601;
  EXPECT_EQ(AttackNearby(&Chara(0)), 0);
}

}  // namespace
