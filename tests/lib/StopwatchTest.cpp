/*
 * Checks the conversion of frame counts to time and the timers built on the tick counter. The
 * timer tests run on a virtual clock that moves only when a test moves it, so they can expect
 * exact values. The fixture installs that clock and empties the shared g_Qpc before and after each
 * test; a test that needs ticks_per_ms has to call InitQpcTicksPerMs first.
 */
#include "lib/Stopwatch.h"

#include <gtest/gtest.h>

#include "platform/sys/Clock.h"

namespace {

class OnVirtualTime : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock_);
    g_Qpc = QpcState{};
  }
  void TearDown() override {
    plat::SetClock(nullptr);
    g_Qpc = QpcState{};
  }
  plat::VirtualClock clock_{1'000'000};  // 1 MHz: 1000 ticks per millisecond
};

TEST(FramesToTime, Table) {
  // h counts hundredths of a second and is cut, not rounded: 59 frames are 98.3 and give 98. From
  // 100 minutes on, the result stays at 99:59.99.
  struct Case {
    uint32_t frames;
    int m, s, h;
  } cases[] = {
      {3, 0, 0, 4}, {59, 0, 0, 98}, {60, 0, 1, 0}, {3600 * 60, 60, 0, 0},
      {3600 * 100, 99, 59, 99}, {3600 + 61, 1, 1, 1},
  };
  for (const Case& c : cases) {
    int m = -1, s = -1, h = -1;
    FramesToTime(c.frames, &m, &s, &h);
    EXPECT_EQ(m, c.m) << c.frames;
    EXPECT_EQ(s, c.s) << c.frames;
    EXPECT_EQ(h, c.h) << c.frames;
  }
  int s = 0, h = 0;
  // With no place for the minutes they stay in the seconds: 7320 frames / 60 = 122.
  FramesToTime(3600 * 2 + 120, nullptr, &s, &h);
  EXPECT_EQ(s, 122);
}

TEST_F(OnVirtualTime, QpcTicksSinceHandlesEqualAndWrappedStarts) {
  ASSERT_TRUE(InitQpcTicksPerMs());
  EXPECT_EQ(g_Qpc.ticks_per_ms, 1000);
  clock_.Set(5000);
  EXPECT_EQ(GetQpcTicksSince(5000), 0);
  EXPECT_EQ(GetQpcTicksSince(1000), 4000);
  EXPECT_EQ(GetQpcHundredthMsSince(1000), 400);
  // A start after the current count is taken as a wrap: 5000 - 6000 = -1000, and adding INT64_MAX
  // + 1 gives INT64_MAX - 999.
  EXPECT_EQ(GetQpcTicksSince(6000), INT64_MAX - 999) << "wrapped counter";
}

TEST_F(OnVirtualTime, TickTimerKinds) {
  TickTimer t;
  EXPECT_FALSE(StartStopwatch(&t)) << "nothing initialised";
  // The kind names the time source: 0 the performance counter, 1 the millisecond timer, 2 none.
  // The counter is preferred once it is initialised.
  EXPECT_EQ(t.kind, 2u);
  EXPECT_EQ(GetElapsedMs(&t), 0u);
  RaiseMsTimerResolution();
  clock_.AdvanceMs(100);
  ASSERT_TRUE(StartStopwatch(&t));
  EXPECT_EQ(t.kind, 1u);
  clock_.AdvanceMs(7);
  EXPECT_EQ(GetElapsedMs(&t), 7u);
  InitQpcTicksPerMs();
  ASSERT_TRUE(StartStopwatchBackdated(&t));
  EXPECT_EQ(t.kind, 0u);
  // No time has passed since the start, so the 33 ms are the backdating alone.
  EXPECT_EQ(GetElapsedMs(&t), 33u);
}

TEST_F(OnVirtualTime, WaitCounterTicksOncePerPeriodWithoutCatchingUp) {
  CWaitPerformanceCounter w;
  ASSERT_FALSE(w.Init(0, 60, 1));
  ASSERT_TRUE(w.Init(1, 60, 1));
  EXPECT_EQ(w.period(), 1'000'000 / 60);
  EXPECT_FALSE(w.Elapsed());
  clock_.Advance(w.period());
  EXPECT_TRUE(w.Elapsed());
  EXPECT_FALSE(w.Elapsed());
  // Three periods give one tick, and the next period counts from that call: one tick short of a
  // full period is still too early.
  clock_.Advance(w.period() * 3);
  EXPECT_TRUE(w.Elapsed());
  EXPECT_FALSE(w.Elapsed()) << "lost periods are not caught up";
  clock_.Advance(w.period() - 1);
  EXPECT_FALSE(w.Elapsed());
  clock_.Advance(1);
  EXPECT_TRUE(w.Elapsed());
  w.Expire();
  EXPECT_TRUE(w.Elapsed());
}

TEST_F(OnVirtualTime, WaitCounterAtMarkCatchesUpOnePeriodPerCall) {
  CWaitPerformanceCounter w;
  ASSERT_TRUE(w.Init(1, 100, 1));
  clock_.Advance(w.period() * 3);
  // ElapsedAtMark compares with the time stored here and moves on by one period per call, so three
  // elapsed periods give three ticks.
  w.Mark();
  EXPECT_TRUE(w.ElapsedAtMark());
  EXPECT_TRUE(w.ElapsedAtMark());
  EXPECT_TRUE(w.ElapsedAtMark());
  EXPECT_FALSE(w.ElapsedAtMark());
}

TEST_F(OnVirtualTime, StopwatchMeasuresFrameTime) {
  Stopwatch sw;
  FrameTimerStart(&sw);
  clock_.AdvanceMs(16);
  StopFrameTimer(&sw);
  EXPECT_FLOAT_EQ(sw.elapsed, 0.016f);
}

}  // namespace
