// The random streams against sequences worked out by hand from the generator's definition.
#include "shell/RandomStreams.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Uses a stream of its own, so later tests can ask for a reference sequence without touching the
// global streams.
std::vector<int32_t> FirstValues(int32_t seed, int n) {
  RandStream s;
  SeedRandStream(&s, seed);
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(NextRandValue(&s));
  return v;
}

// Counter, last value and all streams are one global, put back to its initial state before and
// after each test.
class OnFreshStreams : public ::testing::Test {
 protected:
  void SetUp() override { g_RandomStreams = RandomStreams{}; }
  void TearDown() override { g_RandomStreams = RandomStreams{}; }
};

// 12345 and -12345 give the same values, so the sign of a seed does not count. INT_MIN has no
// positive counterpart in 32 bits and therefore has a case of its own.
TEST(RandStream, GoldenSequences) {
  struct Case {
    int32_t seed;
    std::vector<int32_t> values;
  } cases[] = {
      {0, {1559595546, 1755192844, 1649316166, 1198642031, 442452829, 1200195957}},
      {1, {534011718, 237820880, 1002897798, 1657007234, 1412011072, 929393559}},
      {12345, {143337951, 150666398, 1663795458, 1097663221, 1712597933, 1776631026}},
      {-12345, {143337951, 150666398, 1663795458, 1097663221, 1712597933, 1776631026}},
      {161803398, {1639093931, 386245568, 1693263304, 12808401, 104424774, 397011214}},
      // Above the seed constant the first table word is negative and the warm-up
      // subtractions wrap around 32 bits; no correction is made for it.
      {161803399, {613510103, 1016357251, 1046844936, 471173604, 1073983017, 126208816}},
      {200000000, {1211330785, 720131416, 1854436260, 1450088889, 341714073, 1922856990}},
      {INT_MAX, {1559595546, 1755192844, 1649316172, 1198642031, 442452829, 1200195955}},
      {INT_MIN, {534011718, 237820880, 1002897804, 1657007234, 1412011072, 929393557}},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstValues(c.seed, 6), c.values) << "seed " << c.seed;
}

TEST(RandStream, IndexWrapsFrom55ToOne) {
  std::vector<int32_t> v = FirstValues(0, 1000);
  EXPECT_EQ(v[99], 147143111);
  EXPECT_EQ(v[999], 1297201354);
  RandStream s;
  SeedRandStream(&s, 0);
  // 0 occurs only between seeding and the first draw. The 55th draw leaves the index at 55 and the
  // next one goes to 1.
  EXPECT_EQ(s.index, 0);
  for (int i = 0; i < 55; ++i) NextRandValue(&s);
  EXPECT_EQ(s.index, 55);
  NextRandValue(&s);
  EXPECT_EQ(s.index, 1);
}

TEST_F(OnFreshStreams, MainStreamCountsOnlyRandNext) {
  RandSeedStream(kMainRandStream, 0);
  g_RandomStreams.draw_count = 5;
  // All draws in this test take from one sequence, the one for seed 0. Counted or not, each moves
  // it on by one, which is why the second RandNext returns the fifth value.
  EXPECT_EQ(RandNext(), 1559595546);
  EXPECT_EQ(g_RandomStreams.draw_count, 6u);
  EXPECT_EQ(g_RandomStreams.last_value, 1559595546);
  // The uncounted draws step the same stream but leave the counter and last value alone.
  EXPECT_EQ(RandNextStream(kMainRandStream), 1755192844);
  // The third value, 1649316166, scaled down by about 2^31.
  EXPECT_DOUBLE_EQ(RandFloatStream(kMainRandStream), 0.7680226893588996);
  EXPECT_EQ(RandRange(1000000), 558161);  // 1198642031 / 2^31 of a million
  EXPECT_EQ(g_RandomStreams.draw_count, 6u);
  EXPECT_EQ(g_RandomStreams.last_value, 1559595546);
  EXPECT_EQ(RandNext(), 442452829);
  EXPECT_EQ(g_RandomStreams.draw_count, 7u);
}

TEST_F(OnFreshStreams, OtherStreamsAreIndependent) {
  RandSeedStream(1, 0);
  RandSeedStream(kMainRandStream, 1);
  // The draws of the two streams are interleaved, yet each gives its own sequence without a gap:
  // the second draw here is the second value for seed 0.
  EXPECT_EQ(RandNextStream(1), 1559595546);
  EXPECT_EQ(RandNext(), 534011718);
  EXPECT_EQ(RandNextStream(1), 1755192844);
  // Only RandNext counts; the two draws from stream 1 do not.
  EXPECT_EQ(g_RandomStreams.draw_count, 1u);
  // A stream number outside 0..10 touches nothing.
  RandomStreams before = g_RandomStreams;
  RandSeedStream(11, 5);
  RandSeedStream(-1, 5);
  EXPECT_EQ(RandNextStream(11), 0);
  EXPECT_EQ(g_RandomStreams.streams[1].index, before.streams[1].index);
  EXPECT_EQ(g_RandomStreams.streams[1].table, before.streams[1].table);
}

TEST_F(OnFreshStreams, FloatStaysBelowOneAndRangeTruncates) {
  RandSeedStream(kMainRandStream, 0);
  // The range is multiplied by the fraction and cut off: 1559595546 is about 0.726 of 2^31, so a
  // range of 10 gives 7.
  const int32_t range_golden[] = {7, 8, 7, 5, 2, 5, 9, 4};
  for (int32_t g : range_golden) EXPECT_EQ(RandRange(10), g);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(RandRange(1), 0);
  EXPECT_EQ(g_RandomStreams.draw_count, 0u);
  // The largest value a stream can give still maps below 1.0.
  RandStream& s = g_RandomStreams.streams[3];
  // A draw moves the index to 1 and subtracts word 22 from word 1. These two words make the result
  // kRandModulus - 1, the largest there is.
  s.index = 0;
  s.table[1] = kRandModulus - 1;
  s.table[22] = 0;
  double top = RandFloatStream(3);
  EXPECT_LT(top, 1.0);
  EXPECT_DOUBLE_EQ(top, 0.9999999994877726);
}

TEST_F(OnFreshStreams, InitAllSeedsFromTheClockWordAndCountsTen) {
  RandInitAllFromTime(1700000000);
  // These are ten counted draws of the main stream, one as the seed of each of streams 0 to 9.
  // That is why the count is 10 and the last value equals the tenth seed.
  const int32_t seeds[10] = {1820570548, 1547105294, 1245353318, 1188456677, 1733657050,
                             1974105620, 1731678566, 488639957,  1463420132, 570165545};
  EXPECT_EQ(g_RandomStreams.draw_count, 10u);
  EXPECT_EQ(g_RandomStreams.last_value, 570165545);
  for (int i = 0; i < 10; ++i) {
    RandStream expect;
    SeedRandStream(&expect, seeds[i]);
    EXPECT_EQ(g_RandomStreams.streams[i].table, expect.table) << "stream " << i;
  }
  EXPECT_EQ(RandNextStream(3), 1305973118);
  // The main stream is not seeded again by its own draws; it goes on from the tenth as draw 11.
  EXPECT_EQ(RandNext(), 1701705614);
  EXPECT_EQ(g_RandomStreams.draw_count, 11u);

  RandInitAll();  // from the real clock: only the counter is predictable
  EXPECT_EQ(g_RandomStreams.draw_count, 10u);
}

TEST_F(OnFreshStreams, NetworkReseedFromSharedWord) {
  g_RandomStreams.draw_count = 77;
  uint32_t word = 1000;
  RandSeedAllFromShared(&word);
  // Each number taken moves the word on by one. Eleven streams take twelve numbers, 1000 to 1011:
  // streams 0 to 9 get 1000 to 1009, and the main stream is left with the last.
  EXPECT_EQ(word, 1012u);
  EXPECT_EQ(g_RandomStreams.draw_count, 0u);
  EXPECT_EQ(RandNextStream(0), 325467165);  // seeded with 1000
  EXPECT_EQ(FirstValues(1009, 1)[0], RandNextStream(9));
  EXPECT_EQ(RandNext(), 1928946939);  // stream 10 ends on 1011, not 1010
  EXPECT_EQ(FirstValues(1011, 1)[0], 1928946939);
}

// Two machines that drew differently before the link hold the same streams after it.
TEST_F(OnFreshStreams, NetworkReseedLeavesNothingOfEarlierDraws) {
  std::array<RandomStreams, 2> after;
  for (int machine = 0; machine < 2; ++machine) {
    // The machines differ in seed, 5 and 6, and in the number of draws, one and two. So counter,
    // last value and streams would all differ if the reseed left any of them alone.
    RandSeedStream(kMainRandStream, 5 + machine);
    for (int i = 0; i <= machine; ++i) RandNext();
    uint32_t word = 1000;
    RandSeedAllFromShared(&word);
    after[static_cast<size_t>(machine)] = g_RandomStreams;
  }
  EXPECT_EQ(after[0].draw_count, after[1].draw_count);
  EXPECT_EQ(after[0].last_value, after[1].last_value);
  for (size_t k = 0; k < after[0].streams.size(); ++k) {
    EXPECT_EQ(after[0].streams[k].index, after[1].streams[k].index) << k;
    EXPECT_EQ(after[0].streams[k].table, after[1].streams[k].table) << k;
  }
}

TEST_F(OnFreshStreams, ReplayRoundSeedsAreCountedDrawsOfTheMainStream) {
  RandSeedStream(kMainRandStream, 0);
  g_RandomStreams.draw_count = 3;
  std::array<int32_t, kRandStreamCount> seeds{};
  RandDrawRoundSeeds(&seeds);
  // The seeds equal eleven draws in a row for seed 0, so all of them are drawn before the main
  // stream is itself seeded again. The count goes from 3 to 14.
  std::vector<int32_t> expect = FirstValues(0, 11);
  EXPECT_EQ(std::vector<int32_t>(seeds.begin(), seeds.end()), expect);
  EXPECT_EQ(g_RandomStreams.draw_count, 14u);
  EXPECT_EQ(g_RandomStreams.last_value, expect[10]);
  RandomStreams recorded = g_RandomStreams;

  // Playback from the stored values reaches the same streams.
  g_RandomStreams = RandomStreams{};
  // Seeding from stored values needs no draws, so a replay depends on these eleven numbers and not
  // on what the main stream did before.
  RandSeedAll(seeds);
  for (int i = 0; i < kRandStreamCount; ++i) {
    EXPECT_EQ(g_RandomStreams.streams[i].table, recorded.streams[i].table) << i;
    EXPECT_EQ(g_RandomStreams.streams[i].index, 0);
  }
}

TEST(StepCounter, StepsToItsLimitWhileActive) {
  StepCounter c{0, 3, 0};
  // The counter is not active yet, so the step must leave it at 0.
  CounterStep(&c);
  EXPECT_EQ(c.count, 0u);
  EXPECT_FALSE(CounterIsDone(c));
  c.active = 1;
  // Five steps against a limit of 3: the count stops at the limit and does not run past it.
  for (int i = 0; i < 5; ++i) CounterStep(&c);
  EXPECT_EQ(c.count, 3u);
  EXPECT_TRUE(CounterIsDone(c));
  // Being done needs both the limit reached and the counter active, so switching it off takes the
  // answer back although the count is still 3.
  c.active = 0;
  EXPECT_FALSE(CounterIsDone(c));
}

}  // namespace
