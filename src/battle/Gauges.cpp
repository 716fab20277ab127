// The gauges; nothing moves until the gauges issue lands.
#include "battle/Gauges.h"

#include "battle/BattleObjects.h"

void AddMagicCircuit(BattleObject*, int32_t, int32_t, int32_t) {}
void CharaGaugeSteps(BattleObject*) {}
float GaugeRatio(const BattleObject*) { return 0.0f; }
void ApplyGuardDamage(BattleObject*, int32_t, int32_t* result) {
  if (result) *result = 0;
}
int IsGuardGaugeLow(const BattleObject*) { return 0; }
void ReduceProrationRatio(BattleObject*, float) {}
int IsExGuardActive(const BattleObject*) { return 0; }
void CountGuardCorrection(BattleObject*) {}
void ClearExGuardWindow(BattleObject*) {}
void ResetGuardQuality(BattleObject*) {}
void ClearGuardHealDelay(BattleObject*) {}
float GuardGaugeMax(const BattleObject*) { return 0.0f; }
int32_t GaugeModeOf(const BattleObject*) { return 0; }
void SpawnMaxEffect(BattleObject*) {}
bool HasCircuitModifier(const BattleObject*) { return false; }
uint16_t GetCircuitGainFactor(const BattleObject*) { return 0; }
bool IsCircuitGainBlocked(const BattleObject*) { return false; }
int IsClockHeldByGauge(int32_t) { return 0; }
int AddGuardGauge(BattleObject*, int32_t, int32_t) { return 0; }
void AddGuardQuality(float, BattleObject*) {}
void SetGaugeMode(BattleObject*, int32_t, int32_t, int32_t) {}
void AddChainPenalty(BattleObject*, int32_t, int32_t) {}
