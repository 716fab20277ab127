// The character step: requests, hit freeze, turns, landings, wall bounces, the reaction
// kinds, the intro end, the request loop's cap, and the pending-reaction rule.
#include "battle/CharaStep.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "battle/BattleCommands.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/FrameControl.h"
#include "battle/RoundFlow.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/VdxBuilder.h"

namespace {

// Longer than any run of steps in these tests, so a frame never runs out by itself and a change
// comes from the rule being tested.
constexpr uint16_t kLong = 1000;

// Every pattern the step can reach, each one long frame; pattern 0 a neutral stand, 13 a
// neutral crouch, 5 two frames.
fixture::VdxBuilder StepData() {
  fixture::VdxBuilder b;
  fixture::VdxStateSpec stand;
  stand.neutral = 1;
  fixture::VdxStateSpec crouch;
  crouch.neutral = 1;
  crouch.stance = 2;
  b.Pattern(0, "stand").Frame(1, kLong).State(stand);
  b.Pattern(13, "crouch").Frame(1, kLong).State(crouch);
  b.Pattern(5, "two").Frame(1, kLong).Frame(2, kLong);
  // These patterns are not marked neutral; the tests use 7 as the busy pattern that has to be left
  // by a request or a reaction.
  for (int32_t p : {7, 10, 11, 15, 16, 26, 30, 38, 39, 40, 50, 280, 281, 282, 283}) {
    b.Pattern(p, "p" + std::to_string(p)).Frame(static_cast<int16_t>(p), kLong);
  }
  fixture::VdxStateSpec air;
  air.stance = 1;
  b.Pattern(35, "jump").Frame(35, kLong).State(air);
  return b;
}

// Tests put slot 0 into a pattern with Enter, set the fields a rule looks at, run StepCharacter
// through Steps, and read the result from the object.
class CharaStep : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    fixture::BattleFixture::SetUp();
    PlaceCharacters(2);
    UseCharaData(0, StepData());
    Enter(0);
  }
  void TearDown() override {
    // Some tests load the vector tables, which are global, so they are freed here for the whole
    // group.
    FreeVectorTables();
    fixture::BattleFixture::TearDown();
  }
  BattleObject& O() { return Chara(0); }
  // Enters the pattern at frame 0 directly, without a request, so that priorities and turn rules
  // play no part in the starting position.
  void Enter(uint32_t pattern) {
    O().pattern = pattern;
    O().frame = 0;
    SetPattern(&O());
    EnterFrame(&O());
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) StepCharacter(&O());
  }
};

// When both are waiting, the pattern request is carried out and the frame request is dropped, so
// frame 1 is not applied to the new pattern, which has a single frame.
TEST_F(CharaStep, APatternRequestWinsOverAFrameRequest) {
  Enter(5);
  RequestPattern(&O(), 7, 1, 0);
  O().frame_request = 1;
  O().frame_request_priority = 0;
  Steps(1);
  EXPECT_EQ(O().pattern, 7u);
  EXPECT_EQ(O().frame, 0u);
  EXPECT_EQ(O().frame_request, kNoRequest);
}

TEST_F(CharaStep, AFrameRequestAlone) {
  Enter(5);
  O().frame_request = 1;
  O().frame_request_priority = 0;
  Steps(1);
  EXPECT_EQ(O().pattern, 5u);
  EXPECT_EQ(O().frame, 1u);
  // The step that enters a frame does not count a tick for it yet.
  EXPECT_EQ(O().ticks, 0u);
}

TEST_F(CharaStep, HitFreezeHoldsTheFrameUntilItRunsOut) {
  struct Case {
    uint8_t freeze, pass;
    std::vector<uint32_t> ticks;
  };
  // A freeze of 3 holds two steps and the third runs again. With the pass flag the first step
  // still runs while the countdown goes on, so the ticks read 1, 1, 2, 3.
  const Case cases[] = {
      {3, 0, {0, 0, 1, 2}},
      {3, 1, {1, 1, 2, 3}},
      {0, 0, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    Enter(5);
    O().hit_freeze = c.freeze;
    O().freeze_pass = c.pass;
    std::vector<uint32_t> ticks;
    for (size_t i = 0; i < c.ticks.size(); ++i) {
      Steps(1);
      ticks.push_back(O().ticks);
    }
    EXPECT_EQ(ticks, c.ticks) << "freeze " << int{c.freeze} << " pass " << int{c.pass};
  }
}

TEST_F(CharaStep, PausedOrThrownCharactersStop) {
  Enter(5);
  BattlePaused = 1;
  Steps(2);
  EXPECT_EQ(O().ticks, 0u);
  EXPECT_EQ(O().stepped_this_frame, 0);
  BattlePaused = 0;
  O().thrown = 1;
  Steps(2);
  EXPECT_EQ(O().ticks, 0u);
  // A thrown character does not advance its frame, but its steps are still counted here.
  EXPECT_EQ(O().thrown_frames, 2);
}

// A turn is due when facing and draw_facing differ. Standing and crouching turns go through
// patterns 15 and 16, the walk changes from 10 to its opposite 11 and keeps its facing, and air
// jumps 38 and 40 swap while 39 stays.
TEST_F(CharaStep, PatternChanges) {
  struct Case {
    const char* label;
    uint32_t from;
    uint32_t request;
    uint8_t facing, draw_facing;
    std::function<void(BattleObject&)> before;
    uint32_t pattern;
    uint8_t facing_after;
  };
  const auto none = [](BattleObject&) {};
  const Case cases[] = {
      {"forward walk turned", 10, kNoRequest, 0, 1, none, 11, 0},
      {"standing turn", 7, 0, 0, 1, none, 15, 1},
      {"idle turn", 0, kNoRequest, 0, 1, none, 15, 1},
      {"crouching turn", 13, kNoRequest, 1, 0, none, 16, 0},
      {"back air jump turned", 7, 38, 0, 1, none, 40, 1},
      {"forward air jump turned", 7, 40, 1, 0, none, 38, 0},
      {"up air jump turned", 7, 39, 1, 0, none, 39, 0},
      {"a busy pattern without a request keeps its facing", 7, kNoRequest, 0, 1, none, 7, 0},
  };
  for (const Case& c : cases) {
    Enter(c.from);
    O().facing = c.facing;
    O().draw_facing = c.draw_facing;
    c.before(O());
    // Rows without a request test the pattern that the step chooses by itself.
    if (c.request != kNoRequest) RequestPattern(&O(), c.request, 5, 0);
    Steps(1);
    EXPECT_EQ(O().pattern, c.pattern) << c.label;
    EXPECT_EQ(O().facing, c.facing_after) << c.label;
  }
  Enter(0);
  O().facing = 0;
  O().draw_facing = 1;
  O().landing_reaction_marker = 1;
  EXPECT_EQ(TurnAround(&O()), 0) << "the landing reaction holds the turn";
  EXPECT_EQ(O().facing, 0);
}

// A stun reaction runs through its instant frames to the one it shows; each frame entered,
// that one too, runs its effect list once (system effect 253 counts the runs).
TEST_F(CharaStep, AStunReactionEntersItsShownFrameOnce) {
  fixture::VdxBuilder b = StepData();
  // Frame 0 lasts one tick and leads on to frame 1, which carries the counting effect. Entering
  // frame 1 twice would leave the counter at 2.
  b.Pattern(60, "stun").Frame(60, 1).End(1).Frame(61, kLong).End(0).Effect(6, 253);
  UseCharaData(0, b);
  Enter(0);
  // The reaction kind has to be set before the request is applied, since this run through the
  // instant frames belongs to stun reactions.
  O().current_reaction.kind = 5;
  RoundEndCounter = 0;
  RequestPattern(&O(), 60, 5, 0);
  ApplyPatternRequest(&O());
  EXPECT_EQ(O().pattern, 60u);
  EXPECT_EQ(O().frame, 1u);
  EXPECT_EQ(RoundEndCounter, 1u);
}

TEST_F(CharaStep, RequestMarkers) {
  RequestPattern(&O(), 35, 5, 0);
  Steps(1);
  EXPECT_EQ(O().special_move, 3) << "jumps set the jump marker";

  Enter(7);
  // The flag is used up by the next pattern change, which turns it into a freeze of 6.
  O().freeze_on_change = 1;
  RequestPattern(&O(), 5, 5, 0);
  Steps(1);
  EXPECT_EQ(O().pattern, 5u);
  EXPECT_EQ(O().hit_freeze, 6);
  EXPECT_EQ(O().freeze_on_change, 0);
}

TEST_F(CharaStep, AKnockDownLandingWithTheEndFlagEndsThePattern) {
  fixture::VdxBuilder b = StepData();
  // The second argument of End is the end flag. With it the landing target 26 is read as a
  // pattern; in pattern 61, without it, the target 1 is a frame.
  b.Pattern(60, "fall").Frame(1, kLong).End(0, 1);
  b.Last().landing_target = 26;
  b.Pattern(61, "dive").Frame(1, kLong);
  // Last() means the frame added most recently, so the target has to be set before frame 2 is
  // added.
  b.Last().landing_target = 1;
  b.Frame(2, kLong);
  UseCharaData(0, b);
  Enter(60);
  O().hit_stun = -1;
  O().landed = 1;
  Steps(1);
  EXPECT_EQ(O().pattern, 26u);
  EXPECT_EQ(O().landed, 0);

  Enter(61);
  O().landed = 1;
  Steps(1);
  EXPECT_EQ(O().pattern, 61u);
  EXPECT_EQ(O().frame, 1u) << "without the flag the landing target is a frame request";
}

TEST_F(CharaStep, AWallBounceFreezesAndRequestsTheBounce) {
  LoadVectorText(fixture::WriteVectorFile(fixture::SampleVectorFile()).c_str());
  Enter(7);
  O().hit_stun = 20;
  O().reaction_vector = 90;  // its first level has the slide dust flag
  O().reaction_level = 0;
  O().wall_contact = 1;
  // The bounce needs a speed towards the wall: with the same wall contact, 300 bounces and -300
  // below does nothing.
  O().vx = 300;
  O().facing = 1;
  O().draw_facing = 1;
  Steps(1);
  EXPECT_EQ(O().hit_freeze, 8);
  EXPECT_EQ(O().freeze_pass, 1);
  EXPECT_EQ(O().pattern, 26u);
  // The bounce raises the level, then its reaction effect puts the character into the
  // tumble reaction from its first step.
  EXPECT_EQ(O().reaction_vector, 7);
  EXPECT_EQ(O().reaction_level, 0);
  EXPECT_EQ(O().bounce_count, 1);
  EXPECT_EQ(O().facing, 0);
  EXPECT_EQ(ScreenShakeFrames, 15);

  Enter(7);
  // The bounce above left a freeze, which would hold this step and hide whether a second bounce
  // was requested.
  O().hit_freeze = 0;
  O().reaction_level = 0;
  O().wall_contact = 1;
  O().vx = -300;  // away from the wall
  Steps(1);
  EXPECT_EQ(O().hit_freeze, 0);
  EXPECT_EQ(O().pattern, 7u);
}

TEST_F(CharaStep, StaggerReactionsRunTheirFrames) {
  struct Case {
    int32_t kind, parameter;
    uint32_t first, last;
    int frames;
  };
  const Case cases[] = {
      {7, 0, 280, 281, 60},
      {7, 2, 282, 283, 60},
      {8, 0, 280, 281, 10},
  };
  for (const Case& c : cases) {
    Enter(0);
    PendingReaction r;
    r.kind = c.kind;
    // For these kinds the pattern field picks a variant, not a pattern number: 0 gives 280 then
    // 281, and 2 gives 282 then 283.
    r.pattern = c.parameter;
    r.duration = 100;
    SetPendingReaction(&O(), r);
    Steps(1);
    EXPECT_EQ(O().pattern, c.first) << c.kind << "/" << c.parameter;
    // With the step before, this makes frames - 1 steps, the last one still in the first pattern.
    // One more step has to change it: step 60 for kind 7 and step 10 for kind 8.
    Steps(c.frames - 2);
    EXPECT_EQ(O().pattern, c.first) << c.kind << "/" << c.parameter;
    Steps(1);
    EXPECT_EQ(O().pattern, c.last) << c.kind << "/" << c.parameter;
    Steps(3);
    EXPECT_EQ(O().pattern, c.last) << c.kind << "/" << c.parameter;
  }
}

TEST_F(CharaStep, TheCrumpleTurnsIntoHitStun) {
  PendingReaction r;
  r.kind = 7;
  r.pattern = 1;
  r.duration = 100;
  SetPendingReaction(&O(), r);
  Steps(1);
  EXPECT_EQ(O().pattern, 30u);
  // Sixty steps in total keep kind 7; the sixty-first changes the reaction to kind 10.
  Steps(59);
  EXPECT_EQ(O().current_reaction.kind, 7);
  Steps(1);
  EXPECT_EQ(O().current_reaction.kind, 10);
}

TEST_F(CharaStep, HitStunEndsInTheStand) {
  Enter(7);
  PendingReaction r;
  r.kind = 5;
  r.duration = 10;
  SetPendingReaction(&O(), r);
  // Shortens the stun so that its end comes after a few steps: 4 falls to 3, and two steps later
  // it is 0 and the character is back in the stand.
  O().hit_stun = 4;
  Steps(1);
  EXPECT_EQ(O().hit_stun, 3);
  Steps(2);
  EXPECT_EQ(O().hit_stun, 0);
  EXPECT_EQ(O().pattern, 0u);
  EXPECT_EQ(O().reaction_timers[0], 8);
}

TEST_F(CharaStep, TheIntroEndsWithTheFirstOtherPattern) {
  Enter(50);
  O().intro_done = 0;
  // Entering the intro pattern again must not count as leaving it; only a different pattern sets
  // intro_done.
  Enter(50);
  EXPECT_EQ(O().intro_done, 0);
  RequestPattern(&O(), 0, 5, 0);
  Steps(1);
  EXPECT_EQ(O().pattern, 0u);
  EXPECT_EQ(O().intro_done, 1);
}

TEST_F(CharaStep, DataThatRequestsOnEveryEntryEndsTheLoop) {
  fixture::VdxBuilder b = StepData();
  // The character holds itself, so the throw pose of its own frame requests the pattern
  // again on every entry.
  b.Pattern(3, "again").Frame(1, kLong).Effect(4, 3, {0, 0, 0, 0x10});
  UseCharaData(0, b);
  Enter(0);
  O().held_object = &O();
  RequestPattern(&O(), 3, 5, 0);
  // The step has to give up on the endless requests and return. Its message goes to stderr, which
  // is captured over two steps to show that the second one stays silent.
  testing::internal::CaptureStderr();
  Steps(2);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(O().pattern, 3u);
  EXPECT_NE(log.find("pattern 3"), std::string::npos);
  // Equal first and last positions mean one occurrence; the check before it rules out the case
  // where both searches find nothing.
  EXPECT_EQ(log.find("pattern 3"), log.rfind("pattern 3")) << "told once";
}

// A reaction replaces the waiting one when its kind is higher or, for the same kind, when it lasts
// longer. A negative duration is stored regardless, even with the weaker kind 4, but leaves the
// duration at 10.
TEST_F(CharaStep, PendingReactionsKeepTheStrongerOne) {
  struct Case {
    int32_t kind, duration;
    bool stored;
  };
  const Case cases[] = {
      {5, 8, false},   // shorter and not stronger
      {5, 10, false},  // equal
      {5, 12, true},   // longer
      {7, 5, true},    // a stronger kind
      {4, -1, true},   // no duration: the stored one stays
  };
  for (const Case& c : cases) {
    O().pending_reaction = PendingReaction{};
    O().pending_reaction.kind = 5;
    O().pending_reaction.duration = 10;
    PendingReaction r;
    r.kind = c.kind;
    r.duration = c.duration;
    r.pattern = 99;
    SetPendingReaction(&O(), r);
    EXPECT_EQ(O().pending_reaction.kind, c.stored ? c.kind : 5) << c.kind << " " << c.duration;
    EXPECT_EQ(O().pending_reaction.duration, c.stored && c.duration >= 0 ? c.duration : 10);
  }
  ClearPendingReaction(&O());
  EXPECT_EQ(O().pending_reaction.kind, 0);
  EXPECT_EQ(O().pending_reaction.pattern, 0);
}

// The return value is 1 when a basic pattern is marked as a bit (pattern 4 sets 1 << 4), 2 when a
// pending number is taken, and 0 when there is nothing to record.
TEST_F(CharaStep, CancelHistory) {
  CancelHistory& h = BattleCharas[0].cancel_history;
  O().pattern = 4;
  EXPECT_EQ(RecordCancelHistory(&O()), 1);
  EXPECT_EQ(h.basic, 1u << 4);
  EXPECT_EQ(h.use_counter, 1u);
  O().pattern = 300;
  h.pending = 300;
  EXPECT_EQ(RecordCancelHistory(&O()), 2);
  EXPECT_EQ(TestCancelHistory(&O(), 300), 1);
  EXPECT_EQ(TestCancelHistory(&O(), 301), 0);
  // Recording uses up the pending number, so the next call with the same pattern returns 0.
  EXPECT_EQ(h.pending, -1);
  EXPECT_EQ(RecordCancelHistory(&O()), 0);
  h.pending = 5000;  // past the table: nothing marked
  EXPECT_EQ(RecordCancelHistory(&O()), 2);
  EXPECT_EQ(TestCancelHistory(&O(), 5000), 0);
  ClearCancelHistory(&O());
  EXPECT_EQ(h.basic, 0u);
  EXPECT_EQ(TestCancelHistory(&O(), 300), 0);
}

TEST_F(CharaStep, TheSideCountsFramesOutsideFreeStates) {
  Enter(7);
  Steps(3);
  EXPECT_EQ(BattleTeams[0].neutral_counter, 3u);
  // Entering the neutral stand and stepping once sets the side's count back to zero.
  Enter(0);
  Steps(1);
  EXPECT_EQ(BattleTeams[0].neutral_counter, 0u);
}

}  // namespace

namespace {

class ReactionVectors : public CharaStep {
 protected:
  void SetUp() override {
    CharaStep::SetUp();
    LoadVectorText(fixture::WriteVectorFile(fixture::SampleVectorFile()).c_str());
  }
};

TEST_F(ReactionVectors, AVectorStartsItsFirstLevel) {
  struct Case {
    int32_t n;
    uint8_t draw_facing;
    int32_t vx, hit_stun;
    uint16_t request;
    int8_t air_actions;
  };
  // Record 90's first level: velocity entry 0 (100, -200, 3, 40), hit pattern 10, stun 20;
  // record 91's: velocity entry 3 (700, -900, 0, 60), hit pattern 14, stun -1.
  const Case cases[] = {
      {0, 0, 100, 20, 10, 100},
      {0, 1, -100, 20, 10, 100},
      {1, 0, 700, -1, 14, 100},
  };
  for (const Case& c : cases) {
    Enter(7);
    // Facing starts at 0 in each case, so the check below shows that the vector turns the
    // character to draw_facing, which also decides the sign of vx.
    O().facing = 0;
    O().draw_facing = c.draw_facing;
    O().air_move_counter = 0;
    ApplyReactionVector(&O(), c.n);
    EXPECT_EQ(O().facing, c.draw_facing);
    EXPECT_EQ(O().vx, c.vx) << c.n;
    EXPECT_EQ(O().hit_stun, c.hit_stun) << c.n;
    // The vector number is stored 90 higher than the argument: 0 becomes record 90 and 1 becomes
    // 91.
    EXPECT_EQ(O().reaction_vector, c.n + 90);
    EXPECT_EQ(O().reaction_level, 0);
    EXPECT_EQ(O().pattern_request, c.request);
    EXPECT_EQ(O().pattern_request_priority, 30001);
    EXPECT_EQ(O().air_move_counter, c.air_actions);
  }
}

TEST_F(ReactionVectors, ALandingTakesTheNextLevel) {
  Enter(7);
  O().reaction_vector = 90;
  O().reaction_level = 0;
  O().landing_pending = 1;
  // A value other than zero, so that the check below can see the new level restart the count.
  O().frames_in_reaction = 9;
  ReactionVectorStep(&O());
  EXPECT_EQ(O().reaction_level, 1);
  EXPECT_EQ(O().pattern_request, 12) << "the second level's hit pattern";
  EXPECT_EQ(O().pattern_request_priority, 0);
  EXPECT_EQ(O().frames_in_reaction, 0);
  EXPECT_EQ(O().landing_pending, 0);

  // The first call cleared landing_pending, so a second call must leave the level alone.
  ReactionVectorStep(&O());
  EXPECT_EQ(O().reaction_level, 1) << "nothing without a landing";

  O().reaction_vector = 98;  // three levels; the second one has no flags
  O().reaction_level = 1;
  O().landing_pending = 1;
  ReactionVectorStep(&O());
  EXPECT_EQ(O().reaction_level, 2);
  // The record's levels are 0 to 2. A landing past them ends the vector and clears the open-ended
  // stun of -1, so the character is not left in it.
  O().reaction_level = 3;  // past the last level
  O().landing_pending = 1;
  O().hit_stun = -1;
  ReactionVectorStep(&O());
  EXPECT_EQ(O().reaction_vector, kNoReactionVector);
  EXPECT_EQ(O().hit_stun, 0);
}

}  // namespace
