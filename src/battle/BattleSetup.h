// The battle setup records: one PlayerSetupRecord per battle slot (0 and 1 the two sides'
// main characters, 2 and 3 their partners), the four battle rule words, the network form of
// the setup, and the win and route bookkeeping of the after-battle flow.
#pragma once

#include <array>
#include <cstdint>

constexpr int kBattleSlotCount = 4;
constexpr uint32_t kNoWinnerSide = 255;
constexpr uint32_t kPaletteCount = 36;
constexpr uint32_t kWinCounterMax = 99;

// 44 bytes on the wire, words in this order; read and written field by field.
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
  uint32_t data_mode = 0;  // 0 normal, 1 data of the alternate character, 2 alternate style
  uint32_t alternate = 0;
};
constexpr int kPlayerSetupRecordSize = 44;
static_assert(sizeof(PlayerSetupRecord) == kPlayerSetupRecordSize);

struct BattleRules {
  int32_t difficulty = 2;    // 0 easiest .. 4 hardest
  int32_t damage_level = 2;  // 0..4
  int32_t wins_needed = 2;   // rounds to win a match
  int32_t timer_speed = 2;   // 0 no limit .. 4 fastest
};

extern std::array<PlayerSetupRecord, kBattleSlotCount> g_PlayerSetup;
extern BattleRules g_BattleRules;

// Set by one title-list launcher: the arcade variant (hardest, no time limit, one round).
extern uint8_t ArcadeVariant;
// The round's bonus finishes (added by the round end) and the character number of the
// winner's main object at the KO.
extern uint32_t RoundBonusCounter;
extern uint8_t KoCharaNo;
// The stage and the music of the battle.
extern uint32_t BattleStageNumber;
extern int8_t BattleMusicNumber;  // music list number

void WritePlayerSetupRecord(const PlayerSetupRecord& record, uint8_t (&out)[kPlayerSetupRecordSize]);
PlayerSetupRecord ReadPlayerSetupRecord(const uint8_t (&in)[kPlayerSetupRecordSize]);

// Each side's partner slot (side + 2) takes the side's choice: a roster entry names its
// partner as its second file, which the loader plays in that slot, and an entry without one
// leaves the slot empty.
void SetPartnerSetupRecords();

// The battle rules from the options with the game mode's overrides; the replay recorder
// stores or replaces them last.
void SetupBattleSettings();
// Network versus: the four slots from the two exchanged selection blocks, and back.
void SetNetBattleSettings();
void RestoreNetBattleSettings();
bool IsNetVersus();       // the first two network flags are 1
bool IsNetVersusReady();  // all three are 1

// Wins of the winner side (kNoWinnerSide: no winner). 1 when the match is won, else 2
// when the mode setting is 1, else 0.
int AddWinCount(uint32_t winner_side);
bool IsMatchWon(uint32_t winner_side);
// False when the side has no slot.
bool IsWinnerCharaChanged(uint32_t winner_side);

// The route of the player side.
bool IsFinalRouteStage();
void AdvanceRouteStage();
bool IsRouteActive();
bool UnlockExtraRoute();

template <class V>
void VisitFields(V& v, PlayerSetupRecord& r) {
  v("cpu", r.cpu);
  v("palette", r.palette);
  v("character", r.character);
  v("reserved", r.reserved);
  v("side", r.side);
  v("style", r.style);
  v("select", r.select);
  v("size", r.size);
  v("chara_filter", r.chara_filter);
  v("data_mode", r.data_mode);
  v("alternate", r.alternate);
}
template <class V>
void VisitFields(V& v, BattleRules& r) {
  v("difficulty", r.difficulty);
  v("damage_level", r.damage_level);
  v("wins_needed", r.wins_needed);
  v("timer_speed", r.timer_speed);
}

struct SideProgressRecord;
// Everything but the route cleared; character -1.
void ClearSideProgress(SideProgressRecord* record);
