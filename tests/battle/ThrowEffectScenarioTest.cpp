// Scenarios through the real battle frame with the scenario fighter (the sample fighter with a
// grab on B and a shot with a super stop on crouching B) on both sides, side 0 played from a scripted
// pad and side 1 standing idle on its own pad: what a throw does to the victim, what a throw
// shows and plays, and what an effect does during a super stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Quillkit/DirectSoundApp.h"
#include "Sound/soundproc.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/FrameConditions.h"
#include "battle/FrameControl.h"
#include "battle/SampleMatch.h"
#include "fixtures/ScenarioFighterData.h"
#include "fixtures/SoundFixtures.h"
#include "scenes/GameMode.h"

namespace match {
namespace {

namespace sf = fixture::scenario_fighter;

constexpr int kRunFrames = 900;  // the fight starts near frame 270
constexpr int kHitSoundSlot = 1;  // the sound of hit effect kind 1
constexpr int16_t kRingParticle = 271;  // the ring of spark particle 3
constexpr int32_t kReachDistance = 10000;  // close enough for the grab and stand A
constexpr uint16_t kProtectedUntilFree = 0xFFFF;

fixture::SessionSetup TwoPadsWithTheScenarioFighter() {
  fixture::SessionSetup setup;
  setup.game_mode = kGameModeVersus;
  setup.cpu = {false, false};
  setup.files = fixture::ScenarioFighterFiles();
  return setup;
}

BattleObject& Player() { return BattleCharas[0].object; }
BattleObject& Victim() { return BattleCharas[1].object; }
int32_t Distance() { return std::abs(Victim().x - Player().x); }
bool IsFree(const BattleObject& o) { return IsNeutralState(&o); }

// A run whose pad 0 is scripted by the frames since the fight started (-1 before it). The
// script sees the state after the previous frame and sets the pad for the next one; the
// watcher sees the state after each frame of the fight.
class Script {
 public:
  std::function<void(int t, RawPadState& pad)> pad;
  std::function<void(int t)> watch;

  // Options of a run that writes pad 0 (`pad0`).
  MatchOptions Options(RawPadState* pad0) {
    MatchOptions o;
    o.render = false;
    o.frames = ShortenedInSlowBuild(kRunFrames);
    o.before_frame = [this, pad0](int) {
      RawPadState p{};
      if (fight_ >= 0 && pad) pad(t_ + 1, p);
      *pad0 = p;
    };
    o.after_frame = [this](int) {
      if (fight_ < 0 && BattleClockHold == 0) fight_ = 0;
      if (fight_ < 0) return;
      if (watch) watch(t_ + 1);
      ++t_;
    };
    return o;
  }
  bool FightStarted() const { return fight_ >= 0; }

 private:
  int fight_ = -1;
  int t_ = -1;
};

class ScenarioFighter : public SampleMatch {
 protected:
  static void SetUpTestSuite() {
    OpenSession(TwoPadsWithTheScenarioFighter());
    // Hit sound 1 loaded as the game loads its sounds, so that a player would hear it.
    const size_t frames = 44100 * 4;
    std::filesystem::create_directories("se/scenario");
    fixtures::WriteFile("se/scenario/hit.wav",
                        fixtures::MakeWav(fixtures::Pcm(
                            2, 44100, 16, fixtures::S16Bytes(std::vector<int16_t>(frames * 2, 1000)))));
    LoadSeSlot(".\\se\\scenario\\hit", kHitSoundSlot);
  }
  MatchTrace Play(Script& script) {
    const MatchTrace trace = Run(script.Options(&Pads()[0]));
    EXPECT_TRUE(script.FightStarted()) << "the fight never started";
    return trace;
  }
};

constexpr int kPressFrames = 3;  // a press held this long reaches the fighter

// Walks forward until in reach, then presses `button`; the time it pressed it.
struct Approach {
  uint32_t button;
  int pressed = -1;
  void Step(int t, RawPadState& pad) {
    if (pressed >= 0) {
      if (t < pressed + kPressFrames) pad.buttons = button;
      return;
    }
    if (Distance() > kReachDistance) {
      pad.direction = pad::kForward;
      return;
    }
    pressed = t;
    pad.buttons = button;
  }
};

// What a player meets when thrown: the throw's spark and sound and its damage; a hit while
// the victim is still in the throw's stun is a held one that prorates; once the victim is
// free again the next hit is an ordinary one at the full ratio.
TEST_F(ScenarioFighter, AThrowSparksSoundsAndProratesOnlyUntilTheVictimIsFree) {
  Approach approach{pad::kB};
  int grabbed = -1, released = -1, free_again = -1, second_press = -1;
  int32_t life_before_hit = 0, throw_damage = -1;
  bool spark = false, sound_before = false, sound_after = false;
  float ratio_after_held_hit = -1.0f, ratio_at_next_hit = -1.0f;
  uint16_t protection_at_release = 0, protection_at_next_hit = 1;
  int held_hits = 0, ordinary_hits = 0;
  int32_t life = 0;
  int32_t combo_hits = 0;
  bool last_contact_is_victim = false, homing_takes_victim = false;
  Script s;
  s.pad = [&](int t, RawPadState& pad) {
    approach.Step(t, pad);
    // Stand A at once after the release, and again well after the victim is free.
    if (released >= 0 && t > released && t <= released + kPressFrames) pad.buttons = pad::kA;
    if (free_again >= 0 && second_press < 0 && t >= free_again + 40) second_press = t;
    if (second_press >= 0 && t < second_press + kPressFrames) pad.buttons = pad::kA;
  };
  s.watch = [&](int t) {
    BattleObject& v = Victim();
    if (t == 0) {
      life = v.life;
      combo_hits = CurrentCombo(0).hits;
    }
    if (grabbed < 0 && Player().held_object == &v) {
      grabbed = t;
      life_before_hit = v.life;
      sound_before = IsSePlaying(kHitSoundSlot) != 0;
    }
    if (grabbed >= 0 && throw_damage < 0 && v.life != life_before_hit) {
      throw_damage = life_before_hit - v.life;
      sound_after = IsSePlaying(kHitSoundSlot) != 0;
      for (const BattleParticle& p : BattleParticles) {
        if (p.InUse && p.Kind == kRingParticle && std::abs(p.X - v.x) < 64 * 128) spark = true;
      }
    }
    if (grabbed >= 0 && released < 0 && Player().held_object == nullptr) {
      released = t;
      protection_at_release = v.throw_protection;
    }
    if (released >= 0 && t > released && v.life < life) {
      // A hit of side 0's stand A.
      const bool counted = CurrentCombo(0).hits != combo_hits;
      if (free_again < 0) {
        ++held_hits;
        if (!counted) ratio_after_held_hit = BattleCharas[1].proration_ratio;
        last_contact_is_victim = Player().last_contact == &v;
        homing_takes_victim = FindHomingTarget(&Player()) == &v;
      } else if (second_press >= 0) {
        ++ordinary_hits;
        if (counted) ratio_at_next_hit = BattleCharas[1].proration_ratio;
        protection_at_next_hit = v.throw_protection;
      }
    }
    if (released >= 0 && free_again < 0 && t > released && IsFree(v)) free_again = t;
    life = v.life;
    combo_hits = CurrentCombo(0).hits;
  };
  Play(s);
  ASSERT_GE(approach.pressed, 0) << "side 0 never came into reach";
  ASSERT_GE(grabbed, 0) << "the grab never held the victim";

  // The throw's hit: its damage, the spark of hit effect kind 1 at the victim, its sound.
  EXPECT_EQ(throw_damage, sf::kThrowDamage);
  EXPECT_TRUE(spark) << "no spark ring of particle 3 at the victim";
  EXPECT_FALSE(sound_before);
  EXPECT_TRUE(sound_after) << "hit sound " << kHitSoundSlot << " did not play with the throw's hit";

  // The release protects the victim until it is free; a hit before that is a held one.
  ASSERT_GE(released, 0) << "the victim was never released";
  EXPECT_EQ(protection_at_release, kProtectedUntilFree);
  EXPECT_EQ(held_hits, 1) << "stand A right after the release did not land once";
  EXPECT_FLOAT_EQ(ratio_after_held_hit, 0.9f) << "the hit in the throw's stun was not a held one";
  EXPECT_TRUE(last_contact_is_victim) << "the attacker's last contact is not its victim";
  EXPECT_TRUE(homing_takes_victim) << "the homing target is not the last contact";

  // Free again, the victim's next hit is an ordinary one at the full ratio.
  ASSERT_GE(free_again, 0) << "the victim never became free";
  ASSERT_GE(second_press, 0);
  EXPECT_EQ(ordinary_hits, 1) << "the hit after recovery did not land as an ordinary hit";
  EXPECT_FLOAT_EQ(ratio_at_next_hit, 1.0f);
  EXPECT_EQ(protection_at_next_hit, 0) << "the victim is still protected after it was free";
}

// The shot of crouch B has ended a pattern (its patterns end into each other) before its
// owner's super stop begins: during the stop it stands still and keeps just in front of its
// owner as the owner steps back; after the stop it flies on.
TEST_F(ScenarioFighter, AnEffectStandsStillDuringASuperStopAndFollowsItsOwnersPriority) {
  int pressed = -1, stop_start = -1, stop_end = -1;
  int shot_patterns_before_stop = 0;
  uint32_t last_pattern = 0;
  std::vector<int32_t> x_during_stop;
  int32_t x_at_stop_end = 0, x_after = 0;
  int16_t shot_priority = 0, owner_priority = 0;
  auto shot = []() -> BattleObject* {
    for (BattleEffect& e : BattleEffects) {
      const uint32_t p = e.object.pattern;
      if (e.in_use && e.object.data_source != 254 &&
          (p == static_cast<uint32_t>(sf::kShotEffectPattern) || p == static_cast<uint32_t>(sf::kShotEffectPattern + 1)))
        return &e.object;
    }
    return nullptr;
  };
  Script s;
  s.pad = [&](int t, RawPadState& pad) {
    if (t >= 10 && t < 10 + kPressFrames) {
      if (pressed < 0) pressed = t;
      pad.direction = pad::kDown;
      pad.buttons = pad::kB;
    }
  };
  s.watch = [&](int t) {
    const BattleObject* o = shot();
    const bool stopped = PlayerTimerBlocks[0].stop_countdown != 0;
    if (stopped && stop_start < 0) stop_start = t;
    if (!stopped && stop_start >= 0 && stop_end < 0) {
      stop_end = t;
      if (o) x_at_stop_end = o->x;
    }
    if (!o) return;
    if (stop_start < 0 && o->pattern != last_pattern) ++shot_patterns_before_stop;
    last_pattern = o->pattern;
    // The stop's first frame still runs everything once.
    if (stopped && t > stop_start) x_during_stop.push_back(o->x);
    if (stop_end >= 0 && t == stop_end + 20) {
      x_after = o->x;
      shot_priority = o->draw_priority;
      owner_priority = Player().draw_priority;
    }
  };
  Play(s);
  ASSERT_GE(pressed, 0);
  ASSERT_GE(stop_start, 0) << "the super stop never began";
  ASSERT_GE(stop_end, 0) << "the super stop never ended";
  EXPECT_GE(shot_patterns_before_stop, 2) << "the shot ended no pattern before the stop";
  ASSERT_GT(x_during_stop.size(), 30u) << "the shot did not live through the stop";
  for (size_t i = 1; i < x_during_stop.size(); ++i)
    ASSERT_EQ(x_during_stop[i], x_during_stop[0]) << "the shot moved in frame " << i << " of the stop";
  EXPECT_NE(x_after, x_at_stop_end) << "the shot did not fly on after the stop";
  EXPECT_EQ(shot_priority, owner_priority + 1) << "the shot did not keep in front of its owner";
  EXPECT_EQ(owner_priority, 113) << "the owner did not step to the back";
}

// A fresh victim's first unguarded hit of the round gains it the plain circuit of a hit: the
// float scale of a combo starts at 0, so nothing raises it yet.
TEST_F(ScenarioFighter, TheFirstHitOfARoundGivesThePlainCircuitGain) {
  Approach approach{pad::kA};
  int32_t circuit_before = -1, circuit_after = -1;
  float scale_at_start = -1.0f;
  int32_t life = 0;
  Script s;
  s.pad = [&](int t, RawPadState& pad) { approach.Step(t, pad); };
  s.watch = [&](int t) {
    BattleObject& v = Victim();
    if (t == 0) {
      life = v.life;
      scale_at_start = v.float_scale;
    }
    if (circuit_after < 0 && v.life < life) circuit_after = v.magic_circuit;
    if (circuit_after < 0) circuit_before = v.magic_circuit;
    life = v.life;
  };
  Play(s);
  ASSERT_GE(circuit_after, 0) << "stand A never hit";
  EXPECT_EQ(scale_at_start, 0.0f);
  // Stand A's gain of a hit, unscaled (a float scale of 1.0 would give the victim three times it).
  EXPECT_EQ(circuit_after - circuit_before, 111);
}

}  // namespace
}  // namespace match
