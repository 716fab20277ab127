// The plain data-file skippers and the string helpers.
#include "lib/TextUtil.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Moves a pointer through zero-terminated Shift-JIS text, past line ends, blanks, comments and
// tokens, and adds small string helpers. The two byte tests decide how long a character is, and
// the skippers and the prefix counter step by that length. No state is kept between calls: a
// reader goes on by passing the returned position to the next call.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// A lead byte without a valid trail counts as one byte, so a stray lead cannot swallow a line end
// or the terminator after it.
size_t CharLen(const char* p) {
  auto c = static_cast<unsigned char>(*p);
  if (c == 0) return 0;
  return IsLead(c) && IsTrail(static_cast<unsigned char>(p[1])) ? 2 : 1;
}

bool IsComment(const char* p) { return p[0] == '/' && p[1] == '/'; }

}  // namespace

// A line ends at CR LF or at a bare LF alike: a file saved with LF line ends reads as one
// saved with CR LF.
const char* SkipLineEnd(const char* text) {
  const char* p = text;
  while (*p && *p != '\r' && *p != '\n') p += CharLen(p);
  if (*p == '\r') ++p;
  if (*p == '\n') ++p;
  return p;
}

const char* SkipSpaceAndComments(const char* text) {
  const char* p = text;
  for (;;) {
    if (*p == '\r' || *p == '\n' || *p == '\t' || *p == ' ') ++p;
    else if (IsComment(p)) p = SkipLineEnd(p);
    else return p;
  }
}

const char* SkipBlanksInLine(const char* text) {
  const char* p = text;
  for (;;) {
    if (*p == '\t' || *p == ' ') ++p;
    else if (IsComment(p)) p = SkipLineEnd(p);
    else return p;
  }
}

// From "12  34" the result is at "34"; when a CR follows "12" it is at the CR, which the next call
// skips first.
const char* SkipToNextToken(const char* text) {
  const char* start = SkipSpaceAndComments(text);
  const char* p = start;
  while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && !IsComment(p)) p += CharLen(p);
  if (*p == 0) return start;
  if (*p == ' ' || *p == '\t') {
    while (*p == ' ' || *p == '\t') ++p;
  }
  return p;
}

// With two double-byte characters and max_bytes 3 the result is 2.
size_t WholeCharPrefix(const char* text, size_t length, size_t max_bytes) {
  size_t n = 0;
  while (n < length) {
    const size_t step = CharLen(text + n);
    if (step == 0 || n + step > length || n + step > max_bytes) break;
    n += step;
  }
  return n;
}

std::string FormatString(const char* format, ...) {
  std::vector<char> buf(2048);
  for (;;) {
    // A pass of vsnprintf uses up the argument list, so each pass starts it anew.
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf.data(), buf.size(), format, args);
    va_end(args);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    // From 2048 bytes, n = 3000 doubles the buffer to 4096, while n = 5000 takes it straight to
    // 5001.
    buf.resize(buf.size() * 2 > static_cast<size_t>(n) ? buf.size() * 2 : static_cast<size_t>(n) + 1);
  }
}

std::string ToLowerString(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}
