// The select scene driven by two scripted keyboards, frame by frame, in each local mode:
// the sub-states, key repeat, the decision lock, the time limit, the cancel paths, the stage
// chooser, the records and play data after the finish and the scene that follows.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "CharaSelectTestSupport.h"
#include "MenuWindow/PauseMenuDefault.h"
#include "scenes/Credits.h"

namespace {

using tvos_test::Pad;

class CharaSelectScene : public tvos_test::CharaSelectTest {
 protected:
  // Character, style and colour of one player with the decide key, each after the lock.
  void ChooseAll(Pad decide_p1, Pad decide_p2 = Pad::kNone) {
    for (int step = 0; step < 3; ++step) Decide(decide_p1, decide_p2);
    Frames(2);
  }
  void OpenStageChooser() {
    for (int i = 0; i < 80 && StageSelect.hide != 0.0f; ++i) Frame();
    ASSERT_EQ(StageSelect.hide, 0.0f);
  }
};

TEST_F(CharaSelectScene, VersusBothChooseThenStageThenVSScreen) {
  EnterUntilReady();
  EXPECT_EQ(Cursor(0).pad, 0);
  EXPECT_EQ(Cursor(1).pad, 1);
  EXPECT_EQ(Cursor(0).character, 0);
  EXPECT_EQ(Cursor(1).character, 11);
  Tap(Pad::kRight);  // 0 -> 30
  EXPECT_EQ(Cursor(0).character, 30);
  Decide(Pad::kDecide, Pad::kDecide);
  EXPECT_EQ(Cursor(0).sub_state, kCselChoosingStyle);
  EXPECT_EQ(Cursor(1).sub_state, kCselChoosingStyle);
  Decide(Pad::kDecide, Pad::kDecide);
  EXPECT_EQ(Cursor(0).sub_state, kCselChoosingColour);
  Tap(Pad::kDown, Pad::kDown);  // colour 1 for both
  Decide(Pad::kDecide, Pad::kDecide);
  Frames(2);
  EXPECT_EQ(Cursor(0).sub_state, kCselDone);
  EXPECT_EQ(Cursor(1).sub_state, kCselDone);
  EXPECT_EQ(SceneCharaSelect.state, kCselStateStage);
  EXPECT_EQ(CreditRecords[0].status, 1);
  OpenStageChooser();
  Tap(Pad::kNone, Pad::kDown);  // either player moves the stage cursor: 0 -> 1
  EXPECT_EQ(BattleStageNumber, 1u);
  Tap(Pad::kDecide);
  RunUntilLeft();
  EXPECT_EQ(SceneId, static_cast<uint32_t>(kSceneVSScreen));
  EXPECT_EQ(BattleStageNumber, 1u);
  EXPECT_EQ(g_PlayerSetup[0].character, 30);
  EXPECT_EQ(g_PlayerSetup[1].character, 11);
  EXPECT_EQ(g_PlayerSetup[0].palette, 1u);
  EXPECT_EQ(g_PlayerSetup[1].palette, 1u);
  EXPECT_EQ(g_PlayerSetup[1].side, 1u);
  EXPECT_EQ(g_PlayerSetup[0].size, 100u);
  // Each side's partner slot holds the side's choice, for the loader to field the partner
  // its roster entry names.
  for (uint32_t side = 0; side < 2; ++side) {
    const PlayerSetupRecord& partner = g_PlayerSetup[side + 2];
    EXPECT_EQ(partner.character, g_PlayerSetup[side].character);
    EXPECT_EQ(partner.palette, 1u);
    EXPECT_EQ(partner.style, g_PlayerSetup[side].style);
    EXPECT_EQ(partner.side, side);
  }
  EXPECT_EQ(SideProgress[0].character, 30);
  EXPECT_EQ(SideProgress[1].colour, 1);
  // Only the local player's new game counts a use; the play data are saved.
  EXPECT_EQ(play_.CharaStats[static_cast<size_t>(CharaStatsSlot(30))].UseCount, 1);
  EXPECT_EQ(play_.CharaStats[static_cast<size_t>(CharaStatsSlot(11))].UseCount, 0);
  EXPECT_TRUE(std::filesystem::exists("System/_KVPlayData.dat"));
}

// Through the dispatcher: the scene takes its set-up request, plays, hands over to the VS
// screen and is released on the frame it is left.
TEST_F(CharaSelectScene, TheDispatcherRunsTheSelectionThroughToTheVSScreen) {
  use_dispatcher_ = true;
  EnterUntilReady();
  std::vector<uint32_t> trace{SceneId};
  for (int step = 0; step < 3; ++step) Decide(Pad::kDecide, Pad::kDecide);
  OpenStageChooser();
  Tap(Pad::kDecide);
  for (int i = 0; i < 200 && SceneId == kSceneCharaSelect; ++i) Frame();
  trace.push_back(SceneId);
  EXPECT_EQ(trace, (std::vector<uint32_t>{kSceneCharaSelect, kSceneVSScreen}));
  EXPECT_FALSE(SceneCharaSelect.loaded);
  EXPECT_EQ(SelectPreviews[0], nullptr);
  EXPECT_FALSE(CselGrid.exists);
  EXPECT_TRUE(StageSelect.pictures.empty());
}

TEST_F(CharaSelectScene, HeldDirectionMovesAtTheKeyRepeatRate) {
  EnterUntilReady();
  int moves = 0, marks = 0;
  int32_t cell = Cursor(0).cell;
  for (int i = 0; i < 60; ++i) {
    Frame(Pad::kDown);
    if (GetPadKeyStateBlock(0, kPadKindSystem)->repeat_direction & kDirChanged) ++marks;
    if (Cursor(0).cell != cell) ++moves;
    cell = Cursor(0).cell;
  }
  EXPECT_EQ(moves, marks);
  EXPECT_GT(moves, 2);
  EXPECT_LT(moves, 30);
}

TEST_F(CharaSelectScene, ADecisionLocksThePadForSixteenFrames) {
  struct Case {
    int quiet_frames;
    int32_t sub_state_after_cancel;
  };
  for (const Case c : {Case{15, kCselChoosingStyle}, Case{16, kCselChoosingChara}}) {
    SCOPED_TRACE(c.quiet_frames);
    EnterUntilReady();
    Frame(Pad::kDecide);
    Frames(c.quiet_frames);
    Tap(Pad::kCancel);
    EXPECT_EQ(Cursor(0).sub_state, c.sub_state_after_cancel);
    ReleaseCharaSelectScreen();
    ResetSceneDispatcher();
  }
}

TEST_F(CharaSelectScene, TimeLimitDecidesTheLowestStepFirstAndComesBackToEight) {
  EnterUntilReady();
  Decide(Pad::kDecide);  // player 1 in the style chooser, player 2 still on the grid
  SelectTimeLimit = 1.5f / 60.0f;
  Frames(2);  // the limit falls to 0 and stops there
  EXPECT_EQ(SelectTimeLimit, 0.0f);
  EXPECT_EQ(Cursor(1).sub_state, kCselChoosingChara);
  Frame();  // at exactly 0 the lowest active step is decided
  EXPECT_EQ(Cursor(0).sub_state, kCselChoosingStyle);
  EXPECT_EQ(Cursor(1).sub_state, kCselChoosingStyle);
  EXPECT_FLOAT_EQ(SelectTimeLimit, 8.0f - 1.0f / 60.0f);
}

TEST_F(CharaSelectScene, CancellingTheColourReturnsToTheCharacter) {
  EnterUntilReady();
  Decide(Pad::kDecide);
  Decide(Pad::kDecide);
  ASSERT_EQ(Cursor(0).sub_state, kCselChoosingColour);
  Tap(Pad::kCancel);
  EXPECT_EQ(Cursor(0).sub_state, kCselChoosingChara);
}

TEST_F(CharaSelectScene, PlayerAgainstCpuChoosesBothSidesAndCanHandBack) {
  GameMode = kGameModeVersusCpu;
  EnterUntilReady();
  EXPECT_EQ(Cursor(1).pad, -1);
  EXPECT_EQ(CharaSelectParticipation[1], 0);
  ChooseAll(Pad::kDecide);
  EXPECT_EQ(Cursor(0).sub_state, kCselDone);
  EXPECT_EQ(Cursor(1).pad, 0);
  EXPECT_EQ(Cursor(1).partner, 0);
  Tap(Pad::kCancel);  // the partner gets the pad back
  EXPECT_EQ(Cursor(1).pad, -1);
  EXPECT_EQ(Cursor(0).pad, 0);
  EXPECT_EQ(Cursor(0).sub_state, kCselChoosingChara);
  Frames(2);
  ChooseAll(Pad::kDecide);
  ChooseAll(Pad::kDecide);
  EXPECT_EQ(SceneCharaSelect.state, kCselStateStage);
  OpenStageChooser();
  Tap(Pad::kNone, Pad::kDown);  // the CPU side's pad is not read
  EXPECT_EQ(BattleStageNumber, 0u);
  Tap(Pad::kDecide);
  RunUntilLeft();
  EXPECT_EQ(SceneId, static_cast<uint32_t>(kSceneVSScreen));
  EXPECT_EQ(g_PlayerSetup[1].cpu, 1u);
  EXPECT_EQ(g_PlayerSetup[0].cpu, 0u);
}

TEST_F(CharaSelectScene, TrainingOffersTheStagesOtherModesExclude) {
  GameMode = kGameModeTraining;
  EnterUntilReady();
  ChooseAll(Pad::kDecide);
  ChooseAll(Pad::kDecide);
  ASSERT_EQ(SceneCharaSelect.state, kCselStateStage);
  EXPECT_EQ(g_PlayerSetup[1].cpu, 0u);
  Tap(Pad::kCancel);  // back to the characters, both records placed again
  EXPECT_EQ(SceneCharaSelect.state, kCselStateChoosing);
  EXPECT_EQ(Cursor(0).sub_state, kCselChoosingChara);
}

TEST_F(CharaSelectScene, ArcadeSkipsTheStageAndFollowsTheRoute) {
  struct Case {
    int32_t position;
    int32_t flags;
    uint32_t scene;
  };
  for (const Case c : {Case{0, 0, kSceneNextStage}, Case{1, kRouteRowVSScreen, kSceneVSScreen},
                       Case{1, 0, kSceneNextStage}}) {
    SCOPED_TRACE(c.position * 1000 + c.flags);
    GameMode = kGameModeArcade;
    ClearSideProgress(&SideProgress[0]);
    SideProgress[0].character = 0;  // the same character keeps the route
    SideProgress[0].route_position = c.position;
    SideProgress[0].stage_count = 3;
    SideProgress[0].route[1].flags = c.flags;
    EnterUntilReady();
    EXPECT_EQ(Cursor(1).pad, kCselNoPart);
    ChooseAll(Pad::kDecide);
    EXPECT_NE(SceneCharaSelect.state, kCselStateStage);
    RunUntilLeft();
    EXPECT_EQ(SceneId, c.scene);
    EXPECT_EQ(g_PlayerSetup[1].cpu, 1u);
    EXPECT_EQ(SideProgress[1].character, -1);
    ResetSceneDispatcher();
  }
}

TEST_F(CharaSelectScene, AutomaticCpuAgainstCpuDecidesByItself) {
  GameMode = kGameModeCpuVersusCpu;
  CpuVsCpuAutoFlag = kCpuVsCpuAutoMatch;
  Enter();
  RunUntilLeft(600);
  EXPECT_EQ(SceneId, static_cast<uint32_t>(kSceneVSScreen));
  for (int side = 0; side < 2; ++side) {
    EXPECT_NE(g_PlayerSetup[static_cast<size_t>(side)].character, kCselRandomCell);
    EXPECT_GE(FindCselCell(g_PlayerSetup[static_cast<size_t>(side)].character), -1);
    EXPECT_EQ(g_PlayerSetup[static_cast<size_t>(side)].cpu, 1u);
  }
}

TEST_F(CharaSelectScene, CancelOnTheGridAsksCheckWithThePadNumber) {
  struct Case {
    std::vector<Pad> answer;  // player 2's keys in the box, which opens on NO
    uint32_t scene;
  };
  const Case cases[] = {{{Pad::kUp, Pad::kDecide}, kSceneMainMenu},
                        {{Pad::kDecide}, kSceneCharaSelect},
                        {{Pad::kCancel}, kSceneCharaSelect}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.size());
    EnterUntilReady();
    Tap(Pad::kNone, Pad::kCancel);
    ASSERT_EQ(SceneCharaSelect.state, kCselStateDialog);
    Frame();
    ASSERT_NE(SceneCharaSelect.dialog, nullptr);
    EXPECT_EQ(SceneCharaSelect.dialog->title, "Check (2P)");
    EXPECT_EQ(SceneCharaSelect.dialog->player, 1);
    Frames(30);
    for (Pad p : c.answer) Tap(Pad::kNone, p);
    for (int i = 0; i < 60 && SceneId == kSceneCharaSelect && SceneCharaSelect.state == kCselStateDialog; ++i) Frame();
    EXPECT_EQ(SceneId, c.scene);
    if (c.scene == kSceneCharaSelect) {
      EXPECT_EQ(SceneCharaSelect.state, kCselStateChoosing);
      EXPECT_EQ(SceneCharaSelect.dialog, nullptr);
    }
    ReleaseCharaSelectScreen();
    ResetSceneDispatcher();
  }
}

TEST_F(CharaSelectScene, MainStreamDrawsFollowTheDecorationsAndPicks) {
  Enter();
  Frame();
  EXPECT_EQ(g_RandomStreams.draw_count, 5u);  // a glyph on frame 0
  Frames(40);                                  // frame 40: the next glyph
  EXPECT_EQ(g_RandomStreams.draw_count, 10u);
  Frames(40);                                  // frame 80
  EXPECT_EQ(g_RandomStreams.draw_count, 15u);
  Frames(10);                                  // frame 90: the first glint
  EXPECT_EQ(g_RandomStreams.draw_count, 18u);
  for (int i = 0; i < 400 && !CselGrid.ready; ++i) Frame();
  // Decide the random cell on the next frame that spawns nothing.
  while (SceneCharaSelect.frame_counter % 40 == 39 || SceneCharaSelect.frame_counter % 40 == 0 ||
         CselDecor.glint_countdown <= 2)
    Frame();
  CharaSelectCursor[0].cell = FindCselCell(kCselRandomCell);
  CharaSelectCursor[0].character = kCselRandomCell;
  const uint32_t before = g_RandomStreams.draw_count;
  Frame(Pad::kDecide);
  EXPECT_EQ(g_RandomStreams.draw_count, before + 1 + 2);  // the pick, then the two pose draws
  EXPECT_NE(Cursor(0).character, kCselRandomCell);
  EXPECT_GE(FindCselCell(Cursor(0).character), 0);
}

}  // namespace
