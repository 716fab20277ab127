// The battle scene object that the dispatcher runs, the battle engine's maximum vitality and
// the loading and release of the shared battle data that the program spine calls.
#pragma once

#include <cstdint>

#include "battle/BattleOverlays.h"
#include "battle/BattleSeList.h"
#include "battle/BattleStage.h"
#include "battle/EffectObjects.h"
#include "battle/CharaLoader.h"
#include "battle/GaugeGraphics.h"
#include "battle/RoundFlow.h"
#include "shell/SceneManager.h"

class CSceneBattle : public CSceneProcessBase {
 public:
  int Process() override;
};
extern CSceneBattle SceneBattle;

// Nonzero when the other side may join an arcade game and pressed start; it then takes the
// join over (credit words, team counter).
int CheckChallengerEntry();

// The battle engine's maximum vitality constant.
extern int32_t BattleMaxVitality;

// Battle data of the four slots and the shared battle graphics.
void ReleaseBattleDrawTextures();
