// Writes training mode's sample data into a folder: tvos-make-training-data OUT_DIR
#include <cstdio>

#include "fixtures/TrainingDataWriters.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvos-make-training-data OUT_DIR\n");
    return 2;
  }
  if (!fixture::WriteTrainingData(argv[1])) {
    std::fprintf(stderr, "tvos-make-training-data: %s cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
