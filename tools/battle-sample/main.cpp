// Writes the sample battle data into a folder: tvos-make-battle-data OUT_DIR
#include <cstdio>

#include "fixtures/SampleSet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvos-make-battle-data OUT_DIR\n");
    return 2;
  }
  if (!fixture::WriteSampleSetBattleData(argv[1])) {
    std::fprintf(stderr, "tvos-make-battle-data: %s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
