// The command file reader and the command matcher.
#include "battle/CommandFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/IniFile.h"
#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCamera.h"
#include "battle/BattleObjects.h"
#include "battle/FrameConditions.h"
#include "battle/PlayerInput.h"

namespace {

void DefaultLogSink(const char* line) { std::fprintf(stderr, "%s\n", line); }
// SetCommandFileLogSink replaces a null sink with DefaultLogSink, so this pointer is never null
// and LogSkippedLine calls it without a test.
CommandFileLogSink g_log_sink = DefaultLogSink;

// The message is built in a local buffer, so a sink that wants to keep the line must copy it
// before returning. snprintf cuts a message that would not fit.
void LogSkippedLine(int line_no, const char* why) {
  char text[128];
  std::snprintf(text, sizeof text, "command file line %d skipped: %s", line_no, why);
  g_log_sink(text);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }
bool IsComment(const char* p) { return p[0] == '/' && p[1] == '/'; }
// The end of a command line's text: its line end or a "//" comment.
bool AtTextEnd(const char* p) { return IsLineEnd(*p) || IsComment(p); }

// A decimal number at p with an optional sign; text that is no number reads as 0. The value
// saturates far above every bound the loader checks, so no input overflows.
int64_t ParseNumber(const char* p, const char* end) {
  // The limit is tested before each digit is added, so v can end about ten times above 2^40, still
  // far inside int64_t. Further digits are then passed over, and negating the result cannot
  // overflow.
  constexpr int64_t kSaturate = int64_t{1} << 40;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  int64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    if (v < kSaturate) v = v * 10 + (*p - '0');
  }
  return negative ? -v : v;
}

// The seven lower digits of a flag number, units first, each setting its bit when not 0.
uint32_t DigitsToFlagBits(int64_t value, const std::array<uint32_t, 7>& bits) {
  // The sign carries no flag, so the value is made positive first. With kFirstFlagBits, 1010 has
  // its tens and thousands digits set and gives 0x2 | 0x8. A digit of 2 or 9 counts the same as 1.
  if (value < 0) value = -value;
  uint32_t flags = 0;
  for (uint32_t bit : bits) {
    if (value % 10 != 0) flags |= bit;
    value /= 10;
  }
  return flags;
}

// The array index is the decimal place: units first, millions last. The ten-millions digit of the
// first flag number is not a flag; ParseCommandLine reads it as the level.
constexpr std::array<uint32_t, 7> kFirstFlagBits{0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40};
constexpr std::array<uint32_t, 7> kSecondFlagBits{0x100, 0x200, 0x400, 0x800, 0x1000,
                                                  kCommandHundredThousandsFlags, 0x4000};
constexpr int kCommandFields = 9;

struct Field {
  const char* begin;
  const char* end;
};

// One command line into an entry; false (with its log line) when the line is skipped.
bool ParseCommandLine(const char* line, int line_no, CommandEntry* entry) {
  std::array<Field, kCommandFields> fields{};
  int count = 0;
  const char* p = line;
  while (count < kCommandFields) {
    while (IsBlank(*p)) ++p;
    // A "//" ends the text even when it touches a field, so "12//x" yields the field "12". Text
    // after the ninth field is not looked at.
    if (AtTextEnd(p)) break;
    const char* begin = p;
    while (!AtTextEnd(p) && !IsBlank(*p)) ++p;
    fields[static_cast<size_t>(count++)] = Field{begin, p};
  }
  if (count < kCommandFields) {
    LogSkippedLine(line_no, "fewer than nine fields");
    return false;
  }
  auto number_of = [&](int i) {
    return ParseNumber(fields[static_cast<size_t>(i)].begin, fields[static_cast<size_t>(i)].end);
  };
  const int64_t number = number_of(0);
  if (number < 0) {
    LogSkippedLine(line_no, "negative command number");
    return false;
  }
  if (number > kCommandNumberMax) {
    LogSkippedLine(line_no, "command number above 4999");
    return false;
  }
  const Field& text = fields[1];
  const size_t text_length = static_cast<size_t>(text.end - text.begin);
  // This must come before the copy: notation holds 19 bytes and a terminator, and
  // SetCommandElements would silently cut a longer text instead of rejecting the line.
  if (text_length > static_cast<size_t>(kCommandElementMax)) {
    LogSkippedLine(line_no, "element text longer than 19 bytes");
    return false;
  }
  // Fields point into the file text and have no terminator of their own. The zero-filled buffer
  // supplies the one SetCommandElements stops at.
  char notation[kCommandElementMax + 1] = {};
  std::memcpy(notation, text.begin, text_length);
  entry->number = static_cast<uint32_t>(number);
  SetCommandElements(entry, notation);
  const int64_t first = number_of(2);
  // The eighth digit from the right is the level: 20000011 gives level 2, while its seven lower
  // digits give the flags 0x1 | 0x2.
  entry->level = static_cast<uint8_t>(((first < 0 ? -first : first) / 10000000) % 10);
  entry->flags = DigitsToFlagBits(first, kFirstFlagBits) | DigitsToFlagBits(number_of(3), kSecondFlagBits);
  entry->pattern = static_cast<uint32_t>(number_of(4));
  entry->gauge_cost = static_cast<uint32_t>(number_of(5));
  entry->target = static_cast<uint8_t>(number_of(6));
  entry->use_limit = static_cast<uint8_t>(number_of(7));
  entry->air_limit = static_cast<uint8_t>(number_of(8));
  return true;
}

bool StartsWith(const char* line, const char* word) {
  return std::strncmp(line, word, std::strlen(word)) == 0;
}

// CR LF is taken as one line end, and a lone CR or LF also counts as one, so reported line numbers
// fit every style. At the end of the text it returns the terminator, which stops the caller's
// loop.
const char* NextLine(const char* p) {
  while (*p && *p != '\r' && *p != '\n') ++p;
  if (*p == '\r') ++p;
  if (*p == '\n') ++p;
  return p;
}

// Works in two passes: accepted entries are collected first, then the table is sized once from the
// highest accepted number. Commands 3 and 7 make eight slots, six of them null. Skipped lines do
// not enlarge the table.
void ParseCommandLines(const char* text, CommandSet* set) {
  std::vector<std::unique_ptr<CommandEntry>> accepted;
  size_t size = 0;
  int line_no = 0;
  for (const char* line = text; *line; line = NextLine(line)) {
    // Blank and comment lines are counted too, so the number in a log message matches the line in
    // the file.
    ++line_no;
    const char* p = line;
    while (IsBlank(*p)) ++p;
    if (AtTextEnd(p)) continue;
    // Matches by prefix and case, after leading blanks. It keeps the ini sections that follow from
    // being read as command lines and logged as skipped.
    if (StartsWith(p, "END")) break;
    auto entry = std::make_unique<CommandEntry>();
    if (!ParseCommandLine(p, line_no, entry.get())) continue;
    size = std::max(size, static_cast<size_t>(entry->number) + 1);
    accepted.push_back(std::move(entry));
  }
  set->entries.resize(size);
  for (auto& entry : accepted) {
    auto& slot = set->entries[entry->number];
    if (!slot) slot = std::move(entry);  // the first line of a number wins
  }
}

// ---- the ini sections ----

class IniValues {
 public:
  // The reader is borrowed, not owned, so it must outlive this object.
  explicit IniValues(CIniFile2* ini) : ini_(ini) {}
  // The value text cut at 256 characters; empty when the key is missing.
  bool Get(const char* section, const char* key, std::string* out) {
    char buffer[257];
    if (!ini_->FindValue(section, key)) return false;
    ini_->GetValueString(section, key, buffer, sizeof buffer);
    *out = buffer;
    return true;
  }
  // The default is used only when the key is missing. A key that is present but does not start
  // with a number reads as 0.
  int64_t Number(const char* section, const char* key, int64_t def = 0) {
    std::string value;
    if (!Get(section, key, &value)) return def;
    return ParseNumber(value.data(), value.data() + value.size());
  }

 private:
  CIniFile2* ini_;
};

// One "%d" of the C library's scanner: blanks skipped, a sign, at least one digit; false
// (nothing read) otherwise. The value saturates as ParseNumber's does.
bool ScanDecimal(const char** text, int64_t* out) {
  const char* p = *text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* digits = p + (*p == '-' || *p == '+' ? 1 : 0);
  // ParseNumber returns 0 for text without digits, so a failed read has to be detected here. *text
  // then stays where it was.
  if (*digits < '0' || *digits > '9') return false;
  const char* end = digits;
  while (*end >= '0' && *end <= '9') ++end;
  *out = ParseNumber(p, end);
  *text = end;
  return true;
}

// "%d,%d": the second number only right after a comma that follows the first; a value not
// read keeps its default.
ThrowParam ReadThrowParam(IniValues& ini, const char* key) {
  ThrowParam param;
  std::string value;
  if (!ini.Get("ThrowParam", key, &value)) return param;
  const char* p = value.c_str();
  int64_t number = 0;
  if (ScanDecimal(&p, &number)) {
    param.first = static_cast<int16_t>(number);
    // The comma operator steps over the comma before scanning. "12,30" gives 12 and 30, and "12,
    // 30" does too because the scanner skips blanks; "12 ,30" leaves second at its default since a
    // blank follows the first number.
    if (*p == ',' && (++p, ScanDecimal(&p, &number))) param.second = static_cast<int16_t>(number);
  }
  param.enabled = param.first != 0 ? 1 : 0;
  return param;
}

// Factors are filled in order until the list ends: "0.5,0.8" sets the first two and leaves the
// others at 1.0. An empty place such as "0.5,,0.8" stops the reading there, because strtof
// consumes nothing.
void ReadGuardFactors(IniValues& ini, CommandSet* set) {
  std::string value;
  if (!ini.Get("Status", "Guard", &value)) return;
  const char* p = value.c_str();
  for (float& factor : set->guard) {
    char* end = nullptr;
    const float f = std::strtof(p, &end);
    if (end == p) return;  // the remaining factors keep their default
    factor = f;
    p = end;
    if (*p != ',') return;
    ++p;
  }
}

// The ini reader ends lines at CR only; a file saved with LF line ends reads the same once
// each bare LF has its CR.
std::string WithCrLfLineEnds(const char* text) {
  std::string out;
  out.reserve(std::strlen(text));
  for (const char* p = text; *p; ++p) {
    // The test for the start of the text protects the look at p[-1]. An LF already preceded by CR
    // is left alone, so "a\nb\r\n" becomes "a\r\nb\r\n".
    if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
    out += *p;
  }
  return out;
}

void ReadIniValues(const char* text, CommandSet* set) {
  CIniFile2 file;
  // On failure the set keeps the defaults of its member initialisers, and the commands already
  // parsed remain.
  if (!file.OpenText(text)) return;
  IniValues ini(&file);
  set->throw_ground = ReadThrowParam(ini, "Ground");
  set->throw_air = ReadThrowParam(ini, "Air");
  set->shield_counter_ground = static_cast<int32_t>(ini.Number("ShieldCounter", "Ground"));
  set->shield_counter_air = static_cast<int32_t>(ini.Number("ShieldCounter", "Air"));
  set->shield_counter_crouch = static_cast<int32_t>(ini.Number("ShieldCounter", "Crouch"));
  set->cancel_dash_ground = static_cast<int32_t>(ini.Number("Status", "CancelDash_Ground"));
  set->cancel_dash_air = static_cast<int32_t>(ini.Number("Status", "CancelDash_Air"));
  set->cancel_spark_pat_ground = static_cast<int32_t>(ini.Number("Status", "CancelSparkPat_Ground"));
  set->cancel_spark_pat_air = static_cast<int32_t>(ini.Number("Status", "CancelSparkPat_Air"));
  set->cancel_high_jump_pat = static_cast<int32_t>(ini.Number("Status", "CancelHighJumpPat"));
  set->air_jump_num = static_cast<uint8_t>(ini.Number("Status", "AirJumpNum"));
  set->destroy_num = static_cast<uint8_t>(ini.Number("Status", "DestroyNum"));
  // The gravity values need their defaults passed in, because Number would otherwise overwrite the
  // initialisers with 0 when the key is missing.
  set->gravity_add_y = static_cast<int32_t>(ini.Number("Status", "CharaGravity_AddY", kDefaultCharaGravity));
  set->gravity_max_x = static_cast<int32_t>(ini.Number("Status", "CharaGravity_MaxX", kDefaultAirSpeedLimit));
  set->sp_critical = static_cast<uint8_t>(ini.Number("Status", "SPCritical"));
  set->tag_heart = static_cast<uint8_t>(ini.Number("Status", "TagHeart"));
  set->ko_ani_eff = static_cast<int32_t>(ini.Number("Status", "KoAniEff"));
  ReadGuardFactors(ini, set);
  set->flags = static_cast<uint8_t>(ini.Number("Status", "Flags"));
  set->ko_rare_voice = static_cast<uint8_t>(ini.Number("Status", "KoRareVoice"));
  // Clamping before the resize bounds the allocation, turns a negative count into no records, and
  // keeps the record index within the three digits of the key.
  const int64_t num = std::clamp<int64_t>(ini.Number("ExComCheck", "Num"), 0, kExComCheckMax);
  set->excom_checks.resize(static_cast<size_t>(num));
  for (int i = 0; i < num; ++i) {
    ExComCheckRecord& r = set->excom_checks[static_cast<size_t>(i)];
    char key[32];
    // Builds keys such as "000_CheckNum" and "001_P4" in the shared buffer. Missing keys read as
    // 0, so a gap in the numbering still leaves a record, with check_num 0.
    auto read = [&](const char* suffix) {
      std::snprintf(key, sizeof key, "%03d_%s", i, suffix);
      return static_cast<int32_t>(ini.Number("ExComCheck", key));
    };
    r.check_num = read("CheckNum");
    r.type = read("Type");
    static constexpr const char* kParams[5] = {"P0", "P1", "P2", "P3", "P4"};
    for (size_t k = 0; k < r.p.size(); ++k) r.p[k] = read(kParams[k]);
  }
}

// ---- matching ----

struct CursorChannel {
  uint8_t index = 0;
  uint8_t value = 0;
  // Frames left in the current run, counting the one the cursor stands on. At 0 the channel has
  // nothing older, and StepInputHistoryBack leaves it alone.
  uint32_t remaining = 0;
};
// A read position that walks back in time through all channels together. It points at the live
// history, which must stay in place and unchanged while the cursor is used.
struct HistoryCursor {
  const InputHistory* history;
  std::array<CursorChannel, kInputHistoryChannels> channels{};
};

HistoryCursor SnapshotInputHistory(const InputHistory& history) {
  HistoryCursor cursor{&history, {}};
  for (size_t c = 0; c < cursor.channels.size(); ++c) {
    const InputChannel& ch = history.channels[c];
    const InputRun& run = ch.runs[ch.head];
    cursor.channels[c] = CursorChannel{ch.head, run.value, run.length};
  }
  return cursor;
}

void StepInputHistoryBack(HistoryCursor* cursor) {
  for (size_t c = 0; c < cursor->channels.size(); ++c) {
    CursorChannel& ch = cursor->channels[c];
    if (ch.remaining == 0) continue;
    // A run of length 3 is seen with remaining 3, 2 and 1; the third step moves on to the run
    // before it.
    if (--ch.remaining != 0) continue;
    const InputChannel& source = cursor->history->channels[c];
    // Older runs lie at lower indices, and index 0 wraps to the last slot. Reaching the head again
    // means the whole ring has been walked.
    ch.index = static_cast<uint8_t>(ch.index == 0 ? kInputHistoryRuns - 1 : ch.index - 1);
    if (ch.index == source.head) {
      ch.value = 0;  // exhausted: the ring went round
      continue;
    }
    const InputRun& run = source.runs[ch.index];
    ch.value = run.value;
    ch.remaining = run.length;
  }
}

// While walking back, remaining equals the age of the run at the cursor's frame, with 1 being its
// first frame. A press therefore counts as fresh on its first two frames.
constexpr uint32_t kFreshPressRun = 3;

// Moves the caller's cursor as it searches, so matching goes on from the frame where it stopped.
// The result is the number of steps taken, or -1 after nine without a hit; a direction run with
// frames left ends the search at once.
int GetNewestPressAge(HistoryCursor* cursor) {
  for (int s = 0; s < 9; ++s) {
    if (cursor->channels[0].remaining != 0) return s;
    for (size_t c = 1; c < cursor->channels.size(); ++c) {
      if (cursor->channels[c].remaining < kFreshPressRun) return s;
    }
    StepInputHistoryBack(cursor);
  }
  return -1;
}

bool IsDirectionSymbol(uint8_t c) {
  return c <= 9 || c == '-' || c == '|' || c == '>' || c == '<' || c == 'V' || c == '^';
}
bool IsButtonLetter(uint8_t c) { return c >= 'A' && c <= 'F'; }
// IsDirectionSymbol does not accept this value, so no notation byte can be mistaken for it.
constexpr uint8_t kNoDirection = 0xFE;

struct Element {
  uint8_t direction = kNoDirection;
  uint8_t buttons = 0;  // bit i: history channel i + 1
};
constexpr int kSyntaxError = -2;

// The element that ends at `position`; the position of the next element's last byte, -1 at
// the start of the text, or kSyntaxError.
int ParseElementBackward(const uint8_t* elements, int position, Element* out) {
  *out = Element{};
  bool taken = false;
  bool joined = false;
  // Symbols belong together only when a '+' joins them. For "236+A", starting at the 'A', the loop
  // collects A, '+' and 6, then meets 3 with nothing joining it and returns index 1. The next
  // calls yield 3 and then 2. "AB" is two elements, "A+B" one.
  for (int p = position; p >= 0; --p) {
    const uint8_t c = elements[p];
    if (IsDirectionSymbol(c) || IsButtonLetter(c)) {
      if (taken && !joined) return p;
      if (IsDirectionSymbol(c)) {
        // If two directions are joined, the one further left replaces the other, while buttons add
        // up.
        out->direction = c;
      } else {
        out->buttons = static_cast<uint8_t>(out->buttons | (1u << (c - 'A')));
      }
      taken = true;
      joined = false;
    } else if (c == '+') {
      if (!taken) return kSyntaxError;
      joined = true;
    } else {
      return kSyntaxError;
    }
  }
  return -1;
}

// The symbol is a byte from SetCommandElements, with digits as values, and d is the direction
// recorded in channel 0. Symbol 0 falls to the default case and asks for neutral, which an
// exhausted channel also reports.
bool DirectionHolds(uint8_t symbol, uint8_t d) {
  switch (symbol) {
    case kNoDirection: return true;
    case 5: return false;  // the pads report neutral as 0
    case '-': return d == 4 || d == 6;
    case '|': return d == 2 || d == 8;
    case '>': return d == 3 || d == 6 || d == 9;
    case '<': return d == 1 || d == 4 || d == 7;
    case 'V': return d == 1 || d == 2 || d == 3;
    case '^': return d == 7 || d == 8 || d == 9;
    default: return symbol == d;
  }
}

// Tests only what the element names: without a direction any direction passes, and buttons not
// named may be in any state.
bool TestCommandElement(const HistoryCursor& cursor, const Element& element) {
  if (!DirectionHolds(element.direction, cursor.channels[0].value)) return false;
  for (size_t b = 0; b + 1 < cursor.channels.size(); ++b) {
    if (!(element.buttons & (1u << b))) continue;
    const CursorChannel& ch = cursor.channels[b + 1];
    // The button must be down and newly pressed at this frame. One held for five frames has
    // remaining 5 and fails, but passes after three steps back, where 2 is left.
    if (ch.value != 1 || ch.remaining >= kFreshPressRun) return false;
  }
  return true;
}

// The length limit keeps the scan inside the array even when the end byte is missing.
int ElementLength(const uint8_t* elements) {
  int n = 0;
  while (n < kCommandElementMax && elements[n] != kCommandElementEnd) ++n;
  return n;
}

}  // namespace

// Out-of-range numbers and empty slots both give null. The set keeps ownership, so the pointer
// ends with the set, for example when LoadCommandFile replaces it.
const CommandEntry* CommandSet::Entry(int64_t number) const {
  if (number < 0 || static_cast<uint64_t>(number) >= entries.size()) return nullptr;
  return entries[static_cast<size_t>(number)].get();
}

void SetCommandFileLogSink(CommandFileLogSink sink) { g_log_sink = sink ? sink : DefaultLogSink; }

std::unique_ptr<CommandSet> ParseCommandText(const char* text) {
  if (!text) return nullptr;
  auto set = std::make_unique<CommandSet>();
  ParseCommandLines(text, set.get());
  // The ini reader gets the whole text, command lines included. The converted copy is a temporary
  // that lives until this call returns.
  ReadIniValues(WithCrLfLineEnds(text).c_str(), set.get());
  return set;
}

int LoadCommandFile(const char* path, BattleChara* chara) {
  uint8_t* bytes = LoadWholeFile(path);
  if (!bytes) return 0;
  std::unique_ptr<CommandSet> set = ParseCommandText(reinterpret_cast<const char*>(bytes));
  // The set holds copies of everything it took from the text, so the buffer can go before the set
  // is used.
  std::free(bytes);
  // The old set is freed only after the new one is complete. Entry pointers taken from the old set
  // are invalid from here on.
  FreeCommandSet(chara->commands);
  chara->commands = set.release();
  return 1;
}

// Deleting null does nothing, so a character without a set can be passed through here.
void FreeCommandSet(const CommandSet* set) { delete set; }

// The end of the text is tested on the character, before conversion. The digit '0' is stored as
// the value 0, which is why the elements need 0xFF as their end mark: "06" becomes 0, 6, 0xFF.
void SetCommandElements(CommandEntry* entry, const char* text) {
  size_t n = 0;
  for (; text[n] && n < static_cast<size_t>(kCommandElementMax); ++n) {
    const uint8_t c = static_cast<uint8_t>(text[n]);
    entry->elements[n] = (c >= '0' && c <= '9') ? static_cast<uint8_t>(c - '0') : c;
  }
  // n is at most 19 here, the last index of the array. Bytes after the end mark keep their former
  // contents.
  entry->elements[n] = kCommandElementEnd;
}

// Matches from the last element to the first while the cursor walks back in time. It does not
// apply a pending turn; MatchCommandEntry does that first.
int MatchCommandString(const BattleChara* chara, const uint8_t* elements) {
  const int length = ElementLength(elements);
  if (length == 0) return 0;
  HistoryCursor cursor = SnapshotInputHistory(chara->input_history);
  const int age = GetNewestPressAge(&cursor);
  if (age < 0 || age >= 3) return 0;
  // Starting at 6 gives the last element a shorter window than the others. With age 0 it is tested
  // at counts 6, 7 and 8, so on the newest three frames; with age 2 it gets one test.
  int counter = age + 6;
  const bool single = length == 1;
  for (int position = length - 1; position >= 0;) {
    Element element;
    const int next = ParseElementBackward(elements, position, &element);
    if (next == kSyntaxError) return 0;
    for (;;) {
      if (TestCommandElement(cursor, element)) {
        // The cursor does not step after a match, so the element before is tried on the same frame
        // first and then up to eight frames further back. For "06", 6 held for eight frames after
        // neutral still matches; held for nine, it fails.
        counter = 0;
        break;
      }
      ++counter;
      // A command of one byte gets a single test at the frame found by GetNewestPressAge, with no
      // search further back.
      if (single || counter >= 9) return 0;
      StepInputHistoryBack(&cursor);
    }
    position = next;
  }
  return 1;
}

// Mirroring changes the character's stored history, which is why chara is not const here. The
// order matters, since the matcher takes its snapshot from that history.
int MatchCommandEntry(BattleChara* chara, const CommandEntry* entry) {
  MirrorHistoryOnTurn(chara);
  return MatchCommandString(chara, entry->elements.data());
}

// Each text is neutral followed by one direction, so a direction held past the search window does
// not match. Any other index reports no match.
int MatchBuiltinCommand(int which, BattleChara* chara) {
  static constexpr const char* kBuiltins[4] = {"08", "06", "02", "04"};
  if (which < 0 || which > 3) return 0;
  return MatchCommandText(chara, kBuiltins[which]);
}

int MatchCommandText(BattleChara* chara, const char* text) {
  CommandEntry entry;
  SetCommandElements(&entry, text);
  return MatchCommandEntry(chara, &entry);
}

namespace {

constexpr int32_t kExComSpecialBoxBase = 8;

struct ScreenRect {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The body box of the object's current frame as a screen rectangle; false when the frame has
// no such box.
bool FrameBoxOnScreen(const BattleObject* object, int64_t index, ScreenRect* rect) {
  // A missing frame, an index outside the frame's box count and an empty box slot all give false,
  // so callers may pass an unchecked index from a record.
  const VdxFrame* frame = object->frame_record;
  if (!frame || !frame->body_boxes || index < 0 || index >= frame->body_box_count) return false;
  const VdxBox* box = frame->body_boxes[index];
  if (!box) return false;
  *rect = {box->x1, box->y1, box->x2, box->y2};
  BoxToScreen(object, &rect->x1, &rect->y1, &rect->x2, &rect->y2);
  return true;
}

// The region of a type 1 check: a line through the character's position, laid out before
// the character is mirrored.
ScreenRect ExComLine(const BattleObject* object, const ExComCheckRecord& r) {
  // With p[0] at 640, d is 10: layout 1 runs from 0 to 10, layout 2 from -10 to 10, and any other
  // from -10 to 20. The shift takes -65 to -2, where a division by 64 would give -1.
  const int32_t d = r.p[0] >> 6;  // rounded down, also below 0
  int32_t layout = r.p[2];
  // 3 - layout exchanges 1 and 2 when facing is set; other layouts stay as they are.
  if (object->facing && (layout == 1 || layout == 2)) layout = 3 - layout;
  ScreenRect line;
  if (layout == 1) {
    line.x2 = d;
  } else if (layout == 2) {
    line.x1 = -d;
    line.x2 = d;
  } else {
    line.x1 = -d;
    line.x2 = 2 * d;  // d is at most 2^25 either way
  }
  BoxToScreen(object, &line.x1, &line.y1, &line.x2, &line.y2);
  return line;
}

// A line has no height, so only the widths must overlap.
bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
  // Regions that only touch at a vertical edge do not overlap. The y test accepts equality, as a
  // line with y1 equal to y2 could not pass a strict one.
  return std::max(a.x1, b.x1) < std::min(a.x2, b.x2) && std::max(a.y1, b.y1) <= std::min(a.y2, b.y2);
}

}  // namespace

// Builds the character's region once, then looks for the first owned effect whose box meets it. An
// unknown type or a missing character box gives 0, which makes CheckExComChecks refuse the
// command.
int TestExComCheck(const BattleObject* object, const ExComCheckRecord& record) {
  ScreenRect region;
  if (record.type == 0) {
    if (record.p[1] < 1 || (record.p[0] != 0 && record.p[0] != 1)) return 0;
    if (!FrameBoxOnScreen(object, record.p[0], &region)) return 0;
  } else if (record.type == 1) {
    region = ExComLine(object, record);
  } else {
    return 0;
  }
  // The sum is made in 64 bits so that a large p[1] cannot overflow. A p[1] of 1 means box 9 of
  // the effect's frame, and a negative index is turned down by FrameBoxOnScreen.
  const int64_t effect_box = static_cast<int64_t>(record.p[1]) + kExComSpecialBoxBase;
  for (const BattleEffect& e : BattleEffects) {
    if (!e.in_use || e.object.kind < kObjectKindOwnedFirst || e.object.parent != object) continue;
    ScreenRect box;
    if (FrameBoxOnScreen(&e.object, effect_box, &box) && Overlaps(region, box)) return 1;
  }
  return 0;
}

int CheckExComChecks(const BattleChara* chara, uint32_t number) {
  if (!chara->commands) return 1;
  for (const ExComCheckRecord& r : chara->commands->excom_checks) {
    // A negative check_num is ruled out before the cast, which would turn it into a large unsigned
    // number. Several records may name the same command, and the first that fails refuses it.
    if (r.check_num >= 0 && static_cast<uint32_t>(r.check_num) == number && !TestExComCheck(&chara->object, r)) {
      return 0;
    }
  }
  return 1;
}

bool CheckUseLimit(const BattleObject* object, uint32_t limit) {
  if (limit == 0) return true;
  if (limit < 100) {
    // The tens digit picks the counter and the units digit is the bound: 23 passes while
    // spawn_counters[2] is below 3. The counter is read as signed, so a byte of 0xFF counts as -1.
    const auto variable = static_cast<int8_t>(object->spawn_counters[limit / 10]);
    return static_cast<int32_t>(limit % 10) > variable;
  }
  const uint32_t index = limit / 100;
  // The limit comes from file data, so an index past the table refuses the move instead of reading
  // beyond it. A limit of 103 passes while ConditionVariables[1] is below 3.
  if (index >= ConditionVariables.size()) return false;
  return limit % 100 > ConditionVariables[index];
}
