// Replay file names: the template file and its defaults, the tags, the clock shared with
// the header, and names that cannot leave their folder.
#include <gtest/gtest.h>

#include <string>

#include "Quillkit/IniFile.h"
#include "Replay/ReplayName.h"
#include "Replay/ReplayRecorder.h"
#include "ReplayTestWorld.h"
#include "scenes/CharaList.h"
#include "shell/AppJoystick.h"
#include "support/TempDir.h"

namespace {

using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

// Month, minute and second have one digit, so a missing leading zero would show in the names.
const lib::SystemTime kClock = [] {
  lib::SystemTime t;
  t.year = 2009;
  t.month = 3;
  t.day = 17;
  t.hour = 21;
  t.minute = 5;
  t.second = 9;
  return t;
}();

class ReplayName : public ::testing::Test {
 protected:
  void SetUp() override {
    // Character 0 "W1", 1 "W2", 2 a name whose second byte is 0x5C, 3 absent.
    const std::string list =
        "[CharaNo_000]\r\nName = W1\r\n"
        "[CharaNo_001]\r\nName = W2\r\n"
        "[CharaNo_002]\r\nName = 表a\r\n";
    // The text is kept in a member declared before ini_, so it outlives the reader that was opened
    // on it.
    text_ = list;
    ASSERT_TRUE(ini_.OpenText(text_.c_str()));
    ASSERT_EQ(LoadCharaSelectList(&ini_), 1);
    // Arguments are side, character and style. Side 0 becomes W1 with CMS and side 1 W2 with HMS,
    // so swapped sides show in the name.
    world_.SetSideChara(0, 0, 0);
    world_.SetSideChara(1, 1, 2);
    LocalPlayerSide = 0;
  }
  void TearDown() override {
    FreeCharaSelectList();
    LocalPlayerSide = 0;
  }

  // Goes through a real template file. The text "DEFAULT" in a result would mean that the template
  // was not accepted.
  std::string Expand(const std::string& name, const std::string& ext = ".x") {
    WriteFile("System/T.txt", "[Header]\r\nName=" + name + "\r\nExt=" + ext + "\r\n");
    return BuildNameFromTemplate(".\\System\\T.txt", "DEFAULT", kClock);
  }

  ScopedTempDir dir_;
  tvos_test::ReplayTestWorld world_;
  std::string text_;
  CIniFile ini_;
};

TEST_F(ReplayName, VersusDefaultAndHeaderShareOneClock) {
  // The date is cleared first, so the values found afterwards must come from building the name.
  ReplayState.replay.header.date = {};
  EXPECT_EQ(MakeReplayFileName(kReplayVSTemplatePath, kClock), "W1xW2_090317210509.rep");
  EXPECT_EQ(ReplayState.replay.header.date, (std::array<uint16_t, 6>{2009, 3, 17, 21, 5, 9}));
  EXPECT_EQ(BuildNameFromTemplate(kRepDummyTemplatePath, kRepDummyDefaultTemplate, kClock),
            "RepD_W2_HMS.dmr");
}

// Both keys are needed: if either is missing, the default is used whole. Keys that are present but
// empty count as given and yield an empty name.
TEST_F(ReplayName, TemplateFileOrDefault) {
  struct Case {
    const char* what;
    std::string file;  // empty: no file
    std::string name;
  } cases[] = {
      {"no file", "", "DEFAULT"},
      {"name and ext", "[Header]\r\nName=<2PNAME>vs<1PNAME>\r\nExt=.rep\r\n", "W2vsW1.rep"},
      {"name without ext", "[Header]\r\nName=<2PNAME>\r\n", "DEFAULT"},
      {"ext without name", "[Header]\r\nExt=.rep\r\n", "DEFAULT"},
      {"another section", "[Head]\r\nName=a\r\nExt=.rep\r\n", "DEFAULT"},
      {"empty values", "[Header]\r\nName=\r\nExt=\r\n", ""},
  };
  for (const Case& c : cases) {
    // Otherwise a row without a file would read the template of the row before.
    std::filesystem::remove("System/T.txt");
    if (!c.file.empty()) WriteFile("System/T.txt", c.file);
    EXPECT_EQ(BuildNameFromTemplate(".\\System\\T.txt", "DEFAULT", kClock), c.name) << c.what;
  }
  WriteFile("System/T.txt", "[Header]\r\nName=" + std::string(300, 'n') + "\r\nExt=.e\r\n");
  EXPECT_EQ(BuildNameFromTemplate(".\\System\\T.txt", "D", kClock), std::string(256, 'n') + ".e")
      << "each value is read up to 256 bytes";
}

// Case matters: M is the month, 03, and m the minute, 05. Unknown or unclosed tags stay as text,
// and in "<<S>>" just the inner tag is replaced.
TEST_F(ReplayName, Tags) {
  struct Case {
    std::string name, expanded;
  } cases[] = {
      {"<M>-<m>", "03-05"},
      {"<Y><D><H><S>", "09172109"},
      {"<ABC><S>", "<ABC>09"},
      {"<<S>>", "<09>"},
      {"<s><y>", "<s><y>"},
      {"<1PSTYLE><2PSTYLE>", "CMSHMS"},
      {"<CPUNAME><CPUSTYLE>", "W2HMS"},
      {"<PCNAME><PCSTYLE>", "W2HMS"},
      {"<1PNAME", "<1PNAME"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.name), c.expanded + ".x") << c.name;
  LocalPlayerSide = 1;
  EXPECT_EQ(Expand("<CPUNAME><CPUSTYLE>"), "W1CMS.x") << "the side opposite the player";
}

TEST_F(ReplayName, MissingCharacterAndStyleGiveEmptyTexts) {
  // Name and style are looked up separately: a character without a list entry loses its name but
  // keeps FMS. A cleared side loses both.
  world_.SetSideChara(0, 3, 1);  // no list entry
  world_.SetSideChara(1, 1, 3);  // no such style
  EXPECT_EQ(Expand("[<1PNAME>|<1PSTYLE>|<2PNAME>|<2PSTYLE>]"), "[|FMS|W2|].x");
  world_.ClearSide(0);
  EXPECT_EQ(Expand("[<1PNAME>|<1PSTYLE>]"), "[|].x");
  FreeCharaSelectList();
  EXPECT_EQ(Expand("[<2PNAME>]"), "[].x");
}

TEST_F(ReplayName, SeparatorsAreReplacedAndTrailBytesKept) {
  world_.SetSideChara(0, 2, 0);
  // The backslash, slash, colon and tab each become an underscore. The name's first character is
  // two bytes, the second being 0x5C, the same value as a backslash, so a plain byte search would
  // break it. After ".._" its bytes sit at 3 and 4.
  std::string name = Expand("..\\<1PNAME>/a:b\tc");
  EXPECT_EQ(name, ".._表a_a_b_c.x");
  EXPECT_EQ(static_cast<unsigned char>(name[4]), 0x5C) << "the trail byte of the name stays";
  // The extension comes from the template too and gets the same replacement.
  EXPECT_EQ(Expand("a", "\\..\\..\\b"), "a_.._.._b");
}

}  // namespace
