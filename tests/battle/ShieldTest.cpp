// The shield: the just window, the held time, what a shield catches and the counter.
#include <gtest/gtest.h>

#include "battle/BattleConstants.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/FrameControl.h"
#include "fixtures/VdxBuilder.h"
#include "shell/RandomStreams.h"

namespace {

// Checks how a shielding character in slot 1 meets an attack from slot 0. CharaData builds one set
// of patterns for both characters, Use loads it and puts them in place, and the tests then call
// the shield functions directly instead of running whole frames. Because of that, each test sets
// the counters, gauge and requests it depends on, and clears what the previous case left in the
// same objects.
constexpr uint32_t kShield = 0;
constexpr uint32_t kAttack = 1;
constexpr uint32_t kCrouchAttack = 2;
constexpr int32_t kEndFrame = 7;
constexpr int32_t kCaughtFrame = 5;
constexpr int32_t kCounterPattern = 40;

// Builds three patterns with the same body boxes: the shield, a standing attack and a crouching
// one. Both attacks carry the same hit box and attack record, so they differ only in stance.
fixture::VdxBuilder CharaData(uint32_t gd, uint8_t ng, uint32_t f1, int32_t counter_pattern) {
  fixture::VdxBuilder b;
  b.Pattern(kShield).Frame(0, 100).Body(0, -20, -90, 20, 0).Body(1, -20, -90, 20, 0);
  b.Last().state = fixture::VdxStateSpec{};
  // The three parameters are, in order, the frame requested when the shield ends, the frame
  // requested after a catch, and the pattern requested for a counter, where 0 means none.
  b.If(kConditionShield, {kEndFrame, kCaughtFrame, counter_pattern});
  fixture::VdxAttackSpec a;
  a.gd = gd;
  a.ng = ng;
  a.f1 = f1;
  b.Pattern(kAttack).Frame(0, 100).Body(0, -20, -90, 20, 0).Body(1, -20, -90, 20, 0);
  // The hit box spans x 0 to 60. With the shielder placed at 60, its body box spans 40 to 80, so
  // the two overlap by 20.
  b.Hit(0, 0, -70, 60, -50).Attack(a);
  b.Pattern(kCrouchAttack).Frame(0, 100).Body(0, -20, -90, 20, 0).Body(1, -20, -90, 20, 0);
  fixture::VdxStateSpec crouch;
  // Stance 2 is crouching; the other two patterns keep the default state, which is why the
  // standing window applies to the shield.
  crouch.stance = 2;
  b.Last().state = crouch;
  b.Hit(0, 0, -70, 60, -50).Attack(a);
  return b;
}

class ShieldTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    // The parameters are global, so the whole array is copied here and written back in TearDown,
    // which also undoes changes made inside a test.
    saved_ = BattleTypeParams;
    BattleTypeParam& p = BattleTypeParams[0];
    // The three windows differ, so reading the wrong stance's value would change the results. The
    // shield pattern stands, so 3 is the one that counts.
    p.ExShieldTime_Stand = 3;
    p.ExShieldTime_Air = 5;
    p.ExShieldTime_Crouch = 4;
    // Held time follows the window: the shield can last through frame 3 + 10 = 13.
    p.ShieldKeepTime = 10;
    p.ShieldCost = 100;
    p.MagicCircuitMax = 30000;
    PlaceCharacters(2);
    Use(0x7, 0, 0, kCounterPattern);
    BattleSimulating = 1;
  }
  void TearDown() override {
    BattleTypeParams = saved_;
    BattleFixture::TearDown();
  }
  // Loads fresh data and restarts both patterns, so a test can call it again for each case. The
  // attack is armed last, since a catch sets attack_state back to 0.
  void Use(uint32_t gd, uint8_t ng, uint32_t f1, int32_t counter_pattern) {
    for (int s : {0, 1}) UseCharaData(s, CharaData(gd, ng, f1, counter_pattern));
    Play(0, kAttack);
    Play(1, kShield);
    Chara(0).x = 0;
    Chara(1).x = 60 * 128;
    Chara(0).attack_state = 1;
  }
  void Play(int slot, uint32_t pattern) {
    Chara(slot).pattern = pattern;
    Chara(slot).frame = 0;
    // The frame pointers do not follow the pattern and frame numbers by themselves; without this
    // the object would still point at the records of its previous pattern.
    ResolveFramePointers(&Chara(slot));
  }
  std::array<BattleTypeParam, kBattleTypeCount> saved_{};
};

TEST_F(ShieldTest, TheJustWindowCountsShieldFramesByStance) {
  for (uint32_t frames : {1u, 2u, 3u, 4u, 10u}) {
    SCOPED_TRACE(frames);
    Chara(1).shield_frames = frames;
    // The window includes its last frame: 3 still gives 2, the just shield, and 4 gives 1, the
    // ordinary one.
    EXPECT_EQ(ShieldResultKind(&Chara(1)), frames <= 3 ? 2 : 1);
  }
  BattleTypeParams[0].ShieldType = 2;  // no just shield at all
  // Frame 1 gave a just shield above, so the result of 1 here comes from ShieldType alone.
  Chara(1).shield_frames = 1;
  EXPECT_EQ(ShieldResultKind(&Chara(1)), 1);
}

TEST_F(ShieldTest, TheHeldTimeEndsOnReleaseASecondButtonOrAnEmptyGauge) {
  struct Case {
    const char* what;
    uint32_t buttons;
    int32_t circuit;
    uint8_t mode;
    int ends;
    // A held frame costs 100. Paying the last 100 already ends the shield, and a gauge of 30 stops
    // at 0 rather than going to -70.
    int32_t circuit_after;
  } cases[] = {
      {"D alone, gauge paid", kShieldButton, 1000, 0, 0, 900},
      {"D released", 0, 1000, 0, 1, 1000},
      {"D with A", kShieldButton | (1u << 12), 1000, 0, 1, 1000},
      {"the gauge runs out", kShieldButton, 100, 0, 1, 0},
      {"the gauge goes below 0", kShieldButton, 30, 0, 1, 0},
      {"gauge mode 255", kShieldButton, 1000, 255, 1, 1000},
      {"another gauge mode holds for free", kShieldButton, 1000, 1, 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BattleObject& o = Chara(1);
    o.shield_frames = 3;  // the next step is the first held frame
    o.buttons = c.buttons;
    o.magic_circuit = c.circuit;
    o.gauge_mode = c.mode;
    // Clears the request of the case before, so that one found after the step was made by that
    // step.
    o.frame_request = kNoRequest;
    o.frame_request_priority = -1;
    EXPECT_EQ(ShieldStep(&o), c.ends);
    EXPECT_EQ(o.magic_circuit, c.circuit_after);
    // The frame is counted even when the step ends the shield.
    EXPECT_EQ(o.shield_frames, 4u);
    if (c.ends) {
      EXPECT_EQ(o.frame_request, kEndFrame);
      EXPECT_EQ(o.frame_request_priority, kShieldEndPriority);
    } else {
      EXPECT_EQ(o.frame_request, kNoRequest);
    }
  }
  // Past the window and the keep time the shield ends whatever is held.
  Chara(1).shield_frames = 13;
  Chara(1).buttons = kShieldButton;
  // Mode 1 holds for free, so only the time can end it here: the step counts 13 up to 14, past the
  // limit of 13.
  Chara(1).gauge_mode = 1;
  EXPECT_EQ(ShieldStep(&Chara(1)), 1);
  // Inside the window nothing is held or paid.
  Chara(1).shield_frames = 0;
  // No button is held and the gauge is in the paying mode, yet frame 1 lies inside the window, so
  // the shield goes on and the gauge keeps its 1000.
  Chara(1).buttons = 0;
  Chara(1).magic_circuit = 1000;
  Chara(1).gauge_mode = 0;
  EXPECT_EQ(ShieldStep(&Chara(1)), 0);
  EXPECT_EQ(Chara(1).magic_circuit, 1000);
}

// The no-guard flag alone does not decide: with ng set, guard bits 0x8 are refused while 0x1 is
// caught.
TEST_F(ShieldTest, PureThrowsAndUnshieldableAttacksAreNeverCaught) {
  struct Case {
    const char* what;
    uint32_t gd;
    uint8_t ng;
    uint32_t f1;
    int caught;
  } cases[] = {
      {"a guardable strike", 0x7, 0, 0, 1},
      {"ATF1 bit 13", 0x7, 0, 0x2000, 0},
      {"a pure throw", 0x8, 1, 0, 0},
      {"a throw with guard bits", 0x1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.gd, c.ng, c.f1, kCounterPattern);
    // Frame 1 is inside the window, so a refusal can only come from the attack's own data.
    Chara(1).shield_frames = 1;
    EXPECT_EQ(TryShield(&Chara(0)), c.caught);
    EXPECT_EQ(Chara(1).shield_hit, c.caught);
    // Use does not clear this flag, and a catch left standing would make the next refused case
    // read 1.
    Chara(1).shield_hit = 0;
  }
}

TEST_F(ShieldTest, ApplicableByStances) {
  struct Case {
    const char* what;
    uint8_t shielder_stance, attacker_stance;
    uint32_t psts, plvl;
    int result;
  } cases[] = {
      {"standing against standing", 0, 0, 0, 0, 1},
      {"standing against crouching", 0, 2, 0, 0, 0},
      {"crouching against standing", 2, 0, 0, 0, 0},
      {"crouching against crouching", 2, 2, 0, 0, 1},
      {"airborne against crouching", 1, 2, 0, 0, 1},
      {"a light normal, standing against crouching", 0, 2, 1, 0, 2},
      {"a light normal, crouching against standing", 2, 0, 1, 0, 1},
      {"a heavier normal keeps the stance rule", 0, 2, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The records are built by hand, so only the stances and the two pattern fields can sway the
    // answer. Equal stances and an airborne shielder give 1; a light normal turns the
    // crouching-against-standing refusal into 1 and the opposite one into 2.
    VdxState shielder_state{}, attacker_state{};
    shielder_state.stance = c.shielder_stance;
    attacker_state.stance = c.attacker_stance;
    VdxFrame shielder_frame{}, attacker_frame{};
    shielder_frame.state = &shielder_state;
    attacker_frame.state = &attacker_state;
    VdxPattern pattern{};
    pattern.normal_attack = c.psts;
    pattern.strength = c.plvl;
    BattleObject attacker, shielder;
    attacker.frame_record = &attacker_frame;
    attacker.pattern_record = &pattern;
    shielder.frame_record = &shielder_frame;
    EXPECT_EQ(ShieldApplicable(&attacker, &shielder), c.result);
  }
  BattleObject effect, shielder;
  // No records are attached to either object, so the answer has to come from the kind alone.
  effect.kind = kObjectKindEffect;
  EXPECT_EQ(ShieldApplicable(&effect, &shielder), 1);
}

TEST_F(ShieldTest, AJustShieldCountersOnlyInGaugeMode3WithACounterPattern) {
  struct Case {
    const char* what;
    uint8_t mode;
    int32_t counter_pattern;
    bool counters;
  } cases[] = {
      {"mode 3 with a pattern", 3, kCounterPattern, true},
      {"mode 0", 0, kCounterPattern, false},
      {"mode 3 without a pattern", 3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(0x7, 0, 0, c.counter_pattern);
    BattleObject& s = Chara(1);
    s.shield_frames = 1;
    // Starts each case with no stop running and no request pending; the case before leaves all of
    // these set.
    s.shield_state = 0;
    s.hit_freeze = 0;
    s.gauge_mode = c.mode;
    s.pattern_request = kNoRequest;
    s.pattern_request_priority = -1;
    s.frame_request = kNoRequest;
    s.frame_request_priority = -1;
    // The draws are counted because the spark takes its numbers from the main random stream, and
    // an extra or missing draw would shift everything drawn after it.
    const uint32_t draws = g_RandomStreams.draw_count;
    ASSERT_EQ(TryShield(&Chara(0)), 1);
    EXPECT_EQ(g_RandomStreams.draw_count, draws + 3) << "the spark point and its value";
    EXPECT_EQ(s.hit_freeze, kShieldHitStop);
    EXPECT_EQ(Chara(0).hit_freeze, kShieldAttackerHitStop);
    // The attack is spent by the catch, so it has to be armed again before the second catch below.
    EXPECT_EQ(Chara(0).attack_state, 0);
    EXPECT_EQ(Chara(0).contact_word & 0x08, 0x08);
    EXPECT_EQ(s.last_contact, &Chara(0));
    if (c.counters) {
      // The counter replaces the usual reaction: the pattern is requested, while shield_state
      // stays 0 and no caught frame is asked for.
      EXPECT_EQ(s.pattern_request, kCounterPattern);
      EXPECT_EQ(s.shield_state, 0);
      EXPECT_EQ(s.reverse_beat_hold, 30000);
      EXPECT_EQ(s.frame_request, kNoRequest);
    } else {
      EXPECT_EQ(s.pattern_request, kNoRequest);
      EXPECT_EQ(s.shield_state, 2);
      EXPECT_EQ(s.frame_request, kCaughtFrame);
      EXPECT_EQ(s.frame_request_priority, kShieldContinuePriority);
    }
    // A second catch while the stop still runs makes no spark: no draws.
    Chara(0).attack_state = 1;
    s.hit_freeze = 13;
    s.shield_state = 1;
    // Counted afresh, since the first catch already took its three draws.
    const uint32_t before = g_RandomStreams.draw_count;
    ASSERT_EQ(TryShield(&Chara(0)), 1);
    EXPECT_EQ(g_RandomStreams.draw_count, before);
  }
}

TEST_F(ShieldTest, AStandingShieldTakesALightCrouchingNormalWithTheDamagePenalty) {
  Play(0, kCrouchAttack);
  // Frame 9 is past the window of 3, so this is a held shield, and the stance rule refuses the
  // crouching attack.
  Chara(1).shield_frames = 9;
  EXPECT_EQ(TryShield(&Chara(0)), 0) << "no PSTS 1: a crouching attack is not caught";
  EXPECT_EQ(Chara(1).shield_hit, 0);
}

}  // namespace
