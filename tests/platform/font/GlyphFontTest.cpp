// Glyph fonts of the layer: face names matched to installed Japanese fonts, the glyph
// bitmaps in the renderer's row layout, Shift-JIS codes, and the test glyph source.
#include "platform/font/GlyphFont.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The matcher answers even an unknown name with some installed font, so only the exact family name
// in its answer proves that IPAGothic is there. Tests that depend on its shapes skip otherwise.
bool HaveIpaGothic() { return plat::MatchFontFace("IPAGothic").family == "IPAGothic"; }

// The face name is passed on as Shift-JIS bytes, unconverted. The font comes from
// plat::OpenGlyphFont, so a factory set with SetGlyphFontFactory takes effect here too; callers
// assert the pointer before using it.
std::unique_ptr<plat::GlyphFont> OpenFace(const char* face_sjis, int height, uint32_t weight = 400) {
  plat::FontRequest r;
  r.face = face_sjis;
  r.height = height;
  r.weight = weight;
  return plat::OpenGlyphFont(r);
}

TEST(GlyphFont, SystemFaceNamesMatchInstalledJapaneseFonts) {
  if (!HaveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
  struct Case {
    const char* face;
    const char* family;  // null: any font with Japanese
  } cases[] = {
      {"ＭＳ ゴシック", "IPAGothic"},
      {"ms gothic", "IPAGothic"},
      {"IPAGothic", "IPAGothic"},
      {"No Such Face At All", nullptr},
  };
  for (const Case& c : cases) {
    plat::FontMatch m = plat::MatchFontFace(c.face);
    EXPECT_FALSE(m.file.empty()) << c.face;
    // With a null family the test asks only that some font file was found, since the fallback font
    // differs between machines.
    if (c.family) {
      EXPECT_EQ(m.family, c.family) << c.face;
    }
  }
  // The proportional system face takes the proportional IPA font when it is there.
  plat::FontMatch ui = plat::MatchFontFace("MS UI Gothic");
  // Either family passes, because IPAPGothic may be missing where IPAGothic is installed.
  EXPECT_TRUE(ui.family == "IPAPGothic" || ui.family == "IPAGothic") << ui.family;
}

TEST(GlyphFont, CellHeightSplitsIntoAscentAndDescent) {
  if (!HaveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
  for (int h : {12, 16, 22, 30}) {
    auto f = OpenFace("\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E", h);  // ＭＳ ゴシック
    ASSERT_TRUE(f);
    plat::FontMetrics m = f->Metrics();
    EXPECT_EQ(m.height, h);
    // The requested height is the whole cell: ascent and descent must share it without a lost or
    // extra row, whatever way the split is rounded.
    EXPECT_EQ(m.ascent + m.descent, h);
    EXPECT_GT(m.ascent, m.descent);
  }
}

TEST(GlyphFont, GrayGlyphsHave65LevelsInPaddedRows) {
  if (!HaveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
  auto f = OpenFace("MS UI Gothic", 16);
  ASSERT_TRUE(f);
  plat::GlyphBitmap g;
  ASSERT_TRUE(f->RenderGlyph(0x8ABF, plat::GlyphFormat::kGray65, {}, &g));  // 漢
  const uint32_t w = g.metrics.black_box_x, h = g.metrics.black_box_y;
  // These two bounds stop the test from passing on an empty or tiny bitmap, whose loops below
  // would check little or nothing.
  ASSERT_GT(w, 4u);
  ASSERT_GT(h, 4u);
  EXPECT_LE(h, 16u);
  const uint32_t row = plat::GlyphRowBytes(plat::GlyphFormat::kGray65, w);
  EXPECT_EQ(row % 4, 0u);
  // The exact size also makes the indexing below valid: y * row + x stays inside bits for each y
  // below h and x below row.
  ASSERT_EQ(g.bits.size(), static_cast<size_t>(row) * h);
  uint8_t top = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < row; ++x) {
      const uint8_t v = g.bits[y * row + x];
      // Columns from w to the end of the row exist only to fill it to a multiple of four bytes,
      // and they must be zero.
      if (x >= w) {
        EXPECT_EQ(v, 0) << "padding at " << x << "," << y;
      }
      EXPECT_LE(v, 64);
      top = std::max(top, v);
    }
  }
  EXPECT_EQ(top, 64);  // the strokes of a 16-pixel kanji cover whole pixels
  EXPECT_GT(g.metrics.cell_inc_x, 8);
}

TEST(GlyphFont, MonoGlyphsArePackedMostSignificantBitFirst) {
  if (!HaveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
  auto f = OpenFace("MS UI Gothic", 16);
  ASSERT_TRUE(f);
  plat::GlyphBitmap gray, mono;
  ASSERT_TRUE(f->RenderGlyph('I', plat::GlyphFormat::kGray65, {}, &gray));
  ASSERT_TRUE(f->RenderGlyph('I', plat::GlyphFormat::kMono, {}, &mono));
  const uint32_t w = mono.metrics.black_box_x, h = mono.metrics.black_box_y;
  ASSERT_GT(h, 0u);
  const uint32_t row = plat::GlyphRowBytes(plat::GlyphFormat::kMono, w);
  EXPECT_EQ(row, 4u);  // a narrow glyph still takes a whole 32-bit row
  ASSERT_EQ(mono.bits.size(), static_cast<size_t>(row) * h);
  uint32_t set = 0;
  for (uint32_t y = 0; y < h; ++y) {
    // The loop runs over all 32 bits of the row, not just w, so that stray bits in the padding are
    // found as well.
    for (uint32_t x = 0; x < row * 8; ++x) {
      // Pixel x is in byte x / 8, counted from the top bit: x = 10 is byte 1 with mask 0x80 >> 2 =
      // 0x20.
      const bool bit = mono.bits[y * row + x / 8] & (0x80 >> (x % 8));
      if (x >= w) {
        EXPECT_FALSE(bit);
      }
      set += bit;
    }
  }
  EXPECT_GT(set, h / 2);  // the stem of the I
}

TEST(GlyphFont, ShiftJisCodesSelectTheirCharacters) {
  if (!HaveIpaGothic()) GTEST_SKIP() << "IPAGothic is not installed";
  auto f = OpenFace("MS UI Gothic", 16);
  ASSERT_TRUE(f);
  plat::GlyphBitmap full, half, wide_a;
  // Codes above 0xFF carry the lead byte in the high half, 0x83 then 0x41 here; a single-byte
  // character such as 0xB1 is passed as it is.
  ASSERT_TRUE(f->RenderGlyph(0x8341, plat::GlyphFormat::kGray65, {}, &full));  // ア
  ASSERT_TRUE(f->RenderGlyph(0xB1, plat::GlyphFormat::kGray65, {}, &half));    // ｱ
  EXPECT_FALSE(half.bits.empty());
  EXPECT_LT(half.metrics.cell_inc_x, full.metrics.cell_inc_x);
  ASSERT_TRUE(f->RenderGlyph(0x8260, plat::GlyphFormat::kGray65, {}, &wide_a));  // Ａ
  EXPECT_FALSE(wide_a.bits.empty());
  plat::GlyphBitmap bad;
  EXPECT_FALSE(f->RenderGlyph(0x82, plat::GlyphFormat::kGray65, {}, &bad));    // a lead byte alone
  EXPECT_FALSE(f->RenderGlyph(0x4142, plat::GlyphFormat::kGray65, {}, &bad));  // not a lead byte
  // Neither failed call may leave pixels behind in the output bitmap.
  EXPECT_TRUE(bad.bits.empty());
  plat::GlyphBitmap space;
  // A blank glyph is a success, not a failure: it has no bits, yet it still moves the pen.
  ASSERT_TRUE(f->RenderGlyph(' ', plat::GlyphFormat::kGray65, {}, &space));
  EXPECT_TRUE(space.bits.empty());
  EXPECT_GT(space.metrics.cell_inc_x, 0);
}

// Needs no installed font, so it never skips.
TEST(GlyphFont, FakeSourceMakesBoxesAndCanFail) {
  plat::FontMetrics fm;
  fm.height = 16;
  fm.ascent = 14;
  fm.descent = 2;
  plat::FakeGlyphFont fake(fm);
  fake.SetDefaultGlyph(5, 3, 1, 12, 8, 40);
  fake.FailCode(0x8140);
  plat::GlyphBitmap g;
  ASSERT_TRUE(fake.RenderGlyph('A', plat::GlyphFormat::kGray65, {}, &g));
  EXPECT_EQ(g.metrics.black_box_x, 5u);
  EXPECT_EQ(g.metrics.cell_inc_x, 8);
  // A box 5 pixels wide takes 8 bytes a row in the gray format, times 3 rows; the mono form below
  // takes 4 bytes a row.
  ASSERT_EQ(g.bits.size(), 8u * 3);
  EXPECT_EQ(g.bits[0], 40);
  EXPECT_EQ(g.bits[4], 40);
  EXPECT_EQ(g.bits[5], 0);  // padding
  ASSERT_TRUE(fake.RenderGlyph('A', plat::GlyphFormat::kMono, {}, &g));
  ASSERT_EQ(g.bits.size(), 4u * 3);
  // Five set pixels from the top bit down are 11111000, or 0xF8.
  EXPECT_EQ(g.bits[0], 0xF8);  // level 40 counts as set
  EXPECT_FALSE(fake.RenderGlyph(0x8140, plat::GlyphFormat::kGray65, {}, &g));
  // The log keeps the order of the calls and includes the code that failed.
  EXPECT_EQ((fake.Requests()), (std::vector<uint32_t>{'A', 'A', 0x8140}));
}

TEST(GlyphFont, FactoryReplacesTheSystemFonts) {
  plat::FakeGlyphFont* made = nullptr;
  // The lambda holds a reference to the local made, so it must not stay installed after this test
  // returns.
  plat::SetGlyphFontFactory([&](const plat::FontRequest& r) {
    auto f = std::make_unique<plat::FakeGlyphFont>(plat::FontMetrics{r.height, r.height, 0, 0, 0, 0, 0});
    made = f.get();
    return f;
  });
  auto f = OpenFace("MS UI Gothic", 20);
  // Taken out before the first assertion: a failing ASSERT returns at once and would leave the
  // factory in place for later tests.
  plat::SetGlyphFontFactory(nullptr);
  ASSERT_TRUE(f);
  // The same pointer shows that the factory's object is handed out itself, not wrapped or
  // replaced.
  EXPECT_EQ(f.get(), made);
  EXPECT_EQ(f->Metrics().height, 20);
}

}  // namespace
