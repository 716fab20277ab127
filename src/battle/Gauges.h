// The gauges: magic circuit, gauge modes, guard gauge and the circuit modifiers. These arrive
// with the gauges issue; until then no gauge moves.
#pragma once

#include <cstdint>

struct BattleObject;

// Adds to the circuit of the object's gauge owner (delay mode 0..2, scale flag).
void AddMagicCircuit(BattleObject* object, int32_t amount, int32_t delay_mode, int32_t scale);
// The per-frame gauge bookkeeping of a character.
void CharaGaugeSteps(BattleObject* object);
// The gauge fraction of the owner's gauge mode; 0 without a gauge.
float GaugeRatio(const BattleObject* object);
// The gauge mode of the circuit owner.
int32_t GaugeModeOf(const BattleObject* object);
void SpawnMaxEffect(BattleObject* object);
bool HasCircuitModifier(const BattleObject* object);
uint16_t GetCircuitGainFactor(const BattleObject* object);
bool IsCircuitGainBlocked(const BattleObject* object);
// 1 when, with no round end, a character is in gauge mode 1 or 3.
int IsClockHeldByGauge(int32_t type_filter);
// Guard gauge += amount (clamped); 2 when it reached the maximum, 1 when it fell to 0.
int AddGuardGauge(BattleObject* object, int32_t amount, int32_t delay);
void AddGuardQuality(float amount, BattleObject* object);
void SetGaugeMode(BattleObject* object, int32_t mode, int32_t value, int32_t hold);
// Guard gauge damage of a guarded hit; *result 1 when the gauge ran out.
void ApplyGuardDamage(BattleObject* object, int32_t damage, int32_t* result);
int IsGuardGaugeLow(const BattleObject* object);
void ReduceProrationRatio(BattleObject* object, float x);
int IsExGuardActive(const BattleObject* object);
// Guarded hits raise the guard correction count.
void CountGuardCorrection(BattleObject* object);
void ClearExGuardWindow(BattleObject* object);
// A guard crush: guard quality and its stop time back to 0.
void ResetGuardQuality(BattleObject* object);
void ClearGuardHealDelay(BattleObject* object);
// The guard gauge's maximum of the object's type; 0 without one.
float GuardGaugeMax(const BattleObject* object);
// The chain penalty: penalty += amount (0..10000), hold := max(hold, the given hold).
void AddChainPenalty(BattleObject* object, int32_t amount, int32_t hold);
