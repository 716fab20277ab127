// Route tables and the display-line routine.
#include "scenes/StoryTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/AppUtil.h"
#include "scenes/CharaList.h"
#include "shell/RandomStreams.h"

namespace {

// A cursor over the loaded text that never passes its end. The file's layout is line based:
// blank lines, indentation and "//" lines are skipped wherever a line begins.
class TableScanner {
 public:
  TableScanner(const char* text, size_t size) : p_(text), end_(text + size) {}

  bool AtEnd() const { return p_ >= end_; }

  void SkipBlankAndCommentLines() {
    while (!AtEnd()) {
      const char c = *p_;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++p_;
      } else if (StartsComment()) {
        SkipRestOfLine();
      } else {
        return;
      }
    }
  }

  // Past the next line end (or to the text's end), then past blank and comment lines.
  void NextLine() {
    SkipRestOfLine();
    SkipBlankAndCommentLines();
  }

  // A decimal number from the start of the next token of this line; a token that is not a
  // number reads as 0. False at a line end or the text's end (nothing left on the line).
  bool ReadNumber(int32_t* value) {
    while (!AtEnd() && (*p_ == ' ' || *p_ == '\t')) ++p_;
    if (AtEnd() || *p_ == '\r' || *p_ == '\n' || *p_ == 0 || StartsComment()) return false;
    bool negative = false;
    if (*p_ == '-' || *p_ == '+') negative = *p_++ == '-';
    int64_t n = 0;
    while (!AtEnd() && *p_ >= '0' && *p_ <= '9') {
      n = std::min<int64_t>(n * 10 + (*p_ - '0'), int64_t{INT32_MAX} + 1);
      ++p_;
    }
    *value = static_cast<int32_t>(std::clamp<int64_t>(negative ? -n : n, INT32_MIN, INT32_MAX));
    while (!AtEnd() && *p_ != ' ' && *p_ != '\t' && *p_ != '\r' && *p_ != '\n' && *p_ != 0 && !StartsComment()) ++p_;
    return true;
  }

 private:
  bool StartsComment() const { return end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '/'; }
  void SkipRestOfLine() {
    while (!AtEnd() && *p_ != '\n' && *p_ != '\r') ++p_;
    while (!AtEnd() && (*p_ == '\n' || *p_ == '\r')) {
      const bool lf = *p_ == '\n';
      ++p_;
      if (lf) break;
    }
  }

  const char* p_;
  const char* end_;
};

// What a side plays without a usable table: one stage against character 0.
void SetMissingTableRoute(SideProgressRecord* record) {
  record->stage_count = 1;
  record->route[0].opponent = 0;
}

// Reads the chosen route's rows; a text that ends inside them keeps the rows read so far.
// False when the text ends before the route or no row could be read (a route without rows
// would hand the 255 of an unset row to the battle set-up).
bool ReadRoute(TableScanner* in, int32_t route, SideProgressRecord* record) {
  for (int32_t block = 0; block < route; ++block) {
    int32_t rows = 0;
    if (!in->ReadNumber(&rows)) return false;
    in->NextLine();
    for (int32_t i = 0; i < rows; ++i) {
      if (in->AtEnd()) return false;
      in->NextLine();
    }
  }
  int32_t count = 0;
  if (!in->ReadNumber(&count)) return false;
  count = std::clamp(count, 0, kRouteStagesMax);
  in->NextLine();
  int32_t read = 0;
  for (; read < count && !in->AtEnd(); ++read) {
    RouteTableRow& row = record->route[static_cast<size_t>(read)];
    int32_t* const words[] = {&row.opponent, &row.stage, &row.music, &row.flags, &row.event, &row.sixth};
    for (int32_t* w : words) {
      int32_t v = 0;
      *w = in->ReadNumber(&v) ? v : 0;
    }
    in->NextLine();
  }
  if (read == 0) return false;
  record->stage_count = read;
  return true;
}

}  // namespace

void ResetBattleTable(SideProgressRecord* record) {
  if (!record) return;
  for (RouteTableRow& row : record->route) {
    row.opponent = kRouteRowUnset;
    row.unset = {kRouteRowUnset, kRouteRowUnset, kRouteRowUnset};
    row.stage = row.music = row.flags = row.event = row.sixth = 0;
  }
  record->stage_count = 0;
}

int32_t LoadStoryBattleTable(int32_t character, int32_t side, int32_t route) {
  if (side < 0 || side >= kSideCount) return 0;
  SideProgressRecord& record = SideProgress[static_cast<size_t>(side)];
  ResetBattleTable(&record);
  if (character < 0) return 0;
  const CharaListEntry* entry = GetCharaListEntry(character);
  char path[160] = {};
  if (entry) {
    std::snprintf(path, sizeof path, record.ex_flag == 1 ? "%s%sEx_table.txt" : "%s%s_table.txt", kStoryBattleFolder,
                  entry->Name);
  }
  uint32_t size = 0;
  char* text = entry ? LoadFileToMemory(path, &size) : nullptr;
  if (!text) {
    SetMissingTableRoute(&record);
    return 0;
  }
  const int32_t k = ReadStoryBattleTable(text, size, route, &record);
  FreeBuffer(text);
  return k;
}

int32_t ReadStoryBattleTable(const char* text, size_t size, int32_t route, SideProgressRecord* record) {
  TableScanner in(text, text ? size : 0);
  in.SkipBlankAndCommentLines();
  int32_t routes = 0;
  in.ReadNumber(&routes);
  int32_t k = 0;
  // One counted draw: replays and network peers draw the same route.
  if (routes > 0) k = route >= 0 ? std::min(route, routes - 1) : RandNext() % routes;
  in.NextLine();
  if (!ReadRoute(&in, k, record)) {
    ResetBattleTable(record);
    SetMissingTableRoute(record);
  }
  return k;
}

std::unique_ptr<char[]> ExtractTextLine(const char* text, int mode) {
  auto line = std::make_unique<char[]>(kDisplayLineMax + 1);
  size_t out = 0;
  if (!text) return line;
  const char* p = text;
  auto put = [&](char c) {
    if (out < kDisplayLineMax) line[out++] = c;
  };
  while (*p && out < kDisplayLineMax) {
    const char c = *p;
    if (c == '<') {
      while (*p && *p != '>') ++p;
      if (!*p) break;
      ++p;
    } else if (c == '\r') {
      if (mode == 1) break;
      if (mode == 0) {
        put(*p++);
        if (!*p) break;
        put(*p++);
      } else {
        ++p;
      }
    } else if (c == '\\') {
      if (mode == 0) break;
      ++p;
    } else {
      put(*p++);
      // A lone byte before the end: the pair stops with the text.
      if (!*p) break;
      put(*p++);
    }
  }
  line[out] = 0;
  return line;
}
