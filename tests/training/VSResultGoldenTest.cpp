// The versus result menu with its save box open, compared with a reviewed golden picture.
// --update-golden (or TVOS_UPDATE_GOLDEN=1) writes it instead.
#include <gtest/gtest.h>

#include <filesystem>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "Replay/ReplayRecorder.h"
#include "scenes/GameMode.h"
#include "training/VSResultMenu.h"

namespace {

// The menu lives in the global VSResultState, so the test's end must destroy it, and does so
// before the base class tears down its own part.
class VSResultGolden : public tvos_test::MenuGoldenTest {
 protected:
  void TearDown() override {
    VSResultState.menu.reset();
    GameMode = 0;
    MenuGoldenTest::TearDown();
  }
};

TEST_F(VSResultGolden, MenuWithItsSaveBox) {
  tvos_test::WriteFile("Information/VSResultInfo.ini",
                       "[Font]\r\nHeight = 20\r\n[Information]\r\n"
                       "SAVE_REPLAY = Save this match as a replay file.\r\n");
  tvos_test::WriteFile("System/HeaderReplayVS.txt", "[Header]\r\nName=AoixRen_golden\r\nExt=.rep\r\n");
  std::filesystem::create_directories("ReplayVS");
  GameMode = kGameModeVersus;
  ReplayState.mode = kReplayModeRecord;
  ReplayState.saveable = 1;
  ReplayState.replay = CReplayFile{};
  ReplayState.replay.EnsureRounds(1);
  // The globals are reset before the menu is created.
  InitVSResultGlobals();
  CreateVSResultMenu(0);
  // The fade-in takes 33 frames and takes no input, so 40 idle frames come before the first press.
  for (int i = 0; i < 40; ++i) RouteVSResultInput(0, 0);
  // Two steps down lead from ONCE AGAIN past CHARACTER SELECT.
  RouteVSResultInput(2, 0);
  RouteVSResultInput(2, 0);  // SAVE REPLAY
  for (int i = 0; i < 20; ++i) RouteVSResultInput(0, 0);
  RouteVSResultInput(0, 1);
  for (int i = 0; i < 40; ++i) RouteVSResultInput(0, 0);
  ASSERT_NE(VSResultState.menu->save_box, nullptr);
  ASSERT_EQ(VSResultState.menu->save_box->fade_state, kMenuFadeOpen);
  // The backdrop is queued before the menu, so the menu is drawn over it.
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, 0xFF204060, 0xFF204060, 0xFF102030, 0xFF102030, 1);
  VSResultState.menu->Draw();
  // Both draws are rendered together, so the golden picture covers the backdrop, the menu and the
  // box.
  Compare(RenderQueued(), "training", "vs_result_save_box.png");
  ReplayState.mode = kReplayModeRecord;
}

}  // namespace
