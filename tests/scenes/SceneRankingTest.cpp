// The ranking scene through the dispatcher: its exits, the attract loop's passes, the
// scroll, and a damaged table drawn from the play data.
#include "scenes/SceneRanking.h"

#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "battle/BattleFrame.h"
#include "scenes/Credits.h"
#include "scenes/SceneTitle.h"

namespace {

// Runs the ranking scene from a request to the frame on which it gives way to another scene. The
// fixture points g_PlayData at a record of its own, so tests can damage the table without touching
// the real one. Open chooses the view and the scene it was called from, which together decide how
// the screen may be left, and FramesToLeave counts frames from there. The attract loop keeps its
// pass count in globals between visits, so these are cleared before and after each test.
class RankingScreen : public tvos_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ResetPlayData(&play_data_);
    saved_play_data_ = g_PlayData;
    g_PlayData = &play_data_;
    DemoBattleFlag = 0;
    RankingDemoPassCount = 0;
    TitleJumpRequest = 0;
  }
  void TearDown() override {
    ReleaseRankingScene();
    g_PlayData = saved_play_data_;
    DemoBattleFlag = 0;
    RankingDemoPassCount = 0;
    TitleJumpRequest = 0;
    RankingViewMode = 0;
    RankingReturnScene = 0;
    CreditRecords = {};
    SceneTest::TearDown();
  }
  // The request only takes effect on the next Frame, and the counter restarts here, so the entry
  // frame is frame 1.
  void Open(uint32_t view_mode, uint32_t return_scene) {
    RankingViewMode = view_mode;
    RankingReturnScene = return_scene;
    RequestScene(kSceneRanking);
    frames_ = 0;
  }
  // Frames until the scene is left, with `bits` held on `pad` for the one frame
  // `press_frame` (0: none); the frame of leaving, or -1.
  int FramesToLeave(int pad, int press_frame, uint32_t bits = kRawDecide, int limit = 700) {
    for (int i = 0; i < limit; ++i) {
      if (frames_ + 1 == press_frame) Press(pad, bits);
      Frame();
      Release();
      if (SceneId != kSceneRanking) return frames_;
    }
    return -1;
  }
  PlayDataRecord play_data_{};
  PlayDataRecord* saved_play_data_ = nullptr;
};

}  // namespace

TEST_F(RankingScreen, Exits) {
  struct Case {
    const char* name;
    uint32_t view_mode, return_scene;
    int pad, press_frame;
    int leave_frame;
    uint32_t next_scene;
  };
  // Called from the menu, a press at frame 30 is lost and one at 61 returns. After a game, pads 0
  // and 1 leave at once, but pad 2 must wait out the first second: its press at frame 30 is
  // dropped and the screen runs to the time-out, 10 x 60 + 1 = 601.
  const Case cases[] = {
      {"menu: a press in the first second is ignored", 1, kSceneMainMenu, 0, 30, -1, kSceneRanking},
      {"menu: a press after it returns", 1, kSceneMainMenu, 0, 61, 61, kSceneMainMenu},
      {"menu: pad 3 counts after the first second", 1, kSceneMainMenu, 3, 80, 80, kSceneMainMenu},
      {"menu: never times out", 1, kSceneMainMenu, 0, 0, -1, kSceneRanking},
      {"title: goes to the opening", 1, kSceneTitle, 1, 100, 100, kSceneOpening},
      {"after a game: times out after 10 s", 0, kSceneBattle, 0, 0, 601, kSceneOpening},
      {"after a game: player 1 at once", 0, kSceneBattle, 0, 5, 5, kSceneOpening},
      {"after a game: player 2 at once", 0, kSceneBattle, 1, 2, 2, kSceneOpening},
      {"after a game: pad 3 waits for the first second", 0, kSceneBattle, 2, 30, 601, kSceneOpening},
      {"after a game: pad 3 after it", 0, kSceneBattle, 2, 62, 62, kSceneOpening},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.view_mode, c.return_scene);
    EXPECT_EQ(FramesToLeave(c.pad, c.press_frame), c.leave_frame);
    EXPECT_EQ(SceneId, c.next_scene);
    if (SceneId != kSceneRanking) {
      EXPECT_EQ(SceneInitRequest, 1u);
    }
  }
}

TEST_F(RankingScreen, EntryClearsTheCreditRecordsAndSnapshotsTheTable) {
  // Each field gets a value unlike its cleared state, so a field the entry forgets shows up. The
  // three credits are the exception: they must survive.
  for (CreditRecord& r : CreditRecords) r = {3, 0, 1, kCreditStatusWaiting, kContinuePrompt, 200, 1};
  Open(1, kSceneMainMenu);
  Frame();
  for (const CreditRecord& r : CreditRecords) {
    EXPECT_EQ(r.join_blocked, 0);
    EXPECT_EQ(r.status, kCreditStatusNormal);
    EXPECT_EQ(r.continue_active, kContinueNone);
    EXPECT_EQ(r.continue_countdown, 0);
    EXPECT_EQ(r.after_game, 0);
    EXPECT_EQ(r.credits, 3);
  }
  EXPECT_EQ(RankingScene.snapshot.tag, 0u);
  EXPECT_EQ(RankingScene.snapshot.entries[0].score_lo, 856000u);
  // Changes the live table after entry. The screen draws from its snapshot, so the old 856000 must
  // still be there on frame 2.
  play_data_.Ranking.entries[0].score_lo = 1;  // a name stored meanwhile shows next time
  Frame();
  EXPECT_EQ(RankingScene.snapshot.entries[0].score_lo, 856000u);
  EXPECT_EQ(RankingScene.frame, 2);
}

TEST_F(RankingScreen, TheAttractLoopReturnsToTheTitleTwiceThenEnds) {
  struct Pass {
    int press_frame;
    uint32_t next_scene, jump_request, demo_flag;
    int32_t count;
  };
  const Pass passes[] = {
      {3, kSceneTitle, 1, 1, 1},      // a player wants to play: the title jumps ahead
      {0, kSceneTitle, 0, 1, 2},
      {0, kSceneOpening, 0, 0, 0},
  };
  // Set once, outside the loop: the passes build on each other. The count goes 1, 2 and back to 0,
  // and the third pass also clears the demo flag and goes to the opening instead of the title.
  DemoBattleFlag = 1;
  for (const Pass& p : passes) {
    Open(0, kSceneTitle);
    // The first pass leaves this at 1, which would hide whether the second pass sets it.
    TitleJumpRequest = 0;
    EXPECT_GT(FramesToLeave(0, p.press_frame), 0);
    EXPECT_EQ(SceneId, p.next_scene) << p.count;
    EXPECT_EQ(TitleJumpRequest, p.jump_request) << p.count;
    EXPECT_EQ(DemoBattleFlag, p.demo_flag) << p.count;
    EXPECT_EQ(RankingDemoPassCount, p.count);
  }
}

TEST_F(RankingScreen, ScrollGoesDownWithoutLimitAndUpNoFurtherThanRest) {
  Open(1, kSceneMainMenu);
  Frame();
  input_.pads[0].direction = 2;
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(RankingScene.scroll, -30);
  input_.pads[0].direction = 8;
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(RankingScene.scroll, -20);
  // From -20, forty steps up would reach +20; the scroll stops at its rest position, 0.
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(RankingScene.scroll, 0);
  input_.pads[0].direction = 0;
  input_.pads[1].direction = 2;
  Frame();
  EXPECT_EQ(RankingScene.scroll, -1);
  EXPECT_EQ(SceneId, kSceneRanking);
}

TEST_F(RankingScreen, ADamagedTableDrawsWithinItsBounds) {
  for (ScoreRankingEntry& e : play_data_.Ranking.entries) {
    // Four characters with no terminator: code that looked for a zero byte would read on past the
    // name.
    e.name = {'\x01', '\xFF', 'Z', 'Q'};  // no zero byte, bytes without glyphs
    e.character = 250;
    e.style = 77;
    e.colour = 1000;
    e.score_hi = 0xFFFFFFF0u;
    e.score_lo = 0xFFFFFFFFu;
  }
  play_data_.Ranking.entries[3].character = 0xFFFFFFFFu;
  EXPECT_EQ(RankingPlateOfCharacter(250), -1);
  EXPECT_EQ(RankingPlateOfCharacter(-1), -1);
  EXPECT_EQ(RankingStyleMark(77), 3);
  Open(1, kSceneMainMenu);
  keep_queue_ = true;
  // There is no expected picture; the test passes if 300 frames of drawing these values run
  // through and the scene is still there.
  for (int i = 0; i < 300; ++i) {
    Frame();
    GrpResetQueue(nullptr);
  }
  EXPECT_EQ(SceneId, kSceneRanking);
}

TEST(RankingTables, PlatesFollowTheRosterAndStylesTakeTheirMarks) {
  struct Case {
    int64_t character;
    int32_t plate;
  };
  // Characters without a plate leave no hole in the plate numbers: 16 has none, so 17 takes plate
  // 16, and after 21 is left out 22 takes plate 20. Numbers outside the roster give -1.
  const Case cases[] = {{0, 0},   {15, 15}, {16, -1}, {17, 16}, {20, 19}, {21, -1}, {22, 20}, {23, 21},
                        {24, -1}, {25, 22}, {28, 23}, {31, 26}, {32, -1}, {33, 27}, {35, 29}, {51, 30},
                        {50, -1}, {99, -1}, {100, -1}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(RankingPlateOfCharacter(c.character), c.plate) << c.character;
  // Styles 0 and 1 have their marks exchanged, 2 keeps its own, and from 3 upwards they share mark
  // 3.
  const int32_t marks[] = {1, 0, 2, 3, 3, 3, 3, 3, 3, 3};
  for (uint32_t s = 0; s < 10; ++s) EXPECT_EQ(RankingStyleMark(s), marks[s]) << s;
}
