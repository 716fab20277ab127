// Entry points of the battle engine used by the program spine; the battle engine's own
// issue replaces these bodies.
#include "battle/SceneBattle.h"

#include <cstdlib>

CSceneBattle SceneBattle;
uint32_t BattlePhase = 0;
int32_t BattleMaxVitality = 0;
CurrentStageRecord CurrentStage;

int CSceneBattle::Process() {
  if (SceneInitRequest) {
    SceneInitRequest = 0;
    Start();
  }
  SceneInputStep();
  return 1;
}

void ResetCurrentStage() {
  CurrentStage.index = -1;
  CurrentStage.name.clear();
  std::free(CurrentStage.data);
  CurrentStage.data = nullptr;
  CurrentStage.loaded = 0;
}

void ReleaseBgData() {}
void ReleaseBgList() {}
void ReleaseCharaSlots() {}
void ReleaseBattleSeLists() {}
void FreeCharaFaceGraphics() {}
int LoadBattleEffectTextures() { return 0; }
void FreeBattleEffectTextures() {}
int LoadGaugeGraphics() { return 0; }
void ReleaseGaugeGraphics() {}
int LoadKoEffectGraphics() { return 1; }
void ReleaseKoEffectGraphics() {}
void ReleaseBattleDrawTextures() {}
