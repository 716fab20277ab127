// The ini readers and the profile writer: text rules, Shift-JIS, buffer bounds, and files
// written back and read again.
#include "Quillkit/IniFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/File.h"
#include "support/TempDir.h"

namespace {

std::string Value(const std::string& text, const char* section, const char* key) {
  CIniFile ini;
  ini.OpenText(text.c_str());
  char buf[256];
  size_t n = ini.GetValueString(section, key, buf, sizeof buf);
  EXPECT_EQ(n, std::string(buf).size());
  return ini.FindValue(section, key) ? std::string(buf) : std::string("<none>");
}

// Nine spellings of one line, each tried with two line ends. Blanks around the key, the "=" and
// the value are dropped, and "//" starts a comment even when it touches the value, so "Key =
// abc//x" gives "abc".
TEST(IniFile, ValueFormsGiveTheSameValue) {
  const char* lines[] = {
      "Key=abc",          "Key = abc",      "Key\t=\tabc",   "Key=abc   ",
      "Key=abc\t\t",      "Key=abc // note", "Key = abc//x", "  Key=abc",
      "\tKey\t= abc \t//",
  };
  for (const char* line : lines) {
    // A lone CR ends a line just as CRLF does. The "Other=1" line after it would show up in the
    // value if the reader ran past the line end.
    for (const char* end : {"\r\n", "\r"}) {
      std::string text = std::string("[S]") + end + line + end + "Other=1" + end;
      EXPECT_EQ(Value(text, "S", "Key"), "abc") << line;
    }
  }
}

TEST(IniFile, TextRulesTable) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* value;  // "<none>" when missing
  };
  // Each row is a whole file plus one lookup. In the Shift-JIS rows a lead byte claims the byte
  // after it: in "[\x81\x5D]" the first 0x5D belongs to the name and the second closes the
  // section. In "\x83\x5C//c" the 0x5C is likewise part of the value, and the comment begins after
  // it.
  const Case cases[] = {
      // A bare LF is no line end: the whole file is the section's line.
      {"[A]\nk=1\n[B]\nj=2\n", "A", "k", "<none>"},
      {"[A]\nk=1\n[B]\nj=2\n", "B", "j", "<none>"},
      // Blank lines, blank space at line starts and comment lines are skipped.
      {"\r\n\r\n  // c\r\n[A]\r\n\r\n// k=0\r\n  \t k=1\r\n", "A", "k", "1"},
      // First occurrence wins, for sections and for keys.
      {"[A]\r\nk=1\r\nk=2\r\n[A]\r\nk=3\r\nj=4\r\n", "A", "k", "1"},
      {"[A]\r\nk=1\r\n[A]\r\nj=4\r\n", "A", "j", "<none>"},
      // Keys and sections are case-sensitive.
      {"[A]\r\nKey=1\r\n", "A", "key", "<none>"},
      {"[A]\r\nKey=1\r\n", "a", "Key", "<none>"},
      // A key line without "=" has no value; a comment before "=" ends the line.
      {"[A]\r\nk\r\nk=2\r\n", "A", "k", "<none>"},
      {"[A]\r\nk // x=2\r\n", "A", "k", "<none>"},
      // Empty value.
      {"[A]\r\nk=\r\n", "A", "k", ""},
      {"[A]\r\nk=  // c\r\n", "A", "k", ""},
      // A section of one blank is a section; "[]" is none and ends the section above.
      {"[ ]\r\nk=1\r\n", " ", "k", "1"},
      {"[A]\r\n[]\r\nk=1\r\n", "A", "k", "<none>"},
      // Keys of another section are not found.
      {"[A]\r\nx=1\r\n[B]\r\nk=2\r\n", "A", "k", "<none>"},
      // Shift-JIS: trail bytes 0x5C ("\") and 0x5D ("]") are not taken for ASCII.
      {"[\x95\x5C]\r\nk=1\r\n", "\x95\x5C", "k", "1"},
      {"[\x81\x5D]\r\nk=1\r\n", "\x81\x5D", "k", "1"},
      {"[A]\r\n\x95\x5C\x8E\xA6=\x83\x5C\x83\x74\x83\x67\r\n", "A", "\x95\x5C\x8E\xA6", "\x83\x5C\x83\x74\x83\x67"},
      {"[A]\r\nk=\x83\x5C//c\r\n", "A", "k", "\x83\x5C"},
      // A file without a final line end.
      {"[A]\r\nk=1", "A", "k", "1"},
      // Missing section.
      {"[A]\r\nk=1\r\n", "B", "k", "<none>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Value(c.text, c.section, c.key), c.value) << c.text;
  }
}

TEST(IniFile, SectionNameLimits) {
  // Names of 31 and 32 bytes sit on either side of the index limit. The text also holds an
  // unclosed "[x", an empty "[]" and a one-blank name.
  std::string n31(31, 'a'), n32(32, 'b');
  std::string text = "[" + n31 + "]\r\nk=1\r\n[" + n32 + "]\r\nk=2\r\n[x\r\n[]\r\n[ ]\r\n";
  CIniFile ini;
  ini.OpenText(text.c_str());
  // Of the five bracket lines only the 31-byte name and the blank one are indexed, so index 2 is
  // already past the end and gives nullptr.
  ASSERT_EQ(ini.SectionCount(), 2u);
  EXPECT_EQ(std::string(ini.SectionAt(0)->name), n31);
  EXPECT_EQ(std::string(ini.SectionAt(1)->name), " ");
  EXPECT_EQ(ini.SectionAt(2), nullptr);
  // A long name is not indexed but a search of the text still finds its line.
  EXPECT_EQ(Value(text, n32.c_str(), "k"), "2");
}

// The 40-byte name is over the 31-byte index limit, so selecting it takes the text search and not
// the index. The lookup in "A" afterwards must still land in "A"; if it reused the position of the
// long section it would read "2".
TEST(IniFile, LongNameSelectDoesNotConfuseTheRememberedSection) {
  std::string n40(40, 'z');
  std::string text = "[A]\r\nk=1\r\n[" + n40 + "]\r\nk=2\r\n";
  CIniFile ini;
  ini.OpenText(text.c_str());
  char buf[8];
  // "A" is selected first so that there is a remembered section for the long name to disturb.
  ASSERT_NE(ini.SelectSection("A"), nullptr);
  ASSERT_NE(ini.SelectSection(n40.c_str()), nullptr);
  ini.GetValueString("A", "k", buf, sizeof buf);
  EXPECT_STREQ(buf, "1");
}

// A key of 64 bytes can be looked up by name and one of 65 cannot, yet walking with NextKey still
// visits the longer one.
TEST(IniFile, KeyLengthLimit) {
  std::string k64(64, 'k'), k65(65, 'k');
  std::string text = "[A]\r\n" + k64 + "=1\r\n" + k65 + "=2\r\n";
  EXPECT_EQ(Value(text, "A", k64.c_str()), "1");
  EXPECT_EQ(Value(text, "A", k65.c_str()), "<none>");

  CIniFile ini;
  ini.OpenText(text.c_str());
  ASSERT_NE(ini.SelectSection("A"), nullptr);
  // The extra byte is for the terminator, so the 64-byte key comes back whole and the 65-byte key
  // loses its last character.
  char key[kIniKeyMax + 1];
  ASSERT_TRUE(ini.NextKey(key, sizeof key));
  EXPECT_EQ(std::string(key), k64);
  ASSERT_TRUE(ini.NextKey(key, sizeof key));
  EXPECT_EQ(std::string(key), k64);  // cut to the buffer, terminated
  // Both keys now read the same in the buffer, so the value 2 is what shows that the cursor moved
  // to the second line.
  EXPECT_EQ(ini.GetInt(0), 2);
  EXPECT_FALSE(ini.NextKey(key, sizeof key));
}

// Walks one section line by line and reads values at the cursor, without naming the key again.
// Comments and blank lines are passed over, and the walk stops at "[Next]" and does not go on to
// G.
TEST(IniFile, NextKeyWalksOneSectionWithCursorValues) {
  const char* text =
      "[Keys]\r\n"
      "A=12\r\n"
      "// comment\r\n"
      "\r\n"
      "B = -7 trailing\r\n"
      "C\r\n"
      "D=abc\r\n"
      "E=1.5,2\r\n"
      "F=+3\r\n"
      "[Next]\r\n"
      "G=1\r\n";
  CIniFile ini;
  ini.OpenText(text);
  ASSERT_NE(ini.SelectSection("Keys"), nullptr);
  struct Row {
    const char* key;
    int i;
    float f;
  };
  // "C" has no "=", so the getters return the caller's default, 99 or 9.5. "D" has a value that is
  // not a number and gives 0, not the default. Parsing stops at the first character that does not
  // fit: "-7 trailing" gives -7, and "1.5,2" gives 1 as an int and 1.5 as a float.
  const Row rows[] = {{"A", 12, 12.0f}, {"B", -7, -7.0f}, {"C", 99, 9.5f},
                      {"D", 0, 0.0f},   {"E", 1, 1.5f},   {"F", 3, 3.0f}};
  char key[65];
  for (const Row& r : rows) {
    ASSERT_TRUE(ini.NextKey(key, sizeof key)) << r.key;
    EXPECT_STREQ(key, r.key);
    EXPECT_EQ(ini.GetInt(99), r.i) << r.key;
    EXPECT_FLOAT_EQ(ini.GetFloat(9.5f), r.f) << r.key;
  }
  EXPECT_FALSE(ini.NextKey(key, sizeof key));
  // Asking again after the end must give the same answer and not step into the next section.
  EXPECT_FALSE(ini.NextKey(key, sizeof key));
  // The cursor stayed on the last key.
  EXPECT_EQ(ini.GetInt(0), 3);
}

// The size passed in counts the terminator, and the return value is the number of bytes copied,
// not the full length of the value.
TEST(IniFile, CopiesNeverPassTheBuffer) {
  const char* text = "[A]\r\nk=abcdef\r\nj=\x83\x5C\x83\x5C\r\n";
  CIniFile ini;
  ini.OpenText(text);
  char buf[8];
  // The fill makes a stray write visible: with size 4, "abc" and its terminator take bytes 0 to 3,
  // and byte 4 must still be '#'.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(ini.GetValueString("A", "k", buf, 4), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], '#');
  EXPECT_EQ(ini.GetValueString("A", "k", buf, 1), 0u);
  EXPECT_STREQ(buf, "");
  // Size 0 leaves no room even for a terminator, and the call reports 0 bytes.
  EXPECT_EQ(ini.GetValueString("A", "k", buf, 0), 0u);
  EXPECT_EQ(ini.GetValueString("A", "k", buf, sizeof buf), 6u);
  EXPECT_STREQ(buf, "abcdef");
  ASSERT_NE(ini.SelectSection("A"), nullptr);
  ASSERT_TRUE(ini.NextKey(buf, 2));
  EXPECT_STREQ(buf, "k");
  // The getter reads from the line NextKey just stopped on. Three bytes hold "ab" and the
  // terminator.
  EXPECT_EQ(ini.GetString(buf, 3), 2u);
  EXPECT_STREQ(buf, "ab");
}

// Relative paths with backslashes resolve inside the temporary folder while it exists, and Path()
// gives back the path as it was passed.
TEST(IniFile, OpenReadsTheFileAndFailsWhenMissing) {
  tvos_test::ScopedTempDir dir;
  tvos_test::WriteFile(dir.path() / "System" / "_App.ini", "[System]\r\nWindowed= 1\r\nScreenW= 640\r\n");
  CIniFile ini;
  ASSERT_TRUE(ini.Open(".\\System\\_App.ini"));
  EXPECT_STREQ(ini.Path(), ".\\System\\_App.ini");
  char buf[16];
  ini.GetValueString("System", "ScreenW", buf, sizeof buf);
  EXPECT_STREQ(buf, "640");
  ini.Delete();
  EXPECT_FALSE(ini.IsOpen());

  // A reader whose open failed can still be queried: lookups give nullptr, GetInt gives the
  // caller's default and string copies report 0.
  CIniFile missing;
  EXPECT_FALSE(missing.Open(".\\System\\none.ini"));
  EXPECT_EQ(missing.FindValue("System", "Windowed"), nullptr);
  EXPECT_EQ(missing.SelectSection("System"), nullptr);
  EXPECT_EQ(missing.GetInt(5), 5);
  EXPECT_EQ(missing.GetValueString("System", "Windowed", buf, sizeof buf), 0u);

  CIniFile2 two;
  ASSERT_TRUE(two.Open(".\\System\\_App.ini"));
  two.GetValueString("System", "Windowed", buf, sizeof buf);
  EXPECT_STREQ(buf, "1");
}

// Three hundred sections must all be counted by both classes. The step of 37 samples nine of them,
// from S0 to S296, so early, middle and late entries are looked up.
TEST(IniFile, ManySectionsAreAllIndexedByBothReaders) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "[S" + std::to_string(i) + "]\r\nv=" + std::to_string(i) + "\r\n";
  CIniFile one;
  CIniFile2 two;
  one.OpenText(text.c_str());
  two.OpenText(text.c_str());
  EXPECT_EQ(one.SectionCount(), 300u);
  EXPECT_EQ(two.SectionCount(), 300u);
  for (int i = 0; i < 300; i += 37) {
    std::string s = "S" + std::to_string(i);
    char a[16], b[16];
    one.GetValueString(s.c_str(), "v", a, sizeof a);
    two.GetValueString(s.c_str(), "v", b, sizeof b);
    EXPECT_EQ(std::string(a), std::to_string(i));
    EXPECT_EQ(std::string(b), std::to_string(i));
  }
  // Selecting by index also places the cursor: the next key is the "v" of S5, whose value is 5.
  ASSERT_NE(one.SelectSectionAt(5), nullptr);
  char key[8];
  ASSERT_TRUE(one.NextKey(key, sizeof key));
  EXPECT_EQ(one.GetInt(-1), 5);
}

// The two modes do not mix. In write mode the cursor getters return 0 and ignore the default
// passed in, unlike a reader whose open failed; an object opened from text refuses to write.
TEST(IniFile, WriteModeGettersFail) {
  tvos_test::ScopedTempDir dir;
  CIniFile ini;
  ASSERT_TRUE(ini.OpenForWrite("w.ini"));
  EXPECT_EQ(ini.GetInt(5), 0);
  EXPECT_EQ(ini.GetFloat(5.0f), 0.0f);
  char buf[4];
  EXPECT_EQ(ini.GetString(buf, sizeof buf), 0u);
  EXPECT_EQ(ini.GetValueString("A", "k", buf, sizeof buf), 0u);

  CIniFile reader;
  reader.OpenText("[A]\r\nk=1\r\n");
  EXPECT_FALSE(reader.WriteInt("A", "k", 2));
}

// ---- writing back ----

struct WriteCase {
  const char* before;  // nullptr: no file
  const char* section;
  const char* key;
  int value;
  // The complete file expected afterwards, compared byte for byte.
  const char* after;
};

// A written line has the form "k= 1", with one blank after the "=". It replaces the whole old
// line, so "k = 7 // old" loses its comment as well. When the text before a new line has no line
// end, CRLF is put in first: "[S]" becomes "[S]\r\nk= 2\r\n".
TEST(IniFileWrite, WriteIntTable) {
  const WriteCase cases[] = {
      {nullptr, "System", "Windowed", 5, "[System]\r\nWindowed= 5\r\n"},
      {"", "S", "k", -3, "[S]\r\nk= -3\r\n"},
      // The first matching key is replaced; every other byte stays.
      {"// head\r\n[S]\r\na=1 // keep\r\nk = 7 // old\r\nk=8\r\n\r\n[T]\r\nk=9\r\n", "S", "k", 1,
       "// head\r\n[S]\r\na=1 // keep\r\nk= 1\r\nk=8\r\n\r\n[T]\r\nk=9\r\n"},
      // A missing key goes after the section's last key line, before blank lines.
      {"[S]\r\na=1\r\n\r\n// c\r\n[T]\r\nk=9\r\n", "S", "k", 2,
       "[S]\r\na=1\r\nk= 2\r\n\r\n// c\r\n[T]\r\nk=9\r\n"},
      {"[S]\r\n[T]\r\n", "S", "k", 2, "[S]\r\nk= 2\r\n[T]\r\n"},
      {"[S]", "S", "k", 2, "[S]\r\nk= 2\r\n"},
      {"[S]\r\na=1", "S", "k", 2, "[S]\r\na=1\r\nk= 2\r\n"},
      // A missing section is appended with its key.
      {"[S]\r\na=1\r\n", "T", "k", 4, "[S]\r\na=1\r\n[T]\r\nk= 4\r\n"},
      {"[S]\r\na=1", "T", "k", 4, "[S]\r\na=1\r\n[T]\r\nk= 4\r\n"},
      // Duplicate sections: the first one is written, as it is the one read.
      {"[S]\r\na=1\r\n[S]\r\nk=1\r\n", "S", "k", 6, "[S]\r\na=1\r\nk= 6\r\n[S]\r\nk=1\r\n"},
      // Case matters, as for the reader.
      {"[S]\r\nK=1\r\n", "S", "k", 6, "[S]\r\nK=1\r\nk= 6\r\n"},
      // Shift-JIS with 0x5C trail bytes is kept byte for byte.
      {"[\x95\x5C]\r\nname=\x83\x5C\x83\x5C\r\nk=0\r\n", "\x95\x5C", "k", 3,
       "[\x95\x5C]\r\nname=\x83\x5C\x83\x5C\r\nk= 3\r\n"},
      // LF-only files are one line for the reader; the key is added behind that line.
      {"[S]\nk=1\n", "S", "k", 2, "[S]\nk=1\n\r\nk= 2\r\n"},
  };
  for (const WriteCase& c : cases) {
    // A new folder for each row keeps the file of one row out of the next, which the row with no
    // file depends on.
    tvos_test::ScopedTempDir dir;
    if (c.before) tvos_test::WriteFile(dir.path() / "t.ini", c.before);
    CIniFile w;
    ASSERT_TRUE(w.OpenForWrite(".\\t.ini"));
    ASSERT_TRUE(w.WriteInt(c.section, c.key, c.value)) << (c.before ? c.before : "(none)");
    EXPECT_EQ(tvos_test::ReadFile(dir.path() / "t.ini"), c.after) << (c.before ? c.before : "(none)");

    // Reads the result back through a separate reader, so that the place chosen by the writer is
    // also the place where a lookup finds the key.
    CIniFile r;
    ASSERT_TRUE(r.Open("t.ini"));
    ASSERT_NE(r.FindValue(c.section, c.key), nullptr);
    char buf[32];
    r.GetValueString(c.section, c.key, buf, sizeof buf);
    EXPECT_EQ(std::atoi(buf), c.value);
  }
}

TEST(IniFileWrite, SeveralKeysRoundTrip) {
  tvos_test::ScopedTempDir dir;
  CIniFile w;
  // Opening for write succeeds even though the folder does not exist yet; the failure appears at
  // the first write. The same object must work once the folder is there.
  ASSERT_TRUE(w.OpenForWrite(".\\System\\_KeyConfig.ini"));
  // The folder is missing: the write fails and says so.
  EXPECT_FALSE(w.WriteInt("KeyConfig", "P0_Num", 1));
  std::filesystem::create_directory(dir.path() / "System");
  for (int p = 0; p < 2; ++p) {
    for (int v = 0; v < 24; ++v) {
      char key[32];
      std::snprintf(key, sizeof key, "P%01d_Val%02d", p, v);
      ASSERT_TRUE(w.WriteInt("KeyConfig", key, p * 100 + v));
    }
  }
  // This key already holds 103, so the write has to replace a line near the end of the file and
  // not add a second one.
  ASSERT_TRUE(w.WriteInt("KeyConfig", "P1_Val03", 42));
  CIniFile r;
  ASSERT_TRUE(r.Open(".\\System\\_KeyConfig.ini"));
  ASSERT_NE(r.SelectSection("KeyConfig"), nullptr);
  char key[65];
  int n = 0;
  while (r.NextKey(key, sizeof key)) {
    // Rebuilds the expected value from the key name: in "P1_Val04" the player digit is at index 1
    // and the two-digit number starts at index 6, which gives 1 * 100 + 4 = 104.
    int want = std::string(key) == "P1_Val03" ? 42 : (key[1] - '0') * 100 + std::atoi(key + 6);
    EXPECT_EQ(r.GetInt(-1), want) << key;
    ++n;
  }
  // Two times 24 keys: the rewritten key added no line, and the write that failed earlier left
  // none behind.
  EXPECT_EQ(n, 48);
}

TEST(IniFileWrite, FailuresLeaveTheFile) {
  tvos_test::ScopedTempDir dir;
  tvos_test::WriteFile(dir.path() / "t.ini", "[S]\r\nk=1\r\n");
  CIniFile w;
  ASSERT_TRUE(w.OpenForWrite("t.ini"));
  // Names the reader could not find again are refused.
  const char* bad_keys[] = {"", "a=b", "a\tb", "a//b", "[a", " a", "a ", "a\rb"};
  for (const char* k : bad_keys) EXPECT_FALSE(w.WriteInt("S", k, 1)) << k;
  EXPECT_FALSE(w.WriteInt("", "k", 1));
  EXPECT_FALSE(w.WriteInt("a]b", "k", 1));
  EXPECT_FALSE(w.WriteInt(std::string(65, 'k').c_str(), std::string(65, 'k').c_str(), 1));
  // With valid names the save itself is now made to fail. The hook is global, so it has to be
  // cleared before the later write that is expected to succeed.
  plat::SetWriteFaultHook([](const std::string&) { return true; });
  EXPECT_FALSE(w.WriteInt("S", "k", 2));
  plat::SetWriteFaultHook(nullptr);
  EXPECT_EQ(tvos_test::ReadFile(dir.path() / "t.ini"), "[S]\r\nk=1\r\n");
  // A section name with a "]" trail byte is fine.
  EXPECT_TRUE(w.WriteInt("\x81\x5D", "k", 1));
  EXPECT_FALSE(w.OpenForWrite(std::string(300, 'p').c_str()));
}

// ---- batched writes ----

struct ProfileWrite {
  const char* section;
  const char* key;
  // Goes in directly after the "=", so " 1" gives the same "k= 1" form that WriteInt produces.
  const char* value;
};

// Counts the saves of files (each passes the write-fault check once).
struct SaveCounter {
  int saves = 0;
  // The hook holds a pointer to this object, which is why the destructor must remove it. Returning
  // false lets the save go ahead. There is one hook slot, so setting another hook while a counter
  // is alive stops the counting.
  SaveCounter() {
    plat::SetWriteFaultHook([this](const std::string&) {
      ++saves;
      return false;
    });
  }
  ~SaveCounter() { plat::SetWriteFaultHook(nullptr); }
};

// Makes the same writes to two equal files, one directly and one under a batch, and requires equal
// results per write, equal bytes at the end and a single save for the batch.
TEST(ProfileWriteBatch, GivesTheBytesOfWritesOneByOneInOneSave) {
  using namespace std::string_literals;
  struct Case {
    bool exists;
    // A std::string and not a char pointer, because one case has a zero byte in the middle; the s
    // suffix on its literal keeps the bytes behind it.
    std::string before;
    std::vector<ProfileWrite> writes;
  };
  // Several cases write one key twice, so a later write must see the earlier one that is still
  // held in memory. The value "v\rw" is refused because its CR would end the line.
  const Case cases[] = {
      {false, "", {{"KeyConfig", "P0_Num", " 1"}, {"KeyConfig", "P0_Name", "pad"}, {"KeyConfig", "P0_Num", " 2"}}},
      {true, "// head\r\n[S]\r\na=1 // keep\r\nk = 7 // old\r\n\r\n[T]\r\nk=9",
       {{"S", "k", " 1"}, {"T", "k", " 2"}, {"U", "x", " 3"}, {"S", "new", " 4"}, {"T", "k", " 5"}}},
      // Refused names change nothing and the rest still goes in.
      {true, "[S]\r\nk=1\r\n", {{"S", "a=b", " 1"}, {"S", "k", " 2"}, {"", "k", " 3"}, {"S", "m", "v\rw"}, {"S", "m", " 4"}}},
      // Bytes after a zero stay where they were, as the reader never sees them.
      {true, "[S]\r\nk=1\r\n\0[S]\r\nk=2\r\n"s, {{"S", "k", " 3"}, {"S", "j", " 4"}}},
      {true, "[\x95\x5C]\nk=1\n", {{"\x95\x5C", "k", " 2"}, {"\x95\x5C", "\x83\x5C", " 3"}}},
  };
  for (const Case& c : cases) {
    tvos_test::ScopedTempDir dir;
    if (c.exists) {
      tvos_test::WriteFile(dir.path() / "one.ini", c.before);
      tvos_test::WriteFile(dir.path() / "batch.ini", c.before);
    }
    std::vector<bool> one_ok;
    for (const ProfileWrite& w : c.writes) one_ok.push_back(WriteProfileValue(w.section, w.key, w.value, "one.ini"));

    // Created after the direct writes to one.ini, so that only saves made under the batch are
    // counted.
    SaveCounter counter;
    {
      // While this object lives, writes to its path are held back. The inner scope ends it before
      // the checks below, and its destructor does the save.
      ProfileWriteBatch batch("batch.ini");
      for (size_t i = 0; i < c.writes.size(); ++i) {
        const ProfileWrite& w = c.writes[i];
        EXPECT_EQ(WriteProfileValue(w.section, w.key, w.value, "batch.ini"), one_ok[i]) << i;
      }
      EXPECT_EQ(counter.saves, 0) << "nothing saved before the batch ends";
    }
    EXPECT_EQ(counter.saves, 1);
    EXPECT_EQ(tvos_test::ReadFile(dir.path() / "batch.ini"), tvos_test::ReadFile(dir.path() / "one.ini")) << c.before;
  }
}

// Whether to save depends on the final text and not on whether a write took place: j goes from 2
// to 3 and back to 2. The file already uses the "k= 1" form, so writing the same number gives the
// same bytes.
TEST(ProfileWriteBatch, SavesNothingWhenNothingChanged) {
  tvos_test::ScopedTempDir dir;
  tvos_test::WriteFile(dir.path() / "t.ini", "[S]\r\nk= 1\r\nj= 2\r\n");
  SaveCounter counter;
  {
    CIniFile ini;
    ASSERT_TRUE(ini.OpenForWrite("t.ini"));
    // Begun after the file was opened for writing, yet the writes through that object are still
    // held by the batch.
    ProfileWriteBatch batch("t.ini");
    EXPECT_TRUE(ini.WriteInt("S", "k", 1));
    EXPECT_TRUE(ini.WriteInt("S", "j", 3));
    EXPECT_TRUE(ini.WriteInt("S", "j", 2));
  }
  EXPECT_EQ(counter.saves, 0);
  EXPECT_EQ(tvos_test::ReadFile(dir.path() / "t.ini"), "[S]\r\nk= 1\r\nj= 2\r\n");
}

// A batch holds only its own path: the write to b.ini reaches the disk at once, while a.ini keeps
// its old bytes until Commit.
TEST(ProfileWriteBatch, OtherFilesGoStraightThroughAndFailuresAreReported) {
  tvos_test::ScopedTempDir dir;
  tvos_test::WriteFile(dir.path() / "a.ini", "[S]\r\nk=1\r\n");
  ProfileWriteBatch batch("a.ini");
  // True here means that the edit was accepted, not that it is on disk. A failing save is reported
  // by Commit.
  ASSERT_TRUE(WriteProfileValue("S", "k", " 2", "a.ini"));
  ASSERT_TRUE(WriteProfileValue("S", "k", " 3", "b.ini"));
  EXPECT_EQ(tvos_test::ReadFile(dir.path() / "b.ini"), "[S]\r\nk= 3\r\n");
  EXPECT_EQ(tvos_test::ReadFile(dir.path() / "a.ini"), "[S]\r\nk=1\r\n");
  plat::SetWriteFaultHook([](const std::string&) { return true; });
  EXPECT_FALSE(batch.Commit());
  plat::SetWriteFaultHook(nullptr);
  EXPECT_EQ(tvos_test::ReadFile(dir.path() / "a.ini"), "[S]\r\nk=1\r\n") << "the old file stays";
  EXPECT_TRUE(batch.Commit()) << "the edits are kept for another try";
  EXPECT_EQ(tvos_test::ReadFile(dir.path() / "a.ini"), "[S]\r\nk= 2\r\n");
}

}  // namespace
