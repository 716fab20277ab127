// The frame condition interpreter on builder-made characters and hand-made effect objects:
// the passes, the blocking by a pending request, the branch, contact, input, variable,
// homing, edge and kill items, and random items that must never write outside the objects.
#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "battle/BattleCamera.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleSound.h"
#include "battle/CommandFile.h"
#include "battle/PlayerInput.h"
#include "battle/FrameConditions.h"
#include "battle/RoundFlow.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/VdxBuilder.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"

namespace {

// Builds small characters and effects whose frames carry chosen condition items, runs the
// interpreter on them and checks the object fields, globals and random draws it changes. Most
// tests go through a fixture that turns item lists into character data, starts the character on
// frame 0, sets the state an item reads and then runs one pass. That order matters, because
// loading the data also resets the frame and the pattern request. Effects instead get a frame made
// by hand on the stack, so their pointers are cleared before it goes away. Some state lives in
// globals, which the tests set before use and often put back.
struct Item {
  uint32_t type;
  std::vector<int32_t> params;
};

// The condition starts zeroed, so parameters not listed read as 0. A list longer than
// kVdxConditionParams is cut off rather than written past the array.
VdxCondition MakeItem(uint32_t type, std::vector<int32_t> params) {
  VdxCondition c{};
  c.type = type;
  for (size_t i = 0; i < params.size() && i < kVdxConditionParams; ++i) c.params[i] = params[i];
  return c;
}

class FrameConditionsTest : public fixture::BattleFixture {
 protected:
  // The base set-up has to come first, since PlaceCharacters works on the battle state it
  // prepares.
  void SetUp() override {
    BattleFixture::SetUp();
    PlaceCharacters(2);
  }
  BattleObject& O() { return Chara(0); }

  // Character 0 plays pattern 0: frame 0 carries `first`, frame 1 carries `second`, and
  // frames 2 to 9 carry nothing. Pattern 3 exists for requests.
  void Use(const std::vector<Item>& first, const std::vector<Item>& second = {}) {
    fixture::VdxBuilder b;
    b.Pattern(0, "items");
    for (int f = 0; f < 10; ++f) {
      // Ten frames are made even when only one has items, so that the jump targets used by the
      // tests, up to frame 6, exist.
      b.Frame(static_cast<int16_t>(f), 10);
      const std::vector<Item>* list = f == 0 ? &first : f == 1 ? &second : nullptr;
      if (!list) continue;
      // If adds the item to the frame made last, so the order of the list becomes the item index
      // within that frame.
      for (const Item& i : *list) b.If(i.type, i.params);
    }
    b.Pattern(3, "other").Frame(0, 10);
    // Tables of cases rely on this call to put the character back on frame 0 with no pattern
    // request. Whatever a test wants pending must therefore be set after Use, not before.
    UseCharaData(0, b);
  }
  void Run(int32_t pass = 0) { RunFrameConditions(&O(), pass); }
};

TEST_F(FrameConditionsTest, BranchesAndRequestsFollowThePendingRequestAndTheDraws) {
  // The target parameter carries two meanings: 10003 moves straight to frame 3 of the current
  // pattern, while plain 3 asks for pattern 3. Type 8 compares a random draw with p1, where 512
  // always holds and 0 never does.
  struct Case {
    const char* what;
    Item item;
    int16_t pending_priority;  // -1: nothing pending
    uint32_t frame;
    uint16_t request;
    uint32_t draws;
  } cases[] = {
      {"type 1 with 10003 jumps although a request is pending", {1, {6, 10003, 0}}, 50, 3, 7, 0},
      {"type 1 with 3 requests when nothing is pending", {1, {6, 3, 0}}, -1, 0, 3, 0},
      {"type 1 with 3 does nothing over a pending request", {1, {6, 3, 0}}, 50, 0, 7, 0},
      {"type 1 with a mismatch wanted fails on a match", {1, {6, 10003, 1}}, -1, 0, kNoRequest, 0},
      {"type 1 with code 10 takes 3 as well as 6", {1, {10, 10002, 0}}, -1, 2, kNoRequest, 0},
      {"type 8 with 512 always branches", {8, {4, 512, 0}}, -1, 4, kNoRequest, 1},
      {"type 8 with 0 never branches", {8, {4, 0, 0}}, -1, 0, kNoRequest, 1},
      {"type 8 requests with a second draw", {8, {3, 512, 1, 1}}, -1, 0, 3, 2},
      {"type 8 on stream 2 is not counted", {8, {4, 512, 0, 0, 0, 0, 0, 1}}, -1, 4, kNoRequest, 0},
      {"type 8 draws nothing while blocked", {8, {4, 512, 0}}, 50, 0, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use({c.item});
    O().raw_direction = 6;
    // With -1 the request stays as Use left it, which is why those rows expect kNoRequest when
    // nothing is asked for.
    if (c.pending_priority >= 0) {
      O().pattern_request = 7;
      O().pattern_request_priority = c.pending_priority;
    }
    // The counter keeps running from case to case, so only the difference is compared. A blocked
    // type 8 must leave it alone, or later counted draws would shift.
    const uint32_t before = g_RandomStreams.draw_count;
    Run();
    EXPECT_EQ(O().frame, c.frame);
    EXPECT_EQ(O().pattern_request, c.request);
    EXPECT_EQ(g_RandomStreams.draw_count - before, c.draws);
  }
}

TEST_F(FrameConditionsTest, AJumpGoesOnWithTheNextIndexOfTheNewFrame) {
  // Frame 0: jump to frame 1, then a flag item that must not run. Frame 1: a flag item at
  // index 0 (skipped: the loop is past it) and one at index 1.
  Use({{10, {1}}, {9, {5}}}, {{9, {7}}, {9, {9}}});
  // Item 0 of frame 0 jumps, and the loop goes on with index 1, now read from frame 1, where it
  // finds the value 9.
  Run();
  EXPECT_EQ(O().frame, 1u);
  // A 5 here would mean the old frame's list was continued, and a 7 that the new list was started
  // again from index 0.
  EXPECT_EQ(O().branch_flag, 9);
}

TEST_F(FrameConditionsTest, PassesAndPauseDecideWhatRuns) {
  struct Case {
    const char* what;
    uint32_t type;
    int32_t pass;
    bool paused;
    bool runs;
  } cases[] = {
      {"type 9 in pass 0", 9, 0, false, true},
      {"type 9 not in pass 1", 9, 1, false, false},
      {"type 9 not in pass 3", 9, 3, false, false},
      {"type 9 not while paused", 9, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use({{c.type, {5}}});
    // Cleared before the run so that a 5 can only come from this case's item.
    O().branch_flag = 0;
    BattlePaused = c.paused ? 1 : 0;
    Run(c.pass);
    EXPECT_EQ(O().branch_flag, c.runs ? 5 : 0);
  }
  // The last case leaves the pause on. It has to be cleared, or type 9 would be held back below by
  // the pause and the after-image check would prove nothing.
  BattlePaused = 0;
  // Type 14 runs in every pass: with p5 bit 0 it acts when nothing touches.
  for (int32_t pass : {0, 1, 3}) {
    // Loading again returns the character to frame 0, so the jump to 4 is shown anew in every
    // pass.
    Use({{14, {4, 0, 0, 0, 0, 1}}});
    Run(pass);
    EXPECT_EQ(O().frame, 4u) << pass;
  }
  // After-images take no part.
  Use({{9, {5}}});
  O().branch_flag = 0;
  O().kind = kObjectKindAfterImage;
  Run();
  EXPECT_EQ(O().branch_flag, 0);
  O().kind = kObjectKindChara;
}

TEST_F(FrameConditionsTest, BlockedTypesWaitForThePendingRequestButTouchDoesNot) {
  for (uint32_t type : {8u, 10u, 21u, 22u, 24u, 25u, 27u, 28u, 29u, 30u, 33u, 36u, 39u, 40u, 41u, 50u, 70u}) {
    // The parameters are left at zero because blocking is decided here from the item type and the
    // pending request.
    const VdxCondition item = MakeItem(type, {});
    // The previous type left request 3 behind, so it is removed before testing the unblocked
    // state.
    O().pattern_request = kNoRequest;
    EXPECT_FALSE(IsConditionBlockedByRequest(&item, &O())) << type;
    O().pattern_request = 3;
    EXPECT_TRUE(IsConditionBlockedByRequest(&item, &O())) << type;
  }
  // These types are tested with request 3 still pending from the loop above. Without it the
  // expectation would hold for the blocked types too.
  for (uint32_t type : {1u, 9u, 14u, 34u, 51u, 100u}) {
    const VdxCondition item = MakeItem(type, {});
    EXPECT_FALSE(IsConditionBlockedByRequest(&item, &O())) << type;
  }
  Use({{10, {2}}, {14, {5, 0, 0, 0, 0, 1}}});
  O().branch_flag = 0;
  // Set after Use, which would otherwise clear it. Had type 10 run, the character would have moved
  // to frame 2, whose empty list ends the loop, and the result would be 2 instead of 5.
  O().pattern_request = 3;
  O().pattern_request_priority = 10;
  Run();
  EXPECT_EQ(O().frame, 5u);  // type 10 waited, type 14 jumped
}

TEST_F(FrameConditionsTest, ContactItemsTestTheirMasks) {
  // For type 3, p1 picks a mask that must share a bit with the contact word: pick 2 is 0x0E, so
  // 0x04 matches and 0x01 does not. The same pick gives type 38 another mask, 0x06. The pick -95
  // guards against wrapping, since adding 100 would give pick 5, whose mask 0x01 matches 0x0F.
  // Type 17 needs both a nonzero contact word and a count of at least p1.
  struct Case {
    const char* what;
    Item item;
    uint16_t contact;
    uint16_t count;
    bool jumps;
  } cases[] = {
      {"type 3 pick 5 (0x01) on a guarded hit", {3, {4, 5, 0}}, 0x01, 0, true},
      {"type 3 pick 0 (0x02) on a guarded hit", {3, {4, 0, 0}}, 0x01, 0, false},
      {"type 3 pick 1 (0x03) on a guarded hit", {3, {4, 1, 0}}, 0x01, 0, true},
      {"type 3 pick 2 (0x0E) on a clash", {3, {4, 2, 0}}, 0x04, 0, true},
      {"type 3 pick 2 (0x0E) on a guarded hit", {3, {4, 2, 0}}, 0x01, 0, false},
      {"type 3 pick 4 never holds", {3, {4, 4, 0}}, 0x0F, 0, false},
      {"type 3 with a negative pick never holds", {3, {4, -95, 0}}, 0x0F, 0, false},
      {"type 3 with bit 8 and p1 >= 100", {3, {4, 101, 0}}, 0x103, 0, false},
      {"type 3 with bit 8 and p1 below 100", {3, {4, 1, 0}}, 0x103, 0, true},
      {"type 3 wanting a standing victim", {3, {4, 1, 1}}, 0x12, 0, true},
      {"type 3 wanting an airborne victim", {3, {4, 1, 2}}, 0x12, 0, false},
      {"type 38 pick 2 (0x06) on a clash", {38, {4, 2, 0, 1}}, 0x04, 0, true},
      {"type 38 pick 6 (0x04) on a hit", {38, {4, 6, 0, 1}}, 0x02, 0, false},
      {"type 17 with enough contacts", {17, {4, 3}}, 0x02, 3, true},
      {"type 17 with too few contacts", {17, {4, 3}}, 0x02, 2, false},
      {"type 17 without a contact word", {17, {4, 0}}, 0x00, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use({c.item});
    // A type 38 case that holds leaves 4 in slot 1, so the slots are cleared for the next case
    // that expects 0.
    O().value_slots = {};
    O().contact_word = c.contact;
    O().contact_count = c.count;
    // With hits still to come type 3 does not hold, so the attack is marked as used up here to let
    // the masks alone decide.
    O().attack_state = 0;
    Run();
    if (c.item.type == 38) {
      EXPECT_EQ(O().value_slots[1], c.jumps ? 4 : 0);  // type 38 writes a value slot
    } else {
      EXPECT_EQ(O().frame, c.jumps ? 4u : 0u);
    }
  }
  // Hits still to come keep type 3 from holding.
  Use({{3, {4, 5, 0}}});
  O().contact_word = 0x01;
  // This item and contact word are those of the first row, which jumped. Only the attack state
  // differs, so it alone explains why the frame stays 0.
  O().attack_state = 1;
  Run();
  EXPECT_EQ(O().frame, 0u);
}

TEST_F(FrameConditionsTest, VariablesFallToZeroAndIgnoreBadIndexes) {
  // The amount is taken off but stops at zero: 5 - 7 gives 0 instead of wrapping to a huge
  // unsigned number. Valid indexes run from 0 to 9, so 10 is the first one past the end.
  struct Case {
    const char* what;
    int32_t index, amount, global;
    uint32_t start, expected;
  } cases[] = {
      {"global 5 - 1", 5, 1, 1, 5, 4},
      {"global 5 - 7", 5, 7, 1, 5, 0},
      {"global 5 - 5", 5, 5, 1, 5, 0},
      {"index 10 ignored", 10, 1, 1, 5, 5},
      {"negative index ignored", -1, 1, 1, 5, 5},
      {"local 5 - 1", 5, 1, 0, 5, 4},
      {"local 5 - 7", 5, 7, 0, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConditionVariables.fill(5);
    O().spawn_counters.fill(5);
    DecreaseVariable(c.index, c.amount, c.global, &O());
    // The global flag chooses between the variables shared by the whole battle and the counters
    // kept in the object.
    const uint32_t got = c.global ? ConditionVariables[5] : O().spawn_counters[5];
    EXPECT_EQ(got, c.expected);
  }
  ConditionVariables.fill(5);
  O().spawn_counters.fill(5);
  // The decimal digits are the fields: 153 is 1 for global, index 5, amount 3, so 5 becomes 2. 32
  // has no hundreds digit and means local index 3, amount 2. Code 0 has amount 0 and changes
  // nothing.
  ApplyVariableCode(153, &O());  // global 5 by 3
  ApplyVariableCode(32, &O());   // local 3 by 2
  ApplyVariableCode(0, &O());
  EXPECT_EQ(ConditionVariables[5], 2u);
  EXPECT_EQ(O().spawn_counters[3], 3);
  ApplyVariableCode(-15, &O());  // a negative index does nothing
  // The whole array is compared, so a write to a neighbouring counter would show as well as a
  // wrong value at index 3.
  EXPECT_EQ(O().spawn_counters, (std::array<uint8_t, kSpawnCounterCount>{5, 5, 5, 3, 5, 5, 5, 5, 5, 5}));
}

TEST_F(FrameConditionsTest, InputMasksAndFlags) {
  // A code of 255 accepts any direction and a mask of 255 any buttons, so most rows test one of
  // the two alone. Without flag 4, a two-button mask wants an exact match: against 0x03, the words
  // 0x01 and 0x07 both fail. Pressed buttons sit in the low bits and held ones from bit 12 up,
  // which is where flag 2 looks.
  struct Case {
    const char* what;
    int32_t code, mask, flags;
    uint8_t direction;
    uint32_t buttons;
    bool passes;
  } cases[] = {
      {"one-button mask against 0x03 is any-of", 255, 0x01, 0, 5, 0x03, true},
      {"two-button mask needs exactly its buttons", 255, 0x03, 0, 5, 0x03, true},
      {"two-button mask fails on one of them", 255, 0x03, 0, 5, 0x01, false},
      {"two-button mask fails on more", 255, 0x03, 0, 5, 0x07, false},
      {"flag 4 takes any of the mask", 255, 0x03, 4, 5, 0x02, true},
      {"mask 255 passes with nothing pressed", 255, 255, 0, 5, 0, true},
      {"a zero word fails a nonzero mask", 255, 0x01, 0, 5, 0, false},
      {"flag 2 reads the held buttons", 255, 0x01, 2, 5, 0x01u << 12, true},
      {"flag 2 ignores the pressed buttons", 255, 0x01, 2, 5, 0x01, false},
      {"flag 1 inverts the direction", 6, 255, 1, 6, 0, false},
      {"flag 1 passes another direction", 6, 255, 1, 4, 0, true},
      {"flag 1 with flag 4: none of the mask", 255, 0x03, 5, 5, 0x04, true},
      {"flag 1: not all of the mask", 255, 0x03, 1, 5, 0x03, false},
      {"code 10 takes 4", 10, 255, 0, 4, 0, true},
      {"code 12 takes 8", 12, 255, 0, 8, 0, true},
      {"code 13 refuses 4", 13, 255, 0, 4, 0, false},
      {"code 11 refuses 2", 11, 255, 0, 2, 0, false},
      {"flag 32 needs a contact", 255, 255, 32, 5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    O().raw_direction = c.direction;
    O().buttons = c.buttons;
    O().contact_word = 0;
    const VdxCondition item = MakeItem(6, {c.code, c.mask, 7, c.flags});
    // Starts at a value the item does not contain, so the 7 checked below must have been written
    // by the call.
    int32_t target = -1;
    EXPECT_EQ(TestInputCondition(&O(), &item, &target), c.passes);
    // The target is filled in for failing conditions too, so callers must go by the return value
    // and not by the target.
    EXPECT_EQ(target, 7);
  }
  // Guard stun (flag 8) and other stun (flag 16).
  O().buttons = 0;
  // With code and mask at 255 the input itself passes, so the stun flags decide. During stun, flag
  // 8 refuses stun_kind 1, while flag 16 lets it through and refuses stun_kind 0.
  O().hit_stun = 5;
  O().stun_kind = 1;
  int32_t target = 0;
  VdxCondition item = MakeItem(6, {255, 255, 0, 8});
  EXPECT_FALSE(TestInputCondition(&O(), &item, &target));
  item = MakeItem(6, {255, 255, 0, 16});
  EXPECT_TRUE(TestInputCondition(&O(), &item, &target));
  O().stun_kind = 0;
  EXPECT_FALSE(TestInputCondition(&O(), &item, &target));
  // The stun has to end here, so that the failures below come from their own cause.
  O().hit_stun = 0;
  // A reaction still moving, and a pending request, fail every test.
  item = MakeItem(6, {255, 255, 2, 0, 1});
  O().reaction_vector = 3;
  O().pending_ay = 1;
  EXPECT_FALSE(TestInputCondition(&O(), &item, &target));
  // The moving reaction is taken away before the request is set, so the two reasons to fail are
  // tested one at a time.
  O().reaction_vector = kNoReactionVector;
  O().pattern_request = 3;
  EXPECT_FALSE(TestInputCondition(&O(), &item, &target));
  EXPECT_EQ(target, static_cast<int32_t>(O().pattern) + 2);  // p4 adds the current pattern
  O().pattern_request = kNoRequest;
  // Disabled input reads as nothing pressed.
  O().control_lock = 1;
  // Mask 0x01 against a pressed 0x01 passes in the table above, so a failure here is due to the
  // control lock.
  O().buttons = 0x01;
  item = MakeItem(6, {255, 0x01, 0, 0});
  EXPECT_FALSE(TestInputCondition(&O(), &item, &target));
}

TEST_F(FrameConditionsTest, HomingSteersTowardTheTarget) {
  BattleObject& target = Chara(1);
  // The target is 6400 away along x. A divisor of 4 gives 6400 / 4 = 1600, while a reach of 10000
  // covers the distance and takes all 6400 in one step. Aiming at itself the distance is 0, so the
  // old velocity is replaced by 0. An unknown p7 must leave the starting 7, 7 as it was.
  struct Case {
    const char* what;
    std::vector<int32_t> params;
    int32_t vx, vy;
  } cases[] = {
      {"p7 0 pushes along the angle", {0, 100, 0, 0, 0, 0, 0, 0}, 100, 0},
      {"p7 1 with a divisor", {0, 0, 0, 4, 0, 0, 0, 1}, 1600, 0},
      {"p7 1 within reach takes the distance", {0, 0, 10000, 0, 0, 0, 0, 1}, 6400, 0},
      {"p7 2 aims at the parent, here the object itself", {0, 0, 0, 4, 0, 0, 0, 2}, 0, 0},
      {"other p7 does nothing", {0, 100, 0, 4, 0, 0, 0, 3}, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    O().x = 0;
    O().y = 0;
    O().vx = 7;
    O().vy = 7;
    O().ax = 3;
    target.x = 6400;
    target.y = 4096;  // the p7 0 aim is 4096 above the target: level with the object
    target.team = 1;
    O().last_contact = &target;
    // The push starts from rest, so the expected 100, 0 is the push itself with nothing carried
    // over.
    if (c.params[7] == 0) {
      O().vx = 0;
      O().vy = 0;
    }
    const VdxCondition item = MakeItem(34, c.params);
    // The p7 0 aim lies 4096 above the target, but the other modes use the target's own height.
    // Putting it level with the object makes the vertical part 0.
    if (c.params[7] != 0) target.y = 0;
    ApplyHoming(&O(), &item);
    EXPECT_EQ(O().vx, c.vx);
    EXPECT_EQ(O().vy, c.vy);
  }
}

TEST_F(FrameConditionsTest, ScreenEdgesStopTurnAndRequest) {
  BattleCamera.camera = {};
  BattleCamera.zoom = 1.0f;
  // With the camera at its origin and zoom 1 these come to -38912 and 38912, each 2048 inside a
  // half width of 40960.
  const int32_t left = -40960 + 2048, right = 40960 - 2048;
  // p5 chooses the edge relative to the facing: 1 is the one in front, 2 the one behind, 0 either.
  // Facing 1 is left, so the left edge is then the front.
  struct Case {
    const char* what;
    int32_t x;
    uint8_t facing;
    int32_t p5;
    bool acts;
  } cases[] = {
      {"front edge while facing right", right, 0, 1, true},
      {"behind edge while facing right", left, 0, 2, true},
      {"front test at the back edge", left, 0, 1, false},
      {"behind test at the front edge", right, 0, 2, false},
      {"front edge while facing left", left, 1, 1, true},
      {"both edges", right, 1, 0, true},
      {"mid-screen", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use({{13, {2, 0, 255, 0, 0, c.p5, 1}}});
    O().x = c.x;
    O().facing = c.facing;
    O().vx = 100;
    // A kept request of higher priority would refuse the new one, so request and priority both go
    // back to empty between cases.
    O().frame_request = kNoRequest;
    O().frame_request_priority = -1;
    Run();
    EXPECT_EQ(O().frame_request, c.acts ? 2 : kNoRequest);
    EXPECT_EQ(O().vx, c.acts ? -100 : 100);
  }
  // Type 70 with all parameters negative never acts, even far outside the view.
  Use({{70, {-1, -1, -1, -1}}});
  O().x = left - 100000;
  // Both axes are far outside, so -1 has to switch off the vertical edges as well as the sides.
  O().y = -200000;
  Run();
  EXPECT_EQ(O().frame, 0u);
  EXPECT_EQ(O().x, left - 100000);
  // Past the left edge moving left: back onto the edge, the y correction along the path.
  Use({{70, {-1, -1, 6, -1}}});
  O().x = left - 100;
  O().y = -1000;
  // The overshoot of 100 is two steps of 50, so going back along the path undoes two vertical
  // steps of 25: y moves by -50 and x by +100.
  O().vx = -50;
  O().vy = 25;
  Run();
  EXPECT_EQ(O().frame, 6u);
  EXPECT_EQ(O().x, left);
  EXPECT_EQ(O().y, -1000 - 50);
  // A zero velocity on the crossed axis corrects only that axis.
  int32_t dx = 0, dy = 0;
  // The path has no slope to divide by when vx is 0. The overshoot of 10 is still taken back in x,
  // and y is left alone although vy is 30.
  EXPECT_TRUE(ViewEdgeCrossing(1, right + 10, 0, 0, 30, &dx, &dy));
  EXPECT_EQ(dx, -10);
  EXPECT_EQ(dy, 0);
  EXPECT_FALSE(ViewEdgeCrossing(0, 0, 0, 0, 0, &dx, &dy));
}

TEST_F(FrameConditionsTest, EffectObjectsDieAtTheViewEdgeOnLandingAndAtFrameEnd) {
  // p0, p1 and p2 switch on dying at the view edge, on landing and at frame end. p3 is a variable
  // code applied on death: 153 takes 3 from global 5, so 5 becomes 2. The last row has the landed
  // and ended marks set but no switch, and must survive.
  struct Case {
    const char* what;
    std::vector<int32_t> params;
    int32_t x;
    uint8_t landed;
    uint8_t ended;
    bool dies;
  } cases[] = {
      {"beyond the right edge by more than 12800", {1, 0, 0, 153}, 40960 - 2048 + 12801, 0, 0, true},
      {"beyond the right edge by 12800 exactly", {1, 0, 0, 153}, 40960 - 2048 + 12800, 0, 0, false},
      {"on landing", {0, 1, 0, 153}, 0, 1, 0, true},
      {"at frame end", {0, 0, 1, 153}, 0, 0, 1, true},
      {"nothing set", {0, 0, 0, 153}, 0, 1, 1, false},
  };
  BattleCamera.camera = {};
  BattleCamera.zoom = 1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VdxCondition item = MakeItem(2, c.params);
    // The frame refers to its items through an array of pointers. Item, array and frame are locals
    // and must outlive the runs that read them.
    VdxCondition* list[] = {&item};
    VdxFrame frame{};
    frame.condition_count = 1;
    frame.conditions = list;
    BattleEffect& e = BattleEffects[0];
    // The pool is global, so the entry is wiped to drop marks left by an earlier case or test.
    e = BattleEffect{};
    e.in_use = 1;
    e.object.kind = kObjectKindEffect;
    e.object.frame_record = &frame;
    e.object.x = c.x;
    e.object.landed = c.landed;
    e.object.pattern_ended = c.ended;
    ConditionVariables.fill(5);
    RunFrameConditions(&e.object, 0);
    EXPECT_EQ(e.object.destroyed, c.dies ? 1 : 0);
    EXPECT_EQ(ConditionVariables[5], c.dies ? 2u : 5u);
    // The end-of-pattern scan kills only by a frame-end item, and only effect objects.
    e.object.destroyed = 0;
    // Needs the ended mark and p2 together: the last row has ended but p2 is 0, so it expects 0
    // here.
    EXPECT_EQ(RunEndOfPatternKills(&e.object), c.ended && c.params[2] ? 1 : 0);
    // The frame is a local of this loop pass, so the effect must let go of it before it is
    // destroyed.
    e.object.frame_record = nullptr;
    e = BattleEffect{};
  }
  // Type 53: an effect dies once its owner's frame has no marker item.
  VdxCondition kill = MakeItem(53, {});
  VdxCondition* list[] = {&kill};
  VdxFrame frame{};
  frame.condition_count = 1;
  frame.conditions = list;
  for (bool marker : {true, false}) {
    // The marker is an item of type 51 in the current frame of the owner, character 0, and not in
    // the effect's own frame.
    Use(marker ? std::vector<Item>{{51, {}}} : std::vector<Item>{});
    BattleEffect& e = BattleEffects[0];
    e = BattleEffect{};
    e.in_use = 1;
    e.object.kind = kObjectKindOwnedFirst;
    e.object.parent = &O();
    e.object.frame_record = &frame;
    RunFrameConditions(&e.object, 0);
    EXPECT_EQ(e.object.destroyed, marker ? 0 : 1) << marker;
    e = BattleEffect{};
  }
  EXPECT_EQ(RunEndOfPatternKills(&O()), 0);  // characters never
}

TEST_F(FrameConditionsTest, SoundItemAsksTheFrameCountedModel) {
  const int32_t slot = 400 + 250 * O().slot + 7;
  // An empty model makes the character's other slots silent, so the query for 255 below depends on
  // slot 7 alone.
  BattleSeState = BattleSeModel{};
  BattleSeState.started[static_cast<size_t>(slot)] = 1;
  BattleSeState.start_frame[static_cast<size_t>(slot)] = 10;
  BattleSeState.length[static_cast<size_t>(slot)] = 3;
  // Started at frame 10 with length 3, the sound counts as playing at 11 and 12. At 10 it is only
  // requested, and at 10 + 3 = 13 it has ended, so both read as quiet.
  struct Case {
    uint32_t frame;
    bool quiet;
  } cases[] = {{10, true}, {11, false}, {12, false}, {13, true}};  // requested, playing, ended
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    BattleSeState.frame = c.frame;
    // p1 is relative to the character's own block of 250 slots, so 7 reaches the model entry
    // prepared above.
    Use({{33, {3, 7}}});
    Run();
    EXPECT_EQ(O().frame, c.quiet ? 3u : 0u);
    Use({{33, {4, 255}}});  // every slot of the character
    Run();
    EXPECT_EQ(O().frame, c.quiet ? 4u : 0u);
  }
  // A slot out of range never reads as quiet.
  Use({{33, {3, 250}}, {33, {3, -1}}});
  // Index 250 would already be the first slot of the next character's block, and -1 the one before
  // this block. Neither may cause a jump.
  Run();
  EXPECT_EQ(O().frame, 0u);
  BattleSeState = BattleSeModel{};
}

TEST_F(FrameConditionsTest, DirectionsTurnToScreenTermsWhenFacingLeft) {
  // Facing left swaps 4 with 6 and turns 9 into 7, but 3 is expected to stay 3, so this is not a
  // full mirror of the digits. Changing the mapping to a symmetric one would break that row.
  struct Case {
    const char* what;
    Item item;
    uint8_t facing, direction;
    bool acts;
  } cases[] = {
    {"type 12: 4 facing left is 6 on screen", {12, {2, 1000, 4, 6}}, 1, 4, true},
    {"type 12: 6 facing left is not 6 on screen", {12, {2, 1000, 4, 6}}, 1, 6, false},
    {"type 12: 9 facing left is 7 on screen", {12, {2, 1000, 4, 7}}, 1, 9, true},
    {"type 12: 3 stays 3 facing left", {12, {2, 1000, 4, 3}}, 1, 3, true},
    {"type 12: facing right keeps the digit", {12, {2, 1000, 4, 6}}, 0, 6, true},
    {"type 12: too high for the height test", {12, {2, 0, 4, 0}}, 0, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use({c.item});
    O().facing = c.facing;
    O().raw_direction = c.direction;
    O().frame_request = kNoRequest;
    O().frame_request_priority = -1;
    Run();
    EXPECT_EQ(O().frame_request, c.acts ? 2 : kNoRequest);
    // 255 is the priority this item asks with, and -1 shows that a failing item leaves the request
    // fields untouched.
    EXPECT_EQ(O().frame_request_priority, c.acts ? 255 : -1);
  }
  // Steering: stick forward on screen while facing left is digit 4.
  Use({{26, {11, 30, 5, 50}}});
  O().facing = 1;
  // Digit 4 while facing left counts as forward, so it raises vx: 40 + 30 = 70, which the limit
  // brings down to 50.
  O().raw_direction = 4;
  O().vx = 40;
  O().vy = 0;
  Run();
  EXPECT_EQ(O().vx, 50);  // 40 + 30, limited to 50
  EXPECT_EQ(O().vy, 0);
  // The side of the controller picks the frame.
  Use({{55, {4, 6}}});
  Run();
  EXPECT_EQ(O().frame, O().slot & 1 ? 6u : 4u);
  // A frame request of higher priority is kept.
  Use({{12, {2, 1000, 4, 0}}});
  O().frame_request = 9;
  // This equals the priority type 12 asked with above, so an equal priority is not enough to
  // replace a standing request.
  O().frame_request_priority = 255;
  Run();
  EXPECT_EQ(O().frame_request, 9);
}

TEST_F(FrameConditionsTest, ChargeHoldsWhileAPlusCOrBPlusCIsHeld) {
  // Bits 0, 1 and 2 are A, B and C: 0x05 is A+C and 0x06 is B+C. C is needed in both pairs, which
  // is why A+B lets go and moves on to frame p0.
  struct Case {
    const char* what;
    uint32_t held;  // buttons 0..7
    uint8_t control_lock;
    bool stays;
  } cases[] = {
      {"A+C", 0x05, 0, true},
      {"B+C", 0x06, 0, true},
      {"A+B", 0x03, 0, false},
      {"C alone", 0x04, 0, false},
      {"A+C with the input disabled", 0x05, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use({{60, {5}}});
    O().charge_active = 0;
    // The held buttons start at bit 12 of the word, so setting only these also shows that no fresh
    // press is needed.
    O().buttons = c.held << 12;
    O().control_lock = c.control_lock;
    Run();
    EXPECT_EQ(O().frame, c.stays ? 0u : 5u);
    EXPECT_EQ(O().charge_active, c.stays ? 1u : 0u);
  }
  // A child object leaves its frame once its owner's charge has stopped.
  VdxCondition item = MakeItem(60, {3});
  BattleEffect& e = BattleEffects[0];
  e = BattleEffect{};
  e.in_use = 1;
  e.object.kind = kObjectKindOwnedFirst;
  e.object.parent = &O();
  // The child borrows the owner's data and records, so that a jump to frame 3 has a pattern to
  // find that frame in.
  e.object.data_set = O().data_set;
  e.object.data_source = O().data_source;
  e.object.pattern_record = O().pattern_record;
  e.object.frame_record = O().frame_record;
  O().charge_active = 1;
  // The item is run directly because the borrowed frame record still carries the owner's list from
  // the last case, whose target is 5 and not 3.
  RunFrameCondition(&e.object, &item);
  EXPECT_EQ(e.object.frame, 0u);
  O().charge_active = 0;
  RunFrameCondition(&e.object, &item);
  EXPECT_EQ(e.object.frame, 3u);
  e = BattleEffect{};
}

TEST_F(FrameConditionsTest, RevivalsFollowTheKnockOutMark) {
  Use({{150, {5}}, {151, {}}});
  O().ko_mark = 1;
  O().life = 0;
  O().control_lock = 1;
  Run();
  // Had type 150 jumped to frame 5, the loop would have gone on with index 1 of that empty frame
  // and type 151 would not have run.
  EXPECT_EQ(O().revival_count, 1);  // no command set: no revival jump, but the revival runs
  EXPECT_EQ(O().ko_mark, 0);
  EXPECT_EQ(O().control_lock, 0);
  EXPECT_EQ(O().frame, 0u);
}

// Random items over characters and effects: nothing may crash or write outside the objects.
TEST_F(FrameConditionsTest, RandomItemsStayInsideTheObjects) {
  // Values on both sides of limits that matter elsewhere in these tests, such as index 9 and 10,
  // or 9999 and 10000 for requests and jumps, plus the ends of the int range.
  static constexpr int32_t kExtremes[] = {0,   1,    -1,    9,       10,      99,     100,
                                          255, 256,  9999,  10000,   INT_MIN, INT_MAX};
  // A fixed seed gives the same items on every run, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    // Unsigned arithmetic wraps by definition. The lowest 8 bits of such a generator repeat after
    // short periods, so they are shifted out before use.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFFFF;
  };
  BattleEffect& e = BattleEffects[1];
  e = BattleEffect{};
  e.in_use = 1;
  e.object.kind = kObjectKindOwnedFirst;
  e.object.parent = &O();
  for (int round = 0; round < 400; ++round) {
    std::vector<Item> items;
    for (int n = 0; n < 4; ++n) {
      // Types run from -10 to 300. The subtraction is done signed and the result cast back, so -1
      // becomes 0xFFFFFFFF and tests type numbers far past the known ones.
      Item i{static_cast<uint32_t>(static_cast<int32_t>(next() % 311) - 10), {}};
      for (int p = 0; p < 10; ++p) i.params.push_back(kExtremes[next() % std::size(kExtremes)]);
      items.push_back(i);
    }
    Use(items);
    O().contact_word = static_cast<uint16_t>(next());
    O().raw_direction = static_cast<uint8_t>(next() % 10);
    // The 24 random bits cover both the pressed buttons at the bottom and the held ones from bit
    // 12.
    O().buttons = next();
    O().ko_mark = static_cast<uint8_t>(next() & 1);
    std::vector<VdxCondition> conditions;
    // The vector must be complete before pointers into it are taken below, because growing it can
    // move the elements.
    for (const Item& i : items) conditions.push_back(MakeItem(i.type, i.params));
    std::vector<VdxCondition*> list;
    for (VdxCondition& c : conditions) list.push_back(&c);
    VdxFrame frame{};
    frame.condition_count = static_cast<uint8_t>(list.size());
    frame.conditions = list.data();
    // An item of the previous round may have killed the effect, so it is revived to take part
    // again.
    e.object.destroyed = 0;
    e.object.frame_record = &frame;
    e.object.pattern_record = nullptr;
    // No values are expected here: the round counts as passed when these runs return.
    for (int32_t pass : {3, 1, 0}) {
      Run(pass);
      RunFrameConditions(&e.object, pass);
    }
    RunEndOfPatternKills(&e.object);
    // The frame, its items and the pointer list end with this round, so the effect must not keep
    // the address.
    e.object.frame_record = nullptr;
  }
  e = BattleEffect{};
}

}  // namespace

namespace {

TEST_F(FrameConditionsTest, AnAttackTouchingATeammateBranches) {
  PlaceCharacters(4);  // slot 2 is character 0's partner
  fixture::VdxBuilder attacker;
  // The hit box spans x 0 to 40 and y -70 to -50. With both characters at x 0 it overlaps the
  // partner's box, which spans x -20 to 20 and y -90 to 0.
  attacker.Pattern(0).Frame(0, 10).Hit(0, 0, -70, 40, -50).Attack({});
  attacker.If(50, {4});
  // Frames up to 4 are needed because the item's target is frame 4.
  for (int16_t f = 1; f < 5; ++f) attacker.Frame(f, 10);
  UseCharaData(0, attacker);
  fixture::VdxBuilder partner;
  partner.Pattern(0).Frame(0, 10).Body(9, -20, -90, 20, 0);
  UseCharaData(2, partner);
  // The first row is the state in which the branch works, and the others change one thing through
  // set, so a failure points at a single condition.
  struct Case {
    const char* what;
    std::function<void()> set;
    bool jumps;
  } cases[] = {
      {"an attack with hits left over the partner's box 9", [] {}, true},
      {"no hits left", [this] { O().attack_state = 0; }, false},
      {"in hit stop", [this] { O().hit_freeze = 2; }, false},
      {"the partner stands apart", [this] { Chara(2).x = O().x + 200 * 128; }, false},
      {"an opponent's box 9 does not count",
       [this, &partner] {
         // The opponent gets the same box at the same place while the partner moves away, so only
         // the team can make the difference.
         UseCharaData(1, partner);
         Chara(1).x = O().x;
         Chara(2).x = O().x + 200 * 128;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseCharaData(0, attacker);
    O().attack_state = 1;
    O().hit_freeze = 0;
    // An earlier case may have moved the partner away, so both are brought together again and the
    // opponent is kept at a distance.
    O().x = Chara(2).x = 0;
    Chara(1).x = 300 * 128;
    // Runs after the defaults above, which would otherwise overwrite the change.
    c.set();
    // The test function is asked before the run, while the character is still on frame 0 with its
    // hit box.
    EXPECT_EQ(AttackTouchesTeammate(&O()), c.jumps);
    Run();
    EXPECT_EQ(O().frame, c.jumps ? 4u : 0u);
  }
}

TEST_F(FrameConditionsTest, TheArcadeIntroBranchWaitsForTheFirstRoundsIntro) {
  GameMode = kGameModeArcade;
  O().cpu = 1;
  // With p2 at 1 the item wants round 0 and phase 0 together: round 1 or phase 255 alone is enough
  // to stop it. With p2 at 0 it jumps even in round 3.
  struct Case {
    const char* what;
    uint32_t round, phase;
    int32_t p2;
    bool jumps;
  } cases[] = {
      {"the first round's intro", 0, 0, 1, true},
      {"a later round", 1, 0, 1, false},
      {"the fight", 0, 255, 1, false},
      {"without p2 the round does not matter", 3, 255, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The empty list only brings the character back to frame 0 with its ten frames. The item
    // itself is run by hand below.
    Use({});
    RoundIndex = c.round;
    BattlePhase = c.phase;
    const VdxCondition item = MakeItem(32, {5, 0, c.p2});
    RunFrameCondition(&O(), &item);
    EXPECT_EQ(O().frame, c.jumps ? 5u : 0u);
  }
  // These are globals, so they are put back for the tests that follow.
  RoundIndex = 0;
  GameMode = 0;
}

// A ground throw never takes a victim in hit stun, so its frame is p0 here.
TEST_F(FrameConditionsTest, AGroundThrowGrabsRequestsItsFrameAndMarksARecoveredCombo) {
  fixture::CommandFileSpec spec;
  spec.sections = {{"ThrowParam", {{"Ground", "1,0"}}}};
  std::unique_ptr<CommandSet> set = ParseCommandText(fixture::WriteCommandFile(spec).c_str());
  // The character only borrows the set, which the local pointer owns, so the link has to be cut
  // before the test ends.
  BattleCharas[0].commands = set.get();
  fixture::VdxBuilder victim;
  victim.Pattern(0).Frame(0, 10).Body(0, -20, -90, 20, 0).Body(1, -20, -90, 20, 0);
  struct Case {
    const char* what;
    uint8_t recovered;
    uint16_t want_frame;
    uint8_t want_mark;
  } cases[] = {
      {"a free victim: frame p0", 0, 6, 0},
      {"a victim that could recover marks the combo", 1, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use({});
    UseCharaData(1, victim);
    BattleObject& v = Chara(1);
    O().x = 0;
    // The previous position is set along with the current one, so the victim does not appear to
    // have moved there in this frame.
    v.x = v.prev_x = 30 * 256;
    v.facing = 1;
    v.recovery_window_mark = c.recovered;
    // The mark must start at 0, or the first case could not tell an unmarked combo from one marked
    // earlier.
    CurrentCombo(O().team) = ComboDisplay{};
    // p0 is 6 and p2 is 7, so the frame requested below shows which of the two was used.
    const VdxCondition item = MakeItem(52, {6, 0, 7});
    RunFrameCondition(&O(), &item);
    EXPECT_EQ(v.thrown, 1);
    EXPECT_EQ(O().held_object, &v);
    EXPECT_EQ(O().frame_request, c.want_frame);
    EXPECT_EQ(O().frame_request_priority, 30000);
    EXPECT_EQ(CurrentCombo(O().team).mark, c.want_mark);
    EXPECT_EQ(v.escape_byte, 0) << "a victim outside a guard cannot escape";
    // Thrower and victim refer to each other, so both sides are released to give the next case a
    // free pair.
    O().held_object = nullptr;
    O().held_flag = 0;
    v.thrown = 0;
    v.thrower = nullptr;
  }
  BattleCharas[0].commands = nullptr;
}

// Gives character 0 a parsed command set with two commands that share one input. The fixture owns
// the set and the character holds a plain pointer to it, so the pointer is cleared in TearDown
// while the set still exists.
class CommandListTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    PlaceCharacters(2);
    UseHandFrames(2, 1);
    fixture::CommandFileSpec spec;
    // Both commands answer to A, so the pattern number, 5 or 6, is what tells which one was taken.
    spec.commands = {{.number = 3, .notation = "A", .pattern = 5}, {.number = 4, .notation = "A", .pattern = 6}};
    set_ = ParseCommandText(fixture::WriteCommandFile(spec).c_str());
    BattleCharas[0].commands = set_.get();
  }
  void TearDown() override {
    for (BattleChara& c : BattleCharas) c.commands = nullptr;
    BattleFixture::TearDown();
  }
  std::unique_ptr<CommandSet> set_;
};

TEST_F(CommandListTest, ATakenCommandIsRecordedInTheChainHistoryOrAsTheLastCommand) {
  BattleObject& o = BattleCharas[0].object;
  BattleChara& c = BattleCharas[0];
  const std::array<int32_t, 1> list{3};
  o.buttons = 0x1;  // A pressed
  c.input_history = InputHistory{};
  // A frame without buttons comes first, so the A in the next one appears as a new press.
  AppendInputHistoryFrame(&c.input_history, 0, 0);
  AppendInputHistoryFrame(&c.input_history, 0, 0x1);
  c.cancel_history.pending = -1;
  c.last_command = 0;
  // Stops the test if no command is taken, as the checks below would then only report follow-up
  // failures.
  ASSERT_NE(TryCommandList(&o, list.data(), 1, 0, 0), nullptr);
  EXPECT_EQ(o.pattern_request, 5);
  EXPECT_EQ(c.cancel_history.pending, 5) << "mode 0 records the move as a chain step";
  EXPECT_EQ(c.last_command, 0u);

  // Emptied again, so that a 5 found after the second call could not be left over from the first.
  c.cancel_history.pending = -1;
  ASSERT_NE(TryCommandList(&o, list.data(), 1, 2, 0), nullptr);
  EXPECT_EQ(c.cancel_history.pending, -1);
  // Mode 2 keeps the command number, 3, whereas the chain history above holds the pattern, 5. The
  // two must not be compared with each other.
  EXPECT_EQ(c.last_command, 3u);
}

TEST_F(CommandListTest, TheCpuPicksOneCandidateWithOneCountedDraw) {
  BattleObject& o = BattleCharas[0].object;
  // Two usable candidates remain, 3 and 4, and a single draw picks between them, however many
  // entries the list has.
  const std::array<int32_t, 4> list{3, 0, 4, 9};  // 0 is skipped, 9 does not exist
  // The pick flag counts only for a CPU character: the player row has it set and still takes
  // nothing and draws nothing.
  struct Case {
    const char* what;
    int8_t cpu;
    uint8_t pick_flag;
    uint32_t draws;
    bool taken;
  } cases[] = {
      {"a CPU with its pick flag", 1, 1, 1, true},
      {"a CPU without its pick flag: no candidates, no draw", 1, 0, 0, false},
      {"a player without the input", 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o.cpu = c.cpu;
    o.cpu_command_request = c.pick_flag;
    // The request is emptied so that the priority of a command taken earlier cannot turn this one
    // away.
    o.pattern_request = kNoRequest;
    o.pattern_request_priority = -1;
    // Nonzero at the start, so the check below can see that taking a command ends the stun.
    o.hit_stun = 4;
    const uint32_t before = g_RandomStreams.draw_count;
    const CommandEntry* entry = TryCommandList(&o, list.data(), 4, 0, 0);
    EXPECT_EQ(g_RandomStreams.draw_count - before, c.draws);
    EXPECT_EQ(entry != nullptr, c.taken);
    // Without a command the entry is null, so the case must end before the lines that read it.
    if (!c.taken) continue;
    // The draw may choose pattern 5 or 6, so the request is compared with the returned entry and
    // not with a fixed number.
    EXPECT_EQ(o.pattern_request, entry->pattern);
    EXPECT_EQ(o.pattern_request_priority, 5000);
    // The flag is used up by the command, so the CPU needs a new one before it picks again.
    EXPECT_EQ(o.cpu_command_request, 0);
    EXPECT_EQ(o.hit_stun, 0);
  }
  o.cpu = 0;
}

}  // namespace
