// Progress arithmetic of the copy.
#include "installer/CopyEngine.h"

#include <gtest/gtest.h>

namespace {

// A total of 0 counts as finished, 120 of 100 is held at 100, and one short of 2^62 still gives
// 99, where done times 100 would overflow 64 bits.
TEST(CopyEngine, PercentIsWholeAnd64BitAndNeverDividesByZero) {
  struct Case {
    uint64_t done, total;
    int32_t want;
  } cases[] = {
      {0, 0, 100},
      {0, 10, 0},
      {9, 10, 90},
      {99, 100, 99},
      {100, 100, 100},
      {120, 100, 100},
      {uint64_t{1} << 40, uint64_t{1} << 41, 50},
      {(uint64_t{1} << 62) - 1, uint64_t{1} << 62, 99},
  };
  for (const Case& c : cases) EXPECT_EQ(CopyPercent(c.done, c.total), c.want) << c.done << "/" << c.total;
}

}  // namespace
