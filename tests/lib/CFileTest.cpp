// lib::CFile: the open modes, positions and sizes, and the file times.
#include "lib/CFile.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

using tvos_test::ReadFile;
using tvos_test::WriteFile;

// The relative name handed to OpenWrite and dir.path() name the same place, so the ScopedTempDir
// has to exist before the first open in each of these tests.
TEST(LibFile, OpenWriteWithoutTruncateKeepsContentsAndWritesFromTheStart) {
  tvos_test::ScopedTempDir dir;
  WriteFile(dir.path() / "f.bin", "abcdef");
  lib::CFile f;
  ASSERT_TRUE(f.OpenWrite(".\\f.bin", false));
  // Without truncation the position still starts at 0, not at the end, so the two bytes replace
  // "ab" and the other four stay: "abcdef" becomes "XYcdef".
  EXPECT_EQ(f.Tell(), 0);
  EXPECT_EQ(f.Write("XY", 2), 2);
  f.Close();
  EXPECT_EQ(ReadFile(dir.path() / "f.bin"), "XYcdef");

  ASSERT_TRUE(f.OpenWrite(".\\f.bin", true));
  EXPECT_EQ(f.GetSize(), 0u);
  EXPECT_EQ(f.Write("Q", 1), 1);
  f.Close();
  EXPECT_EQ(ReadFile(dir.path() / "f.bin"), "Q");

  // Created when missing, in either mode.
  ASSERT_TRUE(f.OpenWrite(".\\new.bin", false));
  f.Close();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "new.bin"));
}

TEST(LibFile, ReadSeekTellAndSize) {
  tvos_test::ScopedTempDir dir;
  WriteFile(dir.path() / "Sub" / "data.bin", "0123456789");
  lib::CFile f;
  ASSERT_TRUE(f.OpenRead(".\\sub\\DATA.bin"));  // found whatever the case
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.GetSize(), 10u);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // The second argument is the origin: 0 the start, 1 the current position, 2 the end. After four
  // bytes read, 4 + 2 gives 6; from the end of ten bytes, 10 - 3 gives 7.
  EXPECT_EQ(f.Seek(2, 1), 6);
  EXPECT_EQ(f.Seek(-3, 2), 7);
  EXPECT_EQ(f.Seek(1, 0), 1);
  EXPECT_EQ(f.Seek(1, 77), 1);  // an unknown origin counts from the start
  EXPECT_EQ(f.Tell(), 1);
  // Nine bytes remain after position 1, so a request for 16 returns a short count. At the end of
  // the file Read returns 0, not an error.
  EXPECT_EQ(f.Read(buf, sizeof buf), 9);
  EXPECT_EQ(f.Read(buf, sizeof buf), 0);
  // A target before the start of the file is refused with -1.
  EXPECT_EQ(f.Seek(-20, 0), -1);
  EXPECT_EQ(f.Write("x", 1), 0);  // opened for reading only
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Read(buf, 1), 0);
  EXPECT_EQ(f.GetSize(), 0u);
}

TEST(LibFile, OpenFailuresLeaveItClosed) {
  tvos_test::ScopedTempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  lib::CFile f;
  // One object goes through all the failures: a missing file, a folder, a missing parent folder
  // (which OpenWrite does not create), an empty name and a null name.
  EXPECT_FALSE(f.OpenRead("missing.bin"));
  EXPECT_FALSE(f.Open("folder"));
  EXPECT_FALSE(f.OpenWrite("nofolder\\x.bin", true));
  EXPECT_FALSE(f.OpenRead(""));
  EXPECT_FALSE(f.OpenRead(nullptr));
  EXPECT_FALSE(f.IsOpen());
}

TEST(LibFile, ReadWriteModes) {
  tvos_test::ScopedTempDir dir;
  WriteFile(dir.path() / "rw.bin", "hello");
  lib::CFile f;
  ASSERT_TRUE(f.OpenReadWrite("rw.bin", false));
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 5), 5);
  // Reading five bytes left the shared read and write position at 5, the end of "hello", so this
  // write extends the file.
  EXPECT_EQ(f.Write("!", 1), 1);
  f.Close();
  EXPECT_EQ(ReadFile(dir.path() / "rw.bin"), "hello!");
  ASSERT_TRUE(f.OpenReadWrite("rw.bin", true));
  EXPECT_EQ(f.GetSize(), 0u);
  EXPECT_EQ(f.Write("ab", 2), 2);
  // The write left the position at 2, so without this seek the read would start past the new
  // bytes. The read asks for eight and gets the two that exist.
  EXPECT_EQ(f.Seek(0, 0), 0);
  EXPECT_EQ(f.Read(buf, 8), 2);
}

TEST(LibFile, FileTimes) {
  tvos_test::ScopedTempDir dir;
  WriteFile(dir.path() / "t.bin", "x");
  lib::CFile f;
  // A closed file fails even when no time is asked for. On an open one each of the three pointers
  // may be null.
  EXPECT_FALSE(f.GetFileTimes(nullptr, nullptr, nullptr));
  ASSERT_TRUE(f.OpenRead("t.bin"));
  EXPECT_TRUE(f.GetFileTimes(nullptr, nullptr, nullptr));
  lib::SystemTime c, a, w;
  ASSERT_TRUE(f.GetFileTimes(&c, &a, &w));
  for (const lib::SystemTime& t : {c, a, w}) {
    // A SystemTime full of zeros would pass the upper bounds, so the year and month are also
    // checked from below.
    EXPECT_GE(t.year, 2000);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_LE(t.day, 31);
    EXPECT_LE(t.hour, 23);
    EXPECT_LT(t.milliseconds, 1000);
  }
}

}  // namespace
