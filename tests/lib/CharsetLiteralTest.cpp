// Quoted texts in game code must be Shift-JIS bytes at run time, as the data files are.
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GameCharset, QuotedJapaneseIsShiftJis) {
  EXPECT_EQ(std::string("Direct3Dの初期化に失敗しました"),
            "Direct3D\x82\xCC\x8F\x89\x8A\xFA\x89\xBB\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD");
  EXPECT_EQ(std::string("ＭＳ ゴシック"), "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");
  EXPECT_EQ(std::string("表"), "\x95\x5C");
}

}  // namespace
