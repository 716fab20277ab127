// The frame engine: pattern switches, frame ends and loops, pattern requests and the EF
// dispatcher, on builder-made hit-judgement data.
#include <vector>

#include <gtest/gtest.h>

#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/FrameControl.h"
#include "battle/RoundFlow.h"
#include "fixtures/VdxBuilder.h"

namespace {

// Drives the frame engine by hand on character 0, using pattern tables built with VdxBuilder.
// Start writes a pattern and runs SetPattern, which prepares the frame and marks its effect list
// pending, then EnterFrame, which runs that list; Tick then advances one frame at a time. Tests
// that need the whole battle loop call Step instead. RoundEndCounter and air_move_counter serve as
// probes: items in the lists raise them, so their values show how often a list ran.
constexpr uint32_t kSys = 6;  // the system effect type
// Each run of this item adds 1 to RoundEndCounter, which makes it a plain run counter for effect
// lists.
constexpr uint32_t kRoundEndCount = 253;
// This item adds its first parameter to air_move_counter, so different parameters show which items
// ran.
constexpr uint32_t kAirCount = 102;

class FrameControlTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    PlaceCharacters(2);
  }
  BattleObject& O() { return Chara(0); }
  // Sets the pattern and enters its first frame, as the request handling does.
  void Start(uint32_t pattern) {
    // The pattern is written directly, not through RequestPattern, so no priority can refuse it.
    O().pattern = pattern;
    O().frame = 0;
    SetPattern(&O());
    EnterFrame(&O());
  }
  // One stepped frame: the tick, then the frame end.
  void Tick() {
    // The tick is counted before the frame end is checked, so a frame of length 1 ends on the
    // first Tick.
    ++O().ticks;
    AdvanceFrame(&O());
  }
};

TEST_F(FrameControlTest, PatternRequestsFollowPriorityAndTheSamePatternRule) {
  struct Case {
    const char* what;
    uint32_t current;
    int16_t pending;  // -1: no request pending
    uint32_t pattern;
    int16_t priority;
    int allow_same;
    int stored;
  } cases[] = {
      {"the playing pattern with allow-same 0, even higher", 5, -1, 5, 30000, 0, 0},
      {"the playing pattern with allow-same 1 and higher", 5, 10, 5, 11, 1, 1},
      {"the playing pattern with allow-same 1 but equal", 5, 10, 5, 10, 1, 0},
      {"another pattern over an empty request at priority 0", 5, -1, 7, 0, 0, 1},
      {"another pattern at a lower priority", 5, 300, 7, 299, 0, 0},
      {"a negative priority never beats an empty request", 5, -1, 7, -2, 0, 0},
      {"priorities compare as signed 16-bit numbers", 5, 1, 7, 30001, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    O().pattern = c.current;
    // Pattern 9 differs from both 5 and 7, so a stored request can't be mistaken for the pending
    // one. An empty request goes with priority -1, which is why priority 0 beats it and -2 does
    // not.
    O().pattern_request = c.pending < 0 ? kNoRequest : 9;
    O().pattern_request_priority = c.pending;
    // Starts at 1 because storing a request clears it; a refused request must leave the 1 in
    // place.
    O().request_consumed = 1;
    EXPECT_EQ(RequestPattern(&O(), c.pattern, c.priority, c.allow_same), c.stored);
    if (c.stored) {
      EXPECT_EQ(O().pattern_request, c.pattern);
      EXPECT_EQ(O().pattern_request_priority, c.priority);
      EXPECT_EQ(O().request_consumed, 0);
    } else {
      EXPECT_EQ(O().request_consumed, 1);
    }
  }
}

// The loop count includes the first pass: frames 1 and 2 play three times, then the exit target 3
// is taken instead of the jump to 1.
TEST_F(FrameControlTest, ALoopOfThreeWithTheExitFlagPlaysThreeTimesAndLeaves) {
  fixture::VdxBuilder b;
  b.Pattern(0).Frame(1, 1);
  b.Pattern(5).Frame(50, 1).End(1);
  b.Last().loop_count = 3;
  b.Frame(51, 1).End(1);
  b.Frame(52, 1).End(2, 2).Jump(1);
  b.Last().loop_exit_target = 3;
  b.Frame(53, 4).End(0);
  UseCharaData(0, b);
  Start(5);
  std::vector<uint32_t> frames{O().frame};
  // Frames 0 to 2 last one tick each, so seven ticks make seven moves and end on frame 3, which
  // lasts four.
  for (int i = 0; i < 7; ++i) {
    Tick();
    frames.push_back(O().frame);
  }
  EXPECT_EQ(frames, (std::vector<uint32_t>{0, 1, 2, 1, 2, 1, 2, 3}));
  EXPECT_EQ(O().next_image, 1) << "the last frame's end leads to pattern 0, frame 0";
}

TEST_F(FrameControlTest, TheEndOfAPatternHoldsItsLastFrameAndRequestsTheJumpTarget) {
  fixture::VdxBuilder b;
  b.Pattern(0).Frame(1, 1);
  // The jump counts from the playing pattern here: 40 + 2 = 42.
  b.Pattern(40).Frame(40, 3).End(0, 4).Jump(2);
  b.Pattern(42).Frame(42, 1);
  UseCharaData(0, b);
  Start(40);
  EXPECT_EQ(O().next_image, 42) << "a character's end leads to frame 0 of the target pattern";
  O().pattern_request_priority = 7;
  for (int i = 0; i < 2; ++i) Tick();
  EXPECT_EQ(O().pattern_ended, 0);
  // The first of these ticks reaches length 3; the other two must neither raise ticks past 3 nor
  // leave the frame.
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(O().pattern, 40u);
  EXPECT_EQ(O().frame, 0u);
  EXPECT_EQ(O().ticks, 3u);
  EXPECT_EQ(O().pattern_ended, 1);
  EXPECT_EQ(O().pattern_request, 42);
  EXPECT_EQ(O().pattern_request_priority, 7) << "the request's priority is left as it was";
}

TEST_F(FrameControlTest, SetPatternClearsTheRequestsFallsBackAndDoesNotEnter) {
  fixture::VdxBuilder b;
  b.Pattern(0).Frame(1, 1).Effect(kSys, kRoundEndCount);
  b.Pattern(3).Frame(30, 1).Effect(kSys, kRoundEndCount);
  UseCharaData(0, b);
  struct Case {
    uint32_t pattern, frame;
    int check;
    uint32_t played_pattern;
  } cases[] = {{3, 0, 0, 3}, {3, 1, -2, 0}, {999, 0, -1, 0}, {2, 0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern * 100 + c.frame);
    O().pattern = c.pattern;
    O().frame = c.frame;
    EXPECT_EQ(CheckPatternFrame(&O()), c.check);
    // Requests are filled with live values first, so the checks prove that SetPattern clears them.
    O().pattern_request = 12;
    O().pattern_request_priority = 300;
    O().frame_request = 1;
    O().frame_request_priority = 5;
    RoundEndCounter = 0;
    SetPattern(&O());
    EXPECT_EQ(O().pattern, c.played_pattern);
    EXPECT_EQ(O().frame, 0u);
    EXPECT_EQ(O().pattern_request, kNoRequest);
    EXPECT_EQ(O().pattern_request_priority, -1);
    EXPECT_EQ(O().frame_request, kNoRequest);
    EXPECT_EQ(O().frame_request_priority, -1);
    EXPECT_EQ(O().effects_pending, 2);
    EXPECT_EQ(O().pattern_set, 1);
    EXPECT_EQ(RoundEndCounter, 0u) << "the frame is not entered";
    EnterFrame(&O());
    EXPECT_EQ(RoundEndCounter, 1u);
    EXPECT_EQ(O().effects_pending, 0);
  }
}

TEST_F(FrameControlTest, EffectsEnteredWhilePausedRunOnTheFirstFrameAfterThePause) {
  fixture::VdxBuilder b;
  b.Pattern(0).Frame(1, 1);
  b.Pattern(8).Frame(80, 60).Effect(kSys, kRoundEndCount);
  UseCharaData(0, b);
  // The pause must be on before Start, so that EnterFrame meets it and leaves the list pending.
  BattlePaused = 1;
  Start(8);
  EXPECT_EQ(RoundEndCounter, 0u);
  EXPECT_NE(O().effects_pending, 0);
  Step(2);
  EXPECT_EQ(RoundEndCounter, 0u) << "the closing pass keeps the list pending while paused";
  BattlePaused = 0;
  Step(1);
  EXPECT_EQ(RoundEndCounter, 1u);
  Step(3);
  EXPECT_EQ(RoundEndCounter, 1u) << "the list runs once";
}

TEST_F(FrameControlTest, AnItemThatEntersAnotherFrameContinuesWithTheNextIndexOfTheNewList) {
  fixture::VdxBuilder b;
  b.Pattern(0).Frame(1, 9).Effect(kSys, 8, {0, 0, 1}).Effect(kSys, kRoundEndCount);
  b.Frame(2, 9).Effect(kSys, kAirCount, {1}).Effect(kSys, kRoundEndCount).Effect(kSys, kAirCount, {10});
  UseCharaData(0, b);
  O().last_contact = &Chara(1);  // the homing target; its quantised angle enters frame 1
  Start(0);
  EXPECT_EQ(O().frame, 1u);
  // Frame 1's list runs whole on entry, then its items 1 and 2 once more; frame 0's item 1
  // never runs.
  EXPECT_EQ(RoundEndCounter, 2u);
  // 1 + 10 from the entry, then 10 again from item 2. Starting the new list over would give 22,
  // stopping after the entry 11.
  EXPECT_EQ(O().air_move_counter, 21);
}

TEST_F(FrameControlTest, NothingRunsForThrownObjectsAndAfterImages) {
  fixture::VdxBuilder b;
  b.Pattern(0).Frame(1, 9).Effect(kSys, kRoundEndCount);
  UseCharaData(0, b);
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    RoundEndCounter = 0;
    // Each pass sets just one of the two conditions, so each is shown to block the list alone. The
    // list stays pending and is not dropped.
    O().thrown = which == 0 ? 1 : 0;
    O().kind = which == 1 ? kObjectKindAfterImage : kObjectKindChara;
    Start(0);
    EXPECT_EQ(RoundEndCounter, 0u);
    EXPECT_NE(O().effects_pending, 0);
  }
}

TEST_F(FrameControlTest, ANeutralFrameEndsAnOpenHitStunUnlessTheReactionLatchHoldsIt) {
  fixture::VdxBuilder b;
  b.Pattern(0).Frame(1, 9);
  fixture::VdxStateSpec neutral;
  neutral.neutral = 1;
  b.Pattern(1).Frame(10, 9).State(neutral);
  UseCharaData(0, b);
  struct Case {
    int32_t stun;
    uint8_t latch;
    int32_t stun_after;
  } cases[] = {{-1, 0, 0}, {-1, 1, -1}, {-1, 2, 0}, {12, 0, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stun * 10 + c.latch);
    O().hit_stun = c.stun;
    O().reaction_latch = c.latch;
    O().reaction_level = 3;
    O().landing_reaction_marker = 1;
    Start(1);
    EXPECT_EQ(O().hit_stun, c.stun_after);
    // The level is cleared only together with the stun, while the landing marker goes in every
    // case.
    EXPECT_EQ(O().reaction_level, c.stun_after == c.stun ? 3 : 0);
    EXPECT_EQ(O().landing_reaction_marker, 0);
  }
}

TEST_F(FrameControlTest, InstantFramesAreSkippedAndALoopingChainStops) {
  fixture::VdxBuilder b;
  b.Pattern(0).Frame(1, 9).End(1).Frame(2, 9).End(1);  // past the end falls back here: a loop
  b.Pattern(26).Frame(60, 9).End(1).Frame(61, 9).End(1).Frame(62, 9).End(0).Frame(63, 9);
  UseCharaData(0, b);
  O().current_reaction.kind = 5;
  O().pattern = 26;
  O().frame = 0;
  SetPattern(&O());
  // The skip goes by the end type, not the length: frames 0 and 1 last 9 ticks but end by "next
  // frame", so it stops at frame 2, whose end differs.
  SkipInstantFrames(&O());
  EXPECT_EQ(O().pattern, 26u);
  EXPECT_EQ(O().frame, 2u);

  O().pattern = 0;
  O().frame = 0;
  SetPattern(&O());
  SkipInstantFrames(&O());  // returns although every frame ends by "next frame"
  EXPECT_EQ(O().pattern, 0u);

  O().current_reaction.kind = 4;
  O().pattern = 26;
  O().frame = 0;
  SetPattern(&O());
  SkipInstantFrames(&O());
  EXPECT_EQ(O().frame, 0u) << "only reaction kind 5 skips";
}

}  // namespace
