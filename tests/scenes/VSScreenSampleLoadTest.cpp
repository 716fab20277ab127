// The normal VS screen with the real loader thread on the sample set, through to the battle.
#include <gtest/gtest.h>

#include <unistd.h>

#include "ModeGlobals.h"
#include "Quillkit/D3DTestEnv.h"
#include "Quillkit/IniFile.h"
#include "Quillkit/Vdx6Draw.h"
#include "Sound/soundproc.h"
#include "battle/BattleConstants.h"
#include "battle/BattleObjects.h"
#include "battle/BattleStageData.h"
#include "battle/BattleStageList.h"
#include "battle/CharaLoader.h"
#include "battle/CpuOpponent.h"
#include "fixtures/SampleBattleData.h"
#include "platform/audio/Audio.h"
#include "scenes/CharaList.h"
#include "scenes/SceneVSScreen.h"
#include "scenes/VSDemo.h"
#include "shell/SceneProcess.h"
#include "support/TempDir.h"

namespace {

class VSScreenSampleLoad : public tvos_test::D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    tvos_test::ResetModeGlobals();
    ReplayState.mode = kReplayModeOff;
    plat::SetAudioBackend(plat::AudioBackend::kNull);
    ASSERT_EQ(InitSound(), 1);
    ASSERT_TRUE(fixture::WriteSampleBattleData("."));
    CIniFile ini;
    ASSERT_TRUE(ini.Open(kCharaSelectListPath));
    ASSERT_EQ(LoadCharaSelectList(&ini), 1);
    ini.Delete();
    for (CpuScriptBuffer& b : CpuScriptBuffers) b.fill(0);
  }
  void TearDown() override {
    g_CharaDataLoader.Finish();
    ReleaseBattleData();
    EffectOwnerChara = BattleChara();
    ReleaseBgList();
    ShutdownSound();
    plat::SetAudioBackend(plat::AudioBackend::kSdl);
    FreeCharaSelectList();
    FreeVectorTables();
    ResetCpuAi();
    for (CpuScriptBuffer& b : CpuScriptBuffers) b.fill(0);
    for (auto& s : g_PlayerSetup) s = PlayerSetupRecord();
    BattleCharas = {};
    BattleTeams = {};
    FrameCaptureRequest = 0;
    tvos_test::ResetModeGlobals();
    D3DTest::TearDown();
  }
  tvos_test::ScopedTempDir dir_;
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
