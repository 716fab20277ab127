// A character's command file: the special moves (input notation, pattern, where and when
// they may be used, cost and limits) and the per-character constants of its ini sections,
// and the matcher that looks for a command's notation at the end of an input history.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A character's gravity and air speed limit when its command set gives none (or it has none).
constexpr int32_t kDefaultCharaGravity = 150;
constexpr int32_t kDefaultAirSpeedLimit = 1000;

struct BattleChara;
struct BattleObject;

// Element bytes of a command: at most 19, then kCommandElementEnd. Digits are stored as the
// values 0 to 9, every other notation character as itself.
constexpr int kCommandElementMax = 19;
constexpr uint8_t kCommandElementEnd = 0xFF;
// The largest command number a file may use: it bounds the entry array and keeps the start
// priorities 5000 - n and 6000 - n positive and inside 16 bits.
constexpr int32_t kCommandNumberMax = 4999;
constexpr int32_t kExComCheckMax = 999;
constexpr int kCommandGuardFactors = 4;

// Entry flags.
constexpr uint32_t kCommandStanding = 0x1;
constexpr uint32_t kCommandAirborne = 0x2;
constexpr uint32_t kCommandCrouching = 0x4;
constexpr uint32_t kCommandNoCancel = 0x8;
constexpr uint32_t kCommandKindFlag = 0x10;
constexpr uint32_t kCommandDisabled = 0x20;
constexpr uint32_t kCommandInCancelWindow = 0x40;
constexpr uint32_t kCommandRoundCall = 0x400;
constexpr uint32_t kCommandAllowSame = 0x800;
constexpr uint32_t kCommandCancelWindowOnly = 0x1000;
constexpr uint32_t kCommandSpecialCancel = 0x2000;
constexpr uint32_t kCommandFreeInSpecialWindow = 0x4000;
// The hundred-thousands digit of the second flag number sets these three together.
constexpr uint32_t kCommandHundredThousandsFlags = 0x2808;

// Targets.
constexpr uint8_t kCommandTargetOwn = 0;
constexpr uint8_t kCommandTargetPartner = 1;
constexpr uint8_t kCommandTargetNotTeamState1 = 2;

struct CommandEntry {
  uint32_t number = 0;
  std::array<uint8_t, kCommandElementMax + 1> elements{};
  uint32_t pattern = 0;
  uint8_t level = 0;
  uint32_t gauge_cost = 0;
  uint8_t target = kCommandTargetOwn;
  uint8_t use_limit = 0;
  uint8_t air_limit = 0;
  uint32_t flags = 0;
};

struct ThrowParam {
  uint16_t enabled = 0;  // 1 when the first value is not 0
  int16_t first = 0;     // the pattern
  int16_t second = 0;    // the range
};

struct ExComCheckRecord {
  int32_t check_num = 0;  // the command it guards
  int32_t type = 0;
  std::array<int32_t, 5> p{};  // P3 and P4 are kept and not used
};

struct CommandSet {
  // Indexed by command number; empty slots are null.
  std::vector<std::unique_ptr<CommandEntry>> entries;
  uint8_t air_jump_num = 0;
  uint8_t destroy_num = 0;
  uint8_t flags = 0;
  uint8_t sp_critical = 0;
  uint8_t ko_rare_voice = 0;
  uint8_t tag_heart = 0;
  int32_t gravity_add_y = kDefaultCharaGravity;
  int32_t gravity_max_x = kDefaultAirSpeedLimit;
  std::array<float, kCommandGuardFactors> guard{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t shield_counter_ground = 0;
  int32_t shield_counter_air = 0;
  int32_t shield_counter_crouch = 0;
  int32_t cancel_dash_ground = 0;
  int32_t cancel_dash_air = 0;
  int32_t cancel_spark_pat_ground = 0;
  int32_t cancel_spark_pat_air = 0;
  int32_t cancel_high_jump_pat = 0;
  ThrowParam throw_ground;
  ThrowParam throw_air;
  int32_t ko_ani_eff = 0;
  std::vector<ExComCheckRecord> excom_checks;

  // The entry with that number, or null.
  const CommandEntry* Entry(int64_t number) const;
};

// Loads the file into a new set that replaces the character's old one: 1 when loaded, 0 when
// the file cannot be opened (the character keeps its old set).
int LoadCommandFile(const char* path, BattleChara* chara);
// The same from a zero-terminated text in memory; null only without a text.
std::unique_ptr<CommandSet> ParseCommandText(const char* text);
void FreeCommandSet(const CommandSet* set);

// Where the loader reports the lines it skips (one line each); null restores the default,
// which writes to the standard error stream.
using CommandFileLogSink = void (*)(const char* line);
void SetCommandFileLogSink(CommandFileLogSink sink);

// Notation to element bytes; a text longer than kCommandElementMax is cut.
void SetCommandElements(CommandEntry* entry, const char* text);
// 1 when the character's history ends with the command.
int MatchCommandString(const BattleChara* chara, const uint8_t* elements);
// The pending turn mirrors the history first.
int MatchCommandEntry(BattleChara* chara, const CommandEntry* entry);
// which 0..3: "08", "06", "02", "04".
int MatchBuiltinCommand(int which, BattleChara* chara);
// A notation text matched as a command: the move selection's built-in commands.
int MatchCommandText(BattleChara* chara, const char* text);

// 1 when a box of one of the character's own effects overlaps the record's region of the
// character (type 0: the character's box 0 or 1; type 1: a line through its position).
int TestExComCheck(const BattleObject* object, const ExComCheckRecord& record);
// 1 when every ExComCheck record of the command passes (also when there is none).
int CheckExComChecks(const BattleChara* chara, uint32_t number);
// 0 passes; 1..99 the character's variable v / 10 must be below v mod 10; 100 and more the
// global battle variable v / 100 below v mod 100.
bool CheckUseLimit(const BattleObject* object, uint32_t limit);
