// The chain of the shipped fighters as a player makes it, through the real battle frame on
// the set that ships: side 0 walks up to an idle side 1 and presses A, then B once A has
// connected, then C once B has; standing and crouching, with each of the two fighters. The
// battle's own combo record of side 0's team must count the three blows as one combo.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/SampleMatch.h"
#include "fixtures/SampleSet.h"
#include "scenes/GameMode.h"

namespace match {
namespace {

constexpr int kScriptFrames = 900;   // the fight starts near frame 270
constexpr int32_t kClose = 90 * 128;  // x units: every A of either fighter reaches from here
constexpr int kPressFrames = 20;      // a normal that has not started by then was refused
constexpr int kContactFrames = 30;    // a started normal that has not connected by then missed

constexpr uint32_t kButtons[3] = {pad::kA << pad::kBattleBitBase, pad::kB << pad::kBattleBitBase,
                                  pad::kC << pad::kBattleBitBase};

const BattleObject& Player() { return BattleCharas[0].object; }
const BattleObject& Opponent() { return BattleCharas[1].object; }
bool FightOn() { return BattlePhase == 255 && BattleClockHold == 0; }

// Both sides from their pads, the shipped set's fighters on them.
fixture::SessionSetup ShippedSet(std::array<int32_t, 2> characters) {
  fixture::SessionSetup setup = fixture::Played(kGameModeVersus, {false, false});
  setup.files = fixture::SampleSetBattleFiles();
  setup.characters = characters;
  return setup;
}

struct Stance {
  const char* what;
  uint32_t held;                  // the direction held through the string
  std::vector<uint32_t> normals;  // the patterns of A, B and C in that stance
};
const Stance kStances[] = {{"standing", pad::kNeutral, {1, 2, 3}}, {"crouching", pad::kDown, {4, 5, 6}}};

// What a string did: the normals side 0 entered, in order, and at each hit that took the
// opponent's life the hits of the team's combo in progress.
struct StringSeen {
  std::vector<uint32_t> entered;
  std::vector<int16_t> combo_at_hits;
  std::string failure;
};

class ShippedChain : public SampleMatchButtonsAboveStart {
 protected:
  // Walks up holding forward, then presses the three buttons in turn (each on every other
  // frame until its normal starts), the next one once the current normal has connected.
  StringSeen PlayString(const Stance& stance) {
    StringSeen seen;
    size_t step = 0;  // the button being pressed
    bool walking = true, waiting_contact = false;
    int phase_frames = 0;
    uint32_t previous = 0;
    int32_t life = 0;
    MatchOptions o;
    o.render = false;
    o.frames = ShortenedInSlowBuild(kScriptFrames);
    o.before_frame = [&](int) {
      RawPadState& pad = Pads()[0];
      pad = RawPadState{};
      if (!FightOn() || step >= stance.normals.size() || !seen.failure.empty()) return;
      if (walking) {
        pad.direction = Opponent().x > Player().x ? pad::kForward : pad::kBack;
        return;
      }
      pad.direction = stance.held;
      if (!waiting_contact && phase_frames % 2 == 0) pad.buttons = kButtons[step];
    };
    o.after_frame = [&](int) {
      if (!FightOn()) {
        life = Opponent().life;
        return;
      }
      const BattleObject& me = Player();
      ++phase_frames;
      if (me.pattern != previous && std::find(stance.normals.begin(), stance.normals.end(), me.pattern) != stance.normals.end())
        seen.entered.push_back(me.pattern);
      previous = me.pattern;
      if (Opponent().life < life) seen.combo_at_hits.push_back(CurrentCombo(me.team).hits);
      life = Opponent().life;
      if (step >= stance.normals.size() || !seen.failure.empty()) return;
      const std::string name = std::string(stance.what) + " normal " + std::to_string(stance.normals[step]);
      if (walking) {
        if (std::abs(Opponent().x - me.x) < kClose) walking = false, phase_frames = 0;
      } else if (!waiting_contact) {
        if (me.pattern == stance.normals[step]) {
          waiting_contact = true, phase_frames = 0;
        } else if (phase_frames > kPressFrames) {
          seen.failure = name + " never started";
        }
      } else if (me.pattern != stance.normals[step]) {
        seen.failure = name + " ended before it connected";
      } else if (me.contact_word != 0) {
        ++step, waiting_contact = false, phase_frames = 0;
      } else if (phase_frames > kContactFrames) {
        seen.failure = name + " never connected";
      }
    };
    Run(o);
    return seen;
  }

  void ExpectEachStanceChains() {
    for (const Stance& stance : kStances) {
      SCOPED_TRACE(stance.what);
      const StringSeen seen = PlayString(stance);
      EXPECT_EQ(seen.failure, "");
      EXPECT_EQ(seen.entered, stance.normals) << "A, B and C were not entered one into the next";
      EXPECT_EQ(seen.combo_at_hits, (std::vector<int16_t>{1, 2, 3})) << "the three blows were not one combo";
    }
  }
};

// Side 0 is the fighter under test, side 1 the other one.
class SwiftChain : public ShippedChain {
 protected:
  static void SetUpTestSuite() { OpenSession(ShippedSet({0, 11})); }
};
class BastionChain : public ShippedChain {
 protected:
  static void SetUpTestSuite() { OpenSession(ShippedSet({11, 0})); }
};

TEST_F(SwiftChain, StandingAndCrouchingABCConnectAsOneComboOfThreeHits) {
  ASSERT_EQ(fixture::SampleSetFighterOf(0), 0);
  ExpectEachStanceChains();
}

TEST_F(BastionChain, StandingAndCrouchingABCConnectAsOneComboOfThreeHits) {
  ASSERT_EQ(fixture::SampleSetFighterOf(11), 1);
  ExpectEachStanceChains();
}

}  // namespace
}  // namespace match
