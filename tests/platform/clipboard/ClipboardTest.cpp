// Clipboard text converts between CP932 and UTF-8 at the boundary.
#include "platform/clipboard/Clipboard.h"

#include <gtest/gtest.h>

namespace {

TEST(Clipboard, RoundTripsShiftJisText) {
  // "192.168.0.1 表" in CP932 (the 0x5C trail byte must survive the conversion).
  const std::string cp932 = "192.168.0.1 \x95\x5C";
  ASSERT_TRUE(plat::SetClipboardText(cp932));
  std::string back;
  ASSERT_TRUE(plat::GetClipboardText(back));
  EXPECT_EQ(back, cp932);
  EXPECT_FALSE(plat::SetClipboardText(""));
}

}  // namespace
