// The move selection: normal attacks by direction and button, the chain rule, walking and
// jumps, the air jump's release rule, the system commands and the throw escape.
#include "battle/BattleCommands.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/CharaDataSet.h"
#include "battle/FrameControl.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/VdxBuilder.h"

namespace {

// One frame of input for Play. Directions follow the number pad with 0 as neutral: 6 is forward, 4
// back, 2 down, 8 up. The buttons are those held in that frame, so a press shows up as a change
// from the frame before.
struct Held {
  uint8_t direction;
  uint32_t held;  // bit 0 A .. bit 3 D
};

// Drives character 0 by hand: a test sets state, pattern and input, makes one call into the move
// selection and reads the pattern request it left. Nothing plays the requested pattern, so the
// current pattern changes only through SetPattern, and whatever a call writes stays for the next
// one unless the test resets it.
class MoveSelectTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    if (!fixture::PatternRequestsTaken()) GTEST_SKIP() << "pattern requests are not taken yet";
    PlaceCharacters(2);
    fixture::VdxBuilder b;
    // Patterns 1 to 3 carry attack strengths 1 to 3 for A, B and C, which the chain rule compares;
    // 200 has none, so it counts as no normal attack. Tests also expect numbers absent here, such
    // as 6 or 36, because they check the request and not the pattern's data.
    b.Pattern(0, "stand").Frame(1, 4);
    b.Pattern(1, "A").NormalAttack(1).Frame(2, 4);
    b.Pattern(2, "B").NormalAttack(2).Frame(3, 4);
    b.Pattern(3, "C").NormalAttack(3).Frame(4, 4);
    b.Pattern(200, "special").Frame(5, 4);
    data_ = b.Build();
    ASSERT_NE(data_, nullptr);
    CharaDataSets[0].vdx = data_;
    saved_types_ = BattleTypeParams;
    UseHandFrames(2, 0);
    SetState(1, kStanceStanding);
    fixture::CommandFileSpec spec;
    // These numbers come back in the tests: 300 is the ground throw's pattern, 310 the dash
    // cancel's, and 2 the limit on air jumps. No air throw is given.
    spec.sections = {{"ThrowParam", {{"Ground", "300,10"}}},
                     {"Status", {{"AirJumpNum", "2"}, {"CancelDash_Ground", "310"}}}};
    commands_ = ParseCommandText(fixture::WriteCommandFile(spec).c_str());
    BattleCharas[0].commands = commands_.get();
  }
  void TearDown() override {
    // The character holds a plain pointer to the set that commands_ owns, so it is cleared before
    // the fixture object and the set are destroyed.
    BattleCharas[0].commands = nullptr;
    BattleTypeParams = saved_types_;
    BattleFixture::TearDown();
    // TearDown also runs when SetUp left early, so data_ may still be null. The release comes last
    // because SetPattern leaves a pointer into this data in the character.
    if (data_) ReleaseVdxData(data_);
  }
  // Writes three fields and leaves the rest of the state alone, control_flags included. With
  // neutral at 0 the character is in the middle of something, and a new move has to come through a
  // cancel.
  void SetState(uint8_t neutral, uint8_t stance, uint8_t cancel_normal = 0) {
    HandState(0).neutral = neutral;
    HandState(0).stance = stance;
    HandState(0).cancel_normal = cancel_normal;
  }
  // The number and the record are set as a pair, since the selection can look at either: the
  // number tells walking from standing, the record holds the attack strength.
  void SetPattern(uint32_t pattern) {
    Chara(0).pattern = pattern;
    Chara(0).pattern_record = GetVdxPattern(data_, pattern);
  }
  // Without this a case could read the request of the case before it. Priority -1 lies below every
  // priority the tests expect, the lowest being 2.
  void ClearRequest() {
    Chara(0).pattern_request = kNoRequest;
    Chara(0).pattern_request_priority = -1;
  }
  void Play(const std::vector<Held>& frames) {
    for (const Held& f : frames) AppendInputHistoryFrame(&BattleCharas[0].input_history, f.direction, f.held);
  }
  // Returns a copy of the run at the channel's head. Tests use its length to see whether a command
  // has used the input up.
  InputRun Newest(int channel) {
    const InputChannel& c = BattleCharas[0].input_history.channels[static_cast<size_t>(channel)];
    return c.runs[c.head];
  }

  CVdxData* data_ = nullptr;
  std::unique_ptr<CommandSet> commands_;
  std::array<BattleTypeParam, kBattleTypeCount> saved_types_{};
};

// Patterns run 1 to 3 standing, 4 to 6 crouching and 7 to 9 in the air, by strength. Priorities
// are 2, 6 and 10, with 2 more for a crouching attack: direction 3 with C gives pattern 3 + 3 = 6
// and priority 10 + 2 = 12. On the ground the direction picks the set, whatever the stance; in the
// air it makes no difference.
TEST_F(MoveSelectTest, NormalAttacksByStanceDirectionAndButton) {
  struct Case {
    uint8_t stance;
    uint8_t direction;
    uint32_t buttons;
    uint16_t pattern;
    int16_t priority;
  } cases[] = {
      {kStanceStanding, 0, kButtonA, 1, 2},
      {kStanceStanding, 0, kButtonB, 2, 6},
      {kStanceStanding, 6, kButtonC, 3, 10},
      {kStanceStanding, 0, kButtonA | kButtonC, 3, 10},  // C beats A
      {kStanceStanding, 0, kButtonA | kButtonB, 2, 6},
      {kStanceStanding, 3, kButtonC, 6, 12},  // down-forward C
      {kStanceStanding, 1, kButtonA, 4, 4},
      {kStanceCrouching, 2, kButtonB, 5, 8},
      {kStanceCrouching, 0, kButtonC, 3, 10},  // the direction picks the crouching set
      {kStanceAirborne, 0, kButtonA, 7, 2},
      {kStanceAirborne, 2, kButtonB, 8, 6},
      {kStanceAirborne, 9, kButtonC, 9, 10},
      {kStanceStanding, 0, 0x1000, kNoRequest, -1},  // held only: no press
  };
  for (const Case& c : cases) {
    SetState(1, c.stance);
    SetPattern(0);
    ClearRequest();
    // Zero means no release of the stick has been seen since takeoff, so the airborne case with
    // direction 9 cannot turn into an air jump.
    Chara(0).air_jumps = 0;
    MoveSelect(&Chara(0), c.buttons, c.direction);
    EXPECT_EQ(Chara(0).pattern_request, c.pattern) << int{c.stance} << " " << int{c.direction} << " " << c.buttons;
    EXPECT_EQ(Chara(0).pattern_request_priority, c.priority) << int{c.stance} << " " << int{c.direction};
  }
  // The same press gave pattern 1 in the first case; while the clock is held it must request
  // nothing.
  BattleClockHold = 1;
  ClearRequest();
  SetState(1, kStanceStanding);
  MoveSelect(&Chara(0), kButtonA, 0);
  EXPECT_EQ(Chara(0).pattern_request, kNoRequest);
}

// Out of a normal attack that made contact, the next one has to be stronger: A (1) into B (2)
// passes, C (3) into B does not unless ReverseBeat is set, and equal strength is refused.
TEST_F(MoveSelectTest, ChainRule) {
  struct Case {
    uint32_t current;
    uint32_t buttons;
    int32_t reverse_beat;
    uint16_t expected;
  } cases[] = {
      {1, kButtonB, 0, 2},            // stronger after a hit
      {3, kButtonB, 0, kNoRequest},   // weaker
      {3, kButtonB, 1, 2},            // weaker, but the type beats in reverse
      {1, kButtonA, 0, kNoRequest},   // equal strength
      {200, kButtonA, 0, 1},          // out of a move that is no normal attack
  };
  for (const Case& c : cases) {
    // Neutral is 0 and cancel_normal 1, so the attack can only come out as a cancel and the
    // strengths decide.
    SetState(0, kStanceStanding, 1);
    Chara(0).contact_word = 1;
    Chara(0).type_index = 1;
    BattleTypeParams[1].ReverseBeat = c.reverse_beat;
    SetPattern(c.current);
    ClearRequest();
    MoveSelect(&Chara(0), c.buttons, 0);
    EXPECT_EQ(Chara(0).pattern_request, c.expected) << c.current << " " << c.buttons << " " << c.reverse_beat;
  }
  // Without contact a kind-1 move cannot be cancelled.
  Chara(0).contact_word = 0;
  // A into B is the pair that passed in the first case, so the missing contact is what refuses it
  // here.
  SetPattern(1);
  ClearRequest();
  MoveSelect(&Chara(0), kButtonB, 0);
  EXPECT_EQ(Chara(0).pattern_request, kNoRequest);
}

// Directions 7, 8 and 9 request jumps 37, 36 and 35, and both downward directions tested request
// 12. Letting go of the stick requests 0 out of walking patterns 10 and 11, but nothing while
// already standing in 0.
TEST_F(MoveSelectTest, WalkingCrouchingAndJumping) {
  struct Case {
    uint32_t pattern;
    uint8_t direction;
    uint16_t expected;
  } cases[] = {{0, 6, 10}, {0, 4, 11}, {0, 2, 12}, {0, 3, 12}, {0, 7, 37}, {0, 8, 36}, {0, 9, 35},
               {10, 0, 0}, {11, 0, 0}, {0, 0, kNoRequest}};
  for (const Case& c : cases) {
    SetState(1, kStanceStanding);
    SetPattern(c.pattern);
    ClearRequest();
    // Cleared for each case, so a 1 afterwards was set by this very call, which happens for the
    // jumps alone.
    Chara(0).jump_turn_timer = 0;
    MoveSelect(&Chara(0), 0, c.direction);
    EXPECT_EQ(Chara(0).pattern_request, c.expected) << int{c.direction};
    EXPECT_EQ(Chara(0).jump_turn_timer, c.direction >= 7 ? 1 : 0);
  }
}

TEST_F(MoveSelectTest, AirJumpNeedsAReleaseAndStaysUnderTheLimit) {
  SetState(1, kStanceAirborne);
  // Pattern and air_jumps are set once, before the loop, because the steps form one sequence and
  // the count has to carry over.
  SetPattern(36);
  Chara(0).air_jumps = 0;  // the ground jump cleared it while 8 was held
  struct Step {
    uint8_t direction;
    uint16_t expected;
  } steps[] = {{8, kNoRequest}, {0, kNoRequest}, {8, 39}, {8, kNoRequest},
               {0, kNoRequest}, {9, 38}, {0, kNoRequest}, {7, kNoRequest}};
  int i = 0;
  // Holding 8 from the ground jump does nothing; after a release, 8 gives jump 39 and the count is
  // 1. Holding it further gives nothing, and after another release 9 gives 38 and the count is 2.
  // The final 7 also follows a release, but the limit of 2 from the command file refuses it.
  for (const Step& s : steps) {
    ClearRequest();
    MoveSelect(&Chara(0), 0, s.direction);
    EXPECT_EQ(Chara(0).pattern_request, s.expected) << "step " << i;
    ++i;
  }
  // The low seven bits are the count; the mask keeps the remaining bit out of the comparison.
  EXPECT_EQ(Chara(0).air_jumps & 0x7F, 2);
}

TEST_F(MoveSelectTest, JumpCancelOncePerPattern) {
  // Here cancel_normal is 2, and contact together with an upward direction lets a jump break off
  // the attack. Its priority of 30000 is far above the 12 of the strongest normal attack.
  SetState(0, kStanceStanding, 2);
  Chara(0).contact_word = 1;
  SetPattern(1);
  ClearRequest();
  MoveSelect(&Chara(0), 0, 8);
  EXPECT_EQ(Chara(0).pattern_request, 36);
  EXPECT_EQ(Chara(0).pattern_request_priority, 30000);
  // Used in this pattern: the next frame falls through to the attack cancel.
  ClearRequest();
  // Up is still held, but the jump has been spent in pattern 1, so C is taken instead, being
  // stronger than A.
  MoveSelect(&Chara(0), kButtonC, 8);
  EXPECT_EQ(Chara(0).pattern_request, 3);
  // A state that forbids attack cancels lets neither through without contact.
  HandState(0).control_flags = 0x4;
  Chara(0).contact_word = 0;
  // Pattern 2 is not the one that spent the jump, and C is stronger than B, so neither of those
  // rules explains the refusal.
  SetPattern(2);
  ClearRequest();
  MoveSelect(&Chara(0), kButtonC, 8);
  EXPECT_EQ(Chara(0).pattern_request, kNoRequest);
}

// Holding back in guard pattern 17 takes one off the timer per call: 3 becomes 2 with no request,
// 1 becomes 0 and requests standing. The other directions tested drop the remaining 5 at once and
// leave through a pattern of their own: 12 from 17 with direction 2, and 13 or 14 from 18 with
// direction 2 or 6.
TEST_F(MoveSelectTest, GuardReturnsWhenTheHoldRunsOut) {
  struct Case {
    uint32_t pattern;
    uint8_t stance;
    uint8_t direction;
    uint16_t hold;
    uint16_t expected;
    uint16_t hold_after;
  } cases[] = {
      {17, kStanceStanding, 4, 3, kNoRequest, 2},  // still held back: the hold counts down
      {17, kStanceStanding, 4, 1, 0, 0},           // run out: back to standing
      {17, kStanceStanding, 2, 5, 12, 0},          // another direction clears the hold
      {18, kStanceCrouching, 2, 5, 13, 0},
      {18, kStanceCrouching, 6, 5, 14, 0},
  };
  for (const Case& c : cases) {
    SetState(0, c.stance);
    SetPattern(c.pattern);
    ClearRequest();
    Chara(0).guard_hold_timer = c.hold;
    MoveSelect(&Chara(0), 0, c.direction);
    EXPECT_EQ(Chara(0).pattern_request, c.expected) << c.pattern << " " << int{c.direction};
    EXPECT_EQ(Chara(0).guard_hold_timer, c.hold_after) << c.pattern << " " << int{c.direction};
  }
}

// The limit is inclusive: 7 frames held still escapes, 8 does not.
TEST_F(MoveSelectTest, ThrowEscapeWithinSevenFrames) {
  for (uint16_t held_for : {1, 7, 8}) {
    // History and grab are rebuilt for each length, because a successful escape undoes the link
    // between the two and an old press must not count again.
    BattleCharas[0].input_history = InputHistory{};
    // The empty first frame makes A and D together a fresh press in the second.
    Play({{0, 0}, {0, 0x1 | 0x8}});
    BattleObject& victim = Chara(0);
    BattleObject& thrower = Chara(1);
    victim.thrown = 1;
    victim.thrower = &thrower;
    thrower.held_object = &victim;
    thrower.held_flag = 1;
    thrower.escape_byte = 0;
    victim.grab_timer = 60;  // a hit's grab sets it; the escape counts the frames held
    victim.thrown_frames = held_for;
    ThrowEscape(&victim);
    const bool escaped = held_for <= 7;
    EXPECT_EQ(victim.thrown, escaped ? 0 : 1) << held_for;
    EXPECT_EQ(thrower.escape_byte, escaped ? 1 : 0) << held_for;
    EXPECT_EQ(thrower.held_object, escaped ? nullptr : &victim) << held_for;
  }
}

// A, B and C pressed together request pattern 260. Type 0 gets it even out of neutral, type 1 is
// tried in neutral, and type 9 needs both neutral and gauge mode 2 or 5.
TEST_F(MoveSelectTest, ActivationBySparkType) {
  struct Case {
    int32_t spark;
    uint8_t neutral;
    uint8_t gauge_mode;
    uint16_t expected;
  } cases[] = {
      {0, 1, 0, 260}, {0, 0, 0, 260}, {1, 1, 0, 260}, {9, 1, 2, 260}, {9, 1, 5, 260},
      {9, 1, 0, kNoRequest},  // the gauge may not enter the mode
      {9, 0, 2, kNoRequest},
      {2, 1, 0, kNoRequest},  // heat starts through the gauges, no pattern
  };
  for (const Case& c : cases) {
    BattleCharas[0].input_history = InputHistory{};
    Play({{0, 0}, {0, 0x7}});
    SetState(c.neutral, kStanceStanding);
    SetPattern(0);
    ClearRequest();
    Chara(0).type_index = 2;
    BattleTypeParams[2].SparkType = c.spark;
    Chara(0).gauge_mode = c.gauge_mode;
    // The return value is 0 even when a pattern was requested, so the request itself has to be
    // checked.
    EXPECT_EQ(SystemCommands(&Chara(0)), 0);
    EXPECT_EQ(Chara(0).pattern_request, c.expected) << c.spark << " " << int{c.neutral};
  }
  // The pattern of the other types uses the input up.
  EXPECT_EQ(Chara(0).pattern_request, kNoRequest);
  BattleCharas[0].input_history = InputHistory{};
  Play({{0, 0}, {0, 0x7}});
  BattleTypeParams[2].SparkType = 0;
  SystemCommands(&Chara(0));
  // A length of kInputRunConsumed or more marks the run as used, which keeps one press from
  // starting the command twice.
  EXPECT_GE(Newest(1).length, kInputRunConsumed);
}

TEST_F(MoveSelectTest, ThrowAndDashCancelCommands) {
  // Forward with A and D is the throw. Besides the request it sets five frames of throw
  // invulnerability and records 300 as pending in the cancel history.
  Play({{0, 0}, {6, 0x1 | 0x8}});
  SetPattern(0);
  ClearRequest();
  SystemCommands(&Chara(0));
  EXPECT_EQ(Chara(0).pattern_request, 300);
  EXPECT_EQ(Chara(0).pattern_request_priority, 30000);
  EXPECT_EQ(Chara(0).throw_invulnerable, 5);
  EXPECT_EQ(BattleCharas[0].cancel_history.pending, 300);
  EXPECT_GE(Newest(0).length, kInputRunConsumed);

  BattleCharas[0].input_history = InputHistory{};
  // The same direction with B in place of D is the dash cancel, so the button pair alone separates
  // 310 from 300.
  Play({{0, 0}, {6, 0x1 | 0x2}});
  ClearRequest();
  SystemCommands(&Chara(0));
  EXPECT_EQ(Chara(0).pattern_request, 310);

  // No throw pattern in the air.
  BattleCharas[0].input_history = InputHistory{};
  Play({{0, 0}, {4, 0x1 | 0x8}});
  SetState(1, kStanceAirborne);
  ClearRequest();
  SystemCommands(&Chara(0));
  EXPECT_EQ(Chara(0).pattern_request, kNoRequest);
}

TEST_F(MoveSelectTest, AirRecoveryFromTheList) {
  Play({{0, 0}, {0, 0x1 | 0x2}});
  SetState(0, kStanceAirborne);
  BattleObject& o = Chara(0);
  // The recovery is granted with 2 frames in the reaction and refused with 5; the exact limit
  // between them is not pinned down here.
  o.hit_stun = -1;
  o.air_recovery_flag = 1;
  o.reaction_level = 1;
  o.frames_in_reaction = 2;
  EXPECT_EQ(Recovery(&o, 0, 0), 1);
  EXPECT_EQ(o.recovery_done, 1);
  EXPECT_GE(Newest(1).length, kInputRunConsumed);
  // Too late in the reaction.
  BattleCharas[0].input_history = InputHistory{};
  // The press is played afresh, so the refusal comes from the late frame and not from input
  // already used up.
  Play({{0, 0}, {0, 0x1 | 0x2}});
  o.recovery_done = 0;
  o.frames_in_reaction = 5;
  EXPECT_EQ(Recovery(&o, 0, 0), 0);
  EXPECT_EQ(o.recovery_done, 0);
}

}  // namespace

namespace {

// Puts a thrower at 0 and a target 20 units ahead, where one unit is 256 position steps. The boxes
// belong to the fixture, and the target's frame is pointed at them.
class ThrowTargetTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    PlaceCharacters(2);
    UseHandFrames(2, 1);
    Chara(0).x = 0;
    Chara(1).x = 20 * 256;
    boxes_[0] = &push_box_;
    boxes_[1] = &hurt_box_;
  }
  // The frame keeps its push box (entry 0), which is no hurt box.
  void GiveHurtBox(bool on) {
    VdxFrame* frame = const_cast<VdxFrame*>(Chara(1).frame_record);
    frame->body_boxes = boxes_;
    // The array keeps both entries; a count of 1 merely hides the hurt box behind the push box.
    frame->body_box_count = on ? 2 : 1;
  }
  VdxBox push_box_{-16, -80, 16, 0};
  VdxBox hurt_box_{-20, -90, 20, 0};
  VdxBox* boxes_[2] = {};
};

TEST_F(ThrowTargetTest, GroundAndAirCandidates) {
  // The defaults describe a target that a ground throw finds, so a row lists just what differs.
  // Mode 1 looks for ground targets, mode 0 for airborne ones.
  struct Case {
    const char* name;
    int32_t mode = 1;
    int32_t x = 20 * 256, y = 0;
    uint8_t stance = kStanceStanding;
    int32_t hit_stun = 0;
    uint8_t throw_class = 0;
    uint8_t standby = 0;
    bool hurt_box = true;
    uint8_t thrower_class = 0;
    bool found = true;
  } cases[] = {
      {.name = "ahead in range"},
      {.name = "behind", .x = -256, .found = false},
      {.name = "out of range", .x = 21 * 256, .found = false},
      {.name = "class 3 reaches 8 further", .x = 28 * 256, .thrower_class = 3},
      {.name = "airborne", .stance = kStanceAirborne, .found = false},
      {.name = "in hit stun", .hit_stun = 3, .found = false},
      {.name = "cannot be thrown", .throw_class = 4, .found = false},
      {.name = "standing by", .standby = 1, .found = false},
      {.name = "only a push box", .hurt_box = false, .found = false},
      {.name = "air in the window", .mode = 0, .y = -60 * 256, .stance = kStanceAirborne, .hurt_box = false},
      {.name = "air on the ground", .mode = 0, .y = -60 * 256, .found = false},
      {.name = "air below the window", .mode = 0, .y = -40 * 256, .stance = kStanceAirborne, .found = false},
      {.name = "air in stun and low", .mode = 0, .y = -60 * 256, .stance = kStanceAirborne, .hit_stun = 3,
       .found = false},
      {.name = "air in stun but high", .mode = 0, .y = -100 * 256, .stance = kStanceAirborne, .hit_stun = 3},
  };
  // A reach of 20 still includes a target at exactly 20 units, while 21 is out; thrower class 3
  // extends it to 28. The air window starts at -150 and is 100 high, so it ends at -50: a target
  // at -60 is inside and one at -40 below it. In hit stun -60 is too low as well, but -100 is
  // accepted.
  for (const Case& c : cases) {
    BattleObject& target = Chara(1);
    target.x = c.x;
    target.y = c.y;
    target.hit_stun = c.hit_stun;
    target.standby = c.standby;
    // Index 1 is the target and index 0 the thrower: throw_class 4 on the target rules it out,
    // while 3 on the thrower lengthens the reach.
    HandState(1).stance = c.stance;
    HandState(1).throw_class = c.throw_class;
    HandState(0).throw_class = c.thrower_class;
    GiveHurtBox(c.hurt_box);
    // The air window: from 50 to 150 units of 256 above the thrower.
    BattleObject* found = FindThrowTarget(&Chara(0), c.mode, 20, -150, 100);
    EXPECT_EQ(found, c.found ? &target : nullptr) << c.name;
  }
  Chara(0).held_object = &Chara(1);
  EXPECT_EQ(FindThrowTarget(&Chara(0), 1, 20, 0, 0), nullptr);
}

}  // namespace
