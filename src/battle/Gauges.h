// The gauges: magic circuit, gauge modes, guard gauge and the circuit modifiers. These arrive
// with the gauges issue; until then no gauge moves.
#pragma once

#include <cstdint>

struct BattleObject;

// Adds to the circuit of the object's gauge owner (delay mode 0..2, scale flag).
void AddMagicCircuit(BattleObject* object, int32_t amount, int32_t delay_mode, int32_t scale);
// The per-frame gauge bookkeeping of a character.
void CharaGaugeSteps(BattleObject* object);
// The gauge-mode clock of a character, every step.
void StepGaugeModeClock(BattleObject* object);
// The chain penalty falls once its hold has run out.
void StepChainPenalty(BattleObject* object);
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
// The chain penalty: penalty += amount (0..10000), hold := max(hold, the given hold).
void AddChainPenalty(BattleObject* object, int32_t amount, int32_t hold);

// Asked by the command start; until the gauges land no circuit can pay a cost.
// 1 when the object's gauge can pay `cost` (always for a cost of 0 or less).
int CanPayCircuit(const BattleObject* object, int32_t cost);
// Keeps a value (a command's gauge cost) to be paid when the move takes effect.
void StoreModeValue(BattleObject* object, int32_t value);
// The heat activation of the gauge types that have one (mode, circuit, notice, flash, shake,
// effect and the heat start hook); 1 when it started.
int TryStartHeat(BattleObject* object);
// 1 when the object's gauge may enter `mode` now.
int CanEnterMode(const BattleObject* object, int32_t mode);
// The side gauge hook: the guard gauge state follows the gauges from one teammate to the other.
void CopyGuardState(const BattleObject* from, BattleObject* to);
// Starts the circuit charge of a character.
void StartCircuitCharge(BattleObject* object);
