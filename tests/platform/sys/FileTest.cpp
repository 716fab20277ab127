/*
 * Checks the file layer on real files in a temporary folder that is also the current one, so
 * relative paths land there. Many tests write a file under one spelling and reach it through
 * backslashes and another case, which is how the game's paths have to work on a case-sensitive
 * system. Replacing a file is all or nothing: the old content stays until the new is complete, and
 * no temporary file remains. Folder searches report a failed listing apart from an empty one.
 */
#include "platform/sys/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempDir.h"

namespace {

using tvos_test::ReadFile;
using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

TEST(AtomicReplace, ReplacesAndKeepsNoTemporaryFile) {
  ScopedTempDir dir;
  WriteFile("System/_KVGameData.dat", "old");
  ASSERT_TRUE(plat::AtomicReplaceFile(".\\system\\_kvgamedata.dat", "new!", 4));
  EXPECT_EQ(ReadFile("System/_KVGameData.dat"), "new!");
  int entries = 0;
  // The folder has to hold just the replaced file: a second entry would be a leftover temporary
  // file or a new file in the other spelling.
  for (auto& e : std::filesystem::directory_iterator("System")) { (void)e; ++entries; }
  EXPECT_EQ(entries, 1);
}

TEST(AtomicReplace, FailedWriteLeavesTheOldFile) {
  ScopedTempDir dir;
  WriteFile("save.dat", "precious");
  // The hook makes writes fail for paths that contain this name. It is global, so it is removed
  // right after the call.
  plat::SetWriteFaultHook([](const std::string& p) { return p.find("save.dat") != std::string::npos; });
  EXPECT_FALSE(plat::AtomicReplaceFile("save.dat", "garbage", 7));
  plat::SetWriteFaultHook(nullptr);
  EXPECT_EQ(ReadFile("save.dat"), "precious");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(".")) { (void)e; ++entries; }
  EXPECT_EQ(entries, 1) << "the temporary file was removed";
}

TEST(AtomicReplace, TheSameBytesLeaveTheFileAlone) {
  ScopedTempDir dir;
  WriteFile("a.dat", "same");
  // A replaced file is a new one moved over the old name and so has another inode; an unchanged
  // inode means the file was not touched.
  auto inode = [] {
    struct stat st {};
    stat("a.dat", &st);
    return st.st_ino;
  };
  // The cases run in order on one file, each against the content the one before left. So "samf"
  // replaces "sam" the first time and changes nothing the second, and the same holds for the empty
  // content.
  struct Case {
    const char* bytes;
    size_t size;
    bool replaced;
  } cases[] = {{"same", 4, false}, {"sam", 3, true}, {"samf", 4, true}, {"samf", 4, false}, {"", 0, true}, {"", 0, false}};
  auto last = inode();
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::AtomicReplaceFile("a.dat", c.bytes, c.size));
    EXPECT_EQ(ReadFile("a.dat"), std::string(c.bytes, c.size));
    EXPECT_EQ(inode() != last, c.replaced) << std::string(c.bytes, c.size);
    last = inode();
  }
}

TEST(AtomicReplace, MissingFolderIsAFailure) {
  ScopedTempDir dir;
  EXPECT_FALSE(plat::AtomicReplaceFile("nofolder\\x.dat", "x", 1));
}

TEST(FileHandle, ReadsWritesAndSeeks) {
  ScopedTempDir dir;
  plat::FileHandle f;
  ASSERT_TRUE(f.Open("a.bin", plat::FileHandle::Mode::kWrite));
  EXPECT_EQ(f.Write("0123456789", 10), 10);
  f.Close();
  ASSERT_TRUE(f.Open("A.BIN", plat::FileHandle::Mode::kRead));
  EXPECT_EQ(f.Size(), 10);
  char buf[4] = {};
  EXPECT_EQ(f.Seek(6, 0), 6);
  EXPECT_EQ(f.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(f.Read(buf, 4), 0) << "reading at the end gives nothing";
  // ReadAt takes a size and then an offset: 2 bytes from offset 1 are "12".
  EXPECT_EQ(f.ReadAt(buf, 2, 1), 2);
  EXPECT_EQ(std::string(buf, 2), "12");
  EXPECT_FALSE(f.Open("folder-that-is-not-there\\x", plat::FileHandle::Mode::kRead));
}

TEST(Folders, CreateSearchAndQuery) {
  ScopedTempDir dir;
  EXPECT_TRUE(plat::CreateDirectory(".\\System\\"));
  // A folder that already exists counts as success.
  EXPECT_TRUE(plat::CreateDirectory(".\\System\\"));
  EXPECT_FALSE(plat::CreateDirectory(".\\a\\b")) << "one level at a time";
  EXPECT_TRUE(plat::CreateDirectories(".\\a\\b\\c"));
  EXPECT_TRUE(plat::IsDirectory("A\\B\\C"));
  WriteFile("ReplayVS/b.rep", "12");
  WriteFile("ReplayVS/A.REP", "1");
  WriteFile("ReplayVS/c.txt", "");
  WriteFile("ReplayVS/noext", "");
  auto found = plat::FindFiles(".\\replayvs\\*.rep");
  // The pattern ignores case in the folder and the extension, so A.REP is found too. The result
  // comes back in name order.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "A.REP");
  EXPECT_EQ(found[1].name, "b.rep");
  EXPECT_EQ(found[1].size, 2);
  // As on Windows, *.* also matches a name without a dot, so noext makes the fourth.
  EXPECT_EQ(plat::FindFiles(".\\ReplayVS\\*.*").size(), 4u);
  EXPECT_EQ(plat::FileSize("replayvs\\B.rep"), 2);
  // A folder has no file size and gives -1, which keeps it apart from an empty file.
  EXPECT_EQ(plat::FileSize("replayvs"), -1);
  EXPECT_TRUE(plat::FileExists("ReplayVS\\c.txt"));
  EXPECT_TRUE(plat::DeleteFile("ReplayVS\\c.txt"));
  EXPECT_FALSE(plat::FileExists("ReplayVS\\c.txt"));
}

TEST(Folders, SearchTellsAFailedListingFromAnEmptyFolder) {
  ScopedTempDir dir;
  ASSERT_TRUE(plat::CreateDirectories(".\\Empty"));
  WriteFile("Plain", "x");
  // The list starts with an old entry to show that a search clears it even when it finds nothing.
  std::vector<plat::FoundFile> found{{"stale", false, 0}};
  EXPECT_TRUE(plat::FindFiles(".\\Empty\\*", &found));
  EXPECT_TRUE(found.empty());
  EXPECT_FALSE(plat::FindFiles(".\\Missing\\*", &found));
  EXPECT_FALSE(plat::FindFiles(".\\Plain\\*", &found)) << "a file is not a folder";
}

TEST(Folders, SearchLeavesOutNamesThatCp932CannotSpell) {
  ScopedTempDir dir;
  WriteFile("F/caf\xC3\xA9.rep", "1");                     // e-acute: no CP932 form
  WriteFile("F/\xE6\x97\xA5\xE6\x9C\xAC.rep", "1");  // two kanji: CP932 spells them
  std::vector<plat::FoundFile> found;
  ASSERT_TRUE(plat::FindFiles(".\\F\\*", &found));
  // Names are returned in CP932, so a file whose name has no such form is left out instead of
  // being listed under a name that could not open it.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "\x93\xFA\x96\x7B.rep");
}

}  // namespace
