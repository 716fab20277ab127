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
// The command set's random guard break ("SPCritical") and its KO-effect byte.
bool HasRandomGuardBreak(const BattleObject* object);
int32_t CommandSetKoEffect(const BattleObject* object);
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
void ClearCancelHistory(BattleObject* object);
// Marks basic pattern `bit` (1..9) as used in the cancel history.
void MarkCancelHistory(BattleObject* object, int32_t bit);
bool IsActiveMember(const BattleObject* object);
int StockReady(const BattleObject* object);
// The command set's defence factor for the life quarter (0 full .. 3 lowest); 1.0 without a set.
float CommandDefenceFactor(const CommandSet* commands, int32_t quarter);
