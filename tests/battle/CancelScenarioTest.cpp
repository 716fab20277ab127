// Cancels as a player makes them, through the real battle frame: both sides are played from
// their pads, side 0 by a script that reads the fight frame by frame, side 1 standing still.
// Side 0 is the chain fighter of the sample set (its normals all chain, its type has the
// reverse-beat rule). A jump cancel may be taken once in each entry of a normal, so a second
// crouch A that connects jumps again; a reverse beat lets a weaker normal follow a stronger one
// only when it was not used since the last neutral state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/SampleMatch.h"
#include "scenes/GameMode.h"

namespace match {
namespace {

constexpr int kScriptFrames = 1500;  // the fight starts near frame 270
constexpr int32_t kClose = 9000;     // x units: the stand normals reach the opponent from here
constexpr uint32_t kJumpBack = 37, kJumpUp = 36, kJumpForward = 35;

bool IsJump(uint32_t pattern) { return pattern >= kJumpForward && pattern <= kJumpBack; }
bool IsNormal(uint32_t pattern) { return pattern >= 1 && pattern <= 9; }

const BattleObject& Player() { return BattleCharas[0].object; }
const BattleObject& Opponent() { return BattleCharas[1].object; }
bool FightOn() { return BattlePhase == 255 && BattleClockHold == 0; }
uint32_t Forward() { return Opponent().x > Player().x ? pad::kForward : pad::kBack; }
bool Close() { return std::abs(Opponent().x - Player().x) < kClose; }
// Standing or walking: where a press starts a normal.
bool Neutral() { return Player().pattern == 0 || Player().pattern == 10 || Player().pattern == 11; }

constexpr uint32_t kA = pad::kA << pad::kBattleBitBase, kB = pad::kB << pad::kBattleBitBase,
                   kC = pad::kC << pad::kBattleBitBase;

class ChainFighter : public SampleMatchButtonsAboveStart {
 protected:
  static void SetUpTestSuite() { OpenSession(fixture::Played(kGameModeVersus, {false, false}, {1, 0})); }

  // Runs the script: `pad` sets pad 0 before each frame of the fight, `seen` follows each.
  void Play(const std::function<void()>& pad, const std::function<void()>& seen) {
    MatchOptions o;
    o.render = false;
    o.frames = ShortenedInSlowBuild(kScriptFrames);
    o.before_frame = [&](int) {
      Pads()[0] = RawPadState{};
      if (FightOn()) pad();
    };
    o.after_frame = [&](int) {
      if (FightOn()) seen();
    };
    Run(o);
  }
};

// Twice: walk up, crouch A, and up as soon as it connects; the jumps entered from crouch A.
TEST_F(ChainFighter, EachCrouchAThatConnectsMayBeJumpCancelled) {
  constexpr int kTries = 2;
  constexpr uint32_t kCrouchA = 4;
  int tries = 0, jumps = 0, entries = 0;
  uint32_t previous = 0;
  bool pressed = false;
  Play(
      [&] {
        const BattleObject& me = Player();
        if (tries >= kTries) return;
        if (me.pattern == kCrouchA && me.contact_word != 0) {
          Pads()[0].direction = pad::kUp;
        } else if (Neutral() && !pressed) {
          if (Close()) {
            Pads()[0].direction = pad::kDown;
            Pads()[0].buttons = kA;
            pressed = true;
          } else {
            Pads()[0].direction = Forward();
          }
        }
      },
      [&] {
        const BattleObject& me = Player();
        if (me.pattern == kCrouchA && previous != kCrouchA) ++entries;
        if (IsJump(me.pattern) && previous == kCrouchA) ++jumps;
        if (previous == kCrouchA && me.pattern != kCrouchA) {
          ++tries;
          pressed = false;
        }
        previous = me.pattern;
      });
  ASSERT_EQ(entries, kTries) << "crouch A was not entered as often as pressed";
  EXPECT_EQ(jumps, kTries) << "a later crouch A could not be jump cancelled";
}

// Walks up and presses the buttons one after another, each once the normal before it has
// connected; the reverse-beat rule decides whether the last one is taken.
TEST_F(ChainFighter, AReverseBeatTakesOnlyANormalNotUsedSinceNeutral) {
  struct Case {
    const char* what;
    std::vector<uint32_t> buttons;
    std::vector<uint32_t> entered;  // the normals side 0 entered, in order
  };
  const Case cases[] = {
      {"B C B: B was used since neutral", {kB, kC, kB}, {2, 3}},
      {"B C A: A was not", {kB, kC, kA}, {2, 3, 1}},
      {"A B C: each stronger than the last", {kA, kB, kC}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t next = 0;
    bool done = false;
    std::vector<uint32_t> entered;
    Play(
        [&] {
          const BattleObject& me = Player();
          if (done || next >= c.buttons.size()) return;
          if (next == 0) {
            if (!Neutral()) return;
            if (!Close()) {
              Pads()[0].direction = Forward();
              return;
            }
          } else if (entered.size() != next || me.contact_word == 0) {
            return;  // the last normal has not connected yet
          }
          Pads()[0].buttons = c.buttons[next++];
        },
        [&] {
          const uint32_t p = Player().pattern;
          if (done) return;
          if (IsNormal(p) && (entered.empty() || entered.back() != p)) entered.push_back(p);
          if (!entered.empty() && Neutral()) done = true;
        });
    EXPECT_EQ(entered, c.entered);
  }
}

}  // namespace
}  // namespace match
