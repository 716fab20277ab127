// The word-list index: entries, comments between them, the end marker, and bad files.
#include "shell/TextInfoIndex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "lib/TextScan.h"
#include "support/TempDir.h"

namespace {

// In the file each backslash of the marker is doubled.
const std::string kMarker = "\"\\\\\\\\END\\\\\\\\\"";

class WordList : public CTextInfoIndex {
 public:
  explicit WordList(const char* path) : path_(path) {}
  void GetPath(char* buffer, size_t size) override { std::snprintf(buffer, size, "%s", path_); }

 private:
  const char* path_;
};

std::string Entry(const CTextInfoIndex& idx, uint32_t n, int32_t* result = nullptr) {
  char out[kTextInfoEntrySize];
  int32_t r = idx.GetTextInfo(n, out, sizeof out);
  if (result) *result = r;
  return out;
}

TEST(TextInfoIndex, EntriesCommentsAndMarker) {
  tvos_test::ScopedTempDir dir;
  tvos_test::WriteFile(dir.path() / "InformationNet" / "NetVSSelectWord.ini",
                       "// word list\r\n"
                       "\"first\"\r\n"
                       "/* block\r\n comment */ \"second // kept\"\r\n"
                       "\r\n\t\"a \\\\ b\" \"\x95\x5C\x83\x5C\"\r\n"
                       "\"two\r\nlines\"\r\n"
                       "\"\"\r\n" +
                           kMarker + "\r\n\"after the marker\" garbage \"");
  WordList w(".\\InformationNet\\NetVSSelectWord.ini");
  ASSERT_TRUE(w.LoadTextInfoIndex());
  ASSERT_TRUE(w.LoadTextInfoIndex());
  ASSERT_EQ(w.EntryCount(), 6u);
  EXPECT_EQ(Entry(w, 0), "first");
  EXPECT_EQ(Entry(w, 1), "second // kept");
  EXPECT_EQ(Entry(w, 2), "a \\ b");
  EXPECT_EQ(Entry(w, 3), "\x95\x5C\x83\x5C");
  EXPECT_EQ(Entry(w, 4), "two\r\nlines");
  int32_t r = 0;
  EXPECT_EQ(Entry(w, 5, &r), "");
  EXPECT_EQ(r, lib::kScanEnd);
  // Past the list: an error and an empty text, never a read outside the offsets.
  EXPECT_EQ(Entry(w, 6, &r), "");
  EXPECT_EQ(r, lib::kScanSyntaxError);
  w.FreeTextInfoIndex();
  EXPECT_EQ(w.EntryCount(), 0u);
}

TEST(TextInfoIndex, BadFilesFailAndKeepFailing) {
  const char* bodies[] = {
      "\"a\" \"b\"",                       // no end marker
      "\"a\" b ",                         // not a string
      "\"a\" \"unterminated",             // open string
      "\"a\" // comment to the end",     // runs out inside a comment
      "\"a\"\x1A",                        // end of text before the marker
      "",                                 // empty
  };
  for (const char* body : bodies) {
    tvos_test::ScopedTempDir dir;
    tvos_test::WriteFile(dir.path() / "w.ini", body);
    WordList w("w.ini");
    EXPECT_FALSE(w.LoadTextInfoIndex()) << body;
    EXPECT_EQ(w.EntryCount(), 0u);
    // The file is fixed now, but a failed build keeps reporting failure.
    tvos_test::WriteFile(dir.path() / "w.ini", "\"x\"" + kMarker);
    EXPECT_FALSE(w.LoadTextInfoIndex()) << body;
    EXPECT_EQ(Entry(w, 0), "");
  }
  tvos_test::ScopedTempDir dir;
  WordList missing("none.ini");
  EXPECT_FALSE(missing.LoadTextInfoIndex());
}

TEST(TextInfoIndex, EntryLongerThanTheBufferFails) {
  tvos_test::ScopedTempDir dir;
  tvos_test::WriteFile(dir.path() / "w.ini", "\"" + std::string(1023, 'a') + "\"" + kMarker);
  WordList fits("w.ini");
  ASSERT_TRUE(fits.LoadTextInfoIndex());
  EXPECT_EQ(Entry(fits, 0).size(), 1023u);
  tvos_test::WriteFile(dir.path() / "w.ini", "\"" + std::string(1024, 'a') + "\"" + kMarker);
  WordList too_long("w.ini");
  EXPECT_FALSE(too_long.LoadTextInfoIndex());
  // A small caller buffer gets an error, not a cut text.
  char small[4];
  EXPECT_EQ(fits.GetTextInfo(0, small, sizeof small), lib::kScanSyntaxError);
  EXPECT_STREQ(small, "");
}

}  // namespace
