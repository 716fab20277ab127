// The phase machine frame by frame per mode, the round reset, fast-forward, and the round end's
// outcomes, scores and skips, driven like the battle frame drives them: the clocks, the phase
// step, the round end, then the particle pass that hosts the overlays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "Replay/ReplayRecorder.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleParticles.h"
#include "battle/BattleSetup.h"
#include "battle/BattleSound.h"
#include "battle/EffectObjects.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "fixtures/VdxBuilder.h"
#include "net/NetVSMode.h"
#include "scenes/GameMode.h"
#include "shell/SceneManager.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/SceneProcess.h"

namespace {

// A run of frames whose handler ran in `phase`, with the clock hold at the end of the last.
struct PhaseRun {
  uint32_t phase;
  int frames;
  uint8_t hold;
  // Compares all three fields, so a run with the right phase and length still fails a case when
  // its clock hold differs.
  bool operator==(const PhaseRun&) const = default;
};
// gtest prints the runs of a failed comparison through this operator. The hold is widened to int
// because a uint8_t would be written to the stream as a character.
std::ostream& operator<<(std::ostream& os, const PhaseRun& r) {
  return os << "{" << r.phase << " x" << r.frames << " hold " << int{r.hold} << "}";
}

// Starts each test from a versus match with two placed characters, both intros done and no network
// link. The table tests call SetUp and TearDown again for every case, on top of the calls gtest
// makes around the body, so both must stand being run twice in a row.
class RoundFlowTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    pads_ = CAppJoystick{};
    // The global points into the fixture object itself, so TearDown has to clear it before the
    // fixture is destroyed.
    AppJoystick = &pads_;
    NetVSMode = NetVSModeFlags{};
    PlaceCharacters(2);
    BattleMaxVitality = 11400;
    ReplayState.mode = kReplayModeOff;
    GameMode = kGameModeVersus;
    // With the intros done, phase 1 lasts a single frame. A case that is about the intro sets the
    // flag back to 0 after SetUp.
    for (int slot = 0; slot < 2; ++slot) Chara(slot).intro_done = 1;
  }

  void TearDown() override {
    AppJoystick = nullptr;
    NetVSMode = NetVSModeFlags{};
    BattleFixture::TearDown();
  }

  // The round-flow part of one battle frame.
  void Frame() {
    TickBattleTimers();
    StepBattlePhase();
    // The phase is read after the phase step, so a frame that has just left phase 0 already runs
    // the round end.
    if (BattlePhase != 0 && BattlePaused == 0) StepRoundEnd();
    StepAndDrawParticles();
  }

  // A round from phase 0, frame by frame, as runs of the phase whose handler ran.
  std::vector<PhaseRun> RunPhases(int frames, const std::function<void(int)>& before = nullptr) {
    // Phase 0 with a hold of 2 is the state a round begins in; the hold then falls to 1 with phase
    // 2, or to 0 with phase 5 in training.
    BattlePhase = 0;
    BattleClockHold = 2;
    std::vector<PhaseRun> runs;
    for (int f = 0; f < frames; ++f) {
      if (before) before(f);
      // Taken before the frame, because the handler may move on to the next phase within it. The
      // hold is read after the frame: in versus the third frame starts in phase 2 and ends with
      // hold 1, which gives {2, 1, 1}.
      const uint32_t phase = BattlePhase;
      Frame();
      if (!runs.empty() && runs.back().phase == phase) {
        ++runs.back().frames;
        // Overwritten on each frame of the run, so a hold that changes in the middle of a run
        // shows only its final value.
        runs.back().hold = BattleClockHold;
      } else {
        runs.push_back({phase, 1, BattleClockHold});
      }
    }
    return runs;
  }

  // A press as the system and the local key states show it (the exchanged battle states are
  // set by the network tests themselves).
  void PressAnyButton(int pad) {
    // Both bits make a fresh press; the held bit alone stands for a button that was already down.
    AppJoystick->system[pad].buttons[0] = kKeyHeld | kKeyPressed;
    AppJoystick->local_system[pad].buttons[0] = kKeyHeld | kKeyPressed;
  }
  // Hooks call this at the start of a frame and then press, which keeps a press to one frame. It
  // also clears the exchanged battle states, which PressAnyButton leaves alone.
  void ReleaseButtons() {
    for (int pad = 0; pad < kPadCount; ++pad) {
      for (uint8_t& b : AppJoystick->system[pad].buttons) b = 0;
      for (uint8_t& b : AppJoystick->local_system[pad].buttons) b = 0;
      for (uint8_t& b : AppJoystick->battle[pad].buttons) b = 0;
    }
  }

  CAppJoystick pads_;
};

// Each case plays a round from phase 0 and compares the whole list of runs, so an extra phase, a
// missing one or one that lasts a frame too long fails.
TEST_F(RoundFlowTest, PhaseSequencesByMode) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::function<void(int)> before;  // per frame
    // Has to equal the sum of the expected run lengths, or the last run comes out short or long.
    // The skipped intro needs 1 + 1 + 17 + 17 + 1 + 1 = 38.
    int frames;
    std::vector<PhaseRun> expected;
  };
  const std::vector<Case> cases = {
      {"versus", [] {}, nullptr, 4, {{0, 1, 2}, {1, 1, 2}, {2, 1, 1}, {255, 1, 1}}},
      {"skipped intro: each wipe phase draws its counter 0 to 16",
       [this] { Chara(0).intro_done = 0; },
       [this](int f) {
         ReleaseButtons();
         // Frame 1 is the one whose handler runs in phase 1. The press comes from pad 1 although
         // the unfinished intro is that of slot 0, so either pad can skip it.
         if (f == 1) PressAnyButton(1);
       },
       38,
       {{0, 1, 2}, {1, 1, 2}, {101, 17, 2}, {100, 17, 2}, {2, 1, 1}, {255, 1, 1}}},
      {"game link up: the intro sync",
       [] { NetVSMode.linkUp = 1; },
       [](int f) {
         // Frames 2, 3 and 4 run in phase 50. The bits of both sides arrive just before frame 4,
         // which therefore is the last frame of the sync and makes the run three frames long.
         if (f == 4) AppJoystick->NetExtraBitsIn[0] = AppJoystick->NetExtraBitsIn[1] = 0x101;
       },
       7,
       {{0, 1, 2}, {1, 1, 2}, {50, 3, 2}, {2, 1, 1}, {255, 1, 1}}},
      {"recorded", [] { ReplayState.mode = kReplayModeRecord; }, nullptr, 6,
       {{0, 1, 2}, {1, 1, 2}, {99, 1, 2}, {12, 1, 2}, {2, 1, 1}, {255, 1, 1}}},
      {"replayed", [] { ReplayState.mode = kReplayModePlayback; }, nullptr, 6,
       {{0, 1, 2}, {1, 1, 2}, {99, 1, 2}, {12, 1, 2}, {2, 1, 1}, {255, 1, 1}}},
      {"training: the fight starts at once", [] { GameMode = kGameModeTraining; }, nullptr, 4,
       {{0, 1, 2}, {1, 1, 2}, {5, 1, 0}, {255, 1, 0}}},
      {"arcade, a story script that cannot be started: the round starts", [] { GameMode = kGameModeArcade; },
       nullptr, 4, {{0, 1, 2}, {250, 1, 2}, {2, 1, 1}, {255, 1, 1}}},
      {"a later round skips the intros",
       [this] {
         // The intro flag is cleared as well, so phase 1 can end after one frame only because of
         // the round number and not because the intro counts as done.
         RoundIndex = 1;
         Chara(0).intro_done = 0;
       },
       nullptr, 4, {{0, 1, 2}, {1, 1, 2}, {2, 1, 1}, {255, 1, 1}}},
      {"the start factor holds the intro and the round call",
       [] { BattleStartFactor = 0.95f; },
       nullptr, 5, {{0, 1, 2}, {1, 2, 2}, {2, 1, 1}, {255, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.setup();
    std::vector<PhaseRun> runs = RunPhases(c.frames, c.before);
    EXPECT_EQ(runs, c.expected);
    // Has to come before TearDown, which sets AppJoystick to null; ReleaseButtons goes through
    // that pointer.
    ReleaseButtons();
    TearDown();
  }
}

TEST_F(RoundFlowTest, TheRoundCallTakesTheRoundNumberOrZeroForTheDecidingRound) {
  struct Case {
    uint32_t round_index;
    int32_t final_round;
    int32_t round_value;
  };
  // The call shows the index plus one, so 0 gives 1 and 8 gives 9. A marker of 255 overrides the
  // number: index 3 gives 0 instead of 4, and the deciding flag is set.
  for (const Case c : {Case{0, 0, 1}, Case{2, 0, 3}, Case{3, 255, 0}, Case{8, 0, 9}}) {
    SCOPED_TRACE(c.round_index);
    SetUp();
    RoundIndex = c.round_index;
    FinalRoundMarker = c.final_round;
    // Three frames run phases 0, 1 and 2, and the round call is made in phase 2.
    RunPhases(3);
    EXPECT_EQ(RoundCall.round_value, c.round_value);
    EXPECT_EQ(RoundCall.deciding, c.round_value == 0 ? 1u : 0u);
    TearDown();
  }
}

// No graphics and no device here: nothing is drawn, and the start word still releases the
// clock on the frame the reviewed timeline gives (224 after the round call's spawn).
TEST_F(RoundFlowTest, WithoutRenderTargetsTheRoundCallKeepsItsTiming) {
  // The hold that phase 2 leaves behind, which the start word must bring down to 0.
  BattleClockHold = 1;
  ParticleBlock b{};
  b[2] = 3;
  SpawnScreenEffect(b, 256, 0);
  int frame = 0;
  // The limit of 400 ends the loop if the clock is never released; the check below then sees 399
  // and fails.
  for (; frame < 400 && BattleClockHold != 0; ++frame) StepAndDrawParticles();
  // The loop counts once more after the frame that releases the clock, so a release on frame 224
  // leaves the counter at 225.
  EXPECT_EQ(frame - 1, 224);
}

// Leaves an effect, a particle, a character sound and a pattern behind, then runs the one frame in
// which the wipe turns round and checks that all of them were reset in it.
TEST_F(RoundFlowTest, ARoundResetClearsThePoolsAndCharacterSoundsInItsFrame) {
  Chara(0).intro_done = 0;
  Chara(0).pattern = 3;
  BattleEffects[5].in_use = 1;
  BattleParticles[7].InUse = 1;
  BattleParticles[7].Kind = 6;
  // A life far longer than the single frame run here, so the particle cannot go out by running
  // down on its own.
  BattleParticles[7].Life = 1000;
  BattleParticles[7].LifeTotal = 1000;
  RequestBattleSe(kCharaSeFirstSlot + 3);
  StepBattleSeModel();
  // Checks the setup before the reset is tested: the slot plays if its sound lasts more than one
  // frame, and a slot with no such length is expected to be silent.
  ASSERT_EQ(IsBattleSePlaying(kCharaSeFirstSlot + 3), GetSeSlotLengthFrames(kCharaSeFirstSlot + 3) > 1 ? 1 : 0);
  StartSkipWipe();
  // 16 is the last value the wipe counter takes in phase 101, so the next frame does the reset and
  // enters phase 100 without the 16 frames before it.
  WipeCounter = 16;
  Frame();
  EXPECT_EQ(BattlePhase, 100u);
  EXPECT_EQ(BattleEffects[5].in_use, 0);
  EXPECT_EQ(BattleParticles[7].InUse, 0);
  EXPECT_EQ(BattleSeState.started[kCharaSeFirstSlot + 3], 0);
  EXPECT_EQ(Chara(0).pattern_request_priority, 30003) << "mode 1 takes the character back to pattern 0";
}

TEST_F(RoundFlowTest, FastForwardOnlyOnAFreshPressWithNothingPending) {
  struct Case {
    const char* name;
    uint8_t button;
    uint32_t pending;
    uint32_t mode;
    uint8_t hold;
    uint32_t expected;
  };
  const Case cases[] = {
      {"fresh press", kKeyHeld | kKeyPressed, 0, kGameModeCpuVersusCpu, 0, kFastForwardRun},
      {"held only", kKeyHeld, 0, kGameModeCpuVersusCpu, 0, 0},
      {"one running", kKeyHeld | kKeyPressed, 3, kGameModeCpuVersusCpu, 0, 3},
      {"a player's match", kKeyHeld | kKeyPressed, 0, kGameModeVersus, 0, 0},
      {"before the fight music", kKeyHeld | kKeyPressed, 0, kGameModeCpuVersusCpu, 2, 0},
  };
  // SetUp is not repeated here; every case writes the mode, the hold, the pending count and the
  // button itself, so nothing carries over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameMode = c.mode;
    BattleClockHold = c.hold;
    // A run in progress is neither restarted nor extended by another press: a pending 3 stays 3.
    FastForwardFrames = c.pending;
    AppJoystick->system[LocalPlayerSide].buttons[kButtonDecide] = c.button;
    CheckFastForward();
    EXPECT_EQ(FastForwardFrames, c.expected);
  }
  // The counter is global and would otherwise be carried into later tests if a case left a run
  // pending.
  FastForwardFrames = 0;
}

// Going up, the factor passes 0.05 and 0.10, and the third step would reach 0.15 but stops at
// 0.12. Going down it passes 0.07 and 0.02 and stops at 0. The end values are compared exactly
// because the factor has to land on its target, not near it.
TEST_F(RoundFlowTest, TheHudFactorMovesByAStepAndStopsAtItsTarget) {
  HudSlide = 0.0f;
  HudSlideTarget = 0.12f;
  StepHudFactor();
  EXPECT_FLOAT_EQ(HudSlide, 0.05f);
  StepHudFactor();
  StepHudFactor();
  EXPECT_EQ(HudSlide, 0.12f);
  HudSlideTarget = 0.0f;
  StepHudFactor();
  StepHudFactor();
  StepHudFactor();
  EXPECT_EQ(HudSlide, 0.0f);
}

TEST_F(RoundFlowTest, TheRoundTimerStandsWhileAnythingHoldsTheClock) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    int32_t expected;
  };
  const Case cases[] = {
      {"runs", [] {}, 99},
      {"round call", [] { BattleClockHold = 1; }, 100},
      {"stop", [] { GlobalStopFrames = 3; }, 100},
      {"a countdown ran", [] { BattleTimerRan = 1; }, 100},
      {"round over", [] { RoundEndState = 199; }, 100},
      {"no time limit", [] { g_BattleRules.timer_speed = 0; }, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Set after SetUp and before the case's own change; one tick then gives 99 if the clock runs
    // and leaves 100 if it is held.
    RoundTimer = 100;
    c.setup();
    TickRoundTimer();
    EXPECT_EQ(RoundTimer, c.expected);
    TearDown();
  }
}

// ---- the round end ----

struct OutcomeCase {
  const char* name;
  // Takes the base fixture because RoundEndTest is declared only further down. The callbacks cast
  // down to it, which holds as long as the table is run from a RoundEndTest.
  std::function<void(RoundFlowTest&)> setup;
  std::vector<uint32_t> path;  // the round-end states in order
  uint8_t winner;
  // Totals after the round, including wins the setup had already given.
  std::array<int32_t, 2> wins;
  // The match result code, where 255 means that another round follows.
  uint32_t result;
  // The end-of-battle code. RunRoundEnd stops when it turns nonzero, so an expected value of 0
  // would only describe a run that never came to a decision.
  uint8_t decision;
  std::function<void(RoundFlowTest&)> press = nullptr;  // per frame, before it
  std::function<void(RoundFlowTest&)> check = nullptr;
};

// Adds setups for round results and a loop that plays the round end out. The helpers are public
// because the callbacks of the case table reach them through a RoundEndTest reference, which
// protected access would not allow even from within a test body.
class RoundEndTest : public RoundFlowTest {
 protected:
  void SetUp() override {
    RoundFlowTest::SetUp();
    SceneInitRequest = 0;
    UseHandFrames(2, 1);
    // With two wins needed, a first knockout leaves the match open, and one from match point ends
    // it.
    for (SideWinRecord& r : SideWinRecords) r.rounds_needed = 2;
  }
  void TearDown() override {
    SceneInitRequest = 0;
    RoundFlowTest::TearDown();
  }

 public:
  void KnockOut(int slot) { Chara(slot).ko_value = 1; }
  // Sets the win count and the flag together, as they belong together: one win with two needed
  // means the next win decides.
  void AtMatchPoint(int side) {
    SideWinRecords[static_cast<size_t>(side)].rounds_won = 1;
    SideWinRecords[static_cast<size_t>(side)].match_point = 1;
  }
  using RoundFlowTest::Chara;
  void Press(int pad) { PressAnyButton(pad); }
  CAppJoystick& Pads() { return pads_; }

  // Frames until the battle scene gets a decision; the states visited, in order.
  std::vector<uint32_t> RunRoundEnd(const std::function<void(RoundFlowTest&)>& press, int frames = 1200) {
    std::vector<uint32_t> path;
    for (int f = 0; f < frames && EndOfBattleCode == 0; ++f) {
      // Noted before the frame runs, so a path starts with 0, the round not yet over. A state that
      // is entered and left within one frame does not appear, nor does one entered in the frame
      // that makes the decision.
      if (path.empty() || path.back() != RoundEndState) path.push_back(RoundEndState);
      ReleaseButtons();
      if (press) press(*this);
      Frame();
    }
    return path;
  }
};

TEST_F(RoundEndTest, OutcomesGiveTheirWinnerMarksAndResult) {
  const std::vector<uint32_t> ko_path = {0, 199, 2, 4, 250, 251, 252, 253, 255};
  // The same way through the round end as a plain knockout, with state 200 added when the match is
  // over.
  const std::vector<uint32_t> decided_path = {0, 199, 2, 4, 250, 251, 252, 253, 255, 200};
  const std::vector<OutcomeCase> cases = {
      {"KO", [](RoundFlowTest& t) { static_cast<RoundEndTest&>(t).KnockOut(1); }, ko_path, 0, {1, 0}, 255, 255},
      {"KO at match point ends the match",
       [](RoundFlowTest& t) {
         auto& e = static_cast<RoundEndTest&>(t);
         e.KnockOut(1);
         e.AtMatchPoint(0);
       },
       decided_path, 0, {2, 0}, 1, 1},
      {"double KO: a mark to each side", [](RoundFlowTest& t) {
         auto& e = static_cast<RoundEndTest&>(t);
         e.KnockOut(0);
         e.KnockOut(1);
       },
       ko_path, kNoRoundWinner, {1, 1}, 255, 255},
      {"double KO at match point: the next round decides",
       [](RoundFlowTest& t) {
         // Both sides already hold one win and still hold one afterwards: this draw adds no win,
         // while a double knockout from 0-0 gives one to each side. Otherwise both would reach the
         // two wins needed at once.
         auto& e = static_cast<RoundEndTest&>(t);
         e.KnockOut(0);
         e.KnockOut(1);
         e.AtMatchPoint(0);
         e.AtMatchPoint(1);
       },
       ko_path, kNoRoundWinner, {1, 1}, 255, 255,
       nullptr, [](RoundFlowTest&) { EXPECT_EQ(FinalRoundMarker, 255) << "1 at the result, 255 for the next round"; }},
      {"time up with equal life is a draw",
       [](RoundFlowTest&) { RoundTimer = 0; },
       {0, 199, 250, 99, 110, 120, 251, 252, 253, 255}, kNoRoundWinner, {1, 1}, 255, 255,
       nullptr, [](RoundFlowTest&) { EXPECT_EQ(KoOverlay.message_code, 2); }},
      {"time up: the side with more life wins",
       [](RoundFlowTest& t) {
         // A timer at 0 is enough to end the round. Side 1 is then cut to 5000 so that the lives
         // differ; left equal, the same setup is the draw of the case before.
         RoundTimer = 0;
         static_cast<RoundEndTest&>(t).Chara(1).life = 5000;
       },
       {0, 199, 250, 99, 100, 101, 105, 120, 251, 252, 253, 255}, 0, {1, 0}, 255, 255,
       nullptr, [](RoundFlowTest&) {
         EXPECT_EQ(KoOverlay.message_code, 0);
         EXPECT_EQ(RoundKoKind, 2u);
         EXPECT_EQ(SideWinRecords[0].marks[0], 2) << "the time-up kind, settled";
       }},
      {"a draw in the deciding round of a versus match",
       [](RoundFlowTest& t) {
         auto& e = static_cast<RoundEndTest&>(t);
         e.KnockOut(0);
         e.KnockOut(1);
         FinalRoundMarker = 255;
       },
       decided_path, kNoRoundWinner, {1, 1}, 2, 2},
      {"a draw in the deciding round of arcade: the player side loses",
       [](RoundFlowTest& t) {
         // The draw still gives each side its win, so the expected wins are 1-1 although side 1 is
         // named the winner and the match ends with result 1, not the 2 of a versus draw.
         auto& e = static_cast<RoundEndTest&>(t);
         e.KnockOut(0);
         e.KnockOut(1);
         FinalRoundMarker = 255;
         GameMode = kGameModeArcade;
       },
       decided_path, 1, {1, 1}, 1, 1,
       nullptr, [](RoundFlowTest&) { EXPECT_EQ(MatchLoserFlag, 1); }},
      {"a winner without a pose pattern is marked as not posing",
       [](RoundFlowTest& t) { static_cast<RoundEndTest&>(t).KnockOut(1); }, ko_path, 0, {1, 0}, 255, 255,
       nullptr, [](RoundFlowTest& t) {
         EXPECT_NE(static_cast<RoundEndTest&>(t).Chara(0).ko_flags & 0x10, 0);
       }},
      {"the skip button jumps past the winner panel",
       [](RoundFlowTest& t) { static_cast<RoundEndTest&>(t).KnockOut(1); }, {0, 199, 2, 4, 250, 251, 252, 253, 255}, 0,
       {1, 0}, 255, 255,
       [](RoundFlowTest& t) {
         // State 4 leads to 250 with or without the press, so the path looks like that of a plain
         // knockout. Only the skip flag and the HUD target checked below tell the two apart.
         if (RoundEndState == 4) static_cast<RoundEndTest&>(t).Press(0);
       },
       [](RoundFlowTest&) {
         EXPECT_EQ(RoundEndSkip, 1u);
         EXPECT_NE(HudSlideTarget, 1.0f) << "no winner panel after a skip";
       }},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.setup(*this);
    // Cleared first, so a 1 after the run can only have been set during it.
    FrameCaptureRequest = 0;
    EXPECT_EQ(RunRoundEnd(c.press), c.path);
    // The next round starts with the one-shot post-effect pass.
    EXPECT_EQ(FrameCaptureRequest, c.result == 255 ? 1u : 0u);
    EXPECT_EQ(RoundWinner, c.winner);
    EXPECT_EQ(SideWinRecords[0].rounds_won, c.wins[0]);
    EXPECT_EQ(SideWinRecords[1].rounds_won, c.wins[1]);
    for (const SideWinRecord& r : SideWinRecords) {
      // Values from kWinMarkFlying upward are marks still on their way, so each mark has to be
      // below it by now.
      for (int32_t mark : r.marks) EXPECT_LT(mark, kWinMarkFlying) << "every mark settled by the match decision";
    }
    EXPECT_EQ(MatchResultCode, c.result);
    EXPECT_EQ(EndOfBattleCode, c.decision);
    if (c.check) c.check(*this);
    TearDown();
  }
}

// In network versus the skip reads the exchanged battle key states: a press on one peer's
// own pad alone would let that peer leave the pose handshake early.
TEST_F(RoundEndTest, TheNetworkSkipReadsTheExchangedKeys) {
  struct Case {
    const char* name;
    bool local_press;
    bool exchanged_press;
    uint32_t state_after;
  };
  for (const Case c : {Case{"a local press alone waits for the handshake", true, false, 50},
                       Case{"the exchanged press skips on both peers", false, true, 250}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The link flags have to be set before the round end runs, since they send state 4 on to the
    // handshake in state 50 where a local match goes to 250.
    NetVSMode = NetVSModeFlags{1, 1, 1};
    KnockOut(1);
    // Plays up to the first frame of state 4 without running it. The limit ends a round end that
    // never gets there, and the assertion after it reports that.
    for (int f = 0; f < 600 && RoundEndState != 4; ++f) Frame();
    ASSERT_EQ(RoundEndState, 4u);
    ReleaseButtons();
    if (c.local_press) Pads().local_system[0].buttons[0] = kKeyHeld | kKeyPressed;
    // Pad 1 belongs to the losing side here; a press from either pad counts once it is in the
    // exchanged states.
    if (c.exchanged_press) Pads().battle[1].buttons[0] = kKeyHeld | kKeyPressed;
    Frame();
    EXPECT_EQ(RoundEndState, c.state_after);
    TearDown();
  }
}

TEST_F(RoundEndTest, AnArcadeWinScoresTheRound) {
  GameMode = kGameModeArcade;
  KnockOut(1);
  Chara(0).life = BattleMaxVitality;
  // The count reaches 3000 with that frame, which the time bonus table turns into 250.
  FightFrameCount = 2999;  // the KO's own frame still counts
  BattleTeams[0].max_hits = 4;
  SideProgress[0].route_position = 4;
  // Stops on entering state 251, where the score has been added up and the winner panel is still
  // called for.
  for (int f = 0; f < 600 && RoundEndState != 251; ++f) Frame();
  EXPECT_EQ(ArcadeScore.life_bonus, 600u);
  EXPECT_EQ(ArcadeScore.perfect_bonus, 250u);
  EXPECT_EQ(ArcadeScore.time_bonus, 250u);
  EXPECT_EQ(ArcadeScore.combo_bonus, 201u);
  // 600 for life + 250 for the perfect + 250 for time + 201 for a combo of 4 hits.
  EXPECT_EQ(ArcadeScore.total, 1301u);
  EXPECT_EQ(WinnerPanel.code, 0x10u);
  EXPECT_EQ(WinnerPanel.total, 1301u);
  EXPECT_EQ(HudSlideTarget, 1.0f);
}

// The bonus does not rise evenly with the hits: one hit gives 666, two give 100, and counts of 0
// or less give nothing.
TEST(RoundScore, ComboBonusRows) {
  const struct {
    int32_t hits;
    uint32_t bonus;
  } rows[] = {{-3, 0}, {0, 0}, {1, 666}, {2, 100}, {3, 200}, {4, 201}, {89, 769}, {90, 891}, {9999, 9999}};
  for (const auto& r : rows) EXPECT_EQ(ComboBonus(r.hits), r.bonus) << r.hits;
}

// The bonus falls faster than in a straight line, to 250 rather than 500 at 3000 frames. From 6000
// frames on it has to stay at 1, up to the largest count, where an unsigned 6000 - frames would
// wrap round to a huge value.
TEST(RoundScore, TimeBonusRowsAndTheLongRoundClamp) {
  const struct {
    uint32_t frames;
    uint32_t bonus;
  } rows[] = {{0, 1000}, {3000, 250}, {5999, 1}, {6000, 1}, {12000, 1}, {0xFFFFFFFFu, 1}};
  for (const auto& r : rows) EXPECT_EQ(ComputeTimeBonus(r.frames), r.bonus) << r.frames;
}

// Every sequence of round results (either side wins, or a draw) under the real result
// bookkeeping: with wins needed at most 3 no match lasts past 2 x wins needed rounds, so
// the round number (next round mod 9) never wraps.
TEST_F(RoundFlowTest, NoMatchOutlastsTwiceTheWinsNeeded) {
  // A copy of the bookkeeping between two rounds. The search needs one because the functions under
  // test work on globals.
  struct Match {
    std::array<SideWinRecord, 2> sides;
    int32_t final_round;
  };
  // A std::function so that the lambda can call itself by name. It tries the three results of a
  // round, follows each one to the end of the match and returns the greatest number of rounds
  // found.
  std::function<int(const Match&, int)> longest = [&](const Match& m, int rounds) {
    int most = rounds;
    for (uint8_t winner : {uint8_t{0}, uint8_t{1}, kNoRoundWinner}) {
      // Put back for every result, because the branch tried before has left its own later rounds
      // in the globals.
      SideWinRecords = m.sides;
      // The marker is 1 at the result that calls for a deciding round and 255 once that round is
      // played; this does the step that the round change does in a real match.
      FinalRoundMarker = m.final_round == 1 ? 255 : m.final_round;
      for (SideWinRecord& r : SideWinRecords) r.match_point = r.rounds_won + 1 >= r.rounds_needed ? 1 : 0;
      RoundWinner = winner;
      RoundKoKind = 0;
      // Asked before the result is recorded, since recording changes the win counts and the marker
      // the answer depends on.
      const bool ends = DecidesMatch(winner) != 0;
      RecordRoundResult();
      // Keeps the search finite if some sequence never ends. Such a match returns 12, more than
      // the 6 allowed for three wins, so the test fails instead of running on.
      if (ends || rounds + 1 >= 12) {
        most = std::max(most, rounds + 1);
        continue;
      }
      most = std::max(most, longest(Match{SideWinRecords, FinalRoundMarker}, rounds + 1));
    }
    return most;
  };
  for (int32_t wins = 1; wins <= 3; ++wins) {
    SCOPED_TRACE(wins);
    Match start{};
    for (SideWinRecord& r : start.sides) r.rounds_needed = wins;
    const int rounds = longest(start, 0);
    EXPECT_LE(rounds, 2 * wins);
    // Three wins allow at most 6 rounds, which stays clear of the wrap at 9.
    EXPECT_LT(rounds, 9);
  }
  ClearParticlePool();
}

}  // namespace
