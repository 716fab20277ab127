// The software device: targets, clear, draws from user memory, copies, present, lost
// and reset, and banded drawing over worker threads.
#include "platform/gpu/Device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "platform/window/Window.h"

namespace {

using namespace plat::gpu;

// Goes with Vertex, whose eight four-byte fields make the 32-byte stride used in the draws below.
// It has to be set on a device before drawing these vertices.
constexpr uint32_t kFvf = 0x1C4;

struct Quad {
  Vertex v[4];
};
// Corners are stored as top left, top right, bottom left, bottom right. DrawQuads builds its
// indices on this order, and the tests that alter a single corner count on it as well. Depth is 0,
// rhw 1 and specular 0.
Quad MakeQuad(float x, float y, float w, float h, float u0, float v0, float u1, float v1, uint32_t c = 0xFFFFFFFF) {
  return Quad{{{x, y, 0, 1, c, 0, u0, v0}, {x + w, y, 0, 1, c, 0, u1, v0}, {x, y + h, 0, 1, c, 0, u0, v1},
               {x + w, y + h, 0, 1, c, 0, u1, v1}}};
}
// Draws all quads in one call, each as two triangles that share the diagonal between corners 1 and
// 2. Quad 1, for example, gets the indices 4, 5, 6, 7, 6, 5. The vector's memory is handed over as
// a plain vertex array, which works because a Quad is nothing but four vertices in a row.
bool DrawQuads(GpuDevice& d, const std::vector<Quad>& q) {
  std::vector<uint32_t> idx;
  for (uint32_t i = 0; i < q.size(); ++i)
    for (uint32_t k : {0u, 1u, 2u, 3u, 2u, 1u}) idx.push_back(4 * i + k);
  return d.DrawIndexedUP(PrimitiveType::kTriangleList, static_cast<uint32_t>(4 * q.size()),
                         static_cast<uint32_t>(2 * q.size()), idx.data(), q.data(), 32);
}

TEST(GpuDevice, ClearsEveryBoundTargetAndKeepsX8AlphaOpaque) {
  // No window and a default configuration: the back buffer is then 640 x 480, which the pixel
  // positions in these tests take for granted.
  auto dev = GpuDevice::Create(nullptr, {});
  ASSERT_TRUE(dev);
  Texture* t1 = Texture::Create(16, 16, kUsageRenderTarget, Format::kA8R8G8B8, Pool::kDefault);
  Texture* t2 = Texture::Create(16, 16, kUsageRenderTarget, Format::kA8R8G8B8, Pool::kDefault);
  ASSERT_TRUE(dev->SetRenderTarget(1, t1->level0()));
  ASSERT_TRUE(dev->SetRenderTarget(2, t2->level0()));
  dev->Clear(kClearTarget | kClearZBuffer, 0x12345678, 1.0f, 0);
  // The last pixel of the last row shows that the clear reached the whole surface. The back buffer
  // turns the alpha 0x12 into 0xFF, while the two A8R8G8B8 targets below keep it.
  EXPECT_EQ(dev->back_buffer()->Row32(479)[639], 0xFF345678u);
  EXPECT_EQ(t1->level0()->Row32(15)[15], 0x12345678u);
  EXPECT_EQ(t2->level0()->Row32(0)[0], 0x12345678u);
  // A bound surface outlives the texture's last reference until it is unbound.
  t1->Release();
  // Slots above 0 may be emptied, and this drops the reference that kept the surface of t1 alive.
  // Slot 0 must always have a target, so the same call on it is refused below.
  EXPECT_TRUE(dev->SetRenderTarget(1, nullptr));
  t2->Release();
  EXPECT_FALSE(dev->SetRenderTarget(0, nullptr));
}

// Compressed surfaces hold their 4 x 4 blocks: a lock hands out block rows, and pixels
// written are encoded into the blocks they touch, the others left as they were.
TEST(GpuDevice, CompressedSurfacesKeepTheirBlocks) {
  struct Case {
    Format format;
    int block_bytes;
    // Exact colours let the test compare without tolerance: the channels are 0 or 255, and the
    // alphas suit each format. DXT3 stores four bits of alpha, so 0x88 is the nibble 8 repeated;
    // DXT5 stores its two end alphas as whole bytes, so 0x80 and 0x10 survive.
    uint32_t a, b;  // two colours that each format holds exactly
  } cases[] = {
      {Format::kDXT1, 8, 0xFF00FF00u, 0x00000000u},
      {Format::kDXT3, 16, 0x88FF0000u, 0xFF000000u},
      {Format::kDXT5, 16, 0x80FF0000u, 0x10FFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.format));
    Surface* s = Surface::Create(10, 8, c.format, Pool::kManaged);
    ASSERT_TRUE(s);
    // Ten pixels need (10 + 3) / 4 = 3 blocks, the last of them only half used.
    EXPECT_EQ(s->pitch(), 3 * c.block_bytes) << "three blocks across for ten pixels";
    const Rect second{4, 4, 8, 8};
    // For a compressed surface the pitch is the distance between rows of blocks. The rectangle
    // starts at pixel (4, 4), block column 1 of block row 1, hence one pitch plus one block.
    EXPECT_EQ(s->Lock(&second), s->bits() + s->pitch() + c.block_bytes);
    s->Unlock();
    s->Fill(0);
    std::vector<uint32_t> in(16);
    // The left two columns get one colour and the right two the other, so the block needs just two
    // colours and loses nothing in encoding.
    for (int i = 0; i < 16; ++i) in[i] = (i % 4 < 2) ? c.a : c.b;
    s->WriteArgb(second, in.data(), 4);
    std::vector<uint32_t> out(80);
    // Reads back the whole surface, including columns 8 and 9 in the partly used blocks, to prove
    // that the neighbours of the written block are still zero.
    s->ReadArgb(Rect{0, 0, 10, 8}, out.data(), 10);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= 4 && x < 8 && y >= 4;
        const uint32_t want = inside ? in[(y - 4) * 4 + (x - 4)] : 0u;
        EXPECT_EQ(out[y * 10 + x], want) << x << "," << y;
      }
    }
    // Pixel (4, 5) is the first column of the written block, so it holds the first colour. The
    // index shows that the decoded rows are ten pixels apart.
    EXPECT_EQ(s->ArgbPixels()[5 * 10 + 4], c.a);
    s->Release();
  }
}

TEST(GpuDevice, RefusesTargetsAndTexturesItCannotHold) {
  // Each of these calls is refused for a single reason: a target in a narrow format, a target in
  // the managed pool, no width, a height beyond the limit, and a compressed target.
  EXPECT_EQ(Texture::Create(16, 16, kUsageRenderTarget, Format::kA4R4G4B4, Pool::kDefault), nullptr);
  EXPECT_EQ(Texture::Create(16, 16, kUsageRenderTarget, Format::kA8R8G8B8, Pool::kManaged), nullptr);
  EXPECT_EQ(Texture::Create(0, 16, 0, Format::kA8R8G8B8, Pool::kManaged), nullptr);
  EXPECT_EQ(Texture::Create(16, 100000, 0, Format::kA8R8G8B8, Pool::kManaged), nullptr);
  EXPECT_EQ(Texture::Create(16, 16, kUsageRenderTarget, Format::kDXT5, Pool::kDefault), nullptr);
  // The limits on format apply to targets only: A4R4G4B4 and DXT5, refused above, are accepted
  // here as plain textures.
  for (Format f : {Format::kA8R8G8B8, Format::kX8R8G8B8, Format::kA1R5G5B5, Format::kA4R4G4B4, Format::kA8,
                   Format::kDXT1, Format::kDXT3, Format::kDXT5}) {
    Texture* t = Texture::Create(16, 16, 0, f, Pool::kManaged);
    ASSERT_TRUE(t) << static_cast<int>(f);
    t->Release();
  }
}

TEST(GpuDevice, CopiesAPictureOneToOneThroughTheHalfTexelMapping) {
  // A 640x480 picture in a 1024x512 texture, drawn as the game draws it: u from 0.5/W to
  // 640/W across 640 pixels.
  auto dev = GpuDevice::Create(nullptr, {});
  Texture* t = Texture::Create(1024, 512, 0, Format::kA8R8G8B8, Pool::kManaged);
  std::mt19937 rng(3);
  uint8_t* bits = t->level0()->Lock();
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 1024; ++x) reinterpret_cast<uint32_t*>(bits + y * t->level0()->pitch())[x] = rng() | 0xFF000000u;
  t->level0()->Unlock();
  // The same picture is drawn by one thread and by four, and both must reproduce the texels
  // exactly.
  for (int threads : {1, 4}) {
    dev->SetWorkerThreads(threads);
    dev->Clear(kClearTarget, 0, 1, 0);
    dev->SetVertexFormat(kFvf);
    dev->SetTexture(0, t);
    BlendState alpha;
    // Every texel was given alpha 255, so source-alpha blending must return the texel itself,
    // whatever the target held.
    alpha.enable = true;
    alpha.src = BlendFactor::kSrcAlpha;
    alpha.dst = BlendFactor::kInvSrcAlpha;
    dev->SetBlend(alpha);
    // Across 640 pixels u advances 639.5 texels, starting at 0.5. Pixel x samples at 0.5 + x *
    // 639.5 / 640, which for x = 639 is 639.0008, still inside texel 639. Without the half texel
    // at the start it would be 638.5, and the last column would repeat its neighbour.
    ASSERT_TRUE(DrawQuads(*dev, {MakeQuad(0, 0, 640, 480, 0.5f / 1024, 0.5f / 512, 640.0f / 1024, 480.0f / 512)}));
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        ASSERT_EQ(dev->back_buffer()->Row32(y)[x], t->level0()->Row32(y)[x]) << x << "," << y << " threads " << threads;
  }
  dev->SetTexture(0, nullptr);
  t->Release();
}

// A device with `threads` workers set up for blending textured triangles.
std::unique_ptr<GpuDevice> BlendingDevice(int threads, Texture* tex, BlendFactor dst) {
  auto dev = GpuDevice::Create(nullptr, {});
  dev->SetWorkerThreads(threads);
  dev->SetVertexFormat(kFvf);
  dev->SetTexture(0, tex);
  dev->SetFilter(Filter::kLinear, Filter::kLinear);
  BlendState b;
  b.enable = true;
  b.src = BlendFactor::kSrcAlpha;
  b.dst = dst;
  dev->SetBlend(b);
  return dev;
}

// Copies row by row through Row32, so the result is free of any row padding and can outlive the
// device it came from.
std::vector<uint32_t> BackBufferPixels(GpuDevice& dev) {
  std::vector<uint32_t> px;
  for (int y = 0; y < 480; ++y) {
    const uint32_t* row = dev.back_buffer()->Row32(y);
    px.insert(px.end(), row, row + 640);
  }
  return px;
}

TEST(GpuDevice, BandedDrawingMatchesOneThread) {
  std::mt19937 rng(11);
  std::vector<Quad> quads;
  for (int i = 0; i < 200; ++i) {
    // x runs from -30 to 669 and y from -20 to 499, so some quads hang over each edge of the
    // target.
    float x = static_cast<float>(rng() % 700) - 30, y = static_cast<float>(rng() % 520) - 20;
    // Setting this bit keeps alpha at 64 or more, so that no quad is too faint to show a
    // difference.
    Quad q = MakeQuad(x, y, 40.5f, 33.25f, 0, 0, 1, 1, rng() | 0x40000000);
    if (i % 3 == 0) q.v[3].diffuse = 0xFF00FF00;  // some take the triangle path
    quads.push_back(q);
  }
  Texture* tex = Texture::Create(16, 16, 0, Format::kA4R4G4B4, Pool::kManaged);
  uint8_t* b = tex->level0()->Lock();
  // A row holds 16 texels of two bytes, so i / 32 is the row and i % 32 the byte in it; the pitch
  // may be larger than 32.
  for (int i = 0; i < 16 * 16 * 2; ++i) b[(i / 32) * tex->level0()->pitch() + i % 32] = static_cast<uint8_t>(rng());
  tex->level0()->Unlock();
  std::vector<uint32_t> frames[2];
  for (int run = 0; run < 2; ++run) {
    auto dev = BlendingDevice(run == 0 ? 1 : 5, tex, BlendFactor::kOne);
    ASSERT_TRUE(DrawQuads(*dev, quads));
    frames[run] = BackBufferPixels(*dev);
    // The device lets go of the texture before it is destroyed, and the texture serves the next
    // run.
    dev->SetTexture(0, nullptr);
  }
  EXPECT_EQ(frames[0], frames[1]);
  tex->Release();
}

TEST(GpuDevice, StripesDrawTheirPrimitivesInDrawOrder) {
  // Overlapping alpha-blended triangles (order shows): slivers on stripe edges, long thin
  // ones across many stripes, turned quads, ones off the target and ones not finite, in
  // one draw list, over several thread counts.
  std::mt19937 rng(34);
  // The list is built once and drawn in each run. C++ leaves the order in which call arguments are
  // evaluated open, so the random values may fall differently under another compiler; the runs are
  // compared only with each other, which makes that harmless.
  std::vector<Vertex> verts;
  std::vector<uint32_t> idx;
  auto tri = [&](Vertex a, Vertex b, Vertex c) {
    const uint32_t n = static_cast<uint32_t>(verts.size());
    verts.insert(verts.end(), {a, b, c});
    idx.insert(idx.end(), {n, n + 1, n + 2});
  };
  auto v = [&](float x, float y) {
    // The offsets and divisors keep the texture coordinates roughly between 0 and 1 over the
    // target. Alpha is at least 32, so each triangle leaves a trace.
    return Vertex{x, y, 0, 1, static_cast<uint32_t>(rng()) | 0x20000000u, 0, (x + 40) / 700, (y + 40) / 560};
  };
  for (int i = 0; i < 300; ++i) {
    const float x = static_cast<float>(rng() % 700) - 30, y = static_cast<float>(rng() % 540) - 30;
    switch (i % 5) {
      case 0: {  // a sliver along a stripe edge
        // Each sliver is 0.7 high and crosses one row of pixel centres. For the edge at 32 it
        // spans 31.49 to 32.19 and meets row 32, or 32.49 to 33.19 and meets row 33. A rounding
        // error in choosing the stripe would lose it.
        const float e = 16.0f * static_cast<float>(rng() % 32) + (i % 2 ? 0.49f : -0.51f);
        tri(v(x, e), v(x + 90, e + 0.02f), v(x + 40, e + 0.7f));
        break;
      }
      case 1: tri(v(x, -50), v(x + 3, 530), v(x + 6, y)); break;  // tall and thin
      case 2: {  // a turned quad
        const float c = std::cos(0.3f * i), sn = std::sin(0.3f * i);
        // Turns an offset by 0.3 * i radians about (x, y), so the quads come at many angles.
        auto at = [&](float dx, float dy) { return v(x + dx * c - dy * sn, y + dx * sn + dy * c); };
        tri(at(0, 0), at(50, 0), at(0, 35));
        tri(at(50, 35), at(0, 35), at(50, 0));
        break;
      }
      case 3: tri(v(x, y), v(x + 20, y + 60), v(x - 15, y + 30)); break;
      default:
        tri(v(x, y + 1000), v(x + 5, y + 1010), v(x, y + 1020));  // below the target
        // The first vertex is not a number, so this triangle must vanish without disturbing the
        // order of those around it.
        tri(v(std::nanf(""), y), v(x, y), v(x + 9, y + 9));
    }
  }
  Texture* tex = Texture::Create(64, 64, 0, Format::kA8R8G8B8, Pool::kManaged);
  uint8_t* b = tex->level0()->Lock();
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) reinterpret_cast<uint32_t*>(b + y * tex->level0()->pitch())[x] = rng();
  tex->level0()->Unlock();
  std::vector<uint32_t> frames[3];
  const int threads[3] = {1, 3, 8};
  for (int run = 0; run < 3; ++run) {
    auto dev = BlendingDevice(threads[run], tex, BlendFactor::kInvSrcAlpha);
    ASSERT_TRUE(dev->DrawIndexedUP(PrimitiveType::kTriangleList, static_cast<uint32_t>(verts.size()),
                                   static_cast<uint32_t>(idx.size() / 3), idx.data(), verts.data(), sizeof(Vertex)));
    frames[run] = BackBufferPixels(*dev);
    dev->SetTexture(0, nullptr);
  }
  // One thread gives the reference. Any triangle drawn out of turn, twice or not at all in a
  // stripe would change the blended colours.
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(frames[0], frames[2]);
  tex->Release();
}

TEST(GpuDevice, WorkersDoEveryPieceOnceAndRunReturnsWhenAllAreDone) {
  // Jobs back to back (workers still watching), after a pause (workers asleep), of sizes
  // around the thread count, and one larger than a share's counter holds.
  const int sizes[] = {1, 2, 3, 5, 8, 13, 64, 0, 7, 70000};
  for (int threads : {2, 3, 8}) {
    auto dev = GpuDevice::Create(nullptr, {});
    dev->SetWorkerThreads(threads);
    // Forty rounds go through the ten sizes four times for each thread count. The pause falls on
    // every tenth round, so it is the job of 70000 pieces that finds the workers idle.
    for (int round = 0; round < 40; ++round) {
      if (round % 10 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const int pieces = sizes[round % std::size(sizes)];
      // The counters start at zero. For the size 0 the vector is empty, and the call must return
      // without running a piece.
      std::vector<std::atomic<int>> hits(static_cast<size_t>(pieces));
      std::atomic<int> total{0};
      dev->RunInParallel(pieces, [&](int k) {
        // A failing assertion here leaves only the lambda; that piece is then missing from the
        // total, which fails the check after the call.
        ASSERT_GE(k, 0);
        ASSERT_LT(k, pieces);
        hits[static_cast<size_t>(k)].fetch_add(1, std::memory_order_relaxed);
        if (k % 3 == 0) std::this_thread::yield();  // some pieces finish late
        // Relaxed increments are enough, because the totals are read only after RunInParallel has
        // returned, which must not happen before all pieces are finished. This count comes last in
        // each piece, so an early return shows up as a total that is too small.
        total.fetch_add(1, std::memory_order_relaxed);
      });
      ASSERT_EQ(total.load(), pieces) << "threads " << threads << " round " << round;
      for (int k = 0; k < pieces; ++k) ASSERT_EQ(hits[static_cast<size_t>(k)].load(), 1) << k;
    }
  }
}

TEST(GpuDevice, RejectsDrawsItCannotMake) {
  auto dev = GpuDevice::Create(nullptr, {});
  Quad q = MakeQuad(0, 0, 4, 4, 0, 0, 1, 1);
  uint32_t idx[6] = {0, 1, 2, 3, 2, 1};
  dev->SetVertexFormat(0x1C2);  // untransformed positions
  EXPECT_FALSE(dev->DrawIndexedUP(PrimitiveType::kTriangleList, 4, 2, idx, &q, 32));
  dev->SetVertexFormat(kFvf);
  // Four vertices allow the indices 0 to 3; the single 4 must make the device refuse the whole
  // draw.
  uint32_t bad[6] = {0, 1, 2, 4, 2, 1};
  EXPECT_FALSE(dev->DrawIndexedUP(PrimitiveType::kTriangleList, 4, 2, bad, &q, 32));
  EXPECT_TRUE(dev->DrawIndexedUP(PrimitiveType::kTriangleList, 4, 2, idx, &q, 32));
  // The two refused draws must leave the statistics alone: one call and two triangles remain.
  EXPECT_EQ(dev->stats().draw_calls, 1u);
  EXPECT_EQ(dev->stats().primitives, 2u);
}

TEST(GpuDevice, LostDeviceDrawsNothingUntilReset) {
  // The device receives a raw pointer, so the window is declared first and is therefore destroyed
  // after it.
  auto win = plat::Window::CreateHeadless({});
  auto dev = GpuDevice::Create(win.get(), {});
  dev->Clear(kClearTarget, 0xFF0000FF, 1, 0);
  EXPECT_TRUE(dev->Present());
  ASSERT_EQ(win->LastFrame().size(), 640u * 480u);
  EXPECT_EQ(win->LastFrame()[0], 0xFF0000FFu);

  // With false the device stays lost and a reset fails; with true, below, it reports that a reset
  // is now possible. Drawing stays refused in that state until Reset succeeds.
  dev->MarkLost(false);
  EXPECT_EQ(dev->TestCooperativeLevel(), DeviceState::kLost);
  EXPECT_FALSE(dev->Present());
  EXPECT_FALSE(dev->Reset({}));
  dev->MarkLost(true);
  EXPECT_EQ(dev->TestCooperativeLevel(), DeviceState::kNeedsReset);
  Quad q = MakeQuad(0, 0, 4, 4, 0, 0, 1, 1);
  uint32_t idx[6] = {0, 1, 2, 3, 2, 1};
  dev->SetVertexFormat(kFvf);
  EXPECT_FALSE(dev->DrawIndexedUP(PrimitiveType::kTriangleList, 4, 2, idx, &q, 32));
  PresentConfig big;
  big.width = 800;
  big.height = 600;
  ASSERT_TRUE(dev->Reset(big));
  EXPECT_EQ(dev->TestCooperativeLevel(), DeviceState::kOk);
  EXPECT_EQ(dev->back_buffer()->width(), 800);
  // The vertex format is not set again after the reset, and the draw must succeed all the same.
  EXPECT_TRUE(dev->DrawIndexedUP(PrimitiveType::kTriangleList, 4, 2, idx, &q, 32));
  EXPECT_TRUE(dev->Present());
  EXPECT_EQ(win->last_frame_width(), 800);
}

TEST(GpuDevice, CopiesSurfacesWithConversion) {
  Surface* src = Surface::Create(4, 2, Format::kA8R8G8B8);
  Surface* dst = Surface::Create(8, 8, Format::kA4R4G4B4);
  // Each channel is a repeated nibble (88, FF, 33, 11), so the four-bit format holds it exactly
  // and the copy can be compared without tolerance.
  src->Fill(0x88FF3311);
  // Right and bottom are exclusive: columns 2 to 5 and rows 3 to 4, the same 4 x 2 size as the
  // source. The checks below read its first and last pixel and the untouched one just left of it.
  Rect to{2, 3, 6, 5};
  ASSERT_TRUE(GpuDevice::CopySurface(dst, &to, src, nullptr));
  uint32_t px[64];
  dst->ReadArgb(Rect{0, 0, 8, 8}, px, 8);
  EXPECT_EQ(px[3 * 8 + 2], 0x88FF3311u);
  EXPECT_EQ(px[4 * 8 + 5], 0x88FF3311u);
  EXPECT_EQ(px[3 * 8 + 1], 0u);
  // Five columns from a source of four would need stretching, which the copy refuses.
  Rect wrong{0, 0, 5, 2};
  EXPECT_FALSE(GpuDevice::CopySurface(dst, &wrong, src, nullptr));
  // The size is right here, but columns 8 and 9 lie outside the 8-pixel surface.
  Rect outside{6, 0, 10, 2};
  EXPECT_FALSE(GpuDevice::CopySurface(dst, &outside, src, nullptr));
  src->Release();
  dst->Release();
}

}  // namespace
