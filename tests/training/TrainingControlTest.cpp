// The training control: what applying the settings does to the dummy, the training keys, and
// the dummy recording slots' choice, control button and playback steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "../battle/BattleFixture.h"
#include "../support/TempDir.h"
#include "Replay/ReplayRecorder.h"
#include "battle/BattleFrame.h"
#include "battle/CpuOpponent.h"
#include "battle/SceneBattle.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "shell/SceneManager.h"
#include "training/BattleMenuHooks.h"
#include "training/TrainingMenu.h"

namespace {

constexpr uint8_t kUntouchedScript = 0xAA;
constexpr int8_t kUnsetCpu = 9;

class TrainingTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    saved_pads_ = AppJoystick;
    AppJoystick = &Pads();
    StartCase();
  }
  // What every case starts from. A table's cases call it, not SetUp, which would save this
  // fixture's own pads as the ones to restore and leave them pointed at after the test.
  void StartCase() {
    fixture::ResetBattleStateToStart();
    GameMode = kGameModeTraining;
    LocalPlayerSide = 0;
    InitTrainingSettings();
    TrainingControl = TrainingControlRecord{};
    ReplayState.dummy_use = 0;
    ReplayState.mode = kReplayModeOff;
    ReplayState.hold = 0;
    ReplayState.replay = CReplayFile{};
    for (BattleTeam& t : BattleTeams) t.partner_present = 1;
    for (BattleChara& c : BattleCharas) {
      c.object.cpu = kUnsetCpu;
      c.cpu_combo = 1;
    }
    for (CpuScriptBuffer& b : CpuScriptBuffers) b.fill(kUntouchedScript);
  }
  void TearDown() override {
    CloseTrainingMenus();
    ReplayState = ReplayStateRecord{};
    ReplayState.mode = kReplayModeRecord;
    for (CpuScriptBuffer& b : CpuScriptBuffers) b.fill(0);
    InitTrainingSettings();
    AppJoystick = saved_pads_;
    GameMode = 0;
    SceneInitRequest = 0;
    BattleFixture::TearDown();
  }
  // A slot of the dummy replay holding `frames` frames of one input.
  static void RecordSlot(int32_t slot, uint32_t frames) {
    CReplayFile& r = ReplayState.replay;
    r.EnsureRounds(kDummySlotCount);
    const uint32_t keep = r.current_round;
    r.current_round = static_cast<uint32_t>(slot);
    for (uint32_t i = 0; i < frames; ++i) r.AppendInput(0, {6, 0, 0});
    r.current_round = keep;
  }
  void PressSystem(int button, uint8_t bits) { Pads().system[LocalPlayerSide].buttons[button] = bits; }
  std::array<int8_t, 4> CpuFlags() const {
    return {BattleCharas[0].object.cpu, BattleCharas[1].object.cpu, BattleCharas[2].object.cpu,
            BattleCharas[3].object.cpu};
  }
  // The dummy script was read into every buffer (the test has no script file, so reading it
  // empties the buffer).
  static bool DummyScriptsLoaded() {
    for (const CpuScriptBuffer& b : CpuScriptBuffers)
      if (b[0] == kUntouchedScript) return false;
    return BattleCharas[0].cpu_combo == 0 && BattleCharas[3].cpu_combo == 0;
  }

 private:
  CAppJoystick* saved_pads_ = nullptr;
};

enum Recorder { kIdle, kRecording, kPlaying };

struct ApplyCase {
  uint32_t status;
  Recorder recorder;
  int32_t force;
  int32_t last_applied;
  uint32_t replay_type;
  std::array<int8_t, 4> cpu;  // slots 0..3 after applying
  bool scripts;               // the dummy scripts were loaded
  int32_t last_after;
  uint32_t hold;
};

constexpr int8_t U = kUnsetCpu;
const ApplyCase kApplyCases[] = {
    // The player's side (0) is played from the pad, the dummy's by the stance script.
    {0, kIdle, 1, -1, 2, {0, 1, 0, 1}, true, 0, 1},
    {1, kIdle, 0, 0, 0, {0, 1, 0, 1}, true, 1, 0},
    {2, kIdle, 1, 2, 2, {0, 1, 0, 1}, true, 2, 1},
    {9, kIdle, 1, -1, 0, {0, 1, 0, 1}, true, 9, 0},
    // Unchanged and not forced: nothing is applied again, the hold stays.
    {1, kIdle, 0, 1, 2, {U, U, U, U}, false, 1, 0},
    {3, kIdle, 1, 3, 0, {0, 1, 0, 1}, false, 3, 0},
    {4, kIdle, 1, -1, 2, {0, 0, 0, 0}, false, 4, 1},
    // DUMMY always plays a slot back, from pads on both sides.
    {5, kIdle, 0, 5, 2, {0, 0, 0, 0}, false, 5, 1},
    // Recording: the player drives the dummy's side; their own character gets the control.
    {0, kRecording, 0, 0, 2, {1, 0, 1, 0}, true, -1, 1},
    {3, kRecording, 0, 3, 0, {1, 0, 1, 0}, false, -1, 0},
    {4, kRecording, 1, -1, 0, {0, 0, 0, 0}, false, -1, 0},
    {5, kRecording, 0, -1, 0, {0, 0, 0, 0}, false, -1, 0},
    // A playback that runs is no recording: only a change or the force applies.
    {0, kPlaying, 0, 0, 2, {U, U, U, U}, false, 0, 0},
    {2, kPlaying, 1, 0, 2, {0, 1, 0, 1}, true, 2, 1},
    {5, kPlaying, 0, 5, 0, {0, 0, 0, 0}, false, 5, 0},
};

TEST_F(TrainingTest, ApplyingTheSettingsTable) {
  for (const ApplyCase& c : kApplyCases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status << " recorder " << c.recorder << " force " << c.force
                                    << " last " << c.last_applied);
    StartCase();
    TrainingSettings.ENEMY_STATUS = c.status;
    TrainingSettings.REPLAY_TYPE = c.replay_type;
    TrainingSettings.AIR_RECOVERY = 2;
    TrainingSettings.DOWN_RECOVERY = 5;
    TrainingControl.last_enemy_status = c.last_applied;
    TrainingControl.dummy_recovery_wait = 100;
    if (c.recorder == kRecording) StartDummyRecording(0);
    if (c.recorder == kPlaying) StartDummyPlayback(0);
    ApplyTrainingSettings(0, c.force);
    EXPECT_EQ(CpuFlags(), c.cpu);
    EXPECT_EQ(DummyScriptsLoaded(), c.scripts);
    EXPECT_EQ(TrainingControl.last_enemy_status, c.last_after);
    EXPECT_EQ(ReplayState.hold, c.hold);
    // The recovery words are copied each on its own word, whatever else happens.
    EXPECT_EQ(CpuAirRecoveryMode, 2u);
    EXPECT_EQ(CpuDownRecoveryMode, 5u);
    EXPECT_EQ(TrainingControl.dummy_recovery_wait, 0);
    if (c.status == kEnemyDummy && c.recorder != kRecording) {
      EXPECT_EQ(ReplayState.mode, kReplayModePlayback);
      EXPECT_EQ(ReplayState.dummy_use, 1u);
    }
  }
}

TEST_F(TrainingTest, ATeamWithoutPartnerKeepsItsSecondSlot) {
  BattleTeams[1].partner_present = 0;
  ApplyTrainingSettings(0, 1);
  EXPECT_EQ(CpuFlags(), (std::array<int8_t, 4>{0, 1, 0, U}));
  EXPECT_EQ(CpuScriptBuffers[3][0], kUntouchedScript);
}

TEST_F(TrainingTest, TheSwitchCountsOnlyInTrainingWithTheRecorderIdle) {
  struct Case {
    uint32_t mode;
    uint32_t recorder;
    uint8_t side;       // LocalPlayerSide
    int pad;            // the pad holding the switch
    int expected;
  };
  const Case cases[] = {
      {kGameModeTraining, kReplayModeOff, 0, 0, 1},    {kGameModeTraining, kReplayModeOff, 1, 1, 1},
      {kGameModeTraining, kReplayModeOff, 0, 1, 0},    {kGameModeTraining, kReplayModeRecord, 0, 0, 0},
      {kGameModeTraining, kReplayModePlayback, 0, 0, 0}, {kGameModeVersus, kReplayModeOff, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " recorder " << c.recorder << " side " << int(c.side));
    Pads().system[0] = PadKeyState{};
    Pads().system[1] = PadKeyState{};
    GameMode = c.mode;
    ReplayState.mode = c.recorder;
    LocalPlayerSide = c.side;
    Pads().system[c.pad].buttons[kTrainingSwitchButton] = kKeyHeld;
    EXPECT_EQ(IsTrainingSwitchHeld(), c.expected);
  }
}

TEST_F(TrainingTest, TheRestartButtonRestartsTheRoundWhileTheRecorderIsIdle) {
  BattlePaused = 0;
  TrainingActionCounter = 77;
  PressSystem(kTrainingRestartButton, kKeyPressed | kKeyHeld);
  HandleTrainingKeys();
  EXPECT_EQ(SceneInitRequest, kSceneRestartRequest);
  EXPECT_EQ(BattlePaused, 1) << "the restart switches the pause; the battle's set-up clears it";
  EXPECT_EQ(PauseChangeFlag, 0u);
  EXPECT_EQ(TrainingActionCounter, 0);
  EXPECT_EQ(TrainingControl.last_enemy_status, 0);
}

TEST_F(TrainingTest, TheRestartButtonRestartsARecordingFromItsStart) {
  TrainingControl.dummy_selected_slot = 4;
  StartDummyRecording(4);
  RecordSlot(4, 30);
  ASSERT_TRUE(IsDummySlotRecorded(4));
  PressSystem(kTrainingRestartButton, kKeyPressed | kKeyHeld);
  HandleTrainingKeys();
  EXPECT_FALSE(IsDummySlotRecorded(4)) << "only what is recorded after the press is kept";
  EXPECT_EQ(ReplayState.mode, kReplayModeRecord);
  EXPECT_EQ(SceneInitRequest, 0);
}

TEST_F(TrainingTest, TheControlButtonReleasesAHeldPlaybackOrRestartsARunningOne) {
  RecordSlot(1, 20);
  TrainingControl.dummy_selected_slot = 1;
  TrainingSettings.REPLAY_TYPE = kReplayTypeRecover;
  StartDummyPlayback(1);
  ReplayState.hold = 1;
  OnDummyControlButton();
  EXPECT_EQ(ReplayState.hold, 0u);
  EXPECT_EQ(TrainingControl.dummy_recovery_wait, 1000) << "a waiting RECOVER dummy plays at once";
  for (int i = 0; i < 5; ++i) ReplayState.replay.StepCurrent();
  OnDummyControlButton();
  EXPECT_EQ(ReplayState.replay.CurrentFramesCounted(), 0u) << "restarted from the slot's start";
  EXPECT_EQ(ReplayState.mode, kReplayModePlayback);
}

// The draw that the RANDOM pick will make, without making it.
uint32_t NextPickDraw() {
  const RandomStreams saved = g_RandomStreams;
  const uint32_t r = static_cast<uint32_t>(RandNextStream(1)) % kDummySlotCount;
  g_RandomStreams = saved;
  return r;
}

TEST_F(TrainingTest, TheRandomSlotWalksTheRecordedSlotsCyclically) {
  struct Case {
    std::vector<int32_t> recorded;
    std::array<int32_t, 10> slot_for_draw;
  };
  const Case cases[] = {
      {{}, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6}},
      {{4}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
      {{2, 5, 7}, {2, 5, 7, 2, 5, 7, 2, 5, 7, 2}},
      {{0, 9}, {0, 9, 0, 9, 0, 9, 0, 9, 0, 9}},
  };
  TrainingSettings.REPLAY_SLOT = kReplaySlotRandom;
  for (const Case& c : cases) {
    ReplayState.replay = CReplayFile{};
    for (int32_t s : c.recorded) RecordSlot(s, 10);
    TrainingControl.dummy_selected_slot = 6;
    std::array<bool, 10> seen{};
    for (int32_t seed = 1; seed < 400 && std::find(seen.begin(), seen.end(), false) != seen.end(); ++seed) {
      RandSeedStream(1, seed);
      const uint32_t r = NextPickDraw();
      const int32_t main_before = g_RandomStreams.streams[10].index;
      PickDummyPlaybackSlot();
      if (!c.recorded.empty()) seen[r] = true;
      else std::fill(seen.begin(), seen.end(), true);
      EXPECT_EQ(TrainingControl.dummy_playback_slot, c.slot_for_draw[r]) << "draw " << r;
      EXPECT_EQ(g_RandomStreams.streams[10].index, main_before) << "the pick draws from stream 1 only";
    }
    EXPECT_EQ(std::find(seen.begin(), seen.end(), false), seen.end()) << "every draw was tried";
  }
}

TEST_F(TrainingTest, NormalPlaybackRepeatsAndWaitHoldsAtTheStart) {
  RecordSlot(3, 4);
  TrainingControl.dummy_selected_slot = 3;
  for (uint32_t type : {kReplayTypeNormal, kReplayTypeWait}) {
    TrainingSettings.REPLAY_TYPE = type;
    StartDummyPlayback(3);
    ReplayState.hold = 0;
    for (int i = 0; i < 4; ++i) {
      StepDummyPlayback();
      ReplayState.replay.StepCurrent();
    }
    ASSERT_TRUE(ReplayState.replay.IsCurrentFinished());
    StepDummyPlayback();
    EXPECT_EQ(ReplayState.replay.CurrentFramesCounted(), 0u);
    EXPECT_FALSE(ReplayState.replay.IsCurrentFinished()) << "the slot starts over";
    EXPECT_EQ(ReplayState.hold, type == kReplayTypeWait ? 1u : 0u);
  }
}

TEST_F(TrainingTest, RecoverPlaybackWaitsForTheDummyToLeaveAndRegainAFreeState) {
  PlaceCharacters(2);
  UseHandFrames(2, 1);
  RecordSlot(0, 3);
  TrainingSettings.REPLAY_TYPE = kReplayTypeRecover;
  StartDummyPlayback(0);
  struct Step {
    uint8_t free;
    int32_t wait_after;
    uint32_t hold_after;
  };
  // Free at first: wait for the dummy to be hit; then for it to be free again; then one run.
  const Step steps[] = {{1, 0, 1}, {0, 100, 1}, {0, 100, 1}, {1, 255, 1}, {1, 1000, 0},
                        {0, 1000, 0}, {0, 1000, 0}, {0, 0, 0}, {0, 100, 1}};
  int frame = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "frame " << frame++);
    HandState(1).neutral = s.free;
    StepDummyPlaybackOnRecovery();
    EXPECT_EQ(TrainingControl.dummy_recovery_wait, s.wait_after);
    EXPECT_EQ(ReplayState.hold, s.hold_after);
    if (!ReplayState.hold) ReplayState.replay.StepCurrent();
  }
}

TEST_F(TrainingTest, StatusTellsTheCapOfARecording) {
  int32_t status = -1;
  EXPECT_EQ(GetDummyRecordStatus(&status), 0);
  EXPECT_EQ(status, 0);
  StartDummyRecording(2);
  RecordSlot(2, kDummyRecordCap - 1);
  ReplayState.replay.current_round = 2;
  EXPECT_EQ(GetDummyRecordStatus(&status), 0);
  EXPECT_EQ(status, 2);
  RecordSlot(2, 1);
  EXPECT_EQ(GetDummyRecordStatus(&status), 1);
  EXPECT_EQ(TrainingFrameBegin(), 1);
  StartDummyPlayback(2);
  EXPECT_EQ(GetDummyRecordStatus(&status), 0);
  EXPECT_EQ(status, 1);
}

TEST_F(TrainingTest, StartOpensTheTrainingMenuAndItsCancelResumesTheBattle) {
  tvos_test::ScopedTempDir dir;
  BattlePaused = 0;
  PauseTransition = 0;
  TrainingSettings.ENEMY_STATUS = kEnemyCrouch;
  PressSystem(kButtonStart, kKeyPressed | kKeyHeld);
  PauseMenuCheck();
  EXPECT_EQ(BattlePaused, 1);
  ASSERT_NE(TrainingMenu, nullptr);
  ASSERT_NE(TrainingMenuState, nullptr);
  EXPECT_EQ(PauseTransition, 0);
  EXPECT_EQ(TrainingControl.last_enemy_status, 2) << "the opening applies the settings, forced";
  PressSystem(kButtonStart, 0);
  for (int i = 0; i < 20; ++i) PauseMenuCheck();
  // Decide, back and Start (cancel) at once: the highest button wins.
  PressSystem(kButtonDecide, kKeyPressed | kKeyHeld);
  PressSystem(kButtonCancel, kKeyPressed | kKeyHeld);
  PressSystem(kButtonStart, kKeyPressed | kKeyHeld);
  PauseMenuCheck();
  for (int b : {kButtonDecide, kButtonCancel, kButtonStart}) PressSystem(b, 0);
  for (int i = 0; i < 20 && TrainingMenu; ++i) PauseMenuCheck();
  EXPECT_EQ(TrainingMenu, nullptr);
  EXPECT_EQ(TrainingMenuState, nullptr);
  EXPECT_EQ(BattlePaused, 0);
  EXPECT_EQ(PauseTransition, 2);
  EXPECT_EQ(PauseChangeFlag, 0u);
  EXPECT_FALSE(TrainingMenuMemory.empty());
  EXPECT_EQ(SceneInitRequest, 0) << "cancelled: the battle goes on";
}

class DummyFileTest : public TrainingTest {
 protected:
  tvos_test::ScopedTempDir dir_;
};

TEST_F(DummyFileTest, AStoppedRecordingIsSavedAndTheNextBattleLoadsIt) {
  std::filesystem::create_directories("RepDummy");
  TrainingControl.dummy_selected_slot = 2;
  StartDummyRecording(2);
  RecordSlot(2, 120);
  StopDummyRecorder();
  EXPECT_EQ(ReplayState.mode, kReplayModeOff);
  EXPECT_EQ(ReplayState.dummy_use, 0u);
  std::vector<std::string> files;
  for (auto& f : std::filesystem::directory_iterator("RepDummy")) files.push_back(f.path().filename().string());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].substr(files[0].size() - 4), ".dmr");

  ReplayState.replay = CReplayFile{};
  SceneInitRequest = 1;
  ResetTraining();
  ASSERT_EQ(ReplayState.replay.rounds.size(), 10u);
  EXPECT_EQ(ReplayState.replay.RoundFrameLength(2), 120u);
  EXPECT_FALSE(IsDummySlotRecorded(1));

  // A restart loads nothing.
  ReplayState.replay = CReplayFile{};
  SceneInitRequest = kSceneRestartRequest;
  ResetTraining();
  EXPECT_TRUE(ReplayState.replay.rounds.empty());
}

TEST_F(DummyFileTest, AMissingFileLeavesEverySlotEmpty) {
  RecordSlot(5, 10);
  LoadDummyFile();
  for (int32_t s = 0; s < kDummySlotCount; ++s) EXPECT_FALSE(IsDummySlotRecorded(s)) << s;
}

}  // namespace
