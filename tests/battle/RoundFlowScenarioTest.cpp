// Rounds as the players meet them, through the real battle frame on the sample data: a
// knockout ends a round, a match takes the wins the rules ask for with a round reset between
// its rounds, a pressed button skips the poses of a time-up as those of a knockout, and an
// arcade row whose story script cannot be started goes on to the fight.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/RoundFlow.h"
#include "battle/SampleMatch.h"
#include "battle/SceneBattle.h"
#include "scenes/GameMode.h"
#include "shell/SceneManager.h"

namespace match {
namespace {

constexpr uint32_t kTimeUp = 2;  // RoundKoKind of a round ended by the clock

// What a run showed of one round.
struct RoundRecord {
  uint32_t index = 0;
  int fight_start = -1;  // the first frame with the clock released
  int end_start = -1;    // the first frame of the round end
  int last = -1;         // the round's last frame
  uint32_t ko_kind = 0;  // as RoundKoKind
  uint8_t winner = kNoRoundWinner;
  std::array<int32_t, 2> life_at_fight{}, life_at_end{};
  std::array<uint8_t, 2> knocked_out{};
  std::vector<uint8_t> end_states;  // the round-end states in the order they were entered
  bool begun = false;               // the round's own frames have come

  int FightFrames() const { return fight_start < 0 || end_start < 0 ? -1 : end_start - fight_start; }
  bool Visited(uint8_t state) const {
    for (const uint8_t s : end_states) {
      if (s == state) return true;
    }
    return false;
  }
};

std::string Describe(const std::vector<RoundRecord>& rounds) {
  std::ostringstream out;
  for (const RoundRecord& r : rounds) {
    out << "round " << r.index << ": fought " << r.FightFrames() << " frames, "
        << (r.end_start < 0 ? "not ended" : r.ko_kind == kTimeUp ? "time up" : "KO") << ", winner "
        << int{r.winner} << ", life " << r.life_at_end[0] << "/" << r.life_at_end[1] << ", end states";
    for (const uint8_t s : r.end_states) out << " " << int{s};
    out << "\n";
  }
  return out.str();
}

// Follows the rounds of a run, after each frame.
class RoundWatch {
 public:
  void After(int frame) {
    if (rounds.empty() || rounds.back().index != RoundIndex) {
      rounds.push_back({});
      rounds.back().index = RoundIndex;
    }
    RoundRecord& r = rounds.back();
    r.last = frame;
    // The last round's end runs on into the frame that counts the next round.
    if (RoundEndState == 0) r.begun = true;
    if (!r.begun) return;
    if (r.fight_start < 0 && BattlePhase == 255 && BattleClockHold == 0) {
      r.fight_start = frame;
      r.life_at_fight = Lives();
    }
    if (RoundEndState != 0 && r.end_start < 0) {
      r.end_start = frame;
      r.life_at_end = Lives();
      for (size_t s = 0; s < 2; ++s) r.knocked_out[s] = BattleCharas[s].object.ko_value;
    }
    if (RoundEndState != 0) {
      r.ko_kind = RoundKoKind;
      r.winner = RoundWinner;
      if (r.end_states.empty() || r.end_states.back() != RoundEndState) r.end_states.push_back(RoundEndState);
    }
  }
  std::vector<RoundRecord> rounds;

 private:
  static std::array<int32_t, 2> Lives() { return {BattleCharas[0].object.life, BattleCharas[1].object.life}; }
};

// Runs with a watch on the rounds; a suite's own fixture class derives from it.
template <class Session>
class Rounds : public Session {
 public:
  std::vector<RoundRecord> Play(MatchOptions o, MatchTrace* trace = nullptr) {
    RoundWatch watch;
    o.render = false;
    const auto after = o.after_frame;
    o.after_frame = [&](int frame) {
      watch.After(frame);
      if (after) after(frame);
    };
    MatchTrace t = this->Run(o);
    if (trace) *trace = std::move(t);
    return watch.rounds;
  }
};

// The checks of a round that a knockout ended: the loser's life gone and its knock-out flag
// set, the winner named, the poses and the score run.
void ExpectKnockout(const RoundRecord& r, uint8_t loser) {
  SCOPED_TRACE("round " + std::to_string(r.index));
  ASSERT_GE(r.end_start, 0) << "the round did not end";
  EXPECT_NE(r.ko_kind, kTimeUp);
  EXPECT_EQ(r.winner, loser ^ 1);
  EXPECT_EQ(r.life_at_end[loser], 0);
  EXPECT_EQ(r.knocked_out[loser], 1);
  EXPECT_TRUE(r.Visited(2) && r.Visited(4)) << "no poses";
  EXPECT_TRUE(r.Visited(255)) << "the round end never came to its end";
}

// A match played on: each round a knockout of `loser`, each round after the first begun
// again from full life.
void ExpectMatchOfKnockouts(const std::vector<RoundRecord>& rounds, uint8_t loser, size_t count) {
  ASSERT_EQ(rounds.size(), count) << Describe(rounds);
  for (const RoundRecord& r : rounds) {
    ExpectKnockout(r, loser);
    EXPECT_EQ(r.life_at_fight, (std::array<int32_t, 2>{BattleMaxVitality, BattleMaxVitality}))
        << "round " << r.index << " did not start from a reset";
  }
  EXPECT_TRUE(rounds.back().Visited(200)) << "the match did not end";
  EXPECT_EQ(SideWinRecords[loser ^ 1].rounds_won, static_cast<int32_t>(count));
}

// The CPU match: each round a knockout, begun again from full life after the first, and the
// side that wins two rounds (in two or three) ends it; the winner demo follows.
class SampleRounds : public Rounds<SampleMatch> {};

TEST_F(SampleRounds, KnockoutsWithARoundResetBetweenThemEndTheMatch) {
  if (kSlowBuild) GTEST_SKIP() << "the whole match";
  MatchTrace t;
  const std::vector<RoundRecord> rounds = Play(MatchOptions(), &t);
  ASSERT_GE(rounds.size(), 2u) << Describe(rounds);
  ASSERT_LE(rounds.size(), 3u) << Describe(rounds);
  for (const RoundRecord& r : rounds) {
    ASSERT_LT(r.winner, 2) << "round " << r.index << " had no winner";
    ExpectKnockout(r, static_cast<uint8_t>(r.winner ^ 1));
    EXPECT_EQ(r.life_at_fight, (std::array<int32_t, 2>{BattleMaxVitality, BattleMaxVitality}))
        << "round " << r.index << " did not start from a reset";
  }
  EXPECT_TRUE(rounds.back().Visited(200)) << "the match did not end";
  EXPECT_EQ(SideWinRecords[rounds.back().winner].rounds_won, 2);
  EXPECT_EQ(t.end_scene, kSceneWinnerDemo);
}

// A player who does nothing against the CPU: knocked out twice, the match lost.
class HumanRounds : public Rounds<HumanMatch> {};
HumanRounds* g_human_rounds = nullptr;

TEST_F(HumanRounds, AnIdlePlayerIsKnockedOutInEachOfTwoRounds) {
  if (kSlowBuild) GTEST_SKIP() << "the whole match";
  ExpectMatchOfKnockouts(Play(MatchOptions()), 0, 2);
}

// The guard of the scenarios: the same checks with a wrong expectation (the idle player wins)
// must fail. A run that played no frame, or checks that saw nothing, would pass it silently.
void WronglyExpectTheIdlePlayerToWin() {
  for (const RoundRecord& r : g_human_rounds->Play(MatchOptions())) {
    if (r.index == 0) {
      EXPECT_EQ(r.winner, 0) << "the idle player won round 0";
    }
  }
}

TEST_F(HumanRounds, AScenarioWithAWrongExpectationFails) {
  if (kSlowBuild) GTEST_SKIP() << "the whole match";
  g_human_rounds = this;
  EXPECT_NONFATAL_FAILURE(WronglyExpectTheIdlePlayerToWin(), "the idle player won round 0");
  g_human_rounds = nullptr;
}

// Two players; the first round runs to time up, the pads scripted as each case says.
class VersusRounds : public Rounds<SampleMatch> {
 protected:
  static void SetUpTestSuite() { OpenSession(fixture::Played(kGameModeVersus, {false, false})); }
};

// A press of pad 0 on the first frame of the round-end state `at` (0: none).
TEST_F(VersusRounds, AButtonSkipsTheTimeUpPosesAsTheKnockoutsOnes) {
  if (kSlowBuild) GTEST_SKIP() << "a whole round to time up";
  constexpr int kRoundFrames = 6000;  // the intro, a round of the default time and its end
  struct Case {
    const char* what;
    bool hit;    // side 0 walks up and lands one stand A first: side 0 wins on life
    uint8_t at;  // the state pressed in
    std::vector<uint8_t> states;
  };
  const Case cases[] = {
      {"a draw, no press", false, 0, {199, 250, 99, 110, 120, 251, 252, 253, 255}},
      {"a draw, pressed in the poses", false, 110, {199, 250, 99, 110, 251, 252, 253, 255}},
      {"won, no press", true, 0, {199, 250, 99, 100, 101, 105, 120, 251, 252, 253, 255}},
      {"won, pressed in the winner's pose", true, 100, {199, 250, 99, 100, 251, 252, 253, 255}},
      {"won, pressed in the loser's pose", true, 105, {199, 250, 99, 100, 101, 105, 251, 252, 253, 255}},
  };
  std::vector<int> unskipped_length(2, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool hit = false, pressed = false;
    MatchOptions o;
    o.frames = kRoundFrames;
    o.before_frame = [&](int) {
      RawPadState& p = Pads()[0];
      p = RawPadState{};
      const BattleObject& me = BattleCharas[0].object;
      const BattleObject& other = BattleCharas[1].object;
      if (c.hit && !hit && BattlePhase == 255 && BattleClockHold == 0 && RoundEndState == 0) {
        if (std::abs(other.x - me.x) > 9000) {
          p.direction = pad::kForward;
        } else if (me.pattern == 0 || me.pattern == 10) {
          p.buttons = pad::kA;
        }
      }
      if (c.at != 0 && !pressed && RoundEndState == c.at) {
        p.buttons = pad::kA;
        pressed = true;
      }
    };
    o.after_frame = [&](int) {
      if (BattleCharas[1].object.life < BattleMaxVitality) hit = true;
    };
    const std::vector<RoundRecord> rounds = Play(o);
    ASSERT_FALSE(rounds.empty());
    const RoundRecord& r = rounds.front();
    ASSERT_GE(r.end_start, 0) << Describe(rounds);
    EXPECT_EQ(r.ko_kind, kTimeUp);
    EXPECT_EQ(r.winner, c.hit ? 0 : kNoRoundWinner);
    EXPECT_EQ(r.end_states, c.states) << Describe(rounds);
    EXPECT_EQ(pressed, c.at != 0);
    const int length = r.last - r.end_start;
    if (c.at == 0) {
      unskipped_length[c.hit] = length;
    } else {
      EXPECT_LT(length, unskipped_length[c.hit]) << "the press did not shorten the round end";
    }
  }
}

// An arcade game whose route row has a story script that is not there: the battle goes from
// the script phase to the round start instead of waiting for the script.
class ArcadeRound : public SampleMatch {
 protected:
  static void SetUpTestSuite() { OpenSession(fixture::Played(kGameModeArcade, {false, true})); }
};

TEST_F(ArcadeRound, AStoryScriptThatCannotBeStartedLeadsToTheFight) {
  std::vector<uint32_t> phases;
  int fight = -1;
  MatchOptions o;
  o.render = false;
  o.frames = 1000;
  o.after_frame = [&](int frame) {
    if (phases.empty() || phases.back() != BattlePhase) phases.push_back(BattlePhase);
    if (fight < 0 && BattlePhase == 255 && BattleClockHold == 0) fight = frame;
  };
  Run(o);
  EXPECT_NE(std::find(phases.begin(), phases.end(), 250u), phases.end()) << "no story script was asked for";
  EXPECT_EQ(std::count(phases.begin(), phases.end(), 251u), 0) << "the battle waited for the script";
  EXPECT_GE(fight, 0) << "the fight never started";
}

}  // namespace
}  // namespace match
