// The particle pool: a full pool, the spark cap, ageing through freezes and pauses, the
// uncounted draws, the win mark, bounces, anchors and the cut-in's slide, through the real
// draw queue.
#include <algorithm>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "../Quillkit/D3DTestEnv.h"
#include "Quillkit/GrpManager.h"
#include "media/EffectPrim.h"
#include "battle/BattleCamera.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattleState.h"
#include "battle/EffectObjects.h"
#include "battle/RoundFlow.h"
#include "battle/SystemEffects.h"
#include "shell/RandomStreams.h"

namespace {

// Checks the rules of the particle pool by spawning records, running StepAndDrawParticles and
// reading back the pool, the battle state and the queued commands. Records come either from Add,
// which fills one in directly, or from the numbered spawners, which take their parameters in a
// ParticleBlock. Many tests read fixed slots, counting on an empty pool being filled from slot 0
// upwards. Commands stay queued until GrpResetQueue, so a test that counts them over several
// passes has to reset in between.
int LiveParticles() {
  int n = 0;
  for (const BattleParticle& p : BattleParticles) n += p.InUse;
  return n;
}

// The pointers lead to the queue's own nodes, newest first, so they are to be read before the
// queue is reset. The walk ends at a null link or at a node of kind 0.
std::vector<GrpDrawCommand*> Bucket(uint32_t b) {
  std::vector<GrpDrawCommand*> out;
  for (GrpDrawNode* n = g_GrpQueue.heads[b].next; n && n->kind; n = n->next) out.push_back(static_cast<GrpDrawCommand*>(n));
  return out;
}

float MinX(const GrpDrawCommand* c) {
  float m = c->v[0].x;
  for (const GrpVertex& v : c->v) m = v.x < m ? v.x : m;
  return m;
}
// Declared ahead because CentreX uses it before its definition.
float MaxX(const GrpDrawCommand* c);
float CentreX(const GrpDrawCommand* c) { return (MinX(c) + MaxX(c)) / 2; }
float MaxX(const GrpDrawCommand* c) {
  float m = c->v[0].x;
  for (const GrpVertex& v : c->v) m = v.x > m ? v.x : m;
  return m;
}

class ParticlesTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    tvos_test::StartSoftwareDevice();
    PlaceCharacters(2);
    UpdateScreenTransform();
  }
  void TearDown() override {
    GrpResetQueue(nullptr);
    ShutdownGrpManager();
    ShutdownD3DSystem();
    BattleFixture::TearDown();
  }
  static ParticleBlock At(int32_t x, int32_t y) {
    ParticleBlock b{};
    b[0] = x;
    b[1] = y;
    return b;
  }
  // Life and LifeTotal start equal, so the record is at the very beginning of its life. The pool
  // must have a free slot, as the result of AllocParticle is used unchecked.
  static BattleParticle& Add(int16_t kind, int16_t life) {
    BattleParticle* p = AllocParticle();
    p->InUse = 1;
    p->Kind = kind;
    p->Life = life;
    p->LifeTotal = life;
    return *p;
  }
};

TEST_F(ParticlesTest, AFullPoolDropsTheSpawnAndOverwritesNothing) {
  for (BattleParticle& p : BattleParticles) {
    p.InUse = 1;
    p.Kind = 5;
    p.Life = 100;
  }
  const BattleSnapshot before = SaveBattleState();
  EXPECT_EQ(AllocParticle(), nullptr);
  ParticleBlock b = At(0, 0);
  b[2] = 4;
  b[4] = 1;
  EXPECT_EQ(SpawnParticleEffect(b, 9, 0, nullptr), 1) << "a spawner never reports a full pool";
  SpawnParticleEffect(b, 0, 0, nullptr);
  SpawnScreenEffect(b, 254, 0);
  // Only the draws of the dropped records' random values moved.
  const std::string first = FirstStateDifference(before, SaveBattleState());
  // Searching with rfind from position 0 can match only at the start, so this is a prefix test:
  // either nothing changed, or the first difference is in the random streams.
  EXPECT_TRUE(first.empty() || first.rfind("RandomStreams", 0) == 0) << first;
  for (const BattleParticle& p : BattleParticles) ASSERT_EQ(p.Kind, 5);
}

// The cap is compared before a group, not before each spark. From 499, a group of 5 still goes in
// whole and ends at 504, with the ring making 6 records; from 500 only the ring is left. Style 10
// with n = 4 from 499 gives a ring, 2 sparks (now 501), a ring and then nothing more: 4 records.
TEST_F(ParticlesTest, TheSparkCapIsTestedOncePerGroup) {
  struct Case {
    int32_t before, style, n;
    int records;
    int32_t after;
  } cases[] = {
      {499, 1, 5, 6, 504}, {500, 1, 5, 1, 500}, {0, 2, 3, 4, 3},
      // Style 10: a ring, n/2 sparks, a ring, n/2 sparks, n sparks; each group tests the cap.
      {499, 10, 4, 4, 501}, {0, 10, 4, 10, 8},
      // Other styles: a ring and sparks, or a second flash for none.
      {0, 7, 0, 2, 0}, {0, 7, 2, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before * 100 + c.style);
    ClearParticlePool();
    // Set after the pool is cleared, so the spawn sees exactly this case's count.
    SparkCount = c.before;
    ParticleBlock b = At(100, 200);
    b[2] = c.n;
    b[4] = c.style;
    SpawnParticleEffect(b, 9, 0, nullptr);
    EXPECT_EQ(LiveParticles(), c.records);
    EXPECT_EQ(SparkCount, c.after);
    for (int k = 0; k < c.records; ++k) {
      const BattleParticle& p = BattleParticles[static_cast<size_t>(k)];
      EXPECT_EQ(p.P[5], 1) << "every record of a burst uses the second spark cell";
      EXPECT_EQ(p.RunsWhileFrozen, 1);
      EXPECT_EQ(p.X, 100);
    }
  }
}

// Each expiring spark has to lower SparkCount again, because bursts compare that count with the
// cap; a count left behind would shrink later bursts. Forty passes outlast every record spawned
// here.
TEST_F(ParticlesTest, ExpiringSparksAreCountedOff) {
  ParticleBlock b = At(0, 0);
  b[2] = 1;
  b[3] = 2;  // two sparks of the first cell
  SpawnParticleEffect(b, 3, 0, nullptr);
  ASSERT_EQ(SparkCount, 2);
  EXPECT_EQ(BattleParticles[1].P[5], 0);
  for (int k = 0; k < 40; ++k) {
    StepAndDrawParticles();
    GrpResetQueue(nullptr);
  }
  EXPECT_EQ(LiveParticles(), 0);
  EXPECT_EQ(SparkCount, 0);
}

// A freeze or a skipped slow-motion frame stops the ordinary record but not the one with
// RunsWhileFrozen; a pause stops both. The live count starts from the two added records: 4 means
// both spawns went in, 3 that the object's was refused in the freeze, 2 that a pause refused both.
TEST_F(ParticlesTest, FreezesPausesAndSlowMotionAgeOnlyWhatMayRun) {
  struct Case {
    const char* what;
    uint32_t freeze;
    uint16_t slow;
    uint32_t frame;
    uint8_t paused;
    int16_t frozen_life, runner_life;
    int live;  // after a system and an object spawn; a frozen character spawns nothing
  } cases[] = {
      {"running", 0, 0, 0, 0, 9, 9, 4},
      {"a freeze", 1, 0, 0, 0, 10, 9, 3},
      {"a skipped slow-motion frame", 0, 5, 1, 0, 10, 9, 4},
      {"a slow-motion frame that runs", 0, 5, 3, 0, 9, 9, 4},
      {"paused", 0, 0, 0, 1, 10, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearParticlePool();
    BattleParticle& still = Add(5, 10);
    BattleParticle& runner = Add(5, 10);
    runner.RunsWhileFrozen = 1;
    still.VX = runner.VX = 7;
    GlobalStopFrames = c.freeze;
    SlowMotionFrames = c.slow;
    BattleFrameCount = c.frame;
    BattlePaused = c.paused;
    StepAndDrawParticles();
    EXPECT_EQ(still.Life, c.frozen_life);
    EXPECT_EQ(runner.Life, c.runner_life);
    EXPECT_EQ(still.X, c.frozen_life == 9 ? 7 : 0) << "motion goes with the ageing";
    ParticleBlock b = At(0, 0);
    SpawnParticleEffect(b, 256, 0, nullptr);
    SpawnObjectParticle(&Chara(0), 256, b, 0);
    EXPECT_EQ(LiveParticles(), c.live);
  }
}

// Two counters are watched apart: the splash moves the stream's index but leaves draw_count alone,
// while the sparks of number 7 raise it. The stream is copied by value, so its index stays the one
// from before the spawn.
TEST_F(ParticlesTest, SplashesMoveTheStreamWithoutCountingDraws) {
  const uint32_t count = g_RandomStreams.draw_count;
  const RandStream stream = g_RandomStreams.streams[kMainRandStream];
  SpawnParticleEffect(At(0, 0), 100, 0, nullptr);
  EXPECT_EQ(g_RandomStreams.draw_count, count);
  EXPECT_NE(g_RandomStreams.streams[kMainRandStream].index, stream.index);
  EXPECT_EQ(LiveParticles(), 2);
  EXPECT_EQ(BattleParticles[0].Kind, 3000);
  EXPECT_GE(BattleParticles[0].P[1], 0);
  EXPECT_LT(BattleParticles[0].P[1], 10000);
  const uint32_t after = g_RandomStreams.draw_count;
  SpawnParticleEffect(At(0, 0), 7, 0, nullptr);  // nothing with a count of 0
  ParticleBlock b = At(0, 0);
  b[2] = 2;
  SpawnParticleEffect(b, 7, 0, nullptr);
  EXPECT_EQ(g_RandomStreams.draw_count - after, 4u) << "two sparks of two counted draws";
}

// The block's first value picks the side. Twelve passes bring the record to its last frame of life
// with the mark still 201; a frozen pass changes nothing, and the next one that runs draws the
// mark once more, turns 201 into 101 and frees the record. The extra pass at the end shows that it
// isn't settled again.
TEST_F(ParticlesTest, AWinMarkSettlesItsSideExactlyOnce) {
  SideWinRecords[1].marks[0] = 201;
  SideWinRecords[1].marks[1] = 2;
  SpawnParticleEffect(At(1, 3), 300, 0, nullptr);
  ASSERT_EQ(BattleParticles[0].Kind, 999);
  for (int k = 0; k < 12; ++k) {
    StepAndDrawParticles();
    GrpResetQueue(nullptr);
  }
  ASSERT_EQ(BattleParticles[0].Life, 1);
  EXPECT_EQ(SideWinRecords[1].marks[0], 201);
  GlobalStopFrames = 1;
  StepAndDrawParticles();
  GrpResetQueue(nullptr);
  EXPECT_EQ(SideWinRecords[1].marks[0], 201) << "not in a frozen frame";
  GlobalStopFrames = 0;
  StepAndDrawParticles();
  EXPECT_EQ(Bucket(716).size(), 1u);
  GrpResetQueue(nullptr);
  EXPECT_EQ(SideWinRecords[1].marks[0], 101);
  EXPECT_EQ(SideWinRecords[1].marks[1], 2);
  EXPECT_EQ(BattleParticles[0].InUse, 0);
  StepAndDrawParticles();
  EXPECT_EQ(SideWinRecords[1].marks[0], 101);
}

// Below the ground line (positive Y) the speed is turned round and halved, rounding towards zero:
// 41 becomes -20, and -9 becomes 4. The second case shows that the sign flips even for a record
// already moving up.
TEST_F(ParticlesTest, DropletsBounceWithHalfTheirFall) {
  BattleParticle& p = Add(258, 45);
  p.Y = 300;
  p.VY = 41;
  StepAndDrawParticles();
  EXPECT_EQ(p.VY, -20);
  EXPECT_EQ(p.Y, -20) << "back on the ground line, then one step of the new speed";
  BattleParticle& ball = Add(260, 45);
  ball.Y = 1;
  ball.VY = -9;
  StepAndDrawParticles();
  EXPECT_EQ(ball.VY, 4);
}

// Both records start at the world origin, so they are drawn at the same place. Then the object and
// the camera move by 1280 units, which is 10 pixels at 128 units each: the anchored record stays
// put on the screen and the other shifts 10 pixels left.
TEST_F(ParticlesTest, AnchoredRecordsFollowTheirObjectWhileTheCameraScrolls) {
  BattleObject& o = Chara(0);
  o.x = 0;
  o.y = 0;
  BattleParticle& anchored = Add(280, 20);
  anchored.Anchor = &o;
  Add(280, 20);  // a record in world space
  StepAndDrawParticles();
  std::vector<GrpDrawCommand*> q = Bucket(kEffectPrimBucket);
  ASSERT_EQ(q.size(), 2u);
  // A bucket lists its newest command first.
  const float anchored_x = CentreX(q[1]), world_x = CentreX(q[0]);
  EXPECT_FLOAT_EQ(anchored_x, world_x);
  GrpResetQueue(nullptr);
  o.x += 1280;
  BattleCamera.camera[0] += 1280;
  // The new camera position reaches the drawing only through this call.
  UpdateScreenTransform();
  StepAndDrawParticles();
  q = Bucket(kEffectPrimBucket);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_NEAR(CentreX(q[1]), anchored_x, 0.01) << "moved with the object and the camera";
  EXPECT_NEAR(CentreX(q[0]), world_x - 10, 0.01) << "kept its world place";
}

// The right side mirrors the left across the 640-pixel screen: 640 + 544 = 1184 at the start and
// 640 + 35 = 675 near the end. That is why facing 0 is measured at the quad's left edge and facing
// 1 at its right.
TEST_F(ParticlesTest, TheCutInSlidesInFromItsSide) {
  struct Case {
    uint8_t facing;
    int16_t life;
    float pivot;
  } cases[] = {{0, 16, -544}, {0, 1, -35}, {1, 16, 1184}, {1, 1, 675}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing * 100 + c.life);
    ClearParticlePool();
    BattleParticle& p = Add(2000, 41);
    p.Facing = c.facing;
    p.RunsWhileFrozen = 1;
    StepAndDrawParticles();
    EXPECT_TRUE(Bucket(256 + 50).empty()) << "the first frame only sets the cut-in up";
    ASSERT_EQ(p.P[8], 1);
    // Life and LifeTotal are put in after the set-up pass, so the drawn pass starts from exactly
    // these numbers.
    p.Life = c.life;
    p.LifeTotal = 16;
    StepAndDrawParticles();
    std::vector<GrpDrawCommand*> q = Bucket(256 + 50);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NEAR(c.facing == 0 ? MinX(q[0]) : MaxX(q[0]), c.pivot, 0.01);
    GrpResetQueue(nullptr);
  }
}

// Only LifeTotal is 0; Life stays 5, so the records still count as running when they are stepped.
// All buckets are searched, since the kinds don't share one.
TEST_F(ParticlesTest, ARecordWithoutLifeDrawsNothing) {
  for (int16_t kind : {2, 4, 7, 8, 11, 12, 19, 20, 21, 28, 257, 258, 261, 264, 270, 272, 280, 1257}) {
    SCOPED_TRACE(kind);
    ClearParticlePool();
    BattleParticle& p = Add(kind, 5);
    p.LifeTotal = 0;
    StepAndDrawParticles();
    for (uint32_t b = 0; b < kMainQueueBuckets; ++b) ASSERT_TRUE(Bucket(b).empty()) << b;
  }
  ClearParticlePool();
  BattleParticle& fade = Add(19, 5);
  // With a total of 5 this is 10 - 20 = -10. Unlike a total of 0, it still queues the command,
  // only with alpha 0.
  fade.P[4] = 20;  // 2T - P4 below 0
  StepAndDrawParticles();
  std::vector<GrpDrawCommand*> q = Bucket(256 + 256);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]->v[0].diffuse >> 24, 0u) << "a fade whose divisor is not positive shows nothing";
}

// The round call sits in slot 0 and spawns the start word into slot 1. The frames of the first
// start word, the released clock and the end of the call are noted, with -1 for not seen yet, and
// then compared for order. The loops have an upper limit so that a host that never ends fails the
// test instead of hanging it.
TEST_F(ParticlesTest, TheOverlayHostsDriveTheirOverlays) {
  g_BattleRules.wins_needed = 2;
  ParticleBlock b = At(0, 0);
  b[2] = 3;
  SpawnScreenEffect(b, 256, 0);
  EXPECT_EQ(RoundCall.round_value, 3);
  EXPECT_EQ(RoundCall.wins_needed, 2u);
  HudSlideTarget = 1.0f;
  BattleClockHold = 2;
  int start_word_frame = -1, release_frame = -1, call_end_frame = -1;
  for (int frame = 0; frame < 400 && LiveParticles() != 0; ++frame) {
    StepAndDrawParticles();
    GrpResetQueue(nullptr);
    EXPECT_EQ(HudSlideTarget, 0.0f);
    if (start_word_frame < 0 && BattleParticles[1].InUse && BattleParticles[1].Kind == 1003) start_word_frame = frame;
    if (release_frame < 0 && BattleClockHold == 0) release_frame = frame;
    if (call_end_frame < 0 && !BattleParticles[0].InUse) call_end_frame = frame;
  }
  EXPECT_EQ(RoundCallLine.start_word_request, 2u) << "the start word was spawned once";
  EXPECT_GT(start_word_frame, 0);
  EXPECT_GT(release_frame, start_word_frame) << "the start word releases the clock after its hold";
  EXPECT_GT(call_end_frame, start_word_frame);
  EXPECT_EQ(LiveParticles(), 0) << "both ended by themselves";

  ParticleBlock ko = At(0, 0);
  ko[2] = 99;
  ko[3] = 2;
  // Spawned before the pause is set, because a paused battle refuses spawns.
  SpawnScreenEffect(ko, 255, 0);
  BattlePaused = 1;
  StepAndDrawParticles();
  EXPECT_EQ(KoOverlay.kind, 2);
  EXPECT_EQ(KoOverlay.message_code, 2);
  EXPECT_EQ(BattleParticles[0].Life, 2) << "held while the overlay runs";
  BattlePaused = 0;
  int frames = 0;
  for (; frames < 600 && BattleParticles[0].InUse; ++frames) {
    StepAndDrawParticles();
    GrpResetQueue(nullptr);
  }
  EXPECT_EQ(BattleParticles[0].InUse, 0) << "freed once the overlay is done";
  EXPECT_EQ(KoOverlay.done, 1u);
}

// The pass goes through the slots in rising order, so a spark put in slot 1 by the emitter in slot
// 0 is still reached and is already one frame older, at 29, when the pass ends.
TEST_F(ParticlesTest, RecordsSpawnedDuringThePassIntoLaterSlotsRunInThatPass) {
  BattleParticle& emitter = Add(6, 90);
  emitter.X = 1000;
  emitter.VX = 2100;
  StepAndDrawParticles();
  ASSERT_EQ(LiveParticles(), 2);
  const BattleParticle& spark = BattleParticles[1];
  EXPECT_EQ(spark.Kind, 7);
  EXPECT_EQ(spark.Life, 29) << "aged in the pass that spawned it";
  EXPECT_EQ(emitter.AX, -300) << "the swing turns back past 2000";
}

// Modes 1 and 101 start a super stop, with 30 frames when none are given; mode 0 asks for a freeze
// through PendingStopFrames, and mode 2 does neither. The timer entry is written in all four
// cases, with 90 for the freeze and 60 otherwise, at index 31 plus the facing.
TEST_F(ParticlesTest, TheStopNumberWritesTheSlotsStopRecords) {
  struct Case {
    const char* what;
    int32_t slot, mode, frames, keep_stamp, facing;
    uint32_t countdown, stamp, pending, timer;
    uint8_t run_all;
  } cases[] = {
      {"a super stop of slot 1", 1, 101, 45, 0, 0, 45, 1, 0, 60, 1},
      {"a super stop that keeps the stamp", 1, 1, 0, 1, 1, 30, 0, 0, 60, 1},
      {"a freeze request", 1, 0, 90, 0, 0, 0, 0, 90, 90, 0},
      {"neither", 1, 2, 10, 0, 0, 0, 0, 0, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (PlayerTimerBlock& b : PlayerTimerBlocks) b = PlayerTimerBlock{};
    PendingStopFrames = 0;
    SuperStopRunAll = 0;
    // A count of 7 is left in a timer whose countdown is 0, so that the restart from 0 can be
    // seen.
    PlayerTimerBlocks[1].elapsed[static_cast<size_t>(31 + c.facing)] = 7;
    ParticleBlock b = At(0, 0);
    b[2] = c.slot;
    b[3] = c.mode;
    b[4] = c.frames;
    b[7] = c.keep_stamp;
    SpawnParticleEffect(b, 10, c.facing, nullptr);
    const PlayerTimerBlock& t = PlayerTimerBlocks[1];
    EXPECT_EQ(t.stop_countdown, c.countdown);
    EXPECT_EQ(t.stop_stamp, c.stamp);
    EXPECT_EQ(PendingStopFrames, c.pending);
    EXPECT_EQ(SuperStopRunAll, c.run_all);
    const size_t entry = static_cast<size_t>(31 + c.facing);
    EXPECT_EQ(t.countdown[entry], c.timer);
    EXPECT_EQ(t.initial[entry], c.timer);
    EXPECT_EQ(t.elapsed[entry], 0u) << "a timer that was not running starts its count again";
  }
  for (PlayerTimerBlock& b : PlayerTimerBlocks) b = PlayerTimerBlock{};
  const BattleSnapshot before = SaveBattleState();
  // -1 and 4 are the values just outside the range, 99 one far beyond it.
  for (int32_t slot : {-1, 4, 99}) {
    ParticleBlock b = At(0, 0);
    b[2] = slot;
    b[3] = 1;
    SpawnParticleEffect(b, 10, 0, nullptr);
  }
  EXPECT_EQ(FirstStateDifference(before, SaveBattleState()), "") << "a slot outside 0 to 3 does nothing";
}

// Number 4's dust lies between the block position and its second point, also when the
// second point is behind (a negative offset) or above (negative y).
TEST_F(ParticlesTest, DustLiesBetweenItsTwoPointsOnEitherSide) {
  BattleObject& o = Chara(0);
  o.facing = 0;
  o.x = 0;
  o.y = 0;
  RandSeedStream(kMainRandStream, 4711);
  for (int32_t offset : {40, -40}) {
    SCOPED_TRACE(offset);
    int32_t far_x = 0, far_y = 0;
    // Gives the far end of the dust in world units. It can lie on either side of the origin, so
    // the bounds below are sorted with min and max before the comparison.
    ObjectOffsetToWorld(&o, offset, offset, &far_x, &far_y);
    ASSERT_NE(far_x, 0);
    bool moved = false;
    for (int i = 0; i < 30; ++i) {
      BattleParticles.fill(BattleParticle{});
      ParticleBlock b = At(o.x, o.y);
      b[2] = offset;
      b[3] = offset;
      SpawnObjectParticle(&o, 4, b, 0);
      for (const BattleParticle& p : BattleParticles) {
        if (!p.InUse || p.Kind != 21) continue;
        EXPECT_LE(std::min(0, far_x), p.X);
        EXPECT_LE(p.X, std::max(0, far_x));
        EXPECT_LE(std::min(0, far_y), p.Y);
        EXPECT_LE(p.Y, std::max(0, far_y));
        // Without this, the bounds would also hold if no dust were spawned at all or if it always
        // stayed on the first point.
        moved = moved || p.X != 0;
      }
    }
    EXPECT_TRUE(moved);
  }
}

// With b[8] at 0 the stored cost of 10000 is taken from the circuit at once, 20000 to 10000, and
// the stock words become 420 and 110. With b[8] at 1 the cost stays stored and the words come from
// b[10] (stock) and b[9] (spent). In the cases a stock counts as ready when it is above its spent
// word: 100 against 0 is ready, 5 against 7 is not.
TEST_F(ParticlesTest, ASuperMovePaysItsStoredCostOrSetsTheStockWords) {
  BattleObject& o = Chara(0);
  o.gauge_mode = 0;
  o.magic_circuit = 20000;
  o.stored_mode = 0;
  o.stored_mode_value = 10000;
  ParticleBlock b = At(o.x, o.y);
  b[4] = 255;  // no cut-in picture
  SpawnObjectParticle(&o, 50, b, 0);
  EXPECT_EQ(o.magic_circuit, 10000);
  EXPECT_EQ(o.stored_mode_value, 0);
  EXPECT_EQ(o.stock_word, 420);
  EXPECT_EQ(o.stock_spent, 110);
  int effects = 0;
  for (const BattleEffect& e : BattleEffects) effects += e.in_use;
  EXPECT_EQ(effects, 1) << "the super stop's effect";

  struct Case {
    const char* what;
    uint16_t stock, spent;
    int32_t p9, p10;
    uint16_t want_stock, want_spent;
  } cases[] = {
      {"a stock not ready takes both words", 0, 0, 30, 200, 200, 30},
      {"a spent stock is not ready either", 5, 7, 30, 200, 200, 30},
      {"a ready stock rises to the new words", 100, 0, 0, 200, 200, 0},
      {"a ready stock does not fall", 300, 0, 0, 200, 300, 0},
      {"a ready stock with a spent word given stays", 100, 0, 30, 200, 100, 0},
      {"no stock word given: nothing", 0, 0, 30, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o.stock_word = o.stock_reserve = c.stock;
    o.stock_spent = c.spent;
    o.magic_circuit = 20000;
    // The first spawn cleared the stored cost, so it is put back for each case; otherwise an
    // unchanged circuit would prove nothing.
    o.stored_mode_value = 10000;
    b[8] = 1;
    b[9] = c.p9;
    b[10] = c.p10;
    SpawnObjectParticle(&o, 50, b, 0);
    EXPECT_EQ(o.stock_word, c.want_stock);
    EXPECT_EQ(o.stock_reserve, c.want_stock);
    EXPECT_EQ(o.stock_spent, c.want_spent);
    EXPECT_EQ(o.magic_circuit, 20000) << "the stored cost waits";
  }
}

// The limit for heat is 10000, tried on both sides with 10000 and 9999. An activation that enters
// no mode still gives its two effects; a locked one gives none. The flash and the screen shake are
// expected in all cases, the locked one included.
TEST_F(ParticlesTest, ACircuitActivationEntersCrimsonHeatOrHeat) {
  struct Case {
    const char* what;
    uint8_t mode;
    int32_t circuit;
    uint16_t lock;
    uint8_t want_mode;
    int effects;  // the mode's own, the two activation effects
  } cases[] = {
      {"from max into crimson heat", 2, 5000, 0, 3, 3},
      {"from mode 5 into crimson heat", 5, 0, 0, 3, 3},
      {"a full circuit into heat", 0, 10000, 0, 1, 3},
      {"too little circuit", 0, 9999, 0, 0, 2},
      {"a locked activation breaks the gauge back to mode 0", 1, 7000, 1, 0, 0},
  };
  BattleObject& o = Chara(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearEffectPool();
    o.gauge_mode = c.mode;
    o.magic_circuit = c.circuit;
    o.activation_lock = c.lock;
    o.mode_delay = 0;
    o.flash_timer = 0;
    SpawnObjectParticle(&o, 26, At(o.x, o.y - 5120), 0);
    EXPECT_EQ(o.gauge_mode, c.want_mode);
    // The locked case has to be named as well as a changed mode: it also empties the circuit, yet
    // below it must not get the delay of 10 that its change from mode 1 to 0 would otherwise
    // select.
    if (c.want_mode != c.mode || c.lock) {
      EXPECT_EQ(o.magic_circuit, 0);
    }
    // Only a mode that was entered holds its start; a broken gauge keeps the delay it had.
    const int16_t want_delay = c.want_mode == c.mode || c.lock ? 0 : c.want_mode == 3 ? 60 : 10;
    EXPECT_EQ(o.mode_delay, want_delay);
    int effects = 0;
    for (const BattleEffect& e : BattleEffects) effects += e.in_use;
    EXPECT_EQ(effects, c.effects);
    EXPECT_EQ(o.flash_mode, 5);
    EXPECT_EQ(o.flash_timer, 30);
    EXPECT_EQ(ScreenShakeFrames, 16);
  }
}

}  // namespace
