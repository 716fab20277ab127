// The versus result menu driven frame by frame as the winner demo drives it.
#include "training/VSResultMenu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../MenuWindow/MenuTestSupport.h"
#include "Replay/ReplayRecorder.h"
#include "net/NetVSMode.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "shell/SaveData.h"

namespace {

using tvos_test::WriteFile;

// These are button bits for RouteVSResultInput, whose direction is a separate argument.
constexpr uint32_t kDecide = 1, kCancel = 2;
constexpr int kFadeInFrames = 33;  // the start frame, then 32 steps of 1/32

// Input goes through RouteVSResultInput to the one menu held in VSResultState, so the helpers can
// be static. The fixture sets each global the menu depends on, since a test may change the game
// mode, the link or the automatic flag.
class VSResultMenu : public tvos_test::MenuTest {
 protected:
  void SetUp() override {
    tvos_test::MenuTest::SetUp();
    data_ = GameDataRecord{};
    // The global points into this fixture, so TearDown has to clear it before the fixture is gone.
    g_GameData = &data_;
    GameMode = kGameModeVersus;
    ChallengerState = 0;
    NetVSMode = {};
    CpuVsCpuAutoFlag = 0;
    CvcAutoReplayName.clear();
    ReplayState.mode = kReplayModeRecord;
    ReplayState.saveable = 1;
    ReplayState.replay = CReplayFile{};
    ReplayState.replay.EnsureRounds(1);
    // The random value gives the replay content; tests append another one to make the replay in
    // memory differ from the saved file.
    ReplayState.replay.AppendRandomValue(12345);
    InitVSResultGlobals();
    // A template without date tags, so that every save takes the same name.
    WriteFile("System/HeaderReplayVS.txt", "[Header]\r\nName=fixed\r\nExt=.rep\r\n");
    std::filesystem::create_directories("ReplayVS");
  }
  void TearDown() override {
    VSResultState.menu.reset();
    g_GameData = nullptr;
    GameMode = 0;
    NetVSMode = {};
    CpuVsCpuAutoFlag = 0;
    ReplayState.mode = kReplayModeRecord;
    tvos_test::MenuTest::TearDown();
  }
  static void Frames(int n, int32_t direction = 0, uint32_t buttons = 0) {
    for (int i = 0; i < n; ++i) RouteVSResultInput(direction, buttons);
  }
  // After these frames the menu is open, and the next frame is the first whose input counts.
  static void OpenMenu() { Frames(kFadeInFrames); }
  static std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (auto& e : VSResultState.menu->sets[0]->elements) out.push_back(e->label);
    return out;
  }
  // Moves the cursor onto the item with this key and decides it.
  static void Choose(const char* key) {
    // The cursor only moves down, one item per frame, with at most 8 steps. If the key is not
    // found, the ASSERT leaves just this helper without deciding anything, and the calling test
    // goes on.
    auto& page = *VSResultState.menu->sets[0];
    for (int i = 0; i < 8 && page.elements[static_cast<size_t>(page.cursor)]->key != key; ++i) Frames(1, 2);
    ASSERT_EQ(page.elements[static_cast<size_t>(page.cursor)]->key, key);
    Frames(1, 0, kDecide);
  }
  static std::vector<std::string> SavedFiles() {
    // Directory order is unspecified, which does not matter while the tests expect at most one
    // file.
    std::vector<std::string> out;
    for (auto& f : std::filesystem::directory_iterator("ReplayVS")) out.push_back(f.path().filename().string());
    return out;
  }
  static std::string BoxText() {
    // Without a menu or a box the text is empty, so a comparison fails instead of reading through
    // a null pointer.
    return VSResultState.menu && VSResultState.menu->save_box ? VSResultState.menu->save_box->title : "";
  }
  // Closes the open save box with OK and waits for the menu to be open again.
  static void CloseSaveBox() {
    // The box takes no decide until it has faded in, hence the 18 frames first. The 20 afterwards
    // cover its closing.
    Frames(18);
    Frames(1, 0, kDecide);
    Frames(20);
  }
  GameDataRecord data_{};
};

TEST_F(VSResultMenu, ItemsByPlaybackMatchOverAndGameLink) {
  struct Case {
    bool playback, match_over, linkUp;
    std::vector<std::string> items;
  };
  // Playback offers the file list in place of character select and saving, a finished match drops
  // ONCE AGAIN and CHARACTER SELECT, and a link turns the last item into the exit from the versus
  // game.
  const Case cases[] = {
      {false, false, false, {"ONCE AGAIN", "CHARACTER SELECT", "SAVE REPLAY", "RETURN MAIN MENU"}},
      {true, false, false, {"ONCE AGAIN", "REPLAY FILE SELECT", "RETURN MAIN MENU"}},
      {false, false, true, {"ONCE AGAIN", "CHARACTER SELECT", "SAVE REPLAY", "EXIT VS GAME"}},
      {false, true, true, {"SAVE REPLAY", "EXIT VS GAME"}},
      {true, true, false, {"REPLAY FILE SELECT", "RETURN MAIN MENU"}},
  };
  for (const Case& c : cases) {
    ReplayState.mode = c.playback ? kReplayModePlayback : kReplayModeRecord;
    NetVSMode.linkUp = c.linkUp ? 1 : 0;
    CreateVSResultMenu(c.match_over ? 1 : 0);
    ASSERT_NE(VSResultState.menu, nullptr);
    EXPECT_EQ(Items(), c.items) << c.playback << c.match_over << c.linkUp;
    // Rows are 18 high. Four items give 72, so the help is centred at 232 + (72 + 80) / 2 = 308;
    // two items give 36 and 290.
    const int rows = static_cast<int>(c.items.size()) * 18;
    EXPECT_EQ(VSResultState.menu->help->centre_y, 232 + (rows + 80) / 2);
  }
}

TEST_F(VSResultMenu, ArcadeAndChallengerMatchesMakeNoMenu) {
  GameMode = kGameModeArcade;
  CreateVSResultMenu(0);
  EXPECT_EQ(VSResultState.menu, nullptr);
  // No menu counts as closed, so a caller waiting for the close is not held up.
  EXPECT_EQ(IsVSResultClosed(), 1);
  GameMode = kGameModeVersus;
  ChallengerState = 1;
  CreateVSResultMenu(0);
  EXPECT_EQ(VSResultState.menu, nullptr);
  // With no menu the input is not taken and the call returns 0; an open menu returns 1.
  EXPECT_EQ(RouteVSResultInput(2, kDecide), 0);
  ChallengerState = 0;
}

TEST_F(VSResultMenu, FirstInputOnlyAfterTheLongFadeInAndBackDoesNothing) {
  CreateVSResultMenu(0);
  Frames(kFadeInFrames - 1);
  EXPECT_EQ(VSResultState.menu->fade_state, kMenuFadingIn);
  Frames(1, 0, kDecide);  // the last fade step: not taken
  EXPECT_EQ(VSResultState.menu->fade_state, kMenuFadeOpen);
  // One more frame shows that the decide on the last fade step was dropped, not kept for later.
  Frames(1);
  EXPECT_EQ(VSResultState.menu->fade_state, kMenuFadeOpen);
  Frames(1, 0, kCancel);
  Frames(3);
  EXPECT_EQ(VSResultState.menu->fade_state, kMenuFadeOpen) << "back does not leave the result menu";
  // This press is taken and also moves the cursor from ONCE AGAIN to CHARACTER SELECT.
  EXPECT_EQ(RouteVSResultInput(2, 0), 1);
  Frames(1, 0, kDecide);  // CHARACTER SELECT
  Frames(20);
  EXPECT_EQ(IsVSResultClosed(), 1);
  EXPECT_EQ(GetVSResultNextScene(), kVSResultCharaSelect);
  EXPECT_EQ(VSResultState.menu, nullptr);
}

TEST_F(VSResultMenu, SavesOnceAndReportsTheSavedNameAfterwards) {
  CreateVSResultMenu(0);
  OpenMenu();
  Choose("SAVE_REPLAY");
  Frames(1);
  ASSERT_NE(VSResultState.menu->save_box, nullptr);
  EXPECT_EQ(BoxText(), "SaveReplay");
  EXPECT_EQ(VSResultState.saved_name, "fixed.rep");
  CReplayFile loaded;
  ASSERT_NE(loaded.Load(".\\ReplayVS\\fixed.rep"), 0);
  // Reading the file back and comparing bytes shows that the whole replay was written.
  EXPECT_EQ(loaded.ToBytes(), ReplayState.replay.ToBytes());
  CloseSaveBox();
  EXPECT_EQ(VSResultState.menu->save_box, nullptr);
  EXPECT_EQ(VSResultState.menu->fade_state, kMenuFadeOpen);
  // A second save writes nothing and names the file.
  ReplayState.replay.AppendRandomValue(777);
  Choose("SAVE_REPLAY");
  Frames(1);
  ASSERT_NE(VSResultState.menu->save_box, nullptr);
  ASSERT_TRUE(loaded.Load(".\\ReplayVS\\fixed.rep"));
  EXPECT_NE(loaded.ToBytes(), ReplayState.replay.ToBytes());
  EXPECT_EQ(SavedFiles(), std::vector<std::string>{"fixed.rep"});
}

TEST_F(VSResultMenu, AnotherWinnerDemoUnderTheSameNameReplacesTheFile) {
  for (uint32_t value : {1u, 2u}) {
    // The saved name is what blocks another save; once it is empty, the same file name is written
    // again.
    VSResultState.saved_name.clear();  // what the winner demo does when it starts
    ReplayState.replay.AppendRandomValue(value);
    CreateVSResultMenu(0);
    OpenMenu();
    Choose("SAVE_REPLAY");
    Frames(1);
  }
  EXPECT_EQ(SavedFiles(), std::vector<std::string>{"fixed.rep"});
  CReplayFile loaded;
  ASSERT_NE(loaded.Load(".\\ReplayVS\\fixed.rep"), 0);
  EXPECT_EQ(loaded.ToBytes(), ReplayState.replay.ToBytes()) << "the second save's bytes";
}

TEST_F(VSResultMenu, UnsaveableAndUnwritableReplaysWriteNothing) {
  ReplayState.saveable = 0;
  CreateVSResultMenu(0);
  OpenMenu();
  Choose("SAVE_REPLAY");
  Frames(1);
  EXPECT_TRUE(VSResultState.saved_name.empty());
  EXPECT_TRUE(SavedFiles().empty());
  // The box opens although nothing was written, so it has to be closed before the next choice.
  CloseSaveBox();

  ReplayState.saveable = 1;
  // Without the folder the write fails. The saved name then stays empty, and that is what lets the
  // later attempt go through.
  std::filesystem::remove_all("ReplayVS");
  Choose("SAVE_REPLAY");
  Frames(1);
  EXPECT_TRUE(VSResultState.saved_name.empty()) << "a failed save may be retried";
  CloseSaveBox();
  std::filesystem::create_directories("ReplayVS");
  Choose("SAVE_REPLAY");
  Frames(1);
  EXPECT_EQ(VSResultState.saved_name, "fixed.rep");
  EXPECT_EQ(SavedFiles(), std::vector<std::string>{"fixed.rep"});
}

TEST_F(VSResultMenu, AutoOptionSavesOnceWhenTheMenuOpens) {
  data_.ReplaySave = 1;
  CreateVSResultMenu(0);
  // The option is read when the menu is created, but saving waits until the menu is open.
  EXPECT_EQ(VSResultState.menu->auto_save_state, kAutoSaveRequested);
  OpenMenu();
  EXPECT_EQ(VSResultState.menu->save_box, nullptr);
  Frames(2);  // the first open frame turns to saving, the next one saves
  ASSERT_NE(VSResultState.menu->save_box, nullptr);
  EXPECT_EQ(BoxText(), "SaveReplay(AUTO)");
  EXPECT_EQ(VSResultState.menu->auto_save_state, kAutoSaveDone);
  EXPECT_EQ(SavedFiles(), std::vector<std::string>{"fixed.rep"});
  CloseSaveBox();
  // The appended value makes the replay differ from the automatic save, so an overwrite by the
  // manual choice would be noticed.
  ReplayState.replay.AppendRandomValue(9);
  Choose("SAVE_REPLAY");
  Frames(1);
  EXPECT_EQ(BoxText(), "SaveReplay(AUTO)") << "the title follows the state, which stays done";
  CReplayFile loaded;
  ASSERT_NE(loaded.Load(".\\ReplayVS\\fixed.rep"), 0);
  EXPECT_NE(loaded.ToBytes(), ReplayState.replay.ToBytes()) << "written once per winner demo";
}

TEST_F(VSResultMenu, BackClosesTheSaveBoxAndCountsAsNoOnTheExitBox) {
  // A link and a finished match leave just SAVE REPLAY and EXIT VS GAME.
  NetVSMode.linkUp = 1;
  CreateVSResultMenu(1);
  OpenMenu();
  Choose("SAVE_REPLAY");
  Frames(18);
  Frames(1, 0, kCancel);
  Frames(20);
  EXPECT_EQ(VSResultState.menu->save_box, nullptr);
  EXPECT_EQ(VSResultState.menu->fade_state, kMenuFadeOpen);
  Choose("EXIT_VS_GAME");
  Frames(1);
  ASSERT_NE(VSResultState.menu->exit_box, nullptr);
  Frames(18);
  Frames(1, 0, kCancel);
  Frames(20);
  EXPECT_EQ(VSResultState.menu->exit_box, nullptr);
  EXPECT_EQ(VSResultState.menu->fade_state, kMenuFadeOpen) << "back is NO";
  // YES closes the menu with EXIT VS GAME.
  Choose("EXIT_VS_GAME");
  Frames(18);
  Frames(1, 8, 0);  // from NO up to YES
  Frames(1, 0, kDecide);
  // The frames cover two fades, the box's and then the menu's.
  Frames(40);
  EXPECT_EQ(IsVSResultClosed(), 1);
  EXPECT_EQ(GetVSResultNextScene(), kVSResultExitVSGame);
}

TEST_F(VSResultMenu, ForcedCloseEndsMenuAndBoxes) {
  CreateVSResultMenu(0);
  OpenMenu();
  Choose("SAVE_REPLAY");
  // After five frames the save box is still fading in, so the forced close meets it half open.
  Frames(5);
  VSResultState.input_blocked = 1;
  ForceCloseVSResultMenu();
  // Decide is sent on every frame while input is blocked; the close must complete all the same.
  Frames(40, 0, kDecide);
  EXPECT_EQ(IsVSResultClosed(), 1);
}

TEST_F(VSResultMenu, AutomaticCycleGivesReplayListThenCharacterSelect) {
  GameMode = kGameModeCpuVersusCpu;
  CpuVsCpuAutoFlag = kCpuVsCpuAutoMatch;
  CreateVSResultMenu(0);
  // No input is given, so the menu has to decide by itself; the limit of 200 keeps a stuck menu
  // from hanging the test.
  for (int i = 0; i < 200 && !IsVSResultClosed(); ++i) Frames(1);
  ASSERT_EQ(IsVSResultClosed(), 1);
  EXPECT_EQ(SavedFiles(), std::vector<std::string>{"fixed.rep"});
  EXPECT_EQ(GetVSResultNextScene(), kVSResultReplayFileSelect);
  // The flag now asks for a playback, and the name beside it tells which file to play.
  EXPECT_EQ(CpuVsCpuAutoFlag, kCpuVsCpuAutoReplay);
  EXPECT_EQ(CvcAutoReplayName, "fixed.rep");

  // The playback's menu decides at once and leads to the next match.
  ReplayState.mode = kReplayModePlayback;
  VSResultState.saved_name.clear();
  CreateVSResultMenu(0);
  for (int i = 0; i < 200 && !IsVSResultClosed(); ++i) Frames(1);
  EXPECT_EQ(GetVSResultNextScene(), kVSResultCharaSelect);
  // The flag is back at its first value, so match and playback alternate.
  EXPECT_EQ(CpuVsCpuAutoFlag, kCpuVsCpuAutoMatch);
}

}  // namespace
