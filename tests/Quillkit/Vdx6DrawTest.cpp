// Character frame drawing: easing, the frame transform and its flags, blending towards a
// source frame, the sprite quads with their blend, filter and technique, mirroring and
// culling at the edges of the extended screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CharaDrawFixtures.h"
#include "D3DTestEnv.h"
#include "Quillkit/DxEffect.h"
#include "fixtures/ShaderFixtures.h"
#include "support/TempDir.h"

using fixture::BmpParImageSpec;
using fixture::BmpParSpec;
using fixture::VdxBuilder;
using tvos_test::BucketCommands;
using tvos_test::D3DTest;
using tvos_test::QueuedCommandCount;

namespace {

TEST(MoskEase, Curves) {
  struct Case {
    uint32_t kind;
    float t, want;
  } cases[] = {
      {1, 0.3f, 0.3f},  {2, 0.5f, 0.75f}, {3, 0.5f, 0.25f}, {4, 0.5f, 0.5f},  {4, 0.25f, 0.125f},
      {4, 0.75f, 0.875f}, {5, 0.25f, 0.375f}, {5, 0.75f, 0.625f}, {5, 0.5f, 0.5f}, {7, 0.1f, 1.0f},
      {0, 0.1f, 1.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(MoskEaseCurve(c.kind, c.t), c.want) << c.kind << " " << c.t;
}

// A picture of 32 by 16 with its top-left at the canvas origin: red on the left half, blue
// on the right (image 0); a palette picture of 16 by 16 (image 1); a small one (image 2).
BmpParSpec SpriteSpec() {
  BmpParSpec spec;
  spec.page_count = 2;
  spec.palette[1] = 0x0000FF00;  // green
  BmpParImageSpec pal;
  pal.id = 1;
  pal.name = "pal";
  pal.kind = 0;
  pal.bits = 8;
  pal.chips.resize(1);
  pal.chips[0].pixels.assign(256, 1);
  spec.images.push_back(pal);
  BmpParImageSpec two = tvos_test::SolidImage(0, 128, 224, 32, 16, 0xFFFF0000, 1, 0);
  BmpParImageSpec blue = tvos_test::SolidImage(9, 144, 224, 16, 16, 0xFF0000FF, 1, 0);
  two.chips[1] = blue.chips[0];
  two.chips[1].page_x = 16;
  spec.images.push_back(two);
  spec.images.push_back(tvos_test::SolidImage(2, 120, 220, 8, 8, 0xFFFFFFFF, 1, 32));
  return spec;
}

class FrameDraw : public D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    ClearSpriteTextureCache();
    sprites_ = tvos_test::MakeSpriteSet(SpriteSpec());
  }
  void TearDown() override {
    SetCharaTechniqueQueue(nullptr);
    GrpResetQueue(nullptr);
    ClearSpriteTextureCache();
    sprites_.reset();
    vdx_.reset();
    if (rt_) ReleaseTextureObject(rt_);
    D3DTest::TearDown();
  }
  void Load(const VdxBuilder& b) { vdx_.reset(b.Build()); ASSERT_TRUE(vdx_); }
  VdxFrameDraw Request(VdxFrameRef* ref, uint32_t pattern, uint32_t frame) {
    ref->pattern = pattern;
    ref->frame = frame;
    VdxFrameDraw d;
    d.bucket = 300;
    d.frame = ref;
    d.vdx = vdx_.get();
    d.bmp = sprites_.get();
    return d;
  }
  CharaSpriteDraw Sprite(uint32_t image, const Matrix4* m = nullptr) {
    CharaSpriteDraw s;
    s.bucket = 300;
    s.image = image;
    s.cache_key = 0x500 + image;
    s.matrix = m;
    s.set = sprites_.get();
    return s;
  }
  void Target(int w, int h) {
    if (!rt_) rt_ = CreateRenderTargetTexture(w, h, 0);
    SetRenderTargetD3D(rt_);
    ClearRenderTarget(gpu::kClearTarget, 0xFF000000);
  }
  tvos_test::BmpParPtr sprites_;
  tvos_test::VdxPtr vdx_;
  TextureHandle rt_ = nullptr;
};

Matrix4 Translation(float x, float y) {
  Matrix4 m;
  return *MatrixTranslation(&m, x, y, 0);
}

TEST_F(FrameDraw, MatrixFlagsAndTheMirrorRequest) {
  struct Case {
    float zoom_x, rx, ry, rz;
    uint32_t flags;
    uint32_t mirrored;  // the sprite flags with the mirror request
  } cases[] = {
      {1.0f, 0, 0, 0, 0, kFrameTurnedAboutY},
      {0.5f, 0, 0, 0, kFrameHalfZoom, kFrameHalfZoom | kFrameTurnedAboutY},
      {1.0f, 0, 0.5f, 0, kFrameTurnedAboutY, 0},
      {1.0f, 0, 0.5f, 0.25f, kFrameRotated, kFrameRotated},
      {0.5f, 0.1f, 0, 0, kFrameHalfZoom | kFrameRotated, kFrameHalfZoom | kFrameRotated},
      {0.5001f, 0, 0.25f, 0, kFrameRotated, kFrameRotated},
  };
  VdxBuilder b;
  b.Pattern(0);
  for (const Case& c : cases) {
    b.Frame(0);
    b.Last().zoom_x = c.zoom_x;
    b.Last().rotation_x = c.rx;
    b.Last().rotation_y = c.ry;
    b.Last().rotation_z = c.rz;
  }
  Load(b);
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    VdxFrameRef ref;
    ref.frame = i;
    Matrix4 m;
    MatrixIdentity(&m);
    EXPECT_EQ(BuildVdxFrameMatrix(&ref, vdx_.get(), &m), cases[i].flags) << i;
    VdxFrameDraw d = Request(&ref, 0, i);
    d.mirror = 1;
    EXPECT_EQ(VdxFrameSpriteFlags(&d, &m), cases[i].mirrored) << i;
  }
  // A frame that does not exist leaves the matrix alone.
  VdxFrameRef missing;
  missing.frame = 99;
  Matrix4 m = Translation(3, 4);
  EXPECT_EQ(BuildVdxFrameMatrix(&missing, vdx_.get(), &m), 0u);
  EXPECT_EQ(m.m[3][0], 3.0f);
}

TEST_F(FrameDraw, OffsetThenRotationsInTheFrameOrderThenZoom) {
  VdxBuilder b;
  b.Pattern(0).Frame(0).Offset(10, 4);
  b.Last().zoom_x = 2.0f;
  b.Last().zoom_y = 3.0f;
  for (uint8_t order : {0, 1, 2}) {
    b.Frame(0);
    b.Last().rotation_order = order;
    b.Last().rotation_x = 0.25f;
    b.Last().rotation_z = 0.25f;
  }
  Load(b);
  VdxFrameRef ref;
  Matrix4 m;
  MatrixIdentity(&m);
  BuildVdxFrameMatrix(&ref, vdx_.get(), &m);
  // The canvas origin goes to the offset scaled by the zoom; z is flattened.
  EXPECT_FLOAT_EQ(m.m[3][0], 20.0f);
  EXPECT_FLOAT_EQ(m.m[3][1], 12.0f);
  EXPECT_FLOAT_EQ(m.m[0][0], 2.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], 3.0f);
  EXPECT_FLOAT_EQ(m.m[2][2], 0.0f);

  // A point on the x axis: X then Y then Z turns it about Z only (X leaves it be); Z then X
  // then Y sends it along y and then turns that about X into z, flattened to nothing.
  auto apply = [&](uint32_t frame) {
    ref.frame = frame;
    Matrix4 r;
    MatrixIdentity(&r);
    BuildVdxFrameMatrix(&ref, vdx_.get(), &r);
    Vec3 p{1, 0, 0}, out;
    TransformCoord(&out, &p, &r);
    return out;
  };
  Vec3 xyz = apply(1), zxy = apply(2), none = apply(3);
  EXPECT_NEAR(xyz.x, 0.0f, 1e-5);
  EXPECT_NEAR(std::fabs(xyz.y), 1.0f, 1e-5);
  EXPECT_NEAR(zxy.x, 0.0f, 1e-5);
  EXPECT_NEAR(zxy.y, 0.0f, 1e-5);
  EXPECT_FLOAT_EQ(none.x, 1.0f);
  EXPECT_FLOAT_EQ(none.y, 0.0f);
}

TEST_F(FrameDraw, BlendingTowardsTheSourceFrame) {
  VdxBuilder b;
  b.Pattern(0).Frame(2);
  b.Last().rotation_z = 0.1f;
  b.Last().zoom_x = 2.0f;
  b.Last().red = 200, b.Last().green = 11, b.Last().blue = 0;
  b.Last().blend_kind = 1, b.Last().alpha = 100;
  b.Pattern(1).Frame(2);  // the source
  b.Last().rotation_z = 0.9f;
  b.Last().zoom_x = 1.0f;
  b.Last().red = 100, b.Last().green = 0, b.Last().blue = 255;
  b.Last().blend_kind = 0, b.Last().alpha = 20;
  b.Pattern(2).Frame(2);  // blend kind 0 blending from an alpha of 20
  b.Last().blend_kind = 0;
  Load(b);

  VdxFrameRef ref;
  ref.ease_kind = 1;
  ref.t = 0.5f;
  ref.source_pattern = 1;
  Matrix4 m;
  MatrixIdentity(&m);
  BuildVdxFrameMatrix(&ref, vdx_.get(), &m);
  // 0.1 and 0.9 meet at 0.0 the short way round, not at 0.5; the zoom is halfway.
  EXPECT_NEAR(m.m[0][0], 1.5f, 1e-5);
  EXPECT_NEAR(m.m[0][1], 0.0f, 1e-5);

  VdxFrameDraw d = Request(&ref, 0, 0);
  DrawVdxFrame(&d);
  auto cmds = BucketCommands(300);
  ASSERT_EQ(cmds.size(), 1u);
  // (200 + 100) / 2, 11 / 2 = 5.5 -> 5, 255 / 2 = 127.5 -> 127; alpha (100 + 20) / 2.
  EXPECT_EQ(cmds[0]->v[0].diffuse, 0x3C96057Fu);
  EXPECT_EQ(cmds[0]->blend, 1);
  GrpResetQueue(nullptr);

  // Blend kind 0 counts both alphas as 255.
  ref.pattern = 2;
  d = Request(&ref, 2, 0);
  DrawVdxFrame(&d);
  cmds = BucketCommands(300);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0]->v[0].diffuse >> 24, 0xFFu);
  GrpResetQueue(nullptr);

  // No source frame, or ease kind 0: the frame's own values.
  for (uint32_t kind : {0u, 1u}) {
    ref.ease_kind = kind;
    ref.source_pattern = kind ? 77 : 1;
    d = Request(&ref, 0, 0);
    DrawVdxFrame(&d);
    cmds = BucketCommands(300);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0]->v[0].diffuse, 0x64C80B00u) << kind;
    GrpResetQueue(nullptr);
  }
}

TEST_F(FrameDraw, BlendModeColourAndCacheKeyOfTheRequest) {
  struct Case {
    uint8_t blend_kind, alpha, request_blend;
    uint8_t want_blend;
    uint32_t want_alpha;
  } cases[] = {
      {0, 7, 0, 1, 255},  // kind 0: opaque whatever the alpha field says
      {2, 80, 0, 2, 80}, {3, 80, 0, 3, 80}, {5, 80, 0, 1, 80}, {1, 80, 4, 4, 80},
  };
  VdxBuilder b;
  b.Pattern(3);
  for (const Case& c : cases) {
    b.Frame(0);
    b.Last().blend_kind = c.blend_kind;
    b.Last().alpha = c.alpha;
    b.Last().red = 255, b.Last().green = 128, b.Last().blue = 64;
  }
  Load(b);
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    VdxFrameRef ref;
    VdxFrameDraw d = Request(&ref, 3, i);
    d.blend = cases[i].request_blend;
    d.colour_mod = 0xFFFFFF00;  // takes the blue away
    d.additive = 0x00102030;
    d.cache_key_base = 0x3000000;
    DrawVdxFrame(&d);
    auto cmds = BucketCommands(300);
    ASSERT_EQ(cmds.size(), 1u) << i;
    EXPECT_EQ(cmds[0]->blend, cases[i].want_blend) << i;
    EXPECT_EQ(cmds[0]->v[3].diffuse, cases[i].want_alpha << 24 | 0xFF8000u) << i;
    EXPECT_EQ(cmds[0]->v[3].specular, 0x00102030u);
    EXPECT_EQ(BlendMode, 1);
    EXPECT_EQ(FilterMode, 1);
    GrpResetQueue(nullptr);
  }
  SpriteCacheEntry e{};
  ASSERT_TRUE(SpriteCacheEntryAt(0, &e));
  EXPECT_EQ(e.key, 0x3000000u);
  EXPECT_EQ(SpriteCacheEntryCount(), 1u);
}

TEST_F(FrameDraw, SpriteAlphaAndMissingPieces) {
  CharaSpriteDraw s = Sprite(0);
  s.blend = 3;
  s.colour = 0x00FFFFFF;
  DrawCharaSprite(&s);
  EXPECT_EQ(QueuedCommandCount(), 0u);
  s.blend = 0;
  DrawCharaSprite(&s);
  auto cmds = BucketCommands(300);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0]->v[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(cmds[0]->blend, 1);
  // The corners: the box relative to the origin; texels from a quarter in to the box's size.
  EXPECT_FLOAT_EQ(cmds[0]->v[0].x, 0.0f);
  EXPECT_FLOAT_EQ(cmds[0]->v[3].x, 32.0f);
  EXPECT_FLOAT_EQ(cmds[0]->v[3].y, 16.0f);
  EXPECT_FLOAT_EQ(cmds[0]->v[0].u, 0.25f / 32);
  EXPECT_FLOAT_EQ(cmds[0]->v[3].u, 1.0f);
  EXPECT_FLOAT_EQ(cmds[0]->v[3].v, 1.0f);
  CharaSpriteDraw small = Sprite(2);
  DrawCharaSprite(&small);
  cmds = BucketCommands(300);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_FLOAT_EQ(cmds[0]->v[0].x, -8.0f);
  EXPECT_FLOAT_EQ(cmds[0]->v[0].y, -4.0f);
  EXPECT_FLOAT_EQ(cmds[0]->v[3].u, 0.5f);  // 8 of a 16-texel texture
  GrpResetQueue(nullptr);

  // No image, no set: nothing.
  CharaSpriteDraw none = Sprite(5);
  DrawCharaSprite(&none);
  none = Sprite(0);
  none.set = nullptr;
  DrawCharaSprite(&none);
  EXPECT_EQ(QueuedCommandCount(), 0u);
}

TEST_F(FrameDraw, QuadsBeyondAnyEdgeOfTheExtendedScreenAreDroppedBeforeTheLookup) {
  // Image 0 is 32 by 16 with its top-left at the translation.
  struct Case {
    float x, y;
    bool drawn;
  } cases[] = {
      {-32.5f, 100.0f, false}, {-32.0f, 100.0f, true},  // left: the right edge touches x 0
      {100.0f, -16.5f, false}, {100.0f, -16.0f, true},  // top
      {1280.0f, 100.0f, false}, {1279.5f, 100.0f, true},  // right
      {100.0f, 720.0f, false}, {100.0f, 719.5f, true},    // bottom
      {-40.0f, -40.0f, false}, {1300.0f, 800.0f, false},  // corners beyond two edges
  };
  for (const Case& c : cases) {
    ClearSpriteTextureCache();
    Matrix4 m = Translation(c.x, c.y);
    CharaSpriteDraw s = Sprite(0, &m);
    DrawCharaSprite(&s);
    EXPECT_EQ(QueuedCommandCount(), c.drawn ? 1u : 0u) << c.x << "," << c.y;
    EXPECT_EQ(SpriteCacheEntryCount(), c.drawn ? 1u : 0u) << c.x << "," << c.y;
    GrpResetQueue(nullptr);
  }
}

TEST_F(FrameDraw, AMirroringMatrixDrawsTheSpriteTurnedOver) {
  Target(64, 32);
  // Scaling by -1 and moving right: the red half lands on the right.
  Matrix4 m, t;
  MatrixScaling(&m, -1, 1, 1);
  MatrixMultiply(&m, &m, MatrixTranslation(&t, 40, 8, 0));
  VdxBuilder b;
  b.Pattern(0).Frame(0);
  Load(b);
  VdxFrameRef ref;
  VdxFrameDraw d = Request(&ref, 0, 0);
  d.bucket = 300;
  d.extra = &m;
  d.mirror = 1;
  DrawVdxFrame(&d);
  ASSERT_EQ(GrpExecuteQueue(nullptr), 1);
  EXPECT_EQ(Pixel(9, 10), 0xFF0000FFu);
  EXPECT_EQ(Pixel(23, 10), 0xFF0000FFu);
  EXPECT_EQ(Pixel(25, 10), 0xFFFF0000u);
  EXPECT_EQ(Pixel(39, 10), 0xFFFF0000u);
  EXPECT_EQ(Pixel(41, 10), 0xFF000000u);
  EXPECT_EQ(Pixel(7, 10), 0xFF000000u);
  GrpResetQueue(nullptr);

  // Unmirrored for comparison.
  ClearRenderTarget(gpu::kClearTarget, 0xFF000000);
  d.extra = nullptr;
  DrawVdxFrame(&d);
  ASSERT_EQ(GrpExecuteQueue(nullptr), 1);
  EXPECT_EQ(Pixel(1, 1), 0xFFFF0000u);
  EXPECT_EQ(Pixel(30, 1), 0xFF0000FFu);
}

std::vector<std::string> g_techniques;
std::vector<CharaTechniqueUse> g_uses;
void RecordTechnique(const CharaTechniqueUse* use) {
  g_techniques.push_back(use ? use->name : "-");
  if (use) g_uses.push_back(*use);
}

TEST_F(FrameDraw, TechniqueAndFilterByImageKindSelectorEdgeAndRotation) {
  SetCharaTechniqueQueue(&RecordTechnique);
  Matrix4 half, rotated;
  MatrixScaling(&half, 2, 4, 1);
  MatrixRotationZ(&rotated, 0.3f);
  struct Case {
    uint32_t image, selector, edge, flags;
    const Matrix4* m;
    const char* technique;
    uint8_t filter;
  } cases[] = {
      {1, 0, 0, 0, nullptr, nullptr, 1},
      {1, 1, 0, 0, &half, "TecCharaDraw", 1},
      {1, 2, 0, 0, &half, "TecCharaDrawEx", 1},
      {1, 3, 0, 0, nullptr, nullptr, 2},
      {1, 0, 1, 0, &half, "TecCharaDraw_Edge", 1},
      {1, 2, 1, 0, &rotated, nullptr, 2},  // rotated: no technique, linear for any selector
      {1, 0, 1, 0, &rotated, nullptr, 1},
      {0, 2, 1, 0, nullptr, nullptr, 2},  // direct colour: linear
      {0, 2, 1, kSpriteFlagPointFilter, nullptr, nullptr, 1},
  };
  for (const Case& c : cases) {
    g_techniques.clear();
    g_uses.clear();
    CharaSpriteDraw s = Sprite(c.image, c.m);
    s.technique = c.selector;
    s.edge_flag = c.edge;
    s.flags = c.flags;
    s.edge_colour[0] = 0.5f;
    s.edge_colour[3] = 1.0f;
    // Rotated quads must stay on screen to be drawn at all.
    Matrix4 placed;
    if (c.m == &rotated) {
      placed = rotated;
      placed.m[3][0] = 100;
      placed.m[3][1] = 100;
      s.matrix = &placed;
    }
    DrawCharaSprite(&s);
    auto cmds = BucketCommands(300);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0]->filter, c.filter) << c.image << " " << c.selector << " " << c.edge;
    if (c.technique) {
      ASSERT_EQ(g_techniques, (std::vector<std::string>{c.technique, "-"}));
      // 16x16 texture: fTexelN is one texel, fTexelX that divided by the matrix's zoom.
      EXPECT_FLOAT_EQ(g_uses[0].texel_n[0], 1.0f / 16);
      EXPECT_FLOAT_EQ(g_uses[0].texel_x[0], 1.0f / 16 / 2);
      EXPECT_FLOAT_EQ(g_uses[0].texel_x[1], 1.0f / 16 / 4);
      EXPECT_FLOAT_EQ(g_uses[0].edge_colour[0], 0.5f);
      EXPECT_FLOAT_EQ(g_uses[0].edge_colour[3], 1.0f);
    } else {
      EXPECT_TRUE(g_techniques.empty()) << c.image << " " << c.selector;
    }
    EXPECT_EQ(FilterMode, 1);
    GrpResetQueue(nullptr);
  }
}

// The parameters an effect instance holds for one name, as floats.
std::vector<float> ParamValue(CDxEffTag* tag, const char* name) {
  const int h = tag->record->effect->FindParameter(name);
  for (uint32_t i = 0; i < tag->params.count; ++i) {
    auto* p = ArrayPtrAt<CDxEffParam>(tag->params, i);
    if (p->handle != h) continue;
    std::vector<float> v(p->size / 4);
    std::memcpy(v.data(), p->value, v.size() * 4);
    return v;
  }
  return {};
}

TEST_F(FrameDraw, TechniquesAreQueuedThroughTheEffectRegistry) {
  tvos_test::ScopedTempDir dir;
  Matrix4 half;
  MatrixScaling(&half, 0.5f, 0.5f, 1);
  CharaSpriteDraw s = Sprite(1, &half);
  s.technique = 2;
  s.edge_colour[1] = 0.75f;

  // Without effect files the sprite draws plainly.
  DrawCharaSprite(&s);
  auto cmds = BucketCommands(300);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0]->effect, 0);
  GrpResetQueue(nullptr);

  tvos_fixtures::WriteShaderSet(dir.path(), ".txt");
  LoadShaders();
  DrawCharaSprite(&s);
  s.technique = 0;
  s.edge_flag = 1;
  DrawCharaSprite(&s);
  EXPECT_EQ(CurrentEffectIndex, 0);
  cmds = BucketCommands(300);
  ASSERT_EQ(cmds.size(), 2u);
  ASSERT_NE(cmds[1]->effect, 0);
  ASSERT_NE(cmds[0]->effect, 0);
  EXPECT_NE(cmds[0]->effect, cmds[1]->effect);
  auto* ex = ArrayPtrAt<CDxEffTag>(EffectInstanceList, cmds[1]->effect);
  auto* edge = ArrayPtrAt<CDxEffTag>(EffectInstanceList, cmds[0]->effect);
  EXPECT_EQ(ex->technique, FindEffectTechnique("TecCharaDrawEx")->technique);
  EXPECT_EQ(edge->technique, FindEffectTechnique("TecCharaDraw_Edge")->technique);
  EXPECT_EQ(ParamValue(ex, "fTexelN"), (std::vector<float>{1.0f / 16, 1.0f / 16}));
  EXPECT_EQ(ParamValue(ex, "fTexelX"), (std::vector<float>{1.0f / 8, 1.0f / 8}));
  EXPECT_EQ(ParamValue(edge, "fEdgeColor"), (std::vector<float>{0, 0.75f, 0, 0}));

  // Drawn, the technique runs over the sprite.
  Target(32, 32);
  ASSERT_EQ(GrpExecuteQueue(nullptr), 1);
  EXPECT_NE(Pixel(2, 2), 0xFF000000u);
  GrpResetQueue(nullptr);
  ClearEffectInstances();
  ReleaseEffectTextures();
}

TEST_F(FrameDraw, MoskFramesDrawTheirPatternWithTheFrameColourAndSource) {
  fixture::MoskSpec ms;
  ms.pages.emplace_back();  // page 0 without pixels: parts on it draw untextured
  ms.cells.push_back({0, "c", 0, 0, 0, 0, 16, 16, 16, 16, 0, 0});
  fixture::MoskPatternSpec p4{4, "a", {}};
  p4.parts.push_back({});
  p4.parts[0].cell = 0;
  p4.parts[0].priority = 3;
  p4.parts[0].x = 10;
  p4.parts[0].colour = 0xFF808080;
  fixture::MoskPatternSpec p5 = p4;
  p5.number = 5;
  p5.parts[0].x = 2;
  ms.patterns = {p4, p5};
  tvos_test::MoskPtr mosk = tvos_test::MakeMoskSet(ms);
  VdxBuilder b;
  b.Pattern(0).MoskFrame(4);
  b.Last().red = 255, b.Last().green = 0, b.Last().blue = 255;
  b.Last().blend_kind = 1, b.Last().alpha = 128;
  b.Pattern(1).MoskFrame(5);
  b.Last().red = 255, b.Last().green = 0, b.Last().blue = 255;
  b.Last().blend_kind = 1, b.Last().alpha = 128;
  Load(b);
  VdxFrameRef ref;
  ref.ease_kind = 1;
  ref.t = 0.25f;
  ref.source_pattern = 1;
  VdxFrameDraw d = Request(&ref, 0, 0);
  d.mosk = mosk.get();
  d.bmp = nullptr;
  DrawVdxFrame(&d);
  auto cmds = BucketCommands(300);
  ASSERT_EQ(cmds.size(), 1u);
  // x: 10 * 0.25 + 2 * 0.75 = 4; the part's grey modulated by the frame's magenta.
  EXPECT_FLOAT_EQ(cmds[0]->v[0].x, 4.0f);
  EXPECT_EQ(cmds[0]->v[0].diffuse, ModulateColor(0xFF808080, 0x80FF00FF));
}

}  // namespace
