// Whole frames of the select screen on the sample pictures, compared with reviewed golden
// pictures (--update-golden writes them instead): the grid with both previews, side 0's
// colour list and side 1's style chooser open; the stage chooser; and the grid on the shipped
// set's fighter pictures (the two fighters' portraits, name plates and colour chips over the
// test cards), each side's preview showing the fighter its cursor's character plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "CharaSelectTestSupport.h"
#include "fixtures/FighterPortraits.h"
#include "fixtures/SampleSelectData.h"
#include "fixtures/SampleSet.h"
#include "fixtures/SampleSetScreens.h"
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

// Pixels of the half of the screen (0 left, 1 right) near a fighter's body colour in hue:
// the shading scales a colour, so the channels keep their order and rough ratios.
int BodyPixels(const std::vector<uint32_t>& px, int half, int fighter) {
  const uint32_t body = fixture::FighterColoursOf(fighter, 0).body;
  const int br = body >> 16 & 0xFF, bg = body >> 8 & 0xFF, bb = body & 0xFF;
  int n = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 320 * half; x < 320 * half + 320; ++x) {
      const uint32_t p = px[static_cast<size_t>(y) * 640 + x];
      const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
      const int sum = r + g + b, bsum = br + bg + bb;
      if (sum < 90) continue;
      // The same share of each channel within a few per cent.
      const bool near = std::abs(r * bsum - br * sum) < 10 * sum && std::abs(g * bsum - bg * sum) < 10 * sum &&
                        std::abs(b * bsum - bb * sum) < 10 * sum;
      n += near;
    }
  }
  return n;
}

TEST_F(CharaSelectGolden, OnTheShippedFighterPicturesEachPreviewShowsItsFighter) {
  ASSERT_TRUE(fixture::WriteSampleSetScreens("."));
  EnterUntilReady();
  Tap(Pad::kNone, Pad::kRight);  // side 1 one character on
  Frames(130);                   // the plates, tabs and previews have come in
  const std::vector<uint32_t> px = Shot();
  const int left = fixture::SampleSetFighterOf(Cursor(0).character);
  const int right = fixture::SampleSetFighterOf(Cursor(1).character);
  ASSERT_NE(left, right) << "characters " << Cursor(0).character << " and " << Cursor(1).character;
  EXPECT_GT(BodyPixels(px, 0, left), 4000);
  EXPECT_GT(BodyPixels(px, 1, right), 4000);
  EXPECT_LT(BodyPixels(px, 0, right), 400);
  EXPECT_LT(BodyPixels(px, 1, left), 400);
  tvos_test::ExpectFrameMatchesGolden(tvos_test::GoldenPath("scenes", "chara_select_fighters.png"), px);
}

}  // namespace
