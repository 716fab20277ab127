// The two save records: byte layouts against hand-made images, the checks of every word,
// the reset rules, odd file sizes and saving through the atomic replace.
#include "shell/SaveData.h"

#include <gtest/gtest.h>

#include <string>

#include "battle/BattleSetup.h"
#include "platform/sys/File.h"
#include "support/TempDir.h"

namespace {

using tvos_test::ReadFile;
using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

// Both paths are relative, so they depend on the working directory of the moment; SetUp creates
// the System folder that they name.
const char kGameFile[] = "System/_KVGameData.dat";
const char kPlayFile[] = "System/_KVPlayData.dat";

// Little-endian images assembled by offset, independently of the record code.
struct Image {
  // The image starts as all zero bytes, so a word that a test does not Put is zero in the file.
  explicit Image(size_t n) : bytes(n, '\0') {}
  // The offset counts bytes, not words, and the low byte goes first: Put(0, 0xF0FFF004) stores 04
  // F0 FF F0. Nothing checks the range, so offset + 3 must lie inside bytes. Returning the image
  // lets calls be chained.
  Image& Put(size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(v >> (8 * i));
    return *this;
  }
  uint32_t Get(size_t offset) const {
    uint32_t v = 0;
    // The cast through uint8_t matters where char is signed: a byte such as 0xF0 would otherwise
    // be sign-extended and set all the higher bits of v.
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
    return v;
  }
  std::string bytes;
};

// The option file as the defaults make it: magic, sixteen {2, 2, 2, 2, 0}, the single words.
Image DefaultGameImage() {
  Image img(380);
  img.Put(0, 0xF0FFF004);
  for (int b = 0; b < 16; ++b) {
    // Only four of a block's five words are set; the fifth keeps the zero of the constructor.
    // Block 15 starts at byte 4 + 20 * 15 = 304, which is word 76.
    for (int k = 0; k < 4; ++k) img.Put(4 + 20 * b + 4 * k, 2);
  }
  img.Put(4 * 84, 1);  // AttractSound
  img.Put(4 * 88, 2);  // CharaFilter
  return img;
}

// The 992 bytes are 24 of magic and counters, 40 stats entries of 16 bytes up to 664, 8 of ranking
// header and 10 places of 32. The places stay zero here, so a score that appears after a ranking
// reset must come from the reset.
Image DefaultPlayImage() {
  Image img(992);
  img.Put(0, 0xF0FFF004);
  img.Put(664, 0xFFF00002);
  return img;
}

class SaveRecords : public ::testing::Test {
 protected:
  // Each test starts with no record in memory, which is a state of its own: saving then fails,
  // while the validity checks answer true. A test that needs a record has to load first, even when
  // there is no file.
  void SetUp() override {
    g_GameData = nullptr;
    g_PlayData = nullptr;
    std::filesystem::create_directory("System");
  }
  // TearDown also runs when a failed ASSERT has left the test body early, so neither the write
  // fault nor the changed globals reach the next test.
  void TearDown() override {
    plat::SetWriteFaultHook(nullptr);
    g_GameData = nullptr;
    g_PlayData = nullptr;
    g_PlayerSetup = {};
    g_BattleRules = {};
  }
  // As a member of the fixture it is built before SetUp and destroyed after TearDown, so it covers
  // the whole test.
  ScopedTempDir dir_;
};

TEST_F(SaveRecords, GameDataLayoutWordByWord) {
  // Two images, so that each of the one-bit words differs from every other in one of them.
  for (uint32_t v : {0u, 1u}) {
    Image img = DefaultGameImage();
    img.Put(4, 4).Put(8, 3).Put(12, 1).Put(16, 0).Put(20, 1);  // block 0
    img.Put(24, 0).Put(28, 1).Put(32, 3).Put(36, 4).Put(40, 1);  // block 1
    for (uint32_t k = 2; k < 16; ++k) {                          // distinct within each block
      size_t at = 4 + 20 * k;
      // The formulas stay within the accepted ranges, 0 to 4 for most words, 1 to 3 for the second
      // and 0 or 1 for the fifth. Block 2 becomes {2, 3, 3, 0, 0} and block 15 becomes {0, 1, 1,
      // 3, 1}.
      img.Put(at, k % 5).Put(at + 4, 1 + k % 3).Put(at + 8, (k + 1) % 5);
      img.Put(at + 12, (k + 3) % 5).Put(at + 16, k % 2);
    }
    // TitleVisited takes v and StageAnimation, word 89, takes 1 - v, while AttractSound stays 0
    // and OldVector stays 1. Any two of these four differ in at least one pass, so a swapped pair
    // cannot go unnoticed.
    img.Put(4 * 81, 21).Put(4 * 82, 7).Put(4 * 83, 5).Put(4 * 84, 0).Put(4 * 85, v);
    img.Put(4 * 86, 1).Put(4 * 87, 4).Put(4 * 88, 0x12345678).Put(4 * 89, 1 - v);
    // Word 92 is left out because only zero is accepted there. The values with the top bit set
    // show that the unchecked words load as signed numbers without being clamped.
    img.Put(4 * 90, 0xFFFFFFFF).Put(4 * 91, 9).Put(4 * 93, 0x80000000).Put(4 * 94, 6);
    WriteFile(kGameFile, img.bytes);

    ASSERT_TRUE(LoadGameData());
    const GameDataRecord& r = *g_GameData;
    EXPECT_EQ(r.magic, 0xF0FFF004u);
    EXPECT_EQ(r.Difficulty, 4);
    EXPECT_EQ(r.WinCount, 3);
    EXPECT_EQ(r.DamageLevel, 1);
    EXPECT_EQ(r.TimeSpeed, 0);
    EXPECT_EQ(r.Block0E, 1);
    EXPECT_EQ(r.Block1A, 0);
    EXPECT_EQ(r.WinCountVS, 1);
    EXPECT_EQ(r.Block1C, 3);
    EXPECT_EQ(r.Block1D, 4);
    EXPECT_EQ(r.ReplaySave, 1);
    // Blocks 0 and 1 have named fields, so SpareRuleBlocks[0] is block 2 of the file and
    // SpareRuleBlocks[13] is block 15.
    EXPECT_EQ(r.SpareRuleBlocks[0].a, 2);
    EXPECT_EQ(r.SpareRuleBlocks[0].c, 3);
    EXPECT_EQ(r.SpareRuleBlocks[13].d, 3);
    EXPECT_EQ(r.SpareRuleBlocks[13].e, 1);
    EXPECT_EQ(r.BgmVolume, 21);
    EXPECT_EQ(r.SeVolume, 7);
    EXPECT_EQ(r.ModeSetting, 5);
    EXPECT_EQ(r.AttractSound, 0);
    EXPECT_EQ(r.TitleVisited, static_cast<int32_t>(v));
    EXPECT_EQ(r.OldVector, 1);
    EXPECT_EQ(r.GameSpeed, 4);
    EXPECT_EQ(r.CharaFilter, 0x12345678);
    EXPECT_EQ(r.StageAnimation, static_cast<int32_t>(1 - v));
    EXPECT_EQ(r.ViewFPS, -1);
    EXPECT_EQ(r.FrameSkip, 9);
    EXPECT_EQ(r.Reserved92, 0);
    EXPECT_EQ(r.SCREEN_FILTER, INT32_MIN);
    EXPECT_EQ(r.ASPECT_RATIO, 6);
    EXPECT_FALSE(IsModeSettingOne());
    EXPECT_EQ(GetCharaFilter(), 0x12345678);

    ASSERT_TRUE(SaveGameData());
    // This also covers fields not named above, such as SpareRuleBlocks[1] to [12]. It cannot
    // replace the named checks: two words swapped both in loading and in saving would still come
    // back as the same bytes.
    EXPECT_EQ(ReadFile(kGameFile), img.bytes) << "saving writes back the same 380 bytes";
  }
}

TEST_F(SaveRecords, GameDataRangesOfEveryTestedWord) {
  // For a word from 1 to 80 the block is (word - 1) / 5 and the place in it (word - 1) % 5. Word
  // 77 is therefore the second word of block 15, where 0 is refused, and word 80 is its fifth,
  // where 2 is refused.
  struct Case {
    int word;
    // 0xFFFFFFFF is -1 in a signed field, so it tests the lower end of a range that starts at 0.
    uint32_t value;
    bool accepted;
  } cases[] = {
      {0, 0xF0FFF005, false},
      {1, 0, true},  {1, 4, true},  {1, 5, false}, {1, 0xFFFFFFFF, false},  // Difficulty
      {2, 1, true},  {2, 3, true},  {2, 0, false}, {2, 4, false},           // WinCount
      {3, 5, false}, {4, 5, false}, {5, 1, true},  {5, 2, false},
      {7, 0, false}, {7, 3, true},  {10, 2, false},                          // WinCountVS, ReplaySave
      {77, 0, false}, {80, 2, false}, {78, 4, true},                          // block 15
      {81, 21, true}, {81, 22, false}, {82, 22, false}, {82, 0xFFFFFFFF, false},
      {83, 5, true},  {83, 6, false}, {84, 2, false}, {85, 2, false}, {86, 2, false},
      {87, 5, true},  {87, 6, false}, {89, 2, false},
      {92, 1, false}, {92, 0xFFFFFFFF, false},                               // Reserved92
      // Words that are not checked load as they are.
      {88, 7, true},  {88, 0xFFFFFFFF, true}, {90, 100, true}, {91, 2, true},
      {93, 5, true},  {94, 9, true},
  };
  for (const Case& c : cases) {
    Image img = DefaultGameImage();
    img.Put(4 * 81, 3);  // a non-default word that a reset would lose
    // This comes after the marker so that a case on word 81 replaces the 3 with its own value.
    img.Put(4 * c.word, c.value);
    WriteFile(kGameFile, img.bytes);
    EXPECT_EQ(LoadGameData(), c.accepted) << "word " << c.word << " = " << c.value;
    uint8_t now[380];
    // The record is read straight from memory. SaveGameData would itself turn an invalid record
    // into the defaults and so hide a load that had kept the bad word.
    GameDataToBytes(*g_GameData, now);
    if (c.accepted) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(now), 380), img.bytes) << "word " << c.word;
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(now), 380), DefaultGameImage().bytes)
          << "word " << c.word << ": the whole record returns to its defaults";
    }
  }
}

TEST_F(SaveRecords, ShortGameDataGivesDefaultsLongerGivesItsRecordPrefix) {
  Image img = DefaultGameImage();
  img.Put(4, 0);  // Difficulty 0: valid, and not the default
  struct Case {
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"", false},
      {img.bytes.substr(0, 4), false},
      {img.bytes.substr(0, 379), false},
      {img.bytes, true},
      {img.bytes + std::string(1, '\xFF'), true},
      {img.bytes + DefaultGameImage().bytes, true},
  };
  for (const Case& c : cases) {
    WriteFile(kGameFile, c.bytes);
    EXPECT_EQ(LoadGameData(), c.accepted) << c.bytes.size() << " bytes";
    // Difficulty 0 can only come from the start of the file. The last case appends a default image
    // with Difficulty 2, so a loader that used the tail would fail here; a file one byte short
    // gives nothing at all.
    EXPECT_EQ(g_GameData->Difficulty, c.accepted ? 0 : 2) << c.bytes.size() << " bytes";
    EXPECT_TRUE(IsGameDataValid());
  }
}

TEST_F(SaveRecords, MissingGameDataIsDefaultsAndNotWrittenUntilSaved) {
  EXPECT_TRUE(IsGameDataValid()) << "no record counts as valid";
  EXPECT_EQ(GetCharaFilter(), 2);
  EXPECT_FALSE(IsModeSettingOne());
  EXPECT_FALSE(SaveGameData()) << "nothing to save without a record";
  // False means that the file was not accepted, not that there is no record: the load still leaves
  // a default record behind, but creates no file.
  EXPECT_FALSE(LoadGameData());
  ASSERT_NE(g_GameData, nullptr);
  EXPECT_FALSE(plat::FileExists(kGameFile));
  g_GameData->ModeSetting = 1;
  EXPECT_TRUE(IsModeSettingOne());
  // Set back to 0, its default, so that the saved file can be compared with the default image.
  g_GameData->ModeSetting = 0;
  ASSERT_TRUE(SaveGameData());
  EXPECT_EQ(ReadFile(kGameFile), DefaultGameImage().bytes);
}

TEST_F(SaveRecords, SavingAnInvalidRecordWritesDefaults) {
  LoadGameData();
  g_GameData->BgmVolume = 5;
  // 9 lies outside the 1 to 3 accepted for WinCountVS, while the BgmVolume of 5 is valid. That the
  // volume also falls to 0 shows that the whole record is reset and not just the bad field; the
  // save still reports success.
  g_GameData->WinCountVS = 9;
  ASSERT_TRUE(SaveGameData());
  EXPECT_EQ(g_GameData->BgmVolume, 0);
  EXPECT_EQ(ReadFile(kGameFile), DefaultGameImage().bytes);
}

TEST_F(SaveRecords, FailedSaveKeepsTheOldFileAndSaysSo) {
  Image old = DefaultGameImage();
  old.Put(4 * 82, 10);
  WriteFile(kGameFile, old.bytes);
  WriteFile(kPlayFile, DefaultPlayImage().bytes);
  LoadGameData();
  LoadPlayData();
  g_GameData->SeVolume = 4;
  g_PlayData->TotalPlaySeconds = 99;
  // The hook answers true for every path, so both saves fail. It is set only after the files and
  // records are in place.
  plat::SetWriteFaultHook([](const std::string&) { return true; });
  EXPECT_FALSE(SaveGameData());
  EXPECT_FALSE(SavePlayData());
  plat::SetWriteFaultHook(nullptr);
  EXPECT_EQ(ReadFile(kGameFile), old.bytes);
  EXPECT_EQ(ReadFile(kPlayFile), DefaultPlayImage().bytes);
  EXPECT_EQ(g_GameData->SeVolume, 4) << "the record in memory is kept for the next save";
  EXPECT_TRUE(SaveGameData());
  // The empty image only lends its Get to the bytes read back; word 82, SeVolume, must have gone
  // from 10 to 4 without a new load.
  Image now(0);
  now.bytes = ReadFile(kGameFile);
  EXPECT_EQ(now.Get(4 * 82), 4u);
}

TEST_F(SaveRecords, GameOptionsGoIntoTheBattleRules) {
  // 9 is a value that the options never give here, so a rule that ApplyGameOptions forgot to write
  // would stand out.
  g_BattleRules = {9, 9, 9, 9};
  ApplyGameOptions();
  EXPECT_EQ(g_BattleRules.difficulty, 2) << "no record: the defaults";
  EXPECT_EQ(g_BattleRules.damage_level, 2);
  EXPECT_EQ(g_BattleRules.wins_needed, 2);
  EXPECT_EQ(g_BattleRules.timer_speed, 2);

  Image img = DefaultGameImage();
  // Bytes 4, 8, 12 and 16 are the four words of block 0 that feed the rules. Byte 28 is
  // WinCountVS, set to 3 against a WinCount of 1 so that taking the wrong one shows.
  img.Put(4, 4).Put(8, 1).Put(12, 0).Put(16, 3).Put(28, 3);
  WriteFile(kGameFile, img.bytes);
  LoadGameData();
  ApplyGameOptions();
  EXPECT_EQ(g_BattleRules.difficulty, 4);
  EXPECT_EQ(g_BattleRules.wins_needed, 1) << "WinCount, not WinCountVS";
  EXPECT_EQ(g_BattleRules.damage_level, 0);
  EXPECT_EQ(g_BattleRules.timer_speed, 3);
}

TEST_F(SaveRecords, PlayDataLayout) {
  Image img = DefaultPlayImage();
  img.Put(4, 123456).Put(8, 7).Put(12, 0xFFFFFFFF).Put(16, 2).Put(20, 60);
  img.Put(24, 11).Put(28, 12).Put(32, 13).Put(36, 14);         // CharaStats[0]
  // The offset is 24 + 624 + 12 = 660, the last word before the ranking tag at 664, so a wrong
  // number or size of stats entries would show here.
  img.Put(24 + 39 * 16 + 12, 0x7FFFFFFF);                      // CharaStats[39].Losses
  img.Put(668, 0xAABBCCDD);                                    // ranking reserved word
  img.Put(672, 856000).Put(676, 0x80000000);                   // place 0 score
  // The explicit length keeps the zero byte in the name; built from the literal alone, the string
  // would stop after three characters.
  img.bytes.replace(680, 4, std::string("KRV\0", 4));          // place 0 name
  img.Put(688, 5).Put(692, 2).Put(696, 35);                    // character, style, colour
  // The offset is 664 + 8 + 288 + 28 = 988, the last four bytes of the file.
  img.Put(664 + 8 + 9 * 32 + 28, 0x01020304);                  // place 9, last word
  WriteFile(kPlayFile, img.bytes);

  ASSERT_TRUE(LoadPlayData());
  const PlayDataRecord& r = *g_PlayData;
  EXPECT_EQ(r.TotalPlaySeconds, 123456u);
  EXPECT_EQ(r.ModePlayCount, 7u);
  EXPECT_EQ(r.ModePlaySeconds, 0xFFFFFFFFu);
  EXPECT_EQ(r.ChallengerPlayCount, 2u);
  EXPECT_EQ(r.ChallengerPlaySeconds, 60u);
  EXPECT_EQ(r.CharaStats[0].UseCount, 11);
  EXPECT_EQ(r.CharaStats[0].MatchCount, 12);
  EXPECT_EQ(r.CharaStats[0].Wins, 13);
  EXPECT_EQ(r.CharaStats[0].Losses, 14);
  EXPECT_EQ(r.CharaStats[39].Losses, 0x7FFFFFFF);
  EXPECT_EQ(r.Ranking.tag, 0xFFF00002u);
  EXPECT_EQ(r.Ranking.reserved, 0xAABBCCDDu);
  EXPECT_EQ(r.Ranking.entries[0].score_lo, 856000u);
  EXPECT_EQ(r.Ranking.entries[0].score_hi, 0x80000000u);
  EXPECT_EQ(std::string(r.Ranking.entries[0].name.data(), 4), std::string("KRV\0", 4));
  EXPECT_EQ(r.Ranking.entries[0].character, 5u);
  EXPECT_EQ(r.Ranking.entries[0].style, 2u);
  EXPECT_EQ(r.Ranking.entries[0].colour, 35u);
  EXPECT_EQ(r.Ranking.entries[9].reserved1, 0x01020304u);

  ASSERT_TRUE(SavePlayData());
  EXPECT_EQ(ReadFile(kPlayFile), img.bytes);
}

TEST_F(SaveRecords, PlayDataChecksResetTheWholeRecord) {
  // Offsets are in bytes here, unlike the word numbers of the option table. The first case is the
  // magic with its bytes reversed. The stats words are signed, so 0x80000000 is negative and
  // refused, while 0x7FFFFFFF is the largest value accepted.
  struct Case {
    size_t offset;
    uint32_t value;
    bool accepted;
  } cases[] = {
      {0, 0x04F0FFF0, false},
      {24, 0xFFFFFFFF, false},             // CharaStats[0].UseCount
      {24 + 39 * 16 + 12, 0x80000000, false},  // the very last stats word
      {24 + 20 * 16 + 8, 0x7FFFFFFF, true},
      {4, 0xFFFFFFFF, true},               // the u32 counters have no range
      {664, 0, true},                      // the ranking tag is not part of validity
  };
  for (const Case& c : cases) {
    Image img = DefaultPlayImage();
    img.Put(4 * 2, 42);  // ModePlayCount, lost by a reset
    img.Put(c.offset, c.value);
    WriteFile(kPlayFile, img.bytes);
    EXPECT_EQ(LoadPlayData(), c.accepted) << "offset " << c.offset;
    EXPECT_EQ(g_PlayData->ModePlayCount, c.accepted ? 42u : 0u) << "offset " << c.offset;
    EXPECT_TRUE(IsPlayDataValid());
  }
  for (size_t n : {size_t{0}, size_t{380}, size_t{991}, size_t{992}, size_t{993}, size_t{2000}}) {
    Image img = DefaultPlayImage();
    // The marker goes in before the resize, since with n = 0 there would be no byte 8 left to
    // write.
    img.Put(8, 42);
    img.bytes.resize(n, '\x7F');
    WriteFile(kPlayFile, img.bytes);
    const bool accepted = n >= 992;  // a longer file gives its record-size prefix
    EXPECT_EQ(LoadPlayData(), accepted) << n << " bytes";
    EXPECT_EQ(g_PlayData->ModePlayCount, accepted ? 42u : 0u) << n << " bytes";
  }
}

TEST_F(SaveRecords, WrongRankingTagResetsOnlyTheRanking) {
  Image img = DefaultPlayImage();
  // The second offset is 24 + 48 + 8 = 80. Both values lie outside the ranking and must survive
  // its reset.
  img.Put(4, 5000).Put(24 + 3 * 16 + 8, 9);  // play seconds, CharaStats[3].Wins
  img.Put(664, 0x12345678).Put(672, 777);
  WriteFile(kPlayFile, img.bytes);
  ASSERT_TRUE(LoadPlayData());
  EXPECT_EQ(g_PlayData->Ranking.tag, 0x12345678u) << "loading keeps the block as it was";
  // The answer is true only when the ranking was replaced; the score of 777 gives way to the
  // default 856000 below.
  ASSERT_TRUE(ResetScoreRankingIfUntagged());
  EXPECT_EQ(g_PlayData->TotalPlaySeconds, 5000u);
  EXPECT_EQ(g_PlayData->CharaStats[3].Wins, 9);
  EXPECT_EQ(g_PlayData->Ranking.tag, kScoreRankingTag);
  EXPECT_EQ(g_PlayData->Ranking.entries[0].score_lo, 856000u);

  g_PlayData->Ranking.tag = kScoreRankingTag;
  // With the right tag, even a score unlike the default must stay, so a 1 that survives shows that
  // the table was not rebuilt.
  g_PlayData->Ranking.entries[0].score_lo = 1;
  EXPECT_FALSE(ResetScoreRankingIfUntagged());
  EXPECT_EQ(g_PlayData->Ranking.entries[0].score_lo, 1u);
}

TEST_F(SaveRecords, MissingPlayDataIsDefaults) {
  EXPECT_TRUE(IsPlayDataValid());
  EXPECT_FALSE(SavePlayData());
  // Having no record gives the same answer as having a correctly tagged one: nothing was reset.
  EXPECT_FALSE(ResetScoreRankingIfUntagged());
  CountCharaPlay(0);  // no record: nothing to count, nothing to crash
  EXPECT_FALSE(LoadPlayData());
  ASSERT_NE(g_PlayData, nullptr);
  EXPECT_EQ(g_PlayData->magic, kSaveRecordMagic);
  EXPECT_EQ(g_PlayData->TotalPlaySeconds, 0u);
  EXPECT_EQ(g_PlayData->CharaStats[39].Wins, 0);
  ASSERT_TRUE(SavePlayData());
  EXPECT_EQ(ReadFile(kPlayFile).size(), 992u);
}

// The slot is the index into CharaStats, and it does not simply follow the character id: 19 goes
// to 31, which moves 20 down to 19, and ids without an entry give -1. Ids outside the table,
// negative ones included, must also give -1 because callers index with the result.
TEST(CharaStatsSlot, Table) {
  struct Case {
    int32_t character;
    int slot;
  } cases[] = {{0, 0},   {18, 18}, {19, 31}, {20, 19}, {21, -1}, {22, 20}, {23, 21},
               {24, -1}, {25, 22}, {26, -1}, {27, -1}, {28, 23}, {35, 30}, {36, -1},
               {50, -1}, {51, 32}, {52, -1}, {99, -1}, {100, -1}, {-1, -1}, {INT32_MIN, -1}};
  for (const Case& c : cases) EXPECT_EQ(CharaStatsSlot(c.character), c.slot) << c.character;
}

TEST_F(SaveRecords, CountCharaPlayWinsAndLosses) {
  LoadPlayData();
  g_PlayerSetup[0].character = 19;  // entry 31
  g_PlayerSetup[1].character = 2;
  // The argument of CountCharaPlay is the winning side: that side's character gains a win and the
  // other side's a loss.
  CountCharaPlay(0);
  EXPECT_EQ(g_PlayData->CharaStats[31].Wins, 1);
  EXPECT_EQ(g_PlayData->CharaStats[31].Losses, 0);
  EXPECT_EQ(g_PlayData->CharaStats[2].Losses, 1);
  EXPECT_EQ(g_PlayData->CharaStats[2].Wins, 0);
  CountCharaPlay(1);
  EXPECT_EQ(g_PlayData->CharaStats[2].Wins, 1);
  EXPECT_EQ(g_PlayData->CharaStats[31].Losses, 1);

  // A character without an entry is not counted; its opponent still is.
  g_PlayerSetup[0].character = 21;
  // Side 0 now has slot -1, so only the loss of character 2 may change. Once that is put back from
  // 2 to 1, the record must match this copy byte for byte, which rules out a stray write to
  // another field.
  PlayDataRecord before = *g_PlayData;
  CountCharaPlay(0);
  EXPECT_EQ(g_PlayData->CharaStats[2].Losses, 2);
  g_PlayData->CharaStats[2].Losses = 1;
  uint8_t a[992], b[992];
  PlayDataToBytes(before, a);
  PlayDataToBytes(*g_PlayData, b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a), 992), std::string(reinterpret_cast<char*>(b), 992));

  // Counts stop at the top; no winner side counts nothing.
  g_PlayerSetup[0].character = 2;
  g_PlayerSetup[1].character = 51;
  // This is the highest count a signed word can hold. A count that wrapped to a negative value
  // would make the next load refuse the file and reset the whole record.
  g_PlayData->CharaStats[2].Wins = 0x7FFFFFFF;
  CountCharaPlay(0);
  EXPECT_EQ(g_PlayData->CharaStats[2].Wins, 0x7FFFFFFF);
  EXPECT_EQ(g_PlayData->CharaStats[32].Losses, 1);
  // 255 is neither side 0 nor side 1, so no loss may be counted either.
  CountCharaPlay(255);
  EXPECT_EQ(g_PlayData->CharaStats[32].Losses, 1);
}

}  // namespace
