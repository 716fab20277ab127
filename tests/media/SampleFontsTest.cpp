// The sample fonts as the game reads them: the glyph fonts through their header and text
// textures, the system bitmap fonts through their description file and textures.
#include <gtest/gtest.h>

#include "Quillkit/D3DTestEnv.h"
#include "fixtures/SampleFonts.h"
#include "media/FontFile.h"
#include "media/SysFont.h"
#include "platform/font/GlyphFont.h"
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

}  // namespace
