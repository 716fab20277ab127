// The opening frame by frame: the two logos with their fades, the cuts by a press on the
// extra pads and by a player's press, and the movie that leads to the title.
#include "scenes/SceneOpening.h"

#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "scenes/Credits.h"
#include "scenes/SceneTitle.h"
#include "shell/AppMain.h"

namespace {

TEST(OpeningLogoFade, FadesInOverSixtyFramesAndOutOverTheLastSixty) {
  struct Case {
    int32_t counter, duration, fade;
  } cases[] = {
      {1, 420, 251}, {30, 420, 128}, {59, 420, 5}, {60, 420, 0}, {360, 420, 0},
      {361, 420, 4}, {390, 420, 127}, {420, 420, 255}, {421, 420, 255}, {180, 240, 0}, {181, 240, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(OpeningLogoFade(c.counter, c.duration), c.fade) << c.counter << "/" << c.duration;
}

class OpeningScene : public tvos_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    tvos_test::WritePicture("grp/logo/logo00", 64, 48, 0xFFFF8000);
    tvos_test::WritePicture("grp/logo/logo01", 64, 48, 0xFF0080FF);
    TitleJumpRequest = 7;
    RequestScene(kSceneOpening);
  }
  void TearDown() override {
    ReleaseMovieTexture(&OpeningState.movie);
    if (OpeningState.logo) ReleaseTextureObject(OpeningState.logo);
    OpeningState = OpeningStateRecord{};
    TitleJumpRequest = 0;
    CreditRecords = {};
    SceneTest::TearDown();
  }
  // The frames until the title, with one press on `pad` at `press_frame` (0: none).
  int FramesToTitle(int pad, int press_frame, uint32_t bits = kRawDecide) {
    for (int i = 0; i < 2000; ++i) {
      if (frames_ + 1 == press_frame) Press(pad, bits);
      Frame();
      Release();
      if (SceneId == kSceneTitle) return frames_;
    }
    return -1;
  }
};

TEST_F(OpeningScene, WithoutInputTheLogosLast420And240FramesThenTheMovieEndsAtOnce) {
  CreditRecords[0].status = 3;
  Frame();
  EXPECT_EQ(CreditRecords[0].status, 0);
  EXPECT_EQ(OpeningState.step, kOpeningLogos);
  EXPECT_EQ(OpeningState.logo_duration, 420);
  ASSERT_NE(OpeningState.logo, nullptr);
  while (frames_ < 421) Frame();
  EXPECT_EQ(OpeningState.logo_duration, 240);
  EXPECT_EQ(OpeningState.logo_index, 2);
  while (frames_ < 660) Frame();
  EXPECT_EQ(OpeningState.step, kOpeningMovie);
  EXPECT_EQ(OpeningState.logo, nullptr);
  EXPECT_EQ(SceneId, kSceneOpening);
  // No movie file: the movie is not playing on its first frame.
  Frame();
  EXPECT_EQ(SceneId, kSceneTitle);
  EXPECT_EQ(SceneInitRequest, 1);
  EXPECT_EQ(TitleJumpRequest, 0u);
}

TEST_F(OpeningScene, PressesCutTheLogos) {
  struct Case {
    const char* name;
    int pad, press_frame, title_frame;
  } cases[] = {
      // An extra pad only starts the fade-out: 60 frames, then the title, not logo 2.
      {"pad 2 at frame 100", 2, 100, 160},
      {"pad 3 in the fade-in", 3, 10, 70},
      {"pad 2 during logo 2", 2, 500, 560},
      // A player's press leaves at once.
      {"pad 0 at frame 100", 0, 100, 100},
      {"pad 1 during logo 2", 1, 450, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frames_ = 0;
    TitleJumpRequest = 0;
    RequestScene(kSceneOpening);
    EXPECT_EQ(FramesToTitle(c.pad, c.press_frame), c.title_frame);
    EXPECT_EQ(TitleJumpRequest, 1u);
    EXPECT_EQ(OpeningState.logo, nullptr);
  }
}

TEST_F(OpeningScene, TheMovieEndsIntoTheTitleAndAPressCutsIt) {
  UseFakeMovies(3);
  struct Case {
    const char* name;
    int press_frame;
    uint32_t jump;
  } cases[] = {{"to its end", 0, 0}, {"cut by pad 1", 700, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frames_ = 0;
    RequestScene(kSceneOpening);
    const int title = FramesToTitle(1, c.press_frame);
    if (c.press_frame) {
      EXPECT_EQ(title, c.press_frame);
    } else {
      EXPECT_GT(title, 660 + 170);  // three seconds of movie
      EXPECT_LT(title, 660 + 200);
    }
    EXPECT_EQ(TitleJumpRequest, c.jump);
    EXPECT_EQ(g_MoviePlayer, nullptr);
  }
}

TEST_F(OpeningScene, AQuitRequestEndsTheMovie) {
  UseFakeMovies(30);
  AppRunStateBlock run{};
  AppRunStateBlock* saved = AppRunState;
  AppRunState = &run;
  while (frames_ < 665) Frame();
  EXPECT_EQ(SceneId, kSceneOpening);
  run.quit_key = 1;
  Frame();
  AppRunState = saved;
  EXPECT_EQ(SceneId, kSceneTitle);
  EXPECT_EQ(TitleJumpRequest, 0u);
}

}  // namespace
