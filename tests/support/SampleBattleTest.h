// A test on the sample battle set: written into a fresh current folder with the select list
// loaded and the null sound device, and every battle load of the test released afterwards,
// its loader thread joined first.
#pragma once

#include <gtest/gtest.h>

#include "Quillkit/D3DTestEnv.h"
#include "Quillkit/IniFile.h"
#include "Sound/soundproc.h"
#include "battle/BattleConstants.h"
#include "battle/BattleObjects.h"
#include "battle/BattleStageList.h"
#include "battle/CharaLoader.h"
#include "battle/CpuOpponent.h"
#include "fixtures/SampleBattleData.h"
#include "platform/audio/Audio.h"
#include "scenes/CharaList.h"
#include "scenes/SceneVSScreen.h"
#include "support/TempDir.h"

namespace tvos_test {

class SampleBattleTest : public D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    plat::SetAudioBackend(plat::AudioBackend::kNull);
    ASSERT_EQ(InitSound(), 1);
    ASSERT_TRUE(fixture::WriteSampleBattleData("."));
    CIniFile ini;
    ASSERT_TRUE(ini.Open(kCharaSelectListPath));
    ASSERT_EQ(LoadCharaSelectList(&ini), 1);
    ini.Delete();
    ResetBattleSlots();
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
    ResetBattleSlots();
    BattleCharas = {};
    BattleTeams = {};
    D3DTest::TearDown();
  }

 private:
  static void ResetBattleSlots() {
    for (CpuScriptBuffer& b : CpuScriptBuffers) b.fill(0);
    for (auto& s : g_PlayerSetup) s = PlayerSetupRecord();
  }
  ScopedTempDir dir_;
};

}  // namespace tvos_test
