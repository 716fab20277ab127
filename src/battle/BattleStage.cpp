// The current stage; no stage loads until the stage issue lands.
#include "battle/BattleStage.h"

#include <cstdlib>

CurrentStageRecord CurrentStage;
uint32_t BgDrawWord = 0;
uint32_t StageEffectCounter = 0;
uint32_t StageCutInFront = 0;
FrontObjectFadeRecord FrontObjectFade;
std::array<ScreenEffectSource, kScreenEffectSources> ScreenEffectRequests{};

void ResetCurrentStage() {
  CurrentStage.index = -1;
  CurrentStage.name.clear();
  std::free(CurrentStage.data);
  CurrentStage.data = nullptr;
  CurrentStage.loaded = 0;
}

int LoadBgDataFile(int32_t) { return 0; }
void ReleaseBgData() {}
void ReleaseBgList() {}
void ResetStageObjects() {}
void UpdateAndDrawBg(int32_t) {}
