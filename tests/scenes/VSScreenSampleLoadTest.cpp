// The normal VS screen with the real loader thread on the sample set, through to the battle.
#include <gtest/gtest.h>

#include <unistd.h>

#include "ModeGlobals.h"
#include "Replay/ReplayRecorder.h"
#include "battle/CharaLoader.h"
#include "scenes/SceneVSScreen.h"
#include "scenes/VSDemo.h"
#include "shell/SceneProcess.h"
#include "support/SampleBattleTest.h"

namespace {

class VSScreenSampleLoad : public tvos_test::SampleBattleTest {
 protected:
  void SetUp() override {
    tvos_test::ResetModeGlobals();
    ReplayState.mode = kReplayModeOff;
    SampleBattleTest::SetUp();
  }
  void TearDown() override {
    SampleBattleTest::TearDown();
    FrameCaptureRequest = 0;
    tvos_test::ResetModeGlobals();
  }
};

TEST_F(VSScreenSampleLoad, TheSampleFightersLoadAndTheScreenLeavesForTheBattle) {
  const int32_t characters[4] = {0, 11, -1, -1};
  for (size_t i = 0; i < 4; ++i) {
    g_PlayerSetup[i] = PlayerSetupRecord{};
    g_PlayerSetup[i].character = characters[i];
    g_PlayerSetup[i].side = static_cast<uint32_t>(i & 1);
    g_PlayerSetup[i].cpu = 1;
  }
  GameMode = kGameModeCpuVersusCpu;
  BattleStageNumber = 1;
  SceneId = kSceneVSScreen;
  SceneInitRequest = 1;
  int frames = 0;
  do {
    SceneNormalVSScreen.Process();
    ++frames;
    // Past the demo's end the screen only waits for the thread: give it time.
    if (VSDemoFinished) ::usleep(1000);
    ASSERT_LT(frames, 20000) << "the loader never ended";
  } while (SceneId == kSceneVSScreen);
  EXPECT_EQ(SceneId, kSceneBattle);
  EXPECT_EQ(SceneInitRequest, 1);
  EXPECT_GE(frames, 564);
  EXPECT_FALSE(g_CharaDataLoader.IsStarted()) << "the thread was joined";
  EXPECT_EQ(g_CharaDataLoader.exit_code & kLoadProgressStarted, kLoadProgressStarted);
  EXPECT_EQ(FrameCaptureRequest, 1u);
}

}  // namespace
