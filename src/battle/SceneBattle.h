// The battle scene object that the dispatcher runs, the battle engine's maximum vitality and
// the loading and release of the shared battle data that the program spine calls.
#pragma once

#include <cstdint>

#include "Quillkit/D3D_Tools.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleSeList.h"
#include "battle/BattleStage.h"
#include "battle/EffectObjects.h"
#include "battle/CharaLoader.h"
#include "battle/RoundFlow.h"
#include "shell/SceneManager.h"

class CSceneBattle : public CSceneProcessBase {
 public:
  int Process() override;
};
extern CSceneBattle SceneBattle;

// The battle engine's maximum vitality constant.
extern int32_t BattleMaxVitality;

// Battle data of the four slots and the shared battle graphics.
void FreeCharaFaceGraphics();
// The face, palette chip and cut-ins of a battle slot's character.
void LoadCharaFaceGraphics(int32_t slot, int32_t chara_no, int32_t side);
int LoadGaugeGraphics();
// The super-move cut-in picture of a slot's character; empty until the HUD graphics load.
TextureHandle GetCutInTexture(int32_t slot, int32_t index);
void ReleaseGaugeGraphics();
void ReleaseBattleDrawTextures();
