// Mosk pattern drawing: parts in priority order into their buckets, blending of equal slots
// between two patterns, texel rectangles with flips, untextured pages and the highlight.
#include <gtest/gtest.h>

#include <vector>

#include "CharaDrawFixtures.h"
#include "D3DTestEnv.h"

using fixture::MoskPartSpec;
using fixture::MoskPatternSpec;
using fixture::MoskSpec;
using tvos_test::BucketCommands;
using tvos_test::D3DTest;
using tvos_test::QueuedCommandCount;

namespace {

TEST(MoskLerp, TurnsTakeTheShorterWay) {
  EXPECT_NEAR(LerpTurns(0.1f, 0.9f, 0.5f), 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(LerpTurns(0.25f, 0.75f, 0.5f), 0.5f);  // a difference of exactly 0.5 stays
  EXPECT_FLOAT_EQ(LerpTurns(0.3f, 0.3f, 0.2f), 0.3f);
  EXPECT_FLOAT_EQ(LerpTurns(0.3f, 0.6f, 1.0f), 0.3f);
  EXPECT_FLOAT_EQ(LerpTurns(0.3f, 0.6f, 0.0f), 0.6f);
  EXPECT_NEAR(LerpTurns(0.9f, 0.2f, 0.5f), 0.05f, 1e-6);  // 0.9 + 0.3 * 0.5 = 1.05, brought below 1
  EXPECT_NEAR(LerpTurns(-0.9f, -0.2f, 0.5f), -0.05f, 1e-6);  // -1.05, brought above -1

  MoskPart a, b;
  a.angle = 0.25f;
  b.angle = 0.75f;
  EXPECT_FLOAT_EQ(GetMoskPartAngle(&a, nullptr, 0.5f), 90.0f);
  EXPECT_FLOAT_EQ(GetMoskPartAngle(&a, &b, 0.0f), 90.0f);
  EXPECT_FLOAT_EQ(GetMoskPartAngle(&a, &b, 0.5f), 180.0f);

  a.colour = 0xFF0A0000;
  b.colour = 0x01030000;
  a.additive = 0x11000010;
  b.additive = 0x00000003;
  EXPECT_EQ(LerpMoskPartColour(&b, &a, 0.5f), 0x80060000u);  // 6.5 -> 6, 128
  EXPECT_EQ(LerpMoskPartAdditive(&b, &a, 0.5f), 0x00000009u);  // 9.5 -> 9, alpha 0
}

MoskPartSpec Part(uint32_t slot, int32_t cell, uint32_t priority) {
  MoskPartSpec p;
  p.slot = slot;
  p.cell = cell;
  p.priority = priority;
  return p;
}

class MoskDraw : public D3DTest {
 protected:
  void TearDown() override {
    GrpResetQueue(nullptr);
    set_.reset();
    D3DTest::TearDown();
  }
  // Page 0 with pixels (32 by 32, red), page 1 without; cell 0 on page 0 (16 by 16 drawn at
  // 20 by 10, centre 4, 2), cell 1 on page 1, cell 2 on a page that does not exist.
  void Make(std::vector<MoskPatternSpec> patterns) {
    MoskSpec ms;
    fixture::MoskPageSpec p0;
    p0.number = 0;
    p0.has_pixels = true;
    p0.width = p0.height = 32;
    for (int i = 0; i < 32 * 32; ++i) p0.pixels.insert(p0.pixels.end(), {0, 0, 255, 255});
    fixture::MoskPageSpec p1;
    p1.number = 1;
    ms.pages = {p0, p1};
    ms.cells.push_back({0, "c0", 0, 0, 16, 0, 16, 16, 20, 10, 4, 2});
    ms.cells.push_back({1, "c1", 1, 0, 0, 0, 8, 8, 8, 8, 0, 0});
    ms.cells.push_back({2, "c2", 9, 0, 0, 0, 8, 8, 8, 8, 0, 0});
    ms.patterns = std::move(patterns);
    set_ = tvos_test::MakeMoskSet(ms);
  }
  MoskDrawContext Context(uint32_t pattern) {
    MoskDrawContext c;
    c.bucket = 500;
    c.pattern = pattern;
    c.set = set_.get();
    return c;
  }
  tvos_test::MoskPtr set_;
};

TEST_F(MoskDraw, PartsInPriorityOrderIntoTheirBuckets) {
  Make({{0, "p", {Part(0, 0, 5), Part(1, 0, 0), Part(2, 0, 5), Part(4, 0, 127), Part(5, 0, 128)}}});
  MoskDrawContext c = Context(0);
  uint32_t slots[kMoskPartSlots];
  ASSERT_EQ(SortMoskParts(&c, slots), 5u);
  EXPECT_EQ(std::vector<uint32_t>(slots, slots + 5), (std::vector<uint32_t>{1, 0, 2, 4, 5}));

  // Without an alternative bucket priority 0 goes two buckets up. Within a bucket the queue
  // draws the newest first, so the part of higher priority lies beneath.
  DrawMoskPattern(&c);
  auto own = BucketCommands(500), up = BucketCommands(502);
  ASSERT_EQ(own.size(), 4u);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(c.bucket, 500u);
  GrpResetQueue(nullptr);

  // With one, priorities of 128 and more move there and priority 0 stays.
  c.alt_bucket = 269;
  DrawMoskPattern(&c);
  EXPECT_EQ(BucketCommands(500).size(), 4u);
  EXPECT_EQ(BucketCommands(269).size(), 1u);
  EXPECT_EQ(BucketCommands(502).size(), 0u);

  MoskDrawContext missing = Context(7);
  EXPECT_EQ(SortMoskParts(&missing, slots), 0u);
  missing.pattern = 0x80000000u;
  EXPECT_EQ(SortMoskParts(&missing, slots), 0u);
}

TEST_F(MoskDraw, TheQueueOrderFollowsThePriorities) {
  // Parts told apart by their x: slots 0, 1, 2 with priorities 5, 1, 5.
  MoskPatternSpec p{0, "p", {Part(0, 0, 5), Part(1, 0, 1), Part(2, 0, 5)}};
  p.parts[0].x = 100;
  p.parts[1].x = 200;
  p.parts[2].x = 300;
  Make({p});
  MoskDrawContext c = Context(0);
  DrawMoskPattern(&c);
  auto cmds = BucketCommands(500);
  ASSERT_EQ(cmds.size(), 3u);
  // Queued 1, 0, 2; drawn newest first: 2, 0, 1.
  EXPECT_FLOAT_EQ(cmds[0]->v[0].x, 296.0f);
  EXPECT_FLOAT_EQ(cmds[1]->v[0].x, 96.0f);
  EXPECT_FLOAT_EQ(cmds[2]->v[0].x, 196.0f);
}

TEST_F(MoskDraw, EqualSlotsBlendBetweenPatterns) {
  MoskPatternSpec a{0, "a", {Part(0, 0, 1), Part(1, 0, 1)}};
  a.parts[0].x = 10;
  a.parts[0].zoom_x = 2.0f;
  a.parts[0].colour = 0xFFFF0000;
  a.parts[0].additive = 0x00000040;
  a.parts[0].blend = 1;
  a.parts[0].filter = 1;
  a.parts[1].x = 50;
  MoskPatternSpec b{1, "b", {Part(0, 0, 1)}};  // slot 1 has no partner
  b.parts[0].x = 3;
  b.parts[0].zoom_x = 1.0f;
  b.parts[0].colour = 0x7F0000FF;
  Make({a, b});
  MoskDrawContext c = Context(0);
  c.source_pattern = 1;
  c.factor = 0.5f;
  c.colour_mod = 0xFFFFFF80;
  DrawMoskPattern(&c);
  auto cmds = BucketCommands(500);
  ASSERT_EQ(cmds.size(), 2u);
  const GrpDrawCommand* blended = cmds[1];
  // x = trunc(6.5) = 6; zoom 1.5 scales the corner at -4 to -6.
  EXPECT_FLOAT_EQ(blended->v[0].x, 6.0f - 6.0f);
  EXPECT_FLOAT_EQ(blended->v[1].x, 6.0f + 1.5f * 16.0f);
  EXPECT_EQ(blended->v[0].diffuse, ModulateColor(0xBF7F007F, 0xFFFFFF80));
  EXPECT_EQ(blended->v[0].specular, 0x00000020u);
  EXPECT_EQ(blended->blend, 2);
  EXPECT_EQ(blended->filter, 2);
  EXPECT_FLOAT_EQ(cmds[0]->v[0].x, 46.0f);  // slot 1 unblended
  EXPECT_EQ(cmds[0]->blend, 1);
  EXPECT_EQ(BlendMode, 1);
  EXPECT_EQ(FilterMode, 1);
}

TEST_F(MoskDraw, TexelRectanglesWithFlipsAndNudges) {
  MoskPatternSpec p{0, "p", {Part(0, 0, 1), Part(1, 0, 1), Part(2, 0, 1)}};
  p.parts[1].flips = 1;
  p.parts[2].flips = 2;
  Make({p});
  const float saved[4] = {TexCoordNudge[0], TexCoordNudge[1], TexCoordNudge[2], TexCoordNudge[3]};
  TexCoordNudge[0] = 0.001f, TexCoordNudge[1] = 0.002f, TexCoordNudge[2] = -0.001f, TexCoordNudge[3] = -0.002f;
  MoskDrawContext c = Context(0);
  DrawMoskPattern(&c);
  for (int i = 0; i < 4; ++i) TexCoordNudge[i] = saved[i];
  auto cmds = BucketCommands(500);
  ASSERT_EQ(cmds.size(), 3u);
  // Cell 0 samples u 16..32, v 0..16 of a 256 page.
  const GrpDrawCommand* plain = cmds[2];
  EXPECT_FLOAT_EQ(plain->v[0].u, 16.0f / 256 + 0.001f);
  EXPECT_FLOAT_EQ(plain->v[0].v, 0.0f + 0.002f);
  EXPECT_FLOAT_EQ(plain->v[3].u, 32.0f / 256 - 0.001f);
  EXPECT_FLOAT_EQ(plain->v[3].v, 16.0f / 256 - 0.002f);
  EXPECT_FLOAT_EQ(plain->v[1].u, plain->v[3].u);
  EXPECT_FLOAT_EQ(plain->v[1].v, plain->v[0].v);
  // Flipped horizontally: from u 31 back to u 15.
  const GrpDrawCommand* hflip = cmds[1];
  EXPECT_FLOAT_EQ(hflip->v[0].u, 31.0f / 256 + 0.001f);
  EXPECT_FLOAT_EQ(hflip->v[3].u, 15.0f / 256 - 0.001f);
  EXPECT_FLOAT_EQ(hflip->v[3].v, 16.0f / 256 - 0.002f);
  const GrpDrawCommand* vflip = cmds[0];
  EXPECT_FLOAT_EQ(vflip->v[0].v, 15.0f / 256 + 0.002f);
  EXPECT_FLOAT_EQ(vflip->v[3].v, -1.0f / 256 - 0.002f);
  // The drawn size and the centre place the corners.
  EXPECT_FLOAT_EQ(plain->v[0].x, -4.0f);
  EXPECT_FLOAT_EQ(plain->v[0].y, -2.0f);
  EXPECT_FLOAT_EQ(plain->v[3].x, 16.0f);
  EXPECT_FLOAT_EQ(plain->v[3].y, 8.0f);
}

TEST_F(MoskDraw, PagesWithoutTextureCellsWithoutPageAndTheHighlight) {
  MoskPatternSpec p{0, "p", {Part(0, 1, 1), Part(1, 2, 1), Part(2, -1, 1), Part(3, 999, 1), Part(4, 0, 1)}};
  p.parts[0].colour = 0xFF123456;
  Make({p});
  MoskDrawContext c = Context(0);
  Matrix4 m;
  MatrixTranslation(&m, 100, 50, 0);
  c.matrix = &m;
  DrawMoskPattern(&c);
  auto cmds = BucketCommands(500);
  // Cell 1's page has no texture: an untextured quad in the part's colour. Cell 2's page,
  // a part without cell and an empty cell draw nothing.
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[1]->texture, nullptr);
  EXPECT_EQ(cmds[1]->v[0].diffuse, 0xFF123456u);
  EXPECT_FLOAT_EQ(cmds[1]->v[0].x, 100.0f);
  EXPECT_NE(cmds[0]->texture, nullptr);
  GrpResetQueue(nullptr);

  c.highlight = 1;
  DrawMoskPattern(&c);
  cmds = BucketCommands(500);
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(cmds[0]->texture, nullptr);
  EXPECT_EQ(cmds[0]->v[2].diffuse, kMoskHighlightColour);
  EXPECT_FLOAT_EQ(cmds[0]->v[2].x, cmds[1]->v[2].x);
  EXPECT_NE(cmds[1]->texture, nullptr);
}

TEST_F(MoskDraw, APatternDrawnIntoATarget) {
  MoskPatternSpec p{0, "p", {Part(0, 0, 1)}};
  p.parts[0].x = 8;
  p.parts[0].y = 4;
  Make({p});
  TextureHandle rt = CreateRenderTargetTexture(32, 32, 0);
  SetRenderTargetD3D(rt);
  ClearRenderTarget(gpu::kClearTarget, 0xFF000000);
  MoskDrawContext c = Context(0);
  DrawMoskPattern(&c);
  ASSERT_EQ(GrpExecuteQueue(nullptr), 1);
  // The 20 by 10 quad from (4, 2): red inside, black outside.
  EXPECT_EQ(Pixel(5, 3), 0xFFFF0000u);
  EXPECT_EQ(Pixel(23, 11), 0xFFFF0000u);
  EXPECT_EQ(Pixel(25, 11), 0xFF000000u);
  EXPECT_EQ(Pixel(3, 3), 0xFF000000u);
  SetRenderTargetD3D(nullptr);
  ReleaseTextureObject(rt);
}

}  // namespace
