// The CPU opponent: the ".cpf" scripts with their row selection and cells, the difficulty
// tables, the per-frame think and defence input, guarding, recoveries and the training dummy.
// The CPU writes the same input words a pad writes (direction and buttons of BattleObject), so
// every CPU move goes through the ordinary command matching and move selection.
#pragma once

#include <array>
#include <cstdint>

struct BattleChara;
struct BattleObject;

constexpr int kCpuScriptBufferCount = 4;  // buffer n serves battle slot n
constexpr uint32_t kCpuScriptSize = 189388;
constexpr int kCpuScriptRowCount = 100;  // row 0 is never selected
constexpr int kCpuRowCellCount = 40;
constexpr uint32_t kCpuScriptHeaderSize = 188;
constexpr uint32_t kCpuBlockSize = 44;
constexpr uint32_t kCpuRowSize = 43 * kCpuBlockSize;  // 40 cells, then the condition blocks
static_assert(kCpuScriptHeaderSize + kCpuScriptRowCount * kCpuRowSize == kCpuScriptSize);

// Cell flags.
constexpr uint32_t kCpuCellStopAtEnd = 0x1;  // also stops a row whose cell ended by contact
constexpr uint32_t kCpuCellStopAtEnd2 = 0x2;
constexpr uint32_t kCpuCellUntilContact = 0x4;
constexpr uint32_t kCpuCellContactBit2 = 0x8;
constexpr uint32_t kCpuCellRepress = 0x10;
constexpr uint32_t kCpuCellProximityStop = 0x20;
constexpr uint32_t kCpuCellCommandRequest = 0x80000000u;
constexpr uint8_t kCpuActionCommand = 16;
constexpr uint8_t kCpuActionMadLatch = 17;
constexpr uint8_t kCpuActionAbcLatch = 18;
constexpr uint8_t kCpuActionBranch = 19;

// Defence decisions.
constexpr uint8_t kCpuDefenceUndecided = 0;
constexpr uint8_t kCpuDefenceGuard = 1;
constexpr uint8_t kCpuDefenceNoGuard = 2;
constexpr uint8_t kCpuDefenceRefused = 10;
constexpr uint8_t kCpuDefencePending = 11;

// The per-buffer state of the script player.
struct CpuAiState {
  int32_t wait = 0;  // frames before the next row selection may run
  std::array<uint16_t, kCpuScriptRowCount> cooldowns{};
};
extern std::array<CpuAiState, kCpuScriptBufferCount> CpuAiStates;

// The loaded script images, zero behind a shorter file and all zero when none could be read.
using CpuScriptBuffer = std::array<uint8_t, kCpuScriptSize>;
extern std::array<CpuScriptBuffer, kCpuScriptBufferCount> CpuScriptBuffers;

// One row's condition block, decoded.
struct CpuRowCondition {
  int32_t distance_min, distance_max;
  int32_t height_test, height_min, height_max;
  int32_t chance;
  int32_t own_stance, target_stance, target_neutral;
  int32_t attack_nearby;
  int32_t pattern_test, pattern, frame;
  int32_t own_life;
  int32_t target_juggle;
  int32_t interruptible;
  int32_t cooldown;
  int32_t minimum_difficulty;
  int32_t gauge_condition;
  int32_t weight;
};

// One action cell, decoded. For the branch action the five branch rows sit in hold, spread,
// command, field8 and busy_word.
struct CpuCell {
  uint8_t action;
  int16_t hold;
  int16_t spread;
  int16_t command;
  int16_t field8;
  uint16_t busy_word;  // bit 0: may only start while the character is busy
  uint32_t flags;
  uint8_t held_direction;  // the cell's code, 1..8
  uint8_t request_value;
};

// Buffer, row and cell out of range give an all-zero record.
int32_t CpuGuardSkill(int32_t buffer);
CpuRowCondition ReadCpuRowCondition(int32_t buffer, int32_t row);
CpuCell ReadCpuCell(int32_t buffer, int32_t row, int32_t cell);

// 4 in a game mode's battle, 0 in training, or the training settings.
extern uint32_t CpuAirRecoveryMode;
extern uint32_t CpuDownRecoveryMode;
// Training dummy: frames without hit stun (ACTION A to D) or the reversal state (RECOVER).
extern int32_t TrainingActionCounter;
// Training dummy: frames since it last started a reaction of kind 5 or 10.
extern int32_t TrainingHitCounter;
// Training: the drawn throw-escape frame, -1 none.
extern int32_t TrainingEscapeFrame;

void ResetCpuAi();
// Clears the four script states only (the battle-start reset).
void ClearCpuAiStates();
int LoadCpuAiFile(int32_t buffer, const char* path);
// Always 1.
int LoadCpuAiFiles(int32_t slot);

// Training with a dummy that is not set to play as the CPU.
bool IsDummyOutsideCpu();

// Difficulty tables.
int32_t EffectiveDifficulty();
int32_t CpuWaitFrames();
// Draws only when the table gives a chance.
bool CpuChance(int32_t which);
// One draw unless the guard skill of the object's buffer is 0.
bool CpuGuardDecision(const BattleObject* object);

// The script player.
void TickRowCooldowns(int32_t slot);
// The row to start, 0 for none. `hold` is the running-row mark (the hold counter).
int32_t SelectScriptRow(BattleObject* object, int32_t slot, int32_t hold);
// The nearest in-use character of the other side in the band; null when none.
BattleObject* FindTargetInBox(const BattleObject* object, int32_t min, int32_t max,
                              int32_t hmin, int32_t hmax);
void StartCpuCell(BattleChara* chara, int32_t row, int32_t cell, int32_t slot);
void StepCpuCell(BattleChara* chara);
void StopCpuScript(BattleObject* object);
uint8_t CellHeldDirection(uint8_t code);
// The new-press bit that flag 0x10 adds again for the button actions; 0 for the others.
uint32_t CellButtonBits(uint8_t action);
void PressCpuButtons(BattleObject* object, uint32_t mask);

// The per-frame think and the fixed rules.
void CpuThink(BattleChara* chara, int32_t slot);
// The CPU character's input stage; clears both input words first.
void CpuDefenceInput(BattleObject* object);
int CpuRecovery(BattleObject* object);
// Frames until the object's next attack frame (0..2), 0xFFFF for none within three.
int32_t PredictAttackFrames(const BattleObject* object);
BattleObject* FindThreat(const BattleObject* object);
int CpuShield(BattleObject* object);
int CpuDodge(BattleObject* object);
// Whether a CPU character about to be hit guards.
int CpuGuards(BattleObject* object, BattleObject* attacker);
// 1 when a thrown CPU character escapes in this frame.
int CpuThrowEscape(BattleObject* object);
// The training throw escape by THROW_RECOVERY, t frames after the throw started.
int ThrowEscapeRoll(int32_t t);
void TrainingDummyInput(BattleObject* object);
// free: the dummy is in a neutral state.
void TrainingDummyDefence(BattleObject* object, bool free);

template <class V>
void VisitFields(V& v, CpuAiState& s) {
  v("wait", s.wait);
  v("cooldowns", s.cooldowns);
}
