#include "platform/sys/Charset.h"

#include <gtest/gtest.h>

namespace {

TEST(Charset, RoundTripsJapaneseAndAscii) {
  // "表示" in CP932: 95 5C 8E A6 (the first trail byte is a backslash).
  const std::string sjis = "\x95\x5C\x8E\xA6 abc";
  std::string utf8 = plat::Cp932ToUtf8(sjis);
  EXPECT_EQ(utf8, "表示 abc");
  EXPECT_EQ(plat::Utf8ToCp932(utf8), sjis);
}

TEST(Charset, BadBytesAreMarkedNotDropped) {
  std::string utf8 = plat::Cp932ToUtf8("a\x81");  // a lead byte with no trail
  EXPECT_EQ(utf8.substr(0, 1), "a");
  EXPECT_GT(utf8.size(), 1u);
}

}  // namespace
