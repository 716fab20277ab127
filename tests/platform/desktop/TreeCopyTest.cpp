// The copy's file-system helpers: listings that do not follow links, mapped views, modes.
#include "platform/desktop/TreeCopy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/desktop/Folders.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

// Builds small trees in a temporary folder and checks what the copy helpers report about them:
// entry kinds and sizes, link targets, mapped contents, modes and free space. Links must be seen
// and copied as links, without going into the folder they point to.
TEST(TreeCopy, ListingShowsLinksAsLinks) {
  ScopedTempDir dir;
  WriteFile("d/b.txt", "12345");
  fs::create_directories("d/sub");
  fs::create_directories("outside");
  fs::create_directory_symlink("../outside", "d/a-link");
  auto entries = plat::ListFolderEntries(".\\d");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  // The checks go by index, so the listing has to come back ordered by name: a-link, b.txt, sub.
  EXPECT_EQ((*entries)[0].name, "a-link");
  EXPECT_EQ((*entries)[0].kind, plat::EntryKind::kLink);
  EXPECT_EQ((*entries)[1].kind, plat::EntryKind::kFile);
  EXPECT_EQ((*entries)[1].size, 5u);
  EXPECT_EQ((*entries)[2].kind, plat::EntryKind::kFolder);
  EXPECT_FALSE(plat::ListFolderEntries("missing"));

  ASSERT_TRUE(plat::CopySymlink("d/a-link", "copy-link"));
  // The target text is copied unchanged, although the same relative path leads elsewhere from the
  // new link's folder.
  EXPECT_EQ(fs::read_symlink("copy-link"), "../outside");
  ASSERT_TRUE(plat::CopySymlink("d/a-link", "copy-link"));  // replaces the one there
}

TEST(TreeCopy, MappedViewsAndModes) {
  ScopedTempDir dir;
  WriteFile("run", "#!/bin/sh\n");
  WriteFile("empty", "");
  fs::permissions("run", fs::perms::owner_all | fs::perms::others_exec);
  plat::MappedFile m;
  ASSERT_TRUE(m.Open("run"));
  EXPECT_EQ(m.size(), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()), 10), "#!/bin/sh\n");
  EXPECT_FALSE(m.Open("empty"));
  WriteFile("copy", "x");
  ASSERT_TRUE(plat::CopyFileMode("run", "copy"));
  EXPECT_EQ(fs::status("copy").permissions(), fs::perms::owner_all | fs::perms::others_exec);
  uint64_t free_bytes = 0;
  // No level of this path exists, yet the call must still give a figure.
  EXPECT_TRUE(plat::FreeDiskBytes("not/yet/made", free_bytes));
  EXPECT_GT(free_bytes, 0u);
}

}  // namespace
