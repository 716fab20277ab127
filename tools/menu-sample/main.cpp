// Writes the menu screens' sample data into a folder: tvos-make-menu-data OUT_DIR
#include <cstdio>

#include "fixtures/MenuScreenWriters.h"
#include "fixtures/SampleBattleData.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvos-make-menu-data OUT_DIR\n");
    return 2;
  }
  std::vector<std::pair<int, std::string>> roster;
  for (int n : fixture::SampleGridCharaNumbers()) roster.emplace_back(n, fixture::SampleCharaName(n));
  if (!fixture::WriteMenuScreenData(argv[1], roster)) {
    std::fprintf(stderr, "tvos-make-menu-data: %s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
