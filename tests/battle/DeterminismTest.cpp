// The determinism suite: the sample battle computes the same frames on every run, whatever
// is drawn, after a restored snapshot, when played back from its recorded input and as its
// golden trace says.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "Replay/ReplayRecorder.h"
#include "battle/BattleFrame.h"
#include "battle/BattleReset.h"
#include "battle/RoundFlow.h"
#include "battle/SampleMatch.h"
#include "scenes/StoryDisplay.h"
#include "scenes/StoryScript.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"
#include "support/Golden.h"

namespace match {
namespace {

// The whole CPU match, not drawn: its two rounds, each ended by a knockout, up to the winner
// demo.
MatchOptions WholeMatch() {
  MatchOptions o;
  o.render = false;
  o.frames = kSlowBuild ? 1500 : MatchOptions::kFrameLimit;
  return o;
}
// Both rounds, drawn, with the round reset between them: the match runs about 3100 frames.
constexpr int kBothRoundsFrames = 5200;
MatchOptions BothRounds() {
  MatchOptions o;
  o.frames = ShortenedInSlowBuild(kBothRoundsFrames);
  return o;
}

// Saves the state, runs `ahead` frames, restores it and runs them again. The first frame of
// the second pass (counted from 1) whose state differs from the first pass, and the field;
// an empty field when none does. Stepping inside a frame hook stands in for the frames the
// driver would run.
std::pair<int, std::string> RepeatAfterRestore(int ahead) {
  const BattleSnapshot saved = SaveBattleState();
  std::vector<BattleSnapshot> first_pass;
  for (int k = 0; k < ahead; ++k) {
    RunScenes();
    EmptyMainQueue();
    first_pass.push_back(SaveBattleState());
  }
  if (!RestoreBattleState(saved)) return {0, "snapshot size"};
  for (int k = 0; k < ahead; ++k) {
    RunScenes();
    EmptyMainQueue();
    std::string field = FirstStateDifference(first_pass[static_cast<size_t>(k)], SaveBattleState());
    if (!field.empty()) return {k + 1, field};
  }
  return {0, ""};
}

class Determinism : public SampleMatch {};

TEST_F(Determinism, TwinRunsOfTheWholeMatchAgreeFrameByFrame) {
  uint32_t last_round = 0;
  MatchOptions counted = WholeMatch();
  counted.after_frame = [&](int) { last_round = std::max(last_round, RoundIndex); };
  const MatchTrace a = Run(counted);
  const MatchTrace b = Run(WholeMatch());
  if (!kSlowBuild) {
    EXPECT_EQ(a.end_scene, kSceneWinnerDemo);
    EXPECT_GE(last_round, 1u) << "the match had a single round";
  }
  EXPECT_EQ(FirstDifferentFrame(a, b), -1) << CompareRuns(WholeMatch(), WholeMatch());
  // The match did happen: the CPUs drew from the main stream every frame of the fight.
  EXPECT_GT(a.draw_counts.back(), a.hashes.size());
}

TEST_F(Determinism, DrawingDoesNotChangeTheBattle) {
  MatchOptions unrendered = BothRounds();
  unrendered.render = false;
  EXPECT_EQ(CompareRuns(BothRounds(), unrendered), "");
  MatchOptions still_stage = BothRounds();
  still_stage.render = false;
  still_stage.stage_animation = false;
  EXPECT_EQ(CompareRuns(unrendered, still_stage), "");
}

TEST_F(Determinism, ASeedChangeIsSeenAndNamed) {
  MatchOptions base = WholeMatch();
  base.frames = 300;
  MatchOptions other = base;
  other.seed += 1;
  const std::string where = CompareRuns(base, other);
  ASSERT_FALSE(where.empty());
  EXPECT_NE(where.find("frame "), std::string::npos) << where;
  EXPECT_NE(where.find("field "), std::string::npos) << where;
  EXPECT_EQ(where.find("field draw counter"), std::string::npos) << where;
}

// Every 30 frames the whole state is saved, ten frames run, the state restored and the same
// ten frames run again: anything the state walk misses (statics, caches) shows as a change.
TEST_F(Determinism, RestoredSnapshotRepeatsTheNextFrames) {
  constexpr int kEvery = 30, kAhead = 10;
  std::vector<std::pair<int, std::string>> failures;
  MatchOptions o = BothRounds();
  o.render = false;
  o.after_frame = [&](int frame) {
    if (frame % kEvery != 0 || frame == 0 || SceneId != kSceneBattle) return;
    const auto [k, field] = RepeatAfterRestore(kAhead);
    if (!field.empty()) failures.emplace_back(frame + k, field);
  };
  Run(o);
  for (const auto& [frame, field] : failures) ADD_FAILURE() << "frame " << frame << " after a restore, field " << field;
}

// A scripted first round: the script takes over the battle at its first phase, shakes it
// (XY on stream 1, YS, a swelling quake), zooms, asks a pose, hides the battle for a while
// and ends into the wipe.
constexpr char kRoundScript[] =
    "XY 6 20\r\nYS 5\r\nQS 4\r\nSW 20\r\nCZ 30\r\nXA 0 10\r\nSW 30\r\nQE\r\nCD 0 0\r\nBD 0\r\n"
    "SW 15\r\nBD 1\r\nCD 0 1\r\nSW 10\r\nED\r\n";
constexpr int kScriptFrames = 600;

class StoryRound : public SampleMatch {
 protected:
  // The script text lives outside the battle state: a test that ends inside the script must
  // not hand it to the next test's battle.
  void TearDown() override {
    EndStory();
    SampleMatch::TearDown();
  }
  // The first round with the script, `then` called after every frame the script runs, with
  // the frames it has run so far.
  MatchOptions Scripted(std::function<void(int frame, int script_frame)> then = nullptr) {
    MatchOptions o;
    o.render = false;
    o.frames = kScriptFrames;
    auto started = std::make_shared<bool>(false);
    auto script_frames = std::make_shared<int>(0);
    // Options may run more than once (a comparison runs both again to name the field).
    o.before_frame = [started, script_frames](int frame) {
      if (frame == 0) {
        *started = false;
        *script_frames = 0;
      }
      if (*started || SceneId != kSceneBattle || BattlePhase != 1) return;
      *started = true;
      EndStory();
      SetStoryScriptText(kRoundScript, sizeof kRoundScript - 1);
      InitStoryDisplay();
      BattlePhase = 251;
    };
    o.after_frame = [started, script_frames, then](int frame) {
      if (!*started || BattlePhase != 251) return;
      ++*script_frames;
      if (then) then(frame, *script_frames);
    };
    return o;
  }
};

TEST_F(StoryRound, TwinRunsAgreeAndTheScriptRuns) {
  bool quaked = false, hidden = false;
  int script_frames = 0;
  MatchOptions a = Scripted([&](int, int n) {
    quaked |= StoryDisplay.quake.state != 0 && StoryDisplay.quake.ys_counter != 0;
    hidden |= StoryBattleOverrides.draw_battle == 0;
    script_frames = n;
  });
  const MatchTrace ta = Run(a);
  const MatchTrace tb = Run(Scripted());
  EXPECT_EQ(FirstDifferentFrame(ta, tb), -1) << CompareRuns(Scripted(), Scripted());
  EXPECT_TRUE(quaked);
  EXPECT_TRUE(hidden);
  // The script ran its waits and ended; the round went on after it.
  EXPECT_GE(script_frames, 20 + 30 + 15 + 10);
  EXPECT_LT(script_frames, kScriptFrames - 100);
  EXPECT_EQ(StoryBattleOverrides.draw_battle, 1);
}

// Saved inside each stretch of the script (shaking, zooming, hidden), run on, restored and
// run again: the same states frame by frame.
TEST_F(StoryRound, ARestoreInsideTheScriptRepeatsItsFrames) {
  constexpr int kAhead = 12;
  std::vector<std::pair<int, std::string>> failures;
  int restores = 0;
  MatchOptions o = Scripted([&](int, int n) {
    if (n != 5 && n != 28 && n != 55) return;
    ++restores;
    const auto [k, field] = RepeatAfterRestore(kAhead);
    if (!field.empty()) failures.emplace_back(n + k, field);
  });
  Run(o);
  EXPECT_EQ(restores, 3);
  for (const auto& [frame, field] : failures) ADD_FAILURE() << "script frame " << frame << " after a restore, field " << field;
}

// A story field changed by hand is named by the difference report, both between two
// snapshots and between two runs.
TEST_F(StoryRound, APerturbedStoryFieldIsNamed) {
  struct Case {
    const char* field;
    void (*perturb)();
  };
  const Case cases[] = {
      {"StoryScript.frame_wait", [] { StoryScript.frame_wait += 1; }},
      {"StoryScript.cursor", [] { StoryScript.cursor += 1; }},
      {"StoryScript.voice_frames", [] { StoryScript.voice_frames += 1; }},
      {"StoryDisplay.quake.angle", [] { StoryDisplay.quake.angle += 0.5f; }},
      {"StoryDisplay.slots[3].shown", [] { StoryDisplay.slots[3].shown += 1; }},
      {"StoryDisplay.effect.wait", [] { StoryDisplay.effect.wait += 1; }},
      {"StoryDisplay.zoom_frames", [] { StoryDisplay.zoom_frames += 1; }},
      {"StoryBattleOverrides.draw_battle", [] { StoryBattleOverrides.draw_battle ^= 1; }},
      {"StoryCharaVisible[2]", [] { StoryCharaVisible[2] ^= 1; }},
  };
  const BattleSnapshot before = SaveBattleState();
  for (const Case& c : cases) {
    c.perturb();
    EXPECT_EQ(FirstStateDifference(before, SaveBattleState()), c.field);
    ASSERT_TRUE(RestoreBattleState(before));
  }
  // Inside a run: the interpreter's wait lengthened once, in the script's first wait.
  MatchOptions perturbed = Scripted([](int, int n) {
    if (n == 3) StoryScript.frame_wait += 1;
  });
  const std::string where = CompareRuns(Scripted(), perturbed);
  EXPECT_NE(where.find("field StoryScript.frame_wait"), std::string::npos) << where;
}

// Side 0 is a player whose pad walks forward and attacks while the fight runs; the recording
// keeps that input and the round seeds, the playback gets no pad at all.
TEST_F(Determinism, APlaybackOfTheRecordedInputRepeatsTheMatch) {
  auto human_side_0 = [](int frame) {
    if (frame == 0) {
      g_PlayerSetup[0].cpu = 0;
      BattleCharas[0].object.cpu = 0;
    }
    RawPadState& pad = Pads()[0];
    pad = RawPadState{};
    // Outside the fight the recorder rests: a pad held then reaches the recording's
    // characters but never their playback.
    if (BattlePhase != 255 || BattleClockHold != 0 || RoundEndState != 0) return;
    pad.direction = frame % 90 < 50 ? 6 : 5;
    pad.buttons = frame % 24 < 2 ? 1u : (frame % 40 < 2 ? 2u : 0u);
  };
  const uint32_t saved_mode = ReplayState.mode;
  MatchOptions recording = WholeMatch();
  recording.counter_aside = true;
  recording.before_frame = human_side_0;
  MatchOptions playback = recording;
  playback.before_frame = [&](int frame) {
    human_side_0(frame);
    Pads()[0] = RawPadState{};
  };
  // Each run as a recording or its playback; with a last frame, the state after it (the
  // counter words set aside as the hashes have them).
  BattleSnapshot recorded_state, played_state;
  auto run_as = [&](uint32_t mode, const MatchOptions& options, int last, BattleSnapshot* state) {
    ReplayState.mode = mode;
    if (mode == kReplayModeRecord) ResetReplay();
    ReplayState.replay.current_round = 0;
    ReplayState.hold = 0;
    MatchOptions o = options;
    if (last >= 0) o.frames = last + 1;
    MatchTrace t = Run(o);
    g_RandomStreams.draw_count = 0;
    g_RandomStreams.last_value = 0;
    *state = SaveBattleState();
    return t;
  };
  auto record = [&](int last) { return run_as(kReplayModeRecord, recording, last, &recorded_state); };
  auto play = [&](int last) { return run_as(kReplayModePlayback, playback, last, &played_state); };
  const MatchTrace recorded = record(-1);
  ASSERT_GE(ReplayState.replay.rounds.size(), kSlowBuild ? 1u : 2u);
  const MatchTrace played = play(-1);
  const int frame = FirstDifferentFrame(recorded, played);
  if (frame >= 0) {
    // The playback first: the recording's run again replaces the replay in memory.
    play(frame);
    record(frame);
  }
  ReplayState.mode = saved_mode;
  ResetReplay();
  EXPECT_EQ(frame, -1) << "field " << FirstStateDifference(recorded_state, played_state);
  // The player's input made its own match: not the one of two CPUs.
  MatchOptions cpus = recording;
  cpus.before_frame = nullptr;
  cpus.frames = 900;
  MatchTrace start = recorded;
  start.hashes.resize(900);
  start.draw_counts.resize(900);
  EXPECT_NE(FirstDifferentFrame(start, Run(cpus)), -1);
}

// A new game of the same fighters after the VS screen, over whatever the last battle left:
// its first frame is that of a battle begun right after loading, however long the last one
// ran (the end agreement of a network battle runs a different number of frames on each peer).
TEST_F(Determinism, ANewBattleBeginsAlikeAfterAnyLastBattle) {
  auto first_frame = [this](bool from_last_battle) {
    MatchOptions o;
    o.render = false;
    o.frames = 1;
    o.from_last_battle = from_last_battle;
    o.before_frame = [](int) {
      ResetBattleState();
      ResetBattleDisplayState();
    };
    const MatchTrace t = Run(o);
    return std::make_pair(t, SharedSnapshot());
  };
  const auto [fresh, fresh_state] = first_frame(false);
  struct LastBattle {
    const char* name;
    int frames;
  };
  for (const LastBattle& last : {LastBattle{"its intro", 40}, LastBattle{"its first fight", ShortenedInSlowBuild(2500)},
                                 LastBattle{"the whole match", WholeMatch().frames}}) {
    MatchOptions o = WholeMatch();
    o.frames = last.frames;
    Run(o);
    const auto [next, next_state] = first_frame(true);
    EXPECT_EQ(FirstDifferentFrame(next, fresh), -1)
        << "after " << last.name << ": field " << FirstStateDifference(next_state, fresh_state);
  }
}

const std::string& GoldenTracePath() {
  static const std::string path = tvos_test::GoldenPath("battle", "sample-match.trace");
  return path;
}

bool ReadGoldenTrace(std::vector<uint32_t>* folded) {
  std::ifstream in(GoldenTracePath());
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseGoldenText(text, folded);
}

class GoldenTrace : public SampleMatch {};

// Any change to what the sample match computes shows here first; a new trace is written by
// --update-golden and committed with the reason for the change.
TEST_F(GoldenTrace, TheSampleMatchRepeatsItsTrace) {
  const std::vector<uint32_t> trace = FoldedHashes(Run(WholeMatch()));
  if (tvos_test::UpdateGoldenRequested()) {
    if (kSlowBuild) GTEST_SKIP() << "the golden trace is written by a normal build, which runs the whole match";
    std::ofstream out(GoldenTracePath());
    out << GoldenText(trace);
    ASSERT_TRUE(out.good());
    GTEST_SKIP() << "golden trace rewritten: " << GoldenTracePath();
  }
  std::vector<uint32_t> golden;
  ASSERT_TRUE(ReadGoldenTrace(&golden)) << GoldenTracePath();
  if (kSlowBuild && golden.size() > trace.size()) golden.resize(trace.size());
  EXPECT_EQ(FirstDifferentFrame(golden, trace), -1) << "the sample match leaves its golden trace at this frame";
}

// The comparison that guards the trace must itself see a single changed frame.
TEST_F(GoldenTrace, OneAlteredFrameIsReported) {
  std::vector<uint32_t> golden;
  ASSERT_TRUE(ReadGoldenTrace(&golden)) << GoldenTracePath();
  ASSERT_GT(golden.size(), 1000u);
  for (const size_t frame : {size_t{0}, size_t{999}, golden.size() - 1}) {
    std::vector<uint32_t> altered = golden;
    altered[frame] ^= 1u << (frame % 32);
    EXPECT_EQ(FirstDifferentFrame(golden, altered), static_cast<int>(frame));
    std::vector<uint32_t> read_back;
    ASSERT_TRUE(ParseGoldenText(GoldenText(altered), &read_back));
    EXPECT_EQ(FirstDifferentFrame(golden, read_back), static_cast<int>(frame));
  }
  std::vector<uint32_t> cut(golden.begin(), golden.end() - 1);
  EXPECT_EQ(FirstDifferentFrame(golden, cut), static_cast<int>(cut.size()));
  std::vector<uint32_t> bad;
  EXPECT_FALSE(ParseGoldenText("0123abcd\nnot-a-hash\n", &bad));
}

}  // namespace
}  // namespace match
