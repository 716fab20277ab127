// The setup-data reader: comments, blanks, Shift-JIS pairs, NULL and NULL_DATA, missing fields.
#include "installer/SetupData.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

struct FieldCase {
  const char* name;
  std::string text;               // the file
  // At most five entries, as the loop below compares with five fields of the record. Fields after
  // the listed ones are not checked.
  std::vector<std::string> want;  // the first fields after reading, in order
};

TEST(SetupData, FieldsOfSetupDatTexts) {
  // Blanks are skipped only where a field begins: "Abc //note" with CR and LF gives "Abc " and the
  // LF. In the Shift-JIS case the byte 0x40 is the code of "@" but belongs to the pair begun by
  // 0x81, so no field ends there; 0x7F cannot be a second byte, so 0x81 is taken alone.
  const FieldCase cases[] = {
      {"null keeps, null_data clears", "NULL@NULL_DATA@x", {"maker", "", "x"}},
      {"comment and CR go, blank and LF stay", "Abc //note\r\n@T", {"Abc \n", "T"}},
      {"blanks after @ are skipped", "A@ \r\n\t B@C", {"A", "B", "C"}},
      {"leading blanks of the text go", "\r\n  \tA@B", {"A", "B"}},
      {"comment lines between fields", "// head\nA@// mid\nB@C", {"A", "B", "C"}},
      {"sjis trail 0x40 does not split", "\x81\x40x@T", {"\x81\x40x", "T"}},
      {"lead before a non-trail stands alone", "A\x81\x7F@T", {"A\x81\x7F", "T"}},
      {"empty field replaces", "@T@", {"", "T", ""}},
      {"NULL with a blank is a value", "NULL \n@T", {"NULL \n", "T"}},
      {"missing fields read empty", "A@B", {"A", "B", "", "", ""}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteFile("setup.dat", c.text);
    // The record is global and NULL leaves a field as it is, so without a fresh record the values
    // of the case before would show through.
    InstallSettings = InstallSettingsRecord();
    ASSERT_EQ(ReadInstallSettings(), 1);
    const std::string* got[] = {&InstallSettings.maker, &InstallSettings.title,
                                &InstallSettings.mainProgram, &InstallSettings.dataFile,
                                &InstallSettings.uninstaller};
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(*got[i], c.want[i]) << "field " << i + 1;
  }
}

TEST(SetupData, TwoFieldsLeaveTheRestEmptyAndAllNullKeepsDefaults) {
  ScopedTempDir dir;
  WriteFile("setup.dat", "M@T");
  InstallSettings = InstallSettingsRecord();
  ASSERT_EQ(ReadInstallSettings(), 1);
  // A field missing at the end of the file is set to empty and loses its default, unlike one that
  // says NULL. The same field keeps ".\Data" in the second half of this test.
  EXPECT_EQ(InstallSettings.sourceFolder, "");
  EXPECT_EQ(InstallSettings.errorText, "");
  EXPECT_EQ(InstallSettings.existingCaption, "");

  std::string all;
  // All 28 fields have to be present for the defaults to stay, since any left out would be
  // emptied.
  for (int i = 0; i < 28; ++i) all += "NULL@\n";
  WriteFile("setup.dat", all);
  InstallSettings = InstallSettingsRecord();
  ASSERT_EQ(ReadInstallSettings(), 1);
  InstallSettingsRecord defaults;
  EXPECT_EQ(InstallSettings.sourceFolder, ".\\Data");
  EXPECT_EQ(InstallSettings.errorText, defaults.errorText);
  EXPECT_EQ(InstallSettings.existingCaption, "インストールインフォメーション");
  EXPECT_EQ(InstallSettings.existingText, "");
}

// An empty file is reported with 0 just as a missing one, and not as 28 empty fields.
TEST(SetupData, EmptyOrMissingFileIsUnreadable) {
  ScopedTempDir dir;
  EXPECT_EQ(ReadInstallSettings(), 0);
  WriteFile("setup.dat", "");
  EXPECT_EQ(ReadInstallSettings(), 0);
}

TEST(SetupData, ShortcutSetDefaultsAndWebLinkJoin) {
  ScopedTempDir dir;
  {
    ShortcutSet set("mk", "Title");
    // Without the file the call returns 0 and the set keeps what its constructor gave it, with the
    // title as the name of the main shortcut.
    EXPECT_EQ(ReadShortcutSettings(set), 0);
    EXPECT_EQ(set.mainShortcutName, "Title");
    EXPECT_EQ(set.webLinkAddress, WebLinkAddress);
    EXPECT_EQ(set.uninstallerSubfolder, "\\uninst");
  }
  // Fields 8 and 9 are joined with "//" between them. When field 8 is empty, field 9 is taken as
  // it stands, and when both are empty the built-in address remains.
  struct Case {
    std::string text;
    std::string address;
  } cases[] = {
      {"NULL@NULL@NULL@NULL@NULL@NULL@NULL@https:@www.example.org/x@NULL", "https://www.example.org/x"},
      {"NULL@NULL@NULL@NULL@NULL@NULL@NULL@@www.example.org@NULL", "www.example.org"},
      {"NULL@NULL@NULL@NULL@NULL@NULL@NULL@NULL_DATA@NULL_DATA@NULL", WebLinkAddress},
  };
  for (const Case& c : cases) {
    WriteFile("setup_sc.dat", c.text);
    ShortcutSet set("mk", "Title");
    ASSERT_EQ(ReadShortcutSettings(set), 1);
    EXPECT_EQ(set.webLinkAddress, c.address);
    EXPECT_EQ(set.mainShortcutName, "Title");
    EXPECT_EQ(set.manualFile, "");  // fields past the end read empty
  }
  // All 13 fields are given. NULL_DATA empties fields 5 and 12, the uninstaller's subfolder and
  // the manual file, while NULL in field 11 keeps "\manual".
  WriteFile("setup_sc.dat", "game@Play@NULL@NULL@NULL_DATA@un@Remove@NULL@NULL@Web@NULL@NULL_DATA@NULL");
  ShortcutSet set("mk", "Title");
  ASSERT_EQ(ReadShortcutSettings(set), 1);
  EXPECT_EQ(set.mainProgram, "game");
  EXPECT_EQ(set.mainShortcutName, "Play");
  EXPECT_EQ(set.uninstallerSubfolder, "");
  EXPECT_EQ(set.uninstaller, "un");
  EXPECT_EQ(set.webLinkShortcutName, "Web");
  EXPECT_EQ(set.manualSubfolder, "\\manual");
  EXPECT_EQ(set.manualFile, "");
  EXPECT_EQ(set.manualShortcutName, "マニュアル");
}

}  // namespace
