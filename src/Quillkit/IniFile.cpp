// The reduced ini reader over a file held whole in memory.
#include "Quillkit/IniFile.h"

#include <cstdlib>
#include <cstring>

#include "FilePacFunc/FilePacFunc.h"

namespace {

bool AtComment(const char* p) { return p[0] == '/' && p[1] == '/'; }

// Skips any mix of empty lines, blank space at line starts and whole comment lines.
const char* SkipBlankLines(const char* p) {
  for (;;) {
    const char* start = p;
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
    if (*p == '\t') ++p;
    if (*p == ' ') ++p;
    if (AtComment(p)) {
      while (*p && *p != '\r') ++p;
      if (*p == '\r') ++p;
      if (*p == '\n') ++p;
    }
    if (p == start || !*p) return p;
  }
}

const char* NextLine(const char* p) {
  while (*p && *p != '\r') ++p;
  if (*p == '\r') ++p;
  if (*p == '\n') ++p;
  return p;
}

// Offset of the first delimiter of the line, 0 for none (a comment ends the search).
size_t FindDelimiter(const char* line, const char* set) {
  for (size_t i = 0; line[i] && line[i] != '\r'; ++i) {
    if (AtComment(line + i)) return i;
    if (std::strchr(set, line[i])) return i;
  }
  return 0;
}

bool KeyEquals(const char* line, const char* key) {
  size_t end = FindDelimiter(line, "\t=");
  if (end == 0) return false;
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  size_t n = std::strlen(key);
  return n == end && n <= 64 && std::strncmp(line, key, n) == 0;
}

const char* ValuePointer(const char* line) {
  size_t d = FindDelimiter(line, "=");
  if (d == 0 || line[d] != '=') return nullptr;
  const char* v = line + d + 1;
  while (*v == ' ' || *v == '\t') ++v;
  return v;
}

size_t ValueLength(const char* v) {
  size_t n = 0, last = 0;
  while (v[n] && v[n] != '\r' && !AtComment(v + n)) {
    ++n;
    if (v[n - 1] != ' ' && v[n - 1] != '\t') last = n;
  }
  return last;
}

}  // namespace

CIniFile2::~CIniFile2() { Clear(); }

void CIniFile2::Delete() {
  Clear();
  sections_.shrink_to_fit();
}

void CIniFile2::Clear() {
  std::free(text_);
  text_ = nullptr;
  sections_.clear();
}

bool CIniFile2::Open(const char* path) {
  Clear();
  if (!path) return false;
  text_ = reinterpret_cast<char*>(LoadWholeFile(path));
  if (!text_) return false;
  std::strncpy(path_, path, sizeof(path_) - 1);
  IndexSections();
  return true;
}

void CIniFile2::IndexSections() {
  const char* p = SkipBlankLines(text_);
  while (*p) {
    if (*p == '[') {
      const char* close = p + 1;
      while (*close && *close != ']' && *close != '\r') ++close;
      size_t n = static_cast<size_t>(close - p - 1);
      if (*close == ']' && n >= 1 && n <= 31) {
        Section s{};
        std::memcpy(s.name, p + 1, n);
        s.pos = p;
        sections_.push_back(s);
      }
    }
    p = SkipBlankLines(NextLine(p));
  }
}

const char* CIniFile2::SelectSection(const char* name) {
  if (!text_ || !name) return nullptr;
  for (const Section& s : sections_) {
    if (std::strcmp(s.name, name) == 0) return s.pos;
  }
  return nullptr;
}

const char* CIniFile2::FindValue(const char* section, const char* key) {
  const char* p = SelectSection(section);
  if (!p || !key) return p;
  for (p = SkipBlankLines(NextLine(p)); *p && *p != '['; p = SkipBlankLines(NextLine(p))) {
    if (KeyEquals(p, key)) return ValuePointer(p);
  }
  return nullptr;
}

size_t CIniFile2::GetValueString(const char* section, const char* key, char* buffer,
                                 size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  const char* v = FindValue(section, key);
  if (!v || !key) return 0;
  size_t n = ValueLength(v);
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, v, n);
  buffer[n] = 0;
  return n;
}
