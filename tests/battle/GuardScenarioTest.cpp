// A player against the sample CPU, the pad scripted frame by frame through the real battle
// frame: guarding by holding back, walking and crouching by the held direction, the guard
// crush in the stance it was guarded in, and the push-back an attacker takes at the wall.
//
// The sample CPU opens with a stand A at the fight's first frames, walks in and strings A,
// B, C, crouching Bs (low: crouch guard only) and jump-in Cs (high: stand guard only) as it
// comes near; a player who walks back reaches the wall within about 180 frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/SampleMatch.h"
#include "fixtures/CharaDataWriters.h"
#include "fixtures/SampleBattleData.h"
#include "fixtures/SampleBattleSession.h"

namespace match {
namespace {

constexpr int kPatternStand = 0, kPatternWalkForward = 10, kPatternCrouch = 13;
constexpr uint32_t kGuardStand = 17, kGuardCrouch = 18;
constexpr uint32_t kCrushStand = 280, kCrushCrouch = 282;
constexpr int32_t kWalkSpeed = 384;
constexpr int32_t kGuardStun = 9;  // the sample's guard reactions
constexpr uint8_t kStanceCrouching = 2;

const BattleObject& Player() { return BattleCharas[0].object; }
const BattleObject& Cpu() { return BattleCharas[1].object; }

// The sample fighter whose standing pattern locks its control for two seconds, then lets go
// for one frame: the data's lock (system frame effect 9) is the only thing between the held
// forward and the walk.
constexpr int kLockedTicks = 120;
std::string LockingStandFighter() {
  std::vector<fixture::VdxPatternSpec> patterns = fixture::SampleFighterPatterns();
  for (fixture::VdxPatternSpec& p : patterns) {
    if (p.number != kPatternStand) continue;
    fixture::VdxFrameSpec locked = p.frames.at(0), free = locked;
    constexpr uint32_t kSystemEffect = 6, kControlLock = 9;
    locked.duration = kLockedTicks;
    locked.end_type = 1;  // then the free frame
    locked.effects = {{0, kSystemEffect, kControlLock, {1}}};
    free.duration = 1;
    free.end_type = 2;  // back to the locked frame
    free.jump_target = 0;
    free.effects = {{0, kSystemEffect, kControlLock, {0}}};
    p.frames = {locked, free};
  }
  return fixture::WriteVdxFile(patterns, fixture::VdxLayout::kPooled);
}

// What the player meets in one frame, and what changed since the last.
struct Moment {
  int frame = 0;  // from the fight's first frame
  bool hit_landed = false;
  int32_t life_lost = 0;
};

class PlayedMatch : public SampleMatch {
 protected:
  // Runs the match for `frames` frames of fight: `pad` gives the player's direction for the
  // coming frame from what the screen shows, `look` sees every frame of the fight.
  void Play(int frames, const std::function<uint32_t(int)>& pad, const std::function<void(const Moment&)>& look) {
    int fight = -1;
    int32_t life = 0, stun = 0;
    float gauge = 0.0f;
    MatchOptions o;
    o.render = false;
    o.frames = ShortenedInSlowBuild(kFightStartBound + frames);
    o.before_frame = [&](int frame) {
      Pads()[0].direction = fight >= 0 ? pad(frame - fight) : pad::kNeutral;
    };
    o.after_frame = [&](int frame) {
      const BattleObject& me = Player();
      if (fight < 0 && BattleClockHold == 0) fight = frame;
      if (fight < 0 || frame - fight >= frames) return;
      Moment m;
      m.frame = frame - fight;
      if (m.frame > 0) {
        m.hit_landed = me.life < life || me.guard_gauge < gauge || me.hit_stun > stun;
        m.life_lost = life - me.life;
      }
      life = me.life;
      gauge = me.guard_gauge;
      stun = me.hit_stun;
      look(m);
    };
    Run(o);
    ASSERT_GE(fight, 0) << "the fight never started";
  }
  static constexpr int kFightStartBound = 400;
};

class GuardScenario : public PlayedMatch {
 protected:
  static void SetUpTestSuite() { OpenSession(fixture::HumanVersusCpu()); }
};

class LockedFighter : public PlayedMatch {
 protected:
  static void SetUpTestSuite() {
    fixture::SessionSetup setup = fixture::HumanVersusCpu();
    setup.files = {{"data/Sample.vdx", LockingStandFighter()}};
    OpenSession(setup);
  }
};

// Held back (standing guard) or down-back (crouching guard), or nothing held: every hit
// lands on the frame the CPU's attack connects, and what the player held decides it there.
TEST_F(GuardScenario, WhatIsHeldWhenAHitLandsDecidesTheGuardOnThatFrame) {
  struct Case {
    const char* what;
    uint32_t direction;
    uint32_t guard_pattern;  // 0: never guards
    int min_guards;
  };
  const Case cases[] = {
      {"held back", pad::kBack, kGuardStand, 5},
      {"held down-back", pad::kDownBack, kGuardCrouch, 2},
      {"nothing held", pad::kNeutral, 0, 0},
  };
  constexpr int kFrames = 540;  // before a held guard runs out of gauge
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int guards = 0, hits = 0, guarded_at = -1;
    bool pose_seen = false;
    Play(kFrames, [&](int) { return c.direction; },
         [&](const Moment& m) {
           const BattleObject& me = Player();
           if (guarded_at >= 0 && me.pattern == c.guard_pattern) pose_seen = true;
           if (!m.hit_landed) return;
           if (me.guard_stun) {
             ++guards;
             EXPECT_EQ(m.life_lost, 0) << "a guarded hit at frame " << m.frame << " took life";
             EXPECT_EQ(me.hit_stun, kGuardStun) << "frame " << m.frame;
             EXPECT_EQ(me.pattern_request, c.guard_pattern) << "the guard pose is taken at frame " << m.frame;
             if (guarded_at < 0) guarded_at = m.frame;
           } else {
             ++hits;
             EXPECT_GT(m.life_lost, 0) << "frame " << m.frame;
           }
         });
    EXPECT_GE(guards, c.min_guards) << hits << " hits";
    if (c.guard_pattern == 0) {
      EXPECT_EQ(guards, 0);
      EXPECT_GT(hits, 3);
    } else {
      EXPECT_TRUE(pose_seen) << "the guard pattern " << c.guard_pattern << " never showed";
    }
  }
}

// Holding forward walks at the walk pattern's full speed, every frame; holding down keeps
// the fighter crouched for as long as it is held.
TEST_F(GuardScenario, AHeldDirectionKeepsItsMoveEveryFrame) {
  {
    SCOPED_TRACE("forward");
    int walk_frames = 0;
    int32_t last_x = 0;
    bool walked_last = false;
    Play(60, [](int) { return pad::kForward; }, [&](const Moment& m) {
      const BattleObject& me = Player();
      const bool walking = me.pattern == kPatternWalkForward && me.hit_stun == 0 && me.hit_freeze == 0;
      if (walking && walked_last) {
        ++walk_frames;
        EXPECT_EQ(me.x - last_x, kWalkSpeed) << "frame " << m.frame;
      }
      walked_last = walking;
      last_x = me.x;
    });
    EXPECT_GE(walk_frames, 4);
  }
  {
    SCOPED_TRACE("down");
    constexpr int kHeld = 56;
    int crouched = 0, first = -1;
    Play(kHeld, [](int) { return pad::kDown; }, [&](const Moment& m) {
      const BattleObject& me = Player();
      ASSERT_FALSE(m.hit_landed) << "the CPU reached the player at frame " << m.frame;
      if (first < 0 && me.pattern == kPatternCrouch) first = m.frame;
      if (first < 0) return;
      EXPECT_EQ(CurrentStance(&me), kStanceCrouching) << "stood up at frame " << m.frame;
      if (CurrentStance(&me) == kStanceCrouching) ++crouched;
    });
    ASSERT_GE(first, 0) << "never crouched";
    EXPECT_EQ(crouched, kHeld - first);
  }
}

// Guarding until the guard gauge runs out crushes the guard, in the stance it was held:
// standing plays 280, crouching 282.
TEST_F(GuardScenario, AGuardCrushPlaysTheStanceItWasGuardedIn) {
  struct Case {
    const char* what;
    uint32_t low_gauge_direction;  // held once the gauge shows less than a quarter
    uint32_t crush;
  };
  const Case cases[] = {{"standing", pad::kBack, kCrushStand}, {"crouching", pad::kDownBack, kCrushCrouch}};
  constexpr float kLowGauge = 2500.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int crushed_at = -1;
    uint32_t other_crush = 0;
    Play(800, [&](int) { return Player().guard_gauge < kLowGauge ? c.low_gauge_direction : pad::kBack; },
         [&](const Moment& m) {
           const uint32_t p = Player().pattern;
           if (crushed_at < 0 && p == c.crush) crushed_at = m.frame;
           if (p == kCrushStand + kCrushCrouch - c.crush) other_crush = p;
         });
    EXPECT_GE(crushed_at, 0) << "no guard crush played " << c.crush;
    EXPECT_EQ(other_crush, 0u);
  }
}

// Hit while standing in a neutral frame with its back to the wall, the player cannot slide:
// the attacker, standing still in its attack, is pushed back by the whole slide instead.
TEST_F(GuardScenario, AnAttackerIsPushedBackByAHitAtTheWall) {
  constexpr int kWalkBack = 11;
  bool at_wall = false;
  int hit_at = -1, done_at = -1;
  int32_t wall_x = 0, attacker_start = 0, attacker_end = 0, slide = 0;
  bool attacker_still = true;
  // Back to the wall, then nothing held: neutral when the hit lands.
  Play(700, [&](int) { return at_wall ? pad::kNeutral : pad::kBack; }, [&](const Moment& m) {
    const BattleObject& me = Player();
    if (!at_wall && me.pattern == kWalkBack && me.hit_stun == 0 && me.hit_freeze == 0 && me.x == me.prev_x) {
      at_wall = true;
      wall_x = me.x;
    }
    if (!at_wall || done_at >= 0) return;
    if (hit_at < 0) {
      if (m.hit_landed && !me.guard_stun && me.pattern == kPatternStand) {
        hit_at = m.frame;
        attacker_start = Cpu().x;
      }
      return;
    }
    if (me.hit_stun == 0) {
      done_at = m.frame;
      attacker_end = Cpu().x;
      return;
    }
    EXPECT_EQ(me.x, wall_x) << "frame " << m.frame;
    if (Cpu().vx != 0) attacker_still = false;
    slide += me.vx;
  });
  ASSERT_GE(done_at, 0) << "no unguarded hit at the wall (hit at " << hit_at << ")";
  ASSERT_TRUE(attacker_still) << "the attacker moved by itself";
  const int32_t away = wall_x < attacker_start ? 1 : -1;
  EXPECT_NE(slide, 0);
  EXPECT_EQ((attacker_end - attacker_start) * away, std::abs(slide))
      << "hit at frame " << hit_at << ", stun over at " << done_at;
}

// Holding forward from the fight's start: while the data holds the lock the fighter stands
// where it is; the frame the lock lets go it walks, and walks on.
TEST_F(LockedFighter, ALockedFighterDoesNotWalk) {
  int locked_frames = 0, walked_at = -1;
  bool was_locked = false;
  int32_t last_x = 0;
  Play(2 * kLockedTicks + 60, [](int) { return pad::kForward; }, [&](const Moment& m) {
    const BattleObject& me = Player();
    if (m.frame > 0 && was_locked && me.control_lock && walked_at < 0) {
      ++locked_frames;
      EXPECT_NE(me.pattern, static_cast<uint32_t>(kPatternWalkForward)) << "frame " << m.frame;
      EXPECT_EQ(me.x, last_x) << "frame " << m.frame;
    }
    if (walked_at < 0 && me.pattern == kPatternWalkForward) walked_at = m.frame;
    was_locked = me.control_lock != 0;
    last_x = me.x;
  });
  EXPECT_GT(locked_frames, 0) << "the lock never held the held forward";
  ASSERT_GE(walked_at, 0) << "the fighter never walked once the lock let go";
  EXPECT_LE(walked_at, kLockedTicks + 2);
}

}  // namespace
}  // namespace match
