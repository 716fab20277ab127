// The end of a battle and the after-battle decision.
#include "battle/BattleEnd.h"

#include <algorithm>
#include <cstddef>

#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "net/NetVSMode.h"
#include "net/NetVSSession.h"
#include "net/SceneNetVSSelect.h"
#include "net/WSServerClient.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/NameEntry.h"
#include "scenes/SceneWinnerDemo.h"
#include "scenes/SceneRanking.h"
#include "scenes/SceneTitle.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"

// Turns a nonzero EndOfBattleCode into the next round or the next scene. RunBattleEndStep handles
// the next-round and challenger codes itself. Other codes go straight to ApplyAfterBattleDecision,
// or, in a linked battle, first through StartNetBattleEnd, WaitNetEndAgreement and
// WaitNetEndAgreementFinal in that order. SceneBattle.end_sync holds the stage reached, and
// NetEndRetry tells a wait whether a sent value still has to be agreed. DecideAfterBattle only
// picks a result number; ApplyAfterBattleDecision turns it into route progress and a scene.
NetEndTransport ProgramNetEndTransport() {
  return NetEndTransport{SendKeyDataEnd,  SendSyncValue,    GetAgreedSyncValue, WaitKeyDataIdle,
                         ShiftSyncValues, CloseGameSockets, ClearKeyQueues};
}
NetEndTransport BattleEndTransport = ProgramNetEndTransport();
uint32_t NetEndRetry = 0;

namespace {

constexpr uint8_t kChallengerSelecting = 2;
constexpr int32_t kRouteInterrupted = 255;

// A LocalPlayerSide outside the sides falls back to record 0, so the index stays in range.
SideProgressRecord& PlayerProgress() { return SideProgress[LocalPlayerSide < kSideCount ? LocalPlayerSide : 0]; }

bool IsNetBattle() { return NetVSMode.linkUp == 1; }

void LeaveBattleTo(uint32_t scene) {
  SceneId = scene;
  SceneInitRequest = 1;
}

// A failed send of the end agreement: the link is dropped and the player goes back to the
// network select scene, which shows the first error of the session.
void AbandonNetBattle() {
  WSServerClient.key_data_ended = 0;
  WSServerClient.close_requested = 0;
  BattleEndTransport.close_game_sockets();
  if (NetVSReturnCode == 0) NetVSReturnCode = kNetEndSendError;
  SceneBattle.end_sync = kEndSyncLeaving;
  LeaveBattleTo(kSceneNetVSSelect);
}

// The demo flag is tested first, so a demo battle ends in result 11 or 9 whatever its other end
// codes mean. Code 2 gives 6 only with the replay mode off and no challenger; otherwise it gives
// 7, which also closes the route.
int32_t DecideVersusOrArcade() {
  if (DemoBattleFlag != 0) return EndOfBattleCode == 100 ? 11 : 9;
  switch (EndOfBattleCode) {
    case 2: return ReplayState.mode == kReplayModeOff && ChallengerState == 0 ? 6 : 7;
    case 3: return 5;
    case 4: return 4;
    case 13: return 3;
    case 14: return 2;
    default: return 8;
  }
}

}  // namespace

void RunBattleEndStep() {
  if (EndOfBattleCode == 0) return;
  if (EndOfBattleCode == kEndNextRound) {
    // The index wraps, so round index 8 is followed by 0.
    RoundIndex = (RoundIndex + 1) % kRoundIndexWrap;
    SceneInitRequest = 1;
    // Cleared so that the next call does not advance the round a second time.
    EndOfBattleCode = 0;
    // A result of 0 overrides the new round: the scene becomes the title, and the init request set
    // above then serves that scene.
    if (AdvanceReplayRound() == 0) {
      SceneBattle.end_sync = kEndSyncLeaving;
      TitleJumpRequest = 1;
      SceneId = kSceneTitle;
    }
    return;
  }
  if (EndOfBattleCode == kEndChallenger) {
    SceneBattle.end_sync = kEndSyncLeaving;
    SceneInitRequest = 1;
    if (IsNetVersus()) {
      // Character select is entered directly only in the ready state, after the net battle
      // settings are set; any other state goes through the network select scene with the
      // challenger start mode.
      if (NetVSMatiukeManage.state == CNetVSMatiukeManage::kReady) {
        SetNetBattleSettings();
        GoCharaSelectForChallenger();
      } else {
        NetVSSelectStartMode = kNetSelectChallengerStart;
        SceneId = kSceneNetVSSelect;
      }
    } else {
      GoCharaSelectForChallenger();
    }
    return;
  }
  // The end code stays set on both paths because DecideAfterBattle still reads it, on the network
  // path only after the agreement.
  if (IsNetBattle()) StartNetBattleEnd();
  else ApplyAfterBattleDecision();
}

void StartNetBattleEnd() {
  NetEndRetry = 0;
  // The sync value is not sent when the key data end fails, and either failure abandons the battle
  // with NetEndRetry still 0.
  if (BattleEndTransport.send_key_data_end() != 0 ||
      BattleEndTransport.send_sync_value(kNetEndSyncValue) != 0) {
    AbandonNetBattle();
    return;
  }
  NetEndRetry = 1;
  SceneBattle.end_sync = kEndSyncWaitEnd;
}

void WaitNetEndAgreement() {
  if (NetEndRetry == 1) {
    // Returns until the end marker is agreed and the key data is idle, so the key queues are not
    // cleared while key data is still busy.
    if (BattleEndTransport.agreed_sync_value() != kNetEndSyncValue || BattleEndTransport.key_data_idle() == 0) return;
    BattleEndTransport.shift_sync_values();
    BattleEndTransport.clear_key_queues();
  }
  NetEndRetry = 0;
  // A failed send leaves NetEndRetry at 0, and WaitNetEndAgreementFinal then applies the decision
  // without waiting.
  if (BattleEndTransport.send_sync_value(kNetFinalSyncValue) == 0) NetEndRetry = 1;
  SceneBattle.end_sync = kEndSyncWaitFinal;
}

void WaitNetEndAgreementFinal() {
  if (NetEndRetry == 1) {
    if (BattleEndTransport.agreed_sync_value() != kNetFinalSyncValue) return;
    BattleEndTransport.shift_sync_values();
    NetEndRetry = 2;
  }
  ApplyAfterBattleDecision();
}

int32_t DecideAfterBattle() {
  switch (GameMode) {
    // Result 0, the next stage of the route, needs both end code 1 and a round won by the local
    // side; everything else gives 1.
    case kGameModeRoute2: return EndOfBattleCode == 1 && RoundWinner == LocalPlayerSide ? 0 : 1;
    case kGameModeVersus:
    case kGameModeArcade:
    case kGameModeVersusCpu:
    case kGameModeCpuVersusCpu:
    case kGameModeVersus | kGameModePartnerBit:
    case kGameModeTagBit: return DecideVersusOrArcade();
    default: return 12;
  }
}

void ApplyAfterBattleDecision() {
  SceneBattle.end_sync = kEndSyncLeaving;
  SceneInitRequest = 1;
  StopBgm();
  FrameCaptureRequest = 1;
  SideProgressRecord& sp = PlayerProgress();
  switch (DecideAfterBattle()) {
    case 0:
      // The position is raised before the test: with 4 stages, 2 becomes 3 and leads to the VS
      // screen, while 3 becomes 4 and leads to the winner demo.
      ++sp.route_position;
      SceneId = sp.route_position < sp.stage_count ? kSceneVSScreen : kSceneWinnerDemo;
      break;
    case 2:
      ++sp.route_position;
      LoadStoryBattleScript();
      break;
    case 3:
      // Moving the position to the stage count marks the route finished, which
      // CheckChallengerEntry also tests.
      sp.route_position = sp.stage_count;
      LoadStoryEndingScript();
      break;
    case 4: SceneId = kSceneVSScreen; break;
    case 5:
      ++sp.route_position;
      SceneId = kSceneNextStage;
      break;
    case 6: SceneId = GameMode == kGameModeVersus ? kSceneWinnerDemo : kSceneCharaSelect; break;
    case 7:
      sp.route_position = sp.stage_count;
      SceneId = kSceneWinnerDemo;
      break;
    case 9:
      RankingSourceFlag = 1;
      RankingViewMode = 0;
      RankingReturnScene = kSceneBattle;
      SceneId = kSceneRanking;
      break;
    case 10: SceneId = kSceneOpening; break;
    case 11:
    case 12:
      TitleJumpRequest = 1;
      SceneId = kSceneTitle;
      break;
    default: SceneId = kSceneWinnerDemo; break;  // 1 and 8
  }
}

int CheckChallengerEntry() {
  const SideProgressRecord& sp = PlayerProgress();
  // A stage count of 0 means no route is set, so it does not count as finished.
  const bool route_finished = sp.stage_count != 0 && sp.route_position >= sp.stage_count;
  if (ChallengerState != 0 || ArcadeBlockFlag != 0 || BattlePaused != 0 || route_finished ||
      ReplayState.mode == kReplayModePlayback || CreditRecords[0].status != 0) {
    return 0;
  }
  const int other = LocalPlayerSide == 0 ? 1 : 0;
  if (!IsNameEntryDone(other) || !IsStartPressed(other)) return 0;
  const int joined = CanPlayerJoin(other);
  if (joined == 0) return 0;
  CreditRecord& credit = CreditRecords[static_cast<size_t>(other)];
  // A side still in its continue countdown gives it up by joining: its credit state is reset and
  // its win counter rises by one, capped at kWinCounterMax.
  if (credit.continue_active != 0 && credit.continue_countdown != 0) {
    SetPlayerCreditState(other, 0, 0);
    BattleTeam& team = BattleTeams[static_cast<size_t>(other)];
    team.win_counter = std::min(team.win_counter + 1, kWinCounterMax);
    credit.continue_countdown = 0;
    StopPlayTimers();
  }
  credit.join_blocked = 1;
  StartSidePlayTimer(other);
  return joined;
}

void GoCharaSelectForChallenger() {
  GameMode = kGameModeVersus;
  // A nonzero state makes CheckChallengerEntry refuse further entries.
  ChallengerState = kChallengerSelecting;
  SideProgressRecord& sp = PlayerProgress();
  if (sp.route_flag == kRouteFlagActive) sp.route_flag = kRouteInterrupted;
  // When character select is already the current scene, no new init or frame capture is requested
  // here.
  if (SceneId != kSceneCharaSelect) {
    SceneId = kSceneCharaSelect;
    SceneInitRequest = 1;
    FrameCaptureRequest = 1;
  }
}
