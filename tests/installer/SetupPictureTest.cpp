// The setup picture: bitmaps decoded top row first, and headers that do not fit refused.
#include "installer/SetupPicture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Lowest byte first, as bitmap headers store numbers: 0x00112233 becomes 33 22 11 00.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit bottom-up bitmap: w x h, pixel (x, y) = (r = x, g = y, b = 7).
std::vector<uint8_t> Bitmap24(int w, int h) {
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in 16.
  size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> b(54 + stride * h, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(w));
  Put32(b, 22, static_cast<uint32_t>(h));
  b[26] = 1, b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Row y lies h - 1 - y rows into the pixel data, so the top row comes last.
      uint8_t* p = &b[54 + stride * (h - 1 - y) + x * 3];
      p[0] = 7, p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x);
    }
  return b;
}

TEST(SetupPicture, DecodesBottomUpRowsTopFirst) {
  SetupPicture pic;
  ASSERT_TRUE(DecodeSetupPicture(Bitmap24(5, 3), pic));
  EXPECT_EQ(pic.width, 5);
  EXPECT_EQ(pic.height, 3);
  EXPECT_EQ(pic.pixels[0], 0x000007u);
  // Index 14 is the last pixel, x = 4 and y = 2. Unequal red and green show up swapped rows or
  // colours.
  EXPECT_EQ(pic.pixels[2 * 5 + 4], (4u << 16) | (2u << 8) | 7u);
}

TEST(SetupPicture, EightBitUsesItsPalette) {
  // Headers, two palette entries of four bytes, and one row of two indices padded to four.
  std::vector<uint8_t> b(54 + 2 * 4 + 4, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 10, 54 + 8);
  Put32(b, 14, 40);
  Put32(b, 18, 2);
  Put32(b, 22, 1);
  b[26] = 1, b[28] = 8;
  Put32(b, 46, 2);  // two colours
  Put32(b, 54, 0x00112233);
  Put32(b, 58, 0x00AABBCC);
  // The indices are in reverse order, so the expected colours come out swapped against the
  // palette.
  b[62] = 1, b[63] = 0;
  SetupPicture pic;
  ASSERT_TRUE(DecodeSetupPicture(b, pic));
  EXPECT_EQ(pic.pixels[0], 0xAABBCCu);
  EXPECT_EQ(pic.pixels[1], 0x112233u);
}

TEST(SetupPicture, RefusesHeadersThatDoNotFit) {
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    bool u16;
  } cases[] = {
      {"not BM", 0, 'X', true},
      {"short info header", 14, 12, false},
      {"zero width", 18, 0, false},
      {"huge height", 22, 0x7FFFFFFF, false},
      {"compressed", 30, 1, false},
      {"16 bits", 28, 16, true},
      {"bits past the end", 10, 0x10000, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Bitmap24(4, 4);
    // The bit count is two bytes wide. Writing four at offset 28 would also change the compression
    // field at 30, and the case would no longer test one header value alone.
    if (c.u16) {
      b[c.at] = static_cast<uint8_t>(c.value);
      b[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
    } else {
      Put32(b, c.at, c.value);
    }
    SetupPicture pic;
    EXPECT_FALSE(DecodeSetupPicture(b, pic)) << c.name;
    EXPECT_TRUE(pic.pixels.empty()) << c.name;
  }
  std::vector<uint8_t> cut = Bitmap24(4, 4);
  // One byte short of the last row is enough to be refused.
  cut.resize(cut.size() - 1);
  SetupPicture pic;
  EXPECT_FALSE(DecodeSetupPicture(cut, pic));
  // Every prefix of a good file is refused, never read past.
  std::vector<uint8_t> good = Bitmap24(3, 2);
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> p(good.begin(), good.begin() + n);
    EXPECT_FALSE(DecodeSetupPicture(p, pic)) << n;
  }
}

}  // namespace
