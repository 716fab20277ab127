// Fill rate of the software rasterizer: alpha-blended textured quads, point and bilinear,
// beside a memcpy of the same bytes, and the busy frame of a battle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gpu/Device.h"

namespace {

using namespace plat::gpu;

// Times the software device directly, without the game's draw queue. Quads are collected once in a
// Draw, before timing starts, and each pass submits them as one indexed triangle list per Draw,
// under the texture, filter and blend last set on the device. Most cases run on one thread and
// report megapixels per second, with a plain memcpy as the yardstick; the busy frame runs on one
// or four threads and reports its time. Textures are unbound from the device before they are
// released.
struct Quad {
  Vertex v[4];
};
// Corners go top left, top right, bottom left, bottom right, the order that the indices in
// Draw::Add rely on.
Quad MakeQuad(float x, float y, float w, float h, float u0, float v0, float u1, float v1, uint32_t c = 0xFFFFFFFF) {
  return Quad{{{x, y, 0, 1, c, 0, u0, v0}, {x + w, y, 0, 1, c, 0, u1, v0}, {x, y + h, 0, 1, c, 0, u0, v1},
               {x + w, y + h, 0, 1, c, 0, u1, v1}}};
}

struct Draw {
  std::vector<Quad> quads;
  std::vector<uint32_t> idx;
  void Add(const Quad& q) {
    uint32_t n = static_cast<uint32_t>(4 * quads.size());
    quads.push_back(q);
    // Two triangles share the diagonal between corners 1 and 2 and wind the same way. The second
    // quad has n = 4 and adds 4, 5, 6, 7, 6, 5.
    for (uint32_t k : {0u, 1u, 2u, 3u, 2u, 1u}) idx.push_back(n + k);
  }
  void Run(GpuDevice& d) {
    // The quads are read as one flat vertex array, so Quad must hold nothing but its four vertices
    // of 32 bytes each.
    d.DrawIndexedUP(PrimitiveType::kTriangleList, static_cast<uint32_t>(4 * quads.size()),
                    static_cast<uint32_t>(2 * quads.size()), idx.data(), quads.data(), 32);
  }
};

// The caller owns the returned texture and must release it. The same size and seed give the same
// pixels.
Texture* SpriteTexture(int w, int h, uint32_t seed) {
  Texture* t = Texture::Create(w, h, 0, Format::kA8R8G8B8, Pool::kManaged);
  std::mt19937 rng(seed);
  Surface* s = t->level0();
  s->Lock();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Sprites: an opaque middle, a soft edge and a transparent border.
      int dx = std::abs(2 * x - w), dy = std::abs(2 * y - h);
      int r = std::max(dx * 256 / w, dy * 256 / h);
      // On the middle row of a 32x32 sprite, columns 0 and 1 give r of 240 or more and are clear,
      // 2 to 6 get random alpha, and 7 gives 144 and is opaque.
      uint32_t a = r < 160 ? 255 : r < 230 ? static_cast<uint32_t>(rng() & 255) : 0;
      s->Row32(y)[x] = a << 24 | (rng() & 0xFFFFFF);
    }
  s->Unlock();
  return t;
}

// Colour is mixed by source alpha, while the target's alpha is kept in full and the squared source
// alpha added to it.
BlendState AlphaBlend() {
  BlendState b;
  b.enable = true;
  b.src = BlendFactor::kSrcAlpha;
  b.dst = BlendFactor::kInvSrcAlpha;
  b.separate_alpha = true;
  b.src_alpha = BlendFactor::kSrcAlpha;
  b.dst_alpha = BlendFactor::kOne;
  return b;
}

// Full-screen textured quads at a slight scale (not 1:1, so every texel is fetched).
void FillRate(benchmark::State& state, Filter filter) {
  auto dev = GpuDevice::Create(nullptr, {});
  dev->SetWorkerThreads(1);  // one core
  Texture* tex = SpriteTexture(512, 512, 1);
  dev->SetVertexFormat(0x1C4);
  dev->SetTexture(0, tex);
  dev->SetFilter(filter, filter);
  dev->SetBlend(AlphaBlend());
  Draw d;
  // The range covers about 460 texels each way, so a pixel steps about 0.72 texels across and 0.96
  // down.
  d.Add(MakeQuad(0, 0, 640, 480, 0.001f, 0.001f, 0.9f, 0.9f, 0xFFFFFFFF));
  for (auto _ : state) {
    d.Run(*dev);
    benchmark::ClobberMemory();
  }
  // Counts the whole quad, its transparent pixels included; kIsRate divides the total by the
  // elapsed time.
  state.counters["Mpixel/s"] = benchmark::Counter(640.0 * 480.0 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  dev->SetTexture(0, nullptr);
  tex->Release();
}
void BM_AlphaQuadPoint(benchmark::State& s) { FillRate(s, Filter::kPoint); }
void BM_AlphaQuadBilinear(benchmark::State& s) { FillRate(s, Filter::kLinear); }
BENCHMARK(BM_AlphaQuadPoint)->UseRealTime();
BENCHMARK(BM_AlphaQuadBilinear)->UseRealTime();

// Sprites drawn 1:1 through the half-texel mapping (the common case of the game).
void BM_AlphaQuadPointOneToOne(benchmark::State& state) {
  auto dev = GpuDevice::Create(nullptr, {});
  dev->SetWorkerThreads(1);
  Texture* tex = SpriteTexture(1024, 512, 1);
  dev->SetVertexFormat(0x1C4);
  dev->SetTexture(0, tex);
  dev->SetBlend(AlphaBlend());
  Draw d;
  // With samples taken at whole pixel positions, u starts at texel 0.5 and steps slightly less
  // than one texel, reaching about 639.0 at pixel 639. Each pixel so lands in its own texel.
  d.Add(MakeQuad(0, 0, 640, 480, 0.5f / 1024, 0.5f / 512, 640.0f / 1024, 480.0f / 512));
  for (auto _ : state) {
    d.Run(*dev);
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] = benchmark::Counter(640.0 * 480.0 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  dev->SetTexture(0, nullptr);
  tex->Release();
}
BENCHMARK(BM_AlphaQuadPointOneToOne)->UseRealTime();

// Rotated sprites take the general triangle path (both texture coordinates step).
void BM_RotatedSpriteBilinear(benchmark::State& state) {
  auto dev = GpuDevice::Create(nullptr, {});
  dev->SetWorkerThreads(1);
  Texture* tex = SpriteTexture(256, 256, 1);
  dev->SetVertexFormat(0x1C4);
  dev->SetTexture(0, tex);
  dev->SetFilter(Filter::kLinear, Filter::kLinear);
  dev->SetBlend(AlphaBlend());
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  // Turns a point about the sprite's centre (128, 128) and moves that centre to (320, 240). Corner
  // (0, 0) lands near (269, 66); the turned square stays inside 640x480, so the full 256 * 256 =
  // 65536 pixels can be counted below.
  auto at = [&](float x, float y, float u, float v) {
    float dx = x - 128, dy = y - 128;
    return Vertex{320 + dx * c - dy * s, 240 + dx * s + dy * c, 0, 1, 0xFFFFFFFF, 0, u, v};
  };
  Draw d;
  d.Add(Quad{{at(0, 0, 0, 0), at(256, 0, 1, 0), at(0, 256, 0, 1), at(256, 256, 1, 1)}});
  for (auto _ : state) {
    d.Run(*dev);
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] = benchmark::Counter(65536.0 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  dev->SetTexture(0, nullptr);
  tex->Release();
}
BENCHMARK(BM_RotatedSpriteBilinear)->UseRealTime();

void BM_MemcpySameBytes(benchmark::State& state) {
  // Both buffers are filled here, so their memory is already touched before the timing starts.
  std::vector<uint32_t> a(640 * 480, 1), b(640 * 480);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] = benchmark::Counter(640.0 * 480.0 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpySameBytes)->UseRealTime();

// A busy battle frame: a 640x480 background, 40 sprites of 256x256 (scaled, bilinear),
// 500 additive particles of 32x32 and 3 full-screen overlays.
void BusyFrame(benchmark::State& state, int threads) {
  auto dev = GpuDevice::Create(nullptr, {});
  dev->SetWorkerThreads(threads);
  Texture* bg = SpriteTexture(1024, 512, 2);
  Texture* sprite = SpriteTexture(256, 256, 3);
  Texture* particle = SpriteTexture(32, 32, 4);
  std::mt19937 rng(5);
  Draw background, sprites, particles, overlays;
  background.Add(MakeQuad(0, 0, 640, 480, 0.5f / 1024, 0.5f / 512, 640.0f / 1024, 480.0f / 512));
  for (int i = 0; i < 40; ++i) {
    // Converting to float before subtracting allows negative positions, which plain unsigned
    // arithmetic would wrap. x spans -60 to 439, so a 256 wide sprite may be cut at either side.
    float x = static_cast<float>(rng() % 500) - 60, y = static_cast<float>(rng() % 300) - 20;
    sprites.Add(MakeQuad(x, y, 256, 256, 0.5f / 256, 0.5f / 256, 1, 1));
  }
  for (int i = 0; i < 500; ++i) {
    float x = static_cast<float>(rng() % 640) - 16, y = static_cast<float>(rng() % 480) - 16;
    particles.Add(MakeQuad(x, y, 32, 32, 0.5f / 32, 0.5f / 32, 1, 1, 0xC0FFFFFF));
  }
  // The colours are 0x30000000, 0x30102030 and 0x30204060: the added part never carries into the
  // top byte, so alpha stays 0x30.
  for (int i = 0; i < 3; ++i) overlays.Add(MakeQuad(0, 0, 640, 480, 0, 0, 1, 1, 0x30000000u + i * 0x102030u));
  BlendState add = AlphaBlend();
  // Particles add their alpha-weighted colour to the target without dimming what is there.
  add.dst = BlendFactor::kOne;
  add.dst_alpha = BlendFactor::kOne;
  dev->SetVertexFormat(0x1C4);
  for (auto _ : state) {
    dev->Clear(kClearTarget, 0xFF000000, 1, 0);
    dev->SetBlend(AlphaBlend());
    // Filter, blend and texture are set again in every pass because the previous one ended with
    // the linear filter and no texture.
    dev->SetFilter(Filter::kPoint, Filter::kPoint);
    dev->SetTexture(0, bg);
    background.Run(*dev);
    dev->SetFilter(Filter::kLinear, Filter::kLinear);
    dev->SetTexture(0, sprite);
    sprites.Run(*dev);
    dev->SetBlend(add);
    dev->SetTexture(0, particle);
    particles.Run(*dev);
    dev->SetBlend(AlphaBlend());
    // Unbinding the particle texture leaves the overlays to be drawn from their vertex colour.
    dev->SetTexture(0, nullptr);
    overlays.Run(*dev);
    benchmark::ClobberMemory();
  }
  dev->SetTexture(0, nullptr);
  bg->Release();
  sprite->Release();
  particle->Release();
}
void BM_BusyFrame1Thread(benchmark::State& s) { BusyFrame(s, 1); }
void BM_BusyFrame4Threads(benchmark::State& s) { BusyFrame(s, 4); }
// Both variants draw the same seeded scene, so their wall times show what the extra threads gain.
BENCHMARK(BM_BusyFrame1Thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BusyFrame4Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
