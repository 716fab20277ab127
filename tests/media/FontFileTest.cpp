// Bitmap glyph fonts: a ".fnt" of our writer read back, glyph levels on both texture
// formats, the full-width table, and text textures with line breaks and ruby.
#include "media/FontFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Quillkit/D3DTestEnv.h"
#include "fixtures/FontWriters.h"

namespace {

using tvos_test::D3DTest;

// A glyph of one dot at its top-left pixel.
fixture::FntGlyph Dot(uint32_t code, uint16_t width, uint16_t height, uint8_t level) {
  fixture::FntGlyph g;
  g.code = code;
  g.levels.assign(static_cast<size_t>(width) * height, 0);
  g.levels[0] = level;
  return g;
}

struct FontBytes {
  std::string bytes;
  GlyphFontImage image;
  explicit FontBytes(std::string b) : bytes(std::move(b)) {
    image.data = reinterpret_cast<uint8_t*>(bytes.data());
    image.size = static_cast<uint32_t>(bytes.size());
  }
};

uint32_t Texel(TextureHandle h, int x, int y) { return (*h)->surface->Row32(y)[x]; }
uint16_t Texel16(TextureHandle h, int x, int y) {
  uint16_t v;
  std::memcpy(&v, (*h)->surface->bits() + y * (*h)->surface->pitch() + x * 2, 2);
  return v;
}

// Texels with any alpha in rows [y0, y1) of a 32-bit texture.
std::vector<std::pair<int, int>> Ink(TextureHandle h, int y0, int y1) {
  std::vector<std::pair<int, int>> out;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < (*h)->surface->width(); ++x)
      if (Texel(h, x, y) >> 24) out.emplace_back(x, y);
  return out;
}

TEST(FontFile, WriterFontReadsBack) {
  fixture::FntSpec spec;
  spec.word0 = 0x1234;
  spec.width = 20;
  spec.height = 18;
  spec.bits_per_pixel = 4;
  spec.glyphs = {Dot(0x8260, 20, 18, 15), Dot(0x889F, 20, 18, 7), Dot(0xFFFE, 20, 18, 1)};
  FontBytes f(fixture::WriteFnt(spec));
  ASSERT_EQ(f.bytes.size(), 65030u + 3 * 18 * 10);
  FontHeader h;
  ASSERT_EQ(ReadFontHeader(&f.image, &h), 1);
  EXPECT_EQ(h.word0, 0x1234);
  EXPECT_EQ(h.width, 20);
  EXPECT_EQ(h.height, 18);
  EXPECT_EQ(h.pixels_per_byte, 2);
  EXPECT_EQ(h.bits_per_pixel, 4);
  EXPECT_EQ(h.index, f.image.data + 8);
  EXPECT_EQ(h.bitmaps, f.image.data + 65030);
  EXPECT_EQ(h.glyph_bytes, 180u);
  EXPECT_EQ(h.glyph_count, 3u);
  auto entry = [&](uint32_t k) { return h.index[2 * k] | h.index[2 * k + 1] << 8; };
  EXPECT_EQ(entry(0x8260 - 0x8100), 0);
  EXPECT_EQ(entry(0x079F), 1);  // 0x889F
  EXPECT_EQ(entry(32510), 2);   // 0xFFFE, the last entry
  EXPECT_EQ(entry(0x8261 - 0x8100), 0xFFFF);
  // The first pixel of a byte is in its high bits.
  EXPECT_EQ(h.bitmaps[0], 0xF0);
  EXPECT_EQ(h.bitmaps[180], 0x70);
}

TEST(FontFile, FilesThatBreakTheFormatAreRejected) {
  fixture::FntSpec spec;
  spec.glyphs = {Dot(0x8260, 16, 16, 3)};
  const std::string good = fixture::WriteFnt(spec);
  struct Case {
    const char* what;
    size_t size;
    int ppb, bpp;  // -1 keeps the byte
    int want;
  } cases[] = {
      {"as written", good.size(), -1, -1, 1},
      {"index only", 65030, -1, -1, 1},
      {"cut inside the index", 65029, -1, -1, 0},
      {"header only", 8, -1, -1, 0},
      {"pixels per byte 0", good.size(), 0, -1, 0},
      {"pixels per byte 3", good.size(), 3, -1, 0},
      {"8 pixels of 2 bits", good.size(), 8, 2, 0},
      {"8 pixels of 1 bit", good.size(), 8, 1, 1},
      {"2 pixels of 4 bits", good.size(), 2, 4, 1},
  };
  for (const Case& c : cases) {
    std::string b = good.substr(0, c.size);
    if (c.ppb >= 0) b[6] = static_cast<char>(c.ppb);
    if (c.bpp >= 0) b[7] = static_cast<char>(c.bpp);
    FontBytes f(b);
    FontHeader h;
    EXPECT_EQ(ReadFontHeader(&f.image, &h), c.want) << c.what;
  }
  FontHeader h;
  EXPECT_EQ(ReadFontHeader(nullptr, &h), 0);
  GlyphFontImage empty;
  EXPECT_EQ(ReadFontHeader(&empty, &h), 0);
}

TEST(FontFile, AsciiTakesItsFullWidthForm) {
  const char* table =
      " \x81\x40!\x81\x49\"\x81\x68#\x81\x94$\x81\x90%\x81\x93&\x81\x95'\x81\x66(\x81\x69)\x81\x6A*\x81\x96"
      "+\x81\x7B,\x81\x43-\x81\x5D.\x81\x44/\x81\x5E:\x81\x46;\x81\x47<\x81\x83=\x81\x81>\x81\x84?\x81\x48"
      "@\x81\x97[\x81\x6D\\\x81\x8F]\x81\x6E^\x81\x4F_\x81\x51`\x81\x65{\x81\x6F|\x81\x62}\x81\x70~\x81\x97";
  for (const char* p = table; *p; p += 3) {
    const uint32_t want = static_cast<uint8_t>(p[1]) << 8 | static_cast<uint8_t>(p[2]);
    EXPECT_EQ(SjisFullWidthCode(static_cast<uint8_t>(p[0])), want) << p[0];
  }
  EXPECT_EQ(SjisFullWidthCode('0'), 0x824Fu);
  EXPECT_EQ(SjisFullWidthCode('9'), 0x8258u);
  EXPECT_EQ(SjisFullWidthCode('A'), 0x8260u);
  EXPECT_EQ(SjisFullWidthCode('Z'), 0x8279u);
  EXPECT_EQ(SjisFullWidthCode('a'), 0x8281u);
  EXPECT_EQ(SjisFullWidthCode('z'), 0x829Au);
  EXPECT_EQ(SjisFullWidthCode(0x7F), 0u);
  EXPECT_EQ(SjisFullWidthCode(0x1F), 0u);
}

class FontGlyphs : public D3DTest {
 protected:
  TextureHandle Texture(int w, int h, uint32_t format) {
    TextureHandle t = CreateManagedTexture(w, h, format);
    made_.push_back(t);
    return t;
  }
  void TearDown() override {
    for (TextureHandle t : made_) ReleaseTextureObject(t);
    D3DTest::TearDown();
  }
  std::vector<TextureHandle> made_;
};

TEST_F(FontGlyphs, LevelsBecomeAlphaOnBothFormats) {
  fixture::FntSpec spec;
  spec.width = 4;
  spec.height = 1;
  spec.bits_per_pixel = 2;
  spec.glyphs = {{0x8260, {3, 2, 1, 0}}};
  FontBytes f2(fixture::WriteFnt(spec));
  spec.width = 4;
  spec.bits_per_pixel = 4;
  spec.glyphs = {{0x8260, {15, 8, 1, 0}}};
  FontBytes f4(fixture::WriteFnt(spec));
  spec.width = 8;
  spec.bits_per_pixel = 1;
  spec.glyphs = {{0x8260, {1, 0, 1, 0, 0, 0, 0, 1}}};
  FontBytes f1(fixture::WriteFnt(spec));
  FontHeader h2, h4, h1;
  ASSERT_TRUE(ReadFontHeader(&f2.image, &h2) && ReadFontHeader(&f4.image, &h4) && ReadFontHeader(&f1.image, &h1));

  TextureHandle t = Texture(16, 16, kFmtA8R8G8B8);
  (*t)->surface->Fill(0x11223344);
  EXPECT_EQ(DrawFontGlyph("A", t, &h2, 1, 1, 0xAB123456), 1);
  EXPECT_EQ(DrawFontGlyph("A", t, &h4, 1, 2, 0x123456), 1);
  EXPECT_EQ(DrawFontGlyph("A", t, &h1, 1, 3, 0x123456), 1);
  EXPECT_TRUE((*t)->locked);  // left for the caller
  UnlockTexture(*t);
  const uint32_t want[3][5] = {
      {0x11223344, 0xFF123456, 0xAA123456, 0x55123456, 0x11223344},
      {0x11223344, 0xFF123456, 0x88123456, 0x11123456, 0x11223344},
      {0x11223344, 0xFF123456, 0x11223344, 0xFF123456, 0x11223344},
  };
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Texel(t, x, row + 1), want[row][x]) << row << "," << x;
  EXPECT_EQ(Texel(t, 8, 3), 0xFF123456u);

  TextureHandle t16 = Texture(16, 16, kFmtA4R4G4B4);
  DrawFontGlyph("A", t16, &h2, 0, 0, 0x123456);
  DrawFontGlyph("A", t16, &h2, 0, 1, 0x000F00);
  UnlockTexture(*t16);
  EXPECT_EQ(Texel16(t16, 0, 0), 0xF135);
  EXPECT_EQ(Texel16(t16, 2, 0), 0x5135);
  EXPECT_EQ(Texel16(t16, 3, 0), 0x0000);
  EXPECT_EQ(Texel16(t16, 0, 1), 0xF010);  // a small channel keeps at least 1
}

TEST_F(FontGlyphs, CodesOutsideTheFontDrawNothing) {
  fixture::FntSpec spec;
  spec.width = 4;
  spec.height = 4;
  spec.glyphs = {Dot(0x889F, 4, 4, 3), Dot(0x8260, 4, 4, 3)};
  std::string bytes = fixture::WriteFnt(spec);
  // 'B' points at glyph 7, which the file does not hold.
  bytes[fixture::FntIndexOffset(0x8261)] = 7;
  bytes[fixture::FntIndexOffset(0x8261) + 1] = 0;
  FontBytes f(bytes);
  FontHeader h;
  ASSERT_EQ(ReadFontHeader(&f.image, &h), 1);
  TextureHandle t = Texture(16, 16, kFmtA8R8G8B8);
  EXPECT_EQ(DrawFontGlyph("\x88\x9F", t, &h, 0, 0, 0xFFFFFF), 2);  // entry 0x079F
  EXPECT_EQ(DrawFontGlyph("B", t, &h, 4, 0, 0xFFFFFF), 1);
  EXPECT_EQ(DrawFontGlyph("C", t, &h, 8, 0, 0xFFFFFF), 1);             // entry 0xFFFF
  EXPECT_EQ(DrawFontGlyph("\r\n", t, &h, 12, 0, 0xFFFFFF), 2);         // below the table
  EXPECT_EQ(DrawFontGlyph("\xFF\xFF", t, &h, 12, 0, 0xFFFFFF), 2);     // past the table
  EXPECT_EQ(DrawFontGlyph("\x88", t, &h, 12, 0, 0xFFFFFF), 1);         // a lead byte at the end
  EXPECT_EQ(DrawFontGlyph("A", nullptr, &h, 0, 0, 0xFFFFFF), 1);       // no texture
  UnlockTexture(*t);
  EXPECT_EQ((Ink(t, 0, 16)), (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(FontGlyphs, GlyphsAreClippedAtEveryEdge) {
  fixture::FntSpec spec;
  spec.width = 8;
  spec.height = 8;
  spec.bits_per_pixel = 2;
  spec.glyphs = {{0x8260, std::vector<uint8_t>(64, 3)}};
  FontBytes f2(fixture::WriteFnt(spec));
  spec.bits_per_pixel = 1;
  FontBytes f1(fixture::WriteFnt(spec));
  FontHeader h2, h1;
  ASSERT_TRUE(ReadFontHeader(&f2.image, &h2) && ReadFontHeader(&f1.image, &h1));
  TextureHandle t = Texture(16, 16, kFmtA8R8G8B8);
  for (auto [x, y] : {std::pair{-6, -6}, {13, -5}, {-7, 12}, {12, 12}}) DrawFontGlyph("A", t, &h2, x, y, 0xFFFFFF);
  UnlockTexture(*t);
  // 2-bit bytes hold 4 pixels, and one whose first pixel lies left of 0 is dropped whole:
  // at x -6 both bytes (-6, -2) go, at x -7 both (-7, -3). Right and bottom clip per pixel.
  std::vector<std::pair<int, int>> want;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if ((x >= 13 && y < 3) || (x >= 12 && y >= 12)) want.emplace_back(x, y);
  EXPECT_EQ(Ink(t, 0, 16), want);

  TextureHandle m = Texture(16, 16, kFmtA8R8G8B8);
  DrawFontGlyph("A", m, &h1, -6, -6, 0xFFFFFF);  // 1-bit glyphs are clipped per pixel
  UnlockTexture(*m);
  std::vector<std::pair<int, int>> mono;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) mono.emplace_back(x, y);
  EXPECT_EQ(Ink(m, 0, 16), mono);
}

class TextTextures : public FontGlyphs {
 protected:
  void SetUp() override {
    FontGlyphs::SetUp();
    fixture::FntSpec spec;
    spec.width = 20;
    spec.height = 20;
    spec.glyphs = {Dot(0x8260, 20, 20, 3), Dot(0x8261, 20, 20, 2), Dot(0x8262, 20, 20, 1),
                   Dot(0x8263, 20, 20, 3)};
    main_ = std::make_unique<FontBytes>(fixture::WriteFnt(spec));
    spec.width = 10;
    spec.height = 10;
    spec.glyphs = {Dot(0x8260, 10, 10, 3), Dot(0x8261, 10, 10, 3)};
    ruby_ = std::make_unique<FontBytes>(fixture::WriteFnt(spec));
  }
  TextureHandle Make(const std::string& text, int start_x, int height, bool ruby = true) {
    // Exactly as long as the text, so that reading past its end is caught.
    std::vector<char> exact(text.begin(), text.end());
    exact.push_back(0);
    TextureHandle t = MakeTextTexture(&main_->image, exact.data(), 256, start_x, height, ruby ? &ruby_->image : nullptr);
    if (t) made_.push_back(t);
    return t;
  }
  std::unique_ptr<FontBytes> main_, ruby_;
};

TEST_F(TextTextures, CharactersAdvanceByTheGlyphWidth) {
  TextureHandle t = Make("ABCD\\EF", 8, 64);
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)->width, 256);
  EXPECT_EQ((*t)->height, 64);
  EXPECT_FALSE((*t)->locked);
  EXPECT_EQ(Texel(t, 8, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Texel(t, 28, 0), 0xAAFFFFFFu);
  EXPECT_EQ(Texel(t, 48, 0), 0x55FFFFFFu);
  EXPECT_EQ(Texel(t, 68, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Ink(t, 0, 64).size(), 4u);  // nothing after the backslash

  // A character without a glyph still takes its place.
  TextureHandle gap = Make("AZB", 0, 64);
  EXPECT_EQ((Ink(gap, 0, 64)), (std::vector<std::pair<int, int>>{{0, 0}, {40, 0}}));
}

TEST_F(TextTextures, BlackSquareBreaksTheLine) {
  TextureHandle t = Make("AB\x81\xA1" "CD", 4, 64);
  EXPECT_EQ((Ink(t, 0, 64)), (std::vector<std::pair<int, int>>{{4, 0}, {24, 0}, {4, 20}, {24, 20}}));
  EXPECT_FALSE(Make("AB", 0, 64, false) == nullptr);
  EXPECT_EQ(MakeTextTexture(nullptr, "AB", 64, 0, 64, nullptr), nullptr);
}

TEST_F(TextTextures, RubyIsCentredOverTheLineAndDrawnBelow) {
  // Three main characters, then two ruby characters of width 10: 60 - (20 + 20) / 2.
  TextureHandle t = Make("ABC<\x82\x60\x82\x61>D", 30, 512);
  EXPECT_EQ((Ink(t, 0, 256)), (std::vector<std::pair<int, int>>{{30, 0}, {50, 0}, {70, 0}, {90, 0}}));
  EXPECT_EQ((Ink(t, 256, 512)), (std::vector<std::pair<int, int>>{{70, 256}, {80, 256}}));

  // After a line break the count starts again: start x - (10 * 2 + 20) / 2.
  TextureHandle second = Make("AB\x81\xA1<\x82\x60\x82\x61>C", 40, 512);
  EXPECT_EQ((Ink(second, 256, 512)), (std::vector<std::pair<int, int>>{{20, 276}, {30, 276}}));

  // No room below: the ruby is skipped and the text goes on after ">".
  TextureHandle none = Make("AB<\x82\x60\x82\x61>C", 0, 266);
  EXPECT_EQ((Ink(none, 0, 266)), (std::vector<std::pair<int, int>>{{0, 0}, {20, 0}, {40, 0}}));
}

TEST_F(TextTextures, RubyWalksStopAtTheEndOfTheText) {
  // Unclosed rubies, odd lengths, and a one-byte ruby character at the very end: nothing
  // may be read past the terminating zero (the buffers are exactly as long as the text).
  for (const char* text : {"A<", "A<\x82\x60", "A<\x82\x60" "B", "A<B", "<", "A\x82"}) {
    EXPECT_TRUE(Make(text, 0, 512)) << text;
    EXPECT_TRUE(Make(text, 0, 100)) << text;
    EXPECT_TRUE(Make(text, 0, 100, false)) << text;
  }
  TextureHandle t = Make("A<\x82\x60", 100, 512);
  // One ruby character found before the end: 100 + 20 - (10 + 20) / 2.
  EXPECT_EQ((Ink(t, 256, 512)), (std::vector<std::pair<int, int>>{{105, 256}}));
}

// Damaged fonts: truncations and random bytes in the header, the index and the bitmaps.
// Whatever ReadFontHeader accepts must render without reading outside the file (the
// buffers are exactly as long as the file, for the sanitizers to see).
TEST_F(TextTextures, DamagedFontsNeverReadOutsideTheFile) {
  const std::string good = main_->bytes;
  std::mt19937 rng(12);
  const char* text = "ABCD\x88\x9F\x81\xA1<\x82\x60\x82\x61>\x82\x63\xFF\xFE" "A";
  int accepted = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes(good.begin(), good.end());
    switch (round % 3) {
      case 0:
        bytes.resize(rng() % (bytes.size() + 1));
        break;
      case 1:
        for (int k = 0; k < 8; ++k) bytes[rng() % 8] = static_cast<uint8_t>(rng());
        break;
      default:
        for (int k = 0; k < 64; ++k) {
          // Index entries of the codes in the text, and any other byte.
          const size_t at = k % 2 ? fixture::FntIndexOffset(0x8260 + rng() % 4) + rng() % 2 : rng() % bytes.size();
          bytes[at] = static_cast<uint8_t>(rng());
        }
        break;
    }
    GlyphFontImage image{bytes.data(), static_cast<uint32_t>(bytes.size())};
    FontHeader h;
    const int ok = ReadFontHeader(&image, &h);
    if (bytes.size() < 65030) {
      EXPECT_EQ(ok, 0);
    }
    if (!ok) continue;
    ++accepted;
    EXPECT_LE(static_cast<uint64_t>(h.glyph_count) * h.glyph_bytes, bytes.size() - 65030);
    TextureHandle t = MakeTextTexture(&image, text, 128, 0, 300, &image);
    ASSERT_TRUE(t);
    ReleaseTextureObject(t);
  }
  EXPECT_GT(accepted, 50);
}

}  // namespace
