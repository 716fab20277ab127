// The shipped fighters' select figures, where a player meets them: the select screen's
// preview under the cursor and the option screen's preview, both on the shipped roster.
#include <gtest/gtest.h>

#include <array>

#include "CharaSelectTestSupport.h"
#include "fixtures/SampleSelectData.h"
#include "fixtures/SampleSet.h"
#include "fixtures/SampleSetFigures.h"
#include "fixtures/SampleSetMenus.h"
#include "training/OptionMenu.h"

namespace {

using tvos_test::Pad;

// The sprite pieces queued in one bucket.
size_t QuadsIn(uint32_t bucket) {
  size_t n = 0;
  for (const auto& q : tvos_test::QueuedCommands())
    if (q.bucket == bucket) ++n;
  return n;
}

class ShippedSelectFigure : public tvos_test::CharaSelectTest {
 protected:
  void SetUp() override {
    CharaSelectTest::SetUp();
    ASSERT_TRUE(fixture::WriteSampleSelectData("."));
    for (const auto& [path, bytes] : fixture::SampleSetFighterFiles())
      if (path == "charaselect.txt") tvos_test::WriteFile(path, bytes);
    for (const auto& [path, bytes] : fixture::SampleSetSelectFigureFiles()) tvos_test::WriteFile(path, bytes);
    FreeCharaSelectList();
    tvos_test::LoadRoster();
  }
  void TearDown() override {
    ReleaseOptionScene();
    CharaSelectTest::TearDown();
  }
  static SelectPreview& Side(int side) { return *SelectPreviews[static_cast<size_t>(side)]; }
};

// The palette entry of a colour as the figure's palette file holds it: red, green, blue,
// alpha from the low byte up.
uint32_t PaletteEntry(uint32_t argb) { return (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16 | 0xFF000000u; }

// The body colour that the side's figure is drawn in now.
uint32_t FigureBody(const CselAnimation& a) {
  const CselDataSlot& slot = a.slots[0];
  std::array<uint32_t, 256> palette{};
  if (!CselPaletteOf(slot.palette.get(), slot.palette_size, a.colour, &palette)) return 0;
  return palette[fixture::figures::kBody];
}

// The cursor starts on a Swift and one step right is a Bastion: each shows its own figure in
// its own colours, and a new colour takes that colour's palette, the one its chip shows.
TEST_F(ShippedSelectFigure, TheSelectPreviewShowsEachFighterInTheChosenColour) {
  EnterUntilReady();
  for (int step = 0; step < 2; ++step) {
    if (step == 1) Tap(Pad::kRight);
    Frames(12);
    const int32_t character = Side(0).character_shown.load();
    ASSERT_GE(character, 0);
    const int fighter = fixture::SampleSetFighterOf(character);
    ASSERT_EQ(fighter, step) << "character " << character;
    keep_queue_ = true;
    Frame();
    keep_queue_ = false;
    EXPECT_GT(QuadsIn(190 + 256), 0u) << fixture::kSampleSetFighters[fighter];
    GrpResetQueue(nullptr);
    EXPECT_EQ(FigureBody(Side(0).anim), PaletteEntry(fixture::SelectColourOf(fighter, 0).body));
  }

  Decide(Pad::kDecide);
  Decide(Pad::kDecide);
  ASSERT_EQ(Cursor(0).sub_state, kCselChoosingColour);
  Tap(Pad::kDown);
  Frames(2);
  ASSERT_EQ(Side(0).anim.colour, 1);
  EXPECT_EQ(FigureBody(Side(0).anim), PaletteEntry(fixture::SelectColourOf(1, 1).body));
}

// The option screen picks a grid character at random and shows its figure twice (a white
// and a black pass).
TEST_F(ShippedSelectFigure, TheOptionPreviewDrawsTheShippedFigure) {
  for (int seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    RandSeedStream(kMainRandStream, static_cast<uint32_t>(seed * 97));
    OptionScene.preview = std::make_unique<OptionPreview>();
    InitOptionPreview();
    for (int i = 0; i < 10; ++i) StepCselAnimation(&OptionScene.preview->animation);
    GrpResetQueue(nullptr);
    DrawOptionPreview();
    // At least one sprite piece per pass.
    EXPECT_GE(QuadsIn(11 + 256), 2u) << "character " << OptionScene.preview->animation.character;
    GrpResetQueue(nullptr);
    ReleaseOptionScene();
  }
}

}  // namespace
