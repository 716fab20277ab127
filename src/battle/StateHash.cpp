/*
 * Hashes a stream of 64-bit words by mixing the two halves of each into a pair of 32-bit lanes and
 * folding the lanes into one number. Bytes and Words go through FullWords, which steps single
 * words until the position is back at lane 0, gives whole groups of sixteen to GroupsAvx2 when the
 * path allows it, and steps the rest. Both forms work on the same lanes, so calls can follow one
 * another freely, but their order counts. FoldInto only reads the lanes, and Avalanche is a
 * separate last step left to the caller.
 */
#include "battle/StateHash.h"

#include <immintrin.h>

#include <cstring>

namespace {

// The start values differ, so the same words sent through two lanes still leave them different.
// Changing one changes the hashes, so peers need the same table.
constexpr std::array<uint32_t, StateHash::kLanes> kSeeds = {
    0x243F6A88u, 0x85A308D3u, 0x13198A2Eu, 0x03707344u, 0xA4093822u, 0x299F31D0u, 0x082EFA98u, 0xEC4E6C89u,
    0x452821E6u, 0x38D01377u, 0xBE5466CFu, 0x34E90C6Cu, 0xC0AC29B7u, 0xC97C50DDu, 0x3F84D5B5u, 0xB5470917u,
    0x9216D5D9u, 0x8979FB1Bu, 0xD1310BA6u, 0x98DFB5ACu, 0x2FFD72DBu, 0xD01ADFB7u, 0xB8E1AFEDu, 0x6A267E96u,
    0xBA7C9045u, 0xF12C7F99u, 0x24A19947u, 0xB3916CF7u, 0x0801F2E2u, 0x858EFC16u, 0x636920D8u, 0x71574E69u};

uint64_t Load(const unsigned char* p) {
  // Copied rather than read through a cast, since p need not be aligned for a 64-bit word.
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Eight lanes one step on.
__attribute__((target("avx2"))) inline __m256i MixAvx2(__m256i lane, __m256i w) {
  const __m256i x = _mm256_xor_si256(lane, w);
  // AVX2 has no 32-bit rotate, so two shifts make one: 13 + 19 = 32.
  const __m256i turned = _mm256_or_si256(_mm256_slli_epi32(x, 13), _mm256_srli_epi32(x, 19));
  return _mm256_mullo_epi32(turned, _mm256_set1_epi32(static_cast<int32_t>(StateHash::kMultiplier)));
}

// `groups` runs of sixteen 64-bit words into the lanes, from lane 0; when kMasked, word k of
// the call masked by tape[(at + k) % period], read sixteen at a time from tape + at.
template <bool kMasked>
__attribute__((target("avx2"))) void GroupsAvx2(uint32_t* lanes, const unsigned char* p, size_t groups,
                                               const uint64_t* tape, size_t period, size_t at) {
  __m256i l0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
  __m256i l1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + 8));
  __m256i l2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + 16));
  __m256i l3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + 24));
  // The tape advance per group, kept below the period so that one subtraction is enough to wrap
  // it. With a period of 5 it is 16 % 5 = 1.
  const size_t step = StateHash::kGroupWords % period;
  for (size_t g = 0; g < groups; ++g, p += 8 * StateHash::kGroupWords) {
    __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    __m256i w2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64));
    __m256i w3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 96));
    if constexpr (kMasked) {
      // The start is at most period - 1, so the last mask read is tape[period + 14], the final
      // entry of a tape of TapeSize(period).
      const uint64_t* m = tape + at;
      w0 = _mm256_and_si256(w0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m)));
      w1 = _mm256_and_si256(w1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 4)));
      w2 = _mm256_and_si256(w2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 8)));
      w3 = _mm256_and_si256(w3, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 12)));
      at += step;
      if (at >= period) at -= period;
    }
    l0 = MixAvx2(l0, w0);
    l1 = MixAvx2(l1, w1);
    l2 = MixAvx2(l2, w2);
    l3 = MixAvx2(l3, w3);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), l0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 8), l1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 16), l2);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 24), l3);
}

}  // namespace

StateHash::Path StateHash::BestPath() {
  static const Path best = __builtin_cpu_supports("avx2") ? Path::kAvx2 : Path::kScalar;
  return best;
}

StateHash::StateHash(Path path) : lanes_(kSeeds), path_(path) {}

void StateHash::FullWords(const unsigned char* p, size_t n, const uint64_t* tape, size_t period) {
  size_t at = 0;  // k % period
  // Each call moves the tape position on, so it must be called once for each k, in rising order.
  auto word = [p, tape, period, &at](size_t k) {
    uint64_t w = Load(p + 8 * k);
    if (tape) {
      w &= tape[at];
      if (++at == period) at = 0;
    }
    return w;
  };
  size_t k = 0;
  // Word by word up to lane 0, from where each group of sixteen fills the lanes in order.
  for (; k < n && next_ != 0; ++k) Step(word(k));
  // If the words ran out before lane 0 came round, n - k is 0 here, so a group never starts in
  // mid-lanes. Whole groups leave next_ at 0.
  if (path_ == Path::kAvx2 && n - k >= kGroupWords) {
    const size_t groups = (n - k) / kGroupWords;
    if (tape) {
      GroupsAvx2<true>(lanes_.data(), p + 8 * k, groups, tape, period, at);
      at = (at + groups * kGroupWords) % period;
    } else {
      GroupsAvx2<false>(lanes_.data(), p + 8 * k, groups, nullptr, 1, 0);
    }
    k += groups * kGroupWords;
  }
  for (; k < n; ++k) Step(word(k));
}

void StateHash::Bytes(const unsigned char* p, size_t size, const uint64_t* tape, size_t period) {
  const size_t full = size / 8;
  FullWords(p, full, tape, period);
  if (size % 8 != 0) {
    // The bytes past the end stay zero. For a size of 20, two words are full and the last holds 4
    // bytes, masked as word 2.
    uint64_t last = 0;
    std::memcpy(&last, p + 8 * full, size % 8);
    Step(tape ? last & tape[full % period] : last);
  }
}

void StateHash::Words(const uint64_t* words, size_t n) {
  FullWords(reinterpret_cast<const unsigned char*>(words), n, nullptr, 0);
}

void StateHash::Word(uint64_t w) { Step(w); }

uint64_t StateHash::FoldInto(uint64_t h) const {
  // Two lanes to a 64-bit step of the same kind.
  for (size_t i = 0; i < kLanes; i += 2) {
    const uint64_t x = h ^ (lanes_[i] | uint64_t{lanes_[i + 1]} << 32);
    h = ((x << 29) | (x >> 35)) * 0x9E3779B97F4A7C15ull;
  }
  return h;
}

uint64_t StateHash::Avalanche(uint64_t h) {
  // Each step can be undone (a shift-xor, or a product with an odd number), so different inputs
  // stay different.
  h ^= h >> 31;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}
