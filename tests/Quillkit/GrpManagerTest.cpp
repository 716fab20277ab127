// The draw queue and its execution: exact pixels of every blend mode and filter on small
// targets, queue order, texture references, batching, debug text, timed messages and
// screenshots of every format.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "D3DTestEnv.h"
#include "platform/image/Image.h"
#include "support/TempDir.h"

namespace {

using tvos_test::D3DTest;

// Commands of the main queue in list order.
std::vector<GrpDrawCommand*> ListOrder(GrpDrawQueue* q = &g_GrpQueue) {
  // The list starts at the bucket heads and runs through them and the commands alike. A head has
  // kind 0 and is skipped, since casting it to a command would be invalid.
  std::vector<GrpDrawCommand*> out;
  for (GrpDrawNode* n = q->heads; n; n = n->next)
    if (n->kind) out.push_back(static_cast<GrpDrawCommand*>(n));
  return out;
}

// argb must hold w * h pixels without gaps between rows. They are given as 32-bit ARGB whatever
// the texture's format, so narrow formats are tested with ordinary colours. The caller releases
// the handle.
TextureHandle FilledTexture(int w, int h, uint32_t format, const std::vector<uint32_t>& argb) {
  TextureHandle t = CreateManagedTexture(w, h, format);
  (*t)->surface->WriteArgb(gpu::Rect{0, 0, w, h}, argb.data(), w);
  return t;
}

// Fixture for tests that read back exact pixels from either kind of target. rt_ is made on first
// use, kept for the rest of the test and released before the device goes away.
class GrpPixels : public D3DTest {
 protected:
  // A 16x16 A8R8G8B8 render target or the X8R8G8B8 back buffer, cleared to `dst`.
  void Target(bool x8, uint32_t dst) {
    // A null target selects the back buffer. The texture is created once and reused by later
    // cases, so its size is fixed by whoever creates it first.
    if (x8) {
      SetRenderTargetD3D(nullptr);
    } else {
      if (!rt_) rt_ = CreateRenderTargetTexture(16, 16, 0);
      SetRenderTargetD3D(rt_);
    }
    ClearRenderTarget(gpu::kClearTarget, dst);
  }
  void TearDown() override {
    if (rt_) ReleaseTextureObject(rt_);
    D3DTest::TearDown();
  }
  TextureHandle rt_ = nullptr;
};

TEST_F(GrpPixels, EveryBlendModeOnBothTargetFormats) {
  // Results for 80FF4020 over 40102030, with a source alpha of about one half. Red in mode 1 is
  // 128 + 8 = 88, in mode 2 it is 128 + 16 = 90, and in mode 3 it is 16 - 128, clamped to 0. Mode
  // 4 scales the source by the inverse of the target: green is 64 x 223 / 255 = 38. Mode 5 copies,
  // mode 6 scales just the alpha, and mode 7 clears.
  struct Case {
    uint8_t mode;
    bool x8;
    uint32_t want;
  } cases[] = {
      {1, false, 0x80883028}, {2, false, 0x80904040}, {3, false, 0x80000020}, {4, false, 0x80EF381A},
      {5, false, 0x80FF4020}, {6, false, 0x20102030}, {7, false, 0x00000000}, {1, true, 0xFF883028},
      {2, true, 0xFF904040},  {3, true, 0xFF000020},  {4, true, 0xFFEF381A},  {5, true, 0xFFFF4020},
      {6, true, 0xFF102030},  {7, true, 0xFF000000},
  };
  for (const Case& k : cases) {
    Target(k.x8, 0x40102030);
    BlendMode = k.mode;
    ASSERT_EQ(GrpDrawColorRect(nullptr, 0, 0, 4, 4, 0x80FF4020, 0x80FF4020, 0x80FF4020, 0x80FF4020, 0), 1);
    // Going back to mode 1 before executing proves that the command took its mode when it was
    // queued.
    BlendMode = 1;
    ASSERT_EQ(GrpExecuteQueue(nullptr), 1);
    GrpResetQueue(nullptr);
    EXPECT_EQ(Pixel(1, 1), k.want) << "mode " << int(k.mode) << " x8 " << k.x8;
    // The quad covers pixels 0 to 3, so (4, 4) is the first one past its corner and must keep the
    // cleared colour. The X8 target reads its alpha as FF.
    EXPECT_EQ(Pixel(4, 4), k.x8 ? 0xFF102030u : 0x40102030u) << "outside the quad";
  }
}

TEST_F(GrpPixels, FiltersShadingAndNarrowFormats) {
  struct Case {
    const char* name;
    uint32_t format;
    std::vector<uint32_t> texels;  // 2x1 picture
    uint8_t filter;
    uint32_t colour, additive;
    // Two texels are stretched over four pixels, which sit at texel positions 0, 0.375, 0.75 and
    // 1.125. Bilinear filtering gives 0.375 x 255 = 60 and 0.75 x 255 = BF. The last pixel reaches
    // past the edge and mixes in one eighth of transparent black, so its alpha falls to DF as
    // well.
    uint32_t want[4];
  } cases[] = {
      {"point", kFmtA8R8G8B8, {0xFF000000, 0xFFFFFFFF}, 1, 0xFFFFFFFF, 0, {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}},
      {"bilinear", kFmtA8R8G8B8, {0xFF000000, 0xFFFFFFFF}, 2, 0xFFFFFFFF, 0, {0xFF000000, 0xFF606060, 0xFFBFBFBF, 0xDFDFDFDF}},
      {"specular", kFmtA8R8G8B8, {0xFFFFFFFF, 0xFFFFFFFF}, 1, 0xFF808080, 0x00404040, {0xFFC0C0C0, 0xFFC0C0C0, 0xFFC0C0C0, 0xFFC0C0C0}},
      {"saturated specular", kFmtA8R8G8B8, {0xFFF0F0F0, 0xFFF0F0F0}, 1, 0xFFFFFFFF, 0x00202020, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
      {"modulated", kFmtA8R8G8B8, {0x80FF8040, 0x80FF8040}, 1, 0xFF808080, 0, {0x80804020, 0x80804020, 0x80804020, 0x80804020}},
      {"A1R5G5B5", kFmtA1R5G5B5, {0xFF0000FF, 0x00FF0000}, 1, 0xFFFFFFFF, 0, {0xFF0000FF, 0xFF0000FF, 0x00FF0000, 0x00FF0000}},
      {"5-bit middle", kFmtA1R5G5B5, {0xFF848484, 0xFF848484}, 1, 0xFFFFFFFF, 0, {0xFF848484, 0xFF848484, 0xFF848484, 0xFF848484}},
      {"A4R4G4B4", kFmtA4R4G4B4, {0x88FF3311, 0x88FF3311}, 1, 0xFFFFFFFF, 0, {0x88FF3311, 0x88FF3311, 0x88FF3311, 0x88FF3311}},
      {"X8R8G8B8 alpha reads 255", kFmtX8R8G8B8, {0x00123456, 0x00123456}, 1, 0xFFFFFFFF, 0, {0xFF123456, 0xFF123456, 0xFF123456, 0xFF123456}},
  };
  for (const Case& k : cases) {
    Target(false, 0);
    TextureHandle t = FilledTexture(2, 1, k.format, k.texels);
    BlendMode = 5;  // opaque: the shaded texel itself
    FilterMode = k.filter;
    ASSERT_EQ(GrpDrawTexQuad(nullptr, t, 0, 0, 4, 1, 0, 0, 2, 1, k.colour, k.additive, 0), 1);
    BlendMode = 1;
    FilterMode = 1;
    ASSERT_EQ(GrpExecuteQueue(nullptr), 1);
    GrpResetQueue(nullptr);
    // The narrow format cases use colours that survive the round trip: 84 becomes 16 in five bits
    // and expands to 128 + 4, which is 84 again.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(x, 0), k.want[x]) << k.name << " px " << x;
    ReleaseTextureObject(t);
  }
}

TEST_F(GrpPixels, APictureCopiedOneToOneComesOutIdentical) {
  // A fixed seed makes a failure repeatable. The random words include alpha, so a texel shifted by
  // one or a lost alpha bit shows up.
  std::mt19937 rng(9);
  std::vector<uint32_t> pic(640 * 480);
  for (auto& p : pic) p = rng();
  TextureHandle t = FilledTexture(640, 480, kFmtA8R8G8B8, pic);
  struct Case {
    bool x8;
    uint8_t blend;
  } cases[] = {{false, 5}, {true, 5}};
  for (const Case& k : cases) {
    if (k.x8) {
      SetRenderTargetD3D(nullptr);
    } else {
      // This target has the full size of the picture, unlike the 16x16 one that the fixture would
      // create.
      if (!rt_) rt_ = CreateRenderTargetTexture(640, 480, 0);
      SetRenderTargetD3D(rt_);
    }
    BlendMode = k.blend;
    GrpDrawTexQuad(nullptr, t, 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0, 1);
    BlendMode = 1;
    ASSERT_EQ(GrpExecuteQueue(nullptr), 1);
    GrpResetQueue(nullptr);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        ASSERT_EQ(Pixel(x, y), k.x8 ? (pic[y * 640 + x] | 0xFF000000u) : pic[y * 640 + x]) << x << "," << y;
  }
  // Through alpha blending, opaque texels replace the target exactly too.
  for (auto& p : pic) p |= 0xFF000000u;
  (*t)->surface->WriteArgb(gpu::Rect{0, 0, 640, 480}, pic.data(), 640);
  // The blend mode is back at 1 here, so opaque alpha alone must make the copy exact. Every
  // seventh row is compared in full width to keep the test short.
  SetRenderTargetD3D(nullptr);
  GrpDrawTexQuad(nullptr, t, 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0, 1);
  GrpExecuteQueue(nullptr);
  GrpResetQueue(nullptr);
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(Pixel(x, y), pic[y * 640 + x]);
  ReleaseTextureObject(t);
}

TEST_F(D3DTest, QueueOrdersBucketsAscendingAndNewestFirst) {
  // The diffuse values 1 to 4 number the calls. Bucket 0 comes first with 4, then bucket 256 with
  // its newer command 3 before 2, and bucket 257 ends the list with 1.
  GrpDrawColorRect(nullptr, 0, 0, 1, 1, 1, 1, 1, 1, 257);
  GrpDrawColorRect(nullptr, 0, 0, 1, 1, 2, 2, 2, 2, 256);
  GrpDrawColorRect(nullptr, 0, 0, 1, 1, 3, 3, 3, 3, 256);
  GrpDrawColorRect(nullptr, 0, 0, 1, 1, 4, 4, 4, 4, 0);
  std::vector<GrpDrawCommand*> order = ListOrder();
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0]->v[0].diffuse, 4u);
  EXPECT_EQ(order[1]->v[0].diffuse, 3u);
  EXPECT_EQ(order[2]->v[0].diffuse, 2u);
  EXPECT_EQ(order[3]->v[0].diffuse, 1u);
  // A linked command is refused, and so is a bucket outside the queue.
  EXPECT_EQ(AddDrawNode(5, g_GrpQueue.heads, order[3]), 0);
  // Allocated but not yet linked, so the refusal that follows is due to the bucket number alone.
  GrpDrawCommand* c = GrpAllocQuad(nullptr);
  EXPECT_EQ(AddDrawNode(kMainQueueBuckets, g_GrpQueue.heads, c), 0);
  // The highest valid bucket. The command becomes the end of the list with nothing after it, so a
  // missing successor cannot be taken as a sign that a command is free.
  EXPECT_EQ(AddDrawNode(kMainQueueBuckets - 1, g_GrpQueue.heads, c), 1);
  EXPECT_EQ(AddDrawNode(0, g_GrpQueue.heads, c), 0);  // the last bucket's command is linked too
}

TEST_F(D3DTest, CommandsCaptureTheSelectorsAtQueueTime) {
  BlendMode = 2;
  FilterMode = 15;
  // No such instance exists. The index is merely copied into the command, and the queue is not
  // executed in this test.
  CurrentEffectIndex = 3;
  GrpDrawColorRect(nullptr, 0, 0, 1, 1, 0, 0, 0, 0, 1);
  BlendMode = 1;
  FilterMode = 1;
  CurrentEffectIndex = 0;
  GrpDrawLine(0, 0, 5, 5, 0xFF, 0xFF00, 0, 1);
  std::vector<GrpDrawCommand*> order = ListOrder();
  ASSERT_EQ(order.size(), 2u);
  // Both commands share bucket 1, so the line, queued last, comes first.
  EXPECT_EQ(order[0]->kind, kGrpKindLine);
  EXPECT_EQ(order[0]->blend, 1);
  EXPECT_EQ(order[1]->blend, 2);
  EXPECT_EQ(order[1]->filter, 15);
  EXPECT_EQ(order[1]->effect, 3);
}

TEST_F(D3DTest, QuadTexelRectanglesUseTheRealSize) {
  TextureHandle t = CreateManagedTexture(256, 256, 0);
  GrpDrawTexQuad(nullptr, t, 0, 0, 256, 256, 0, 0, 256, 256, 0xFFFFFFFF, 0, 1);
  GrpDrawTexQuad(nullptr, nullptr, 0, 0, 8, 8, 3, 3, 4, 4, 0xFFFFFFFF, 0, 1);
  TextureHandle small = CreateManagedTexture(10, 10, 0);  // 16x16 real
  GrpDrawTexQuad(nullptr, small, 0, 0, 10, 10, 2, 4, 8, 6, 0xFFFFFFFF, 0, 1);
  std::vector<GrpDrawCommand*> o = ListOrder();
  ASSERT_EQ(o.size(), 3u);
  // The left and top edges move in by half a texel while the right and bottom ones do not: (2 +
  // 0.5) / 16 on the left but (2 + 8) / 16 on the right. The divisor is the real 16 and not the
  // logical 10.
  EXPECT_FLOAT_EQ(o[0]->v[0].u, 2.5f / 16);
  EXPECT_FLOAT_EQ(o[0]->v[0].v, 4.5f / 16);
  EXPECT_FLOAT_EQ(o[0]->v[3].u, 10.0f / 16);
  EXPECT_FLOAT_EQ(o[0]->v[3].v, 10.0f / 16);
  EXPECT_EQ(o[1]->texture, nullptr);
  // Without a texture there is no size to divide by, so the texel rectangle is ignored and the
  // coordinates run to 1.
  EXPECT_EQ(o[1]->v[1].u, 1.0f);
  EXPECT_EQ(o[1]->v[2].v, 1.0f);
  EXPECT_FLOAT_EQ(o[2]->v[0].u, 0.5f / 256);
  EXPECT_FLOAT_EQ(o[2]->v[1].u, 1.0f);
  EXPECT_EQ(o[2]->texture, (*t)->texture);
  GrpResetQueue(nullptr);
  ReleaseTextureObject(t);
  ReleaseTextureObject(small);
}

TEST_F(D3DTest, RotatedSpritesTurnAndRefuseDepthsBeyond500) {
  // 500 is the last accepted depth. A refused sprite must queue nothing, which the size check
  // confirms by finding one command.
  EXPECT_EQ(GrpDrawRotSprite(nullptr, nullptr, 100, 50, 501, 20, 10, 0, 0, 0, 0, 20, 10, 0, 0, 0, 0xFFFFFFFF, 0, 1), 0);
  EXPECT_EQ(GrpDrawRotSprite(nullptr, nullptr, 100, 50, 500, 20, 10, 0, 0, 0, 0, 20, 10, 0, 0, 90, 0xFFFFFFFF, 0, 1), 1);
  std::vector<GrpDrawCommand*> o = ListOrder();
  ASSERT_EQ(o.size(), 1u);
  // A quarter turn about z takes the top-right corner (20, 0) to (0, 20) around the pivot.
  EXPECT_NEAR(o[0]->v[1].x, 100, 1e-3);
  EXPECT_NEAR(o[0]->v[1].y, 70, 1e-3);
  // The vertex is already in screen space: even at depth 500 it carries z = 0 and rhw = 1.
  EXPECT_EQ(o[0]->v[1].z, 0);
  EXPECT_EQ(o[0]->v[1].rhw, 1);
}

TEST_F(D3DTest, ATextureReleasedWhileQueuedStillDrawsOnce) {
  TextureHandle t = FilledTexture(1, 1, kFmtA8R8G8B8, {0xFF00FF00});
  // The test's own reference keeps the texture readable after the handle and the command have let
  // go of it, so the counts can be checked down to 1. The Release at the end balances it.
  gpu::Texture* tex = (*t)->texture;
  tex->AddRef();  // to watch the count
  GrpDrawTexQuad(nullptr, t, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF, 0, 1);
  EXPECT_EQ(tex->refs(), 3u);  // the handle, the command, this test
  ReleaseTextureObject(t);
  EXPECT_EQ(tex->refs(), 2u);
  ClearRenderTarget(gpu::kClearTarget, 0xFF000000);
  EXPECT_EQ(GrpExecuteQueue(nullptr), 1);
  EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);
  EXPECT_EQ(tex->refs(), 1u);
  // Executing again draws nothing and releases nothing; neither does the reset.
  ClearRenderTarget(gpu::kClearTarget, 0xFF000000);
  GrpExecuteQueue(nullptr);
  EXPECT_EQ(Pixel(2, 2), 0xFF000000u);
  GrpResetQueue(nullptr);
  EXPECT_EQ(tex->refs(), 1u);
  tex->Release();
}

TEST_F(D3DTest, AnUnexecutedResetAndADeviceNeedingResetReleaseTheReferences) {
  TextureHandle t = FilledTexture(1, 1, kFmtA8R8G8B8, {0xFF00FF00});
  gpu::Texture* tex = (*t)->texture;
  // No extra reference is needed here, because the handle keeps the texture alive until the end.
  GrpDrawTexQuad(nullptr, t, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF, 0, 1);
  EXPECT_EQ(tex->refs(), 2u);
  GrpResetQueue(nullptr);
  EXPECT_EQ(tex->refs(), 1u);
  GrpDrawTexQuad(nullptr, t, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF, 0, 1);
  ClearRenderTarget(gpu::kClearTarget, 0xFF000000);
  g_pD3DDevice->MarkLost(true);
  // A device that needs a reset draws nothing, but the references held by the commands still have
  // to be dropped. Otherwise the textures would stay alive through the reset.
  EXPECT_EQ(GrpExecuteQueue(nullptr), 0);
  EXPECT_EQ(tex->refs(), 1u);
  EXPECT_EQ(Pixel(2, 2), 0xFF000000u);
  // Brings the device back with its own settings before the remaining cleanup.
  g_pD3DDevice->Reset(g_pD3DDevice->config());
  GrpResetQueue(nullptr);
  ReleaseTextureObject(t);
}

TEST_F(D3DTest, ThePoolGrowsBeyond8000AndIsReusedNextFrame) {
  EXPECT_EQ(g_GrpQueue.capacity, 8000u);
  // 8100 commands push the pool past its first size while earlier ones are already linked.
  // Counting all of them afterwards shows that growing did not break the list.
  for (int i = 0; i < 8100; ++i) ASSERT_EQ(GrpDrawColorRect(nullptr, 0, 0, 1, 1, 0, 0, 0, 0, 1), 1);
  const uint32_t grown = g_GrpQueue.capacity;
  EXPECT_GE(grown, 8100u);
  EXPECT_EQ(ListOrder().size(), 8100u);
  GrpResetQueue(nullptr);
  for (int i = 0; i < 8100; ++i) ASSERT_EQ(GrpDrawColorRect(nullptr, 0, 0, 1, 1, 0, 0, 0, 0, 1), 1);
  // The same load a second time fits into the pool as it is, so a reset must hand the commands
  // back without shrinking or growing it.
  EXPECT_EQ(g_GrpQueue.capacity, grown);
  EXPECT_EQ(ListOrder().size(), 8100u);
  GrpResetQueue(nullptr);
}

TEST_F(D3DTest, BatchesRunsOfEqualState) {
  TextureHandle a = CreateManagedTexture(16, 16, 0), b = CreateManagedTexture(16, 16, 0);
  struct Case {
    const char* name;
    std::function<void()> queue;
    // A quad counts as two triangles and a line as one primitive, so the mixed case gives 2 + 1 =
    // 3. The 3000 quads are split into 2730 and 270: two calls and 6000 triangles.
    uint64_t calls, primitives;
  } cases[] = {
      {"1000 equal quads", [&] { for (int i = 0; i < 1000; ++i) GrpDrawTexQuad(nullptr, a, i % 600, 0, 8, 8, 0, 0, 8, 8, 0xFFFFFFFF, 0, 3); },
       1, 2000},
      {"alternating textures", [&] { for (int i = 0; i < 10; ++i) GrpDrawTexQuad(nullptr, i % 2 ? a : b, 0, 0, 8, 8, 0, 0, 8, 8, 0xFFFFFFFF, 0, 3); },
       10, 20},
      {"blend changes split", [&] {
         for (int i = 0; i < 6; ++i) {
           BlendMode = i < 3 ? 1 : 2;
           GrpDrawColorRect(nullptr, 0, 0, 2, 2, 0xFF, 0xFF, 0xFF, 0xFF, 3);
         }
         BlendMode = 1;
       }, 2, 12},
      {"a quad and a line never share", [&] {
         GrpDrawColorRect(nullptr, 0, 0, 2, 2, 0xFF, 0xFF, 0xFF, 0xFF, 3);
         GrpDrawLine(0, 0, 5, 5, 0xFF, 0xFF, 0, 3);
       }, 2, 3},
      {"3000 quads overflow the index area at 2730", [&] { for (int i = 0; i < 3000; ++i) GrpDrawColorRect(nullptr, 0, 0, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 3); },
       2, 6000},
      {"triangles are drawn", [&] {
         // A local command is queued twice and is gone before the queue executes, so the test
         // relies on GrpDrawTriangle copying it. The two triangles share their state and go out in
         // one call.
         GrpDrawCommand tri;
         tri.v[0] = GrpVertex{0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0};
         tri.v[1] = GrpVertex{8, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0};
         tri.v[2] = GrpVertex{0, 8, 0, 1, 0xFFFFFFFF, 0, 0, 0};
         GrpDrawTriangle(&tri);
         GrpDrawTriangle(&tri);
       }, 1, 2},
  };
  for (const Case& k : cases) {
    k.queue();
    // The counters are cleared after queueing, so they show the work of the execution alone.
    g_pD3DDevice->ResetStats();
    ASSERT_EQ(GrpExecuteQueue(nullptr), 1);
    GrpResetQueue(nullptr);
    EXPECT_EQ(g_pD3DDevice->stats().draw_calls, k.calls) << k.name;
    EXPECT_EQ(g_pD3DDevice->stats().primitives, k.primitives) << k.name;
  }
  ReleaseTextureObject(a);
  ReleaseTextureObject(b);
}

TEST_F(D3DTest, DebugTextQueuesGlyphsOverAHalfBlackBackground) {
  GrpDrawDebugText(nullptr, 10, 20, "AB");
  std::vector<GrpDrawCommand*> o = ListOrder();
  ASSERT_EQ(o.size(), 3u);
  // Background first (queued last), then B, then A.
  EXPECT_EQ(o[0]->texture, nullptr);
  EXPECT_EQ(o[0]->v[0].diffuse, 0x80000000u);
  // The background spans both letters, so it is one quad for the whole text and not one per glyph.
  EXPECT_EQ(o[0]->v[3].x - o[0]->v[0].x, 14.0f);
  EXPECT_EQ(o[0]->v[3].y - o[0]->v[0].y, 9.0f);
  // The text starts one pixel inside the background, at x = 11, and each letter advances by 6, so
  // B starts at 17.
  EXPECT_EQ(o[1]->v[0].x, 17.0f);
  EXPECT_EQ(o[2]->v[0].x, 11.0f);
  EXPECT_EQ(o[2]->v[0].y, 21.0f);
  EXPECT_EQ(o[2]->texture, (*DebugGlyphTexture)->texture);
  // 'A' is glyph 33: cell (264 mod 256, 10) = (8, 10).
  EXPECT_FLOAT_EQ(o[2]->v[0].u, 8.5f / 256);
  EXPECT_FLOAT_EQ(o[2]->v[0].v, 10.5f / 256);
  GrpResetQueue(nullptr);
  // The glyph pixels: the top row of 'A' is .###.
  gpu::Surface* s = (*DebugGlyphTexture)->surface;
  // The cell starts at column 8, so the pattern puts columns 9 to 11 in white and leaves 8 and 12
  // empty.
  EXPECT_EQ(s->Row32(10)[8], 0u);
  EXPECT_EQ(s->Row32(10)[9], 0xFFFFFFFFu);
  EXPECT_EQ(s->Row32(10)[11], 0xFFFFFFFFu);
  EXPECT_EQ(s->Row32(10)[12], 0u);
  // Drawn: white glyph pixels on the darkened background.
  ClearRenderTarget(gpu::kClearTarget, 0xFFFFFFFF);
  GrpDrawDebugText(nullptr, 0, 0, "A");
  GrpExecuteQueue(nullptr);
  GrpResetQueue(nullptr);
  EXPECT_EQ(Pixel(2, 1), 0xFFFFFFFFu);  // glyph pixel (1, 0)
  // Black with alpha 80 leaves 127 / 255 of the white behind it, which is 7F.
  EXPECT_EQ(Pixel(1, 1), 0xFF7F7F7Fu);  // background
}

TEST_F(D3DTest, TimedMessagesStackDownwardsFrom128) {
  AddScreenMessage("one");
  AddScreenMessage("two");
  AddScreenMessage("three");
  EXPECT_EQ(ScreenMessageCount(), 3u);
  DrawScreenMessages(nullptr);
  std::vector<float> backgrounds;
  // The untextured quads are the backgrounds, one for each message. They come out of the list
  // newest first, so their heights are sorted before the comparison.
  for (GrpDrawCommand* c : ListOrder())
    if (!c->texture) backgrounds.push_back(c->v[0].y);
  ASSERT_EQ(backgrounds.size(), 3u);
  std::sort(backgrounds.begin(), backgrounds.end());
  EXPECT_EQ(backgrounds[0], 128.0f);
  EXPECT_EQ(backgrounds[1], 138.0f);
  EXPECT_EQ(backgrounds[2], 148.0f);
  GrpResetQueue(nullptr);
  // Drawing a message does not use it up; it stays until its time is over or the list is cleared.
  EXPECT_EQ(ScreenMessageCount(), 3u);  // not expired yet
  ClearScreenMessages();
  EXPECT_EQ(ScreenMessageCount(), 0u);
}

TEST_F(D3DTest, ScreenshotsOfEveryFormatReadBack) {
  tvos_test::ScopedTempDir dir;
  struct Case {
    const char* name;
    const char* ext;
    int tolerance;
  } cases[] = {{"BMP", ".bmp", 0}, {"JPG", ".jpg", 8}, {"TGA", ".tga", 0}, {"PNG", ".png", 0}, {"DDS", ".dds", 0},
               {"PPS", ".ppm", 0}, {"DIB", ".dib", 0}, {"HDR", ".hdr", 2}, {"PFM", ".pfm", 0}};
  // One flat colour with three different channels: a swapped channel order is caught, and it does
  // not matter which pixel is compared.
  ClearRenderTarget(gpu::kClearTarget, 0xFF4080C0);
  int n = 0;
  for (const Case& k : cases) {
    SetScreenShotFormat(k.name);
    EXPECT_STREQ(ScreenShotExtension(), k.ext);
    ASSERT_EQ(SaveScreenShot(nullptr), 1);
    char file[64];
    // The number stays 0 for each format, because numbers are looked for per extension and the
    // files made before have other endings.
    std::snprintf(file, sizeof file, "ScreenShot/%08d%s", 0, k.ext);
    std::vector<uint8_t> bytes;
    {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    plat::image::Image img;
    ASSERT_TRUE(plat::image::DecodeImage(bytes.data(), bytes.size(), &img)) << k.name;
    ASSERT_EQ(img.info.width, 640);
    ASSERT_EQ(img.info.height, 480);
    for (int sh : {0, 8, 16}) {
      // Blue, green and red are compared, but not alpha. JPG is lossy and HDR stores the colour in
      // another form, so those two are allowed a small difference.
      int want = (0xFF4080C0 >> sh) & 255, got = static_cast<int>((img.pixels[1234] >> sh) & 255);
      EXPECT_LE(std::abs(want - got), k.tolerance) << k.name;
    }
    char msg[64];
    std::snprintf(msg, sizeof msg, "save screenshot %08d%s", 0, k.ext);
    // Messages pile up over the loop, one per screenshot, so the index moves on while the file
    // number does not.
    EXPECT_STREQ(ScreenMessageText(static_cast<uint32_t>(n++)), msg);
  }
  // Format names are case-sensitive, and an unknown one selects BMP instead of leaving the last
  // format in place.
  SetScreenShotFormat("png");
  EXPECT_STREQ(ScreenShotExtension(), ".bmp");
}

TEST_F(D3DTest, ScreenshotsTakeTheNextFreeNumberAndSayWhenTheyFail) {
  tvos_test::ScopedTempDir dir;
  SetScreenShotFormat("BMP");
  // With 0 and 1 taken, the search must settle on 2, and the existing files must not be
  // overwritten.
  tvos_test::WriteFile("ScreenShot/00000000.bmp", "x");
  tvos_test::WriteFile("ScreenShot/00000001.bmp", "x");
  std::filesystem::create_directories("ScreenShot/00000003.bmp");
  SaveScreenShot(nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file("ScreenShot/00000002.bmp"));
  EXPECT_STREQ(ScreenMessageText(0), "save screenshot 00000002.bmp");
  // Number 3 is a folder: it counts as free, and writing there fails.
  SaveScreenShot(nullptr);
  // The failure is reported through the same message list, so the player learns of it in place of
  // the usual line.
  EXPECT_STREQ(ScreenMessageText(1), "screenshot 00000003.bmp could not be saved");
  // A render-target texture is saved at its logical size.
  std::filesystem::remove("ScreenShot/00000003.bmp");
  TextureHandle rt = CreateRenderTargetTexture(100, 60, 0);
  // With the folder gone, number 3 is free again and can now be written.
  SaveScreenShot(rt);
  std::ifstream in("ScreenShot/00000003.bmp", std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  plat::image::ImageInfo info;
  ASSERT_TRUE(plat::image::GetImageInfo(bytes.data(), bytes.size(), &info));
  EXPECT_EQ(info.width, 100);
  EXPECT_EQ(info.height, 60);
  ReleaseTextureObject(rt);
  ClearScreenMessages();
}

}  // namespace
