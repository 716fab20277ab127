// The battle setup records: the rules per game mode, the network setup, wins and the route.
#include "battle/BattleSetup.h"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "Replay/ReplayRecorder.h"
#include "battle/BattleFixture.h"
#include "battle/BattleObjects.h"
#include "net/NetRole.h"
#include "net/NetVSMode.h"
#include "net/WSServerClient.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/SaveData.h"

namespace {

// The rule words of the replay header, as one record.
void SetHeaderRules(const BattleRules& r) {
  ReplayHeader& h = ReplayState.replay.header;
  h.difficulty = r.difficulty;
  h.damage_level = r.damage_level;
  h.wins_needed = r.wins_needed;
  h.timer_speed = r.timer_speed;
}
// Reads back the words SetHeaderRules writes. The braces fill BattleRules by position, so their
// order must stay difficulty, damage level, wins needed, timer speed.
BattleRules HeaderRules() {
  const ReplayHeader& h = ReplayState.replay.header;
  return {h.difficulty, h.damage_level, h.wins_needed, h.timer_speed};
}

// Points the game at a private options record and snapshots the globals these tests change, so a
// test can write them freely and TearDown puts them back.
class BattleSetupTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    fixture::BattleFixture::SetUp();
    ResetGameData(&options_);
    // WinCount is 1 and WinCountVS is 3, so the wins in an expected rule set show which of the two
    // options a mode read.
    options_.Difficulty = 3;
    options_.DamageLevel = 4;
    options_.WinCount = 1;
    options_.TimeSpeed = 1;
    options_.WinCountVS = 3;
    // What is saved is the pointer, not the record. It has to be taken before g_GameData is
    // redirected to options_.
    saved_options_ = g_GameData;
    g_GameData = &options_;
    saved_replay_ = ReplayState;
    ReplayState.mode = kReplayModeOff;
    saved_net_ = NetVSMode;
    saved_session_ = NetSessionWords;
    std::memcpy(saved_block_, WSServerClient.battle_settings, sizeof saved_block_);
    saved_role_ = NetIsClient;
  }
  void TearDown() override {
    // options_ dies with the fixture object, so g_GameData must stop pointing at it here.
    g_GameData = saved_options_;
    ReplayState = saved_replay_;
    NetVSMode = saved_net_;
    NetSessionWords = saved_session_;
    // These two records were copied when the fixture was constructed, by the initializer of
    // saved_vs_, not in SetUp. Index 0 is this machine's record and index 1 the peer's.
    WSServerClient.own_vs_data = saved_vs_[0];
    WSServerClient.peer_vs_data = saved_vs_[1];
    std::memcpy(WSServerClient.battle_settings, saved_block_, sizeof saved_block_);
    NetIsClient = saved_role_;
    fixture::BattleFixture::TearDown();
  }

  GameDataRecord options_{};
  GameDataRecord* saved_options_ = nullptr;
  ReplayStateRecord saved_replay_;
  NetVSModeFlags saved_net_;
  NetSessionWordsRecord saved_session_;
  CMatchingMatiukeVSData saved_vs_[2] = {WSServerClient.own_vs_data, WSServerClient.peer_vs_data};
  // Its size sets the length of both memcpy calls, so it has to match the settings block in
  // WSServerClient.
  uint32_t saved_block_[net::kBattleSettingsWords] = {};
  int32_t saved_role_ = -1;
};

bool SameRules(const BattleRules& a, const BattleRules& b) {
  return a.difficulty == b.difficulty && a.damage_level == b.damage_level &&
         a.wins_needed == b.wins_needed && a.timer_speed == b.timer_speed;
}

// Rules are {difficulty, damage level, wins needed, timer speed}.
TEST_F(BattleSetupTest, RulesFollowTheGameMode) {
  // setup runs after the common reset in the loop, so a case states just what differs from offline
  // play with the replay off.
  struct Case {
    const char* name;
    uint32_t mode;
    std::function<void()> setup;
    BattleRules expected;
  };
  // The versus modes take their wins from WinCountVS (3), arcade from WinCount (1), and training
  // expects 0 wins and timer 0. In the route cases difficulty follows position / 5: 4 gives 0, 5
  // and 7 give 1, 20 gives 4. Damage level 2 and timer 3 there do not come from the options.
  const Case cases[] = {
      {"versus", kGameModeVersus, [] {}, {3, 4, 3, 1}},
      {"player against CPU", kGameModeVersusCpu, [] {}, {3, 4, 3, 1}},
      {"CPU against CPU", kGameModeCpuVersusCpu, [] {}, {3, 4, 3, 1}},
      {"arcade", kGameModeArcade, [] {}, {3, 4, 1, 1}},
      {"arcade variant", kGameModeArcade, [] { ArcadeVariant = 1; }, {4, 2, 1, 0}},
      {"route mode, position 0", kGameModeRoute2, [] { SideProgress[1].route_position = 0; },
       {0, 2, 1, 3}},
      {"route mode, position 4", kGameModeRoute2, [] { SideProgress[1].route_position = 4; },
       {0, 2, 1, 3}},
      {"route mode, position 5", kGameModeRoute2, [] { SideProgress[1].route_position = 5; },
       {1, 2, 1, 3}},
      {"route mode, position 20", kGameModeRoute2, [] { SideProgress[1].route_position = 20; },
       {4, 2, 1, 3}},
      {"route mode reads the player side", kGameModeRoute2,
       [] {
         // Side 0 would give difficulty 4 (20 / 5). The expected 1 comes from side 1 (7 / 5),
         // which the loop makes the local side.
         SideProgress[0].route_position = 20;
         SideProgress[1].route_position = 7;
       },
       {1, 2, 1, 3}},
      {"training", kGameModeTraining, [] {}, {3, 4, 0, 0}},
      {"other mode: the options", 0x101, [] {}, {3, 4, 1, 1}},
      {"network versus", kGameModeVersus,
       [] {
         // The expected {2, 0, 2, 4} differs from the options' {3, 4, 3, 1} in every field, so a
         // rule taken from the local options would show.
         NetVSMode.linkUp = 1;
         // The host's block, which the client receives as it stands.
         WSServerClient.BuildBattleSettingsBlock(2, 4, 0);
       },
       {2, 0, 2, 4}},
      {"replay recording keeps the rules", kGameModeVersus,
       [] {
         // The header is zeroed first: if recording read its rules from the header, as playback
         // does, the result would be zeros instead of the options.
         ReplayState.mode = kReplayModeRecord;
         SetHeaderRules({0, 0, 0, 0});
       },
       {3, 4, 3, 1}},
      {"replay playback takes the recorded rules", kGameModeVersus,
       [] {
         ReplayState.mode = kReplayModePlayback;
         SetHeaderRules({1, 1, 2, 3});
       },
       {1, 1, 2, 3}},
      {"dummy use leaves the replay alone", kGameModeVersus,
       [] {
         // Mode and header are those of the playback case above; dummy_use alone turns the result
         // back to the options.
         ReplayState.mode = kReplayModePlayback;
         ReplayState.dummy_use = 1;
         SetHeaderRules({1, 1, 2, 3});
       },
       {3, 4, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ResetBattleStateToStart();
    // Undoes the replay mode, dummy_use and header words that an earlier case may have left
    // behind.
    ReplayState = saved_replay_;
    ReplayState.mode = kReplayModeOff;
    NetVSMode = {};
    LocalPlayerSide = 1;
    GameMode = c.mode;
    c.setup();
    // No case expects a 9, so a field that SetupBattleSettings leaves unwritten fails the
    // comparison.
    g_BattleRules = {9, 9, 9, 9};
    SetupBattleSettings();
    EXPECT_TRUE(SameRules(g_BattleRules, c.expected))
        << g_BattleRules.difficulty << " " << g_BattleRules.damage_level << " "
        << g_BattleRules.wins_needed << " " << g_BattleRules.timer_speed;
  }
}

// The table above checks the rules in use while recording; this checks the other direction, that
// the same setup call copies them into the replay header.
TEST_F(BattleSetupTest, RecordingStoresTheChosenRulesInTheReplay) {
  GameMode = kGameModeVersus;
  ReplayState.mode = kReplayModeRecord;
  SetupBattleSettings();
  EXPECT_TRUE(SameRules(HeaderRules(), BattleRules{3, 4, 3, 1}));
}

TEST_F(BattleSetupTest, NetworkSetupFillsTheSlotsFromTheTwoBlocks) {
  struct Case {
    const char* name;
    int32_t role;  // 0 host (side 0), 1 client (side 1)
    // Each block starts with character, palette and style; the fourth value is the stage. local
    // and peer are relative to this machine, while chara and palette below are indexed by slot.
    NetSelectionBlock local, peer;
    int32_t chara[4];
    uint32_t palette[4];
    uint32_t stage;
  };
  // The stage is the host's choice: with local 7 and peer 8, the host case expects 7 and the
  // client case 8. In the mirror cases just slot 1 changes colour (35 to 0, 3 to 4); its partner
  // in slot 3 keeps the chosen palette.
  const Case cases[] = {
      // The partner slots 2 and 3 follow sides 0 and 1, on both machines alike.
      {"host", 0, {5, 3, 1, 7, 2}, {9, 4, 0, 8, 6}, {5, 9, 5, 9}, {3, 4, 3, 4}, 7},
      {"client", 1, {5, 3, 1, 7, 2}, {9, 4, 0, 8, 6}, {9, 5, 9, 5}, {4, 3, 4, 3}, 8},
      // A mirror match shows side 1 in the next colour, wrapping 35 to 0.
      {"mirror", 0, {5, 35, 1, 7, 2}, {5, 35, 1, 8, 6}, {5, 5, 5, 5}, {35, 0, 35, 35}, 7},
      {"mirror, palette 3", 1, {5, 3, 1, 7, 2}, {5, 3, 1, 8, 6}, {5, 5, 5, 5}, {3, 4, 3, 3}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ResetBattleStateToStart();
    NetVSMode = {1, 1, 0};
    NetIsClient = c.role;
    // Index 0 is this machine's selection and 1 the peer's, whichever side each plays. NetIsClient
    // decides which of them becomes side 0.
    SetNetSelection(0, c.local);
    SetNetSelection(1, c.peer);
    // Stale values that the setup must replace: for example size 40 has to become 100, and
    // alternate 7 has to become 0.
    for (PlayerSetupRecord& r : g_PlayerSetup) r = {1, 0, -1, 0, 9, 0, 0, 40, 0, 2, 7};
    SetNetBattleSettings();
    EXPECT_EQ(NetVSMode.linkUp, 1u);
    EXPECT_EQ(BattleStageNumber, c.stage);
    for (uint32_t s = 0; s < 4; ++s) {
      const PlayerSetupRecord& r = g_PlayerSetup[s];
      EXPECT_EQ(r.character, c.chara[s]) << s;
      EXPECT_EQ(r.palette, c.palette[s]) << s;
      EXPECT_EQ(r.cpu, 0u);
      EXPECT_EQ(r.side, s & 1u) << "a partner plays on its side";
      EXPECT_EQ(r.size, 100u);
      EXPECT_EQ(r.data_mode, 0u);
      EXPECT_EQ(r.alternate, 0u);
      // The filter comes from this machine's own options, not from either selection block.
      EXPECT_EQ(r.chara_filter, static_cast<uint32_t>(options_.CharaFilter));
    }
  }
}

// The setup records are battle state: both machines of a match must hold the same four.
TEST_F(BattleSetupTest, NetworkSetupIsTheSameOnBothMachines) {
  const NetSelectionBlock side0{5, 3, 1, 7, 2}, side1{9, 4, 0, 8, 6};
  std::array<std::array<PlayerSetupRecord, 4>, 2> records;
  for (int32_t role = 0; role < 2; ++role) {
    fixture::ResetBattleStateToStart();
    NetVSMode = {1, 1, 0};
    NetIsClient = role;
    // The same two choices are entered from each machine's viewpoint: the host has side 0 as its
    // own, the client has side 1.
    SetNetSelection(0, role == 0 ? side0 : side1);
    SetNetSelection(1, role == 0 ? side1 : side0);
    SetNetBattleSettings();
    // Copied out because the next pass resets the battle state and fills the same four slots
    // again.
    for (size_t s = 0; s < 4; ++s) records[static_cast<size_t>(role)][s] = g_PlayerSetup[s];
  }
  for (size_t s = 0; s < 4; ++s) {
    EXPECT_EQ(records[0][s].character, records[1][s].character) << s;
    EXPECT_EQ(records[0][s].palette, records[1][s].palette) << s;
    EXPECT_EQ(records[0][s].style, records[1][s].style) << s;
  }
}

// The selections travel in the hello: this machine's choice is in the record the hello
// sends, and the peer's is read from the record its hello filled.
TEST_F(BattleSetupTest, NetworkSetupTakesThePeersChoiceFromItsHello) {
  fixture::ResetBattleStateToStart();
  NetVSMode = {1, 1, 0};
  NetIsClient = 0;
  SetNetSelection(0, {5, 3, 1, 7, 2});
  // The words are not contiguous: the block's fourth and fifth values land in words 5 and 6, after
  // a gap of two words.
  const uint32_t* sent = WSServerClient.own_vs_data.words;
  EXPECT_EQ(sent[0], 5u);
  EXPECT_EQ(sent[1], 3u);
  EXPECT_EQ(sent[2], 1u);
  EXPECT_EQ(sent[5], 7u);
  EXPECT_EQ(sent[6], 2u);
  // Written straight into the record in the same word layout, without SetNetSelection, to stand
  // for a received hello. Its stage 8 in word 5 must lose to the host's own 7.
  WSServerClient.peer_vs_data = CMatchingMatiukeVSData{{9, 4, 0, 0, 0, 8, 6}};
  SetNetBattleSettings();
  EXPECT_EQ(g_PlayerSetup[0].character, 5);
  EXPECT_EQ(g_PlayerSetup[1].character, 9);
  EXPECT_EQ(g_PlayerSetup[1].palette, 4u);
  EXPECT_EQ(g_PlayerSetup[1].style, 0u);
  EXPECT_EQ(BattleStageNumber, 7);
}

TEST_F(BattleSetupTest, NetworkSetupNeedsBothNetworkFlags) {
  NetVSMode = {1, 0, 0};
  g_PlayerSetup[0].cpu = 1;
  SetNetBattleSettings();
  RestoreNetBattleSettings();
  EXPECT_EQ(NetVSMode.linkUp, 0u);
  // A setup that runs writes cpu 0, as the slot test shows, so the surviving 1 means the call
  // changed nothing here.
  EXPECT_EQ(g_PlayerSetup[0].cpu, 1u);

  NetVSMode = {1, 1, 1};
  LocalPlayerSide = 1;
  // Index 0 means this machine, not side 0. With LocalPlayerSide 1 the selection is therefore
  // expected back in slot 1.
  SetNetSelection(0, {12, 6, 2, 0, 0});
  RestoreNetBattleSettings();
  EXPECT_EQ(NetVSMode.linkUp, 0u);
  EXPECT_EQ(g_PlayerSetup[1].character, 12);
  EXPECT_EQ(g_PlayerSetup[1].palette, 6u);
  EXPECT_EQ(g_PlayerSetup[1].style, 2u);
}

TEST_F(BattleSetupTest, WinsAreCountedAndCapped) {
  // result is 2 under mode setting 1, winner or not. Otherwise it is 1 when the new count reaches
  // the setting's target and 0 when it does not.
  struct Case {
    const char* name;
    int32_t mode_setting;
    uint32_t winner;
    int32_t wins_before;
    int32_t wins_after;
    int result;
  };
  // Settings 2, 3, 4 and 5 are tested at targets of 3, 5, 8 and 10 wins. The counter stops at 99.
  const Case cases[] = {
      {"no winner, mode setting 1", 1, kNoWinnerSide, 4, 4, 2},
      {"no winner, mode setting 0", 0, kNoWinnerSide, 4, 4, 0},
      {"a win", 0, 1, 0, 1, 0},
      {"a win, mode setting 1", 1, 0, 0, 1, 2},
      {"third win of three", 2, 1, 2, 3, 1},
      {"second win of three", 2, 1, 1, 2, 0},
      {"fifth of five", 3, 0, 4, 5, 1},
      {"eighth of eight", 4, 0, 7, 8, 1},
      {"tenth of ten", 5, 0, 9, 10, 1},
      {"99 stays 99", 0, 0, 99, 99, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ResetBattleStateToStart();
    options_.ModeSetting = c.mode_setting;
    // Both sides start from the same count, so a win credited to the wrong side shows up in the
    // check of the other one.
    SideProgress[0].progress[kProgressWinCounter] = c.wins_before;
    SideProgress[1].progress[kProgressWinCounter] = c.wins_before;
    EXPECT_EQ(AddWinCount(c.winner), c.result);
    // Without a winner the choice of side does not matter: wins_before equals wins_after in those
    // cases, so both counters are checked as unchanged.
    uint32_t side = c.winner == kNoWinnerSide ? 0 : c.winner;
    EXPECT_EQ(SideProgress[side].progress[kProgressWinCounter], c.wins_after);
    EXPECT_EQ(SideProgress[1 - side].progress[kProgressWinCounter], c.wins_before);
  }
}

TEST_F(BattleSetupTest, WinnerCharaChangeComparesWithTheKoCharacter) {
  PlaceCharacters(2);
  g_PlayerSetup[1].character = 7;
  KoCharaNo = 7;
  EXPECT_FALSE(IsWinnerCharaChanged(1));
  KoCharaNo = 8;
  EXPECT_TRUE(IsWinnerCharaChanged(1));
  EXPECT_FALSE(IsWinnerCharaChanged(kNoWinnerSide));
  // KoCharaNo is still 8, which gave true above, so the false result comes from the missing slot
  // alone.
  BattleTeams[1].active_slot = 9;  // no slot for the side
  EXPECT_FALSE(IsWinnerCharaChanged(1));
}

TEST_F(BattleSetupTest, RouteOfThePlayerSide) {
  LocalPlayerSide = 0;
  SideProgressRecord& p = SideProgress[0];
  EXPECT_FALSE(IsFinalRouteStage());  // no stages
  // With three stages, positions run from 0 to 2, so position 2 is the final one.
  p.stage_count = 3;
  p.route_position = 1;
  EXPECT_FALSE(IsFinalRouteStage());
  p.route_position = 2;
  EXPECT_TRUE(IsFinalRouteStage());

  AdvanceRouteStage();
  EXPECT_EQ(p.route_position, 2) << "only an active route advances";
  EXPECT_FALSE(IsRouteActive());
  p.route_flag = kRouteFlagActive;
  EXPECT_TRUE(IsRouteActive());
  AdvanceRouteStage();
  // Position 3 equals stage_count: advancing does not stop at the last stage.
  EXPECT_EQ(p.route_position, 3);
  // The position has to stay at the maximum, since adding one would overflow a signed integer.
  p.route_position = INT32_MAX;
  AdvanceRouteStage();
  EXPECT_EQ(p.route_position, INT32_MAX);
}

TEST_F(BattleSetupTest, ExtraRouteOpensAtStageSixWithEnoughBonus) {
  struct Case {
    const char* name;
    int32_t flag, position, bonus_total;
    uint32_t round_bonus;
    int32_t wins_needed;
    bool opens;
  };
  // The bonus total and the current round's bonus are added and compared with 5 under the one-win
  // rule or 8 under the two-win rule: 3 + 2 opens, 3 + 1 does not. The last two cases have 18, so
  // the position or the active flag alone refuses them.
  const Case cases[] = {
      {"one-win rule, 5", 0, 6, 3, 2, 1, true},
      {"one-win rule, 4", 0, 6, 3, 1, 1, false},
      {"two-win rule, 8", 0, 6, 5, 3, 2, true},
      {"two-win rule, 7", 0, 6, 5, 2, 2, false},
      {"not at stage 6", 0, 5, 9, 9, 1, false},
      {"already active", 1, 6, 9, 9, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ResetBattleStateToStart();
    SideProgressRecord& p = SideProgress[0];
    p.route_flag = c.flag;
    p.route_position = c.position;
    p.progress[kProgressBonusTotal] = c.bonus_total;
    RoundBonusCounter = c.round_bonus;
    g_BattleRules.wins_needed = c.wins_needed;
    EXPECT_EQ(UnlockExtraRoute(), c.opens);
    EXPECT_EQ(p.route_flag, c.opens ? kRouteFlagActive : c.flag);
  }
}

TEST_F(BattleSetupTest, ClearingSideProgressKeepsTheRoute) {
  SideProgressRecord& p = SideProgress[1];
  // Every field gets a value other than its cleared one, so a field that the clear skips is
  // noticed.
  p.route_position = 4;
  p.stage_count = 9;
  p.ex_flag = 1;
  p.route_flag = 255;
  p.progress.fill(6);
  p.character = 3;
  p.colour = 2;
  p.style = 1;
  p.match_record.fill(0xAB);
  p.route[3].opponent = 12;
  p.route[3].flags = kRouteRowVSScreen;
  ClearSideProgress(&p);
  EXPECT_EQ(p.route_position, 0);
  EXPECT_EQ(p.stage_count, 0);
  EXPECT_EQ(p.ex_flag, 0);
  EXPECT_EQ(p.route_flag, 0);
  for (int32_t w : p.progress) EXPECT_EQ(w, 0);
  // An empty character is -1, not 0, unlike the colour and style beside it.
  EXPECT_EQ(p.character, -1);
  EXPECT_EQ(p.colour, 0);
  EXPECT_EQ(p.style, 0);
  for (uint8_t b : p.match_record) EXPECT_EQ(b, 0);
  EXPECT_EQ(p.route[3].opponent, 12);
  EXPECT_EQ(p.route[3].flags, static_cast<int32_t>(kRouteRowVSScreen));
  // This test never wrote row 0, so 255 is its value from the reset. A clear that zeroed the route
  // rows would fail here as well as at row 3.
  EXPECT_EQ(p.route[0].opponent, 255) << "a fresh row";
}

// Word n starts at byte 4 * n, lowest byte first: size is word 7, at byte 28, and alternate is
// word 10, at bytes 40 to 43. The record thus takes 44 bytes.
TEST(PlayerSetupRecordBytes, ElevenLittleEndianWordsInOrder) {
  PlayerSetupRecord r{1, 35, -1, 0xDEADBEEF, 1, 2, 3, 160, 2, 1, 0x01020304};
  uint8_t bytes[kPlayerSetupRecordSize] = {};
  WritePlayerSetupRecord(r, bytes);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[4], 35);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(bytes[i], 0xFF) << "character -1";
  EXPECT_EQ(bytes[12], 0xEF);
  EXPECT_EQ(bytes[15], 0xDE);
  EXPECT_EQ(bytes[28], 160);
  EXPECT_EQ(bytes[40], 0x04);
  EXPECT_EQ(bytes[43], 0x01);
  // Reading back must restore the sign of the character: four 0xFF bytes are -1 again, not a large
  // positive number.
  PlayerSetupRecord back = ReadPlayerSetupRecord(bytes);
  EXPECT_EQ(back.character, -1);
  EXPECT_EQ(back.reserved, 0xDEADBEEFu);
  EXPECT_EQ(back.size, 160u);
  EXPECT_EQ(back.alternate, 0x01020304u);
}

}  // namespace
