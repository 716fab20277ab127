/*
 * Applies the training settings to both sides' control flags and runs the training menu from the
 * pause that opens it to the act on its result. A pause switched on builds the menu; each later
 * UpdateTrainingMenu call feeds it the player's pad, and once its fade state is closed the result
 * becomes a resume, a restart or a scene change. A restart goes out through SceneInitRequest,
 * which ResetTraining reads back to decide whether the dummy file is loaded.
 * TrainingControl.last_enemy_status ties these paths together: it remembers the status last
 * applied, with -1 for none, so an unforced apply can skip work.
 */
#include "training/TrainingControl.h"

#include "Replay/ReplayRecorder.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/CpuOpponent.h"
#include "battle/SceneBattle.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"
#include "training/DummyRecorder.h"
#include "training/PauseMenu.h"
#include "training/BattleMenuHooks.h"
#include "training/TrainingMenu.h"

std::unique_ptr<TrainingMenuRecord> TrainingMenuState;
std::unique_ptr<CTM_MainMenu> TrainingMenu;
uint32_t TrainingMenuFrames = 0;
int32_t TrainingMenuCursor = 0;
int32_t TrainingMenuPage = 0;

namespace {

bool InTraining() { return GameMode == kGameModeTraining; }
int32_t PlayerSide() { return LocalPlayerSide & 1; }

// A missing key block reads as no buttons, so callers can test bits directly.
uint32_t PlayerButtons(bool pressed_mask) {
  const PadKeyState* keys = GetPadKeyStateBlock(PlayerSide(), kPadKindSystem);
  if (!keys) return 0;
  uint32_t held = 0, pressed = 0;
  GetKeyMasks(*keys, &held, &pressed);
  return pressed_mask ? pressed : held;
}

bool RecorderRunning() { return ReplayState.mode != kReplayModeOff; }

// The side's character and, when its team has one, its partner.
void SetSideCpu(int32_t side, int8_t cpu) {
  // A partner sits two slots after its main character: side 0 owns slots 0 and 2, side 1 owns 1
  // and 3.
  BattleCharas[static_cast<size_t>(side)].object.cpu = cpu;
  if (BattleTeams[static_cast<size_t>(side)].partner_present)
    BattleCharas[static_cast<size_t>(side + 2)].object.cpu = cpu;
}

void LoadDummyScript(int32_t slot) {
  LoadCpuAiFile(slot, kDummyScriptPath);
  BattleCharas[static_cast<size_t>(slot)].cpu_combo = 0;
}

}  // namespace

const BattleObject& ActiveCharacterOfSide(int32_t side) {
  const BattleTeam& team = BattleTeams[static_cast<size_t>(side & 1)];
  // For side 1 with a partner, active_slot 1 gives slot 1 and any other value gives slot 3.
  // Without a partner active_slot is ignored.
  const size_t slot = team.partner_present && team.active_slot != static_cast<uint32_t>(side & 1)
                          ? static_cast<size_t>((side & 1) + 2)
                          : static_cast<size_t>(side & 1);
  return BattleCharas[slot].object;
}

void LoadDummyScripts() {
  for (int32_t side = 0; side < 2; ++side) {
    LoadDummyScript(side);
    if (BattleTeams[static_cast<size_t>(side)].partner_present) LoadDummyScript(side + 2);
  }
}

void ApplyEnemyStatus(int32_t human_side, int32_t requesting_side) {
  const int32_t other = human_side ^ 1;
  // Both sides get their usual control first, so each case below changes only what differs from
  // it.
  SetSideCpu(human_side, 0);
  SetSideCpu(other, 1);
  switch (TrainingSettings.ENEMY_STATUS) {
    case kEnemyCpu:
      LoadCpuAiFiles(0);
      LoadCpuAiFiles(1);
      break;
    case kEnemyManual:
      SetSideCpu(other, 0);
      break;
    case kEnemyDummy:
      // The two sides differ when ApplyTrainingSettings swaps them for a recording. With side 0
      // recording, human_side is 1 and other is 0, so both characters end with cpu 0 and no script
      // is loaded.
      if (requesting_side == human_side) LoadDummyScripts();
      else SetSideCpu(other, 0);
      break;
    default:
      LoadDummyScripts();
      break;
  }
}

// The recovery modes are written on every call. The sides' control is redone while recording, for
// the dummy status, when forced, or when the status has changed.
void ApplyTrainingSettings(int32_t side, int32_t force) {
  CpuDownRecoveryMode = TrainingSettings.DOWN_RECOVERY;
  CpuAirRecoveryMode = TrainingSettings.AIR_RECOVERY;
  TrainingControl.dummy_recovery_wait = 0;
  if (ReplayState.dummy_use && ReplayState.mode == kReplayModeRecord) {
    // The player drives the dummy's character; their own one gets the dummy's control.
    ApplyEnemyStatus(side ^ 1, side);
    // Forgetting the status makes the next ordinary apply after the recording set the sides up
    // again instead of finding nothing changed.
    TrainingControl.last_enemy_status = -1;
  } else if (TrainingSettings.ENEMY_STATUS == kEnemyDummy) {
    // Tested before the comparison with the last status, so every apply with this setting, forced
    // or not, picks a slot and starts playback again.
    TrainingControl.last_enemy_status = static_cast<int32_t>(kEnemyDummy);
    SetSideCpu(0, 0);
    SetSideCpu(1, 0);
    PickDummyPlaybackSlot();
    StartDummyPlayback(TrainingControl.dummy_playback_slot);
  } else if (force || TrainingControl.last_enemy_status != static_cast<int32_t>(TrainingSettings.ENEMY_STATUS)) {
    ApplyEnemyStatus(side, side);
    TrainingControl.last_enemy_status = static_cast<int32_t>(TrainingSettings.ENEMY_STATUS);
  } else {
    // An unchanged status keeps the control flags and scripts, and leaves ReplayState.hold as it
    // was.
    return;
  }
  ReplayState.hold = TrainingSettings.REPLAY_TYPE == kReplayTypeWait ? 1 : 0;
}

int IsTrainingSwitchHeld() {
  if (!InTraining() || RecorderRunning()) return 0;
  return PlayerButtons(false) & (1u << kTrainingSwitchButton) ? 1 : 0;
}

int32_t TrainingFrameBegin() {
  DrawActionTime();
  if (!ReplayState.dummy_use) return 0;
  int32_t status = 0;
  const int32_t capped = GetDummyRecordStatus(&status);
  DrawDummyStatusLine(status);
  return capped;
}

void HandleTrainingKeys() {
  if (!(PlayerButtons(true) & (1u << kTrainingRestartButton))) return;
  // While the recorder runs, the same button belongs to the dummy control and the round is not
  // restarted.
  if (RecorderRunning()) {
    OnDummyControlButton();
    return;
  }
  RestartTrainingRound();
  CloseTrainingMenus();
  // Cleared after the restart, because the TogglePause inside it marks a pause change.
  PauseChangeFlag = 0;
  TrainingActionCounter = 0;
}

void RestartTrainingRound() {
  // Forced, so the sides are set up again even when the enemy status has not changed.
  ApplyTrainingSettings(PlayerSide(), 1);
  TogglePause();
  SceneInitRequest = kSceneRestartRequest;
}

void CloseTrainingMenus() {
  TrainingMenu.reset();
  TrainingMenuState.reset();
}

void ResetTraining() {
  TrainingControl.last_enemy_status = -1;
  CloseTrainingMenus();
  PauseChangeFlag = 0;
  TrainingActionCounter = 0;
  if (RecorderRunning()) {
    OnDummyControlButton();
    return;
  }
  // Loading clears the replay state (round 0, no hold); the settings then pick the slot
  // among the loaded ones and set WAIT's hold on it.
  if (SceneInitRequest != kSceneRestartRequest) LoadDummyFile();
  ApplyTrainingSettings(PlayerSide(), 1);
  ResetInputHistoryDisplay();
}

// Declining wins over any key. A null or unmatched key gives kTrainingResultNone, on which
// ActOnTrainingMenuResult does nothing.
int32_t TrainingMenuResult(int32_t declined, const char* key) {
  if (declined) return kTrainingResultContinue;
  const std::string k = key ? key : "";
  if (k == kTmContinue || k == kTmDummyRecording) return kTrainingResultContinue;
  if (k == kTmExit) return kTrainingResultExit;
  if (k == kTmRestart) return kTrainingResultRestart;
  if (k == kTmCharaSelect) return kTrainingResultCharaSelect;
  return kTrainingResultNone;
}

void ActOnTrainingMenuResult(int32_t result) {
  switch (result) {
    case kTrainingResultContinue:
      // Unforced, so resuming with the same enemy status does not reload the scripts.
      ApplyTrainingSettings(PlayerSide(), 0);
      TogglePause();
      SceneInitRequest = 0;
      break;
    case kTrainingResultRestart:
      RestartTrainingRound();
      break;
    case kTrainingResultCharaSelect:
      GameMode = kGameModeTraining;
      SceneId = kSceneCharaSelect;
      TrainingControl.last_enemy_status = -1;
      // Written directly instead of flipped, since the battle scene is being left.
      BattlePaused = 0;
      SceneInitRequest = 1;
      break;
    case kTrainingResultExit:
      SceneId = kSceneMainMenu;
      BattlePaused = 0;
      SceneInitRequest = 1;
      break;
    default:
      break;
  }
}

namespace {

bool OpenTrainingMenu() {
  StopDummyRecorder();
  ApplyTrainingSettings(PlayerSide(), 1);
  TrainingMenuState = std::make_unique<TrainingMenuRecord>();
  TrainingMenuState->cursor = TrainingMenuCursor;
  TrainingMenuState->page = TrainingMenuPage;
  TrainingMenu = std::make_unique<CTM_MainMenu>();
  TrainingMenu->player = PlayerSide();
  // Consumes the switch: while this stays 1, each UpdateTrainingMenu call would build a new menu
  // over the open one.
  PauseTransition = 0;
  return true;
}

// The direction only on its change frame (and repeats); of the buttons the highest wins.
void FeedTrainingMenu() {
  const int32_t direction = GetPadKeyState(PlayerSide(), kPadKindSystem);
  const uint32_t pressed = PlayerButtons(true);
  int32_t action = kMenuActionNone;
  // Buttons 0 to 2 map to actions 1 to 3. With 0 and 2 pressed on the same frame, action becomes 1
  // and then 3.
  for (int button = 0; button < 3; ++button)
    if (pressed & (1u << button)) action = button + 1;
  TrainingMenu->Input(direction, action);
  TrainingMenu->Draw();
}

void CloseTrainingMenu() {
  // Read before the reset below, which destroys the menu and the key string with it.
  const int32_t result = TrainingMenuResult(TrainingMenu->declined, TrainingMenu->key.c_str());
  TrainingMenuState->result = result;
  // Deleting the menu stores its values and may start a recording, which the result sees.
  TrainingMenu.reset();
  ActOnTrainingMenuResult(result);
  CloseTrainingMenus();
  PauseChangeFlag = 0;
  TrainingActionCounter = 0;
}

}  // namespace

int32_t UpdateTrainingMenu() {
  if (PauseTransition == 1) OpenTrainingMenu();
  if (!TrainingMenuState || !TrainingMenu) return 0;
  // Copied out on every call because the record is destroyed at closing; OpenTrainingMenu puts
  // both back into the next one.
  TrainingMenuCursor = TrainingMenuState->cursor;
  TrainingMenuPage = TrainingMenuState->page;
  FeedTrainingMenu();
  // Taken before the closing step, which frees the record it lives in.
  const int32_t value = TrainingMenuState->value;
  if (TrainingMenu->fade_state == kMenuFadeClosed) CloseTrainingMenu();
  ++TrainingMenuFrames;
  return value;
}
