// The battle pause frame by frame as the battle step calls it: who may pause, what the menu
// offers, what each way of closing it does, the attract demo and the challenger interrupt.
#include "training/PauseMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../MenuWindow/MenuTestSupport.h"
#include "Replay/ReplayRecorder.h"
#include "Replay/SceneReplayVSMenu.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/RoundFlow.h"
#include "net/NetVSMode.h"
#include "net/NetVSSession.h"
#include "net/NetVersus.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/ChallengerScreen.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"
#include "training/CommandList.h"

namespace {

constexpr int kNoPad = -1;
constexpr int kOpenFrames = 20;  // the start frame and a 16-frame fade-in, with room

class PauseTest : public tvos_test::MenuTest {
 protected:
  void SetUp() override {
    tvos_test::MenuTest::SetUp();
    saved_pads_ = AppJoystick;
    AppJoystick = &pads_;
    GameMode = kGameModeVersus;
    LocalPlayerSide = 0;
    for (auto& c : BattleCharas) c.object.cpu = 0;
    ReplayState.mode = kReplayModeRecord;
    ReplayState.dummy_use = 0;
    ReplayState.replay = CReplayFile{};
    SceneId = kSceneBattle;
    ResetWords();
  }
  void TearDown() override {
    DeletePauseMenu();
    ResetWords();
    GameMode = 0;
    ReplayState.replay = CReplayFile{};
    SceneId = 0;
    AppJoystick = saved_pads_;
    tvos_test::MenuTest::TearDown();
  }
  static void ResetWords() {
    DeletePauseMenu();
    BattlePaused = 0;
    PauseTransition = 0;
    PauseChangeFlag = 0;
    BattleClockHold = 0;
    RoundEndState = 0;
    RoundWinner = 255;
    EndOfBattleCode = 0;
    DemoBattleFlag = 0;
    RoundIndex = 0;
    ChallengerState = 0;
    NetVSMode = {};
    NetVSMatiukeManage.state = CNetVSMatiukeManage::kIdle;
    NetVSSelectStartMode = 0;
    CreditCoinFlags = {};
    CreditStartFlags = {};
    SceneInitRequest = 0;
    FrameCaptureRequest = 0;
    SceneReplayVSMenu.init_flag = 0;
    for (auto& s : SideProgress) s = SideProgressRecord{};
    for (auto& w : SideWinRecords) w = SideWinRecord{};
  }

  // One battle frame with a button of a pad pressed (newly, this frame) and a direction.
  void Frame(int pad = kNoPad, int button = kButtonDecide, uint8_t direction = 0) {
    for (PadKeyState& s : pads_.system) s = PadKeyState{};
    if (pad >= 0) {
      pads_.system[pad].buttons[button] = kKeyPressed | kKeyHeld;
      if (direction) pads_.system[pad].repeat_direction = static_cast<uint8_t>(kDirChanged | direction);
    }
    PauseMenuCheck();
    GrpResetQueue(nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Move(int pad, uint8_t direction) {
    for (PadKeyState& s : pads_.system) s = PadKeyState{};
    pads_.system[pad].repeat_direction = static_cast<uint8_t>(kDirChanged | direction);
    PauseMenuCheck();
    GrpResetQueue(nullptr);
  }
  void Open(int pad = 0) {
    Frame(pad, kButtonStart);
    Frames(kOpenFrames);
  }
  static CPauseMenuManager* Menu() { return PauseMenuState.menu.get(); }
  static std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (auto& e : Menu()->sets[0]->elements)
      if (!e->IsSpacer()) out.push_back(e->key);
    return out;
  }
  static std::string Highlighted() {
    auto& page = *Menu()->sets[0];
    return page.elements[static_cast<size_t>(page.cursor)]->key;
  }
  // The cursor onto the item with this key, then decided.
  void Choose(const char* key, int pad = 0) {
    for (int i = 0; i < 16 && Highlighted() != key; ++i) Move(pad, 2);
    ASSERT_EQ(Highlighted(), key);
    Frame(pad, kButtonDecide);
  }
  // The open confirmation box answered: YES sits above the cursor's NO.
  void Answer(bool yes, int pad = 0) {
    Frames(kOpenFrames);
    ASSERT_NE(Menu()->box, nullptr);
    if (yes) Move(pad, 8);
    Frame(pad, kButtonDecide);
  }
  // Frames until the battle runs again; how many it took.
  int UntilResumed(int limit = 60) {
    for (int i = 1; i <= limit; ++i) {
      Frame();
      if (!BattlePaused) return i;
    }
    return -1;
  }

  CAppJoystickWindows pads_;

 private:
  CAppJoystick* saved_pads_ = nullptr;
};

struct WhoCase {
  const char* name;
  uint32_t mode;
  int8_t cpu0, cpu1;
  uint8_t local_side;
  int pad;
  uint8_t clock_hold, round_end;
  uint32_t linkUp;
  uint8_t challenger;
  bool pauses;
  bool menu;
};

TEST_F(PauseTest, WhoMayPauseByModeSidesAndRoundState) {
  const WhoCase cases[] = {
      {"versus pad 0", kGameModeVersus, 0, 0, 0, 0, 0, 0, 0, 0, true, true},
      {"versus pad 1", kGameModeVersus, 0, 0, 0, 1, 0, 0, 0, 0, true, true},
      {"pads 2 and 3 never pause", kGameModeVersus, 0, 0, 0, 2, 0, 0, 0, 0, false, false},
      {"against the CPU: the human side", kGameModeVersusCpu, 0, 1, 0, 0, 0, 0, 0, 0, true, true},
      {"against the CPU: not the CPU side", kGameModeVersusCpu, 0, 1, 0, 1, 0, 0, 0, 0, false, false},
      {"CPU against CPU: the starter's pad", kGameModeCpuVersusCpu, 1, 1, 1, 1, 0, 0, 0, 0, true, true},
      {"CPU against CPU: not the other pad", kGameModeCpuVersusCpu, 1, 1, 1, 0, 0, 0, 0, 0, false, false},
      {"arcade", kGameModeArcade, 0, 1, 0, 0, 0, 0, 0, 0, true, true},
      {"round intro holds the clock", kGameModeVersus, 0, 0, 0, 0, 2, 0, 0, 0, false, false},
      {"round call may pause", kGameModeVersus, 0, 0, 0, 0, 1, 0, 0, 0, true, true},
      {"after a knock-out", kGameModeVersus, 0, 0, 0, 0, 0, 2, 0, 0, false, false},
      {"game link up", kGameModeVersus, 0, 0, 0, 0, 0, 0, 1, 0, false, false},
      {"challenger running", kGameModeArcade, 0, 1, 0, 0, 0, 0, 0, 1, false, false},
      {"second route mode", kGameModeRoute2, 0, 1, 0, 0, 0, 0, 0, 0, false, false},
      {"training: the player's pad, no menu", kGameModeTraining, 0, 1, 0, 0, 0, 0, 0, 0, true, false},
      {"training: not the dummy's pad", kGameModeTraining, 0, 1, 0, 1, 0, 0, 0, 0, false, false},
      {"training: not after a knock-out", kGameModeTraining, 0, 1, 0, 0, 0, 2, 0, 0, false, false},
  };
  for (const WhoCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWords();
    GameMode = c.mode;
    BattleCharas[0].object.cpu = c.cpu0;
    BattleCharas[1].object.cpu = c.cpu1;
    LocalPlayerSide = c.local_side;
    BattleClockHold = c.clock_hold;
    RoundEndState = c.round_end;
    NetVSMode.linkUp = c.linkUp;
    ChallengerState = c.challenger;
    // A running challenger screen keeps its own pause; the test asks only about the press.
    Frame(c.pad, kButtonStart);
    EXPECT_EQ(BattlePaused != 0, c.pauses);
    EXPECT_EQ(Menu() != nullptr, c.menu);
    if (c.menu) {
      EXPECT_EQ(PauseMenuState.pad, c.pad);
      EXPECT_EQ(Menu()->title, std::to_string(c.pad + 1) + "P PAUSE MENU");
    }
  }
}

struct ItemsCase {
  const char* name;
  uint32_t mode;
  uint32_t replay_mode;
  uint32_t current_round, rounds;
  uint8_t challenger;
  std::vector<std::string> items;
};

TEST_F(PauseTest, ItemsByModeAndPlayback) {
  const std::vector<std::string> arcade = {"CONTINUE", "COMMAND_LIST", "VIEW_SCREEN", "RETURN_TITLE"};
  const std::vector<std::string> versus = {"CONTINUE", "COMMAND_LIST", "VIEW_SCREEN", "CHARACTER_SELECT",
                                           "RETURN_TITLE"};
  auto playback = [](std::vector<std::string> rounds) {
    std::vector<std::string> out = {"CONTINUE", "COMMAND_LIST", "VIEW_SCREEN", "RESET_ROUND"};
    out.insert(out.end(), rounds.begin(), rounds.end());
    out.insert(out.end(), {"RETURN_REPLAY_FILE_SELECT", "RETURN_TITLE"});
    return out;
  };
  const ItemsCase cases[] = {
      {"arcade", kGameModeArcade, kReplayModeOff, 0, 0, 0, arcade},
      {"versus", kGameModeVersus, kReplayModeRecord, 0, 0, 0, versus},
      {"against the CPU", kGameModeVersusCpu, kReplayModeRecord, 0, 0, 0, versus},
      {"playback, first of three", kGameModeVersus, kReplayModePlayback, 0, 3, 0, playback({"NEXT_ROUND"})},
      {"playback, middle", kGameModeVersus, kReplayModePlayback, 1, 3, 0, playback({"NEXT_ROUND", "PREVIOUS_ROUND"})},
      {"playback, last", kGameModeVersus, kReplayModePlayback, 2, 3, 0, playback({"PREVIOUS_ROUND"})},
      {"playback of one round", kGameModeVersus, kReplayModePlayback, 0, 1, 0, playback({})},
      {"versus after a challenger", kGameModeVersus, kReplayModeRecord, 0, 0, 1, arcade},
  };
  for (const ItemsCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWords();
    GameMode = c.mode;
    ReplayState.mode = c.replay_mode;
    ReplayState.replay = CReplayFile{};
    ReplayState.replay.EnsureRounds(c.rounds);
    ReplayState.replay.current_round = c.current_round;
    ChallengerState = c.challenger;
    CreatePauseMenu(0);
    EXPECT_EQ(Items(), c.items);
    EXPECT_EQ(Highlighted(), "CONTINUE");
    EXPECT_EQ(Menu()->centre_y, kPauseMenuCentreY);
    ChallengerState = 0;
  }
}

TEST_F(PauseTest, HelpPanelSitsBelowTheRows) {
  CreatePauseMenu(1);
  int32_t rows = 0;
  for (auto& e : Menu()->sets[0]->elements) rows += e->GetRowHeight();
  // Five items of 18 and two spacers of 4 in versus.
  EXPECT_EQ(rows, 5 * kMenuRowHeight + 2 * kPauseSpacerHeight);
  EXPECT_EQ(Menu()->help->centre_y, 232 + (rows + 80) / 2);
  EXPECT_EQ(Menu()->help->height, 80);
  EXPECT_EQ(Menu()->help->draw_layer, kWindowMenuLayer);
}

struct ResultCase {
  const char* key;
  bool playback;
  bool confirm;
  bool net;
  uint32_t scene;
  uint8_t init_request;
  uint32_t round;  // RoundIndex and the replay's round after it
  uint32_t capture;
};

TEST_F(PauseTest, EachResultLeadsWhereItSays) {
  const ResultCase cases[] = {
      {"CONTINUE", false, false, false, kSceneBattle, 0, 1, 0},
      {"RETURN_TITLE", false, true, false, kSceneMainMenu, 1, 1, 0},
      {"RETURN_TITLE", false, true, true, kSceneNetVSSelect, 1, 1, 0},
      {"CHARACTER_SELECT", false, true, false, kSceneCharaSelect, 1, 1, 0},
      {"RESET_ROUND", true, false, false, kSceneBattle, 1, 1, 1},
      {"NEXT_ROUND", true, false, false, kSceneBattle, 1, 2, 1},
      {"PREVIOUS_ROUND", true, false, false, kSceneBattle, 1, 0, 1},
      {"RETURN_REPLAY_FILE_SELECT", true, true, false, kSceneReplayVSMenu, 1, 1, 0},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.net ? " (network)" : ""));
    ResetWords();
    SceneId = kSceneBattle;
    GameMode = kGameModeVersus;
    ReplayState.mode = c.playback ? kReplayModePlayback : kReplayModeRecord;
    ReplayState.replay = CReplayFile{};
    ReplayState.replay.EnsureRounds(3);
    ReplayState.replay.current_round = 1;
    RoundIndex = 1;
    if (c.net) NetVSMode.matching = NetVSMode.active = 1;
    Open();
    ASSERT_NE(Menu(), nullptr);
    Choose(c.key);
    if (c.confirm) Answer(true);
    ASSERT_GT(UntilResumed(), 0);
    EXPECT_EQ(Menu(), nullptr);
    EXPECT_EQ(PauseTransition, 0);
    EXPECT_EQ(SceneId, c.scene);
    EXPECT_EQ(SceneInitRequest, c.init_request);
    EXPECT_EQ(RoundIndex, c.round);
    EXPECT_EQ(ReplayState.replay.current_round, c.round);
    EXPECT_EQ(FrameCaptureRequest, c.capture);
    EXPECT_EQ(SceneReplayVSMenu.init_flag, c.scene == kSceneReplayVSMenu ? 1u : 0u);
    EXPECT_EQ(NetVSSelectStartMode, c.net ? kNetVSSelectFromBattle : 0u);
  }
}

TEST_F(PauseTest, BackCancelAndStartCloseLikeContinue) {
  for (int button : {kButtonCancel, kButtonStart}) {
    SCOPED_TRACE(button);
    ResetWords();
    Open();
    Move(0, 2);  // off CONTINUE, so the result cannot come from the cursor
    Frame(0, button);
    ASSERT_GT(UntilResumed(), 0);
    EXPECT_EQ(SceneId, kSceneBattle);
    EXPECT_EQ(SceneInitRequest, 0);
    EXPECT_EQ(PauseMenuState.menu, nullptr);
  }
}

TEST_F(PauseTest, NoKeepsTheMenuOpenWithTheCursorWhereItWas) {
  for (bool by_back : {false, true}) {
    SCOPED_TRACE(by_back ? "back" : "NO");
    ResetWords();
    Open();
    Choose("RETURN_TITLE");
    Frames(kOpenFrames);
    ASSERT_NE(Menu()->box, nullptr);
    EXPECT_EQ(Menu()->box->title, "Check");
    EXPECT_EQ(Menu()->box->draw_layer, kPauseBoxLayer);
    if (by_back) Frame(0, kButtonCancel);
    else Frame(0, kButtonDecide);  // the box's cursor starts on NO
    Frames(kOpenFrames);
    ASSERT_NE(Menu(), nullptr);
    EXPECT_EQ(Menu()->box, nullptr);
    EXPECT_EQ(Menu()->fade_state, kMenuFadeOpen);
    EXPECT_EQ(Highlighted(), "RETURN_TITLE");
    EXPECT_EQ(BattlePaused, 1);
    EXPECT_EQ(SceneInitRequest, 0);
    // Still usable: CONTINUE resumes.
    Choose("CONTINUE");
    EXPECT_GT(UntilResumed(), 0);
  }
}

TEST_F(PauseTest, RoundChangesBlackOutForEighteenFrames) {
  ReplayState.mode = kReplayModePlayback;
  ReplayState.replay.EnsureRounds(2);
  Open();
  Choose("RESET_ROUND");
  EXPECT_EQ(UntilResumed(), 18);
}

TEST_F(PauseTest, ViewScreenHidesTheMenuAndSwallowsTheFirstPress) {
  Open();
  Choose("VIEW_SCREEN");
  EXPECT_EQ(Menu()->fade_state, kPauseViewHiding);
  Frames(8);
  EXPECT_EQ(Menu()->fade_state, kPauseViewing);
  EXPECT_EQ(Menu()->fade_level, 0.0f);
  Frames(30);
  EXPECT_EQ(Menu()->fade_state, kPauseViewing) << "waits for a button";
  Frame(0, kButtonDecide);  // brings the menu back and decides nothing
  EXPECT_EQ(Menu()->fade_state, kPauseViewShowing);
  Frames(8);
  EXPECT_EQ(Menu()->fade_state, kMenuFadeOpen);
  EXPECT_EQ(Menu()->fade_level, 1.0f);
  EXPECT_EQ(Highlighted(), "VIEW_SCREEN");
  EXPECT_EQ(BattlePaused, 1);
}

TEST_F(PauseTest, CommandListPageOpensAndCancelReturnsToTheMenu) {
  Open();
  Choose("COMMAND_LIST");
  EXPECT_EQ(Menu()->fade_state, kPauseCommandList);
  EXPECT_EQ(CommandListPageState, kCommandPageOpen);
  Frame();
  EXPECT_EQ(CommandListPageState, kCommandPageIdle) << "the page took its open request";
  EXPECT_EQ(CommandListState.draw_layer, kCommandListLayer);
  Frame(0, kButtonCancel);
  EXPECT_EQ(Menu()->fade_state, kMenuFadeOpen);
  EXPECT_EQ(BattlePaused, 1);
  EXPECT_TRUE(CommandListState.entries.empty());
}

struct DemoCase {
  const char* name;
  int pad;
  int button;
  uint32_t credit;
  uint8_t code;
};

TEST_F(PauseTest, AttractDemoEndsOnAButtonWithoutAMenu) {
  const DemoCase cases[] = {
      {"start of the starter's pad", 0, kButtonStart, 0, kDemoEndByStart},
      {"start of the other pad", 1, kButtonStart, 0, kDemoEndByButton},
      {"another button", 0, kButtonDecide, 0, kDemoEndByButton},
      {"a button of pad 1", 1, kButtonCancel, 0, kDemoEndByButton},
      {"a credit", kNoPad, 0, 1, kDemoEndByButton},
      {"pads 2 and 3 do not count", 2, kButtonStart, 0, 0},
      {"nothing", kNoPad, 0, 0, 0},
  };
  for (const DemoCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWords();
    GameMode = kGameModeVersus;
    DemoBattleFlag = 1;
    BattleCharas[0].object.cpu = BattleCharas[1].object.cpu = 1;
    CreditStartFlags[1] = c.credit;
    Frame(c.pad, c.button);
    EXPECT_EQ(EndOfBattleCode, c.code);
    EXPECT_EQ(BattlePaused, 0);
    EXPECT_EQ(Menu(), nullptr);
  }
}

struct AllowCase {
  const char* name;
  uint8_t round_end;
  int32_t route_position, stage_count;
  uint8_t winner;
  uint8_t match_point;
  int32_t allowed;
};

TEST_F(PauseTest, ChallengerIsRefusedOnlyAtTheLastStagesWinningMatchPoint) {
  const AllowCase cases[] = {
      {"all four hold", 200, 4, 5, 0, 1, 0},
      {"fight still running", 0, 4, 5, 0, 1, 1},
      {"not the last stage", 200, 3, 5, 0, 1, 1},
      {"the other side won", 200, 4, 5, 1, 1, 1},
      {"a draw", 200, 4, 5, 255, 1, 1},
      {"not at match point", 200, 4, 5, 0, 0, 1},
  };
  for (const AllowCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWords();
    LocalPlayerSide = 0;
    RoundEndState = c.round_end;
    SideProgress[0].route_position = c.route_position;
    SideProgress[0].stage_count = c.stage_count;
    RoundWinner = c.winner;
    SideWinRecords[0].match_point = c.match_point;
    EXPECT_EQ(IsChallengerAllowed(), c.allowed);
  }
}

TEST_F(PauseTest, NetworkChallengerHoldsTheBattleUntilBothAreInBattle) {
  GameMode = kGameModeArcade;
  NetVSMode.matching = NetVSMode.active = 1;
  Frame();
  EXPECT_EQ(BattlePaused, 0) << "no interrupt before the link is ready";
  NetVSMatiukeManage.state = CNetVSMatiukeManage::kFound;
  Frame();
  EXPECT_EQ(BattlePaused, 1);
  EXPECT_EQ(ChallengerState, 1);
  EXPECT_EQ(Menu(), nullptr);
  Frames(5);
  EXPECT_EQ(EndOfBattleCode, 0);
  // A link that is up (or has failed) does not cut the screen short: it runs its clock.
  NetVSMatiukeManage.state = CNetVSMatiukeManage::kReady;
  for (int frame = 0; frame < 400 && EndOfBattleCode == 0; ++frame) Frame();
  EXPECT_EQ(EndOfBattleCode, kEndForChallenger);
  EXPECT_GT(ChallengerScreen.clock, 5.0f);
  EXPECT_LT(ChallengerScreen.clock, 5.0f + 1.5f / 60.0f) << "over on the first frame past 5.0 s";
}

TEST_F(PauseTest, TogglePauseMarksEachSwitch) {
  EXPECT_EQ(TogglePause(), 1);
  EXPECT_EQ(PauseTransition, 1);
  EXPECT_EQ(PauseChangeFlag, 1u);
  PauseChangeFlag = 0;
  EXPECT_EQ(TogglePause(), 0);
  EXPECT_EQ(PauseTransition, 2);
  EXPECT_EQ(PauseChangeFlag, 1u);
}

TEST_F(PauseTest, TheBattlesExitDeletesAnOpenMenu) {
  Open();
  ASSERT_NE(Menu(), nullptr);
  ExitBattleCleanup();
  EXPECT_EQ(Menu(), nullptr);
  EXPECT_EQ(PauseMenuState.closed, 0);
}

}  // namespace
