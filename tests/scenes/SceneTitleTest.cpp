// The title scene frame by frame: the press that starts a game through the main menu, the
// closing fade, the demo after the idle time, the movie's intro skip and its logos.
#include "scenes/SceneTitle.h"

#include <gtest/gtest.h>

#include "../MenuWindow/MenuTestSupport.h"
#include "ModeGlobals.h"
#include "Replay/ReplayRecorder.h"
#include "SceneTestSupport.h"
#include "battle/BattleFrame.h"
#include "scenes/GameMode.h"
#include "scenes/SceneCharaSelect.h"
#include "scenes/SceneRanking.h"

namespace {

class TitleScene : public tvos_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    saved_data_ = g_GameData;
    ResetGameData(&record_);
    g_GameData = &record_;
    TitleJumpRequest = 0;
    RequestScene(kSceneTitle);
  }
  void TearDown() override {
    DispatchScene();  // nothing: just leaves the queue empty
    ReleaseMovieTexture(&TitleState.movie);
    for (TextureHandle& logo : TitleState.logos) {
      if (logo) ReleaseTextureObject(logo);
      logo = nullptr;
    }
    InitMainMenuList();
    g_GameData = saved_data_;
    tvos_test::ResetModeGlobals();
    SceneTest::TearDown();
  }
  // The colour of the one quad queued in `bucket`, or 0 when there is none.
  static uint32_t QuadColourIn(uint32_t bucket) {
    for (const tvos_test::QueuedCommand& c : tvos_test::QueuedCommands())
      if (c.bucket == bucket) return c.command->v[0].diffuse;
    return 0;
  }
  static int QuadsIn(uint32_t bucket) {
    int n = 0;
    for (const tvos_test::QueuedCommand& c : tvos_test::QueuedCommands()) n += c.bucket == bucket ? 1 : 0;
    return n;
  }

  GameDataRecord record_{};
  GameDataRecord* saved_data_ = nullptr;
};

TEST_F(TitleScene, EntrySilencesTheGameAndWaitsForAPlayer) {
  AttractMode = 0;
  record_.TitleVisited = 0;
  CreditRecords[0] = {0, 0, 1, 3, 1, 599, 1};
  ReplayState.mode = kReplayModeRecord;
  Frame();
  EXPECT_EQ(TitleState.mode, kTitleWaiting);
  EXPECT_EQ(SceneInitRequest, 0);
  EXPECT_EQ(AttractMode, 1);
  EXPECT_EQ(record_.TitleVisited, 1);
  EXPECT_EQ(ReplayState.mode, kReplayModeOff);
  EXPECT_EQ(CreditRecords[0].join_blocked, 0);
  EXPECT_EQ(CreditRecords[0].status, 0);
  EXPECT_EQ(CreditRecords[0].continue_countdown, 0);
  EXPECT_EQ(CreditRecords[0].after_game, 0);
}

// Frames of (pads pressing) after two quiet frames; what the press starts and when the
// main menu comes.
TEST_F(TitleScene, APressStartsArcadeAndTheMainMenuFollowsAfterTheFade) {
  struct Case {
    const char* name;
    uint32_t pad0, pad1;
    uint8_t side;
  } cases[] = {
      {"pad 0", kRawDecide, 0, 0},
      {"pad 1", 0, kRawCancel, 1},
      {"both pads in one frame: pad 0", kRawStart, kRawDecide, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestScene(kSceneTitle);
    Release();
    Frame();
    Frame();
    CharaSelectParticipation = {1, 1, 1, 1};
    Press(0, c.pad0);
    Press(1, c.pad1);
    Frame();
    Release();
    EXPECT_EQ(se_[151], 1);
    EXPECT_EQ(TitleState.mode, kTitleClosing);
    EXPECT_EQ(GameMode, kGameModeArcade);
    EXPECT_EQ(LocalPlayerSide, c.side);
    EXPECT_EQ(MenuPlayerMask, 1u << c.side);
    EXPECT_EQ(AttractMode, 0);
    EXPECT_EQ(CharaSelectParticipation, (std::array<int32_t, 4>{}));
    keep_queue_ = true;
    for (int f = 1; f <= 16; ++f) {
      Frame();
      // The black grows by 255 / 16 a frame on the topmost bucket.
      if (f < 16) {
        EXPECT_EQ(QuadColourIn(kTitleFadeBucket) >> 24, static_cast<uint32_t>(f * 255 / 16)) << f;
      }
      GrpResetQueue(nullptr);
      EXPECT_EQ(SceneId, f < 16 ? kSceneTitle : kSceneMainMenu) << f;
    }
    keep_queue_ = false;
  }
}

TEST_F(TitleScene, WithoutAMovieTheDemoStartsPastTheIdleTimeAndACoinRestartsIt) {
  Frame();
  for (int i = 0; i < 998; ++i) Frame();
  input_.coins[1] = true;
  Frame();  // frame 1000
  input_.coins[1] = false;
  const int change = FramesUntilSceneChanges(5000);
  // Idle from 0 on frame 1000: past 2400 on frame 3401, then the 16 fade frames.
  EXPECT_EQ(change, 3401 + 16);
  EXPECT_EQ(SceneId, kSceneDemoVSScreen);
  EXPECT_EQ(DemoBattleFlag, 1u);
  EXPECT_EQ(GameMode, kGameModeVersus);
  EXPECT_EQ(MenuPlayerMask, 0u);
}

TEST_F(TitleScene, NoDemoWhileTheMovieStillPlays) {
  UseFakeMovies(30);
  const int change = FramesUntilSceneChanges(6000);
  // The movie runs its 30 s (1800 frames) before the 2400 idle frames begin.
  EXPECT_GT(change, 1800 + 2400);
  EXPECT_LT(change, 1800 + 2400 + 40);
  EXPECT_EQ(SceneId, kSceneDemoVSScreen);
}

TEST_F(TitleScene, AReturnToTheTitleOrAPressSkipsTheMovieIntro) {
  UseFakeMovies(30);
  TitleJumpRequest = 1;
  Frame();
  EXPECT_EQ(TitleJumpRequest, 0u);
  EXPECT_GE(GetMoviePosition(), 13.5);
  // Without the request the movie starts at 0; a press on pad 1 skips as well.
  RequestScene(kSceneTitle);
  Frame();
  EXPECT_LT(GetMoviePosition(), 1.0);
  Press(1, kRawDecide);
  Frame();
  EXPECT_GE(GetMoviePosition(), 13.5);
}

TEST_F(TitleScene, TheLogosComeWithTheMovieTime) {
  tvos_test::WritePicture("grp/title_KV/title_mainlogo00", 64, 32, 0xFFFF0000);
  tvos_test::WritePicture("grp/title_KV/title_mainlogo01", 64, 32, 0xFF00FF00);
  UseFakeMovies(30);
  // The first frame at or past each movie time, and the logos it shows.
  struct Step {
    double seconds;
    int logos;
  } steps[] = {{5.9, 0}, {6.06, 1}, {9.0, 1}, {9.1, 2}};
  keep_queue_ = true;
  for (const Step& s : steps) {
    do {
      GrpResetQueue(nullptr);
      Frame();
    } while (GetMoviePosition() < s.seconds);
    EXPECT_EQ(QuadsIn(kTitleLogoBucket), s.logos) << s.seconds;
    EXPECT_EQ(QuadsIn(kTitleMovieBucket), 1);
  }
  keep_queue_ = false;
}

TEST_F(TitleScene, TheUnreachedCodesKeepTheirScenes) {
  struct Case {
    int32_t code;
    uint32_t scene;
  } cases[] = {{255, kSceneMainMenu}, {253, kSceneDemoVSScreen}, {240, kSceneExit}, {249, kSceneNetVSSelect},
               {250, kSceneRanking},  {251, kSceneProcTest},     {252, kSceneOption}, {254, kSceneVSScreen},
               {245, kSceneTitle}};
  for (const Case& c : cases) {
    SceneId = kSceneTitle;
    SceneInitRequest = 0;
    RankingViewMode = 0;
    RankingReturnScene = 0;
    TitleResultToScene(c.code);
    EXPECT_EQ(SceneId, c.scene) << c.code;
    EXPECT_EQ(SceneInitRequest, c.scene == kSceneTitle ? 0 : 1) << c.code;
    if (c.code == 250) {
      EXPECT_EQ(RankingViewMode, 1u);
      EXPECT_EQ(RankingReturnScene, kSceneTitle);
    }
  }
}

}  // namespace
