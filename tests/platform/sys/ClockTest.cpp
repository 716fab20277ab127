/*
 * Checks that the system clock never runs backwards, and that a virtual clock put in with SetClock
 * answers the global time functions until it is removed with a null pointer.
 */
#include "platform/sys/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, SystemClockIsMonotonic) {
  plat::Clock& c = plat::SystemClock();
  int64_t a = c.PerfCounter();
  int64_t b = c.PerfCounter();
  EXPECT_LE(a, b);
  EXPECT_EQ(c.PerfFrequency(), 1'000'000'000);
}

TEST(Clock, VirtualClockReplacesTheCurrentOne) {
  plat::VirtualClock v(1000);
  plat::SetClock(&v);
  EXPECT_EQ(plat::QueryPerformanceCounter(), 0);
  // Sleeping moves the virtual clock forward by 25 ms.
  plat::Sleep(25);
  EXPECT_EQ(plat::QueryPerformanceCounter(), 25);
  EXPECT_EQ(plat::TimeGetTime(), 25u);
  v.SetAutoStep(3);
  // The step is added after each read: this one still gives 25, and the next gives 28.
  EXPECT_EQ(plat::QueryPerformanceCounter(), 25);
  EXPECT_EQ(plat::QueryPerformanceCounter(), 28);
  plat::SetClock(nullptr);
  EXPECT_EQ(plat::QueryPerformanceFrequency(), 1'000'000'000);
}

}  // namespace
