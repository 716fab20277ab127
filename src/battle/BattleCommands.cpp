// Commands and partners; no command starts until the input and commands issue lands.
#include "battle/BattleCommands.h"

#include "battle/BattleObjects.h"

int CommandUsable(const BattleObject*, uint32_t) { return 0; }
void ConsumeInputHistory(InputHistory*) {}
void InputStep(const CommandSet*, uint32_t) {}
void RunCommandLists(BattleObject*) {}
int StartCommand(BattleChara*, uint32_t) { return 0; }
int FindAndStartCommand(BattleChara*) { return -1; }
void MoveSelect(BattleObject*, uint32_t, uint8_t) {}
int SystemCommands(BattleObject*) { return 0; }
int IsSpecialCancelWindow(const BattleObject*) { return 0; }
int IsCancelablePattern17or18(const BattleObject*) { return 0; }
int GetCancelClass(const BattleObject*, uint32_t) { return 0; }
int CheckCancelRule(const BattleObject*, uint32_t) { return 0; }
int CheckCancelHistory(const BattleObject*, uint32_t) { return 0; }
void SetPendingAction(BattleObject*, uint32_t) {}
bool HasRandomGuardBreak(const BattleObject*) { return false; }
int32_t CommandSetKoEffect(const BattleObject*) { return 0; }
int HasGaugeForCost(const BattleObject*, int32_t) { return 0; }
void SetPendingGaugeCost(BattleObject*, int32_t) {}

void TagSwap() {}
int PartnerCall(BattleObject*) { return 0; }
void PartnerStep(BattleObject*) {}
void AssistPartnerStep(BattleObject*) {}
void StepPartnerModeStandby(BattleObject*) {}
void StepStandbyPartner(BattleObject*) {}
BattleObject* GetActiveMember(BattleObject* object) { return object; }
BattleObject* AssistCharacterOf(BattleObject*) { return nullptr; }
void ClearCancelHistory(BattleObject*) {}
void MarkCancelHistory(BattleObject*, int32_t) {}
bool IsActiveMember(const BattleObject*) { return true; }
int StockReady(const BattleObject*) { return 0; }
float CommandDefenceFactor(const CommandSet*, int32_t) { return 1.0f; }
