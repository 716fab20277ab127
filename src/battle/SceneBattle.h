// The battle engine's entry points that the program spine calls: the battle scene object,
// the battle state words, the stage and the loading and release of battle data. The bodies
// here hold no battle yet; the battle engine fills them.
#pragma once

#include <cstdint>
#include <string>

#include "shell/SceneManager.h"

class CSceneBattle : public CSceneProcessBase {
 public:
  int Process() override;
};
extern CSceneBattle SceneBattle;

// Battle phase state word; no simulation runs while it is 0.
extern uint32_t BattlePhase;
// The battle engine's maximum vitality constant.
extern int32_t BattleMaxVitality;

// The current stage background.
struct CurrentStageRecord {
  int32_t index = -1;
  std::string name;
  void* data = nullptr;
  uint8_t loaded = 0;
};
extern CurrentStageRecord CurrentStage;
// Index -1, empty name, data freed, loaded flag clear.
void ResetCurrentStage();
void ReleaseBgData();
void ReleaseBgList();

// Battle data of the four slots and the shared battle graphics.
void ReleaseCharaSlots();
void ReleaseBattleSeLists();
void FreeCharaFaceGraphics();
int LoadBattleEffectTextures();
void FreeBattleEffectTextures();
int LoadGaugeGraphics();
void ReleaseGaugeGraphics();
int LoadKoEffectGraphics();
void ReleaseKoEffectGraphics();
void ReleaseBattleDrawTextures();
