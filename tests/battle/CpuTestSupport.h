// Shared pieces of the CPU opponent tests: a battle fixture with empty script buffers and
// fixed rules, scripts put straight into a buffer, and a look at the coming main-stream draws.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "battle/BattleFixture.h"
#include "battle/BattleSetup.h"
#include "battle/CpuOpponent.h"
#include "battle/SceneBattle.h"
#include "fixtures/CpuScriptWriter.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"
#include "training/BattleMenuHooks.h"

namespace tvos_test {

// Draws that a call is about to take, predicted on a copy of the streams.
inline std::vector<int32_t> PeekDraws(int n) {
  RandomStreams saved = g_RandomStreams;
  std::vector<int32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(RandNext());
  g_RandomStreams = saved;
  return out;
}

class CpuFixture : public fixture::BattleFixture {
 protected:
  void StartCpuTest(int32_t seed) {
    for (CpuScriptBuffer& b : CpuScriptBuffers) b.fill(0);
    GameMode = kGameModeVersus;
    g_BattleRules.difficulty = 2;
    BattleMaxVitality = 11400;
    TrainingSettings = TrainingSettingsRecord{};
    RandSeedStream(kMainRandStream, seed);
    PlaceCharacters(2);
  }
  void TearDown() override {
    for (CpuScriptBuffer& b : CpuScriptBuffers) b.fill(0);
    CharaSelectList.reset();
    BattleFixture::TearDown();
  }
  // Puts a script straight into a buffer.
  void Use(const fixture::CpfWriter& w, int buffer = 0) {
    std::string bytes = w.Bytes();
    std::memcpy(CpuScriptBuffers[static_cast<size_t>(buffer)].data(), bytes.data(), bytes.size());
  }
  uint32_t Draws() const { return g_RandomStreams.draw_count; }
};

}  // namespace tvos_test
