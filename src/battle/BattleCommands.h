// Input commands and move choice: the character's command set, command matching against the
// input history, the move selection and system commands, and the partners with the tag swap.
// These arrive with the input and commands issue; until then no command starts.
#pragma once

#include <cstdint>

struct BattleChara;
struct BattleObject;
struct CommandSet;
struct InputHistory;

// Nonzero when the character's command set has entry `command` and it may be used now.
int CommandUsable(const BattleObject* object, uint32_t command);
// Marks the pending inputs as used (run length 30000) so that they cannot match again.
void ConsumeInputHistory(InputHistory* history);
// Per-frame input bookkeeping of a character's command set.
void InputStep(const CommandSet* commands, uint32_t button_held);
// The command lists of a character (for a CPU character only while its command request
// byte is set).
void RunCommandLists(BattleObject* object);
// Nonzero when the command entry started.
int StartCommand(BattleChara* chara, uint32_t command);
// The flag byte of a character's command set (bit 0x40 stops the CPU's gauge latch); 0 without.
uint8_t CommandFlagByte(const CommandSet* commands);
// The hit recoveries' conditions and markers. Air: the air-recovery flag is set, the reaction
// level is neither 0 nor 255, hit stun is not positive and the reaction frame counter is below
// 5. Down: counts the recovery window down to 1; at 1 arms the recovery (and marks it taken)
// when a busy airborne frame without hit stun has reached its reaction frame target, else
// disarms it; 1 while armed.
int AirRecoveryPossible(const BattleObject* object);
int StepDownRecoveryWindow(BattleObject* object);
void SetRecoveryTaken(BattleObject* object);
void SetRecoveryDone(BattleObject* object);
// Frames since the character's throw started.
int32_t ThrowFrameCounter(const BattleObject* object);
// -1 when no command started.
int FindAndStartCommand(BattleChara* chara);
void MoveSelect(BattleObject* object, uint32_t buttons, uint8_t raw_direction);
// 0 and 2 let the command search run.
int SystemCommands(BattleObject* object);
int IsSpecialCancelWindow(const BattleObject* object);
int IsCancelablePattern17or18(const BattleObject* object);
int GetCancelClass(const BattleObject* object, uint32_t pattern);
// 0 no, 1 yes, 2 special.
int CheckCancelRule(const BattleObject* object, uint32_t pattern);
int CheckCancelHistory(const BattleObject* object, uint32_t pattern);
void SetPendingAction(BattleObject* object, uint32_t pattern);
int HasGaugeForCost(const BattleObject* object, int32_t cost);
void SetPendingGaugeCost(BattleObject* object, int32_t cost);

// Partners.
void TagSwap();
int PartnerCall(BattleObject* object);
void PartnerStep(BattleObject* object);
void AssistPartnerStep(BattleObject* object);
void StepPartnerModeStandby(BattleObject* object);
void StepStandbyPartner(BattleObject* object);
BattleObject* GetActiveMember(BattleObject* object);
// The teammate when the object is its side's active character, else the object; null
// without a teammate.
BattleObject* AssistCharacterOf(BattleObject* object);
// 2 when an attack of the other side within 200 pixels is on the first tick of its frame,
// 1 for any other such attack, 0 when none.
int AttackNearby(const BattleObject* object);
void ClearCancelHistory(BattleObject* object);
// Marks basic pattern `bit` (1..9) as used in the cancel history.
void MarkCancelHistory(BattleObject* object, int32_t bit);
bool IsActiveMember(const BattleObject* object);
int StockReady(const BattleObject* object);
