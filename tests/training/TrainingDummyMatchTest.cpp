// Training on the sample battle with the dummy's recordings played back (ENEMY STATUS
// "DUMMY"): the player keeps their own pad while the dummy plays, and the dummy plays the
// slot the player picked, held at its start under WAIT until the dummy control button.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Replay/ReplayRecorder.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/SampleMatch.h"
#include "fixtures/ReplayWriter.h"
#include "fixtures/TrainingDataWriters.h"
#include "platform/sys/Path.h"
#include "scenes/GameMode.h"
#include "training/BattleMenuHooks.h"
#include "training/DummyRecorder.h"
#include "training/TrainingControl.h"
#include "training/TrainingSettings.h"

namespace match {
namespace {

constexpr int kRunFrames = 700;
constexpr int kWalkFrames = 60;
constexpr int32_t kPickedSlot = 3;
constexpr int kLeadFrames = 20;  // the picked slot's neutral start

// The dummy's recordings: slot 0 walks away at once; the picked slot stands still a moment,
// then walks toward the player.
fixture::ReplayDesc DummyRecordings() {
  fixture::ReplayDesc d;
  d.rounds.resize(kDummySlotCount);
  auto walk = [](fixture::ReplayRoundDesc* round, uint8_t direction, int runs) {
    for (int i = 0; i < runs; ++i) round->streams[0].push_back({200, direction, 0});
  };
  walk(&d.rounds[0], pad::kBack, 5);
  d.rounds[kPickedSlot].streams[0].push_back({kLeadFrames, pad::kNeutral, 0});
  walk(&d.rounds[kPickedSlot], pad::kForward, 5);
  return d;
}

class TrainingWithDummy : public SampleMatch {
 protected:
  static void SetUpTestSuite() {
    fixture::SessionSetup setup;
    setup.game_mode = kGameModeTraining;
    setup.cpu = {false, true};
    OpenSession(setup);
    // The session's folder is the current one: the dummy script and the recordings go there.
    fixture::WriteTrainingData(".");
    const std::optional<std::string> path = plat::ResolvePath(MakeDummyFilePath());
    if (path) std::ofstream(*path, std::ios::binary) << fixture::WriteReplay(DummyRecordings());
  }
  void TearDown() override {
    ReplayState = ReplayStateRecord{};
    CloseTrainingMenus();
    InitTrainingSettings();
    TrainingControl = TrainingControlRecord{};
    SampleMatch::TearDown();
  }

  struct Settings {
    uint32_t enemy_status = kEnemyStand;
    uint32_t replay_type = kReplayTypeNormal;
    int32_t slot = 0;
  };
  // Per fight frame (from the first frame of the fight), the two fighters' x.
  struct Fight {
    std::vector<int32_t> player_x, dummy_x;
    int32_t Distance(size_t f) const { return std::abs(player_x[f] - dummy_x[f]); }
  };
  // A training battle with the settings as the menus leave them for its start; the pad as
  // `pad` says on every fight frame.
  Fight Play(const Settings& s, const std::function<void(int fight_frame)>& pad) {
    Fight f;
    int fight = -1;
    MatchOptions o;
    o.render = false;
    o.frames = kRunFrames;
    o.before_frame = [&](int frame) {
      if (frame == 0) {
        // As the main menu's training entry leaves the recorder.
        ReplayState = ReplayStateRecord{};
        ReplayState.mode = kReplayModeOff;
        InitTrainingSettings();
        TrainingSettings.ENEMY_STATUS = s.enemy_status;
        TrainingSettings.REPLAY_TYPE = s.replay_type;
        // The slot the training menu's DUMMY RECORDING SLOT leaves.
        TrainingControl = TrainingControlRecord{};
        TrainingControl.dummy_selected_slot = s.slot;
      }
      Pads()[0] = {};
      if (fight >= 0) pad(frame - fight);
    };
    o.after_frame = [&](int frame) {
      if (fight < 0 && BattleClockHold == 0) fight = frame;
      if (fight < 0) return;
      f.player_x.push_back(BattleCharas[0].object.x);
      f.dummy_x.push_back(BattleCharas[1].object.x);
    };
    Run(o);
    return f;
  }
};

TEST_F(TrainingWithDummy, ThePlayerWalksAsFarWhileTheDummyPlaysAsWhileItStands) {
  const auto forward = [](int f) {
    if (f < kWalkFrames) Pads()[0].direction = pad::kForward;
  };
  struct Case {
    const char* what;
    uint32_t status;
  } const cases[] = {{"STAND", kEnemyStand}, {"DUMMY", kEnemyDummy}};
  int32_t walked[2] = {};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const Fight f = Play({cases[i].status, kReplayTypeNormal, 0}, forward);
    ASSERT_GT(f.player_x.size(), static_cast<size_t>(kWalkFrames)) << "the fight never started";
    walked[i] = std::abs(f.player_x[kWalkFrames] - f.player_x[0]);
    EXPECT_GT(walked[i], 0);
    if (cases[i].status == kEnemyDummy) {
      EXPECT_GT(f.Distance(kWalkFrames), f.Distance(0) - walked[i]) << "the dummy's slot 0 walks away";
    }
  }
  EXPECT_EQ(walked[1], walked[0]);
}

TEST_F(TrainingWithDummy, TheDummyPlaysThePickedSlotAndUnderWaitHoldsUntilTheControlButton) {
  constexpr int kPressAt = 150;
  constexpr int kStartsWalking = 10;  // frames from the first forward input to the first step
  // The first fight frame in which the dummy stepped toward the player; -1 when it never did
  // (slot 0 walks away).
  const auto first_approach = [](const Fight& f) {
    for (size_t i = 1; i < f.dummy_x.size(); ++i) {
      const int32_t toward = f.player_x[i] > f.dummy_x[i] ? 1 : -1;
      if ((f.dummy_x[i] - f.dummy_x[i - 1]) * toward > 0) return static_cast<int>(i);
    }
    return -1;
  };
  {
    SCOPED_TRACE("NORMAL");
    const Fight f = Play({kEnemyDummy, kReplayTypeNormal, kPickedSlot}, [](int) {});
    const int at = first_approach(f);
    EXPECT_GT(at, 0);
    EXPECT_LE(at, kLeadFrames + kStartsWalking);
    EXPECT_EQ(ReplayState.replay.current_round, static_cast<uint32_t>(kPickedSlot));
  }
  {
    SCOPED_TRACE("WAIT");
    // The dummy control button is battle button 4 of the player's pad.
    const Fight f = Play({kEnemyDummy, kReplayTypeWait, kPickedSlot}, [](int fight_frame) {
      if (fight_frame == kPressAt) Pads()[0].buttons = 1u << kTrainingRestartButton;
    });
    const int at = first_approach(f);
    EXPECT_GE(at, kPressAt + kLeadFrames) << "held at the slot's start until the button";
    EXPECT_LE(at, kPressAt + kLeadFrames + kStartsWalking);
  }
}

}  // namespace
}  // namespace match
