// The training displays over the battle: the action time of the dummy's timed actions, the
// input history of the player's character, and the hit information's attribute codes.
#pragma once

#include <array>
#include <cstdint>

struct TrainingInputEntry {
  uint32_t direction = 0;  // numpad digit
  uint32_t buttons = 0;    // four bits
  uint32_t frames = 0;     // how long this input was held
};
constexpr int kTrainingInputLogSize = 32;
constexpr uint32_t kInputLogNeutralReset = 600;
constexpr uint32_t kInputLogFrameCap = 999;
struct TrainingInputLogRecord {
  std::array<TrainingInputEntry, kTrainingInputLogSize> entries{};  // newest first
  int32_t count = 0;
};
extern TrainingInputLogRecord TrainingInputLog;

// The per-frame display step of every training battle frame.
void DrawTrainingHud();
void DrawActionTime();
void ResetInputHistoryDisplay();
// One frame of input: counts on the newest entry while it stays the same.
void PushInputHistory(uint32_t direction, uint32_t buttons);
void DrawInputHistory();
// 1..8 from the attack's guard bits (1 standing, 2 air, 4 crouching guard possible).
int32_t GuardBitsToAttributeCode(uint32_t guard_bits);
const char* GetGuardAttributeLabel(int32_t code);
const char* GetGuardAttributeShortLabel(int32_t code);
