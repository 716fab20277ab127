// The Shift-JIS scanner and the string cursor: tables of texts with their results.
#include "lib/TextScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using lib::kScanEnd;
using lib::kScanSyntaxError;

int32_t Len(const std::string& s) { return static_cast<int32_t>(s.size()); }

TEST(TextScan, CharacterClassesAndLineEnds) {
  // The offsets used below: the pair at 0 and 1, "a" at 2, CR LF at 3, a lone CR at 6, a lone LF
  // at 8 and a lead byte at 9 with nothing after it. The literal is split so that "a" is not read
  // as another hex digit.
  const std::string t = "\x95\x5C" "a\r\nb\rc\n\x81";
  EXPECT_TRUE(lib::IsSjisLeadAt(t.data(), Len(t), 0));
  EXPECT_FALSE(lib::IsSjisLeadAt(t.data(), Len(t), 1));
  EXPECT_FALSE(lib::IsSjisLeadAt(t.data(), Len(t), Len(t) - 1));  // no second byte
  EXPECT_FALSE(lib::IsSjisLeadAt("\x81\x0D", 2, 0));              // CR is no trail byte
  EXPECT_TRUE(lib::IsSjisTrailByte(0x5C));
  EXPECT_FALSE(lib::IsSjisTrailByte(0x7F));
  EXPECT_FALSE(lib::IsSjisTrailByte(0xFD));
  EXPECT_EQ(lib::ScanLineEndLength(t.data(), Len(t), 3), 2);
  EXPECT_EQ(lib::ScanLineEndLength(t.data(), Len(t), 6), 1);
  EXPECT_EQ(lib::ScanLineEndLength(t.data(), Len(t), 8), 1);
  EXPECT_EQ(lib::ScanLineEndLength(t.data(), Len(t), 2), 0);
  // At the end of the text the answer is -1, which differs from 0 for a byte that is no line end.
  EXPECT_EQ(lib::ScanLineEndLength(t.data(), Len(t), Len(t)), -1);
  // A CR as the last byte counts as one and must not make the scanner look at the byte after it.
  EXPECT_EQ(lib::ScanLineEndLength("\r", 1, 0), 1);
}

TEST(TextScan, Comments) {
  struct Case {
    const char* text;
    int block;  // 0 slash, 1 block
    int result;
    int32_t pos;
  };
  const Case cases[] = {
      {"// abc\r\nx", 0, 1, 8},  {"// abc\nx", 0, 1, 7},   {"//\x83\x5C\nx", 0, 1, 5},
      {"// abc", 0, -1, 6},      {"// a\x1A" "b", 0, 1, 4}, {"/x", 0, 0, 0},
      {"/", 0, 0, 0},            {"/* a */x", 1, 1, 7},    {"/* a", 1, -1, 4},
      {"/* \x83\x5C */x", 1, 1, 8}, {"/* /* */ */", 1, 1, 8}, {"/*\x1A*/", 1, -1, 2},
  };
  for (const Case& c : cases) {
    int32_t pos = 0;
    int32_t len = static_cast<int32_t>(std::strlen(c.text));
    int r = c.block ? lib::ScanSkipBlockComment(c.text, len, pos) : lib::ScanSkipSlashComment(c.text, len, pos);
    EXPECT_EQ(r, c.result) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

TEST(TextScan, SkipBlanks) {
  // Result 0 means other text was reached, 1 the end of the text, a zero or 0x1A, and 2 a comment
  // that never ends. In the first case the position adds up as 4 for blanks and line end, 6 and 7
  // for the comments, 1 for a blank and 2 for the double-byte blank: 20. When stopping at a line
  // end, the position lies after it, also when the line end closes a comment.
  struct Case {
    std::string text;
    uint32_t flags;
    int result;
    int32_t pos;
  };
  const Case cases[] = {
      {" \t\r\n// c\r\n/* d */ \x81\x40x", 0, 0, 20},
      {"  ", 0, 1, 2},
      {" // open", 0, 2, 8},
      {" /* open", 0, 2, 8},
      {" // c\r\nx", lib::kScanKeepComments, 0, 1},
      {" \r\n \r\nx", lib::kScanStopAtLineEnd, 0, 3},
      {" // c\nx", lib::kScanStopAtLineEnd, 0, 6},
      {std::string(" \0x", 3), 0, 1, 1},
      {" \x1Ax", 0, 1, 1},
  };
  for (const Case& c : cases) {
    int32_t pos = 0;
    EXPECT_EQ(lib::ScanSkipBlanks(c.text.data(), Len(c.text), pos, c.flags), c.result) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

TEST(TextScan, SkipToNextLine) {
  const std::string t = "a\x83\x0D\r\nb\rc";
  int32_t pos = 0;
  EXPECT_EQ(lib::ScanSkipToNextLine(t.data(), Len(t), pos), 1);
  EXPECT_EQ(pos, 3);  // 0x83 0x0D is no pair: the CR ends the line
  EXPECT_EQ(lib::ScanSkipToNextLine(t.data(), Len(t), pos), 1);
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(lib::ScanSkipToNextLine(t.data(), Len(t), pos), 1);
  EXPECT_EQ(pos, 7);
  // Only "c" is left with no line end behind it, so there is no next line and the result is 0.
  EXPECT_EQ(lib::ScanSkipToNextLine(t.data(), Len(t), pos), 0);
}

TEST(TextScan, Tokens) {
  // The result is the place to scan from next. A comment right behind the token is passed too, so
  // "ab//c\r\nd" ends at 7, on the "d", but a blank behind it is not. Control bytes such as 0x01
  // are dropped from the token. A 0x1A at the start leaves the position at 0, which callers can
  // take as the end.
  struct Case {
    std::string text;
    int32_t start;
    const char* token;
    int32_t end;
  };
  const Case cases[] = {
      {"  \r\n// comment line\r\nabc def", 0, "abc", 24},
      {"\x95\x5C\x83\x5C end", 0, "\x95\x5C\x83\x5C", 4},
      {"\x1A" "abc", 0, "", 0},
      {"ab\x1A" "c", 0, "ab", 2},
      {"ab//c\r\nd", 0, "ab", 7},
      {"ab/*c*/d", 0, "ab", 7},
      {"/*c*/ab", 0, "ab", 7},
      {"a\x01" "b", 0, "ab", 3},
      {"  // only", 0, "", 9},
      {"abc", 3, "", 3},
      {"x y", 1, "y", 3},
      {std::string("ab\0c", 4), 0, "ab", 2},
      {"a\x81", 0, "a\x81", 2},
  };
  for (const Case& c : cases) {
    char out[64];
    // Filled with a visible character, so that a missing terminator shows in the comparison.
    std::memset(out, '#', sizeof out);
    int32_t end = lib::ScanToken(c.text.data(), Len(c.text), c.start, out, sizeof out);
    EXPECT_STREQ(out, c.token) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
  }
  // With no output room the call must return without touching the null buffer.
  EXPECT_EQ(lib::ScanToken("abc", 0, 0, nullptr, 0), 0);
}

TEST(TextScan, LongTokenIsCutAndPassed) {
  const std::string t = "abcdefgh \x95\x5C\x95\x5C tail";
  char out[4];
  // The whole token is passed although only three characters fit, so the next scan does not start
  // in the middle of it.
  EXPECT_EQ(lib::ScanToken(t.data(), Len(t), 0, out, sizeof out), 8);
  EXPECT_STREQ(out, "abc");
  // The second character would need bytes 3 and 4 and the terminator a fifth, so only the first is
  // kept. The position still moves past both.
  EXPECT_EQ(lib::ScanToken(t.data(), Len(t), 8, out, sizeof out), 13);
  EXPECT_STREQ(out, "\x95\x5C");  // the second character does not fit whole
}

TEST(TextScan, QuotedStrings) {
  // The result is the offset just after the closing quote: two blanks and five bytes give 7. A
  // doubled backslash becomes one and a single one stays. Comment marks and line ends inside the
  // quotes are plain text. Before any quote, a zero or 0x1A gives kScanEnd, but running out of
  // bytes is a syntax error. An empty string also gives kScanEnd when require is set.
  struct Case {
    std::string text;
    bool require;
    int32_t result;
    const char* out;
  };
  const Case cases[] = {
      {"  \"abc\" x", false, 7, "abc"},
      {"\"a\\\\b\"", false, 6, "a\\b"},
      {"\"a\\b\"", false, 5, "a\\b"},
      {"\"\x83\x5C\"", false, 4, "\x83\x5C"},          // 0x5C trail is no escape
      {"\"\x83\x5C\x5C\"", false, 5, "\x83\x5C\x5C"},
      {"\"a // b /* c */\"", false, 16, "a // b /* c */"},
      {"// c\r\n/* d */ \x81\x40\"x\"", false, 19, "x"},
      {"\"line\r\nnext\"", false, 12, "line\r\nnext"},
      {"\"abc", false, kScanSyntaxError, ""},
      {"\"ab\x1A" "c\"", false, kScanSyntaxError, ""},
      {"\"\"", true, kScanEnd, ""},
      {"\"\"", false, 2, ""},
      {"   ", false, kScanSyntaxError, ""},
      {"  \x1A", false, kScanEnd, ""},
      {std::string("\0", 1), false, kScanEnd, ""},
      {"abc", false, kScanSyntaxError, ""},
      {" // open", false, kScanSyntaxError, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(lib::ScanQuotedString(c.text.data(), Len(c.text), 0, out, sizeof out, c.require), c.result) << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
  }
}

TEST(TextScan, QuotedStringThatDoesNotFitIsAnError) {
  const std::string t = "\"abcdef\"";
  char out[6];
  std::memset(out, '#', sizeof out);
  // Six letters and the terminator need seven bytes. Unlike ScanToken this does not cut the text
  // but fails and leaves the output empty.
  EXPECT_EQ(lib::ScanQuotedString(t.data(), Len(t), 0, out, sizeof out, false), kScanSyntaxError);
  EXPECT_STREQ(out, "");
  char fits[7 + 1];
  EXPECT_EQ(lib::ScanQuotedString(t.data(), Len(t), 0, fits, sizeof fits, false), 8);
}

TEST(TextScan, ReadValue) {
  // Tabs before the value are skipped but counted in the result, while blanks belong to the value:
  // one tab and eight characters give 9. A line end or 0x1A closes the value. A line end at once
  // gives an empty value with result 0, whereas nothing but tabs gives kScanEnd. A control byte,
  // 0x80 or a lead byte without its second byte is an error and empties the output.
  struct Case {
    std::string text;
    int32_t result;
    const char* out;
  };
  const Case cases[] = {
      {"\t 1.2.3.4\r\nX", 9, " 1.2.3.4"},
      {"\x81\x40" "abc\x83\x5C\xB1", 8, "abc\x83\x5C\xB1"},
      {"\r\nabc", 0, ""},
      {"\t\t", kScanEnd, ""},
      {"", kScanEnd, ""},
      {"\x1A", kScanEnd, ""},
      {"ab\x01", kScanSyntaxError, ""},
      {"ab\x80", kScanSyntaxError, ""},
      {"ab\x81", kScanSyntaxError, ""},  // a lead byte with no second byte
      {"ab\x1A" "cd", 2, "ab"},
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(lib::ScanReadValue(out, sizeof out, c.text.data(), Len(c.text)), c.result) << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
  }
  char small[4];
  // A value too long for the buffer is refused, not shortened; three characters and the terminator
  // just fit.
  EXPECT_EQ(lib::ScanReadValue(small, sizeof small, "abcd", 4), kScanSyntaxError);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(lib::ScanReadValue(small, sizeof small, "abc", 3), 3);
}

TEST(TextScan, FindRemoteAddr) {
  // The name must begin a line. An empty value still counts as found, with empty output, but an
  // invalid one does not. The 0x83 before the line feed forms no pair with it, so the line end is
  // still seen, and 0x1A stops the search even if a matching line follows.
  struct Case {
    std::string text;
    bool found;
    const char* out;
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\nX: y\r\nREMOTE_ADDR:203.0.113.9\r\nEnd\r\n", true, "203.0.113.9"},
      {"REMOTE_ADDR:\t10.0.0.1", true, "10.0.0.1"},
      {"a REMOTE_ADDR:1.2.3.4\r\n", false, ""},
      {"REMOTE_ADDR:\r\n", true, ""},
      {"REMOTE_ADDR:", true, ""},
      {"REMOTE_ADDR:\x01", false, ""},
      {"REMOTE_ADD", false, ""},
      {"\x83\nREMOTE_ADDR:5.6.7.8", true, "5.6.7.8"},
      {"x\x1A\nREMOTE_ADDR:5.6.7.8", false, ""},
  };
  for (const Case& c : cases) {
    char out[32];
    EXPECT_EQ(lib::ScanFindRemoteAddr(c.text.data(), Len(c.text), out, sizeof out), c.found) << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
  }
}

TEST(TextScan, ParseInt) {
  // Underscores are skipped, and the prefixes "0x" and "0b" are accepted in lower case only. A
  // bare sign or prefix counts as 0 and succeeds. Values wrap at 32 bits: 4294967297 gives 1 and
  // 0xFFFFFFFF gives -1.
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {"-0x1F", true, -31},   {"1_000", true, 1000},  {"0b101", true, 5},        {"12a", false, 0},
      {"", false, 0},         {"-", true, 0},         {"+", true, 0},            {"0x", true, 0},
      {"0xFf_ff", true, 0xFFFF}, {"0x1G", false, 0}, {"0b102", false, 0},       {"42", true, 42},
      {"+7", true, 7},        {"4294967297", true, 1}, {"0xFFFFFFFF", true, -1}, {"-2147483648", true, INT32_MIN},
      {" 1", false, 0},       {"0X1", false, 0},
  };
  for (const Case& c : cases) {
    // Preset to something other than 0 to show that a failed parse also stores 0.
    int32_t v = 123;
    EXPECT_EQ(lib::ParseInt(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(TextScan, FormatTwoDigitSetting) {
  // The value is passed by reference and changed to what is shown: 25 comes back as 18, and 0 is
  // raised to the minimum 1. One digit is padded with a blank, not a zero.
  struct Case {
    int32_t value, minimum, stored;
    const char* text;
  };
  const Case cases[] = {{25, 1, 18, "18"}, {3, 1, 3, " 3"}, {0, 1, 1, " 1"}, {10, 0, 10, "10"}};
  for (const Case& c : cases) {
    int32_t v = c.value;
    char out[3];
    lib::FormatTwoDigitSetting(v, c.minimum, out, sizeof out);
    EXPECT_EQ(v, c.stored);
    EXPECT_STREQ(out, c.text);
  }
  int32_t v = 12;
  // Two digits and the terminator need three bytes, so the output stays empty.
  char tiny[2];
  lib::FormatTwoDigitSetting(v, 0, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "");
}

TEST(StringCursor, DigitsHexAndLiterals) {
  net::CNetInfoStringGet c;
  std::string s = "12345x7fA0zz:ab";
  c.SetString(s, 0);
  char d[8];
  ASSERT_TRUE(c.GetDigits(d, sizeof d, 3));
  EXPECT_STREQ(d, "123");
  // At most five digits are taken; the two that are there, "45", are padded with zeros to the full
  // width.
  ASSERT_TRUE(c.GetDigits(d, sizeof d, 5));
  EXPECT_STREQ(d, "00045");
  EXPECT_FALSE(c.GetDigits(d, sizeof d, 2));  // "x" fails and is passed
  EXPECT_EQ(c.position(), 6);
  uint32_t h = 0;
  // Starts at 6, after the "x" that the failed GetDigits passed, and stops at "z". The second
  // GetHex fails on that "z" without passing it, which is why "zz:" can still match.
  ASSERT_TRUE(c.GetHex(&h));
  EXPECT_EQ(h, 0x7FA0u);
  EXPECT_FALSE(c.GetHex(&h));
  char copy[4] = {};
  EXPECT_TRUE(c.MatchText("zz:", copy, sizeof copy));
  EXPECT_EQ(std::string(copy, 3), "zz:");
  // The "a" matches and the "b" does not, but both are consumed, which puts the cursor at the end
  // of the 15 characters. The calls after this find nothing left to read.
  EXPECT_FALSE(c.MatchText("ax"));
  EXPECT_EQ(c.position(), 15);  // the mismatching byte was passed too
  EXPECT_FALSE(c.MatchText("z"));
  EXPECT_FALSE(c.GetDigits(d, sizeof d, 1));
  EXPECT_FALSE(c.GetDigits(d, 3, 3));  // no room for three digits and the zero

  c.SetBuffer("123456789abc", 12, 0);
  ASSERT_TRUE(c.GetHex(&h));
  EXPECT_EQ(h, 0x12345678u);  // at most eight digits
}

// Each part takes one to three digits and is padded to three. In "1234.1.1.1" the fourth digit
// stands where a dot is due, so it fails. Text after the fourth part, such as a port, does not
// matter.
TEST(StringCursor, PaddedIpText) {
  struct Case {
    const char* text;
    bool ok;
    const char* out;
  };
  const Case cases[] = {
      {"10.0.0.1", true, "010.000.000.001"},
      {"192.168.100.254:46318", true, "192.168.100.254"},
      {"1.2.3", false, ""},
      {"1..2.3", false, ""},
      {"1234.1.1.1", false, ""},
      {"a.b.c.d", false, ""},
  };
  for (const Case& c : cases) {
    lib::CStringGetUtility cur;
    cur.SetBuffer(c.text, static_cast<int32_t>(std::strlen(c.text)), 0);
    char out[16];
    EXPECT_EQ(lib::ReadPaddedIpText(cur, out, sizeof out), c.ok) << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
  }
  lib::CStringGetUtility cur;
  cur.SetBuffer("1.2.3.4", 7, 0);
  char small[15];
  EXPECT_FALSE(lib::ReadPaddedIpText(cur, small, sizeof small));
}

}  // namespace
