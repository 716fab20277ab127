// Writes the sample set's system sounds and music into a folder: tvos-make-sound-data OUT_DIR
#include <cstdio>

#include "fixtures/SampleBattleData.h"
#include "fixtures/SampleSounds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvos-make-sound-data OUT_DIR\n");
    return 2;
  }
  if (!fixture::WriteBattleFiles(argv[1], fixture::SampleSystemSoundFiles())) {
    std::fprintf(stderr, "tvos-make-sound-data: %s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
