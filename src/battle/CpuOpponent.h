// The CPU opponent: its scripts, the per-frame think and defence input, and the recovery
// modes that training sets. The opponent arrives with the CPU issue; until then a CPU
// character presses nothing.
#pragma once

#include <cstdint>

struct BattleChara;
struct BattleObject;

// 4 in a game mode's battle, 0 in training, or the training settings.
extern uint32_t CpuAirRecoveryMode;
extern uint32_t CpuDownRecoveryMode;
// Frames up to 241 while the dummy is not in hit stun; restarts at 1 during hit stun.
extern int32_t CpuActionCounter;

void ResetCpuAi();
void CpuThink(BattleChara* chara, int32_t slot);
// Writes the object's raw direction and button word.
void CpuDefenceInput(BattleObject* object);
// Whether a CPU character about to be hit guards.
int CpuGuards(BattleObject* object, BattleObject* attacker);
// Loads a ".cpf" script into a buffer slot; 1 on success.
int LoadCpuAiFile(int32_t slot, const char* path);
int LoadCpuAiFiles(int32_t side);
// Whether a thrown CPU character escapes the throw now.
int CpuThrowEscape(BattleObject* object);
