// The mode launchers: every global they write, for each launcher, option record and side.
#include "scenes/GameMode.h"

#include <gtest/gtest.h>

#include <array>

#include "ModeGlobals.h"
#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "battle/BattleFrame.h"
#include "battle/CpuOpponent.h"
#include "net/NetVSMode.h"
#include "scenes/Credits.h"
#include "shell/SceneManager.h"
#include "shell/AppJoystick.h"
#include "shell/SaveData.h"

namespace {

// What a launcher found before it ran; a value that stays shows here.
constexpr uint32_t kModeBefore = 0x77;
// Neither 0 nor 1, so a row that expects this value proves the launcher left the side alone, as in
// NetVersusReset.
constexpr uint8_t kSideBefore = 3;
// A bit outside the 1 and 2 that the rows expect for sides 0 and 1. The two-player starts keep it,
// while AttractDemo must clear it to 0.
constexpr uint32_t kMaskBefore = 0x80;
constexpr uint8_t kChallengerBefore = 7;
constexpr uint32_t kAutoBefore = 7;
constexpr uint32_t kReplayBefore = 7;
constexpr int32_t kStatusBefore = 9;
// Tells three outcomes apart: 5 is untouched, 0 is cleared and 1 is set. TitleOnePlayer for side 1
// expects {5, 1}, where ArcadeOnePlayer expects {0, 1}.
constexpr int32_t kJoinBefore = 5;
constexpr uint32_t kCpuBefore = 3;

// Chooses what g_GameData points to during the launch: null for kNoRecord, otherwise the fixture's
// record with ModeSetting 0 or 1.
enum Record { kNoRecord, kModeSettingZero, kModeSettingOne };

// The rows fill this by position, so a field added or moved here must be added or moved in each
// row of the table too.
struct Expect {
  uint32_t mode;
  uint8_t side;
  uint32_t mask;
  uint8_t challenger;
  uint32_t automatic;
  uint32_t replay;
  // Starts at 1, so an expected 0 means that the launcher cleared it.
  int32_t attract;
  std::array<uint32_t, 3> net;  // matching, active, link up
  int32_t status;
  std::array<int32_t, 2> join;
  // Each is 0 before the launch, so a 1 was started by the launcher. One player on side 1 gives
  // {1, 0, 1, 0}: the mode timer and that side's own. A two-player start runs all four.
  std::array<uint32_t, 4> timers;  // mode, side 0, side 1, challenger running
  uint32_t cpu;
};

struct Case {
  const char* name;
  // A plain function pointer, so the lambdas in the table must capture nothing. They fix a second
  // argument or drop the side for launchers that take none.
  void (*launch)(uint8_t side);
  Record record;
  uint8_t side;
  Expect expect;
};

// The fixture sets all three words to 1, so this expects each one to be cleared.
constexpr std::array<uint32_t, 3> kNetOff{0, 0, 0};
constexpr std::array<uint32_t, 4> kNoTimers{0, 0, 0, 0};

const Case kCases[] = {
    // ModeSetting 1 turns arcade into a two-player versus, whichever pad decided.
    {"ArcadeTwoPlayers", StartArcadeMode, kModeSettingOne, 1,
     {kGameModeVersus, 0, kMaskBefore, kChallengerVersusFromStart, kAutoBefore, kReplayModeOff, 0, kNetOff, 1, {1, 1}, {1, 1, 1, 1}, 0}},
    {"ArcadeOnePlayer", StartArcadeMode, kModeSettingZero, 1,
     {kGameModeArcade, 1, 2, 0, kAutoBefore, kReplayModeOff, 0, kNetOff, 1, {0, 1}, {1, 0, 1, 0}, 0}},
    // Without option data the launchers behave as with ModeSetting other than 1.
    {"ArcadeWithoutRecord", StartArcadeMode, kNoRecord, 0,
     {kGameModeArcade, 0, 1, 0, kAutoBefore, kReplayModeOff, 0, kNetOff, 1, {1, 0}, {1, 1, 0, 0}, 0}},
    {"Training", StartTrainingMode, kModeSettingOne, 1,
     {kGameModeTraining, 1, 2, 0, kAutoBefore, kReplayModeOff, 0, kNetOff, kStatusBefore, {1, 1}, kNoTimers, 0}},
    {"VersusPlayer", StartVersusPlayerMode, kModeSettingOne, 0,
     {kGameModeVersus, 0, 1, 0, kAutoBefore, kReplayModeRecord, 0, kNetOff, kStatusBefore, {1, 1}, kNoTimers, 0}},
    {"VersusCpu", StartVersusCpuMode, kModeSettingZero, 1,
     {kGameModeVersusCpu, 1, 2, 0, kAutoBefore, kReplayModeRecord, 0, kNetOff, kStatusBefore, {1, 1}, kNoTimers, 0}},
    {"CpuVsCpu", [](uint8_t s) { StartCpuVsCpuMode(s, 0); }, kNoRecord, 0,
     {kGameModeCpuVersusCpu, 0, 1, 0, 0, kReplayModeRecord, 0, kNetOff, kStatusBefore, {1, 1}, kNoTimers, 0}},
    {"CpuVsCpuAutomatic", [](uint8_t s) { StartCpuVsCpuMode(s, 1); }, kNoRecord, 1,
     {kGameModeCpuVersusCpu, 1, 2, 0, 1, kReplayModeRecord, 0, kNetOff, kStatusBefore, {1, 1}, kNoTimers, 0}},
    {"ReplayPlayback", StartReplayPlaybackMode, kModeSettingOne, 1,
     {kGameModeVersus, 1, 2, 0, kAutoBefore, kReplayModePlayback, 0, kNetOff, kStatusBefore, {1, 1}, kNoTimers, 0}},
    // The network entry leaves the replay mode, the mute and the volumes alone.
    {"NetworkTest", StartNetworkTestMode, kModeSettingZero, 1,
     {kGameModeNetworkTest, 1, 2, 0, kAutoBefore, kReplayBefore, 1, {0, 1, 0}, kStatusBefore, {1, 1}, kNoTimers, 0}},
    // The title's start leaves the replay mode and does not clear the join blocks first.
    {"TitleOnePlayer", StartArcadeFromTitle, kModeSettingZero, 1,
     {kGameModeArcade, 1, 2, 0, kAutoBefore, kReplayBefore, 0, kNetOff, 1, {kJoinBefore, 1}, {1, 0, 1, 0}, 0}},
    {"TitleTwoPlayers", StartArcadeFromTitle, kModeSettingOne, 1,
     {kGameModeVersus, 0, kMaskBefore, kChallengerVersusFromStart, kAutoBefore, kReplayBefore, 0, kNetOff, 1, {1, 1}, {1, 1, 1, 1}, 0}},
    {"RestartVersus", RestartVersusMode, kModeSettingOne, 1,
     {kGameModeVersus, 1, 2, 0, kAutoBefore, kReplayBefore, 1, kNetOff, kStatusBefore, {kJoinBefore, kJoinBefore}, kNoTimers, 0}},
    {"RestartCpuVsCpuAutomatic", [](uint8_t s) { RestartCpuVsCpuMode(s, 1); }, kNoRecord, 0,
     {kGameModeCpuVersusCpu, 0, 1, 0, 1, kReplayBefore, 1, kNetOff, kStatusBefore, {kJoinBefore, kJoinBefore}, kNoTimers, 0}},
    // The local side and the pad mask survive the network reset.
    {"NetVersusReset", [](uint8_t) { ResetGameSettingsForNetVersus(); }, kNoRecord, 0,
     {kGameModeArcade, kSideBefore, kMaskBefore, 0, kAutoBefore, kReplayBefore, 1, {1, 1, 0}, kStatusBefore, {kJoinBefore, kJoinBefore}, kNoTimers, 0}},
    {"AttractDemo", [](uint8_t) { StartAttractDemoMode(); }, kNoRecord, 0,
     {kGameModeVersus, 0, 0, 0, kAutoBefore, kReplayBefore, 1, kNetOff, kStatusBefore, {kJoinBefore, kJoinBefore}, kNoTimers, 4}},
};

// Runs once per row. The globals first get marker values that differ from most expected results,
// so a write and an omission can be told apart.
class Launchers : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Kept before the test body points g_GameData at record_ or at null.
    saved_data_ = g_GameData;
    GameMode = kModeBefore;
    LocalPlayerSide = kSideBefore;
    MenuPlayerMask = kMaskBefore;
    ChallengerState = kChallengerBefore;
    CpuVsCpuAutoFlag = kAutoBefore;
    ReplayState.mode = kReplayBefore;
    AttractMode = 1;
    NetVSMode = {1, 1, 1};
    for (CreditRecord& r : CreditRecords) {
      r.status = kStatusBefore;
      r.join_blocked = kJoinBefore;
    }
    for (PlayTimer& t : g_PlayTimers) t.running = 0;
    CpuAirRecoveryMode = CpuDownRecoveryMode = kCpuBefore;
    DemoBattleFlag = 0;
  }
  void TearDown() override {
    // record_ dies with the fixture, so the old pointer must return here or g_GameData would
    // dangle in later tests. ResetModeGlobals does not restore it.
    g_GameData = saved_data_;
    tvos_test::ResetModeGlobals();
  }

  GameDataRecord record_{};
  GameDataRecord* saved_data_ = nullptr;
};

TEST_P(Launchers, WriteTheirGlobalsAndStartTheirTimers) {
  const Case& c = GetParam();
  // The reset comes before ModeSetting is written, so that the row's value is the one the launcher
  // sees.
  ResetGameData(&record_);
  record_.ModeSetting = c.record == kModeSettingOne ? 1 : 0;
  // With kNoRecord the prepared record stays unused and the launcher runs with a null pointer.
  g_GameData = c.record == kNoRecord ? nullptr : &record_;
  c.launch(c.side);
  const Expect& e = c.expect;
  EXPECT_EQ(GameMode, e.mode);
  EXPECT_EQ(LocalPlayerSide, e.side);
  EXPECT_EQ(MenuPlayerMask, e.mask);
  EXPECT_EQ(ChallengerState, e.challenger);
  EXPECT_EQ(CpuVsCpuAutoFlag, e.automatic);
  EXPECT_EQ(ReplayState.mode, e.replay);
  EXPECT_EQ(AttractMode, e.attract);
  EXPECT_EQ(NetVSMode.matching, e.net[0]);
  EXPECT_EQ(NetVSMode.active, e.net[1]);
  EXPECT_EQ(NetVSMode.linkUp, e.net[2]);
  // Both players share one expected status, but the join block is checked per player, since a
  // one-player start treats the two sides differently.
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(CreditRecords[p].status, e.status) << "player " << p;
    EXPECT_EQ(CreditRecords[p].join_blocked, e.join[p]) << "player " << p;
  }
  EXPECT_EQ(g_PlayTimers[kModePlayTimer].running, e.timers[0]);
  EXPECT_EQ(g_PlayTimers[kSide0PlayTimer].running, e.timers[1]);
  EXPECT_EQ(g_PlayTimers[kSide1PlayTimer].running, e.timers[2]);
  EXPECT_EQ(g_PlayTimers[kChallengerPlayTimer].running, e.timers[3]);
  // One expected value serves both recovery modes. They start at 3, and the rows want 0 except
  // AttractDemo, which wants 4.
  EXPECT_EQ(CpuAirRecoveryMode, e.cpu);
  EXPECT_EQ(CpuDownRecoveryMode, e.cpu);
  // This expectation hangs on the row's name instead of a field, so renaming AttractDemo in the
  // table means changing the string here as well.
  EXPECT_EQ(DemoBattleFlag, std::string(c.name) == "AttractDemo" ? 1u : 0u);
}

// The row's name becomes part of the test name, so it must be unique and use only characters that
// GoogleTest accepts there, with no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Table, Launchers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
