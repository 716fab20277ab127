// Writes the shipped set's pictures of the select, VS, map, win, story and command list
// screens and the select figures into a folder, over the test cards there:
// tvos-make-screens OUT_DIR
#include <cstdio>

#include "fixtures/SampleSetMenus.h"
#include "fixtures/SampleSetScreens.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvos-make-screens OUT_DIR\n");
    return 2;
  }
  if (!fixture::WriteSampleSetScreens(argv[1]) || !fixture::WriteSampleSetMenus(argv[1])) {
    std::fprintf(stderr, "tvos-make-screens: %s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
