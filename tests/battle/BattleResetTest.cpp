// The battle resets, the two character initialisations, the boss stage and the story battle
// script paths.
#include "battle/BattleReset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "battle/BattleCamera.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/RoundFlow.h"
#include "scenes/GameMode.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattleSetup.h"
#include "battle/FrameConditions.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"

namespace {

// Checks how far each battle reset reaches. The tests first fill globals, side records or
// character objects with leftover values, run one reset or initialisation, and then check both
// what was cleared and what had to survive. The boss stage and story script tests depend on the
// player's arcade route, which ArcadeRow and Roster build in the shared SideProgress,
// g_PlayerSetup and CharaSelectList.
class BattleReset : public fixture::BattleFixture {
 protected:
  void TearDown() override {
    // Roster allocates this global list, so it is released after each test and no later one finds
    // an old entry.
    FreeCharaSelectList();
    fixture::BattleFixture::TearDown();
  }

  // The player's arcade route at `position` with the opponent and event of that row.
  static void ArcadeRow(int32_t position, int32_t opponent, int32_t event, int32_t route_flag = 0) {
    // Always switches to arcade, so a test that wants another mode must set GameMode after this
    // call.
    GameMode = kGameModeArcade;
    LocalPlayerSide = 0;
    SideProgressRecord& side = SideProgress[0];
    side.route_position = position;
    side.route_flag = route_flag;
    side.route[static_cast<size_t>(position)].opponent = opponent;
    side.route[static_cast<size_t>(position)].event = event;
  }

  // Fills only the slot at `number`, which must lie within the list, and selects that character
  // for side 0. A second call replaces the whole list.
  static void Roster(int32_t number, const char* name) {
    CharaSelectList = std::make_unique<CharaSelectSlots>();
    auto entry = std::make_unique<CharaListEntry>();
    std::memset(entry.get(), 0, sizeof(CharaListEntry));
    entry->number = number;
    // Copies at most one byte less than the field holds. The entry was zeroed before, so a long
    // name still ends in a null.
    std::strncpy(entry->Name, name, sizeof(entry->Name) - 1);
    CharaSelectList->slots[static_cast<size_t>(number)] = std::move(entry);
    g_PlayerSetup[0].character = number;
  }

  static std::string Path() {
    // The preset text would show up in the result if the builder reported success without writing.
    char buffer[64] = "unchanged";
    if (!BuildStoryBattleScriptPath(buffer, sizeof(buffer))) return "(none)";
    return buffer;
  }
};

// Pools, pause, challenger state and side records are cleared, but the route rows stay, as they
// describe the fights still to come.
TEST_F(BattleReset, BattleStateEmptiesThePoolsAndTheSides) {
  BattleEffects[7].in_use = 1;
  BattleParticles[9].Life = 5;
  BattlePaused = 1;
  SparkCount = 4;
  ChallengerState = kChallengerMatch;
  BattleTeams[1].win_counter = 3;
  BattleTeams[1].max_damage = 900;
  SideProgress[1].route_position = 4;
  SideProgress[1].character = 12;
  SideProgress[1].route[2].opponent = 32;
  ResetBattleState();
  EXPECT_EQ(BattleEffects[7].in_use, 0);
  EXPECT_EQ(BattleParticles[9].Life, 0);
  EXPECT_EQ(BattlePaused, 0);
  EXPECT_EQ(SparkCount, 0);
  EXPECT_EQ(ChallengerState, kChallengerNone);
  EXPECT_EQ(BattleTeams[1].win_counter, 0u);
  EXPECT_EQ(BattleTeams[1].max_damage, 0u);
  EXPECT_EQ(SideProgress[1].route_position, 0);
  // No character is -1 here, not 0.
  EXPECT_EQ(SideProgress[1].character, -1);
  EXPECT_EQ(SideProgress[1].route[2].opponent, 32) << "the route stays";
}

TEST_F(BattleReset, SideRecordsOfOneSideLeaveTheOther) {
  for (int side = 0; side < 2; ++side) {
    BattleTeams[static_cast<size_t>(side)].win_counter = 5;
    SideProgress[static_cast<size_t>(side)].progress[3] = 77;
    SideProgress[static_cast<size_t>(side)].match_record[99] = 1;
  }
  // Both sides were filled alike, so side 0 keeping its 5 and 77 shows that the reset touches only
  // the side it is given.
  ResetSideRecords(1);
  EXPECT_EQ(BattleTeams[0].win_counter, 5u);
  EXPECT_EQ(SideProgress[0].progress[3], 77);
  EXPECT_EQ(BattleTeams[1].win_counter, 0u);
  EXPECT_EQ(SideProgress[1].progress[3], 0);
  EXPECT_EQ(SideProgress[1].match_record[99], 0);
}

TEST_F(BattleReset, GlobalsKeepTheElapsedWordsAndTheStopCompanions) {
  BattleFrameCount = 500;
  GlobalStopFrames = 3;
  PendingStopFrames = 2;
  ScreenShakeFrames = 9;
  TimeStopFrames = 4;
  RoundEndState = 6;
  FightFrameCount = 70;
  RoundEndWait = 90;
  RoundEndCounter = 3;
  ConditionVariables[9] = 1;
  // Every field gets its own number, so a field that survives can't be mistaken for another.
  for (PlayerTimerBlock& b : PlayerTimerBlocks) {
    b.countdown[63] = 11;
    b.elapsed[5] = 12;
    b.initial[1] = 13;
    b.stop_countdown = 14;
    b.stop_companion = 15;
    b.stop_stamp = 16;
  }
  ResetBattleGlobals();
  EXPECT_EQ(BattleFrameCount, 0u);
  EXPECT_EQ(GlobalStopFrames, 0u);
  EXPECT_EQ(PendingStopFrames, 0u);
  EXPECT_EQ(ScreenShakeFrames, 0);
  EXPECT_EQ(TimeStopFrames, 0);
  EXPECT_EQ(RoundEndState, 0);
  EXPECT_EQ(FightFrameCount, 0u);
  EXPECT_EQ(RoundEndWait, 0u) << "the round-end wait the clocks count";
  EXPECT_EQ(RoundEndCounter, 3u) << "system effect 253's counter is not the round-end wait";
  EXPECT_EQ(ConditionVariables[9], 0u);
  for (const PlayerTimerBlock& b : PlayerTimerBlocks) {
    EXPECT_EQ(b.countdown[63], 0u);
    EXPECT_EQ(b.initial[1], 0u);
    EXPECT_EQ(b.stop_countdown, 0u);
    EXPECT_EQ(b.stop_stamp, 0u);
    // The elapsed words and stop_companion outlive the reset, while their neighbours in the same
    // block go to 0.
    EXPECT_EQ(b.elapsed[5], 12u);
    EXPECT_EQ(b.stop_companion, 15u);
  }
}

// The object is wiped except for what it carries over: life, magic circuit, the cpu flag and the
// data set. Position and facing come from the arguments, and the links to its owner and record are
// set again.
TEST_F(BattleReset, InitCharaObjectClearsAllButWhatItCarries) {
  PlaceCharacters(2);
  g_PlayerSetup[1].style = 2;
  g_PlayerSetup[1].alternate = 5;
  BattleChara& c = BattleCharas[1];
  BattleObject& o = c.object;
  o.life = 9000;
  o.magic_circuit = 12345;
  o.gauge_mode = 3;
  o.hit_stun = 40;
  o.vx = 700;
  o.draw_priority = 30;
  o.cpu = 1;
  o.float_scale = 0.75f;
  o.reduction_count = 4;
  c.proration_ratio = 0.4f;
  c.proration_hold = 9;
  c.input_history.channels[0].runs[3].length = 8;
  // Remembered before the call, to check that the same data set is still attached afterwards.
  CharaDataSet* data = o.data_set;
  // The type comes from the setup record: data mode 0 takes style, 2 here, and mode 2 takes
  // alternate, 5 here. The checks after the loop therefore see an object initialised twice.
  for (uint32_t mode : {0u, 2u}) {
    g_PlayerSetup[1].data_mode = mode;
    InitCharaObject(&c, 1, 5000, 1);
    EXPECT_EQ(o.type_index, mode == 2 ? 5 : 2) << "data mode " << mode;
  }
  EXPECT_EQ(o.life, 9000);
  EXPECT_EQ(o.magic_circuit, 12345);
  EXPECT_EQ(o.gauge_mode, 0) << "the round state is cleared before the copy";
  EXPECT_EQ(o.hit_stun, 0);
  EXPECT_EQ(o.vx, 0);
  EXPECT_EQ(o.x, 5000);
  EXPECT_EQ(o.facing, 1);
  EXPECT_EQ(o.draw_facing, 1);
  EXPECT_EQ(o.draw_priority, 128);
  EXPECT_EQ(o.cpu, 1);
  EXPECT_EQ(o.slot, 1);
  EXPECT_EQ(o.data_set, data);
  EXPECT_EQ(o.owner, &o);
  EXPECT_EQ(o.chara_record, &c);
  EXPECT_EQ(o.team, 1);
  EXPECT_EQ(c.input_history.channels[0].runs[3].length, 0);
  EXPECT_EQ(o.float_scale, 0.0f) << "a new round floats nothing yet";
  EXPECT_EQ(o.reduction_count, 0);
  // The neutral ratio is 1, so clearing this field to 0 with the rest would be wrong.
  EXPECT_EQ(c.proration_ratio, 1.0f) << "the character's draw scale word is the proration ratio";
  EXPECT_EQ(c.proration_hold, 0);
  EXPECT_EQ(c.in_use, 1);

  // Side 255 has no entry in g_PlayerSetup, so the type falls back to 0 instead of being looked
  // up.
  InitCharaObject(&c, 255, 0, 0);
  EXPECT_EQ(o.type_index, 0) << "the effect owner's side has no setup record";
}

// Life and recoverable life are refilled from BattleMaxVitality, while the circuit of 20000
// carries into the round. Gauge mode, its delay and the position go back to 0.
TEST_F(BattleReset, RoundStartKeepsTheCircuitAndRestoresLife) {
  PlaceCharacters(2);
  BattleMaxVitality = 11000;
  BattleObject& o = Chara(0);
  o.life = 10;
  o.magic_circuit = 20000;
  o.gauge_mode = 2;
  o.mode_delay = 9;
  o.x = 4000;
  InitCharaObjectAt(&BattleCharas[0], 0);
  EXPECT_EQ(o.life, 11000);
  EXPECT_EQ(o.recoverable_life, 11000);
  EXPECT_EQ(o.magic_circuit, 20000);
  EXPECT_EQ(o.gauge_mode, 0);
  EXPECT_EQ(o.mode_delay, 0);
  EXPECT_EQ(o.x, 0);
  EXPECT_EQ(o.draw_priority, 120);
  EXPECT_EQ(o.standby, 1);
}

// Even slots start on the left and odd ones on the right. The second pair stands 12800 further out
// than the first, 16384 + 12800 = 29184, and y returns to the ground.
TEST_F(BattleReset, StartPositionsBySlot) {
  PlaceCharacters();
  const int32_t expected[] = {-16384, 16384, -29184, 29184};
  for (int32_t slot = 0; slot < 4; ++slot) {
    Chara(slot).x = 1;
    Chara(slot).y = -500;
    SetCharaStartX(slot);
    EXPECT_EQ(Chara(slot).x, expected[slot]);
    EXPECT_EQ(Chara(slot).y, 0);
  }
  SetCharaStartX(4);  // out of range: nothing
}

// The boss stage needs all three at once: arcade mode, opponent 32 and route_flag 0. Each later
// case breaks just one of them.
TEST_F(BattleReset, BossStageDisplayAndZoom) {
  struct Case {
    uint32_t mode;
    int32_t opponent;
    int32_t route_flag;
    bool boss;
  };
  const Case cases[] = {
      {kGameModeArcade, 32, 0, true},
      {kGameModeArcade, 31, 0, false},
      {kGameModeArcade, 32, 1, false},
      {kGameModeVersus, 32, 0, false},
  };
  for (const Case& c : cases) {
    ArcadeRow(3, c.opponent, 0, c.route_flag);
    // Comes after ArcadeRow, which would otherwise put the mode back to arcade.
    GameMode = c.mode;
    EndOfBattleCode = 4;
    RoundIndex = 2;
    SideWinRecords[1].rounds_won = 1;
    SideWinRecords[0].marks[3] = 101;
    g_BattleRules.wins_needed = 3;
    ResetBattleDisplayState();
    for (const SideWinRecord& r : SideWinRecords) {
      EXPECT_EQ(r.rounds_won, 0);
      EXPECT_EQ(r.rounds_needed, 3) << "both copies of the wins needed";
      EXPECT_EQ(r.marks[3], 0);
    }
    EXPECT_EQ(EndOfBattleCode, 0);
    EXPECT_EQ(RoundIndex, 0u);
    EXPECT_EQ(BossStageDisplay.boss, c.boss ? 1 : 0) << c.opponent << " " << c.route_flag;
    EXPECT_EQ(BossStageDisplay.offset_y, c.boss ? -50 : 0);
    EXPECT_EQ(BossStageDisplay.size, c.boss ? 130 : 0);
    // The first case leaves the zoom at 0.742459, so from the second on this also shows that the
    // reset restores it to 1.
    EXPECT_EQ(BattleCamera.forced_zoom, 1.0f);
    // Must follow the display reset, which decides whether this is the boss stage. This call uses
    // that flag up: boss returns to 0 and the result lives on in the camera's forced zoom.
    SetBossStageZoom();
    EXPECT_EQ(BossStageDisplay.boss, 0);
    EXPECT_EQ(BattleCamera.forced_zoom_flag, c.boss ? 1 : 0);
    EXPECT_EQ(BattleCamera.forced_zoom, c.boss ? 0.742459f : 1.0f);
  }
}

TEST_F(BattleReset, StoryScriptPaths) {
  struct Case {
    int32_t position, event, ex_flag;
    const char* name;
    std::string path;
  };
  // The number is the route position plus one in two digits, so position 4 with event 3 gives
  // Akane05_3. Event 0 adds no suffix, ex_flag puts Ex before the number, and event -1 means there
  // is no script.
  const Case cases[] = {
      {0, 0, 1, "Akane", ".\\story\\battle\\AkaneEx01.txt"},
      {4, 3, 0, "Akane", ".\\story\\battle\\Akane05_3.txt"},
      {4, -1, 0, "Akane", "(none)"},
      {9, 0, 0, nullptr, ".\\story\\battle\\10.txt"},
  };
  for (const Case& c : cases) {
    // Empties the list left by the case before, so the case without a name finds no entry and its
    // path holds the number alone.
    FreeCharaSelectList();
    if (c.name) Roster(7, c.name);
    else g_PlayerSetup[0].character = 7;
    ArcadeRow(c.position, 1, c.event);
    SideProgress[0].ex_flag = c.ex_flag;
    EXPECT_EQ(Path(), c.path);
    EXPECT_EQ(HasStoryBattleScript(), c.event != -1);
  }
}

// One condition is changed at a time and put back before the next, so each refusal has a single
// cause.
TEST_F(BattleReset, StoryScriptOnlyInArcadeOutsideDemosAndTheExtraRoute) {
  ArcadeRow(0, 1, 2);
  EXPECT_TRUE(HasStoryBattleScript());
  DemoBattleFlag = 1;
  EXPECT_FALSE(HasStoryBattleScript());
  DemoBattleFlag = 0;
  SideProgress[0].route_flag = 1;
  EXPECT_FALSE(HasStoryBattleScript());
  SideProgress[0].route_flag = 0;
  GameMode = kGameModeVersus;
  EXPECT_FALSE(HasStoryBattleScript());
}

TEST_F(BattleReset, AStoryPathIsCutToItsBuffer) {
  Roster(7, "AVeryLongCharacterNameThatGoesOnAndOnForEver");
  ArcadeRow(0, 1, 12);
  // Four bytes longer than the size passed below, so a write past that size lands on the 'x'
  // filler where it can be seen.
  char small[20];
  std::memset(small, 'x', sizeof(small));
  // A cut path still counts as success. The 15 characters that fit beside the null are exactly the
  // folder prefix, so nothing of the name is left.
  ASSERT_TRUE(BuildStoryBattleScriptPath(small, 16));
  EXPECT_EQ(std::strlen(small), 15u);
  EXPECT_EQ(small[16], 'x') << "nothing written past the buffer";
}

}  // namespace
