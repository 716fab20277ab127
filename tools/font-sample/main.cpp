// Writes the sample fonts of the game into a folder: tvos-make-fonts OUT_DIR
#include <cstdio>

#include "fixtures/SampleFonts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvos-make-fonts OUT_DIR\n");
    return 2;
  }
  if (!fixture::WriteSampleFonts(argv[1], true)) {
    std::fprintf(stderr, "tvos-make-fonts: no Japanese font is installed, or %s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
