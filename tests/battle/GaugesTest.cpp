// The gauge rules: circuit gain and the MAX entry, the modes, the guard gauge and quality,
// the proration ratio, the two input windows and the chain penalty.
#include "battle/Gauges.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/BattleCamera.h"
#include "battle/BattleCommands.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/CharaStep.h"
#include "battle/CpuTestSupport.h"
#include "battle/EffectObjects.h"
#include "fixtures/VdxBuilder.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleSetup.h"
#include "battle/RoundFlow.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"
#include "battle/GaugeTestSupport.h"
#include "training/BattleMenuHooks.h"

namespace {

using Gauges = fixture::GaugeFixture;

// Each row runs one AddMagicCircuit call in a fresh battle. A gain that reaches the maximum of
// 30000 enters MAX for spark types 0 and 1, and leaves a full circuit in mode 0 for 2 and 8. Heat
// and unlimited take no gain.
TEST_F(Gauges, MagicCircuitGainAndMaxEntry) {
  struct Case {
    const char* name;
    int32_t spark_type;
    int32_t circuit;
    uint8_t mode;
    int16_t penalty;
    int32_t amount;
    int32_t scaled;
    float plus_val;
    int32_t want_circuit;
    uint8_t want_mode;
    int32_t want_notice;  // the first notice of team 0, -1 none
    // Worked out from the circuit before it is cut: 29900 + 500 = 30400 gives 600 × 30000 / 30400
    // = 592, while 29500 + 500 = 30000 gives the full 600.
    int16_t want_length;  // the MAX mode's length
  };
  // Examples: 500 × 1.5 = 750 takes 1000 to 1750; 3 × 0.5 = 1.5 is cut to 1; a penalty turns 505
  // into 50; -200 + 100 is still negative and becomes 0.
  const Case cases[] = {
      {"plain gain", 0, 1000, 0, 0, 500, 0, 1.0f, 1500, 0, -1, 0},
      {"scaled by the type", 0, 1000, 0, 0, 500, 1, 1.5f, 1750, 0, -1, 0},
      {"scaled amount is floored", 0, 0, 0, 0, 3, 1, 0.5f, 1, 0, -1, 0},
      {"penalty gives a tenth", 0, 0, 0, 5, 505, 0, 1.0f, 50, 0, -1, 0},
      {"loss stops at 0", 0, 100, 0, 0, -500, 0, 1.0f, 0, 0, -1, 0},
      {"negative circuit takes only gains", 0, -200, 0, 0, -500, 0, 1.0f, 0, 0, -1, 0},
      {"negative circuit clamped to 0", 0, -200, 0, 0, 100, 0, 1.0f, 0, 0, -1, 0},
      {"heat gains nothing", 0, 1000, 1, 0, 500, 0, 1.0f, 1000, 1, -1, 0},
      {"unlimited gains nothing", 0, 1000, 5, 0, 500, 0, 1.0f, 1000, 5, -1, 0},
      {"spark 1 keeps a third", 1, 29900, 0, 0, 500, 0, 1.0f, 10000, 2, 16, 592},
      {"spark 0 keeps max - 10000", 0, 29500, 0, 0, 500, 0, 1.0f, 20000, 2, 16, 600},
      {"spark 2 stays full", 2, 29900, 0, 0, 500, 0, 1.0f, 30000, 0, -1, 0},
      {"spark 8 stays full", 8, 29900, 0, 0, 500, 0, 1.0f, 30000, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Notices and modes of the row before must be gone, since the checks read the first notice
    // entry.
    fixture::ResetBattleStateToStart();
    PlaceCharacters(2);
    BattleTypeParam& t = NeutralType();
    t.SparkType = c.spark_type;
    t.MC_PlusVal = c.plus_val;
    BattleObject& o = Chara(0);
    o.magic_circuit = c.circuit;
    o.gauge_mode = c.mode;
    o.circuit_penalty = c.penalty;
    AddMagicCircuit(&o, c.amount, 0, c.scaled);
    EXPECT_EQ(o.magic_circuit, c.want_circuit);
    EXPECT_EQ(o.gauge_mode, c.want_mode);
    const NoticeEntry& n = NoticeLists[0].entries[0];
    // Phase 0 marks an unused entry, whose notice number has no meaning.
    EXPECT_EQ(n.phase != 0 ? static_cast<int32_t>(n.notice) : -1, c.want_notice);
    if (c.want_mode == kGaugeModeMax && c.mode == 0) {
      EXPECT_EQ(o.gauge_mode_timer, 600);
      EXPECT_EQ(o.mode_length, c.want_length);
      EXPECT_GE(o.mode_start_delay, 10);
    }
  }
}

TEST_F(Gauges, CircuitFlashRoundEndAndTheTeamsGainCounter) {
  NeutralType();
  BattleObject& o = Chara(0);
  // The third argument sets the flash: 2 gives 20 frames, 1 gives 10.
  AddMagicCircuit(&o, 300, 2, 0);
  EXPECT_EQ(o.gain_flash_time, 20);
  EXPECT_EQ(BattleTeams[0].stats[0].gauge_gain, 300u);
  AddMagicCircuit(&o, -100, 1, 0);
  EXPECT_EQ(o.gain_flash_time, 10);
  // Losses count too: 300 - 100 = 200.
  EXPECT_EQ(BattleTeams[0].stats[0].gauge_gain, 200u);
  RoundEndState = 1;
  AddMagicCircuit(&o, 300, 2, 0);
  // After the round end a gain changes nothing, so the circuit stays at 200.
  EXPECT_EQ(o.magic_circuit, 200);
}

// With a maximum of 0 a circuit of 0 is already "full", yet this must not start MAX, and the ratio
// must be 0 instead of a division by zero.
TEST_F(Gauges, ZeroMaximumMakesNoMaxEntryAndNoRatio) {
  BattleObject& o = Chara(0);  // an all-zero type record
  AddMagicCircuit(&o, 500, 0, 0);
  EXPECT_EQ(o.gauge_mode, 0);
  EXPECT_EQ(o.magic_circuit, 0);
  EXPECT_EQ(GaugeRatio(&o), 0.0f);
  EXPECT_EQ(NoticeLists[0].entries[0].phase, 0);
}

TEST_F(Gauges, HeatAtHalfCircuitDoublesTheModeLength) {
  NeutralType();
  BattleObject& o = Chara(0);
  o.magic_circuit = 15000;
  // Half a circuit buys half the time: 550 × 15000 / 30000 = 275.
  EXPECT_EQ(GaugeModeTime(&o, kGaugeModeHeat), 275);
  SetGaugeMode(&o, kGaugeModeHeat, 550, 0);
  EXPECT_EQ(o.gauge_mode, kGaugeModeHeat);
  // The length is scaled so that the mode's bar starts where the circuit stood: 550 / 0.5 = 1100.
  // GaugeRatio then reads 550 of 1100, again one half.
  EXPECT_EQ(o.mode_length, 1100);
  EXPECT_EQ(o.gauge_mode_timer, 550);
  EXPECT_FLOAT_EQ(GaugeRatio(&o), 0.5f);
  EXPECT_EQ(GaugeModeTime(&o, kGaugeModeHeat), 550);
}

TEST_F(Gauges, ModeLengthsAndAGiantSetupNeverRestsInMode0) {
  BattleTypeParam& t = NeutralType();
  EXPECT_EQ(GaugeModeLength(&Chara(0), kGaugeModeHeat), 550);
  EXPECT_EQ(GaugeModeLength(&Chara(0), kGaugeModeMax), 600);
  EXPECT_EQ(GaugeModeLength(&Chara(0), kGaugeModeCrimsonHeat), 500);
  t.SparkType = 1;
  // Spark type 1 has half as much again: 500 × 1.5 = 750.
  EXPECT_EQ(GaugeModeLength(&Chara(0), kGaugeModeCrimsonHeat), 750);
  // Size 160 is a giant setup. A change to mode 0 turns into unlimited, and the value 100 goes to
  // the circuit, not to a timer.
  g_PlayerSetup[0].size = 160;
  SetGaugeMode(&Chara(0), kGaugeModeNormal, 100, 0);
  EXPECT_EQ(Chara(0).gauge_mode, kGaugeModeUnlimited);
  EXPECT_EQ(Chara(0).magic_circuit, 100);
}

TEST_F(Gauges, ModeClockEndsHeatAndDrawsTheTickEffect) {
  NeutralType();
  BattleObject& o = Chara(0);
  o.magic_circuit = 30000;
  // The circuit is full, so the length equals the 120 given. The last argument holds the clock for
  // two steps.
  SetGaugeMode(&o, kGaugeModeHeat, 120, 2);
  const uint32_t draws = g_RandomStreams.draw_count;
  StepGaugeModeClock(&o);
  StepGaugeModeClock(&o);
  EXPECT_EQ(o.gauge_mode_timer, 120);  // the start delay holds the clock
  for (int i = 0; i < 120; ++i) StepGaugeModeClock(&o);
  EXPECT_EQ(o.gauge_mode, kGaugeModeNormal);
  // Frames 60 and 120 of the mode each drew one tick effect.
  EXPECT_EQ(g_RandomStreams.draw_count - draws, 2u);
}

TEST_F(Gauges, EnteringModesAndPayingCircuit) {
  NeutralType();
  BattleObject& o = Chara(0);
  // One below the 10000 that heat asks for. A cost of 0 can be paid all the same.
  o.magic_circuit = 9999;
  EXPECT_EQ(CanEnterMode(&o, kGaugeModeHeat), 0);
  EXPECT_EQ(CanPayCircuit(&o, 10000), 0);
  EXPECT_EQ(CanPayCircuit(&o, 0), 1);
  o.magic_circuit = 10000;
  EXPECT_EQ(CanEnterMode(&o, kGaugeModeHeat), 1);
  EXPECT_EQ(CanEnterMode(&o, kGaugeModeMax), 0);
  EXPECT_EQ(CanEnterMode(&o, kGaugeModeCrimsonHeat), 0);
  EXPECT_EQ(CanEnterMode(&o, kGaugeModeUnlimited), 0);
  // Crimson heat opens only out of MAX. The circuit still holds 10000, so the 30000 accepted below
  // is not measured against it.
  o.gauge_mode = kGaugeModeMax;
  EXPECT_EQ(CanEnterMode(&o, kGaugeModeCrimsonHeat), 1);
  EXPECT_EQ(CanPayCircuit(&o, 30000), 1);
  o.gauge_mode = 255;
  EXPECT_EQ(CanPayCircuit(&o, 1), 0);
  o.gauge_mode = kGaugeModeNormal;
  // Unlimited can't be entered in a normal match; this training setting allows it.
  GameMode = kGameModeTraining;
  TrainingSettings.MAGIC_CIRCUIT = 3;
  EXPECT_EQ(CanEnterMode(&o, kGaugeModeUnlimited), 1);
}

// Crimson heat holds the clock and MAX does not. Filter 1 passes over a character of type 1 while
// filter 0 counts it, and after the round end nothing holds the clock.
TEST_F(Gauges, HeatModesHoldTheRoundClock) {
  EXPECT_EQ(IsClockHeldByGauge(1), 0);
  Chara(1).gauge_mode = kGaugeModeMax;
  EXPECT_EQ(IsClockHeldByGauge(1), 0);
  Chara(1).gauge_mode = kGaugeModeCrimsonHeat;
  EXPECT_EQ(IsClockHeldByGauge(1), 1);
  Chara(1).type_index = 1;  // left out by filter 1
  EXPECT_EQ(IsClockHeldByGauge(1), 0);
  EXPECT_EQ(IsClockHeldByGauge(0), 1);
  RoundEndState = 1;
  EXPECT_EQ(IsClockHeldByGauge(0), 0);
}

TEST_F(Gauges, GuardGaugeBreaksAndRefillsInRecoverFrames) {
  BattleTypeParam& t = NeutralType();
  t.GG_MaxVal = 1000.0f;
  t.GG_RecoverVal = 50;
  t.GG_HealVal = 2.0f;
  t.GG_StopVal = 30;
  t.GuardVal_Ground = 1.0f;
  // A nonzero quality maximum with a quality of 0 leaves the damage factor at 1, so 200 stays 200.
  t.GQ_MaxVal = 100.0f;
  BattleObject& o = Chara(0);
  o.guard_state = kGuardNormal;
  o.guard_gauge = 300.0f;
  // Starts at a value the call doesn't write here, so the 0 below is seen to come from it.
  int32_t report = -1;
  EXPECT_EQ(ApplyGuardDamage(&o, 200, &report), 200);
  EXPECT_EQ(report, 0);
  EXPECT_EQ(o.guard_heal_delay, 30);
  EXPECT_EQ(o.guard_heal_speed, 2.0f);
  // Only 100 is left, yet the full 200 is returned. The gauge stops at 0 and the report turns to 1
  // for the break.
  EXPECT_EQ(ApplyGuardDamage(&o, 200, &report), 200);
  EXPECT_EQ(report, 1);
  EXPECT_EQ(o.guard_state, kGuardBroken);
  EXPECT_EQ(o.guard_gauge, 0.0f);
  EXPECT_EQ(ApplyGuardDamage(&o, 200, &report), 0);  // nothing while broken
  // GG_RecoverVal is 50: after 49 steps the guard is still broken, and the 50th refills the gauge
  // to its maximum at once.
  for (int i = 0; i < 49; ++i) StepGuardGauge(&o);
  EXPECT_EQ(o.guard_state, kGuardBroken);
  StepGuardGauge(&o);
  EXPECT_EQ(o.guard_state, kGuardNormal);
  EXPECT_EQ(o.guard_gauge, 1000.0f);
}

TEST_F(Gauges, GuardStateHelpers) {
  BattleTypeParam& t = NeutralType();
  t.GG_MaxVal = 700.0f;
  BattleObject& o = Chara(0);
  EXPECT_EQ(GuardGaugeMax(&o), 700.0f);
  CountGuardCorrection(&o);
  CountGuardCorrection(&o);
  EXPECT_EQ(o.guard_correction, 2);
  // Every field is given a nonzero value first, so the three calls are seen to clear them.
  o.guard_quality = 3.0f;
  o.guard_quality_stop = 5;
  o.guard_heal_delay = 9;
  o.ex_guard_state = kExGuardOpen;
  o.ex_guard_counter = 3;
  ResetGuardQuality(&o);
  ClearGuardHealDelay(&o);
  ClearExGuardWindow(&o);
  EXPECT_EQ(o.guard_quality, 0.0f);
  EXPECT_EQ(o.guard_quality_stop, 0);
  EXPECT_EQ(o.guard_heal_delay, 0);
  EXPECT_EQ(o.ex_guard_state, 0u);
  EXPECT_EQ(o.ex_guard_counter, 0u);
  BattleObject copy{};
  o.guard_gauge = 123.0f;
  CopyGuardState(&o, &copy);
  EXPECT_EQ(copy.guard_gauge, 123.0f);
  EXPECT_EQ(copy.guard_correction, 2);  // the correction count goes with it
}

TEST_F(Gauges, GuardDamageUsesQualityCorrectionAndStance) {
  BattleTypeParam& t = NeutralType();
  t.GG_MaxVal = 10000.0f;
  t.GuardVal_Ground = 0.5f;
  t.GG_CorrectVal = 0.8f;
  t.GQ_MaxVal = 2.0f;
  BattleObject& o = Chara(0);
  o.guard_state = kGuardNormal;
  o.guard_gauge = 10000.0f;
  o.guard_quality = 1.0f;
  o.guard_correction = 1;
  // (1 + 1) × 333 = 666, × 0.8 = 532 (truncated), × 0.5 = 266.
  EXPECT_EQ(ApplyGuardDamage(&o, 333, nullptr), 266);
  // A negative damage heals by (q / max + 1) × damage.
  EXPECT_EQ(ApplyGuardDamage(&o, -100, nullptr), -150);
}

// A type whose gauge maximum is 0 has no guard gauge: adding, stepping and the quality calls leave
// the 5.0 as it was, and the gauge never reports as low.
TEST_F(Gauges, ZeroRecordsLeaveTheGuardGaugeAlone) {
  BattleObject& o = Chara(0);
  o.guard_gauge = 5.0f;
  EXPECT_EQ(AddGuardGauge(&o, 10, 5), 0);
  StepGuardGauge(&o);
  AddGuardQuality(-1.0f, &o);
  StepGuardQuality(&o);
  EXPECT_EQ(o.guard_gauge, 5.0f);
  EXPECT_EQ(o.guard_state, kGuardRefilling);
  EXPECT_EQ(IsGuardGaugeLow(&o), 0);
}

TEST_F(Gauges, GuardQualityRecoversTowardZeroWithTheTrainingFloor) {
  BattleTypeParam& t = NeutralType();
  t.GQ_MaxVal = 100.0f;
  t.GQ_RecoverVal = 30.0f;
  t.GQ_StopVal = 2;
  BattleObject& o = Chara(0);
  o.guard_state = kGuardNormal;
  AddGuardQuality(80.0f, &o);
  // 80 + 80 = 160 is capped at the maximum of 100.
  AddGuardQuality(80.0f, &o);
  EXPECT_EQ(o.guard_quality, 100.0f);
  // GQ_StopVal holds the recovery for two steps; the third takes off 30 and leaves 70.
  StepGuardQuality(&o);
  StepGuardQuality(&o);
  EXPECT_EQ(o.guard_quality, 100.0f);
  StepGuardQuality(&o);
  EXPECT_EQ(o.guard_quality, 70.0f);
  GameMode = kGameModeTraining;
  TrainingSettings.GUARD_QUALITY = 2;
  // Five steps of 30 would pass zero, but this training setting keeps the quality at half of its
  // maximum, 50.
  for (int i = 0; i < 5; ++i) StepGuardQuality(&o);
  EXPECT_EQ(o.guard_quality, 50.0f);
}

TEST_F(Gauges, ProrationHoldsFourteenFramesThenRecovers) {
  BattleObject& o = Chara(0);
  BattleChara& c = BattleCharas[0];
  ReduceProrationRatio(&o, 0.5f);
  EXPECT_EQ(c.proration_ratio, 0.5f);
  for (int frame = 1; frame <= 14; ++frame) {
    RecoverProrationRatio(&o);
    EXPECT_EQ(c.proration_ratio, 0.5f) << "frame " << frame;
  }
  RecoverProrationRatio(&o);
  EXPECT_FLOAT_EQ(c.proration_ratio, 0.5f + 1.0f / 60.0f);
  // The argument is the share taken off, not the share kept. Keeping 0.9 eight times would leave
  // about 0.22, whereas the ratio falls to its floor of 0.05.
  for (int i = 0; i < 8; ++i) ReduceProrationRatio(&o, 0.9f);
  EXPECT_EQ(c.proration_ratio, 0.05f);
  c.proration_ratio = 0.999f;
  // Without a hold the next call recovers at once: 0.999 + 1/60 is above 1 and is capped there.
  c.proration_hold = 0;
  RecoverProrationRatio(&o);
  EXPECT_EQ(c.proration_ratio, 1.0f);
}

// One line per frame: the state and timer after the step.
std::string WindowTrace(const std::vector<int>& presses, const std::vector<int>& hits) {
  // A new window for each trace, so every trace starts idle.
  ReduceDamageWindow w;
  std::string trace;
  for (size_t i = 0; i < presses.size(); ++i) {
    // The hit is marked before the step, so a press in the same frame can extend the window. A
    // short hits list means no hit in the remaining frames.
    if (i < hits.size() && hits[i]) w.used = 1;
    StepReduceDamageWindow(&w, presses[i] != 0);
    trace += std::to_string(w.state) + ":" + std::to_string(w.timer) + " ";
  }
  return trace;
}

// Each entry is state:timer, with 2 open, 1 cooling down and 0 idle. In the last trace the hit and
// press in frame 3 set the timer back to 4. The hit in frame 5 has no press and closes to idle
// without a cool-down, so the press in frame 6 opens at once.
TEST_F(Gauges, ReduceDamageWindowTraces) {
  // Open for 5, then the cool-down of 6, back to idle.
  EXPECT_EQ(WindowTrace({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}),
            "2:5 2:4 2:3 2:2 2:1 1:6 1:5 1:4 1:3 1:2 1:1 0:0 ");
  // A press in the cool-down restarts it at 6; a press while open changes nothing.
  EXPECT_EQ(WindowTrace({1, 1, 0, 0, 0, 0, 0, 0, 1, 0}, {}), "2:5 2:4 2:3 2:2 2:1 1:6 1:5 1:4 1:6 1:5 ");
  // A reduced hit and a press keep it open for 4 more; without a press it closes to idle at once.
  EXPECT_EQ(WindowTrace({1, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 1}), "2:5 2:4 2:4 2:3 0:0 2:5 ");
}

TEST_F(Gauges, TrainingReduceDamageOverrides) {
  GameMode = kGameModeTraining;
  // Setting 1 keeps the window open at 4 without any press. Setting 2 picks open or cooling down
  // anew on each frame.
  TrainingSettings.REDUCE_DAMAGE = 1;
  EXPECT_EQ(WindowTrace({0, 0, 0}, {}), "2:4 2:4 2:4 ");
  TrainingSettings.REDUCE_DAMAGE = 2;
  const uint32_t draws = g_RandomStreams.draw_count;
  const std::string trace = WindowTrace({0, 0, 0, 0}, {});
  EXPECT_EQ(g_RandomStreams.draw_count - draws, 4u);  // one bit per frame
  // Both possible entries have a one-digit timer, so each takes four characters with its space.
  for (size_t i = 0; i < trace.size(); i += 4) {
    const std::string step = trace.substr(i, 3);
    EXPECT_TRUE(step == "2:4" || step == "1:6") << step;
  }
}

TEST_F(Gauges, ExGuardWindowTrace) {
  BattleTypeParam& t = NeutralType();
  t.IsExGuard = 1;
  BattleObject& o = Chara(0);
  std::string trace;
  // 4 is back and 5 is neutral. The single 4 in the twelfth frame falls in the lock after the
  // close (255) and has no effect; only the last one, after the window is armed again (1), opens
  // it.
  const int dirs[] = {5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4};
  for (int d : dirs) {
    o.raw_direction = static_cast<uint8_t>(d);
    StepExGuardInput(&o);
    // The star marks the frames in which IsExGuardActive agrees that the guard is open.
    trace += std::to_string(o.ex_guard_state) + (IsExGuardActive(&o) ? "*" : "") + " ";
  }
  // Back opens it; held 8 frames it closes; it only arms again 8 frames after its close,
  // with the direction off back.
  EXPECT_EQ(trace, "1 10* 10* 10* 10* 10* 10* 10* 10* 255 255 255 255 255 255 255 255 0 1 1 1 10* ");
}

TEST_F(Gauges, ChainPenaltyBandsHoldAndPercent) {
  BattleObject& o = Chara(0);
  o.frame_record = nullptr;  // not in a neutral frame
  const struct {
    int16_t penalty;
    int16_t after;
  } bands[] = {{9001, 8976}, {9000, 8968}, {1001, 941}, {1000, 930}, {50, 0}};
  for (const auto& b : bands) {
    o.reverse_beat_penalty = b.penalty;
    o.reverse_beat_hold = 0;
    StepChainPenalty(&o);
    EXPECT_EQ(o.reverse_beat_penalty, b.after) << b.penalty;
  }
  o.reverse_beat_penalty = 0;
  AddChainPenalty(&o, 4100, 60);
  EXPECT_EQ(o.reverse_beat_hold, 60);
  AddChainPenalty(&o, 9000, 8);
  // 4100 + 9000 = 13100 is capped at 10000, and the shorter hold of 8 does not replace the 60.
  EXPECT_EQ(o.reverse_beat_penalty, 10000);
  EXPECT_EQ(o.reverse_beat_hold, 60);
  StepChainPenalty(&o);
  EXPECT_EQ(o.reverse_beat_penalty, 10000);  // the hold counts down first
  o.reverse_beat_penalty = 5000;
  // 5000 is half of 10000, so 27.5 comes off and 72.5 is cut to 72.
  EXPECT_EQ(PenaltyPercent(&o), 72);  // 100 - 0.5 × 55
  // In the held state the full share comes off, 100 - 50 = 50, and neither a new penalty nor a
  // step changes the stored value.
  o.reverse_beat_hold = kPenaltyHeld;
  EXPECT_EQ(PenaltyPercent(&o), 50);
  AddChainPenalty(&o, 1000, 10);
  StepChainPenalty(&o);  // held, and the frame is not neutral
  EXPECT_EQ(o.reverse_beat_penalty, 5000);
  o.reverse_beat_penalty = 0;
  EXPECT_EQ(PenaltyPercent(&o), 100);
}

// The first step adds 10. The second fills the counter to 100, which raises the gain to 11, and
// the third adds 11 again, 32 in all.
TEST_F(Gauges, CircuitChargeGrowsAfterTheCounterFills) {
  NeutralType();
  MC_ChargeCntPlus = 50;
  MC_ChargePlus = 10;
  MC_ChargePlusMax = 11;
  BattleObject& o = Chara(0);
  StartCircuitCharge(&o);
  o.charge_active = 1;
  StepCircuitCharge(&o);  // counter 50
  StepCircuitCharge(&o);  // counter 100: 11
  StepCircuitCharge(&o);  // capped at 11
  EXPECT_EQ(o.magic_circuit, 10 + 11 + 11);
  // Being thrown ends the charge on the next step.
  o.thrown = 1;
  StepCircuitCharge(&o);
  EXPECT_EQ(o.charge_active, 0u);
}

// The patterns of the effects in use, in pool order.
std::vector<uint32_t> EffectPatterns() {
  std::vector<uint32_t> out;
  // Slots not in use may still hold an old object, so only those in use are read.
  for (const BattleEffect& e : BattleEffects)
    if (e.in_use) out.push_back(e.object.pattern);
  return out;
}

// Gauges whose common effect set holds the patterns of the gauge effects.
class GaugeEffects : public Gauges {
 protected:
  void SetUp() override {
    Gauges::SetUp();
    fixture::VdxBuilder b;
    // One frame for each pattern the tests expect: 101 and 301 for a mode start, 104 to 108 for
    // the tick, 130 for the charge and 196 for the heat start.
    for (uint32_t pattern : {101u, 104u, 105u, 106u, 107u, 108u, 130u, 196u, 301u}) b.Pattern(pattern).Frame(0, 10);
    UseCommonEffects(b);
  }
};

TEST_F(GaugeEffects, HeatAndMaxStartWithTheModeEffect) {
  struct Case {
    const char* what;
    int16_t type_index;
    uint32_t phase;
    uint8_t mode;
    std::vector<uint32_t> effects;
  } cases[] = {
      {"heat", 0, 255, kGaugeModeHeat, {101}},
      {"MAX", 0, 255, kGaugeModeMax, {101}},
      {"heat of a twin type", 2, 255, kGaugeModeHeat, {301}},
      {"type 8 is a twin type too", 8, 255, kGaugeModeMax, {301}},
      {"crimson heat has none of its own", 0, 255, kGaugeModeCrimsonHeat, {}},
      {"not before the battle phase runs", 0, 0, kGaugeModeHeat, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each row, so the list shows only what this SetGaugeMode call created.
    ClearEffectPool();
    NeutralType();
    BattleObject& o = Chara(0);
    o.type_index = c.type_index;
    o.mode_start_sound = 0;
    BattlePhase = c.phase;
    SetGaugeMode(&o, c.mode, 550, 0);
    EXPECT_EQ(EffectPatterns(), c.effects);
    // The start sound goes with the effect: where no effect appears, none is marked as played.
    EXPECT_EQ(o.mode_start_sound, c.effects.empty() ? 0 : 1);
  }
  ClearEffectPool();
  BattlePhase = 255;
  BattleObject& o = Chara(0);
  o.type_index = 0;
  o.gauge_mode = kGaugeModeNormal;
  // 29500 + 500 reaches 30000, so here MAX is entered through the circuit gain and not by a direct
  // mode change.
  o.magic_circuit = 29500;
  AddMagicCircuit(&o, 500, 0, 0);
  ASSERT_EQ(o.gauge_mode, kGaugeModeMax);
  EXPECT_EQ(EffectPatterns(), std::vector<uint32_t>{101}) << "the MAX entry of a full circuit";
  EXPECT_EQ(BattleEffects[0].object.object_flags & kObjectNeverStopped, kObjectNeverStopped);
}

TEST_F(GaugeEffects, TheModeTickSpawnsOneOfFiveEffectsEverySixtyFrames) {
  NeutralType();
  BattleObject& o = Chara(0);
  o.magic_circuit = 30000;
  SetGaugeMode(&o, kGaugeModeHeat, 550, 0);
  // Removes the mode start effect, so that only tick effects are counted.
  ClearEffectPool();
  // The next step reaches frame 59 and spawns nothing; the one after it reaches 60.
  o.frames_in_mode = 58;
  StepGaugeModeClock(&o);
  EXPECT_TRUE(EffectPatterns().empty());
  // Reads the coming draw ahead of the step that uses it. A draw of 7, for example, gives 104 + 7
  // % 5 = 106.
  const int32_t draw = tvos_test::PeekDraws(1)[0];
  StepGaugeModeClock(&o);
  EXPECT_EQ(EffectPatterns(), std::vector<uint32_t>{static_cast<uint32_t>(104 + draw % 5)});

  ClearEffectPool();
  // The next step would again be frame 60, so only the zoom pulse can keep the effect away.
  o.frames_in_mode = 59;
  BattleCamera.pulse.weight = 0.5f;  // a zoom pulse runs: no tick effect and no draw
  const uint32_t draws = g_RandomStreams.draw_count;
  StepGaugeModeClock(&o);
  EXPECT_TRUE(EffectPatterns().empty());
  EXPECT_EQ(g_RandomStreams.draw_count, draws);
  BattleCamera.pulse.weight = 0.0f;
}

TEST_F(GaugeEffects, ACircuitChargeStartsWithItsFollowingEffect) {
  BattleObject& o = Chara(0);
  StartCircuitCharge(&o);
  ASSERT_EQ(EffectPatterns(), std::vector<uint32_t>{130});
  const BattleObject& e = BattleEffects[0].object;
  EXPECT_EQ(e.effect_flags, kEffectDiesWhenParentHit | kEffectFollowsParent);
  EXPECT_EQ(e.parent, &o);
}

TEST_F(GaugeEffects, HeatStartsWhenTheCircuitAllowsIt) {
  NeutralType();
  BattleObject& o = Chara(0);
  // One below the cost: the refusal must leave the mode and the effect pool untouched.
  o.magic_circuit = 9999;
  EXPECT_EQ(TryStartHeat(&o), 0);
  EXPECT_EQ(o.gauge_mode, kGaugeModeNormal);
  EXPECT_TRUE(EffectPatterns().empty());

  o.magic_circuit = 15000;
  EXPECT_EQ(TryStartHeat(&o), 1);
  EXPECT_EQ(o.gauge_mode, kGaugeModeHeat);
  EXPECT_EQ(o.gauge_mode_timer, 275) << "half a circuit: half the heat time";
  // 275 / 0.5 = 550, so the bar starts at one half. The whole circuit is spent on the entry.
  EXPECT_EQ(o.mode_length, 550);
  EXPECT_EQ(o.magic_circuit, 0);
  EXPECT_EQ(NoticeLists[0].entries[0].notice, 5);
  EXPECT_EQ(o.flash_mode, 5);
  EXPECT_EQ(o.flash_timer, 30);
  EXPECT_EQ(ScreenShakeFrames, 16);
  EXPECT_EQ(EffectPatterns(), (std::vector<uint32_t>{101, 196}));
  // 64 pixels above the character at 128 units each; smaller y is higher up.
  EXPECT_EQ(BattleEffects[1].object.y, o.y - 64 * 128);
  EXPECT_EQ(TryStartHeat(&o), 0) << "not again while in heat";
}

// In mode 0 the value is kept as a circuit cost. In a timed mode a share of the length replaces
// it: of 1000, heat and MAX store 400 and crimson heat 190, or 400 with special word 10001. 0xFFFF
// passes through in modes 0 and 1, and unlimited stores 0.
TEST_F(Gauges, AStoredCostKeepsTheValueOrAShareOfTheMode) {
  struct Case {
    uint8_t mode;
    uint16_t special;
    int32_t value;
    int32_t want;
  } cases[] = {
      {kGaugeModeNormal, 0, 5000, 5000},    {kGaugeModeNormal, 0, 0xFFFF, 0xFFFF},
      {kGaugeModeHeat, 0, 5000, 400},       {kGaugeModeMax, 0, 5000, 400},
      {kGaugeModeCrimsonHeat, 0, 5000, 190}, {kGaugeModeCrimsonHeat, 10001, 5000, 400},
      {kGaugeModeHeat, 0, 0xFFFF, 0xFFFF},  {kGaugeModeUnlimited, 0, 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " value " << c.value);
    BattleObject& o = Chara(0);
    o.gauge_mode = c.mode;
    o.mode_length = 1000;
    o.special_word = c.special;
    StoreModeValue(&o, c.value);
    EXPECT_EQ(o.stored_mode_value, c.want);
    EXPECT_EQ(o.stored_mode, c.mode);
  }
}

// A stored cost is paid in the currency of the mode it was stored in, and only if the present mode
// fits. Circuit and time stop at 0. 0xFFFF ends the heat and leaves its timer at 500.
TEST_F(Gauges, PayingAStoredCost) {
  struct Case {
    const char* what;
    uint8_t stored_mode;
    int32_t value;
    uint8_t mode;
    int32_t circuit, timer;
    uint8_t want_mode;
    int32_t want_circuit, want_timer;
  } cases[] = {
      {"circuit", 0, 3000, 0, 10000, 0, 0, 7000, 0},
      {"circuit not below 0", 0, 3000, 0, 1000, 0, 0, 0, 0},
      {"a circuit cost while in heat pays nothing", 0, 3000, 1, 5000, 500, 1, 5000, 500},
      {"heat time", 1, 200, 1, 0, 500, 1, 0, 300},
      {"heat time not below 0", 1, 600, 1, 0, 500, 1, 0, 0},
      {"the whole heat", 1, 0xFFFF, 1, 0, 500, 0, 0, 500},
      {"crimson heat time", 3, 200, 3, 0, 500, 3, 0, 300},
      {"a MAX cost out of crimson heat", 2, 200, 3, 0, 500, 3, 0, 300},
      {"a MAX cost in MAX pays nothing", 2, 200, 2, 0, 500, 2, 0, 500},
      {"mode 5 pays nothing", 0, 3000, 5, 10000, 0, 5, 10000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BattleObject& o = Chara(0);
    o.stored_mode = c.stored_mode;
    o.stored_mode_value = c.value;
    o.gauge_mode = c.mode;
    o.magic_circuit = c.circuit;
    o.gauge_mode_timer = c.timer;
    // An empty stock is filled by the call even in the rows where nothing is paid, and the stored
    // value is cleared in each of them.
    o.stock_word = o.stock_spent = o.stock_reserve = 0;
    PayStoredModeValue(&o);
    EXPECT_EQ(o.gauge_mode, c.want_mode);
    EXPECT_EQ(o.magic_circuit, c.want_circuit);
    EXPECT_EQ(o.gauge_mode_timer, c.want_timer);
    EXPECT_EQ(o.stored_mode_value, 0);
    EXPECT_EQ(o.stock_word, 420);
    EXPECT_EQ(o.stock_reserve, 420);
    EXPECT_EQ(o.stock_spent, 110);
  }
  BattleObject& o = Chara(0);
  o.stored_mode = 0;
  o.stored_mode_value = 100;
  o.gauge_mode = 0;
  o.magic_circuit = 1000;
  // A stock that isn't 0 must not be filled again, though the cost is still paid: 1000 - 100 =
  // 900.
  o.stock_word = 3;
  o.stock_spent = 0;
  PayStoredModeValue(&o);
  EXPECT_EQ(o.stock_word, 3) << "a ready stock stays";
  o.stored_mode_value = 100;
  RoundEndState = 1;
  PayStoredModeValue(&o);
  // Still the 900 from the payment before.
  EXPECT_EQ(o.magic_circuit, 900);
  EXPECT_EQ(o.stored_mode_value, 100) << "nothing is paid after the round end";
}

TEST_F(Gauges, TheReduceDamageWindowStepsWithTheInputEvenWhileFrozen) {
  CommandSet set;
  // The step needs a command set. This one lives on the stack, so the pointer is cleared again at
  // the end of the test.
  BattleCharas[0].commands = &set;
  BattleObject& o = Chara(0);
  o.buttons = 0x1;
  GlobalStopFrames = 5;  // the character may not move: its step stops before the gauge steps
  StepCharacter(&o);
  EXPECT_EQ(BattleCharas[0].reduce_damage.state, kReduceOpen);
  EXPECT_EQ(BattleCharas[0].reduce_damage.timer, 5u);
  GlobalStopFrames = 0;
  o.buttons = 0;
  // Stepping the window here as well would run it down twice in a frame.
  CharaGaugeSteps(&o);
  EXPECT_EQ(BattleCharas[0].reduce_damage.timer, 5u) << "the gauge steps leave the window alone";
  BattleCharas[0].commands = nullptr;
}

}  // namespace

namespace {

// A battle whose type records are all zero (no "_Type.txt"): every gauge rule and the damage
// run for 600 frames without dividing by zero or converting a non-finite value.
TEST_F(Gauges, ZeroRecordBattleRunsSixHundredFrames) {
  GameMode = kGameModeTraining;
  // This setting draws the window state on each frame, so both states take part in the run.
  TrainingSettings.REDUCE_DAMAGE = 2;
  TrainingSettings.GUARD_QUALITY = 4;
  for (int frame = 0; frame < 600; ++frame) {
    Step(1);
    for (int slot = 0; slot < 2; ++slot) {
      BattleObject& o = Chara(slot);
      BattleObject& other = Chara(slot ^ 1);
      // Goes through the guard states 0, 1 and 2, so the guard damage meets each of them.
      o.guard_state = static_cast<uint32_t>(frame % 3);
      CharaGaugeSteps(&o);
      // A zero attack ratio (modes 1 to 3) takes the damage to 0 before the defence.
      const int32_t d = CalcDamage(&other, &o, 100 + frame, frame & 1);
      // The attacker is the other character. In mode 0 at least 1 point of damage is left; in the
      // other modes the zero ratio may leave 0.
      EXPECT_GE(d, other.gauge_mode == 0 ? 1 : 0);
      EXPECT_LE(d, 10);
      GainOnHit(frame, frame & 1, &o, &other);
      // With d from 0 to 10 this passes -5 to 5, so both the damage and the healing path run.
      ApplyGuardDamage(&o, d - 5, nullptr);
      AddGuardQuality(static_cast<float>(frame % 7) - 3.0f, &o);
      ReduceProrationRatio(&o, 0.1f);
      AddChainPenalty(&o, 150, 8);
      // Modes 0 to 3 in turn. Mode 0 writes the 550 to the circuit and the timed modes empty it,
      // which the next check relies on.
      SetGaugeMode(&o, frame % 4, 550, 0);
      EXPECT_EQ(o.magic_circuit, frame % 4 == 0 ? 550 : 0);
      // Even with 550 in the circuit the ratio stays 0, because the type's maximum is 0.
      EXPECT_EQ(GaugeRatio(&o), 0.0f);
    }
    StepBattleNotices();
  }
}

}  // namespace
