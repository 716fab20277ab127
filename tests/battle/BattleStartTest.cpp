// The battle start reset: the first pattern of every character, life and circuit, the
// partner slots and the round time.
#include <gtest/gtest.h>

#include "battle/BattleConstants.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStart.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "fixtures/VdxBuilder.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"

namespace {

class BattleStart : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    fixture::BattleFixture::SetUp();
    saved_types_ = BattleTypeParams;
    BattleTypeParams[0].MagicCircuitMax = 30000;
    BattleMaxVitality = 11400;
    PlaceCharacters(2);
  }
  void TearDown() override {
    BattleTypeParams = saved_types_;
    fixture::BattleFixture::TearDown();
  }
  // Slot 0 plays a set with an intro pattern of the given frame count (0: none at all).
  void GiveIntro(int frames) {
    fixture::VdxBuilder b;
    b.Pattern(0, "stand").Frame(10, 4).Body(0, -20, -90, 20, 0);
    if (frames > 0) {
      b.Pattern(static_cast<int32_t>(kIntroPattern), "intro");
      for (int f = 0; f < frames; ++f) b.Frame(static_cast<int16_t>(30 + f), 10);
    }
    UseCharaData(0, b);
  }
  std::array<BattleTypeParam, kBattleTypeCount> saved_types_{};
};

TEST_F(BattleStart, TheFirstRoundOpensWithTheIntroWhenTheCharacterHasOne) {
  struct Case {
    const char* what;
    int intro_frames;
    uint32_t game_mode;
    uint32_t round;
    uint32_t pattern;
    uint8_t intro_done;
  } cases[] = {
      {"intro", 2, kGameModeVersus, 0, kIntroPattern, 0},
      {"no pattern 50", 0, kGameModeVersus, 0, 0, 1},
      {"an empty pattern 50", -1, kGameModeVersus, 0, 0, 1},
      // The reset of the character object leaves pattern 0 where no pattern is chosen.
      {"training", 2, kGameModeTraining, 0, 0, 1},
      {"second round", 2, kGameModeVersus, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GiveIntro(c.intro_frames);
    if (c.intro_frames < 0) {
      fixture::VdxBuilder b;
      b.Pattern(0, "stand").Frame(10, 4);
      b.Pattern(static_cast<int32_t>(kIntroPattern), "empty");
      b.Pattern(60, "past it").Frame(11, 4);
      UseCharaData(0, b);
    }
    GameMode = c.game_mode;
    RoundIndex = c.round;
    Chara(0).pattern = 7;  // what the round reset left
    ResetBattleStart();
    EXPECT_EQ(Chara(0).pattern, c.pattern);
    EXPECT_EQ(Chara(0).intro_done, c.intro_done);
  }
}

TEST_F(BattleStart, AnArcadeStoryEventSkipsTheIntro) {
  GiveIntro(2);
  GameMode = kGameModeArcade;
  SideProgress[0].route[0].event = 3;
  ResetBattleStart();
  EXPECT_EQ(Chara(0).pattern, 0u);
  EXPECT_EQ(Chara(0).intro_done, 1);
  // On the extra route the story is silent and the intro plays.
  SideProgress[0].route_flag = kRouteFlagActive;
  ResetBattleStart();
  EXPECT_EQ(Chara(0).pattern, kIntroPattern);
}

TEST_F(BattleStart, LifeAndCircuitOfTheFirstAndLaterRounds) {
  struct Case {
    const char* what;
    uint32_t game_mode;
    uint32_t demo;
    uint32_t round;
    int32_t route_position;
    int32_t circuit;  // slot 0 after the reset (it starts at 123)
    int32_t life;     // slot 0 after the reset (it starts at 500)
  } cases[] = {
      {"first round", kGameModeVersus, 0, 0, 0, kBattleStartCircuit, 11400},
      {"demo", kGameModeVersus, 1, 0, 0, 29999, 11400},
      {"later round", kGameModeVersus, 0, 2, 0, 123, 11400},
      {"route mode, first stage", kGameModeRoute2, 0, 0, 0, kBattleStartCircuit, 11400},
      {"route mode carries life over", kGameModeRoute2, 0, 0, 3, 123, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameMode = c.game_mode;
    DemoBattleFlag = c.demo;
    RoundIndex = c.round;
    SideProgress[0].route_position = c.route_position;
    Chara(0).magic_circuit = 123;
    Chara(0).life = Chara(0).recoverable_life = 500;
    Chara(1).life = 500;
    ResetBattleStart();
    EXPECT_EQ(Chara(0).magic_circuit, c.circuit);
    EXPECT_EQ(Chara(0).life, c.life);
    EXPECT_EQ(Chara(0).recoverable_life, c.life);
    EXPECT_EQ(Chara(1).life, 11400);  // the opponent's never carries over
  }
}

TEST_F(BattleStart, RoundTimeIsNinetyNineCountsOfTheSetting) {
  const std::array<int32_t, 5> expected = {9801, 5940, 4752, 3564, 2673};
  for (int32_t setting = 0; setting < 5; ++setting) {
    g_BattleRules.timer_speed = setting;
    ResetBattleStart();
    EXPECT_EQ(RoundTimer, expected[static_cast<size_t>(setting)]) << setting;
  }
  EXPECT_EQ(RoundTimeOfSetting(-1), 9801);
  EXPECT_EQ(RoundTimeOfSetting(5), 9801);
}

TEST_F(BattleStart, CharactersStandAtTheirMarksFacingEachOther) {
  PlaceCharacters(4);
  BattleTeams[0].partner_present = 1;
  Chara(0).x = 5;
  Chara(1).x = 6;
  BattleFrameCount = 50;
  PendingStopFrames = 9;
  SlowMotionFrames = 4;
  BattlePhase = 255;
  BattlePaused = 1;
  ResetBattleStart();
  EXPECT_EQ(Chara(0).x, -16384);
  EXPECT_EQ(Chara(1).x, 16384);
  EXPECT_EQ(Chara(0).facing, 0);
  EXPECT_EQ(Chara(1).facing, 1);
  // Side 0 has its partner, linked both ways; side 1's partner slot leaves the battle.
  EXPECT_EQ(BattleCharas[2].in_use, 1);
  EXPECT_EQ(Chara(2).x, -29184);
  EXPECT_EQ(Chara(2).standby, 1);
  EXPECT_EQ(Chara(2).intro_done, 1);  // a partner standing by has no intro
  EXPECT_EQ(Chara(0).teammate, &Chara(2));
  EXPECT_EQ(Chara(2).teammate, &Chara(0));
  EXPECT_EQ(BattleCharas[3].in_use, 0);
  EXPECT_EQ(BattleFrameCount, 0u);
  EXPECT_EQ(PendingStopFrames, 0u);
  EXPECT_EQ(SlowMotionFrames, 0);
  EXPECT_EQ(BattlePhase, 0u);
  EXPECT_EQ(BattlePaused, 0);
  EXPECT_EQ(BattleClockHold, 2);
}

}  // namespace
