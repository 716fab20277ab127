// A crowded battle frame on a queue whose pool is too small for it: the pool grows block by
// block while the frame is queued, every command keeps its place in the execution order
// whatever the pool held when the frame began, and the grown pool serves the next frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "Quillkit/GrpManager.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattleState.h"
#include "battle/EffectObjects.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "battle/CrowdedFight.h"
#include "fixtures/SampleBattleSession.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"

namespace {

// What the execution reads of one queued command, and the bucket it is queued in.
struct QueuedCommand {
  uint32_t bucket;
  uint8_t kind, blend, filter;
  uint16_t effect, spare;
  const gpu::Texture* texture;
  std::vector<uint8_t> vertices;
  bool operator==(const QueuedCommand&) const = default;
};

// The main queue's commands in the order they are executed.
std::vector<QueuedCommand> QueuedInOrder() {
  std::vector<QueuedCommand> out;
  const GrpDrawHead* heads = g_GrpQueue.heads;
  uint32_t bucket = 0;
  // Every node is a head or a record handed out this frame: a longer walk has met a loop.
  const size_t nodes = size_t{g_GrpQueue.bucket_count} + 1 + g_GrpQueue.cursor;
  size_t walked = 0;
  for (const GrpDrawNode* n = heads; n; n = n->next) {
    if (++walked > nodes) {
      ADD_FAILURE() << "the draw list loops";
      break;
    }
    if (n->kind == 0) {
      bucket = static_cast<uint32_t>(static_cast<const GrpDrawHead*>(n) - heads);
      continue;
    }
    const auto* c = static_cast<const GrpDrawCommand*>(n);
    QueuedCommand q{bucket, c->kind, c->blend, c->filter, c->effect, c->spare, c->texture, {}};
    q.vertices.resize(sizeof c->v);
    std::memcpy(q.vertices.data(), c->v, sizeof c->v);
    out.push_back(std::move(q));
  }
  return out;
}

// The commands of one frame stepped and queued from `busy` on a main queue that starts with
// `reserve` records ready.
std::vector<QueuedCommand> QueuedFrame(const BattleSnapshot& busy, uint32_t reserve) {
  GrpFreeQueue(&g_GrpQueue);
  GrpCreateQueue(&g_GrpQueue, kMainQueueBuckets, reserve);
  EXPECT_TRUE(RestoreBattleState(busy));
  StepBattle();
  DrawBattle();
  std::vector<QueuedCommand> commands = QueuedInOrder();
  EmptyMainQueue();
  return commands;
}

TEST(BusyFrameQueue, ACrowdedFrameKeepsItsOrderWhileThePoolGrows) {
  fixture::SampleBattleSession session;
  ASSERT_TRUE(session.Open());
  ASSERT_TRUE(crowd::RunIntoTheFight(session, 20261229, 30)) << "the fight did not start";
  // Every effect slot and every free particle record in use, spread over the stage.
  crowd::SpawnEffects(kBattleEffectCount, {40, 16, 8});
  crowd::SpawnParticles(BattleParticles.size(), {80, 1024, 512}, false);
  const BattleSnapshot busy = SaveBattleState();

  // All the records ready from the start, against a pool of 64 that doubles six times and
  // more within the frame, against that grown pool reused.
  const auto ready = QueuedFrame(busy, 4 * kMainQueueCommands);
  ASSERT_GT(ready.size(), 64u * 64u) << "the frame must be crowded";
  const auto growing = QueuedFrame(busy, 64);
  const uint32_t grown = g_GrpQueue.capacity;
  EXPECT_GE(grown, ready.size());
  GrpResetQueue(&g_GrpQueue);
  RestoreBattleState(busy);
  StepBattle();
  DrawBattle();
  const auto reused = QueuedInOrder();
  EXPECT_EQ(g_GrpQueue.capacity, grown) << "a frame that fits the pool must not grow it";
  EmptyMainQueue();
  GrpFreeQueue(&g_GrpQueue);
  GrpCreateQueue(&g_GrpQueue, kMainQueueBuckets, kMainQueueCommands);

  ASSERT_EQ(growing.size(), ready.size());
  ASSERT_EQ(reused.size(), ready.size());
  for (size_t i = 0; i < ready.size(); ++i) {
    ASSERT_TRUE(growing[i] == ready[i]) << "command " << i << " of " << ready.size() << " on the growing pool";
    ASSERT_TRUE(reused[i] == ready[i]) << "command " << i << " of " << ready.size() << " on the reused pool";
  }
}

}  // namespace
