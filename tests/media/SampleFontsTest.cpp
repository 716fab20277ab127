// The sample fonts as the game reads them: the glyph fonts through their header and text
// textures, the system bitmap fonts through their description file and textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Quillkit/D3DTestEnv.h"
#include "fixtures/SampleFonts.h"
#include "media/FontFile.h"
#include "media/SysFont.h"
#include "platform/font/GlyphFont.h"
#include "scenes/StoryDisplay.h"
#include "support/TempDir.h"

namespace {

class SampleFonts : public tvos_test::D3DTest {
 protected:
  void TearDown() override {
    ReleaseGlyphFonts();
    FreeSysFonts();
    for (SysFontDesc& f : SysFonts) f = SysFontDesc{};
    D3DTest::TearDown();
  }
  tvos_test::ScopedTempDir dir_;
};

TEST_F(SampleFonts, TheGameReadsThem) {
  if (plat::MatchFontFace("IPAGothic").family != "IPAGothic") GTEST_SKIP() << "IPAGothic is not installed";
  ASSERT_TRUE(fixture::WriteSampleFonts(".", false));
  LoadGlyphFonts();
  const GlyphFontImage* images[3] = {&FontImageNormal, &FontImageSmall, &FontImageLarge};
  for (int i = 0; i < 3; ++i) {
    const fixture::SampleFontFile& spec = fixture::kSampleGlyphFonts[i];
    FontHeader h;
    ASSERT_EQ(ReadFontHeader(images[i], &h), 1) << spec.name;
    EXPECT_EQ(h.width, spec.width);
    EXPECT_EQ(h.height, spec.height);
    EXPECT_EQ(h.bits_per_pixel, spec.bits_per_pixel);
    EXPECT_GT(h.glyph_count, 500u);
  }
  // "テスト" in the small font, white on transparent: three glyphs of one cell each.
  const int cell = fixture::kSampleGlyphFonts[1].width;
  TextureHandle t = MakeTextTexture(&FontImageSmall, "テスト", 128, 0, 32, nullptr);
  ASSERT_TRUE(t);
  int ink = 0;
  for (int y = 0; y < cell; ++y)
    for (int x = 0; x < 3 * cell; ++x) ink += ((*t)->surface->Row32(y)[x] >> 24) > 0x80;
  EXPECT_GT(ink, 60);
  for (int y = 0; y < 32; ++y)
    for (int x = 3 * cell; x < 128; ++x) EXPECT_EQ((*t)->surface->Row32(y)[x], 0u) << x << ", " << y;
  ReleaseTextureObject(t);

  LoadSysFonts();
  for (const SysFontDesc& f : SysFonts) {
    ASSERT_TRUE(f.texture);
    EXPECT_EQ((*f.texture)->width, f.TexWidth);
    EXPECT_EQ(f.FontWidthNum, 16);
    EXPECT_GT(f.widths['W'], f.widths['i']);  // proportional
  }
  EXPECT_GT(GetSysFontTextWidth("SAMPLE", -1), 6 * 10);
}

// The whole way of an outlined label: description file, texture, queue and rasterizer.
TEST_F(SampleFonts, OutlinedLabelReachesTheScreen) {
  if (plat::MatchFontFace("IPAGothic").family != "IPAGothic") GTEST_SKIP() << "IPAGothic is not installed";
  ASSERT_TRUE(fixture::WriteSampleFonts(".", false));
  LoadSysFonts();
  SetRenderTargetD3D(nullptr);
  ClearRenderTarget(gpu::kClearTarget, 0xFF808080);
  const int width = GetSysFontTextWidth("TVOS 60", 24);
  ASSERT_GT(width, 40);
  EXPECT_EQ(DrawSysFontText(1, 320, "TVOS 60", 24, 100, 255, 255, 24, 999), 1);
  ASSERT_EQ(GrpExecuteQueue(nullptr), 1);
  GrpResetQueue(nullptr);
  int white = 0, black = 0, other_outside = 0;
  const int x0 = 320 - width / 2 - 1, x1 = 320 - width / 2 + width + 1;
  for (int y = 90; y < 135; ++y) {
    for (int x = 250; x < 390; ++x) {
      const uint32_t p = Pixel(x, y) & 0xFFFFFF;
      const bool inside = x >= x0 && x <= x1 && y >= 99 && y <= 125;
      if (!inside) {
        other_outside += p != 0x808080;
        continue;
      }
      white += (p & 0xFF) >= 0xF0;
      black += (p & 0xFF) <= 0x30;
    }
  }
  EXPECT_GT(white, 40);
  EXPECT_GT(black, 40);  // the outline
  EXPECT_EQ(other_outside, 0);
}

// The fonts fit the texts that read them: the hit log and win quote cut 24-texel cells from
// the small font and step the win quote at 85 % of the large font's width (20 pixels); a
// story page draws each line's readings, from the small font, in a strip 8 pixels above the
// line's top, so on screen a reading must end above its line's glyphs.
TEST_F(SampleFonts, StoryReadingsSitAboveTheirLineWhileTheQuoteCellsStay) {
  if (plat::MatchFontFace("IPAGothic").family != "IPAGothic") GTEST_SKIP() << "IPAGothic is not installed";
  ASSERT_TRUE(fixture::WriteSampleFonts(".", false));
  LoadGlyphFonts();
  FontHeader small, large;
  ASSERT_EQ(ReadFontHeader(&FontImageSmall, &small), 1);
  ASSERT_EQ(ReadFontHeader(&FontImageLarge, &large), 1);
  EXPECT_EQ(small.width, 24);
  EXPECT_EQ(small.height, 24);
  EXPECT_EQ(large.width * 85 / 100, 20);

  // "ほ<あい>" on two lines: a reading over each line's character.
  const std::string page = "\x82\xD9<\x82\xA0\x82\xA2>\r\n\x82\xD9<\x82\xA0\x82\xA2>";
  TextureHandle t = MakeStoryMessageTexture(page.data(), page.data() + page.size());
  ASSERT_TRUE(t);
  const int h = large.height;
  // The inked rows of each line's glyphs and of its readings, in screen rows from the line's
  // top: glyphs from texture row h * line, readings from 256 + h * line drawn 8 rows up.
  for (int line = 0; line < 2; ++line) {
    int glyph_top = h, reading_bottom = -1000;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < kStoryTextureWidth; ++x) {
        if (((*t)->surface->Row32(h * line + y)[x] >> 24) > 0x40) glyph_top = std::min(glyph_top, y);
        if (((*t)->surface->Row32(kStoryRubyRow + h * line + y)[x] >> 24) > 0x40) reading_bottom = std::max(reading_bottom, y - 8);
      }
    }
    ASSERT_LT(glyph_top, h) << "line " << line << " has no glyph";
    ASSERT_GT(reading_bottom, -1000) << "line " << line << " has no reading";
    EXPECT_LT(reading_bottom, glyph_top) << "line " << line << ": the reading runs into its line";
  }
  ReleaseTextureObject(t);
}

}  // namespace
