// The Shift-JIS scanner and the string cursor. Network replies are fed through here, so
// every read is bounded by the length and every write by the caller's buffer size.
#include "lib/TextScan.h"

#include <cstdio>
#include <cstring>

namespace lib {
namespace {

// Walks length-bounded Shift-JIS text by byte position and copies parts of it out. IsSjisLeadAt
// decides whether two bytes belong together, and ScanLineEndLength and AtEnd find the ends of
// lines and of the text; the skip routines move the caller's pos, while the readers return a new
// position or a negative code. What the token, string and value readers copy goes through Out,
// which takes a piece whole or not at all. CStringGetUtility stands apart: it holds its own text,
// length and position and reads single bytes, so that ReadPaddedIpText can chain its readers.
bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

uint8_t At(const char* text, int32_t i) { return static_cast<uint8_t>(text[i]); }

bool EndsText(uint8_t c) { return c == 0 || c == 0x1A; }

bool AtEnd(const char* text, int32_t length, int32_t pos) {
  return pos >= length || EndsText(At(text, pos));
}

bool IsFullWidthBlank(const char* text, int32_t length, int32_t pos) {
  // The pair 0x81 0x40 is the full-width space. IsSjisLeadAt goes first because it ensures that
  // pos + 1 lies inside the text.
  return IsSjisLeadAt(text, length, pos) && At(text, pos) == 0x81 && At(text, pos + 1) == 0x40;
}

// Appends bytes to a bounded output; false when they do not fit (nothing is written).
struct Out {
  char* buf;
  size_t size;
  size_t len = 0;
  // Stays set, even through Clear, so a short piece cannot slip in after a refused long one and
  // leave a gap in the output.
  bool overflow = false;
  Out(char* b, size_t s) : buf(b), size(s) {
    if (buf && size) buf[0] = 0;
  }
  bool Put(const char* p, size_t n) {
    // One byte is kept for the zero, so a size of 16 takes 15 bytes. Size 0 is tested first
    // because size - 1 would wrap.
    if (overflow || !buf || size == 0 || len + n > size - 1) {
      overflow = true;
      return false;
    }
    std::memcpy(buf + len, p, n);
    len += n;
    buf[len] = 0;
    return true;
  }
  void Clear() {
    len = 0;
    if (buf && size) buf[0] = 0;
  }
};

}  // namespace

bool IsSjisTrailByte(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

bool IsSjisLeadAt(const char* text, int32_t length, int32_t index) {
  // A lead byte in the last position is no pair, so callers that step by 2 never pass the length.
  return index >= 0 && index + 1 < length && IsLeadByte(At(text, index)) &&
         IsSjisTrailByte(At(text, index + 1));
}

int ScanLineEndLength(const char* text, int32_t length, int32_t index) {
  if (index < 0 || index >= length) return -1;
  uint8_t c = At(text, index);
  if (c == '\n') return 1;
  if (c == '\r') return index + 1 < length && At(text, index + 1) == '\n' ? 2 : 1;
  return 0;
}

int ScanSkipSlashComment(const char* text, int32_t length, int32_t& pos) {
  if (pos < 0 || pos + 2 > length || text[pos] != '/' || text[pos + 1] != '/') return 0;
  pos += 2;
  for (;;) {
    if (pos >= length) return -1;
    // pos stays on the ending byte, so the caller's own end test sees it next.
    if (EndsText(At(text, pos))) return 1;
    int le = ScanLineEndLength(text, length, pos);
    if (le > 0) {
      pos += le;
      return 1;
    }
    pos += IsSjisLeadAt(text, length, pos) ? 2 : 1;
  }
}

int ScanSkipBlockComment(const char* text, int32_t length, int32_t& pos) {
  if (pos < 0 || pos + 2 > length || text[pos] != '/' || text[pos + 1] != '*') return 0;
  pos += 2;
  for (;;) {
    // Unlike in a slash comment, a zero byte or 0x1A here means the comment was never closed.
    if (AtEnd(text, length, pos)) return -1;
    if (text[pos] == '*' && pos + 1 < length && text[pos + 1] == '/') {
      pos += 2;
      return 1;
    }
    pos += IsSjisLeadAt(text, length, pos) ? 2 : 1;
  }
}

int ScanSkipBlanks(const char* text, int32_t length, int32_t& pos, uint32_t flags) {
  if (pos < 0) return 1;
  for (;;) {
    if (AtEnd(text, length, pos)) return 1;
    uint8_t c = At(text, pos);
    if (c == ' ' || c == '\t') {
      ++pos;
      continue;
    }
    if (IsFullWidthBlank(text, length, pos)) {
      pos += 2;
      continue;
    }
    int le = ScanLineEndLength(text, length, pos);
    if (le > 0) {
      pos += le;
      // Returned before the next end test, so the answer is 0 even if nothing follows the line
      // end.
      if (flags & kScanStopAtLineEnd) return 0;
      continue;
    }
    if (!(flags & kScanKeepComments)) {
      int r = ScanSkipSlashComment(text, length, pos);
      // A slash comment on a last line without a line end also gives 2, when the length cuts it
      // off.
      if (r == -1) return 2;
      if (r == 1) {
        // The comment took its line end with it.
        if ((flags & kScanStopAtLineEnd) && (At(text, pos - 1) == '\n' || At(text, pos - 1) == '\r')) return 0;
        continue;
      }
      r = ScanSkipBlockComment(text, length, pos);
      if (r == -1) return 2;
      if (r == 1) continue;
    }
    return 0;
  }
}

int ScanSkipToNextLine(const char* text, int32_t length, int32_t& pos) {
  if (pos < 0) return 0;
  for (;;) {
    if (AtEnd(text, length, pos)) return 0;
    int le = ScanLineEndLength(text, length, pos);
    if (le > 0) {
      pos += le;
      // pos may now equal length, after a final line end; the caller must check before reading
      // there.
      return 1;
    }
    pos += IsSjisLeadAt(text, length, pos) ? 2 : 1;
  }
}

int32_t ScanToken(const char* text, int32_t length, int32_t pos, char* out, size_t out_size) {
  Out o(out, out_size);
  if (length <= 0 || pos < 0 || pos >= length) return pos;
  while (pos < length) {
    // Pairs are taken before the blank test, so a full-width blank is part of a token here, though
    // ScanSkipBlanks skips it.
    if (IsSjisLeadAt(text, length, pos)) {
      // The result is ignored on purpose: a token that no longer fits is still walked to its end,
      // so the next call does not start in its middle.
      o.Put(text + pos, 2);
      pos += 2;
      continue;
    }
    uint8_t c = At(text, pos);
    if (EndsText(c)) break;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // overflow counts as a started token too, since a first character that did not fit leaves
      // len at 0.
      if (o.len > 0 || o.overflow) break;
      int le = ScanLineEndLength(text, length, pos);
      pos += le > 0 ? le : 1;
      continue;
    }
    if (c == '/' && pos + 1 < length && (text[pos + 1] == '/' || text[pos + 1] == '*')) {
      // The comment is skipped before the check for a started token, so one that touches the token
      // goes with it: "ab//x\ncd" gives "ab" and position 6.
      int r = text[pos + 1] == '/' ? ScanSkipSlashComment(text, length, pos)
                                   : ScanSkipBlockComment(text, length, pos);
      if (r == -1 || o.len > 0 || o.overflow) break;
      continue;
    }
    // Other control bytes are dropped without ending the token, so an "a" and a "b" with the byte
    // 0x01 between them read as "ab".
    if (c < 0x20) {
      ++pos;
      continue;
    }
    o.Put(text + pos, 1);
    ++pos;
  }
  return pos;
}

int32_t ScanQuotedString(const char* text, int32_t length, int32_t pos, char* out,
                         size_t out_size, bool require_non_empty) {
  Out o(out, out_size);
  if (pos < 0) return kScanSyntaxError;
  // With no flags set, line ends and comments before the opening quote are passed as well.
  if (ScanSkipBlanks(text, length, pos, 0) == 2) return kScanSyntaxError;
  if (pos >= length) return kScanSyntaxError;
  if (EndsText(At(text, pos))) return kScanEnd;
  if (text[pos] != '"') return kScanSyntaxError;
  ++pos;
  for (;;) {
    if (pos >= length) {
      o.Clear();
      return kScanSyntaxError;
    }
    // Must precede the backslash test, because a second byte can be 0x5C. In 0x83 0x5C 0x5C the
    // last two bytes would otherwise be taken as one escaped backslash.
    if (IsSjisLeadAt(text, length, pos)) {
      if (!o.Put(text + pos, 2)) break;
      pos += 2;
      continue;
    }
    uint8_t c = At(text, pos);
    if (EndsText(c)) {
      o.Clear();
      return kScanSyntaxError;
    }
    if (c == '"') {
      ++pos;
      if (require_non_empty && o.len == 0) return kScanEnd;
      return pos;
    }
    // Only a doubled backslash is special. A single one is copied as it is, and a quote after it
    // still ends the string.
    if (c == '\\' && pos + 1 < length && text[pos + 1] == '\\') {
      if (!o.Put("\\", 1)) break;
      pos += 2;
      continue;
    }
    if (!o.Put(text + pos, 1)) break;
    ++pos;
  }
  o.Clear();
  return kScanSyntaxError;
}

int32_t ScanReadValue(char* out, size_t out_size, const char* text, int32_t length) {
  Out o(out, out_size);
  if (length <= 0) return kScanEnd;
  int32_t pos = 0;
  // Only tabs and full-width blanks are dropped; an ordinary space stays as the first character of
  // the value.
  while (pos < length && (text[pos] == '\t' || IsFullWidthBlank(text, length, pos))) {
    pos += text[pos] == '\t' ? 1 : 2;
  }
  if (pos >= length) return kScanEnd;
  if (ScanLineEndLength(text, length, pos) > 0) return 0;
  if (EndsText(At(text, pos))) return kScanEnd;
  while (pos < length && ScanLineEndLength(text, length, pos) == 0 && !EndsText(At(text, pos))) {
    if (IsSjisLeadAt(text, length, pos)) {
      // Leaving the loop here is not yet a failure result; the overflow test below it clears the
      // output and reports the error.
      if (!o.Put(text + pos, 2)) break;
      pos += 2;
      continue;
    }
    uint8_t c = At(text, pos);
    // A lead byte without its second byte is as unreadable as a control byte.
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7F) || (c >= 0xA0 && c <= 0xDF)) || !o.Put(text + pos, 1)) {
      o.Clear();
      return kScanSyntaxError;
    }
    ++pos;
  }
  if (o.overflow) {
    o.Clear();
    return kScanSyntaxError;
  }
  if (o.len == 0) return kScanEnd;
  return pos;
}

bool ScanFindRemoteAddr(const char* text, int32_t length, char* out, size_t out_size) {
  static const char kKey[] = "REMOTE_ADDR:";
  constexpr int32_t kKeyLen = sizeof kKey - 1;
  if (out && out_size) out[0] = 0;
  if (!text || length <= 0) return false;
  int32_t pos = 0;
  for (;;) {
    // Also keeps memcmp within the text, as at least the key's 12 bytes must remain.
    if (length - pos < kKeyLen) return false;
    if (std::memcmp(text + pos, kKey, kKeyLen) == 0) {
      // The first line that starts with the key decides. An empty value, 0 or -1 from
      // ScanReadValue, still counts as found, so callers must look at out.
      return ScanReadValue(out, out_size, text + pos + kKeyLen, length - pos - kKeyLen) != kScanSyntaxError;
    }
    if (!ScanSkipToNextLine(text, length, pos)) return false;
  }
}

bool ParseInt(const char* text, int32_t* out) {
  int32_t dummy;
  // A null out means the caller only wants the check; the dummy lets the rest write without
  // testing.
  if (!out) out = &dummy;
  *out = 0;
  if (!text || !*text) return false;
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t base = 10;
  if (p[0] == '0' && p[1] == 'x') {
    base = 16;
    p += 2;
  } else if (p[0] == '0' && p[1] == 'b') {
    base = 2;
    p += 2;
  }
  // Kept unsigned so that wrapping and negation are well defined: "4294967295" comes out as -1.
  uint32_t v = 0;
  for (; *p; ++p) {
    if (*p == '_') continue;
    uint32_t d;
    char c = *p;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else return false;
    // Stops a digit too large for the base, such as the 2 in "0b12". The result is stored only
    // after the loop, so out is still 0 here.
    if (d >= base) return false;
    v = v * base + d;  // wraps in 32 bits, as digits taken from the right do
  }
  *out = static_cast<int32_t>(negative ? 0u - v : v);
  return true;
}

void FormatTwoDigitSetting(int32_t& value, int32_t minimum, char* out, size_t out_size) {
  if (value < minimum) value = minimum;
  // Applied after the minimum, so 18 wins if the minimum is larger.
  if (value > 18) value = 18;
  // The value has been clamped by now, so a call without a buffer can serve for that alone.
  if (!out || out_size == 0) return;
  char text[16];
  std::snprintf(text, sizeof text, "%2d", value);
  Out o(out, out_size);
  o.Put(text, std::strlen(text));
}

void CStringGetUtility::SetBuffer(const char* text, int32_t length, int32_t position) {
  text_ = text;
  // A null text or negative length becomes length 0, so the readers' position tests fail before
  // text_ is touched. The text is not copied.
  length_ = text ? (length < 0 ? 0 : length) : 0;
  position_ = position;
}

void CStringGetUtility::SetString(const std::string& text, int32_t position) {
  SetBuffer(text.data(), static_cast<int32_t>(text.size() > 0x7FFFFFFF ? 0x7FFFFFFF : text.size()), position);
}

bool CStringGetUtility::GetDigits(char* out, size_t out_size, int n) {
  if (out && out_size) out[0] = 0;
  // The limit of 255 keeps the digits array in bounds, and n + 1 leaves room for the zero.
  if (n < 1 || n > 255 || !out || out_size < static_cast<size_t>(n) + 1) return false;
  if (position_ < 0 || position_ >= length_) return false;
  char digits[256];
  int count = 0;
  while (count < n && position_ < length_) {
    char c = text_[position_];
    if (c < '0' || c > '9') {
      if (count == 0) {
        // A leading non-digit is passed, but one after a digit stays unread; that lets
        // ReadPaddedIpText match the dot next.
        ++position_;
        return false;
      }
      break;
    }
    digits[count++] = c;
    ++position_;
  }
  // The padding is known only once the digits are counted: "7" with n = 3 gives pad 2 and "007".
  int pad = n - count;
  std::memset(out, '0', static_cast<size_t>(pad));
  std::memcpy(out + pad, digits, static_cast<size_t>(count));
  out[n] = 0;
  return true;
}

bool CStringGetUtility::GetHex(uint32_t* out) {
  uint32_t v = 0;
  if (out) *out = 0;
  int count = 0;
  // Eight digits fill 32 bits, so no bit is shifted out; a ninth stays for the next read. With no
  // digit at all the cursor does not move, unlike in GetDigits.
  while (count < 8 && position_ >= 0 && position_ < length_) {
    char c = text_[position_];
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else break;
    v = (v << 4) | d;
    ++count;
    ++position_;
  }
  if (count == 0) return false;
  if (out) *out = v;
  return true;
}

bool CStringGetUtility::MatchText(const char* literal, char* copy, size_t copy_size) {
  if (!literal) return false;
  for (size_t i = 0; literal[i]; ++i) {
    if (position_ < 0 || position_ >= length_) return false;
    // The cursor moves before the comparison and is not put back on a mismatch, so a caller
    // wanting another try must save position() first.
    char b = text_[position_++];
    if (b != literal[i]) return false;
    // A short copy buffer only cuts the copy; the comparison goes on to the end of the literal.
    if (copy && i < copy_size) copy[i] = b;
  }
  return true;
}

bool ReadPaddedIpText(CStringGetUtility& cursor, char* out, size_t out_size) {
  if (out && out_size) out[0] = 0;
  if (!out || out_size < 16) return false;
  // Built here first, so out stays empty if a later group or dot fails.
  char text[16];
  for (int g = 0; g < 4; ++g) {
    if (g > 0 && !cursor.MatchText(".")) return false;
    char d[4];
    if (!cursor.GetDigits(d, sizeof d, 3)) return false;
    // Each group takes four bytes: group 2 fills 8 to 10 with its dot at 11, and the last fills 12
    // to 14 with the zero at 15. Values are not range-checked, so 999 passes, while a fourth digit
    // in any of the first three groups fails at the next dot.
    std::memcpy(text + g * 4, d, 3);
    text[g * 4 + 3] = g < 3 ? '.' : 0;
  }
  std::memcpy(out, text, 16);
  return true;
}

}  // namespace lib
