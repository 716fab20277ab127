// A crowded fight for the frame checks: the sample battle run into its fight, then effects
// and particles of every kind the sample set draws spread in rows over the stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/EffectObjects.h"
#include "battle/RoundFlow.h"
#include "fixtures/SampleBattleSession.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"

namespace crowd {

// Runs the session's battle into its fight and on for `frames` frames; false when the fight
// never starts.
inline bool RunIntoTheFight(fixture::SampleBattleSession& session, uint32_t seed, int frames) {
  session.BeginBattle(seed, true);
  for (int frame = 0; frame < 2000 && !(BattlePhase == 255 && BattleClockHold == 0); ++frame) {
    RunScenes();
    EmptyMainQueue();
  }
  if (BattleClockHold != 0) return false;
  for (int frame = 0; frame < frames; ++frame) {
    RunScenes();
    EmptyMainQueue();
  }
  return true;
}

struct Rows {
  int columns, dx, dy;
};

// `count` effects in rows from the stage's left, from both fighters in turn.
inline void SpawnEffects(int count, const Rows& r) {
  for (int k = 0; k < count; ++k) {
    SpawnItem item;
    item.type = 1;
    item.pattern = k % 5;
    item.x = (k % r.columns) * r.dx - r.columns * r.dx / 2;
    item.y = -(k / r.columns) * r.dy;
    SpawnEffect(&BattleCharas[static_cast<size_t>(k & 1)].object, item);
  }
}

// Up to `count` particles in the free records, in rows; sizes from 24 up when `varied`,
// else all 48.
inline void SpawnParticles(size_t count, const Rows& r, bool varied) {
  static constexpr int16_t kKinds[] = {257, 1257, 272, 259, 28, 21, 280, 5, 260};
  for (size_t k = 0, made = 0; k < BattleParticles.size() && made < count; ++k) {
    BattleParticle& p = BattleParticles[k];
    if (p.InUse) continue;
    p = BattleParticle{};
    p.InUse = 1;
    p.Kind = kKinds[made % std::size(kKinds)];
    p.Life = p.LifeTotal = 30000;
    p.X = static_cast<int32_t>(made % r.columns) * r.dx - 40960;
    p.Y = -static_cast<int32_t>(made / r.columns) * r.dy;
    p.P[3] = p.P[4] = varied ? static_cast<int32_t>(24 + made % 40) : 48;
    ++made;
  }
}

}  // namespace crowd
