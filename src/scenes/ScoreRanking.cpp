// The score table: its defaults, the place of a new score and the insertion.
#include "scenes/ScoreRanking.h"

#include "shell/SaveData.h"

// Keeps a score table sorted from best to worst: the defaults are written in falling order, the
// search takes the first lower score, and insertion shifts the rest down from there.
void InitScoreRanking(ScoreRankingTable* block) {
  *block = ScoreRankingTable{};
  block->tag = kScoreRankingTag;
  for (int i = 0; i < kScoreRankingPlaces; ++i) {
    ScoreRankingEntry& e = block->entries[i];
    // Places 2 to 9 fall from 18 * 15000 = 270000 to 11 * 15000 = 165000, keeping the falling
    // order the search relies on.
    e.score_lo = i == 0 ? 856000u : i == 1 ? 666600u : static_cast<uint32_t>(20 - i) * 15000u;
    e.name = {'K', 'R', 'V', '\0'};
    e.character = static_cast<uint32_t>(i);
    e.style = static_cast<uint32_t>(i % 3);
  }
}

int64_t ScoreOf(const ScoreRankingEntry& e) {
  return static_cast<int64_t>((uint64_t{e.score_hi} << 32) | e.score_lo);
}

int FindScoreRankPlace(bool disabled, uint64_t score) {
  if (disabled || !g_PlayData) return kScoreRankingPlaces;
  const int64_t s = static_cast<int64_t>(score);
  const auto& entries = g_PlayData->Ranking.entries;
  for (int i = 0; i < kScoreRankingPlaces; ++i)
    if (ScoreOf(entries[static_cast<size_t>(i)]) < s) return i;
  return kScoreRankingPlaces;
}

int InsertScoreRankEntry(bool disabled, const ScoreRankingEntry& entry) {
  const int place = FindScoreRankPlace(disabled, static_cast<uint64_t>(ScoreOf(entry)));
  // Null play data also returns here, since the search then gives kScoreRankingPlaces.
  if (place >= kScoreRankingPlaces || disabled) return place;
  auto& entries = g_PlayData->Ranking.entries;
  // Runs from the bottom up so each entry is copied before it is overwritten.
  for (int i = kScoreRankingPlaces - 1; i > place; --i) entries[static_cast<size_t>(i)] = entries[static_cast<size_t>(i - 1)];
  entries[static_cast<size_t>(place)] = entry;
  return place;
}
