// A small fighter written by our writers, drawn at several frames and zooms into one
// picture and compared with the golden picture in tests/Quillkit/golden. Run the test with
// --update-golden (or TVOS_UPDATE_GOLDEN=1) to write the picture afresh, then look at it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CharaDrawFixtures.h"
#include "D3DTestEnv.h"
#include "platform/image/Image.h"

using fixture::BmpParChipSpec;
using fixture::BmpParImageSpec;
using fixture::BmpParSpec;
using fixture::VdxBuilder;
using tvos_test::D3DTest;

namespace {

constexpr int kShot = 256;
const char* kGoldenPath = TVOS_SOURCE_DIR "/tests/Quillkit/golden/chara_frames.png";

bool UpdateGolden() {
  for (const std::string& a : ::testing::internal::GetArgvs())
    if (a == "--update-golden") return true;
  const char* env = std::getenv("TVOS_UPDATE_GOLDEN");
  return env && env[0] == '1';
}

// Palette indices of the fighter's colours.
enum : uint8_t { kClear = 0, kOutline = 1, kSkin = 2, kCoat = 3, kTrousers = 4, kBelt = 5, kHair = 6 };

uint32_t PalEntry(uint8_t r, uint8_t g, uint8_t b) { return r | g << 8 | b << 16; }

// A palette picture of w x h painted by a function of the canvas pixel, cut into vertical
// strips of 16 by 16..64 taken down page 0 from column *next.
BmpParImageSpec PaintPalette(uint32_t id, const std::string& name, int32_t x1, int32_t y1, int32_t w, int32_t h,
                             uint8_t (*paint)(int32_t x, int32_t y), int16_t* page_x, int16_t* page_y) {
  BmpParImageSpec img;
  img.id = id;
  img.name = name;
  img.kind = 0;
  img.bits = 8;
  img.x1 = x1;
  img.y1 = y1;
  img.x2 = x1 + w - 1;
  img.y2 = y1 + h - 1;
  for (int32_t cx = 0; cx < w; cx += 16) {
    for (int32_t cy = 0; cy < h; cy += 64) {
      BmpParChipSpec c;
      c.canvas_x = x1 + cx;
      c.canvas_y = y1 + cy;
      c.w = 16;
      c.h = std::min<int32_t>(64, ((h - cy + 15) / 16) * 16);
      if (*page_y + c.h > 256) *page_y = 0, *page_x = static_cast<int16_t>(*page_x + 16);
      c.page = 0;
      c.page_x = *page_x;
      c.page_y = *page_y;
      *page_y = static_cast<int16_t>(*page_y + c.h);
      for (int32_t y = 0; y < c.h; ++y)
        for (int32_t x = 0; x < c.w; ++x) c.pixels.push_back(paint(c.canvas_x + x, c.canvas_y + y));
      img.chips.push_back(c);
    }
  }
  return img;
}

// The fighter in canvas pixels: feet at (128, 224), about 40 pixels tall at half size.
bool InEllipse(int32_t x, int32_t y, float cx, float cy, float rx, float ry) {
  const float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
  return dx * dx + dy * dy <= 1.0f;
}
bool InBox(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}
uint8_t Figure(int32_t x, int32_t y, int arm) {
  // Hair and head, the coat with a belt, two legs apart, an arm forward by `arm` pixels.
  if (InEllipse(x, y, 128, 180, 6, 4) && y < 180) return kHair;
  if (InEllipse(x, y, 128, 183, 7, 7)) return InEllipse(x, y, 128, 183, 6, 6) ? kSkin : kOutline;
  if (InBox(x, y, 120, 190, 136, 208)) return (x == 120 || x == 136 || y == 190) ? kOutline : y >= 206 ? kBelt : kCoat;
  if (InBox(x, y, 136, 193, 140 + arm, 197)) return x >= 137 + arm ? kSkin : kCoat;
  if (InBox(x, y, 121, 209, 126, 223) || InBox(x, y, 130, 209, 135, 223)) return y >= 221 ? kOutline : kTrousers;
  return kClear;
}
uint8_t Stand(int32_t x, int32_t y) { return Figure(x, y, 0); }
uint8_t Punch(int32_t x, int32_t y) { return Figure(x, y, 14); }

// A direct-colour spark: a yellow disc fading out towards its rim.
BmpParImageSpec Spark(uint32_t id) {
  BmpParImageSpec img;
  img.id = id;
  img.name = "spark";
  img.kind = 1;
  img.bits = 32;
  img.x1 = 144;
  img.y1 = 184;
  img.x2 = 159;
  img.y2 = 199;
  BmpParChipSpec c;
  c.canvas_x = 144;
  c.canvas_y = 184;
  c.page = 1;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const float d = std::hypot(static_cast<float>(x) - 7.5f, static_cast<float>(y) - 7.5f) / 8.0f;
      const uint8_t a = d >= 1.0f ? 0 : static_cast<uint8_t>(255.0f * (1.0f - d));
      c.pixels.insert(c.pixels.end(), {40, 220, 255, a});  // blue, green, red, alpha
    }
  img.chips.push_back(c);
  return img;
}

BmpParSpec FighterSprites() {
  BmpParSpec spec;
  spec.page_count = 2;
  spec.cell_size = 16;
  spec.palette[kOutline] = PalEntry(20, 16, 30);
  spec.palette[kSkin] = PalEntry(240, 200, 160);
  spec.palette[kCoat] = PalEntry(200, 40, 50);
  spec.palette[kTrousers] = PalEntry(40, 60, 150);
  spec.palette[kBelt] = PalEntry(230, 200, 40);
  spec.palette[kHair] = PalEntry(0, 0, 0);  // pure black: drawn as (1, 1, 1)
  int16_t px = 0, py = 0;
  spec.images.push_back(PaintPalette(0, "stand", 112, 176, 32, 48, &Stand, &px, &py));
  spec.images.push_back(PaintPalette(1, "punch", 112, 176, 48, 48, &Punch, &px, &py));
  spec.images.push_back(Spark(2));
  return spec;
}

// A two-part Mosk pattern: a green blade and a white hilt on a page of their own.
fixture::MoskSpec FighterMosk() {
  fixture::MoskSpec ms;
  fixture::MoskPageSpec page;
  page.number = 0;
  page.has_pixels = true;
  // Pages are 256 by 256; the two cells lie in its top-left corner.
  page.width = page.height = 256;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      if (x >= 32 || y >= 32) {
        page.pixels.insert(page.pixels.end(), {0, 0, 0, 0});
        continue;
      }
      const bool blade = x < 16;
      const uint8_t edge = (x % 16 == 0 || x % 16 == 15 || y == 0 || y == 31) ? 160 : 255;
      if (blade) {
        page.pixels.insert(page.pixels.end(), {60, edge, 40, 220});
      } else {
        page.pixels.insert(page.pixels.end(), {edge, edge, edge, 255});
      }
    }
  ms.pages.push_back(page);
  ms.cells.push_back({0, "blade", 0, 0, 0, 0, 16, 32, 6, 40, 3, 40});
  ms.cells.push_back({1, "hilt", 0, 0, 16, 0, 16, 16, 12, 4, 6, 2});
  fixture::MoskPatternSpec p{0, "sword", {}};
  fixture::MoskPartSpec blade;
  blade.slot = 0;
  blade.cell = 0;
  blade.priority = 2;
  blade.angle = 0.125f;
  fixture::MoskPartSpec hilt;
  hilt.slot = 1;
  hilt.cell = 1;
  hilt.priority = 1;
  hilt.angle = 0.125f;
  p.parts = {blade, hilt};
  ms.patterns.push_back(p);
  return ms;
}

// Frames: 0 standing, 1 punching (moved forward), 2 the spark added on, 3 standing turned
// a sixteenth about Z, 4 the sword pattern, 5 punching blended halfway from standing, with a
// tint; all stored at half size like the battle's sprites.
CVdxData* FighterFrames() {
  VdxBuilder b;
  b.Pattern(0, "show");
  b.Frame(0);
  b.Frame(1).Offset(2, 0);
  b.Frame(2);
  b.Last().blend_kind = 2;
  b.Last().alpha = 255;
  b.Frame(0);
  b.Last().rotation_z = -0.0625f;
  b.MoskFrame(0).Offset(0, -16);
  b.Frame(1);
  b.Last().red = 180, b.Last().green = 220, b.Last().blue = 255;
  b.Last().blend_kind = 1, b.Last().alpha = 200;
  b.Last().zoom_x = b.Last().zoom_y = 1.0f;
  b.Pattern(1, "tween");
  b.Frame(0);
  b.Last().zoom_x = b.Last().zoom_y = 0.5f;
  return b.Build();
}

class CharaScreenshot : public D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    ClearSpriteTextureCache();
  }
  void TearDown() override {
    ClearSpriteTextureCache();
    D3DTest::TearDown();
  }
};

TEST_F(CharaScreenshot, AFighterAtSeveralFramesAndZoomsMatchesTheGoldenPicture) {
  tvos_test::BmpParPtr sprites = tvos_test::MakeSpriteSet(FighterSprites());
  tvos_test::MoskPtr mosk = tvos_test::MakeMoskSet(FighterMosk());
  tvos_test::VdxPtr vdx(FighterFrames());
  ASSERT_TRUE(sprites && mosk && vdx);

  TextureHandle rt = CreateRenderTargetTexture(kShot, kShot, 0);
  ASSERT_TRUE(rt);
  SetRenderTargetD3D(rt);
  ClearRenderTarget(gpu::kClearTarget, 0xFF304050);
  // A floor line under every row.
  for (int row = 0; row < 2; ++row) GrpDrawColorRect(nullptr, 0, 118 + row * 128, kShot, 2, 0xFF708090, 0xFF708090, 0xFF506070, 0xFF506070, 100);

  struct Shot {
    uint32_t frame;
    float zoom;  // on top of the doubling of half-size sprites
    bool mirror;
    float t;  // blend from pattern 1 when not 0
  } shots[] = {
      {0, 1.0f, false, 0}, {1, 1.0f, false, 0}, {0, 0.5f, false, 0},   {3, 1.0f, false, 0},
      {4, 1.0f, false, 0}, {5, 1.0f, false, 0.5f}, {0, 1.25f, false, 0}, {1, 1.0f, true, 0},
  };
  for (int i = 0; i < 8; ++i) {
    const Shot& s = shots[i];
    const float foot_x = 32.0f + 64.0f * static_cast<float>(i % 4), foot_y = 118.0f + 128.0f * static_cast<float>(i / 4);
    Matrix4 m, t;
    const float z = 2.0f * s.zoom;
    MatrixScaling(&m, s.mirror ? -z : z, z, 1);
    MatrixMultiply(&m, &m, MatrixTranslation(&t, foot_x, foot_y, 0));
    VdxFrameRef ref;
    ref.pattern = 0;
    ref.frame = s.frame;
    if (s.t != 0) {
      ref.ease_kind = 4;
      ref.t = s.t;
      ref.source_pattern = 1;
      ref.source_frame = 0;
    }
    VdxFrameDraw d;
    d.bucket = 300;
    d.frame = &ref;
    d.mirror = s.mirror;
    d.extra = &m;
    d.cache_key_base = 0x1000000;
    d.vdx = vdx.get();
    d.bmp = sprites.get();
    d.mosk = mosk.get();
    DrawVdxFrame(&d);
    if (s.frame == 1 && !s.mirror) {
      // The spark on top of the punch, drawn additively from its own frame.
      ref.frame = 2;
      d.bucket = 301;
      DrawVdxFrame(&d);
    }
  }
  ASSERT_EQ(GrpExecuteQueue(nullptr), 1);

  gpu::Surface* surface = (*rt)->surface;
  std::vector<uint32_t> shot(static_cast<size_t>(kShot) * kShot);
  surface->ReadArgb(gpu::Rect{0, 0, kShot, kShot}, shot.data(), kShot);
  for (uint32_t& p : shot) p |= 0xFF000000u;
  SetRenderTargetD3D(nullptr);
  ReleaseTextureObject(rt);

  std::vector<uint8_t> png;
  ASSERT_TRUE(plat::image::EncodeImage(plat::image::FileFormat::kPng, shot.data(), kShot, kShot, kShot, false, &png));
  if (UpdateGolden()) {
    std::ofstream out(kGoldenPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    ASSERT_TRUE(out.good()) << kGoldenPath;
    GTEST_SKIP() << "golden picture written: " << kGoldenPath;
  }
  std::ifstream in(kGoldenPath, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no golden picture; run with --update-golden";
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  plat::image::Image golden;
  ASSERT_TRUE(plat::image::DecodeImage(bytes.data(), bytes.size(), &golden));
  ASSERT_EQ(golden.info.width, kShot);
  ASSERT_EQ(golden.info.height, kShot);
  int differing = 0, first = -1;
  for (size_t i = 0; i < shot.size(); ++i)
    if ((golden.pixels[i] | 0xFF000000u) != shot[i]) {
      if (first < 0) first = static_cast<int>(i);
      ++differing;
    }
  if (differing) {
    std::ofstream out("chara_frames.actual.png", std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  EXPECT_EQ(differing, 0) << "first at (" << first % kShot << ", " << first / kShot
                          << "); the picture drawn is in chara_frames.actual.png";
}

}  // namespace
