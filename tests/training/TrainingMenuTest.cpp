// The training menus driven frame by frame: what each way out stores, the questions of the
// dummy slots, the remembered cursors and the cursor sound.
#include <gtest/gtest.h>

#include <memory>

#include "../support/TempDir.h"
#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "battle/BattleFrame.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "training/BattleMenuHooks.h"
#include "training/TrainingMenu.h"

namespace {

// Directions follow the layout of a numeric keypad, so the bare 4 in the cancel test below is
// left.
constexpr int32_t kDown = 2, kUp = 8, kRight = 6;
constexpr int32_t kDecide = kMenuActionDecide, kBack = kMenuActionBack, kCancel = kMenuActionCancel;
// The tests look at the menu right after this many idle frames, so it has to cover the fades that
// opening and closing take.
constexpr int kFadeFrames = 20;

// The menus read and write global records, so the fixture resets them on both sides of a test.
// Input goes only to the main menu, which passes it on to an open setting menu or question box.
class TrainingMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTrainingSettings();
    InitTrainingMenuMemory();
    TrainingControl = TrainingControlRecord{};
    ReplayState = ReplayStateRecord{};
    ReplayState.mode = kReplayModeOff;
    GameMode = kGameModeTraining;
  }
  void TearDown() override {
    // Destroying the menu can start a recording, so it must happen before ReplayState and the
    // settings are put back.
    menu_.reset();
    CloseTrainingMenus();
    InitTrainingSettings();
    InitTrainingMenuMemory();
    ReplayState = ReplayStateRecord{};
    GameMode = 0;
    SeRequests.fill(0);
  }
  void Open() {
    // A test sets up settings and slots before this call. The assignment builds the new menu
    // before it destroys an old one, so a test that reopens resets menu_ first.
    menu_ = std::make_unique<CTM_MainMenu>();
    Idle(kFadeFrames);
  }
  int32_t Frame(int32_t direction = 0, int32_t action = 0) { return menu_->Input(direction, action); }
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) Frame();
  }
  // Each press, then the frames for what it opens or closes.
  void Press(std::initializer_list<std::pair<int32_t, int32_t>> keys) {
    // A pair is direction, then action. The pair {0, 0} presses nothing and just waits 21 more
    // frames.
    for (auto [d, a] : keys) {
      Frame(d, a);
      Idle(kFadeFrames);
    }
  }
  void Down(int n) {
    // Each frame with down held moves one item; no neutral frame is needed in between.
    for (int i = 0; i < n; ++i) Frame(kDown, 0);
  }
  static void RecordSlot(int32_t slot, uint32_t frames) {
    // A dummy slot is a round of the replay, and the input goes to current_round. That is why the
    // slot is selected for the loop and round 0 restored after it.
    CReplayFile& r = ReplayState.replay;
    r.EnsureRounds(kDummySlotCount);
    r.current_round = static_cast<uint32_t>(slot);
    for (uint32_t i = 0; i < frames; ++i) r.AppendInput(0, {5, 0, 0});
    r.current_round = 0;
  }
  std::string SlotLabel(int32_t slot) {
    return FindMenuElement(menu_->sets.front().get(), kTmDummySlot)->GetValueLabel(slot);
  }

  tvos_test::ScopedTempDir dir_;
  std::unique_ptr<CTM_MainMenu> menu_;
};

TEST_F(TrainingMenuTest, DefaultOnlyShowsAndBackStoresAndReturnsToTheMainMenu) {
  // Both values differ from the defaults 0 and 1, so the shown values and the stored ones can be
  // told apart until back is pressed.
  TrainingSettings.LIFE = 2;
  TrainingSettings.CRITICAL_HIT = 0;
  Open();
  Press({{0, kDecide}});
  ASSERT_NE(menu_->battle_menu, nullptr);
  Down(6);
  Press({{0, kDecide}});
  CGameMenuSet* page = menu_->battle_menu->sets.front().get();
  EXPECT_EQ(GetMenuValueCode(page, "LIFE"), 0);
  EXPECT_EQ(GetMenuValueCode(page, "CRITICAL_HIT"), 1);
  EXPECT_EQ(TrainingSettings.LIFE, 2u) << "DEFAULT changes only what is shown";
  Press({{0, kBack}});
  EXPECT_EQ(menu_->battle_menu, nullptr);
  EXPECT_EQ(TrainingSettings.LIFE, 0u);
  EXPECT_EQ(TrainingSettings.CRITICAL_HIT, 1u);
  EXPECT_EQ(menu_->fade_state, kMenuFadeOpen) << "back closes only the setting menu";
  // Closing the menu remembers the key under the cursor, here the DEFAULT item six steps down.
  EXPECT_EQ(FindTrainingMenuMemory("TRAINING_PS_MENU")->value, "DEFAULT");
}

TEST_F(TrainingMenuTest, CancelInASettingMenuClosesBothAndStores) {
  Open();
  Down(2);
  Press({{0, kDecide}});
  ASSERT_NE(menu_->enemy_menu, nullptr);
  Down(3);  // ENEMY ACTION, ENEMY DEFENCE, ENEMY DEFENCE TYPE, AIR RECOVERY
  // Up and down again cancel out, so the cursor is still on AIR RECOVERY for the value change.
  Frame(kUp, 0);
  Frame(kDown, 0);
  Frame(4, 0);  // AIR RECOVERY lists OFF first: left of NEUTRAL is OFF
  // Cancel closes the setting menu and the main menu, so the extra pair gives the second fade its
  // time.
  Press({{0, kCancel}, {0, 0}});
  // What is stored is the value's code, not its place in the list: OFF stands first but stores 5.
  EXPECT_EQ(TrainingSettings.AIR_RECOVERY, 5u) << "OFF is code 5";
  EXPECT_EQ(menu_->fade_state, kMenuFadeClosed);
  EXPECT_EQ(TrainingMenuResult(menu_->declined, menu_->key.c_str()), kTrainingResultContinue);
}

TEST_F(TrainingMenuTest, RecordingStartOnAnEmptySlotClosesAndRecordsWhenDeleted) {
  TrainingControl.dummy_selected_slot = 1;
  Open();
  Down(5);
  ASSERT_EQ(menu_->key, kTmDummyRecording);
  Press({{0, kDecide}});
  EXPECT_EQ(menu_->fade_state, kMenuFadeClosed);
  EXPECT_EQ(ReplayState.mode, kReplayModeOff) << "nothing records while the menu lives";
  EXPECT_EQ(TrainingMenuResult(menu_->declined, menu_->key.c_str()), kTrainingResultContinue);
  // The decision is carried out by the menu's destruction, so the recorder does not run while the
  // menu is still fading out.
  menu_.reset();
  EXPECT_EQ(ReplayState.mode, kReplayModeRecord);
  EXPECT_EQ(ReplayState.dummy_use, 1u);
  // Slots count from 0 and serve directly as the round to record into.
  EXPECT_EQ(ReplayState.replay.current_round, 1u);
}

TEST_F(TrainingMenuTest, RecordingStartOnARecordedSlotAsksAndNoKeepsTheCursor) {
  RecordSlot(0, 10);
  Open();
  Down(5);
  Press({{0, kDecide}});
  ASSERT_NE(menu_->box, nullptr);
  EXPECT_EQ(menu_->fade_state, kTmAskOverwrite);
  Press({{0, kBack}});
  EXPECT_EQ(menu_->box, nullptr);
  EXPECT_EQ(menu_->fade_state, kMenuFadeOpen);
  EXPECT_EQ(menu_->key, kTmDummyRecording);
  EXPECT_EQ(ReplayState.mode, kReplayModeOff) << "declined: no recording";
  // Leaving by back afterwards records nothing either.
  Press({{0, kBack}});
  // The cursor was last on the recording item, so the destructor may not start a recording from
  // the key alone.
  menu_.reset();
  EXPECT_EQ(ReplayState.mode, kReplayModeOff);
}

TEST_F(TrainingMenuTest, ClearingASlotRelabelsIt) {
  RecordSlot(2, 750);
  TrainingControl.dummy_selected_slot = 2;
  Open();
  // 750 frames at 60 a second are 12.5 seconds, shown as 12"50. Slot index 2 is labelled 03.
  EXPECT_EQ(SlotLabel(2), "SLOT 03 (12\"50)");
  EXPECT_EQ(SlotLabel(0), "SLOT 01 (NO DATA)");
  Down(4);
  ASSERT_EQ(menu_->key, kTmDummySlot);
  // The first decide opens the question, up moves from NO to YES, and the second decide confirms.
  Press({{0, kDecide}, {kUp, 0}, {0, kDecide}});
  EXPECT_EQ(SlotLabel(2), "SLOT 03 (NO DATA)");
  EXPECT_FALSE(IsDummySlotRecorded(2));
  EXPECT_EQ(menu_->fade_state, kMenuFadeOpen);
  // An empty slot asks nothing.
  Press({{0, kDecide}});
  EXPECT_EQ(menu_->box, nullptr);
}

TEST_F(TrainingMenuTest, EveryMenuReopensOnItsLastItem) {
  Open();
  Down(2);
  Press({{0, kDecide}});
  Down(2);
  const std::string enemy_item = menu_->enemy_menu->key;
  // The first back closes the enemy menu, the second the main menu.
  Press({{0, kBack}, {0, kBack}});
  ASSERT_EQ(menu_->fade_state, kMenuFadeClosed);
  menu_.reset();
  Open();
  EXPECT_EQ(menu_->key, kTmEnemySetting);
  Press({{0, kDecide}});
  EXPECT_EQ(menu_->enemy_menu->key, enemy_item);
}

TEST_F(TrainingMenuTest, OnlyACursorMoveRequestsItsSound) {
  Open();
  Frame(kDown, 0);
  EXPECT_EQ(SeRequests[kTmCursorMoveSe], 1);
  SeRequests.fill(0);
  Frame(kRight, 0);  // ENEMY STATUS: a value change
  EXPECT_EQ(SeRequests[kTmCursorMoveSe], 0);
  EXPECT_EQ(GetMenuValueCode(menu_->sets.front().get(), kTmEnemyStatus), 1);
  // Up returns to the first item, whose decide opens a setting menu. That move requests a sound of
  // its own, so the counters are cleared again before the decide.
  Press({{kUp, 0}});
  SeRequests.fill(0);
  Press({{0, kDecide}});
  EXPECT_EQ(SeRequests[kTmCursorMoveSe], 0);
  // The open setting menu's moves count too.
  Frame(kDown, 0);
  EXPECT_EQ(SeRequests[kTmCursorMoveSe], 1);
}

TEST_F(TrainingMenuTest, LeavingByBackStillStoresTheStance) {
  Open();
  Frame(kDown, 0);
  // One step right gives code 1, so two steps reach kEnemyCrouch.
  Frame(kRight, 0);
  Frame(kRight, 0);
  Press({{0, kBack}});
  menu_.reset();
  EXPECT_EQ(TrainingSettings.ENEMY_STATUS, kEnemyCrouch);
}

TEST_F(TrainingMenuTest, ConfirmedCharacterSelectBlacksOutAndClosesOnTheEighteenthFrame) {
  Open();
  // The limit of 30 makes a missing item fail at the ASSERT instead of looping forever.
  for (int i = 0; i < 30 && menu_->key != kTmCharaSelect; ++i) Frame(kDown, 0);
  ASSERT_EQ(menu_->key, kTmCharaSelect);
  Press({{0, kDecide}});
  Frame(kUp, 0);
  // Press would idle 20 frames here and run past the 18 being measured. The loop below stops on
  // the first black-out frame, so counting starts exactly there.
  Frame(0, kDecide);
  for (int i = 0; i < kFadeFrames && menu_->fade_state != kTmBlackOut; ++i) Frame();
  ASSERT_EQ(menu_->fade_state, kTmBlackOut);
  int frames = 0;
  while (menu_->fade_state != kMenuFadeClosed && frames < 40) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 18);
  EXPECT_EQ(TrainingMenuResult(menu_->declined, menu_->key.c_str()), kTrainingResultCharaSelect);
}

TEST(TrainingMenuResultTable, KeysAndDeclines) {
  struct Case {
    int32_t declined;
    const char* key;
    int32_t result;
  };
  // The first row pairs a declined menu with RESTART and still expects continue: declining wins
  // over the key.
  const Case cases[] = {
      {1, kTmRestart, kTrainingResultContinue}, {0, kTmContinue, kTrainingResultContinue},
      {0, kTmDummyRecording, kTrainingResultContinue}, {0, kTmRestart, kTrainingResultRestart},
      {0, kTmCharaSelect, kTrainingResultCharaSelect}, {0, kTmExit, kTrainingResultExit},
      {0, kTmViewScreen, kTrainingResultNone},
  };
  for (const Case& c : cases) EXPECT_EQ(TrainingMenuResult(c.declined, c.key), c.result) << c.key;
}

TEST(TrainingMenuMemoryStore, FindsWholeKeysAndAppendsOnce) {
  InitTrainingMenuMemory();
  EXPECT_EQ(FindTrainingMenuMemory("TRAINING_MAIN_MENU"), nullptr);
  SetTrainingMenuMemory("TRAINING_MAIN_MENU", "RESTART");
  SetTrainingMenuMemory("TRAINING_MAIN_MENU", "CONTINUE");
  SetTrainingMenuMemory("TRAINING_PS_MENU", "LIFE");
  // Three calls leave two entries, because the second call for the same key replaces the value.
  ASSERT_EQ(TrainingMenuMemory.size(), 2u);
  EXPECT_EQ(FindTrainingMenuMemory("TRAINING_MAIN_MENU")->value, "CONTINUE");
  // A mere prefix of a stored key must not match.
  EXPECT_EQ(FindTrainingMenuMemory("TRAINING_MAIN"), nullptr);
  InitTrainingMenuMemory();
}

}  // namespace
