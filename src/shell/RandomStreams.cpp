// The subtractive generator, bit for bit: all arithmetic is signed 32-bit with wrap-around,
// done on unsigned words so that a seed beyond the seed constant wraps as the format needs.
#include "shell/RandomStreams.h"

#include <bit>
#include <ctime>

RandomStreams g_RandomStreams;

namespace {

int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Just above 2^-31, so that the largest value stays below 1.0.
const double kRandToUnit = std::bit_cast<double>(uint64_t{0x3E000000001CCCCD});

bool ValidStream(int stream) { return stream >= 0 && stream < kRandStreamCount; }

}  // namespace

void SeedRandStream(RandStream* s, int32_t seed) {
  // The absolute value of the smallest integer stays itself, as two's complement gives it.
  int32_t magnitude = seed < 0 ? Sub(0, seed) : seed;
  int32_t mj = Sub(kRandSeedConstant, magnitude);
  s->table[55] = mj;
  int32_t mk = 1;
  for (int i = 1; i <= 54; ++i) {
    int ii = (21 * i) % 55;
    s->table[ii] = mk;
    mk = Sub(mj, mk);
    if (mk < 0) mk = Add(mk, kRandModulus);
    mj = s->table[ii];
  }
  for (int pass = 0; pass < 4; ++pass) {
    for (int i = 1; i <= 55; ++i) {
      int32_t v = Sub(s->table[i], s->table[1 + (i + 30) % 55]);
      if (v < 0) v = Add(v, kRandModulus);
      s->table[i] = v;
    }
  }
  s->index = 0;
}

int32_t NextRandValue(RandStream* s) {
  int32_t i = s->index + 1;
  if (i >= 56) i = 1;
  s->index = i;
  int32_t partner = i <= 34 ? i + 21 : i - 34;
  int32_t v = Sub(s->table[i], s->table[partner]);
  if (v < 0) v = Add(v, kRandModulus);
  s->table[i] = v;
  return v;
}

void RandSeedStream(int stream, int32_t seed) {
  if (!ValidStream(stream)) return;
  SeedRandStream(&g_RandomStreams.streams[stream], seed);
}

void RandInitAllFromTime(int32_t seconds) {
  RandStream& main = g_RandomStreams.streams[kMainRandStream];
  SeedRandStream(&main, seconds);
  g_RandomStreams.draw_count = 10;
  for (int i = 0; i < 10; ++i) {
    int32_t v = NextRandValue(&main);
    g_RandomStreams.last_value = v;
    SeedRandStream(&g_RandomStreams.streams[i], v);
  }
}

void RandInitAll() {
  // The calendar time truncated to 32 bits, as a 32-bit time value would hold it.
  RandInitAllFromTime(static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr))));
}

int32_t RandNext() {
  int32_t v = NextRandValue(&g_RandomStreams.streams[kMainRandStream]);
  ++g_RandomStreams.draw_count;
  g_RandomStreams.last_value = v;
  return v;
}

int32_t RandNextStream(int stream) {
  if (!ValidStream(stream)) return 0;
  return NextRandValue(&g_RandomStreams.streams[stream]);
}

double RandFloatStream(int stream) {
  return static_cast<double>(RandNextStream(stream)) * kRandToUnit;
}

int32_t RandRange(int32_t n) {
  return static_cast<int32_t>(RandFloatStream(kMainRandStream) * static_cast<double>(n));
}

void RandSeedAllFromShared(uint32_t* shared_seed) {
  for (int k = 0; k < kRandStreamCount; ++k) {
    RandSeedStream(k, static_cast<int32_t>((*shared_seed)++));
  }
  RandSeedStream(kMainRandStream, static_cast<int32_t>((*shared_seed)++));
  // The two machines drew differently before the link: nothing of that may survive the
  // shared seeding, or their states part although every stream agrees.
  g_RandomStreams.draw_count = 0;
  g_RandomStreams.last_value = 0;
}

void RandDrawRoundSeeds(std::array<int32_t, kRandStreamCount>* seeds) {
  for (int32_t& v : *seeds) v = RandNext();
  RandSeedAll(*seeds);
}

void RandSeedAll(const std::array<int32_t, kRandStreamCount>& seeds) {
  for (int i = 0; i < kRandStreamCount; ++i) RandSeedStream(i, seeds[i]);
}

void CounterStep(StepCounter* c) {
  if (c->active && c->count < c->limit) ++c->count;
}

bool CounterIsDone(const StepCounter& c) { return c.active && c.count == c.limit; }
