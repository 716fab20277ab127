// Route tables (which route a side plays, what a damaged table gives) and the display-line
// routine of the story readers.
#include "scenes/StoryTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/Ex3Writer.h"
#include "fixtures/StoryTableWriter.h"
#include "scenes/CharaList.h"
#include "shell/RandomStreams.h"
#include "support/TempDir.h"

namespace {

using fixture::RouteSpec;
using fixture::WriteRouteTable;

// The slot and number of the single character the fixture registers, so kAoi + 1 serves as a
// character without a list entry.
constexpr int32_t kAoi = 3;

// Gives each test the same start: a character list holding one entry, a main random stream seeded
// with 1234 and cleared records for both sides. Tests write their tables before loading, because
// the loader takes its text from disk.
class StoryTable : public ::testing::Test {
 protected:
  void SetUp() override {
    CharaSelectList = std::make_unique<CharaSelectSlots>();
    auto e = std::make_unique<CharaListEntry>();
    *e = CharaListEntry{};
    e->number = kAoi;
    std::strcpy(e->Name, "Aoi");
    CharaSelectList->slots[kAoi] = std::move(e);
    CharaSelectList->entry_count = 1;
    // Saved before the seeding below, so that TearDown puts back the streams as they were before
    // the test.
    saved_streams_ = g_RandomStreams;
    RandSeedStream(kMainRandStream, 1234);
    SideProgress = {};
  }
  void TearDown() override {
    FreeCharaSelectList();
    g_RandomStreams = saved_streams_;
    SideProgress = {};
  }

  // The route index the next counted draw would pick among n routes.
  static int32_t NextDrawnRoute(int32_t n) {
    // The whole state is copied and put back, draw_count included, so the loader's own draw then
    // yields the same value. A caller must therefore predict before it loads.
    const RandomStreams before = g_RandomStreams;
    const int32_t v = RandNext();
    g_RandomStreams = before;
    return v % n;
  }

  // Routes of two, one and three rows. Their first opponents are 10, 20 and 30, so (route + 1) *
  // 10 tells which route was copied. A row lists opponent, stage, music, flags, event and sixth.
  static std::vector<RouteSpec> ThreeRoutes() {
    return {{{{10, 1, 2, 0, -1, 7}, {11, 2, 3, 0x400, 5, 8}}},
            {{{20, 4, 5, 0, -1, 0}}},
            {{{30, 6, 7, 0, 9, 1}, {31, 7, 8, 0, -1, 2}, {32, 8, 9, 0x400, -1, 3}}}};
  }

  RandomStreams saved_streams_;
  tvos_test::ScopedTempDir dir_;
};

// The fallback is one playable stage against opponent 0. Row 0 is set apart from an unset row by
// its opponent alone, since its three unset numbers stay 255 as well.
void ExpectMissingTableRoute(const SideProgressRecord& r) {
  EXPECT_EQ(r.stage_count, 1);
  EXPECT_EQ(r.route[0].opponent, 0);
  EXPECT_EQ(r.route[0].unset, (std::array<int32_t, 3>{255, 255, 255}));
  EXPECT_EQ(r.route[0].stage, 0);
  EXPECT_EQ(r.route[1].opponent, 255);
}

TEST_F(StoryTable, ResetLeavesNoRowsAndMarksEveryRowUnset) {
  SideProgressRecord r;
  r.stage_count = 5;
  // Row 127 lies far past the rows a route can fill, so a reset that stopped at the played rows
  // would leave this 9 behind.
  r.route[127].stage = 9;
  r.route[3].event = -1;
  ResetBattleTable(&r);
  EXPECT_EQ(r.stage_count, 0);
  for (const RouteTableRow& row : r.route) {
    EXPECT_EQ(row.opponent, 255);
    EXPECT_EQ(row.unset, (std::array<int32_t, 3>{255, 255, 255}));
    // The OR is 0 only when all five fields are 0; a single leftover such as event -1 would show.
    EXPECT_EQ(row.stage | row.music | row.flags | row.event | row.sixth, 0);
  }
}

TEST_F(StoryTable, RouteIndexPicksTheRouteAndCopiesItsRows) {
  tvos_test::WriteFile("story/battle/Aoi_table.txt", WriteRouteTable(ThreeRoutes()));
  struct Case {
    int32_t index;
    int32_t route;
    int32_t first_opponent;
  };
  // Index 7 is past the last of the three routes and is clamped to route 2; the function returns
  // the clamped index, not the one asked for.
  for (const Case c : {Case{0, 0, 10}, Case{1, 1, 20}, Case{2, 2, 30}, Case{7, 2, 30}}) {
    const uint32_t draws = g_RandomStreams.draw_count;
    EXPECT_EQ(LoadStoryBattleTable(kAoi, 1, c.index), c.route) << c.index;
    EXPECT_EQ(g_RandomStreams.draw_count, draws) << "a given route draws nothing";
    EXPECT_EQ(SideProgress[1].route[0].opponent, c.first_opponent) << c.index;
  }
  const SideProgressRecord& r = SideProgress[1];
  ASSERT_EQ(r.stage_count, 3);
  const RouteTableRow& last = r.route[2];
  EXPECT_EQ(last.opponent, 32);
  // Loading a row leaves these three at their reset value of 255, as the table has no columns for
  // them.
  EXPECT_EQ(last.unset, (std::array<int32_t, 3>{255, 255, 255}));
  EXPECT_EQ(last.stage, 8);
  EXPECT_EQ(last.music, 9);
  EXPECT_EQ(last.flags, 0x400);
  EXPECT_EQ(last.event, -1);
  EXPECT_EQ(last.sixth, 3);
  EXPECT_EQ(r.route[3].opponent, 255);
  EXPECT_EQ(SideProgress[0].stage_count, 0) << "the other side is left alone";
}

TEST_F(StoryTable, NegativeIndexDrawsOneCountedRoute) {
  tvos_test::WriteFile("story/battle/Aoi_table.txt", WriteRouteTable(ThreeRoutes()));
  for (int i = 0; i < 6; ++i) {
    // With a draw of 8, for example, 8 % 3 gives route 2, whose first opponent is 30.
    const int32_t expected = NextDrawnRoute(3);
    const uint32_t draws = g_RandomStreams.draw_count;
    EXPECT_EQ(LoadStoryBattleTable(kAoi, 0, -1), expected);
    EXPECT_EQ(g_RandomStreams.draw_count, draws + 1);
    EXPECT_EQ(SideProgress[0].route[0].opponent, (expected + 1) * 10);
  }
}

TEST_F(StoryTable, ExFlagReadsTheExTableAndTheCompressedFormComesFirst) {
  tvos_test::WriteFile("story/battle/Aoi_table.txt", WriteRouteTable({{{{10, 1, 0, 0, -1, 0}}}}));
  tvos_test::WriteFile("story/battle/AoiEx_table.txt", WriteRouteTable({{{{40, 1, 0, 0, -1, 0}}}}));
  SideProgress[0].ex_flag = 1;
  LoadStoryBattleTable(kAoi, 0, 0);
  EXPECT_EQ(SideProgress[0].route[0].opponent, 40);
  SideProgress[0].ex_flag = 0;
  // Both forms of the plain table now exist. Opponent 50 instead of 10 shows that the EX3 file is
  // looked for first.
  tvos_test::WriteFile("story/battle/Aoi_table.EX3",
                       tvos_fixtures::EncodeEx3(WriteRouteTable({{{{50, 1, 0, 0, -1, 0}}}})));
  LoadStoryBattleTable(kAoi, 0, 0);
  EXPECT_EQ(SideProgress[0].route[0].opponent, 50);
}

TEST_F(StoryTable, LayoutSkipsBlankAndCommentLinesAndEndsNumbersAtComments) {
  // The first number, 2, is the route count. Route 0 holds one row of fives, which index 1 must
  // step over to reach the next count, 2. Rows 12 and 13 satisfy that count, so the trailing "x14
  // 9" adds no row. One row ends in LF alone, the others in CR LF.
  const std::string text =
      "\r\n// routes\r\n\t 2 // two of them\r\n"
      "1\r\n  // skipped route\r\n5 5 5 5 5 5\r\n"
      "\r\n\t2\r\n"
      "\t12\t3 4//note\r\n"
      "// a comment between rows\r\n"
      "   13 1 2 3 4 5 6 7\n"
      "x14 9";
  tvos_test::WriteFile("story/battle/Aoi_table.txt", text);
  EXPECT_EQ(LoadStoryBattleTable(kAoi, 0, 1), 1);
  const SideProgressRecord& r = SideProgress[0];
  ASSERT_EQ(r.stage_count, 2);
  EXPECT_EQ(r.route[0].opponent, 12);
  EXPECT_EQ(r.route[0].stage, 3);
  EXPECT_EQ(r.route[0].music, 4);
  EXPECT_EQ(r.route[0].flags, 0) << "the comment ends the line";
  EXPECT_EQ(r.route[1].opponent, 13);
  EXPECT_EQ(r.route[1].sixth, 5) << "numbers past the sixth are ignored";
}

TEST_F(StoryTable, CountsClampAndRoutesWithoutRowsGiveTheMissingTableRoute) {
  std::vector<RouteSpec> long_route(1);
  // Each opponent equals its row number, so the checks below show that rows 0 to 15 of the 20 are
  // kept in order and row 16 stays unset.
  for (int i = 0; i < 20; ++i) long_route[0].rows.push_back({i, 1, 0, 0, -1, 0});
  tvos_test::WriteFile("story/battle/Aoi_table.txt", WriteRouteTable(long_route));
  EXPECT_EQ(LoadStoryBattleTable(kAoi, 0, 0), 0);
  EXPECT_EQ(SideProgress[0].stage_count, 16);
  EXPECT_EQ(SideProgress[0].route[15].opponent, 15);
  EXPECT_EQ(SideProgress[0].route[16].opponent, 255);

  struct Case {
    const char* name;
    std::string text;
    int32_t index;
    int32_t result;
  };
  // The result is still the clamped route index even when that route has no rows: "3" with index 2
  // returns 2. With a route count of 0 or less it is 0, whatever index was asked for.
  const Case cases[] = {
      {"count 0", "2\r\n1\r\n7 1 0 0 -1 0\r\n0\r\n", 1, 1},
      {"negative count", "2\r\n1\r\n7 1 0 0 -1 0\r\n-4\r\n8 1 0 0 -1 0\r\n", 1, 1},
      {"no routes and nothing after", "0\r\n", -1, 0},
      {"negative routes and nothing after", "-2\r\n", 3, 0},
      {"nothing after the route count", "3\r\n", 2, 2},
      {"empty file", "", 0, 0},
      {"cut before the rows", "1\r\n3\r\n", 0, 0},
      {"cut inside a skipped route", "2\r\n4\r\n7 1 0 0 -1 0\r\n", 1, 1},
  };
  for (const Case& c : cases) {
    tvos_test::WriteFile("story/battle/Aoi_table.txt", c.text);
    EXPECT_EQ(LoadStoryBattleTable(kAoi, 0, c.index), c.result) << c.name;
    // The record is reused from case to case, so this also checks that rows of the previous load
    // are gone. The first case follows a route of 16 rows.
    ExpectMissingTableRoute(SideProgress[0]);
  }
}

// A table cut inside its rows plays the rows it holds; the cut row's missing numbers are 0.
TEST_F(StoryTable, ARouteCutInsideItsRowsKeepsTheRowsRead) {
  // The route promises three rows, but the text ends after the third number of the second one. The
  // stage count follows the rows found, 2, and not the promised 3.
  tvos_test::WriteFile("story/battle/Aoi_table.txt", "1\r\n3\r\n7 1 0 0 -1 0\r\n8 2 5");
  EXPECT_EQ(LoadStoryBattleTable(kAoi, 0, 0), 0);
  const SideProgressRecord& r = SideProgress[0];
  ASSERT_EQ(r.stage_count, 2);
  EXPECT_EQ(r.route[0].opponent, 7);
  EXPECT_EQ(r.route[0].event, -1);
  EXPECT_EQ(r.route[1].opponent, 8);
  EXPECT_EQ(r.route[1].stage, 2);
  EXPECT_EQ(r.route[1].music, 5);
  EXPECT_EQ(r.route[1].flags, 0);
  EXPECT_EQ(r.route[2].opponent, 255) << "no third row";
}

TEST_F(StoryTable, RouteCountOfZeroReadsTheBlockAfterItWithoutADraw) {
  // A count of 0 does not end the reading: the block after it is taken as route 0. The negative
  // index would otherwise cost one draw, which would shift later random results.
  tvos_test::WriteFile("story/battle/Aoi_table.txt", "0\r\n1\r\n7 1 0 0 -1 0\r\n");
  const uint32_t draws = g_RandomStreams.draw_count;
  EXPECT_EQ(LoadStoryBattleTable(kAoi, 0, -1), 0);
  EXPECT_EQ(g_RandomStreams.draw_count, draws);
  EXPECT_EQ(SideProgress[0].stage_count, 1);
  EXPECT_EQ(SideProgress[0].route[0].opponent, 7);
}

TEST_F(StoryTable, MissingFileOrCharacterGivesOneStageAgainstCharacterZero) {
  EXPECT_EQ(LoadStoryBattleTable(kAoi, 0, 2), 0) << "no file";
  ExpectMissingTableRoute(SideProgress[0]);
  // With a valid table on disk, the next failure can come only from the character and not from the
  // file.
  tvos_test::WriteFile("story/battle/Aoi_table.txt", WriteRouteTable(ThreeRoutes()));
  EXPECT_EQ(LoadStoryBattleTable(kAoi + 1, 0, 2), 0) << "no list entry";
  ExpectMissingTableRoute(SideProgress[0]);
  // A nonzero count shows that the call below does clear the record. Unlike a missing file,
  // character -1 leaves no stage to play.
  SideProgress[0].stage_count = 4;
  EXPECT_EQ(LoadStoryBattleTable(-1, 0, 2), 0);
  EXPECT_EQ(SideProgress[0].stage_count, 0) << "no character: reset only";
  EXPECT_EQ(LoadStoryBattleTable(kAoi, 2, 0), 0) << "no such side";
}

// Cut and mutated tables, each in a buffer of exactly its size: under the address
// sanitizer any read past the text fails the run.
TEST_F(StoryTable, DamagedTextsNeverReadPastTheirEnd) {
  const std::string good = WriteRouteTable(ThreeRoutes());
  const char kBytes[] = {'\0', '\r', '\n', '\t', ' ', '/', '-', '9', 'x', '\x81'};
  uint32_t seed = 7;
  // Covers each length from empty to whole. Mutation 0 leaves the cut text as it is; the other
  // three replace one byte in it.
  for (size_t cut = 0; cut <= good.size(); ++cut) {
    for (int mutation = 0; mutation < 4; ++mutation) {
      std::string text = good.substr(0, cut);
      if (mutation && !text.empty()) {
        // A fixed seed makes a failing text come up again on the next run. The low bits of such a
        // generator repeat quickly, so the position and the new byte are taken from higher bits.
        seed = seed * 1103515245u + 12345u;
        text[(seed >> 8) % text.size()] = kBytes[(seed >> 20) % sizeof kBytes];
      }
      // Holds no terminating NUL, unlike the std::string, so a reader that relied on one instead
      // of the size would run off the end.
      auto exact = std::make_unique<char[]>(text.size() ? text.size() : 1);
      std::memcpy(exact.get(), text.data(), text.size());
      SideProgressRecord r;
      ResetBattleTable(&r);
      // Index 7 is past the three routes of the whole table, so the reader has to step over the
      // earlier ones before it copies the last.
      const int32_t k = ReadStoryBattleTable(exact.get(), text.size(), 7, &r);
      EXPECT_GE(k, 0);
      EXPECT_GE(r.stage_count, 1);
      EXPECT_LE(r.stage_count, kRouteStagesMax);
      EXPECT_NE(r.route[0].opponent, 255) << "a played route never starts at an unset row";
    }
  }
}

// Mode 0 copies the line end and stops at the backslash, mode 1 stops at the CR, and mode 2 drops
// the CR and goes on.
TEST(ExtractTextLine, ModesDropReadingsAndTreatLineEnds) {
  const char* text = "AB<reading>CD\r\nEF\\GH";
  struct Case {
    int mode;
    const char* expected;
  };
  // In mode 2 the dropped CR leaves LF to start a pair, so "F\" is a pair and kept.
  for (const Case c : {Case{0, "ABCD\r\nEF"}, Case{1, "ABCD"}, Case{2, "ABCD\nEF\\GH"}}) {
    EXPECT_STREQ(ExtractTextLine(text, c.mode).get(), c.expected) << c.mode;
  }
  // Without a closing bracket the reading runs to the end of the text, leaving an empty string.
  // Null input gives an empty string too, not a null pointer.
  EXPECT_STREQ(ExtractTextLine("<never closed", 0).get(), "");
  EXPECT_STREQ(ExtractTextLine(nullptr, 0).get(), "");
}

TEST(ExtractTextLine, SpecialBytesCountOnlyWhereAPairStarts) {
  // "\x95\x5C" and "\x83\x3C" are double-byte characters whose second byte is "\" or "<".
  EXPECT_STREQ(ExtractTextLine("\x95\x5C\x83\x3C\\Z", 0).get(), "\x95\x5C\x83\x3C");
  // A single-byte character takes the next byte with it, so the CR after it is copied.
  EXPECT_STREQ(ExtractTextLine("A\rBC", 1).get(), "A\rBC");
  // Here "AB" is a whole pair, so the CR starts the next one and ends the line in mode 1.
  EXPECT_STREQ(ExtractTextLine("AB\rC", 1).get(), "AB");
  // A pair whose second byte is the text's end stops there.
  EXPECT_STREQ(ExtractTextLine("ABC", 0).get(), "ABC");
  EXPECT_STREQ(ExtractTextLine("AB\r", 0).get(), "AB\r");
}

TEST(ExtractTextLine, LongTextsAreCutTo511Bytes) {
  const std::string text(600, 'a');
  const auto line = ExtractTextLine(text.c_str(), 0);
  // 511 is odd: 255 pairs make 510 bytes and the last byte is half a pair, so the limit cuts by
  // bytes, not by pairs.
  EXPECT_EQ(std::strlen(line.get()), 511u);
}

}  // namespace
