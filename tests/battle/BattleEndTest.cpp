// The end of a battle: the next round, a challenger, the network end agreement with a
// scripted transport, the after-battle decision table, the demo's end and leaving the scene.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Replay/ReplayRecorder.h"
#include "battle/BattleCamera.h"
#include "battle/BattleEnd.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleSetup.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "net/NetVSMode.h"
#include "net/NetVSSession.h"
#include "net/SceneNetVSSelect.h"
#include "net/WSServerClient.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "scenes/SceneWinnerDemo.h"
#include "scenes/SceneRanking.h"
#include "scenes/SceneTitle.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"

namespace {

// The transport of the end agreement as a script: each send answers from its queue (0 when
// the queue is empty), the agreed value and the idle answer are set by the test.
struct ScriptedTransport {
  // Used from the front, one answer for each send. A value other than 0 is a send that failed.
  std::deque<uint32_t> send_results;
  std::vector<std::string> calls;
  // -100 is neither of the values the two sides agree on, 4 and 1, so it stands for no agreement
  // yet.
  int32_t agreed = -100;
  int idle = 0;
};
// The lambdas of the transport capture nothing, so they reach the script of the running test
// through this pointer.
ScriptedTransport* Script = nullptr;

// The call is noted before the answer is chosen, so a failed send also appears in the list.
uint32_t NextSend(const std::string& call) {
  Script->calls.push_back(call);
  if (Script->send_results.empty()) return 0;
  const uint32_t r = Script->send_results.front();
  Script->send_results.pop_front();
  return r;
}

NetEndTransport ScriptedEndTransport() {
  return NetEndTransport{
      [] { return NextSend("end"); },
      [](int32_t value) { return NextSend("sync " + std::to_string(value)); },
      [] { return Script->agreed; },
      [] { return Script->idle; },
      [] { Script->calls.push_back("shift"); },
      [] { Script->calls.push_back("close"); },
      [] { Script->calls.push_back("clear queues"); },
  };
}

class BattleEnd : public fixture::BattleFixture {
 protected:
  // The base class sets up the battle first. Script must point to the test's own script before any
  // step uses the transport, since its functions read the pointer without a check.
  void SetUp() override {
    fixture::BattleFixture::SetUp();
    Script = &script_;
    BattleEndTransport = ScriptedEndTransport();
    saved_replay_mode_ = ReplayState.mode;
    ReplayState.mode = kReplayModeOff;
    ResetSceneDispatcher();
    SceneId = kSceneBattle;
    SceneBattle.end_sync = kEndSyncRunning;
  }
  void TearDown() override {
    // The program's transport goes back before Script is cleared, so no scripted function is left
    // in place with a null pointer behind it. The words below are globals that the tests of this
    // class change.
    BattleEndTransport = ProgramNetEndTransport();
    Script = nullptr;
    ReplayState.mode = saved_replay_mode_;
    ReplayState.replay.rounds.clear();
    ReplayState.replay.current_round = 0;
    NetVSMode = NetVSModeFlags{};
    NetSessionWords = NetSessionWordsRecord{};
    NetVSReturnCode = 0;
    WSServerClient.key_data_ended = WSServerClient.close_requested = 0;
    std::memset(WSServerClient.battle_settings, 0, sizeof WSServerClient.battle_settings);
    NetVSMatiukeManage.state = CNetVSMatiukeManage::kIdle;
    NetVSSelectStartMode = 0;
    TitleJumpRequest = RankingSourceFlag = RankingViewMode = RankingReturnScene = 0;
    FrameCaptureRequest = 0;
    NetEndRetry = 0;
    SceneBattle.end_sync = kEndSyncRunning;
    ResetSceneDispatcher();
    fixture::BattleFixture::TearDown();
  }
  // The end step as Update runs it after the drawing.
  void EndStep() {
    // A battle that is already leaving falls to the default and does nothing more, so further
    // calls do not decide a second time.
    switch (SceneBattle.end_sync) {
      case kEndSyncRunning: RunBattleEndStep(); break;
      case kEndSyncWaitEnd: WaitNetEndAgreement(); break;
      case kEndSyncWaitFinal: WaitNetEndAgreementFinal(); break;
      default: break;
    }
  }
  ScriptedTransport script_;
  uint32_t saved_replay_mode_ = 0;
};

TEST_F(BattleEnd, NothingHappensWhileTheBattleGoesOn) {
  RunBattleEndStep();
  EXPECT_EQ(SceneId, kSceneBattle);
  EXPECT_EQ(SceneInitRequest, 0);
  EXPECT_EQ(SceneBattle.end_sync, kEndSyncRunning);
}

TEST_F(BattleEnd, TheNextRoundRestartsTheSceneAndWrapsAfterNine) {
  // The index runs from 0 to 8, so the round after 8 is 0 again.
  for (const auto& [from, to] : {std::pair{0u, 1u}, std::pair{7u, 8u}, std::pair{8u, 0u}}) {
    RoundIndex = from;
    EndOfBattleCode = kEndNextRound;
    RunBattleEndStep();
    EXPECT_EQ(RoundIndex, to);
    // The code must be cleared, or the restarted scene would see the end of a battle in its first
    // frame. The scene id stays the same; the request alone restarts it.
    EXPECT_EQ(EndOfBattleCode, 0);
    EXPECT_EQ(SceneInitRequest, 1);
    EXPECT_EQ(SceneId, kSceneBattle);
    EXPECT_EQ(SceneBattle.end_sync, kEndSyncRunning);
  }
}

TEST_F(BattleEnd, APlayedBackReplayWithoutAnotherRoundGoesToTheTitle) {
  ReplayState.mode = kReplayModePlayback;
  ReplayState.replay.rounds.resize(2);
  // Two rounds are recorded and playback stands at the first, so one step forward works and the
  // second finds no round.
  ReplayState.replay.current_round = 0;
  EndOfBattleCode = kEndNextRound;
  RunBattleEndStep();
  EXPECT_EQ(SceneId, kSceneBattle);  // round 1 is there
  EndOfBattleCode = kEndNextRound;
  RunBattleEndStep();
  EXPECT_EQ(SceneId, kSceneTitle);
  EXPECT_EQ(TitleJumpRequest, 1u);
  EXPECT_EQ(SceneBattle.end_sync, kEndSyncLeaving);
}

TEST_F(BattleEnd, AChallengerTakesTheGameToCharacterSelect) {
  GameMode = kGameModeArcade;
  SideProgress[0].route_flag = kRouteFlagActive;
  EndOfBattleCode = kEndChallenger;
  RunBattleEndStep();
  // The running arcade game becomes a versus game, and the route of the player who was there is
  // closed with 255. The scene then changes at once, without the agreement a network battle needs.
  EXPECT_EQ(GameMode, kGameModeVersus);
  EXPECT_EQ(ChallengerState, 2);
  EXPECT_EQ(SideProgress[0].route_flag, 255);
  EXPECT_EQ(SceneId, kSceneCharaSelect);
  EXPECT_EQ(SceneInitRequest, 1);
  EXPECT_EQ(FrameCaptureRequest, 1u);
  EXPECT_EQ(SceneBattle.end_sync, kEndSyncLeaving);
}

TEST_F(BattleEnd, ANetworkChallengerWaitsForTheSessionToBeInBattle) {
  NetVSMode = NetVSModeFlags{1, 1, 0};
  NetVSMatiukeManage.state = CNetVSMatiukeManage::kStopping;
  EndOfBattleCode = kEndChallenger;
  RunBattleEndStep();
  // A session that is stopping cannot go on to character select, so the way leads to the network
  // select, which is told that a challenger started it.
  EXPECT_EQ(SceneId, kSceneNetVSSelect);
  EXPECT_EQ(NetVSSelectStartMode, kNetSelectChallengerStart);

  // The first half left the battle, so the scene and the end state are put back. EndOfBattleCode
  // still holds the challenger, as this way out does not clear it.
  SceneId = kSceneBattle;
  SceneBattle.end_sync = kEndSyncRunning;
  NetVSMatiukeManage.state = CNetVSMatiukeManage::kReady;
  RunBattleEndStep();
  EXPECT_EQ(SceneId, kSceneCharaSelect);
  EXPECT_EQ(NetVSMode.linkUp, 1u);  // the network battle settings were taken
}

TEST_F(BattleEnd, TheNetworkEndAgreesOnFourThenOne) {
  NetVSMode = NetVSModeFlags{1, 1, 1};
  GameMode = kGameModeVersus;
  EndOfBattleCode = 3;
  EndStep();
  EXPECT_EQ(SceneBattle.end_sync, kEndSyncWaitEnd);
  // The first step sends the end of the key data and then the value 4, and from there on it waits
  // without sending again.
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"end", "sync 4"}));
  // The peer has not agreed, then agrees while its key data still flows: the step waits.
  for (const auto& [agreed, idle] : {std::pair{-100, 1}, std::pair{4, 0}}) {
    script_.agreed = agreed;
    script_.idle = idle;
    EndStep();
    EXPECT_EQ(SceneBattle.end_sync, kEndSyncWaitEnd);
  }
  // Now both conditions hold, 4 agreed and the line idle. The step shifts, clears the queues,
  // sends 1 and goes on to wait for that value.
  script_.idle = 1;
  EndStep();
  EXPECT_EQ(SceneBattle.end_sync, kEndSyncWaitFinal);
  EndStep();
  EXPECT_EQ(SceneId, kSceneBattle);  // still 4 agreed, not 1
  script_.agreed = 1;
  EndStep();
  // The order matters: the queues are cleared after the first value was taken and before 1 is
  // sent, so no leftover of the first round can be mistaken for the second. The final agreement
  // shifts once more and clears nothing.
  EXPECT_EQ(script_.calls,
            (std::vector<std::string>{"end", "sync 4", "shift", "clear queues", "sync 1", "shift"}));
  EXPECT_EQ(NetEndRetry, 2u);
  EXPECT_EQ(SceneId, kSceneNextStage);  // code 3 gives result 5
  EXPECT_EQ(SceneBattle.end_sync, kEndSyncLeaving);
}

TEST_F(BattleEnd, AFailedEndSendLeavesForTheNetworkSelect) {
  // 77 stands for an error noted earlier. It has to survive, and the send error is written only
  // where no other code is present.
  for (const uint32_t first_error : {0u, 77u}) {
    // The first list fails at the end marker, the second at the value 4 behind it. Both have to
    // lead out the same way.
    for (const std::deque<uint32_t>& results : {std::deque<uint32_t>{5}, std::deque<uint32_t>{0, 5}}) {
      NetVSMode = NetVSModeFlags{1, 1, 1};
      NetVSReturnCode = first_error;
      // Both words are set beforehand to show that leaving clears them. Left behind, they would
      // act on the next session.
      WSServerClient.close_requested = 1;
      WSServerClient.key_data_ended = 1;
      SceneId = kSceneBattle;
      SceneBattle.end_sync = kEndSyncRunning;
      script_.send_results = results;
      script_.calls.clear();
      EndOfBattleCode = 3;
      RunBattleEndStep();
      EXPECT_EQ(SceneId, kSceneNetVSSelect);
      EXPECT_EQ(SceneInitRequest, 1);
      EXPECT_EQ(NetVSReturnCode, first_error == 0 ? kNetEndSendError : first_error);
      EXPECT_EQ(WSServerClient.close_requested, 0u);
      EXPECT_EQ(WSServerClient.key_data_ended, 0u);
      EXPECT_EQ(script_.calls.back(), "close");
    }
  }
}

TEST_F(BattleEnd, AFailedFinalSendAppliesTheDecisionAtOnce) {
  NetVSMode = NetVSModeFlags{1, 1, 1};
  GameMode = kGameModeVersus;
  EndOfBattleCode = 4;
  // The end marker and the value 4 go through, and the third send, the value 1, fails.
  script_.send_results = {0, 0, 9};
  script_.agreed = 4;
  script_.idle = 1;
  EndStep();
  EndStep();
  // 0 tells the final step not to wait. The agreed value is still 4, so the third step applies the
  // decision without the agreement on 1.
  EXPECT_EQ(NetEndRetry, 0u);
  EXPECT_EQ(SceneBattle.end_sync, kEndSyncWaitFinal);
  EndStep();
  EXPECT_EQ(SceneId, kSceneVSScreen);
}

struct DecisionCase {
  uint32_t game_mode;
  uint8_t code;
  uint32_t demo;
  // What DecideAfterBattle returns. One result can lead to different scenes, as the mode is looked
  // at again when it is applied.
  int32_t result;
  uint32_t scene;     // the next scene (the battle's id where a story script would switch)
  int32_t position;   // the player's route position afterwards, from 2 of 5
};

TEST_F(BattleEnd, TheAfterBattleDecisionPicksTheNextScene) {
  // From position 2 of 5, the results 0, 2 and 5 move one stage on to 3, and result 3 jumps to the
  // end, 5. Result 6 leads to character select in arcade but to the winner demo in versus. The
  // partner or tag bit alone is treated like versus, while the tag bit on top of the route mode
  // falls through to 12 and the title. In a demo the code 100 goes to the title and 1 to the
  // ranking.
  const DecisionCase cases[] = {
      {kGameModeRoute2, 1, 0, 0, kSceneVSScreen, 3},
      {kGameModeRoute2, 2, 0, 1, kSceneWinnerDemo, 2},
      {kGameModeArcade, 14, 0, 2, kSceneBattle, 3},
      {kGameModeArcade, 13, 0, 3, kSceneBattle, 5},
      {kGameModeArcade, 4, 0, 4, kSceneVSScreen, 2},
      {kGameModeArcade, 3, 0, 5, kSceneNextStage, 3},
      {kGameModeArcade, 2, 0, 6, kSceneCharaSelect, 2},
      {kGameModeVersus, 2, 0, 6, kSceneWinnerDemo, 2},
      {kGameModeCpuVersusCpu, 1, 0, 8, kSceneWinnerDemo, 2},
      {kGameModeVersusCpu, 9, 0, 8, kSceneWinnerDemo, 2},
      {kGameModeVersus | kGameModePartnerBit, 4, 0, 4, kSceneVSScreen, 2},
      {kGameModeTagBit, 3, 0, 5, kSceneNextStage, 3},
      {kGameModeArcade, 1, 1, 9, kSceneRanking, 2},
      {kGameModeCpuVersusCpu, 100, 1, 11, kSceneTitle, 2},
      {kGameModeTraining, 1, 0, 12, kSceneTitle, 2},
      {kGameModeRoute2 | kGameModeTagBit, 1, 0, 12, kSceneTitle, 2},
  };
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << std::hex << c.game_mode << " code " << std::dec << int(c.code)
                                      << " demo " << c.demo);
    GameMode = c.game_mode;
    EndOfBattleCode = c.code;
    DemoBattleFlag = c.demo;
    RoundWinner = 0;
    SideProgress[0].route_position = 2;
    SideProgress[0].stage_count = 5;
    // Put back in each turn, because applying a decision changes it. The rows that expect the
    // battle's own id check that it was left alone.
    SceneId = kSceneBattle;
    EXPECT_EQ(DecideAfterBattle(), c.result);
    ApplyAfterBattleDecision();
    EXPECT_EQ(SceneId, c.scene);
    EXPECT_EQ(SideProgress[0].route_position, c.position);
    EXPECT_EQ(SceneBattle.end_sync, kEndSyncLeaving);
    EXPECT_EQ(FrameCaptureRequest, 1u);
  }
}

TEST_F(BattleEnd, EdgesOfTheDecision) {
  // The route mode's last stage leads to the winner demo; a loss by the other side too.
  GameMode = kGameModeRoute2;
  EndOfBattleCode = 1;
  RoundWinner = 0;
  // A win moves the position from 4 to 5, which equals the stage count, so no stage is left. In
  // the table above the same result led to the VS screen.
  SideProgress[0].route_position = 4;
  SideProgress[0].stage_count = 5;
  ApplyAfterBattleDecision();
  EXPECT_EQ(SceneId, kSceneWinnerDemo);
  RoundWinner = 1;
  // The code is still 1, but the winner is now the other side, which turns result 0 into 1.
  EXPECT_EQ(DecideAfterBattle(), 1);
  // A recorder that runs, or a challenger, turns the arcade loss into the route's end.
  GameMode = kGameModeArcade;
  EndOfBattleCode = 2;
  ReplayState.mode = kReplayModeRecord;
  EXPECT_EQ(DecideAfterBattle(), 7);
  // Recording is switched off again so that the challenger alone gives the 7. With neither of them
  // the result would be 6.
  ReplayState.mode = kReplayModeOff;
  ChallengerState = 1;
  EXPECT_EQ(DecideAfterBattle(), 7);
  ApplyAfterBattleDecision();
  // Result 7 puts the position at the stage count, which ends the route.
  EXPECT_EQ(SideProgress[0].route_position, 5);
  EXPECT_EQ(SceneId, kSceneWinnerDemo);
  // The demo's ranking is told where it came from.
  DemoBattleFlag = 1;
  EndOfBattleCode = 1;
  ApplyAfterBattleDecision();
  EXPECT_EQ(SceneId, kSceneRanking);
  EXPECT_EQ(RankingSourceFlag, 1u);
  EXPECT_EQ(RankingReturnScene, kSceneBattle);
}

TEST_F(BattleEnd, TheDemoEndsAfterItsFightOrBattleFrames) {
  struct Case {
    uint32_t fight, battle;
    // 1800 fight frames and 4800 battle frames are the last that go on. One frame more on either
    // counter is enough to end the demo with code 1.
    uint8_t code;
  } cases[] = {{1800, 4800, 0}, {1801, 0, 1}, {0, 4801, 1}, {1801, 4801, 1}};
  for (const Case& c : cases) {
    EndOfBattleCode = 0;
    FightFrameCount = c.fight;
    BattleFrameCount = c.battle;
    DemoBattleFlag = 1;
    UpdateDemoBattle();
    EXPECT_EQ(EndOfBattleCode, c.code) << c.fight << " " << c.battle;
    // Without the demo flag the same counters end nothing. The code has to be cleared first, as
    // the first half may have set it.
    DemoBattleFlag = 0;
    EndOfBattleCode = 0;
    UpdateDemoBattle();
    EXPECT_EQ(EndOfBattleCode, 0);
  }
}

TEST_F(BattleEnd, NoChallengerWhileTheGameBarsOne) {
  // Each of these keeps the other side out before its start button is even asked.
  struct Case {
    const char* what;
    // The entries capture nothing and so convert to plain function pointers; they change the
    // global state directly.
    void (*set)();
  } cases[] = {
      {"a challenger already", [] { ChallengerState = 1; }},
      {"arcade block", [] { ArcadeBlockFlag = 1; }},
      {"paused", [] { BattlePaused = 1; }},
      {"route finished", [] {
         SideProgress[0].stage_count = 3;
         SideProgress[0].route_position = 3;
       }},
      {"replay playing", [] { ReplayState.mode = kReplayModePlayback; }},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(CheckChallengerEntry(), 0) << c.what;
    // The counter of the other side has to stay at 0, so a refused entry leaves no trace.
    EXPECT_EQ(BattleTeams[1].win_counter, 0u) << c.what;
    // The state is reset after each case, so a refusal comes from that case alone and not from an
    // earlier one.
    fixture::ResetBattleStateToStart();
    ArcadeBlockFlag = 0;
    ReplayState.mode = kReplayModeOff;
  }
}

TEST_F(BattleEnd, LeavingTheBattleKeepsTheStageOnlyForTheWinnerDemo) {
  for (const auto& [next, kept] : {std::pair{kSceneWinnerDemo, true}, std::pair{kSceneTitle, false}}) {
    CurrentStage.index = 1;
    CurrentStage.loaded = 1;
    // The scene id already names the next scene when the exit runs, and it alone decides here
    // whether the stage is kept. Otherwise the index becomes -1 and the loaded mark 0.
    SceneId = next;
    ExitBattleScene();
    EXPECT_EQ(CurrentStage.index, kept ? 1 : -1) << next;
    EXPECT_EQ(CurrentStage.loaded, kept ? 1 : 0) << next;
    ResetCurrentStage();
  }
}

TEST_F(BattleEnd, TheFirstFrameSeedsTheNetworkBattleAndSetsUpTheMatchOnce) {
  NetVSMode = NetVSModeFlags{1, 1, 1};
  WSServerClient.BuildBattleSettingsBlock(3, 2, 2);
  // The seed is a word inside the settings block, so it is set once the block has been built.
  NetSharedSeed = 100;
  WSServerClient.key_data_ended = 1;  // the end marker of the last game
  g_RandomStreams.draw_count = 55;
  RoundIndex = 0;
  SceneInitRequest = 1;
  SceneBattle.end_sync = kEndSyncLeaving;
  InitBattleScene();
  // Each round adds 12 to the seed: 100, 112, 124. Both sides take the same step, so their random
  // numbers agree without another exchange.
  EXPECT_EQ(NetSharedSeed, 112u);
  // The seed is the word of the host's block, not a copy of it.
  EXPECT_EQ(WSServerClient.battle_settings[net::kSettingsSeed], 112u);
  EXPECT_EQ(WSServerClient.key_data_ended, 0u);
  // The 55 draws of before are gone, so the streams were seeded anew. A count carried over would
  // belong to the previous battle.
  EXPECT_EQ(g_RandomStreams.draw_count, 0u);
  EXPECT_EQ(g_BattleRules.wins_needed, 3);
  EXPECT_EQ(SceneBattle.end_sync, kEndSyncRunning);
  EXPECT_EQ(SceneInitRequest, 0);
  EXPECT_EQ(BattleSimulating, 1);
  EXPECT_EQ(BattleClockHold, 2);

  // A later round neither sets the rules up again nor runs the scene's start.
  g_BattleRules.wins_needed = 9;
  RoundIndex = 1;
  // 1 would be cleared by the scene's start, so its survival shows that the start did not run. The
  // seed still moves on in this round.
  NetFrameHeld = 1;
  SceneInitRequest = kSceneRestartRequest;
  InitBattleScene();
  EXPECT_EQ(NetSharedSeed, 124u);
  EXPECT_EQ(g_BattleRules.wins_needed, 9);
  EXPECT_EQ(NetFrameHeld, 1u);
  EXPECT_EQ(Shatter.clock, 1.0f);
  // Put back by hand, since the value was set in this test and a held frame would carry over to
  // later ones.
  NetFrameHeld = 0;
}

}  // namespace
