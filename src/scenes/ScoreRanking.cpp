// The score table's defaults. Until the ranking screens arrive this only empties the block
// and leaves the tag unset, so that no empty table is ever saved as a valid one: game start
// keeps replacing the block until the real default table is written here.
#include "scenes/ScoreRanking.h"

void InitScoreRanking(ScoreRankingTable* block) { *block = ScoreRankingTable{}; }
