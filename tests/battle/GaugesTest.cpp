// The gauge rules: circuit gain and the MAX entry, the modes, the guard gauge and quality,
// the proration ratio, the two input windows and the chain penalty.
#include "battle/Gauges.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/BattleHits.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleSetup.h"
#include "battle/RoundFlow.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"
#include "battle/GaugeTestSupport.h"
#include "training/BattleMenuHooks.h"

namespace {

using Gauges = fixture::GaugeFixture;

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
    int16_t want_length;  // the MAX mode's length
  };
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
  AddMagicCircuit(&o, 300, 2, 0);
  EXPECT_EQ(o.gain_flash_time, 20);
  EXPECT_EQ(BattleTeams[0].stats[0].gauge_gain, 300u);
  AddMagicCircuit(&o, -100, 1, 0);
  EXPECT_EQ(o.gain_flash_time, 10);
  EXPECT_EQ(BattleTeams[0].stats[0].gauge_gain, 200u);
  RoundEndState = 1;
  AddMagicCircuit(&o, 300, 2, 0);
  EXPECT_EQ(o.magic_circuit, 200);
}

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
  EXPECT_EQ(GaugeModeTime(&o, kGaugeModeHeat), 275);
  SetGaugeMode(&o, kGaugeModeHeat, 550, 0);
  EXPECT_EQ(o.gauge_mode, kGaugeModeHeat);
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
  EXPECT_EQ(GaugeModeLength(&Chara(0), kGaugeModeCrimsonHeat), 750);
  g_PlayerSetup[0].size = 160;
  SetGaugeMode(&Chara(0), kGaugeModeNormal, 100, 0);
  EXPECT_EQ(Chara(0).gauge_mode, kGaugeModeUnlimited);
  EXPECT_EQ(Chara(0).magic_circuit, 100);
}

TEST_F(Gauges, ModeClockEndsHeatAndDrawsTheTickEffect) {
  NeutralType();
  BattleObject& o = Chara(0);
  o.magic_circuit = 30000;
  SetGaugeMode(&o, kGaugeModeHeat, 120, 2);
  const uint32_t draws = g_RandomStreams.draw_count;
  GaugeModeTick(&o);
  GaugeModeTick(&o);
  EXPECT_EQ(o.gauge_mode_timer, 120);  // the start delay holds the clock
  for (int i = 0; i < 120; ++i) GaugeModeTick(&o);
  EXPECT_EQ(o.gauge_mode, kGaugeModeNormal);
  // Frames 60 and 120 of the mode each drew one tick effect.
  EXPECT_EQ(g_RandomStreams.draw_count - draws, 2u);
}

TEST_F(Gauges, GuardGaugeBreaksAndRefillsInRecoverFrames) {
  BattleTypeParam& t = NeutralType();
  t.GG_MaxVal = 1000.0f;
  t.GG_RecoverVal = 50;
  t.GG_HealVal = 2.0f;
  t.GG_StopVal = 30;
  t.GuardVal_Ground = 1.0f;
  t.GQ_MaxVal = 100.0f;
  BattleObject& o = Chara(0);
  o.guard_state = kGuardNormal;
  o.guard_gauge = 300.0f;
  int32_t report = -1;
  EXPECT_EQ(ApplyGuardDamage(&o, 200, &report), 200);
  EXPECT_EQ(report, 0);
  EXPECT_EQ(o.guard_heal_delay, 30);
  EXPECT_EQ(o.guard_heal_speed, 2.0f);
  EXPECT_EQ(ApplyGuardDamage(&o, 200, &report), 200);
  EXPECT_EQ(report, 1);
  EXPECT_EQ(o.guard_state, kGuardBroken);
  EXPECT_EQ(o.guard_gauge, 0.0f);
  EXPECT_EQ(ApplyGuardDamage(&o, 200, &report), 0);  // nothing while broken
  for (int i = 0; i < 49; ++i) StepGuardGauge(&o);
  EXPECT_EQ(o.guard_state, kGuardBroken);
  StepGuardGauge(&o);
  EXPECT_EQ(o.guard_state, kGuardNormal);
  EXPECT_EQ(o.guard_gauge, 1000.0f);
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
  AddGuardQuality(80.0f, &o);
  EXPECT_EQ(o.guard_quality, 100.0f);
  StepGuardQuality(&o);
  StepGuardQuality(&o);
  EXPECT_EQ(o.guard_quality, 100.0f);
  StepGuardQuality(&o);
  EXPECT_EQ(o.guard_quality, 70.0f);
  GameMode = kGameModeTraining;
  TrainingSettings.GUARD_QUALITY = 2;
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
  for (int i = 0; i < 8; ++i) ReduceProrationRatio(&o, 0.9f);
  EXPECT_EQ(c.proration_ratio, 0.05f);
  c.proration_ratio = 0.999f;
  c.proration_hold = 0;
  RecoverProrationRatio(&o);
  EXPECT_EQ(c.proration_ratio, 1.0f);
}

// One line per frame: the state and timer after the step.
std::string WindowTrace(const std::vector<int>& presses, const std::vector<int>& hits) {
  ReduceDamageWindow w;
  std::string trace;
  for (size_t i = 0; i < presses.size(); ++i) {
    if (i < hits.size() && hits[i]) w.used = 1;
    StepReduceDamageWindow(&w, presses[i] != 0);
    trace += std::to_string(w.state) + ":" + std::to_string(w.timer) + " ";
  }
  return trace;
}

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
  TrainingSettings.REDUCE_DAMAGE = 1;
  EXPECT_EQ(WindowTrace({0, 0, 0}, {}), "2:4 2:4 2:4 ");
  TrainingSettings.REDUCE_DAMAGE = 2;
  const uint32_t draws = g_RandomStreams.draw_count;
  const std::string trace = WindowTrace({0, 0, 0, 0}, {});
  EXPECT_EQ(g_RandomStreams.draw_count - draws, 4u);  // one bit per frame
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
  const int dirs[] = {5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4};
  for (int d : dirs) {
    o.raw_direction = static_cast<uint8_t>(d);
    StepExGuardInput(&o);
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
    DecayChainPenalty(&o);
    EXPECT_EQ(o.reverse_beat_penalty, b.after) << b.penalty;
  }
  o.reverse_beat_penalty = 0;
  AddChainPenalty(&o, 4100, 60);
  EXPECT_EQ(o.reverse_beat_hold, 60);
  AddChainPenalty(&o, 9000, 8);
  EXPECT_EQ(o.reverse_beat_penalty, 10000);
  EXPECT_EQ(o.reverse_beat_hold, 60);
  DecayChainPenalty(&o);
  EXPECT_EQ(o.reverse_beat_penalty, 10000);  // the hold counts down first
  o.reverse_beat_penalty = 5000;
  EXPECT_EQ(PenaltyPercent(&o), 72);  // 100 - 0.5 × 55
  o.reverse_beat_hold = kPenaltyHeld;
  EXPECT_EQ(PenaltyPercent(&o), 50);
  AddChainPenalty(&o, 1000, 10);
  DecayChainPenalty(&o);  // held, and the frame is not neutral
  EXPECT_EQ(o.reverse_beat_penalty, 5000);
  o.reverse_beat_penalty = 0;
  EXPECT_EQ(PenaltyPercent(&o), 100);
}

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
  o.thrown = 1;
  StepCircuitCharge(&o);
  EXPECT_EQ(o.charge_active, 0u);
}

}  // namespace

namespace {

// A battle whose type records are all zero (no "_Type.txt"): every gauge rule and the damage
// run for 600 frames without dividing by zero or converting a non-finite value.
TEST_F(Gauges, ZeroRecordBattleRunsSixHundredFrames) {
  GameMode = kGameModeTraining;
  TrainingSettings.REDUCE_DAMAGE = 2;
  TrainingSettings.GUARD_QUALITY = 4;
  for (int frame = 0; frame < 600; ++frame) {
    Step(1);
    for (int slot = 0; slot < 2; ++slot) {
      BattleObject& o = Chara(slot);
      BattleObject& other = Chara(slot ^ 1);
      o.guard_state = static_cast<uint32_t>(frame % 3);
      CharaGaugeSteps(&o);
      // A zero attack ratio (modes 1 to 3) takes the damage to 0 before the defence.
      const int32_t d = CalcDamage(&other, &o, 100 + frame, frame & 1);
      EXPECT_GE(d, other.gauge_mode == 0 ? 1 : 0);
      EXPECT_LE(d, 10);
      GainOnHit(frame, frame & 1, &o, &other);
      ApplyGuardDamage(&o, d - 5, nullptr);
      AddGuardQuality(static_cast<float>(frame % 7) - 3.0f, &o);
      ReduceProrationRatio(&o, 0.1f);
      AddChainPenalty(&o, 150, 8);
      SetGaugeMode(&o, frame % 4, 550, 0);
      EXPECT_EQ(o.magic_circuit, frame % 4 == 0 ? 550 : 0);
      EXPECT_EQ(GaugeRatio(&o), 0.0f);
    }
    StepBattleNotices();
  }
}

}  // namespace
