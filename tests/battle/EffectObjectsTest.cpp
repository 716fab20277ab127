// Effect objects: spawning and its latch, the birth frame, destroy codes, children, a full
// pool, the stop tests, placement, follower behaviours and scattered spawns.
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "battle/BattleCamera.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleState.h"
#include "battle/CharaDraw.h"
#include "battle/CharaMotion.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/SystemEffects.h"
#include "Quillkit/MoskFiles.h"
#include "fixtures/CharaDataWriters.h"
#include "fixtures/VdxBuilder.h"
#include "shell/RandomStreams.h"

namespace {

// The low byte of 300 is 44, so a follower spawned with this pattern would not get 300 as its
// behaviour base. The follower test therefore builds its own patterns below 256.
constexpr uint32_t kEffectPattern = 300;

// Sums in_use, which counts records as long as the field is 0 or 1. An effect that is destroyed
// but not yet freed is still counted, because DestroyEffect sets a mark and the next UpdateEffects
// clears in_use.
int LiveEffects() {
  int n = 0;
  for (const BattleEffect& e : BattleEffects) n += e.in_use;
  return n;
}

// Finds the pool record by the address of the object inside it. Tests need the record because
// in_use and spawned_in_simulation are kept there, not in the object. A pointer from outside the
// pool, null included, fails the test and yields record 0 so that the reference stays valid.
BattleEffect& RecordOf(BattleObject* o) {
  for (BattleEffect& e : BattleEffects) {
    if (&e.object == o) return e;
  }
  ADD_FAILURE() << "not an effect";
  return BattleEffects[0];
}

class EffectObjectsTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    PlaceCharacters(2);
    fixture::VdxBuilder b;
    b.Pattern(0).Frame(1, 1);
    // Pattern 10 spawns a latched effect (type 1000, latch word 3).
    b.Pattern(10).Frame(2, 5).Effect(1000, kEffectPattern, {0, 0, 0, 0, 0, 3});
    // Latch index 300 lies past the latch words, so entering pattern 11 must spawn nothing and
    // write no latch.
    b.Pattern(11).Frame(2, 5).Effect(1000, kEffectPattern, {0, 0, 0, 0, 0, 300});
    // The first two frames last one tick, so a single running update takes the effect from frame 0
    // to frame 1. The birth-frame test counts on that.
    b.Pattern(kEffectPattern).Frame(3, 1).End(1);
    b.Frame(4, 1).End(1);
    b.Frame(5, 1).End(0);
    for (int k = 1; k <= 3; ++k) b.Pattern(static_cast<int32_t>(kEffectPattern + k)).Frame(6, 50).End(0);
    UseCharaData(0, b);
  }
  BattleObject& O() { return Chara(0); }

 public:
  // Public so that the free function UseAnimatedPart can install character data through its test
  // pointer.
  void UseCharaDataOf(int slot, const fixture::VdxBuilder& b) { UseCharaData(slot, b); }

 protected:
  // Restarts character 0 at frame 0 of a pattern, which runs that frame's spawn items. The latches
  // survive it, so entering the same pattern twice tries a latched item twice.
  void Enter(uint32_t pattern) {
    O().pattern = pattern;
    O().frame = 0;
    SetPattern(&O());
    EnterFrame(&O());
  }
  // Spawns pattern 300 with the given placement flags and offsets. The result is null when the
  // pool has no free record, so callers check it before they use it.
  BattleObject* Spawn(BattleObject* parent, int32_t flags_a = 0, int32_t flags_b = 0, int32_t x = 0, int32_t y = 0) {
    SpawnItem item;
    item.type = 1;
    item.pattern = kEffectPattern;
    item.x = x;
    item.y = y;
    item.flags_a = flags_a;
    item.flags_b = flags_b;
    return SpawnEffect(parent, item);
  }
};

TEST_F(EffectObjectsTest, ALatchedItemInAFrameEnteredTwiceSpawnsOnce) {
  Enter(10);
  // The first entry has set once_latches[3] to 1. The second finds it set and skips the item, so
  // one effect and one child are counted.
  Enter(10);
  EXPECT_EQ(LiveEffects(), 1);
  EXPECT_EQ(O().once_latches[3], 1);
  EXPECT_EQ(BattleEffects[0].object.pattern, kEffectPattern);
  EXPECT_EQ(BattleEffects[0].object.parent, &O());
  EXPECT_EQ(O().child_count, 1);
  O().once_latches[3] = 0;
  Enter(10);
  EXPECT_EQ(LiveEffects(), 2) << "a cleared latch lets the item spawn again";
  Enter(11);
  EXPECT_EQ(LiveEffects(), 2) << "a latch index outside the latch words spawns nothing";
}

TEST_F(EffectObjectsTest, AnEffectBornInTheSimulationWaitsOneFrame) {
  // The flag is raised around the spawn alone, since the birth mark is taken from it at that
  // moment. The updates below run with it down.
  BattleSimulating = 1;
  BattleObject* e = Spawn(&O());
  BattleSimulating = 0;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(RecordOf(e).spawned_in_simulation, 1);
  // This update uses up the birth mark and leaves the effect on frame 0. The next one finds no
  // mark and advances it to frame 1.
  UpdateEffects();
  EXPECT_EQ(e->frame, 0u);
  EXPECT_EQ(RecordOf(e).spawned_in_simulation, 0);
  UpdateEffects();
  EXPECT_EQ(e->frame, 1u) << "the next frame advances";
  BattleObject* outside = Spawn(&O());
  UpdateEffects();
  EXPECT_EQ(outside->frame, 1u) << "one spawned outside the simulation advances at once";
}

TEST_F(EffectObjectsTest, DestroyCodesGiveBackToTheOwnersCounter) {
  struct Case {
    uint16_t code;
    int index;
    // The tens digit of the code picks the counter and the ones digit is the amount taken off.
    // Code 23 takes 3 from counter 2: 5 becomes 2, while 2 stops at 0 instead of wrapping round in
    // its unsigned byte. Code 30 takes 0 from counter 3, code 9 takes 9 from counter 0, and 105
    // leaves counter 0 alone.
    uint8_t before, after;
  } cases[] = {{23, 2, 5, 2}, {23, 2, 2, 0}, {30, 3, 5, 5}, {105, 0, 5, 5}, {9, 0, 9, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    O().spawn_counters.fill(5);
    O().spawn_counters[static_cast<size_t>(c.index)] = c.before;
    BattleObject* e = Spawn(&O());
    ASSERT_NE(e, nullptr);
    e->destroy_code = c.code;
    DestroyEffect(e);
    // A second subtraction would show in the first case, where counter 2 would drop from 2 to 0.
    DestroyEffect(e);  // once per object
    EXPECT_EQ(O().spawn_counters[static_cast<size_t>(c.index)], c.after);
    EXPECT_EQ(e->destroyed, 1);
    // The record outlives DestroyEffect by one update, so e can still be read above. It is a pool
    // slot, which is why its in_use can be checked after it is freed.
    UpdateEffects();
    EXPECT_EQ(RecordOf(e).in_use, 0) << "freed at the next update";
  }
}

TEST_F(EffectObjectsTest, AFollowingChildGoesToTheGrandparentOrIsDestroyed) {
  BattleObject* parent = Spawn(&O());
  BattleObject* child = Spawn(parent, kEffectFollowsParent);
  BattleObject* dies = Spawn(parent, kEffectDiesWithParentPattern);
  ASSERT_TRUE(parent && child && dies);
  EXPECT_EQ(child->owner, &O()) << "the owner is the root of the chain";
  // Both children are settled inside this call: the follower is handed up to character 0, and the
  // one tied to its parent's life is marked destroyed at once.
  DestroyEffect(parent);
  EXPECT_EQ(child->parent, &O());
  EXPECT_EQ(child->destroyed, 0);
  EXPECT_EQ(dies->destroyed, 1);

  BattleObject* orphan_parent = Spawn(&O());
  BattleObject* orphan = Spawn(orphan_parent, kEffectFollowsParent);
  // Cutting the link by hand leaves no grandparent to take the follower. It then survives its
  // parent's destruction with a null parent, and the next update marks it.
  orphan_parent->parent = nullptr;
  DestroyEffect(orphan_parent);
  EXPECT_EQ(orphan->parent, nullptr);
  EXPECT_EQ(orphan->destroyed, 0);
  UpdateEffects();
  EXPECT_EQ(orphan->destroyed, 1) << "marked destroyed on the next update";
}

// The follower adds x - prev_x of its owner, here 1000, and for a grounded owner camera_push as
// well: 1000 - 300 = 700. A knockdown counter of 20 switches following off altogether.
TEST_F(EffectObjectsTest, AFollowerTakesItsOwnersMoveAndTheCamerasPushback) {
  struct Case {
    const char* what;
    uint8_t stance;
    uint16_t knockdown;
    int32_t want_dx;
  } cases[] = {
      {"a grounded owner: its move and the camera's wall pushback", kStanceStanding, 0, 1000 - 300},
      {"an airborne owner: its move only", kStanceAirborne, 0, 1000},
      {"a knocked-down owner is not followed", kStanceStanding, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearEffectPool();
    O().child_count = 0;
    BattleObject* e = Spawn(&O(), kEffectFollowsParent);
    ASSERT_NE(e, nullptr);
    // With the birth mark cleared, the single update below moves the follower instead of being
    // spent on its waiting frame.
    RecordOf(e).spawned_in_simulation = 0;
    UseHandFrames(1, 0);
    HandState(0).stance = c.stance;
    O().prev_x = 0;
    O().x = 1000;
    O().camera_push = -300;
    O().knockdown_counter = c.knockdown;
    // Taken after the spawn, so the place it was born at does not count as movement.
    const int32_t before = e->x;
    UpdateEffects();
    EXPECT_EQ(e->x - before, c.want_dx);
  }
}

TEST_F(EffectObjectsTest, AFullPoolSpawnsNothingAndOverwritesNothing) {
  for (BattleEffect& e : BattleEffects) e.in_use = 1;
  // The snapshot comes after the pool is filled, so any difference found at the end was made by
  // the refused spawns.
  const BattleSnapshot before = SaveBattleState();
  EXPECT_EQ(Spawn(&O()), nullptr);
  // A spawn has to find a free record before it takes the latch. Taken first, the latch would stay
  // set with no effect born, and the item could not spawn on a later entry.
  SpawnItem latched;
  latched.type = 1000;
  latched.latch = 3;
  EXPECT_EQ(SpawnEffect(&O(), latched), nullptr);
  EXPECT_EQ(SpawnAfterImage(0, &O(), 0, 0, 10, 0), 0);
  EXPECT_EQ(FirstStateDifference(before, SaveBattleState()), "") << "not even the latch is taken";
}

// The given point is used as it stands, without the offsets and mirroring of an item's placement.
// A scale of 0 means unscaled, not invisible, and a refused kind returns null and takes no record.
// prev_x starts equal to x, so the effect shows no movement at birth.
TEST_F(EffectObjectsTest, TheEnginesOwnEffectsStandAtTheirWorldPoint) {
  fixture::VdxBuilder common;
  common.Pattern(5).Frame(0, 10);
  common.Pattern(99).Frame(0, 10);
  UseCommonEffects(common);
  struct Case {
    const char* what;
    int32_t kind, number, scale;
    bool spawned;
    float want_scale;
  } cases[] = {
      {"a hit spark", kBattleEffectCommon, 5, kBattleEffectScaleOne, true, 1.0f},
      {"a knock-out effect at half size", kBattleEffectKnockout, 99, kBattleEffectScaleOne / 2, true, 0.5f},
      {"no scale keeps the size", kBattleEffectCommon, 5, 0, true, 1.0f},
      {"the reduce-damage kind names no pattern", kBattleEffectReduceDamage, 5, 10, false, 0.0f},
      {"an unknown kind", 1, 5, kBattleEffectScaleOne, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearEffectPool();
    BattleObject* e = SpawnBattleEffect(&O(), c.kind, c.number, 12345, -6789, 64, c.scale);
    ASSERT_EQ(e != nullptr, c.spawned);
    EXPECT_EQ(LiveEffects(), c.spawned ? 1 : 0);
    if (!e) continue;
    EXPECT_EQ(e->pattern, static_cast<uint32_t>(c.number));
    EXPECT_EQ(e->data_source, kDataSourceCommonEffects);
    EXPECT_EQ(e->x, 12345);
    EXPECT_EQ(e->y, -6789);
    EXPECT_EQ(e->prev_x, 12345);
    EXPECT_EQ(e->team, O().team);
    EXPECT_EQ(e->parent, &O());
    EXPECT_FLOAT_EQ(e->scale_x, c.want_scale);
    EXPECT_FLOAT_EQ(e->scale_y, c.want_scale);
  }
}

TEST_F(EffectObjectsTest, AnAttackingEffectRegistersItsHitBeforeTheHitPass) {
  fixture::VdxBuilder b;
  b.Pattern(0).Frame(1, 1);
  // The hit box spans x -20 to 20 and y -60 to -20, inside the victim's body boxes, which reach
  // from y -90 to 0. Once both stand at the same x they overlap, so attack_state and hit_freeze
  // alone decide the cases.
  b.Pattern(kEffectPattern).Frame(3, 30).Hit(0, -20, -60, 20, -20).Attack({});
  UseCharaData(0, b);
  fixture::VdxBuilder victim;
  victim.Pattern(0).Frame(0, 10).Body(0, -20, -90, 20, 0).Body(1, -20, -90, 20, 0);
  UseCharaData(1, victim);
  Chara(1).x = O().x;
  BattleObject* e = Spawn(&O());
  ASSERT_NE(e, nullptr);
  RecordOf(e).spawned_in_simulation = 0;
  BattleSimulating = 1;  // detections run in the simulation part of the frame only
  struct Case {
    const char* what;
    uint8_t hits_left, hit_stop;
    uint8_t registered;
  } cases[] = {
      {"an attack with hits left", 1, 0, 1},
      {"no hits left", 0, 0, 0},
      {"in hit stop", 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The count is cleared for each case, or the hit registered by the first would still be there
    // in the two that expect none.
    Chara(1).received_hit_count = 0;
    e->attack_state = c.hits_left;
    e->hit_freeze = c.hit_stop;
    EffectAttackPass();
    EXPECT_EQ(Chara(1).received_hit_count, c.registered);
    if (c.registered) {
      EXPECT_EQ(Chara(1).received_attackers[0], e);
    }
  }
  BattleSimulating = 0;
}

TEST_F(EffectObjectsTest, TheFirstFreeRecordIsTaken) {
  BattleObject* a = Spawn(&O());
  BattleObject* b = Spawn(&O());
  EXPECT_EQ(a, &BattleEffects[0].object);
  EXPECT_EQ(b, &BattleEffects[1].object);
  // Record 0 is freed by hand while record 1 stays in use. The next spawn must go back to 0 and
  // not on to 2, so the choice depends on pool order and not on the last record used.
  BattleEffects[0].in_use = 0;
  EXPECT_EQ(Spawn(&O()), &BattleEffects[0].object);
}

// The effect belongs to slot 0, so a stop in slot 1 is another's and one in slot 0 its own. In its
// own stop it runs with the flag and a stamp equal to the slot's: 4 against 4 runs, 3 against 4
// does not. The two checks differ under run-all with a freeze, where the object runs and the
// character check says no.
TEST_F(EffectObjectsTest, TheStopTestsOverFlagsStampsAndFreezes) {
  struct Case {
    const char* what;
    uint16_t flags;
    uint8_t kind;
    uint32_t stop_slot;  // 99 none
    uint32_t stamp;      // the object's; the slot's is 4
    uint32_t freeze;
    uint8_t run_all;
    int object_running;
    bool chara_running;
  } cases[] = {
      {"nothing stops", 0, kObjectKindEffect, 99, 0, 0, 0, 1, true},
      {"a freeze stops it", 0, kObjectKindEffect, 99, 0, 5, 0, 0, false},
      {"never-stopped runs through a freeze", kObjectNeverStopped, kObjectKindEffect, 99, 0, 5, 0, 1, true},
      {"another slot's stop", 0, kObjectKindEffect, 1, 0, 0, 0, 0, false},
      {"its own stop without the flag", 0, kObjectKindEffect, 0, 4, 0, 0, 0, false},
      {"its own stop with the flag and stamp", kObjectRunsInOwnStop, kObjectKindEffect, 0, 4, 0, 0, 1, true},
      {"its own stop, an old stamp", kObjectRunsInOwnStop, kObjectKindEffect, 0, 3, 0, 0, 0, false},
      {"the flag during another slot's stop", kObjectRunsInOwnStop, kObjectKindEffect, 1, 4, 0, 0, 0, false},
      {"the run-all flag", 0, kObjectKindEffect, 1, 0, 0, 1, 1, true},
      {"the run-all flag does not beat a freeze for characters", 0, kObjectKindEffect, 99, 0, 5, 1, 1, false},
      {"an after-image always runs", 0, kObjectKindAfterImage, 1, 0, 5, 0, 1, false},
  };
  BattleObject* e = Spawn(&O());
  ASSERT_NE(e, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Blocks are emptied before every case, since a countdown left from an earlier one would stop
    // the object in cases that expect it to run.
    for (PlayerTimerBlock& b : PlayerTimerBlocks) b = PlayerTimerBlock{};
    PlayerTimerBlocks[0].stop_stamp = 4;
    if (c.stop_slot != 99) PlayerTimerBlocks[c.stop_slot].stop_countdown = 10;
    GlobalStopFrames = c.freeze;
    SuperStopRunAll = c.run_all;
    e->object_flags = c.flags;
    e->kind = c.kind;
    e->stop_stamp = c.stamp;
    EXPECT_EQ(IsObjectRunning(e), c.object_running);
    if (c.kind != kObjectKindAfterImage) {
      EXPECT_EQ(IsCharaRunning(e), c.chara_running);
    }
  }
  for (PlayerTimerBlock& b : PlayerTimerBlocks) b = PlayerTimerBlock{};
  GlobalStopFrames = 0;
  SuperStopRunAll = 0;
  // With the freeze and the run-all flag cleared, this countdown is the one thing that can stop a
  // character. It belongs to slot 1, so character 0 stands and character 1 runs.
  PlayerTimerBlocks[1].stop_countdown = 3;
  EXPECT_FALSE(IsCharaRunning(&O())) << "a character stands still in another slot's stop";
  EXPECT_TRUE(IsCharaRunning(&Chara(1))) << "and runs in its own";
}

TEST_F(EffectObjectsTest, PlacementOverTheFlags) {
  // The parent's frame is stored at half size: offsets count double.
  O().x = 10000;
  O().y = -2000;
  O().facing = 0;
  O().rotation = 500;
  Chara(1).x = 30000;  // the nearest opponent
  BattleCamera.camera[0] = 4000;
  BattleCamera.camera[1] = -1000;
  BattleCamera.zoom = 1.0f;
  // A stage pixel is 128 units, so an offset of 10 at double size is 10 * 128 * 2 = 2560. The edge
  // cases start 40960 from the camera's x and come 2048 inward: behind a parent facing right, 4000
  // - 40960 + 2048 + 2560 = -32352, with y still the parent's. The lengthened case adds the
  // distance to the opponent, 30000 - 10000 = 20000. A screen-fixed effect is mirrored by its
  // parent's facing first and turned to the right afterwards.
  struct Case {
    const char* what;
    uint8_t parent_facing;
    int32_t a, b, x, y;
    int32_t want_x, want_y;
    uint8_t want_facing;
  } cases[] = {
      {"parent plus offsets", 0, 0, 0, 10, 5, 10000 + 2560, -2000 + 1280, 0},
      {"facing left mirrors x", 1, 0, 0, 10, 5, 10000 - 2560, -2000 + 1280, 1},
      {"reversed facing", 0, 0x800, 0, 10, 0, 10000 - 2560, -2000, 1},
      {"camera-relative", 0, 0x10, 0, 10, 5, 4000 + 2560, -1000 + 1280, 0},
      {"absolute stage position", 0, 0x10, 0x80, 10, 5, 2560, 1280, 0},
      {"behind edge, facing right", 0, 0x200, 0, 10, 5, 4000 - 40960 + 2048 + 2560, -2000 + 1280, 0},
      {"front edge, facing right", 0, 0x400, 0, 10, 5, 4000 + 40960 - 2048 + 2560, -2000 + 1280, 0},
      {"behind edge, facing left", 1, 0x200, 0, 10, 5, 4000 + 40960 - 2048 - 2560, -2000 + 1280, 1},
      {"y times 256", 0, 0x80, 0, 0, 7, 10000, 7 * 256, 0},
      {"absolute screen position", 1, 0, 0x200, 200, 30, (200 - 128) * 256, 30 * 256, 0},
      {"lengthened toward the target", 0, 0, 0x100, 10, 0, 10000 + 2560 + 20000, -2000, 0},
      {"screen-fixed faces right", 0, 0x2, 0, 10, 0, 10000 + 2560, -2000, 0},
      {"screen-fixed, placed as it faced", 1, 0x2, 0, 10, 0, 10000 - 2560, -2000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    O().facing = c.parent_facing;
    BattleObject* e = Spawn(&O(), c.a, c.b, c.x, c.y);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->x, c.want_x);
    EXPECT_EQ(e->y, c.want_y);
    EXPECT_EQ(e->facing, c.want_facing);
    EXPECT_EQ(e->prev_x, e->x);
    ClearEffectPool();
  }
  BattleObject* turned = Spawn(&O(), 0x100);
  EXPECT_EQ(turned->rotation, 500) << "the parent's rotation added";
  BattleObject* front = Spawn(&O(), 0, 0x400);
  EXPECT_EQ(front->draw_priority, 460);
  Chara(1).facing = 1;
  BattleObject* side = Spawn(&Chara(1), 0, 0x800);
  EXPECT_EQ(side->facing, 1) << "side 1 faces left";
}

TEST_F(EffectObjectsTest, FollowersHoverWalkAndAnchor) {
  // The behaviour base is the low byte of the spawn pattern, so followers play patterns
  // below 256: here base 40, idle 42, return 43.
  fixture::VdxBuilder data;
  data.Pattern(0).Frame(1, 1);
  for (int k = 40; k <= 43; ++k) data.Pattern(k).Frame(6, 50).End(0);
  UseCharaData(0, data);
  SpawnItem item;
  item.type = 1;
  item.pattern = 42;
  item.behaviour = 1;
  BattleObject* e = SpawnEffect(&O(), item);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->behaviour_base, 42);
  // Spawning took 42 as the base. Lowering it to 40 makes 42 the idle pattern (base + 2) and 43
  // the return pattern (base + 3).
  e->behaviour_base = 40;
  e->x = O().x + 7000;
  UpdateEffects();
  EXPECT_EQ(e->pattern, 43u) << "out of the box: return";
  // Measured after the first update, so the next step is checked alone. The division drops the
  // remainder: a gap of 7000 would shrink by 437 to 6563.
  const int32_t gap = e->x - O().x;
  UpdateEffects();
  EXPECT_EQ(e->x - O().x, gap - gap / 16) << "a sixteenth of the way per frame";
  e->x = O().x + 4000;
  UpdateEffects();
  EXPECT_EQ(e->pattern, 42u) << "back inside: idle";
  e->x = O().x + 9000;
  UpdateEffects();
  EXPECT_EQ(e->pattern, 42u) << "it waits before it looks again";

  item.pattern = 43;
  item.behaviour = 2;
  // For this behaviour the item's x is a speed per update and not an offset, so one update brings
  // the walker from 9000 to 8900 away.
  item.x = 100;  // the walking speed
  BattleObject* w = SpawnEffect(&O(), item);
  ASSERT_NE(w, nullptr);
  w->behaviour_base = 40;
  w->x = O().x + 9000;
  w->y = O().y - 9000;  // a walker only looks at x
  O().facing = 0;
  UpdateEffects();
  EXPECT_EQ(w->x, O().x + 9000 - 100);
  EXPECT_EQ(w->facing, 1) << "the walker faces its owner, not the owner's way";

  // The item still carries x = 100, yet the effect must land exactly on its owner. The owner is
  // moved after the spawn, so the new place and facing can only come from the update.
  item.behaviour = 8;
  BattleObject* a = SpawnEffect(&O(), item);
  ASSERT_NE(a, nullptr);
  O().x = 12345;
  O().facing = 1;
  UpdateEffects();
  EXPECT_EQ(a->x, 12345) << "without an animation part the owner's own place";
  EXPECT_EQ(a->facing, 1);
}

TEST_F(EffectObjectsTest, AScatterDrawsPerEffectInItsOrder) {
  fixture::VdxBuilder b;
  // words: 1 pattern base, 2..3 offset, 4..5 spread, 6 variants, 7 count, 8..9 flags,
  // 10..11 rotation, 12 destroy code.
  b.Pattern(0).Frame(1, 1).Effect(11, kEffectPattern, {0, 0, 20, 10, 3, 4, 0, 0, 100, 50, 0, 0});
  b.Pattern(kEffectPattern).Frame(3, 1);
  for (int k = 1; k <= 3; ++k) b.Pattern(static_cast<int32_t>(kEffectPattern + k)).Frame(6, 50);
  UseCharaData(0, b);
  // Compared as a difference, because earlier steps may have drawn already. Four effects with four
  // draws make 16; one draw more or less would shift the numbers for whatever draws from the
  // stream next.
  const uint32_t draws = g_RandomStreams.draw_count;
  Enter(0);
  EXPECT_EQ(LiveEffects(), 4);
  EXPECT_EQ(g_RandomStreams.draw_count - draws, 4u * 4u) << "pattern, x, y and rotation for each";
  for (int k = 0; k < 4; ++k) {
    const BattleObject& e = BattleEffects[static_cast<size_t>(k)].object;
    EXPECT_GE(e.pattern, kEffectPattern);
    EXPECT_LT(e.pattern, kEffectPattern + 3);
    EXPECT_GE(e.rotation, 100);
    EXPECT_LT(e.rotation, 150);
  }
}

// The life given, 3, becomes ticks and runs down by one per update. The third update marks the
// after-image destroyed, and the fourth frees its record.
TEST_F(EffectObjectsTest, AfterImagesFadeOutAndAreDestroyed) {
  ASSERT_EQ(SpawnAfterImage(0, &O(), 0, 0, 3, 0), 1);
  BattleObject& a = BattleEffects[0].object;
  EXPECT_EQ(a.kind, kObjectKindAfterImage);
  EXPECT_EQ(a.ticks, 3u);
  EXPECT_EQ(a.after_image_index, 1);
  for (int k = 0; k < 3; ++k) UpdateEffects();
  EXPECT_EQ(a.destroyed, 1);
  UpdateEffects();
  EXPECT_EQ(BattleEffects[0].in_use, 0);
  EXPECT_EQ(SpawnAfterImage(0, &O(), 0, 0, 0, 0), 0) << "no life, no after-image";
}

// Growth is given in 256ths: 128 takes x from 1.0 to 1.5, and -64 takes y from 1.0 to 0.75. It is
// applied while drawing, not in UpdateEffects, so the draw itself has to hold still during a pause
// or a freeze.
TEST_F(EffectObjectsTest, AfterImagesGrowOnlyWhileTheSimulationRuns) {
  ASSERT_EQ(SpawnAfterImage(0, &O(), 128, -64, 8, 1), 1);
  BattleObject& a = BattleEffects[0].object;
  DrawEffects();
  EXPECT_FLOAT_EQ(a.scale_x, 1.5f);
  EXPECT_FLOAT_EQ(a.scale_y, 0.75f);
  BattlePaused = 1;
  DrawEffects();
  EXPECT_FLOAT_EQ(a.scale_x, 1.5f) << "not while paused";
  // The pause is lifted before the freeze is set, so each is shown to stop the growth without the
  // other.
  BattlePaused = 0;
  GlobalStopFrames = 2;
  DrawEffects();
  EXPECT_FLOAT_EQ(a.scale_x, 1.5f) << "not during a freeze";
}

TEST_F(EffectObjectsTest, StatusCodesSetTheirTimers) {
  struct Case {
    int32_t code, value;
    int32_t kind, timer;
    int16_t dizzy;
  } cases[] = {{0, 2, 2, 120, 9}, {99, 1, 1, 120, 9}, {3, 3, 3, 9, 600}, {254, 4, 0, 9, 9}, {7, 5, 9, 9, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    O().status_kind = 9;
    O().status_timer = 9;
    O().dizzy_timer = 9;
    SetStatusEffect(&O(), c.code, c.value);
    EXPECT_EQ(O().status_kind, c.kind);
    EXPECT_EQ(O().status_timer, c.timer);
    EXPECT_EQ(O().dizzy_timer, c.dizzy);
  }
}

// Character 0 plays animation frames: part 2 of Mosk pattern 0 at (10, -20) turned a
// quarter; of pattern 1 at (30, -20) turned half. Its cell's anchor lies 4 pixels right of
// the image centre. Pattern 1 of the hit-judgement data is not an animation frame.
CMoskData* UseAnimatedPart(EffectObjectsTest* test) {
  fixture::MoskSpec spec;
  fixture::MoskPartSpec part;
  part.slot = 2;
  part.cell = 0;
  part.x = 10;
  part.y = -20;
  part.angle = 0.25f;
  spec.patterns.push_back({0, "a", {part}});
  part.x = 30;
  part.angle = 0.5f;
  spec.patterns.push_back({1, "b", {part}});
  fixture::MoskCellSpec cell;
  cell.width = cell.height = cell.drawn_width = cell.drawn_height = 16;
  cell.centre_x = 8;
  cell.centre_y = 8;
  // The anchor is at 12 against a centre of 8, which gives the 4 pixels to the right; vertically
  // both are 8, so there is no offset.
  cell.jp0 = 12;
  cell.jp1 = 8;
  spec.cells.push_back(cell);
  const std::string bytes = fixture::WriteMoskFile(spec);
  CMoskData* mosk = ParseMoskData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
  if (!mosk) return nullptr;
  fixture::VdxBuilder b;
  b.Pattern(0).MoskFrame(0, 10).End(1);
  // Easing on the first frame blends the part toward the second over its 10 ticks. Without it a
  // query at tick 5 would still give the first frame's place and angle.
  b.Last().ease_kind = 1;
  b.MoskFrame(1, 10).End(0);
  b.Pattern(1).Frame(1, 1);
  test->UseCharaDataOf(0, b);
  // The caller owns the parsed data. Before it ends, the test must clear this pointer and pass the
  // data to ReleaseMoskData.
  CharaDataSets[0].mosk = mosk;
  return mosk;
}

TEST_F(EffectObjectsTest, PartQueriesFollowTheAnimationFrame) {
  CMoskData* mosk = UseAnimatedPart(this);
  ASSERT_NE(mosk, nullptr);
  BattleObject& o = O();
  o.x = 1280;
  o.y = 0;
  // Results are whole pixels, and the holder's x of 1280 is pixel 10. Turned a quarter, the anchor
  // (4, 0) becomes (0, 4), so the part is at 10 + 10 and -20 + 4 = -16. Flipping the part reverses
  // the anchor first, giving -20 - 4 = -24. Mirroring by facing changes x but leaves the angle at
  // 90.
  struct Case {
    const char* what;
    uint8_t facing;
    uint8_t flips;
    uint32_t ticks;
    int32_t x, y;
    float angle;
  } cases[] = {
      {"the part's anchor turned with it", 0, 0, 0, 10 + 10, -16, 90.0f},
      {"mirrored when facing left", 1, 0, 0, 10 - 10, -16, 90.0f},
      {"the part's own flip", 0, 1, 0, 10 + 10, -24, 90.0f},
      // At (20, -20), the anchor turned by 135 degrees: (-2.8, 2.8).
      {"half-way to the next frame", 0, 0, 5, 10 + 17, -17, 135.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flip is written into the shared animation data, so each case sets it again, the value 0
    // included.
    GetMoskPart(mosk, 0, 2)->flips = c.flips;
    o.facing = c.facing;
    o.ticks = c.ticks;
    int32_t x = 0, y = 0;
    float angle = 0;
    ASSERT_EQ(GetObjectPartPosition(&o, 2, &x, &y), 1);
    ASSERT_EQ(GetObjectPartAngle(&o, 2, &angle), 1);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_NEAR(angle, c.angle, 1e-3);
  }
  // Starting from 5 shows that a failed query writes zero to its outputs and does not leave them
  // as they were.
  int32_t x = 5, y = 5;
  float angle = 5;
  EXPECT_EQ(GetObjectPartPosition(&o, 7, &x, &y), 0) << "no such part";
  EXPECT_EQ(x, 0);
  o.pattern = 1;
  // Changing the pattern number by hand leaves the frame pointers on the old animation frame until
  // they are resolved again.
  ResolveFramePointers(&o);
  EXPECT_EQ(GetObjectPartAngle(&o, 2, &angle), 0) << "not an animation frame";
  EXPECT_EQ(angle, 0.0f);
  // The pointer goes first, so the character data does not hold on to released memory.
  CharaDataSets[0].mosk = nullptr;
  ReleaseMoskData(mosk);
}

TEST_F(EffectObjectsTest, AHeldObjectMovesWithItsHolderOrSitsOnItsAnchorPart) {
  CMoskData* mosk = UseAnimatedPart(this);
  ASSERT_NE(mosk, nullptr);
  BattleObject& holder = O();
  BattleObject& held = Chara(1);
  holder.x = 1280;
  holder.y = 0;
  holder.vx = 256;
  holder.held_object = &held;
  held.x = 5000;
  held.y = -300;
  held.held_flag = 1;  // the held object's own flag does not count
  MoveObject(&holder);
  EXPECT_EQ(held.x, 5000) << "without the holder's held flag nothing moves";
  held.held_flag = 0;
  holder.held_flag = 1;
  MoveObject(&holder);
  EXPECT_EQ(held.x, 5000 + 256);
  EXPECT_EQ(held.y, -300);

  struct Case {
    const char* what;
    uint16_t part;
    int16_t rotation_word;
    // A full turn is 10000, so the part's quarter is 2500. Adding 9000 gives 11500, which wraps to
    // 1500. The place is 20 pixels, 20 * 128 = 2560, and -16 * 128 = -2048.
    int32_t want_x, want_y, want_rotation;
  } cases[] = {
      // The part sits 10 pixels right of the holder and 16 up, turned a quarter.
      {"on the anchor part, turned by its angle", 2, 0, 20 * 128, -16 * 128, 2500},
      {"the rotation word adds to the angle", 2, 9000, 20 * 128, -16 * 128, 1500},
      {"a negative rotation word keeps the rotation", 2, -1, 20 * 128, -16 * 128, 77},
      {"no such part: moved with the holder", 7, 0, 5000 + 256, -300, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each MoveObject shifts the holder by its vx of 256, so it is set back every time. The anchor
    // must be read after that move: read before, at pixel 8, it would put the held object at 18
    // pixels instead of 20.
    holder.x = 1280 - 256;  // the move brings it to 10 pixels
    holder.behaviour = kBehaviourAnchor;
    holder.behaviour_params[0] = c.part;
    // The parameters are unsigned words, so -1 is stored as 65535 and has to be read back as
    // signed to keep the held object's rotation.
    holder.behaviour_params[1] = static_cast<uint16_t>(c.rotation_word);
    held.x = 5000;
    held.y = -300;
    held.rotation = 77;
    MoveObject(&holder);
    EXPECT_EQ(held.x, c.want_x);
    EXPECT_EQ(held.y, c.want_y);
    EXPECT_EQ(held.rotation, c.want_rotation);
  }
  CharaDataSets[0].mosk = nullptr;
  ReleaseMoskData(mosk);
}

}  // namespace
