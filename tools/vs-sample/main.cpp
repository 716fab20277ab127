// Writes the sample VS demo, map and staff roll data into a folder: tvos-make-vs-data OUT_DIR
#include <cstdio>

#include "fixtures/SampleVSData.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvos-make-vs-data OUT_DIR\n");
    return 2;
  }
  if (!fixture::WriteSampleVSData(argv[1])) {
    std::fprintf(stderr, "tvos-make-vs-data: %s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
