// The library's Shift-JIS text scanner (character classes, line ends, comments, tokens,
// quoted strings, values after a key, integers), the string cursor with its digit, hex and
// literal readers, and the zero-padded address reader.
//
// Scanner routines take a text as pointer and length and a byte position. The length
// bounds every read; a zero byte or the byte 0x1A also ends the text. A double-byte
// character is always taken or skipped whole, so its second byte is never read as "/",
// "\", a quote or a blank. Every routine that writes into a caller's buffer is given the
// buffer's size in bytes and never writes past it; outputs are always zero-terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lib {

constexpr int32_t kScanEnd = -1;
constexpr int32_t kScanSyntaxError = static_cast<int32_t>(0x80000000u);

// ScanSkipBlanks flags.
constexpr uint32_t kScanKeepComments = 1;  // comments are not skipped
constexpr uint32_t kScanStopAtLineEnd = 2;  // stop right after the first line end

bool IsSjisLeadAt(const char* text, int32_t length, int32_t index);
bool IsSjisTrailByte(uint8_t byte);
// -1 at or past the length; 1 for LF or a lone CR; 2 for CR LF; 0 otherwise.
int ScanLineEndLength(const char* text, int32_t length, int32_t index);

// 0 when no "//" starts at pos; 1 with pos after the next line end (or on a zero byte or
// 0x1A); -1 when the length is reached inside the comment.
int ScanSkipSlashComment(const char* text, int32_t length, int32_t& pos);
// 0 when no "/*" starts at pos; 1 with pos after the next "*/"; -1 when the text ends
// first. Block comments do not nest.
int ScanSkipBlockComment(const char* text, int32_t length, int32_t& pos);
// Skips blanks (the full-width blank too), line ends and comments: 0 at a token start,
// 1 at the end of the text, 2 when the text ends inside a comment.
int ScanSkipBlanks(const char* text, int32_t length, int32_t& pos, uint32_t flags);
// 1 with pos at the start of the next line; 0 when the text ends first.
int ScanSkipToNextLine(const char* text, int32_t length, int32_t& pos);

// The next whitespace-delimited token into out; returns the position where the scan
// ended. A token longer than the buffer is cut (whole characters) and still passed.
int32_t ScanToken(const char* text, int32_t length, int32_t pos, char* out, size_t out_size);
// A double-quoted string ("\\" stands for one backslash) into out: the position after the
// closing quote; -1 at a zero byte or 0x1A before the string, or for an empty string when
// require_non_empty is set; kScanSyntaxError for anything else that is no string, an
// unterminated one, or one that does not fit the buffer (out is then empty).
int32_t ScanQuotedString(const char* text, int32_t length, int32_t pos, char* out,
                         size_t out_size, bool require_non_empty);
// The value at the start of text up to the line end: the position where it stopped;
// 0 for an empty value at a line end; -1 at the end of the text or for an empty value;
// kScanSyntaxError for a control byte, a byte that is no valid character, or a value
// that does not fit the buffer (out is then empty).
int32_t ScanReadValue(char* out, size_t out_size, const char* text, int32_t length);
// The value after "REMOTE_ADDR:" at the start of a line of a web reply.
bool ScanFindRemoteAddr(const char* text, int32_t length, char* out, size_t out_size);

// Decimal, "0x" hexadecimal or "0b" binary with "_" separators and an optional sign,
// computed in 32 bits with wrap-around. False (and 0) for an empty text or a stray
// character.
bool ParseInt(const char* text, int32_t* out);

// Clamps value to [minimum, 18] in place and writes it as two characters (a blank before
// a single digit).
void FormatTwoDigitSetting(int32_t& value, int32_t minimum, char* out, size_t out_size);

// A cursor over a text with readers that advance it.
class CStringGetUtility {
 public:
  CStringGetUtility() = default;
  virtual ~CStringGetUtility() = default;
  virtual void SetBuffer(const char* text, int32_t length, int32_t position);
  // The string must outlive the cursor's use.
  virtual void SetString(const std::string& text, int32_t position);

  // 1 to n decimal digits (n below 256) written zero-padded to width n into out (at
  // least n + 1 bytes). A non-digit at the first position fails, the cursor having
  // passed it; so does a first position at the end.
  bool GetDigits(char* out, size_t out_size, int n);
  // 1 to 8 hexadecimal digits, each shifted in from the right.
  bool GetHex(uint32_t* out);
  // Compares the literal byte by byte, passing every compared byte (a mismatching one
  // too); the matched bytes go into copy when it is given (no terminator).
  bool MatchText(const char* literal, char* copy = nullptr, size_t copy_size = 0);

  const char* text() const { return text_; }
  int32_t length() const { return length_; }
  int32_t position() const { return position_; }
  void set_position(int32_t p) { position_ = p; }

 private:
  const char* text_ = nullptr;
  int32_t length_ = 0;
  int32_t position_ = 0;
};

// Four dot-separated groups of 1 to 3 digits, written as "ddd.ddd.ddd.ddd" (16 bytes
// with the zero); false when a group or a dot is missing or out is too small.
bool ReadPaddedIpText(CStringGetUtility& cursor, char* out, size_t out_size);

}  // namespace lib

namespace net {
// The string cursor under the network code's name.
class CNetInfoStringGet : public lib::CStringGetUtility {};
}  // namespace net
