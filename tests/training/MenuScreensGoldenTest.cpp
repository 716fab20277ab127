// The option screen, the pause menu with its confirmation box and the command list, each
// compared with a reviewed golden picture. --update-golden (or TVOS_UPDATE_GOLDEN=1) writes
// them instead.
#include <gtest/gtest.h>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "RosterSupport.h"
#include "Quillkit/IniFile.h"
#include "Replay/ReplayRecorder.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/MenuScreenWriters.h"
#include "media/FontFile.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "training/CommandList.h"
#include "training/OptionMenu.h"
#include "training/PauseMenu.h"

namespace {

// Each case sets up the globals its screen depends on, runs the screen's own code until it has
// settled, and compares one rendered frame. Draw calls collect in a queue, so the frames run
// beforehand are emptied out and only the last one reaches the picture. The pause menu and the
// command list are drawn over a painted backdrop.
constexpr int32_t kSampleChara = 5;

class MenuScreensGolden : public tvos_test::MenuGoldenTest {
 protected:
  void SetUp() override {
    MenuGoldenTest::SetUp();
    // A skip in the base SetUp only leaves that function, so this one has to stop by itself.
    if (IsSkipped()) return;
    ASSERT_TRUE(fixture::WriteMenuScreenData(".", {{kSampleChara, "Sample05"}}));
    LoadGlyphFonts();
  }
  void TearDown() override {
    ReleaseCommandList();
    DeletePauseMenu();
    ReleaseOptionScene();
    ReleaseGlyphFonts();
    FreeCharaSelectList();
    BattlePaused = 0;
    GameMode = 0;
    SceneId = 0;
    SceneInitRequest = 0;
    g_GameData = nullptr;
    MenuGoldenTest::TearDown();
  }
  // A stand-in for the still battle under the menus: sky, ground and two fighters' blocks.
  static void Backdrop() {
    GrpDrawColorRect(nullptr, 0, 0, 640, 432, 0xFF3070B0, 0xFF3070B0, 0xFF90C0E0, 0xFF90C0E0, 257);
    GrpDrawColorRect(nullptr, 0, 432, 640, 48, 0xFF605030, 0xFF605030, 0xFF403020, 0xFF403020, 257);
    GrpDrawColorRect(nullptr, 200, 300, 60, 132, 0xFFC04040, 0xFFC04040, 0xFF802020, 0xFF802020, 258);
    // The fighters go on layer 258, apart from the scenery on 257.
    GrpDrawColorRect(nullptr, 380, 300, 60, 132, 0xFF4040C0, 0xFF4040C0, 0xFF202080, 0xFF202080, 258);
  }
};

TEST_F(MenuScreensGolden, OptionScreen) {
  GameDataRecord record;
  ResetGameData(&record);
  g_GameData = &record;
  SceneId = kSceneOption;
  SceneInitRequest = 1;
  // Thirty frames go by undrawn, and the thirty-first, whose queue is kept, is compared.
  for (int i = 0; i < 30; ++i) {
    SceneOptionProc();
    GrpResetQueue(nullptr);
  }
  SceneOptionProc();
  Compare(RenderQueued(), "training", "option_screen.png");
}

TEST_F(MenuScreensGolden, PauseMenuAndItsConfirmationBox) {
  GameMode = kGameModeVersus;
  ReplayState.mode = kReplayModeRecord;
  CreatePauseMenu(0);
  BattlePaused = 1;
  CPauseMenuManager& m = *PauseMenuState.menu;
  for (int i = 0; i < 20; ++i) {
    m.Input(0, 0);
    GrpResetQueue(nullptr);
  }
  Backdrop();
  m.Draw();
  Compare(RenderQueued(), "training", "pause_menu.png");

  // Moves down until the wanted item is selected. The limit of six steps makes a missing item end
  // in a failed check below, not in an endless loop.
  for (int i = 0; i < 6 && m.key != "RETURN_TITLE"; ++i) m.Input(2, 0);
  m.Input(0, kMenuActionDecide);
  for (int i = 0; i < 20; ++i) {
    m.Input(0, 0);
    GrpResetQueue(nullptr);
  }
  ASSERT_NE(m.box, nullptr);
  Backdrop();
  m.Draw();
  Compare(RenderQueued(), "training", "pause_menu_confirm.png");
}

TEST_F(MenuScreensGolden, CommandListOfThreeLevels) {
  // The name must be the one given to the data writer in SetUp, because the list's file name is
  // built from it.
  tvos_test::LoadRoster({{"CharaNo_005", {{"Name", "Sample05"}}}});
  CommandListState = CommandListStateRecord{};
  CommandListState.character = kSampleChara;
  CommandListState.side = 1;
  LoadCommandList();
  ASSERT_EQ(CommandListState.line_count, 8);
  Backdrop();
  DrawCommandList();
  Compare(RenderQueued(), "training", "command_list.png");
}

}  // namespace
