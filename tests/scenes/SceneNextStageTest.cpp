// The next-stage scene: the map record of the route, the key-time paths, the ten-second
// clock, the button after the first frames and the challenger that stops the clock.
#include "scenes/SceneNextStage.h"

#include <gtest/gtest.h>

#include "ModeGlobals.h"
#include "SceneTestSupport.h"
#include "battle/BattleSetup.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/SideProgress.h"

namespace {

// Checks the timeline that walks a zero-ended list of phase lengths, then the map record and the
// scene that shows it. The fixture gives side 0 a three-stop route standing at its middle stop.
// The record tests call the builder directly, while the scene tests arm the entry through Enter
// and then count frames. Route progress and the mode variables are global, so the fixture saves or
// resets them around each test.
TEST(KeyTimelineTest, PhasesBoundariesAndTheEnds) {
  static constexpr float kLengths[] = {1.0f, 2.0f, 0.0f};
  static constexpr float kNone[] = {0.0f, 1.0f, 0.0f};
  struct Case {
    const char* name;
    const float* lengths;
    float time;
    uint32_t phase;
    float in_phase, progress;
  };
  // The timeline starts at 0.5, so time 2.5 is 2.0 elapsed: the first phase uses 1.0 and the other
  // 1.0 is half of the second phase's 2.0. A time exactly on a boundary belongs to the later
  // phase. A time before the start gives the same result as one past the end: the last phase,
  // complete.
  const Case cases[] = {
      {"at the start", kLengths, 0.5f, 0, 0.0f, 0.0f},
      {"inside the first", kLengths, 1.0f, 0, 0.5f, 0.5f},
      {"exactly on a boundary", kLengths, 1.5f, 1, 0.0f, 0.0f},
      {"inside the last", kLengths, 2.5f, 1, 1.0f, 0.5f},
      {"past the end", kLengths, 9.0f, 1, 2.0f, 1.0f},
      {"before the start", kLengths, 0.0f, 1, 2.0f, 1.0f},
      {"no lengths", kNone, 0.7f, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    KeyTimeline k{0.5f, c.time};
    AdvanceKeyTimeline(&k, c.lengths);
    EXPECT_EQ(k.phase, c.phase) << c.name;
    EXPECT_EQ(k.in_phase, c.in_phase) << c.name;
    EXPECT_EQ(k.progress, c.progress) << c.name;
  }
}

class NextStageTest : public tvos_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    tvos_test::ResetModeGlobals();
    saved_progress_ = SideProgress;
    SideProgress = {};
    GameMode = kGameModeArcade;
    SideProgressRecord& side = SideProgress[0];
    side.stage_count = 3;
    side.route_position = 1;
    const int32_t opponents[3] = {11, 22, 0};
    const int32_t stages[3] = {1, 0, 7};
    for (int i = 0; i < 3; ++i) {
      side.route[static_cast<size_t>(i)].opponent = opponents[i];
      side.route[static_cast<size_t>(i)].stage = stages[i];
      side.route[static_cast<size_t>(i)].flags = i == 2 ? 1 : 0;
      side.route[static_cast<size_t>(i)].event = 30 + i;
    }
    // A marker value: a test that still finds 99 afterwards knows that building the record left
    // the stage number alone.
    BattleStageNumber = 99;
  }
  void TearDown() override {
    ReleaseNextStageMap();
    SideProgress = saved_progress_;
    tvos_test::ResetModeGlobals();
    SceneTest::TearDown();
  }
  static void Enter() {
    SceneId = kSceneNextStage;
    SceneInitRequest = 1;
  }
  std::array<SideProgressRecord, kSideCount> saved_progress_{};
};

TEST_F(NextStageTest, TheRecordFollowsTheRouteWithHomeStagesForStageZero) {
  BuildNextStageMapRecord();
  const NextStageMapRecordType& r = NextStageMapRecord;
  // Position 1 has stage 0 in the route, so opponent 22's home stage, 20, goes into the entry and
  // becomes the battle stage. The event comes from the same stop: 30 + 1 = 31.
  EXPECT_EQ(r.count, 3u);
  EXPECT_EQ(r.position, 1u);
  EXPECT_EQ(r.entries[1].stage, 20u) << "stage 0 shows the opponent's home stage";
  EXPECT_EQ(r.entries[2].hidden, 1u);
  EXPECT_EQ(BattleStageNumber, 20u);
  EXPECT_EQ(BattleEventNumber, 31u);
  EXPECT_EQ(LocationOfStage(20), 12);
  EXPECT_EQ(LocationOfStage(100), kNoLocation);
  EXPECT_EQ(LocationOfStage(-1), kNoLocation);
}

TEST_F(NextStageTest, APositionPastTheMapLeavesTheStageToTheVSScreen) {
  SideProgress[0].route_position = 16;
  BuildNextStageMapRecord();
  EXPECT_EQ(NextStageMapRecord.Current(), nullptr);
  EXPECT_EQ(BattleStageNumber, 99u);
  NextStageMap.T = 7.0f;
  DrawNextStageMap();  // nothing of the current entry is drawn
}

TEST_F(NextStageTest, WithoutInputTheMapLasts601Frames) {
  Enter();
  // Ten seconds at 60 frames a second are 600 frames, and the scene changes on the one after.
  EXPECT_EQ(FramesUntilSceneChanges(700), 601);
  EXPECT_EQ(SceneId, kSceneVSScreen);
}

TEST_F(NextStageTest, AButtonEndsTheMapOnlyAfterItsFirstThirteenFrames) {
  Enter();
  for (int i = 0; i < 12; ++i) Frame();
  Press(0, 1);
  Frame();
  Release();
  Frame();
  EXPECT_EQ(SceneId, kSceneNextStage) << "a press in frame 13 is forgotten";
  // Frame 14 ran with no button held, so this is a new press, in frame 15.
  Press(0, 1);
  Frame();
  Release();
  EXPECT_EQ(SceneId, kSceneVSScreen);
  EXPECT_EQ(NextStageMap.mapDone, 1u);
}

TEST_F(NextStageTest, AChallengerStopsTheClock) {
  Enter();
  for (int i = 0; i < 30; ++i) Frame();
  const float T = NextStageMap.T;
  ChallengerState = 1;
  // 290 frames stay just short of the challenger's five seconds (300 frames); the further 100
  // below carry the scene past them.
  for (int i = 0; i < 290; ++i) Frame();
  EXPECT_EQ(NextStageMap.T, T);
  EXPECT_EQ(SceneId, kSceneNextStage) << "the ten-second rule waits for the challenger screen";
  FramesUntilSceneChanges(100);
  EXPECT_EQ(SceneId, kSceneCharaSelect) << "after its five seconds the challenger chooses";
}

}  // namespace
