// The play timers on virtual time and what they add to the play statistics.
#include <gtest/gtest.h>

#include "platform/sys/Clock.h"
#include "shell/SaveData.h"

namespace {

// Tests move a virtual clock and read two things: the timers themselves and the record to which
// their whole seconds are added.
class PlayTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock must be in place before the timers start, since their start times are taken from
    // it.
    plat::SetClock(&clock_);
    g_PlayTimers = {};
    record_ = PlayDataRecord{};
    ResetPlayData(&record_);
    g_PlayData = &record_;
    StartAllPlayTimers();
  }
  void TearDown() override {
    plat::SetClock(nullptr);
    g_PlayData = nullptr;
    g_PlayTimers = {};
  }
  // The clock has 1000 ticks a second, so 5.5 becomes 5500 ticks.
  void AdvanceSeconds(double s) { clock_.Advance(static_cast<int64_t>(s * 1000)); }
  PlayTimer& timer(PlayTimerId id) { return g_PlayTimers[id]; }

  plat::VirtualClock clock_{1000};  // millisecond ticks
  PlayDataRecord record_;
};

TEST_F(PlayTimers, OnlyTheTotalTimerRunsAfterGameInit) {
  AdvanceSeconds(2.999);
  EXPECT_EQ(PlayTimerSeconds(&timer(kTotalPlayTimer)), 2u) << "whole seconds, truncated";
  for (PlayTimerId id : {kModePlayTimer, kSide0PlayTimer, kSide1PlayTimer, kChallengerPlayTimer}) {
    EXPECT_EQ(timer(id).running, 0u);
    EXPECT_EQ(PlayTimerSeconds(&timer(id)), 0u) << "a stopped timer reads 0";
  }
  // The last millisecond completes the third second: 2999 ticks read as 2 and 3000 as 3.
  AdvanceSeconds(0.001);
  EXPECT_EQ(PlayTimerSeconds(&timer(kTotalPlayTimer)), 3u);
  PlayTimerReset(&timer(kTotalPlayTimer));
  EXPECT_EQ(PlayTimerSeconds(&timer(kTotalPlayTimer)), 0u);
}

TEST_F(PlayTimers, ModeStartTimesTheModeAndTheMaskedSides) {
  // The argument is a mask with one bit for each side. 2 has only bit 1 set, so side 1 runs and
  // side 0 does not.
  StartModePlayTimers(2);
  EXPECT_EQ(timer(kModePlayTimer).running, 1u);
  EXPECT_EQ(timer(kSide0PlayTimer).running, 0u);
  EXPECT_EQ(timer(kSide1PlayTimer).running, 1u);
  StartSidePlayTimer(0);
  EXPECT_EQ(timer(kChallengerPlayTimer).running, 1u);
  AdvanceSeconds(5.5);
  EXPECT_EQ(PlayTimerSeconds(&timer(kModePlayTimer)), 5u);
  EXPECT_EQ(PlayTimerSeconds(&timer(kChallengerPlayTimer)), 5u);
}

TEST_F(PlayTimers, AddModePlayTimeAddsSecondsAndStopsTheTimer) {
  StartModePlayTimers(1);
  AdvanceSeconds(61.9);
  AddModePlayTime();
  EXPECT_EQ(record_.ModePlaySeconds, 61u);
  EXPECT_EQ(record_.ModePlayCount, 0u) << "only the seconds";
  EXPECT_EQ(timer(kModePlayTimer).running, 0u);
  AdvanceSeconds(10);
  // The timer was stopped by the first call and reads 0, so the ten seconds since then add
  // nothing.
  AddModePlayTime();
  EXPECT_EQ(record_.ModePlaySeconds, 61u);
}

TEST_F(PlayTimers, StopCountsPeriodsOfAtLeastOneSecond) {
  StartModePlayTimers(1);
  StartSidePlayTimer(1);
  AdvanceSeconds(0.9);
  // A stop after less than a second changes neither the record nor the timers. The 0.9 s are kept
  // and count towards the next stop: 0.9 + 3.2 = 4.1, taken as one period of 4 seconds.
  StopPlayTimers();
  EXPECT_EQ(record_.ModePlayCount, 0u) << "under a second counts nothing";
  EXPECT_EQ(record_.ChallengerPlayCount, 0u);
  EXPECT_EQ(timer(kChallengerPlayTimer).running, 1u);

  AdvanceSeconds(3.2);  // 4.1 s since the start
  StopPlayTimers();
  EXPECT_EQ(record_.ModePlayCount, 1u);
  EXPECT_EQ(record_.ModePlaySeconds, 4u);
  EXPECT_EQ(record_.ChallengerPlayCount, 1u);
  EXPECT_EQ(record_.ChallengerPlaySeconds, 4u);
  EXPECT_EQ(timer(kModePlayTimer).running, 1u) << "the mode timer goes on from zero";
  EXPECT_EQ(timer(kChallengerPlayTimer).running, 0u) << "the challenger timer stops";

  // The mode timer began again at the last stop, so these 2 seconds make 4 + 2 = 6. The challenger
  // timer was stopped there and adds no second period.
  AdvanceSeconds(2);
  StopPlayTimers();
  EXPECT_EQ(record_.ModePlayCount, 2u);
  EXPECT_EQ(record_.ModePlaySeconds, 6u);
  EXPECT_EQ(record_.ChallengerPlayCount, 1u);
}

TEST_F(PlayTimers, CountersSaturate) {
  record_.ModePlayCount = 0xFFFFFFFF;
  // 15 below the largest value, so adding 20 would wrap round to 4. The sum must stay at the
  // largest value instead, and so must the counts, which would wrap to 0.
  record_.ModePlaySeconds = 0xFFFFFFF0;
  record_.ChallengerPlayCount = 0xFFFFFFFF;
  record_.ChallengerPlaySeconds = 0xFFFFFFFE;
  StartModePlayTimers(1);
  StartSidePlayTimer(0);
  AdvanceSeconds(20);
  StopPlayTimers();
  EXPECT_EQ(record_.ModePlayCount, 0xFFFFFFFFu);
  EXPECT_EQ(record_.ModePlaySeconds, 0xFFFFFFFFu);
  EXPECT_EQ(record_.ChallengerPlayCount, 0xFFFFFFFFu);
  EXPECT_EQ(record_.ChallengerPlaySeconds, 0xFFFFFFFFu);
  AdvanceSeconds(20);
  AddModePlayTime();
  EXPECT_EQ(record_.ModePlaySeconds, 0xFFFFFFFFu);
}

TEST_F(PlayTimers, WithoutPlayDataTheTimersStillRun) {
  // There is no record to add to, but stopping and adding must still handle the timers: the first
  // leaves the mode timer running, the second stops it.
  g_PlayData = nullptr;
  StartModePlayTimers(1);
  AdvanceSeconds(3);
  StopPlayTimers();
  EXPECT_EQ(timer(kModePlayTimer).running, 1u);
  AddModePlayTime();
  EXPECT_EQ(timer(kModePlayTimer).running, 0u);
}

}  // namespace
