// The choosers of the select screen: grid moves, the random picks, style availability, the
// colour moves, the look-alike rule, the per-mode placing and the setup-record helpers.
#include "scenes/CharaSelectChooser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CharaSelectTestSupport.h"
#include "FilePacFunc/FilePac.h"
#include "FilePacFunc/PackTestUtil.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/PackWriter.h"

namespace {

// The grid is loaded after the base set-up, because cursor moves, random picks and placing all
// look characters up in it.
class Choosers : public tvos_test::CharaSelectTest {
 protected:
  void SetUp() override {
    CharaSelectTest::SetUp();
    LoadCselGrid();
  }
  // Directions are numbered like a keypad: 6 right, 4 left, 2 down, 8 up, and 0 for none. A
  // pressed value of 1 is what the tests use to decide.
  static CharaSelectPadInput Input(uint8_t direction, uint32_t pressed = 0) {
    CharaSelectPadInput in;
    in.direction = direction;
    in.pressed = pressed;
    return in;
  }
};

// A cell is row * 9 + column, so a vertical step is 9 and a horizontal one 1. Cell 40 is row 4,
// column 4, and one step down gives 49. From cell 2 upward the cursor wraps to the bottom and goes
// on past empty cells to 38, which is row 4, column 2.
TEST_F(Choosers, GridMovesWrapAndSkipEmptyCells) {
  struct Case {
    int32_t cell;
    bool vertical;
    int32_t step;
    int32_t expected;
  };
  const Case cases[] = {
      {6, false, 1, 2},    // right off row 0 comes back at its first character
      {2, false, -1, 6},   // and left the other way
      {49, false, 1, 49},  // the random cell is alone on its row
      {40, true, 9, 49},   // down onto the random cell
      {49, true, 9, 4},    // down from the bottom wraps to the top
      {4, true, -9, 49},   // up from the top wraps to the random cell
      {2, true, -9, 38},   // up from the top of column 2 skips the empty rows
      {10, true, 9, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell * 100 + c.step);
    const int32_t got = c.vertical ? MoveCharaCursorVertical(c.cell, c.step) : MoveCharaCursorHorizontal(c.cell, c.step);
    EXPECT_EQ(got, c.expected);
    EXPECT_NE(CselCellCharacter(got), kCselEmptyCell);
  }
}

// The roster is gathered in grid order, without empty and random cells, because the drawn number
// is an index into that order.
TEST_F(Choosers, RandomPickIsOneCountedDrawOverTheGridCharacters) {
  std::vector<int32_t> roster;
  for (int32_t v : CharaSelectGrid)
    if (v != kCselEmptyCell && v != kCselRandomCell) roster.push_back(v);
  ASSERT_EQ(roster.size(), 31u);
  for (int32_t seed : {7, 20260101}) {
    SCOPED_TRACE(seed);
    RandSeedStream(kMainRandStream, seed);
    g_RandomStreams.draw_count = 0;
    const int32_t pick = PickRandomSelectEntry();
    EXPECT_EQ(g_RandomStreams.draw_count, 1u);
    // Seeding again replays the same draw, so the expected entry can be worked out as RandNext() %
    // 31.
    RandSeedStream(kMainRandStream, seed);
    EXPECT_EQ(pick, roster[static_cast<size_t>(RandNext() % 31)]);
  }
}

class StyleFiles : public Choosers {
 protected:
  // Replaces the roster with a single character 0 that has the given file names, and points side 0
  // at it. The old list is freed first, so a case does not see the names of the one before.
  void WriteRoster(const std::string& file1, const std::string& file2) {
    tvos_test::WriteFile("charaselect.txt",
                         fixture::WriteIniText({{"CharaNo_000", {{"Name", "A"}, {"File1", file1}, {"File2", file2}}}}));
    FreeCharaSelectList();
    tvos_test::LoadRoster();
    g_PlayerSetup[0].character = 0;
  }
};

// Style n of the name D needs data/D_n.txt, on disk or in a loaded pack; the cases ask for style
// 1. When a second name is in use, both files must exist, so D with Q fails although D_1.txt is
// there.
TEST_F(StyleFiles, AStyleIsOfferedWhenItsFilesExist) {
  std::string pack;
  ASSERT_TRUE(tvos_fixtures::WritePack({{".\\data\\P_1.txt", "x"}}, {}, &pack));
  tvos_test::WriteFile("0.p", pack);
  tvos_test::GamePacks packs;
  ASSERT_TRUE(AddFilePac(&GameFilePacs, "./0.p"));
  tvos_test::WriteFile("data/D_1.txt", "x");
  tvos_test::WriteFile("data/B_1.txt", "x");
  // A folder with a fitting name, to show that existing is not enough.
  std::filesystem::create_directories("data/F_1.txt");
  struct Case {
    const char* file1;
    const char* file2;
    bool available;
  };
  const Case cases[] = {
      {"D", "0", true},     // on disk
      {"P", "0", true},     // in a pack
      {"F", "0", false},    // a folder of that name is no file
      {"Q", "0", false},    // nowhere
      {"D", "B", true},     // both names have it
      {"D", "Q", false},    // the second name lacks it
      {"D", "0abc", true},  // a second name starting with '0' is not looked at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file1) + "/" + c.file2);
    WriteRoster(c.file1, c.file2);
    EXPECT_EQ(IsStyleAvailable(0, 1), c.available);
  }
  g_PlayerSetup[0].character = 5;  // no entry
  EXPECT_FALSE(IsStyleAvailable(0, 1));
}

// Files exist for styles 0 and 2 but not 1, so both the random pick and the chooser have a gap to
// step over.
TEST_F(StyleFiles, RandomStyleAndTheChooserTakeOnlyOfferedStyles) {
  tvos_test::WriteFile("data/S_0.txt", "x");
  tvos_test::WriteFile("data/S_2.txt", "x");
  WriteRoster("S", "0");
  const uint32_t before = g_RandomStreams.draw_count;
  const int32_t style = PickRandomStyle(0);
  EXPECT_TRUE(style == 0 || style == 2);
  EXPECT_EQ(g_PlayerSetup[0].style, static_cast<uint32_t>(style));
  // One draw is made however many styles are offered, which keeps the main stream in step.
  EXPECT_EQ(g_RandomStreams.draw_count, before + 1);

  InitStyleChoosers();
  CharaSelectCursor[0].character = 0;
  CharaSelectCursor[0].style = 0;
  StyleChoosers[0].open_request = 1;
  EXPECT_EQ(RunStyleChooser(0, Input(6)), 0);
  EXPECT_EQ(CharaSelectCursor[0].style, 2);  // style 1 is skipped
  // Right from the last offered style wraps round to the first.
  EXPECT_EQ(RunStyleChooser(0, Input(6)), 0);
  EXPECT_EQ(CharaSelectCursor[0].style, 0);
  // The chooser returns 0 while it runs and 255 once a style is decided.
  EXPECT_EQ(RunStyleChooser(0, Input(0, 1)), 255);
  EXPECT_EQ(StyleChoosers[0].phase, kStylePhaseDecided);

  WriteRoster("None", "0");
  // A value that no pick could give, so a write would show.
  g_PlayerSetup[0].style = 7;
  EXPECT_EQ(PickRandomStyle(0), 0);
  EXPECT_EQ(g_PlayerSetup[0].style, 7u);  // nothing offered: nothing written
}

// The colours form groups of six. Left and right change the group and keep the place in it, modulo
// 36: 33 + 6 = 39 becomes 3, and 0 - 6 becomes 30. Up and down stay in the group, and stepping off
// its end selects the random entry while the colour is kept.
TEST_F(Choosers, ColourMovesStayInTheirGroupOrReachTheRandomEntry) {
  struct Case {
    int side;
    int32_t colour;
    int32_t random_selected;
    uint8_t direction;
    int32_t colour_after;
    int32_t random_after;
  };
  // With the random entry selected, colour 8 still tells the group, 6 to 11: down enters at 6, up
  // at 11, and left does nothing.
  const Case cases[] = {
      {0, 0, 0, 6, 6, 0},   {0, 0, 0, 4, 30, 0},  {0, 0, 0, 2, 1, 0},  {0, 0, 0, 8, 0, 1},
      {0, 5, 0, 2, 5, 1},   {0, 33, 0, 6, 3, 0},  {1, 0, 0, 6, 30, 0},  // player 2: left and right swap
      {1, 0, 0, 4, 6, 0},   {0, 8, 1, 2, 6, 0},   {0, 8, 1, 8, 11, 0},  {0, 8, 1, 4, 8, 1},
  };
  // The colour lists live in the previews, so these must exist before a case writes to them.
  LoadSelectPreviews();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side * 10000 + c.colour * 100 + c.direction);
    CharaSelectCursor[static_cast<size_t>(c.side)].colour = c.colour;
    ColourListRecord& list = SelectPreviews[static_cast<size_t>(c.side)]->colours;
    list.random_selected = c.random_selected;
    EXPECT_EQ(RunColourChooser(c.side, Input(c.direction)), 0);
    EXPECT_EQ(CharaSelectCursor[static_cast<size_t>(c.side)].colour, c.colour_after);
    EXPECT_EQ(list.random_selected, c.random_after);
  }
  // Deciding on the random entry draws the colour from the main stream.
  SelectPreviews[0]->colours.random_selected = 1;
  const uint32_t before = g_RandomStreams.draw_count;
  EXPECT_EQ(RunColourChooser(0, Input(0, 1)), 255);
  EXPECT_EQ(g_RandomStreams.draw_count, before + 1);
  EXPECT_EQ(SelectPreviews[0]->colours.random_selected, 0);
  ReleaseSelectPreviews();
}

// Colour 14 is in group 14 / 6 = 2, which starts at colour 12. That group takes slots 0 to 5 and
// the rest follow in a ring, so colour k gets slot (k - 12 + 36) % 36: 18 gives 6, 35 gives 23 and
// 0 gives 24.
TEST_F(Choosers, ColourListLaysTheGroupFirstThenTheRestFromTheNextGroup) {
  ColourListRecord list;
  LayoutColourList(&list, 14);  // group 2
  for (int k = 12; k < 18; ++k) EXPECT_EQ(list.slot[static_cast<size_t>(k)], k - 12);
  EXPECT_EQ(list.slot[18], 6);
  EXPECT_EQ(list.slot[35], 23);
  EXPECT_EQ(list.slot[0], 24);
  EXPECT_EQ(list.slot[11], 35);
  LayoutColourList(&list, 0);
  // A new layout keeps the slots of the last one: colour 0 was at 24 and is now at 0.
  EXPECT_EQ(list.previous_slot[0], 24);
  EXPECT_EQ(list.slot[0], 0);
}

// A colour is refused only when the other side has decided on it and the two characters clash.
// Being a pair does not carry over: 4 with 35 and 20 with 34 clash on colour 0 but not on the
// other colours tried, and 4 with 20 does not clash at all.
TEST_F(Choosers, LookAlikesMayNotShareAColour) {
  struct Case {
    int32_t mine, theirs, their_colour;
    uint32_t their_decided;
    int32_t asked;
    bool free;
  };
  const Case cases[] = {
      {3, 3, 2, 1, 2, false},    // the same character and colour
      {3, 3, 2, 0, 2, true},     // the other has not decided
      {3, 3, 2, 1, 1, true},     // another colour
      {4, 5, 7, 1, 7, false},    {5, 4, 7, 1, 7, false},  {14, 34, 9, 1, 9, false}, {34, 35, 0, 1, 0, false},
      {4, 35, 0, 1, 0, false},   // these two only may not share colour 0
      {4, 35, 3, 1, 3, true},    {20, 34, 0, 1, 0, false}, {20, 34, 5, 1, 5, true},
      {4, 20, 0, 1, 0, true},    // not a pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mine * 100 + c.theirs);
    CharaSelectCursor[0].character = c.mine;
    CharaSelectCursor[1].character = c.theirs;
    CharaSelectCursor[1].colour = c.their_colour;
    g_PlayerSetup[1].select = c.their_decided;
    EXPECT_EQ(IsColourFree(0, c.asked), c.free);
    // A refused colour is replaced by the lowest other one: 2 becomes 0, and 0 becomes 1. The
    // arguments are in the reverse order of IsColourFree, colour first and then side.
    EXPECT_EQ(ResolveColourConflict(c.asked, 0), c.free ? c.asked : (c.asked == 0 ? 1 : 0));
  }
}

// A progress record with character -1 leaves side 0 on character 0, while 23 is taken over.
// Character 77 has no cell, so the cursor goes to the random cell instead of pointing nowhere.
TEST_F(Choosers, PlacingTakesTheRecordsAndMendsACharacterOffTheGrid) {
  struct Case {
    uint32_t mode;
    int32_t progress_character;
    int32_t pad1;
    uint32_t cpu1;
    int32_t character0;
  };
  const Case cases[] = {
      {kGameModeVersus, -1, 1, 0, 0},
      {kGameModeVersusCpu, -1, -1, 1, 0},
      {kGameModeTraining, -1, -1, 0, 0},
      {kGameModeArcade, 23, kCselNoPart, 1, 23},  // the progress record's character
      {kGameModeVersus, 77, 1, 0, kCselRandomCell},  // not on the grid: the random cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 1000 + c.progress_character);
    GameMode = c.mode;
    ClearSideProgress(&SideProgress[0]);
    SideProgress[0].character = c.progress_character;
    SetupCharaSelectSides(0);
    EXPECT_EQ(Cursor(0).pad, 0);
    EXPECT_EQ(Cursor(1).pad, c.pad1);
    EXPECT_EQ(g_PlayerSetup[1].cpu, c.cpu1);
    EXPECT_EQ(Cursor(0).character, c.character0);
    EXPECT_EQ(Cursor(0).cell, FindCselCell(c.character0));
    // The comparison above would also hold if both sides were the same not-found number, so the
    // cell must be a real index too.
    EXPECT_GE(Cursor(0).cell, 0);
    // A side takes part only with a pad number of 0 or more; the -1 of the modes against the
    // computer gives 0.
    EXPECT_EQ(CharaSelectParticipation[1], c.pad1 >= 0 ? 1 : 0);
  }
}

TEST_F(Choosers, SetupRecordHelpers) {
  struct SizeCase {
    uint32_t size;
    int32_t size_class;
  };
  // The class changes at the ends of the range: 40 is still small with -1, 41 is already normal
  // with 0, and 160 is large with 1.
  for (const SizeCase c : {SizeCase{40, -1}, SizeCase{160, 1}, SizeCase{100, 0}, SizeCase{41, 0}}) {
    g_PlayerSetup[2].size = c.size;
    EXPECT_EQ(GetCharaSizeClass(2), c.size_class) << c.size;
  }
  EXPECT_EQ(GetCharaSizeClass(9), 0);

  ResetSetupRecordsForDemo();
  for (const PlayerSetupRecord& s : g_PlayerSetup) {
    EXPECT_EQ(s.cpu, 1u);
    EXPECT_EQ(s.palette, 0xFFFFFFFFu);
    EXPECT_EQ(s.character, -1);
    EXPECT_EQ(s.size, 100u);
  }

  struct SlotCase {
    uint32_t side0, side1;
    std::array<int32_t, 4> table;
  };
  for (const SlotCase c : {SlotCase{0, 1, {0, 1, 9, 9}}, SlotCase{1, 0, {1, 0, 9, 9}}, SlotCase{0, 0, {0, 0, 1, 9}}}) {
    g_PlayerSetup[0].side = c.side0;
    g_PlayerSetup[1].side = c.side1;
    // Filled with 9 beforehand, so a 9 in the expected table marks an entry that was not written.
    // Two players on different sides fill two entries; two on side 0 fill three.
    int32_t out[4] = {9, 9, 9, 9};
    GetSideSlotTable(out);
    EXPECT_EQ((std::array<int32_t, 4>{out[0], out[1], out[2], out[3]}), c.table);
  }
}

}  // namespace
