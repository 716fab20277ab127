// The top-ten arcade score table, kept as a 328-byte block inside the play statistics.
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t kScoreRankingTag = 0xFFF00002;
constexpr int kScoreRankingPlaces = 10;

// 32 bytes on disk, in this order.
struct ScoreRankingEntry {
  uint32_t score_lo = 0;
  uint32_t score_hi = 0;  // compared as signed
  std::array<char, 4> name{};
  uint32_t reserved0 = 0;
  uint32_t character = 0;
  uint32_t style = 0;
  uint32_t colour = 0;
  uint32_t reserved1 = 0;
};

// 328 bytes on disk: tag, a reserved word, ten places from the best down.
struct ScoreRankingTable {
  uint32_t tag = 0;
  uint32_t reserved = 0;
  std::array<ScoreRankingEntry, kScoreRankingPlaces> entries{};
};

// Fills the block with the default table.
void InitScoreRanking(ScoreRankingTable* block);

// The entry's score: the high word is signed, so a damaged or huge value ranks below 0.
int64_t ScoreOf(const ScoreRankingEntry& e);

// The place (0..9) that `score` (read as signed) would take in the play data's table, or
// kScoreRankingPlaces for none: an equal score goes below the one already there. `disabled`
// ranks nothing, and without play data nothing ranks. Nothing here saves the play data.
int FindScoreRankPlace(bool disabled, uint64_t score);
// Puts the entry at its place, moving the lower places down and dropping the tenth; the
// place, or kScoreRankingPlaces or more when the entry does not rank and nothing changed.
int InsertScoreRankEntry(bool disabled, const ScoreRankingEntry& entry);
