// The battle scene as the dispatcher sees it; the assembled battle scene replaces the frame
// body, and the loading issues the data bodies.
#include "battle/SceneBattle.h"

#include "battle/BattleSound.h"

CSceneBattle SceneBattle;
int32_t BattleMaxVitality = 0;

int CSceneBattle::Process() {
  if (SceneInitRequest) {
    SceneInitRequest = 0;
    Start();
  }
  // The sound model counts every update past the input step, paused ones too.
  if (SceneInputStep()) StepBattleSeModel();
  return 1;
}

int CheckChallengerEntry() { return 0; }

void ReleaseBattleDrawTextures() {}
