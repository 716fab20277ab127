// The winner demo frame by frame through the dispatcher: when it takes input and leaves,
// the exit table of the versus modes, the arcade road (next stage, ending, continue, game
// over), a challenger match inside arcade mode, the network exchange of both players'
// choices and the play statistics it commits.
#include "scenes/SceneWinnerDemo.h"

#include <gtest/gtest.h>

#include <limits>

#include "ModeGlobals.h"
#include "Quillkit/IniFile.h"
#include "Replay/ReplayRecorder.h"
#include "Replay/SceneReplayVSMenu.h"
#include "../net/NetTestPeers.h"
#include "MenuWindow/InformationWindow.h"
#include "SceneTestSupport.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/RoundFlow.h"
#include "net/MatchingClient.h"
#include "net/NetRole.h"
#include "net/NetVSMode.h"
#include "net/NetVSSession.h"
#include "net/SceneNetVSSelect.h"
#include "net/WSServerClient.h"
#include "scenes/CharaList.h"
#include "scenes/ContinueScreen.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/SceneRanking.h"
#include "scenes/SceneStory.h"
#include "scenes/SceneTitle.h"
#include "scenes/SideProgress.h"
#include "scenes/WinScreen.h"
#include "shell/RandomStreams.h"
#include "training/VSResultMenu.h"

namespace {

using tvos_test::SceneTest;

// Frames to let pass before the result menu is given a key; the rematch test waits two more.
constexpr int kMenuFadeInFrames = 33;

// Runs the global winner demo on a two-character list, with side 0 as the winner of a versus
// match. Derived fixtures change the mode, the route or the link after this SetUp.
class WinnerDemoTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    tvos_test::ResetModeGlobals();
    // Relative paths, so these folders are made in the current folder, next to the character list
    // written below.
    std::filesystem::create_directories("data");
    std::filesystem::create_directories("System");
    // The two sections are characters 0 and 1, the numbers given to the two setup records below.
    tvos_test::WriteFile("charaselect.txt",
                         "[CharaNo_000]\r\nName=Sample00\r\nFile1=s00\r\n[CharaNo_001]\r\nName=Sample01\r\nFile1=s01\r\n");
    CIniFile ini;
    ASSERT_TRUE(ini.Open(".\\charaselect.txt"));
    ASSERT_EQ(LoadCharaSelectList(&ini), 1);
    saved_setup_ = g_PlayerSetup;
    g_PlayerSetup[0] = PlayerSetupRecord{};
    g_PlayerSetup[1] = PlayerSetupRecord{};
    g_PlayerSetup[0].character = 0;
    g_PlayerSetup[1].character = 1;
    SideProgress = {};
    // Character select gives every side of a versus match a route of one stage.
    SideProgress[0].stage_count = SideProgress[1].stage_count = 1;
    GameMode = kGameModeVersus;
    // The winner, the loser's character and the loser flag must agree: side 0 wins, so character 1
    // lost and the flag stays 0. Tests that let side 1 win change both the winner and the flag.
    RoundWinner = 0;
    KoCharaNo = 0;
    WinScreenLoserCharaNo = 1;
    MatchLoserFlag = 0;
    InitVSResultGlobals();
    SceneReplayVSMenu.init_flag = 0;
    RankingReturnScene = 0;
  }
  void TearDown() override {
    // With another scene current, LeaveWinnerDemoIfChanged takes the demo's leaving path and
    // releases its menu. This comes before the character list is freed and the globals it used are
    // put back.
    SceneId = kSceneTitle;
    SceneWinnerDemo.LeaveWinnerDemoIfChanged();
    InitVSResultGlobals();
    FreeCharaSelectList();
    g_PlayerSetup = saved_setup_;
    SideProgress = {};
    RoundWinner = 0;
    MatchLoserFlag = 0;
    // Tests point these two at records in their own body, which has ended by now.
    g_PlayData = nullptr;
    g_GameData = nullptr;
    if (AppJoystick) AppJoystick->ResetAll();
    tvos_test::ResetModeGlobals();
    SceneTest::TearDown();
  }
  // Runs the demo's first frame as well, so a test sets up its mode, route and winner before
  // calling this and reads the result of the setup after it.
  void Enter() {
    SceneId = kSceneWinnerDemo;
    SceneInitRequest = 1;
    Frame();
  }
  static CSceneWinnerDemo& Demo() { return SceneWinnerDemo; }
  // Frames while the demo stays at `step` (at most `limit`); false when it never left.
  bool RunWhileStep(int32_t step, int limit) {
    // A change of scene ends the loop too, since the demo may leave while `step` keeps its last
    // value.
    for (int i = 0; i < limit && Demo().step == step && SceneId == kSceneWinnerDemo; ++i) Frame();
    return Demo().step != step || SceneId != kSceneWinnerDemo;
  }
  // Held for one frame and then released, so that a following Tap is again a new press.
  void Tap(uint32_t raw) {
    Press(0, raw);
    Frame();
    Release();
  }
  // A route of `count` stages for side 0 at `position`.
  static void Route(int32_t count, int32_t position) {
    SideProgress[0].stage_count = count;
    SideProgress[0].route_position = position;
  }
  decltype(g_PlayerSetup) saved_setup_;
};

// ---- versus ----

TEST_F(WinnerDemoTest, VersusTakesNoInputBeforeFrame30) {
  // The counter holds the last frame run, so an odd value means the coming frame is even and gets
  // the press. The loop ends with frame 29 released, which makes the tap on frame 30 a new press.
  Enter();
  ASSERT_EQ(Demo().kind, kWinnerDemoQuote);
  ASSERT_EQ(Demo().step, kWdStepWinner);
  // A fresh press on every even frame, released on the odd ones.
  while (Demo().frame_counter < 29) {
    if (Demo().frame_counter % 2 == 1)
      Press(0, kRawDecide);
    else
      Release();
    Frame();
    EXPECT_EQ(Demo().step, kWdStepWinner) << "frame " << Demo().frame_counter;
  }
  Tap(kRawDecide);  // frame 30
  EXPECT_EQ(Demo().step, kWdStepResultMenu);
  EXPECT_NE(VSResultState.menu, nullptr);
}

TEST_F(WinnerDemoTest, VersusLeavesByItself300FramesAfterTheQuote) {
  Enter();
  ASSERT_TRUE(RunWhileStep(kWdStepWinner, 1000));
  EXPECT_EQ(Demo().step, kWdStepResultMenu);
  EXPECT_EQ(Demo().since_quote, 301);
  // The quote starts once the win screen has finished, 2.5 seconds in.
  EXPECT_GT(WinScreen.seconds, 2.5f);
  EXPECT_EQ(Demo().frame_counter - Demo().since_quote, 151) << "frames of the win screen before the quote";
  EXPECT_EQ(Demo().quote_done, 1u);
}

TEST_F(WinnerDemoTest, VersusRematchThroughTheResultMenuFadesToTheVSScreen) {
  Enter();
  while (Demo().frame_counter < 30) Frame();
  Tap(kRawDecide);
  ASSERT_EQ(Demo().step, kWdStepResultMenu);
  // The menu needs its fade-in before it acts on a key; a tap right after it opens would not
  // choose the row.
  for (int i = 0; i < kMenuFadeInFrames + 2; ++i) Frame();
  Tap(kRawDecide);  // the cursor starts on ONCE AGAIN
  ASSERT_TRUE(RunWhileStep(kWdStepResultMenu, 60));
  ASSERT_EQ(Demo().step, kWdStepBlackFade);
  EXPECT_EQ(VSResultState.chosen_code, kVSResultOnceAgain);
  // Halfway through the 30 fade frames the alpha is 15 * 255 / 30 = 127 in whole numbers.
  for (int i = 0; i < 15; ++i) Frame();
  EXPECT_EQ(Demo().fade_alpha, 15u * 255u / 30u);
  EXPECT_EQ(Demo().fade_colour, 0u);
  ASSERT_TRUE(RunWhileStep(kWdStepBlackFade, 40));
  EXPECT_EQ(Demo().fade_alpha, 255u);
  // The finished fade only moves to the exit step; the scene changes on the frame after it.
  Frame();
  EXPECT_EQ(SceneId, kSceneVSScreen);
  EXPECT_EQ(SceneInitRequest, 1);
  EXPECT_EQ(VSResultState.menu, nullptr) << "released on leaving";
}

// A draw has no winner to quote, so the demo opens at the menu step at once. The title clock
// staying at 0 while the flash clock runs shows that just the flash is played.
TEST_F(WinnerDemoTest, ADrawInVersusShowsTheFlashAloneWithTheMenuOpen) {
  RoundWinner = kNoRoundWinner;
  Enter();
  EXPECT_EQ(Demo().kind, kWinnerDemoDraw);
  EXPECT_EQ(Demo().step, kWdStepResultMenu);
  EXPECT_EQ(WinScreen.form, 1);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(WinScreen.clock[kWinClockTitle], 0.0f);
  EXPECT_GT(WinScreen.clock[kWinClockFlash], 0.0f);
}

// A name left from an earlier match would otherwise still be there when this match's menu opens.
TEST_F(WinnerDemoTest, StartEmptiesTheSavedReplayName) {
  VSResultState.saved_name = "old.rep";
  Enter();
  EXPECT_TRUE(VSResultState.saved_name.empty());
}

// Jumps straight to the exit step with a chosen code and checks the scene and the replay mode it
// leads to. A net choice other than -1 wins over the menu's code: 0 gives the VS screen although
// the code says character select, and 1 gives character select although it says once again.
TEST_F(WinnerDemoTest, VersusExitTable) {
  struct Case {
    uint32_t mode;
    bool playback;
    uint32_t auto_flag;
    uint32_t code;
    int32_t net_choice;
    uint32_t scene;
    uint32_t replay_mode;
  } cases[] = {
      {kGameModeVersus, false, 0, kVSResultOnceAgain, -1, kSceneVSScreen, kReplayModeRecord},
      {kGameModeVersus, true, 0, kVSResultOnceAgain, -1, kSceneVSScreen, kReplayModePlayback},
      {kGameModeVersus, false, 0, kVSResultCharaSelect, -1, kSceneCharaSelect, kReplayModeRecord},
      {kGameModeVersusCpu, false, 0, kVSResultReturnTitle, -1, kSceneMainMenu, kReplayModeRecord},
      {kGameModeVersus, false, 0, kVSResultExitVSGame, -1, kSceneNetVSSelect, kReplayModeRecord},
      {kGameModeVersus, false, 0, kVSResultReplayFileSelect, -1, kSceneReplayVSMenu, kReplayModePlayback},
      {kGameModeCpuVersusCpu, false, kCpuVsCpuAutoMatch, kVSResultCharaSelect, -1, kSceneCharaSelect,
       kReplayModeRecord},
      {kGameModeVersus, false, 0, kVSResultCharaSelect, 0, kSceneVSScreen, kReplayModeRecord},
      {kGameModeVersus, false, 0, kVSResultOnceAgain, 1, kSceneCharaSelect, kReplayModeRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " code " << c.code << " net " << c.net_choice);
    GameMode = c.mode;
    ReplayState.mode = c.playback ? kReplayModePlayback : kReplayModeRecord;
    ReplayState.replay = CReplayFile{};
    // Differs from the 0 put into the setup record below, so a copy from the replay header can be
    // seen.
    ReplayState.replay.header.players[0].character = 1;  // what a restarted playback puts in
    g_PlayerSetup[0].character = 0;
    CpuVsCpuAutoFlag = c.auto_flag;
    SceneReplayVSMenu.init_flag = 0;
    Enter();
    // Written after Enter, because the entry frame sets the demo up and these words have to hold
    // for the exit step.
    Demo().net_choice = c.net_choice;
    VSResultState.chosen_code = c.code;
    Demo().step = kWdStepExit;
    Frame();
    EXPECT_EQ(SceneId, c.scene);
    EXPECT_EQ(SceneInitRequest, 1);
    EXPECT_EQ(ReplayState.mode, c.replay_mode);
    if (c.playback) {
      EXPECT_EQ(g_PlayerSetup[0].character, 1) << "the replay starts again";
    }
    // The replay menu is told to start afresh; the flag was cleared before this case, so it comes
    // from this exit.
    if (c.scene == kSceneReplayVSMenu) {
      EXPECT_EQ(SceneReplayVSMenu.init_flag, 1u);
    }
  }
}

// With no menu there is nobody to choose, so the step picks character select itself and goes on to
// the fade; waiting here would hold the demo for good.
TEST_F(WinnerDemoTest, ResultMenuWithoutAMenuGivesCharacterSelect) {
  GameMode = kGameModeVersus;
  ChallengerState = kChallengerMatch;  // a challenger game makes no menu
  Enter();
  Demo().step = kWdStepResultMenu;
  Frame();
  EXPECT_EQ(VSResultState.chosen_code, kVSResultCharaSelect);
  EXPECT_EQ(Demo().step, kWdStepBlackFade);
}

// ---- arcade ----

class ArcadeWinnerDemoTest : public WinnerDemoTest {
 protected:
  // Side 0 is the player and side 1 the CPU, as in an arcade match without a challenger.
  void SetUp() override {
    WinnerDemoTest::SetUp();
    GameMode = kGameModeArcade;
    g_PlayerSetup[1].cpu = 1;
  }
  // A press once input is taken: from frame 30, and after a loss only once the quote shows.
  void LeaveWinScreen() {
    while (Demo().frame_counter < 30 || (MatchLoserFlag != 0 && Demo().since_quote == 0)) Frame();
    // The loop stops at frame 30 at the earliest, so this press falls on frame 31 or later, when
    // input is already taken.
    Tap(kRawDecide);
  }
  // Side 0 loses on stage 2 of 3 and leaves the win screen into the continue count.
  void LoseIntoContinue() {
    // The winner and the loser flag are set before Enter, because the entry frame decides from
    // them which way the demo goes.
    Route(3, 1);
    RoundWinner = 1;
    MatchLoserFlag = 1;
    Enter();
    LeaveWinScreen();
    // A failed assertion leaves just this helper, so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(Demo().step, kWdStepContinue);
  }
};

TEST_F(ArcadeWinnerDemoTest, AWinWithStagesLeftFadesToBlackAndGoesToTheNextStage) {
  Route(3, 0);
  Enter();
  EXPECT_EQ(CreditRecords[0].status, kCreditStatusNormal);
  LeaveWinScreen();
  ASSERT_EQ(Demo().step, kWdStepBlackFade);
  // The stage is counted when the win screen is left, before the fade, so the next stage scene
  // finds the new position.
  EXPECT_EQ(SideProgress[0].route_position, 1);
  int frames = 0;
  while (SceneId == kSceneWinnerDemo && frames < 60) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 31) << "30 fade frames, then the exit";
  EXPECT_EQ(SceneId, kSceneNextStage);
}

TEST_F(ArcadeWinnerDemoTest, TheLastWinFadesToWhiteAndLoadsTheEnding) {
  Route(1, 0);
  // The file name is built from the winner's name in the character list, here Sample00 for
  // character 0.
  tvos_test::WriteFile("story/battle/Sample00_ending.txt", "ED\r\n");
  Enter();
  EXPECT_EQ(CreditRecords[0].status, kCreditStatusWaiting) << "the last stage";
  LeaveWinScreen();
  ASSERT_EQ(Demo().step, kWdStepWhiteFade);
  ASSERT_TRUE(RunWhileStep(kWdStepWhiteFade, 40));
  // The ending is reached through white; the way to the next stage or to character select fades to
  // black, colour 0.
  EXPECT_EQ(Demo().fade_colour, 0xFFFFFFu);
  Frame();
  EXPECT_EQ(SceneId, kSceneStory);
  EXPECT_EQ(StoryKind, kStoryKindEnding);
  // Ends the story that the exit loaded, since no story scene runs here to do it.
  EndStory();
}

// The scene number is the same before and after, so the init request is what tells a new entry
// from a demo that just stayed. The second entry has no win screen and starts at the game over.
TEST_F(ArcadeWinnerDemoTest, WithoutAnEndingTheCompleteRouteStartsTheDemoAgain) {
  Route(1, 0);
  Enter();
  LeaveWinScreen();
  ASSERT_TRUE(RunWhileStep(kWdStepWhiteFade, 40));
  Frame();
  EXPECT_EQ(SceneId, kSceneWinnerDemo);
  EXPECT_EQ(SceneInitRequest, 1) << "the demo is entered again";
  Frame();
  EXPECT_EQ(Demo().kind, kWinnerDemoNoScreen);
  EXPECT_EQ(Demo().step, kWdStepGameOver) << "the run is over: game over and the ranking";
}

TEST_F(ArcadeWinnerDemoTest, ALossContinuesToCharacterSelect) {
  Route(3, 1);
  RoundWinner = 1;
  MatchLoserFlag = 1;
  Enter();
  EXPECT_EQ(CreditRecords[0].status, kCreditStatusNameEntry);
  while (Demo().frame_counter < 40) Frame();
  // Frame 41 is past the input limit of 30, but the quote comes only after about 150 frames, so
  // the press has no effect. LeaveWinScreen below waits for the quote before it presses again.
  Tap(kRawDecide);
  EXPECT_EQ(Demo().step, kWdStepWinner) << "after a loss the quote is not cut short";
  LeaveWinScreen();
  ASSERT_EQ(Demo().step, kWdStepContinue);
  EXPECT_EQ(CreditRecords[0].continue_active, kContinueWinnerDemo);
  EXPECT_EQ(CreditRecords[0].continue_countdown, 539);
  EXPECT_EQ(SideProgress[0].route_position, 1) << "no stage gained";
  Frame();
  // Set by hand in place of a start press. The demo reads it on the next frame, takes the continue
  // and chooses character select.
  ContinueScreen.joined = 1;  // the player pressed start in time
  Frame();
  ASSERT_EQ(Demo().step, kWdStepBlackFade);
  EXPECT_EQ(VSResultState.chosen_code, kVSResultCharaSelect);
  EXPECT_EQ(CreditRecords[0].join_blocked, 1);
  EXPECT_EQ(BattleTeams[0].win_counter, 1u) << "one continue taken";
  ASSERT_TRUE(RunWhileStep(kWdStepBlackFade, 40));
  Frame();
  EXPECT_EQ(SceneId, kSceneCharaSelect);
  // Cleared so that the continue counted above does not carry over into another test.
  BattleTeams[0].win_counter = 0;
}

// Nobody joins, so the count runs out, the game over is shown and the ranking follows. The ranking
// is told to come back to the winner demo, and the title jump is requested for later.
TEST_F(ArcadeWinnerDemoTest, ALossWithoutAContinueEndsInTheRanking) {
  ASSERT_NO_FATAL_FAILURE(LoseIntoContinue());
  ASSERT_TRUE(RunWhileStep(kWdStepContinue, 2000));
  ASSERT_EQ(Demo().step, kWdStepGameOver);
  EXPECT_EQ(CreditRecords[0].continue_countdown, 1);
  // Read when the game over begins, so the difference below is its own length: at least 5 * 60 =
  // 300 frames.
  const int game_over_frame = Demo().frame_counter;
  for (int i = 0; i < 1000 && SceneId == kSceneWinnerDemo; ++i) Frame();
  EXPECT_EQ(SceneId, kSceneRanking);
  EXPECT_GE(Demo().frame_counter - game_over_frame, 5 * 60) << "the game over shows five seconds";
  EXPECT_EQ(RankingReturnScene, kSceneWinnerDemo);
  EXPECT_EQ(RankingViewMode, 0u);
  EXPECT_EQ(AttractMode, 1);
  EXPECT_EQ(TitleJumpRequest, 1u);
}

// A coin during the count decides the continue: the count starts again from 10. Frames run
// as the shell runs them, the credit step before the scene.
TEST_F(ArcadeWinnerDemoTest, ACoinDuringTheContinueCountStartsTheCountAgain) {
  ASSERT_NO_FATAL_FAILURE(LoseIntoContinue());
  // The coin is up for one frame and lowered afterwards, so it is counted once. UpdateCredits has
  // to run before the scene, or the demo would see the coin a frame late.
  auto shell_frame = [this](bool coin) {
    input_.coins[0] = coin;
    UpdateCredits();
    Frame();
    input_.coins[0] = false;
  };
  while (ContinueScreen.count > 500 && Demo().step == kWdStepContinue) shell_frame(false);
  ASSERT_EQ(Demo().step, kWdStepContinue);
  // The count is at 500 or less here, well away from the full value, so a restart cannot be
  // mistaken for normal counting.
  const int32_t before = ContinueScreen.count;
  shell_frame(false);
  EXPECT_LT(ContinueScreen.count, before) << "the count runs down";
  shell_frame(true);
  shell_frame(false);
  // Allows for the few steps the count has already taken since the restart.
  EXPECT_GT(ContinueScreen.count, kContinueCountFull - 10) << "10 shows again";
  EXPECT_GT(CreditRecords[0].continue_countdown, kContinueFrames - 10) << "the prompt's countdown follows the count";
  EXPECT_EQ(ContinueScreen.joined, 0) << "a coin alone does not continue";
  EXPECT_EQ(Demo().step, kWdStepContinue);
}

// The entry frame settles a challenger match and turns the game back to arcade. From position 1, a
// win of the arcade player counts the stage and gives 2; a win of the challenger moves the local
// side to 1 and keeps position 1, so the stage is still to be played.
TEST_F(ArcadeWinnerDemoTest, AChallengerMatchSettlesTheRoute) {
  struct Case {
    uint8_t winner;
    uint8_t local_after;
    int32_t position_after;
  } cases[] = {
      {1, 1, 1},  // the challenger won and takes over the arcade route
      {0, 0, 2},  // the arcade player won and goes on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "winner " << int{c.winner});
    GameMode = kGameModeVersus;
    ChallengerState = kChallengerMatch;
    LocalPlayerSide = 0;
    SideProgress = {};
    Route(3, 1);
    // Both sides hold the same route during a challenger match, which is why the challenger can
    // take over at the same stage.
    SideProgress[1] = SideProgress[0];
    // `winner ^ 1` is the losing side, as 0 and 1 change places. Its 4 wins must be gone after the
    // match, so they are set to something other than 0 first.
    SideProgress[c.winner ^ 1].progress[kProgressWinCounter] = 4;
    CreditRecords = {};
    RoundWinner = c.winner;
    // Seen from side 0, the local side before the match: the flag is up when side 1 wins. The
    // entry frame clears it again once the route is settled.
    MatchLoserFlag = c.winner != 0 ? 1 : 0;
    Enter();
    EXPECT_EQ(LocalPlayerSide, c.local_after);
    EXPECT_EQ(SideProgress[c.winner].route_position, c.position_after);
    EXPECT_EQ(GameMode, kGameModeArcade);
    EXPECT_EQ(ChallengerState, kChallengerNone);
    EXPECT_EQ(MatchLoserFlag, 0);
    EXPECT_EQ(Demo().after_challenger, 1u);
    const CreditRecord& loser = CreditRecords[c.winner ^ 1];
    EXPECT_EQ(loser.continue_countdown, kContinueFrames);
    EXPECT_EQ(loser.after_game, 1);
    EXPECT_EQ(loser.continue_active, kContinuePrompt);
    EXPECT_EQ(SideProgress[c.winner ^ 1].progress[kProgressWinCounter], 0);
  }
}

// ---- the network exchange ----

TEST(WinnerDemoNetChoice, ChooseNextActionTakesTheHighestChoiceOnceBothHaveChosen) {
  // A side that has not chosen, whether none or -1, gives 0, which means keep waiting. Otherwise
  // the higher choice wins: rematch with character select gives 2, and quit with anything gives 3.
  // The pair 7 and 9 is outside the choices and gives -1.
  struct Case {
    int32_t a, b, next;
  } cases[] = {
      {kNetChoiceNone, kNetChoiceRematch, 0},
      {kNetChoiceQuit, kNetChoiceNone, 0},
      {-1, kNetChoiceQuit, 0},
      {kNetChoiceRematch, kNetChoiceRematch, 1},
      {kNetChoiceRematch, kNetChoiceCharaSelect, 2},
      {kNetChoiceCharaSelect, kNetChoiceRematch, 2},
      {kNetChoiceQuit, kNetChoiceRematch, 3},
      {kNetChoiceCharaSelect, kNetChoiceQuit, 3},
      {7, 9, -1},
  };
  for (const Case& c : cases) {
    WinnerNetExchange e;
    e.choice = {c.a, c.b};
    EXPECT_EQ(ChooseNextAction(e), c.next) << c.a << " " << c.b;
  }
}

TEST_F(WinnerDemoTest, ResultWordsBecomeChoicesAndAStrangeOneLeaves) {
  struct Case {
    uint32_t word0, word1;
    int32_t choice0, choice1;
    uint32_t peer_left;
    int polled;
  } cases[] = {
      {kNetResultRematch, kNetResultCharaSelect, kNetChoiceRematch, kNetChoiceCharaSelect, 0, 1},
      {kNetResultQuit, 0, kNetChoiceQuit, kNetChoiceNone, 0, 1},
      {0, kNetResultLeaving, kNetChoiceNone, kNetChoiceNone, 1, 1},  // the host's peer is side 1
      {kNetResultLeaving, 0, kNetChoiceNone, kNetChoiceNone, 0, 1},  // the host itself
      {0x40, 0, kNetChoiceNone, kNetChoiceNone, 0, 1},               // not a result word
      {0x517, 0, kNetChoiceNone, kNetChoiceNone, 0, 0},
  };
  Enter();
  // The demo acts as the host, side 0, so a leaving word counts as the peer's only in slot 1.
  NetIsClient = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word0 << " " << c.word1);
    // The last row changes the scene, so the scene words and the exchange are set again for each
    // case.
    SceneId = kSceneWinnerDemo;
    SceneInitRequest = 0;
    Demo().exchange = WinnerNetExchange{};
    Demo().exchange.choice = {kNetChoiceNone, kNetChoiceNone};
    AppJoystick->NetExtraBitsIn[0] = c.word0;
    AppJoystick->NetExtraBitsIn[1] = c.word1;
    EXPECT_EQ(Demo().PollNetExchange(), c.polled);
    EXPECT_EQ(Demo().exchange.choice[0], c.choice0);
    EXPECT_EQ(Demo().exchange.choice[1], c.choice1);
    EXPECT_EQ(Demo().exchange.peer_left, c.peer_left);
    // A poll result of 0 means the demo has already requested the network select scene, and the
    // caller must not step it further.
    if (c.polled == 0) {
      EXPECT_EQ(SceneId, kSceneNetVSSelect);
    } else if (c.word0 != 0x40) {
      EXPECT_EQ(AppJoystick->NetExtraBitsIn[0], 0u) << "a result word is taken";
    }
  }
  // Back to the value for no network role, as the setting would otherwise outlive the test.
  NetIsClient = -1;
}

// From 500 the start uses 12 seeds, 500 to 511, and leaves 512. The old draw count of 77 must go
// as well, or the two machines would count from different values.
TEST_F(WinnerDemoTest, ANetworkDemoReseedsEveryStreamFromTheSharedSeed) {
  NetVSMode.linkUp = 1;
  NetSharedSeed = 500;
  g_RandomStreams.draw_count = 77;
  SceneId = kSceneWinnerDemo;
  SceneInitRequest = 1;
  // Called directly and not through the dispatcher, so no later part of the frame draws before the
  // stream is compared.
  Demo().StartWinnerDemo();
  EXPECT_EQ(NetSharedSeed, 512u);
  EXPECT_EQ(g_RandomStreams.draw_count, 0u) << "the quote and the particles draw from stream 1";
  const int32_t drawn = RandNext();
  RandSeedStream(kMainRandStream, 511);
  EXPECT_EQ(drawn, RandNext()) << "the main stream seeded last";
  EXPECT_EQ(SceneInitRequest, 0);
  // Lowered before TearDown, so that leaving the demo is handled as in a local game.
  NetVSMode.linkUp = 0;
}

// The peer knows rematch, character select and quit, so three menu codes travel as quit. Only EXIT
// VS GAME also raises quit_requested, which stays on this machine.
TEST_F(WinnerDemoTest, TheLocalChoiceTravelsAsAResultWord) {
  struct Case {
    uint32_t code, word, quit;
  } cases[] = {
      {kVSResultOnceAgain, kNetResultRematch, 0},
      {kVSResultCharaSelect, kNetResultCharaSelect, 0},
      {kVSResultReturnTitle, kNetResultQuit, 0},
      {kVSResultExitVSGame, kNetResultQuit, 1},
      {kVSResultReplayFileSelect, kNetResultQuit, 0},
  };
  Enter();
  for (const Case& c : cases) {
    // Cleared per case, because the call raises the flag and a value from an earlier row would
    // hide a missing one.
    Demo().quit_requested = 0;
    Demo().SendNetResultChoice(c.code);
    EXPECT_EQ(AppJoystick->NetExtraBitsOut, c.word) << c.code;
    EXPECT_EQ(Demo().quit_requested, c.quit) << c.code;
    EXPECT_EQ(Demo().step, kWdStepNetChoice);
  }
}

// Two demos, one at each end of a linked pair, each past its result menu with the choices
// of both players arrived as the key data brings them.
class WinnerDemoLinkTest : public WinnerDemoTest {
 protected:
  void SetUp() override {
    WinnerDemoTest::SetUp();
    ASSERT_TRUE(pair_.Link());
    ASSERT_TRUE(pair_.LinkUdp());
    // The demo and its closer each keep a plain pointer to the transport, so both have to be set.
    // The linked pair keeps the ownership.
    host_.transport = pair_.host.t.get();
    client_.transport = pair_.client.t.get();
    host_.closer.transport = host_.transport;
    client_.closer.transport = client_.transport;
    NetVSMode.active = NetVSMode.linkUp = 1;
  }
  void TearDown() override {
    // The link words go first, so that the base TearDown leaves the demo as a local one.
    NetVSMode = {};
    WinnerDemoTest::TearDown();
  }
  // The host's player chose `host_word`, the client's `client_word`.
  void Choose(uint32_t host_word, uint32_t client_word) {
    // Both demos read the same AppJoystick, and a poll takes the words out of it, so they are put
    // in again for the second demo.
    for (CSceneWinnerDemo* d : {&host_, &client_}) {
      d->step = kWdStepNetChoice;
      d->exchange = WinnerNetExchange{};
      d->exchange.choice = {kNetChoiceNone, kNetChoiceNone};
      AppJoystick->NetExtraBitsIn[0] = host_word;
      AppJoystick->NetExtraBitsIn[1] = client_word;
      ASSERT_EQ(d->PollNetExchange(), 1);
    }
  }
  // One frame of both machines' steps (the close check first, as every frame does).
  void BothFrames() {
    for (CSceneWinnerDemo* d : {&host_, &client_}) {
      ++d->frame_counter;
      // A demo is stepped only when the close check answers 1; on another answer it skips this
      // frame's step.
      if (d->CheckNetClose() == 1) d->StepWinnerDemo(0, 0, false);
    }
    // Several rounds, so that a message and the answer to it can both cross within one frame.
    for (int i = 0; i < 3; ++i) {
      pair_.host.Pump();
      pair_.client.Pump();
    }
  }
  // Looks before it runs a frame, so demos already at the step are not moved past it. The short
  // sleep gives the loopback sockets time to deliver.
  bool BothAt(int32_t step, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (host_.step == step && client_.step == step) return true;
      BothFrames();
      ::usleep(1000);
    }
    return false;
  }
  // Declared before the demos, so it is destroyed after them and their transport pointers stay
  // valid for their whole life.
  net_test::LinkedPair pair_;
  CSceneWinnerDemo host_, client_;
};

// Rematch is choice 1 and character select 2; the higher one wins, and the demos hold it as
// net_choice 1, the value that leads to character select in the exit table.
TEST_F(WinnerDemoLinkTest, OnceAgainWithCharacterSelectTakesBothToCharacterSelect) {
  Choose(kNetResultRematch, kNetResultCharaSelect);
  ASSERT_TRUE(BothAt(kWdStepBlackFade, 2000)) << host_.step << " " << client_.step;
  EXPECT_EQ(host_.net_choice, 1);
  EXPECT_EQ(client_.net_choice, 1);
  EXPECT_EQ(host_.sync_marked, 2u) << "the final value was agreed";
  EXPECT_EQ(client_.sync_marked, 2u);
  for (CSceneWinnerDemo* d : {&host_, &client_}) {
    // The scene word is shared, so it is set back for the second demo; otherwise the first one's
    // exit would satisfy its check.
    SceneId = kSceneWinnerDemo;
    VSResultState.chosen_code = kVSResultOnceAgain;  // the local menu's own choice does not count
    d->ExitWinnerDemo();
    EXPECT_EQ(SceneId, kSceneCharaSelect);
  }
}

TEST_F(WinnerDemoLinkTest, ExitOnOneSideClosesTheGameForBoth) {
  Choose(kNetResultQuit, kNetResultRematch);
  // Raised by hand because Choose does not go through SendNetResultChoice, which sets it for EXIT
  // VS GAME. It is what makes the two closing messages differ.
  host_.quit_requested = 1;
  // A small limit is enough: both choices are already in each demo, so reaching this step does not
  // depend on the peer.
  ASSERT_TRUE(BothAt(kWdStepNetClosed, 10));
  EXPECT_EQ(host_.exchange.closed, 1u);
  EXPECT_EQ(client_.exchange.closed, 1u);
  // Each side's kill is answered by the other's; then both show their closing message.
  ASSERT_TRUE(BothAt(kWdStepNetClosedMessage, 3000)) << host_.step << " " << client_.step;
  EXPECT_EQ(host_.closer.step, CNetVSConntctionClose::kClosed);
  EXPECT_EQ(client_.closer.step, CNetVSConntctionClose::kClosed);
  EXPECT_EQ(host_.overlay.messageKind, 0u) << "the side that left";
  EXPECT_EQ(client_.overlay.messageKind, 1u);
}

// The player whose peer left is shown the closing message and then the menu again: in its
// match-over form, and taking input, so that EXIT VS GAME can still be chosen.
TEST_F(WinnerDemoLinkTest, TheMenuAfterThePeerLeftTakesInputWithoutARematch) {
  Choose(kNetResultQuit, kNetResultRematch);
  host_.quit_requested = 1;
  ASSERT_TRUE(BothAt(kWdStepNetClosedMessage, 3000)) << host_.step << " " << client_.step;
  // Skips the confirming of the message box and goes straight to the step that builds the menu
  // again.
  client_.step = kWdStepRemakeMenu;  // the message confirmed
  client_.StepWinnerDemo(0, 0, true);
  EXPECT_EQ(client_.step, kWdStepResultMenu);
  ASSERT_NE(VSResultState.menu, nullptr);
  // The match-over form leaves out what needs a peer, and the input lock from the first choice is
  // lifted; with the lock on, the player could never leave.
  EXPECT_EQ(VSResultState.menu->match_over, 1u);
  EXPECT_EQ(VSResultState.input_blocked, 0u);

  // EXIT VS GAME and YES there leave for the select scene: the closed session asks the gone
  // peer for no second choice. The player moves down to the row and decides, a key every
  // fourth frame.
  AppJoystick->NetExtraBitsOut = 0;
  SceneId = kSceneWinnerDemo;
  for (int frame = 0; frame < 600 && SceneId == kSceneWinnerDemo; ++frame) {
    uint8_t direction = 0;
    uint32_t buttons = 0;
    if (CVSResultMenuManager* menu = VSResultState.menu.get(); menu && frame % 4 == 0) {
      // While the question box is open it takes the keys, so the highlighted row is read from the
      // box and YES is the row to find.
      CGameMenuManager* box = menu->exit_box ? static_cast<CGameMenuManager*>(menu->exit_box.get()) : menu;
      const CGameMenu_Element* at = GetHighlightedElement(box);
      const char* wanted = menu->exit_box ? "MENU_YES" : "EXIT_VS_GAME";
      if (at && at->key == wanted) {
        buttons = 1u << kButtonDecide;
      } else {
        direction = 2;
      }
    }
    // StepWinnerDemo is called without the dispatcher's frame around it, so the counter is moved
    // on by hand.
    ++client_.frame_counter;
    client_.StepWinnerDemo(direction, buttons, true);
    EXPECT_NE(client_.step, kWdStepNetChoice);
  }
  EXPECT_EQ(SceneId, static_cast<uint32_t>(kSceneNetVSSelect));
  EXPECT_EQ(AppJoystick->NetExtraBitsOut, 0u);
}

// ---- matched network play ----

// A matched game's demo closes the session from its first frame (both choices are quit):
// a player who leaves the win screen while the close runs waits for the peer (step 1), is
// shown the closing message (step 2) and goes on once it is confirmed. Both machines run
// their demo over a loopback link; the matching server's answer to the stop request is
// played by the test.
class MatchedWinnerDemoTest : public WinnerDemoLinkTest {
 protected:
  void SetUp() override {
    WinnerDemoLinkTest::SetUp();
    StartArcadeMode(0);  // the menus take this player's pad
    NetVSMode.matching = NetVSMode.active = NetVSMode.linkUp = 1;
    Route(3, 0);
    SideProgress[1] = SideProgress[0];
    // Both demos start at the win screen with the session already marked closed and both choices
    // at quit, so the close begins on the first frame and no choice has to travel.
    for (CSceneWinnerDemo* d : {&host_, &client_}) {
      d->exchange.closed = 1;
      d->exchange.choice = {kNetChoiceQuit, kNetChoiceQuit};
      d->step = kWdStepWinner;
    }
  }
  void TearDown() override {
    // The session manager and the matching client are globals, so the stopped state must not stay
    // for the next test.
    NetVSMatiukeManage.state = CNetVSMatiukeManage::kIdle;
    AppMatchingClient.SetPhase(netmatch::CMatchingClient::kIdle, 0);
    WinnerDemoLinkTest::TearDown();
  }
  // The closes run until both are done; the session is stopping meanwhile.
  void CloseBoth() {
    // The first frame asks the matching session to stop. It stays in the stopping state while the
    // two closers finish, since the server's answer comes from ServerAcknowledgesTheStop later.
    BothFrames();
    ASSERT_EQ(NetVSMatiukeManage.state, CNetVSMatiukeManage::kStopping);
    for (int i = 0; i < 3000 && (host_.closer.step != CNetVSConntctionClose::kClosed ||
                                 client_.closer.step != CNetVSConntctionClose::kClosed); ++i) {
      BothFrames();
      ::usleep(1000);
    }
    ASSERT_EQ(host_.closer.step, CNetVSConntctionClose::kClosed);
    ASSERT_EQ(client_.closer.step, CNetVSConntctionClose::kClosed);
  }
  static void ServerAcknowledgesTheStop() {
    // Puts the client into the phase of an answered stop request; the tick that follows is what
    // moves the session from stopping to stopped.
    AppMatchingClient.SetPhase(netmatch::CMatchingClient::kStopRequest, 12);
    TickNetVSSession();
    ASSERT_EQ(NetVSMatiukeManage.state, CNetVSMatiukeManage::kStopped);
  }
  // Frames of `d` with a decide press every eighth frame while it stays at `step`.
  bool ConfirmWhileStep(CSceneWinnerDemo& d, int32_t step, int limit) {
    // The message box reads the local player's system keys.
    for (int i = 0; i < limit && d.step == step && SceneId == kSceneWinnerDemo; ++i) {
      // Written straight into the key states, as no dispatcher frame reads the pads here. Seven
      // empty frames follow each press, so the next one is new to the message box.
      for (PadKeyState& k : pads_.local_system) k = PadKeyState{};
      if (i % 8 == 0)
        for (PadKeyState& k : pads_.local_system) k.buttons[kButtonDecide] = kKeyPressed | kKeyHeld;
      ++d.frame_counter;
      d.StepWinnerDemo(0, 0, true);
    }
    // Leaves no key down for whatever reads the pads after the wait.
    for (PadKeyState& k : pads_.local_system) k = PadKeyState{};
    return d.step != step || SceneId != kSceneWinnerDemo;
  }
  bool RunWhile(CSceneWinnerDemo& d, int32_t step, int limit) {
    // Gives no input and moves no network data, so the step can end only from what the closers and
    // the session have already reached.
    for (int i = 0; i < limit && d.step == step; ++i) d.StepWinnerDemo(0, 0, false);
    return d.step != step;
  }
};

// Follows the win from the wait for the peer, through the closing message, to the fade. The route
// position is still 0 when the message opens and 1 after it is confirmed, so passing through the
// waiting steps must not count the stage a second time.
TEST_F(MatchedWinnerDemoTest, AWinLeftWhileTheSessionClosesGoesOnAfterTheClosingMessage) {
  SceneId = kSceneWinnerDemo;
  host_.LeaveWinScreen();  // the host's player won and leaves while the close runs
  ASSERT_EQ(host_.step, kWdStepNetWait);
  // Order matters: both closers finish first, then the server's answer stops the session, and only
  // then does the wait end.
  CloseBoth();
  ServerAcknowledgesTheStop();
  ASSERT_TRUE(RunWhile(host_, kWdStepNetWait, 400));
  ASSERT_EQ(host_.step, kWdStepNetResultWait);
  EXPECT_EQ(SideProgress[0].route_position, 0);
  ASSERT_TRUE(ConfirmWhileStep(host_, kWdStepNetResultWait, 600)) << "the closing message never ended the wait";
  EXPECT_EQ(host_.step, kWdStepBlackFade) << "the win moves on to the next stage";
  EXPECT_EQ(SideProgress[0].route_position, 1) << "counted once";
}

// The same waits reached from the game over, with steps of their own. The run has ended, so the
// confirmed message leads to the network select scene, with start mode 3, and not to another
// stage.
TEST_F(MatchedWinnerDemoTest, GameOverReachedWhileTheSessionClosesLeavesForTheSelectScene) {
  SceneId = kSceneWinnerDemo;
  client_.step = kWdStepGameOver;  // the client's run is over
  // The game over step works on the continue screen's state, which no continue has prepared in
  // this test.
  InitContinueScreen(2);
  for (int i = 0; i < 2000 && client_.step == kWdStepGameOver; ++i) client_.StepWinnerDemo(0, 0, false);
  ASSERT_EQ(client_.step, kWdStepNetArcadeWait);
  CloseBoth();
  ServerAcknowledgesTheStop();
  ASSERT_TRUE(RunWhile(client_, kWdStepNetArcadeWait, 400));
  ASSERT_EQ(client_.step, kWdStepNetArcadeResult);
  ASSERT_TRUE(ConfirmWhileStep(client_, kWdStepNetArcadeResult, 600)) << "the closing message never ended the wait";
  EXPECT_EQ(SceneId, static_cast<uint32_t>(kSceneNetVSSelect));
  EXPECT_EQ(NetVSSelectStartMode, 3u);
}

// ---- play statistics ----

TEST_F(WinnerDemoTest, SetPlayCountFlagsTable) {
  // The expected values stand in the order side 0, side 1, menu count, challenger seconds,
  // challenger count. Kind 0 counts 2 and both challenger values, kind 1 counts 1 with them, kind
  // 3 counts 1 without them, and kind 2 commits nothing.
  struct Case {
    int kind;
    uint8_t winner;
    uint8_t local;
    PlayCountCommit expected;
  } cases[] = {
      {0, 1, 0, {0, 1, 2, 1, 1}},
      {0, 0, 1, {1, 0, 2, 1, 1}},
      {1, 1, 0, {1, 0, 1, 1, 1}},
      {2, 0, 0, {0, 0, 0, 0, 0}},
      {3, 0, 1, {0, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    RoundWinner = c.winner;
    LocalPlayerSide = c.local;
    // Old values in all five fields, so a field that a kind should clear but leaves alone is
    // noticed.
    Demo().commit = PlayCountCommit{1, 1, 9, 1, 9};
    Demo().SetPlayCountFlags(c.kind);
    const PlayCountCommit& got = Demo().commit;
    EXPECT_EQ(got.side0, c.expected.side0) << c.kind;
    EXPECT_EQ(got.side1, c.expected.side1) << c.kind;
    EXPECT_EQ(got.menu_count, c.expected.menu_count) << c.kind;
    EXPECT_EQ(got.challenger_seconds, c.expected.challenger_seconds) << c.kind;
    EXPECT_EQ(got.challenger_count, c.expected.challenger_count) << c.kind;
  }
}

TEST_F(WinnerDemoTest, CommittedCountersSaturate) {
  PlayDataRecord data{};
  ResetPlayData(&data);
  // One below the maximum with 2 to add: plain addition would wrap to 0, and the counter must stop
  // at the maximum.
  data.ModePlayCount = 0xFFFFFFFEu;
  data.ChallengerPlayCount = 0xFFFFFFFFu;
  data.ChallengerPlaySeconds = 0xFFFFFFFFu;
  g_PlayData = &data;
  // The challenger timer has to run and the clock has to move 3 seconds, so that there is time to
  // add to a seconds counter that is already full.
  g_PlayTimers[kChallengerPlayTimer].running = 1;
  clock_.Advance(3000000);
  Demo().commit = PlayCountCommit{1, 0, 2, 1, 1};
  Demo().CommitPlayStatistics();
  EXPECT_EQ(data.ModePlayCount, 0xFFFFFFFFu);
  EXPECT_EQ(data.ChallengerPlayCount, 0xFFFFFFFFu);
  EXPECT_EQ(data.ChallengerPlaySeconds, 0xFFFFFFFFu);

  data.ModePlayCount = 5;
  // An ordinary commit after the full ones: 5 + 1 = 6, which shows that the limit does not block
  // normal counting.
  Demo().commit = PlayCountCommit{0, 0, 1, 0, 0};
  Demo().CommitPlayStatistics();
  EXPECT_EQ(data.ModePlayCount, 6u);
}

TEST_F(WinnerDemoTest, TheWinThatEndsAVersusMatchIsCommittedOnTheFirstFrame) {
  GameDataRecord options{};
  ResetGameData(&options);
  // The side has 2 wins before this match, and the win of this demo is the third, so the match is
  // over on the entry frame.
  options.ModeSetting = 2;  // three wins take the match
  g_GameData = &options;
  PlayDataRecord data{};
  ResetPlayData(&data);
  g_PlayData = &data;
  SideProgress[0].progress[kProgressWinCounter] = 2;
  Enter();
  EXPECT_EQ(Demo().match_over, 1u);
  EXPECT_EQ(CreditRecords[0].status, kCreditStatusWaiting);
  // A finished versus match adds 2 to the mode count and 1 to the challenger count, as kind 0 does
  // in the flag table.
  EXPECT_EQ(data.ModePlayCount, 2u);
  EXPECT_EQ(data.ChallengerPlayCount, 1u);
  // A second frame would add another 2 if the commit were not emptied after use.
  Frame();
  EXPECT_EQ(data.ModePlayCount, 2u) << "committed once";
  ASSERT_NE(VSResultState.menu, nullptr);
  // The deciding match of a set still offers ONCE AGAIN and CHARACTER SELECT: the menu's
  // match-over form belongs to a network session that is closing, not to the win count.
  EXPECT_EQ(VSResultState.menu->match_over, 0u);
}

TEST_F(WinnerDemoTest, AChallengerMatchCountsBothCharactersUpToTheLimit) {
  PlayDataRecord data{};
  ResetPlayData(&data);
  const int slot0 = CharaStatsSlot(0), slot1 = CharaStatsSlot(1);
  // The slots are used as indices below, so a character without statistics has to stop the test
  // here.
  ASSERT_GE(slot0, 0);
  ASSERT_GE(slot1, 0);
  // One counter is full and the other has room, so a single match shows both the stop at the limit
  // and the step from 7 to 8. The win of the full one is still counted.
  data.CharaStats[static_cast<size_t>(slot0)].MatchCount = std::numeric_limits<int32_t>::max();
  data.CharaStats[static_cast<size_t>(slot1)].MatchCount = 7;
  g_PlayData = &data;
  ChallengerState = kChallengerMatch;
  Route(3, 0);
  Enter();
  EXPECT_EQ(data.CharaStats[static_cast<size_t>(slot0)].MatchCount, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(data.CharaStats[static_cast<size_t>(slot1)].MatchCount, 8);
  EXPECT_EQ(data.CharaStats[static_cast<size_t>(slot0)].Wins, 1);
  EXPECT_EQ(data.CharaStats[static_cast<size_t>(slot1)].Losses, 1);
}

}  // namespace
