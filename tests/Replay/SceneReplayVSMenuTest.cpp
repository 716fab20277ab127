// Scene 26 run frame by frame with player 1's scripted keyboard (S down, C decide, V cancel)
// over replay folders written by the fixture writer.
#include "Replay/SceneReplayVSMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../MenuWindow/MenuTestSupport.h"
#include "../fixtures/ReplayWriter.h"
#include "Replay/ReplayRecorder.h"
#include "ReplayTestWorld.h"
#include "battle/RoundFlow.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"
#include "platform/input/Input.h"
#include "platform/input/KeyCodes.h"
#include "platform/sys/Clock.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "shell/InputManager.h"
#include "shell/SceneManager.h"
#include "training/VSResultMenu.h"

namespace {

using tvos_test::WriteFile;

// Runs scene 26 from the first keyboard poll to the scene that follows it, over replay files built
// in memory and written to disk. Frame sets the keys, polls them and calls the scene once; the
// waiting helpers repeat it until the browser has listed its entries or the fade is over. Tests
// then read SceneId and ReplayState to see where the scene led. A built replay carries the stage
// number it was given, so the loaded stage tells which file was picked. The last test records a
// round, saves it and compares its playback frame by frame.
std::string Replay(uint32_t stage) {
  fixture::ReplayDesc d;
  d.stage = stage;
  d.players[0] = {0, 0, 0, 0};
  d.players[1] = {1, 1, 1, 0};
  d.rounds.resize(1);
  return fixture::WriteReplay(d);
}

class ReplayVSMenuScene : public tvos_test::ScriptedKeyboardMenuTest {
 protected:
  void SetUp() override {
    tvos_test::ScriptedKeyboardMenuTest::SetUp();
    LocalPlayerSide = 0;
    CpuVsCpuAutoFlag = 0;
    ReplayState.mode = kReplayModePlayback;
    ReplayState.replay = CReplayFile{};
    SceneId = kSceneReplayVSMenu;
    SceneInitRequest = 0;
    SceneReplayVSMenu.init_flag = 1;
  }
  void TearDown() override {
    // The browser is already gone when the scene has left 26, hence the null check. Close has to
    // come before reset, which destroys the object.
    if (SceneReplayVSMenu.browser) SceneReplayVSMenu.browser->Close();
    SceneReplayVSMenu.browser.reset();
    CpuVsCpuAutoFlag = 0;
    CvcAutoReplayName.clear();
    ReplayState.mode = kReplayModeRecord;
    SceneId = 0;
    GameMode = 0;
    tvos_test::ScriptedKeyboardMenuTest::TearDown();
  }
  // One frame of the scene with these keys held.
  void Frame(std::initializer_list<uint8_t> keys = {}) {
    // Keys last for one frame unless the next call names them again, so the same key in two calls
    // running is held, not pressed twice. Poll must precede the scene, which would otherwise see
    // the previous frame's keys.
    script_->keys.fill(0);
    for (uint8_t k : keys) script_->SetKey(k, true);
    manager_.Poll();
    SceneReplayVSMenuProc();
    GrpResetQueue(nullptr);
  }
  // Frames until the browser has listed n entries.
  void FramesUntilListed(size_t n) {
    for (int i = 0; i < 3; ++i) Frame();  // the keyboard is acquired on the first polls
    // The entry count must match n exactly, so an extra or a rejected file also ends in the
    // failure below. With 1 ms of sleep per pass the wait lasts at least 20 seconds before it
    // gives up.
    for (int i = 0; i < 20000; ++i) {
      Frame();
      CReplayFilerLayer* b = SceneReplayVSMenu.browser.get();
      if (b && b->Job() == kFilerJobService && b->EntryCount() == n) return;
      plat::SystemClock().Sleep(1);
    }
    FAIL() << "never listed " << n;
  }
  // Frames until the scene has left 26 (a fade-out is 16 frames).
  void FramesUntilLeft() {
    // The cap of 40 leaves room beyond the 16 fade frames. Running into it is not reported here,
    // so callers check SceneId themselves.
    for (int i = 0; i < 40 && SceneId == kSceneReplayVSMenu; ++i) Frame();
  }
  void Tap(uint8_t key) {
    // The second frame releases the key, so that a following Tap of the same key counts as a new
    // press.
    Frame({key});
    Frame();
  }

};

TEST_F(ReplayVSMenuScene, CancelLeadsToTheMainMenu) {
  WriteFile("ReplayVS/a.rep", Replay(1));
  FramesUntilListed(1);
  Tap(plat::kKeyV);
  EXPECT_EQ(SceneReplayVSMenu.fade_state, kReplayMenuFadingOut);
  FramesUntilLeft();
  EXPECT_EQ(SceneId, kSceneMainMenu);
  EXPECT_EQ(SceneInitRequest, 1);
  EXPECT_EQ(SceneReplayVSMenu.browser, nullptr);
}

TEST_F(ReplayVSMenuScene, BothButtonsInOneFrameCancel) {
  WriteFile("ReplayVS/a.rep", Replay(1));
  FramesUntilListed(1);
  // Both keys go down in the same poll, so neither has a head start; the empty chosen_path shows
  // that the decision was dropped, not merely overtaken.
  Frame({plat::kKeyC, plat::kKeyV});
  Frame();
  EXPECT_TRUE(SceneReplayVSMenu.chosen_path.empty());
  FramesUntilLeft();
  EXPECT_EQ(SceneId, kSceneMainMenu);
}

TEST_F(ReplayVSMenuScene, AChoiceStartsItsPlaybackThroughTheVSScreen) {
  WriteFile("ReplayVS/a.rep", Replay(1));
  WriteFile("ReplayVS/b.rep", Replay(2));
  FramesUntilListed(2);
  // One step down moves from a.rep to b.rep, whose stage 2 is checked at the end.
  Tap(plat::kKeyS);
  Tap(plat::kKeyC);
  Tap(plat::kKeyV);  // once fading out, further results are ignored
  EXPECT_EQ(SceneReplayVSMenu.chosen_path, ".\\ReplayVS\\b.rep");
  FramesUntilLeft();
  EXPECT_EQ(SceneId, kSceneVSScreen);
  EXPECT_EQ(ReplayState.mode, kReplayModePlayback);
  EXPECT_EQ(GameMode, kGameModeVersus);
  EXPECT_EQ(ReplayState.replay.header.stage, 2u);
}

TEST_F(ReplayVSMenuScene, AReplayThatFailsToLoadLeadsToTheMainMenu) {
  std::string cut = Replay(1);
  cut.resize(cut.size() - 20);  // the header checks, the rounds do not
  WriteFile("ReplayVS/cut.rep", cut);
  FramesUntilListed(1);
  Tap(plat::kKeyC);
  FramesUntilLeft();
  EXPECT_EQ(SceneId, kSceneMainMenu);
}

TEST_F(ReplayVSMenuScene, AMissingFolderListsNothingAndOnlyCancelLeadsOn) {
  // The loop waits for the browser to reach its service job even though the scan fails; the
  // failure shows only in ScanResult.
  for (int i = 0; i < 20000 && !(SceneReplayVSMenu.browser && SceneReplayVSMenu.browser->Job() == kFilerJobService);
       ++i) {
    Frame();
    plat::SystemClock().Sleep(1);
  }
  ASSERT_NE(SceneReplayVSMenu.browser, nullptr);
  EXPECT_EQ(SceneReplayVSMenu.browser->ScanResult(), -1);
  Tap(plat::kKeyC);
  // One more frame gives a wrongly accepted choice time to start the fade before the state is
  // checked.
  Frame();
  EXPECT_NE(SceneReplayVSMenu.fade_state, kReplayMenuFadingOut);
  EXPECT_EQ(SceneReplayVSMenu.browser->state, kReplayFilerListing);
  Tap(plat::kKeyV);
  FramesUntilLeft();
  EXPECT_EQ(SceneId, kSceneMainMenu);
}

TEST_F(ReplayVSMenuScene, TheAutomaticCyclePicksTheRememberedFileWithoutInput) {
  WriteFile("ReplayVS/a.rep", Replay(1));
  WriteFile("ReplayVS/b.rep", Replay(2));
  WriteFile("ReplayVS/c.rep", Replay(3));
  CpuVsCpuAutoFlag = kCpuVsCpuAutoReplay;
  // The remembered name is the middle one of three, so picking simply the first or the last file
  // would load stage 1 or 3 and fail.
  CvcAutoReplayName = "b.rep";
  for (int i = 0; i < 20000 && SceneId == kSceneReplayVSMenu; ++i) {
    Frame();
    plat::SystemClock().Sleep(1);
  }
  EXPECT_EQ(SceneId, kSceneVSScreen);
  EXPECT_EQ(ReplayState.replay.header.stage, 2u);
}

// A stand-in for the battle: each frame folds both sides' input and one decision of the
// main stream into a running hash, as the deterministic battle would into its state.
uint64_t StepTrace(uint64_t hash, int frame, bool playing) {
  // At frame 5 slot 0 gets direction 5 / 3 = 1 and buttons 0x1001, as 5 % 5 is 0, while slot 1
  // gets direction 5 / 4 = 1 and buttons 0x2000. The sides run on different periods, so mixing
  // them up in playback changes the hash.
  for (int slot = 0; slot < 2; ++slot) {
    uint8_t direction = static_cast<uint8_t>((frame / (3 + slot)) % 10);
    uint32_t buttons = frame % (5 + slot) ? 0x01000u << slot : 0x01001u << slot;
    uint32_t released = 0;
    if (playing) {
      direction = 0;  // only the replay gives the input back
      buttons = 0;
      ReplayGetInput(slot, &direction, &buttons, &released);
    } else {
      ReplayPutInput(slot, direction, buttons, released);
    }
    // The generated direction stays below 10 and fits the low byte, with the buttons placed above
    // it. The mask leaves bits 8 to 11 of the buttons out of the comparison.
    hash = hash * 1099511628211u ^ (direction | uint64_t{buttons & 0xFF0FFu} << 8);
  }
  ReplayRecordFrame();
  return hash * 1099511628211u ^ static_cast<uint32_t>(g_RandomStreams.last_value);
}

TEST_F(ReplayVSMenuScene, AMatchSavedThroughTheResultMenuPlaysBackFrameForFrame) {
  // Constructed first because its constructor clears GameMode and SceneId; set earlier, the values
  // below would be lost.
  tvos_test::ReplayTestWorld world;
  GameDataRecord data{};
  g_GameData = &data;
  GameMode = kGameModeVersus;
  ReplayState = ReplayStateRecord{};
  ReplayState.mode = kReplayModeRecord;
  RandInitAllFromTime(1234);
  std::vector<uint64_t> recorded;
  uint64_t hash = 14695981039346656037u;
  BattleClockHold = 2;
  ReplayRoundStart();
  BattleClockHold = 0;
  // The running hash is kept for every frame, so playback can name the frame where it first
  // differs.
  for (int f = 0; f < 400; ++f) recorded.push_back(hash = StepTrace(hash, f, false));
  ASSERT_EQ(AdvanceReplayRound(), 1);

  // Saved from the result menu: SAVE REPLAY is the third item.
  std::filesystem::create_directories("ReplayVS");
  InitVSResultGlobals();
  CreateVSResultMenu(0);
  for (int i = 0; i < 40; ++i) RouteVSResultInput(0, 0);
  // Two steps down lead from the first item to the third, and the call after them decides.
  RouteVSResultInput(2, 0);
  RouteVSResultInput(2, 0);
  RouteVSResultInput(0, 1);
  for (int i = 0; i < 3; ++i) RouteVSResultInput(0, 0);
  const std::string saved = VSResultState.saved_name;
  ASSERT_FALSE(saved.empty());
  VSResultState.menu.reset();

  // Chosen in scene 26 with the keys, as the winner demo's replay selection leads there.
  ReplayState.mode = kReplayModePlayback;
  // Emptying the replay in memory means playback can draw only on the saved file. The scene's
  // start values are set again because the world's constructor put SceneId back to 0.
  ReplayState.replay = CReplayFile{};
  SceneReplayVSMenu.init_flag = 1;
  SceneId = kSceneReplayVSMenu;
  FramesUntilListed(1);
  Tap(plat::kKeyC);
  FramesUntilLeft();
  ASSERT_EQ(SceneId, kSceneVSScreen);
  ASSERT_EQ(ReplayState.mode, kReplayModePlayback);

  // A seed other than the recording's 1234, so equal hashes cannot come from both runs simply
  // starting alike.
  RandInitAllFromTime(999);  // playback reseeds from the replay
  hash = 14695981039346656037u;
  BattleClockHold = 2;
  ReplayRoundStart();
  BattleClockHold = 0;
  for (int f = 0; f < 400; ++f) {
    hash = StepTrace(hash, f, true);
    ASSERT_EQ(hash, recorded[static_cast<size_t>(f)]) << "frame " << f;
  }
  EXPECT_EQ(AdvanceReplayRound(), 0) << "no further round";
  // The record is a local of this test, so the global pointer must not outlive it.
  g_GameData = nullptr;
  BattleClockHold = 0;
}

}  // namespace
