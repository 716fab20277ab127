// The training displays and the training menus, each compared with a reviewed golden picture:
// the combo panel, the input history with its icons, the action time, the dummy status line
// with its time bar, the hit log in both layouts, and the training menu with a setting menu
// open over it. --update-golden (or TVOS_UPDATE_GOLDEN=1) writes them instead.
#include <gtest/gtest.h>

#include <memory>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "Quillkit/Vdx6Files.h"
#include "Replay/ReplayRecorder.h"
#include "Windows/StartUpDialog.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/CpuOpponent.h"
#include "battle/GaugeGraphics.h"
#include "fixtures/SampleFonts.h"
#include "fixtures/TrainingDataWriters.h"
#include "media/FontFile.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "training/BattleMenuHooks.h"
#include "training/TrainingMenu.h"

namespace {

constexpr int kFadeFrames = 20;

class TrainingHudGolden : public tvos_test::MenuGoldenTest {
 protected:
  void SetUp() override {
    MenuGoldenTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(fixture::WriteTrainingData("."));
    ASSERT_TRUE(fixture::WriteGlyphFont(".", fixture::kSampleGlyphFonts[1], true));  // the log's font
    LoadGlyphFonts();
    LoadGaugeGraphics();
    ASSERT_NE(GaugeGraphics.monitor, nullptr);
    InitTrainingSettings();
    InitTrainingMenuMemory();
    TrainingControl = TrainingControlRecord{};
    ClearTrainingHitLog();
    BattleCharas = {};
    BattleTeams = {};
    ReplayState = ReplayStateRecord{};
    ReplayState.mode = kReplayModeOff;
    GameMode = kGameModeTraining;
    LocalPlayerSide = 0;
    AppSettings.DebWindow = 1;
  }
  void TearDown() override {
    menu_.reset();
    CloseTrainingMenus();
    ClearTrainingHitLog();
    ResetInputHistoryDisplay();
    ReleaseGaugeGraphics();
    ReleaseGlyphFonts();
    InitTrainingSettings();
    InitTrainingMenuMemory();
    TrainingControl = TrainingControlRecord{};
    ATTACK_DISPLAY = INPUT_DISPLAY = 0;
    AppSettings.DebWindow = 0;
    ReplayState = ReplayStateRecord{};
    BattleCharas = {};
    BattleTeams = {};
    TrainingActionCounter = 0;
    GameMode = 0;
    MenuGoldenTest::TearDown();
  }
  // A still stage under the displays: a dusk sky, the ground and the two fighters' blocks.
  static void Stage() {
    GrpDrawColorRect(nullptr, 0, 0, 640, 432, 0xFF202848, 0xFF202848, 0xFF605878, 0xFF605878, 257);
    GrpDrawColorRect(nullptr, 0, 432, 640, 48, 0xFF404038, 0xFF404038, 0xFF282820, 0xFF282820, 257);
    GrpDrawColorRect(nullptr, 230, 300, 56, 132, 0xFFB05050, 0xFFB05050, 0xFF703030, 0xFF703030, 258);
    GrpDrawColorRect(nullptr, 360, 300, 56, 132, 0xFF5050B0, 0xFF5050B0, 0xFF303070, 0xFF303070, 258);
  }
  static void Hit(uint8_t team, uint32_t pattern, uint32_t frame, uint32_t guard_bits, uint16_t damage,
                  uint8_t correction, uint8_t kind) {
    VdxAttack a{};
    a.ATGD = guard_bits;
    a.ATAT = damage;
    a.ATGS = static_cast<uint16_t>(damage / 4);
    a.ATCA = 250;
    a.ATKZ = 300;
    a.ATHS = correction;
    a.ATHT = kind;
    BattleObject o;
    o.team = team;
    o.pattern = pattern;
    o.frame = frame;
    LogTrainingHit(&a, &o);
  }
  static void DirectDamage(uint8_t team, int32_t amount) {
    BattleObject o;
    o.team = team;
    o.pattern = 410;
    o.frame = 3;
    LogTrainingActionHit(&o, amount, amount / 2);
  }
  static void Held(uint32_t direction, uint32_t buttons, int frames) {
    for (int i = 0; i < frames; ++i) PushInputHistory(direction, buttons);
  }
  static void RecordSlot(int32_t slot, uint32_t frames) {
    CReplayFile& r = ReplayState.replay;
    r.EnsureRounds(kDummySlotCount);
    r.current_round = static_cast<uint32_t>(slot);
    for (uint32_t i = 0; i < frames; ++i) r.AppendInput(1, {6, 0, 0});
  }
  // The menu's frames with no key until what the last key opened has settled; drawn and
  // thrown away.
  void IdleMenu() {
    for (int i = 0; i < kFadeFrames; ++i) {
      menu_->Input(0, 0);
      GrpResetQueue(nullptr);
    }
  }
  std::unique_ptr<CTM_MainMenu> menu_;
};

TEST_F(TrainingHudGolden, ComboPanelInputHistoryActionTimeAndHitLog) {
  ATTACK_DISPLAY = 1;
  INPUT_DISPLAY = 1;
  TrainingSettings.ENEMY_ACTION = 2;
  TrainingActionCounter = 100;
  BattleTeam& team = BattleTeams[0];
  team.stats[0] = {12, 9, 2450, 600, 1800, 0};
  team.shown_correction = 64;
  team.max_stat_hits = 23;
  team.max_unbroken_hits = 17;
  team.max_damage = 4210;
  BattleCharas[0].object.reverse_beat_penalty = 2500;
  // Oldest first: a dash, a quarter circle with A, a long neutral, a jump-in with B+C, taps
  // and D.
  Held(6, 0, 6);
  Held(0, 0, 3);
  Held(6, 0, 4);
  Held(2, 0, 5);
  Held(3, 0, 3);
  Held(6, 1, 2);
  Held(0, 0, 120);
  Held(9, 0, 14);
  Held(0, 6, 4);
  // A string of taps, so that the history fills all of its 24 rows.
  for (uint32_t i = 0; i < 16; ++i) Held(i % 2 ? 4 : 1, i % 4 == 0 ? 2 : 0, static_cast<int>(2 + i));
  Held(2, 8, 1200);
  BattleCharas[0].object.raw_direction = 2;
  BattleCharas[0].object.buttons = 8u << 12;
  for (int i = 0; i < 25; ++i) TickTrainingHitLog();
  Hit(0, 201, 4, 0, 900, 0, 0);  // unguardable: blinks
  for (int i = 0; i < 150; ++i) TickTrainingHitLog();
  Hit(0, 212, 6, 1, 700, 80, 0);  // an overhead, fading out
  Hit(0, 230, 2, 7, 400, 0, 0);
  DirectDamage(0, 1200);
  // A recording of slot 3 that has run 12"50.
  TrainingControl.dummy_selected_slot = 2;
  StartDummyRecording(2);
  RecordSlot(2, 750);
  Stage();
  TrainingFrameBegin();
  DrawTrainingHud();
  Compare(RenderQueued(), "training", "training_hud.png");
}

TEST_F(TrainingHudGolden, HitLogSecondLayoutAndPlaybackStatus) {
  ATTACK_DISPLAY = 2;
  DirectDamage(0, 1500);
  BattleTeams[0].neutral_counter = 14;
  Hit(0, 205, 3, 5, 650, 90, 0);
  BattleTeams[0].neutral_counter = 31;
  Hit(0, 240, 1, 4, 820, 75, 1);
  TrainingSettings.REPLAY_SLOT = 1;
  TrainingSettings.REPLAY_TYPE = 2;
  RecordSlot(4, 300);
  TrainingControl.dummy_playback_slot = 4;
  StartDummyPlayback(4);
  for (int i = 0; i < 90; ++i) StepDummyPlayback();
  Stage();
  TrainingFrameBegin();
  DrawTrainingHud();
  Compare(RenderQueued(), "training", "training_hit_log_second_layout.png");
}

TEST_F(TrainingHudGolden, TrainingMenuWithTheBattleSettingOpen) {
  TrainingSettings.LIFE = 2;
  TrainingSettings.COUNTER_HIT = 4;
  RecordSlot(0, 750);
  ReplayState.replay.current_round = 0;
  menu_ = std::make_unique<CTM_MainMenu>();
  IdleMenu();
  Stage();
  menu_->Draw();
  Compare(RenderQueued(), "training", "training_menu.png");

  menu_->Input(0, kMenuActionDecide);
  IdleMenu();
  ASSERT_NE(menu_->battle_menu, nullptr);
  menu_->Input(2, 0);
  IdleMenu();
  Stage();
  menu_->Draw();
  Compare(RenderQueued(), "training", "training_menu_battle_setting.png");
}

}  // namespace
