// The hit information log of training (a developer display, kept only with "DebWindow" on)
// and the combo and damage panel of the player's team. Both are presentation only: the battle
// never reads them back, so they stay outside the battle state and its hash.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Quillkit/D3D_Tools.h"

struct BattleObject;
struct VdxAttack;

constexpr int kTrainingHitLogSize = 500;
constexpr int32_t kHitLogEntryFrames = 180;
constexpr int32_t kDirectDamageAttribute = -1;

struct TrainingHitLogEntry {
  uint32_t team = 0;  // of the object that made the hit
  int32_t pattern = 0;
  int32_t frame = 0;
  int32_t attribute = 0;  // GuardBitsToAttributeCode, or kDirectDamageAttribute
  int32_t timer = 0;      // frames left; 0 = free
  int32_t row = 0;        // 0 for the newest entry of its team
  int32_t at = 0, vs = 0, mp = 0, gg = 0;  // mp in hundredths of a percent
  int32_t correction = 0;       // percent
  int32_t correction_kind = 0;  // 0 overwrite, 1 multiply, 2 subtract
  int32_t hit_frame = 0;        // the team's frames outside free states at the hit
  TextureHandle texture = nullptr;
  std::string text;
};
extern std::array<TrainingHitLogEntry, kTrainingHitLogSize> TrainingHitLog;

// A received hit; nothing unless "DebWindow" is on, and nothing when all entries are live.
void LogTrainingHit(const VdxAttack* attack, BattleObject* attacker);
// Damage dealt directly by a frame effect.
void LogTrainingActionHit(BattleObject* object, int32_t amount1, int32_t amount2);
// Adds a direct damage to the team's combo in progress; 0 changes nothing.
void AddDamageToComboEntry(int32_t team, int32_t damage);

// The entry's text for the current ATTACK_DISPLAY layout, and its texture.
void BuildHitLogText(TrainingHitLogEntry& entry);
// Every live entry of the team one row down (the new entry takes row 0) or, on expiry, the
// entries at or below `row` one row up.
void LowerHitLogRows(uint32_t team);
void RaiseHitLogRows(uint32_t team, int32_t row);
// Ages the entries (not while paused) and frees those that run out.
void TickTrainingHitLog();
void DrawTrainingHitLog();
// The entry's text from its texture, starting at (10, y).
void DrawHitLogText(const TrainingHitLogEntry& entry, int y, uint32_t colour);
// Frees every entry with its texture.
void ClearTrainingHitLog();

void DrawComboPanel();
