// A story script inside a battle: the pose request of XA, TS waiting for the battle's wipe,
// the zoom and the quakes as the battle camera takes them, and the battle's own reset of
// what a script left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "Quillkit/D3DTestEnv.h"
#include "battle/BattleCamera.h"
#include "battle/BattleFixture.h"
#include "battle/BattleReset.h"
#include "battle/RoundFlow.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/StoryDisplay.h"
#include "scenes/StoryScript.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"

namespace {

StoryInput Active() {
  StoryInput in;
  in.active = 1;
  return in;
}

class StoryBattleTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    tvos_test::StartSoftwareDevice();
    SceneId = kSceneBattle;
    LocalPlayerSide = 0;
    PlaceCharacters(2);
    BattleCamera.follow = {1, 1, 1, 1};
  }
  void TearDown() override {
    EndStory();
    LocalPlayerSide = 0;
    SceneId = kSceneNone;
    tvos_test::StopSoftwareDevice();
    BattleFixture::TearDown();
  }
  void Load(const std::string& text) {
    EndStory();
    SetStoryScriptText(text.data(), text.size());
    InitStoryDisplay();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) RunStoryScript(Active());
  }
  // What the story pan moved the camera by this frame, in 1/128 pixel.
  static int32_t PanX() { return BattleCamera.camera[0] - BattleCamera.saved[0]; }
  static int32_t PanY() { return BattleCamera.camera[1] - BattleCamera.saved[1]; }
};

TEST_F(StoryBattleTest, PoseRequestOfXA) {
  struct Case {
    const char* what;
    uint8_t local_side;
    int selector;
    uint16_t stored_pattern;
    int16_t stored_priority;
    size_t slot;  // the character that should be asked
    bool taken;
  } cases[] = {
      {"nothing pending", 0, 0, kNoRequest, -1, 0, true},
      {"a weaker request pending", 0, 0, 7, 999, 0, true},
      {"a request of priority 1000 pending", 0, 0, 7, 1000, 0, false},
      {"a stronger request pending", 0, 0, 7, 30003, 0, false},
      {"a priority left over without a request", 0, 0, kNoRequest, 2000, 0, true},
      {"selector 1 asks the other side", 0, 1, kNoRequest, -1, 1, true},
      {"selector 0 on local side 1", 1, 0, kNoRequest, -1, 1, true},
  };
  for (const Case& c : cases) {
    LocalPlayerSide = c.local_side;
    BattleObject& o = Chara(static_cast<int>(c.slot));
    BattleObject& other = Chara(static_cast<int>(c.slot ^ 1u));
    for (BattleObject* x : {&o, &other}) {
      x->pattern_request = c.stored_pattern;
      x->pattern_request_priority = c.stored_priority;
      x->request_consumed = 1;
    }
    Load("XA " + std::to_string(c.selector) + " 40\r\nED\r\n");
    RunStoryScript(Active());
    if (c.taken) {
      EXPECT_EQ(o.pattern_request, 40) << c.what;
      EXPECT_EQ(o.pattern_request_priority, 1000) << c.what;
      EXPECT_EQ(o.request_consumed, 0) << c.what << ": the request is fresh";
    } else {
      EXPECT_EQ(o.pattern_request, c.stored_pattern) << c.what;
      EXPECT_EQ(o.pattern_request_priority, c.stored_priority) << c.what;
      EXPECT_EQ(o.request_consumed, 1) << c.what;
    }
    EXPECT_EQ(other.pattern_request, c.stored_pattern) << c.what << ": the other side is left alone";
    EXPECT_EQ(other.request_consumed, 1) << c.what;
  }
}

TEST_F(StoryBattleTest, TSWaitsForTheBattleWipe) {
  struct Case {
    uint32_t phase, counter;
    bool waits;
  } cases[] = {
      {101, 0, true},    // a skip wipe has just started
      {101, 15, true},
      {100, 0, true},    // the opening wipe after it
      {100, 16, false},  // at its end
      {251, 0, false},   // no wipe runs
      {255, 3, false},
  };
  for (const Case& c : cases) {
    BattlePhase = c.phase;
    WipeCounter = c.counter;
    Load("TS\r\nSW 7\r\nED\r\n");
    RunStoryScript(Active());
    RunStoryScript(Active());
    const std::string at(StoryScript.text.data() + StoryScript.cursor, 2);
    if (c.waits) {
      EXPECT_EQ(at, "TS") << c.phase << "/" << c.counter;
      EXPECT_EQ(StoryScript.frame_wait, 0) << c.phase << "/" << c.counter;
    } else {
      // TS goes straight on: SW runs in the same call.
      EXPECT_EQ(at, "ED") << c.phase << "/" << c.counter;
      EXPECT_EQ(StoryScript.frame_wait, 6) << c.phase << "/" << c.counter;
    }
  }
  // Once the wipe has run out the script goes on.
  BattlePhase = 101;
  WipeCounter = 4;
  Load("TS\r\nED\r\n");
  RunStoryScript(Active());
  BattlePhase = 255;
  uint32_t result = RunStoryScript(Active());
  EXPECT_EQ(result, kStoryEnded);
}

TEST_F(StoryBattleTest, CZZoomsTheBattleCameraOut) {
  Load("CZ 0\r\nSW 100\r\nED\r\n");
  RunStoryScript(Active());
  EXPECT_EQ(BattleCamera.forced_zoom_flag, 1);
  EXPECT_FLOAT_EQ(BattleCamera.zoom, 1.0f - 0.160105f) << "the camera takes the story's zoom";
  EXPECT_FLOAT_EQ(BattleCamera.drawn_zoom, BattleCamera.zoom);

  Load("CZ 30\r\nSW 100\r\nED\r\n");
  BattleCamera.zoom = BattleCamera.zoom_target = 1.0f;
  std::vector<float> zooms;
  for (int i = 0; i < 32; ++i) {
    RunStoryScript(Active());
    zooms.push_back(BattleCamera.zoom);
  }
  for (size_t i = 1; i < zooms.size(); ++i) EXPECT_LE(zooms[i], zooms[i - 1]) << i;
  EXPECT_LT(zooms[5], 1.0f);
  EXPECT_GT(zooms[5], 1.0f - 0.160105f);
  EXPECT_FLOAT_EQ(zooms.back(), 1.0f - 0.160105f);

  ResetBattleDisplayState();
  EXPECT_EQ(BattleCamera.forced_zoom_flag, 0);
}

TEST_F(StoryBattleTest, YSShakesTheCameraVerticallyForThirtyFrames) {
  Load("YS 5 0\r\nSW 100\r\nED\r\n");
  int shaken = 0, still = 0;
  for (int frame = 0; frame < 40; ++frame) {
    RunStoryScript(Active());
    EXPECT_EQ(PanX(), 0) << frame;
    if (frame < 30) {
      EXPECT_EQ(std::abs(BattleCamera.story_pan[1]), 5) << frame;
    } else {
      EXPECT_EQ(BattleCamera.story_pan[1], 0) << frame;
      EXPECT_EQ(BattleCamera.story_pan_flag, 0) << frame;
    }
    // The camera moves only while the phase is set, by -96 units per pixel of offset.
    if (BattleCamera.story_pan_flag) {
      EXPECT_EQ(PanY(), -96 * BattleCamera.story_pan[1]) << frame;
      ++shaken;
    } else {
      EXPECT_EQ(PanY(), 0) << frame;
      ++still;
    }
  }
  // The phase flips every third frame: about half of the 30 frames shake.
  EXPECT_GE(shaken, 12);
  EXPECT_LE(shaken, 18);
  EXPECT_GE(still, 22);
}

TEST_F(StoryBattleTest, QSSwellsToFlipEveryFrameAndQEDiesDown) {
  Load("QS 8\r\nSW 400\r\nED\r\n");
  Frames(113);  // 0.8 degrees a frame reach 90
  ASSERT_FLOAT_EQ(StoryDisplay.quake.angle, 90.0f);
  for (int frame = 0; frame < 6; ++frame) {
    const int32_t before = BattleCamera.story_pan_flag;
    RunStoryScript(Active());
    EXPECT_NE(BattleCamera.story_pan_flag, before) << "full swing flips every frame " << frame;
    EXPECT_EQ(std::abs(BattleCamera.story_pan[0]), 8) << frame;
    EXPECT_EQ(PanX(), BattleCamera.story_pan_flag ? -96 * BattleCamera.story_pan[0] : 0) << frame;
    EXPECT_EQ(PanY(), 0) << frame;
  }
  // QE in the middle of a wait: the quake record is the display's, the script line is not
  // needed for it to die down.
  StoryDisplay.quake.state = 2;
  Frames(115);
  EXPECT_EQ(StoryDisplay.quake.state, 0);
  Frames(1);
  EXPECT_EQ(BattleCamera.story_pan[0], 0);
  EXPECT_EQ(BattleCamera.story_pan_flag, 0);
  EXPECT_EQ(PanX(), 0);
}

TEST_F(StoryBattleTest, TheBattleResetClearsWhatAScriptLeft) {
  Load("BD 0\r\nCD 0 0\r\nCD 1 0\r\nCM 0\r\nQS 8\r\nSW 50\r\nED\r\n");
  Frames(20);
  ASSERT_EQ(StoryBattleOverrides.draw_battle, 0);
  ASSERT_EQ(StoryCharaVisible[0], 0);
  ASSERT_EQ(StoryCharaVisible[1], 0);
  ASSERT_EQ(StoryBattleOverrides.camera_height, kStoryCameraHeight);
  ASSERT_NE(BattleCamera.story_pan[0], 0);
  ResetBattleDisplayState();
  EXPECT_EQ(StoryBattleOverrides.draw_battle, 1);
  EXPECT_EQ(StoryCharaVisible[0], 1);
  EXPECT_EQ(StoryCharaVisible[1], 1);
  EXPECT_EQ(StoryBattleOverrides.camera_height, 0);
  EXPECT_EQ(BattleCamera.story_pan[0], 0);
  EXPECT_EQ(BattleCamera.story_pan_flag, 0);
}

}  // namespace
