// The training displays' tables: the attribute codes of the guard bits and the input history.
#include <gtest/gtest.h>

#include "training/TrainingHud.h"

namespace {

// Checks the guard bits against their codes and labels, then pushes input frame by frame into the
// global TrainingInputLog. Equal input in a row lengthens the newest entry, and a change opens a
// new one at index 0. Because the log outlives a test, the fixture resets it before and after each
// one.
TEST(TrainingHud, GuardBitsGiveTheAttributeCodes) {
  struct Case {
    uint32_t bits;
    int32_t code;
    const char* short_label;
  };
  // Bit 0 is standing, bit 1 air and bit 2 crouching guard. The code is not simply bits + 1: 1
  // gives 3, while 2 gives 2.
  const Case cases[] = {
      {0, 1, "空× 立× 屈×"}, {2, 2, "空○ 立× 屈×"}, {1, 3, "空× 立○ 屈×"}, {4, 4, "空× 立× 屈○"},
      {3, 5, "空○ 立○ 屈×"}, {6, 6, "空○ 立× 屈○"}, {5, 7, "空× 立○ 屈○"}, {7, 8, "空○ 立○ 屈○"},
      {0xF8, 1, "空× 立× 屈×"},  // bits past the three guard bits count for nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuardBitsToAttributeCode(c.bits), c.code) << c.bits;
    EXPECT_STREQ(GetGuardAttributeShortLabel(c.code), c.short_label) << c.bits;
  }
  EXPECT_STREQ(GetGuardAttributeLabel(4), "空× 立× 屈○【下段】");
  EXPECT_STREQ(GetGuardAttributeShortLabel(-1), "直接ダメージ");
  EXPECT_STREQ(GetGuardAttributeLabel(-1), "空○ 立○ 屈○");
}

class InputHistory : public ::testing::Test {
 protected:
  void SetUp() override { ResetInputHistoryDisplay(); }
  void TearDown() override { ResetInputHistoryDisplay(); }
};

TEST_F(InputHistory, CountsHeldInputAndKeepsThirtyTwoNewestFirst) {
  for (int i = 0; i < 5; ++i) PushInputHistory(6, 1);
  ASSERT_EQ(TrainingInputLog.count, 1);
  EXPECT_EQ(TrainingInputLog.entries[0].frames, 5u);
  // The direction changes on every push, so 41 entries would be needed. The last push, i = 39,
  // gives direction 2 and buttons 39 % 4 = 3.
  for (uint32_t i = 0; i < 40; ++i) PushInputHistory(i % 2 ? 2 : 8, i % 4);
  EXPECT_EQ(TrainingInputLog.count, kTrainingInputLogSize);
  EXPECT_EQ(TrainingInputLog.entries[0].direction, 2u);
  EXPECT_EQ(TrainingInputLog.entries[0].buttons, 3u);
  EXPECT_EQ(TrainingInputLog.entries[0].frames, 1u);
}

TEST_F(InputHistory, StartsOverAfterMoreThanSixHundredNeutralFrames) {
  PushInputHistory(6, 0);
  for (uint32_t i = 0; i < kInputLogNeutralReset; ++i) PushInputHistory(0, 0);
  PushInputHistory(4, 0);
  EXPECT_EQ(TrainingInputLog.count, 3) << "600 neutral frames keep the history";
  // This push and the loop make 1 + 600 neutral frames; the next input then clears the log.
  PushInputHistory(0, 0);
  for (uint32_t i = 0; i < kInputLogNeutralReset; ++i) PushInputHistory(0, 0);
  PushInputHistory(2, 1);
  ASSERT_EQ(TrainingInputLog.count, 1) << "601 start it over";
  EXPECT_EQ(TrainingInputLog.entries[0].direction, 2u);
}

}  // namespace
