// The scenes' words that the battle reads; the scene steps wait for their issues.
#include "scenes/BattleSceneHooks.h"

#include "battle/CpuOpponent.h"
#include "scenes/GameMode.h"

// Defines, with their start values, the words that the battle and the scenes share, and picks the
// CPU recovery modes from the current GameMode.
uint32_t RankingSourceFlag = 0;
uint8_t ArcadeBlockFlag = 0;
uint32_t BattleEventNumber = 0;
uint32_t ArcadeEventFlag = 0;
uint32_t MenuPlayerIndex = 0;
StoryBattleOverridesRecord StoryBattleOverrides;
std::array<uint8_t, 4> StoryCharaVisible{1, 1, 1, 1};

void StartGameModeBattle() {
  // Training gets 0 and each other mode gets 4, for air and down recovery alike.
  uint32_t mode = GameMode == kGameModeTraining ? 0u : 4u;
  CpuAirRecoveryMode = mode;
  CpuDownRecoveryMode = mode;
}

void LoadStoryBattleScript() {}
void LoadStoryEndingScript() {}
void StartStoryScript() {}
int32_t RunStoryScript(const std::array<int32_t, 5>&) { return 0; }
void SkipStoryScript() {}
void FreeStoryMessageTexture() {}
