// The option record and the play statistics, each kept whole in memory and written whole
// to its file under ".\System\", and the play timers that feed the statistics.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lib/Stopwatch.h"
#include "scenes/ScoreRanking.h"

constexpr uint32_t kSaveRecordMagic = 0xF0FFF004;
constexpr size_t kGameDataFileSize = 380;
constexpr size_t kPlayDataFileSize = 992;
extern const char kGameDataPath[];  // ".\System\_KVGameData.dat"
extern const char kPlayDataPath[];  // ".\System\_KVPlayData.dat"

// Five rule words {a 0..4, b 1..3, c 0..4, d 0..4, e 0..1}; of the sixteen blocks only the
// first two have readers, the rest are kept as they were loaded.
struct GameRuleBlock {
  int32_t a, b, c, d, e;
};

// 95 words on disk (word N at byte 4N), in this order.
struct GameDataRecord {
  uint32_t magic;
  int32_t Difficulty;   // d1
  int32_t WinCount;     // d2: rounds to win outside versus
  int32_t DamageLevel;  // d3
  int32_t TimeSpeed;    // d4
  int32_t Block0E;      // d5
  int32_t Block1A;      // d6
  int32_t WinCountVS;   // d7: rounds to win in versus and network versus
  int32_t Block1C;      // d8
  int32_t Block1D;      // d9
  int32_t ReplaySave;   // d10: 1 saves every versus replay
  std::array<GameRuleBlock, 14> SpareRuleBlocks;  // d11..d80
  int32_t BgmVolume;       // d81: step, 21 silent
  int32_t SeVolume;        // d82
  int32_t ModeSetting;     // d83
  int32_t AttractSound;    // d84
  int32_t TitleVisited;    // d85
  int32_t OldVector;       // d86
  int32_t GameSpeed;       // d87: stored only
  int32_t CharaFilter;     // d88: not range-checked
  int32_t StageAnimation;  // d89
  int32_t ViewFPS;         // d90: not range-checked
  int32_t FrameSkip;       // d91: not range-checked
  int32_t Reserved92;      // d92: must be 0
  int32_t SCREEN_FILTER;   // d93: not range-checked
  int32_t ASPECT_RATIO;    // d94: not range-checked
};

struct CharaStatsEntry {
  int32_t UseCount;    // times chosen on the select screen
  int32_t MatchCount;  // matches played
  int32_t Wins;        // "VS WIN"
  int32_t Losses;      // "LOSE"
};
constexpr int kCharaStatsCount = 40;

// 992 bytes on disk, in this order.
struct PlayDataRecord {
  uint32_t magic;
  uint32_t TotalPlaySeconds;
  uint32_t ModePlayCount;
  uint32_t ModePlaySeconds;
  uint32_t ChallengerPlayCount;
  uint32_t ChallengerPlaySeconds;
  std::array<CharaStatsEntry, kCharaStatsCount> CharaStats;
  ScoreRankingTable Ranking;  // byte 664
};

// Null before loading; afterwards always a valid record.
extern GameDataRecord* g_GameData;
extern PlayDataRecord* g_PlayData;

// The record images, word by word in little-endian order. FromBytes takes exactly the
// record's size and nothing else; it does not validate.
void GameDataToBytes(const GameDataRecord& r, uint8_t (&out)[kGameDataFileSize]);
bool GameDataFromBytes(const uint8_t* data, size_t size, GameDataRecord* r);
void PlayDataToBytes(const PlayDataRecord& r, uint8_t (&out)[kPlayDataFileSize]);
bool PlayDataFromBytes(const uint8_t* data, size_t size, PlayDataRecord* r);

// Loading never fails: a missing file, one of the wrong size or one that fails a check
// leaves the defaults. True when the file's record was taken.
bool LoadGameData();
// Writes the record whole (defaults first when it is invalid) by atomic replace: on a
// failure the old file stays and false is returned. False without a record.
bool SaveGameData();
bool IsGameDataValid();  // true also when there is no record
bool IsGameDataValid(const GameDataRecord& r);
void ResetGameData(GameDataRecord* r);
int32_t GetCharaFilter();  // 2 without a record
// Difficulty, WinCount, DamageLevel and TimeSpeed into the battle rules (their defaults
// without a record).
void ApplyGameOptions();
bool IsModeSettingOne();

bool LoadPlayData();
bool SavePlayData();
bool IsPlayDataValid();  // true also when there is no record; the ranking is not checked
bool IsPlayDataValid(const PlayDataRecord& r);
void ResetPlayData(PlayDataRecord* r);
// The ranking block alone returns to its defaults when its tag is wrong; true when it did
// (the caller then saves).
bool ResetScoreRankingIfUntagged();

// The CharaStats entry of a character number, or -1 when the character has none.
int CharaStatsSlot(int32_t character);
// After a match with a winner side (0 or 1): a win for that side's character, a loss for
// the other's, as the battle slots 0 and 1 name them.
void CountCharaPlay(int winner_side);

struct PlayTimer {
  uint32_t running = 0;
  Stopwatch watch;
};
enum PlayTimerId {
  kTotalPlayTimer,
  kModePlayTimer,
  kSide0PlayTimer,
  kSide1PlayTimer,
  kChallengerPlayTimer,
  kPlayTimerCount
};
extern std::array<PlayTimer, kPlayTimerCount> g_PlayTimers;

void PlayTimerReset(PlayTimer* t);
uint32_t PlayTimerSeconds(PlayTimer* t);  // whole seconds, 0 when not running
void StartAllPlayTimers();
// The mode-play timer, and the side timers of the sides in the mask (bit 0 side 0).
void StartModePlayTimers(uint32_t side_mask);
void AddModePlayTime();
// A challenger joined on that side: the challenger-play timer starts over.
void StartSidePlayTimer(int side);
void StopPlayTimers();
