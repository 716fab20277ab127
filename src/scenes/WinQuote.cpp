#include "scenes/WinQuote.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/AppUtil.h"
#include "platform/sys/File.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "scenes/StoryTable.h"
#include "shell/RandomStreams.h"

WinQuoteTable WinQuotes;

namespace {

constexpr size_t kRecordBytes = sizeof(WinQuoteRecord);

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Copies [from, to) into out (capacity bytes with the zero), cut at a character boundary.
void CopyCut(const char* from, const char* to, char* out, size_t capacity) {
  size_t n = 0;
  const char* p = from;
  while (p < to) {
    const size_t len = IsLeadByte(static_cast<uint8_t>(*p)) && p + 1 < to ? 2 : 1;
    if (n + len > capacity - 1) break;
    std::memcpy(out + n, p, len);
    n += len;
    p += len;
  }
  out[n] = 0;
}

// Reads a decimal integer token; the position after it.
const char* ReadNumber(const char* p, const char* end, int32_t* out) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  char digits[16] = {};
  size_t n = 0;
  while (p < end && !IsBlank(*p) && n < sizeof digits - 1) digits[n++] = *p++;
  while (p < end && !IsBlank(*p)) ++p;
  *out = std::atoi(digits);
  return p;
}

void ReadRecord(const char* p, const char* end, WinQuoteRecord* r) {
  int32_t opponent = 0, flags = 0, pose = 0;
  p = ReadNumber(p, end, &opponent);
  p = ReadNumber(p, end, &flags);
  p = ReadNumber(p, end, &pose);
  r->opponent = static_cast<uint8_t>(opponent);
  r->flags = static_cast<uint16_t>(flags);
  r->pose = static_cast<uint16_t>(pose);
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  const char* voice = p;
  while (p < end && !IsBlank(*p)) ++p;
  CopyCut(voice, p, r->voice, sizeof r->voice);
  // The whole field is written out: nothing of the extension may stay behind the zero.
  if (char* dot = std::strrchr(r->voice, '.')) std::memset(dot, 0, sizeof r->voice - static_cast<size_t>(dot - r->voice));
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  CopyCut(p, end, r->text, sizeof r->text);
}

bool Matches(const WinQuoteRecord& r, uint8_t opponent) { return r.opponent == opponent; }

void BuildNames(int32_t character, bool ex, char* quotes, size_t quotes_size, char* export_path, size_t export_size) {
  const CharaListEntry* e = GetCharaListEntry(character);
  const char* name = e ? e->Name : "";
  std::snprintf(quotes, quotes_size, "%s%s%s_win.txt", kStoryBattleFolder, name, ex ? "Ex" : "");
  std::snprintf(export_path, export_size, ".\\data\\%s.wmt", name);
}

}  // namespace

void ReadWinQuotes(const char* text, size_t size, WinQuoteTable* table) {
  *table = WinQuoteTable{};
  const char* p = text;
  const char* end = text + size;
  while (p < end && table->count < kWinQuoteMax) {
    while (p < end && IsBlank(*p)) ++p;
    if (p >= end || *p == 0) break;
    const char* line_end = p;
    while (line_end < end && *line_end != '\r' && *line_end != '\n' && *line_end != 0) ++line_end;
    if (end - p >= 3 && std::strncmp(p, "END", 3) == 0) break;
    if (!(end - p >= 2 && p[0] == '/' && p[1] == '/')) ReadRecord(p, line_end, &table->records[table->count++]);
    p = line_end;
  }
}

size_t WinQuoteExportBytes(const WinQuoteTable& table, uint8_t* out, size_t capacity) {
  const size_t need = 4 + table.count * kRecordBytes;
  if (!out || capacity < need) return need;
  const uint32_t count = table.count;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(count >> (8 * i));
  for (uint32_t i = 0; i < count; ++i) {
    const WinQuoteRecord& r = table.records[i];
    uint8_t* o = out + 4 + i * kRecordBytes;
    o[0] = r.opponent;
    o[1] = r.reserved;
    o[2] = static_cast<uint8_t>(r.flags);
    o[3] = static_cast<uint8_t>(r.flags >> 8);
    o[4] = static_cast<uint8_t>(r.pose);
    o[5] = static_cast<uint8_t>(r.pose >> 8);
    std::memcpy(o + 6, r.voice, sizeof r.voice);
    std::memcpy(o + 38, r.text, sizeof r.text);
  }
  return need;
}

int LoadWinQuotes(int32_t character, bool ex) {
  char quotes[128], export_path[96];
  BuildNames(character, ex, quotes, sizeof quotes, export_path, sizeof export_path);
  uint32_t size = 0;
  char* text = LoadFileToMemory(quotes, &size);
  if (text) {
    ReadWinQuotes(text, size, &WinQuotes);
    FreeBuffer(text);
  } else {
    WinQuotes = WinQuoteTable{};
  }
  std::vector<uint8_t> bytes(WinQuoteExportBytes(WinQuotes, nullptr, 0));
  WinQuoteExportBytes(WinQuotes, bytes.data(), bytes.size());
  // The copy is for people, not the game: a failure keeps the old file and play goes on.
  if (!plat::AtomicReplaceFile(export_path, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "win quotes: %s could not be written\n", export_path);
  }
  return text ? 1 : 0;
}

int32_t PickWinQuote(const WinQuoteTable& table, const WinQuoteContext& c, uint8_t* counters) {
  if (c.game_mode & (kGameModePartnerBit | kGameModeTagBit)) return 0;
  const uint32_t n = std::min<uint32_t>(table.count, kWinQuoteMax);
  std::vector<int32_t> candidates;
  const bool arcade = c.game_mode == kGameModeArcade;
  if (arcade) {
    for (uint32_t i = 0; i < n; ++i) {
      const WinQuoteRecord& r = table.records[i];
      if (!Matches(r, c.defeated) || r.flags == 0 || r.flags == kWinQuoteFallback) continue;
      if ((r.flags & kWinQuoteLocalWon) && !c.local_won) continue;
      if ((r.flags & kWinQuoteLocalLost) && c.local_won) continue;
      candidates.push_back(static_cast<int32_t>(i));
    }
  }
  if (candidates.empty()) {
    for (uint32_t i = 0; i < n; ++i) {
      const WinQuoteRecord& r = table.records[i];
      if (!Matches(r, c.defeated)) continue;
      if (!arcade && (r.flags & (kWinQuoteLocalWon | kWinQuoteLocalLost))) continue;
      candidates.push_back(static_cast<int32_t>(i));
    }
  }
  const bool real = std::any_of(candidates.begin(), candidates.end(),
                                [&](int32_t i) { return table.records[static_cast<size_t>(i)].flags != kWinQuoteFallback; });
  if (!real) {
    for (uint32_t i = 0; i < n; ++i) {
      if (table.records[i].opponent == kWinQuoteAnyOpponent) candidates.push_back(static_cast<int32_t>(i));
    }
  }
  if (candidates.empty()) return 0;
  if (counters) {
    uint8_t least = 255;
    for (int32_t i : candidates) least = std::min(least, counters[i]);
    std::erase_if(candidates, [&](int32_t i) { return counters[i] != least; });
  }
  const uint32_t r = static_cast<uint32_t>(RandNextStream(1));
  const int32_t pick = candidates[r % candidates.size()];
  if (counters && counters[pick] != kWinQuoteUsageStop) ++counters[pick];
  return pick;
}
