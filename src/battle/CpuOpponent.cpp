// The CPU opponent's words; a CPU character presses nothing until the CPU issue lands.
#include "battle/CpuOpponent.h"

uint32_t CpuAirRecoveryMode = 0;
uint32_t CpuDownRecoveryMode = 0;
int32_t CpuActionCounter = 0;

void ResetCpuAi() {}
void CpuThink(BattleChara*, int32_t) {}
void CpuDefenceInput(BattleObject*) {}
int CpuGuards(BattleObject*, BattleObject*) { return 0; }
int LoadCpuAiFile(int32_t, const char*) { return 0; }
int LoadCpuAiFiles(int32_t) { return 0; }
int CpuThrowEscape(BattleObject*) { return 0; }
