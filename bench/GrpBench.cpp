// The draw queue end to end: a busy battle frame queued and executed through the batcher.
#include <benchmark/benchmark.h>

#include <random>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"

namespace {

// Measures what it costs to fill a draw queue and execute it on the device. Each benchmark starts
// the D3D system, the queue manager and the device in that order, builds textures from fixed seeds
// so runs draw the same pixels, then resets, fills and executes the queue in every pass. Filter
// and blend are globals set between the queued draws. At the end the queue is reset, the textures
// are released, and the manager stops before the system.
TextureHandle Sprite(int w, int h, uint32_t seed) {
  TextureHandle t = CreateManagedTexture(w, h, kFmtA8R8G8B8);
  std::mt19937 rng(seed);
  gpu::Surface* s = (*t)->surface;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int dx = std::abs(2 * x - w), dy = std::abs(2 * y - h);
      int r = std::max(dx * 256 / w, dy * 256 / h);
      // r runs from 0 at the centre to 256 at the border. For w = 256 on the middle row, x = 49
      // gives 158 and is opaque, x = 48 gives 160 and gets a random alpha, x = 13 gives 230 and is
      // clear.
      uint32_t a = r < 160 ? 255 : r < 230 ? static_cast<uint32_t>(rng() & 255) : 0;
      s->Row32(y)[x] = a << 24 | (rng() & 0xFFFFFF);
    }
  s->Touch();
  return t;
}

// 640x480 background, 40 sprites of 256x256, 500 additive particles of 32x32 and three
// full-screen overlays, all through the queue; sprites point-sampled as the character
// drawing leaves them, or bilinear.
void QueuedBusyFrame(benchmark::State& state, int threads, uint8_t sprite_filter) {
  InitD3DSystem();
  InitGrpManager();
  DeviceRequest r;
  CreateD3DDevice(r);
  g_pD3DDevice->SetWorkerThreads(threads);
  TextureHandle bg = Sprite(640, 480, 1), sprite = Sprite(256, 256, 2), particle = Sprite(32, 32, 3);
  std::mt19937 rng(5);
  struct P {
    int x, y;
  };
  std::vector<P> sprites, particles;
  // The cast comes before the subtraction, because rng() is unsigned and would wrap below zero. x
  // falls in -60 to 439, so some sprites cross the left or right edge.
  for (int i = 0; i < 40; ++i) sprites.push_back({static_cast<int>(rng() % 500) - 60, static_cast<int>(rng() % 300) - 20});
  for (int i = 0; i < 500; ++i) particles.push_back({static_cast<int>(rng() % 640) - 16, static_cast<int>(rng() % 480) - 16});
  for (auto _ : state) {
    GrpResetQueue(nullptr);
    GrpDrawTexQuad(nullptr, bg, 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0, 256);
    FilterMode = sprite_filter;
    for (const P& p : sprites) GrpDrawTexQuad(nullptr, sprite, p.x, p.y, 256, 256, 0, 0, 256, 256, 0xFFFFFFFF, 0, 300);
    // Only the sprites differ between the point and bilinear runs; the particles are queued with 1
    // in both.
    FilterMode = 1;
    BlendMode = 2;
    for (const P& p : particles) GrpDrawTexQuad(nullptr, particle, p.x, p.y, 32, 32, 0, 0, 32, 32, 0xC0FFFFFF, 0, 400);
    // The global outlives the pass, so leaving it at 2 would carry over to the overlays and the
    // next background.
    BlendMode = 1;
    for (int i = 0; i < 3; ++i) GrpDrawColorRect(nullptr, 0, 0, 640, 480, 0x30203040, 0x30203040, 0x30402010, 0x30402010, 500 + i);
    ClearRenderTarget(gpu::kClearTarget, 0xFF000000);
    GrpExecuteQueue(nullptr);
    benchmark::ClobberMemory();
  }
  GrpResetQueue(nullptr);
  for (TextureHandle t : {bg, sprite, particle}) ReleaseTextureObject(t);
  ShutdownGrpManager();
  ShutdownD3DSystem();
}
// Argument: worker threads.
void BM_QueuedBusyFramePoint(benchmark::State& s) { QueuedBusyFrame(s, static_cast<int>(s.range(0)), 1); }
void BM_QueuedBusyFrameBilinear(benchmark::State& s) { QueuedBusyFrame(s, static_cast<int>(s.range(0)), 2); }
// Wall time is used because work done on worker threads would not show in the main thread's CPU
// time.
BENCHMARK(BM_QueuedBusyFramePoint)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueuedBusyFrameBilinear)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The cost of the queue itself: 5000 small quads, the texture changing every tenth.
void BM_QueueAndExecute5000SmallQuads(benchmark::State& state) {
  InitD3DSystem();
  InitGrpManager();
  DeviceRequest r;
  CreateD3DDevice(r);
  TextureHandle a = Sprite(16, 16, 1), b = Sprite(16, 16, 2);
  for (auto _ : state) {
    GrpResetQueue(nullptr);
    // Quads 0 to 9 use b, 10 to 19 use a. Positions end at 619 and 459, so no 8x8 quad leaves a
    // 640x480 screen.
    for (int i = 0; i < 5000; ++i)
      GrpDrawTexQuad(nullptr, (i / 10) % 2 ? a : b, (i * 7) % 620, (i * 13) % 460, 8, 8, 0, 0, 8, 8, 0xFFFFFFFF, 0,
                     256 + i % 50);
    GrpExecuteQueue(nullptr);
    benchmark::ClobberMemory();
  }
  state.counters["quads/s"] = benchmark::Counter(5000.0 * state.iterations(), benchmark::Counter::kIsRate);
  GrpResetQueue(nullptr);
  ReleaseTextureObject(a);
  ReleaseTextureObject(b);
  ShutdownGrpManager();
  ShutdownD3DSystem();
}
BENCHMARK(BM_QueueAndExecute5000SmallQuads)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
