/*
 * Runs the screen after a battle: it shows the winner's quote, counts the result and moves through
 * the result menu, continue, game over, challenger and network closing until another scene is
 * requested. Process prepares the screen on its first frame, then lets Update poll the network
 * choices, draw, read input and hand it to StepWinnerDemo, where the step field selects the work.
 * Many paths fade out and reach ExitWinnerDemo, which picks the next scene from the game mode and
 * the choice made. Play counts gather in commit and are written once commit_requested is set.
 * LeaveWinnerDemoIfChanged runs last in Process and frees the screen's resources after a scene
 * change.
 */
#include "scenes/SceneWinnerDemo.h"

#include <algorithm>

#include "Quillkit/GrpManager.h"
#include "Quillkit/Vdx6Draw.h"
#include "Replay/ReplayRecorder.h"
#include "Replay/SceneReplayVSMenu.h"
#include "Sound/soundproc.h"
#include "battle/BattleEnd.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageData.h"
#include "battle/CharaLoader.h"
#include "battle/EffectObjects.h"
#include "battle/PlayerInput.h"
#include "battle/RoundFlow.h"
#include "net/NetVSMode.h"
#include "net/NetVSSession.h"
#include "net/NetVSWords.h"
#include "net/SceneNetVSSelect.h"
#include "net/WSServerClient.h"
#include "scenes/ChallengerScreen.h"
#include "scenes/ContinueScreen.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/NameEntry.h"
#include "scenes/SceneRanking.h"
#include "scenes/SceneStory.h"
#include "scenes/SceneTitle.h"
#include "scenes/SceneVSScreen.h"
#include "scenes/SideProgress.h"
#include "scenes/WinScreen.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"
#include "training/VSResultMenu.h"

CSceneWinnerDemo SceneWinnerDemo;

namespace {

constexpr int kSeCursor = 152;
constexpr float kChallengerSeconds = 5.0f;
constexpr float kGameOverSeconds = 5.0f;
constexpr int32_t kLoserCountdown = 599;
constexpr int32_t kContinueCountdownStart = 539;
constexpr int32_t kTeamContinueMax = 99;
constexpr uint32_t kCounterMax = 0xFFFFFFFFu;
constexpr int32_t kCharaCounterMax = 0x7FFFFFFF;
constexpr uint32_t kNoWinner = kNoRoundWinner;

size_t Local() { return LocalPlayerSide & 1u; }
SideProgressRecord& LocalProgress() { return SideProgress[Local()]; }
bool HasWinner() { return RoundWinner != kNoWinner; }
// Masks to a valid side index even when nobody won, so the result names a side only while
// HasWinner holds.
size_t Winner() { return RoundWinner & 1u; }

bool MatchingActive() { return NetVSMode.matching != 0 && NetVSMode.active != 0; }
bool MatchedNetVersus() { return MatchingActive() && NetVSMode.linkUp != 0; }
// With stage_count 7, position 6 still has a stage to play and position 7 does not; a count of 0
// means none remain.
bool StagesRemain() {
  const SideProgressRecord& p = LocalProgress();
  return p.route_position < p.stage_count;
}
bool IsVersusKind(uint32_t mode) {
  return mode == kGameModeVersus || mode == kGameModeVersusCpu || mode == kGameModeCpuVersusCpu ||
         mode == kGameModeTitleListExtra || mode == kGameModeTagBit;
}

void SetCreditStatuses(int32_t status) {
  for (CreditRecord& r : CreditRecords) r.status = status;
}

void SetJoinBlocks(int32_t blocked) {
  for (CreditRecord& r : CreditRecords) r.join_blocked = blocked;
}

void AdvanceRoute(SideProgressRecord& p) {
  if (p.route_position < INT32_MAX) ++p.route_position;
}

// Compares before adding, so the sum cannot wrap: 0xFFFFFFFE plus 3 is over the limit 0xFFFFFFFC
// and yields kCounterMax.
uint32_t AddCapped(uint32_t value, uint32_t add) { return value > kCounterMax - add ? kCounterMax : value + add; }

// Does nothing without play data or for a character that has no statistics slot, reported as a
// negative number.
void CountCharaMatch(int32_t character) {
  if (!g_PlayData) return;
  const int slot = CharaStatsSlot(character);
  if (slot < 0) return;
  int32_t& n = g_PlayData->CharaStats[static_cast<size_t>(slot)].MatchCount;
  if (n < kCharaCounterMax) ++n;
}

}  // namespace

// Gives 0 until both sides have chosen. Then the order of the list decides, whichever side made
// the choice: quit beats character select, which beats rematch. One rematch and one character
// select therefore give character select on both machines.
int32_t ChooseNextAction(const WinnerNetExchange& e) {
  if (e.choice[0] <= kNetChoiceNone || e.choice[1] <= kNetChoiceNone) return 0;
  for (int32_t c : {kNetChoiceQuit, kNetChoiceCharaSelect, kNetChoiceRematch}) {
    if (e.choice[0] == c || e.choice[1] == c) return c;
  }
  return -1;
}

CSceneWinnerDemo::CSceneWinnerDemo() {
  StopwatchInit(&stopwatch);
  CreateNetVSOverlay(&overlay);
}

// The object lives until exit, when the word table its overlay frees may already be gone:
// the shut-down path destroys the overlay instead.
CSceneWinnerDemo::~CSceneWinnerDemo() = default;

int CSceneWinnerDemo::Process() {
  if (SceneInitRequest) StartWinnerDemo();
  // Update waits for the session poll to return 1, but the check for a scene change below runs
  // regardless, so resources are freed even on a held frame.
  if (PollNetVSSession() == 1) {
    if (NetFrameHeld && !NetFrameHeldSeen) NetFrameHeldSeen = 1;
    Update();
  }
  LeaveWinnerDemoIfChanged();
  return 1;
}

void CSceneWinnerDemo::StartWinnerDemo() {
  if (NetVSMode.linkUp) {
    // Both machines reseed from the shared seed, so random draws on this screen can agree. The key
    // exchange is then restarted with empty input.
    RandSeedAllFromShared(&NetSharedSeed);
    transport->key_data_ended = 0;
    transport->QueueKeyDelayEntries(PadWireInput{}, PadWireInput{});
  }
  if (AppJoystick) AppJoystick->ResetAll();
  if (!(GameMode & (kGameModePartnerBit | kGameModeTagBit))) CountNetVSResult(RoundWinner);

  const bool matched = MatchedNetVersus();
  exchange.closed = matched ? 1 : 0;
  exchange.peer_left = 0;
  // In a matched network game both choices start as quit and the exchange starts closed. The first
  // CheckNetClose sees the quit while the closer is idle and begins closing the link, without any
  // player choosing.
  exchange.choice.fill(matched ? kNetChoiceQuit : kNetChoiceNone);
  ResetNetVSOverlay(&overlay);
  if (NetVSMode.active) NetVSKillInfoTextInfo.LoadTextInfoIndex();
  closer.transport = transport;
  closer.Reset();
  net_choice = -1;
  quit_requested = 0;

  route_active = LocalProgress().route_flag == kRouteFlagActive ? 1 : 0;
  // Cleared before ChooseWinnerDemoKind and CountWinnerDemoWin, because either may fill it and
  // request the commit.
  commit = PlayCountCommit{};
  commit_requested = 0;
  ApplyVolumeSettings();

  kind = kWinnerDemoQuote;
  frame_counter = 0;
  step = kWdStepWinner;
  quote_done = 0;
  quote_index = 0;
  since_quote = 0;
  match_over = 0;
  after_challenger = 0;
  commit_flag = 0;
  sync_marked = 0;
  voice_frames = 0;
  // The replay saved by the previous result menu belongs to the previous match.
  VSResultState.saved_name.clear();
  ChooseWinnerDemoKind();
  if (kind != kWinnerDemoNoScreen) {
    SetWinScreenInfo(quote_index);
    LoadWinGraphics(kind == kWinnerDemoDraw ? 1 : 0);
  }

  WinScreen.reveal = 0;
  WinScreen.voice_started = 0;
  ClearEffectPool();
  ClearParticlePool();
  quote_fixed = 0;
  fade_colour = 0;
  fade_alpha = 0;
  animate = 1;

  // Comes after the kind is chosen: counting may reset ChallengerState, change GameMode and move
  // LocalPlayerSide, which ChooseWinnerDemoKind has to see as the battle left them.
  if (HasWinner()) CountWinnerDemoWin();

  // The menu's match-over form (no ONCE AGAIN, no CHARACTER SELECT) belongs to a session
  // that is closing, not to the win count: after the deciding match of a set both players
  // may still choose a rematch or new characters.
  VSResultState.input_blocked = 0;
  CreateVSResultMenu(closer.step != CNetVSConntctionClose::kIdle ? 1 : 0);
  if (closer.step != CNetVSConntctionClose::kIdle) VSResultState.input_blocked = 1;
  SceneInitRequest = 0;
  Start();
}

// Route 2 shows no quote, and a versus draw without a challenger opens the result menu directly.
// Otherwise the quote is shown while stages remain, and a finished route ends the run without a
// win screen.
void CSceneWinnerDemo::ChooseWinnerDemoKind() {
  if (GameMode == kGameModeRoute2) {
    kind = kWinnerDemoNoQuote;
    return;
  }
  if (ChallengerState == kChallengerNone && GameMode == kGameModeVersus && !HasWinner()) {
    kind = kWinnerDemoDraw;
    step = kWdStepResultMenu;
    return;
  }
  if (StagesRemain()) {
    kind = kWinnerDemoQuote;
    quote_index = PrepareWinQuote();
  } else {
    EndArcadeRun();
  }
}

// A run finished alone counts one play for the local side. If a challenger was present, both sides
// and two plays are counted, and the challenger time is committed too. A later SetPlayCountFlags
// in the same start replaces these values.
void CSceneWinnerDemo::EndArcadeRun() {
  kind = kWinnerDemoNoScreen;
  step = kWdStepRunOver;
  InitContinueScreen(2);
  if (ChallengerState == kChallengerNone) {
    commit.side0 = Local() == 0 ? 1 : 0;
    commit.side1 = Local() == 1 ? 1 : 0;
    commit.menu_count = 1;
  } else {
    commit.menu_count = 2;
    commit.side0 = commit.side1 = 1;
  }
  const uint32_t challenger = ChallengerState != kChallengerNone ? 1 : 0;
  if (!MatchingActive()) StartContinueForBoth();
  commit.challenger_seconds = challenger;
  commit.challenger_count = challenger;
  commit_requested = 1;
}

void CSceneWinnerDemo::CountWinnerDemoWin() {
  switch (GameMode) {
    case kGameModeVersus:
    case kGameModeVersusCpu:
    case kGameModeCpuVersusCpu: {
      // Results 1 and 2 both end the match but count different sides and numbers of plays.
      // match_over must be known before EndChallengerMatch, which does not settle the loser's
      // continue when the match is over.
      const int result = AddWinCount(RoundWinner);
      if (result == 1) {
        match_over = 1;
        SetPlayCountFlags(0);
      } else if (result == 2) {
        match_over = 1;
        SetPlayCountFlags(1);
      }
      if (ChallengerState != kChallengerNone) EndChallengerMatch();
      break;
    }
    case kGameModeArcade: CountArcadeWin(); break;
    default: break;
  }
  // Runs after EndChallengerMatch has set the credits to normal, so the waiting status stands when
  // the match is over.
  if (match_over && DemoBattleFlag == 0) SetCreditStatuses(kCreditStatusWaiting);
}

void CSceneWinnerDemo::EndChallengerMatch() {
  CountCharaMatch(g_PlayerSetup[0].character);
  CountCharaMatch(g_PlayerSetup[1].character);
  CountCharaPlay(static_cast<int>(Winner()));
  if (!match_over) SettleChallenger();
  after_challenger = 1;
  SetCreditStatuses(kCreditStatusNormal);
  // The game returns to arcade mode and ChallengerState is cleared, so later steps recognise this
  // case by after_challenger.
  GameMode = kGameModeArcade;
  ChallengerState = kChallengerNone;
  MatchLoserFlag = 0;
  SideProgress[Winner() ^ 1u].progress[kProgressWinCounter] = 0;
}

void CSceneWinnerDemo::SettleChallenger() {
  const size_t winner = Winner();
  if (MatchingActive()) {
    // In a matching session the route advances only if this machine's player won and was on an
    // active route. The continue prompt and the change of side below do not apply there.
    if (static_cast<int32_t>(winner) == transport->role && SideProgress[winner].route_flag == kRouteFlagActive)
      AdvanceRoute(SideProgress[winner]);
    return;
  }
  CreditRecord& loser = CreditRecords[winner ^ 1u];
  loser.join_blocked = 0;
  // The loser is offered a continue while the winner goes on. If the local side won, its route
  // advances here, which is why AfterArcadeWin does not advance it again.
  loser.continue_active = kContinuePrompt;
  loser.after_game = 1;
  loser.continue_countdown = kLoserCountdown;
  if (winner == Local()) {
    AdvanceRoute(SideProgress[winner]);
  } else {
    LocalPlayerSide = static_cast<uint8_t>(winner);  // the challenger takes over the route
  }
}

void CSceneWinnerDemo::CountArcadeWin() {
  SideProgressRecord& p = LocalProgress();
  if (Winner() != Local() && p.route_flag != kRouteFlagActive) {
    SetCreditStatuses(kCreditStatusNameEntry);
    return;
  }
  // The battle counts the fight frames into the side's play time as they pass.
  const bool more_left = p.stage_count == 0 || p.stage_count - p.route_position > 1;
  SetCreditStatuses(more_left ? kCreditStatusNormal : kCreditStatusWaiting);
  // From route position 4 on, a non-zero setting ends the run here: AfterArcadeWin then goes to
  // game over instead of the next stage.
  if (g_GameData && g_GameData->Reserved92 != 0 && p.route_position > 3) match_over = 1;
}

bool CSceneWinnerDemo::VoiceSilent() const {
  // Counted in frames from the voice's length, not read from the device's play position.
  if (!SoundSlot[kVoiceSlot]) return true;
  return voice_frames >= GetSeSlotLengthFrames(kVoiceSlot);
}

// Turns the result words received with the key data into choices. A handled word is set to 0, so
// it acts once. Returns 0 when a bad word has sent the game to the network select scene, and
// Update then ends the frame.
int CSceneWinnerDemo::PollNetExchange() {
  if (exchange.closed || !AppJoystick) return 1;
  for (size_t side = 0; side < 2; ++side) {
    uint32_t& word = AppJoystick->NetExtraBitsIn[side];
    if (word == 0) continue;
    switch (word) {
      case kNetResultRematch: exchange.choice[side] = kNetChoiceRematch; break;
      case kNetResultCharaSelect: exchange.choice[side] = kNetChoiceCharaSelect; break;
      case kNetResultQuit: exchange.choice[side] = kNetChoiceQuit; break;
      case kNetResultLeaving:
        // Withdraws an earlier choice. If it came from the other machine, peer_left makes Update
        // reopen the menu here.
        exchange.choice[side] = kNetChoiceNone;
        if (static_cast<int32_t>(side) != transport->role) exchange.peer_left = 1;
        break;
      default:
        if ((word & kNetResultBits) == kNetResultBits) {
          word = 0;
          GoNetVSSelect(kWdCodeBadResultWord);
          return 0;
        }
        continue;  // not a result word: left for whoever reads it
    }
    word = 0;
  }
  return 1;
}

void CSceneWinnerDemo::Update() {
  if (SceneInputStep() == 0) return;
  if (PollNetExchange() == 0) return;
  // Overrides whatever step is running. kWdStepRemakeMenu clears the flag, so the menu is rebuilt
  // once.
  if (exchange.peer_left) step = kWdStepRemakeMenu;
  if (CheckNetClose() == 0) return;
  if (NetVSMode.linkUp && AppJoystick) {
    // Keeps the pad that belongs to this machine: role 1 clears pad 0 and keeps pad 1, other roles
    // the reverse. Once closing has begun, the kept pad's system input replaces the local side's
    // battle input.
    const int cleared = transport->role == 1 ? 0 : 1;
    AppJoystick->ClearPad(cleared);
    if (closer.step != CNetVSConntctionClose::kIdle) {
      AppJoystick->battle[Local()] = AppJoystick->system[cleared ^ 1];
    }
  }
  ++frame_counter;
  bool input_ready = kind == kWinnerDemoNoScreen || kind == kWinnerDemoDraw || animate == 1;
  const int shown = DrawWinnerDemo(kind, quote_index, animate == 1);
  if (WinScreen.voice_started && voice_frames < kCounterMax) ++voice_frames;
  quote_done = WinScreen.voice_started;
  // After a challenger match or a loss, buttons are ignored until the screen reports itself shown,
  // so the result cannot be skipped too early. Playback is exempt.
  if (shown == 0 && ReplayState.mode != kReplayModePlayback && (after_challenger == 1 || MatchLoserFlag != 0))
    input_ready = false;
  // Starts counting once the screen is shown and the voice has ended; the winner step leaves by
  // itself when this passes kWdLeaveAfterQuote.
  if (VoiceSilent() && shown == 1) ++since_quote;

  uint8_t direction = 0;
  uint32_t pressed = 0, held = 0;
  if (input_ready) {
    if (ReplayState.mode == kReplayModePlayback || IsModeSettingOne())
      ReadMenuInput(&direction, &pressed, &held, false);
    else
      ReadAnyPlayerButton(&direction, &pressed, &held);
  }
  StepWinnerDemo(direction, pressed, input_ready);
  // What the start counted is committed on the first frame, the rest when a step sets it.
  if (commit_requested) {
    commit_requested = 0;
    CommitPlayStatistics();
  }

  DrawNetVSOverlay(&overlay, kWdOverlayLayer);
  if (fade_alpha != 0) {
    // Alpha goes in the top byte: 128 over white gives 0x80FFFFFF. Drawing follows the step, so a
    // fade shows the value computed in this frame.
    const uint32_t c = (fade_alpha << 24) | fade_colour;
    GrpDrawColorRect(&g_GrpQueue, 0, 0, 640, 480, c, c, c, c, kWdFadeBucket);
  }
}

// Alpha rises with frame_counter, so whoever selects a fade step must set the counter to 0 first;
// an old count would finish the fade at once. The last frame is fully covered, and the exit step
// runs on the next one.
void CSceneWinnerDemo::StepFade(uint32_t colour) {
  fade_colour = colour;
  fade_alpha = static_cast<uint32_t>(std::clamp(frame_counter * 255 / kWdFadeFrames, 0, 255));
  if (frame_counter >= kWdFadeFrames) {
    fade_alpha = 255;
    step = kWdStepExit;
  }
}

bool CSceneWinnerDemo::WaitForNetPeer() {
  // The overlay is updated on the left of the test, so its message keeps running while the peer is
  // not ready. Both the long wait and a ready peer are needed to go on.
  if (UpdateNetVSOverlay(&overlay) != kOverlayWaitingLong || !IsNetPeerReady()) return false;
  overlay.waitBox.Close();
  OpenNetVSPanelMessage(&overlay);
  return true;
}

// Runs one step per frame; a step chosen here first acts on the next frame. input_ready is used by
// the winner step alone, while the other steps take the buttons as given.
void CSceneWinnerDemo::StepWinnerDemo(uint8_t direction, uint32_t buttons, bool input_ready) {
  switch (step) {
    case kWdStepWinner: {
      if (frame_counter < kWdFirstInputFrame) break;
      const bool leave =
          since_quote > kWdLeaveAfterQuote || (input_ready && (buttons != 0 || CpuVsCpuAutoFlag != 0));
      if (leave) {
        LeaveWinScreen();
      } else if (CheckWinnerDemoInterrupt() == 1) {
        StopVoice();
        step = kWdStepChallenger;
        InitChallengerScreen();
        ChallengerState = kChallengerScreen;
        animate = 0;
      }
      break;
    }
    case kWdStepNetWait:
      if (WaitForNetPeer()) step = kWdStepNetResultWait;
      break;
    case kWdStepNetResultWait:
      // Step 1 turned the overlay to its closing message, which never reports the long
      // wait again: the demo goes on when that message has ended.
      if (UpdateNetVSOverlay(&overlay) == kOverlayMessageDone) AfterWinScreen();
      break;
    case kWdStepResultMenu: StepResultMenu(direction, buttons); break;
    case kWdStepRemakeMenu:
      // Once the link is closing the menu comes back in its match-over form (no rematch,
      // no character select) and takes input: the player still has to leave it.
      exchange.peer_left = 0;
      CreateVSResultMenu(closer.step != CNetVSConntctionClose::kIdle ? 1 : 0);
      step = kWdStepResultMenu;
      break;
    case kWdStepNetClosed:
      // The menu still gets its update, with no input, so it can finish closing; the message below
      // waits for that as well as for the peer.
      RouteVSResultInput(0, 0);
      if (VSResultState.menu) VSResultState.menu->Draw();
      if (UpdateNetVSOverlay(&overlay) == kOverlayWaitingLong && IsNetPeerReady() && IsVSResultClosed()) {
        overlay.playSeconds = transport->GetNetSessionSeconds();
        OpenNetVSMessage(&overlay, quit_requested ? 0 : 1, 0, 1);
        step = kWdStepNetClosedMessage;
      }
      break;
    case kWdStepNetClosedMessage:
      if (UpdateNetVSOverlay(&overlay) == kOverlayMessageDone) {
        // Without a request to quit from this player the menu returns, so the choice of the next
        // scene is still theirs; otherwise the screen fades out.
        if (quit_requested == 0) {
          step = kWdStepRemakeMenu;
        } else {
          step = kWdStepBlackFade;
          frame_counter = 0;
        }
      }
      break;
    case kWdStepContinue: StepContinue(); break;
    case kWdStepGameOver: StepGameOver(); break;
    case kWdStepRunOver:
      if (MatchingActive()) {
        RecordArcadeScore(static_cast<int>(Local()));
      } else {
        for (CreditRecord& r : CreditRecords) {
          r.continue_active = kContinuePrompt;
          r.continue_countdown = 1;
          r.join_blocked = 0;
          r.after_game = 0;
          r.status = kCreditStatusNameEntry;
        }
      }
      step = kWdStepGameOver;
      break;
    case kWdStepNetArcadeWait:
      if (WaitForNetPeer()) step = kWdStepNetArcadeResult;
      break;
    case kWdStepNetArcadeResult:
      UpdateContinueScreen();
      DrawContinueScreen();
      if (UpdateNetVSOverlay(&overlay) == kOverlayMessageDone) GoNetSelectAfterArcade();
      break;
    case kWdStepExit: ExitWinnerDemo(); break;
    case kWdStepWhiteFade: StepFade(0xFFFFFF); break;
    case kWdStepBlackFade: StepFade(0); break;
    case kWdStepChallenger:
    case kWdStepChallengerFade:
      UpdateChallengerScreen();
      DrawChallenger();
      if (ChallengerScreen.clock > kChallengerSeconds) {
        // Both steps show the challenger for the same time. The first goes straight to character
        // select, the second covers the screen and leaves through the exit step.
        if (step == kWdStepChallenger) {
          GoCharaSelectForChallenger();
        } else {
          fade_alpha = 255;
          step = kWdStepExit;
        }
      }
      break;
    case kWdStepNetChoice: StepNetChoice(buttons); break;
    case kWdStepNetEnd:
      if (sync_marked) {
        // Holds until both machines agree on the end value and the key data is idle. Clearing the
        // queues earlier could drop input still under way.
        if (transport->GetAgreedSyncValue() != kNetEndSyncValue || !transport->WaitKeyDataIdle()) break;
        transport->ShiftSyncValues();
        transport->ClearKeyQueues();
      }
      // A failed send leaves sync_marked at 0, so the next step fades out without waiting for an
      // agreement that cannot come.
      sync_marked = transport->SendSyncValue(kNetFinalSyncValue) == 0 ? 1 : 0;
      step = kWdStepNetEndFinal;
      break;
    case kWdStepNetEndFinal:
      if (sync_marked) {
        if (transport->GetAgreedSyncValue() != kNetFinalSyncValue) break;
        transport->ShiftSyncValues();
        sync_marked = 2;
      }
      step = kWdStepBlackFade;
      frame_counter = 0;
      break;
    default: break;  // 30000 and 40001 hold
  }
}

void CSceneWinnerDemo::LeaveWinScreen() {
  ReleaseBgm();
  quote_done = 1;
  StopVoice();
  // Checks the peer before moving on, because a matching session may still be stopping or its link
  // still closing.
  if (MatchingActive() && IsNetPeerReady() == 0) {
    step = kWdStepNetWait;
    OpenNetVSWaitMessage(&overlay);
    return;
  }
  AfterWinScreen();
}

void CSceneWinnerDemo::AfterWinScreen() {
  if (GameMode == kGameModeArcade) {
    AfterArcadeWin();
  } else if (GameMode == kGameModeRoute2) {
    step = kWdStepGameOver;
    InitContinueScreen(2);
  } else {
    step = kWdStepResultMenu;
  }
}

void CSceneWinnerDemo::ResetContinueForGameOver() {
  InitContinueScreen(2);
  // Passes through the run-over step first, which records the score or prepares the credits for
  // name entry before the game over screen.
  step = kWdStepRunOver;
}

void CSceneWinnerDemo::AfterArcadeWin() {
  SideProgressRecord& p = LocalProgress();
  if (match_over) {
    ResetContinueForGameOver();
  } else {
    // A matched network game compares the winner with this machine's role. Elsewhere it is a loss
    // only if the loser flag is set and the route is not active.
    const bool won = MatchedNetVersus() ? static_cast<int32_t>(Winner()) == transport->role
                                        : !(MatchLoserFlag != 0 && p.route_flag != kRouteFlagActive);
    if (won) {
      // After a challenger match SettleChallenger has already dealt with the route; advancing here
      // too would skip a stage.
      if (!after_challenger) AdvanceRoute(p);
      // Reached from the win screen itself or after the network wait of steps 1 and 2.
      if (step == kWdStepWinner || step == kWdStepNetResultWait)
        step = StagesRemain() ? kWdStepBlackFade : kWdStepWhiteFade;
      frame_counter = 0;
    } else {
      step = kWdStepContinue;
      InitContinueScreen();
      CreditRecord& r = CreditRecords[Local()];
      r.continue_countdown = 0;
      r.after_game = 0;
      r.continue_active = kContinueWinnerDemo;
      r.continue_countdown = kContinueCountdownStart;
    }
  }
  // Must stay after the win test above, which still reads the active flag.
  if (p.route_flag == kRouteFlagActive) p.route_flag = kRouteFlagInterrupted;
}

void CSceneWinnerDemo::StepResultMenu(uint8_t direction, uint32_t buttons) {
  if (RouteVSResultInput(direction, buttons)) SeRequests[kSeCursor] = 1;
  if (VSResultState.menu) {
    // The filter mode is changed for the menu's drawing alone and set back to 1 straight after, so
    // later drawing is unaffected.
    FilterMode = 2;
    VSResultState.menu->Draw();
    FilterMode = 1;
  }
  if (!IsVSResultClosed()) return;
  const uint32_t code = GetVSResultNextScene();
  // While the link is still open the choice must be agreed with the other machine. Without a link,
  // or after it has closed, the local choice is final and ExitWinnerDemo reads it after the fade.
  if (NetVSMode.linkUp && closer.step != CNetVSConntctionClose::kClosed) {
    SendNetResultChoice(code);
  } else {
    frame_counter = 0;
    step = kWdStepBlackFade;
  }
}

void CSceneWinnerDemo::SendNetResultChoice(uint32_t code) {
  // Quit is the default, so every code other than once again and character select reaches the peer
  // as a quit. Only leaving the versus game also sets quit_requested.
  uint32_t word = kNetResultQuit;
  if (code == kVSResultOnceAgain) word = kNetResultRematch;
  if (code == kVSResultCharaSelect) word = kNetResultCharaSelect;
  if (code == kVSResultExitVSGame) quit_requested = 1;
  if (AppJoystick) AppJoystick->NetExtraBitsOut = word;
  step = kWdStepNetChoice;
}

void CSceneWinnerDemo::StepNetChoice(uint32_t buttons) {
  if (buttons & (1u << kButtonCancel)) {
    if (AppJoystick) AppJoystick->NetExtraBitsOut = kNetResultLeaving;
    step = kWdStepNetQuitHold;
    return;
  }
  // Waits here until both have chosen. A quit is not handled in this step either: CheckNetClose
  // reacts to it before the steps run.
  const int32_t next = ChooseNextAction(exchange);
  if (next == kNetChoiceRematch) {
    // ExitWinnerDemo prefers net_choice to the local menu code, so both machines leave for the
    // agreed scene even if the players chose differently.
    net_choice = 0;
  } else if (next == kNetChoiceCharaSelect) {
    net_choice = 1;
  } else {
    return;
  }
  if (transport->SendKeyDataEnd() == 0 && transport->SendSyncValue(kNetEndSyncValue) == 0) {
    sync_marked = 1;
    step = kWdStepNetEnd;
    return;
  }
  // Reached when either message could not be sent. An earlier return code is kept, since it names
  // the first failure.
  transport->CloseGameSockets();
  if (NetVSReturnCode == 0) NetVSReturnCode = kWdCodeSyncFailed;
  RequestScene(kSceneNetVSSelect);
}

int CSceneWinnerDemo::CheckNetClose() {
  // A quit from either side starts the closing; the idle test keeps it from starting twice. The
  // choices are then cleared so the old quit is not read again.
  if (closer.step == CNetVSConntctionClose::kIdle &&
      (exchange.choice[0] == kNetChoiceQuit || exchange.choice[1] == kNetChoiceQuit)) {
    if (MatchingActive() && NetVSMode.linkUp && NetVSMatiukeManage.state != CNetVSMatiukeManage::kEnded) {
      NetVSMatiukeManage.state = CNetVSMatiukeManage::kStopping;
      StopMatching();
    }
    if (closer.Begin()) {
      exchange.closed = 1;
      exchange.peer_left = 0;
      exchange.choice.fill(kNetChoiceNone);
      // A matched game closes its link in the background while the win screen goes on. In other
      // network games the menu is forced shut and the closing messages take over.
      if (!MatchedNetVersus()) {
        step = kWdStepNetClosed;
        ForceCloseVSResultMenu();
        VSResultState.input_blocked = 1;
        OpenNetVSWaitMessage(&overlay);
      }
    } else {
      GoNetVSSelect(kWdCodeCloseFailed);
      return 0;
    }
  }
  if (closer.step == CNetVSConntctionClose::kClosing) StepNetVSConnectionClose(closer);
  return 1;
}

void CSceneWinnerDemo::StepContinue() {
  const bool net = NetVSMode.linkUp != 0;
  uint32_t word = 0;
  if (IsStartPressedByActive(net)) word |= kContinueInputStart;
  if (IsDecidePressedByActive(net)) word |= kContinueInputDecide;
  ContinueScreen.input_word = word;
  CreditRecord& local = CreditRecords[Local()];
  local.join_blocked = 0;
  // A coin (or a credit change) this frame decides the continue: the count starts again.
  if (CreditCoinFlags[Local()]) ContinueScreen.continue_decided = 1;
  UpdateContinueScreen();
  DrawContinueScreen();
  // Scales the screen's count by 60/100 and keeps at least 2: a count of 100 gives 60, while 1
  // gives 0 and becomes 2. The value 1 is left to the game over branch.
  local.continue_countdown = std::clamp(ContinueScreen.count * 60 / 100, 2, kContinueFrames);
  if (ContinueScreen.joined) {
    SavePlayData();
    ReleaseBgm();
    commit_requested = 1;
    step = kWdStepBlackFade;
    frame_counter = 0;
    local.join_blocked = 1;
    SetCreditStatuses(kCreditStatusNormal);
    local.continue_active = kContinueNone;
    local.continue_countdown = 0;
    local.after_game = 0;
    SetPlayCountFlags(3);
    BattleTeam& team = BattleTeams[Local()];
    // The counter stops at 99 however often the player continues.
    team.win_counter = std::min<uint32_t>(team.win_counter + 1, kTeamContinueMax);
    VSResultState.chosen_code = kVSResultCharaSelect;  // the exit goes to character select
    // Set before Update commits the statistics later in this frame, so CommitPlayStatistics
    // restarts the mode timers for the continued game.
    commit_flag = 1;
  } else if (ContinueScreen.state == kContinueStateGameOver || ContinueScreen.state == kContinueStateEnterGameOver) {
    step = kWdStepGameOver;
    SetCreditStatuses(kCreditStatusNameEntry);
    for (CreditRecord& r : CreditRecords) r.continue_countdown = 1;
    SetPlayCountFlags(3);
  }
}

void CSceneWinnerDemo::StepGameOver() {
  UpdateContinueScreen();
  DrawContinueScreen();
  // Leaving needs the game over state, more than five seconds in it, and finished name entry for
  // every player.
  if (ContinueScreen.state != kContinueStateGameOver || ContinueScreen.gameover <= kGameOverSeconds) return;
  for (int player = 0; player < kNameEntryPlayers; ++player)
    if (!IsNameEntryDone(player)) return;
  if (MatchingActive()) {
    SetJoinBlocks(1);
    if (IsNetPeerReady() == 0) {
      step = kWdStepNetArcadeWait;
      OpenNetVSWaitMessage(&overlay);
    } else {
      GoNetSelectAfterArcade();
    }
    return;
  }
  GoRanking();
}

void CSceneWinnerDemo::GoRanking() {
  SavePlayData();
  RankingReturnScene = kSceneWinnerDemo;
  if (!MatchingActive()) SetJoinBlocks(0);
  AttractMode = 1;
  TitleJumpRequest = 1;
  ChallengerState = kChallengerNone;
  RequestScene(kSceneRanking);
  RankingViewMode = 0;
}

void CSceneWinnerDemo::GoNetSelectAfterArcade() {
  EndNetVSSessionOnExit(0);
  SavePlayData();
  if (!MatchingActive()) SetJoinBlocks(0);
  AttractMode = 1;
  ChallengerState = kChallengerNone;
  NetVSSelectStartMode = 3;
  RequestScene(kSceneNetVSSelect);
}

void CSceneWinnerDemo::ExitWinnerDemo() {
  ReleaseBgm();
  if (IsVersusKind(GameMode)) {
    if (ChallengerState != kChallengerNone) return;
    // A value of net_choice below 0 means no network agreement was reached, and the menu's own
    // choice counts.
    const uint32_t choice = net_choice >= 0 ? static_cast<uint32_t>(net_choice) : VSResultState.chosen_code;
    switch (choice) {
      case kVSResultOnceAgain:
        if (ReplayState.mode == kReplayModePlayback) StartReplayPlayback();
        RequestScene(kSceneVSScreen);
        break;
      case kVSResultReturnTitle: RequestScene(kSceneMainMenu); break;
      case kVSResultExitVSGame:
        if (NetVSMode.linkUp) transport->CloseGameSocketsAndReset();
        RequestScene(kSceneNetVSSelect);
        break;
      case kVSResultReplayFileSelect:
        RequestScene(kSceneReplayVSMenu);
        SceneReplayVSMenu.init_flag = 1;
        ReplayState.mode = kReplayModePlayback;
        RestartVersusMode(LocalPlayerSide);
        break;
      default:
        RequestScene(kSceneCharaSelect);
        if (CpuVsCpuAutoFlag == kCpuVsCpuAutoMatch) {
          ReplayState.mode = kReplayModeRecord;
          RestartCpuVsCpuMode(LocalPlayerSide, 1);
        }
        break;
    }
    return;
  }
  if (GameMode != kGameModeArcade) return;
  if (StagesRemain()) {
    // StepContinue sets this code when a player continues, so a continue leads to character select
    // and a win to the next stage.
    if (VSResultState.chosen_code == kVSResultCharaSelect) {
      EndNetVSSessionOnExit(0);
      RequestScene(kSceneCharaSelect);
    } else {
      EndNetVSSessionOnExit(1);
      GoNextArcadeStage();
    }
  } else {
    WinScreen.reveal = 0;
    // Without an ending the road would stop here: the demo starts again and finds the
    // route complete, as it does after an ending.
    if (!LoadStoryEndingScript()) RequestScene(kSceneWinnerDemo);
  }
  if (after_challenger == 1) {
    // SetPlayCountFlags raises the request again, and Update tests it after the step, so the
    // challenger match is committed in this same frame.
    commit_requested = 0;
    SetPlayCountFlags(0);
  }
}

// Does nothing outside a matching session. With again set, a closed link is followed by a new
// session; without a link, a session is restarted if the route was active when this screen began.
void CSceneWinnerDemo::EndNetVSSessionOnExit(int again) {
  if (!MatchingActive()) return;
  if (NetVSMode.linkUp) {
    transport->CloseListenSocket();
    transport->CloseGameSocketsAndReset();
    NetVSMode.linkUp = 0;
    // The own record holds this player's choice: restored from it before the reset, and
    // offered again to the next opponent.
    RestoreNetBattleSettings();
    // Taken as a copy, because ResetNetVSRecords clears the records before the selection is put
    // back.
    const NetSelectionBlock own = NetSelection(0);
    ResetNetVSRecords(*transport);
    if (again) {
      SetNetSelection(0, own);
      StartNetVSSession();
    }
  } else if (route_active == 1) {
    StartNetVSSession();
  }
}

// In a matching session an opponent found online is the only interruption. Otherwise versus mode
// and an open arcade game accept a challenger, except on the final route stage, unless a
// challenger match has just ended.
int CSceneWinnerDemo::CheckWinnerDemoInterrupt() {
  if (MatchingActive()) {
    if (NetVSMatiukeManage.state != CNetVSMatiukeManage::kFound) return 0;
    BeginNetVSGameLink();
    return 1;
  }
  const bool arcade_open = GameMode == kGameModeArcade &&
                           (MatchLoserFlag == 0 || LocalProgress().route_flag == kRouteFlagActive);
  if (GameMode != kGameModeVersus && !arcade_open) return 0;
  if (after_challenger == 0 && IsFinalRouteStage()) return 0;
  return CheckChallengerEntry() != 0 ? 1 : 0;
}

// Without an active link there is nothing to wait for. Without matching, only a closing in
// progress holds things up; with matching, the session must also have stopped or ended.
int CSceneWinnerDemo::IsNetPeerReady() const {
  if (!NetVSMode.active || !NetVSMode.linkUp) return 1;
  if (!NetVSMode.matching) return closer.step == CNetVSConntctionClose::kClosing ? 0 : 1;
  const uint32_t s = NetVSMatiukeManage.state;
  const bool stage_ok = closer.step == CNetVSConntctionClose::kIdle || closer.step == CNetVSConntctionClose::kClosed;
  return stage_ok && (s == CNetVSMatiukeManage::kStopped || s == CNetVSMatiukeManage::kEnded) ? 1 : 0;
}

void CSceneWinnerDemo::SetPlayCountFlags(int k) {
  switch (k) {
    case 0:
      // RoundWinner is compared unmasked, so a round without a winner sets neither side.
      commit.side0 = RoundWinner == 0 ? 1 : 0;
      commit.side1 = RoundWinner == 1 ? 1 : 0;
      commit.menu_count = IsModeSettingOne() ? 1 : 2;
      commit.challenger_seconds = commit.challenger_count = 1;
      break;
    case 1:
      commit.side0 = 1;
      commit.side1 = 0;
      commit.menu_count = 1;
      commit.challenger_seconds = commit.challenger_count = 1;
      break;
    case 3:
      commit.side0 = Local() == 0 ? 1 : 0;
      commit.side1 = Local() == 1 ? 1 : 0;
      commit.menu_count = 1;
      commit.challenger_seconds = commit.challenger_count = 0;
      break;
    // Other values clear the record, and the commit still requested below then changes nothing.
    default: commit = PlayCountCommit{}; break;
  }
  commit_requested = 1;
}

void CSceneWinnerDemo::CommitPlayStatistics() {
  if (!g_PlayData) return;
  PlayDataRecord& d = *g_PlayData;
  bool changed = false;
  if (commit.side0 || commit.side1) {
    AddModePlayTime();
    // Builds a side mask: side 0 gives 1, side 1 gives 2, both give 3.
    if (commit_flag) StartModePlayTimers((commit.side0 ? 1u : 0u) | (commit.side1 ? 2u : 0u));
    changed = true;
  }
  if (commit.challenger_seconds) {
    PlayTimer& t = g_PlayTimers[kChallengerPlayTimer];
    d.ChallengerPlaySeconds = AddCapped(d.ChallengerPlaySeconds, PlayTimerSeconds(&t));
    // The timer restarts from zero after its seconds are added, so the next commit does not count
    // them again.
    PlayTimerReset(&t);
    t.running = 1;
    changed = true;
  }
  for (uint32_t i = 0; i < commit.menu_count; ++i) d.ModePlayCount = AddCapped(d.ModePlayCount, 1);
  for (uint32_t i = 0; i < commit.challenger_count; ++i) d.ChallengerPlayCount = AddCapped(d.ChallengerPlayCount, 1);
  changed = changed || commit.menu_count || commit.challenger_count;
  if (changed) SavePlayData();
}

void CSceneWinnerDemo::LeaveWinnerDemoIfChanged() {
  // A pending restart of this same scene also passes, so its graphics and menu are freed before
  // StartWinnerDemo builds them anew.
  if (SceneId == kSceneWinnerDemo && !SceneInitRequest) return;
  ReleaseBgm();
  StopVoice();
  WinScreen.voice_started = 0;
  ReleaseWinGraphics();
  ReleaseWinTarget();
  VSResultState.menu.reset();
  ReleaseWinQuoteTextures();
  if (NetVSMode.active) NetVSKillInfoTextInfo.FreeTextInfoIndex();
  // The battle data is kept for a following battle and for a restart of this screen; every other
  // scene releases it here.
  if (SceneId != kSceneBattle && SceneId != kSceneWinnerDemo) ReleaseBattleData();
}
