// One round-call frame on the software device at t = 2.8 s, the busiest stretch: queues A and
// B drawn and rendered into their targets, the message line's wipe, the start word drawn and
// rendered into its own, and the main queue with the composites executed (ms per frame).
#include <benchmark/benchmark.h>

#include "Quillkit/GrpManager.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleParticles.h"
#include "battle/BattleSetup.h"
#include "fixtures/OverlaySheetWriters.h"
#include "shell/AppMain.h"
#include "support/TempDir.h"

namespace {

void BM_RoundCallFrame(benchmark::State& state) {
  tvos_test::ScopedTempDir dir;
  fixture::WriteOverlaySheets(dir.path());
  InitD3DSystem();
  InitGrpManager();
  DeviceRequest r;
  CreateD3DDevice(r);
  LoadStartWordGraphics();
  LoadRoundCallLineGraphics();
  LoadRoundCallGraphics();
  g_BattleRules.wins_needed = 2;
  BattleStageNumber = 1;
  ParticleBlock block{};
  block[2] = 2;
  SpawnScreenEffect(block, 256, 0);
  // Advance both overlays to t = 2.8 s without drawing.
  for (int frame = 0; frame < 168; ++frame) {
    UpdateRoundCallScreen();
    UpdateRoundCallLine();
    if (RoundCallLine.T >= 2.7f && RoundCallLine.start_word_request == 0) {
      RoundCallLine.start_word_request = 2;
      ResetStartWord();
    }
    if (RoundCallLine.start_word_request == 2) UpdateStartWord();
  }
  for (auto _ : state) {
    DrawRoundCallScreen();
    DrawRoundCallLine();
    DrawStartWord();
    GrpExecuteQueue(nullptr);
    GrpResetQueue(nullptr);
  }
  ReleaseStartWordGraphics();
  ReleaseRoundCallLineGraphics();
  ReleaseRoundCallGraphics();
  ClearParticlePool();
  ShutdownGrpManager();
  ShutdownD3DSystem();
}

}  // namespace

BENCHMARK(BM_RoundCallFrame)->Unit(benchmark::kMillisecond);
