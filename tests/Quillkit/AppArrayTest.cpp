/*
 * Runs the AppArray functions on fresh arrays and checks how capacity grows, what new slots hold
 * and which requests are refused. ScopedArray sets the mode and element size and frees the buffer
 * at the end; the tests then read count, capacity and data straight from the struct.
 * CapacitiesWhileAdding serves both adding functions, as they differ in growth factor.
 */
#include "Quillkit/AppUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Both fields must be set before the first call, because an element size of 0 is refused.
struct ScopedArray {
  AppArray a;
  ScopedArray(uint32_t mode, uint32_t size) { a.mode = mode; a.element_size = size; }
  ~ScopedArray() { FreeBuffer(a.data); }
};

// Notes each new capacity. The values are read back after the last growth, which shows that moving
// the buffer keeps earlier elements.
std::vector<uint32_t> CapacitiesWhileAdding(HRESULT (*add)(AppArray*, const void*), int n) {
  ScopedArray s(kAppArrayElementMode, 4);
  std::vector<uint32_t> caps;
  for (int i = 0; i < n; ++i) {
    uint32_t v = static_cast<uint32_t>(i);
    EXPECT_EQ(add(&s.a, &v), S_OK);
    if (caps.empty() || caps.back() != s.a.capacity) caps.push_back(s.a.capacity);
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) EXPECT_EQ(*ArrayAt<uint32_t>(s.a, i), i);
  return caps;
}

TEST(AppArray, GrowthSequences) {
  // Adding one element starts at 16, then takes the needed count times a factor, truncated: 17 x
  // 1.25 = 21 for ArrayAppend and 17 x 1.3 = 22 for ArrayPushBack. A need of 30 gives 38, as the
  // product falls just short of 39.
  EXPECT_EQ(CapacitiesWhileAdding(ArrayAppend, 36), (std::vector<uint32_t>{16, 21, 27, 35, 45}));
  EXPECT_EQ(CapacitiesWhileAdding(ArrayPushBack, 30), (std::vector<uint32_t>{16, 22, 29, 38}));
}

// The slot holds the address of x itself, not a copy of its value.
TEST(AppArray, PointerModeStoresPointersAndZeroesNewSlots) {
  ScopedArray s(kAppArrayPointerMode, sizeof(void*));
  int x = 5;
  ASSERT_EQ(ArrayAppend(&s.a, &x), S_OK);
  EXPECT_EQ(ArrayPtrAt<int>(s.a, 0), &x);
  for (uint32_t i = 1; i < s.a.capacity; ++i) EXPECT_EQ(ArrayPtrAt<int>(s.a, i), nullptr);
}

TEST(AppArray, SetCountOnEmptyPointerArrayGivesExactNullSlots) {
  ScopedArray s(kAppArrayPointerMode, sizeof(void*));
  ASSERT_EQ(ArraySetCount(&s.a, 3), S_OK);
  EXPECT_EQ(s.a.count, 3u);
  EXPECT_EQ(s.a.capacity, 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(ArrayPtrAt<int>(s.a, i), nullptr);
}

// 10 x 1.25 is cut to 12, without the floor of 16 that adding has. Asking for the present count
// fails as well.
TEST(AppArray, ResizeGrowsByAQuarterAndRefusesToShrink) {
  ScopedArray s(kAppArrayElementMode, 8);
  ASSERT_EQ(ArrayResize(&s.a, 10), S_OK);
  EXPECT_EQ(s.a.count, 10u);
  EXPECT_EQ(s.a.capacity, 12u);
  void* data = s.a.data;
  EXPECT_EQ(ArrayResize(&s.a, 10), E_FAIL);
  EXPECT_EQ(ArrayResize(&s.a, 4), E_FAIL);
  EXPECT_EQ(s.a.count, 10u);
  EXPECT_EQ(s.a.data, data);
}

TEST(AppArray, GrowToLeavesTheCount) {
  ScopedArray s(kAppArrayPointerMode, sizeof(void*));
  ASSERT_EQ(ArrayGrowTo(&s.a, 5, false), S_OK);
  EXPECT_EQ(s.a.count, 0u);
  EXPECT_EQ(s.a.capacity, 5u);
  ASSERT_EQ(ArrayGrowTo(&s.a, 6, true), S_OK);
  EXPECT_EQ(s.a.capacity, 7u) << "6 x 1.3 truncated";
}

TEST(AppArray, ReserveWithSmallFactorGrowsExactly) {
  ScopedArray s(kAppArrayElementMode, 2);
  uint32_t cap = 0;
  ASSERT_NE(ArrayReserve(&s.a, 9, 0.5f, &cap), nullptr);
  EXPECT_EQ(cap, 9u);
  // The new capacity comes back through cap; the test stores it and fills the count so that the
  // next call must grow.
  s.a.capacity = cap;
  uint32_t before = AppArrayReallocCount;
  s.a.count = 9;
  ASSERT_NE(ArrayReserve(&s.a, 0, 0.5f, &cap), nullptr);
  EXPECT_EQ(cap, 10u) << "0 more counts as 1";
  EXPECT_EQ(AppArrayReallocCount, before + 1);
}

TEST(AppArray, ZeroElementSizeRefusesEverything) {
  ScopedArray s(kAppArrayElementMode, 0);
  int v = 0;
  uint32_t cap = 99;
  EXPECT_EQ(ArrayAppend(&s.a, &v), E_FAIL);
  EXPECT_EQ(ArrayPushBack(&s.a, &v), E_FAIL);
  EXPECT_EQ(ArrayResize(&s.a, 4), E_FAIL);
  EXPECT_EQ(ArraySetCount(&s.a, 4), E_FAIL);
  EXPECT_EQ(ArrayGrowTo(&s.a, 4, true), E_FAIL);
  EXPECT_EQ(ArrayReserve(&s.a, 4, 0.0f, &cap), nullptr);
  EXPECT_EQ(s.a.data, nullptr);
}

// 2^20 elements of 2^20 bytes need 2^40 bytes, more than 32 bits can express.
TEST(AppArray, ImpossibleSizeFailsWithoutChange) {
  ScopedArray s(kAppArrayElementMode, 1u << 20);
  EXPECT_EQ(ArrayResize(&s.a, 1u << 20), E_FAIL);
  EXPECT_EQ(s.a.count, 0u);
  EXPECT_EQ(s.a.capacity, 0u);
}

}  // namespace
