// Battle frames of the sample battle without pacing: a busy frame (the two fighters in the
// fight, 1000 effect objects, 4000 particles, the HUD and the stage) stepped and queued with
// the queue emptied unexecuted on one core, the same frame also rasterised by the software
// device at 640x480 on one and on four worker threads (in ms per frame), and a whole
// CPU-against-CPU match with drawing on one core (frames per second). The busy frame counts
// the allocations made while it is stepped and queued (operator new of the whole binary is
// counted).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattleState.h"
#include "battle/EffectObjects.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "BusyBattle.h"
#include "fixtures/SampleBattleSession.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"

namespace {
std::atomic<int64_t> g_allocations{0};
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that they are a pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int32_t kSeed = 20261219;

// What the main queue asks of the rasteriser: the target pixels its quads and triangles
// cover inside the 640x480 target (each polygon clipped to it), and the bytes those touch: a
// target pixel read and written, and a texel read where textured. An upper bound of the work,
// for fully transparent texels are skipped without writing.
struct QueueCoverage {
  double pixels = 0, bytes = 0;
};

// A polygon of at most four corners clipped by four edges keeps at most eight.
struct Polygon {
  std::array<std::pair<double, double>, 12> at{};
  size_t n = 0;
};

double ClippedArea(Polygon poly) {
  using Point = std::pair<double, double>;
  auto clip = [&](auto inside, auto cross) {
    Polygon out;
    for (size_t i = 0; i < poly.n; ++i) {
      const Point a = poly.at[i], b = poly.at[(i + 1) % poly.n];
      if (inside(a)) out.at[out.n++] = a;
      if (inside(a) != inside(b)) out.at[out.n++] = cross(a, b);
    }
    poly = out;
  };
  auto at_x = [](double x) {
    return [x](Point a, Point b) { return Point(x, a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first)); };
  };
  auto at_y = [](double y) {
    return [y](Point a, Point b) { return Point(a.first + (b.first - a.first) * (y - a.second) / (b.second - a.second), y); };
  };
  clip([](Point p) { return p.first >= 0; }, at_x(0));
  clip([](Point p) { return p.first <= 640; }, at_x(640));
  clip([](Point p) { return p.second >= 0; }, at_y(0));
  clip([](Point p) { return p.second <= 480; }, at_y(480));
  double twice = 0;
  for (size_t i = 0; i < poly.n; ++i) {
    const Point a = poly.at[i], b = poly.at[(i + 1) % poly.n];
    twice += a.first * b.second - b.first * a.second;
  }
  return std::abs(twice) / 2;
}

QueueCoverage CoverageOfMainQueue() {
  QueueCoverage c;
  for (const GrpDrawNode* n = g_GrpQueue.heads; n; n = n->next) {
    if (n->kind != kGrpKindQuad && n->kind != kGrpKindTriangle) continue;
    const auto* d = static_cast<const GrpDrawCommand*>(n);
    Polygon poly;
    // Quads hold their corners top-left, top-right, bottom-left, bottom-right.
    for (int k : n->kind == kGrpKindQuad ? std::array<int, 4>{0, 1, 3, 2} : std::array<int, 4>{0, 1, 2, -1}) {
      if (k >= 0) poly.at[poly.n++] = {d->v[k].x, d->v[k].y};
    }
    const double area = ClippedArea(poly);
    c.pixels += area;
    c.bytes += area * (d->texture ? 12 : 8);
  }
  return c;
}

// Bytes per second of a memcpy of one 640x480 ARGB target (read and written), the memory
// roofline of the same bytes.
double MemcpyBytesPerSecond() {
  std::vector<uint32_t> a(640 * 480, 1), b(640 * 480);
  const int kCopies = 200;
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  };
  const double start = now();
  for (int i = 0; i < kCopies; ++i) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
  const double seconds = now() - start;
  return 2.0 * 4.0 * static_cast<double>(a.size()) * kCopies / seconds;
}

void BusyFrame(benchmark::State& state, bool rasterise, int threads = 1) {
  fixture::SampleBattleSession session;
  if (!session.Open()) {
    state.SkipWithError("the sample battle did not load");
    return;
  }
  g_pD3DDevice->SetWorkerThreads(threads);
  const BattleSnapshot busy = bench::BusyBattle(&session);
  size_t effects = 0;
  for (const BattleEffect& e : BattleEffects) effects += e.in_use;
  // One frame first, unmeasured: the sprite texture cache builds the textures the frame draws
  // the first time it draws them, and keeps them.
  StepBattle();
  DrawBattle();
  EmptyMainQueue();
  RestoreBattleState(busy);
  int64_t allocations = 0;
  QueueCoverage coverage;
  for (auto _ : state) {
    const int64_t before = g_allocations.load(std::memory_order_relaxed);
    StepBattle();
    DrawBattle();
    if (rasterise) {
      state.PauseTiming();
      coverage = CoverageOfMainQueue();
      state.ResumeTiming();
      SetFrameRenderTargets(false);
      ExecuteMainQueue();
      // With worker threads the device draws what it recorded when the pixels are needed:
      // the frame is drawn when its targets hold it.
      g_pD3DDevice->FinishDrawing();
    }
    state.PauseTiming();
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    EmptyMainQueue();
    RestoreBattleState(busy);
    state.ResumeTiming();
  }
  state.counters["effects"] = static_cast<double>(effects);
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  if (rasterise) {
    // roofline_ms: the frame's bytes at memcpy speed; at_roofline: that over the frame's time.
    const double roofline = coverage.bytes / MemcpyBytesPerSecond();
    state.counters["pixels_written"] = coverage.pixels;
    state.counters["bytes_touched"] = coverage.bytes;
    state.counters["roofline_ms"] = 1e3 * roofline;
    state.counters["at_roofline"] =
        benchmark::Counter(roofline * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  }
}

void BM_BusyFrameQueued(benchmark::State& state) { BusyFrame(state, false); }
void BM_BusyFrameRendered(benchmark::State& state) { BusyFrame(state, true); }
void BM_BusyFrameRendered4Threads(benchmark::State& state) { BusyFrame(state, true, 4); }
BENCHMARK(BM_BusyFrameQueued)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyFrameRendered)->Unit(benchmark::kMillisecond);
// Wall time: the workers' time is not the calling thread's.
BENCHMARK(BM_BusyFrameRendered4Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole match as the frame driver runs it headless: every frame dispatched, drawn into
// the frame targets and the queue emptied.
void BM_HeadlessMatchWithDrawing(benchmark::State& state) {
  fixture::SampleBattleSession session;
  if (!session.Open()) {
    state.SkipWithError("the sample battle did not load");
    return;
  }
  g_pD3DDevice->SetWorkerThreads(1);
  int64_t frames = 0;
  for (auto _ : state) {
    session.BeginBattle(kSeed, true);
    while (SceneId == kSceneBattle) {
      RunScenes();
      SetFrameRenderTargets(false);
      ExecuteMainQueue();
      EmptyMainQueue();
      ++frames;
    }
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessMatchWithDrawing)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
