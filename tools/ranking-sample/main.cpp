// Writes the sample ranking pictures and the name-entry sheet into a folder:
// tvos-make-ranking-data OUT_DIR
#include <cstdio>

#include "fixtures/RankingWriters.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvos-make-ranking-data OUT_DIR\n");
    return 2;
  }
  if (!fixture::WriteRankingPictures(argv[1]) || !fixture::WriteNameEntrySheet(argv[1])) {
    std::fprintf(stderr, "tvos-make-ranking-data: %s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
