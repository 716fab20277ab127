// The battle scene: the order of one battle frame around the simulation step, the first
// frame of a round and the battle's drawing.
#include "battle/SceneBattle.h"

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/Vdx6Draw.h"
#include "battle/BattleCamera.h"
#include "battle/BattleDraw.h"
#include "battle/BattleEnd.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHud.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattlePasses.h"
#include "battle/BattleReset.h"
#include "battle/BattleSetup.h"
#include "battle/BattleSound.h"
#include "battle/BattleStageData.h"
#include "battle/BattleStageRuntime.h"
#include "battle/BattleStart.h"
#include "battle/CpuOpponent.h"
#include "battle/FrameControl.h"
#include "net/MatchingClient.h"
#include "net/NetVSMode.h"
#include "net/WSServerClient.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "scenes/StoryDisplay.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "training/BattleMenuHooks.h"

CSceneBattle SceneBattle;
int32_t BattleMaxVitality = 0;
uint32_t ScreenFadeColour = 0;

namespace {

constexpr uint32_t kFadeAlphaMask = 0xFF000000u;

void RunLiveEffectFrameEffects() {
  for (BattleEffect& e : BattleEffects) {
    if (e.in_use && !e.object.destroyed) RunFrameEffects(&e.object);
  }
}

}  // namespace

int CSceneBattle::Process() {
  if (SceneInitRequest) InitBattleScene();
  if (PollNetVSSession() == 1) {
    if (NetFrameHeld && NetFrameHeldSeen == 0) NetFrameHeldSeen = 1;
    Update();
  }
  if (SceneId != kSceneBattle) ExitBattleScene();
  return 1;
}

void CSceneBattle::Update() {
  if (SceneInputStep() == 0) return;
  UpdateDemoBattle();
  StepBattle();
  DrawBattle();
  // The sound model takes this frame's requests before the scene loop flushes them, and
  // counts the updates past the input step that the battle runs: a paused frame holds it like
  // the rest of the battle, so a sound's time left is the same after a pause as in the replay
  // of the match, which has no pause.
  if (!BattlePaused) StepBattleSeModel();
  switch (end_sync) {
    case kEndSyncRunning: RunBattleEndStep(); break;
    case kEndSyncWaitEnd: WaitNetEndAgreement(); break;
    case kEndSyncWaitFinal: WaitNetEndAgreementFinal(); break;
    default: break;
  }
}

void InitBattleScene() {
  if (NetVSMode.linkUp == 1) RandSeedAllFromShared(&NetSharedSeed);
  if (RoundIndex == 0) {
    NetSessionWords.input_word = 0;
    SetupBattleSettings();
    if (NetVSMode.linkUp == 1) {
      WSServerClient.key_data_ended = 0;
      QueueKeyDelayEntries(PadWireInput{}, PadWireInput{});
      // A new game: its result is counted once, by the battle or the winner demo.
      AppMatchingClient.result_recorded = 0;
    }
    SceneBattle.end_sync = kEndSyncRunning;
    // Training's own restart keeps its presentation running on.
    if (SceneInitRequest != kSceneRestartRequest) ResetBattleCarryOver();
  }
  if (AppJoystick) AppJoystick->ResetAll();
  ResetCpuAi();
  ResetBattleGlobals();
  ResetRound(0);
  if (GameMode == kGameModeTraining) ResetTraining();
  ResetBattleStart();
  PrerollBattle();
  // The sounds the preroll asked for start with the battle. A network peer still waiting
  // for its opponent's keys runs no update in this frame, and the frame's flush would take
  // them past the sound model: the model takes them here, on every peer alike.
  TakeBattleSeRequests();
  if (SceneInitRequest == kSceneRestartRequest) Shatter.clock = 1.0f;
  SceneInitRequest = 0;
  if (RoundIndex == 0) SceneBattle.Start();
}

void PrerollBattle() {
  for (int frame = 0; frame < kPrerollFrames; ++frame) {
    BattleSimulating = 1;
    ForEachCharaInUse(ResolveFramePointers);
    RunCharaConditionPassEarly();
    RunCharaConditionPassMain();
    EffectConditionPass();
    RunCharaControlPass();
    UpdateEffects();
    BattleSimulating = 0;
    ForEachCharaInUse(RunFrameEffects);
    RunLiveEffectFrameEffects();
  }
  BattleSimulating = 1;
}

void ExitBattleScene() {
  if (SceneId != kSceneWinnerDemo) {
    ReleaseBgData();
    ResetCurrentStage();
  }
  for (int32_t slot = 0; slot < kHudFaceSetCount; ++slot) FreeCharaFaceGraphics(slot);
  ClearSpriteTextureCache();
  CloseTrainingMenus();
}

void DrawBattle() {
  UpdateStoryBattleCamera();
  const bool draw_battle = StoryBattleOverrides.draw_battle != 0;
  if (draw_battle) {
    DrawCharas();
    DrawEffects();
    StepAndDrawParticles();
  }
  // The combo bookkeeping in the notice step is simulation: it runs whether drawn or not.
  StepBattleNotices();
  DrawBattleHud();
  BgDrawWord = 0;
  if (draw_battle) UpdateAndDrawBg(1);
  if (ScreenFadeColour & kFadeAlphaMask) {
    GameDrawColorRect(0, 0, 640, 480, ScreenFadeColour, kBattleFadeBucket - kGameLayerBucketBase);
  }
}

void UpdateDemoBattle() {
  if (DemoBattleFlag == 0) return;
  BlendMode = 2;
  GameDrawPicture(GaugeGraphics.demo_overlay, 192, 362, 256, 96, 0, 0, 256, 96, 0xFFFFFFFFu, 0,
                  kDemoBannerBucket - kGameLayerBucketBase);
  BlendMode = 1;
  if (FightFrameCount > kDemoFightFrames || BattleFrameCount > kDemoBattleFrames) EndOfBattleCode = 1;
}

void ReleaseBattleDrawTextures() {}
