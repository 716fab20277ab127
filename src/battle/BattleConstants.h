// The battle's tuning constants, read from three text files: the type file (system
// constants, a table of free values and one gauge-and-damage parameter set per type index),
// the finish list (which moves finish a fight in a special way) and the reaction vector file.
#pragma once

#include <array>
#include <cstdint>

struct BattleObject;

constexpr const char kTypeFilePath[] = ".\\data\\_Type.txt";
constexpr const char kFinishListPath[] = ".\\_FinishList.txt";
constexpr const char kVectorFilePath[] = ".\\data\\vector.txt";
constexpr const char kOldVectorFilePath[] = ".\\data\\old\\vector.txt";

// ---- type file

// System constants; they keep their values when the type file cannot be read.
extern float FloatLimit;
extern int32_t FloatLimitHit;  // read and kept; no rule uses it
extern float UkemiTime_StartVal;
extern int32_t UkemiTime_MinusVal;
extern int32_t UkemiTime_LimitVal;
extern float MC_PlusHoseiStart;
extern float MC_PlusHoseiMax;
extern int32_t MC_ChargeCntPlus;
extern int32_t MC_ChargePlus;
extern int32_t MC_ChargePlusMax;

// One parameter set per type index (an object's type index, also its style number). Every
// field is 32 bits wide; the order is the file's.
struct BattleTypeParam {
  int32_t SparkType;
  int32_t MagicCircuitMax;
  int32_t CircuitSpark;
  int32_t ReverseBeat;
  int32_t IsReduce;
  int32_t IsExGuard;
  int32_t IsExReduce;
  int32_t ShieldType;
  int32_t ExShieldTime_Stand;
  int32_t ExShieldTime_Crouch;
  int32_t ExShieldTime_Air;
  int32_t ShieldKeepTime;
  int32_t ShieldCost;
  int32_t AdvancingCount;
  int32_t AdvancingVec;
  float AttackRatio_CrimsonHeat;
  float DefenceRatio_CrimsonHeat;
  float AttackRatio_Heat;
  float DefenceRatio_Heat;
  float AttackRatio_Max;
  float DefenceRatio_Max;
  int32_t CrimsonHeat_HpPlus;
  int32_t Heat_HpPlus;
  float MC_PlusVal;
  int32_t MC_GuardPlus;
  float VSDamageVal;
  float DamageVal_Ground;
  float DamageVal_Air;
  float DamageVal_Crouch;
  float GuardVal_Ground;
  float GuardVal_Air;
  float GuardVal_Crouch;
  int32_t GQ_StopVal;
  float GQ_RecoverVal;
  float GQ_MaxVal;
  float GG_MaxVal;
  float GG_HealVal;
  float GG_HealPlusVal;
  int32_t GG_RecoverVal;
  int32_t GG_StopVal;
  float GG_CorrectVal;
};
static_assert(sizeof(BattleTypeParam) == 164);

constexpr int32_t kBattleTypeCount = 10;
constexpr int32_t kTypeValueCount = 100;

// A record stays all zero while its "Type_n" section is missing (or the file is).
extern std::array<BattleTypeParam, kBattleTypeCount> BattleTypeParams;
// Null for a type index outside 0..9.
const BattleTypeParam* GetBattleTypeParam(int32_t type_index);
// The object's record; an all-zero one for a type index outside 0..9 or no object.
const BattleTypeParam& TypeParamOf(const BattleObject* object);

// 1 when the type file was read, else 0; the finish list is loaded either way.
int LoadTypeFile();
// The value table freed, the ten records zeroed, the finish list freed.
void FreeTypeData();
// Entry `index` of the free value table; 0 without a table or outside 0..99.
int32_t GetTypeValue(int32_t index);

// ---- finish list

constexpr int32_t kFinishListCharaCount = 200;
constexpr int32_t kFinishKindNormal = 3;
constexpr int32_t kFinishKindAD = 20;
constexpr int32_t kFinishKindLA = 21;

// Replaces the finish list when the file opens and has a "FinishList" section.
void LoadFinishList();
void FreeFinishList();
// 20 when the move is in the character's AD list, 21 in its LA list (AD first), otherwise
// 3 (also without a list, or for a character number outside 0..199).
int32_t GetFinishKind(int32_t chara_no, int32_t move_no);

// ---- reaction vector file
//
// Our reading of the file's roles (the file itself only has numbers): a reaction entry is
// what objects call their reaction "vector", its steps their reaction levels. An entry's
// four values are its recovery step, its level (the priority when two hits meet in one
// step), its replacement entry and its default recovery time. A step names the velocity
// entry of its motion and holds a hit pattern, a guard pattern, a hit stun and a push
// time, and a flag word. Numbers outside 0..9999 drop their line.

constexpr int32_t kReactionStepMax = 5;
constexpr int32_t kReactionNameSize = 32;
constexpr int32_t kVectorNumberMax = 9999;
constexpr int32_t kReactionHitStopCount = 7;
constexpr int32_t kCornerPushCount = 2;

// Step flag bits, set from the decimal digits of the step's flag number.
constexpr uint32_t kReactionStepSlideDust = 1u << 0;
constexpr uint32_t kReactionStepKnockout = 1u << 1;  // of step 0: use the knockout reaction
constexpr uint32_t kReactionStepLandingDust = 1u << 2;
constexpr uint32_t kReactionStepNoPush = 1u << 3;  // held by the walls, no push-out
constexpr uint32_t kReactionStepEndsOnLanding = 1u << 4;

struct VectorEntry {
  int32_t vx;
  int32_t vy;
  int32_t ax;
  int32_t ay;
};
static_assert(sizeof(VectorEntry) == 16);

struct ReactionStep {
  int32_t vector;  // VectorEntry number; below 0: no motion
  int32_t hit_pattern;
  int32_t guard_pattern;
  int32_t stun;
  int32_t push_time;
  uint32_t flags;
};
static_assert(sizeof(ReactionStep) == 24);

struct ReactionEntry {
  char name[kReactionNameSize];  // up to the first blank, cut to 31 bytes
  uint32_t step_count;           // at most 5
  uint32_t recovery_step;
  uint32_t level;
  uint32_t replacement;
  uint32_t recovery_time;
  ReactionStep steps[kReactionStepMax];
};
static_assert(sizeof(ReactionEntry) == 172);

// Reads ".\data\old\vector.txt" when the option word OldVector is 1, else ".\data\vector.txt";
// returns 1. A missing file leaves every table empty.
int LoadVectorFile();
// Reads the vector file from a zero-terminated text.
void LoadVectorText(const char* text);
void FreeVectorTables();

int32_t VectorEntryCount();
int32_t ReactionEntryCount();
// 1 and the entry copied when `number` is a velocity entry, else 0 (out untouched).
int GetVectorEntry(int32_t number, VectorEntry* out);
// The velocities of step `step` (0..4) of reaction entry `entry`; all zero when there are
// none. A step past the entry's count is an all-zero step, so it names velocity entry 0.
void GetReactionVector(int32_t entry, int32_t step, VectorEntry* out);
// Entry b, or its replacement when b's level is below a's and the replacement is not 0;
// b when either number is no entry.
int32_t ChooseReactionEntry(int32_t a, int32_t b);
// The step's guard pattern for selector 1, else its hit pattern; 0 without such a step.
int32_t GetReactionStepWord(int32_t entry, int32_t step, int32_t selector);
// The step's push time; 0 without such a step.
int32_t GetReactionStepExtra(int32_t entry, int32_t step);
// The step's hit stun; 0 without such a step.
int32_t GetReactionStepStun(int32_t entry, int32_t step);
// The step's flag word; 0 without such a step.
uint32_t GetReactionStepFlags(int32_t entry, int32_t step);

// Null when `entry` is no reaction entry.
const ReactionEntry* FindReactionEntry(int32_t entry);
// The entry's step count (its number of reaction levels); 0 without the entry.
int32_t VectorLevelCount(int32_t entry);
// The entry's recovery step and default recovery time; 0 without the entry.
uint32_t GetReactionRecoveryStep(int32_t entry);
uint32_t GetReactionRecoveryTime(int32_t entry);
// Bit 1 of step 0's flags: the entry turns into the knockout reaction.
bool UsesKnockoutReaction(int32_t entry);

// The default hit stop of an attack level 0..6 (0 outside).
uint8_t GetDefaultHitStop(int32_t level);
// The corner push values 0 and 1 (the second one is the first when the file gives 0).
int32_t GetCornerPushValue(int32_t index);
