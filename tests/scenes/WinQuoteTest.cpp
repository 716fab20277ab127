// Win quotes: the file's records and their limits, the pick by opponent, flags and usage,
// and the ".wmt" copy compared with bytes written by hand.
#include "scenes/WinQuote.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Quillkit/IniFile.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"
#include "support/TempDir.h"

namespace {

// The length is passed along with the pointer, so the parser gets exactly the string's bytes and
// the tests need no file.
WinQuoteTable Read(const std::string& text) {
  WinQuoteTable t;
  ReadWinQuotes(text.data(), text.size(), &t);
  return t;
}

TEST(WinQuoteFile, RecordsCommentsAndTheEnd) {
  // A record is opponent, flags, pose, voice and text. Here a comment line, an empty line and
  // leading blanks come before the first one, ".ogg" is dropped from its voice, and the record
  // after END must not be counted.
  const WinQuoteTable t = Read(
      "// quotes\r\n\r\n  255 0 2 v_win00.ogg \x82\x60\x81\xA1\x82\x61\r\n"
      "11 1 3 v_win01 \x82\x62 \x82\x63\r\nEND\r\n5 0 0 late late\r\n");
  ASSERT_EQ(t.count, 2u);
  EXPECT_EQ(t.records[0].opponent, 255);
  EXPECT_EQ(t.records[0].pose, 2);
  EXPECT_STREQ(t.records[0].voice, "v_win00");
  EXPECT_STREQ(t.records[0].text, "\x82\x60\x81\xA1\x82\x61");
  EXPECT_EQ(t.records[1].flags, 1);
  EXPECT_STREQ(t.records[1].text, "\x82\x62 \x82\x63") << "the text runs to the end of its line";
}

TEST(WinQuoteFile, FieldAndRecordLimits) {
  std::string voice(40, 'v');
  std::string text;
  for (int i = 0; i < 200; ++i) text += "\x82\x60";  // 400 bytes
  const WinQuoteTable one = Read("1 0 0 " + voice + " " + text + "\r\n");
  // The voice field has 32 bytes, so 40 letters are cut to 31 and the terminator.
  EXPECT_EQ(std::strlen(one.records[0].voice), 31u);
  // 255 bytes would split a pair: the text stops at 254.
  EXPECT_EQ(std::strlen(one.records[0].text), 254u);
  std::string many;
  for (int i = 0; i < 130; ++i) many += "1 0 0 v t\r\n";
  EXPECT_EQ(Read(many).count, 100u);
  EXPECT_EQ(Read("").count, 0u);
  EXPECT_EQ(Read("12").count, 1u) << "a record cut short reads what it has";
}

class WinQuotePick : public ::testing::Test {
 protected:
  // Picks may draw from the global random streams; saving them keeps these tests from changing
  // what later tests draw.
  void SetUp() override { saved_ = g_RandomStreams; }
  void TearDown() override { g_RandomStreams = saved_; }
  RandomStreams saved_;
};

TEST_F(WinQuotePick, ByModeFlagsAndOpponent) {
  // 0: any opponent; 1: opponent 11 flags 1; 2: opponent 11 flags 2; 3: opponent 11 flags 0;
  // 4: opponent 12 fallback 0x200; 5: opponent 13 flags 0.
  const WinQuoteTable t = Read(
      "255 0 0 v a\r\n11 1 0 v b\r\n11 2 0 v c\r\n11 0 0 v d\r\n12 512 0 v e\r\n13 0 0 v f\r\n");
  // Against opponent 11, an arcade win takes flags 1, an arcade loss flags 2 and versus flags 0.
  // With the tag bit set, the quotes for opponent 11 are passed over for the any-opponent one.
  struct Case {
    uint32_t mode;
    uint8_t defeated;
    bool won;
    std::vector<int32_t> allowed;
  } cases[] = {
      {kGameModeArcade, 11, true, {1}},
      {kGameModeArcade, 11, false, {2}},
      {kGameModeVersus, 11, true, {3}},
      {kGameModeArcade, 12, true, {4, 0}},  // only a fallback: the any-opponent quotes join
      {kGameModeArcade, 13, true, {5}},     // flags 0 in arcade when nothing flagged matches
      {kGameModeVersus, 99, true, {0}},
      {kGameModeArcade | kGameModeTagBit, 11, true, {0}},
  };
  for (const Case& c : cases) {
    // A pick among several candidates may be random, so one round could pass by luck; eight give a
    // wrong candidate more chances to show.
    for (int round = 0; round < 8; ++round) {
      const int32_t pick = PickWinQuote(t, {c.mode, c.defeated, c.won}, nullptr);
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), pick), c.allowed.end())
          << "mode " << c.mode << " defeated " << int{c.defeated} << " picked " << pick;
    }
  }
  // An empty table also answers 0, so the index alone does not prove that a record exists.
  EXPECT_EQ(PickWinQuote(WinQuoteTable{}, {kGameModeVersus, 1, true}, nullptr), 0);
}

TEST_F(WinQuotePick, LeastUsedQuotesAndTheirCounters) {
  const WinQuoteTable t = Read("4 0 0 v a\r\n4 0 0 v b\r\n");
  std::array<uint8_t, kWinQuoteMax> counters{};
  counters[0] = 3;
  counters[1] = 2;
  // Counters 3 and 2: the second quote is used less, so it is picked and its counter rises to 3.
  // That makes a tie, and the next pick may be either one.
  EXPECT_EQ(PickWinQuote(t, {kGameModeVersus, 4, true}, counters.data()), 1);
  EXPECT_EQ(counters[1], 3);
  const int32_t next = PickWinQuote(t, {kGameModeVersus, 4, true}, counters.data());
  EXPECT_TRUE(next == 0 || next == 1);
  // Both counters stand at the top of their byte; one more count would wrap to 0 and make a worn
  // quote look unused.
  counters = {255, 255};
  PickWinQuote(t, {kGameModeVersus, 4, true}, counters.data());
  EXPECT_EQ(counters[0], 255);
  EXPECT_EQ(counters[1], 255) << "255 stops counting";
}

TEST(WinQuoteExport, LoadWritesTheTableAsStored) {
  tvos_test::ScopedTempDir dir;
  std::filesystem::create_directories("story/battle");
  std::filesystem::create_directories("data");
  tvos_test::WriteFile("charaselect.txt", "[CharaNo_000]\r\nName=Sample00\r\n");
  CIniFile ini;
  ASSERT_TRUE(ini.Open(kCharaSelectListPath));
  // The quote file's name is built from the character's name, so the list must be loaded first for
  // index 0 to mean Sample00.
  ASSERT_EQ(LoadCharaSelectList(&ini), 1);
  tvos_test::WriteFile("story/battle/Sample00_win.txt", "255 0 2 v_win00.ogg \x82\x60\r\n11 513 1 v AB\r\nEND\r\n");
  ASSERT_EQ(LoadWinQuotes(0, false), 1);
  // The copy is a four-byte count followed by records of 294 bytes: opponent at 0, flags at 2 with
  // the low byte first, pose at 4, voice at 6 (32 bytes) and text at 38 (256 bytes). Two records
  // make 592 bytes, and unused bytes stay zero.
  std::string expected(4 + 2 * 294, '\0');
  expected[0] = 2;
  size_t r0 = 4, r1 = 4 + 294;
  expected[r0] = '\xFF';
  expected[r0 + 4] = 2;
  std::memcpy(&expected[r0 + 6], "v_win00", 7);
  std::memcpy(&expected[r0 + 38], "\x82\x60", 2);
  expected[r1] = 11;
  expected[r1 + 2] = 1;
  expected[r1 + 3] = 2;  // 513 = 0x201
  expected[r1 + 4] = 1;
  expected[r1 + 6] = 'v';
  std::memcpy(&expected[r1 + 38], "AB", 2);
  EXPECT_EQ(tvos_test::ReadFile("data/Sample00.wmt"), expected);
  // A missing file: an empty table and a count of 0.
  ASSERT_EQ(LoadWinQuotes(0, true), 0);
  EXPECT_EQ(WinQuotes.count, 0u);
  // The copy from the first load is overwritten, not kept: just the four-byte zero count remains.
  EXPECT_EQ(tvos_test::ReadFile("data/Sample00.wmt"), std::string(4, '\0'));
  FreeCharaSelectList();
}

}  // namespace
