// Writes the sample select-screen data into a folder: tvos-make-select-data OUT_DIR
#include <cstdio>

#include "fixtures/SampleSelectData.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvos-make-select-data OUT_DIR\n");
    return 2;
  }
  if (!fixture::WriteSampleSelectData(argv[1])) {
    std::fprintf(stderr, "tvos-make-select-data: %s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
