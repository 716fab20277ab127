// The score table's defaults: the table a fresh play-data record starts with.
#include "scenes/ScoreRanking.h"

void InitScoreRanking(ScoreRankingTable* block) {
  *block = ScoreRankingTable{};
  block->tag = kScoreRankingTag;
  for (int i = 0; i < kScoreRankingPlaces; ++i) {
    ScoreRankingEntry& e = block->entries[i];
    e.score_lo = i == 0 ? 856000u : i == 1 ? 666600u : static_cast<uint32_t>(20 - i) * 15000u;
    e.name = {'K', 'R', 'V', '\0'};
    e.character = static_cast<uint32_t>(i);
    e.style = static_cast<uint32_t>(i % 3);
  }
}

int FindScoreRankPlace(bool, uint64_t) { return kScoreRankingPlaces; }
