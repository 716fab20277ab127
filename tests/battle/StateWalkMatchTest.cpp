// The state walk on the running sample fight: a field changed anywhere in the pools is named
// by the difference report, changes the hash and comes back with a restore; padding, which no
// field owns, reaches neither the hash nor the report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattlePasses.h"
#include "battle/BattleState.h"
#include "battle/CharaSprites.h"
#include "battle/EffectObjects.h"
#include "battle/RoundFlow.h"
#include "battle/SampleMatch.h"
#include "battle/StateHash.h"
#include "scenes/StoryScript.h"
#include "shell/RandomStreams.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"

namespace match {
namespace {

constexpr int kFightFrames = 60;  // into the fight when the state is looked at

alignas(8) unsigned char StandInData[8];

template <class P>
void TogglePresence(P*& data) {
  data = data ? nullptr : reinterpret_cast<P*>(StandInData);
}

BattleObject* OtherFighter(BattleObject* link) {
  return link == &BattleCharas[1].object ? &BattleCharas[0].object : &BattleCharas[1].object;
}

// The bytes of one record that no field of its list covers.
class UnlistedBytes : public BattleStateWalker<UnlistedBytes> {
 public:
  static constexpr bool kNamesFields = false;
  static constexpr bool kWholeNumberArrays = true;
  template <class R>
  explicit UnlistedBytes(R& record) : base_(reinterpret_cast<unsigned char*>(&record)), unlisted(sizeof record, true) {
    (*this)("", record);
  }
  template <class T>
  void Value(T& field) {
    Listed(&field, sizeof field);
  }
  template <class T>
  void Numbers(T* first, size_t n) {
    Listed(first, sizeof(T) * n);
  }
  template <class P>
  void Link(P*& field, int32_t, P* (*)(int32_t)) {
    Listed(&field, sizeof field);
  }
  template <class P>
  void Data(P*& field) {
    Listed(&field, sizeof field);
  }
  // Writes `value` into those bytes of `record`.
  template <class R>
  void Scribble(R& record, unsigned char value) const {
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (size_t i = 0; i < unlisted.size(); ++i) {
      if (unlisted[i]) bytes[i] = value;
    }
  }
  size_t Count() const { return static_cast<size_t>(std::count(unlisted.begin(), unlisted.end(), true)); }

 private:
  void Listed(const void* p, size_t size) {
    const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(p) - base_);
    for (size_t k = 0; k < size; ++k) unlisted[at + k] = false;
  }
  unsigned char* base_;
  std::vector<bool> unlisted;
};

class StateWalk : public SampleMatch {
 protected:
  // Runs the sample match into the fight and calls `check` there, from the frame hook.
  void InTheFight(const std::function<void()>& check) {
    int fight = -1;
    bool checked = false;
    MatchOptions o;
    o.render = false;
    o.frames = 2000;
    o.after_frame = [&](int frame) {
      if (fight < 0 && BattlePhase == 255 && BattleClockHold == 0) fight = frame;
      if (checked || fight < 0 || frame != fight + kFightFrames) return;
      check();
      checked = true;
    };
    Run(o);
    ASSERT_TRUE(checked) << "the fight did not start";
  }
  static void StepOneFrame() {
    RunScenes();
    EmptyMainQueue();
  }
};

TEST_F(StateWalk, AFieldChangedAnywhereIsNamedHashedAndRestored) {
  struct Case {
    const char* field;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"BattleCharas[0].object.guard_gauge",
       [] {
         float& g = BattleCharas[0].object.guard_gauge;
         g = std::nextafter(g, 1e9f);
       }},
      {"BattleCharas[1].input_history.channels[6].runs[63].length",
       [] { BattleCharas[1].input_history.channels[6].runs[63].length += 1; }},
      {"BattleEffects[3].object.frame_record", [] { TogglePresence(BattleEffects[3].object.frame_record); }},
      {"BattleEffects[517].object.received_rects[3].y2", [] { BattleEffects[517].object.received_rects[3].y2 += 1; }},
      {"BattleEffects[600].object.owner",
       [] { BattleEffects[600].object.owner = OtherFighter(BattleEffects[600].object.owner); }},
      {"BattleEffects[999].object.bounce_marker", [] { BattleEffects[999].object.bounce_marker ^= 1; }},
      // Two changes: the one met first in the walk is named.
      {"BattleEffects[999].object.x",
       [] {
         BattleParticles[10].X += 1;
         BattleEffects[999].object.x += 1;
       }},
      {"BattleTeams[3].combos[7].alpha", [] { BattleTeams[3].combos[7].alpha += 1; }},
      {"BattleParticles[2500].P[7]", [] { BattleParticles[2500].P[7] += 1; }},
      {"BattleParticles[3999].Owner",
       [] { BattleParticles[3999].Owner = OtherFighter(BattleParticles[3999].Owner); }},
      {"TrailHistories[3][119].frame_state", [] { TogglePresence(TrailHistories[3][119].frame_state); }},
      {"CharaPriorityOrder[2]",
       [] { CharaPriorityOrder[2] = CharaPriorityOrder[2] ? nullptr : &BattleCharas[2]; }},
      {"stream10.table[55]", [] { g_RandomStreams.streams[10].table[55] ^= 1; }},
      // A record that also holds what is no state (the loaded script's text).
      {"StoryScript.voice_started", [] { StoryScript.voice_started += 1; }},
  };
  InTheFight([&] {
    const BattleSnapshot fight = SaveBattleState();
    const uint64_t hash = HashBattleState();
    BattleSnapshot changed;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.field);
      c.change();
      SaveBattleState(&changed);
      EXPECT_EQ(FirstStateDifference(fight, changed), c.field);
      EXPECT_NE(HashBattleState(), hash);
      ASSERT_TRUE(RestoreBattleState(fight));
      EXPECT_EQ(HashBattleState(), hash);
      SaveBattleState(&changed);
      EXPECT_EQ(FirstStateDifference(fight, changed), "");
    }
  });
}

TEST_F(StateWalk, PaddingReachesNeitherTheHashNorTheReport) {
  InTheFight([] {
    const BattleSnapshot fight = SaveBattleState();
    const uint64_t hash = HashBattleState();
    StepOneFrame();
    const uint64_t next_hash = HashBattleState();
    ASSERT_TRUE(RestoreBattleState(fight));

    const UnlistedBytes chara_padding(BattleCharas[0]);
    const UnlistedBytes effect_padding(BattleEffects[0]);
    const UnlistedBytes particle_padding(BattleParticles[0]);
    ASSERT_GT(effect_padding.Count(), 0u) << "the effect record has no padding to try";
    ASSERT_GT(particle_padding.Count(), 0u) << "the particle record has no padding to try";
    for (BattleChara& c : BattleCharas) chara_padding.Scribble(c, 0xA5);
    for (BattleEffect& e : BattleEffects) effect_padding.Scribble(e, 0x5A);
    for (BattleParticle& p : BattleParticles) particle_padding.Scribble(p, 0xC3);

    EXPECT_EQ(HashBattleState(), hash);
    EXPECT_EQ(FirstStateDifference(fight, SaveBattleState()), "");
    StepOneFrame();
    EXPECT_EQ(HashBattleState(), next_hash) << "the frame after";
    ASSERT_TRUE(RestoreBattleState(fight));
  });
}

// The hash's AVX2 lanes and their scalar twin on a crowded fight: every effect object spawned
// by its owner and every particle record live, so that the pools' numbers, padding and
// thousands of links all go through both.
TEST_F(StateWalk, BothHashPathsGiveTheSameBitsOnACrowdedFight) {
  if (StateHash::BestPath() != StateHash::Path::kAvx2) GTEST_SKIP() << "this processor has no AVX2 path";
  InTheFight([] {
    const BattleSnapshot fight = SaveBattleState();
    const uint64_t quiet = HashBattleStateOn(StateHash::Path::kScalar);
    EXPECT_EQ(HashBattleStateOn(StateHash::Path::kAvx2), quiet);
    SpawnItem item;
    item.type = 1;
    for (int k = 0; k < kBattleEffectCount; ++k) {
      item.pattern = k % 5;
      item.x = 4 * k - 2000;
      SpawnEffect(&BattleCharas[static_cast<size_t>(k % 2)].object, item);
    }
    for (size_t k = 0; k < BattleParticles.size(); ++k) {
      BattleParticle& p = BattleParticles[k];
      if (p.InUse) continue;
      p.InUse = 1;
      p.Life = 1000 + static_cast<int32_t>(k);
      p.X = static_cast<int32_t>(k % 80) * 1024 - 40960;
      p.Owner = &BattleCharas[k % 2].object;
    }
    const uint64_t crowded = HashBattleStateOn(StateHash::Path::kScalar);
    EXPECT_NE(crowded, quiet);
    EXPECT_EQ(HashBattleStateOn(StateHash::Path::kAvx2), crowded);
    BattleParticles[3999].Owner = OtherFighter(BattleParticles[3999].Owner);
    EXPECT_NE(HashBattleStateOn(StateHash::Path::kScalar), crowded);
    EXPECT_EQ(HashBattleStateOn(StateHash::Path::kAvx2), HashBattleStateOn(StateHash::Path::kScalar));
    ASSERT_TRUE(RestoreBattleState(fight));
    EXPECT_EQ(HashBattleState(), quiet);
  });
}

// Through the real frames: a field no frame writes (the spare byte of the last effect
// object, never spawned in the sample match) changed after one frame is named by the
// comparison of the two runs at the next.
TEST_F(StateWalk, ARunThatPartsIsNamedAtItsFirstDifferentFrame) {
  constexpr int kChangedAfter = 400;
  MatchOptions straight;
  straight.render = false;
  straight.frames = kChangedAfter + 20;
  MatchOptions changed = straight;
  changed.after_frame = [](int frame) {
    if (frame == kChangedAfter) BattleEffects[kBattleEffectCount - 1].object.reserved1 ^= 0x10;
  };
  EXPECT_EQ(CompareRuns(straight, changed),
            "frame " + std::to_string(kChangedAfter + 1) + ", field BattleEffects[999].object.reserved1");
}

}  // namespace
}  // namespace match
