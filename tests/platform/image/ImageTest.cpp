// Image files: every screenshot format written and read back, the BMP and DDS variants the
// game's data uses, and damaged files rejected without reading past their end.
#include "platform/image/Image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

using namespace plat::image;
using plat::gpu::Format;

// Fills a picture with 0xAARRGGBB pixels whose channels all vary, so swapped channels or a flipped
// image show up. Red ramps from 0 to 255 across and green from 0 to 255 down, which needs w and h
// of at least 2 because they are divided by w - 1 and h - 1. At width 21 the pixel (1, 0) has red
// 12, green 0, blue 7 and, with alpha on, alpha 37.
std::vector<uint32_t> TestPicture(int w, int h, bool alpha) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t r = (x * 255) / (w - 1), g = (y * 255) / (h - 1), b = ((x + y) * 7) & 255;
      uint32_t a = alpha ? static_cast<uint32_t>((x * 37 + y * 11) & 255) : 255;
      px[static_cast<size_t>(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
    }
  return px;
}

TEST(ImageFiles, EveryScreenshotFormatReadsBack) {
  struct Case {
    FileFormat f;
    bool alpha;
    int tolerance;  // per channel; lossy formats are compared loosely
  } cases[] = {
      {FileFormat::kBmp, false, 0}, {FileFormat::kBmp, true, 0},  {FileFormat::kDib, false, 0},
      {FileFormat::kTga, true, 0},  {FileFormat::kPng, true, 0},  {FileFormat::kPng, false, 0},
      {FileFormat::kDds, true, 0},  {FileFormat::kPpm, false, 0}, {FileFormat::kPfm, false, 0},
      {FileFormat::kHdr, false, 3}, {FileFormat::kJpg, false, 24},
  };
  // Unequal sides expose swapped dimensions. The odd width makes a row of 3-byte pixels 63 bytes
  // long, which is not a multiple of four, so a format that pads its rows has padding to get
  // right.
  const int w = 21, h = 13;
  for (const Case& k : cases) {
    std::vector<uint32_t> pic = TestPicture(w, h, k.alpha);
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodeImage(k.f, pic.data(), w, h, w, k.alpha, &file)) << static_cast<int>(k.f);
    Image img;
    ASSERT_TRUE(DecodeImage(file.data(), file.size(), &img)) << static_cast<int>(k.f);
    ImageInfo info;
    ASSERT_TRUE(GetImageInfo(file.data(), file.size(), &info));
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    // The size must match before the loop below runs, as it indexes img.pixels by positions in
    // pic.
    ASSERT_EQ(img.info.width, w);
    ASSERT_EQ(img.info.height, h);
    // Without alpha the format is the X8 one, yet the loop below still compares the top byte with
    // 255, so the decoder has to fill it in as opaque.
    EXPECT_EQ(img.info.format, k.alpha ? Format::kA8R8G8B8 : Format::kX8R8G8B8) << static_cast<int>(k.f);
    // Compares blue, green, red and alpha in turn, at shifts 0, 8, 16 and 24.
    for (size_t i = 0; i < pic.size(); ++i)
      for (int sh = 0; sh < 32; sh += 8) {
        int want = static_cast<int>((pic[i] >> sh) & 255), got = static_cast<int>((img.pixels[i] >> sh) & 255);
        ASSERT_LE(std::abs(want - got), k.tolerance) << "format " << static_cast<int>(k.f) << " px " << i << " shift " << sh;
      }
  }
}

// Builds a BMP by hand: a 14-byte file header, an info header of header_size bytes, then masks,
// palette and rows. The rows go in as given, so the caller pads each one to four bytes and puts
// them in stored order, bottom row first unless h is negative.
std::vector<uint8_t> BmpFile(uint32_t header_size, int w, int h, int bpp, uint32_t compression,
                             const std::vector<uint32_t>& masks, const std::vector<uint32_t>& palette,
                             const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> v = {'B', 'M'};
  // Both helpers write the low byte first, whatever the byte order of the machine.
  auto p32 = [&](uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i))); };
  auto p16 = [&](uint32_t x) { v.push_back(static_cast<uint8_t>(x)); v.push_back(static_cast<uint8_t>(x >> 8)); };
  // Behind a 40-byte header the masks are separate data and push the pixels back; larger headers
  // contain them. The 565 case has three masks and no palette, so its pixels start at 14 + 40 + 12
  // = 66.
  uint32_t extra = header_size == 40 ? static_cast<uint32_t>(masks.size()) * 4 : 0;
  uint32_t off = 14 + header_size + extra + static_cast<uint32_t>(palette.size()) * 4;
  p32(off + static_cast<uint32_t>(rows.size()));
  p32(0);
  p32(off);
  p32(header_size);
  p32(static_cast<uint32_t>(w));
  // A negative height marks a top-down file; -2 is stored as 0xFFFFFFFE.
  p32(static_cast<uint32_t>(h));
  p16(1);
  p16(static_cast<uint32_t>(bpp));
  p32(compression);
  p32(static_cast<uint32_t>(rows.size()));
  p32(0);
  p32(0);
  p32(static_cast<uint32_t>(palette.size()));
  p32(0);
  if (header_size > 40) {
    // Four masks are written even if fewer were given, taking the file to 70 bytes. That fills a
    // 56-byte header exactly, while a 108-byte one is padded with zeros to 122, so the palette and
    // rows still start at the offset computed above.
    for (size_t i = 0; i < 4; ++i) p32(i < masks.size() ? masks[i] : 0);
    v.resize(14 + header_size, 0);
  } else {
    for (uint32_t m : masks) p32(m);
  }
  for (uint32_t c : palette) p32(c);
  v.insert(v.end(), rows.begin(), rows.end());
  return v;
}

TEST(ImageFiles, ReadsTheBmpVariants) {
  // Expected pixels follow from the bytes. In the 8-bit case the second stored row, 0 1, is the
  // top one, so the first pixel is palette entry 0, red, and the last is entry 1 of the bottom
  // row, green. The 4444 case stores 0x8321, and repeating each digit gives 0x88332211.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Format format;
    uint32_t first, last;  // top-left and bottom-right pixels
  } cases[] = {
      {"8-bit palette, bottom-up", BmpFile(40, 2, 2, 8, 0, {}, {0x00FF0000, 0x0000FF00, 0x000000FF}, {2, 1, 0, 0, 0, 1, 0, 0}),
       Format::kX8R8G8B8, 0xFFFF0000, 0xFF00FF00},
      {"4-bit palette", BmpFile(40, 3, 1, 4, 0, {}, {0x00000000, 0x00FFFFFF}, {0x10, 0x10, 0, 0}), Format::kX8R8G8B8,
       0xFFFFFFFF, 0xFFFFFFFF},
      {"1-bit palette", BmpFile(40, 2, 1, 1, 0, {}, {0x00000000, 0x00123456}, {0x40, 0, 0, 0}), Format::kX8R8G8B8,
       0xFF000000, 0xFF123456},
      {"16-bit 555", BmpFile(40, 1, 1, 16, 0, {}, {}, {0x1F, 0x7C, 0, 0}), Format::kX1R5G5B5, 0xFFFF00FF, 0xFFFF00FF},
      {"16-bit 565 bitfields", BmpFile(40, 1, 1, 16, 3, {0xF800, 0x7E0, 0x1F}, {}, {0xE0, 0x07, 0, 0}),
       Format::kR5G6B5, 0xFF00FF00, 0xFF00FF00},
      {"24-bit top-down", BmpFile(40, 1, static_cast<int>(-2), 24, 0, {}, {}, {1, 2, 3, 0, 4, 5, 6, 0}),
       Format::kX8R8G8B8, 0xFF030201, 0xFF060504},
      {"32-bit with alpha mask", BmpFile(108, 1, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, {1, 2, 3, 0x80}),
       Format::kA8R8G8B8, 0x80030201, 0x80030201},
      {"32-bit plain ignores the fourth byte", BmpFile(40, 1, 1, 32, 0, {}, {}, {1, 2, 3, 0x80}), Format::kX8R8G8B8,
       0xFF030201, 0xFF030201},
      {"16-bit 4444 bitfields with alpha", BmpFile(56, 1, 1, 16, 3, {0xF00, 0xF0, 0xF, 0xF000}, {}, {0x21, 0x83, 0, 0}),
       Format::kA4R4G4B4, 0x88332211, 0x88332211},
  };
  for (const Case& k : cases) {
    Image img;
    ASSERT_TRUE(DecodeImage(k.file.data(), k.file.size(), &img)) << k.name;
    // The format reported is that of the file, while the pixels compared below are 32-bit ARGB in
    // every case.
    EXPECT_EQ(img.info.format, k.format) << k.name;
    EXPECT_EQ(img.pixels.front(), k.first) << k.name;
    EXPECT_EQ(img.pixels.back(), k.last) << k.name;
  }
}

// Writes the four magic bytes, a 124-byte header and the data, so the data starts at byte 128. The
// masks are in the order red, green, blue, alpha.
std::vector<uint8_t> DdsFile(int w, int h, uint32_t flags, uint32_t fourcc, int bpp, const uint32_t masks[4],
                             const std::vector<uint8_t>& data) {
  std::vector<uint8_t> v = {'D', 'D', 'S', ' '};
  auto p32 = [&](uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i))); };
  // Height comes before width in this header, the reverse of the parameter order.
  p32(124), p32(0x1007), p32(static_cast<uint32_t>(h)), p32(static_cast<uint32_t>(w)), p32(0), p32(0), p32(1);
  for (int i = 0; i < 11; ++i) p32(0);
  p32(32), p32(flags), p32(fourcc), p32(static_cast<uint32_t>(bpp));
  for (int i = 0; i < 4; ++i) p32(masks[i]);
  p32(0x1000), p32(0), p32(0), p32(0), p32(0);
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

TEST(ImageFiles, ReadsDdsMaskFormatsAndDxt) {
  const uint32_t m1555[4] = {0x7C00, 0x3E0, 0x1F, 0x8000}, m4444[4] = {0xF00, 0xF0, 0xF, 0xF000},
                 m8[4] = {0, 0, 0, 0xFF}, none[4] = {0, 0, 0, 0};
  // The 4444 case stores 0x8F31, which widens to 0x88FF3311. A8 has no colour, so 0x7B becomes
  // 0x7B000000. The DXT1 block holds the end colours 0xF800 and 0x001F with all index bits zero,
  // so each of its 16 pixels takes the first colour, red.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Format format;
    uint32_t first;
  } cases[] = {
      {"A1R5G5B5", DdsFile(1, 1, 0x41, 0, 16, m1555, {0x1F, 0x80}), Format::kA1R5G5B5, 0xFF0000FF},
      {"A4R4G4B4", DdsFile(1, 1, 0x41, 0, 16, m4444, {0x31, 0x8F}), Format::kA4R4G4B4, 0x88FF3311},
      {"A8", DdsFile(1, 1, 0x2, 0, 8, m8, {0x7B}), Format::kA8, 0x7B000000},
      {"DXT1", DdsFile(4, 4, 0x4, plat::gpu::FourCC('D', 'X', 'T', '1'), 0, none, {0x00, 0xF8, 0x1F, 0, 0, 0, 0, 0}),
       Format::kDXT1, 0xFFFF0000},
  };
  for (const Case& k : cases) {
    Image img;
    ASSERT_TRUE(DecodeImage(k.file.data(), k.file.size(), &img)) << k.name;
    EXPECT_EQ(img.info.format, k.format) << k.name;
    EXPECT_EQ(img.pixels.front(), k.first) << k.name;
  }
}

TEST(ImageFiles, DamagedFilesFailWithoutReadingPastTheirEnd) {
  std::vector<uint32_t> pic = TestPicture(9, 7, true);
  for (FileFormat f : {FileFormat::kBmp, FileFormat::kDds, FileFormat::kPfm, FileFormat::kPng, FileFormat::kTga}) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodeImage(f, pic.data(), 9, 7, 9, f != FileFormat::kPfm, &file));
    // Every truncation fails for our own readers (they check each length against what is
    // there); stb may decode a cut PNG or TGA partly, but must not read past the end.
    for (size_t n = 0; n + 1 < file.size(); n += 3) {
      // The shortened copy has its own buffer, so an address sanitizer can catch a read beyond it,
      // which it could not do inside the full file.
      std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
      Image img;
      if (f == FileFormat::kBmp || f == FileFormat::kDds || f == FileFormat::kPfm) EXPECT_FALSE(DecodeImage(cut.data(), cut.size(), &img)) << static_cast<int>(f) << " " << n;
      else DecodeImage(cut.data(), cut.size(), &img);
    }
    // Random damage never crashes (run under the sanitizers).
    std::mt19937 rng(static_cast<uint32_t>(f));
    for (int i = 0; i < 300; ++i) {
      std::vector<uint8_t> bad = file;
      // Changes up to four bytes among the first 140, where the headers are; a DDS header with its
      // magic takes 128. The min keeps the index inside shorter files.
      for (int k = 0; k < 4; ++k) bad[rng() % std::min<size_t>(bad.size(), 140)] = static_cast<uint8_t>(rng());
      Image img;
      ImageInfo info;
      GetImageInfo(bad.data(), bad.size(), &info);
      // Damage may leave a file readable, so success is allowed, but the pixel count must then
      // agree with the reported size.
      if (DecodeImage(bad.data(), bad.size(), &img)) {
        EXPECT_EQ(img.pixels.size(), static_cast<size_t>(img.info.width) * img.info.height);
      }
    }
  }
  // Sizes beyond the limit are refused before anything is allocated.
  uint32_t m[4] = {0xFF0000, 0xFF00, 0xFF, 0};
  // The header claims 10,000,000,000 pixels, a product that does not fit in 32 bits, and no pixel
  // data follows.
  std::vector<uint8_t> huge = DdsFile(100000, 100000, 0x40, 0, 32, m, {});
  Image img;
  EXPECT_FALSE(DecodeImage(huge.data(), huge.size(), &img));
}

}  // namespace
