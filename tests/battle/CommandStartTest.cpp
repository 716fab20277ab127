// When a command may start: usability by mode, control state and limits; the order of the
// cancel checks from a move; and the search that starts the first matching command.
#include "battle/BattleCommands.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/FrameConditions.h"
#include "battle/FrameControl.h"
#include "fixtures/BattleTextWriters.h"
#include "scenes/GameMode.h"

namespace {

// Writes a character's state by hand and asks the command rules about it. The questions widen from
// test to test: the cancel rules on an entry built in place, the usability of commands loaded from
// text, then the search that starts a command from the input history. Character, team and mode
// state is global, so a test sets the fields its answer depends on before the call. Sets parsed by
// Load belong to the fixture and are only lent to the character.
class CommandStartTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    PlaceCharacters(4);
    UseHandFrames(4, 1);
  }
  void TearDown() override {
    // The pointers are lent from set_, so they are dropped before the base teardown and do not
    // outlast the set in the global characters.
    for (BattleChara& c : BattleCharas) c.commands = nullptr;
    BattleFixture::TearDown();
  }
  // The fixture keeps ownership and the character gets a raw pointer. A second Load destroys the
  // earlier set, so entries taken from it must not be kept.
  void Load(const fixture::CommandFileSpec& spec) {
    set_ = ParseCommandText(fixture::WriteCommandFile(spec).c_str());
    BattleCharas[0].commands = set_.get();
  }

  std::unique_ptr<CommandSet> set_;
};

// A case starts from a move with no way out: not neutral, no cancel kind, level 0. That base is
// refused, and the case names only what it changes. The result is 0 for refused, 1 for a cancel,
// and 2 for a start from neutral or by flag 0x4000 in the special window.
TEST_F(CommandStartTest, CancelChecksFromAMove) {
  struct Case {
    const char* name;
    // The character.
    uint8_t neutral = 0, stance = 0, cancel_normal = 0, cancel_special = 0;
    // 0x4 shuts out level 0 even with cancel_normal at 2 but lets level 1 through; 0x1 opens the
    // special cancel.
    uint32_t control_flags = 0;
    uint8_t window = 0;
    // The window is open at 11 and closed at 12. Once it is closed the ordinary cancel kinds
    // decide, so cancel_normal 2 still allows the command.
    int16_t window_counter = 0;
    // Written to shield_state: 2 takes away the level 0 cancel, while 1 lets a command with 0x4000
    // start.
    uint8_t marker = 0;
    // Cancel kind 1 is met by contact 0x1. Kind 3 asks for bit 2, which is mask 0x4, so 0x2 is not
    // enough.
    uint16_t contact = 0, guard_bits = 0;
    uint32_t pattern = 200;
    // Compared with air_limit: 2 moves against a limit of 2 are refused, even when standing. In
    // the air, 1 against 2 also needs height: y grows downward, so -9000 is high enough and -8000
    // is not.
    int8_t air_moves = 0;
    int32_t y = 0;
    int16_t airborne_counter = 0;
    // The command.
    uint8_t level = 0;
    // 0x1 permits a start while standing, 0x2 while airborne and 0x4 while crouching.
    uint32_t flags = 0x7;
    uint8_t air_limit = 0;
    uint32_t cost = 0;
    int expected = 0;
    // Tells which route allowed the command: 0x1 the window, 0x2 the special cancel, 0x4 out of a
    // guard, 0x8 the guard-cancel mark. Neutral starts and ordinary cancels leave it 0.
    uint32_t out = 0;
  } cases[] = {
      {.name = "neutral standing", .neutral = 1, .flags = 0x1, .expected = 2},
      {.name = "crouching needs 0x4", .neutral = 1, .stance = 2, .flags = 0x1, .expected = 0},
      {.name = "crouching", .neutral = 1, .stance = 2, .flags = 0x4, .expected = 2},
      {.name = "airborne needs 0x2", .neutral = 1, .stance = 1, .flags = 0x5, .expected = 0},
      {.name = "level 0 from a 0x4 state", .cancel_normal = 2, .control_flags = 0x4, .expected = 0},
      {.name = "level 1 from a 0x4 state", .cancel_special = 2, .control_flags = 0x4, .level = 1, .expected = 1},
      {.name = "no cancel kind", .expected = 0},
      {.name = "normals cancel on contact", .cancel_normal = 1, .contact = 1, .expected = 1},
      {.name = "normals kind 1 without contact", .cancel_normal = 1, .expected = 0},
      {.name = "kind 3 needs contact bit 2", .cancel_normal = 3, .contact = 0x2, .expected = 0},
      {.name = "kind 3 with contact bit 2", .cancel_normal = 3, .contact = 0x4, .expected = 1},
      {.name = "window open", .window = 1, .window_counter = 11, .flags = 0x47, .expected = 1, .out = 0x1},
      {.name = "window without 0x40", .window = 1, .window_counter = 11, .expected = 0},
      {.name = "window with 0x8", .window = 1, .window_counter = 11, .flags = 0x4F, .expected = 0},
      {.name = "window closed at 12", .cancel_normal = 2, .window = 1, .window_counter = 12, .expected = 1},
      {.name = "window-only command outside the window", .cancel_normal = 2, .flags = 0x1007, .expected = 0},
      {.name = "0x8 refuses an ordinary cancel", .cancel_normal = 2, .flags = 0xF, .expected = 0},
      {.name = "special cancel by state flag", .control_flags = 0x1, .level = 1, .flags = 0x2007,
       .expected = 1, .out = 0x2},
      {.name = "special cancel needs class 2", .cancel_special = 2, .level = 1, .flags = 0x2007, .expected = 0},
      {.name = "cancel marker 2 refuses level 0", .cancel_normal = 2, .marker = 2, .expected = 0},
      {.name = "0x4000 in the special window", .marker = 1, .flags = 0x4007, .expected = 2},
      {.name = "out of a guard", .pattern = 17, .expected = 1, .out = 0x4},
      {.name = "guard-cancel mark", .cancel_normal = 2, .guard_bits = 0x4, .expected = 1, .out = 0x8},
      {.name = "air limit reached", .neutral = 1, .air_moves = 2, .air_limit = 2, .expected = 0},
      {.name = "air limit high enough", .neutral = 1, .stance = 1, .air_moves = 1, .y = -9000,
       .air_limit = 2, .expected = 2},
      {.name = "air limit too low", .neutral = 1, .stance = 1, .air_moves = 1, .y = -8000, .air_limit = 2,
       .expected = 0},
      {.name = "air limit while the airborne counter is negative", .neutral = 1, .stance = 1, .air_moves = 1,
       .y = -9000, .airborne_counter = -1, .air_limit = 2, .expected = 0},
      {.name = "a cost the gauge cannot pay", .neutral = 1, .cost = 100, .expected = 0},
  };
  for (const Case& c : cases) {
    BattleObject& o = Chara(0);
    VdxState& s = HandState(0);
    s.neutral = c.neutral;
    s.stance = c.stance;
    s.cancel_normal = c.cancel_normal;
    s.cancel_special = c.cancel_special;
    s.control_flags = c.control_flags;
    o.cancel_window = c.window;
    o.cancel_counter = c.window_counter;
    o.shield_state = c.marker;
    o.contact_word = c.contact;
    o.guard_bits = c.guard_bits;
    o.pattern = c.pattern;
    o.air_move_counter = c.air_moves;
    o.y = c.y;
    o.airborne_counter = c.airborne_counter;
    CommandEntry e;
    e.level = c.level;
    e.flags = c.flags;
    e.air_limit = c.air_limit;
    e.gauge_cost = c.cost;
    // Starts at a value that no case expects, so a call that left it unwritten would fail. A
    // refusal has to write 0 as well.
    uint32_t out = 0xFF;
    EXPECT_EQ(CheckCommandAllowed(&e, &o, 0, &out), c.expected) << c.name;
    EXPECT_EQ(out, c.expected ? c.out : 0u) << c.name;
  }
}

// The third argument lifts the cancel rules: the same command from the same non-neutral state is
// refused with 0 and allowed with 1.
TEST_F(CommandStartTest, SkippingTheCancelRules) {
  CommandEntry e;
  e.flags = 0x7;
  uint32_t out = 0;
  HandState(0).neutral = 0;
  EXPECT_EQ(CheckCommandAllowed(&e, &Chara(0), 0, &out), 0);
  EXPECT_EQ(CheckCommandAllowed(&e, &Chara(0), 1, &out), 1);
}

// Each command stands for one rule, and the cases vary the state around it. A use limit packs a
// variable and a bound into one number: 23 is character variable 2 with limit 3, so 2 passes and 3
// does not; 150 is global variable 1 with limit 50, so 49 passes and 50 does not.
TEST_F(CommandStartTest, UsabilityByModeControlStateAndLimits) {
  fixture::CommandFileSpec spec;
  spec.commands = {
      {.number = 0},
      {.number = 1, .first_flags = "0100111"},  // disabled
      {.number = 2, .second_flags = "100"},     // usable during the round call
      {.number = 3, .target = 1},
      {.number = 4, .target = 2},
      {.number = 5, .use_limit = 23},
      {.number = 6, .use_limit = 150},
      {.number = 7},
  };
  spec.sections = {{"ExComCheck", {{"Num", "1"}, {"000_CheckNum", "7"}}}};
  Load(spec);
  struct Case {
    const char* name;
    int command;
    // Goes into BattleClockHold. At 1 a command needs flag 0x400, which command 2 gets from its
    // hundreds digit; at 2 even that command is refused.
    uint8_t control_state = 0;
    // With team state 1, target 1 passes in versus mode and fails once 0x200 (tag) or 0x100
    // (assist) is set. Target 2 fails in versus mode and passes in assist mode.
    uint32_t mode = kGameModeVersus;
    uint32_t team_state = 0;
    // 0xFF is read as a signed -1, which lies below the limit of 3, so the command passes.
    uint8_t variable2 = 0;
    uint32_t global1 = 0;
    int expected = 1;
  } cases[] = {
      {.name = "plain", .command = 0},
      {.name = "missing", .command = 8, .expected = 0},
      {.name = "negative", .command = -1, .expected = 0},
      {.name = "disabled", .command = 1, .expected = 0},
      {.name = "control state 2", .command = 2, .control_state = 2, .expected = 0},
      {.name = "control state 1 without 0x400", .command = 0, .control_state = 1, .expected = 0},
      {.name = "control state 1 with 0x400", .command = 2, .control_state = 1},
      {.name = "partner command without a team state", .command = 3, .expected = 0},
      {.name = "partner command", .command = 3, .team_state = 1},
      {.name = "partner command in tag mode", .command = 3, .mode = 0x200 | 1, .team_state = 1, .expected = 0},
      {.name = "partner command in assist mode", .command = 3, .mode = 0x100 | 1, .team_state = 1, .expected = 0},
      {.name = "target 2 with team state 1", .command = 4, .team_state = 1, .expected = 0},
      {.name = "target 2 in assist mode", .command = 4, .mode = 0x100 | 1, .team_state = 1},
      {.name = "use limit under", .command = 5, .variable2 = 2},
      {.name = "use limit reached", .command = 5, .variable2 = 3, .expected = 0},
      {.name = "use limit negative variable", .command = 5, .variable2 = 0xFF},
      {.name = "global use limit under", .command = 6, .global1 = 49},
      {.name = "global use limit reached", .command = 6, .global1 = 50, .expected = 0},
      {.name = "guarded by a check", .command = 7, .expected = 0},
  };
  for (const Case& c : cases) {
    BattleClockHold = c.control_state;
    GameMode = c.mode;
    BattleTeams[0].state_word = c.team_state;
    Chara(0).spawn_counters[2] = c.variable2;
    ConditionVariables[1] = c.global1;
    EXPECT_EQ(IsCommandUsable(&BattleCharas[0], c.command), c.expected) << c.name;
  }
  // Has to come after the loop, since it takes the loaded set away. Without a set the search
  // reports -1, which cannot be mistaken for command 0.
  BattleCharas[0].commands = nullptr;
  EXPECT_EQ(IsCommandUsable(&BattleCharas[0], 0), 0);
  EXPECT_EQ(FindAndStartCommand(&BattleCharas[0]), -1);
}

// One state is asked about level 0 and about level 5, a level above 0. Level 0 follows
// cancel_normal. Level 5 goes by its class: 1 from cancel_special, 2 from control flag 0x1, and 3
// from a non-zero marker, which overrides a cancel_special of 2.
TEST_F(CommandStartTest, CancelRuleMapping) {
  struct Case {
    uint8_t cancel_normal, cancel_special;
    uint32_t control_flags;
    uint8_t marker;
    int level0, level1, cancel_class;
  } cases[] = {
      {2, 0, 0, 0, 1, 0, 0},
      {0, 2, 0, 0, 0, 1, 1},
      {0, 0, 1, 0, 0, 2, 2},
      {2, 2, 0, 2, 0, 0, 3},  // the marker forbids: 3 reads as 0 for the rule
      {2, 2, 0, 1, 1, 0, 3},
  };
  for (const Case& c : cases) {
    HandState(0).neutral = 0;
    HandState(0).cancel_normal = c.cancel_normal;
    HandState(0).cancel_special = c.cancel_special;
    HandState(0).control_flags = c.control_flags;
    Chara(0).shield_state = c.marker;
    EXPECT_EQ(CheckCancelRule(&Chara(0), 0), c.level0);
    EXPECT_EQ(CheckCancelRule(&Chara(0), 5), c.level1);
    EXPECT_EQ(GetCancelClass(&Chara(0), 5), c.cancel_class);
    EXPECT_EQ(IsSpecialCancelWindow(&Chara(0)), c.marker != 0 ? 1 : 0);
  }
}

TEST_F(CommandStartTest, TheFirstCommandWhoseRequestIsTakenStarts) {
  if (!fixture::PatternRequestsTaken()) GTEST_SKIP() << "pattern requests are not taken yet";
  fixture::CommandFileSpec spec;
  // Both commands match the same press and the lower number comes first, so 7 can start only
  // because the request of 3 is refused.
  spec.commands = {{.number = 3, .notation = "A", .pattern = 0}, {.number = 7, .notation = "A", .pattern = 201}};
  Load(spec);
  AppendInputHistoryFrame(&BattleCharas[0].input_history, 0, 0);
  AppendInputHistoryFrame(&BattleCharas[0].input_history, 0, 0x1);
  Chara(0).pattern = 0;
  // Command 3 asks for the pattern already playing and is refused; 7 starts.
  EXPECT_EQ(FindAndStartCommand(&BattleCharas[0]), 7);
  EXPECT_EQ(Chara(0).pattern_request, 201);
  // The priority falls as the number rises, to 4993 here, so a command with a lower number
  // outranks it.
  EXPECT_EQ(Chara(0).pattern_request_priority, 5000 - 7);
  EXPECT_EQ(BattleCharas[0].last_command, 7u);
}

// A frame with the given body boxes, in pixels (no half-size doubling).
struct BoxFrame {
  // The frame refers to arrays inside this object: body_boxes points at pointers, and those point
  // into boxes. The addresses are taken once the list has its final size; growing it later could
  // move the boxes, and a copied object would still refer to the original's arrays.
  explicit BoxFrame(std::vector<VdxBox> list) : boxes(std::move(list)) {
    for (VdxBox& b : boxes) pointers.push_back(&b);
    frame.anim.graphic_kind = 1;
    frame.body_box_count = static_cast<uint8_t>(pointers.size());
    frame.body_boxes = pointers.data();
  }
  std::vector<VdxBox> boxes;
  std::vector<VdxBox*> pointers;
  VdxFrame frame{};
};

// The character's box 0 spans 0..40 to its front and box 1 -10..10; its effect's box 9 is 10
// pixels wide from its position and reaches down to it.
TEST_F(CommandStartTest, ExComChecksOverlapAnEffectBoxWithTheCharacter) {
  BoxFrame chara_frame({{0, -80, 40, 0}, {-10, -40, 10, -20}});
  // P1 counts the effect's boxes from 9: a P1 of 1 is box 9, hence ten boxes, and a P1 of 2 asks
  // for box 10, which the frame does not have.
  std::vector<VdxBox> effect_boxes(10, VdxBox{0, 0, 0, 0});
  effect_boxes[9] = {0, -50, 10, 0};
  BoxFrame effect_frame(effect_boxes);
  constexpr int32_t kPx = 128;
  struct Case {
    const char* name;
    int32_t type;
    // For type 0, P0 picks box 0 or 1 of the character and P1 the effect's box. For type 1, P0 is
    // a length at 64 to a pixel: 640 gives 10 pixels and 63 gives none. Facing right, a P2 of 1
    // covers 0..10, 2 covers -10..10 and 3 covers 0..20, so an effect spanning 15..25 meets only
    // the last.
    std::array<int32_t, 3> p;
    // In pixels; the effect spans 10 from here. At 40 it only touches the end of box 0, and
    // touching is no overlap.
    int32_t effect_x;
    uint8_t facing = 0;
    int32_t effect_y = 0;
    uint8_t effect_kind = kObjectKindOwnedFirst;
    bool own_effect = true;
    int expected = 1;
  } cases[] = {
      {.name = "box 0", .type = 0, .p = {0, 1, 0}, .effect_x = 15},
      {.name = "box 0 edge to edge", .type = 0, .p = {0, 1, 0}, .effect_x = 40, .expected = 0},
      {.name = "box 0 behind", .type = 0, .p = {0, 1, 0}, .effect_x = -15, .expected = 0},
      {.name = "box 0 mirrored", .type = 0, .p = {0, 1, 0}, .effect_x = -15, .facing = 1},
      {.name = "box 0 under an effect above", .type = 0, .p = {0, 1, 0}, .effect_x = 15, .effect_y = -100, .expected = 0},
      {.name = "box 1 missed", .type = 0, .p = {1, 1, 0}, .effect_x = 15, .expected = 0},
      {.name = "box 1", .type = 0, .p = {1, 1, 0}, .effect_x = 5},
      {.name = "P1 below 1", .type = 0, .p = {0, 0, 0}, .effect_x = 15, .expected = 0},
      {.name = "P0 other than 0 and 1", .type = 0, .p = {2, 1, 0}, .effect_x = 15, .expected = 0},
      {.name = "effect box beyond the frame", .type = 0, .p = {0, 2, 0}, .effect_x = 15, .expected = 0},
      {.name = "another's effect", .type = 0, .p = {0, 1, 0}, .effect_x = 15, .own_effect = false, .expected = 0},
      {.name = "not an effect", .type = 0, .p = {0, 1, 0}, .effect_x = 15, .effect_kind = 2, .expected = 0},
      {.name = "line ahead", .type = 1, .p = {640, 1, 1}, .effect_x = 5},
      {.name = "line ahead, effect behind", .type = 1, .p = {640, 1, 1}, .effect_x = -15, .expected = 0},
      {.name = "line both ways", .type = 1, .p = {640, 1, 2}, .effect_x = -15},
      {.name = "line both ways, effect too far", .type = 1, .p = {640, 1, 2}, .effect_x = 15, .expected = 0},
      {.name = "line twice as far ahead", .type = 1, .p = {640, 1, 3}, .effect_x = 15},
      {.name = "line twice as far, beyond", .type = 1, .p = {640, 1, 3}, .effect_x = 25, .expected = 0},
      {.name = "line ahead facing left spans both ways", .type = 1, .p = {640, 1, 1}, .effect_x = -15, .facing = 1},
      {.name = "line both ways facing left runs behind", .type = 1, .p = {640, 1, 2}, .effect_x = 5, .facing = 1,
       .expected = 0},
      {.name = "line both ways facing left", .type = 1, .p = {640, 1, 2}, .effect_x = -15, .facing = 1},
      {.name = "line without length", .type = 1, .p = {63, 1, 2}, .effect_x = -5, .expected = 0},
      {.name = "other type", .type = 2, .p = {0, 1, 0}, .effect_x = 15, .expected = 0},
  };
  BattleObject& chara = Chara(0);
  BattleObject& effect = BattleEffects[0].object;
  for (const Case& c : cases) {
    chara.x = 0;
    chara.y = 0;
    chara.facing = c.facing;
    chara.frame_record = &chara_frame.frame;
    BattleEffects[0].in_use = 1;
    effect.kind = c.effect_kind;
    effect.parent = c.own_effect ? &chara : &Chara(1);
    effect.facing = 0;
    effect.x = c.effect_x * kPx;
    effect.y = c.effect_y * kPx;
    effect.frame_record = &effect_frame.frame;
    ExComCheckRecord record;
    record.check_num = 7;
    record.type = c.type;
    std::copy(c.p.begin(), c.p.end(), record.p.begin());
    EXPECT_EQ(TestExComCheck(&chara, record), c.expected) << c.name;
  }

  // A command runs only while all of its checks pass; checks of other commands do not count.
  fixture::CommandFileSpec spec;
  spec.commands = {{.number = 7}, {.number = 8}};
  // Records 0 and 1 both guard command 7, one by box and one by line. Record 2 has a type that
  // does not pass and guards command 8 alone.
  spec.sections = {{"ExComCheck",
                    {{"Num", "3"},
                     {"000_CheckNum", "7"}, {"000_Type", "0"}, {"000_P0", "0"}, {"000_P1", "1"},
                     {"001_CheckNum", "7"}, {"001_Type", "1"}, {"001_P0", "640"}, {"001_P1", "1"}, {"001_P2", "1"},
                     {"002_CheckNum", "8"}, {"002_Type", "2"}}}};
  Load(spec);
  chara.facing = 0;
  effect.kind = kObjectKindOwnedFirst;
  effect.parent = &chara;
  effect.y = 0;
  // The effect now spans 5..15 and meets both box 0 (0..40) and the line (0..10). Moved to 15 it
  // keeps the box but loses the line, and one failed record is enough to refuse.
  effect.x = 5 * kPx;
  EXPECT_EQ(CheckExComChecks(&BattleCharas[0], 7), 1);
  EXPECT_EQ(IsCommandUsable(&BattleCharas[0], 7), 1);
  effect.x = 15 * kPx;  // inside box 0, off the line
  EXPECT_EQ(CheckExComChecks(&BattleCharas[0], 7), 0);
  // No record names command 6, so nothing holds it back here, although the set has no entry of
  // that number.
  EXPECT_EQ(CheckExComChecks(&BattleCharas[0], 6), 1);
  EXPECT_EQ(CheckExComChecks(&BattleCharas[0], 8), 0);
  BattleEffects[0].in_use = 0;
  EXPECT_EQ(CheckExComChecks(&BattleCharas[0], 7), 0) << "no effect, nothing overlaps";
  // Both frames are locals of this test, while the objects are global and would keep pointing at
  // them after it returns.
  chara.frame_record = nullptr;
  effect.frame_record = nullptr;
}

// Needs no battle state, so it runs without the fixture. A null set and a text without the key
// both give 0; otherwise the Status value comes back as a byte, 65 as 0x41.
TEST(CommandFlagByte, IsTheStatusFlagsOfTheSet) {
  EXPECT_EQ(CommandFlagByte(nullptr), 0);
  struct Case {
    const char* text;
    uint8_t expected;
  };
  const Case cases[] = {{nullptr, 0}, {"64", 0x40}, {"65", 0x41}, {"1", 0x01}, {"255", 0xFF}};
  for (const Case& c : cases) {
    fixture::CommandFileSpec spec;
    if (c.text) spec.sections = {{"Status", {{"Flags", c.text}}}};
    const auto set = ParseCommandText(fixture::WriteCommandFile(spec).c_str());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(CommandFlagByte(set.get()), c.expected) << (c.text ? c.text : "no Flags key");
  }
}

}  // namespace
