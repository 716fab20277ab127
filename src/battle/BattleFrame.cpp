// One battle frame: the simulation step in its fixed order behind its gates, and the clocks.
#include "battle/BattleFrame.h"

#include "battle/BattleCommands.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/SystemEffects.h"
#include "battle/BattlePasses.h"
#include "battle/BattleStage.h"
#include "battle/BattleParticles.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/RoundFlow.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "training/BattleMenuHooks.h"

uint8_t BattlePaused = 0;
uint32_t BattleFrameCount = 0;
uint8_t BattleClockHold = 0;
uint32_t GlobalStopFrames = 0;
uint32_t PendingStopFrames = 0;
uint16_t SlowMotionFrames = 0;
uint16_t PendingSlowMotionFrames = 0;
uint8_t TimeStopFrames = 0;
int16_t ScreenShakeFrames = 0;
int16_t ScreenShakeKind = 0;
uint32_t SimulatedFrameCount = 0;
uint8_t BattleSimulating = 0;
uint8_t EndOfBattleCode = 0;
uint32_t RoundIndex = 0;
uint32_t FightFrameCount = 0;
uint32_t MatchFightFrameCount = 0;
uint32_t DemoBattleFlag = 0;
uint32_t SlowMotionGateOpen = 0;
uint32_t BattleTimerRan = 0;
constinit std::array<PlayerTimerBlock, 4> PlayerTimerBlocks;

namespace {

BattleStepObserver StepObserver = nullptr;

// The gates of a step: B the battle phase is running, P not paused, S no global stop, G the
// slow-motion gate open.
enum : unsigned { kGateB = 1, kGateP = 2, kGateS = 4, kGateG = 8 };

bool GatesOpen(unsigned gates) {
  if ((gates & kGateB) && BattlePhase == 0) return false;
  if ((gates & kGateP) && BattlePaused != 0) return false;
  if ((gates & kGateS) && GlobalStopFrames != 0) return false;
  if ((gates & kGateG) && IsSlowFrameSkipped()) return false;
  return true;
}

// Gates are read when the step is reached, so an earlier step of the same frame can open or
// close a later one.
bool RunStep(int step, unsigned gates) {
  if (!GatesOpen(gates)) return false;
  if (StepObserver) StepObserver(step);
  return true;
}

// A countdown word that ran this frame also counts the frame in its elapsed word.
void TickCountdowns(PlayerTimerBlock& block, int first, int end) {
  for (int k = first; k < end; ++k) {
    uint32_t& countdown = block.countdown[static_cast<size_t>(k)];
    if (countdown == 0) continue;
    --countdown;
    ++block.elapsed[static_cast<size_t>(k)];
    BattleTimerRan = 1;
  }
}

}  // namespace

void ForEachCharaInUse(void (*action)(BattleObject*)) {
  for (BattleChara& c : BattleCharas) {
    if (c.in_use) action(&c.object);
  }
}

bool IsSlowFrameSkipped() { return SlowMotionFrames != 0 && BattleFrameCount % 3 != 0; }

void StepBattle() {
  if (RunStep(1, 0)) {
    BattleSimulating = 1;
    // A super stop lets everything finish the frame in which it began; from then on only
    // what may move in a stop moves.
    SuperStopRunAll = 0;
  }
  if (RunStep(2, kGateB)) PauseMenuCheck();
  if (RunStep(3, kGateP | kGateS | kGateG)) TagSwap();
  if (RunStep(4, 0)) ForEachCharaInUse(ResolveFramePointers);
  if (RunStep(5, kGateB | kGateP | kGateS | kGateG)) RunCharaConditionPassEarly();
  if (RunStep(6, 0)) EffectAttackPass();
  if (RunStep(7, kGateB | kGateP | kGateS | kGateG)) {
    RunCharaHitPass();
    RunCharaConditionPassMain();
  }
  if (RunStep(8, 0)) EffectConditionPass();
  if (RunStep(9, 0)) TickBattleTimers();
  if (RunStep(10, 0)) StepBattlePhase();
  // The round end and the control step go on through a global stop.
  if (RunStep(11, kGateB | kGateP | kGateG)) {
    StepRoundEnd();
    RunCharaControlPass();
  }
  if (RunStep(12, 0)) StepScreenFade();
  if (RunStep(13, kGateB | kGateP | kGateS | kGateG)) {
    RunCharaPushPass();
    EffectPrePass();
    RunCharaAttackPass();
  }
  if (RunStep(14, kGateB | kGateP | kGateG)) UpdateEffects();
  if (RunStep(15, 0)) BattleSimulating = 0;
  if (RunStep(16, 0)) ForEachCharaInUse(RunFrameEffects);
  if (RunStep(17, 0)) EffectFrameEffectPass();
}

void TickBattleTimers() {
  SlowMotionGateOpen = 0;
  if (BattlePaused == 1) return;
  if (PendingStopFrames != 0) {
    GlobalStopFrames = PendingStopFrames;
    PendingStopFrames = 0;
    HitStopRequestWord = 0;
  }
  if (BattleClockHold == 0) ++BattleFrameCount;
  if (RoundEndState == 0 && !IsSlowFrameSkipped() && BattleClockHold == 0) {
    ++FightFrameCount;
    ++MatchFightFrameCount;
    if (LocalPlayerSide < kSideCount) ++SideProgress[LocalPlayerSide].progress[kProgressPlayTime];
  }
  BattleTimerRan = 0;
  if (GlobalStopFrames > 0) {
    --GlobalStopFrames;
    BattleTimerRan = 1;
  }
  for (PlayerTimerBlock& block : PlayerTimerBlocks) {
    if (GlobalStopFrames == 0 && block.stop_countdown != 0) {
      --block.stop_countdown;
      if (block.stop_companion != 0) {
        --block.stop_companion;
        BattleTimerRan = 1;
      }
    }
    if (TimeStopFrames == 0) TickCountdowns(block, 0, kPlayerTimerHalf);
    TickCountdowns(block, kPlayerTimerHalf, kPlayerTimerCount);
  }
  if (SparkCount > 0) --SparkCount;
  if (TimeStopFrames > 0) --TimeStopFrames;
  if (SlowMotionFrames > 0 && TimeStopFrames == 0) --SlowMotionFrames;
  if (PendingSlowMotionFrames != 0) {
    SlowMotionFrames = PendingSlowMotionFrames;
    PendingSlowMotionFrames = 0;
  }
  if (StageEffectCounter > 0) --StageEffectCounter;
  if (RoundEndWait > 0) --RoundEndWait;
  if (ScreenShakeFrames > 0) --ScreenShakeFrames;
  if (!IsSlowFrameSkipped()) {
    ++SimulatedFrameCount;
    SlowMotionGateOpen = 1;
  }
}

void SetBattleStepObserver(BattleStepObserver observer) { StepObserver = observer; }
