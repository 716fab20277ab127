// The eleven subtractive random streams of the game. Stream 10 is the main stream: every
// decision that replays and network peers must agree on draws from it, counted, in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int kRandStreamCount = 11;
constexpr int kMainRandStream = 10;
constexpr int32_t kRandModulus = 2147483647;  // 2^31 - 1
constexpr int32_t kRandSeedConstant = 161803398;

struct RandStream {
  int32_t index = 0;                 // 0 right after seeding, then 1..55
  std::array<int32_t, 56> table{};  // entry 0 is never read
};

struct RandomStreams {
  std::array<RandStream, kRandStreamCount> streams{};
  uint32_t draw_count = 0;  // draws taken through RandNext
  int32_t last_value = 0;   // the last value RandNext gave
};

extern RandomStreams g_RandomStreams;

// The streams' fields in order, for the battle state walk.
template <class V>
void VisitFields(V& v, RandStream& s) {
  v("index", s.index);
  v("table", s.table);
}
template <class V>
void VisitFields(V& v, RandomStreams& r) {
  v("streams", r.streams);
  v("draw_count", r.draw_count);
  v("last_value", r.last_value);
}
// The streams as the battle state holds them: all but stream 0, the stage's own. Only the
// background draws from it, and how much depends on the local stage-animation option, so
// it stays out of the state that replays and peers compare.
template <class V>
void VisitSimulationStreams(V& v, RandomStreams& r) {
  static constexpr const char* kNames[kRandStreamCount] = {
      nullptr,   "stream1", "stream2", "stream3", "stream4", "stream5",
      "stream6", "stream7", "stream8", "stream9", "stream10"};
  for (size_t i = 1; i < r.streams.size(); ++i) v.Record(kNames[i], r.streams[i]);
  v("draw_count", r.draw_count);
  v("last_value", r.last_value);
}

// One stream on its own, for code that steps a stream it holds.
void SeedRandStream(RandStream* stream, int32_t seed);
int32_t NextRandValue(RandStream* stream);

// Stream numbers are 0..10; any other number leaves every stream alone (and draws give 0).
void RandSeedStream(int stream, int32_t seed);
// Seeds stream 10 from the calendar time in seconds, then streams 0..9 from its first ten
// values; the draw counter ends at 10.
void RandInitAll();
void RandInitAllFromTime(int32_t seconds);

int32_t RandNext();  // stream 10, counted, 0..M-1
int32_t RandNextStream(int stream);  // not counted
double RandFloatStream(int stream);  // [0, 1), not counted
int32_t RandRange(int32_t n);        // below n, from stream 10, not counted

// Network versus: streams 0..10 are seeded with the shared seed word in turn, the word
// rising by one after each; stream 10 is seeded once more with the next word, and the draw
// counter is cleared. The caller's word ends 12 above where it started.
void RandSeedAllFromShared(uint32_t* shared_seed);
// Replays: the start of a recorded round draws eleven values from stream 10 (counted) and
// seeds stream i with value i; playback seeds from the stored values.
void RandDrawRoundSeeds(std::array<int32_t, kRandStreamCount>* seeds);
void RandSeedAll(const std::array<int32_t, kRandStreamCount>& seeds);

// A small counter that steps up to its limit while active (fades, the network overlay).
struct StepCounter {
  uint32_t active = 0;
  uint32_t limit = 0;
  uint32_t count = 0;
};
void CounterStep(StepCounter* counter);
bool CounterIsDone(const StepCounter& counter);
