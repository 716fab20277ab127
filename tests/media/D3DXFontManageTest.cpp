// The glyph text renderer: escapes, colour tags, the alpha ramp, 1-bit glyphs and clipping
// through the test glyph source, and one golden picture of Japanese text through FreeType.
#include "media/D3DXFontManage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Quillkit/D3DTestEnv.h"
#include "platform/image/Image.h"
#include "support/Golden.h"

namespace {

// Draws short texts into small textures and compares the texels with expected positions and
// colours. Most tests install a factory for fake fonts, so glyph shapes and advances are known
// exactly: a test sets its glyphs first, then builds a renderer, which asks the factory for its
// font, attaches a canvas and begins text drawing. A canvas starts filled with this value, and a
// texel that still holds it counts as untouched. The last tests use a device for textures the
// renderer creates itself, and compare real Japanese glyphs with a stored picture.
constexpr uint32_t kFill = 0x11111111;

struct Canvas {
  gpu::Texture* tex;
  // The canvas holds the reference that Create returns and drops it in its destructor, so it must
  // outlive a renderer that still draws into it.
  explicit Canvas(int w = 128, int h = 32, gpu::Format f = gpu::Format::kA8R8G8B8)
      : tex(gpu::Texture::Create(w, h, 0, f, gpu::Pool::kSystemMem)) {
    tex->level0()->Fill(kFill);
  }
  ~Canvas() { tex->Release(); }
  uint32_t At(int x, int y) const { return const_cast<gpu::Texture*>(tex)->level0()->Row32(y)[x]; }
  // Every texel that no longer holds the fill, in row order.
  std::vector<std::pair<int, int>> Touched() const {
    // Rows form the outer loop, so expected lists must be sorted by y and then by x. A texel drawn
    // in exactly the fill colour would be missed, so tests must draw in other colours.
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < tex->height(); ++y)
      for (int x = 0; x < tex->width(); ++x)
        if (At(x, y) != kFill) out.emplace_back(x, y);
    return out;
  }
};

// Every font made while the test runs is a fake: 16 pixels high with its baseline 12 down,
// and by default every character is one full texel at the pen, 8 pixels wide.
class FakeFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory captures this fixture, so TearDown has to remove it before the fixture is gone.
    plat::SetGlyphFontFactory([this](const plat::FontRequest& r) {
      requests_.push_back(r);
      auto f = std::make_unique<plat::FakeGlyphFont>(plat::FontMetrics{16, 12, 4, 0, 0, 8, 16});
      // A glyph origin of 12 equals the baseline of 12, which puts the glyph's top row exactly at
      // the pen's y. Level 64 is full coverage.
      f->SetDefaultGlyph(1, 1, 0, 12, 8, 64);
      if (configure_) configure_(f.get());
      // Ownership leaves with the return value; this plain pointer is good only while the renderer
      // keeps the font.
      fake_ = f.get();
      return f;
    });
  }
  void TearDown() override { plat::SetGlyphFontFactory(nullptr); }

  std::unique_ptr<CD3DXFontManage> Renderer(Canvas& c, bool antialias = true) {
    FontManageSettings s;
    // The description is filled first because that call resets Quality to 0; setting Quality
    // earlier would lose the antialias choice.
    CreateMenuFontDesc(&s.font);
    s.font.Quality = antialias ? 4 : 0;
    auto r = std::make_unique<CD3DXFontManage>(&s);
    r->AttachTexture(c.tex);
    BeginTextureText(r.get());
    return r;
  }

  static plat::FakeGlyphFont::Glyph Row(std::vector<uint8_t> levels, int32_t advance) {
    plat::FakeGlyphFont::Glyph g;
    // The width is read from the vector before the next line moves it away; the other order would
    // give a width of 0.
    g.metrics = {static_cast<uint32_t>(levels.size()), 1, 0, 12, advance, 0};
    g.levels = std::move(levels);
    return g;
  }
  static plat::FakeGlyphFont::Glyph Box(uint32_t w, uint32_t h, int32_t origin_x, int32_t advance) {
    plat::FakeGlyphFont::Glyph g;
    g.metrics = {w, h, origin_x, 12, advance, 0};
    g.levels.assign(static_cast<size_t>(w) * h, 64);
    return g;
  }

  // Runs inside the factory, so a test must set it before it calls Renderer; setting it later
  // leaves an existing font unchanged.
  std::function<void(plat::FakeGlyphFont*)> configure_;
  plat::FakeGlyphFont* fake_ = nullptr;
  std::vector<plat::FontRequest> requests_;
};

using Points = std::vector<std::pair<int, int>>;

TEST_F(FakeFontTest, MenuFontDescriptionAndTheFontItAsksFor) {
  FontDescription d;
  // A value other than the expected 0 proves that the call writes the field rather than leaving it
  // alone.
  d.Quality = 9;
  CreateMenuFontDesc(&d);
  EXPECT_EQ(d.Height, 16);
  EXPECT_EQ(d.Weight, 400u);
  EXPECT_EQ(d.MipLevels, 1u);
  EXPECT_EQ(d.CharSet, 1);
  EXPECT_EQ(d.Quality, 0);
  EXPECT_EQ(d.PitchAndFamily, 0x30);
  EXPECT_STREQ(d.FaceName, "MS UI Gothic");
  Canvas c;
  auto r = Renderer(c);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].face, "MS UI Gothic");
  EXPECT_EQ(requests_[0].height, 16);
  EXPECT_EQ(requests_[0].weight, 400u);
  EXPECT_EQ(r->text_state.font_height, 16);
  EXPECT_EQ(r->text_state.antialias, 1u);
  EXPECT_EQ(r->text_state.matrix.m11, 0x10000);
  EXPECT_EQ(r->text_state.matrix.m22, 0x10000);
  EXPECT_EQ(r->text_state.matrix.m12, 0);
}

TEST_F(FakeFontTest, LineBreakEscapeReturnsToTheLineStart) {
  Canvas c;
  auto r = Renderer(c);
  // The text holds a backslash and an "n", not a newline character. The second line starts at x 10
  // again and 16 rows lower, the font height.
  r->DrawText(0, 10, 0, "AB\\nCD", 0xFFFFFFFF);
  EXPECT_EQ(c.Touched(), (Points{{10, 0}, {18, 0}, {10, 16}, {18, 16}}));
  EXPECT_EQ(c.At(10, 16), 0xFFFFFFFFu);
}

TEST_F(FakeFontTest, ColourTagsAndOtherEscapes) {
  // When a tag is accepted, its numbers are red, green, blue and alpha, so 230,0,0,255 becomes
  // 0xFFE60000. In the row that begins with "A", the first texel comes before the tag and keeps
  // the caller's white. Rows that draw nothing leave the colour at 0, and it is not compared.
  struct Case {
    const char* text;
    Points drawn;
    uint32_t first;  // the first texel drawn
  } cases[] = {
      {"\\@COLOR@<230,0,0,255>X", {{0, 0}}, 0xFFE60000},
      {"\\@COLOR@<230,230,230,255>X", {{0, 0}}, 0xFFE6E6E6},
      {"A\\@COLOR@<1,2,3,128>B", {{0, 0}, {8, 0}}, 0xFFFFFFFF},
      {"\\@COLOR@<230,0,0>X", {{0, 0}}, 0x00E60000},  // no alpha: invisible
      {"\\@COLOR@<230,,0,255>X", {{0, 0}}, 0x00E60000},  // an empty number stops the reading
      {"\\@COLOR@<>X", {}, 0},                         // the rest of the text is skipped
      {"\\@COLOR@<1,2,3,255X", {}, 0},                  // no ">": likewise
      {"\\@COLOR@ab>X", {{0, 0}}, 0xFFFFFFFF},          // no "<": the colour stays
      {"\\@COLOR>XY", {{0, 0}, {8, 0}, {16, 0}, {24, 0}, {32, 0}, {40, 0}, {48, 0}, {56, 0}, {64, 0}}, 0xFFFFFFFF},
      {"\\qX", {{0, 0}, {8, 0}}, 0xFFFFFFFF},  // only the backslash goes
      {"\\\\X", {{0, 0}, {8, 0}}, 0xFFFFFFFF},
      {"X\\", {{0, 0}}, 0xFFFFFFFF},
  };
  for (const Case& k : cases) {
    Canvas c;
    auto r = Renderer(c);
    r->DrawText(0, 0, 0, k.text, 0xFFFFFFFF);
    EXPECT_EQ(c.Touched(), k.drawn) << k.text;
    if (!k.drawn.empty()) {
      EXPECT_EQ(c.At(k.drawn[0].first, k.drawn[0].second), k.first) << k.text;
    }
  }
  // The colour set by a tag stays for the next characters.
  Canvas c;
  auto r = Renderer(c);
  r->DrawText(0, 0, 0, "A\\@COLOR@<0,0,255,255>BC", 0xFFFFFFFF);
  EXPECT_EQ(c.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(c.At(8, 0), 0xFF0000FFu);
  EXPECT_EQ(c.At(16, 0), 0xFF0000FFu);
}

TEST_F(FakeFontTest, MeasuringCountsTheFirstLineWithoutEscapes) {
  // An odd advance shows how centring rounds: (200 - 61) / 2 is 69.5, and the glyph lands at 69.
  configure_ = [](plat::FakeGlyphFont* f) { f->SetGlyph('W', Row({64}, 61)); };
  Canvas c(256, 32);
  auto r = Renderer(c);
  // A tag that never closes ends the measuring, so only the "A" before it counts. A double-byte
  // character adds one advance, and a lead byte at the end adds none. The literal is split after
  // \xA0 because the compiler would otherwise read the following "A" as another hex digit.
  struct Case {
    const char* text;
    int width;
  } cases[] = {
      {"AB", 16},
      {"\\qAB", 16},  // an escape's character is not measured, though it is drawn
      {"AB\\nCDE", 16},
      {"A\\@COLOR@<1,2,3,4>B", 16},
      {"A\\@never closed", 8},
      {"\x82\xA0" "A", 16},
      {"A\x82", 8},
      {"W", 61},
      {"", 0},
  };
  for (const Case& k : cases) EXPECT_EQ(r->MeasureText(k.text), k.width) << k.text;
  EXPECT_EQ(r->MeasureText(nullptr), 0);
  // Centred in a box 200 wide: (200 - 61) / 2.
  r->DrawText(1, 200, 0, "W", 0xFFFFFFFF);
  EXPECT_EQ(c.Touched(), (Points{{69, 0}}));
}

TEST_F(FakeFontTest, GreyLevelsGoThroughTheAlphaRamp) {
  // The three levels are full, half and empty coverage out of 64.
  configure_ = [](plat::FakeGlyphFont* f) { f->SetGlyph('A', Row({64, 32, 0}, 8)); };
  Canvas c;
  auto r = Renderer(c);
  r->DrawText(0, 0, 0, "A", 0xFF123456);
  // A new alpha must rebuild the ramp: level 32 now gives 128 x 32 / 64 = 64, or 0x40, where the
  // first draw gave 255 x 32 / 64 = 127, or 0x7F. Red, green and blue stay as passed.
  r->DrawText(0, 0, 1, "A", 0x80123456);
  r->DrawText(0, 0, 2, "A", 0xFF123456);
  EXPECT_EQ(c.At(0, 0), 0xFF123456u);
  EXPECT_EQ(c.At(1, 0), 0x7F123456u);
  EXPECT_EQ(c.At(2, 0), 0x00123456u);  // the whole black box is written
  EXPECT_EQ(c.At(0, 1), 0x80123456u);
  EXPECT_EQ(c.At(1, 1), 0x40123456u);
  EXPECT_EQ(c.At(0, 2), 0xFF123456u);  // the ramp follows the alpha back
  EXPECT_EQ(c.At(3, 0), kFill);
  // The ramp is read after the third draw, so it belongs to alpha 0xFF again, not to the 0x80 in
  // between.
  EXPECT_EQ(r->text_state.ramp[64], 255);
  EXPECT_EQ(r->text_state.ramp[32], 127);
}

TEST_F(FakeFontTest, OneBitGlyphsClearTheAlphaOfEmptyTexels) {
  // Ten texels in a row need more than eight bits, and the last one lies beyond the advance of 8:
  // the glyph's box, not its advance, decides what is written.
  configure_ = [](plat::FakeGlyphFont* f) { f->SetGlyph('A', Row({64, 0, 64, 0, 0, 0, 0, 0, 0, 64}, 8)); };
  Canvas c;
  auto r = Renderer(c, false);
  EXPECT_EQ(r->text_state.antialias, 0u);
  r->DrawText(0, 0, 0, "A", 0xC0102030);
  EXPECT_EQ(c.At(0, 0), 0xC0102030u);
  EXPECT_EQ(c.At(1, 0), 0x00102030u);
  EXPECT_EQ(c.At(2, 0), 0xC0102030u);
  EXPECT_EQ(c.At(9, 0), 0xC0102030u);
  EXPECT_EQ(c.At(10, 0), kFill);
}

TEST_F(FakeFontTest, GlyphsAreClippedAtEveryEdgeAndSpareTheBottomRow) {
  configure_ = [](plat::FakeGlyphFont* f) {
    f->SetGlyph('A', Box(6, 6, 0, 8));
    f->SetGlyph('B', Box(6, 6, 4, 8));  // its box starts right of the pen
  };
  Canvas c(16, 16);
  auto r = Renderer(c);
  // The first four pens cross the corners and the last two lie wholly outside. For example, {13,
  // -2} covers x 13 to 18 and y -2 to 3, which leaves x 13 to 15 and y 0 to 3. The advance is 8 in
  // all six cases, so clipping never moves the following text.
  const std::pair<int, int> pens[] = {{-3, -3}, {13, -2}, {-2, 12}, {12, 12}, {-40, 5}, {5, 40}};
  std::set<std::pair<int, int>> want;
  for (auto [px, py] : pens) {
    EXPECT_EQ(r->DrawGlyph('A', px, py), 8);
    for (int y = py; y < py + 6; ++y)
      for (int x = px; x < px + 6; ++x)
        if (x >= 0 && x < 16 && y >= 0 && y < 15) want.emplace(x, y);
  }
  r->DrawGlyph('B', 10, 5);  // texels 14..19: only 14 and 15 are inside
  for (int y = 5; y < 11; ++y) want.insert({{14, y}, {15, y}});
  const Points got = c.Touched();
  EXPECT_EQ((std::set<std::pair<int, int>>(got.begin(), got.end())), want);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(c.At(x, 15), kFill);
}

TEST_F(FakeFontTest, CharacterCodesAndFailingGlyphs) {
  configure_ = [](plat::FakeGlyphFont* f) { f->FailCode('B'); };
  Canvas c;
  auto r = Renderer(c);
  // Bytes 82 A0 join into one request for 0x82A0, while B1 stands alone. The final 82 has no
  // second byte and causes no request. The literal is split because "C" is a hex digit and would
  // be taken into the escape.
  r->DrawText(0, 0, 0, "AB\xB1\x82\xA0" "C\x82", 0xFFFFFFFF);
  EXPECT_EQ(fake_->Requests(), (std::vector<uint32_t>{'A', 'B', 0xB1, 0x82A0, 'C'}));
  // B fails: it draws nothing and takes no room.
  EXPECT_EQ(c.Touched(), (Points{{0, 0}, {8, 0}, {16, 0}, {24, 0}}));
}

TEST_F(FakeFontTest, NothingIsDrawnWithoutALockedThirtyTwoBitTexture) {
  Canvas c;
  // The renderer is built by hand because the fixture's helper already begins the text, and this
  // test needs the state before that.
  FontManageSettings s;
  CreateMenuFontDesc(&s.font);
  CD3DXFontManage r(&s);
  r.AttachTexture(c.tex);
  EXPECT_EQ(r.DrawText(0, 0, 0, "A", 0xFFFFFFFF), 0);  // not begun
  EXPECT_TRUE(c.Touched().empty());
  BeginTextureText(&r);
  r.DrawText(0, 0, 0, "A", 0xFFFFFFFF);
  EndTextureText(&r);
  EXPECT_EQ(r.lock_bits, nullptr);
  r.DrawText(0, 8, 0, "A", 0xFFFFFFFF);  // ended
  EXPECT_EQ(c.Touched(), (Points{{0, 0}}));

  gpu::Texture* narrow = gpu::Texture::Create(16, 16, 0, gpu::Format::kA4R4G4B4, gpu::Pool::kSystemMem);
  narrow->level0()->Fill(0x12345678);
  // The copy covers 16 rows of full pitch in bytes, so it catches a write anywhere in the level
  // whatever the texel size.
  const std::vector<uint8_t> before(narrow->level0()->bits(), narrow->level0()->bits() + 16 * narrow->level0()->pitch());
  r.AttachTexture(narrow);
  BeginTextureText(&r);
  r.DrawText(0, 0, 0, "AAAA", 0xFFFFFFFF);
  EndTextureText(&r);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), narrow->level0()->bits()));
  narrow->Release();
}

TEST_F(FakeFontTest, WithoutAFontGlyphsAdvanceNothing) {
  // This replaces the factory from SetUp and must come before the renderer is built, since that is
  // when the font is requested.
  plat::SetGlyphFontFactory([](const plat::FontRequest&) { return nullptr; });
  Canvas c;
  auto r = Renderer(c);
  EXPECT_EQ(r->DrawGlyph('A', 0, 0), 0);
  EXPECT_EQ(r->MeasureText("ABC"), 0);
  r->DrawText(0, 0, 0, "ABC", 0xFFFFFFFF);
  EXPECT_TRUE(c.Touched().empty());
}

class FontTextureTest : public tvos_test::D3DTest {
 protected:
  void TearDown() override {
    // Without this, the fake from one test would still answer in the next, and the golden picture
    // needs the system font.
    plat::SetGlyphFontFactory(nullptr);
    D3DTest::TearDown();
  }
};

TEST_F(FontTextureTest, CreatedTexturesAreOwnedAttachedOnesAreNot) {
  plat::SetGlyphFontFactory([](const plat::FontRequest&) {
    auto f = std::make_unique<plat::FakeGlyphFont>(plat::FontMetrics{16, 12, 4, 0, 0, 8, 16});
    f->SetDefaultGlyph(2, 2, 0, 12, 8, 64);
    return f;
  });
  FontManageSettings s;
  // A device together with a width and height makes the renderer create its own texture; the tests
  // above leave the device unset and attach one.
  s.device = g_pD3DDevice;
  s.width = 40;
  s.height = 20;
  CreateMenuFontDesc(&s.font);
  s.font.Quality = 4;
  {
    CD3DXFontManage r(&s);
    ASSERT_NE(r.texture, nullptr);
    EXPECT_EQ(r.attached, 0u);
    EXPECT_EQ(r.surface_width, 40u);
    EXPECT_EQ(r.surface_height, 20u);
    EXPECT_EQ(r.texture->format(), gpu::Format::kA8R8G8B8);
    EXPECT_EQ(r.texture->pool(), gpu::Pool::kSystemMem);
    BeginTextureText(&r);
    r.DrawText(0, 1, 1, "A", 0xFFFFFFFF);
    EndTextureText(&r);
    EXPECT_EQ(r.texture->level0()->Row32(1)[1], 0xFFFFFFFFu);
    EXPECT_EQ(r.texture->level0()->Row32(0)[0], 0u);  // transparent black around it
  }
  Canvas c;
  // The count is now 2. After the renderer is gone, one Release must leave 1; a reference it had
  // kept or dropped would give another number.
  c.tex->AddRef();
  {
    CD3DXFontManage r(&s);
    r.AttachTexture(c.tex);
    EXPECT_EQ(r.attached, 1u);
    EXPECT_EQ(r.surface_width, 128u);
  }
  EXPECT_EQ(c.tex->Release(), 1u);  // the renderer took and dropped no reference

  // The starting -1 cannot be mistaken for a measured width, so the check below shows that the
  // call wrote it.
  int width = -1;
  TextureHandle h = DrawD3DXFontText(16, "AB\\nC", &width);
  ASSERT_TRUE(h);
  EXPECT_EQ(width, 16);  // the first line
  EXPECT_EQ((*h)->width, 16);
  EXPECT_EQ((*h)->height, 16);
  EXPECT_EQ((*h)->desc.pool, kPoolManaged);
  EXPECT_EQ((*h)->surface->Row32(0)[8], 0xFFFFFFFFu);
  EXPECT_EQ((*h)->surface->Row32(2)[0], 0u);  // C went below the texture's 16 rows
  ReleaseTextureObject(h);
  EXPECT_EQ(DrawD3DXFontText(-4, "A", nullptr), nullptr);
}

// Japanese text in the real system font: the glyph outlines, their 65 levels, the face
// match and the Shift-JIS conversion together.
TEST_F(FontTextureTest, JapaneseTextMatchesItsGoldenPicture) {
  // Without this face another one would be matched, and its shapes could not agree with the stored
  // picture.
  if (plat::MatchFontFace("IPAGothic").family != "IPAGothic") GTEST_SKIP() << "IPAGothic is not installed";
  int width = 0;
  TextureHandle h = DrawD3DXFontText(22, "格闘の文字、ひらがなとカタカナ。ＡＢＣ abc 123 ｱｲｳ", &width);
  ASSERT_TRUE(h);
  const int w = (*h)->width, ht = (*h)->height;
  EXPECT_EQ(w, width);
  EXPECT_GT(w, 300);
  std::vector<uint32_t> picture(static_cast<size_t>(w) * ht);
  // The glyph's alpha becomes an opaque grey: the shift leaves alpha in the low byte, and the
  // multiplication copies it into red, green and blue. Alpha 0x7F gives 0xFF7F7F7F.
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x) picture[y * w + x] = 0xFF000000u | ((*h)->surface->Row32(y)[x] >> 24) * 0x010101u;
  ReleaseTextureObject(h);

  const std::string path = tvos_test::GoldenPath("media", "japanese-text.png");
  // An update run writes the picture and then skips, so it is not reported as a passed comparison.
  if (tvos_test::UpdateGoldenRequested()) {
    ASSERT_TRUE(tvos_test::WriteGoldenPicture(path, picture.data(), w, ht)) << path;
    GTEST_SKIP() << "wrote " << path;
  }
  plat::image::Image golden;
  ASSERT_TRUE(tvos_test::ReadGoldenPicture(path, &golden)) << path << " is missing: run with --update-golden";
  ASSERT_EQ(golden.info.width, w);
  ASSERT_EQ(golden.info.height, ht);
  // Another FreeType release may hint a pixel differently; the picture must stay the same.
  int off = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    // One byte is enough because the three colour channels are equal in the picture built above.
    const int a = static_cast<int>(picture[i] & 0xFF), b = static_cast<int>(golden.pixels[i] & 0xFF);
    if (std::abs(a - b) > 32) ++off;
  }
  // Half a percent of the pixels may differ by more than 32 levels: a picture of 400 by 22 has
  // 8800 pixels and may have 44 such differences.
  EXPECT_LE(off, static_cast<int>(picture.size() / 200)) << "pixels that differ from " << path;
}

}  // namespace
