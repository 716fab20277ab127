// Writes the sample win-screen pictures and the story's window, band and ending pictures into
// a folder: tvos-make-win-data OUT_DIR
#include <cstdio>

#include "fixtures/SampleSetWinStory.h"
#include "fixtures/SampleWinData.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvos-make-win-data OUT_DIR\n");
    return 2;
  }
  if (!fixture::WriteSampleWinData(argv[1]) || !fixture::WriteSampleSetStoryPictures(argv[1])) {
    std::fprintf(stderr, "tvos-make-win-data: %s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
