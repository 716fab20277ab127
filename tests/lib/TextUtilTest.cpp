// The plain data-file skippers, FormatString and ToLowerString.
#include "lib/TextUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

size_t Off(const char* base, const char* p) { return static_cast<size_t>(p - base); }

TEST(TextUtil, Skippers) {
  struct Case {
    const char* text;
    size_t line_end, space, in_line, next_token;
  };
  const Case cases[] = {
      {"a\r\nb", 3, 0, 0, 1},
      {"  // c\r\n\t12 34\r\n", 8, 9, 9, 12},
      {"\t5//x\r\n6", 7, 1, 1, 2},
      {"xyz", 3, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"7 \t8", 4, 0, 0, 3},
      {"7\r\n8", 3, 0, 0, 1},
      {"\x95\x5C\r\n", 4, 0, 0, 2},
      {"// c\n\t12 34\n", 5, 6, 6, 9},
      {"\t5//x\n6", 6, 1, 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Off(c.text, SkipLineEnd(c.text)), c.line_end) << c.text;
    EXPECT_EQ(Off(c.text, SkipSpaceAndComments(c.text)), c.space) << c.text;
    EXPECT_EQ(Off(c.text, SkipBlanksInLine(c.text)), c.in_line) << c.text;
    EXPECT_EQ(Off(c.text, SkipToNextToken(c.text)), c.next_token) << c.text;
  }
}

TEST(TextUtil, WholeCharPrefixNeverSplitsADoubleByteCharacter) {
  struct Case {
    const char* text;
    size_t length, max_bytes, expected;
  };
  const Case cases[] = {
      {"abcdef", 6, 4, 4},
      {"abc", 3, 8, 3},
      {"a\x83\x41" "b", 4, 2, 1},  // the double-byte "ア" does not fit after "a"
      {"a\x83\x41" "b", 4, 3, 3},
      {"\x83\x41\x83\x42", 4, 3, 2},
      {"ab\x83", 3, 8, 3},       // a lead byte without a second byte is one byte, as scanned
      {"\x83\x41", 1, 8, 0},    // the range ends inside the character
      {"", 0, 8, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WholeCharPrefix(c.text, c.length, c.max_bytes), c.expected) << c.text;
  }
}

TEST(TextUtil, FormatAndLower) {
  EXPECT_EQ(FormatString("%s_%03d", "SE", 7), "SE_007");
  std::string big(5000, 'q');
  EXPECT_EQ(FormatString("<%s>", big.c_str()), "<" + big + ">");
  EXPECT_EQ(ToLowerString(".\\DATA\\Chara01.TXT"), ".\\data\\chara01.txt");
  // Byte-wise, second bytes included ("ア" is 83 41).
  EXPECT_EQ(ToLowerString("\x83\x41"), "\x83\x61");
}

}  // namespace
