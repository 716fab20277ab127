// The sample fighter knocked off its feet in a running match: it flies, comes down and stands
// again, whether a player (who never presses a key to recover) or the CPU (which recovers the
// moment it can) plays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/FrameControl.h"
#include "battle/SampleMatch.h"

namespace match {
namespace {

constexpr int kSettleFrames = 60;     // into the fight before the blow
constexpr int kRunFrames = 600;  // the fight starts near frame 270
constexpr int kRecoveryFrames = 180;  // to be standing again after it
constexpr int16_t kHitPriority = 30001;
constexpr uint16_t kSampleRecoveryTime = 20;  // the sample attacks' recovery time

class SampleKnockdown : public SampleMatch {};

TEST_F(SampleKnockdown, TheFighterComesDownAndStandsAgain) {
  struct Case {
    const char* what;
    int32_t reaction;
    uint32_t pattern;
    int8_t cpu;
  };
  const Case cases[] = {
      {"a knockdown, player", 5, 22, 0},
      {"a knockdown, CPU", 5, 22, 1},
      {"a tumble, player", 7, 26, 0},
      {"a tumble, CPU", 7, 26, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fight = -1, blow = -1, stood_up = -1;
    int32_t highest = 0;
    MatchOptions o;
    o.render = false;
    o.frames = kRunFrames;
    o.after_frame = [&](int frame) {
      if (stood_up >= 0) return;
      BattleObject& victim = BattleCharas[1].object;
      if (blow < 0) {
        if (BattleClockHold != 0) return;
        if (fight < 0) fight = frame;
        if (frame < fight + kSettleFrames) return;
        // The attacker stands idle from here on, so nothing but the blow moves the victim.
        BattleCharas[0].object.cpu = 0;
        victim.cpu = c.cpu;
        // What a hit with this reaction leaves in the victim.
        RequestPattern(&victim, c.pattern, kHitPriority, 1);
        ApplyReactionVector(&victim, c.reaction, 0, victim.facing ^ 1, 0, 0);
        victim.recovery_time = kSampleRecoveryTime;
        blow = frame;
        return;
      }
      highest = std::min(highest, victim.y);
      if (highest < 0 && victim.y == 0 && victim.hit_stun == 0 && IsNeutralState(&victim)) stood_up = frame;
    };
    Run(o);
    ASSERT_GE(blow, 0) << "the fight never started";
    EXPECT_LT(highest, -16 * 128) << "the blow did not lift the fighter";
    ASSERT_GE(stood_up, 0) << "still down, or standing in the air, at the end of the run";
    EXPECT_LE(stood_up - blow, kRecoveryFrames);
  }
}

}  // namespace
}  // namespace match
