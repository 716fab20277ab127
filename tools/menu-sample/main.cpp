// Writes the menu screens' sample data into a folder: tvos-make-menu-data OUT_DIR. The
// shipped fighters bring their own command lists (tools/battle-sample) and their name
// plates (tools/screens-sample), so no roster is passed here.
#include <cstdio>

#include "fixtures/MenuScreenWriters.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvos-make-menu-data OUT_DIR\n");
    return 2;
  }
  if (!fixture::WriteMenuScreenData(argv[1], {})) {
    std::fprintf(stderr, "tvos-make-menu-data: %s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
