// The battle scene object that the dispatcher runs, the battle engine's maximum vitality and
// the loading and release of the shared battle data that the program spine calls; the first
// frame of a round, its pre-roll, the battle's drawing of every frame and the attract demo.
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

// Where a battle is on its way out: the network end agreement comes in two steps.
enum : uint32_t {
  kEndSyncRunning = 0,
  kEndSyncWaitEnd = 1,    // both peers agree on the end marker value
  kEndSyncWaitFinal = 2,  // both peers agree on the final value
  kEndSyncLeaving = 3,
};

class CSceneBattle : public CSceneProcessBase {
 public:
  int Process() override;
  void Update() override;
  uint32_t end_sync = kEndSyncRunning;
};
extern CSceneBattle SceneBattle;

// Nonzero when the other side may join an arcade game and pressed start; it then takes the
// join over (credit words, team counter).
int CheckChallengerEntry();

// The battle engine's maximum vitality constant.
extern int32_t BattleMaxVitality;

// Battle data of the four slots and the shared battle graphics.
void ReleaseBattleDrawTextures();

// The first frame of every round; SceneInitRequest 0xFF (the training restart) runs the same
// without the data being loaded again.
void InitBattleScene();
constexpr uint8_t kSceneRestartRequest = 0xFF;
// PrerollBattle (BattleReset.h) runs this many silent simulation frames.
constexpr int kPrerollFrames = 6;
// Runs once the dispatcher has left the battle; the stage stays for the winner demo.
void ExitBattleScene();
// The battle's drawing. It belongs to the simulation (the camera, the particles, the notices
// and the HUD's refills move with it), so it runs after every StepBattle, drawn or not.
void DrawBattle();
// The attract demo's banner and its end after 1800 fight frames or 4800 battle frames.
void UpdateDemoBattle();
constexpr uint32_t kDemoFightFrames = 1800;
constexpr uint32_t kDemoBattleFrames = 4800;

// A full-screen fade over the battle, drawn while its alpha byte (bits 24..31) is nonzero.
extern uint32_t ScreenFadeColour;
// The full-screen fade colour's bucket, and the demo banner's.
constexpr uint32_t kBattleFadeBucket = 506;
constexpr uint32_t kDemoBannerBucket = 1023;
