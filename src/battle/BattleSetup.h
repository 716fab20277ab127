// The battle setup records: one PlayerSetupRecord per battle slot (0 and 1 the two sides'
// main characters, 2 and 3 their partners) and the four battle rule words.
#pragma once

#include <array>
#include <cstdint>

constexpr int kBattleSlotCount = 4;

// 44 bytes on the wire, words in this order.
struct PlayerSetupRecord {
  uint32_t cpu = 0;        // 1: the CPU opponent controls the slot
  uint32_t palette = 0;    // 0..35
  int32_t character = -1;  // roster number; -1 empty
  uint32_t reserved = 0;
  uint32_t side = 0;
  uint32_t style = 0;
  uint32_t select = 0;  // character select's own word
  uint32_t size = 100;  // percent
  uint32_t chara_filter = 0;
  uint32_t data_mode = 0;
  uint32_t alternate = 0;
};

struct BattleRules {
  int32_t difficulty = 2;    // 0 easiest .. 4 hardest
  int32_t damage_level = 2;  // 0..4
  int32_t wins_needed = 2;   // rounds to win a match
  int32_t timer_speed = 2;   // 0 no limit .. 4 fastest
};

extern std::array<PlayerSetupRecord, kBattleSlotCount> g_PlayerSetup;
extern BattleRules g_BattleRules;
