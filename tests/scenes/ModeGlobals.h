// The words that the launchers and the scenes before a battle write, back to how a fresh
// run has them, for the tests that leave them changed.
#pragma once

#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "battle/BattleFrame.h"
#include "battle/CpuOpponent.h"
#include "net/NetVSMode.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "shell/SceneManager.h"
#include "scenes/SceneTitle.h"
#include "shell/AppJoystick.h"
#include "shell/SaveData.h"

namespace tvos_test {

inline void ResetModeGlobals() {
  GameMode = 0;
  LocalPlayerSide = 0;
  MenuPlayerMask = 0;
  ChallengerState = 0;
  CpuVsCpuAutoFlag = 0;
  DemoBattleFlag = 0;
  ReplayState.mode = kReplayModeRecord;
  AttractMode = 0;
  NetVSMode = {};
  CreditRecords = {};
  for (PlayTimer& t : g_PlayTimers) t.running = 0;
  CpuAirRecoveryMode = CpuDownRecoveryMode = 0;
  TitleJumpRequest = 0;
}

}  // namespace tvos_test
