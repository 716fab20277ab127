// One frame of the particle pass with 4000 live records of mixed kinds queued into the real
// draw queue, and one effect update over 1000 live effect objects (times in µs).
#include <benchmark/benchmark.h>

#include <cstddef>

#include "Quillkit/GrpManager.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/EffectObjects.h"

namespace {

void BM_StepAndDrawParticles(benchmark::State& state) {
  InitD3DSystem();
  InitGrpManager();
  DeviceRequest r;
  CreateD3DDevice(r);
  // Kinds of one or two commands each, so that 4000 records stay within the queue's records.
  static constexpr int16_t kKinds[] = {257, 1257, 272, 259, 28, 21, 280, 5, 999, 260};
  ClearParticlePool();
  for (size_t k = 0; k < BattleParticles.size(); ++k) {
    BattleParticle& p = BattleParticles[k];
    p.InUse = 1;
    p.Kind = kKinds[k % std::size(kKinds)];
    p.Life = 30000;
    p.LifeTotal = 30000;
    p.X = static_cast<int32_t>(k % 80) * 1024 - 40960;
    p.Y = -static_cast<int32_t>(k / 80) * 512;
    p.P[3] = 48;
    p.P[4] = 48;
  }
  for (auto _ : state) {
    StepAndDrawParticles();
    state.PauseTiming();
    GrpResetQueue(nullptr);
    state.ResumeTiming();
  }
  ClearParticlePool();
  ShutdownGrpManager();
  ShutdownD3DSystem();
}
BENCHMARK(BM_StepAndDrawParticles)->Unit(benchmark::kMicrosecond);

void BM_UpdateEffects(benchmark::State& state) {
  ClearEffectPool();
  BattleChara& owner = BattleCharas[0];
  owner.in_use = 1;
  for (int k = 0; k < kBattleEffectCount; ++k) {
    SpawnItem item;
    item.type = 1;
    item.pattern = k % 5;
    item.flags_a = k % 3 == 0 ? kEffectFollowsParent : 0;
    SpawnEffect(&owner.object, item);
  }
  for (auto _ : state) UpdateEffects();
  ClearEffectPool();
  owner = BattleChara{};
}
BENCHMARK(BM_UpdateEffects)->Unit(benchmark::kMicrosecond);

}  // namespace
