// Battle frames of the sample battle without pacing, on one core: a busy frame (the two
// fighters in the fight, 1000 effect objects, 4000 particles, the HUD and the stage) stepped
// and queued with the queue emptied unexecuted, the same frame also rasterised by the
// software device at 640x480 (both in ms per frame), and a whole CPU-against-CPU match with
// drawing (frames per second).
#include <benchmark/benchmark.h>

#include <cstddef>

#include "Quillkit/D3D_Tools.h"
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

constexpr int32_t kSeed = 20261219;

void BusyFrame(benchmark::State& state, bool rasterise) {
  fixture::SampleBattleSession session;
  if (!session.Open()) {
    state.SkipWithError("the sample battle did not load");
    return;
  }
  g_pD3DDevice->SetWorkerThreads(1);
  const BattleSnapshot busy = bench::BusyBattle(&session);
  size_t effects = 0;
  for (const BattleEffect& e : BattleEffects) effects += e.in_use;
  for (auto _ : state) {
    StepBattle();
    DrawBattle();
    if (rasterise) {
      SetFrameRenderTargets(false);
      ExecuteMainQueue();
    }
    state.PauseTiming();
    EmptyMainQueue();
    RestoreBattleState(busy);
    state.ResumeTiming();
  }
  state.counters["effects"] = static_cast<double>(effects);
}

void BM_BusyFrameQueued(benchmark::State& state) { BusyFrame(state, false); }
void BM_BusyFrameRendered(benchmark::State& state) { BusyFrame(state, true); }
BENCHMARK(BM_BusyFrameQueued)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyFrameRendered)->Unit(benchmark::kMillisecond);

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
