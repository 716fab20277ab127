// What the select screen tests share: a device in a fresh folder holding the sample battle
// set (the roster on every grid cell, style 0 of the sample fighter, stage 1), the roster and
// the stage list loaded, the records the scene writes reset, the picture loader run inline
// after every frame, and two scripted keyboards driving the scene frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../MenuWindow/MenuTestSupport.h"
#include "Quillkit/IniFile.h"
#include "Quillkit/Vdx6Draw.h"
#include "Sound/soundproc.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageList.h"
#include "fixtures/SampleBattleData.h"
#include "platform/input/KeyCodes.h"
#include "net/NetVSMode.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/CharaList.h"
#include "scenes/CharaSelectChooser.h"
#include "scenes/CharaSelectLayers.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/SceneCharaSelect.h"
#include "shell/SceneManager.h"
#include "scenes/SelectPreview.h"
#include "scenes/SideProgress.h"
#include "scenes/StageSelect.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"

namespace tvos_test {

// Player 1 on W A S D, C decide, V cancel, Q start; player 2 on I J K L, Left decide, Down
// cancel, U start.
enum class Pad { kNone, kUp, kDown, kLeft, kRight, kDecide, kCancel, kStart };

inline void LoadRoster() {
  CIniFile ini;
  ASSERT_TRUE(ini.Open(kCharaSelectListPath));
  LoadCharaSelectList(&ini);
  ini.Delete();
}

class CharaSelectTest : public ScriptedKeyboardMenuTest {
 protected:
  void SetUp() override {
    ScriptedKeyboardMenuTest::SetUp();
    ASSERT_TRUE(fixture::WriteSampleBattleData("."));
    std::filesystem::create_directories("System");
    LoadRoster();
    ASSERT_EQ(LoadBgList(), 1);
    ResetGameData(&game_);
    ResetPlayData(&play_);
    g_GameData = &game_;
    g_PlayData = &play_;
    CselLoaderThreaded = false;
    CselLoaderThread.sleep_ms = 0;
    GameMode = kGameModeVersus;
    CpuVsCpuAutoFlag = 0;
    ChallengerState = 0;
    LocalPlayerSide = 0;
    NetVSMode = NetVSModeFlags{};
    for (SideProgressRecord& p : SideProgress) ClearSideProgress(&p);
    for (PlayerSetupRecord& s : g_PlayerSetup) s = PlayerSetupRecord{};
    RandSeedStream(kMainRandStream, 4242);
    g_RandomStreams.draw_count = 0;
  }
  void TearDown() override {
    ReleaseCharaSelectScreen();
    ReleaseCselLayerSet();
    ClearSpriteTextureCache();  // figures drawn outside the screen leave cached sprites
    CselLoaderThreaded = true;
    CselLoaderThread.sleep_ms = 20;
    GameMode = 0;
    CpuVsCpuAutoFlag = 0;
    ChallengerState = 0;
    g_GameData = nullptr;
    g_PlayData = nullptr;
    ReleaseBgList();
    FreeCharaSelectList();
    SeRequests.fill(0);
    ResetSceneDispatcher();
    ScriptedKeyboardMenuTest::TearDown();
  }

  // Enters the scene as the main menu does.
  void Enter() { RequestScene(kSceneCharaSelect); }

  // One frame: the keys held this frame, the scene (or, outside it, the pads alone), then one
  // pass of the picture loader.
  void Frame(Pad p1 = Pad::kNone, Pad p2 = Pad::kNone) {
    script_->keys.fill(0);
    static constexpr uint8_t kPad1[] = {0,           plat::kKeyW, plat::kKeyS, plat::kKeyA,
                                        plat::kKeyD, plat::kKeyC, plat::kKeyV, plat::kKeyQ};
    static constexpr uint8_t kPad2[] = {0,           plat::kKeyI,    plat::kKeyK,    plat::kKeyJ,
                                        plat::kKeyL, plat::kKeyLeft, plat::kKeyDown, plat::kKeyU};
    if (p1 != Pad::kNone) script_->SetKey(kPad1[static_cast<int>(p1)], true);
    if (p2 != Pad::kNone) script_->SetKey(kPad2[static_cast<int>(p2)], true);
    manager_.Poll();
    if (use_dispatcher_) {
      DispatchScene();
    } else if (SceneId == kSceneCharaSelect) {
      SceneCharaSelect.Process();
    } else {
      PollPads();
      UpdateKeyStates();
    }
    if (run_loader_) CselLoaderPass();
    SeRequests.fill(0);
    if (!keep_queue_) GrpResetQueue(nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // A press, then the release frame.
  void Tap(Pad p1, Pad p2 = Pad::kNone) {
    Frame(p1, p2);
    Frame();
  }
  // A tap, then frames until the 16-frame lock of a decision has passed.
  void Decide(Pad p1, Pad p2 = Pad::kNone) {
    Tap(p1, p2);
    Frames(16);
  }
  // Enters the scene and runs it until the grid has opened.
  void EnterUntilReady() {
    Enter();
    for (int i = 0; i < 400 && !CselGrid.ready; ++i) Frame();
    ASSERT_TRUE(CselGrid.ready);
  }
  // Runs frames until the scene has left, at most `limit`.
  void RunUntilLeft(int limit = 400) {
    for (int i = 0; i < limit && SceneId == kSceneCharaSelect; ++i) Frame();
  }

  static const CharaSelectCursorState& Cursor(int side) { return CharaSelectCursor[static_cast<size_t>(side)]; }

  // Off: the loader is busy elsewhere (no pass runs); keep: the frame's draws stay queued.
  bool run_loader_ = true;
  // On: the frame goes through the scene dispatcher, as the frame driver runs it.
  bool use_dispatcher_ = false;
  bool keep_queue_ = false;
  GameDataRecord game_{};
  PlayDataRecord play_{};
};

}  // namespace tvos_test
