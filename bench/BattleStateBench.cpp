// The whole-state walks that determinism checks run per frame or per round, on the busy
// battle frame (all 1000 effect objects and 4000 particles live, their links set): the hash,
// the snapshot save into a kept snapshot and the restore, and the search for the first
// differing field, both between equal states and between states that part in the last
// effect object.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BusyBattle.h"
#include "Quillkit/D3D_Tools.h"
#include "battle/BattleObjects.h"
#include "battle/BattleState.h"
#include "battle/StateHash.h"

namespace {

// The busy frame's state, made once for all the cases.
const BattleSnapshot* BusyState() {
  static const std::unique_ptr<BattleSnapshot> busy = [] {
    fixture::SampleBattleSession session;
    if (!session.Open()) return std::unique_ptr<BattleSnapshot>();
    return std::make_unique<BattleSnapshot>(bench::BusyBattle(&session));
  }();
  return busy.get();
}

bool InBusyState(benchmark::State& state) {
  const BattleSnapshot* busy = BusyState();
  if (!busy || !RestoreBattleState(*busy)) {
    state.SkipWithError("the sample battle did not load");
    return false;
  }
  return true;
}

void BM_HashBattleState(benchmark::State& state) {
  if (!InBusyState(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(HashBattleState());
}
BENCHMARK(BM_HashBattleState);

// The scalar twin of the hash on the same state, as a machine without AVX2 runs it.
void BM_HashBattleStateScalar(benchmark::State& state) {
  if (!InBusyState(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(HashBattleStateOn(StateHash::Path::kScalar));
}
BENCHMARK(BM_HashBattleStateScalar);

// The hash's word loop alone over as many bytes as the state has, masked as a pool of
// 96-byte records with padding is (arg 1) or not (arg 0), on the best path and the scalar one.
void BM_StateHashBytes(benchmark::State& state, StateHash::Path path) {
  const size_t size = BusyState() ? BusyState()->size() : 2 << 20;
  const std::vector<unsigned char> bytes(size, 0x5A);
  constexpr size_t kPeriod = 12;
  std::vector<uint64_t> tape(StateHash::TapeSize(kPeriod), ~uint64_t{0});
  for (size_t i = 0; i < tape.size(); ++i) tape[i] = i % kPeriod == 5 ? 0xFFFFFFFFull : ~uint64_t{0};
  const bool masked = state.range(0) != 0;
  for (auto _ : state) {
    StateHash h(path);
    h.Bytes(bytes.data(), bytes.size(), masked ? tape.data() : nullptr, kPeriod);
    benchmark::DoNotOptimize(h.FoldInto(0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK_CAPTURE(BM_StateHashBytes, best, StateHash::BestPath())->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_StateHashBytes, scalar, StateHash::Path::kScalar)->Arg(0)->Arg(1);

void BM_SaveBattleState(benchmark::State& state) {
  if (!InBusyState(state)) return;
  BattleSnapshot s;
  for (auto _ : state) {
    SaveBattleState(&s);
    benchmark::DoNotOptimize(s.data());
  }
  state.counters["bytes"] = static_cast<double>(s.size());
}
BENCHMARK(BM_SaveBattleState);

void BM_RestoreBattleState(benchmark::State& state) {
  if (!InBusyState(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(RestoreBattleState(*BusyState()));
}
BENCHMARK(BM_RestoreBattleState);

void BM_FirstStateDifference(benchmark::State& state) {
  if (!InBusyState(state)) return;
  const BattleSnapshot a = SaveBattleState();
  const BattleSnapshot b = a;
  for (auto _ : state) benchmark::DoNotOptimize(FirstStateDifference(a, b));
}
BENCHMARK(BM_FirstStateDifference);

void BM_FirstStateDifferenceFound(benchmark::State& state) {
  if (!InBusyState(state)) return;
  const BattleSnapshot a = SaveBattleState();
  BattleEffects[kBattleEffectCount - 1].object.bounce_marker ^= 1;
  const BattleSnapshot b = SaveBattleState();
  for (auto _ : state) benchmark::DoNotOptimize(FirstStateDifference(a, b));
}
BENCHMARK(BM_FirstStateDifferenceFound);

}  // namespace
