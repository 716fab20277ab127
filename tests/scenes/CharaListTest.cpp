// The character list: slots by section number, cut names, partner names resolved to
// numbers, and the lookups of the battle and the scenes.
#include "scenes/CharaList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Quillkit/IniFile.h"
#include "fixtures/BattleTextWriters.h"
#include "support/TempDir.h"

namespace {

using fixture::IniSectionSpec;

// The list is global, so it is freed before and after each test; otherwise entries of one test
// would answer the lookups of another.
class CharaList : public ::testing::Test {
 protected:
  void SetUp() override { FreeCharaSelectList(); }
  void TearDown() override { FreeCharaSelectList(); }

  // Writes the file and loads it the way the title and the main menu do.
  static int Load(const std::vector<IniSectionSpec>& sections) {
    tvos_test::WriteFile("charaselect.txt", fixture::WriteIniText(sections));
    CIniFile ini;
    // A file that does not open gives -1, which differs from the 0 and 1 that the tests expect
    // from the load itself.
    if (!ini.Open(kCharaSelectListPath)) return -1;
    const int result = LoadCharaSelectList(&ini);
    // The reader is emptied before a test looks at the list, so the entries must hold up without
    // it.
    ini.Delete();
    return result;
  }

  // The number is padded to three digits, so 5 becomes CharaNo_005. Name and terminator take 12 of
  // the 16 bytes.
  static IniSectionSpec Chara(int n, std::vector<std::pair<std::string, std::string>> keys) {
    char name[16];
    std::snprintf(name, sizeof name, "CharaNo_%03d", n);
    return {name, std::move(keys)};
  }

  tvos_test::ScopedTempDir dir_;
};

TEST_F(CharaList, SectionsFillTheirSlots) {
  std::vector<IniSectionSpec> sections = {{"System", {{"Count", "31"}}}};
  for (int n = 0; n <= 30; ++n) sections.push_back(Chara(n, {{"Name", "c" + std::to_string(n)}}));
  ASSERT_EQ(Load(sections), 1);
  ASSERT_NE(CharaSelectList, nullptr);
  EXPECT_EQ(CharaSelectList->entry_count, 31u);
  // Goes over all slots, so it also shows that those after 30 stay empty.
  for (int n = 0; n < kCharaSelectSlotCount; ++n) {
    EXPECT_EQ(GetCharaListEntry(n) != nullptr, n <= 30) << n;
  }
  EXPECT_EQ(GetCharaListEntry(30)->number, 30);
  EXPECT_EQ(FindCharaNoByName("c17"), 17);
  EXPECT_EQ(FindCharaNoByName("c31"), -1);
  EXPECT_EQ(FindCharaNoByName("C17"), -1);  // byte-wise, case matters
  // Numbers outside the slots give null instead of reaching past the array.
  EXPECT_EQ(GetCharaListEntry(-1), nullptr);
  EXPECT_EQ(GetCharaListEntry(200), nullptr);
}

// Names are cut to 32 bytes. File2 has 31 letters and a two-byte character, 33 bytes in all; a cut
// at 32 would keep the lead byte 0x83 alone, so the whole character goes and 31 remain.
TEST_F(CharaList, ValuesAreCutAndTrimmed) {
  ASSERT_EQ(Load({Chara(5, {{"Name", std::string(40, 'N')},
                            {"File1", "base01   // the data files"},
                            {"File2", std::string(31, 'f') + "\x83\x41"},
                            {"Name", "second"}})}),
            1);
  const CharaListEntry* e = GetCharaListEntry(5);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->Name), std::string(32, 'N'));  // and the first Name line wins
  EXPECT_STREQ(e->File1, "base01");
  EXPECT_EQ(std::string(e->File2), std::string(31, 'f'));  // never half a character
  // The lookup compares with the stored, cut name. The 40-letter name from the file therefore
  // finds nothing.
  EXPECT_EQ(FindCharaNoByName(std::string(32, 'N').c_str()), 5);
  EXPECT_EQ(FindCharaNoByName(std::string(40, 'N').c_str()), -1);
}

// Character 0 names a partner that comes later in the file, so names can be resolved only when all
// sections have been read.
TEST_F(CharaList, PartnerNamesBecomeNumbers) {
  ASSERT_EQ(Load({
                Chara(0, {{"Name", "Alpha"}, {"CharaNum1", "Gamma"}, {"CharaNum2", "Nobody"}}),
                Chara(1, {{"Name", "Beta"}, {"CharaNum1", ""}}),
                Chara(7, {{"Name", "Gamma"}, {"CharaNum2", "Alpha // partner"}}),
            }),
            1);
  struct Case {
    int chara;
    int32_t num1, num2;
  };
  // Two of the zeros differ in origin: for character 0 it is its own number, given for the unknown
  // "Nobody", and for character 7 it is the number of "Alpha".
  const Case cases[] = {
      {0, 7, 0},    // a later section is found; an unknown name gives the own number
      {1, -1, -1},  // empty and absent keys
      {7, -1, 0},
  };
  for (const Case& c : cases) {
    const CharaListEntry* e = GetCharaListEntry(c.chara);
    ASSERT_NE(e, nullptr) << c.chara;
    EXPECT_EQ(e->CharaNum1, c.num1) << c.chara;
    EXPECT_EQ(e->CharaNum2, c.num2) << c.chara;
  }
}

TEST_F(CharaList, GiantFlagAndTagType) {
  ASSERT_EQ(Load({Chara(3, {{"GiantFlag", "2"}, {"TagType", "255 // special"}}),
                  Chara(4, {{"TagType", "1x"}})}),
            1);
  struct Case {
    int32_t chara, giant, tag;
  };
  // "1x" is read up to its first non-digit and gives 1. Absent keys, the empty slot 5 and the
  // numbers outside the list give 0.
  const Case cases[] = {{3, 2, 255}, {4, 0, 1}, {5, 0, 0}, {-1, 0, 0}, {200, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetCharaGiantFlag(c.chara), c.giant) << c.chara;
    EXPECT_EQ(GetCharaTagType(c.chara), c.tag) << c.chara;
  }
}

TEST_F(CharaList, ReloadReplacesAndFreeEmpties) {
  ASSERT_EQ(Load({Chara(2, {{"Name", "Old"}})}), 1);
  CIniFile closed;
  // A closed or null reader is turned away before the old list is touched.
  EXPECT_EQ(LoadCharaSelectList(&closed), 0);
  EXPECT_EQ(LoadCharaSelectList(nullptr), 0);
  EXPECT_EQ(FindCharaNoByName("Old"), 2);  // a reader that is not open keeps the old list

  ASSERT_EQ(Load({Chara(9, {{"Name", "New"}})}), 1);
  EXPECT_EQ(FindCharaNoByName("Old"), -1);
  EXPECT_EQ(FindCharaNoByName("New"), 9);
  // A load replaces the whole list: slot 2 is not carried over, so one entry is counted.
  EXPECT_EQ(CharaSelectList->entry_count, 1u);

  FreeCharaSelectList();
  EXPECT_EQ(CharaSelectList, nullptr);
  // The lookups also have to work with no list at all.
  EXPECT_EQ(FindCharaNoByName("New"), -1);
  EXPECT_EQ(GetCharaTagType(9), 0);
}

}  // namespace
