// Mutation tests of both binary readers: damaged packs and ".EX3" files must be refused
// or read within their bounds, never crash (run under the sanitizers).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "FilePacFunc/FilePacFunc.h"
#include "PackTestUtil.h"
#include "fixtures/Ex3Writer.h"

using tvos_test::MakePack;
using tvos_test::Pattern;

namespace {

// Applies one of four kinds of damage to a copy. The generator is passed by reference and seeded
// with a constant by the callers, so a failing round can be repeated exactly.
std::string Mutate(std::string s, std::mt19937& rng) {
  int kind = rng() % 4;
  if (s.empty()) return s;
  switch (kind) {
    case 0:  // flip a few bytes
      // The limit is drawn anew on each pass, which gives at least one flip and at most four.
      for (int k = 0; k < 1 + int(rng() % 4); ++k) s[rng() % s.size()] ^= char(1 << (rng() % 8));
      break;
    case 1:  // truncate
      s.resize(rng() % s.size());
      break;
    case 2: {  // a hostile 32-bit word at a word boundary of the first kilobyte
      // The input needs at least four bytes, or the modulus would be zero; packs and encoded texts
      // are longer than that. The highest offset is 255 * 4 = 1020.
      size_t at = (rng() % std::min<size_t>(s.size() / 4, 256)) * 4;
      const uint32_t words[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 52, 256, 4096};
      uint32_t v = words[rng() % 8];
      for (int i = 0; i < 4 && at + i < s.size(); ++i) s[at + i] = char(v >> (8 * i));
      break;
    }
    default:  // random bytes over a stretch
      for (size_t i = rng() % s.size(), n = 0; i < s.size() && n < 16; ++i, ++n) s[i] = char(rng());
      break;
  }
  return s;
}

TEST(Mutation, DamagedPacksAreRefusedOrReadInBounds) {
  tvos_test::ScopedTempDir dir;
  tvos_test::GamePacks packs;
  std::string good = MakePack({{".\\a\\one.txt", Pattern(300, 1)},
                               {".\\a\\two.bin", Pattern(5000, 2)},
                               {".\\b\\three.txt", "three"},
                               {"root.txt", Pattern(256, 3)}},
                              tvos_test::Scrambled());
  const char* paths[] = {".\\a\\one.txt", ".\\a\\two.bin", ".\\b\\three.txt", "root.txt"};
  std::mt19937 rng(12345);
  int accepted = 0;
  for (int round = 0; round < 600; ++round) {
    tvos_test::WriteFile("m.p", Mutate(good, rng));
    if (!AddFilePac(&GameFilePacs, "./m.p")) continue;
    ++accepted;
    // Index 0 is this round's pack only because the list is emptied at the end of each accepted
    // round and a refused pack adds nothing.
    CFilePac_File* pack = GameFilePacs.items[0].pack;
    for (const FilePacEntry& f : pack->files) {
      if (f.readable) {
        // Only readable entries promise to fit; others may keep their damaged values. The sum is
        // taken in 64 bits because three 32-bit fields could wrap and look small.
        ASSERT_LE(uint64_t(pack->header.data_start) + f.offset + f.size, pack->file_size);
      }
    }
    for (const char* p : paths) {
      uint8_t* block = LoadWholeFile(p);
      uint32_t size = GetFileSizeByName(p);
      if (block) {
        // The loaded block carries a zero byte behind its data, and the size from the separate
        // lookup must agree with it.
        EXPECT_EQ(block[size], 0);
      }
      std::free(block);
      std::free(LoadFileToMemory(p));
    }
    CloseAllFilePacs(&GameFilePacs);
  }
  // Without this, a reader that refused every pack would pass the test without checking anything.
  EXPECT_GT(accepted, 0);  // content flips still open
}

TEST(Mutation, DamagedEx3FilesDecodeInBounds) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "行 " + std::to_string(i) + " = 値, 値, 値\r\n";
  // Blocks of 1000 bytes split the text into several, so damage can hit a later block's table as
  // well as the first.
  std::string good = tvos_fixtures::EncodeEx3(text, "m.txt", 1000);
  std::mt19937 rng(777);
  for (int round = 0; round < 3000; ++round) {
    std::string bad = Mutate(good, rng);
    char* out = nullptr;
    uint32_t n = DecodeEx3File(&out, reinterpret_cast<const uint8_t*>(bad.data()), bad.size());
    if (out) {
      EXPECT_EQ(out[n], 0);
      EXPECT_EQ(out[n + 1], 0);
    }
    std::free(out);
  }
}

}  // namespace
