// The current stage and the stage words of the battle.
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
  CurrentStage.size = 0;
  CurrentStage.loaded = 0;
}
