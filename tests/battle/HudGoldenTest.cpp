// Whole HUD frames through the software device from the generated gauge sheets, compared
// with reviewed golden pictures (--update-golden rewrites them; look before committing).
#include <gtest/gtest.h>

#include "HudTestEnv.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStage.h"
#include "battle/RoundFlow.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"

namespace {

using tvos_test::HudTest;

// Builds one fixed two-player versus scene; tests then change a few values, let the HUD settle and
// compare the rendered frame with a picture. DrawBattleHud both advances the shown values and
// queues quads, so a value set after Settle gets a single draw before the picture unless the test
// steps it further.
class HudGolden : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    WithShaders();
    CharaSelectList = std::make_unique<CharaSelectSlots>();
    for (int n : {3, 4}) {
      auto e = std::make_unique<CharaListEntry>();
      *e = CharaListEntry{};
      e->number = n;
      CharaSelectList->slots[static_cast<size_t>(n)] = std::move(e);
      // Characters 3 and 4 get face variants 0 and 1. The files have to be on disk before
      // LoadCharaFaceGraphics is called for them below.
      ASSERT_TRUE(fixture::WriteFaceGraphics(dir_.path(), n, n - 3));
    }
    PlaceCharacters(2);
    BattleTypeParam& p = BattleTypeParams[0];
    p.MagicCircuitMax = 30000;
    p.GG_MaxVal = 1000.0f;
    p.GQ_MaxVal = 100.0f;
    // Types 0 to 2 share the same limits, so a test can switch type_index without changing what
    // counts as a full gauge.
    BattleTypeParams[1] = BattleTypeParams[2] = p;
    for (int s = 0; s < 2; ++s) {
      BattleObject& o = Chara(s);
      o.chara_no = static_cast<uint8_t>(3 + s);
      LoadCharaFaceGraphics(s, 3 + s, s);
      o.guard_state = 1;
      o.guard_gauge = 1000.0f;
      SideWinRecords[static_cast<size_t>(s)].rounds_needed = 2;
    }
    Chara(1).type_index = 1;
    g_PlayerSetup[0].palette = 0;
    g_PlayerSetup[1].palette = 10;
    // 30000 stands for 300 percent, so the sides start at 60 and 150 percent.
    Chara(0).magic_circuit = 6000;
    Chara(1).magic_circuit = 15000;
    GameMode = kGameModeVersus;
    g_BattleRules.timer_speed = 2;
    RoundTimer = 48 * 99;
    SceneFrameCounter = 40;
  }
  void TearDown() override {
    FreeCharaSelectList();
    HudTest::TearDown();
  }
  void SetMode(int slot, uint8_t mode, int32_t timer, int16_t length) {
    Chara(slot).gauge_mode = mode;
    Chara(slot).gauge_mode_timer = timer;
    Chara(slot).mode_length = length;
  }
  // Frames of the HUD with the values settled: every frame but the last only steps it.
  std::vector<uint32_t> Settle(int frames = 60) {
    // Emptying the queue in each pass keeps the final picture to the last draw; otherwise the
    // quads of all 61 would pile up.
    for (int i = 0; i < frames; ++i) {
      DrawBattleHud();
      GrpResetQueue(nullptr);
      ClearEffectInstances();
    }
    DrawBattleHud();
    return RenderQueued();
  }
};

TEST_F(HudGolden, RoundStart) { ExpectGolden("hud-round-start.png", Settle()); }

TEST_F(HudGolden, SlidOut) {
  // The returned frame is dropped, but rendering it emptied the queue for the next draw.
  Settle();
  HudSlide = 1.0f;
  DrawBattleHud();
  ExpectGolden("hud-slid-out.png", RenderQueued());
}

TEST_F(HudGolden, DamageTrailDuringAComboAndItsShrink) {
  Settle();
  Chara(1).life = 3420;  // 0.3 of the bar
  HudSideStates[1].FlashCount = 24;
  // During the combo the trail target stays where the life was.
  DrawBattleHud();
  HudSideStates[1].DamageLife = 1.0f;
  for (int i = 0; i < 6; ++i) {
    GrpResetQueue(nullptr);
    ClearEffectInstances();
    UpdateHudSideStates();
    // Set again between the update and the step, so the step works with a full-bar target whatever
    // the update left there.
    HudSideStates[1].DamageLife = 1.0f;
    StepHudSideStates();
  }
  GrpResetQueue(nullptr);
  ClearEffectInstances();
  DrawHudLifeBars(1);
  // In update mode the skip inside ExpectGolden returns from that helper alone, so the test runs
  // on and writes its second picture too.
  ExpectGolden("hud-damage-trail.png", RenderQueued());
  // The combo is over: four frames of shrinking.
  for (int i = 0; i < 4; ++i) {
    // DamageLife is no longer pinned here, so the trail can follow the life down.
    DrawBattleHud();
    GrpResetQueue(nullptr);
    ClearEffectInstances();
  }
  DrawHudLifeBars(1);
  ExpectGolden("hud-damage-trail-shrinking.png", RenderQueued());
}

TEST_F(HudGolden, GuardBroken) {
  Chara(0).guard_state = 2;
  // Measured against SetUp's maxima of 1000 and 100: guard gauges at 0.4 and 0.7, quality at one
  // half.
  Chara(0).guard_gauge = 400.0f;
  Chara(1).guard_gauge = 700.0f;
  Chara(1).guard_quality = 50.0f;
  ExpectGolden("hud-guard-broken.png", Settle());
}

TEST_F(HudGolden, HeatAndMaxCircuits) {
  // Timer over length gives the share of the mode left: 450 / 600 is 0.75, 200 / 600 is a third.
  SetMode(0, 1, 450, 600);
  SetMode(1, 2, 200, 600);
  SimulatedFrameCount = 4;  // the labels' lit half
  ExpectGolden("hud-heat-max.png", Settle());
}

TEST_F(HudGolden, CrimsonAndStockCircuits) {
  SetMode(0, 3, 300, 600);
  Chara(1).stock_word = 300;
  Chara(1).stock_reserve = 420;
  ExpectGolden("hud-crimson-stock.png", Settle());
}

TEST_F(HudGolden, FullCircuitShowsThreeHundredPercent) {
  Chara(0).magic_circuit = 30000;
  Chara(1).type_index = 2;  // the second sheet and its thresholds
  Chara(1).magic_circuit = 18000;
  ExpectGolden("hud-full-circuit.png", Settle());
}

TEST_F(HudGolden, InfinityTimer) {
  g_BattleRules.timer_speed = 0;
  ExpectGolden("hud-infinity-timer.png", Settle());
}

TEST_F(HudGolden, WinMarksFlyingIn) {
  SideWinRecord& left = SideWinRecords[0];
  left.rounds_won = 1;
  left.marks[0] = 1;
  SideWinRecord& right = SideWinRecords[1];
  // The left side keeps SetUp's two needed rounds, so the two rows of marks differ in length.
  right.rounds_needed = 3;
  right.rounds_won = 2;
  right.marks[0] = 2;
  right.marks[1] = 100;  // still flying in: an empty mark
  RoundIndex = 2;
  Settle();
  HudSlide = 0.25f;
  DrawBattleHud();
  ExpectGolden("hud-win-marks.png", RenderQueued());
}

}  // namespace
