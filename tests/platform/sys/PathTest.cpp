/*
 * Checks that backslash game paths turn into paths on a case-sensitive disk, first by the
 * separator change alone, then by a lookup against real folders. The lookup tests open a
 * ScopedTempDir before writing, and use relative names for files and queries alike, so both meet
 * in one folder.
 */
#include "platform/sys/Path.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

// In Shift-JIS the second byte of a character can be 0x5C, the code of a backslash. A plain byte
// replace would break 表, so the 0x5C after the lead byte 0x95 must stay.
TEST(SlashPath, TurnsSeparatorsButNotTrailBytes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {".\\System\\_App.ini", "./System/_App.ini"},
      {"a/b\\c", "a/b/c"},
      {"\x95\x5C\\x", "\x95\x5C/x"},       // 表 then a real separator
      {"\x95\x5C\x95\x5C", "\x95\x5C\x95\x5C"},
      {"\\\x81", "/\x81"},                  // a lead byte at the very end is kept
  };
  for (const Case& c : cases) EXPECT_EQ(plat::SlashPath(c.in), c.out) << c.in;
}

// Components that exist take their disk spelling; from the first missing one on, the given
// spelling is kept, as in Data/Chara/missing/new.txt.
TEST(ResolvePath, FindsComponentsIgnoringCase) {
  ScopedTempDir dir;
  WriteFile("System/_App.ini", "x");
  WriteFile("Data/Chara/Body.TXT", "y");
  std::filesystem::create_directories("表示");

  struct Case {
    const char* game_path;
    const char* disk_path;
  } cases[] = {
      {".\\System\\_App.ini", "System/_App.ini"},
      {".\\SYSTEM\\_app.INI", "System/_App.ini"},
      {"data\\chara\\body.txt", "Data/Chara/Body.TXT"},
      {"data\\chara\\missing\\new.txt", "Data/Chara/missing/new.txt"},
      {"nothere\\Data", "nothere/Data"},
      {"\x95\x5C\x8E\xA6\\f.txt", "表示/f.txt"},
      {"./System/../System/_App.ini", "System/_App.ini"},
      {".\\System\\", "System/"},
      {".", "."},
  };
  for (const Case& c : cases) {
    auto got = plat::ResolvePath(c.game_path);
    ASSERT_TRUE(got.has_value()) << c.game_path;
    EXPECT_EQ(*got, c.disk_path) << c.game_path;
  }
}

TEST(ResolvePath, DotDotMayNotLeaveTheCurrentFolder) {
  ScopedTempDir dir;
  EXPECT_FALSE(plat::ResolvePath("..\\secret").has_value());
  // The depth goes 1, 0, then below the start, which is refused; the next path ends at depth 1 and
  // passes, although no folder "a" exists.
  EXPECT_FALSE(plat::ResolvePath("a\\..\\..\\b").has_value());
  EXPECT_TRUE(plat::ResolvePath("a\\..\\b").has_value());
  auto abs = plat::ResolvePath("/tmp/../tmp");
  ASSERT_TRUE(abs.has_value());
  EXPECT_EQ(*abs, "/tmp");
}

// Needs a case-sensitive file system, or the three writes would land in one file.
TEST(ResolvePath, PrefersTheExactSpellingWhenSeveralMatch) {
  ScopedTempDir dir;
  WriteFile("File.txt", "1");
  WriteFile("file.txt", "2");
  WriteFile("FILE.txt", "3");
  EXPECT_EQ(*plat::ResolvePath("file.txt"), "file.txt");
  EXPECT_EQ(*plat::ResolvePath("fILe.txt"), "FILE.txt") << "alphabetically first otherwise";
}

}  // namespace
