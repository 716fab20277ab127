// The VS screens: the battle's preparation, the loader thread, the pairing of the normal
// screen and the random pairing of the demo screen, and the agreed leave of network play.
#include "scenes/SceneVSScreen.h"

#include <cstddef>

#include "Quillkit/Vdx6Draw.h"
#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattleReset.h"
#include "battle/BattleFrame.h"
#include "battle/BattleSeList.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageData.h"
#include "battle/BattleStageList.h"
#include "battle/CharaLoader.h"
#include "battle/CpuOpponent.h"
#include "battle/GaugeGraphics.h"
#include "net/NetVersus.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/CharaSelectChooser.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/SceneTitle.h"
#include "scenes/SideProgress.h"
#include "scenes/VSDemo.h"
#include "shell/AppJoystick.h"
#include "shell/AppMain.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"
#include "shell/SceneProcess.h"
#include "training/BattleMenuHooks.h"

CSceneNormalVSScreen SceneNormalVSScreen;
CSceneDemoVSScreen SceneDemoVSScreen;
CCharaDataLoader* VSScreenLoader = &g_CharaDataLoader;

namespace {

// Indexed by character. An entry of 0, as for character 16, means no home stage, and
// SetupVSPairing then draws a random one.
constexpr std::array<int32_t, kHomeStageCount> kHomeStages = {
    2, 18, 13, 5, 7, 8, 9, 21, 10, 4, 17, 3, 1, 6, 23, 16, 0, 12, 15, 0, 24, 0, 20, 19, 0, 25, 25, 22, 22, 1, 1, 1, 1, 1, 1, 0, 0};

constexpr uint32_t kRecoveryDefault = 4;
constexpr uint32_t kCreditWaiting = 1;
constexpr uint32_t kNetReadyMessage = 27;
constexpr uint32_t kSessionOpponentFound = 5;
constexpr uint32_t kSideSlots = 2;  // the partner slot of a side is side + 2
constexpr int32_t kNoPartner = 255;
constexpr int32_t kRouteFlagExtra = 1;
constexpr int32_t kRowHidden = 0x1;
constexpr int32_t kRowAlternateStyle = 0x800;

PlayerSetupRecord& Setup(uint32_t slot) { return g_PlayerSetup[slot]; }

// A position outside the table yields a static row with event -1, so callers may use the reference
// unchecked. A position inside it refers into the side's own route, not to a copy.
const RouteTableRow& CurrentRow(const SideProgressRecord& side) {
  static const RouteTableRow kNone = [] {
    RouteTableRow none;
    none.event = -1;
    return none;
  }();
  const int32_t position = side.route_position;
  if (position < 0 || position >= kRouteRowCount) return kNone;
  return side.route[static_cast<size_t>(position)];
}

// Both sides read the same shared seed in network play: streams 0..10 once, then the main
// stream twice more, each restarting its draw count.
void SeedStreamsFromNetwork() {
  // Thirteen seeds are consumed, eleven here and two below, so NetSharedSeed ends 13 higher. Both
  // machines must start from the same value and run the same number of steps, or later draws
  // differ.
  for (int stream = 0; stream <= 10; ++stream) RandSeedStream(stream, static_cast<int32_t>(NetSharedSeed++));
  for (int again = 0; again < 2; ++again) {
    RandSeedStream(10, static_cast<int32_t>(NetSharedSeed++));
    g_RandomStreams.draw_count = 0;
  }
}

void SetupExtraOpponent(uint32_t other) {
  BattleStageNumber = kExtraStage;
  PlayerSetupRecord& cpu = Setup(other);
  cpu.character = kExtraOpponent;
  cpu.palette = 0;
  cpu.style = kExtraOpponentStyle;
  cpu.cpu = 1;
  // With the opponent on side 1 this is slot 3; the extra battle has no partner.
  Setup(other + kSideSlots).character = kNoPartner;
}

void SetupRouteOpponent(uint32_t other, const RouteTableRow& row) {
  PlayerSetupRecord& cpu = Setup(other);
  cpu.character = row.opponent;
  Setup(other + kSideSlots).character = row.unset[0];
  // In route 2 the colour draw comes before the style draw below; swapping them changes both
  // results for a given seed. Other modes make no colour draw.
  cpu.palette = GameMode == kGameModeRoute2
                    ? static_cast<uint32_t>(ResolveColourConflict(RandNext() % 36, static_cast<int>(other)))
                    : 0;
  PickRandomCpuStyle(static_cast<int>(other));
  cpu.cpu = 1;
}

// Playback is tested first, so a replay of a versus match accepts a skip from either side. With a
// network link the local side's buttons count, since the other side skips on its own machine.
bool IsVSSkipPressed() {
  const int local = LocalPlayerSide;
  if (ReplayState.mode == kReplayModePlayback) {
    if (GameMode == kGameModeVersus) return IsAnyButtonPressed(0) || IsAnyButtonPressed(1);
    return IsAnyButtonPressed(local);
  }
  if (NetVSMode.linkUp) return IsAnyButtonPressed(local);
  return IsAnyButtonPressedByActive();
}

// Everything a battle loaded but the sprite-texture cache, which a new VS screen keeps.
void ReleaseLoadedBattle() {
  ReleaseCharaSlotsAndSounds();
  ReleaseBgStage();
}

bool QuitRequested() {
  if (TestStartFlag || !AppRunState) return false;
  return AppRunState->exit_request != 0 || AppRunState->quit_key != 0;
}

}  // namespace

int32_t HomeStageOf(int32_t character) {
  if (character < 0 || character >= kHomeStageCount) return 0;
  return kHomeStages[static_cast<size_t>(character)];
}

// Collects the available styles and draws an index among them. With styles 0 and 2 available, a
// draw of 7 gives 7 % 2 = 1 and so style 2. With none available the style is 0 and no random
// number is consumed.
int32_t PickRandomCpuStyle(int player) {
  int32_t styles[3];
  int32_t count = 0;
  for (int32_t style = 0; style < 3; ++style) {
    if (IsStyleAvailable(player, style)) styles[count++] = style;
  }
  const int32_t style = count == 0 ? 0 : styles[RandNext() % count];
  Setup(static_cast<uint32_t>(player)).style = static_cast<uint32_t>(style);
  return style;
}

void ReleaseBattleData() {
  ReleaseLoadedBattle();
  ClearSpriteTextureCache();
}

// Stage 0 serves throughout as "not chosen yet" and is resolved near the end, before the music
// number and the replay copy that depend on it. Route games alone write the opponent's setup here;
// the other modes keep the characters already in the records.
int32_t SetupVSPairing() {
  const uint32_t side = LocalPlayerSide & 1u;
  const uint32_t other = 1u - side;
  SideProgressRecord& progress = SideProgress[side];
  const RouteTableRow& row = CurrentRow(progress);
  CpuAirRecoveryMode = kRecoveryDefault;
  CpuDownRecoveryMode = kRecoveryDefault;
  int32_t hidden_side = -1;
  bool route_game = false;
  switch (GameMode) {
    case kGameModeVersus:
    case kGameModeVersusCpu:
    case kGameModeCpuVersusCpu:
      TrainingSettings.AIR_RECOVERY = kRecoveryDefault;
      TrainingSettings.DOWN_RECOVERY = kRecoveryDefault;
      // A match against a challenger discards the stage left from before, so the draw below picks
      // a new one.
      if (ChallengerState != 0) BattleStageNumber = 0;
      break;
    case kGameModeTraining:
      CpuAirRecoveryMode = CpuDownRecoveryMode = 0;
      TrainingSettings.ENEMY_STATUS = TrainingSettings.AIR_RECOVERY = TrainingSettings.DOWN_RECOVERY = 0;
      if (ChallengerState != 0) BattleStageNumber = 0;
      break;
    case kGameModeArcade:
      BattleStageNumber = static_cast<uint32_t>(row.stage);
      route_game = true;
      break;
    case kGameModeRoute2:
      BattleStageNumber = static_cast<uint32_t>(HomeStageOf(row.opponent));
      route_game = true;
      break;
    default:
      break;
  }
  if (route_game) {
    // The extra battle replaces the stage set in the switch with kExtraStage, but the row still
    // supplies the flags, the event and, in arcade mode, the music.
    if (progress.route_flag == kRouteFlagExtra) {
      SetupExtraOpponent(other);
    } else {
      SetupRouteOpponent(other, row);
    }
    if (row.flags & kRowHidden) hidden_side = static_cast<int32_t>(other);
    // Both sides are cleared first, so values from an earlier battle do not survive when the row
    // carries neither flag. If a row has both flags, kRouteRowVSScreen wins.
    for (uint32_t s = 0; s < 2; ++s) Setup(s).data_mode = Setup(s).alternate = 0;
    if (GameMode == kGameModeArcade) {
      if (row.flags & kRouteRowVSScreen) {
        Setup(side).data_mode = 1;
        Setup(side).alternate = 1;
      } else if (row.flags & kRowAlternateStyle) {
        Setup(side).data_mode = 2;
        Setup(side).alternate = 9;
      }
    }
    BattleEventNumber = static_cast<uint32_t>(row.event);
  } else {
    BattleEventNumber = static_cast<uint32_t>(-1);
  }
  // Reached with 0 after a challenger's reset, by a character without a home stage or by a row
  // whose stage is 0.
  if (BattleStageNumber == 0) {
    int32_t stage = 1, copy = 1;
    PickRandomStage(&stage, &copy);
    BattleStageNumber = static_cast<uint32_t>(stage);
  }
  // Needs the final stage: without music of its own the battle takes the stage number. Route 2
  // against character 1 gives stage 18 and music 18.
  const bool own_music = GameMode == kGameModeArcade && row.music != 0;
  BattleMusicNumber = static_cast<int8_t>(own_music ? row.music : static_cast<int32_t>(BattleStageNumber));
  SyncReplayStageAndPlayers();
  return hidden_side;
}

int IsVSScreenDone() {
  if (NetVSMode.matching == 1 && NetVSMode.active == 1 && NetVSMatiukeManage.state == kSessionOpponentFound) return 1;
  if (IsVSSkipPressed()) return 1;
  return VSDemoFinished != 0 ? 1 : 0;
}

// ---- shared frame ----

int CSceneVSScreenBase::Process() {
  // A failed set-up ends this frame. SceneInitRequest is already cleared by then, so the next
  // frame goes on to StepVSScreen, where a loader that is not started leads to the title.
  if (SceneInitRequest && !InitVSScreen()) return 0;
  StepVSScreen();
  return 0;
}

int CSceneVSScreenBase::InitVSScreen() {
  ReplayState.saveable = 1;
  ReplayState.hold = 0;
  // Done while recording only; a replay being played back must keep its data.
  if (ReplayState.mode == kReplayModeRecord) ResetReplay();
  SceneInitRequest = 0;
  ApplyVolumeSettings();
  BattleEffects.fill(BattleEffect{});
  BattleParticles.fill(BattleParticle{});
  SparkCount = 0;
  ReleaseLoadedBattle();
  SetupBattleSettings();
  int32_t hidden_side = -1;
  if (!SetupMatch(&hidden_side)) return 0;
  SetVSDemoPlayers(hidden_side);
  StartVSDemo();
  // Reset before the thread starts, because a later write could overwrite progress the thread has
  // already reported.
  VSScreenLoader->progress = 0;
  return VSScreenLoader->Start() ? 1 : 0;
}

// The order matters: input is read before CheckSkip, and CheckSkip runs before the result is
// polled, so a skip can take effect in the frame of the press.
void CSceneVSScreenBase::StepVSScreen() {
  if (!IsReady()) return;
  PollPads();
  UpdateKeyStates();
  StepVSDemoFrame();
  if (!(BgmStream && BgmPlaying && BgmOpened && BgmNumber != -1)) StopBgm();
  CheckSkip();
  ApplyVSScreenResult(PollLoaderResult());
  EndFrameHook();
  if (QuitRequested()) {
    // The loader thread has to finish before the data it fills is released. ApplyVSScreenResult
    // may already have ended the screen in this frame; the second EndVSScreen then finds BgmStream
    // null, and deleting null does nothing.
    WaitCharaDataLoaded();
    EndVSScreen();
    ReleaseBattleData();
  }
}

// GetResult is not asked until the load is done, so neither a skip nor the end of the demo can cut
// the loading short. The normal screen reads the buttons at that moment, so a press made earlier
// is not remembered there.
int32_t CSceneVSScreenBase::PollLoaderResult() {
  if (!VSScreenLoader->IsStarted()) return FilterResult(kVSResultTitle);
  if (VSScreenLoader->IsDone()) return FilterResult(GetResult());
  return FilterResult(kVSResultWait);
}

// Turns a result into the title when the scene has changed or a restart is pending. kVSResultLeave
// passes first because GetResult has then already chosen the next scene, which the title must not
// replace.
int32_t CSceneVSScreenBase::FilterResult(int32_t result) {
  if (result == kVSResultLeave) return result;
  if (SceneId == GetSceneId() && !SceneInitRequest) return result;
  return kVSResultTitle;
}

void CSceneVSScreenBase::ApplyVSScreenResult(int32_t result) {
  switch (result) {
    case kVSResultBattle:
      // Finishes the loader before the character slots are linked for the battle.
      EndVSScreen();
      FrameCaptureRequest = 1;
      LoadBgStage();
      LinkCharaSlotData();
      ResetBattleDisplayState();
      RequestScene(kSceneBattle);
      break;
    case kVSResultTitle:
      EndVSScreen();
      FrameCaptureRequest = 1;
      ReleaseBattleData();
      TitleJumpRequest = 1;
      RequestScene(kSceneTitle);
      break;
    case kVSResultLeave:
      EndVSScreen();
      FrameCaptureRequest = 1;
      Leave();
      break;
    default:
      break;
  }
}

// Ends the loader, the demo and the music, but keeps the loaded battle data, which the battle
// scene needs. Callers that go elsewhere release it separately.
void CSceneVSScreenBase::EndVSScreen() {
  VSScreenLoader->Finish();
  ReleaseVSDemo();
  StopBgm();
  delete BgmStream;
  BgmStream = nullptr;
  BgmOpened = 0;
  BgmPlaying = 0;
}

void CSceneVSScreenBase::Leave() { ReleaseBattleData(); }

int CSceneVSScreenBase::IsReady() {
  if (!PollNetVSSession()) return 0;
  // Unlike the normal screen's override, a closed link leaves at once and stops the frame, without
  // waiting for the loader.
  if (NetVSMode.linkUp && IsNetLinkClosed() == 1) {
    CloseGameSockets();
    RequestScene(kSceneNetVSSelect);
    return 0;
  }
  return 1;
}

// ---- normal screen ----

int CSceneNormalVSScreen::SetupMatch(int32_t* hidden_side) {
  netFlags = 0;
  netErrorCode = 0;
  if (NetVSMode.linkUp == 1) {
    // Must precede SetupVSPairing, whose stage, colour and style draws have to come out the same
    // on both machines.
    SeedStreamsFromNetwork();
    state = 2;
  } else {
    state = 1;
  }
  if (!DemoBattleFlag) {
    for (CreditRecord& credit : CreditRecords) credit.status = kCreditWaiting;
  }
  *hidden_side = SetupVSPairing();
  for (size_t team = 0; team < 2; ++team) BattleTeams[team].team_counter = 0;
  return 1;
}

// Returns 1 even when the session or link fails, so the demo and the loader keep running. The
// failure is kept in netFlags and acted on by GetResult once the load is done. Each bit also
// guards its own branch, so the sockets are closed once.
int CSceneNormalVSScreen::IsReady() {
  NetGateSceneId = SceneId;
  if (!TickNetVSSession() && !(netFlags & kVSNetSessionEnded)) netFlags |= kVSNetSessionEnded;
  if (NetVSMode.linkUp && !(netFlags & kVSNetLinkClosed) && transport->IsNetLinkClosed() == 1) {
    transport->CloseGameSockets();
    netFlags |= kVSNetLinkClosed;
  }
  return 1;
}

int32_t CSceneNormalVSScreen::GetResult() {
  if (netFlags != 0) {
    if (netFlags & kVSNetSessionEnded) {
      NetVSMatiukeManage.session_ended = 0;
      // Tests the digit in bits 16 to 19 of the result code: 0x20005 gives 0x20000 and start mode
      // 4, while 0x30000 gives 6.
      NetVSSelectStartMode = (NetVSMatiukeManage.result_code & 0xF0000u) == 0x20000u ? 4 : 6;
      RequestScene(kSceneNetVSSelect);
    } else if (netFlags & kVSNetLinkClosed) {
      RequestScene(kSceneNetVSSelect);
    } else {
      GoNetVSSelect(netErrorCode);
    }
    return kVSResultLeave;
  }
  switch (state) {
    case 0:
      return kVSResultTitle;
    case 1:
      return IsVSScreenDone() ? kVSResultBattle : kVSResultWait;
    case 2:
      // A mark from the other machine counts like a local skip, so one player's press moves both
      // on. A failed send still returns the wait result; the flag check at the top leaves on the
      // next frame.
      if (transport->sync_marks_received > 0 || IsVSScreenDone()) {
        if (transport->SendNetMessageOn(kNetReadyMessage, transport->game_socket()) == 0) {
          state = 3;
        } else {
          netFlags |= kVSNetSendFailed;
          netErrorCode = kVSReadySendError;
        }
      }
      return kVSResultWait;
    case 3:
      // The battle waits for the pair of marks, so having sent the ready message is not enough to
      // start it.
      return transport->ConsumeSyncMarkPair() ? kVSResultBattle : kVSResultWait;
    default:
      return kVSResultTitle;
  }
}

// ---- demo screen ----

int CSceneDemoVSScreen::SetupMatch(int32_t* hidden_side) {
  skipRequested = 0;
  int32_t stage = 1, copy = 1;
  PickRandomStage(&stage, &copy);
  BattleStageNumber = static_cast<uint32_t>(stage);
  BattleMusicNumber = static_cast<int8_t>(stage);
  ResetSetupRecordsForDemo();
  for (int player = 0; player < 2; ++player) {
    PlayerSetupRecord& r = Setup(static_cast<uint32_t>(player));
    r.character = PickRandomSelectEntry();
    PickRandomStyle(player);
    r.side = static_cast<uint32_t>(player);
    r.palette = static_cast<uint32_t>(ResolveColourConflict(RandNext() % 36, player));
    r.chara_filter = static_cast<uint32_t>(GetCharaFilter());
  }
  *hidden_side = -1;
  return 1;
}

// The flag stays set until the next SetupMatch, so a coin, start or button press during loading
// still leads to the title when the load ends.
void CSceneDemoVSScreen::CheckSkip() {
  for (int pad = 0; pad < 2; ++pad) {
    if (CreditCoinFlags[static_cast<size_t>(pad)] || CreditStartFlags[static_cast<size_t>(pad)] ||
        IsAnyButtonPressed(pad)) {
      skipRequested = 1;
    }
  }
}

int32_t CSceneDemoVSScreen::GetResult() {
  if (skipRequested) return kVSResultTitle;
  return VSDemoFinished ? kVSResultBattle : kVSResultWait;
}
