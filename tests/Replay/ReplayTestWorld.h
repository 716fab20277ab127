// The few battle and scene records that the replay code reads and writes, set by hand for
// its tests and put back to their start values around each test.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/RoundFlow.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"

namespace tvos_test {

class ReplayTestWorld {
 public:
  struct WinState {
    int32_t count = 0;
    std::vector<int32_t> marks;
    uint8_t match_point = 0;
  };

  ReplayTestWorld() { Reset(); }
  ~ReplayTestWorld() { Reset(); }

  // The side's point character: slot `side` in use with this roster number and style.
  void SetSideChara(int side, int32_t chara_no, int32_t style) {
    BattleTeams[side].active_slot = static_cast<uint32_t>(side);
    BattleChara& c = BattleCharas[side];
    c.in_use = 1;
    c.object.chara_no = static_cast<uint8_t>(chara_no);
    c.object.type_index = static_cast<int16_t>(style);
  }
  void ClearSide(int side) { BattleCharas[side].in_use = 0; }

  void SetSnapshotState(int32_t final_round, const WinState (&wins)[2], const int32_t (&circuits)[4]) {
    FinalRoundMarker = final_round;
    for (int side = 0; side < 2; ++side) {
      SideWinRecords[side].rounds_won = wins[side].count;
      SideWinRecords[side].marks = {};
      for (size_t i = 0; i < wins[side].marks.size(); ++i) SideWinRecords[side].marks[i] = wins[side].marks[i];
      SideWinRecords[side].match_point = wins[side].match_point;
    }
    for (int c = 0; c < 4; ++c) BattleCharas[c].object.magic_circuit = circuits[c];
  }

 private:
  void Reset() {
    g_PlayerSetup = {};
    g_BattleRules = {};
    BattleClockHold = 0;
    RoundEndState = 0;
    FinalRoundMarker = 0;
    SideWinRecords = {};
    for (BattleChara& c : BattleCharas) c = BattleChara{};
    BattleTeams = {};
    BattleStageNumber = 0;
    BattleMusicNumber = 0;
    GameMode = 0;
    LocalPlayerSide = 0;
    SideProgress = {};
    SceneId = 0;
    SceneInitRequest = 0;
    ChallengerState = 0;
    MenuPlayerIndex = 0;
  }
};

}  // namespace tvos_test
