// The character passes: the facing rules, the stuck-state recovery, and a trace of two
// characters that walk, jump, land and turn through whole battle frames.
#include "battle/BattlePasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/FrameControl.h"
#include "fixtures/VdxBuilder.h"
#include "scenes/GameMode.h"
#include "support/Golden.h"

namespace {

// Checks the per-character passes in two ways. The facing and recovery tests set fields on placed
// characters and call a single pass directly, so each rule is seen alone. The walk test instead
// runs whole frames through StepBattle and compares the positions of two characters with a stored
// trace, so a change in any step that moves them shows up there.
class BattlePasses : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    fixture::BattleFixture::SetUp();
    PlaceCharacters();
    // A teammate link can take a character out of the targets, so clearing all four leaves slots 1
    // and 3 both open to slot 0.
    for (int s = 0; s < 4; ++s) Chara(s).teammate = nullptr;
  }
};

// The pass picks the nearer of slots 1 and 3 and writes the wanted side to draw_facing, 0 for
// right and 1 for left. A turn request is raised only when that wanted side changes, so a turn
// already pending is not asked for twice.
TEST_F(BattlePasses, TurnTowardOpponent) {
  struct Case {
    const char* label;
    uint32_t mode;
    int32_t x1, x3;
    uint8_t facing1, facing3;
    int32_t margin;
    uint8_t wanted_before;
    uint8_t wanted, turn_request;
  };
  // In mode 1 an opponent at -1500 beats one at 2000 and the character turns. In tag mode that
  // lead of 500 is too small, while -900 leads by 1100, over 1024, and turns it. The margin shifts
  // the target along its own facing: at 1000 with facing 1 and margin 8 it ends up left of 0.
  const Case cases[] = {
      {"equal distance: the one in front", 1, -1000, 1000, 0, 0, 0, 0, 0, 0},
      {"equal distance behind: the first slot", 1, -1000, -1000, 0, 1, 10, 0, 0, 0},
      {"a nearer one behind", 1, 2000, -1500, 0, 0, 0, 0, 1, 1},
      {"tag: behind but not 1024 nearer", kGameModeTagBit, 2000, -1500, 0, 0, 0, 0, 0, 0},
      {"tag: behind and more than 1024 nearer", kGameModeTagBit, 2000, -900, 0, 0, 0, 0, 1, 1},
      {"equal x keeps the wanted facing", 1, 0, 5000, 0, 0, 0, 1, 1, 0},
      {"a pending turn raises no new request", 1, -3000, 5000, 0, 0, 0, 1, 1, 0},
      {"the margin moves the target", 1, 1000, 9000, 1, 0, 8, 0, 1, 1},
  };
  for (const Case& c : cases) {
    GameMode = c.mode;
    BattleObject& o = Chara(0);
    o.x = 0;
    o.facing = 0;
    o.draw_facing = c.wanted_before;
    o.turn_request = 0;
    Chara(1).x = c.x1;
    Chara(3).x = c.x3;
    Chara(1).facing = c.facing1;
    Chara(3).facing = c.facing3;
    Chara(2).x = -40000;  // a teammate is no target
    TurnTowardOpponent(&o, c.margin);
    EXPECT_EQ(o.draw_facing, c.wanted) << c.label;
    EXPECT_EQ(o.turn_request, c.turn_request) << c.label;
  }
}

// Slot 3 at -1000 is nearer than slot 1 at 3000, so draw_facing would become 1 if it counted as a
// target.
TEST_F(BattlePasses, StandingByAndInactivePartnersAreNoTargets) {
  BattleObject& o = Chara(0);
  o.x = 0;
  Chara(1).x = 3000;
  Chara(3).x = -1000;
  Chara(3).standby = 1;
  TurnTowardOpponent(&o, 0);
  EXPECT_EQ(o.draw_facing, 0);
  // Standby is cleared so that the teammate link alone has to rule slot 3 out.
  Chara(3).standby = 0;
  Chara(3).teammate = &Chara(1);  // slot 1 is its side's active character
  TurnTowardOpponent(&o, 0);
  EXPECT_EQ(o.draw_facing, 0);
}

// The partner is faced at a distance of 20000 but ignored at 70000. draw_facing goes back to 0 in
// between, so a second turn would be seen.
TEST_F(BattlePasses, TurnTowardPartner) {
  BattleObject& o = Chara(0);
  o.x = 0;
  o.teammate = &Chara(2);
  Chara(2).x = -20000;
  TurnTowardPartner(&o);
  EXPECT_EQ(o.draw_facing, 1);
  EXPECT_EQ(o.turn_request, 1);
  o.draw_facing = 0;
  Chara(2).x = -70000;  // out of reach
  TurnTowardPartner(&o);
  EXPECT_EQ(o.draw_facing, 0);
}

// Sets up a victim whose release is due: it is held by an effect that already stands in a neutral
// frame. Each test then uses this state or changes one condition that matters.
class StuckRecovery : public BattlePasses {
 protected:
  void SetUp() override {
    BattlePasses::SetUp();
    fixture::VdxBuilder b;
    fixture::VdxStateSpec free_state;
    free_state.neutral = 1;
    fixture::VdxStateSpec air;
    air.stance = 1;
    b.Pattern(0, "free").Frame(1, 100).State(free_state);
    b.Pattern(1, "busy").Frame(2, 100).State({});
    b.Pattern(2, "air").Frame(3, 100).State(air);
    // Recovery sends the character to pattern 26, so the data must contain it.
    b.Pattern(26, "fall").Frame(4, 100).State(air);
    UseCharaData(1, b);
    UseCharaData(0, b);
    BattleEffects[0].in_use = 1;
    BattleObject& shot = BattleEffects[0].object;
    shot.kind = kObjectKindEffect;
    // Needs the data loaded by UseCharaData above. The frame pointers are resolved afterwards,
    // from that set and the effect's pattern.
    shot.data_set = Chara(1).data_set;
    ResolveFramePointers(&shot);
    Victim().thrown = 2;
    Victim().thrower = &shot;
    Victim().pattern = 1;
    // Negative y is up, so 300 lies below the ground and the release has to bring it back to 0.
    Victim().y = 300;
    Victim().pending_offset_x = 50;
  }
  BattleObject& Victim() { return Chara(0); }
  BattleObject& Shot() { return BattleEffects[0].object; }
};

TEST_F(StuckRecovery, AThrowerBackInAFreeFrameReleasesItsVictim) {
  RecoverStuckChara(&Victim());
  EXPECT_EQ(Victim().pattern, 26u);
  EXPECT_EQ(Victim().pattern_request, 26);
  EXPECT_EQ(Victim().frame, 0u);
  EXPECT_EQ(Victim().y, 0) << "not below the ground";
  EXPECT_EQ(Victim().pending_offset_x, 0);
}

// Each case breaks one condition of the release, and the victim must stay in pattern 1.
TEST_F(StuckRecovery, NoReleaseWhileTheThrowIsStillOn) {
  struct Case {
    const char* label;
    void (*edit)(BattleObject& victim, BattleObject& shot);
  };
  const Case cases[] = {
      {"a character thrower", [](BattleObject&, BattleObject& shot) { shot.kind = kObjectKindChara; }},
      {"the thrower still in its move",
       [](BattleObject&, BattleObject& shot) {
         // Pattern 1 has no neutral state. The frame pointers must be resolved again, or they
         // would still describe the free frame.
         shot.pattern = 1;
         ResolveFramePointers(&shot);
       }},
      {"an effect holds the victim", [](BattleObject& victim, BattleObject&) { BattleEffects[5].in_use = 1;
         BattleEffects[5].object.held_object = &victim; }},
  };
  for (const Case& c : cases) {
    // Rebuilds the whole situation, since the case before has changed the shared effect and
    // victim.
    SetUp();
    c.edit(Victim(), Shot());
    RecoverStuckChara(&Victim());
    EXPECT_EQ(Victim().pattern, 1u) << c.label;
    BattleEffects[5] = BattleEffect{};
  }
}

// A hit_stun of -1 in an airborne pattern with no speed would never end by itself, so recovery
// requests the fall with priority 0.
TEST_F(StuckRecovery, AnEndlessAirReactionWithoutMotionFalls) {
  BattleObject& o = Chara(1);
  o.pattern = 2;
  ResolveFramePointers(&o);
  o.hit_stun = -1;
  RecoverStuckChara(&o);
  EXPECT_EQ(o.pattern_request, 26);
  EXPECT_EQ(o.pattern_request_priority, 0);

  o.pattern_request = 7;
  o.pattern_request_priority = 3;
  RecoverStuckChara(&o);
  EXPECT_EQ(o.pattern_request, 7) << "a request of priority 0 or more stays";

  // Request and priority are put back to empty, so only the speed can hold the fall back.
  o.pattern_request = kNoRequest;
  o.pattern_request_priority = -1;
  o.vx = 10;
  RecoverStuckChara(&o);
  EXPECT_EQ(o.pattern_request, kNoRequest) << "a moving character is not stuck";
}

// Two characters walk toward each other, jump, land and turn; one line per frame of
// (pattern, frame, x, y) for both.
fixture::VdxBuilder WalkerData() {
  fixture::VdxBuilder b;
  fixture::VdxStateSpec stand;
  stand.neutral = 1;
  stand.motion = fixture::VdxMotionSpec{0x11, 0, 0, 0, 0};
  fixture::VdxStateSpec walk;
  walk.motion = fixture::VdxMotionSpec{0x10, 400, 0, 0, 0};
  fixture::VdxStateSpec jump;
  jump.stance = 1;
  jump.motion = fixture::VdxMotionSpec{0x11, 300, -2400, 0, 120};
  fixture::VdxStateSpec land;
  land.motion = fixture::VdxMotionSpec{0x11, 0, 0, 0, 0};
  b.Pattern(0, "stand").Frame(1, 30).State(stand).End(2).Jump(0);
  b.Pattern(10, "walk").Frame(2, 6).State(walk).End(1).Frame(3, 6).SameState(0).End(2).Jump(0);
  b.Pattern(15, "turn").Frame(4, 4).State(stand).End(1).Frame(5, 4).SameState(0).End(0).Jump(0);
  b.Pattern(35, "jump").Frame(6, 200).State(jump);
  // Last() is the jump frame only until the next Frame call, so this must come before the landing
  // frame is added. Target 1 is that landing frame, the second of the pattern.
  b.Last().landing_target = 1;
  b.Frame(7, 5).State(land).End(0).Jump(0);
  return b;
}

// Requests go in before StepBattle, so a trace line already shows their effect in that frame. Any
// change to this schedule or to the line format calls for a new golden file.
std::string RunWalkers(fixture::BattleFixture* f, BattleObject& a, BattleObject& b) {
  std::string trace;
  for (int frame = 0; frame < 300; ++frame) {
    if (frame == 5 || frame == 150) RequestPattern(&a, 10, 5, 0);
    if (frame == 20) RequestPattern(&b, 10, 5, 0);
    if (frame == 70) RequestPattern(&a, 35, 5, 0);
    if (frame == 110) RequestPattern(&b, 35, 5, 0);
    if (frame == 200 || frame == 260) RequestPattern(&a, 0, 5, 0);
    if (frame == 230) RequestPattern(&b, 10, 5, 0);
    StepBattle();
    char line[96];
    std::snprintf(line, sizeof line, "%3d  %3u %u %7d %6d  %3u %u %7d %6d\n", frame, a.pattern, a.frame, a.x, a.y,
                  b.pattern, b.frame, b.x, b.y);
    trace += line;
  }
  (void)f;
  return trace;
}

// Derives from BattleFixture directly, so only the two characters placed by the test take part.
class WalkTrace : public fixture::BattleFixture {};

TEST_F(WalkTrace, TwoCharactersWalkJumpLandAndTurn) {
  PlaceCharacters(2);
  UseCharaData(0, WalkerData());
  UseCharaData(1, WalkerData());
  Chara(0).x = -8000;
  Chara(1).x = 8000;
  const std::string trace = RunWalkers(this, Chara(0), Chara(1));
  const std::string path = tvos_test::GoldenPath("battle", "walk_trace.txt");
  // Rewriting ends in a skip and not a pass, as nothing has been compared.
  if (tvos_test::UpdateGoldenRequested()) {
    std::ofstream(path, std::ios::binary) << trace;
    GTEST_SKIP() << "golden trace rewritten: " << path;
  }
  // Read in binary, like the write, so line endings are compared byte for byte. A missing file
  // reads as empty and fails the comparison.
  std::ifstream in(path, std::ios::binary);
  const std::string golden((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(trace, golden);
}

}  // namespace
