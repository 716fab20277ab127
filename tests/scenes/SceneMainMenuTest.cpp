// The main menu run frame by frame on the real input manager with scripted keyboards
// (player 1: W up, S down, C decide, V cancel; player 2: I up, K down, Left decide, Down
// cancel): which pad drives it, the pages, the confirm box and what each key launches.
#include "scenes/SceneMainMenu.h"

#include <gtest/gtest.h>

#include <functional>

#include "../MenuWindow/MenuTestSupport.h"
#include "ModeGlobals.h"
#include "Replay/ReplayRecorder.h"
#include "Replay/SceneReplayVSMenu.h"
#include "Sound/soundproc.h"
#include "net/NetVSMode.h"
#include "platform/input/KeyCodes.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/Credits.h"
#include "scenes/SceneRanking.h"
#include "scenes/SceneTitle.h"
#include "shell/SceneManager.h"

namespace {

using plat::kKeyC;
using plat::kKeyK;
using plat::kKeyLeft;
using plat::kKeyS;
using plat::kKeyV;
using plat::kKeyW;

class MainMenuScene : public tvos_test::ScriptedKeyboardMenuTest {
 protected:
  void SetUp() override {
    ScriptedKeyboardMenuTest::SetUp();
    ResetSceneDispatcher();
    SeRequests.fill(0);
    for (int i = 0; i < 3; ++i) Frame();  // the keyboard is acquired on the first polls
    Enter();
  }
  void TearDown() override {
    TitleMenuManager.reset();
    ResetSceneDispatcher();
    SeRequests.fill(0);
    tvos_test::ResetModeGlobals();
    SceneReplayVSMenu.init_flag = 0;
    ScriptedKeyboardMenuTest::TearDown();
  }
  void Enter() {
    RequestScene(kSceneMainMenu);
    Frame();
  }
  // One frame with these keys held; the frame's cursor sound is kept in `moved_`.
  void Frame(std::initializer_list<uint8_t> keys = {}) {
    script_->keys.fill(0);
    for (uint8_t k : keys) script_->SetKey(k, true);
    manager_.Poll();
    if (SceneId == kSceneMainMenu) SceneMainMenuProc();
    moved_ = SeRequests[152];
    SeRequests.fill(0);
    GrpResetQueue(nullptr);
  }
  // A press: held for one frame, then let go.
  void Tap(std::initializer_list<uint8_t> keys) {
    Frame(keys);
    Frame();
  }
  bool FramesUntil(const std::function<bool()>& done, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  bool BoxAcceptsInput() {
    return FramesUntil([] { return TitleMenuManager && TitleMenuManager->yes_no && TitleMenuManager->yes_no->accepting_input; });
  }
  bool LeftTheMenu() {
    return FramesUntil([] { return SceneId != kSceneMainMenu; });
  }
  CTitleMenuManager& Menu() { return *TitleMenuManager; }
  const std::string& Highlighted() {
    static const std::string none;
    CGameMenu_Element* e = GetHighlightedElement(TitleMenuManager.get());
    return e ? e->key : none;
  }

  uint8_t moved_ = 0;
};

TEST_F(MainMenuScene, EntryHidesThePromptsAndOpensTheRootPageAtOnce) {
  EXPECT_EQ(SceneInitRequest, 0);
  ASSERT_NE(TitleMenuManager, nullptr);
  EXPECT_EQ(Menu().fade_state, kMenuFadeOpen);
  EXPECT_EQ(Menu().accepting_input, 1);
  EXPECT_EQ(CreditRecords[0].status, 3);
  EXPECT_EQ(CreditRecords[1].status, 3);
  EXPECT_EQ(Highlighted(), "ARCADE_MODE");
}

TEST_F(MainMenuScene, CancelOnTheRootAsksAndYesGoesToTheTitlePastItsIntro) {
  Tap({kKeyV});
  EXPECT_EQ(Menu().fade_state, kMainMenuConfirm);
  ASSERT_TRUE(BoxAcceptsInput());
  EXPECT_EQ(Menu().yes_no->title, "Check");
  EXPECT_EQ(Menu().yes_no->draw_layer, kMainMenuBoxLayer);
  Tap({kKeyW});  // NO is offered first; up to YES
  Tap({kKeyC});
  ASSERT_TRUE(LeftTheMenu());
  EXPECT_EQ(SceneId, kSceneTitle);
  EXPECT_EQ(SceneInitRequest, 1);
  EXPECT_EQ(TitleJumpRequest, 1u);
  EXPECT_EQ(TitleMenuManager, nullptr);
}

TEST_F(MainMenuScene, NoReturnsToTheRootPage) {
  Tap({kKeyV});
  ASSERT_TRUE(BoxAcceptsInput());
  Tap({kKeyC});  // NO
  ASSERT_TRUE(FramesUntil([this] { return !Menu().yes_no; }));
  EXPECT_EQ(Menu().fade_state, kMenuFadeOpen);
  EXPECT_EQ(Menu().accepting_input, 1);
  EXPECT_EQ(Menu().back_request, 0);
  // The menu goes on as before.
  Tap({kKeyS});
  EXPECT_EQ(Highlighted(), "VERSUS");
}

TEST_F(MainMenuScene, DecideAndCancelInOneFrameCountAsCancel) {
  Tap({kKeyC, kKeyV});
  EXPECT_EQ(Menu().fade_state, kMainMenuConfirm);
  EXPECT_TRUE(Menu().decided_key.empty());
}

TEST_F(MainMenuScene, ThePadThatDecidesIsTheLocalSide) {
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> keys;
    bool decides;
    uint8_t side;
  } cases[] = {
      {"idle pads read pad 1", {kKeyLeft}, true, 1},
      {"pad 0 decides", {kKeyC}, true, 0},
      // A held button on pad 0 keeps it in control: pad 1's decide is not read.
      {"pad 0 holds a button", {kKeyLeft, plat::kKeyB}, false, 0},
      {"pad 0 moves while pad 1 decides", {kKeyLeft, kKeyS}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Enter();
    Tap(c.keys);
    if (!c.decides) {
      EXPECT_EQ(Menu().fade_state, kMenuFadeOpen);
      continue;
    }
    ASSERT_TRUE(LeftTheMenu());
    EXPECT_EQ(SceneId, kSceneCharaSelect);
    EXPECT_EQ(LocalPlayerSide, c.side);
    EXPECT_EQ(GameMode, kGameModeArcade);
  }
}

TEST_F(MainMenuScene, TheVersusPageAlwaysOpensOnPlayerVsPlayer) {
  Tap({kKeyS});
  EXPECT_EQ(moved_, 0);  // the sound belongs to the frame of the move
  Tap({kKeyC});
  EXPECT_EQ(Highlighted(), "VS_PLAYER");
  Tap({kKeyS});
  Tap({kKeyS});
  EXPECT_EQ(Highlighted(), "VS_CvC");
  Tap({kKeyV});  // back to the root, on VERSUS
  EXPECT_EQ(Highlighted(), "VERSUS");
  EXPECT_EQ(Menu().fade_state, kMenuFadeOpen);
  Tap({kKeyC});
  EXPECT_EQ(Highlighted(), "VS_PLAYER");
}

TEST_F(MainMenuScene, MovesAndPageChangesRequestTheCursorSound) {
  Frame({kKeyS});
  EXPECT_EQ(moved_, 1);
  Frame();
  EXPECT_EQ(moved_, 0);
  Frame({kKeyC});  // VERSUS opens its page
  EXPECT_EQ(moved_, 1);
  Frame();
  Frame({kKeyK});  // pad 1 moves while pad 0 is idle
  EXPECT_EQ(moved_, 1);
  EXPECT_EQ(Highlighted(), "VS_CPU");
}

// Each element, reached by moves from the top of its page and decided, with the scene and
// mode it leads to.
TEST_F(MainMenuScene, EveryElementLaunchesItsMode) {
  struct Case {
    const char* key;
    bool versus_page;
    int downs;
    uint32_t scene;
    uint32_t mode;
  } cases[] = {
      {"ARCADE_MODE", false, 0, kSceneCharaSelect, kGameModeArcade},
      {"TRAINING_MODE", false, 2, kSceneCharaSelect, kGameModeTraining},
      {"OPTION_MODE", false, 3, kSceneOption, 0x99},
      {"RANKING_VIEW", false, 4, kSceneRanking, 0x99},
      {"VS_PLAYER", true, 0, kSceneCharaSelect, kGameModeVersus},
      {"VS_CPU", true, 1, kSceneCharaSelect, kGameModeVersusCpu},
      {"VS_CvC", true, 2, kSceneCharaSelect, kGameModeCpuVersusCpu},
      {"VS_REPLAY", true, 3, kSceneReplayVSMenu, kGameModeVersus},
      {"NET_TEST", true, 4, kSceneNetVSSelect, kGameModeNetworkTest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    GameMode = 0x99;
    Enter();
    if (c.versus_page) {
      Tap({kKeyS});
      Tap({kKeyC});
    }
    for (int i = 0; i < c.downs; ++i) Tap({kKeyS});
    ASSERT_EQ(Highlighted(), c.key);
    Tap({kKeyC});
    EXPECT_EQ(Menu().decided_key, c.key);
    EXPECT_EQ(Menu().fade_state, kMenuFadingOut);
    ASSERT_TRUE(LeftTheMenu());
    EXPECT_EQ(SceneId, c.scene);
    EXPECT_EQ(GameMode, c.mode);
    EXPECT_EQ(CpuVsCpuAutoFlag, 0u);
  }
}

TEST_F(MainMenuScene, ExitGameAsksThenEndsTheProgram) {
  for (int i = 0; i < 6; ++i) Tap({kKeyS});  // the spacer is passed over
  ASSERT_EQ(Highlighted(), "EXIT_GAME");
  Tap({kKeyC});
  ASSERT_TRUE(BoxAcceptsInput());
  Tap({kKeyW});
  Tap({kKeyC});
  ASSERT_TRUE(LeftTheMenu());
  EXPECT_EQ(SceneId, kSceneExit);
  EXPECT_EQ(SceneInitRequest, 0x65);
}

// The keys without an element, decided directly, and what the shown ones leave behind.
TEST_F(MainMenuScene, TheChoiceHandlerKnowsEveryKey) {
  struct Case {
    const char* key;
    uint8_t side;
    uint32_t scene;
    std::function<void()> check;
  } cases[] = {
      {"VS_CvC_Auto", 1, kSceneCharaSelect, [] {
         EXPECT_EQ(GameMode, kGameModeCpuVersusCpu);
         EXPECT_EQ(CpuVsCpuAutoFlag, 1u);
         EXPECT_EQ(MenuPlayerMask, 2u);
       }},
      {"PROC_TEST", 0, kSceneProcTest, [] {}},
      {"NET_TEST", 1, kSceneNetVSSelect, [] {
         EXPECT_EQ(NetVSMode.active, 1u);
         EXPECT_EQ(MenuPlayerMask, 2u);
       }},
      {"VS_REPLAY", 0, kSceneReplayVSMenu, [] {
         EXPECT_EQ(SceneReplayVSMenu.init_flag, 1u);
         EXPECT_EQ(ReplayState.mode, kReplayModePlayback);
       }},
      {"RANKING_VIEW", 0, kSceneRanking, [] {
         EXPECT_EQ(RankingViewMode, 1u);
         EXPECT_EQ(RankingReturnScene, kSceneMainMenu);
         EXPECT_EQ(CreditRecords[1].join_blocked, 1);
         EXPECT_EQ(ReplayState.mode, kReplayModeOff);
         EXPECT_EQ(AttractMode, 0);
       }},
      {"RETURN_TITLE", 0, kSceneTitle, [] { EXPECT_EQ(TitleJumpRequest, 1u); }},
      {"SOMETHING_ELSE", 0, kSceneTitle, [] { EXPECT_EQ(TitleJumpRequest, 1u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TitleJumpRequest = 0;
    AttractMode = 1;
    ReplayState.mode = kReplayModeRecord;
    SceneId = kSceneMainMenu;
    SceneInitRequest = 0;
    LocalPlayerSide = c.side;
    TitleMenuManager->decided_key = c.key;
    ApplyTitleMenuChoice();
    EXPECT_EQ(SceneId, c.scene);
    EXPECT_EQ(SceneInitRequest, 1);
    c.check();
  }
}

TEST_F(MainMenuScene, TheAddressBoxReturnsToTheMenu) {
  TitleMenuManager->decided_key = "INPUT_IP";
  Frame();
  EXPECT_EQ(Menu().fade_state, kMainMenuInputIP);
  ASSERT_TRUE(FramesUntil([this] { return Menu().input_ip && Menu().input_ip->accepting_input; }));
  Tap({kKeyC});
  ASSERT_TRUE(FramesUntil([this] { return !Menu().input_ip; }));
  EXPECT_EQ(Menu().fade_state, kMenuFadeOpen);
  EXPECT_EQ(SceneId, kSceneMainMenu);
}

}  // namespace
