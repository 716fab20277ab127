// The battle HUD's state: the approach of the shown values, the training refills and their
// gates, the copy of the characters' values into the side records, what the gauges queue,
// and that the HUD computes the same battle with and without anything to draw into.
#include "battle/BattleHud.h"

#include <gtest/gtest.h>

#include <vector>

#include "HudTestEnv.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/BattleState.h"
#include "battle/RoundFlow.h"
#include "scenes/GameMode.h"
#include "shell/SceneManager.h"
#include "training/BattleMenuHooks.h"

namespace {

using tvos_test::HudTest;
using tvos_test::QuadTrace;

TEST(ApproachValue, MovesAQuarterOfTheGapWithAMinimumStepAndNeverPasses) {
  struct Case {
    // Down and up are the minimum steps in each direction; the larger of the minimum and the
    // divided gap is used, and the move ends at the target.
    float current, target, divisor, down, up, result;
  };
  // From 0.5 to 0.496 a quarter of the gap is 0.001, less than the minimum of 0.002, so the result
  // is 0.498. From 0.5 up to 0.51 the quarter is 0.0025, less than 0.005, which gives 0.505.
  const Case cases[] = {
      {1.0f, 0.5f, 4, 0.002f, 0.005f, 0.875f},     // a quarter of the gap
      {0.0f, 0.8f, 4, 0.002f, 0.005f, 0.2f},
      {0.5f, 0.49f, 4, 0.002f, 0.005f, 0.4975f},   // a quarter is above the minimum
      {0.5f, 0.496f, 4, 0.002f, 0.005f, 0.498f},   // the minimum step down
      {0.5f, 0.51f, 4, 0.002f, 0.005f, 0.505f},    // the minimum step up
      {0.5f, 0.501f, 4, 0.002f, 0.005f, 0.501f},   // the minimum would pass the target
      {0.3f, 0.299f, 4, 0.002f, 0.005f, 0.299f},
      {0.25f, 0.25f, 4, 0.002f, 0.005f, 0.25f},
      {0.0f, 1.0f, 0, 0.002f, 0.005f, 1.0f},       // a divisor of 0 counts as 1
      {0.0f, 1.0f, 2, 0.002f, 0.005f, 0.5f},
  };
  for (const Case& c : cases) {
    float v = c.current;
    ApproachValue(&v, &c.target, c.divisor, c.down, c.up);
    EXPECT_FLOAT_EQ(v, c.result) << c.current << " -> " << c.target << " / " << c.divisor;
  }
}

class HudStateTest : public HudTest {
 protected:
  // Sets round maxima so that the expected fractions are easy to work out, and starts both
  // characters with a full guard in state 1, the only state the guard limit acts on. Tests that
  // are not about training change GameMode themselves.
  void SetUp() override {
    HudTest::SetUp();
    PlaceCharacters(2);
    BattleTypeParam& p = BattleTypeParams[0];
    p.MagicCircuitMax = 30000;
    p.GG_MaxVal = 1000.0f;
    p.GQ_MaxVal = 200.0f;
    // Copied before the circuit maximum is cleared, so type 2 differs from type 0 in that one
    // value and stands for a file with a maximum of 0.
    BattleTypeParams[2] = p;
    BattleTypeParams[2].MagicCircuitMax = 0;
    for (int s = 0; s < 2; ++s) {
      Chara(s).guard_state = 1;
      Chara(s).guard_gauge = 1000.0f;
    }
    GameMode = kGameModeTraining;
  }
};

TEST_F(HudStateTest, TrainingLifeRefillBySetting) {
  // Settings 0 to 3 give 4, 3, 2 and 1 quarters of 11400, so setting 1 is 8550. Setting 4 leaves
  // the 1000 that the loop writes before each call.
  const int32_t want[] = {11400, 8550, 5700, 2850, 1000};
  for (uint32_t setting = 0; setting < 5; ++setting) {
    TrainingSettings.LIFE = setting;
    Chara(0).life = Chara(0).recoverable_life = 1000;
    ApplyTrainingRefills();
    EXPECT_EQ(Chara(0).life, want[setting]) << setting;
    EXPECT_EQ(Chara(0).recoverable_life, want[setting]) << setting;
  }
}

// Checks the three refills through the same gates. Each case writes life, guard and gauge mode
// again, so a refill from one case cannot show up in the next.
TEST_F(HudStateTest, NoRefillOnPausedOrSkippedFramesOrOutsideTraining) {
  struct Case {
    const char* what;
    uint32_t mode;
    uint8_t paused;
    uint16_t slow;
    uint32_t frame;
    bool refills;
  };
  const Case cases[] = {
      {"training", kGameModeTraining, 0, 0, 1, true},
      {"paused", kGameModeTraining, 1, 0, 1, false},
      {"slow motion skips", kGameModeTraining, 0, 4, 1, false},
      {"slow motion runs", kGameModeTraining, 0, 4, 3, true},
      {"versus", kGameModeVersus, 0, 0, 1, false},
  };
  // These settings make each refill visible: life goes to 11400, the guard limit is 0, and the
  // circuit setting moves gauge mode 0 to 5.
  TrainingSettings.LIFE = 0;
  TrainingSettings.GUARD_GAUGE = 4;
  TrainingSettings.MAGIC_CIRCUIT = 3;
  for (const Case& c : cases) {
    GameMode = c.mode;
    BattlePaused = c.paused;
    SlowMotionFrames = c.slow;
    BattleFrameCount = c.frame;
    Chara(0).life = Chara(0).recoverable_life = 500;
    Chara(0).guard_gauge = 1000.0f;
    Chara(0).gauge_mode = 0;
    ApplyTrainingRefills();
    EXPECT_EQ(Chara(0).life, c.refills ? 11400 : 500) << c.what;
    EXPECT_EQ(Chara(0).guard_gauge, c.refills ? 0.0f : 1000.0f) << c.what;
    EXPECT_EQ(Chara(0).gauge_mode, c.refills ? 5 : 0) << c.what;
  }
}

// Being hit and being thrown each hold the refill on their own. Character 0, on the other side, is
// refilled while character 1 waits, and character 1 catches up on the first call after both have
// ended.
TEST_F(HudStateTest, LifeWaitsWhileTheTeamIsHitOrThrown) {
  TrainingSettings.LIFE = 0;
  for (int s = 0; s < 2; ++s) Chara(s).life = 100;
  Chara(1).hit_stun = 12;
  ApplyTrainingRefills();
  EXPECT_EQ(Chara(0).life, 11400);
  EXPECT_EQ(Chara(1).life, 100);
  Chara(1).hit_stun = 0;
  Chara(1).thrown = 1;
  ApplyTrainingRefills();
  EXPECT_EQ(Chara(1).life, 100);
  Chara(1).thrown = 0;
  ApplyTrainingRefills();
  EXPECT_EQ(Chara(1).life, 11400);
}

TEST_F(HudStateTest, GuardLimitBySetting) {
  // Settings 0 to 4 cap a gauge of 1000 in steps of a quarter; with setting 5 the full gauge stays
  // as it is.
  const float want[] = {1000.0f, 750.0f, 500.0f, 250.0f, 0.0f, 1000.0f};
  for (uint32_t setting = 0; setting < 6; ++setting) {
    TrainingSettings.GUARD_GAUGE = setting;
    Chara(0).guard_gauge = 1000.0f;
    ApplyTrainingRefills();
    EXPECT_EQ(Chara(0).guard_gauge, want[setting]) << setting;
  }
  // Only a guard in its normal state is lowered; a refilling one is left alone.
  TrainingSettings.GUARD_GAUGE = 2;
  // Setting 2 would cut the gauge to 500 if the state were 1.
  Chara(0).guard_state = 0;
  Chara(0).guard_gauge = 1000.0f;
  ApplyTrainingRefills();
  EXPECT_EQ(Chara(0).guard_gauge, 1000.0f);
}

// Mode 5 is entered only from mode 0, with the HUD in place and nobody being hit, and the circuit
// value is left alone. It is left as soon as the setting is no longer 3, even while a character is
// being hit, and the circuit then drops to 0.
TEST_F(HudStateTest, UnlimitedCircuitIsGaugeModeFiveAndLeavesWithTheSetting) {
  struct Case {
    uint32_t setting;
    uint8_t mode_before;
    float slide;
    bool busy;
    uint8_t mode_after;
    int32_t circuit_after;
  };
  // The ordinary refill adds 30000 / 64, which is 468 in whole numbers, so 1234 becomes 1702. It
  // waits while a character is being hit, as entering mode 5 does.
  const Case cases[] = {
      {3, 0, 0.0f, false, 5, 1234},
      {3, 0, 0.5f, false, 0, 1234},  // only while the HUD is in place
      {3, 0, 0.0f, true, 0, 1234},   // not while a character is being hit
      {3, 1, 0.0f, false, 1, 1234},  // not from another mode
      {3, 5, 0.0f, false, 5, 1234},
      {0, 5, 0.0f, false, 0, 0},     // the setting changed: back to mode 0, circuit 0
      {1, 5, 0.0f, false, 0, 0},
      {2, 5, 0.0f, true, 0, 0},
      {1, 0, 0.0f, false, 0, 1234 + 30000 / 64},  // refills go through the gauge rules
      {1, 0, 0.0f, true, 0, 1234},
  };
  for (const Case& c : cases) {
    TrainingSettings.MAGIC_CIRCUIT = c.setting;
    HudSlide = c.slide;
    Chara(0).gauge_mode = c.mode_before;
    Chara(0).magic_circuit = 1234;
    // The stun goes to character 1 while the checks read character 0: unlike the life refill, the
    // circuit also waits when the opponent is the one being hit.
    Chara(1).hit_stun = c.busy ? 5 : 0;
    ApplyTrainingRefills();
    EXPECT_EQ(Chara(0).gauge_mode, c.mode_after) << c.setting << " " << int(c.mode_before) << " " << c.slide;
    EXPECT_EQ(Chara(0).magic_circuit, c.circuit_after) << c.setting << " " << int(c.mode_before);
  }
}

// A side record takes its gauge from one of three sources: the stock when there is some and it is
// not spent, the mode timer in a timed mode, or else the circuit. Each case writes every input, so
// none carries over to the next.
TEST_F(HudStateTest, SideRecordsTakeTheCharactersValues) {
  GameMode = kGameModeVersus;
  struct Case {
    const char* what;
    int16_t type;
    uint8_t mode;
    int32_t circuit, timer;
    int16_t length;
    uint16_t stock, spent, reserve;
    // What the record must hold: lock is 1 when the stock is the source, value is the raw number,
    // and fraction is value over its maximum, held between 0 and 1.
    int32_t lock, value;
    float fraction;
  };
  // The value is not clamped, only the fraction: 40000 of 30000 keeps 40000 and shows 1. With the
  // stock ready 300 of 600 gives 0.5; once spent, the circuit returns with 9000 / 30000 = 0.3. A
  // length, reserve or maximum of 0 gives 0.
  const Case cases[] = {
      {"full circuit", 0, 0, 30000, 0, 0, 0, 0, 0, 0, 30000, 1.0f},
      {"third", 0, 0, 10000, 0, 0, 0, 0, 0, 0, 10000, 1.0f / 3},
      {"beyond the maximum", 0, 0, 40000, 0, 0, 0, 0, 0, 0, 40000, 1.0f},
      {"negative", 0, 0, -300, 0, 0, 0, 0, 0, 0, -300, 0.0f},
      {"maximum 0", 2, 0, 500, 0, 0, 0, 0, 0, 0, 500, 0.0f},
      {"heat timer", 0, 1, 0, 300, 600, 0, 0, 0, 0, 300, 0.5f},
      {"mode without length", 0, 2, 0, 300, 0, 0, 0, 0, 0, 0, 0.0f},
      {"stock ready", 0, 0, 9000, 0, 0, 300, 0, 600, 1, 300, 0.5f},
      {"stock spent", 0, 0, 9000, 0, 0, 300, 1, 600, 0, 9000, 0.3f},
      {"stock without reserve", 0, 0, 9000, 0, 0, 300, 0, 0, 1, 300, 0.0f},
  };
  for (const Case& c : cases) {
    BattleObject& o = Chara(1);
    o.type_index = c.type;
    o.gauge_mode = c.mode;
    o.magic_circuit = c.circuit;
    o.gauge_mode_timer = c.timer;
    o.mode_length = c.length;
    o.stock_word = c.stock;
    o.stock_spent = c.spent;
    o.stock_reserve = c.reserve;
    UpdateHudSideStates();
    const HudSideState& h = HudSideStates[1];
    EXPECT_EQ(h.LockActive, c.lock) << c.what;
    EXPECT_EQ(h.CircuitValue, c.value) << c.what;
    EXPECT_FLOAT_EQ(h.Circuit, c.fraction) << c.what;
    EXPECT_EQ(h.GaugeMode, c.mode) << c.what;
    EXPECT_EQ(h.TypeIndex, c.type) << c.what;
  }
}

// The fractions are 5700 / 11400, 250 / 1000 and 50 / 200. A recoverable life of 20000 is above
// the maximum and is held at 1, and an ornament state of 3 becomes a flag of 1.
TEST_F(HudStateTest, LifeAndGuardFractionsAndTheirZeroMaxima) {
  GameMode = kGameModeVersus;
  Chara(0).life = 5700;
  Chara(0).recoverable_life = 20000;
  Chara(0).guard_gauge = 250.0f;
  Chara(0).guard_quality = 50.0f;
  Chara(0).guard_state = 2;
  Chara(0).ornament_state = 3;
  g_PlayerSetup[0].palette = 7;
  UpdateHudSideStates();
  // A reference to the record, so the second update further down is read through the same name.
  const HudSideState& h = HudSideStates[0];
  EXPECT_EQ(h.MaxLife, 11400);
  EXPECT_FLOAT_EQ(h.Life, 0.5f);
  EXPECT_FLOAT_EQ(h.DamageLife, 0.5f);
  EXPECT_FLOAT_EQ(h.RedLife, 1.0f);
  EXPECT_FLOAT_EQ(h.Guard, 0.25f);
  EXPECT_FLOAT_EQ(h.GuardQuality, 0.25f);
  EXPECT_EQ(h.GuardState, 2);
  EXPECT_EQ(h.OrnamentFlag, 1);
  EXPECT_EQ(h.Palette, 7);
  // Maxima of 0 from the files give 0, not a division by zero.
  BattleTypeParams[0].GG_MaxVal = 0.0f;
  BattleTypeParams[0].GQ_MaxVal = 0.0f;
  // The life fraction divides by this value, so it has to be cleared along with the two guard
  // maxima.
  BattleMaxVitality = 0;
  UpdateHudSideStates();
  EXPECT_EQ(h.Life, 0.0f);
  EXPECT_EQ(h.Guard, 0.0f);
  EXPECT_EQ(h.GuardQuality, 0.0f);
}

// Both records of a team follow active_slot, not their own slot. After the switch to slot 2,
// record 0 shows that character's full life although character 0 still has 5700.
TEST_F(HudStateTest, AStandingByPartnerShowsTheActiveCharactersValues) {
  GameMode = kGameModeVersus;
  PlaceCharacters(4);
  Chara(0).life = 5700;
  Chara(2).life = 11400;
  UpdateHudSideStates();
  EXPECT_FLOAT_EQ(HudSideStates[0].Life, 0.5f);
  EXPECT_FLOAT_EQ(HudSideStates[2].Life, 0.5f);  // slot 2 stands by: it shows slot 0
  BattleTeams[0].active_slot = 2;
  UpdateHudSideStates();
  EXPECT_FLOAT_EQ(HudSideStates[0].Life, 1.0f);
  EXPECT_FLOAT_EQ(HudSideStates[2].Life, 1.0f);
}

TEST_F(HudStateTest, InTagModeTheGaugeIsTheTeamsFirstInUseCharacters) {
  PlaceCharacters(4);
  GameMode = kGameModeVersus | kGameModeTagBit;
  // Slot 2 is active, yet the gauge must come from slot 0, the first in use: mode 1 with 150 / 600
  // = 0.25. Following the active slot would give mode 0.
  BattleTeams[0].active_slot = 2;
  Chara(0).gauge_mode = 1;
  Chara(0).gauge_mode_timer = 150;
  Chara(0).mode_length = 600;
  Chara(2).gauge_mode = 0;
  UpdateHudSideStates();
  EXPECT_EQ(HudSideStates[0].GaugeMode, 1);
  EXPECT_FLOAT_EQ(HudSideStates[0].Circuit, 0.25f);
}

// One step moves each shown value towards its target and advances the flash and the ornament. The
// circuit starts at 0 and gains a quarter of the gap to 1. The damage value has only 0.002 left,
// where a quarter would be 0.0005, so the minimum step takes it exactly to the target.
TEST_F(HudStateTest, StepMovesTheShownValuesAndTheOrnament) {
  HudSideState& h = HudSideStates[0];
  h.Life = 0.5f;
  h.LifeShown = 1.0f;
  h.DamageLife = 0.5f;
  h.DamageLifeShown = 0.502f;
  h.Circuit = 1.0f;
  h.FlashCount = 2;
  h.OrnamentFlag = 1;
  h.OrnamentAngle = 359.5f;
  StepHudSideStates();
  EXPECT_FLOAT_EQ(h.LifeShown, 0.875f);
  EXPECT_FLOAT_EQ(h.DamageLifeShown, 0.5f);
  EXPECT_FLOAT_EQ(h.CircuitShown, 0.25f);
  EXPECT_EQ(h.FlashCount, 1);
  EXPECT_FLOAT_EQ(h.OrnamentAngle, 0.25f);  // 359.5 + 0.5 × 1.5 wraps below 360
  EXPECT_FLOAT_EQ(h.OrnamentFade, 1.0f / 30);
  // Paused: the values still move, the ornament and the flash do not.
  BattlePaused = 1;
  StepHudSideStates();
  // The gap is now 0.375, so the second step is 0.09375 and the bar stands at 0.78125.
  EXPECT_FLOAT_EQ(h.LifeShown, 0.875f - 0.375f / 4);
  EXPECT_FLOAT_EQ(h.OrnamentAngle, 0.25f);
  EXPECT_FLOAT_EQ(h.OrnamentFade, 1.0f / 30);
  EXPECT_EQ(h.FlashCount, 1);
  BattlePaused = 0;
  StepHudSideStates();
  EXPECT_EQ(h.FlashCount, 0);
  // A further step shows that the flash count stops at 0.
  StepHudSideStates();
  EXPECT_EQ(h.FlashCount, 0);
}

// The damage trail in the life frame: it stays while the combo lasts, then shrinks by a
// quarter of the gap per frame, at least 0.002 of the bar.
TEST_F(HudStateTest, DamageTrailShrinksAfterTheCombo) {
  HudSideState& h = HudSideStates[1];
  h.Life = h.LifeShown = 0.3f;
  h.DamageLife = h.DamageLifeShown = 0.9f;
  // Only the target drops; the shown value stays at 0.9 and has to travel down by itself.
  h.DamageLife = h.Life;  // the combo is over
  std::vector<float> shown;
  for (int i = 0; i < 3; ++i) {
    StepHudSideStates();
    shown.push_back(h.DamageLifeShown);
  }
  // The gap of 0.6 gives a step of 0.15, then 0.45 gives 0.1125, then 0.3375 gives 0.084375.
  EXPECT_FLOAT_EQ(shown[0], 0.75f);
  EXPECT_FLOAT_EQ(shown[1], 0.6375f);
  EXPECT_FLOAT_EQ(shown[2], 0.553125f);
  // Quarter steps alone would only creep closer to 0.3. Once the gap is under 0.008 the minimum of
  // 0.002 is larger and closes it, so the value ends on the target.
  for (int i = 0; i < 200; ++i) StepHudSideStates();
  EXPECT_FLOAT_EQ(h.DamageLifeShown, 0.3f);
}

// Draws both life bars and one circuit gauge with the HUD in place and then fully slid out, and
// compares the queued quads. Bucket 706 holds them in drawing order: bar and frame of side 0, the
// same for side 1, then the circuit frame.
TEST_F(HudStateTest, LifeBarsAndFramesSlideOutOfTheScreen) {
  HudSideState& h0 = HudSideStates[0];
  HudSideState& h1 = HudSideStates[1];
  h0.LifeShown = h1.LifeShown = 0.5f;
  for (float slide : {0.0f, 1.0f}) {
    HudSlide = slide;
    DrawHudLifeBars(0);
    DrawHudLifeBars(1);
    DrawHudCircuitGauge(0);
    // At full slide the sides move 320 outwards, side 0 to the left and side 1 to the right, and
    // the circuit gauge moves 96 down.
    const int d = slide == 0 ? 0 : 320, e = slide == 0 ? 0 : 96;
    const std::vector<QuadTrace> q = BucketTrace(706);
    ASSERT_EQ(q.size(), 5u);  // the damage and red bars are 0 wide
    // Half of the 212 wide bar is 106. The two sides mirror each other about x 320: this bar ends
    // at 273, and the one of side 1 begins at 367.
    EXPECT_EQ(q[0], (QuadTrace{167 - d, 40, 106, 10, 0, 374, 212, 10, 0, 0xFFFFFFFF}));
    EXPECT_EQ(q[1], (QuadTrace{-d, 18, 320, 96, 0, 0, 320, 96, 0, 0xFFFFFFFF}));
    EXPECT_EQ(q[2], (QuadTrace{367 + d, 40, 106, 10, 0, 406, 212, 10, 0, 0xFFFFFFFF}));
    EXPECT_EQ(q[3], (QuadTrace{320 + d, 18, 320, 96, 0, 96, 320, 96, 0, 0xFFFFFFFF}));
    EXPECT_EQ(q[4], (QuadTrace{0, 434 + e, 240, 48, 0, 192, 240, 48, 0, 0xFFFFFFFF}));
    // Without emptying the queue the second pass would find ten quads in the bucket.
    GrpResetQueue(nullptr);
  }
}

// In modes 0 and 4 the colour follows the shown level and the value is printed as digits. Modes 1,
// 2, 3 and 5 and the lock each have a fixed colour and a label picture instead. The lock case is
// in mode 0, so the lock overrides the level colour.
TEST_F(HudStateTest, CircuitLevelColourAndLabelByMode) {
  struct Case {
    int32_t mode, type, lock;
    float shown;
    uint32_t colour;
    int label_row;  // -1: the value is printed
  };
  const Case cases[] = {
      {0, 0, 0, 0.2f, 0xFFC80000, -1},  {0, 0, 0, 0.5f, 0xFFC8C800, -1}, {0, 0, 0, 0.9f, 0xFF00C800, -1},
      {4, 0, 0, 0.9f, 0xFF00C800, -1},  {0, 2, 0, 0.6f, 0xFFC8C800, -1}, {0, 8, 0, 0.8f, 0xFF00C800, -1},
      {0, 8, 0, 0.4f, 0xFFC80000, -1},  {1, 0, 0, 0.5f, 0xFF5A5AE6, 1},  {2, 0, 0, 0.5f, 0xFFFAA000, 0},
      {3, 0, 0, 0.5f, 0xFFB4B4B4, 2},   {5, 0, 0, 0.1f, 0xFF3296FF, 4},  {0, 0, 1, 0.5f, 0xFFBE64C8, 3},
  };
  for (const Case& c : cases) {
    HudSideState& h = HudSideStates[0];
    h.GaugeMode = c.mode;
    h.TypeIndex = c.type;
    h.LockActive = c.lock;
    h.CircuitShown = c.shown;
    h.CircuitValue = 12345;
    DrawHudCircuitGauge(0);
    const std::vector<QuadTrace> fill = BucketTrace(707);
    ASSERT_FALSE(fill.empty());
    // The width is cut to whole pixels: 192 × 0.2 = 38.4 gives 38. Mode 5 draws the full 192 even
    // though only 0.1 is shown.
    const int w = static_cast<int>(192 * (c.mode == 5 ? 1.0f : c.shown));
    // The fill is the last quad queued in its bucket. Its width appears in the texture part too,
    // so the picture is cut off rather than squeezed. Types 2 and 8 differ from the rest in the
    // value before the colour.
    EXPECT_EQ(fill.back(), (QuadTrace{135, 440, w, 32, 224, 374, w, 32, c.type == 2 || c.type == 8 ? 9 : 0, c.colour}))
        << c.mode << " " << c.type << " " << c.shown;
    const std::vector<QuadTrace> labels = BucketTrace(711);
    if (c.label_row < 0) {
      ASSERT_EQ(labels.size(), 6u);  // "1234.5%": three digits, point, digit, sign
      EXPECT_EQ(labels[0].x, 118);
    } else {
      ASSERT_EQ(labels.size(), 1u);
      // The label pictures lie under each other, 24 high, so row 3 starts at 72.
      EXPECT_EQ(labels[0], (QuadTrace{100, 450, 128, 24, 0, 24 * c.label_row, 128, 24, 2, 0xFFFFFFFF}));
    }
    GrpResetQueue(nullptr);
  }
}

TEST_F(HudStateTest, CircuitLabelBlinksEveryOtherThreeSimulatedFramesExceptUnderTheLock) {
  HudSideState& h = HudSideStates[1];
  h.GaugeMode = 1;
  h.CircuitShown = 0.5f;
  for (int lock : {0, 1}) {
    h.LockActive = lock;
    // Twelve frames cover two whole cycles: dark at 0 to 2, lit at 3 to 5, dark at 6 to 8, lit at
    // 9 to 11. The blink reads the simulated count, which stands still on frames that slow motion
    // skips.
    for (uint32_t frame = 0; frame < 12; ++frame) {
      SimulatedFrameCount = frame;
      DrawHudCircuitGauge(1);
      const auto* label = static_cast<const GrpDrawCommand*>(g_GrpQueue.heads[711].next);
      ASSERT_NE(label, nullptr);
      const bool lit = !lock && (frame / 3) % 2 == 1;
      // The mask drops the top byte and compares only the colour added to the label. The queue is
      // emptied after each frame, so the first command in the bucket is the one just drawn.
      EXPECT_EQ(label->v[0].specular & 0xFFFFFF, lit ? 0x808080u : 0u) << lock << " " << frame;
      GrpResetQueue(nullptr);
    }
  }
}

TEST_F(HudStateTest, CircuitFillGoesThroughTheGaugeTechniqueWhenItExists) {
  HudSideState& h = HudSideStates[1];
  h.CircuitShown = 0.5f;
  DrawHudCircuitGauge(1);
  // Reads the head of the bucket on every call, because the reset and the second drawing replace
  // the command.
  auto fill = [] { return static_cast<const GrpDrawCommand*>(g_GrpQueue.heads[707].next); };
  ASSERT_NE(fill(), nullptr);
  EXPECT_EQ(fill()->effect, 0);  // no effect files: drawn plainly
  EXPECT_EQ(BucketTrace(707).back(), (QuadTrace{533, 440, 96, 32, 320, 406, 96, 32, 0, 0xFFC8C800}));
  GrpResetQueue(nullptr);
  // From here the same drawing call must pick up an effect; the earlier pass showed that it does
  // without one when there is none.
  WithShaders();
  DrawHudCircuitGauge(1);
  ASSERT_NE(fill(), nullptr);
  EXPECT_NE(fill()->effect, 0);
  EXPECT_EQ(CurrentEffectIndex, 0);  // nothing queued later carries it
}

// A battle run with the real queue and one with nothing to draw into compute the same battle.
TEST(HudDrawStep, RealQueueAndNullSinkGiveTheSameBattle) {
  // A fixture object made by hand, so that one test can go through SetUp and TearDown twice.
  // TestBody is pure virtual in the base and has to be given a body, which stays empty.
  struct Run : fixture::BattleFixture {
    void TestBody() override {}
    uint64_t Play(bool draw) {
      SetUp();
      PlaceCharacters(2);
      BattleMaxVitality = 11400;
      GameMode = kGameModeTraining;
      TrainingSettings.LIFE = 1;
      TrainingSettings.MAGIC_CIRCUIT = 3;
      if (draw) {
        // EXPECT rather than ASSERT: a failed ASSERT returns without a value, which does not
        // compile in a function that returns a hash.
        EXPECT_EQ(InitD3DSystem(), 1);
        InitGrpManager();
        DeviceRequest r;
        r.width = 640;
        r.height = 480;
        EXPECT_EQ(CreateD3DDevice(r), 1);
      }
      for (int frame = 0; frame < 90; ++frame) {
        // Nine hits, at frames 0, 10 and so on to 80. The stun in the first 12 of every 30 frames
        // holds the life refill, and the other 18 let it work, so the run passes through both.
        if (frame % 10 == 0) Chara(1).life -= 700;
        Chara(1).hit_stun = frame % 30 < 12 ? 3 : 0;
        Chara(0).ornament_state = frame > 40;
        if (frame == 50) {
          // A heat with time left, so the mode clock keeps it to the end of the run.
          Chara(1).gauge_mode = 1;
          Chara(1).gauge_mode_timer = 550;
          Chara(1).mode_length = 550;
        }
        StepBattle();
        DrawBattleHud();
        if (draw) {
          // Empties the queue and the effect instances every frame, so they do not pile up over
          // the run.
          GrpExecuteQueue(nullptr);
          GrpResetQueue(nullptr);
          ClearEffectInstances();
        }
      }
      // Taken before TearDown, which puts the battle back to its start values and would make any
      // two runs equal.
      const uint64_t hash = HashBattleState();
      // These two checks make sure that the HUD really worked in both runs; two idle runs would
      // agree as well.
      EXPECT_NE(HudSideStates[1].LifeShown, 0.0f);
      EXPECT_EQ(HudHeatActive, 1);
      if (draw) {
        // Shut down in the reverse order of the set-up above.
        ShutdownGrpManager();
        ShutdownD3DSystem();
      }
      TearDown();
      return hash;
    }
  };
  Run run;
  const uint64_t null_sink = run.Play(false);
  const uint64_t real = run.Play(true);
  EXPECT_EQ(null_sink, real);
}

}  // namespace
