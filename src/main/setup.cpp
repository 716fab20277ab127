// Entry of the installer program.
#include <cstdio>

int main(int, char**) {
  std::fprintf(stderr, "setup: the installer is not built yet\n");
  return 1;
}
