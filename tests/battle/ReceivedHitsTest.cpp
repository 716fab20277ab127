// Received hits: the guard decision over a step, damage and knockout, counters, grabs and
// the main stream's draws each scenario takes.
#include <gtest/gtest.h>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleSetup.h"
#include "battle/CommandFile.h"
#include "battle/CpuTestSupport.h"
#include "battle/SceneBattle.h"
#include "battle/FrameControl.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/VdxBuilder.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"
#include "training/BattleMenuHooks.h"

namespace {

// An ATGD of 0x7 lets a victim holding back in a standing guard block the strike, while 0x4 does
// not. The tests pick between the two to choose whether the same stick input guards.
constexpr uint32_t kGuardable = 0x7;
constexpr uint32_t kCrouchGuardOnly = 0x4;

// Both characters share this data: one pattern with a single frame of 100 and two equal body
// boxes. Without the neutral state, holding back would not be enough to guard.
fixture::VdxBuilder VictimData() {
  fixture::VdxBuilder b;
  fixture::VdxStateSpec may_guard;
  may_guard.neutral = 1;  // a neutral frame may guard
  b.Pattern(0).Frame(0, 100).Body(0, -20, -90, 20, 0).Body(1, -20, -90, 20, 0);
  b.Last().state = may_guard;
  return b;
}

// ATF1 bit 14 keeps a damaging hit from rolling for a critical. It is the default in Strike
// because the roll takes a draw and could change the damage, which would upsets the exact counts
// and lives expected below.
constexpr uint32_t kNoCritical = 0x4000;

// Fields not set here stay 0, including the vectors in ATHV and ATGV, so a test that wants a
// reaction sets them itself. The ATSN of 10 is the hit stop that shows up later as hit_freeze and
// pending_hit_stop.
VdxAttack Strike(uint32_t gd, uint16_t damage, uint32_t f1 = kNoCritical) {
  VdxAttack a{};
  a.ATGD = gd;
  a.ATAT = damage;
  a.ATF1 = f1;
  a.ATSN = 10;
  a.ATHE[0] = 14;  // no spark: the particle pool is not what these tests look at
  return a;
}

class ReceivedHitsTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    // A fixed seed gives each test the same random sequence, whichever tests ran before it.
    RandSeedStream(10, 24);
    // Damage as dealt: level factor 1.0, stance factors 1.0, and no maximum life, so every
    // life is in the top quarter and the first hit of a combo keeps 32/32.
    saved_types_ = BattleTypeParams;
    // These rules are globals shared with other tests, so the old values are kept here and put
    // back in TearDown.
    saved_level_ = g_BattleRules.damage_level;
    saved_max_ = BattleMaxVitality;
    for (BattleTypeParam& p : BattleTypeParams)
      p.DamageVal_Ground = p.DamageVal_Air = p.DamageVal_Crouch = 1.0f;
    g_BattleRules.damage_level = 2;
    BattleMaxVitality = 0;
    PlaceCharacters(2);
    for (int s : {0, 1}) UseCharaData(s, VictimData());
    // The frame pointers are resolved after UseCharaData, since they have to point into the data
    // that was just put in place.
    for (int s : {0, 1}) ResolveFramePointers(&Chara(s));
    Chara(0).x = 0;
    Chara(1).x = 60 * 128;
    Victim().raw_direction = 4;  // holding back: a standing guard
    Victim().life = 1000;
    Victim().recoverable_life = 1000;
  }
  // GameMode and TrainingSettings go back to their defaults rather than to saved values. Vector
  // tables, command sets and the screen effect counters are not handled here, so a test that
  // touches those cleans up at its own end.
  void TearDown() override {
    BattleTypeParams = saved_types_;
    g_BattleRules.damage_level = saved_level_;
    BattleMaxVitality = saved_max_;
    GameMode = 0;
    TrainingSettings = TrainingSettingsRecord{};
    BattleFixture::TearDown();
  }
  // A new combo for the attacker's team.
  void NewCombo() { CurrentCombo(Attacker().team) = ComboDisplay{}; }
  std::array<BattleTypeParam, kBattleTypeCount> saved_types_{};
  decltype(g_BattleRules.damage_level) saved_level_{};
  int32_t saved_max_ = 0;
  BattleObject& Attacker() { return Chara(0); }
  BattleObject& Victim() { return Chara(1); }
  // This only queues the hit. Nothing is decided until Receive runs, which is how a test puts
  // several hits into one step.
  void Hit(const VdxAttack& a) { AppendReceivedHit(&Victim(), &a, &Attacker(), {330, 300, 340, 320}); }
  // ReceiveHits with the main stream's draws it took.
  uint32_t Receive() {
    // Counting draws pins down how much of the main stream a scenario uses. One draw more or less
    // would shift each later random result of the battle.
    const uint32_t before = g_RandomStreams.draw_count;
    ReceiveHits(&Victim());
    return g_RandomStreams.draw_count - before;
  }
};

// The guard decision covers all hits of a step together. The first strike is guarded when it comes
// alone, but lands for its full 100 when a strike that cannot be guarded standing arrives in the
// same step.
TEST_F(ReceivedHitsTest, OneUnguardableHitMakesTheWholeStepUnguarded) {
  const VdxAttack first = Strike(kGuardable, 100);
  const VdxAttack second = Strike(kCrouchGuardOnly, 200);
  Hit(first);
  EXPECT_EQ(Receive(), 3u) << "a guarded hit draws the spark's y, and the two damages of 0 one each";
  EXPECT_EQ(Victim().life, 1000) << "no chip damage without ATF1 bit 0";
  EXPECT_EQ(Victim().guard_stun, 1);

  // The count goes back to 0 so that this step holds just the two hits queued below, and the stun
  // and freeze of the guarded hit are cleared with it.
  Victim().received_hit_count = 0;
  Victim().guard_stun = 0;
  Victim().hit_freeze = 0;
  Hit(first);
  Hit(second);
  EXPECT_EQ(Receive(), 6u) << "two unguarded hits: x, y and the recoverable damage of 0 each";
  // The first hit deals 100 at 32/32. The second deals 200 * 31 / 32 = 193 in whole numbers,
  // leaving 707. Multiplying before dividing matters, because 31 / 32 alone would be 0.
  EXPECT_EQ(Victim().life, 1000 - 100 - 200 * 31 / 32) << "the second hit is the combo's second";
  EXPECT_EQ(Victim().guard_stun, 0);
}

// An unguarded hit takes three draws: spark x, spark y and the recoverable damage of 0. A fourth
// comes either from the critical roll or, when the damage is 0, from the damage itself, so the
// first and last cases both reach 4 for different reasons.
TEST_F(ReceivedHitsTest, TheCriticalRollIsADrawOfItsOwnAfterTheSparkPoint) {
  struct Case {
    const char* what;
    uint32_t f1;
    uint16_t damage;
    uint32_t draws;
  } cases[] = {
      {"a damaging hit rolls", 0, 100, 4},
      {"ATF1 bit 14 does not", kNoCritical, 100, 3},
      {"no damage does not (the damage of 0 draws instead)", 0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewCombo();
    Victim().received_hit_count = 0;
    Victim().raw_direction = 0;
    const VdxAttack a = Strike(kGuardable, c.damage, c.f1);
    Hit(a);
    EXPECT_EQ(Receive(), c.draws);
  }
}

TEST_F(ReceivedHitsTest, ChipDamageStopsAtZeroWithoutAKnockout) {
  VdxAttack a = Strike(kGuardable, 800);
  // This replaces the whole flag word, so bit 14 is gone too. The chip damage is 800 / 8 = 100,
  // twice the life of 50, and the life stops at 0 with no knockout mark.
  a.ATF1 = 0x1;  // chip damage from ATAT / 8
  Victim().life = 50;
  Hit(a);
  Receive();
  EXPECT_EQ(Victim().life, 0);
  EXPECT_EQ(Victim().ko_mark, 0);
}

// A life of 0 does not by itself mean a knockout; ko_mark tells the two apart. From 100 a hit of
// 100 leaves exactly 0 and no mark. From 99 it would leave -1, so the mark is set and the life is
// stored as 0.
TEST_F(ReceivedHitsTest, LifeExactlyZeroIsNoKnockoutBelowZeroIs) {
  struct Case {
    int32_t life;
    bool knocked_out;
  } cases[] = {{100, false}, {99, true}, {101, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.life);
    // Without a new combo the second case would deal only 100 * 31 / 32 = 96, and a life of 99
    // would survive.
    NewCombo();
    Victim().life = c.life;
    Victim().recoverable_life = c.life;
    Victim().ko_mark = 0;
    Victim().received_hit_count = 0;
    Victim().raw_direction = 0;  // not guarding
    const VdxAttack a = Strike(kGuardable, 100);
    Hit(a);
    EXPECT_EQ(Receive(), 3u);
    EXPECT_EQ(Victim().ko_mark != 0, c.knocked_out);
    EXPECT_EQ(Victim().life, std::max(c.life - 100, 0));
  }
}

TEST_F(ReceivedHitsTest, TrainingLowCounterDoublesTheVictimStopPlusThree) {
  GameMode = kGameModeTraining;
  TrainingSettings.COUNTER_HIT = 2;
  Victim().raw_direction = 0;
  // The critical bit is left clear on purpose, so the count of 3 draws shows that training mode
  // itself skips the roll.
  const VdxAttack a = Strike(kGuardable, 100, 0);
  Hit(a);
  EXPECT_EQ(Receive(), 3u) << "the critical roll is off in training by default";
  EXPECT_EQ(Victim().hit_freeze, 10 * 2 + 3);
  EXPECT_EQ(Victim().hit_flash_copy, 23);
  // Only the victim's stop grows: 23 frames against the attacker's 10, which gives the attacker 13
  // extra frames.
  EXPECT_EQ(Attacker().pending_hit_stop, 10);
  EXPECT_EQ(Attacker().counter_mark, 2);

  // ATF1 bit 18: no counter hit at all.
  Victim().received_hit_count = 0;
  Victim().hit_freeze = 0;
  VdxAttack plain = a;
  plain.ATF1 = 0x40000;  // ATF1 bit 18
  Hit(plain);
  Receive();
  EXPECT_EQ(Victim().hit_freeze, 10);
}

TEST_F(ReceivedHitsTest, AThrowGrabsOnlyWhenNotGuarded) {
  VdxAttack grab = Strike(0x1, 0);
  grab.ATNG = 1;
  Hit(grab);
  Receive();
  EXPECT_EQ(Victim().thrown, 0) << "guarded standing, no crush";
  EXPECT_EQ(Attacker().held_object, nullptr);

  Victim().received_hit_count = 0;
  // Leftover guard stun would keep the guard up even with the stick released, as the guard_stun
  // cases of GuardDirectionsByDigitStanceAndSide show, and the throw would be blocked again.
  Victim().guard_stun = 0;
  Victim().raw_direction = 0;
  Hit(grab);
  Receive();
  EXPECT_EQ(Victim().thrown, 1);
  // A grab links both objects, the attacker through held_object and the victim through thrower, so
  // code that ends a grab has two pointers to think of.
  EXPECT_EQ(Attacker().held_object, &Victim());
  EXPECT_EQ(Victim().thrower, &Attacker());
  EXPECT_EQ(Victim().grab_timer, 60);
  EXPECT_EQ(Victim().reaction_vector, 8);
  EXPECT_EQ(Attacker().contact_word & 0x2, 0x2);
}

// The result is 0 for no guard, 1 for standing and 2 for crouching. With the attacker behind, the
// guarding side flips, so 3 and 6 guard instead of 1 and 4. In guard stun no back direction is
// needed: 2 still guards crouching, and 7 or 8 standing.
TEST_F(ReceivedHitsTest, GuardDirectionsByDigitStanceAndSide) {
  struct Case {
    uint8_t digit;
    bool behind, guard_stun;
    int32_t want;
  } cases[] = {
      {1, false, false, 2}, {4, false, false, 1}, {3, false, false, 0}, {3, true, false, 2},
      {6, false, false, 0}, {6, true, false, 1}, {8, false, false, 0}, {8, false, true, 1},
      {2, false, true, 2},  {7, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "digit " << int(c.digit) << " behind " << c.behind);
    Victim().raw_direction = c.digit;
    Victim().guard_stun = c.guard_stun;
    // Being behind is expressed by facing alone: equal facings mean behind, opposite ones mean in
    // front. The x positions stay as SetUp left them.
    Attacker().facing = c.behind ? Victim().facing : static_cast<uint8_t>(Victim().facing ^ 1);
    EXPECT_EQ(GuardDirection(&Victim(), &Attacker()), c.want);
  }
}

// Direction 1 negates the x speed and x acceleration but not the y speed, and flip undoes that.
// With keep_x the x speed becomes -1 and the acceleration 0. Vector 99 and step 5 of vector 90
// give zeros. The object is reused between cases, so this also shows that the values are
// overwritten and not added up.
TEST_F(ReceivedHitsTest, ReactionVectorsTurnWithTheDirectionFlipAndKeptX) {
  LoadVectorText(fixture::WriteVectorFile(fixture::SampleVectorFile()).c_str());
  struct Case {
    int32_t vector, step, direction, flip, keep_x;
    int32_t vx, ax, vy, stun;
  } cases[] = {
      {90, 0, 0, 0, 0, 100, 3, -200, 20}, {90, 0, 1, 0, 0, -100, -3, -200, 20},
      {90, 0, 1, 1, 0, 100, 3, -200, 20}, {90, 0, 1, 0, 1, -1, 0, -200, 20},
      {90, 1, 0, 0, 0, 700, 0, -900, 15}, {99, 0, 0, 0, 0, 0, 0, 0, 0},
      {90, 5, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vector << " step " << c.step << " dir " << c.direction
                                    << " flip " << c.flip << " keep " << c.keep_x);
    BattleObject& o = Victim();
    // A nonzero word goes in so that the check below proves it is cleared, even in the cases where
    // the vector yields nothing.
    o.contact_word = 7;
    ApplyReactionVector(&o, c.vector, c.step, c.direction, c.flip, c.keep_x);
    EXPECT_EQ(o.pending_vx_add, c.vx);
    EXPECT_EQ(o.pending_ax, c.ax);
    EXPECT_EQ(o.pending_vy_add, c.vy);
    EXPECT_EQ(o.hit_stun, c.stun);
    EXPECT_EQ(o.contact_word, 0);
  }
  FreeVectorTables();
}

// The same vector 90 is reached through ATHV on a hit and through ATGV on a guard. It gives the
// same push and stun both times, but requests pattern 10 for the hit and 11 for the guard.
TEST_F(ReceivedHitsTest, TheChosenReactionStartsItsPatternAndVector) {
  LoadVectorText(fixture::WriteVectorFile(fixture::SampleVectorFile()).c_str());
  struct Case {
    const char* what;
    uint8_t digit;
    uint16_t pattern;
    uint8_t guard_stun;
  } cases[] = {{"a hit", 0, 10, 0}, {"a guard", 4, 11, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BattleObject& v = Victim();
    v.received_hit_count = 0;
    v.pattern_request = kNoRequest;
    // The first case leaves a request at priority 30001. Resetting it keeps that request from
    // blocking the second one or passing for it.
    v.pattern_request_priority = -1;
    v.guard_stun = 0;
    v.hits_taken = 0;
    v.raw_direction = c.digit;
    VdxAttack a = Strike(kGuardable, 100);
    a.ATHV[0] = 90;
    a.ATGV[0] = 90;
    Hit(a);
    Receive();
    EXPECT_EQ(v.pattern_request, c.pattern);
    EXPECT_EQ(v.pattern_request_priority, 30001);
    EXPECT_EQ(v.reaction_vector, 90);
    EXPECT_EQ(v.hit_stun, 20);
    EXPECT_EQ(v.pending_vx_add, 100) << "pushed the way the attacker faces";
    EXPECT_EQ(v.guard_stun, c.guard_stun);
    EXPECT_EQ(v.hit_taken, 1);
  }
  FreeVectorTables();
}

// The screen shake comes with the crush whatever follows. The slow motion and the loss of
// guard_quality depend on the crush still standing at the end of the step, and a later guarded hit
// with its own reaction replaces it.
TEST_F(ReceivedHitsTest, AGuardCrushIsCancelledByALaterHitWithAReaction) {
  LoadVectorText(fixture::WriteVectorFile(fixture::SampleVectorFile()).c_str());
  for (BattleTypeParam& p : BattleTypeParams) {
    p.GG_MaxVal = 1000.0f;
    p.GuardVal_Ground = 1.0f;
    p.GG_CorrectVal = 1.0f;  // the guarded hit counts toward the correction first
  }
  VdxAttack crushing = Strike(kGuardable, 0);
  // The ATKZ of 100 is far above the gauge of 10 set below, so this hit crushes the guard although
  // its damage is 0.
  crushing.ATKZ = 100;
  VdxAttack follow = Strike(kGuardable, 0);
  follow.ATGV[0] = 90;
  struct Case {
    const char* what;
    bool follow_up;
    uint16_t slow_motion;
  } cases[] = {{"a crush alone", false, 30}, {"a crush and a guarded hit after it", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BattleObject& v = Victim();
    v.received_hit_count = 0;
    v.guard_state = 1;
    v.guard_gauge = 10.0f;
    v.guard_quality = 0.5f;
    v.pattern_request = kNoRequest;
    v.pattern_request_priority = -1;
    PendingSlowMotionFrames = 0;
    ScreenShakeFrames = 0;
    Hit(crushing);
    if (c.follow_up) Hit(follow);
    Receive();
    EXPECT_EQ(ScreenShakeFrames, 24) << "the crush shakes the screen either way";
    EXPECT_EQ(PendingSlowMotionFrames, c.slow_motion);
    EXPECT_EQ(v.guard_quality, c.follow_up ? 0.5f : 0.0f);
    EXPECT_EQ(v.pattern_request, c.follow_up ? 11 : kNoRequest) << "the guard pattern of 90";
  }
  PendingSlowMotionFrames = 0;
  ScreenShakeFrames = 0;
  FreeVectorTables();
}

// The victim holds back in both cases, so the throw is guarded each time. A gauge of 500
// withstands the ATKZ of 100 and nothing is grabbed; a gauge of 10 does not, and the crush lets
// the throw through.
TEST_F(ReceivedHitsTest, AThrowAgainstAGuardGrabsAfterACrush) {
  for (BattleTypeParam& p : BattleTypeParams) {
    p.GG_MaxVal = 1000.0f;
    p.GuardVal_Ground = 1.0f;
    p.GG_CorrectVal = 1.0f;
  }
  VdxAttack grab = Strike(0x1, 0);
  grab.ATNG = 1;
  grab.ATKZ = 100;
  struct Case {
    float gauge;
    uint8_t thrown;
  } cases[] = {{500.0f, 0}, {10.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gauge);
    Victim().received_hit_count = 0;
    Victim().guard_state = 1;
    Victim().guard_gauge = c.gauge;
    Hit(grab);
    Receive();
    EXPECT_EQ(Victim().thrown, c.thrown);
  }
}

TEST_F(ReceivedHitsTest, TheTrainingDummysRandomGuardDrawsFirst) {
  GameMode = kGameModeTraining;
  TrainingSettings.ENEMY_DEFENCETYPE = 2;
  Victim().cpu = 1;
  Victim().cpu_defence = 1;
  struct Case {
    const char* what;
    uint32_t gd;
    uint32_t draws;
  } cases[] = {
      {"a standing dummy that would crouch-guard draws", kCrouchGuardOnly, 1},
      {"one that stand-guards does not", kGuardable, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VdxAttack a = Strike(c.gd, 0);
    const uint32_t before = g_RandomStreams.draw_count;
    // The guard choice is called directly rather than through Receive, so the spark and damage
    // draws stay out of the count.
    CpuGuardDirection(&Victim(), &a);
    EXPECT_EQ(g_RandomStreams.draw_count - before, c.draws);
  }
}

// A cpu_defence of 1 guards and 2 does not, but the landing marker overrides a 2. Both fields are
// back at 0 after the hit, so the next one needs a fresh decision and each case sets them again.
TEST_F(ReceivedHitsTest, ACpuVictimGuardsByItsOwnRuleAndDecidesAgainAfterTheHit) {
  fixture::VdxBuilder free_frame = VictimData();
  free_frame.Last().state->neutral = 1;  // the CPU guards by its decision in a free frame
  UseCharaData(1, free_frame);
  ResolveFramePointers(&Victim());
  Victim().life = Victim().recoverable_life = 1000;
  Victim().cpu = 1;
  Victim().raw_direction = 0;  // a CPU character guards by its decision, not by the stick
  struct Case {
    const char* what;
    uint8_t decision;
    uint8_t landing_marker;
    int16_t guard_stun;
  } cases[] = {
      {"decided to guard", 1, 0, 1},
      {"decided not to", 2, 0, 0},
      {"the landing-reaction marker guards whatever was decided", 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewCombo();
    Victim().received_hit_count = 0;
    Victim().guard_stun = 0;
    Victim().cpu_defence = c.decision;
    Victim().landing_reaction_marker = c.landing_marker;
    const VdxAttack a = Strike(kGuardable, 0);
    Hit(a);
    Receive();
    EXPECT_EQ(Victim().guard_stun, c.guard_stun);
    EXPECT_EQ(Victim().cpu_defence, 0);
    EXPECT_EQ(Victim().landing_reaction_marker, 0);
  }
}

TEST_F(ReceivedHitsTest, TheAttackersCommandSetBreaksGuardsAndNamesTheRareKnockoutEffect) {
  CommandSet set;
  // The record points at a local object, so the pointer is set back to null before the test ends
  // and the set goes out of scope.
  BattleCharas[0].commands = &set;
  const VdxAttack a = Strike(kGuardable, 0);
  NewCombo();
  Hit(a);
  // The count without sp_critical serves as the baseline, so the check below rests on the
  // difference and not on a total.
  const uint32_t plain = Receive();
  set.sp_critical = 1;
  Victim().received_hit_count = 0;
  NewCombo();
  Hit(a);
  EXPECT_EQ(Receive(), plain + 1) << "SPCritical adds one draw per hit";

  EXPECT_EQ(KoEffectNumber(&Attacker()), 99) << "no rare effect: no draw either";
  set.ko_rare_voice = 77;
  bool rare = false;
  for (int i = 0; i < 256 && !rare; ++i) {
    // The draw is looked at before KoEffectNumber takes it, so each result can be predicted: a
    // draw of 64 gives 77 and a draw of 65 gives 99.
    const int32_t draw = tvos_test::PeekDraws(1)[0];
    const int32_t n = KoEffectNumber(&Attacker());
    EXPECT_EQ(n, draw % 32 == 0 ? 77 : 99);
    rare = n == 77;
  }
  // Without this check the loop could pass having seen nothing but 99. At one chance in 32, 256
  // tries are ample.
  EXPECT_TRUE(rare);
  BattleCharas[0].commands = nullptr;
}

// This test runs without the fixture, so it saves and restores the three globals itself. The cut
// grows from 0 at scale 0.5 to the full 20 at 1.0: at 0.75 it is 10, so 40 becomes 30, and three
// reductions make it 27. A time of 10 at full scale would fall to -10 and is held at the limit of
// 5.
TEST(ScaleRecoveryTimeTest, FloatScaleAndReductionsShortenTheRecovery) {
  const float start = UkemiTime_StartVal;
  const int32_t minus = UkemiTime_MinusVal, limit = UkemiTime_LimitVal;
  UkemiTime_StartVal = 0.5f;
  UkemiTime_MinusVal = 20;
  UkemiTime_LimitVal = 5;
  struct Case {
    float scale;
    int16_t reductions;
    int32_t t, want;
  } cases[] = {{0.4f, 0, 40, 40}, {0.75f, 0, 40, 30}, {1.0f, 0, 40, 20},
               {0.75f, 3, 40, 27}, {1.0f, 0, 10, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    BattleObject o;
    o.float_scale = c.scale;
    o.reduction_count = c.reductions;
    EXPECT_EQ(ScaleRecoveryTime(c.t, &o), c.want);
  }
  // A minus value of 0 switches off the reductions as well, so the result is 40 and not 37.
  UkemiTime_MinusVal = 0;
  BattleObject o;
  o.reduction_count = 3;
  EXPECT_EQ(ScaleRecoveryTime(40, &o), 40) << "no minus value: the time stays";
  UkemiTime_StartVal = start;
  UkemiTime_MinusVal = minus;
  UkemiTime_LimitVal = limit;
}

}  // namespace
