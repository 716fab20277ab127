// The software device spreads large draws over its worker threads: a busy battle frame (both
// fighters, hundreds of effects and particles, the HUD and the stage) rasterised on four
// threads must give the picture of one thread, bit for bit, in every frame target.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iterator>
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
#include "fixtures/SampleBattleSession.h"
#include "shell/AppMain.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"

namespace {

// The pixels of each frame target (none for a target not made) after one busy frame drawn
// from `busy` on `threads`.
std::vector<std::vector<uint32_t>> RenderedFrame(const BattleSnapshot& busy, int threads) {
  g_pD3DDevice->SetWorkerThreads(threads);
  EXPECT_TRUE(RestoreBattleState(busy));
  StepBattle();
  DrawBattle();
  SetFrameRenderTargets(true);
  ExecuteMainQueue();
  EmptyMainQueue();
  std::vector<std::vector<uint32_t>> targets;
  for (const TextureHandle& h : FrameTextures) {
    std::vector<uint32_t>& px = targets.emplace_back();
    if (!h || !*h) continue;
    const gpu::Surface* s = (*h)->surface;
    for (int y = 0; y < s->height(); ++y) px.insert(px.end(), s->Row32(y), s->Row32(y) + s->width());
  }
  return targets;
}

TEST(BusyFrameThreads, FourWorkerThreadsDrawTheOneThreadPicture) {
  fixture::SampleBattleSession session;
  ASSERT_TRUE(session.Open());
  session.BeginBattle(20261228, true);
  for (int frame = 0; frame < 2000 && !(BattlePhase == 255 && BattleClockHold == 0); ++frame) {
    RunScenes();
    EmptyMainQueue();
  }
  ASSERT_EQ(BattleClockHold, 0) << "the fight did not start";
  for (int frame = 0; frame < 60; ++frame) {
    RunScenes();
    EmptyMainQueue();
  }
  // Effects in rows over the stage from both fighters, and particles of every kind the
  // sample set draws, spread over the screen.
  for (int k = 0; k < 300; ++k) {
    SpawnItem item;
    item.type = 1;
    item.pattern = k % 5;
    item.x = (k % 30) * 20 - 300;
    item.y = -(k / 30) * 24;
    SpawnEffect(&BattleCharas[static_cast<size_t>(k & 1)].object, item);
  }
  static constexpr int16_t kKinds[] = {257, 1257, 272, 259, 28, 21, 280, 5, 260};
  for (size_t k = 0, made = 0; k < BattleParticles.size() && made < 1200; ++k) {
    BattleParticle& p = BattleParticles[k];
    if (p.InUse) continue;
    p = BattleParticle{};
    p.InUse = 1;
    p.Kind = kKinds[made % std::size(kKinds)];
    p.Life = p.LifeTotal = 30000;
    p.X = static_cast<int32_t>(made % 60) * 1365 - 40960;
    p.Y = -static_cast<int32_t>(made / 60) * 700;
    p.P[3] = p.P[4] = static_cast<int32_t>(24 + made % 40);
    ++made;
  }
  const BattleSnapshot busy = SaveBattleState();

  const auto one = RenderedFrame(busy, 1);
  const auto four = RenderedFrame(busy, 4);
  const auto again = RenderedFrame(busy, 1);
  size_t lit = 0, all = 0;
  for (const auto& target : one) {
    for (uint32_t p : target) lit += (p & 0x00FFFFFFu) != 0;
    all += target.size();
  }
  ASSERT_GT(lit, all / 8) << "the frame must show something";
  ASSERT_EQ(one, again) << "the busy frame must be drawn alike from the same state";
  ASSERT_EQ(one.size(), four.size());
  for (size_t t = 0; t < one.size(); ++t) {
    if (one[t].empty()) continue;
    size_t i = 0;
    while (i < one[t].size() && one[t][i] == four[t][i]) ++i;
    const int w = (*FrameTextures[t])->surface->width();
    EXPECT_EQ(i, one[t].size()) << "first differing pixel " << i % w << "," << i / w << " of frame target " << t;
  }
  g_pD3DDevice->SetWorkerThreads(1);
}

}  // namespace
