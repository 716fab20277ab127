// The hash function under HashBattleState: a stream of 32-bit words (the bytes read as
// little-endian words) spread over 32 lanes, word i into lane i mod 32, each step
//   lane = rotl(lane ^ word, 13) * 0x9E3779B1.
// A step is a bijection of its lane, so one changed word always changes the lane it enters
// and, through the fold, the hash; a chain per lane makes the order of the words count.
// The lanes are four AVX2 vectors of eight, one multiply per eight words, and there is a
// plain scalar form of the same steps: both give the same bits for the same words on every
// machine, so peers compare hashes whichever form their processor runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class StateHash {
 public:
  // The input comes in 64-bit words, two lane words each; sixteen of them fill the lanes once.
  static constexpr size_t kLanes = 32;
  static constexpr size_t kGroupWords = kLanes / 2;
  enum class Path : uint8_t { kScalar, kAvx2 };
  // kAvx2 where the processor has it.
  static Path BestPath();

  explicit StateHash(Path path = BestPath());

  // A mask tape for Bytes: `period` mask words, then the first kGroupWords - 1 of them again,
  // so that the masks of a whole group can be read from any start within the period.
  static constexpr size_t TapeSize(size_t period) { return period + kGroupWords - 1; }

  // `size` bytes from `p` as ceil(size / 8) little-endian 64-bit words, the last one
  // zero-filled. With a tape, word k is taken AND tape[k % period] (the bytes it leaves out
  // never count); without one (nullptr), as it is.
  void Bytes(const unsigned char* p, size_t size, const uint64_t* tape = nullptr, size_t period = 0);
  void Words(const uint64_t* words, size_t n);
  void Word(uint64_t w);

  // The lanes, in order, chained onto `h`.
  uint64_t FoldInto(uint64_t h) const;
  // Spreads every bit of a folded hash over all of its bits.
  static uint64_t Avalanche(uint64_t h);

  static constexpr uint32_t kMultiplier = 0x9E3779B1u;
  static constexpr uint32_t Mix(uint32_t lane, uint32_t w) {
    const uint32_t x = lane ^ w;
    return ((x << 13) | (x >> 19)) * kMultiplier;
  }

 private:
  // `n` whole words, word k masked by tape[k % period] when there is a tape.
  void FullWords(const unsigned char* p, size_t n, const uint64_t* tape, size_t period);
  void Step(uint64_t w) {
    lanes_[next_] = Mix(lanes_[next_], static_cast<uint32_t>(w));
    lanes_[next_ + 1] = Mix(lanes_[next_ + 1], static_cast<uint32_t>(w >> 32));
    next_ = (next_ + 2) % kLanes;
  }

  std::array<uint32_t, kLanes> lanes_;
  size_t next_ = 0;  // the lane of the next word's low half
  Path path_;
};
