// The round flow's state; its steps leave the battle where it is until the round flow lands.
#include "battle/RoundFlow.h"

#include <cstddef>
#include "battle/BattleSound.h"

uint32_t BattlePhase = 0;
uint8_t RoundEndState = 0;
uint16_t RoundEndWait = 0;
uint32_t RoundEndCounter = 0;
int32_t KoCauseWord = 0;
uint32_t WinnerSide = 255;
int32_t FinalRoundMarker = 0;
int32_t RoundTimer = 0;
uint8_t TrailBlockCounter = 0;
float HudSlide = 0.0f;
float HudSlideTarget = 0.0f;
float BattleStartFactor = 0.0f;
uint8_t HudOffByte = 0;
uint8_t DrawOffByte = 0;
uint8_t HideChara32 = 0;
uint32_t LastFinishType = 0;
uint32_t BgStopTimer = 0;
uint32_t SpecialKnockoutSetting = 0;
std::array<SideWinRecord, 2> SideWinRecords;
uint32_t ScreenFadeColour = 0;

void StepBattlePhase() {}
void StepRoundEnd() {}
void CheckFastForward() {}
// A round starts with every battle sound stopped, in the model as on the device.
void ResetRound(int32_t) { StopAllBattleSe(); }
void InitBattleRound() {}
void DecideNextRound() {}
void StepScreenFade() {}
void StepHudFactor() {}
void TickRoundTimer() {}
void AddWinMark(int, int32_t) {}
void SpawnWinMarkEffect(int, int32_t) {}
void RecordRoundResult() {}
void SettleWinMarks(int side) {
  if (side < 0 || side >= static_cast<int>(SideWinRecords.size())) return;
  for (int32_t& mark : SideWinRecords[static_cast<size_t>(side)].marks) {
    if (mark >= kWinMarkFlying) mark -= kWinMarkFlying;
  }
}
void ShowNotice(int32_t, int32_t) {}
