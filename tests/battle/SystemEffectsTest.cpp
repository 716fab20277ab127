// The system frame effects: one row per rule, each with the main-stream draws it takes.
#include <functional>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "battle/BattleCamera.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleState.h"
#include "battle/FrameConditions.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "battle/SystemEffects.h"
#include "fixtures/VdxBuilder.h"
#include "shell/RandomStreams.h"

namespace {

// Builds an item whose unlisted words are 0. The mode is written last into params[11], so a list
// may hold at most eleven words; a twelfth would be overwritten by it.
VdxEffect SystemItem(uint32_t sub_type, std::initializer_list<int32_t> params, int32_t mode = 0) {
  VdxEffect e{};
  e.type = 6;
  e.number = sub_type;
  int k = 0;
  for (int32_t p : params) e.params[k++] = p;
  e.params[11] = mode;  // word 13
  return e;
}

class SystemEffectsTest : public fixture::BattleFixture {
 protected:
  // The fixed seed makes the drawn values the same on each run. The maximum of 11400 lies well
  // above the 5000 and 5200 used by the life row, so that row's limit is the recoverable life.
  void SetUp() override {
    BattleFixture::SetUp();
    PlaceCharacters(2);
    BattleMaxVitality = 11400;
    RandSeedStream(kMainRandStream, 2024);
  }
};

// One rule with its expected effect. An empty `before` is skipped, but `check` is called without a
// test and must be set.
struct Row {
  const char* what;
  uint32_t sub_type;
  // Refers to a backing array that lives as long as the table in the test body, so a Row must not
  // outlive that table.
  std::initializer_list<int32_t> params;
  int32_t mode;
  uint32_t draws;  // main-stream draws the rule takes
  std::function<void(BattleObject&)> before;
  std::function<void(BattleObject&)> check;
};

TEST_F(SystemEffectsTest, EachRuleChangesItsWordsAndTakesItsDraws) {
  const Row rows[] = {
      {"timer 64 is no timer", 1, {0, 64, 20}, 0, 0, nullptr,
       [](BattleObject&) {
         // Looks at the whole block, so an index of 64 that wrapped round to another timer would
         // show as well.
         for (uint32_t w : PlayerTimerBlocks[0].countdown) EXPECT_EQ(w, 0u);
       }},
      {"timer 63 is the last timer", 1, {0, 63, 20}, 0, 0, nullptr,
       [](BattleObject&) { EXPECT_EQ(PlayerTimerBlocks[0].countdown[63], 20u); }},
      {"shake and slow motion", 1, {12, 0, 0, 40}, 0, 0, nullptr,
       [](BattleObject&) {
         EXPECT_EQ(ScreenShakeFrames, 12);
         EXPECT_EQ(PendingSlowMotionFrames, 40);
       }},
      {"a trail of 100 at interval 2 keeps 119 / 2", 3, {4, 100, 2}, 0, 0, nullptr,
       [](BattleObject& o) {
         // The set is stored one higher than the item's word: 4 becomes 5.
         EXPECT_EQ(o.trail_set, 5);
         EXPECT_EQ(o.trail_set_changed, 1);
         // The count is limited so that count times interval stays within 119: 119 / 2 is 59, and
         // 59 * 2 = 118. The next row has interval 0 and still gets 119, so a zero interval must
         // not reach the division.
         EXPECT_EQ(o.trail_count, 59);
         EXPECT_EQ(o.trail_interval, 2);
       }},
      {"a trail longer than 119", 3, {0, 200, 0}, 0, 0, nullptr,
       [](BattleObject& o) { EXPECT_EQ(o.trail_count, 119); }},
      {"random velocity", 6, {100, 200, 5, 9}, 0, 2, nullptr,
       [](BattleObject& o) {
         // The upper bounds are exclusive. Speed and acceleration take a draw each, hence the
         // row's 2 draws.
         EXPECT_GE(o.vx, 100);
         EXPECT_LT(o.vx, 200);
         EXPECT_GE(o.ax, 5);
         EXPECT_LT(o.ax, 9);
       }},
      {"random velocity of equal bounds takes the bound", 6, {100, 100, 5, 5}, 0, 0, nullptr,
       [](BattleObject& o) {
         // Equal bounds must not touch the stream (0 draws), or later random results would shift.
         EXPECT_EQ(o.vx, 100);
         EXPECT_EQ(o.ax, 5);
       }},
      {"random velocity facing left", 6, {100, 100, 5, 5}, 0, 0, [](BattleObject& o) { o.facing = 1; },
       [](BattleObject& o) {
         EXPECT_EQ(o.vx, -100);
         EXPECT_EQ(o.ax, -5);
       }},
      {"a polar launch dividing by a zero word gives no acceleration", 6, {900, 0, 0, 2500, 0, 1}, 1, 0,
       nullptr,
       [](BattleObject& o) {
         // Angles count 10000 to the turn, so 2500 is a quarter turn and the whole speed of 900
         // goes into vy, with y growing downward.
         EXPECT_EQ(o.ax, 0);
         EXPECT_EQ(o.ay, 0);
         EXPECT_EQ(o.vy, 900) << "a quarter turn points down";
       }},
      // Mirrored about the vertical, as the launch by degrees is: forward and down stay so.
      {"a left-facing polar launch straight ahead flies forward", 6, {900, 0, 0, 0, 0, 0}, 1, 0,
       [](BattleObject& o) { o.facing = 1; },
       [](BattleObject& o) {
         EXPECT_EQ(o.vx, -900);
         EXPECT_EQ(o.vy, 0);
       }},
      {"a left-facing polar launch forward and down keeps down", 6, {900, 0, 0, 1000, 0, 0}, 1, 0,
       [](BattleObject& o) { o.facing = 1; },
       [](BattleObject& o) {
         // 1000 is 36 degrees below straight ahead. Facing left turns the sign of vx and leaves vy
         // alone.
         EXPECT_LT(o.vx, 0);
         EXPECT_GT(o.vy, 0);
       }},
      {"an arc of 3 frames uses T = 5", 6, {3, 10, 1}, 2, 0, nullptr,
       [](BattleObject& o) {
         EXPECT_EQ(o.vx, 0);
         // (128 - 50) / 3 is 26, while the second word, 10, becomes the acceleration unchanged.
         EXPECT_EQ(o.vy, (128 - 5 * 10) / 3);
         EXPECT_EQ(o.ay, 10);
       }},
      {"an arc of 1 frame does nothing", 6, {1, 10, 1}, 2, 0, [](BattleObject& o) { o.vy = 77; },
       [](BattleObject& o) { EXPECT_EQ(o.vy, 77); }},
      {"homing without steps does not change the frame", 8, {5, 0, 0}, 0, 0,
       [](BattleObject& o) { o.last_contact = &BattleCharas[1].object; },
       [](BattleObject& o) { EXPECT_EQ(o.frame, 0u); }},
      {"homing with 361 steps does not change the frame", 8, {5, 0, 361}, 0, 0,
       [](BattleObject& o) { o.last_contact = &BattleCharas[1].object; },
       [](BattleObject& o) { EXPECT_EQ(o.frame, 0u); }},
      {"timer word 3 of four", 10, {3, 500}, 0, 0, nullptr,
       [](BattleObject& o) { EXPECT_EQ(o.special_countdowns[3], 500); }},
      {"timer word 4 is none", 10, {4, 500}, 0, 0, nullptr,
       [](BattleObject& o) {
         for (uint16_t w : o.special_countdowns) EXPECT_EQ(w, 0);
       }},
      {"a global freeze waits for the clocks", 11, {30, 1}, 0, 0, nullptr,
       [](BattleObject&) {
         // The freeze is parked in the pending word, and no clock is stepped here, so the running
         // count is still 0. With a second word of 0, as in the next row, the stop goes straight
         // into the slot's own countdown.
         EXPECT_EQ(PendingStopFrames, 30u);
         EXPECT_EQ(GlobalStopFrames, 0u);
       }},
      {"a super stop of the slot", 11, {45, 0}, 0, 0, nullptr,
       [](BattleObject&) {
         EXPECT_EQ(PlayerTimerBlocks[0].stop_countdown, 45u);
         EXPECT_EQ(PlayerTimerBlocks[0].stop_stamp, 1u);
         EXPECT_EQ(SuperStopRunAll, 1);
       }},
      {"scale from a draw", 22, {10000, 5000, 0, 0, 0, 2}, 0, 1, nullptr,
       [](BattleObject& o) {
         // 10000 stands for a scale of 1.0, and the draw can only add to it. One draw serves both
         // axes, which is why they are equal.
         EXPECT_GE(o.scale_x, 1.0f);
         EXPECT_EQ(o.scale_x, o.scale_y);
       }},
      {"random facing", 5, {6}, 0, 1, nullptr, [](BattleObject& o) { EXPECT_EQ(o.facing, o.draw_facing); }},
      {"turning to the target behind", 5, {1}, 0, 0,
       [](BattleObject& o) {
         // Faces right with the target 20000 units to the left, so the rule has to turn both
         // facing words.
         o.facing = 0;
         o.draw_facing = 0;
         o.x = 10000;
         BattleCharas[1].object.x = -10000;
       },
       [](BattleObject& o) {
         EXPECT_EQ(o.facing, 1);
         EXPECT_EQ(o.draw_facing, 1);
       }},
      {"spawn counter 2 of 23", 100, {23}, 0, 0, nullptr,
       [](BattleObject& o) { EXPECT_EQ(o.spawn_counters[2], 3); }},
      {"global counter 2 of 205", 100, {205}, 0, 0, nullptr,
       [](BattleObject&) { EXPECT_EQ(ConditionVariables[2], 5u); }},
      {"global counter 10 is none", 100, {1005}, 0, 0, nullptr,
       [](BattleObject&) {
         // One word packs counter and amount. Below 100 the tens pick a spawn counter, so 23 is
         // counter 2 and amount 3. From 100 the hundreds pick a global one: 205 is counter 2 and
         // amount 5, and 1005 would be counter 10, which does not exist.
         for (uint32_t w : ConditionVariables) EXPECT_EQ(w, 0u);
       }},
      {"global counter 10 is none when subtracting too", 101, {1005}, 0, 0,
       [](BattleObject&) { ConditionVariables[0] = 7; },
       [](BattleObject&) { EXPECT_EQ(ConditionVariables[0], 7u); }},
      {"aimed at where the circle meets the ground ahead", 23, {100}, 0, 0,
       [](BattleObject& o) { o.y = -100 * 128; },
       [](BattleObject& o) { EXPECT_EQ(o.rotation, 833) << "30 degrees down"; }},
      {"a circle short of the ground leaves the rotation", 23, {49}, 0, 0,
       [](BattleObject& o) {
         // The circle reaches twice the word: 2 * 49 = 98 falls short of the ground 100 below. In
         // the row above, 200 against a height of 100 gives a sine of 0.5, which is 30 degrees or
         // 833 of 10000.
         o.y = -100 * 128;
         o.rotation = 12;
       },
       [](BattleObject& o) { EXPECT_EQ(o.rotation, 12); }},
      {"placed by the offsets, mirrored", 12, {10, -2, 0, 1}, 0, 0,
       [](BattleObject& o) {
         o.facing = 1;
         o.x = 0;
       },
       [](BattleObject& o) {
         // Offsets are scaled by 128 to position units. Facing left mirrors x and leaves y as
         // given.
         EXPECT_EQ(o.x, -10 * 128);
         EXPECT_EQ(o.y, -2 * 128);
       }},
      {"a velocity that reaches a screen point in 4 frames", 16, {330, 432, 4}, 1, 0,
       [](BattleObject& o) { o.x = 0; },
       [](BattleObject& o) {
         // Screen x 320 corresponds to position 0 here, so 330 is 10 * 128 units away, and 1280
         // over 4 frames is 320 a frame.
         EXPECT_EQ(o.vx, 10 * 128 / 4);
         EXPECT_EQ(o.vy, 0);
       }},
      {"subtracting stops at 0", 101, {27}, 0, 0, [](BattleObject& o) { o.spawn_counters[2] = 3; },
       [](BattleObject& o) { EXPECT_EQ(o.spawn_counters[2], 0); }},
      {"latch 255 is the last", 105, {255, 9, 0}, 0, 0, nullptr,
       [](BattleObject& o) { EXPECT_EQ(o.once_latches[255], 9); }},
      {"latch 256 is none", 105, {256, 9, 0}, 0, 0, nullptr, [](BattleObject&) {}},
      {"life back up to the recoverable life", 4, {300, 0, 0, 0}, 0, 0,
       [](BattleObject& o) {
         // 5000 + 300 would be 5300, so the recoverable 5200 is what stops the gain.
         o.life = 5000;
         o.recoverable_life = 5200;
       },
       [](BattleObject& o) { EXPECT_EQ(o.life, 5200); }},
      {"side flag toggled", 155, {1, 2}, 0, 0, nullptr,
       [](BattleObject&) { EXPECT_EQ(SideFlags, (std::array<uint32_t, 2>{0, 1})); }},
      {"velocities put aside and back", 111, {0, 1}, 0, 0,
       [](BattleObject& o) {
         o.vx = 300;
         o.ay = -7;
       },
       [](BattleObject& o) {
         // The speed is moved, not copied: the live word reads 0 while the saved one holds 300.
         EXPECT_EQ(o.vx, 0);
         EXPECT_EQ(o.saved_vx, 300);
         EXPECT_EQ(o.saved_ay, -7);
       }},
  };
  const BattleSnapshot placed = SaveBattleState();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row starts from the same placed state, so rows do not depend on their order or on what
    // an earlier one left behind.
    ASSERT_TRUE(RestoreBattleState(placed));
    BattleObject& o = Chara(0);
    if (r.before) r.before(o);
    VdxEffect e = SystemItem(r.sub_type, r.params, r.mode);
    // Read after `before` has run, so the difference counts the draws of the rule alone.
    uint32_t draws = g_RandomStreams.draw_count;
    SystemEffect(&e, &o);
    EXPECT_EQ(g_RandomStreams.draw_count - draws, r.draws);
    r.check(o);
  }
}

TEST_F(SystemEffectsTest, HomingQuantisesTheAngleIntoFrames) {
  fixture::VdxBuilder b;
  b.Pattern(0);
  // Frames 0 to 11 cover the highest frame the item can choose, 2 + 8 = 10.
  for (int16_t f = 0; f < 12; ++f) b.Frame(f, 9);
  UseCharaData(0, b);
  struct Case {
    const char* what;
    int32_t y, target_x;
    uint8_t facing;
    // Steps are numbered from 1 and 45 degrees apart. Straight below is two steps from ahead, so
    // 3. Down and ahead is about 31 degrees, which rounds to one step, so 2.
    uint32_t frame;
  } cases[] = {
      {"straight below is the third of eight steps", -20000, -16384, 0, 3},
      {"mirrored when facing left", -20000, -16384, 1, 3},
      {"down and ahead is the second", -20000, 16384, 0, 2},
      {"just above ahead rounds up past the last step to 1", 0, 16384, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BattleObject& o = Chara(0);
    o.x = -16384;
    o.y = c.y;
    o.facing = c.facing;
    // No snapshot is restored between these cases, so the last result has to be cleared by hand.
    o.frame = 0;
    o.last_contact = &Chara(1);
    Chara(1).x = c.target_x;
    Chara(1).y = 0;
    // The first word is the base frame, to which the step is added, and the third is the number of
    // steps.
    VdxEffect e = SystemItem(8, {2, 0, 8});
    SystemEffect(&e, &o);
    EXPECT_EQ(o.frame, 2 + c.frame);
  }
}

TEST_F(SystemEffectsTest, SubTypeEighteenRunByAnySlotChangesSlotZero) {
  for (int slot = 0; slot < 2; ++slot) {
    BattleCamera.follow = {1, 1, 1, 1};
    // The word is inverted: 1 switches the following off and 0 switches it back on. Slot 1 runs
    // the same pair and its own entry must stay 1.
    VdxEffect off = SystemItem(18, {1});
    SystemEffect(&off, &Chara(slot));
    EXPECT_EQ(BattleCamera.follow[0], 0);
    EXPECT_EQ(BattleCamera.follow[1], 1);
    VdxEffect on = SystemItem(18, {0});
    SystemEffect(&on, &Chara(slot));
    EXPECT_EQ(BattleCamera.follow[0], 1);
  }
}

TEST_F(SystemEffectsTest, TheTintFadesInAndMultipliesColours) {
  VdxEffect tint = SystemItem(50, {255, 0, 0, 10000});
  SystemEffect(&tint, &Chara(0));
  EXPECT_EQ(ApplyScreenTint(0xFF808080), 0xFF808080u) << "nothing before the fade starts";
  // The five steps beyond the fade check that the tint holds at its end value.
  for (int i = 0; i < kScreenTintFadeFrames + 5; ++i) StepScreenTint();
  // Each colour channel is multiplied by the tint's: red 0x80 * 255 / 255 stays 0x80, green and
  // blue become 0, and alpha is left out.
  EXPECT_EQ(ApplyScreenTint(0xFF808080), 0xFF800000u);
  // An all-zero colour ends the tint at once, with no fade to step through, instead of multiplying
  // the picture to black.
  VdxEffect off = SystemItem(50, {0, 0, 0, 10000});
  SystemEffect(&off, &Chara(0));
  EXPECT_EQ(ApplyScreenTint(0x80123456), 0x80123456u);
}

}  // namespace
