// The battle resets; nothing is reset until the character step lands.
#include "battle/BattleReset.h"

BossStageDisplayRecord BossStageDisplay;

void StepBattleStartPresentation() {}
void ResetBattleGlobals() {}
void PrerollBattle() {}
void SetCharaStartX(int32_t) {}
void InitCharaObject(BattleChara*, uint32_t, int32_t, uint32_t) {}
void SetBossStageZoom() {}
void ClearCharaRoundState(BattleChara*) {}
bool HasStoryBattleScript() { return false; }
bool BuildStoryBattleScriptPath(char*, size_t) { return false; }
