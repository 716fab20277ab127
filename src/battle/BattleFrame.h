// One battle frame: the battle-frame globals, the per-slot timer blocks, the simulation step
// with its pause, stop, slow-motion and phase gates, and the battle clocks.
#pragma once

#include <array>
#include <cstdint>

// Battle-frame globals; all zero at program start.
extern uint8_t BattlePaused;        // 1 while a pause or training menu holds the battle
extern uint32_t BattleFrameCount;   // frames since the round's first frame
// The battle control state: 2 from the round initialisation until the fight music, 1 during
// the round call, 0 in the fight. Nonzero holds the frame count and the fight clocks.
extern uint8_t BattleClockHold;
extern uint32_t GlobalStopFrames;   // whole-battle stop left
extern uint32_t PendingStopFrames;  // becomes GlobalStopFrames at the next clock tick
extern uint16_t SlowMotionFrames;
extern uint16_t PendingSlowMotionFrames;
// The KO pause, 60 frames from the round end on: while nonzero the first half of every slot's
// countdowns and the slow-motion countdown pause, and no trail image is drawn.
extern uint8_t TimeStopFrames;
extern int16_t ScreenShakeFrames;
extern int16_t ScreenShakeKind;
extern uint32_t SimulatedFrameCount;  // frames in which the slow-motion gate was open
extern uint8_t BattleSimulating;      // 1 while the simulation passes run
extern uint8_t EndOfBattleCode;       // 0 while the battle goes on
extern uint32_t RoundIndex;           // round of the match, 0 for the first
extern uint32_t FightFrameCount;
extern uint32_t MatchFightFrameCount;
extern uint32_t DemoBattleFlag;
// Set by the clocks: 1 when the slow-motion gate was open this frame.
extern uint32_t SlowMotionGateOpen;
// Set by the clocks: 1 when the stop or any slot's countdown ran this frame (the round
// timer stands still then).
extern uint32_t BattleTimerRan;

// The timers of one battle slot, set by the condition and effect handlers.
constexpr int kPlayerTimerCount = 64;
constexpr int kPlayerTimerHalf = 32;  // words below this pause during the KO pause
struct PlayerTimerBlock {
  std::array<uint32_t, kPlayerTimerCount> countdown{};
  std::array<uint32_t, kPlayerTimerCount> elapsed{};  // frames in which countdown k ran
  std::array<uint32_t, kPlayerTimerCount> initial{};
  uint32_t stop_countdown = 0;  // frames of a super stop started by this slot
  uint32_t stop_companion = 0;
  uint32_t stop_stamp = 0;      // raised each time the slot starts a stop
};
extern std::array<PlayerTimerBlock, 4> PlayerTimerBlocks;

template <class V>
void VisitFields(V& v, PlayerTimerBlock& b) {
  v("countdown", b.countdown);
  v("elapsed", b.elapsed);
  v("initial", b.initial);
  v("stop_countdown", b.stop_countdown);
  v("stop_companion", b.stop_companion);
  v("stop_stamp", b.stop_stamp);
}

// True while slow motion skips this frame: SlowMotionFrames nonzero and the frame count
// not a multiple of 3.
bool IsSlowFrameSkipped();
struct BattleObject;
// The action on every in-use character object, slots 0 to 3.
void ForEachCharaInUse(void (*action)(BattleObject*));
// The simulation step of one battle frame.
void StepBattle();
// The battle clocks (step 9 of StepBattle).
void TickBattleTimers();

// Tests watch which steps of StepBattle run: the observer is called with the step number
// (1..17) just before a step whose gates are open runs. Null switches it off.
using BattleStepObserver = void (*)(int step);
void SetBattleStepObserver(BattleStepObserver observer);
