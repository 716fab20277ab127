// The previews and their loader: a quick sweep loads only where the cursor rests, a colour
// change rebuilds only the figure's pages, and leaving during a load waits for the thread.
#include "scenes/SelectPreview.h"

#include <gtest/gtest.h>


#include "CharaSelectTestSupport.h"
#include "fixtures/SampleSelectData.h"
#include "platform/sys/Clock.h"

namespace {

using tvos_test::Pad;

class Previews : public tvos_test::CharaSelectTest {
 protected:
  void SetUp() override {
    CharaSelectTest::SetUp();
    ASSERT_TRUE(fixture::WriteSampleSelectData("."));
  }
  static SelectPreview& Side(int side) { return *SelectPreviews[static_cast<size_t>(side)]; }
  static bool Shown(int side) { return Side(side).visible.load() == 1 && Side(side).load_status.load() == kPreviewIdle; }
};

TEST_F(Previews, AQuickSweepLoadsOnlyWhereTheCursorRests) {
  EnterUntilReady();
  Frames(3);
  ASSERT_TRUE(Shown(0));
  ASSERT_NE(Side(0).portrait, nullptr);
  ASSERT_EQ(Side(0).character_shown.load(), 0);
  const int32_t loads = Side(0).load_count;
  run_loader_ = false;  // the loader is busy: five characters go by
  for (int i = 0; i < 5; ++i) Tap(Pad::kRight);
  EXPECT_EQ(Side(0).visible.load(), 0);
  run_loader_ = true;
  Frames(6);
  EXPECT_TRUE(Shown(0));
  EXPECT_EQ(Side(0).character_shown.load(), Cursor(0).character);
  // The character under the cursor when the loader came free, then the one it rests on.
  EXPECT_EQ(Side(0).load_count, loads + 2);
}

TEST_F(Previews, AColourChangeRebuildsOnlyTheFigure) {
  EnterUntilReady();
  Decide(Pad::kDecide);
  Decide(Pad::kDecide);
  ASSERT_EQ(Cursor(0).sub_state, kCselChoosingColour);
  Frames(3);
  const TextureHandle portrait = Side(0).portrait;
  ASSERT_NE(Side(0).anim.slots[0].data->vdx, nullptr);  // the sample figure loaded
  ASSERT_NE(Side(0).anim.slots[0].data->bmp, nullptr);
  ASSERT_EQ(Side(0).anim.slots[0].palette_size, 4u + 36u * kCselPaletteBytes);
  const int32_t loads = Side(0).load_count, figure_loads = Side(0).anim.load_count;
  Tap(Pad::kDown);
  EXPECT_EQ(Cursor(0).colour, 1);
  Frames(2);
  EXPECT_EQ(Side(0).portrait, portrait);
  EXPECT_EQ(Side(0).load_count, loads);
  EXPECT_EQ(Side(0).anim.load_count, figure_loads + 1);
  EXPECT_EQ(Side(0).anim.colour, 1);
  Tap(Pad::kUp);
  Tap(Pad::kUp);  // the random entry: the figure turns to the silhouette
  EXPECT_EQ(Side(0).colours.random_selected, 1);
  EXPECT_EQ(Side(0).anim.colour, -1);
}

TEST_F(Previews, ASideWithoutAPadShowsNothing) {
  GameMode = kGameModeVersusCpu;
  EnterUntilReady();
  Frames(3);
  EXPECT_EQ(Side(1).character_shown.load(), -1);
  EXPECT_GE(Side(0).character_shown.load(), 0);
}

// The real thread: the screen is left while loads are in flight; the release joins the
// thread before anything it uses is freed (the sanitizer builds watch the hand-over).
TEST_F(Previews, LeavingDuringALoadWaitsForTheThread) {
  CselLoaderThreaded = true;
  CselLoaderThread.sleep_ms = 1;
  run_loader_ = false;
  for (int round = 0; round < 3; ++round) {
    EnterUntilReady();
    for (int i = 0; i < 4; ++i) {
      Tap(round % 2 ? Pad::kLeft : Pad::kRight, Pad::kRight);
      plat::Sleep(1);
    }
    ReleaseCharaSelectScreen();
    EXPECT_FALSE(CselLoaderThread.handle.joinable());
    EXPECT_EQ(SelectPreviews[0], nullptr);
    ResetSceneDispatcher();
  }
}

}  // namespace
