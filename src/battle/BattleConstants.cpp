// Readers of the battle constant files and the lookups the battle makes in their tables.
// All three files are data that players may edit: every number that becomes an index or a
// size is range-checked before it is used, and a damaged line only loses that line.
#include "battle/BattleConstants.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/IniFile.h"
#include "battle/BattleObjects.h"
#include "lib/TextUtil.h"
#include "shell/SaveData.h"

float FloatLimit = 0.0f;
int32_t FloatLimitHit = 0;
float UkemiTime_StartVal = 0.0f;
int32_t UkemiTime_MinusVal = 16;
int32_t UkemiTime_LimitVal = 4;
float MC_PlusHoseiStart = 0.0f;
float MC_PlusHoseiMax = 2.0f;
int32_t MC_ChargeCntPlus = 30;
int32_t MC_ChargePlus = 10;
int32_t MC_ChargePlusMax = 999;

std::array<BattleTypeParam, kBattleTypeCount> BattleTypeParams{};

namespace {

// Empty while there is no table (type file missing or freed).
std::vector<int32_t> TypeValues;

struct FinishListEntry {
  uint32_t CharaNo = 0;
  std::vector<int32_t> AD;
  std::vector<int32_t> LA;
};
// Empty while there is no list, else one slot per character number.
std::vector<std::optional<FinishListEntry>> FinishLists;

std::vector<VectorEntry> VectorEntries;
std::vector<ReactionEntry> ReactionEntries;
std::array<uint8_t, kReactionHitStopCount> ReactionHitStops{};
std::array<int32_t, kCornerPushCount> CornerPushValues{};

// ---- ini sections

// The keys of one section with their values converted both ways by the ini reader (leading
// blanks skipped, the conversion stopping at the first character that does not fit). The
// first line of a key wins; a line without "=" is no value.
class SectionValues {
 public:
  bool Read(CIniFile& ini, const char* section) {
    values_.clear();
    if (!ini.SelectSection(section)) return false;
    char key[kIniKeyMax + 1];
    while (ini.NextKey(key, sizeof key)) {
      if (!IniValuePointer(ini.CursorLine())) continue;
      values_.emplace(key, Value{ini.GetInt(0), ini.GetFloat(0.0f)});
    }
    return true;
  }
  int32_t Int(const char* key, int32_t missing) const {
    auto it = values_.find(key);
    return it == values_.end() ? missing : it->second.i;
  }
  float Float(const char* key, float missing) const {
    auto it = values_.find(key);
    return it == values_.end() ? missing : it->second.f;
  }

 private:
  struct Value {
    int32_t i;
    float f;
  };
  std::map<std::string, Value, std::less<>> values_;
};

void ReadSystemSection(CIniFile& ini) {
  SectionValues s;
  s.Read(ini, "System");
  FloatLimit = s.Float("FloatLimit", 0.0f);
  FloatLimitHit = s.Int("FloatLimitHit", 0);
  UkemiTime_StartVal = s.Float("UkemiTime_StartVal", 0.0f);
  UkemiTime_MinusVal = s.Int("UkemiTime_MinusVal", 16);
  UkemiTime_LimitVal = s.Int("UkemiTime_LimitVal", 4);
  MC_PlusHoseiStart = s.Float("MC_PlusHoseiStart", 0.0f);
  MC_PlusHoseiMax = s.Float("MC_PlusHoseiMax", 2.0f);
  MC_ChargeCntPlus = s.Int("MC_ChargeCntPlus", 30);
  MC_ChargePlus = s.Int("MC_ChargePlus", 10);
  MC_ChargePlusMax = s.Int("MC_ChargePlusMax", 999);
  TypeValues.assign(kTypeValueCount, 0);
  for (int32_t n = 0; n < kTypeValueCount; ++n) {
    char key[16];
    std::snprintf(key, sizeof key, "Value_%03d", static_cast<int>(n));
    TypeValues[static_cast<size_t>(n)] = s.Int(key, 0);
  }
}

BattleTypeParam ReadTypeParam(const SectionValues& s) {
  BattleTypeParam p{};
  p.SparkType = s.Int("SparkType", 0);
  p.MagicCircuitMax = s.Int("MagicCircuitMax", 30000);
  p.CircuitSpark = s.Int("CircuitSpark", 0);
  p.ReverseBeat = s.Int("ReverseBeat", 0);
  p.IsReduce = s.Int("IsReduce", 0);
  p.IsExGuard = s.Int("IsExGuard", 0);
  p.IsExReduce = s.Int("IsExReduce", 0);
  p.ShieldType = s.Int("ShieldType", 0);
  p.ExShieldTime_Stand = s.Int("ExShieldTime_Stand", 0);
  p.ExShieldTime_Crouch = s.Int("ExShieldTime_Crouch", 0);
  p.ExShieldTime_Air = s.Int("ExShieldTime_Air", 0);
  p.ShieldKeepTime = s.Int("ShieldKeepTime", 0);
  p.ShieldCost = s.Int("ShieldCost", 0);
  p.AdvancingCount = s.Int("AdvancingCount", 0);
  p.AdvancingVec = s.Int("AdvancingVec", 0);
  p.AttackRatio_CrimsonHeat = s.Float("AttackRatio_CrimsonHeat", 1.0f);
  p.DefenceRatio_CrimsonHeat = s.Float("DefenceRatio_CrimsonHeat", 1.0f);
  p.AttackRatio_Heat = s.Float("AttackRatio_Heat", 1.0f);
  p.DefenceRatio_Heat = s.Float("DefenceRatio_Heat", 1.0f);
  p.AttackRatio_Max = s.Float("AttackRatio_Max", 1.0f);
  p.DefenceRatio_Max = s.Float("DefenceRatio_Max", 1.0f);
  p.CrimsonHeat_HpPlus = s.Int("CrimsonHeat_HpPlus", 20);
  p.Heat_HpPlus = s.Int("Heat_HpPlus", 12);
  p.MC_PlusVal = s.Float("MC_PlusVal", 1.0f);
  p.MC_GuardPlus = s.Int("MC_GuardPlus", 1);
  p.VSDamageVal = s.Float("VSDamageVal", 1.0f);
  p.DamageVal_Ground = s.Float("DamageVal_Ground", 1.0f);
  p.DamageVal_Air = s.Float("DamageVal_Air", 0.88f);
  p.DamageVal_Crouch = s.Float("DamageVal_Crouch", 1.08f);
  p.GuardVal_Ground = s.Float("GuardVal_Ground", 1.0f);
  p.GuardVal_Air = s.Float("GuardVal_Air", 1.0f);
  p.GuardVal_Crouch = s.Float("GuardVal_Crouch", 1.0f);
  p.GQ_StopVal = s.Int("GQ_StopVal", 180);
  p.GQ_RecoverVal = s.Float("GQ_RecoverVal", 0.002f);
  p.GQ_MaxVal = s.Float("GQ_MaxVal", 2.0f);
  p.GG_MaxVal = s.Float("GG_MaxVal", 10000.0f);
  p.GG_HealVal = s.Float("GG_HealVal", 0.0f);
  p.GG_HealPlusVal = s.Float("GG_HealPlusVal", 0.02f);
  p.GG_RecoverVal = s.Int("GG_RecoverVal", 180);
  p.GG_StopVal = s.Int("GG_StopVal", 360);
  p.GG_CorrectVal = s.Float("GG_CorrectVal", 1.0f);
  return p;
}

// ---- numbers in text

bool IsLineEnd(char c) { return c == 0 || c == '\r' || c == '\n'; }

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// A decimal integer after blanks and tabs (optional sign), saturated to 32 bits as the C
// library's conversion does; false, with p unmoved, when no digit follows.
bool ReadInt(const char*& p, int32_t* out) {
  const char* q = SkipBlanks(p);
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  int64_t v = 0;
  constexpr int64_t kLimit = int64_t{1} << 32;
  while (*q >= '0' && *q <= '9') {
    v = v * 10 + (*q++ - '0');
    if (v > kLimit) v = kLimit;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
  *out = static_cast<int32_t>(v);
  p = q;
  return true;
}

// Reads up to `count` integers of one line into out; the first thing that is not one ends
// the line's values and the rest stay as they were.
void ReadLineInts(const char* p, int32_t* out, int count) {
  for (int i = 0; i < count && ReadInt(p, &out[i]); ++i) {
  }
}

// A comma-separated list; items that are not greater than 0 are left out.
std::vector<int32_t> ParseMoveList(const char* text) {
  std::vector<int32_t> moves;
  for (const char* p = text;;) {
    int32_t v = 0;
    const char* item = p;
    if (ReadInt(item, &v) && v > 0) moves.push_back(v);
    const char* comma = std::strchr(p, ',');
    if (!comma) break;
    p = comma + 1;
  }
  return moves;
}

// ---- vector file

// Lines of a zero-terminated text, with blank space and "//" comments skipped before each.
class LineReader {
 public:
  explicit LineReader(const char* text) : p_(text) {}
  // The start of the next line, or null at the end of the text.
  const char* Peek() {
    p_ = SkipSpaceAndComments(p_);
    return *p_ ? p_ : nullptr;
  }
  // The start of the next line, which is then passed.
  const char* Take() {
    const char* line = Peek();
    if (line) {
      while (!IsLineEnd(*p_)) ++p_;
    }
    return line;
  }
  // The next line unless it ends the section ("END", which is passed) or the text ends.
  const char* TakeSectionLine() {
    const char* line = Peek();
    if (!line) return nullptr;
    Take();
    return IsSectionEnd(line) ? nullptr : line;
  }
  static bool IsSectionEnd(const char* line) { return std::strncmp(line, "END", 3) == 0; }

 private:
  const char* p_;
};

bool IsValidNumber(int32_t n) { return n >= 0 && n <= kVectorNumberMax; }

// Bit k is set when decimal digit k (from the units) is not 0; only digits 0 to 7 count.
uint32_t FlagsFromDigits(int32_t digits) {
  uint32_t flags = 0;
  for (uint32_t k = 0; k < 8; ++k) {
    if (digits % 10 != 0) flags |= 1u << k;
    digits /= 10;
  }
  return flags;
}

// The table grows to the largest number + 1; a later line of one number replaces the
// earlier one, and numbers never given stay zero.
template <typename Entry>
void StoreNumbered(std::vector<Entry>* table, int32_t number, const Entry& entry) {
  if (static_cast<size_t>(number) >= table->size()) {
    table->resize(static_cast<size_t>(number) + 1, Entry{});
  }
  (*table)[static_cast<size_t>(number)] = entry;
}

void ReadVectorSection(LineReader& lines, std::vector<VectorEntry>* table) {
  while (const char* line = lines.TakeSectionLine()) {
    int32_t number = 0;
    if (!ReadInt(line, &number) || !IsValidNumber(number)) continue;
    int32_t v[4] = {};
    ReadLineInts(line, v, 4);
    StoreNumbered(table, number, VectorEntry{v[0], v[1], v[2], v[3]});
  }
}

const char* TokenEnd(const char* p) {
  while (!IsLineEnd(*p) && *p != ' ' && *p != '\t') ++p;
  return p;
}

// The entry's name: the next text up to a blank, cut to whole characters so that it ends
// inside its 32 bytes.
const char* ReadEntryName(const char* p, char (&name)[kReactionNameSize]) {
  p = SkipBlanks(p);
  const char* end = TokenEnd(p);
  const size_t n = WholeCharPrefix(p, static_cast<size_t>(end - p), sizeof name - 1);
  std::memcpy(name, p, n);
  name[n] = 0;
  return end;
}

// Step lines follow their entry line; those beyond the fifth are read and dropped, and a
// section end or the end of the text cuts the steps short.
void ReadReactionSection(LineReader& lines, std::vector<ReactionEntry>* table) {
  while (const char* line = lines.TakeSectionLine()) {
    ReactionEntry e{};
    int32_t number = 0;
    const char* p = line;
    const bool parsed = ReadInt(p, &number);
    if (!parsed) p = TokenEnd(SkipBlanks(p));
    const bool valid = parsed && IsValidNumber(number);
    p = ReadEntryName(p, e.name);
    int32_t v[5] = {};
    ReadLineInts(p, v, 5);
    e.recovery_step = static_cast<uint32_t>(v[1]);
    e.level = static_cast<uint32_t>(v[2]);
    e.replacement = static_cast<uint32_t>(v[3]);
    e.recovery_time = static_cast<uint32_t>(v[4]);
    uint32_t steps = 0;
    for (int32_t i = 0; i < v[0]; ++i) {
      const char* step_line = lines.Peek();
      if (!step_line || LineReader::IsSectionEnd(step_line)) break;
      lines.Take();
      if (steps >= kReactionStepMax) continue;
      int32_t s[6] = {};
      ReadLineInts(step_line, s, 6);
      e.steps[steps++] = ReactionStep{s[0], s[1], s[2], s[3], s[4], FlagsFromDigits(s[5])};
    }
    e.step_count = steps;
    if (valid) StoreNumbered(table, number, e);
  }
}

const ReactionStep* FindStep(int32_t entry, int32_t step) {
  const ReactionEntry* e = FindReactionEntry(entry);
  if (!e || step < 0 || step >= kReactionStepMax) return nullptr;
  return &e->steps[step];
}

}  // namespace

const BattleTypeParam& TypeParamOf(const BattleObject* object) {
  static const BattleTypeParam kNoType{};
  const BattleTypeParam* t = object ? GetBattleTypeParam(object->type_index) : nullptr;
  return t ? *t : kNoType;
}

const BattleTypeParam* GetBattleTypeParam(int32_t type_index) {
  if (type_index < 0 || type_index >= kBattleTypeCount) return nullptr;
  return &BattleTypeParams[static_cast<size_t>(type_index)];
}

int LoadTypeFile() {
  FreeTypeData();
  CIniFile ini;
  int read = 0;
  if (ini.Open(kTypeFilePath)) {
    ReadSystemSection(ini);
    for (int32_t n = 0; n < kBattleTypeCount; ++n) {
      char section[16];
      std::snprintf(section, sizeof section, "Type_%d", static_cast<int>(n));
      SectionValues s;
      if (s.Read(ini, section)) BattleTypeParams[static_cast<size_t>(n)] = ReadTypeParam(s);
    }
    read = 1;
  }
  ini.Delete();
  LoadFinishList();
  return read;
}

void FreeTypeData() {
  std::vector<int32_t>().swap(TypeValues);
  BattleTypeParams.fill(BattleTypeParam{});
  FreeFinishList();
}

int32_t GetTypeValue(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= TypeValues.size()) return 0;
  return TypeValues[static_cast<size_t>(index)];
}

void LoadFinishList() {
  CIniFile ini;
  if (!ini.Open(kFinishListPath) || !ini.SelectSection("FinishList")) {
    ini.Delete();
    return;
  }
  FreeFinishList();
  FinishLists.resize(kFinishListCharaCount);
  for (int32_t n = 0; n < kFinishListCharaCount; ++n) {
    char section[16];
    std::snprintf(section, sizeof section, "CharaNo_%03d", static_cast<int>(n));
    if (!ini.SelectSection(section)) continue;
    FinishListEntry entry;
    entry.CharaNo = static_cast<uint32_t>(n);
    char value[257];
    ini.GetValueString(section, "AD", value, sizeof value);
    entry.AD = ParseMoveList(value);
    ini.GetValueString(section, "LA", value, sizeof value);
    entry.LA = ParseMoveList(value);
    FinishLists[static_cast<size_t>(n)] = std::move(entry);
  }
  ini.Delete();
}

void FreeFinishList() { std::vector<std::optional<FinishListEntry>>().swap(FinishLists); }

int32_t GetFinishKind(int32_t chara_no, int32_t move_no) {
  if (chara_no < 0 || static_cast<size_t>(chara_no) >= FinishLists.size()) {
    return kFinishKindNormal;
  }
  const std::optional<FinishListEntry>& entry = FinishLists[static_cast<size_t>(chara_no)];
  if (!entry) return kFinishKindNormal;
  for (int32_t m : entry->AD) {
    if (m == move_no) return kFinishKindAD;
  }
  for (int32_t m : entry->LA) {
    if (m == move_no) return kFinishKindLA;
  }
  return kFinishKindNormal;
}

int LoadVectorFile() {
  const bool old = g_GameData && g_GameData->OldVector == 1;
  uint8_t* text = LoadWholeFile(old ? kOldVectorFilePath : kVectorFilePath);
  LoadVectorText(reinterpret_cast<const char*>(text));
  FreeBuffer(text);
  return 1;
}

void LoadVectorText(const char* text) {
  FreeVectorTables();
  if (!text) return;
  LineReader lines(text);
  ReadVectorSection(lines, &VectorEntries);
  ReadReactionSection(lines, &ReactionEntries);

  int32_t stops[kReactionHitStopCount] = {};
  if (const char* line = lines.Take()) ReadLineInts(line, stops, kReactionHitStopCount);
  for (int32_t i = 0; i < kReactionHitStopCount; ++i) {
    ReactionHitStops[static_cast<size_t>(i)] = static_cast<uint8_t>(stops[i]);
  }
  for (int32_t& push : CornerPushValues) {
    if (const char* line = lines.Take()) ReadLineInts(line, &push, 1);
  }
  if (CornerPushValues[1] == 0) CornerPushValues[1] = CornerPushValues[0];
}

void FreeVectorTables() {
  std::vector<VectorEntry>().swap(VectorEntries);
  std::vector<ReactionEntry>().swap(ReactionEntries);
  ReactionHitStops.fill(0);
  CornerPushValues.fill(0);
}

int32_t VectorEntryCount() { return static_cast<int32_t>(VectorEntries.size()); }
int32_t ReactionEntryCount() { return static_cast<int32_t>(ReactionEntries.size()); }

int GetVectorEntry(int32_t number, VectorEntry* out) {
  if (!out || number < 0 || static_cast<size_t>(number) >= VectorEntries.size()) return 0;
  *out = VectorEntries[static_cast<size_t>(number)];
  return 1;
}

void GetReactionVector(int32_t entry, int32_t step, VectorEntry* out) {
  if (!out) return;
  const ReactionStep* s = FindStep(entry, step);
  if (!s || s->vector < 0 || !GetVectorEntry(s->vector, out)) *out = VectorEntry{};
}

int32_t ChooseReactionEntry(int32_t a, int32_t b) {
  const ReactionEntry* current = FindReactionEntry(a);
  const ReactionEntry* next = FindReactionEntry(b);
  if (!current || !next) return b;
  if (next->level < current->level && next->replacement != 0) {
    return static_cast<int32_t>(next->replacement);
  }
  return b;
}

int32_t GetReactionStepWord(int32_t entry, int32_t step, int32_t selector) {
  const ReactionStep* s = FindStep(entry, step);
  if (!s) return 0;
  return selector == 1 ? s->guard_pattern : s->hit_pattern;
}

int32_t GetReactionStepExtra(int32_t entry, int32_t step) {
  const ReactionStep* s = FindStep(entry, step);
  return s ? s->push_time : 0;
}

int32_t GetReactionStepStun(int32_t entry, int32_t step) {
  const ReactionStep* s = FindStep(entry, step);
  return s ? s->stun : 0;
}

uint32_t GetReactionStepFlags(int32_t entry, int32_t step) {
  const ReactionStep* s = FindStep(entry, step);
  return s ? s->flags : 0;
}

const ReactionEntry* FindReactionEntry(int32_t entry) {
  if (entry < 0 || static_cast<size_t>(entry) >= ReactionEntries.size()) return nullptr;
  return &ReactionEntries[static_cast<size_t>(entry)];
}

int32_t VectorLevelCount(int32_t entry) {
  const ReactionEntry* e = FindReactionEntry(entry);
  return e ? static_cast<int32_t>(e->step_count) : 0;
}

uint32_t GetReactionRecoveryStep(int32_t entry) {
  const ReactionEntry* e = FindReactionEntry(entry);
  return e ? e->recovery_step : 0;
}

uint32_t GetReactionRecoveryTime(int32_t entry) {
  const ReactionEntry* e = FindReactionEntry(entry);
  return e ? e->recovery_time : 0;
}

bool UsesKnockoutReaction(int32_t entry) {
  return (GetReactionStepFlags(entry, 0) & kReactionStepKnockout) != 0;
}

uint8_t GetDefaultHitStop(int32_t level) {
  if (level < 0 || level >= kReactionHitStopCount) return 0;
  return ReactionHitStops[static_cast<size_t>(level)];
}

int32_t GetCornerPushValue(int32_t index) {
  if (index < 0 || index >= kCornerPushCount) return 0;
  return CornerPushValues[static_cast<size_t>(index)];
}
