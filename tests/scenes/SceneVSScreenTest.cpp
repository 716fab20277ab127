// The VS screens: the pairing each mode writes, the loader's results as the screen reads
// them, and the leave paths to the title and the battle.
#include "scenes/SceneVSScreen.h"

#include <gtest/gtest.h>

#include <string>

#include "../net/NetTestPeers.h"
#include "ModeGlobals.h"
#include "battle/BattleSetup.h"
#include "battle/CharaLoader.h"
#include "battle/CpuOpponent.h"
#include "net/NetVersus.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "scenes/VSDemo.h"
#include "shell/RandomStreams.h"
#include "shell/SceneProcess.h"
#include "training/BattleMenuHooks.h"

namespace {

// The row's opponent 11, stage 5 and event 7 differ from each other and from kChosenStage and
// kNoStage, so a wrong word in a result shows which source it was read from.
constexpr int32_t kRowOpponent = 11;
constexpr int32_t kRowStage = 5;
constexpr int32_t kRowEvent = 7;
constexpr uint32_t kChosenStage = 3;
constexpr uint32_t kNoStage = 1;  // what a random draw gives without a stage list

// Keeps the random streams, the player setup and the side progress of the process over a test,
// because SetupVSPairing works on these globals and takes no arguments. Derived fixtures run this
// SetUp first and put their own words on top.
class VSPairingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_streams_ = g_RandomStreams;
    saved_setup_ = g_PlayerSetup;
    saved_progress_ = SideProgress;
    StartCase();
  }
  // What every case starts from; a table's cases call it, not SetUp, so that the words saved
  // for the end of the test stay those from before it.
  void StartCase() {
    // The mode words are reset first, so a case sets GameMode and ChallengerState after this call
    // and not before it.
    tvos_test::ResetModeGlobals();
    ReplayState.mode = kReplayModeOff;
    // A default setup record has character -1. The pairing table relies on that: its opponent
    // value of -1 means that record 1 was left alone.
    g_PlayerSetup = {};
    SideProgress = {};
    TrainingSettings = TrainingSettingsRecord{};
    BattleStageNumber = kChosenStage;
    VSDemoFinished = 0;
    // A fixed seed makes a case draw the same numbers on each run.
    RandSeedStream(10, 12345);
    // Zeroed last, so that the count a case reads afterwards holds just the draws of
    // SetupVSPairing.
    g_RandomStreams.draw_count = 0;
  }
  void TearDown() override {
    g_RandomStreams = saved_streams_;
    g_PlayerSetup = saved_setup_;
    SideProgress = saved_progress_;
    tvos_test::ResetModeGlobals();
  }
  // Gives side 0 a route of one stage, with the position on that row. A music of 0 lets the stage
  // number serve as the music number: stage 5 with music 0 plays 5, with music 42 it plays 42. The
  // partner word is not written, which is why record 3 ends on 255.
  static void SetRow(int32_t flags, int32_t music, int32_t route_flag) {
    SideProgressRecord& side = SideProgress[0];
    side.route_position = 0;
    side.stage_count = 1;
    side.route_flag = route_flag;
    RouteTableRow& row = side.route[0];
    row.opponent = kRowOpponent;
    row.stage = kRowStage;
    row.music = music;
    row.flags = flags;
    row.event = kRowEvent;
  }
  RandomStreams saved_streams_;
  std::array<PlayerSetupRecord, kBattleSlotCount> saved_setup_{};
  std::array<SideProgressRecord, kSideCount> saved_progress_{};
};

// Runs SetupVSPairing once per row and compares the words it leaves in the globals. The player is
// on side 0 here, so the opponent is expected in record 1 and the player's own words in record 0.
TEST_F(VSPairingTest, EachModeWritesItsStageMusicOpponentAndModeWords) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint8_t challenger;
    int32_t route_flag;
    int32_t flags;
    int32_t music;
    uint32_t stage;
    int8_t music_number;
    // One number for both the air and the down recovery: 0 in the training rows, 4 in the others.
    uint32_t recovery;
    // The value SetupVSPairing returns: the side of the hidden opponent, or -1 when none is
    // hidden. Flag 1 with the player on side 0 gives 1.
    int32_t hidden;
    int32_t opponent;  // character of setup record 1; -1 untouched
    uint32_t data_mode, alternate;
    uint32_t event;
    // Draws counted in g_RandomStreams. The challenger rows end on kNoStage with a count of 0,
    // while the home stage rows count 1.
    uint32_t draws;
  };
  // The event number is unsigned, so "no event" is compared as -1 converted to that type.
  const uint32_t none = static_cast<uint32_t>(-1);
  // In the arcade rows flag 0x400 gives the player data mode 1 and alternate 1, and 0x800 gives 2
  // and 9. The extra battle replaces the row's opponent and stage but keeps its event. The home
  // stage rows take stage 3 from opponent 11 and ignore both the row's stage 5 and its music 42.
  // That 3 equals kChosenStage, so the draw count, the opponent and the event are what tell these
  // rows from a mode that pairs nothing.
  const Case cases[] = {
      {"versus keeps the chosen stage", kGameModeVersus, 0, 0, 0, 0, kChosenStage, 3, 4, -1, -1, 0, 0, none, 0},
      {"versus vs cpu", kGameModeVersusCpu, 0, 0, 0, 0, kChosenStage, 3, 4, -1, -1, 0, 0, none, 0},
      {"cpu vs cpu", kGameModeCpuVersusCpu, 0, 0, 0, 0, kChosenStage, 3, 4, -1, -1, 0, 0, none, 0},
      {"a challenger draws the stage", kGameModeVersus, 1, 0, 0, 0, kNoStage, 1, 4, -1, -1, 0, 0, none, 0},
      {"training", kGameModeTraining, 0, 0, 0, 0, kChosenStage, 3, 0, -1, -1, 0, 0, none, 0},
      {"training with a challenger", kGameModeTraining, 1, 0, 0, 0, kNoStage, 1, 0, -1, -1, 0, 0, none, 0},
      {"arcade row", kGameModeArcade, 0, 0, 0, 0, kRowStage, kRowStage, 4, -1, kRowOpponent, 0, 0, kRowEvent, 0},
      {"arcade own music", kGameModeArcade, 0, 0, 0, 42, kRowStage, 42, 4, -1, kRowOpponent, 0, 0, kRowEvent, 0},
      {"arcade hidden", kGameModeArcade, 0, 0, 1, 0, kRowStage, kRowStage, 4, 1, kRowOpponent, 0, 0, kRowEvent, 0},
      {"arcade 0x400", kGameModeArcade, 0, 0, 0x400, 0, kRowStage, kRowStage, 4, -1, kRowOpponent, 1, 1, kRowEvent, 0},
      {"arcade 0x800", kGameModeArcade, 0, 0, 0x800, 0, kRowStage, kRowStage, 4, -1, kRowOpponent, 2, 9, kRowEvent, 0},
      {"arcade extra battle", kGameModeArcade, 0, 1, 0, 0, kExtraStage, kExtraStage, 4, -1, kExtraOpponent, 0, 0,
       kRowEvent, 0},
      {"home stage route", kGameModeRoute2, 0, 0, 0, 42, 3, 3, 4, -1, kRowOpponent, 0, 0, kRowEvent, 1},
      {"home stage ignores 0x400", kGameModeRoute2, 0, 0, 0x400, 0, 3, 3, 4, -1, kRowOpponent, 0, 0, kRowEvent, 1},
      {"other modes pair nothing", 0x101, 0, 0, 0, 0, kChosenStage, 3, 4, -1, -1, 0, 0, none, 0},
  };
  for (const Case& c : cases) {
    // Without a fresh start the opponent or event of an arcade row would still be there when a
    // later row expects -1.
    StartCase();
    GameMode = c.mode;
    ChallengerState = c.challenger;
    SetRow(c.flags, c.music, c.route_flag);
    const int32_t hidden = SetupVSPairing();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hidden, c.hidden);
    EXPECT_EQ(BattleStageNumber, c.stage);
    EXPECT_EQ(BattleMusicNumber, c.music_number);
    EXPECT_EQ(CpuAirRecoveryMode, c.recovery);
    EXPECT_EQ(CpuDownRecoveryMode, c.recovery);
    EXPECT_EQ(g_PlayerSetup[1].character, c.opponent);
    EXPECT_EQ(g_PlayerSetup[0].data_mode, c.data_mode);
    EXPECT_EQ(g_PlayerSetup[0].alternate, c.alternate);
    EXPECT_EQ(BattleEventNumber, c.event);
    EXPECT_EQ(g_RandomStreams.draw_count, c.draws);
    // A route opponent is played by the CPU in record 1, and its partner's place is record 3, two
    // further on.
    if (c.opponent >= 0) {
      EXPECT_EQ(g_PlayerSetup[1].cpu, 1u);
      EXPECT_EQ(g_PlayerSetup[3].character, 255);  // no partner: the extra one, or the row's unset word
    }
    if (c.route_flag == 1) {
      EXPECT_EQ(g_PlayerSetup[1].style, kExtraOpponentStyle);
    }
    // Versus play also writes the recovery value 4 into the training settings, not just into the
    // CPU words checked above.
    if (c.mode == kGameModeVersus) {
      EXPECT_EQ(TrainingSettings.AIR_RECOVERY, 4u);
      EXPECT_EQ(TrainingSettings.DOWN_RECOVERY, 4u);
    }
  }
}

// The mirrored case: with the player on side 1 the opponent 22 goes to record 0 and the player's
// data mode to record 1. Code that assumed fixed records would pass the table above and fail here.
TEST_F(VSPairingTest, TheLocalSideOnTheRightMeetsItsOpponentOnTheLeft) {
  GameMode = kGameModeArcade;
  LocalPlayerSide = 1;
  SideProgress[1] = SideProgress[0];
  SideProgress[1].route[0].opponent = 22;
  // Two flags in one row: bit 1 hides the opponent, so the call returns its side 0, and 0x400
  // gives the player data mode 1.
  SideProgress[1].route[0].flags = 1 | 0x400;
  EXPECT_EQ(SetupVSPairing(), 0);
  EXPECT_EQ(g_PlayerSetup[0].character, 22);
  EXPECT_EQ(g_PlayerSetup[1].data_mode, 1u);
}

// HomeStageOf answers 0 for a character without a home stage, negative numbers included. Opponent
// 200 gets that 0 too, and the pairing then draws a stage, which is kNoStage here.
TEST_F(VSPairingTest, OpponentsOutsideTheHomeStageTableDrawARandomStage) {
  EXPECT_EQ(HomeStageOf(0), 2);
  EXPECT_EQ(HomeStageOf(36), 0);
  EXPECT_EQ(HomeStageOf(37), 0);
  EXPECT_EQ(HomeStageOf(-1), 0);
  GameMode = kGameModeRoute2;
  SetRow(0, 0, 0);
  SideProgress[0].route[0].opponent = 200;
  SetupVSPairing();
  EXPECT_EQ(BattleStageNumber, kNoStage);
}

// Position 5000 must not be used as an index into the route. The empty row read in its place has
// no opponent, stored as 255, and no stage, so the stage is drawn.
TEST_F(VSPairingTest, ARoutePositionOutsideTheRouteReadsAnEmptyRow) {
  GameMode = kGameModeArcade;
  SetRow(0, 0, 0);
  SideProgress[0].route_position = 5000;
  SetupVSPairing();
  EXPECT_EQ(g_PlayerSetup[1].character, 255);
  EXPECT_EQ(BattleStageNumber, kNoStage);
}

// ---- the loader as the screen reads it ----

class FakeLoader : public CCharaDataLoader {
 public:
  // A refused start still counts in `starts` but leaves `started` false, as a loader that never
  // ran.
  bool Start() override {
    ++starts;
    started = can_start;
    return can_start;
  }
  // Clears `started` and leaves `done` as the test set it; a test decides by hand when loading
  // ends.
  void Finish() override {
    ++finishes;
    started = false;
  }
  bool IsStarted() override { return started; }
  bool IsDone() override { return done; }
  bool can_start = true, started = false, done = false;
  int starts = 0, finishes = 0;
};

// Puts a loader under the test's control behind the VSScreenLoader pointer, so the screens can be
// held in loading for as long as a test wants.
class VSScreenLoaderTest : public VSPairingTest {
 protected:
  void SetUp() override {
    VSPairingTest::SetUp();
    saved_loader_ = VSScreenLoader;
    VSScreenLoader = &loader_;
    // Set after the base SetUp, because that one resets the mode words.
    GameMode = kGameModeVersus;
  }
  void TearDown() override {
    // The global must stop pointing at loader_ before the fixture and its loader are destroyed.
    VSScreenLoader = saved_loader_;
    ReleaseVSDemoCutIns();
    ReleaseVSDemoPortraits();
    ReleaseVSDemoInfoGraphics();
    VSPairingTest::TearDown();
  }
  // Writes the scene words directly; the raised init request makes the next Process call run the
  // screen's entry.
  static void Enter(uint32_t scene) {
    SceneId = scene;
    SceneInitRequest = 1;
  }
  FakeLoader loader_;
  CCharaDataLoader* saved_loader_ = nullptr;
};

// A refused start takes two frames: the first leaves the scene as it is, the second goes to the
// title and raises the jump and capture requests.
TEST_F(VSScreenLoaderTest, ALoaderThatCannotStartGoesToTheTitle) {
  loader_.can_start = false;
  Enter(kSceneVSScreen);
  SceneNormalVSScreen.Process();
  EXPECT_EQ(SceneId, kSceneVSScreen) << "the failed first frame stops before its step";
  SceneNormalVSScreen.Process();
  EXPECT_EQ(SceneId, kSceneTitle);
  EXPECT_EQ(SceneInitRequest, 1);
  EXPECT_EQ(TitleJumpRequest, 1u);
  EXPECT_EQ(FrameCaptureRequest, 1u);
  // Taken back by hand, so that the request does not reach the next test.
  FrameCaptureRequest = 0;
}

// The battle result needs both conditions, a finished loader and a finished demo; each is tried
// alone and gives a wait. A scene requested from elsewhere overrides that wait.
TEST_F(VSScreenLoaderTest, TheResultWaitsForTheLoaderThenTheDemo) {
  Enter(kSceneVSScreen);
  SceneNormalVSScreen.Process();
  EXPECT_EQ(loader_.starts, 1);
  EXPECT_EQ(SceneNormalVSScreen.state, 1u);
  VSDemoFinished = 1;
  EXPECT_EQ(SceneNormalVSScreen.PollLoaderResult(), kVSResultWait) << "the loader still runs";
  loader_.done = true;
  EXPECT_EQ(SceneNormalVSScreen.PollLoaderResult(), kVSResultBattle);
  VSDemoFinished = 0;
  EXPECT_EQ(SceneNormalVSScreen.PollLoaderResult(), kVSResultWait);
  RequestScene(kSceneTitle);
  EXPECT_EQ(SceneNormalVSScreen.PollLoaderResult(), kVSResultTitle) << "another scene was asked for";
  EXPECT_EQ(SceneNormalVSScreen.FilterResult(kVSResultLeave), kVSResultLeave);
}

TEST_F(VSScreenLoaderTest, TheDemoScreenRemembersASkipUntilTheLoaderEnds) {
  Enter(kSceneDemoVSScreen);
  SceneDemoVSScreen.Process();
  EXPECT_EQ(SceneDemoVSScreen.skipRequested, 0u);
  // The start flag is up just for the CheckSkip call. The Process calls after it see no press, so
  // they can act only on the remembered skipRequested.
  CreditStartFlags[1] = 1;
  SceneDemoVSScreen.CheckSkip();
  CreditStartFlags[1] = 0;
  EXPECT_EQ(SceneDemoVSScreen.skipRequested, 1u);
  SceneDemoVSScreen.Process();
  EXPECT_EQ(SceneId, kSceneDemoVSScreen) << "still loading";
  loader_.done = true;
  SceneDemoVSScreen.Process();
  EXPECT_EQ(SceneId, kSceneTitle);
  EXPECT_EQ(TitleJumpRequest, 1u);
  EXPECT_EQ(loader_.finishes, 1);
  FrameCaptureRequest = 0;
}

// The demo's choices are random, so the test checks ranges and relations: both players are CPU
// driven, the palette is below 36 and the music number equals the stage number.
TEST_F(VSScreenLoaderTest, TheDemoScreenDrawsItsStageThenEachPlayer) {
  Enter(kSceneDemoVSScreen);
  SceneDemoVSScreen.Process();
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(g_PlayerSetup[static_cast<size_t>(p)].side, static_cast<uint32_t>(p));
    EXPECT_EQ(g_PlayerSetup[static_cast<size_t>(p)].cpu, 1u);
    EXPECT_LT(g_PlayerSetup[static_cast<size_t>(p)].palette, 36u);
  }
  EXPECT_EQ(static_cast<int32_t>(BattleMusicNumber), static_cast<int32_t>(BattleStageNumber));
}

TEST_F(VSScreenLoaderTest, AFinishedDemoLeavesForTheBattle) {
  Enter(kSceneDemoVSScreen);
  SceneDemoVSScreen.Process();
  loader_.done = true;
  // Starts at 1 for the entry frame above. The limit of 1000 ends the loop if the screen never
  // leaves.
  int frames = 1;
  while (SceneId == kSceneDemoVSScreen && frames < 1000) {
    SceneDemoVSScreen.Process();
    ++frames;
  }
  EXPECT_EQ(SceneId, kSceneBattle);
  EXPECT_EQ(frames, 564);
  EXPECT_EQ(loader_.finishes, 1);
  FrameCaptureRequest = 0;
}

// ---- network play: the ready messages on a loopback link ----

class VSScreenNetTest : public VSScreenLoaderTest {
 protected:
  void SetUp() override {
    VSScreenLoaderTest::SetUp();
    NetVSMode.linkUp = 1;
    SceneId = kSceneVSScreen;
    SceneInitRequest = 0;
    // The loader is already through, so the results below depend on the ready messages alone
    // unless a test sets `done` back.
    loader_.started = loader_.done = true;
  }
  void TearDown() override {
    VSDemoFinished = 0;
    VSScreenLoaderTest::TearDown();
  }
  // Puts a screen where SetupMatch would leave it, in state 2, with a transport of the test's
  // choice and no network flags from an earlier use.
  static void Ready(CSceneNormalVSScreen& screen, CWSServerClient* transport) {
    screen.transport = transport;
    screen.state = 2;
    screen.netFlags = 0;
  }
};

// Starting from 1000, the setup uses 13 seeds, 1000 to 1012, and leaves 1013 for the next use.
// Both machines must move the shared seed by the same amount or their later draws differ.
TEST_F(VSScreenNetTest, NetworkSeedingMovesTheSharedSeedBy13) {
  NetSharedSeed = 1000;
  int32_t hidden = 0;
  CSceneNormalVSScreen screen;
  ASSERT_EQ(screen.SetupMatch(&hidden), 1);
  EXPECT_EQ(NetSharedSeed, 1013u);
  EXPECT_EQ(g_RandomStreams.draw_count, 0u);
  EXPECT_EQ(screen.state, 2u);
  // The main stream ends on the seed's last value.
  const int32_t drawn = RandNext();
  // Seeding the main stream again with 1012 must repeat the number drawn above.
  RandSeedStream(10, 1012);
  EXPECT_EQ(drawn, RandNext());
}

// State 2 means no mark sent yet, 3 means sent and waiting for the peer's. The client's demo is
// never finished here, so its answer comes from the received mark alone.
TEST_F(VSScreenNetTest, APressOnOneSideEndsTheScreenOnBoth) {
  net_test::LinkedPair pair;
  ASSERT_TRUE(pair.Link());
  CSceneNormalVSScreen host, client;
  Ready(host, pair.host.t.get());
  Ready(client, pair.client.t.get());
  EXPECT_EQ(client.GetResult(), kVSResultWait);
  EXPECT_EQ(client.state, 2u) << "nothing to answer yet";
  // Both screens read this one global, so it is raised just around the host's call and cleared
  // before the client is asked.
  VSDemoFinished = 1;  // the host's side is done
  EXPECT_EQ(host.GetResult(), kVSResultWait);
  EXPECT_EQ(host.state, 3u);
  VSDemoFinished = 0;
  ASSERT_TRUE(pair.PumpUntil([&] { return pair.client.t->sync_marks_received == 1; }));
  EXPECT_EQ(client.GetResult(), kVSResultWait);
  EXPECT_EQ(client.state, 3u) << "the other side answers at once";
  ASSERT_TRUE(pair.PumpUntil([&] { return pair.host.t->sync_marks_received == 1; }));
  EXPECT_EQ(host.GetResult(), kVSResultBattle);
  EXPECT_EQ(client.GetResult(), kVSResultBattle);
  // Both counters are back at 0 after the exchange, so old marks cannot answer for a later screen.
  EXPECT_EQ(pair.host.t->sync_marks_sent + pair.host.t->sync_marks_received, 0u);
}

// The failing send is recorded in the first call, which still returns a wait; the next call turns
// the flag into the leave and the change of scene.
TEST_F(VSScreenNetTest, AFailedReadySendGoesToTheNetworkSelectWithItsCode) {
  CWSServerClient unlinked;
  CSceneNormalVSScreen screen;
  Ready(screen, &unlinked);
  VSDemoFinished = 1;
  EXPECT_EQ(screen.GetResult(), kVSResultWait);
  EXPECT_EQ(screen.netFlags, kVSNetSendFailed);
  EXPECT_EQ(screen.netErrorCode, kVSReadySendError);
  EXPECT_EQ(screen.GetResult(), kVSResultLeave);
  EXPECT_EQ(SceneId, kSceneNetVSSelect);
}

// A lost link counts as ready, so that the screen stops waiting for the peer, but leaving is held
// back until the loader is done.
TEST_F(VSScreenNetTest, ALinkLostDuringLoadingLeavesOnceTheLoaderHasEnded) {
  net_test::LinkedPair pair;
  ASSERT_TRUE(pair.Link());
  CSceneNormalVSScreen& screen = SceneNormalVSScreen;
  Ready(screen, pair.client.t.get());
  loader_.done = false;
  pair.host.t->CloseGameSockets();
  ASSERT_TRUE(pair.PumpUntil([&] { return pair.client.t->link_status == CWSServerClient::kLinkLost; }));
  EXPECT_EQ(screen.IsReady(), 1);
  EXPECT_EQ(screen.netFlags & kVSNetLinkClosed, kVSNetLinkClosed);
  EXPECT_EQ(screen.PollLoaderResult(), kVSResultWait);
  EXPECT_EQ(SceneId, kSceneVSScreen);
  loader_.done = true;
  EXPECT_EQ(screen.PollLoaderResult(), kVSResultLeave);
  EXPECT_EQ(SceneId, kSceneNetVSSelect);
  // This is the global screen, and `pair` dies with the test, so its transport has to point at the
  // lasting object again.
  screen.transport = &WSServerClient;
}

}  // namespace
