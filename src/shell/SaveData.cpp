// Loading, checking, defaults and saving of the two save records, and the play timers.
// Both records are read and written field by field through one field list per record, so
// the byte image, the checks and the defaults cannot disagree about the layout.
#include "shell/SaveData.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/AppUtil.h"
#include "battle/BattleSetup.h"
#include "platform/sys/File.h"

// Keeps the options and the play statistics in two static records and moves them between memory
// and disk. A load points the global at its record first, then takes the file only if it is long
// enough and passes the checks; otherwise it fills in defaults, so the pointer is usable either
// way. A save repeats the checks and resets a failing record before writing. The timers measure
// play in whole seconds, which AddModePlayTime and StopPlayTimers add to the statistics in memory;
// SavePlayData writes them out.
const char kGameDataPath[] = ".\\System\\_KVGameData.dat";
const char kPlayDataPath[] = ".\\System\\_KVPlayData.dat";

GameDataRecord* g_GameData = nullptr;
PlayDataRecord* g_PlayData = nullptr;
std::array<PlayTimer, kPlayTimerCount> g_PlayTimers;

namespace {

GameDataRecord s_GameData;
PlayDataRecord s_PlayData;

// ---- field lists -------------------------------------------------------------------

// Every field of a record, in file order. IO has Field() for u32, i32 and 4-byte names;
// R is the record, const for the visitors that only read it.
template <class IO, class R>
void GameDataFields(IO& io, R& r) {
  // The position in this list is also the word number that GameWordRule goes by: magic is word 0,
  // Difficulty word 1, ReplaySave word 10. Inserting or moving a field shifts the file layout and
  // the rules of the words after it.
  io.Field(r.magic);
  io.Field(r.Difficulty);
  io.Field(r.WinCount);
  io.Field(r.DamageLevel);
  io.Field(r.TimeSpeed);
  io.Field(r.Block0E);
  io.Field(r.Block1A);
  io.Field(r.WinCountVS);
  io.Field(r.Block1C);
  io.Field(r.Block1D);
  io.Field(r.ReplaySave);
  // Each block has five words, in step with the two groups of five above, so the blocks run on to
  // word 80 and BgmVolume is word 81.
  for (auto& b : r.SpareRuleBlocks) {
    io.Field(b.a);
    io.Field(b.b);
    io.Field(b.c);
    io.Field(b.d);
    io.Field(b.e);
  }
  io.Field(r.BgmVolume);
  io.Field(r.SeVolume);
  io.Field(r.ModeSetting);
  io.Field(r.AttractSound);
  io.Field(r.TitleVisited);
  io.Field(r.OldVector);
  io.Field(r.GameSpeed);
  io.Field(r.CharaFilter);
  io.Field(r.StageAnimation);
  io.Field(r.ViewFPS);
  io.Field(r.FrameSkip);
  io.Field(r.Reserved92);
  io.Field(r.SCREEN_FILTER);
  io.Field(r.ASPECT_RATIO);
}

template <class IO, class R>
void RankingFields(IO& io, R& t) {
  io.Field(t.tag);
  io.Field(t.reserved);
  for (auto& e : t.entries) {
    io.Field(e.score_lo);
    io.Field(e.score_hi);
    io.Field(e.name);
    io.Field(e.reserved0);
    io.Field(e.character);
    io.Field(e.style);
    io.Field(e.colour);
    io.Field(e.reserved1);
  }
}

template <class IO, class R>
void PlayDataFields(IO& io, R& r) {
  io.Field(r.magic);
  io.Field(r.TotalPlaySeconds);
  io.Field(r.ModePlayCount);
  io.Field(r.ModePlaySeconds);
  io.Field(r.ChallengerPlayCount);
  io.Field(r.ChallengerPlaySeconds);
  for (auto& c : r.CharaStats) {
    io.Field(c.UseCount);
    io.Field(c.MatchCount);
    io.Field(c.Wins);
    io.Field(c.Losses);
  }
  RankingFields(io, r.Ranking);
}

// ---- byte images -------------------------------------------------------------------

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  void Field(uint32_t& v) { v = ReadU32(); }
  void Field(int32_t& v) { v = static_cast<int32_t>(ReadU32()); }
  void Field(std::array<char, 4>& v) {
    if (!Need(v.size())) return;
    std::memcpy(v.data(), data_ + pos_, v.size());
    pos_ += v.size();
  }
  // True when every field fitted and the data held nothing more.
  bool Complete() const { return ok_ && pos_ == size_; }

 private:
  // Once a field does not fit, every later read fails too, even a smaller one. pos_ never passes
  // size_, so the unsigned subtraction cannot wrap.
  bool Need(size_t n) {
    if (!ok_ || size_ - pos_ < n) ok_ = false;
    return ok_;
  }
  uint32_t ReadU32() {
    if (!Need(4)) return 0;
    const uint8_t* p = data_ + pos_;
    pos_ += 4;
    // Assembled lowest byte first, whatever the byte order of the machine: the bytes 2C 01 00 00
    // give 300.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  ByteWriter(uint8_t* out, size_t size) : out_(out), size_(size) {}
  void Field(uint32_t v) { WriteU32(v); }
  void Field(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void Field(const std::array<char, 4>& v) {
    if (size_ - pos_ < v.size()) return;
    std::memcpy(out_ + pos_, v.data(), v.size());
    pos_ += v.size();
  }
  size_t written() const { return pos_; }

 private:
  void WriteU32(uint32_t v) {
    if (size_ - pos_ < 4) return;
    for (int i = 0; i < 4; ++i) out_[pos_ + i] = static_cast<uint8_t>(v >> (8 * i));
    pos_ += 4;
  }
  uint8_t* out_;
  size_t size_;
  size_t pos_ = 0;
};

// ---- option words by number ----------------------------------------------------------

constexpr int kGameWords = kGameDataFileSize / 4;
using GameWords = std::array<int32_t, kGameWords>;

// Lays the options out as signed words, so that one loop can check them by number. The field list
// must yield no more than kGameWords words, the size of the array.
class WordGather {
 public:
  explicit WordGather(GameWords* w) : w_(w) {}
  template <class T>
  void Field(const T& v) {
    (*w_)[n_++] = static_cast<int32_t>(v);
  }

 private:
  GameWords* w_;
  int n_ = 0;
};

class WordScatter {
 public:
  explicit WordScatter(const GameWords& w) : w_(w) {}
  template <class T>
  void Field(T& v) {
    v = static_cast<T>(w_[n_++]);
  }

 private:
  const GameWords& w_;
  int n_ = 0;
};

GameWords WordsOf(const GameDataRecord& r) {
  GameWords w{};
  WordGather io(&w);
  GameDataFields(io, r);
  return w;
}

struct WordRule {
  bool tested;
  int32_t min, max, def;
};

// What word n accepts on load and what it is reset to.
WordRule GameWordRule(int n) {
  // Words 1 to 80 are sixteen blocks of five under one set of rules: word 7, WinCountVS, gives (7
  // - 1) % 5 = 1, which accepts 1 to 3 and resets to 2, just like WinCount at word 2.
  if (n >= 1 && n <= 80) {
    static constexpr WordRule kBlock[5] = {
        {true, 0, 4, 2}, {true, 1, 3, 2}, {true, 0, 4, 2}, {true, 0, 4, 2}, {true, 0, 1, 0}};
    return kBlock[(n - 1) % 5];
  }
  switch (n) {
    case 81: return {true, 0, 21, 0};  // BgmVolume
    case 82: return {true, 0, 21, 0};  // SeVolume
    case 83: return {true, 0, 5, 0};   // ModeSetting
    case 84: return {true, 0, 1, 1};   // AttractSound
    case 85: return {true, 0, 1, 0};   // TitleVisited
    case 86: return {true, 0, 1, 0};   // OldVector
    case 87: return {true, 0, 5, 0};   // GameSpeed
    case 88: return {false, 0, 0, 2};  // CharaFilter
    case 89: return {true, 0, 1, 0};   // StageAnimation
    case 92: return {true, 0, 0, 0};   // Reserved92
    default: return {false, 0, 0, 0};  // ViewFPS, FrameSkip, SCREEN_FILTER, ASPECT_RATIO
  }
}

// ---- shared load and save ------------------------------------------------------------

// The record-size prefix of the file: a longer file gives its first `size` bytes, a
// shorter one (or none) gives null.
uint8_t* LoadRecordFile(const char* path, size_t size) {
  uint32_t got = 0;
  uint8_t* data = LoadWholeFile(path, &got);
  // A buffer that is too short is freed here; one that is returned belongs to the caller, who must
  // free it.
  if (data && got < size) {
    FreeBuffer(data);
    return nullptr;
  }
  return data;
}

uint32_t AddSaturating(uint32_t a, uint32_t b) {
  uint32_t s = a + b;
  return s < a ? 0xFFFFFFFFu : s;
}

uint32_t IncrementCapped(uint32_t v) { return v == 0xFFFFFFFFu ? v : v + 1; }

// The limit is tested before adding, since signed overflow is undefined.
int32_t IncrementStat(int32_t v) { return v >= 0x7FFFFFFF ? 0x7FFFFFFF : v + 1; }

}  // namespace

// ---- option record -----------------------------------------------------------------

void GameDataToBytes(const GameDataRecord& r, uint8_t (&out)[kGameDataFileSize]) {
  ByteWriter io(out, sizeof out);
  GameDataFields(io, r);
}

bool GameDataFromBytes(const uint8_t* data, size_t size, GameDataRecord* r) {
  // Read into a copy first, so a failed read leaves the caller's record as it was. Value ranges
  // are not checked here.
  GameDataRecord tmp{};
  ByteReader io(data, size);
  GameDataFields(io, tmp);
  if (!io.Complete()) return false;
  *r = tmp;
  return true;
}

bool IsGameDataValid(const GameDataRecord& r) {
  if (r.magic != kSaveRecordMagic) return false;
  GameWords w = WordsOf(r);
  for (int n = 1; n < kGameWords; ++n) {
    WordRule rule = GameWordRule(n);
    // The comparison is signed, so a stored word of 0x80000000 or more counts as negative and
    // fails every tested minimum.
    if (rule.tested && (w[n] < rule.min || w[n] > rule.max)) return false;
  }
  return true;
}

bool IsGameDataValid() { return !g_GameData || IsGameDataValid(*g_GameData); }

void ResetGameData(GameDataRecord* r) {
  GameWords w{};
  w[0] = static_cast<int32_t>(kSaveRecordMagic);
  for (int n = 1; n < kGameWords; ++n) w[n] = GameWordRule(n).def;
  WordScatter io(w);
  GameDataFields(io, *r);
}

bool LoadGameData() {
  g_GameData = &s_GameData;
  uint8_t* data = LoadRecordFile(kGameDataPath, kGameDataFileSize);
  // The record size is passed rather than the file's, because Complete demands that no bytes
  // remain; a longer file would otherwise be refused.
  bool taken = data && GameDataFromBytes(data, kGameDataFileSize, &s_GameData) &&
               IsGameDataValid(s_GameData);
  FreeBuffer(data);
  if (!taken) ResetGameData(&s_GameData);
  return taken;
}

bool SaveGameData() {
  if (!g_GameData) return false;
  // One option out of range resets the whole record, in memory as well as in the file.
  if (!IsGameDataValid(*g_GameData)) ResetGameData(g_GameData);
  uint8_t bytes[kGameDataFileSize];
  GameDataToBytes(*g_GameData, bytes);
  return plat::AtomicReplaceFile(kGameDataPath, bytes, sizeof bytes);
}

// The 2 matches the reset value of word 88 in GameWordRule; the two must change together.
int32_t GetCharaFilter() { return g_GameData ? g_GameData->CharaFilter : 2; }

void ApplyGameOptions() {
  GameDataRecord defaults;
  if (!g_GameData) ResetGameData(&defaults);
  const GameDataRecord& r = g_GameData ? *g_GameData : defaults;
  g_BattleRules.difficulty = r.Difficulty;
  g_BattleRules.wins_needed = r.WinCount;
  g_BattleRules.damage_level = r.DamageLevel;
  g_BattleRules.timer_speed = r.TimeSpeed;
}

bool IsModeSettingOne() { return g_GameData && g_GameData->ModeSetting == 1; }

// ---- play statistics -----------------------------------------------------------------

void PlayDataToBytes(const PlayDataRecord& r, uint8_t (&out)[kPlayDataFileSize]) {
  ByteWriter io(out, sizeof out);
  PlayDataFields(io, r);
}

bool PlayDataFromBytes(const uint8_t* data, size_t size, PlayDataRecord* r) {
  PlayDataRecord tmp{};
  ByteReader io(data, size);
  PlayDataFields(io, tmp);
  if (!io.Complete()) return false;
  *r = tmp;
  return true;
}

bool IsPlayDataValid(const PlayDataRecord& r) {
  if (r.magic != kSaveRecordMagic) return false;
  // Of the statistics, only these per-character counters are tested. The ranking tag is left to
  // ResetScoreRankingIfUntagged, so a wrong tag costs the ranking and not the statistics.
  for (const CharaStatsEntry& c : r.CharaStats) {
    if (c.UseCount < 0 || c.MatchCount < 0 || c.Wins < 0 || c.Losses < 0) return false;
  }
  return true;
}

bool IsPlayDataValid() { return !g_PlayData || IsPlayDataValid(*g_PlayData); }

void ResetPlayData(PlayDataRecord* r) {
  r->magic = kSaveRecordMagic;
  r->TotalPlaySeconds = 0;
  r->ModePlayCount = 0;
  r->ModePlaySeconds = 0;
  r->ChallengerPlayCount = 0;
  r->ChallengerPlaySeconds = 0;
  r->CharaStats = {};
  InitScoreRanking(&r->Ranking);
}

bool LoadPlayData() {
  g_PlayData = &s_PlayData;
  uint8_t* data = LoadRecordFile(kPlayDataPath, kPlayDataFileSize);
  bool taken = data && PlayDataFromBytes(data, kPlayDataFileSize, &s_PlayData) &&
               IsPlayDataValid(s_PlayData);
  FreeBuffer(data);
  if (!taken) ResetPlayData(&s_PlayData);
  return taken;
}

bool SavePlayData() {
  if (!g_PlayData) return false;
  if (!IsPlayDataValid(*g_PlayData)) ResetPlayData(g_PlayData);
  uint8_t bytes[kPlayDataFileSize];
  PlayDataToBytes(*g_PlayData, bytes);
  return plat::AtomicReplaceFile(kPlayDataPath, bytes, sizeof bytes);
}

bool ResetScoreRankingIfUntagged() {
  // True means the ranking was rebuilt in memory; it reaches the file with the next SavePlayData.
  if (!g_PlayData || g_PlayData->Ranking.tag == kScoreRankingTag) return false;
  InitScoreRanking(&g_PlayData->Ranking);
  return true;
}

// Packs character numbers that have gaps into entries 0 to 32, no two sharing one: 20 goes to 19,
// 28 to 23 and 35 to 30, while 19 and 51 take the last two. Numbers such as 21 or 27 have no entry
// and give -1. The mapping belongs to the file format, as changing it would hand saved counters to
// other characters.
int CharaStatsSlot(int32_t character) {
  if (character >= 0 && character <= 18) return character;
  switch (character) {
    case 19: return 31;
    case 20: return 19;
    case 22: return 20;
    case 23: return 21;
    case 25: return 22;
    case 51: return 32;
    default: break;
  }
  if (character >= 28 && character <= 35) return character - 5;  // entries 23..30
  return -1;
}

void CountCharaPlay(int winner_side) {
  if (!g_PlayData || (winner_side != 0 && winner_side != 1)) return;
  int winner = CharaStatsSlot(g_PlayerSetup[winner_side].character);
  int loser = CharaStatsSlot(g_PlayerSetup[1 - winner_side].character);
  // Each side is counted on its own, so a character without an entry does not stop the other's
  // count. Two players of one character add a win and a loss to the same entry.
  if (winner >= 0) {
    int32_t& w = g_PlayData->CharaStats[winner].Wins;
    w = IncrementStat(w);
  }
  if (loser >= 0) {
    int32_t& l = g_PlayData->CharaStats[loser].Losses;
    l = IncrementStat(l);
  }
}

// ---- play timers ---------------------------------------------------------------------

void PlayTimerReset(PlayTimer* t) {
  FrameTimerStart(&t->watch);
  // The watch is started but the timer counts as idle, so PlayTimerSeconds gives 0 until running
  // is set.
  t->running = 0;
}

uint32_t PlayTimerSeconds(PlayTimer* t) {
  if (!t->running) return 0;
  StopFrameTimer(&t->watch);
  float s = t->watch.elapsed;
  // Written this way round so that a NaN also gives 0.
  if (!(s > 0.0f)) return 0;
  // The float constant rounds to 2^32, so every value that passes both tests fits the conversion,
  // which drops the fraction: 59.9 gives 59.
  if (s >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(s);
}

namespace {

void StartPlayTimer(PlayTimer* t) {
  PlayTimerReset(t);
  t->running = 1;
}

}  // namespace

void StartAllPlayTimers() {
  for (PlayTimer& t : g_PlayTimers) PlayTimerReset(&t);
  g_PlayTimers[kTotalPlayTimer].running = 1;
}

void StartModePlayTimers(uint32_t side_mask) {
  StartPlayTimer(&g_PlayTimers[kModePlayTimer]);
  if (side_mask & 1) StartPlayTimer(&g_PlayTimers[kSide0PlayTimer]);
  if (side_mask & 2) StartPlayTimer(&g_PlayTimers[kSide1PlayTimer]);
}

void StartSidePlayTimer(int /*side*/) {
  // A challenger joining times the challenger period; the side itself is not timed apart.
  StartPlayTimer(&g_PlayTimers[kChallengerPlayTimer]);
}

void AddModePlayTime() {
  PlayTimer& mode = g_PlayTimers[kModePlayTimer];
  if (g_PlayData) {
    // Adds the time without counting a play, and the reset below leaves the timer idle. Without a
    // loaded record the time is dropped.
    g_PlayData->ModePlaySeconds = AddSaturating(g_PlayData->ModePlaySeconds, PlayTimerSeconds(&mode));
  }
  PlayTimerReset(&mode);
}

void StopPlayTimers() {
  PlayTimer& mode = g_PlayTimers[kModePlayTimer];
  // Less than a whole second is neither counted nor reset, and the timer stays marked as running.
  // A longer period counts as one play, and the restart keeps the same seconds from being added
  // twice: 61.8 adds 61 and the rest is lost.
  if (uint32_t s = PlayTimerSeconds(&mode); s >= 1) {
    if (g_PlayData) {
      g_PlayData->ModePlayCount = IncrementCapped(g_PlayData->ModePlayCount);
      g_PlayData->ModePlaySeconds = AddSaturating(g_PlayData->ModePlaySeconds, s);
    }
    StartPlayTimer(&mode);
  }
  PlayTimer& challenger = g_PlayTimers[kChallengerPlayTimer];
  if (uint32_t s = PlayTimerSeconds(&challenger); s >= 1) {
    if (g_PlayData) {
      g_PlayData->ChallengerPlayCount = IncrementCapped(g_PlayData->ChallengerPlayCount);
      g_PlayData->ChallengerPlaySeconds = AddSaturating(g_PlayData->ChallengerPlaySeconds, s);
    }
    // Unlike the mode timer, this one goes idle, so further calls add nothing until
    // StartSidePlayTimer runs again.
    PlayTimerReset(&challenger);
  }
}
