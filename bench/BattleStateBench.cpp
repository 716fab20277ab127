// The whole-state walks that determinism checks run per frame or per round: the hash, the
// snapshot save and restore, and the search for the first differing field.
#include <benchmark/benchmark.h>

#include "battle/BattleState.h"

namespace {

void BM_HashBattleState(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HashBattleState());
}
BENCHMARK(BM_HashBattleState);

void BM_SaveBattleState(benchmark::State& state) {
  for (auto _ : state) {
    BattleSnapshot s = SaveBattleState();
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_SaveBattleState);

void BM_RestoreBattleState(benchmark::State& state) {
  const BattleSnapshot s = SaveBattleState();
  for (auto _ : state) benchmark::DoNotOptimize(RestoreBattleState(s));
}
BENCHMARK(BM_RestoreBattleState);

void BM_FirstStateDifference(benchmark::State& state) {
  const BattleSnapshot a = SaveBattleState();
  const BattleSnapshot b = a;
  for (auto _ : state) benchmark::DoNotOptimize(FirstStateDifference(a, b));
}
BENCHMARK(BM_FirstStateDifference);

}  // namespace
