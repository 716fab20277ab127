// The sample battle with a player on side 0: the pad reaches the fighter once the round is on.
#include <gtest/gtest.h>

#include <cstdint>

#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/SampleMatch.h"

namespace match {
namespace {

constexpr int kRunFrames = 600;  // the fight starts near frame 270
constexpr int kWalkFrames = 60;

class HumanPad : public HumanMatch {};

TEST_F(HumanPad, HoldingForwardOrBackWalksThePlayersFighter) {
  struct Case {
    const char* what;
    uint32_t direction;
    int toward;  // +1 toward the opponent, -1 away
  };
  const Case cases[] = {{"forward", pad::kForward, 1}, {"back", pad::kBack, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fight = -1;
    int32_t start_x = 0, end_x = 0, opponent_x = 0;
    MatchOptions o;
    o.render = false;
    o.frames = kRunFrames;
    o.before_frame = [&](int frame) {
      Pads()[0].direction = fight >= 0 && frame < fight + kWalkFrames ? c.direction : pad::kNeutral;
    };
    o.after_frame = [&](int frame) {
      const BattleObject& me = BattleCharas[0].object;
      if (fight < 0 && BattleClockHold == 0) {
        fight = frame;
        start_x = me.x;
        opponent_x = BattleCharas[1].object.x;
      }
      if (fight >= 0 && frame == fight + kWalkFrames) end_x = me.x;
    };
    Run(o);
    ASSERT_GE(fight, 0) << "the fight never started";
    const int32_t side = opponent_x > start_x ? 1 : -1;
    EXPECT_GT((end_x - start_x) * side * c.toward, 0) << "from " << start_x << " to " << end_x;
  }
}

}  // namespace
}  // namespace match
