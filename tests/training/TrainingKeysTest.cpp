// The training keys on the sample battle run as a training battle, headless, with scripted
// pads: FN 2 restarts the round, FN 1 hands the dummy to the player's pad, Start opens the
// training menu.
#include <gtest/gtest.h>

#include <array>

#include "../battle/SampleMatch.h"
#include "Replay/ReplayRecorder.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "fixtures/TrainingDataWriters.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "training/BattleMenuHooks.h"
#include "training/TrainingMenu.h"

namespace {

// Raw pad bits: the system buttons keep bits 0..4 (Decide, Cancel, Start, FN 1, FN 2); the
// battle buttons move to bits 8.. so that no system button also attacks.
constexpr uint32_t kRawStart = 1u << kButtonStart;
constexpr uint32_t kRawFn1 = 1u << kTrainingSwitchButton;
constexpr uint32_t kRawFn2 = 1u << kTrainingRestartButton;
constexpr int kBattleBitBase = 8;
constexpr uint32_t kFightPhase = 255;

class TrainingKeys : public match::SampleMatch {
 protected:
  void SetUp() override {
    SampleMatch::SetUp();
    ASSERT_TRUE(fixture::WriteTrainingData("."));
    for (int pad = 0; pad < kPadCount; ++pad)
      for (int i = 0; i < kPadButtons; ++i) AppJoystick->map_a[pad][i] = i < 5 ? 1u << (i + kBattleBitBase) : 0;
    InitTrainingSettings();
  }
  void TearDown() override {
    CloseTrainingMenus();
    ReplayState = ReplayStateRecord{};
    ReplayState.mode = kReplayModeRecord;
    InitTrainingSettings();
    AppJoystick->UpdateKeyMaps();
    SampleMatch::TearDown();
  }
  // A training battle of the sample fighter: side 0 the player, side 1 the dummy; the
  // script sets the pads of each frame, `after` looks at the state after it.
  void RunTraining(int frames, const std::function<void(int)>& script, const std::function<void(int)>& after) {
    match::MatchOptions options;
    options.frames = frames;
    options.render = false;
    options.before_frame = [&](int frame) {
      if (frame == 0) {
        // What the main menu's training start does.
        GameMode = kGameModeTraining;
        LocalPlayerSide = 0;
        ReplayState.mode = kReplayModeOff;
      }
      Pads() = {};
      script(frame);
    };
    options.after_frame = after;
    Run(options);
  }
  static int32_t X(int slot) { return BattleCharas[static_cast<size_t>(slot)].object.x; }
};

TEST_F(TrainingKeys, FnTwoRestartsFromTheStartPositionsWithoutReloading) {
  std::array<int32_t, 2> start{};
  int fight_frame = -1, press_frame = -1;
  bool restarted = false;
  RunTraining(
      900,
      [&](int frame) {
        if (fight_frame >= 0 && frame < fight_frame + 60) Pads()[0].direction = 6;
        if (fight_frame >= 0 && frame == fight_frame + 60) {
          Pads()[0].buttons = kRawFn2;
          press_frame = frame;
        }
      },
      [&](int frame) {
        if (frame == 0) {
          start = {X(0), X(1)};
          // A slot only memory holds: a reload of the dummy file would empty it.
          ReplayState.replay.EnsureRounds(kDummySlotCount);
          ReplayState.replay.current_round = 4;
          ReplayState.replay.AppendInput(0, {6, 0, 0});
          ReplayState.replay.current_round = 0;
        }
        if (fight_frame < 0 && BattlePhase == kFightPhase) fight_frame = frame;
        if (press_frame >= 0 && frame == press_frame) {
          EXPECT_NE(X(0), start[0]) << "the player walked";
          EXPECT_EQ(SceneInitRequest, kSceneRestartRequest);
        }
        if (press_frame >= 0 && frame == press_frame + 1 && !restarted) {
          restarted = true;
          EXPECT_EQ(X(0), start[0]);
          EXPECT_EQ(X(1), start[1]);
          EXPECT_EQ(BattlePaused, 0);
          EXPECT_EQ(IsDummySlotRecorded(4), 1) << "the dummy file was not read again";
        }
      });
  ASSERT_GE(fight_frame, 0) << "the fight never began";
  EXPECT_TRUE(restarted);
}

TEST_F(TrainingKeys, WhileFnOneIsHeldThePlayersPadDrivesTheDummy) {
  int fight_frame = -1;
  std::array<int32_t, 2> before{}, after{};
  RunTraining(
      700,
      [&](int frame) {
        if (fight_frame < 0) return;
        if (frame >= fight_frame + 10 && frame < fight_frame + 70) {
          Pads()[0].buttons = kRawFn1;
          Pads()[0].direction = 4;
        }
      },
      [&](int frame) {
        if (fight_frame < 0 && BattlePhase == kFightPhase) fight_frame = frame;
        if (fight_frame < 0) return;
        if (frame == fight_frame + 9) before = {X(0), X(1)};
        if (frame == fight_frame + 69) {
          after = {X(0), X(1)};
          EXPECT_EQ(IsTrainingSwitchHeld(), 1);
        }
      });
  ASSERT_GE(fight_frame, 0) << "the fight never began";
  EXPECT_EQ(after[0], before[0]) << "the player's character stands";
  EXPECT_NE(after[1], before[1]) << "the dummy walks on the player's pad";
}

TEST_F(TrainingKeys, StartOpensTheTrainingMenu) {
  int fight_frame = -1;
  bool opened = false;
  RunTraining(
      700,
      [&](int frame) {
        if (fight_frame >= 0 && frame == fight_frame + 5) Pads()[0].buttons = kRawStart;
      },
      [&](int frame) {
        if (fight_frame < 0 && BattlePhase == kFightPhase) fight_frame = frame;
        if (fight_frame >= 0 && frame == fight_frame + 7) {
          opened = true;
          EXPECT_EQ(BattlePaused, 1);
          EXPECT_NE(TrainingMenu, nullptr);
        }
      });
  EXPECT_TRUE(opened);
}

}  // namespace
