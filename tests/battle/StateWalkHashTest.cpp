// The state hash's two paths, the AVX2 lanes and their scalar twin, give the bits of the
// hash's definition, one word after the other into lane i mod 16: on runs of every length
// around the sixteen lanes, from every lane, masked and not, fed whole or in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "battle/StateHash.h"

namespace {

using Path = StateHash::Path;

// The paths this machine can run.
std::vector<Path> Paths() {
  std::vector<Path> paths = {Path::kScalar};
  if (StateHash::BestPath() == Path::kAvx2) paths.push_back(Path::kAvx2);
  return paths;
}

std::string Name(Path path) { return path == Path::kAvx2 ? "avx2" : "scalar"; }

// Bytes that look like nothing in particular, the same on every run.
std::vector<unsigned char> Noise(size_t n, uint32_t seed) {
  std::vector<unsigned char> bytes(n);
  for (unsigned char& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(seed >> 24);
  }
  return bytes;
}

// A tape of `period` masks that keep whole words, drop them or keep some of their bytes.
std::vector<uint64_t> Tape(size_t period) {
  std::vector<uint64_t> tape(StateHash::TapeSize(period));
  for (size_t i = 0; i < tape.size(); ++i) {
    const size_t k = i % period;
    tape[i] = k % 3 == 0 ? ~uint64_t{0} : k % 3 == 1 ? 0x00FF00FFFFFF00FFull << (8 * (k % 2)) : 0;
  }
  return tape;
}

// A hash that has taken `lead` words already, so that the next one goes to lane lead % 16.
StateHash After(Path path, size_t lead) {
  StateHash h(path);
  for (size_t i = 0; i < lead; ++i) h.Word(0x5151000000000000ull + i);
  return h;
}

// The definition: the bytes as words (the last zero-filled) one by one, word k masked by
// tape[k % period].
uint64_t WordByWord(size_t lead, const unsigned char* p, size_t size, const uint64_t* tape, size_t period) {
  StateHash h = After(Path::kScalar, lead);
  for (size_t k = 0; 8 * k < size; ++k) {
    uint64_t w = 0;
    std::memcpy(&w, p + 8 * k, std::min<size_t>(8, size - 8 * k));
    h.Word(tape ? w & tape[k % period] : w);
  }
  return h.FoldInto(0);
}

TEST(StateHashPaths, EveryPathGivesTheDefinitionsBits) {
  const std::vector<unsigned char> bytes = Noise(8 * 300, 7);
  const size_t sizes[] = {0, 1, 7, 8, 9, 8 * 15, 8 * 16 - 1, 8 * 16, 8 * 16 + 3, 8 * 31, 8 * 32, 8 * 33 + 5, 8 * 299 + 1};
  const size_t leads[] = {0, 1, 15, 16, 17};
  const size_t periods[] = {0, 1, 2, 3, 16, 17, 29};  // 0: no tape
  for (const size_t period : periods) {
    const std::vector<uint64_t> tape = period ? Tape(period) : std::vector<uint64_t>();
    const uint64_t* t = period ? tape.data() : nullptr;
    for (const size_t lead : leads) {
      for (const size_t size : sizes) {
        SCOPED_TRACE("period " + std::to_string(period) + ", lead " + std::to_string(lead) + ", size " +
                     std::to_string(size));
        const uint64_t defined = WordByWord(lead, bytes.data(), size, t, period);
        for (const Path path : Paths()) {
          SCOPED_TRACE(Name(path));
          StateHash whole = After(path, lead);
          whole.Bytes(bytes.data(), size, t, period);
          EXPECT_EQ(whole.FoldInto(0), defined);
          // In two pieces, cut where the tape starts again.
          const size_t cut = 8 * std::max<size_t>(period, 1) * (size / 8 / std::max<size_t>(period, 1) / 2);
          StateHash pieces = After(path, lead);
          pieces.Bytes(bytes.data(), cut, t, period);
          pieces.Bytes(bytes.data() + cut, size - cut, t, period);
          EXPECT_EQ(pieces.FoldInto(0), defined) << "cut at byte " << cut;
        }
      }
    }
  }
}

TEST(StateHashPaths, WordsCountWhereTheyAreAndMaskedBytesDoNot) {
  constexpr size_t kWords = 64;
  std::vector<uint64_t> words(kWords);
  std::memcpy(words.data(), Noise(8 * kWords, 11).data(), 8 * kWords);
  const size_t period = 5;
  const std::vector<uint64_t> tape = Tape(period);
  auto hash = [&](Path path, const std::vector<uint64_t>& w, const uint64_t* t) {
    StateHash h(path);
    h.Bytes(reinterpret_cast<const unsigned char*>(w.data()), 8 * w.size(), t, period);
    return StateHash::Avalanche(h.FoldInto(0));
  };
  for (const Path path : Paths()) {
    SCOPED_TRACE(Name(path));
    const uint64_t base = hash(path, words, nullptr);
    StateHash by_words(path);
    by_words.Words(words.data(), words.size());
    EXPECT_EQ(StateHash::Avalanche(by_words.FoldInto(0)), base);
    // Two words that enter one lane, exchanged.
    std::vector<uint64_t> swapped = words;
    std::swap(swapped[3], swapped[3 + StateHash::kGroupWords]);
    EXPECT_NE(hash(path, swapped, nullptr), base);
    // One bit anywhere.
    for (size_t k : {size_t{0}, size_t{17}, kWords - 1}) {
      std::vector<uint64_t> flipped = words;
      flipped[k] ^= uint64_t{1} << (k % 64);
      EXPECT_NE(hash(path, flipped, nullptr), base) << "word " << k;
    }
    // Bytes the tape leaves out, changed, and a byte it keeps.
    const uint64_t masked = hash(path, words, tape.data());
    std::vector<uint64_t> scribbled = words;
    for (size_t k = 0; k < kWords; ++k) scribbled[k] |= ~tape[k % period];
    EXPECT_EQ(hash(path, scribbled, tape.data()), masked);
    scribbled[kWords - 1] ^= tape[(kWords - 1) % period] & 0xFF00;
    EXPECT_NE(hash(path, scribbled, tape.data()), masked);
  }
}

}  // namespace
