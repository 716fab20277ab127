// The busy battle frame of the battle benchmarks.
#include "BusyBattle.h"

#include <cstddef>
#include <iterator>

#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/EffectObjects.h"
#include "battle/RoundFlow.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"

namespace bench {

namespace {
constexpr int32_t kSeed = 20261219;
}  // namespace

BattleSnapshot BusyBattle(fixture::SampleBattleSession* session) {
  session->BeginBattle(kSeed, true);
  // The phase and the clock hold are the previous battle's until the new one's first frame
  // sets them, so the fight is looked for only after a frame has run: tested before it, a
  // second busy battle in one process stopped at once and measured its round call instead.
  for (int frame = 0; frame < 2000; ++frame) {
    RunScenes();
    EmptyMainQueue();
    if (BattlePhase == 255 && BattleClockHold == 0) break;
  }
  for (int frame = 0; frame < 120; ++frame) {
    RunScenes();
    EmptyMainQueue();
  }
  for (int k = 0; k < kBattleEffectCount; ++k) {
    SpawnItem item;
    item.type = 1;
    item.pattern = k % 5;
    item.x = (k % 40) * 16 - 320;
    item.y = -(k / 40) * 8;
    SpawnEffect(&BattleCharas[static_cast<size_t>(k & 1)].object, item);
  }
  static constexpr int16_t kKinds[] = {257, 1257, 272, 259, 28, 21, 280, 5, 999, 260};
  for (size_t k = 0; k < BattleParticles.size(); ++k) {
    BattleParticle& p = BattleParticles[k];
    if (p.InUse) continue;
    p = BattleParticle{};
    p.InUse = 1;
    p.Kind = kKinds[k % std::size(kKinds)];
    p.Life = 30000;
    p.LifeTotal = 30000;
    p.X = static_cast<int32_t>(k % 80) * 1024 - 40960;
    p.Y = -static_cast<int32_t>(k / 80) * 512;
    p.P[3] = 48;
    p.P[4] = 48;
  }
  return SaveBattleState();
}

}  // namespace bench
