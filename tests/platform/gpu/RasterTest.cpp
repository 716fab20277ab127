// The rasterizer's arithmetic and coverage: fill rule, sampling, shading, the fast blend
// kernels against the general equation, and the narrow-format expansions.
#include "platform/gpu/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/gpu/Format.h"

namespace {

using namespace plat::gpu;

// A small picture that owns its pixels. target() hands out a pointer into px and copies x8, so x8
// has to be set first, and the target is valid only while the canvas lives and px keeps its
// storage. The clip is the whole canvas, and at() checks no bounds.
struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  bool x8 = false;
  Canvas(int w_, int h_, uint32_t fill = 0) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, fill) {}
  RasterTarget target() {
    RasterTarget t;
    t.pixels = px.data();
    t.pitch = w;
    t.x8 = x8;
    t.clip = Rect{0, 0, w, h};
    return t;
  }
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// The specular colour comes last here but before the texture coordinates in Vertex. The default
// diffuse is opaque white, so a stray pixel shows up on an empty canvas.
Vertex V(float x, float y, uint32_t c = 0xFFFFFFFF, float u = 0, float v = 0, uint32_t spec = 0) {
  return Vertex{x, y, 0, 1, c, spec, u, v};
}

// Sets separate_alpha, so that the alpha channel follows its own pair of factors rather than the
// colour's.
BlendState Mode(BlendOp op, BlendFactor s, BlendFactor d, BlendFactor sa, BlendFactor da) {
  BlendState b;
  b.enable = true;
  b.op = op;
  b.src = s;
  b.dst = d;
  b.separate_alpha = true;
  b.src_alpha = sa;
  b.dst_alpha = da;
  return b;
}

using F = BlendFactor;
// The blends that have a kernel of their own; the test of the fast kernels asserts this for each.
// Tests refer to them by index: 0 is ordinary alpha blending, 1 adds, and 4 replaces the target.
// Failure messages print the index plus one in most places.
const BlendState kModes[7] = {
    Mode(BlendOp::kAdd, F::kSrcAlpha, F::kInvSrcAlpha, F::kSrcAlpha, F::kOne),
    Mode(BlendOp::kAdd, F::kSrcAlpha, F::kOne, F::kSrcAlpha, F::kOne),
    Mode(BlendOp::kRevSubtract, F::kSrcAlpha, F::kOne, F::kSrcAlpha, F::kOne),
    Mode(BlendOp::kAdd, F::kInvDestColor, F::kZero, F::kSrcAlpha, F::kOne),
    Mode(BlendOp::kAdd, F::kOne, F::kZero, F::kOne, F::kZero),
    Mode(BlendOp::kAdd, F::kZero, F::kOne, F::kZero, F::kInvSrcAlpha),
    Mode(BlendOp::kAdd, F::kZero, F::kZero, F::kZero, F::kZero),
};

TEST(Raster, ExactDivisionBy255RoundsEveryProduct) {
  // The vector kernels divide with (x + 128) * 257 >> 16; it must equal rounding.
  for (uint32_t v = 0; v <= 255 * 255; ++v) {
    // The range covers each product of two bytes. At the rounding step, v = 127 gives 255 * 257 =
    // 65535, which shifts to 0, and v = 128 gives 256 * 257 = 65792, which shifts to 1. The
    // largest value, 65153 * 257, still fits in 32 bits.
    uint32_t x = v + 128;
    ASSERT_EQ((x * 257) >> 16, (v + 127) / 255) << v;
  }
}

TEST(Raster, EveryFastKernelMatchesTheGeneralEquation) {
  std::mt19937 rng(7);
  // Seven modes, each run twice: passes 0 to 6 with the normal choice of kernels, 7 to 13 with the
  // baseline forced.
  for (int pass = 0; pass < 14; ++pass) {
    const int m = pass % 7;
    ForceBaselineForTests(pass >= 7);  // the wide kernels first, then the SSE2 ones
    ASSERT_NE(ClassifyBlend(kModes[m]), BlendKernel::kGeneral) << m;
    for (bool x8 : {false, true}) {
      // 37 is a multiple of neither 4 nor 8, so a kernel that works in such groups has leftover
      // pixels at the end of the row.
      Canvas c(37, 1);
      c.x8 = x8;
      std::vector<uint32_t> texels(37), before(37);
      for (int i = 0; i < 37; ++i) {
        texels[i] = rng();
        if (i % 5 == 0) texels[i] &= 0x00FFFFFF;  // transparent runs take the shortcut
        if (i % 7 == 0) texels[i] |= 0xFF000000;
        // Keeps the target's old pixels, because the draw overwrites them and the expected value
        // needs them.
        before[i] = c.px[i] = rng();
      }
      RasterTexture tex{texels.data(), 37, 37, 1};
      RasterState s;
      s.blend = kModes[m];
      s.kernel = ClassifyBlend(kModes[m]);
      // The texture is as wide as the quad and the diffuse is white, so pixel i receives texel i
      // unchanged. The expected value is then one BlendPixel call on the texel and the old pixel.
      DrawRectQuad(c.target(), tex, s, V(0, 0, 0xFFFFFFFF, 0, 0), V(37, 0, 0xFFFFFFFF, 1, 0),
                   V(0, 1, 0xFFFFFFFF, 0, 1), V(37, 1, 0xFFFFFFFF, 1, 1));
      for (int i = 0; i < 37; ++i)
        ASSERT_EQ(c.px[i], BlendPixel(kModes[m], texels[i], before[i], x8)) << "mode " << m + 1 << " x8 " << x8 << " px " << i;
    }
  }
  // The switch is not tied to a canvas or a state, so it must be turned off again for the tests
  // that follow.
  ForceBaselineForTests(false);
}

TEST(Raster, TopLeftRuleCoversEachPixelOfAQuadOnce) {
  // Gradient corners force the two-triangle path; additive blending would show a pixel
  // drawn twice along the shared diagonal.
  Canvas c(8, 8, 0xFF000000);
  RasterState s;
  // Mode 1 adds at full alpha: a pixel covered once gains 0x40 in red and green, one covered twice
  // would reach 0x80, and a gap would stay black.
  s.blend = kModes[1];
  s.kernel = ClassifyBlend(s.blend);
  RasterTexture none;
  Vertex a = V(1, 1, 0xFF404040), b = V(6, 1, 0xFF404041), cc = V(1, 6, 0xFF404040), d = V(6, 6, 0xFF404041);
  DrawTriangle(c.target(), none, s, a, b, cc);
  // The second triangle meets the first along the edge between b and cc, and the fill rule must
  // give the pixels on that edge to just one of them.
  DrawTriangle(c.target(), none, s, d, cc, b);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Left and top edges at 1 belong to the quad, right and bottom edges at 6 do not. Blue is
      // masked out below, because it varies slightly between the corners.
      bool inside = x >= 1 && x < 6 && y >= 1 && y < 6;
      uint32_t p = c.at(x, y);
      if (inside)
        EXPECT_EQ(p & 0xFFFFFF00u, 0xFF404000u) << x << "," << y;
      else
        EXPECT_EQ(p, 0xFF000000u) << x << "," << y;
    }
}

TEST(Raster, PixelCentresAreOnIntegerCoordinates) {
  struct Case {
    // A span covers the integers from x0 up to but not including x1. So 0.5 to 2.5 gives pixels 1
    // and 2, -3 to 1.01 is clipped to 0 and 1, and a quad from 2 to 2 gives none.
    float x0, x1;
    int first, end;
  } cases[] = {{0, 4, 0, 4}, {0.5f, 2.5f, 1, 3}, {0.4f, 2.6f, 1, 3}, {-3, 1.01f, 0, 2}, {2, 2.0f, 0, 0}};
  for (const Case& k : cases) {
    Canvas c(6, 1);
    RasterState s;
    RasterTexture none;
    DrawRectQuad(c.target(), none, s, V(k.x0, 0, 0xFFFFFFFF), V(k.x1, 0, 0xFFFFFFFF), V(k.x0, 1, 0xFFFFFFFF),
                 V(k.x1, 1, 0xFFFFFFFF));
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(c.at(x, 0), x >= k.first && x < k.end ? 0xFFFFFFFFu : 0u) << k.x0 << ".." << k.x1 << " px " << x;
  }
}

TEST(Raster, SamplesPointAndBilinearWithTheHalfTexelShift) {
  uint32_t texels[2] = {0xFF000000, 0xFFFFFFFF};
  RasterTexture tex{texels, 2, 2, 1};
  struct Case {
    Filter f;
    // Pixel x lies at texel coordinate x / 2, that is 0, 0.5, 1 and 1.5. Point sampling rounds
    // down to texels 0, 0, 1, 1. Bilinear sampling first subtracts half a texel, giving -0.5, 0,
    // 0.5 and 1: black by clamping, black, an even mix, and white.
    uint32_t want[4];
  } cases[] = {
      {Filter::kPoint, {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}},
      {Filter::kLinear, {0xFF000000, 0xFF000000, 0xFF808080, 0xFFFFFFFF}},
  };
  for (const Case& k : cases) {
    Canvas c(4, 1);
    RasterState s;
    s.filter = k.f;
    DrawRectQuad(c.target(), tex, s, V(0, 0, 0xFFFFFFFF, 0, 0), V(4, 0, 0xFFFFFFFF, 1, 0), V(0, 1, 0xFFFFFFFF, 0, 1),
                 V(4, 1, 0xFFFFFFFF, 1, 1));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.at(x, 0), k.want[x]) << static_cast<int>(k.f) << " px " << x;
  }
}

TEST(Raster, WideBilinearPathMatchesTheSse2One) {
  std::mt19937 rng(21);
  std::vector<uint32_t> texels(64 * 64);
  for (auto& t : texels) t = rng();
  RasterTexture tex{texels.data(), 64, 64, 64};
  RasterState s;
  s.filter = Filter::kLinear;
  std::vector<uint32_t> out[2];
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 takes the normal paths and pass 1 the baseline ones; the two pictures must agree to
    // the byte.
    ForceBaselineForTests(pass == 1);
    Canvas c(101, 37);
    // The coordinates advance by an uneven fraction of a texel per pixel, so the bilinear weights
    // differ along the row, and the odd width leaves a tail.
    DrawRectQuad(c.target(), tex, s, V(0, 0, 0xFFFFFFFF, 0.013f, 0.02f), V(101, 0, 0xFFFFFFFF, 0.97f, 0.02f),
                 V(0, 37, 0xFFFFFFFF, 0.013f, 0.9f), V(101, 37, 0xFFFFFFFF, 0.97f, 0.9f));
    out[pass] = c.px;
  }
  ForceBaselineForTests(false);
  EXPECT_EQ(out[0], out[1]);
}

TEST(Raster, ShortcutsMatchThePlainPaths) {
  // Rotated and scaled quads, point and bilinear, inside the texture and over its edges:
  // the shortcut paths must give exactly what the clamped SSE2 paths give.
  std::mt19937 rng(5);
  std::vector<uint32_t> texels(32 * 32);
  for (auto& t : texels) t = rng();
  RasterTexture tex{texels.data(), 32, 32, 32};
  for (Filter f : {Filter::kPoint, Filter::kLinear}) {
    for (float angle : {0.0f, 0.3f, 2.0f}) {
      for (float scale : {1.0f, 0.37f, 1.6f}) {
       for (float lo : {0.05f, -0.1f}) {
        // From 0.05 to 0.9 every sample stays inside the texture, so clamping can be skipped; from
        // -0.1 to 1.1 samples fall outside on all sides and must be clamped.
        const float hi = lo < 0 ? 1.1f : 0.9f;
        std::vector<uint32_t> out[2];
        for (int pass = 0; pass < 2; ++pass) {
          ForceBaselineForTests(pass == 1);
          Canvas c(64, 64);
          RasterState s;
          s.filter = f;
          s.blend.enable = true;
          s.blend.src = BlendFactor::kSrcAlpha;
          s.blend.dst = BlendFactor::kInvSrcAlpha;
          s.blend.separate_alpha = true;
          s.blend.src_alpha = BlendFactor::kSrcAlpha;
          s.blend.dst_alpha = BlendFactor::kOne;
          s.kernel = ClassifyBlend(s.blend);
          // Half the side of the square, turned by the angle. At scale 1.6 it is 38.4, more than
          // the 32 pixels from the centre to the canvas edge, so clipping is covered too.
          const float co = std::cos(angle) * 24 * scale, si = std::sin(angle) * 24 * scale;
          auto at = [&](float x, float y, float u, float v) { return V(32 + x * co - y * si, 32 + x * si + y * co, 0xFFFFFFFF, u, v); };
          Vertex a = at(-1, -1, lo, lo), b = at(1, -1, hi, lo), cc = at(-1, 1, lo, hi), d = at(1, 1, hi, hi);
          // False means that the quad was declined, as a turned one may be. It is then drawn as
          // two triangles in the same corner order that the device test uses for its quads.
          if (!DrawRectQuad(c.target(), tex, s, a, b, cc, d)) {
            DrawTriangle(c.target(), tex, s, a, b, cc);
            DrawTriangle(c.target(), tex, s, d, cc, b);
          }
          out[pass] = c.px;
        }
        ForceBaselineForTests(false);
        EXPECT_EQ(out[0], out[1]) << "filter " << static_cast<int>(f) << " angle " << angle << " scale " << scale
                                  << " from " << lo;
       }
      }
    }
  }
}

TEST(Raster, EveryFastPathGivesTheBytesOfTheGeneralPerPixelPath) {
  // Random textures and targets through every draw shape the game makes: each path (the
  // wide kernels, the SSE2 ones) must give exactly what per-pixel clamped sampling and the
  // general blend equation give.
  std::mt19937 rng(34);
  const int kTw = 40, kTh = 24;
  std::vector<uint32_t> texels(kTw * kTh);
  for (size_t i = 0; i < texels.size(); ++i) {
    const uint32_t c = rng();
    // Runs of nine texels repeat every 36, while a row has 40, so the pattern shifts by four from
    // row to row and the runs meet the groups of a vector kernel at changing places.
    const int run = static_cast<int>(i / 9 % 4);  // transparent, opaque and mixed runs
    texels[i] = run == 0 ? c & 0x00FFFFFF : run == 1 ? c | 0xFF000000 : c;
  }
  RasterTexture tex{texels.data(), kTw, kTw, kTh};
  struct Shape {
    const char* name;
    float x, y, w, h;        // the quad on the target
    float u0, v0, u1, v1;    // its texture coordinates
    float angle;             // turned about its centre
  };
  // Half a texel in each direction. Added to u it puts pixel x of the unscaled quad at texel
  // coordinate x + 0.5, the middle of its texel.
  const float hu = 0.5f / kTw, hv = 0.5f / kTh;
  const Shape shapes[] = {
      {"1:1 half-texel", 3, 2, kTw, kTh, hu, hv, 1 + hu, 1 + hv, 0},
      {"1:1 uv 0..1", 5, 4, kTw, kTh, 0, 0, 1, 1, 0},
      {"x1.25 uv 0..1", 1, 1, kTw * 1.25f, kTh * 1.25f, 0, 0, 1, 1, 0},
      {"x1.25 half-texel", 2, 3, kTw * 1.25f, kTh * 1.25f, hu, hv, 1 + hu, 1 + hv, 0},
      {"x0.8 offset", 7.3f, 2.6f, kTw * 0.8f, kTh * 0.8f, 0.1f, 0.05f, 0.95f, 1, 0},
      {"mirrored", 4, 4, kTw * 1.1f, kTh, 1, 0, 0, 1, 0},
      {"over the target's edges", -9.5f, -5.25f, kTw * 1.7f, kTh * 2.5f, -0.2f, -0.1f, 1.2f, 1.1f, 0},
      {"rotated", 10, 6, kTw, kTh, 0, 0, 1, 1, 0.4f},
      {"rotated x1.25", 8, 6, kTw * 1.25f, kTh * 1.25f, hu, hv, 1 + hu, 1 + hv, 2.5f},
      {"rotated over the texture's edges", 8, 8, kTw, kTh, -0.3f, -0.2f, 1.3f, 1.2f, -1.1f},
  };
  // A combination that is not among kModes, used when m is -1.
  const BlendState general = Mode(BlendOp::kAdd, F::kDestColor, F::kSrcColor, F::kOne, F::kInvDestAlpha);
  struct Colours {
    bool textured;
    // In the order of the corners a, b, c, d. Equal corners allow a constant colour, unequal ones
    // need interpolation.
    uint32_t corner[4];
    uint32_t specular;
  };
  const Colours colours[] = {
      {true, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0},
      {true, {0xC080FF40, 0xC080FF40, 0xC080FF40, 0xC080FF40}, 0x00102030},
      {true, {0xFFFF0000, 0x8000FF00, 0x400000FF, 0xFFFFFFFF}, 0},
      {false, {0x80FF8040, 0x80FF8040, 0x80FF8040, 0x80FF8040}, 0},
      {false, {0xFF204080, 0xFF204080, 0xFF204080, 0xFF204080}, 0x00080808},
      {false, {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}, 0},
      {false, {0xFF000000, 0x80FF0000, 0x4000FF00, 0x100000FF}, 0},
  };
  // One random picture serves as the background of each draw; every pass works on its own copy of
  // it.
  Canvas base(64, 48);
  for (auto& p : base.px) p = rng();
  for (const Shape& sh : shapes) {
    const float cx = sh.x + sh.w / 2, cy = sh.y + sh.h / 2, co = std::cos(sh.angle), si = std::sin(sh.angle);
    for (const Colours& col : colours) {
      // Turns a corner about the centre of the shape and gives it the row's specular colour, which
      // is the same at all four corners.
      auto at = [&](float px, float py, float u, float v, uint32_t c) {
        const float dx = px - cx, dy = py - cy;
        return V(cx + dx * co - dy * si, cy + dx * si + dy * co, c, u, v, col.specular);
      };
      const Vertex a = at(sh.x, sh.y, sh.u0, sh.v0, col.corner[0]);
      const Vertex b = at(sh.x + sh.w, sh.y, sh.u1, sh.v0, col.corner[1]);
      const Vertex c = at(sh.x, sh.y + sh.h, sh.u0, sh.v1, col.corner[2]);
      const Vertex d = at(sh.x + sh.w, sh.y + sh.h, sh.u1, sh.v1, col.corner[3]);
      // With ten shapes, seven colour rows, eight blends, two filters and two target kinds this
      // makes 2240 cases, each drawn three times.
      for (int m = -1; m < 7; ++m) {
        for (Filter f : {Filter::kPoint, Filter::kLinear}) {
          for (bool x8 : {false, true}) {
            RasterState s;
            s.blend = m < 0 ? general : kModes[m];
            s.kernel = ClassifyBlend(s.blend);
            s.filter = f;
            std::vector<uint32_t> out[3];
            for (int pass = 0; pass < 3; ++pass) {
              // Pass 0 uses the fast paths, pass 1 the baseline, pass 2 the general path as the
              // reference. Both switches are set in each pass, so the baseline is already off
              // again by pass 2, and only the general switch has to be cleared after the loop.
              ForceBaselineForTests(pass == 1);
              ForceGeneralPathForTests(pass == 2);
              Canvas cv = base;
              cv.x8 = x8;
              // An X8 target holds alpha 255 everywhere (every write sets it).
              if (x8)
                for (auto& px : cv.px) px |= 0xFF000000u;
              // The conditional yields a temporary RasterTexture, whose life the const reference
              // extends to the end of the pass. An untextured draw gets an empty one.
              const RasterTexture& t = col.textured ? tex : RasterTexture{};
              if (!DrawRectQuad(cv.target(), t, s, a, b, c, d)) {
                DrawTriangle(cv.target(), t, s, a, b, c);
                DrawTriangle(cv.target(), t, s, d, c, b);
              }
              out[pass] = cv.px;
            }
            ForceGeneralPathForTests(false);
            // Guards against a comparison of three untouched pictures. Mode index 4 replaces the
            // target, so the reference must differ from the background; the X8 case is left out,
            // because its background was changed before the draw.
            ASSERT_FALSE(m == 4 && !x8 && out[2] == base.px) << sh.name << ": the draw must show";
            for (int pass = 0; pass < 2; ++pass) {
              // Finds the first pixel that differs, so that the message can name its place: i % 64
              // is the column and i / 64 the row on the 64-pixel canvas. Reaching the end means
              // equality.
              size_t i = 0;
              while (i < out[2].size() && out[pass][i] == out[2][i]) ++i;
              ASSERT_EQ(i, out[2].size()) << (pass == 0 ? "fast" : "SSE2") << " path, " << sh.name << ", colours "
                                          << (&col - colours) << ", mode " << m + 1 << ", filter "
                                          << static_cast<int>(f) << ", x8 " << x8 << ", pixel " << i % 64 << ","
                                          << i / 64;
            }
          }
        }
      }
    }
  }
}

TEST(Raster, BilinearRowsLongerThanOneSpanGiveTheBytesOfTheGeneralPath) {
  // Rows of several spans, whose runs the rows of a rectangle share, stretched by 1.25 and
  // by 1.7, from a texel edge and from half a texel, starting off the target.
  std::mt19937 rng(125);
  // Stretched by 1.25 the 420 texels cover 525 pixels, and by 1.7 they cover 714, so the rows
  // nearly fill the 720-pixel canvas.
  const int kTw = 420, kTh = 5;
  std::vector<uint32_t> texels(kTw * kTh);
  for (auto& t : texels) t = rng();
  RasterTexture tex{texels.data(), kTw, kTw, kTh};
  struct Stretch {
    float x, scale, u0;
  } const stretches[] = {{0, 1.25f, 0}, {1, 1.25f, 0.5f / kTw}, {-3.5f, 1.7f, 0.013f}};
  Canvas base(720, 9);
  // The canvases are drawn as X8 targets, so the background starts with the alpha of 255 that such
  // a target holds.
  for (auto& px : base.px) px = rng() | 0xFF000000u;
  for (const Stretch& st : stretches) {
    for (int m : {0, 1}) {
      RasterState s;
      s.blend = kModes[m];
      s.kernel = ClassifyBlend(s.blend);
      s.filter = Filter::kLinear;
      const float w = kTw * st.scale;
      std::vector<uint32_t> out[2];
      for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 takes the fast path, pass 1 the general one as the reference.
        ForceGeneralPathForTests(pass == 1);
        Canvas cv = base;
        cv.x8 = true;
        // The quad must be accepted as a rectangle, since there is no triangle fallback here. Its
        // edges at 0.5 and 8.5 enclose the centres of rows 1 to 8, and u does not change from row
        // to row, so all eight can share their horizontal sampling.
        ASSERT_TRUE(DrawRectQuad(cv.target(), tex, s, V(st.x, 0.5f, 0xFFFFFFFF, st.u0, 0.1f),
                                 V(st.x + w, 0.5f, 0xFFFFFFFF, 1, 0.1f), V(st.x, 8.5f, 0xFFFFFFFF, st.u0, 0.9f),
                                 V(st.x + w, 8.5f, 0xFFFFFFFF, 1, 0.9f)));
        out[pass] = cv.px;
      }
      ForceGeneralPathForTests(false);
      EXPECT_EQ(out[0], out[1]) << "scale " << st.scale << " from " << st.u0 << ", mode " << m;
    }
  }
}

TEST(Raster, ShadesTextureTimesDiffusePlusSaturatedSpecular) {
  struct Case {
    // In the first row 0xFF * 0x80 / 0xFF is 0x80, and the specular 0x40 raises it to 0xC0. In the
    // second, 0xF0 + 0x20 is 0x110, which saturates to 0xFF.
    uint32_t texel, diffuse, spec, want;
  } cases[] = {
      {0xFFFFFFFF, 0xFF808080, 0x00404040, 0xFFC0C0C0},
      {0xFFFFFFFF, 0xFFF0F0F0, 0x00202020, 0xFFFFFFFF},
      {0x80FF8040, 0xFF808080, 0xFF000000, 0x80804020},  // specular alpha is not added
      {0xFF804020, 0x80FFFFFF, 0x00000000, 0x80804020},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ShadePixel(k.texel, k.diffuse, k.spec), k.want);
    // The same case goes through a real draw of five pixels, so that the span code is held to the
    // result of ShadePixel. A texture of one texel gives each pixel the same input.
    Canvas c(5, 1);
    uint32_t tx = k.texel;
    RasterTexture tex{&tx, 1, 1, 1};
    RasterState s;
    DrawRectQuad(c.target(), tex, s, V(0, 0, k.diffuse, 0, 0, k.spec), V(5, 0, k.diffuse, 1, 0, k.spec),
                 V(0, 1, k.diffuse, 0, 1, k.spec), V(5, 1, k.diffuse, 1, 1, k.spec));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(c.at(x, 0), k.want);
  }
}

TEST(Raster, InterpolatesColourAcrossATriangle) {
  Canvas c(5, 1);
  RasterState s;
  RasterTexture none;
  // Red from 0 at x = 0 to 255 at x = 4 (and beyond the last centre).
  Vertex a = V(0, 0, 0xFF000000), b = V(4, 0, 0xFFFF0000), cc = V(0, 4, 0xFF000000), d = V(4, 4, 0xFFFF0000);
  DrawTriangle(c.target(), none, s, a, b, cc);
  DrawTriangle(c.target(), none, s, d, cc, b);
  // Red rises by 255 / 4 = 63.75 a pixel: 0, 63.75, 127.5 and 191.25 round to 0x00, 0x40, 0x80 and
  // 0xBF. Pixel 4 lies on the right edge, which the fill rule leaves out.
  uint32_t want[4] = {0xFF000000, 0xFF400000, 0xFF800000, 0xFFBF0000};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(c.at(x, 0), want[x]) << x;
  EXPECT_EQ(c.at(4, 0), 0u);
}

TEST(Raster, APixelProgramShadesSpansBeforeBlending) {
  // A mono program: grey from the texel's green, the diffuse alpha; it sees the span's
  // position and texture coordinates.
  struct Mono : PixelProgram {
    // Mutable, because ShadeSpan is const and the program still has to record what it was given.
    mutable int spans = 0;
    mutable float first_u = -1;
    void ShadeSpan(const SpanInput& in, uint32_t* out) const override {
      if (in.y == 0) first_u = in.u;
      ++spans;
      // Writes exactly in.n pixels; the grey comes from bits 8 to 15 of the texel.
      for (int i = 0; i < in.n; ++i) {
        uint32_t g = (in.texel[i] >> 8) & 255;
        out[i] = (in.diffuse[i] & 0xFF000000u) | g << 16 | g << 8 | g;
      }
    }
  } mono;
  uint32_t texels[2] = {0xFF00FF00, 0xFF004000};
  RasterTexture tex{texels, 2, 2, 1};
  RasterState s;
  // The state keeps only a pointer, so the program must outlive the draws that use it.
  s.program = &mono;
  Canvas c(4, 2);
  DrawRectQuad(c.target(), tex, s, V(0, 0, 0x80FFFFFF, 0, 0), V(4, 0, 0x80FFFFFF, 1, 0), V(0, 2, 0x80FFFFFF, 0, 1),
               V(4, 2, 0x80FFFFFF, 1, 1));
  // Pixel 0 falls on the first texel, whose green is 0xFF, and pixel 3 on the second, whose green
  // is 0x40. Blending is left off, so the program's alpha 0x80 arrives unchanged.
  EXPECT_EQ(c.at(0, 0), 0x80FFFFFFu);
  EXPECT_EQ(c.at(3, 1), 0x80404040u);
  // One span for each of the two rows: the program is called per span, not per pixel.
  EXPECT_EQ(mono.spans, 2);
  EXPECT_FLOAT_EQ(mono.first_u, 0.0f);
}

TEST(Raster, TextureCoordinatesFollowThePerspectiveOfUnequalRhw) {
  // A 100-texel ramp across 100 pixels; the right edge four times as far (rhw 0.25).
  std::vector<uint32_t> ramp(100);
  // Texel i has blue equal to i, so the blue of a drawn pixel tells which texel was sampled.
  for (int i = 0; i < 100; ++i) ramp[i] = 0xFF000000u | static_cast<uint32_t>(i);
  RasterTexture tex{ramp.data(), 100, 100, 1};
  RasterState s;
  Canvas c(100, 1);
  Vertex a = V(0, 0, 0xFFFFFFFF, 0, 0), b = V(100, 0, 0xFFFFFFFF, 1, 0), cc = V(0, 1, 0xFFFFFFFF, 0, 1),
         d = V(100, 1, 0xFFFFFFFF, 1, 1);
  b.rhw = d.rhw = 0.25f;
  // The rectangle path steps the coordinates evenly and must decline corners of unequal rhw; the
  // caller then draws the two triangles, which divide per pixel.
  EXPECT_FALSE(DrawRectQuad(c.target(), tex, s, a, b, cc, d));
  DrawTriangle(c.target(), tex, s, a, b, cc);
  DrawTriangle(c.target(), tex, s, d, cc, b);
  // At the screen's middle u = (0.5 * 0 * 1 + 0.5 * 1 * 0.25) / (0.5 * 1 + 0.5 * 0.25) = 0.2.
  EXPECT_NEAR(static_cast<int>(c.at(50, 0) & 255), 20, 1);
  EXPECT_EQ(c.at(0, 0) & 255, 0u);
  // At x = 99, u = 0.99 * 0.25 / (0.01 * 1 + 0.99 * 0.25) = 0.961, so texel 96. Even steps would
  // give 99.
  EXPECT_NEAR(static_cast<int>(c.at(99, 0) & 255), 96, 1);
}

TEST(Raster, SamplesForPixelProgramsWithClampOrWrap) {
  uint32_t texels[4] = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};  // 4x1
  RasterTexture t{texels, 4, 4, 1};
  // With four texels, u = 1.2 is at 4.8 and clamps to texel 3, u = 1.3 wraps to 0.3 and texel 1,
  // and -0.1 wraps to 0.9 and texel 3. Bilinear at u = 0 is centred on -0.5: wrapping mixes texels
  // 3 and 0 evenly, clamping gives texel 0 alone.
  struct Case {
    float u;
    Filter f;
    Address a;
    uint32_t want;
  } cases[] = {
      {0.10f, Filter::kPoint, Address::kClamp, 0xFF000000}, {0.30f, Filter::kPoint, Address::kClamp, 0xFF0000FF},
      {1.20f, Filter::kPoint, Address::kClamp, 0xFFFF0000}, {1.30f, Filter::kPoint, Address::kWrap, 0xFF0000FF},
      {-0.10f, Filter::kPoint, Address::kWrap, 0xFFFF0000}, {0.25f, Filter::kLinear, Address::kClamp, 0xFF000080},
      {0.0f, Filter::kLinear, Address::kWrap, 0xFF800000}, {0.0f, Filter::kLinear, Address::kClamp, 0xFF000000},
  };
  for (const Case& k : cases)
    EXPECT_EQ(SampleTexture(t, k.u, 0.5f, k.f, k.a), k.want) << k.u << " " << static_cast<int>(k.f) << static_cast<int>(k.a);
}

TEST(Raster, LinesDrawBothEndsWithInterpolatedColour) {
  Canvas c(5, 3);
  RasterState s;
  RasterTexture none;
  // Unlike a filled shape, the line includes the pixel of its second end. The middle pixel gets
  // 127.5, rounded to 0x80.
  DrawLine(c.target(), none, s, V(0, 1, 0xFF000000), V(4, 1, 0xFF0000FF));
  EXPECT_EQ(c.at(0, 1), 0xFF000000u);
  EXPECT_EQ(c.at(2, 1), 0xFF000080u);
  EXPECT_EQ(c.at(4, 1), 0xFF0000FFu);
  EXPECT_EQ(c.at(2, 0), 0u);
}

TEST(Raster, RejectsNonFiniteAndHugeVertices) {
  Canvas c(4, 4);
  RasterState s;
  RasterTexture none;
  DrawTriangle(c.target(), none, s, V(0, 0), V(NAN, 0), V(0, 4));
  // A finite coordinate can still be too large to rasterize; such a triangle is dropped whole, not
  // clipped.
  DrawTriangle(c.target(), none, s, V(0, 0), V(1e30f, 0), V(0, 4));
  for (uint32_t p : c.px) EXPECT_EQ(p, 0u);
  // A large but sane triangle is clipped to the target.
  DrawTriangle(c.target(), none, s, V(-100000, -100000), V(200000, -100000), V(-100000, 200000));
  EXPECT_EQ(c.at(0, 0), 0xFFFFFFFFu);
}

TEST(PixelFormats, ExpandNarrowChannelsByReplication) {
  // Replication fills the low bits from the high ones. A five-bit 16 becomes 16 << 3 | 16 >> 2 =
  // 0x84, a six-bit 32 becomes 32 << 2 | 32 >> 4 = 0x82, and a four-bit 8 becomes 0x88. So the
  // largest narrow value reaches 0xFF and zero stays zero.
  struct Case {
    Format f;
    uint16_t v;
    uint32_t want;
  } cases[] = {
      {Format::kA1R5G5B5, 0x801F, 0xFF0000FF}, {Format::kA1R5G5B5, 0x7C00, 0x00FF0000},
      {Format::kA1R5G5B5, 0x4210, 0x00848484}, {Format::kX1R5G5B5, 0x0210, 0xFF008484},
      {Format::kA4R4G4B4, 0x8F31, 0x88FF3311}, {Format::kR5G6B5, 0xF81F, 0xFFFF00FF},
      {Format::kR5G6B5, 0x07E0, 0xFF00FF00}, {Format::kR5G6B5, 0x0400, 0xFF008200},
  };
  for (const Case& k : cases) {
    // The stored value is laid out low byte first, as the row functions read it.
    uint8_t b[2] = {static_cast<uint8_t>(k.v), static_cast<uint8_t>(k.v >> 8)};
    uint32_t out = 0;
    RowToArgb(k.f, b, &out, 1);
    EXPECT_EQ(out, k.want) << std::hex << k.v;
    // Writing the expansion back gives the stored value again.
    uint8_t back[2];
    RowFromArgb(k.f, &out, back, 1);
    uint16_t stored = static_cast<uint16_t>(back[0] | back[1] << 8);
    // The top bit of X1R5G5B5 carries no information and may come back changed, so it is left out
    // of the comparison.
    uint16_t mask = k.f == Format::kX1R5G5B5 ? 0x7FFF : 0xFFFF;
    EXPECT_EQ(stored & mask, k.v & mask) << std::hex << k.v;
  }
  uint8_t a8 = 0x7B;
  uint32_t out;
  // An alpha-only pixel expands to black with that alpha; an X8 pixel, below, expands with alpha
  // 0xFF whatever its top byte holds.
  RowToArgb(Format::kA8, &a8, &out, 1);
  EXPECT_EQ(out, 0x7B000000u);
  uint32_t x8 = 0x00123456;
  RowToArgb(Format::kX8R8G8B8, reinterpret_cast<uint8_t*>(&x8), &out, 1);
  EXPECT_EQ(out, 0xFF123456u);
}

TEST(PixelFormats, DecodesDxtBlocks) {
  // DXT1 block: colour 0 pure red (0xF800), colour 1 pure blue (0x001F), indices row 0:
  // 0 1 2 3, other rows 0.
  const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
  uint32_t out[16];
  ASSERT_TRUE(DecodeDxt(Format::kDXT1, dxt1, 8, 4, 4, out, 4));
  EXPECT_EQ(out[0], 0xFFFF0000u);
  EXPECT_EQ(out[1], 0xFF0000FFu);
  // Index 2 is two parts of colour 0 to one of colour 1: red 255 * 2 / 3 = 0xAA and blue 255 / 3 =
  // 0x55. Index 3 is the reverse.
  EXPECT_EQ(out[2], 0xFFAA0055u);
  EXPECT_EQ(out[3], 0xFF5500AAu);
  EXPECT_EQ(out[4], 0xFFFF0000u);
  // The three-colour mode (colour 0 <= colour 1) has transparent black at index 3.
  const uint8_t dxt1b[8] = {0x1F, 0x00, 0x00, 0xF8, 0xC0, 0, 0, 0};
  ASSERT_TRUE(DecodeDxt(Format::kDXT1, dxt1b, 8, 4, 4, out, 4));
  EXPECT_EQ(out[3], 0u);
  // DXT3: explicit 4-bit alpha; DXT5: interpolated alpha.
  uint8_t dxt3[16] = {0x0F, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  ASSERT_TRUE(DecodeDxt(Format::kDXT3, dxt3, 16, 4, 4, out, 4));
  // The first pixel takes its alpha from the low nibble of the first byte, F, and the second from
  // the high nibble, 0. The colour stays red even where the alpha is zero.
  EXPECT_EQ(out[0], 0xFFFF0000u);
  EXPECT_EQ(out[1], 0x00FF0000u);
  uint8_t dxt5[16] = {255, 0, 0x08, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};  // px1 index 1, px0 index 0
  ASSERT_TRUE(DecodeDxt(Format::kDXT5, dxt5, 16, 4, 4, out, 4));
  // Alpha index 0 selects the first end value, 255, and index 1 the second, 0.
  EXPECT_EQ(out[0] >> 24, 255u);
  EXPECT_EQ(out[1] >> 24, 0u);
  // Too little data for the image.
  EXPECT_FALSE(DecodeDxt(Format::kDXT1, dxt1, 8, 8, 4, out, 8));
}

}  // namespace
