// The game mode word and the mode launchers.
#include "scenes/GameMode.h"

#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "battle/BattleFrame.h"
#include "battle/BattleReset.h"
#include "battle/CpuOpponent.h"
#include "net/NetVSMode.h"
#include "scenes/Credits.h"
#include "shell/SceneManager.h"
#include "shell/AppJoystick.h"
#include "shell/SaveData.h"

// Puts the game into a mode by writing shared globals: the mode word, the local side, the credit
// records, the replay mode and the network flags. The launchers go through ResetGameSettings,
// which ends in arcade mode with side 0 and the network flags off, so whatever a mode needs
// differently has to be written after that call. Main-menu launchers other than the network one
// first switch replay off and apply the volumes; the restart functions skip that and leave the
// replay mode and credit records as they are.
uint32_t GameMode = 0;
uint32_t MenuPlayerMask = 0;
uint8_t ChallengerState = kChallengerNone;
// Written by the two CPU-against-CPU launchers; ResetGameSettings does not assign it.
uint32_t CpuVsCpuAutoFlag = 0;

namespace {

// The recovery level that the demo and the VS screen's versus modes preset.
constexpr uint32_t kDemoRecoveryLevel = 4;

void SetCreditStatusOfBoth(int32_t status) {
  for (CreditRecord& r : CreditRecords) r.status = status;
}

// Sets the block on both records, for modes where nobody may join midway; StartArcadeMode passes 0
// to lift it.
void SetJoinBlocks(int32_t blocked) {
  for (CreditRecord& r : CreditRecords) r.join_blocked = blocked;
}

void UnmuteAndApplyVolumes() {
  AttractMode = 0;
  ApplyVolumeSettings();
}

// Every main-menu launcher but the network one starts with this.
void CommonStart() {
  ReplayState.mode = kReplayModeOff;
  UnmuteAndApplyVolumes();
}

void SetLocalPlayer(uint8_t side) {
  LocalPlayerSide = side;
  // One bit per pad: side 0 gives mask 1, side 1 gives mask 2.
  MenuPlayerMask = 1u << side;
}

// Both players are in from the start: arcade turns into a two-player versus.
void StartTwoPlayerArcade() {
  ResetGameSettings();
  // Follows the reset, which would put back arcade mode and kChallengerNone. LocalPlayerSide stays
  // at the reset's 0, and MenuPlayerMask is not assigned on this path.
  GameMode = kGameModeVersus;
  ChallengerState = kChallengerVersusFromStart;
  for (int side = 0; side < 2; ++side) {
    CreditRecords[static_cast<size_t>(side)].join_blocked = 1;
    StartModePlayTimers(1u << side);
    StartSidePlayTimer(side);
  }
}

void StartOnePlayerArcade(uint8_t side) {
  ResetGameSettings();
  GameMode = kGameModeArcade;
  SetLocalPlayer(side);
  StartModePlayTimers(1u << side);
  // Blocks just the player who is already in; the other record keeps the value the caller left
  // there.
  CreditRecords[side & 1].join_blocked = 1;
}

// Recording versus modes differ only in the mode word.
void StartRecordedVersus(uint8_t side, uint32_t mode) {
  CommonStart();
  // Has to come after CommonStart, which turns the replay mode off.
  ReplayState.mode = kReplayModeRecord;
  ResetGameSettings();
  GameMode = mode;
  SetJoinBlocks(1);
  SetLocalPlayer(side);
}

}  // namespace

// The base state for the launchers. It does not assign MenuPlayerMask, the replay mode or the
// credit records, so a launcher sets those itself where they matter.
void ResetGameSettings() {
  ResetBattleState();
  LocalPlayerSide = 0;
  ChallengerState = kChallengerNone;
  NetVSMode.matching = 0;
  NetVSMode.active = 0;
  NetVSMode.linkUp = 0;
  CpuAirRecoveryMode = 0;
  CpuDownRecoveryMode = 0;
  GameMode = kGameModeArcade;
}

void StartArcadeMode(uint8_t side) {
  CommonStart();
  SetCreditStatusOfBoth(1);
  // Clears blocks left by an earlier mode before the arcade start blocks whoever is playing.
  SetJoinBlocks(0);
  if (IsModeSettingOne()) {
    StartTwoPlayerArcade();
  } else {
    StartOnePlayerArcade(side);
  }
}

void StartTrainingMode(uint8_t side) {
  CommonStart();
  ResetGameSettings();
  SetLocalPlayer(side);
  GameMode = kGameModeTraining;
  SetJoinBlocks(1);
}

void StartVersusPlayerMode(uint8_t side) { StartRecordedVersus(side, kGameModeVersus); }

void StartVersusCpuMode(uint8_t side) { StartRecordedVersus(side, kGameModeVersusCpu); }

void StartCpuVsCpuMode(uint8_t side, uint32_t automatic) {
  StartRecordedVersus(side, kGameModeCpuVersusCpu);
  CpuVsCpuAutoFlag = automatic;
}

void StartReplayPlaybackMode(uint8_t side) {
  CommonStart();
  ReplayState.mode = kReplayModePlayback;
  ResetGameSettings();
  SetLocalPlayer(side);
  // A replay runs under the versus mode word; ReplayState.mode is what marks it as playback.
  GameMode = kGameModeVersus;
  SetJoinBlocks(1);
}

void StartNetworkTestMode(uint8_t side) {
  ResetGameSettings();
  // The reset clears this flag, so it is raised afterwards.
  NetVSMode.active = 1;
  GameMode = kGameModeNetworkTest;
  SetLocalPlayer(side);
  SetJoinBlocks(1);
}

// Unlike StartArcadeMode, this leaves the replay mode alone and does not clear the join blocks
// first.
void StartArcadeFromTitle(uint8_t pad) {
  UnmuteAndApplyVolumes();
  SetCreditStatusOfBoth(1);
  if (IsModeSettingOne()) {
    StartTwoPlayerArcade();
  } else {
    StartOnePlayerArcade(pad);
  }
}

void RestartVersusMode(uint8_t side) {
  ResetGameSettings();
  SetLocalPlayer(side);
  GameMode = kGameModeVersus;
}

void RestartCpuVsCpuMode(uint8_t side, uint32_t automatic) {
  ResetGameSettings();
  SetLocalPlayer(side);
  GameMode = kGameModeCpuVersusCpu;
  CpuVsCpuAutoFlag = automatic;
}

void ResetGameSettingsKeepingPlayer() {
  // Saved beforehand because the reset sets the local side to 0.
  const uint8_t side = LocalPlayerSide;
  const uint32_t mask = MenuPlayerMask;
  ResetGameSettings();
  LocalPlayerSide = side;
  MenuPlayerMask = mask;
}

void ResetGameSettingsForNetVersus() {
  ResetGameSettingsKeepingPlayer();
  // Turned on after the reset, which clears all three network flags.
  NetVSMode.active = 1;
  NetVSMode.matching = 1;
  NetVSMode.linkUp = 0;
  GameMode = kGameModeArcade;
}

void StartAttractDemoMode() {
  DemoBattleFlag = 1;
  ResetGameSettings();
  // With no bit set, no pad drives the item-list menus during the demo.
  MenuPlayerMask = 0;
  GameMode = kGameModeVersus;
  // Written after the reset, which sets both levels to 0.
  CpuAirRecoveryMode = kDemoRecoveryLevel;
  CpuDownRecoveryMode = kDemoRecoveryLevel;
  LocalPlayerSide = 0;
}
