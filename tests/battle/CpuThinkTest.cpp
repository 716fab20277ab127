// The CPU opponent's per-frame think and fixed rules: the input stage, threat prediction and
// responses, guarding, the giant latch, the training dummy and the throw escape, and a trace
// of the main-stream draws of every think over a scripted CPU-versus-CPU stretch.
#include "battle/CpuOpponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/Golden.h"
#include "Quillkit/Vdx6Files.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFixture.h"
#include "battle/CpuTestSupport.h"
#include "battle/BattleFrame.h"
#include "battle/BattleSetup.h"
#include "battle/CharaDataSet.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "fixtures/CharaDataWriters.h"
#include "fixtures/CpuScriptWriter.h"
#include "fixtures/VdxBuilder.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"
#include "training/BattleMenuHooks.h"

namespace {

using fixture::CpfCell;
using fixture::CpfWriter;
using tvos_test::PeekDraws;

// The think only needs a command set to be present; the command rules read it, not the think.
alignas(64) const std::array<uint8_t, 4096> kCommandSetStandIn{};
// Both slots point at this one zeroed block. What matters is that the pointer is not null:
// ThinkDecidesTheGuardAndPlaysTheScript sets it to nullptr to stop the think.
const CommandSet* StandInCommands() {
  return reinterpret_cast<const CommandSet*>(kCommandSetStandIn.data());
}

// The stance codes used here are 0 standing, 1 airborne and 2 crouching. Fields not set here keep
// the defaults of VdxStateSpec, and .State({}) in the patterns below relies on the same defaults.
fixture::VdxStateSpec StateSpec(uint8_t neutral, uint8_t attack_state, uint8_t stance = 0) {
  fixture::VdxStateSpec spec;
  spec.neutral = neutral;
  spec.attack_state = attack_state;
  spec.stance = stance;
  return spec;
}

class CpuThinkTest : public tvos_test::CpuFixture {
 protected:
  // Besides the normal run before each test, table tests call this again for each case, so it has
  // to rebuild everything a case may have changed, globals such as RoundEndState included.
  void SetUp() override {
    BattleFixture::SetUp();
    StartCpuTest(777);
    // Slot 1 plays an attack: pattern 300 waits two frames, then attacks.
    fixture::VdxBuilder b;
    // Pattern 0 is the neutral frame that tests use for a character free to act. Patterns 17 and
    // 300 start on frames without the neutral mark and serve as the busy states.
    b.Pattern(0, "stand").Frame(10, 4).State(StateSpec(1, 0)).Body(0, -20, -90, 20, 0);
    b.Pattern(17, "guard").Frame(10, 4).State({});
    b.Pattern(300, "attack").Frame(10, 2).State({}).End(1);
    b.Frame(11, 3).State(StateSpec(0, 1)).Hit(0, 0, -70, 40, -50).Attack({});
    // Its stance of 2 is what makes the shield and the dodge answer with direction 2.
    b.Pattern(301, "crouching attack").Frame(12, 3).State(StateSpec(0, 1, 2))
        .Hit(0, 0, -30, 40, -10).Attack({});
    for (int s = 0; s < 2; ++s) {
      UseCharaData(s, b);
      // The record points into the data that UseCharaData has just loaded for this slot, so it has
      // to be looked up after that call and again whenever the pattern, the frame or the data
      // changes.
      Chara(s).frame_record = GetVdxFrame(CharaDataSets[static_cast<size_t>(s)].vdx, 0, 0);
      Chara(s).cpu = 1;
      BattleCharas[static_cast<size_t>(s)].commands = StandInCommands();
    }
    ResetCpuAi();
  }
  // Puts a character at an exact point of a pattern without running the battle. It zeroes
  // attack_state, so a test that wants a live attack must set that field after this call. The
  // frame may lie outside the pattern, as in the missing-frame case.
  void Attack(int slot, uint32_t pattern, uint32_t frame, uint32_t ticks) {
    BattleObject& o = Chara(slot);
    o.pattern = pattern;
    o.frame = frame;
    o.ticks = ticks;
    o.attack_state = 0;
    o.frame_record = GetVdxFrame(CharaDataSets[static_cast<size_t>(slot)].vdx, pattern, frame);
  }
  // Looks the record up again after a test has written pattern or frame directly. Without it the
  // code under test would still see the old frame's neutral mark. Unlike Attack, it leaves ticks
  // and attack_state alone.
  void Resolve(int slot) {
    BattleObject& o = Chara(slot);
    o.frame_record = GetVdxFrame(CharaDataSets[static_cast<size_t>(slot)].vdx, o.pattern, o.frame);
  }
};

// A result of 0xFFFF means no attack is near enough. From frame 0 with ticks 1 the answer is 0; a
// hit freeze of 3 turns it into 2, and a freeze of 4 already gives 0xFFFF.
TEST_F(CpuThinkTest, PredictsTheNextAttackFrameWithinThree) {
  struct Case {
    const char* name;
    uint32_t pattern, frame, ticks;
    uint8_t attack_state, hit_freeze;
    int32_t frames;
  };
  const Case cases[] = {
      {"in the attack frame with its state code", 300, 1, 0, 1, 0, 0},
      {"attack frame entered through the frame end", 300, 0, 1, 0, 0, 0},
      {"one frame of waiting left", 300, 0, 0, 0, 0, 1},
      {"hit freeze adds its frames", 300, 0, 1, 0, 3, 2},
      {"hit freeze too long", 300, 0, 1, 0, 4, 0xFFFF},
      {"standing frame never attacks", 0, 0, 0, 0, 0, 0xFFFF},
      {"missing frame", 300, 9, 0, 0, 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Attack(1, c.pattern, c.frame, c.ticks);
    // Set after Attack, which has just cleared it.
    Chara(1).attack_state = c.attack_state;
    Chara(1).hit_freeze = c.hit_freeze;
    EXPECT_EQ(PredictAttackFrames(&Chara(1)), c.frames);
  }
  // A character without data yields the same "no attack" value. This comes last because Attack
  // does not restore data_set.
  Chara(1).data_set = nullptr;
  EXPECT_EQ(PredictAttackFrames(&Chara(1)), 0xFFFF);
}

// Slot 1 is in a live attack throughout, so each nullptr after the first check comes from one
// condition: asking for itself, being on standby, or sharing slot 0's team. Standby is put back to
// 0 before the team check to keep the two apart.
TEST_F(CpuThinkTest, ThreatsComeFromTheOtherSideOnly) {
  Attack(1, 300, 1, 0);
  Chara(1).attack_state = 1;
  EXPECT_EQ(FindThreat(&Chara(0)), &Chara(1));
  EXPECT_EQ(FindThreat(&Chara(1)), nullptr);  // not itself
  Chara(1).standby = 1;
  EXPECT_EQ(FindThreat(&Chara(0)), nullptr);
  Chara(1).standby = 0;
  Chara(1).team = 0;
  EXPECT_EQ(FindThreat(&Chara(0)), nullptr);
}

TEST_F(CpuThinkTest, ShieldAndDodgeWriteTheInputWords) {
  // With no attack running, both calls return 0 and leave the button word as it was.
  EXPECT_EQ(CpuShield(&Chara(0)), 0);
  EXPECT_EQ(CpuDodge(&Chara(0)), 0);
  EXPECT_EQ(Chara(0).buttons, 0u);
  Attack(1, 301, 0, 0);
  Chara(1).attack_state = 1;
  // Old bits that neither answer uses. The exact comparison after the call shows that the shield
  // replaces the whole word instead of adding to it.
  Chara(0).buttons = 0x1000 | 0x10000;
  EXPECT_EQ(CpuShield(&Chara(0)), 1);
  // A button is written twice, as its low bit and as the same bit 12 places higher: 0x8 goes with
  // 0x8000, and the dodge's 0x3 goes with 0x3000.
  EXPECT_EQ(Chara(0).buttons, 0x8000u | 0x8u);
  EXPECT_EQ(Chara(0).raw_direction, 2);  // the threat crouches
  Chara(0).buttons = 0x8000;
  EXPECT_EQ(CpuDodge(&Chara(0)), 1);
  EXPECT_EQ(Chara(0).buttons, 0x3000u | 0x3u);
  EXPECT_EQ(Chara(0).raw_direction, 2);
  // In hit freeze the shield writes only the direction.
  Chara(0).buttons = 0;
  // The return value is still 1 here, so a caller cannot take it as proof that a button was
  // pressed.
  Chara(0).hit_freeze = 2;
  EXPECT_EQ(CpuShield(&Chara(0)), 1);
  EXPECT_EQ(Chara(0).buttons, 0u);
  // STATUS SHIELD follows the dummy's stance setting.
  Chara(0).hit_freeze = 0;
  GameMode = kGameModeTraining;
  // The threat still crouches and the direction still holds 2 from before, so reading 0 afterwards
  // shows that the setting overrides the threat's stance.
  TrainingSettings.ENEMY_DEFENCE = 4;
  TrainingSettings.ENEMY_STATUS = 0;
  EXPECT_EQ(CpuShield(&Chara(0)), 1);
  EXPECT_EQ(Chara(0).raw_direction, 0);
}

TEST_F(CpuThinkTest, InputStageClearsTheWordsAndAnswersAThreat) {
  // Leftovers from an earlier frame. The stage wipes both words even when there is no threat to
  // answer.
  Chara(0).raw_direction = 6;
  Chara(0).buttons = 0x1001;
  CpuDefenceInput(&Chara(0));
  EXPECT_EQ(Chara(0).raw_direction, 0);
  EXPECT_EQ(Chara(0).buttons, 0u);

  Attack(1, 300, 1, 0);
  Chara(1).attack_state = 1;
  g_BattleRules.difficulty = 4;
  // Decision 2 (no guard): a successful chance shields at once and the decision clears.
  struct Case {
    uint8_t decision;
    bool shields;
    uint8_t after;
  };
  for (int i = 0; i < 30; ++i) {
    // Put back on every pass, because either outcome replaces it: success leaves it undecided and
    // failure leaves it refused.
    Chara(0).cpu_defence = kCpuDefenceNoGuard;
    // The peek works on a saved copy of the streams, so the call below takes this same draw.
    std::vector<int32_t> next = PeekDraws(1);
    // The limit is inclusive, so 41 of the 100 remainders succeed: a draw of 140 shields, while
    // 141 is refused and leaves the buttons at 0.
    bool success = next[0] % 100 <= 40;
    CpuDefenceInput(&Chara(0));
    EXPECT_EQ(Chara(0).cpu_defence, success ? kCpuDefenceUndecided : kCpuDefenceRefused);
    EXPECT_EQ(Chara(0).buttons, success ? 0x8008u : 0u);
  }
  // Decision 11: shield, or on one draw in eight a dodge.
  for (int i = 0; i < 30; ++i) {
    // A pending decision is answered whatever the draw, which only picks the kind: 16 is a
    // multiple of 8 and gives the dodge, 17 gives the shield.
    Chara(0).cpu_defence = kCpuDefencePending;
    std::vector<int32_t> next = PeekDraws(1);
    CpuDefenceInput(&Chara(0));
    EXPECT_EQ(Chara(0).cpu_defence, kCpuDefenceUndecided);
    EXPECT_EQ(Chara(0).buttons, next[0] % 8 == 0 ? 0x3003u : 0x8008u);
  }
  // During the round end nothing is answered and nothing drawn.
  RoundEndState = 1;
  // The attack is still live, so only the round end can hold this decision back. It has to stay
  // pending, not be cleared.
  Chara(0).cpu_defence = kCpuDefencePending;
  uint32_t before = Draws();
  CpuDefenceInput(&Chara(0));
  EXPECT_EQ(Draws(), before);
  EXPECT_EQ(Chara(0).cpu_defence, kCpuDefencePending);
}

// A guard can come from a decision, from the landing-reaction marker or from already being in a
// guard pattern. The cases expecting 0 mostly pair one of these with a single condition that must
// override it.
TEST_F(CpuThinkTest, GuardingAHit) {
  struct Case {
    const char* name;
    std::function<void(BattleObject&)> set;
    int guards;
  };
  const Case cases[] = {
      {"neutral and decided to guard", [](BattleObject& o) { o.cpu_defence = 1; }, 1},
      {"neutral and decided not to", [](BattleObject& o) { o.cpu_defence = 2; }, 0},
      {"landing-reaction marker", [](BattleObject& o) { o.landing_reaction_marker = 1; }, 1},
      {"thrown", [](BattleObject& o) { o.cpu_defence = 1; o.thrown = 1; }, 0},
      {"control lock", [](BattleObject& o) { o.cpu_defence = 1; o.control_lock = 1; }, 0},
      {"knocked out", [](BattleObject& o) { o.cpu_defence = 1; o.ko_mark = 1; }, 0},
      {"round end", [](BattleObject& o) { o.landing_reaction_marker = 1; RoundEndState = 2; }, 0},
      {"busy in a guard pattern", [](BattleObject& o) { o.pattern = 17; }, 1},
      {"busy in another pattern", [](BattleObject& o) { o.pattern = 300; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh state for each case. The round-end case writes a global, and the guard-pattern case
    // after it expects 1, so it depends on this reset.
    SetUp();
    c.set(Chara(0));
    // Must follow set, since two of the cases change the pattern.
    Resolve(0);
    EXPECT_EQ(CpuGuards(&Chara(0), &Chara(1)), c.guards);
  }
}

// The marks lie at three quarters, half and one quarter of the vitality of 11400 set by the
// fixture: 8550, 5700 and 2850. Life 8549 is just below the first and adds bit 1, 5699 adds bit 2,
// and 2849 adds bit 4, giving 7.
TEST_F(CpuThinkTest, EachGiantLifeMarkSetsTheLatchOnce) {
  CharaSelectList = std::make_unique<CharaSelectSlots>();
  auto entry = std::make_unique<CharaListEntry>();
  std::memset(entry.get(), 0, sizeof(CharaListEntry));
  entry->GiantFlag = 2;
  // The giant flag is read from the select list, not from the battle object. The fixture's
  // TearDown releases the list so it does not reach the next test.
  CharaSelectList->slots[0] = std::move(entry);
  BattleObject& o = Chara(0);
  // Marks count only during hit stun, so every step below needs this.
  o.hit_stun = 5;
  struct Step {
    int32_t life;
    uint16_t bits;
    uint8_t latch;
  };
  const Step steps[] = {
      {9000, 0, 0}, {8549, 1, 1}, {8000, 1, 0}, {5699, 3, 1}, {5000, 3, 0}, {2849, 7, 1},
      {100, 7, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.life);
    o.life = s.life;
    // Cleared before each call, so a 1 afterwards was set by this very step. At 8000 the first bit
    // is already stored, and the latch stays 0.
    o.cpu_abc_latch = 0;
    CpuDefenceInput(&o);
    EXPECT_EQ(o.giant_latch, s.bits);
    EXPECT_EQ(o.cpu_abc_latch, s.latch);
  }
  // Not in hit stun, or frozen: no mark.
  o.giant_latch = 0;
  // Life is still 100, below all three marks, and the bits were just cleared. An unfrozen hit stun
  // would therefore set them at once, so a final 0 shows that both conditions block it.
  o.hit_stun = 0;
  CpuDefenceInput(&o);
  o.hit_stun = 3;
  o.hit_freeze = 1;
  CpuDefenceInput(&o);
  EXPECT_EQ(o.giant_latch, 0);
}

// Runs each setting over the first twelve frames of a throw and checks both the answer and the
// number of draws, because an extra draw would shift every later random choice.
TEST_F(CpuThinkTest, ThrowEscapeByTheTrainingSetting) {
  EXPECT_EQ(CpuThrowEscape(&Chara(0)), 0);  // outside training never
  GameMode = kGameModeTraining;
  struct Case {
    uint32_t mode;
    std::vector<int32_t> t;  // frames of the throw, in order
  };
  for (uint32_t mode = 0; mode <= 8; ++mode) {
    SCOPED_TRACE(mode);
    TrainingSettings.THROW_RECOVERY = mode;
    // No escape frame chosen yet. Modes 3 and 6 fill this in at frame 0 and compare against it on
    // later frames, so a value left from the previous mode would spoil the run.
    TrainingEscapeFrame = -1;
    for (int32_t t = 0; t < 12; ++t) {
      // Two draws are peeked because mode 6 can take that many in one call.
      std::vector<int32_t> next = PeekDraws(2);
      int expected = 0;
      uint32_t draws = 0;
      // Read before the call. At frame 0 the switch replaces it with the predicted choice; on
      // later frames it is the choice the first call stored.
      int32_t frame_before = TrainingEscapeFrame;
      switch (mode) {
        case 0: break;
        case 1: expected = t == 0; break;
        case 2: expected = t > 6; break;
        // One draw at frame 0 picks a frame from 0 to 7. A draw of 13 gives 5, so the escape comes
        // at t 5 and on no other frame.
        case 3:
          if (t == 0) { draws = 1; frame_before = next[0] % 8; }
          expected = t == frame_before;
          break;
        case 4:
          if (t == 0) { draws = 1; expected = next[0] % 2 == 0; }
          break;
        // A new coin toss on each frame from 7 on, unlike mode 4, which tosses once at frame 0.
        case 5:
          if (t > 6) { draws = 1; expected = next[0] % 2 == 0; }
          break;
        // The first draw decides whether to escape at all, and only an even one leads to a second
        // draw for the frame. Draws 4 and 11 give frame 3; an odd first draw stores -1, which no
        // frame matches.
        case 6:
          if (t == 0) {
            draws = next[0] % 2 == 0 ? 2 : 1;
            frame_before = next[0] % 2 == 0 ? next[1] % 8 : -1;
          }
          expected = t == frame_before;
          break;
        default: expected = 1; break;
      }
      uint32_t before = Draws();
      // Stops at the first mismatch, since a wrong draw or stored frame would make the later
      // predictions meaningless.
      ASSERT_EQ(ThrowEscapeRoll(t), expected) << "t " << t;
      ASSERT_EQ(Draws() - before, draws) << "t " << t;
    }
  }
}

// An airborne busy frame for the recoveries: slot 0 in a launch (hit stun negative).
class CpuRecoveryTest : public CpuThinkTest {
 protected:
  // The base setup comes first because it loads the shared patterns into both slots. Slot 0 then
  // gets its own data, so its frame record must be looked up anew; slot 1 keeps the attack
  // patterns.
  void SetUp() override {
    CpuThinkTest::SetUp();
    fixture::VdxBuilder b;
    b.Pattern(0, "stand").Frame(10, 4).State(StateSpec(1, 0));
    b.Pattern(26, "launched").Frame(10, 60).State(StateSpec(0, 0, 1));
    UseCharaData(0, b);
    BattleObject& o = Chara(0);
    o.pattern = 26;
    o.frame_record = GetVdxFrame(CharaDataSets[0].vdx, 26, 0);
    o.hit_stun = -1;
    // 255 stands for no vector chosen yet; the down recovery test checks for it before and after.
    o.reaction_vector = 255;
  }
};

// The marker and the recovery itself are separate results. Modes 4 and 9 set the marker without
// starting anything, while a failed precondition leaves both unset.
TEST_F(CpuRecoveryTest, AirRecoveryByTheAirMode) {
  struct Case {
    const char* what;
    std::function<void(BattleObject&)> set;
    uint32_t mode;
    bool taken;    // the recovery marker
    bool done;     // a recovery started
    uint32_t draws;
  } cases[] = {
      {"mode 1 recovers at once", [](BattleObject&) {}, 1, true, true, 0},
      {"mode 3 draws the kind", [](BattleObject&) {}, 3, true, true, 1},
      {"mode 4 without the permit: marker only", [](BattleObject&) {}, 4, true, false, 0},
      {"mode 9 takes nothing", [](BattleObject&) {}, 9, true, false, 0},
      {"no air-recovery flag", [](BattleObject& o) { o.air_recovery_flag = 0; }, 1, false, false, 0},
      {"level 0", [](BattleObject& o) { o.reaction_level = 0; }, 1, false, false, 0},
      {"level 255", [](BattleObject& o) { o.reaction_level = 255; }, 1, false, false, 0},
      {"fifth reaction frame", [](BattleObject& o) { o.frames_in_reaction = 5; }, 1, false, false, 0},
      {"fourth reaction frame", [](BattleObject& o) { o.frames_in_reaction = 4; }, 1, true, true, 0},
      {"hit stun not negative", [](BattleObject& o) { o.hit_stun = 0; }, 1, false, false, 0},
      {"round end", [](BattleObject&) { RoundEndState = 1; }, 1, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    BattleObject& o = Chara(0);
    // A state that qualifies for recovery, written before set runs, so each refusing case breaks
    // exactly one condition.
    o.air_recovery_flag = 1;
    o.reaction_level = 1;
    c.set(o);
    CpuAirRecoveryMode = c.mode;
    // Held at 9 in every case, so the air mode is the only mode that varies.
    CpuDownRecoveryMode = 9;
    const uint32_t before = Draws();
    // The result is 0 even when a recovery starts; success has to be read from the object's
    // fields.
    EXPECT_EQ(CpuRecovery(&o), 0);
    EXPECT_EQ(o.recovery_window_mark != 0, c.taken);
    EXPECT_EQ(o.recovery_done != 0, c.done);
    EXPECT_EQ(Draws() - before, c.draws);
  }
}

// The window counts down by one per call: 3 becomes 2 and nothing else happens. The second call
// reaches 1 and takes the recovery in that same call.
TEST_F(CpuRecoveryTest, DownRecoveryArmsWhenTheWindowReachesOne) {
  CpuAirRecoveryMode = 9;
  CpuDownRecoveryMode = 0;
  BattleObject& o = Chara(0);
  o.recovery_time = 3;
  CpuRecovery(&o);
  EXPECT_EQ(o.recovery_time, 2);
  EXPECT_EQ(o.recovery_armed, 0);
  EXPECT_EQ(o.reaction_vector, 255) << "not yet";
  CpuRecovery(&o);
  EXPECT_EQ(o.recovery_time, 0) << "the reaction vector's recovery value replaced the window";
  EXPECT_EQ(o.reaction_vector, 94) << "mode 0 takes vector 4";
  EXPECT_EQ(o.recovery_window_mark, 1);

  SetUp();
  BattleObject& standing = Chara(0);
  // Only the record changes. Hit stun is still -1 and the pattern number still 26, so the neutral
  // mark of the frame is what stops the recovery.
  standing.frame_record = GetVdxFrame(CharaDataSets[0].vdx, 0, 0);  // neutral: no recovery
  standing.recovery_time = 1;
  // Starts already armed with the window at 1, to show that the call disarms it without choosing a
  // vector.
  standing.recovery_armed = 1;
  CpuRecovery(&standing);
  EXPECT_EQ(standing.recovery_armed, 0);
  EXPECT_EQ(standing.reaction_vector, 255);
}

// Ties the per-frame roll to the object: thrown_frames supplies the frame number, so 0 meets mode
// 1's condition and 1 no longer does.
TEST_F(CpuRecoveryTest, ThrowEscapeCountsTheFramesOfTheThrow) {
  GameMode = kGameModeTraining;
  TrainingSettings.THROW_RECOVERY = 1;  // escape at the throw's first frame only
  BattleObject& o = Chara(0);
  o.thrown_frames = 0;
  EXPECT_EQ(CpuThrowEscape(&o), 1);
  o.thrown_frames = 1;
  EXPECT_EQ(CpuThrowEscape(&o), 0);
}

TEST_F(CpuThinkTest, TrainingDummyStanceAndActionCounter) {
  GameMode = kGameModeTraining;
  struct Case {
    uint32_t status;
    uint8_t direction;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 8}, Case{2, 2}, Case{3, 5}, Case{4, 5}, Case{5, 5}}) {
    SCOPED_TRACE(c.status);
    TrainingSettings.ENEMY_STATUS = c.status;
    // A value that none of the stances write. Status 3, 4 and 5 must leave it there, which shows
    // that the call did not touch the direction.
    Chara(0).raw_direction = 5;
    TrainingDummyInput(&Chara(0));
    EXPECT_EQ(Chara(0).raw_direction, c.direction);
  }
  TrainingSettings.ENEMY_STATUS = 0;
  // ACTION A to C press their button once the counter passed 240; hit stun restarts it.
  for (uint32_t action : {1u, 2u, 3u}) {
    SCOPED_TRACE(action);
    TrainingSettings.ENEMY_ACTION = action;
    TrainingActionCounter = 0;
    Chara(0).hit_stun = 0;
    // The counter is tested before it is raised. These calls see 0 to 240 and press nothing; the
    // next one sees 241, presses and starts again from 0.
    for (int i = 0; i < 241; ++i) {
      Chara(0).buttons = 0;
      TrainingDummyInput(&Chara(0));
      ASSERT_EQ(Chara(0).buttons, 0u);
    }
    EXPECT_EQ(TrainingActionCounter, 241);
    TrainingDummyInput(&Chara(0));
    // Action 3 gives bit 4, so the expected word is 0x4004.
    uint32_t bit = 1u << (action - 1);
    EXPECT_EQ(Chara(0).buttons, bit << 12 | bit);
    EXPECT_EQ(TrainingActionCounter, 0);
    Chara(0).hit_stun = 4;
    TrainingActionCounter = 200;
    TrainingDummyInput(&Chara(0));
    // Hit stun drops the 200 to 0 and the same call then counts one, hence 1 and not 0.
    EXPECT_EQ(TrainingActionCounter, 1);
  }
  // ACTION D is pressed by the input stage, standing or crouching by the setting.
  TrainingSettings.ENEMY_ACTION = 4;
  TrainingSettings.ENEMY_STATUS = 2;
  // The loop above ends in hit stun, which would restart the counter before it could fire.
  Chara(0).hit_stun = 0;
  TrainingActionCounter = 241;
  CpuDefenceInput(&Chara(0));
  // The input stage clears the words on entry, so this press has to be written after that
  // clearing.
  EXPECT_EQ(Chara(0).buttons, 0x8008u);
  EXPECT_EQ(Chara(0).raw_direction, 2);
  EXPECT_EQ(TrainingActionCounter, 0);
}

// Here the action counter holds a state instead of a time. The usual path is 0 until busy, 1 until
// neutral, then the reversal and 100, 101 once busy again, and back to 0 at the next neutral
// frame.
TEST_F(CpuThinkTest, TrainingDummyReversalStates) {
  GameMode = kGameModeTraining;
  TrainingSettings.ENEMY_STATUS = 0;
  TrainingSettings.ENEMY_ACTION = 6;  // RECOVER B
  struct Step {
    const char* name;
    int32_t counter;
    bool neutral;
    int32_t hit_stun;
    int32_t after;
    uint32_t buttons;
  };
  const Step steps[] = {
      {"0: waits for a busy state", 0, true, 0, 0, 0},
      {"0: busy", 0, false, 0, 1, 0},
      {"1: busy, no cancel", 1, false, 0, 1, 0},
      {"1: neutral again: the reversal", 1, true, 0, 100, 0x2002},
      {"100: busy", 100, false, 0, 101, 0},
      {"101: neutral", 101, true, 0, 0, 0},
      {"above 101: back to 0 at once", 150, false, 0, 1, 0},
      {"2 to 99: nothing", 50, true, 0, 50, 0},
      {"hit stun: 1", 100, false, 3, 1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    TrainingActionCounter = s.counter;
    Chara(0).pattern = s.neutral ? 0 : 300;
    Chara(0).frame = 0;
    Resolve(0);
    Chara(0).hit_stun = s.hit_stun;
    Chara(0).buttons = 0;
    TrainingDummyInput(&Chara(0));
    EXPECT_EQ(TrainingActionCounter, s.after);
    EXPECT_EQ(Chara(0).buttons, s.buttons);
  }
  // The cancel marker 2 also lets the reversal out of a busy state.
  TrainingActionCounter = 1;
  Chara(0).pattern = 300;
  Resolve(0);
  // The last step left hit stun at 3, which would force state 1 and hide the reversal.
  Chara(0).hit_stun = 0;
  Chara(0).shield_state = 2;
  TrainingDummyInput(&Chara(0));
  EXPECT_EQ(TrainingActionCounter, 100);
}

TEST_F(CpuThinkTest, TrainingDummyDefenceDecisions) {
  GameMode = kGameModeTraining;
  TrainingSettings.ENEMY_STATUS = 0;
  struct Case {
    uint32_t defence, type;
    bool free;
    int32_t hit_counter;  // before the call (the call adds 1)
    // Negative values mark results that depend on the peeked draw; they are turned into real
    // decisions just before the comparison.
    int expected;         // -1: odd draw 1 / even 2; -2: odd 2 / even unchanged (0)
    uint32_t draws;
  };
  const Case cases[] = {
      {0, 0, true, 0, 0, 0},   {1, 0, true, 0, 1, 0},   {2, 0, true, 0, 1, 0},
      {3, 0, true, 0, 2, 0},   {5, 0, true, 0, 2, 0},   {6, 0, true, 0, 0, 0},
      {1, 1, true, 10, 1, 0},  {1, 1, true, 49, 0, 0},  {4, 1, true, 10, 2, 0},
      {1, 2, true, 0, -1, 1},  {3, 2, true, 0, -2, 1},  {0, 2, true, 0, 0, 0},
      {1, 0, false, 0, 1, 0},  {4, 0, false, 0, 2, 0},  {1, 1, false, 0, 0, 0},
      {2, 2, false, 0, -1, 1}, {5, 2, false, 0, 2, 0},  {7, 2, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "defence " << c.defence << " type " << c.type
                                    << (c.free ? " free" : " busy") << " hits " << c.hit_counter);
    TrainingSettings.ENEMY_DEFENCE = c.defence;
    TrainingSettings.ENEMY_DEFENCETYPE = c.type;
    TrainingHitCounter = c.hit_counter;
    // Back to undecided, since an existing decision would be kept and hide the result of this
    // case.
    Chara(0).cpu_defence = 0;
    std::vector<int32_t> next = PeekDraws(1);
    uint32_t before = Draws();
    TrainingDummyDefence(&Chara(0), c.free);
    int expected = c.expected;
    // A draw of 7 is odd and gives decision 1, a draw of 8 gives 2. Under -2 the same draws give 2
    // and leave 0.
    if (expected == -1) expected = next[0] % 2 == 1 ? 1 : 2;
    if (expected == -2) expected = next[0] % 2 == 1 ? 2 : 0;
    EXPECT_EQ(Chara(0).cpu_defence, expected);
    EXPECT_EQ(Draws() - before, c.draws);
    EXPECT_EQ(TrainingHitCounter, c.hit_counter + 1);
  }
  // A decision already made stays; COMBO clears it first while free.
  TrainingSettings.ENEMY_DEFENCE = 3;
  TrainingSettings.ENEMY_DEFENCETYPE = 0;
  // Setting 3 with type 0 would give 2 from an undecided state, so the 1 can remain only if the
  // earlier decision is respected.
  Chara(0).cpu_defence = 1;
  TrainingDummyDefence(&Chara(0), true);
  EXPECT_EQ(Chara(0).cpu_defence, 1);
  TrainingSettings.ENEMY_DEFENCETYPE = 1;
  TrainingHitCounter = 0;
  TrainingDummyDefence(&Chara(0), true);
  EXPECT_EQ(Chara(0).cpu_defence, 2);
  // A reaction of kind 5 or 10 restarts the hit counter.
  Chara(0).current_reaction.kind = 10;
  TrainingDummyDefence(&Chara(0), false);
  EXPECT_EQ(TrainingHitCounter, 0);
  // In CPU status the dummy rolls its guard like any CPU.
  TrainingSettings.ENEMY_STATUS = 3;
  // The fixture zeroes the script buffers and this test loads none, so the guard skill read here
  // is 0.
  Chara(0).cpu_defence = 0;
  TrainingDummyDefence(&Chara(0), true);
  EXPECT_EQ(Chara(0).cpu_defence, 2);  // guard skill 0
}

// Row 3 is the only row given a chance and a weight, and both its chance and the guard skill are
// 100, so the outcome is fixed although draws are taken.
TEST_F(CpuThinkTest, ThinkDecidesTheGuardAndPlaysTheScript) {
  CpfWriter w;
  w.GuardSkill(100);
  w.Row(3).chance = 100;
  w.Row(3).weight = 1;
  CpfCell cell;
  cell.action = 7;
  cell.hold = 3;
  w.Row(3).cells[0] = cell;
  // Use copies the script's bytes at this moment, so the row and its cell must be complete before
  // it.
  Use(w, 0);
  uint32_t before = Draws();
  CpuThink(&BattleCharas[0], 0);
  // The race, the chance roll and the guard roll.
  EXPECT_EQ(Draws() - before, 3u);
  EXPECT_EQ(Chara(0).cpu_script_row, 3);
  EXPECT_EQ(Chara(0).buttons, 0x1001u);
  EXPECT_EQ(Chara(0).cpu_defence, kCpuDefenceGuard);
  // Busy: no selection and no guard roll; a reaction of kind 5 guards.
  Chara(0).pattern = 300;
  Resolve(0);
  Chara(0).cpu_defence = 0;
  Chara(0).current_reaction.kind = 5;
  before = Draws();
  CpuThink(&BattleCharas[0], 0);
  EXPECT_EQ(Draws(), before);
  EXPECT_EQ(Chara(0).cpu_defence, kCpuDefenceGuard);
  // Without command data, or under the control lock, nothing happens.
  Chara(0).cpu_hold_counter = 2;
  BattleCharas[0].commands = nullptr;
  CpuThink(&BattleCharas[0], 0);
  EXPECT_EQ(Chara(0).cpu_hold_counter, 2);
}

// Both characters think for 600 frames on small scripts while slot 1 attacks now and then; the
// number of main-stream draws of every input stage and think is compared with the reviewed
// trace, so any change in the number or order of draws shows.
TEST_F(CpuThinkTest, DrawCountTraceOfAScriptedStretch) {
  for (int s = 0; s < 2; ++s) {
    CpfWriter w;
    w.GuardSkill(s == 0 ? 55 : 100);
    for (int r = 1; r <= 6; ++r) {
      auto& row = w.Row(r);
      row.chance = 30 + 10 * r;
      row.weight = r;
      row.cooldown = 20 * r;
      row.interruptible = r == 2;
      row.distance_max = r == 4 ? 100 : 0;
      for (int c = 0; c < 4; ++c) {
        CpfCell& cell = row.cells[static_cast<size_t>(c)];
        // Gives actions from 0 to 14, wrapping at 15: row 4 runs 12, 13, 14 and then 0.
        cell.action = static_cast<uint8_t>((r * 3 + c) % 15);
        cell.hold = static_cast<int16_t>(2 + c);
        cell.spread = static_cast<int16_t>(r % 3);
        cell.flags = c == 3 ? kCpuCellStopAtEnd : 0;
      }
    }
    // Replaces an action the loop has already written, so it belongs after the loop and before
    // Use.
    w.Row(5).cells[1].action = kCpuActionBranch;
    w.Row(5).cells[1].hold = 1;
    w.Row(5).cells[1].command = 6;
    Use(w, s);
  }
  g_BattleRules.difficulty = 3;
  std::ostringstream trace;
  for (int frame = 0; frame < 600; ++frame) {
    // Slot 1 attacks in the last ten of every fifty frames. Frames 40 and 41 show the waiting
    // frame and 42 to 49 the attack frame, so both the approach and the hit are covered.
    bool attacking = frame % 50 >= 40;
    Attack(1, attacking ? 300 : 0, attacking && frame % 50 >= 42 ? 1 : 0, 0);
    Chara(1).attack_state = attacking ? 1 : 0;
    Chara(0).shield_state = frame % 7 == 0 ? 1 : 0;
    // Makes slot 0 undecided again at frames 0, 90, 180 and so on.
    if (frame % 90 == 0) Chara(0).cpu_defence = 0;
    trace << frame;
    // Both slots draw from the same main stream, so slot 0 must go first, with input before think.
    // Another order would hand the draws to different rolls and could change the trace.
    for (int s = 0; s < 2; ++s) {
      uint32_t before = Draws();
      CpuDefenceInput(&Chara(s));
      uint32_t input = Draws() - before;
      // Taken again so the two stages are counted apart. A slot whose input drew once and whose
      // think drew three times is written as 1/3.
      before = Draws();
      CpuThink(&BattleCharas[static_cast<size_t>(s)], s);
      trace << ' ' << input << '/' << Draws() - before;
    }
    trace << '\n';
  }
  const std::string path = tvos_test::GoldenPath("battle", "cpu_think_draws.txt");
  // In update mode the file is rewritten and the test skipped, so a run that compared nothing does
  // not count as a pass.
  if (tvos_test::UpdateGoldenRequested()) {
    std::ofstream(path, std::ios::binary) << trace.str();
    GTEST_SKIP() << "golden trace rewritten: " << path;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A golden file that cannot be opened reads as an empty string. Failing here names the path
  // instead of printing a difference of 600 lines.
  ASSERT_FALSE(golden.empty()) << path;
  EXPECT_EQ(trace.str(), golden);
}

}  // namespace
