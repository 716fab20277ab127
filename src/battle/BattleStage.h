// The stage background of the battle: the current stage, its per-frame animation and drawing,
// and the stage words the battle reads. The stage itself arrives with the loading issue;
// until then no stage is loaded.
#pragma once

#include <cstdint>
#include <string>

struct CurrentStageRecord {
  int32_t index = -1;
  std::string name;
  void* data = nullptr;
  uint8_t loaded = 0;
};
extern CurrentStageRecord CurrentStage;
// Index -1, empty name, data freed, loaded flag clear.
void ResetCurrentStage();

// Cleared by the battle's drawing every frame before the background runs.
extern uint32_t BgDrawWord;
// Counted down by the battle clocks; set by particle spawns.
extern uint32_t StageEffectCounter;
// Nonzero: the super-move cut-in draws in front.
extern uint32_t StageCutInFront;

// Loads the stage data file of the selected stage (the loader job); 1 on success.
int LoadBgDataFile(int32_t mode);
void ReleaseBgData();
void ReleaseBgList();
void ResetStageObjects();
void UpdateAndDrawBg(int32_t mode);
