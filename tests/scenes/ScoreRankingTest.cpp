// The score table: its defaults, the place of a new score and the insertion.
#include "scenes/ScoreRanking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/ByteWriter.h"
#include "shell/SaveData.h"

namespace {

// The default block as it stands in the play-data file, written field by field.
std::string DefaultBlockBytes() {
  fixture::ByteWriter w;
  // Two header words, 8 bytes, precede ten entries of eight 4-byte fields: 8 + 10 * 32 = 328
  // bytes.
  w.U32(0xFFF00002).U32(0);
  const uint32_t scores[kScoreRankingPlaces] = {856000, 666600, 270000, 255000, 240000,
                                                225000, 210000, 195000, 180000, 165000};
  // The explicit length 4 keeps the name's terminating zero. The place index also serves as the
  // character, and its remainder by 3 as the style, so place 8 holds 8 and 2.
  for (uint32_t i = 0; i < kScoreRankingPlaces; ++i)
    w.U32(scores[i]).U32(0).Bytes("KRV\0", 4).U32(0).U32(i).U32(i % 3).U32(0).U32(0);
  return w.Str();
}

ScoreRankingEntry Entry(int64_t score, uint32_t character) {
  ScoreRankingEntry e;
  e.score_lo = static_cast<uint32_t>(score);
  // Going through unsigned keeps the sign bits in the high word: -5 is stored as low 0xFFFFFFFB
  // and high 0xFFFFFFFF.
  e.score_hi = static_cast<uint32_t>(static_cast<uint64_t>(score) >> 32);
  e.name = {'N', 'E', 'W', '\0'};
  e.character = character;
  return e;
}

class ScoreRankingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScoreRanking(&record_.Ranking);
    // The ranking functions take no table argument and reach this record through the global, which
    // TearDown clears before the record is destroyed.
    g_PlayData = &record_;
  }
  void TearDown() override { g_PlayData = nullptr; }
  // The scores of the ten places after the case's insertions.
  std::vector<int64_t> Scores() const {
    std::vector<int64_t> s;
    for (const ScoreRankingEntry& e : record_.Ranking.entries) s.push_back(ScoreOf(e));
    return s;
  }
  PlayDataRecord record_{};
};

}  // namespace

TEST(ScoreRanking, DefaultBlockMatchesTheFileImageByteForByte) {
  PlayDataRecord r{};
  // Every field starts with a non-default value, so one that the initialiser leaves alone shows up
  // as a byte difference.
  r.Ranking.reserved = 0x5A5A5A5A;
  for (ScoreRankingEntry& e : r.Ranking.entries) e = {7, 7, {'Z', 'Z', 'Z', 'Z'}, 7, 7, 7, 7, 7};
  InitScoreRanking(&r.Ranking);
  uint8_t bytes[kPlayDataFileSize];
  PlayDataToBytes(r, bytes);
  const std::string expected = DefaultBlockBytes();
  ASSERT_EQ(expected.size(), 328u);
  // The ranking block starts at byte 664 of the file image. Building the string with an explicit
  // length makes the comparison cover zero bytes too.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 664, 328), expected);
}

TEST_F(ScoreRankingTest, PlaceAndInsertionOfANewScore) {
  struct Case {
    const char* name;
    std::vector<int64_t> table;  // empty: the default table
    bool disabled;
    int64_t score;
    // Places count from 0, and 10 means the score did not make the table.
    int place;                  // FindScoreRankPlace and InsertScoreRankEntry
    std::vector<int64_t> after;  // empty: unchanged
  };
  const std::vector<int64_t> d = {856000, 666600, 270000, 255000, 240000, 225000, 210000, 195000, 180000, 165000};
  const std::vector<int64_t> t = {100, 90, 80, 70, 60, 50, 40, 30, 20, 10};
  // A tie goes below the equal score: 70 matches index 3 and lands at 4, while a tie with the last
  // entry is left out. The last three cases need both words compared, with the high one signed: 1
  // << 33 has a low word of 0 yet ranks first, and -(1 << 40) also has a low word of 0 yet loses
  // to 0.
  const Case cases[] = {
      {"tie at place 3 goes below", t, false, 70, 4, {100, 90, 80, 70, 70, 60, 50, 40, 30, 20}},
      {"tie with the tenth", t, false, 10, 10, {}},
      {"below the tenth", t, false, 9, 10, {}},
      {"top score shifts all", t, false, 101, 0, {101, 100, 90, 80, 70, 60, 50, 40, 30, 20}},
      {"mode 0x30 never ranks", t, true, 1000000, 10, {}},
      {"default table 195001", {}, false, 195001, 7,
       {856000, 666600, 270000, 255000, 240000, 225000, 210000, 195001, 195000, 180000}},
      {"default table 165000", {}, false, 165000, 10, {}},
      {"negative high word ranks below 0", {100, 90, 80, 70, 60, 50, 40, 30, 20, 0}, false, -5, 10, {}},
      {"a stored negative score is beaten by 0", {100, 90, 80, 70, 60, 50, 40, 30, 20, -(int64_t{1} << 40)}, false,
       0, 9, {100, 90, 80, 70, 60, 50, 40, 30, 20, 0}},
      {"above 32 bits", t, false, int64_t{1} << 33, 0, {int64_t{1} << 33, 100, 90, 80, 70, 60, 50, 40, 30, 20}},
  };
  for (const Case& c : cases) {
    // Starting again from the defaults keeps one case's insertion out of the next; a case with its
    // own table then overwrites all ten entries.
    InitScoreRanking(&record_.Ranking);
    for (size_t i = 0; i < c.table.size(); ++i) {
      const ScoreRankingEntry e = Entry(c.table[i], static_cast<uint32_t>(i));
      record_.Ranking.entries[i] = e;
    }
    const std::vector<int64_t> before = Scores();
    // The lookup runs before the insertion so that both see the same table and must give the same
    // place.
    EXPECT_EQ(FindScoreRankPlace(c.disabled, static_cast<uint64_t>(c.score)), c.place) << c.name;
    EXPECT_EQ(InsertScoreRankEntry(c.disabled, Entry(c.score, 77)), c.place) << c.name;
    EXPECT_EQ(Scores(), c.after.empty() ? before : c.after) << c.name;
    // Place 10 would index past the last entry. Character 77 occurs nowhere else in the table, so
    // it identifies the inserted entry.
    if (c.place < kScoreRankingPlaces) {
      const ScoreRankingEntry& e = record_.Ranking.entries[static_cast<size_t>(c.place)];
      EXPECT_EQ(e.character, 77u) << c.name;
      EXPECT_EQ(std::string(e.name.data()), "NEW") << c.name;
    }
  }
}

TEST_F(ScoreRankingTest, InsertionMovesWholeEntriesDown) {
  // 260000 falls between 270000 and 255000, so it takes index 3. The default entry with character
  // 3 moves to index 4, the one with character 8 and style 2 moves to index 9, and the old last
  // entry drops out.
  InsertScoreRankEntry(false, Entry(260000, 40));
  EXPECT_EQ(record_.Ranking.entries[3].character, 40u);
  EXPECT_EQ(record_.Ranking.entries[4].character, 3u);
  EXPECT_EQ(record_.Ranking.entries[9].character, 8u);
  EXPECT_EQ(record_.Ranking.entries[9].style, 2u);
  EXPECT_EQ(record_.Ranking.tag, kScoreRankingTag);
}

TEST(ScoreRanking, WithoutPlayDataNothingRanks) {
  // With no record to read, even a score above all the defaults gets an off-table place.
  g_PlayData = nullptr;
  EXPECT_EQ(FindScoreRankPlace(false, 999999999), kScoreRankingPlaces);
  EXPECT_GE(InsertScoreRankEntry(false, Entry(999999999, 1)), kScoreRankingPlaces);
}
