// The default score table that a fresh play-data record starts with.
#include "scenes/ScoreRanking.h"

#include <gtest/gtest.h>

#include <string>

TEST(ScoreRanking, DefaultTableIsTaggedAndFilledFromTheTop) {
  ScoreRankingTable t;
  t.reserved = 7;
  t.entries[4].colour = 9;
  t.entries[9].reserved1 = 3;
  InitScoreRanking(&t);
  EXPECT_EQ(t.tag, 0xFFF00002u);
  EXPECT_EQ(t.reserved, 0u);
  const uint32_t scores[kScoreRankingPlaces] = {856000, 666600, 270000, 255000, 240000,
                                                225000, 210000, 195000, 180000, 165000};
  for (int i = 0; i < kScoreRankingPlaces; ++i) {
    const ScoreRankingEntry& e = t.entries[i];
    EXPECT_EQ(e.score_lo, scores[i]) << i;
    EXPECT_EQ(e.score_hi, 0u) << i;
    EXPECT_EQ(std::string(e.name.data(), 4), std::string("KRV\0", 4)) << i;
    EXPECT_EQ(e.character, static_cast<uint32_t>(i)) << i;
    EXPECT_EQ(e.style, static_cast<uint32_t>(i % 3)) << i;
    EXPECT_EQ(e.colour, 0u) << i;
    EXPECT_EQ(e.reserved0 | e.reserved1, 0u) << i;
  }
}
