// lib::CDate formats and number checks, and clipboard text through the library class.
#include "lib/Date.h"

#include <gtest/gtest.h>

#include "lib/Clipboard.h"

namespace {

TEST(LibDate, Formats) {
  lib::CDate d;
  // The third value, 3, appears in none of the expected texts; the day of the month is the fourth,
  // 1.
  d.time = {2024, 5, 3, 1, 13, 45, 7, 89};
  char buf[64];
  d.FormatLong(buf, sizeof buf);
  EXPECT_STREQ(buf, "2024-05-01 13：45.07-0089");
  d.FormatTimeWide(buf, sizeof buf);
  EXPECT_STREQ(buf, "13：45.07-0089");
  d.FormatStamp(buf, sizeof buf);
  EXPECT_STREQ(buf, "2024-05-01 13:45'07''0089'''");
  d.FormatDate(buf, sizeof buf);
  EXPECT_STREQ(buf, "2024-05-01");
  d.FormatDateOnly(buf, sizeof buf);
  EXPECT_STREQ(buf, "2024-05-01");
  d.FormatTime(buf, sizeof buf);
  EXPECT_STREQ(buf, "13:45.07-0089");
  // Cut to the buffer without splitting the full-width colon.
  char small[14];
  // The date, the blank and the hour take 13 bytes and the terminator the fourteenth, so the text
  // ends before the colon.
  d.FormatLong(small, sizeof small);
  EXPECT_STREQ(small, "2024-05-01 13");
  d.SetNow();
  EXPECT_GE(d.time.year, 2020);
}

TEST(LibDate, NumberChecks) {
  struct Case {
    uint32_t n;
    bool ok;
  };
  // Month and day are checked only against 12 and 31: 31 February and a zero month or day pass,
  // while month 13, day 32 and a nine-digit number fail.
  const Case dates[] = {{20240231, true}, {20241301, false}, {20240001, true}, {20240100, true},
                        {99991231, true}, {100000101, false}, {20240132, false}};
  for (const Case& c : dates) EXPECT_EQ(lib::CDate::IsValidDate(c.n), c.ok) << c.n;
  // Hour 24, minute 60 and second 60 each fail by themselves; 0 is midnight.
  const Case times[] = {{235959, true}, {240000, false}, {236000, false}, {235960, false}, {0, true}};
  for (const Case& c : times) EXPECT_EQ(lib::CDate::IsValidTime(c.n), c.ok) << c.n;
}

TEST(LibClipboard, SetAndGetText) {
  lib::CClipboard c;
  EXPECT_FALSE(c.SetText(""));
  ASSERT_TRUE(c.SetText("010.000.000.001:46318"));
  // The old content shows that GetText replaces the string and does not append to it.
  std::string out = "old";
  ASSERT_TRUE(c.GetText(out));
  EXPECT_EQ(out, "010.000.000.001:46318");
}

}  // namespace
