// The opening, the title and the main menu on the software device with the shipped pictures,
// compared with reviewed golden pictures; --update-golden (or TVOS_UPDATE_GOLDEN=1) writes
// them instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "ModeGlobals.h"
#include "Quillkit/Dshowtool.h"
#include "fixtures/SampleSetMenus.h"
#include "platform/movie/Movie.h"
#include "platform/sys/Clock.h"
#include "scenes/SceneMainMenu.h"
#include "scenes/SceneOpening.h"
#include "scenes/SceneTitle.h"
#include "shell/SceneManager.h"

namespace {

// Drives the scene dispatcher frame by frame on a virtual clock and a scripted movie decoder, then
// hands the last frame's queue to the golden comparison. SetUp installs process-wide hooks and
// TearDown undoes them, so no scene state reaches the next test.
class ScenesGolden : public tvos_test::MenuGoldenTest {
 protected:
  void SetUp() override {
    MenuGoldenTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before going on.
    if (IsSkipped()) return;
    const std::string command = std::string("bash '") + TVOS_SOURCE_DIR + "/tools/sample/45-title.sh' . . >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "the sample step did not run";
    ASSERT_TRUE(fixture::WriteScreenPictures(".", fixture::SampleSetTitlePictures()));
    plat::SetClock(&clock_);
    plat::SetMovieWorkerDefault(false);
    plat::SetMovieDecoderFactory([] {
      return std::make_unique<plat::FakeMovieDecoder>(plat::FakeMovieDecoder::Script{.width = 320, .height = 240, .frames = 900});
    });
    ResetSceneDispatcher();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a skipped or failed SetUp, so handles that may never
    // have been created are tested before release.
    TitleMenuManager.reset();
    ReleaseMovieTexture(&TitleState.movie);
    ReleaseMovieTexture(&OpeningState.movie);
    for (TextureHandle& logo : TitleState.logos) {
      if (logo) ReleaseTextureObject(logo);
      logo = nullptr;
    }
    if (OpeningState.logo) ReleaseTextureObject(OpeningState.logo);
    // Overwriting the record drops its handles, so the movie texture and logo are released first.
    OpeningState = OpeningStateRecord{};
    InitMainMenuList();
    plat::SetMovieDecoderFactory(nullptr);
    plat::SetMovieWorkerDefault(true);
    // The clock is a member of this fixture; the global pointer must not outlive it.
    plat::SetClock(nullptr);
    ResetSceneDispatcher();
    tvos_test::ResetModeGlobals();
    MenuGoldenTest::TearDown();
  }
  // Frames of the dispatcher until `done`; the last one's queue stays to be rendered.
  template <class Done>
  void FramesUntil(Done done, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      // Emptying the queue before each dispatch leaves only the final frame's drawing when the
      // predicate succeeds.
      GrpResetQueue(nullptr);
      clock_.Advance(16667);
      DispatchScene();
      if (done()) return;
    }
    FAIL() << "never reached";
  }

  plat::VirtualClock clock_{1000000};
};

TEST_F(ScenesGolden, MainMenuRootWithItsHelpPanel) {
  RequestScene(kSceneMainMenu);
  int frames = 0;
  // The predicate runs once after each dispatch, so the picture is that of the 40th frame.
  FramesUntil([&] { return ++frames == 40; });
  Compare(RenderQueued(), "scenes", "main_menu_root.png");
}

TEST_F(ScenesGolden, MainMenuCheckBox) {
  RequestScene(kSceneMainMenu);
  FramesUntil([] { return TitleMenuManager != nullptr; });
  // Setting the decided key directly stands in for player input; the following frames act on it.
  TitleMenuManager->decided_key = "EXIT_GAME";
  // The box pointer is tested first because it can still be null while frames run.
  FramesUntil([] { return TitleMenuManager->yes_no && TitleMenuManager->yes_no->frames_in_state > 20; });
  Compare(RenderQueued(), "scenes", "main_menu_check_box.png");
}

TEST_F(ScenesGolden, TitleAtTenSecondsWithBothLogos) {
  RequestScene(kSceneTitle);
  FramesUntil([] { return GetMoviePosition() >= 10.0; });
  Compare(RenderQueued(), "scenes", "title_10s.png");
}

TEST_F(ScenesGolden, FirstLogoHalfFadedOut) {
  RequestScene(kSceneOpening);
  // Drawn at frame 390 of 420: the counter has moved on by one after the frame.
  FramesUntil([] { return OpeningState.frame_counter == 390 + 1; });
  ASSERT_EQ(OpeningLogoFade(390, 420), 127);
  Compare(RenderQueued(), "scenes", "opening_logo_half_faded.png");
}

}  // namespace
