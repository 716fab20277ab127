// The select screen's layers: the time display's figures and colours, the icon table, the
// reveal sweep of the grid, and the reduced backdrop of the ranking screen.
#include "scenes/CharaSelectLayers.h"

#include <gtest/gtest.h>

#include <string>

#include "CharaSelectTestSupport.h"
#include "fixtures/SampleSelectData.h"

namespace {

using tvos_test::QueuedCommands;

TEST(CselTime, FiguresFlashRedBelowTenSeconds) {
  struct Case {
    float limit;
    const char* text;
    uint32_t green;
  };
  const Case cases[] = {
      {-1.0f, "", 255},        // no limit: white, and no figures
      {20.0f, "20.00", 255},   {12.5f, "12.50", 255},  {9.995f, "09.99", 2},  // once a second below 10 s
      {9.5f, "09.50", 127},    {4.995f, "04.99", 5},  {4.75f, "04.75", 127},  // twice a second below 5 s
      {0.0f, "00.00", 255},    {150.0f, "99.99", 255},  // at most 99.99
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    char text[16];
    FormatCselTime(c.limit, text);
    EXPECT_STREQ(text, c.text);
    const uint32_t colour = CselTimeColour(c.limit, 0.5f);
    EXPECT_EQ(colour >> 24, 127u);
    EXPECT_EQ((colour >> 16) & 0xFF, 255u);
    EXPECT_EQ((colour >> 8) & 0xFF, c.green);
    EXPECT_EQ(colour & 0xFF, c.green);
  }
}

TEST(CselIcons, TablesOfIconsAndNamePlates) {
  struct Case {
    int32_t character, icon, name;
  };
  const Case cases[] = {{0, 0, 0},   {15, 15, 15}, {16, 33, 29}, {17, 16, 16}, {22, 20, 20}, {25, 23, 22},
                        {28, 22, 23}, {34, 31, 29}, {51, 34, 31}, {21, -1, -1}, {99, 29, -1}, {101, -1, -1},
                        {-1, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(CselIconOfCharacter(c.character), c.icon) << c.character;
    EXPECT_EQ(CselNameIndexOfCharacter(c.character), c.name) << c.character;
  }
}

class CselLayersOnDevice : public tvos_test::CharaSelectTest {
 protected:
  void SetUp() override {
    CharaSelectTest::SetUp();
    ASSERT_TRUE(fixture::WriteSampleSelectData("."));
  }
  void TearDown() override {
    ReleaseCharaSelectLayers();
    CharaSelectTest::TearDown();
  }
};

TEST_F(CselLayersOnDevice, TheGridOpensAsASweep) {
  LoadCselGrid();
  // The first cell of each row to uncover: even rows from the left, odd rows from the right.
  for (int32_t frame = 0; frame < 200 && !CselGrid.ready; ++frame) UpdateCselGrid(frame);
  EXPECT_TRUE(CselGrid.ready);
  LoadCselGrid();
  for (int32_t frame = 30; frame < 30 + 9; ++frame) UpdateCselGrid(frame);  // threshold 2 on the last
  auto uncovering = [](int32_t cell) { return CselGrid.cells[static_cast<size_t>(cell)].cover < 1.0f; };
  EXPECT_TRUE(uncovering(0));    // row 0, column 0: order 0
  EXPECT_TRUE(uncovering(1));    // order 1
  EXPECT_FALSE(uncovering(2));
  EXPECT_TRUE(uncovering(17));   // row 1 from the right: column 8 has order 1
  EXPECT_FALSE(uncovering(9));   // row 1, column 0: order 9
  EXPECT_FALSE(uncovering(18));  // row 2 is a step behind: order 2
  EXPECT_FALSE(CselGrid.ready);
}

TEST_F(CselLayersOnDevice, TheRankingFormHasNoPlatesPanelsOrTime) {
  CharaSelectBgPartsTexture.Load();
  ASSERT_NE(CharaSelectBgPartsTexture.texture, nullptr);
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    LoadCselLayerSet(mode);
    for (int32_t frame = 0; frame < 200; ++frame) UpdateCselLayerSet(frame, 1);
    DrawCselLayerSet(1, 12.0f, 1.0f);
    size_t parts = 0;
    for (const auto& q : QueuedCommands())
      if (q.command->texture == HandleTexture(CharaSelectBgPartsTexture.texture)) ++parts;
    // Plates (2), title, tabs (2), time label and five figures; none in the reduced form.
    EXPECT_EQ(parts, mode == 0 ? 11u : 0u);
    EXPECT_EQ(CselLayers.top_plate_alpha, mode == 0 ? 1.0f : 0.0f);
    GrpResetQueue(nullptr);
  }
}

TEST_F(CselLayersOnDevice, ACellWithoutAnIconIsAHalfBlackSquare) {
  LoadCselGrid();
  CselGrid.cells[2].character = 21;  // a character without an icon
  for (CselGridCell& c : CselGrid.cells) c.cover = 0.0f;
  DrawCselGrid();
  int squares = 0;
  for (const auto& q : QueuedCommands())
    if (!q.command->texture && q.command->v[0].diffuse == 0x80000000u) ++squares;
  EXPECT_EQ(squares, 1);
  GrpResetQueue(nullptr);
}

}  // namespace
