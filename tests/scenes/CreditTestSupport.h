// A fixture for the credit step through the real pads: a scripted keyboard, the input
// manager, the key states, then the credit step of the frame, with play data of its own and
// the credit, name-entry, team and side records cleared around each test.
#pragma once

#include <filesystem>

#include "OverlayTestSupport.h"
#include "platform/input/KeyCodes.h"
#include "battle/BattleObjects.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/NameEntry.h"
#include "scenes/SideProgress.h"
#include "shell/AppMain.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"

namespace tvos_test {

// The keyboard's decide and start keys of players 1 and 2.
constexpr uint8_t kDecideKey[2] = {plat::kKeyC, plat::kKeyLeft};
constexpr uint8_t kStartKey[2] = {plat::kKeyQ, plat::kKeyU};

// An input manager whose coin slot the test fills.
class CoinInputManager : public CInputManagerDirectInput {
 public:
  bool IsCoinInserted(int player) override { return player >= 0 && player < 2 && coin[player]; }
  bool coin[2] = {};
};

class CreditFrameTest : public ScriptedKeyboardMenuTest {
 protected:
  void SetUp() override {
    ScriptedKeyboardMenuTest::SetUp();
    ResetCredits();
    for (CreditRecord& r : CreditRecords) r = CreditRecord{};
    PreviousCreditRecords = CreditRecords;
    CreditStartUpWord = 0;
    CreditPromptHideFlag = 0;
    saved_local_side_ = LocalPlayerSide;
    LocalPlayerSide = 0;
    saved_play_data_ = g_PlayData;
    play_data_ = PlayDataRecord{};
    ResetPlayData(&play_data_);
    g_PlayData = &play_data_;
    std::filesystem::create_directories("System");
    NameEntryRecords = {};
    BattleTeams = {};
    SideProgress = {};
  }
  void TearDown() override {
    g_PlayData = saved_play_data_;
    LocalPlayerSide = saved_local_side_;
    SceneId = kSceneNone;
    TestStartFlag = 0;
    GameMode = 0;
    ResetCredits();
    for (CreditRecord& r : CreditRecords) r = CreditRecord{};
    PreviousCreditRecords = CreditRecords;
    CreditPromptHideFlag = 0;
    BattleTeams = {};
    SideProgress = {};
    ScriptedKeyboardMenuTest::TearDown();
  }

  // One frame of the shell with these keys held: the pads, then the credit step.
  void Frame(std::initializer_list<uint8_t> keys = {}, bool coin0 = false) {
    script_->keys.fill(0);
    for (uint8_t k : keys) script_->SetKey(k, true);
    manager_.Poll();
    PollPads();
    UpdateKeyStates();
    coin_.coin[0] = coin0;
    InputManager = &coin_;
    UpdateCredits();
    InputManager = &manager_;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  static void StartContinue(int player, int32_t countdown, int32_t kind = kContinuePrompt) {
    CreditRecords[static_cast<size_t>(player)].continue_active = kind;
    CreditRecords[static_cast<size_t>(player)].continue_countdown = countdown;
  }
  static int32_t Countdown(int player) { return CreditRecords[static_cast<size_t>(player)].continue_countdown; }
  static bool PlayDataSaved() { return std::filesystem::exists("System/_KVPlayData.dat"); }

  CoinInputManager coin_;
  PlayDataRecord play_data_{};
  PlayDataRecord* saved_play_data_ = nullptr;
  uint8_t saved_local_side_ = 0;
};


}  // namespace tvos_test
