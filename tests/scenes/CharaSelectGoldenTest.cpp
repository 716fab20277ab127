// Whole frames of the select screen on the sample pictures, compared with reviewed golden
// pictures (--update-golden writes them instead): the grid with both previews, side 0's
// colour list and side 1's style chooser open; and the stage chooser.
#include <gtest/gtest.h>

#include <vector>

#include "CharaSelectTestSupport.h"
#include "fixtures/SampleSelectData.h"
#include "support/Golden.h"

namespace {

using tvos_test::Pad;

class CharaSelectGolden : public tvos_test::CharaSelectTest {
 protected:
  void SetUp() override {
    CharaSelectTest::SetUp();
    tvos_test::SetUpFrameTargets();
    ASSERT_TRUE(fixture::WriteSampleSelectData("."));
    ResetGameData(&game_);
  }
  void TearDown() override {
    ReleaseCharaSelectScreen();
    tvos_test::TearDownFrameTargets();
    CharaSelectTest::TearDown();
  }
  // The next frame drawn into the first render target.
  std::vector<uint32_t> Shot() {
    keep_queue_ = true;
    Frame();
    keep_queue_ = false;
    GrpDrawColorRect(nullptr, 0, 0, 640, 480, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 1);
    GrpExecuteQueue(nullptr);
    GrpResetQueue(nullptr);
    std::vector<uint32_t> px(640 * 480);
    (*FrameTextures[0])->surface->ReadArgb(gpu::Rect{0, 0, 640, 480}, px.data(), 640);
    for (uint32_t& p : px) p |= 0xFF000000;
    return px;
  }
};

TEST_F(CharaSelectGolden, GridWithAColourListAndAStyleChooser) {
  EnterUntilReady();
  Frames(130);  // the plates, tabs and previews have come in
  Decide(Pad::kDecide, Pad::kDecide);  // both in the style chooser
  Decide(Pad::kDecide);                // side 0 in the colour chooser
  Tap(Pad::kDown);
  Frames(20);
  ASSERT_EQ(Cursor(0).sub_state, kCselChoosingColour);
  ASSERT_EQ(Cursor(1).sub_state, kCselChoosingStyle);
  tvos_test::ExpectFrameMatchesGolden(tvos_test::GoldenPath("scenes", "chara_select.png"), Shot());
}

TEST_F(CharaSelectGolden, StageChooser) {
  EnterUntilReady();
  for (int step = 0; step < 3; ++step) Decide(Pad::kDecide, Pad::kDecide);
  Frames(2);
  ASSERT_EQ(SceneCharaSelect.state, kCselStateStage);
  Frames(60);
  Tap(Pad::kDown);  // stage 1, still scrolling in
  Frames(2);
  tvos_test::ExpectFrameMatchesGolden(tvos_test::GoldenPath("scenes", "stage_select.png"), Shot());
}

}  // namespace
