// The battle frame: which steps of StepBattle run behind which gates, and the clocks.
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleStage.h"
#include "battle/BattleState.h"
#include "battle/EffectObjects.h"
#include "battle/RoundFlow.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"

namespace {

// RecordStep is a plain function with no captures, so the set and the action reach it through
// these two pointers. They point at locals of RunOneFrame and are valid only while it runs.
std::set<int>* StepsRun = nullptr;
std::function<void(int)>* StepAction = nullptr;

// The step is recorded before the action runs, so a step that closes its own gate still counts as
// run. An empty action is skipped, because calling an empty std::function throws. The set shows
// neither the order of steps nor repeats.
void RecordStep(int step) {
  StepsRun->insert(step);
  if (StepAction && *StepAction) (*StepAction)(step);
}

// The expected sets below are this one minus the gated steps, so a step added to StepBattle has to
// be added here too.
const std::set<int> kAllSteps{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

// Works on its own copy, so kAllSteps stays whole; a number that is not in the set is ignored.
std::set<int> Without(std::set<int> steps, std::initializer_list<int> gone) {
  for (int s : gone) steps.erase(s);
  return steps;
}

class BattleFrameTest : public fixture::BattleFixture {
 protected:
  // Runs one StepBattle and returns the numbers of the steps that reported. The observer is
  // removed before the pointers are cleared, since RecordStep writes through StepsRun without a
  // null check.
  std::set<int> RunOneFrame(std::function<void(int)> action = {}) {
    std::set<int> steps;
    StepsRun = &steps;
    StepAction = &action;
    SetBattleStepObserver(RecordStep);
    StepBattle();
    SetBattleStepObserver(nullptr);
    StepsRun = nullptr;
    StepAction = nullptr;
    return steps;
  }
};

struct GateCase {
  const char* name;
  // Runs after the reset and PlaceCharacters, so it overrides the values they leave.
  std::function<void()> setup;
  std::set<int> expected;
};

TEST_F(BattleFrameTest, StepsRunBehindTheirGates) {
  // Steps 3, 5 and 7 come before the clocks of step 9, while 11, 13 and 14 come after them. A case
  // can therefore lose one group and keep the other. A stop of 5 is still 4 after the tick, so
  // step 13 stays held.
  const GateCase cases[] = {
      {"normal", [] {}, kAllSteps},
      {"paused", [] { BattlePaused = 1; }, Without(kAllSteps, {3, 5, 7, 11, 13, 14})},
      // Round end and control (11) and the effect update (14) go on through a stop.
      {"global stop", [] { GlobalStopFrames = 5; }, Without(kAllSteps, {3, 5, 7, 13})},
      // The phase step (10) leaves phase 0 in this frame, which opens the later steps.
      {"phase 0", [] { BattlePhase = 0; }, Without(kAllSteps, {2, 5, 7})},
      // The clock hold keeps the frame count where it is for the whole frame.
      {"slow motion, frame 0",
       [] {
         // 0 is a multiple of 3, so the slow motion gate is open, and the hold keeps it open past
         // step 9. Counts 1 and 2 close it for the whole frame, and 3 opens it again.
         SlowMotionFrames = 10;
         BattleFrameCount = 0;
         BattleClockHold = 1;
       },
       kAllSteps},
      {"slow motion, frame 1",
       [] {
         SlowMotionFrames = 10;
         BattleFrameCount = 1;
         BattleClockHold = 1;
       },
       Without(kAllSteps, {3, 5, 7, 11, 13, 14})},
      {"slow motion, frame 2",
       [] {
         SlowMotionFrames = 10;
         BattleFrameCount = 2;
         BattleClockHold = 1;
       },
       Without(kAllSteps, {3, 5, 7, 11, 13, 14})},
      {"slow motion, frame 3",
       [] {
         SlowMotionFrames = 10;
         BattleFrameCount = 3;
         BattleClockHold = 1;
       },
       kAllSteps},
      // The clocks of step 9 move the count from 2 to 3: the later gated steps open.
      {"slow motion, the clock opens the gate",
       [] {
         SlowMotionFrames = 10;
         BattleFrameCount = 2;
       },
       Without(kAllSteps, {3, 5, 7})},
      // ... and from 3 to 4: they close.
      {"slow motion, the clock closes the gate",
       [] {
         SlowMotionFrames = 10;
         BattleFrameCount = 3;
       },
       Without(kAllSteps, {11, 13, 14})},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ResetBattleStateToStart();
    PlaceCharacters();
    c.setup();
    EXPECT_EQ(RunOneFrame(), c.expected);
    // Whichever gates were closed, the flag must be down again when StepBattle returns.
    EXPECT_EQ(BattleSimulating, 0);
  }
}

// Each case changes one global in mid-frame. Steps already passed keep their result, and later
// ones must read the new value, so a gate worked out once at the start of the frame would fail
// here.
TEST_F(BattleFrameTest, AStepSeesGatesChangedEarlierInTheFrame) {
  struct Case {
    const char* name;
    int at_step;
    // Listed before setup but run after it: setup goes first, then change when at_step reports.
    std::function<void()> change;
    std::function<void()> setup;
    std::set<int> expected;
  };
  // In the last case the tick of step 9 takes the pending 3 and counts it to 2. Steps 3, 5 and 7
  // have run by then, so only step 13 is lost.
  const Case cases[] = {
      // The phase machine starts the fight: round end, control, movement and update follow.
      {"phase step opens B", 10, [] { BattlePhase = 1; }, [] { BattlePhase = 0; },
       Without(kAllSteps, {2, 5, 7})},
      // The pause button pauses the battle at once.
      {"pause button closes P", 2, [] { BattlePaused = 1; }, [] {},
       Without(kAllSteps, {3, 5, 7, 11, 13, 14})},
      // A stop taken by the clocks holds movement but not the round end.
      {"clock starts a stop", 9, [] { PendingStopFrames = 3; }, [] {},
       Without(kAllSteps, {13})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ResetBattleStateToStart();
    PlaceCharacters();
    c.setup();
    // The lambda holds its own copies of the step number and the change.
    int at = c.at_step;
    auto change = c.change;
    // The observer runs just before the step, so a clock change goes in before the tick.
    EXPECT_EQ(RunOneFrame([at, change](int step) {
                if (step == at) change();
              }),
              c.expected);
  }
}

// Without slow motion no frame is skipped. With it, a frame runs only when its count is a multiple
// of 3: 4 leaves 1 and is skipped, while 6 runs even with a single slow frame left.
TEST_F(BattleFrameTest, SlowMotionSkipsTwoFramesOfThree) {
  struct Case {
    uint16_t slow;
    uint32_t frame;
    bool skipped;
  };
  const Case cases[] = {{0, 1, false}, {0, 2, false}, {5, 0, false}, {5, 1, true},
                        {5, 2, true},  {5, 3, false}, {5, 4, true},  {1, 6, false}};
  for (const Case& c : cases) {
    SlowMotionFrames = c.slow;
    BattleFrameCount = c.frame;
    EXPECT_EQ(IsSlowFrameSkipped(), c.skipped) << c.slow << " " << c.frame;
  }
}

// Every value set here is one a running tick would alter, so a clock that ignores the pause
// changes the hash. The gate flag starts at 0 because an unpaused tick would set it to 1.
TEST_F(BattleFrameTest, PausedClocksChangeNothing) {
  PlaceCharacters();
  BattlePaused = 1;
  PendingStopFrames = 7;
  PendingSlowMotionFrames = 4;
  TimeStopFrames = 3;
  PlayerTimerBlocks[1].countdown[40] = 9;
  SlowMotionGateOpen = 0;
  const uint64_t before = HashBattleState();
  TickBattleTimers();
  EXPECT_EQ(HashBattleState(), before);
  EXPECT_EQ(PendingStopFrames, 7u);
}

// The order inside the tick matters: the pending 5 is moved over first and then counted, which
// leaves 4. The hit stop request is cleared in the same tick.
TEST_F(BattleFrameTest, PendingStopBecomesTheStopAndStartsCounting) {
  PendingStopFrames = 5;
  HitStopRequestWord = 1;
  TickBattleTimers();
  EXPECT_EQ(PendingStopFrames, 0u);
  EXPECT_EQ(GlobalStopFrames, 4u);  // taken, then counted down in the same tick
  EXPECT_EQ(HitStopRequestWord, 0u);
  EXPECT_EQ(BattleTimerRan, 1u);
}

TEST_F(BattleFrameTest, TimerBlocksCountDownAndCountTheirFrames) {
  // Words 0, 31 and 63 cover both ends of the block and the last word of the half that a time stop
  // holds.
  PlayerTimerBlock& b = PlayerTimerBlocks[2];
  b.countdown[0] = 2;
  b.countdown[31] = 1;
  b.countdown[63] = 3;
  b.stop_countdown = 2;
  b.stop_companion = 1;
  TickBattleTimers();
  EXPECT_EQ(b.countdown[0], 1u);
  EXPECT_EQ(b.elapsed[0], 1u);
  EXPECT_EQ(b.countdown[31], 0u);
  EXPECT_EQ(b.countdown[63], 2u);
  EXPECT_EQ(b.elapsed[63], 1u);
  EXPECT_EQ(b.stop_countdown, 1u);
  EXPECT_EQ(b.stop_companion, 0u);
  TickBattleTimers();
  EXPECT_EQ(b.countdown[31], 0u);
  EXPECT_EQ(b.elapsed[31], 1u);  // a finished countdown counts no more frames
  EXPECT_EQ(b.stop_countdown, 0u);
  EXPECT_EQ(b.stop_companion, 0u);
  // Still 1 after two ticks: a flag, not a count.
  EXPECT_EQ(BattleTimerRan, 1u);
}

// The global stop counts itself down from 3 to 2 but freezes the slot's own stop at 5, so the two
// run one after the other.
TEST_F(BattleFrameTest, TheStopHoldsTheSlotStopCountdowns) {
  GlobalStopFrames = 3;
  PlayerTimerBlocks[0].stop_countdown = 5;
  PlayerTimerBlocks[0].countdown[5] = 4;
  TickBattleTimers();
  EXPECT_EQ(GlobalStopFrames, 2u);
  EXPECT_EQ(PlayerTimerBlocks[0].stop_countdown, 5u);
  EXPECT_EQ(PlayerTimerBlocks[0].countdown[5], 3u);  // the countdown words still run
}

TEST_F(BattleFrameTest, TimeStopHaltsTheFirstHalfAndSlowMotion) {
  struct Case {
    uint8_t time_stop;
    uint8_t time_stop_after;
    // Words 0 to 31 are the half the time stop holds; word 32 is the first that runs on.
    uint32_t word0_after, word31_after, word32_after;
    uint16_t slow_after;
  };
  // The two holds look at different moments. With a time stop of 1, words 0 and 31 stay at 5
  // because the stop was on when the tick began, yet slow motion drops to 9 because the stop has
  // reached 0 by its turn.
  const Case cases[] = {
      {0, 0, 4, 4, 4, 9},
      {2, 1, 5, 5, 4, 10},  // still stopped after its own countdown
      {1, 0, 5, 5, 4, 9},   // the stop ends in this tick: slow motion counts again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.time_stop));
    fixture::ResetBattleStateToStart();
    TimeStopFrames = c.time_stop;
    SlowMotionFrames = 10;
    PlayerTimerBlock& b = PlayerTimerBlocks[3];
    b.countdown[0] = 5;
    b.countdown[31] = 5;
    b.countdown[32] = 5;
    TickBattleTimers();
    EXPECT_EQ(TimeStopFrames, c.time_stop_after);
    EXPECT_EQ(b.countdown[0], c.word0_after);
    EXPECT_EQ(b.countdown[31], c.word31_after);
    EXPECT_EQ(b.countdown[32], c.word32_after);
    EXPECT_EQ(SlowMotionFrames, c.slow_after);
  }
}

// The running 4 is counted first and then replaced by 6. Taking the pending value first would
// leave 5, which is what the global stop does.
TEST_F(BattleFrameTest, PendingSlowMotionIsTakenAfterTheCountdown) {
  SlowMotionFrames = 4;
  PendingSlowMotionFrames = 6;
  TickBattleTimers();
  EXPECT_EQ(SlowMotionFrames, 6);
  EXPECT_EQ(PendingSlowMotionFrames, 0);
}

TEST_F(BattleFrameTest, FightClocksRunOnlyInTheFight) {
  struct Case {
    const char* name;
    uint8_t hold;
    uint8_t round_end;
    uint16_t slow;
    uint32_t frame;
    // Each case starts from zeroed counters, so the fight and simulated results are 0 or 1. That
    // lets one number also serve for the play time and for the gate flag.
    uint32_t frame_after, fight_after, simulated_after;
  };
  // The gate is judged on the count after it has moved: 10 becomes 11 and is skipped, 11 becomes
  // 12 and runs. The hold freezes the frame and fight counts but not the simulated one.
  const Case cases[] = {
      {"fight", 0, 0, 0, 10, 11, 1, 1},
      {"clock hold", 1, 0, 0, 10, 10, 0, 1},
      {"round decided", 0, 1, 0, 10, 11, 0, 1},
      {"slow motion skip", 0, 0, 5, 10, 11, 0, 0},  // frame 11 is not a multiple of 3
      {"slow motion open", 0, 0, 5, 11, 12, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ResetBattleStateToStart();
    // Play time is credited to the local side only, so side 0 must stay at 0.
    LocalPlayerSide = 1;
    BattleClockHold = c.hold;
    RoundEndState = c.round_end;
    SlowMotionFrames = c.slow;
    BattleFrameCount = c.frame;
    TickBattleTimers();
    EXPECT_EQ(BattleFrameCount, c.frame_after);
    EXPECT_EQ(FightFrameCount, c.fight_after);
    EXPECT_EQ(MatchFightFrameCount, c.fight_after);
    EXPECT_EQ(static_cast<uint32_t>(SideProgress[1].progress[kProgressPlayTime]), c.fight_after);
    EXPECT_EQ(SideProgress[0].progress[kProgressPlayTime], 0);
    EXPECT_EQ(SimulatedFrameCount, c.simulated_after);
    EXPECT_EQ(SlowMotionGateOpen, c.simulated_after);
  }
}

// Two ticks on counters that start at 1 show that they stop at 0 and do not wrap; the shake goes
// from 3 to 1.
TEST_F(BattleFrameTest, SmallCountersCountDownToZero) {
  SparkCount = 1;
  StageEffectCounter = 2;
  RoundEndWait = 1;
  ScreenShakeFrames = 3;
  TickBattleTimers();
  TickBattleTimers();
  EXPECT_EQ(SparkCount, 0);
  EXPECT_EQ(StageEffectCounter, 0u);
  EXPECT_EQ(RoundEndWait, 0);
  EXPECT_EQ(ScreenShakeFrames, 1);
  ScreenShakeFrames = -2;  // a negative shake is left alone
  TickBattleTimers();
  EXPECT_EQ(ScreenShakeFrames, -2);
}

}  // namespace
