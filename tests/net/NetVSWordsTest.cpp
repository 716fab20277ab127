// The network versus word tables: words by number, the count line made safely from a
// word of the file, and the login end codes' categories and words.
#include "net/NetVSWords.h"

#include <gtest/gtest.h>

#include "NetVSTestSupport.h"
#include "support/TempDir.h"

namespace {

TEST(NetVSWords, EndCodeCategoriesAndWords) {
  struct Case {
    uint32_t code, category, word;
  } cases[] = {{0, 0, 80},  {1, 1, 70},  {2, 1, 70},  {3, 1, 69},  {4, 2, 72},   {5, 2, 72},
               {6, 2, 72},  {7, 2, 72},  {8, 3, 73},  {9, 1, 70},  {10, 3, 73},  {11, 3, 73},
               {12, 3, 74}, {13, 1, 71}, {14, 2, 72}, {15, 4, 80}, {0xFFFFFFFF, 4, 80}};
  for (const Case& c : cases) {
    uint32_t category = 99, status = 99;
    GetCloseStatusCategory(&category, &status, c.code);
    EXPECT_EQ(status, c.code);
    EXPECT_EQ(category, c.category) << c.code;
    EXPECT_EQ(GetCloseStatusWord(status), c.word) << c.code;
  }
}

TEST(NetVSWords, CountWordTakesOneIntegerConversionOnly) {
  struct Case {
    const char* word;
    int32_t count;
    const char* shown;
  } cases[] = {
      {"%d users waiting", 7, "7 users waiting"},
      {"users: %i", -3, "users: -3"},
      {"%u", -1, "4294967295"},
      {"[%5d]", 42, "[   42]"},
      {"[%-4ld]", 42, "[42  ]"},
      {"[%03d]", 7, "[007]"},
      {"[%+d]", 7, "[+7]"},
      {"100%% full, %d left", 2, "100% full, 2 left"},
      {"no number here", 9, "no number here"},
      {"", 9, ""},
      // Anything printf would read more from is shown as it stands.
      {"%s users", 7, "%s users"},
      {"%n", 7, "%n"},
      {"%d of %d", 7, "%d of %d"},
      {"%d%d", 7, "%d%d"},
      {"%.3d", 7, "%.3d"},
      {"%1000d", 7, "%1000d"},
      {"%lld", 7, "%lld"},
      {"%x", 7, "%x"},
      {"ends in %", 7, "ends in %"},
      {"%5", 7, "%5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCountWord(c.word, c.count), c.shown) << c.word;
}

TEST(NetVSWords, MissingFileAndWordsPastTheEndAreEmpty) {
  tvos_test::ScopedTempDir dir;
  NetVSKillInfoTextInfo.FreeTextInfoIndex();
  EXPECT_EQ(KillInfoWord(0), "");
  tvos_test::WriteKillInfoWords({"first", "second", "a \\ b"});
  EXPECT_EQ(KillInfoWord(0), "first");
  EXPECT_EQ(KillInfoWord(2), "a \\ b");
  EXPECT_EQ(KillInfoWord(3), "");
  EXPECT_EQ(KillInfoWord(12), "");
  // Each table reads its own file.
  tvos_test::WriteSelectWords({"select 0"});
  EXPECT_EQ(SelectWord(0), "select 0");
  EXPECT_EQ(KillInfoWord(0), "first");
  NetVSKillInfoTextInfo.FreeTextInfoIndex();
  NetVSSelectTextInfo.FreeTextInfoIndex();
}

}  // namespace
