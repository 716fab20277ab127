// The round flow's shared words; the phase machine is in BattlePhase.cpp, the round end in
// RoundEnd.cpp. The round initialisation and the next-round decision belong to the battle
// scene, which leaves them empty until it lands.
#include "battle/RoundFlow.h"

uint32_t BattlePhase = 0;
uint8_t RoundEndState = 0;
uint16_t RoundEndWait = 0;
uint32_t RoundEndCounter = 0;
int32_t KoCauseWord = 0;
int32_t FinalRoundMarker = 0;
int32_t RoundTimer = 0;
float HudSlide = 0.0f;
float HudSlideTarget = 0.0f;
float BattleStartFactor = 0.0f;
uint8_t HudOffByte = 0;
uint8_t DrawOffByte = 0;
uint8_t HideChara32 = 0;
uint32_t LastFinishType = 0;
uint32_t SpecialKnockoutSetting = 0;
std::array<SideWinRecord, 2> SideWinRecords;

void InitBattleRound() {}
void DecideNextRound() {}
void ShowNotice(int32_t, int32_t) {}
