// The gauges of a character: the magic circuit with its modes (heat, MAX, crimson heat, the
// mode without gain), the guard gauge and guard quality, the proration ratio, the circuit
// charge, the reduce-damage and ex-guard input windows, and the chain penalty.
#pragma once

#include <cstdint>

struct BattleObject;
struct ReduceDamageWindow;

// Gauge modes.
constexpr uint8_t kGaugeModeNormal = 0;
constexpr uint8_t kGaugeModeHeat = 1;
constexpr uint8_t kGaugeModeMax = 2;
constexpr uint8_t kGaugeModeCrimsonHeat = 3;
constexpr uint8_t kGaugeModeUnlimited = 5;

// Guard states.
constexpr uint32_t kGuardRefilling = 0;
constexpr uint32_t kGuardNormal = 1;
constexpr uint32_t kGuardBroken = 2;

// Reduce-damage window states.
constexpr uint32_t kReduceIdle = 0;
constexpr uint32_t kReduceCoolDown = 1;
constexpr uint32_t kReduceOpen = 2;

// Ex-guard window states.
constexpr uint32_t kExGuardWaitNeutral = 0;
constexpr uint32_t kExGuardArmed = 1;
constexpr uint32_t kExGuardOpen = 10;
constexpr uint32_t kExGuardClosed = 255;

// The chain penalty hold that lasts until the character is neutral again.
constexpr uint16_t kPenaltyHeld = 30000;
constexpr int16_t kPenaltyMax = 10000;

// ---- magic circuit and modes

// Gain or loss of circuit for the object's receiver (flash kind 1 or 2 lights the gain for 10
// or 20 frames; scaled applies the type's gain factor), with the MAX entry.
void AddMagicCircuit(BattleObject* object, int32_t amount, int32_t flash_kind, int32_t scaled);
// The per-frame gauge bookkeeping of a character: circuit charge, guard gauge and quality,
// proration, the ex-guard window and the gain flash and penalty timers. The reduce-damage
// window steps earlier, with the character's input (InputStep).
void CharaGaugeSteps(BattleObject* object);
// 0..1: circuit / maximum in mode 0, timer / length in modes 1 to 3, 1.0 in modes 4 and 5;
// 0 without a maximum, a length or a character.
float GaugeRatio(const BattleObject* object);
// Circuit fill of the owner in mode 0 (the MAX entry's ratio).
float GaugeFillRatio(const BattleObject* object);
// The gauge mode of the side's character.
int32_t GaugeModeOf(const BattleObject* object);
// The mode timer when the object is already in `mode`, else the mode's length × ratio.
int32_t GaugeModeTime(const BattleObject* object, int32_t mode);
// Heat 550, MAX 600, crimson heat 500 (750 for spark type 1); other modes 0.
int32_t GaugeModeLength(const BattleObject* object, int32_t mode);
void SetGaugeMode(BattleObject* object, int32_t mode, int32_t value, int32_t hold);
// 1 when the object's gauge may enter `mode` now.
int CanEnterMode(const BattleObject* object, int32_t mode);
// 1 when the side's gauge can pay `amount` (always in mode 5 and for 0).
int CanPayCircuit(const BattleObject* object, int32_t amount);
// The mode clock of one frame.
void StepGaugeModeClock(BattleObject* object);
// Life regained per frame in the heat modes.
int32_t ModeRegen(int32_t mode, const BattleObject* object);
// The mode-start effect of heat and MAX (while the battle phase runs); raises the object's
// mode-start sound flag.
void SpawnMaxEffect(BattleObject* object);
// The circuit break: a running break timer; the gain factor (1/256) applies while it runs.
bool HasCircuitModifier(const BattleObject* object);
uint16_t GetCircuitGainFactor(const BattleObject* object);
bool IsCircuitGainBlocked(const BattleObject* object);
// 1 when, with no round end, a character is in gauge mode 1 or 3.
int IsClockHeldByGauge(int32_t type_filter);

// ---- circuit charge

void StartCircuitCharge(BattleObject* object);
void StepCircuitCharge(BattleObject* object);

// ---- guard gauge and quality

// Guard gauge += amount (clamped); 2 when it reached the maximum, 1 when it fell to 0. A delay
// of 0 or more becomes the heal delay; one above 0 also resets the heal speed.
int AddGuardGauge(BattleObject* object, int32_t amount, int32_t delay);
void StepGuardGauge(BattleObject* object);
// The guard gauge damage of a guarded hit; the amount taken (0 when nothing applied).
int32_t ApplyGuardDamage(BattleObject* object, int32_t damage, int32_t* result);
int IsGuardGaugeLow(const BattleObject* object);
void AddGuardQuality(float amount, BattleObject* object);
void StepGuardQuality(BattleObject* object);
void CopyGuardState(const BattleObject* from, BattleObject* to);
// The guard gauge's maximum of the object's type; 0 without one.
float GuardGaugeMax(const BattleObject* object);
// Guarded hits raise the guard correction count.
void CountGuardCorrection(BattleObject* object);
// A guard crush: guard quality and its stop time back to 0.
void ResetGuardQuality(BattleObject* object);
void ClearGuardHealDelay(BattleObject* object);
// After an ex guard: the window's state and frame counter back to 0.
void ClearExGuardWindow(BattleObject* object);

// ---- proration and windows

void ReduceProrationRatio(BattleObject* object, float x);
void RecoverProrationRatio(BattleObject* object);
void StepReduceDamageWindow(ReduceDamageWindow* window, bool pressed);
void StepExGuardInput(BattleObject* object);
int IsExGuardActive(const BattleObject* object);

// ---- chain penalty

// penalty += amount (0..10000), hold := max(hold, the given hold); nothing while held.
void AddChainPenalty(BattleObject* object, int32_t amount, int32_t hold);

// The chain penalty falls once its hold has run out.
void StepChainPenalty(BattleObject* object);

// Keeps a command's gauge cost with the side's mode, to be paid when the move takes effect:
// in mode 0 the value itself, in a raised mode a share of the mode's length (0xFFFF: the
// whole mode).
void StoreModeValue(BattleObject* object, int32_t value);
// Pays the character's stored cost from its side's gauge and marks the side's stock as spent.
void PayStoredModeValue(BattleObject* chara);
// The heat activation of the gauge types that have one (mode, circuit, notice, flash, shake
// and effect); 1 when it started.
int TryStartHeat(BattleObject* object);
// The percent of damage left by the penalty.
int32_t PenaltyPercent(const BattleObject* object);
