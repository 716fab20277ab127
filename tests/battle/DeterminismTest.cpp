// The determinism suite: the sample battle computes the same frames whatever is drawn, on
// every run, after a restored snapshot and from a golden trace.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "battle/BattleFrame.h"
#include "battle/SampleMatch.h"
#include "shell/RandomStreams.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"
#include "support/Golden.h"

namespace match {
namespace {

constexpr int kFixedFrames = 900;

MatchOptions FixedFight() {
  MatchOptions o;
  o.frames = kFixedFrames;
  o.fight_at_once = true;
  return o;
}

class Determinism : public SampleMatch {};

TEST_F(Determinism, TwinRunsAgreeFrameByFrame) {
  const MatchTrace a = Run(FixedFight());
  const MatchTrace b = Run(FixedFight());
  ASSERT_EQ(a.hashes.size(), static_cast<size_t>(kFixedFrames));
  EXPECT_EQ(FirstDifferentFrame(a, b), -1) << CompareRuns(FixedFight(), FixedFight());
  // The fight did happen: the CPUs drew from the main stream and the characters moved.
  EXPECT_GT(a.draw_counts.back(), a.draw_counts.front());
}

TEST_F(Determinism, DrawingDoesNotChangeTheBattle) {
  MatchOptions unrendered = FixedFight();
  unrendered.render = false;
  EXPECT_EQ(CompareRuns(FixedFight(), unrendered), "");
  MatchOptions still_stage = FixedFight();
  still_stage.stage_animation = false;
  EXPECT_EQ(CompareRuns(FixedFight(), still_stage), "");
}

TEST_F(Determinism, ASeedChangeIsSeenAndNamed) {
  MatchOptions other = FixedFight();
  other.seed += 1;
  other.frames = 120;
  MatchOptions base = FixedFight();
  base.frames = 120;
  const std::string where = CompareRuns(base, other);
  ASSERT_FALSE(where.empty());
  EXPECT_NE(where.find("frame "), std::string::npos) << where;
  EXPECT_NE(where.find("field "), std::string::npos) << where;
}

// Every 30 frames the whole state is saved, ten frames run, the state restored and the same
// ten frames run again: anything the state walk misses (statics, caches) shows as a change.
TEST_F(Determinism, RestoredSnapshotRepeatsTheNextFrames) {
  constexpr int kEvery = 30, kAhead = 10;
  std::vector<std::pair<int, std::string>> failures;
  MatchOptions o = FixedFight();
  o.after_frame = [&](int frame) {
    if (frame % kEvery != 0 || frame == 0) return;
    const BattleSnapshot saved = SaveBattleState();
    // Stepping inside the frame hook stands in for the frames the driver would run.
    std::vector<BattleSnapshot> first_pass;
    for (int k = 0; k < kAhead; ++k) {
      RunScenes();
      EmptyMainQueue();
      first_pass.push_back(SaveBattleState());
    }
    ASSERT_TRUE(RestoreBattleState(saved));
    for (int k = 0; k < kAhead; ++k) {
      RunScenes();
      EmptyMainQueue();
      const std::string field = FirstStateDifference(first_pass[static_cast<size_t>(k)], SaveBattleState());
      if (!field.empty()) {
        failures.emplace_back(frame + 1 + k, field);
        break;
      }
    }
  };
  Run(o);
  for (const auto& [frame, field] : failures) ADD_FAILURE() << "frame " << frame << " after a restore, field " << field;
}

}  // namespace
}  // namespace match

namespace match {
namespace {

const std::string& GoldenTracePath() {
  static const std::string path = tvos_test::GoldenPath("battle", "sample-match.trace");
  return path;
}

bool ReadGoldenTrace(MatchTrace* trace) {
  std::ifstream in(GoldenTracePath());
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseTraceText(text, trace);
}

class GoldenTrace : public SampleMatch {};

// Any change to what the sample match computes shows here first; a new trace is written by
// --update-golden and committed with the reason for the change.
TEST_F(GoldenTrace, TheSampleMatchRepeatsItsTrace) {
  const MatchTrace trace = Run(FixedFight());
  if (tvos_test::UpdateGoldenRequested()) {
    std::ofstream out(GoldenTracePath());
    out << TraceText(trace);
    ASSERT_TRUE(out.good());
    GTEST_SKIP() << "golden trace rewritten: " << GoldenTracePath();
  }
  MatchTrace golden;
  ASSERT_TRUE(ReadGoldenTrace(&golden)) << GoldenTracePath();
  EXPECT_EQ(FirstDifferentFrame(golden, trace), -1) << "the sample match leaves its golden trace at this frame";
}

// The comparison that guards the trace must itself see a single changed frame.
TEST_F(GoldenTrace, OneAlteredFrameIsReported) {
  MatchTrace golden;
  ASSERT_TRUE(ReadGoldenTrace(&golden)) << GoldenTracePath();
  ASSERT_GT(golden.hashes.size(), 100u);
  const MatchTrace trace = Run(FixedFight());
  for (const int frame : {0, 99, static_cast<int>(golden.hashes.size()) - 1}) {
    MatchTrace altered = golden;
    altered.hashes[static_cast<size_t>(frame)] ^= 1;
    EXPECT_EQ(FirstDifferentFrame(trace, altered), frame);
  }
  MatchTrace cut = golden;
  cut.hashes.pop_back();
  cut.draw_counts.pop_back();
  EXPECT_EQ(FirstDifferentFrame(trace, cut), static_cast<int>(cut.hashes.size()));
  MatchTrace text_copy;
  ASSERT_TRUE(ParseTraceText(TraceText(golden), &text_copy));
  EXPECT_EQ(FirstDifferentFrame(golden, text_copy), -1);
}

}  // namespace
}  // namespace match
