/*
 * Checks how controller settings pass between the ini file, the global KeyConfigRecords and the
 * settings page, and how a joystick state becomes one input code. The file tests write an ini,
 * load it and compare records, or fill records, save them and look at the text. The page tests put
 * a scripted controller behind the input manager, open the page and drive it with commands and
 * single polls. Because the records are global, tests clear them so that none sees another's
 * values. An ini file must be written before the page opens, since opening reads it.
 */
#include "Windows/KeyConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Quillkit/IniFile.h"
#include "platform/sys/File.h"
#include "shell/InputManager.h"
#include "support/TempDir.h"

namespace {

// Assigning a fresh record also resets the bytes behind a name's terminator, on which the
// whole-record memcmp in the save test depends.
void ClearRecords() {
  for (auto& r : KeyConfigRecords) r = KeyConfigRecord{};
}

// Delete runs on both paths, while the loader is called only after a successful open. The result
// says that the file opened, not that it held any keys.
bool LoadFile(const char* path) {
  CIniFile ini;
  bool ok = ini.Open(path);
  if (ok) LoadKeyConfig(&ini);
  ini.Delete();
  return ok;
}

class KeyConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearRecords(); }
  void TearDown() override { ClearRecords(); }
  tvos_test::ScopedTempDir dir;
};

TEST_F(KeyConfigFileTest, MissingKeysReadAsMinusOneAndNamesAsEmpty) {
  // The text mixes the forms a reader has to accept: a blank after the equals sign, blanks after a
  // name, a trailing comment, an empty value and a negative number.
  tvos_test::WriteFile("System/_KeyConfig.ini",
                       "[KeyConfig]\r\nP0_Num= 2\r\nP0_Name=USB Pad  \r\nP0_Val00= 24\r\n"
                       "P0_Val05=7 // comment\r\nP1_Num=\r\nP1_Val23=-3\r\n");
  ASSERT_TRUE(LoadFile(kKeyConfigPath));
  const KeyConfigRecord& p0 = KeyConfigRecords[0];
  EXPECT_EQ(p0.device, 2);
  EXPECT_STREQ(p0.name, "USB Pad");
  EXPECT_EQ(p0.value[0], 24);
  EXPECT_EQ(p0.value[5], 7);
  // An absent key gives -1, which keeps it apart from code 0, "- None -". A key that is present
  // but empty gives 0 instead, as P1_Num shows.
  EXPECT_EQ(p0.value[1], -1);
  EXPECT_EQ(KeyConfigRecords[1].device, 0);  // present but empty: no digits
  EXPECT_EQ(KeyConfigRecords[1].value[23], -3);
  EXPECT_EQ(KeyConfigRecords[1].value[0], -1);
  // No P3 line exists at all, so the whole record takes the values for missing keys.
  EXPECT_EQ(KeyConfigRecords[3].device, -1);
  EXPECT_STREQ(KeyConfigRecords[3].name, "");
}

TEST_F(KeyConfigFileTest, ValuesThatAreNoNumbersOrTooLargeStayInRange) {
  // Reading stops at the first character that is no digit, so 12xyz gives 12 and abc gives 0.
  // Numbers beyond 32 bits are held at the nearest limit instead of wrapping round.
  tvos_test::WriteFile("System/_KeyConfig.ini",
                       "[KeyConfig]\r\nP0_Num=abc\r\nP0_Val00=99999999999\r\n"
                       "P0_Val01=-99999999999\r\nP0_Val02=12xyz\r\nP1_Num=-99999999999\r\n");
  ASSERT_TRUE(LoadFile(kKeyConfigPath));
  EXPECT_EQ(KeyConfigRecords[0].device, 0);
  EXPECT_EQ(KeyConfigRecords[0].value[0], 2147483647);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the lowest value has
  // no plain int literal.
  EXPECT_EQ(KeyConfigRecords[0].value[1], -2147483647 - 1);
  EXPECT_EQ(KeyConfigRecords[0].value[2], 12);
  EXPECT_EQ(KeyConfigRecords[1].device, -2147483647 - 1);
}

TEST_F(KeyConfigFileTest, LongNamesAreCutTo255Characters) {
  std::string name(300, 'N');
  tvos_test::WriteFile("System/_KeyConfig.ini", "[KeyConfig]\r\nP2_Name=" + name + "\r\n");
  ASSERT_TRUE(LoadFile(kKeyConfigPath));
  // strlen stops at the terminator, so 255 shows both that the 300 characters were cut and that
  // the result is still terminated.
  EXPECT_EQ(std::strlen(KeyConfigRecords[2].name), 255u);
}

TEST_F(KeyConfigFileTest, SaveWritesEveryKeyAndReadsBackTheSame) {
  // Saving does not create the folder, and no earlier WriteFile has made it here.
  std::filesystem::create_directories("System");
  for (int n = 0; n < kKeyConfigRecords; ++n) {
    KeyConfigRecords[n].device = n;
    std::snprintf(KeyConfigRecords[n].name, sizeof KeyConfigRecords[n].name, "Pad (%d)", n);
    // The formula gives each slot of each player its own number, so swapped keys or players would
    // show. Player 3's value 23 is 300 + 23 - 5 = 318, and player 0's value 0 is -5, which covers
    // a negative number.
    for (int k = 0; k < kKeyConfigValues; ++k) KeyConfigRecords[n].value[k] = n * 100 + k - 5;
  }
  CIniFile out;
  ASSERT_TRUE(out.OpenForWrite(kKeyConfigPath));
  ASSERT_TRUE(SaveKeyConfig(&out));
  out.Delete();
  std::string text = tvos_test::ReadFile("System/_KeyConfig.ini");
  // Numbers are written with a blank after the equals sign and names without one, and lines end in
  // CR LF.
  EXPECT_NE(text.find("P0_Num= 0\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("P1_Name=Pad (1)\r\n"), std::string::npos);
  EXPECT_NE(text.find("P3_Val23= 318\r\n"), std::string::npos);
  EXPECT_NE(text.find("P0_Val00= -5\r\n"), std::string::npos);

  KeyConfigRecord before[kKeyConfigRecords];
  // The copy is taken before the records are cleared, so the comparison below can succeed only
  // with what the load brought back from the file.
  std::memcpy(before, KeyConfigRecords, sizeof before);
  ClearRecords();
  ASSERT_TRUE(LoadFile(kKeyConfigPath));
  EXPECT_EQ(std::memcmp(before, KeyConfigRecords, sizeof before), 0);
}

TEST_F(KeyConfigFileTest, SaveIsOneSaveAndNoneWhenNothingChanged) {
  std::filesystem::create_directories("System");
  int saves = 0;
  // The hook is called for a write and returns false to let it go ahead, so here it merely counts.
  // The file check at the end shows that the data did arrive.
  plat::SetWriteFaultHook([&](const std::string&) {
    ++saves;
    return false;
  });
  for (int n = 0; n < kKeyConfigRecords; ++n) KeyConfigRecords[n].device = n;
  // The second round saves the same records again. Its text equals the file's, so no second write
  // is expected.
  for (int round = 0; round < 2; ++round) {
    CIniFile out;
    ASSERT_TRUE(out.OpenForWrite(kKeyConfigPath));
    ASSERT_TRUE(SaveKeyConfig(&out));
    out.Delete();
  }
  // The hook refers to the local counter and must not outlive it.
  plat::SetWriteFaultHook(nullptr);
  EXPECT_EQ(saves, 1);
  EXPECT_NE(tvos_test::ReadFile("System/_KeyConfig.ini").find("P3_Num= 3\r\n"), std::string::npos);
}

TEST_F(KeyConfigFileTest, SaveReportsAFolderThatCannotBeWritten) {
  CIniFile out;
  // Opening for writing succeeds even though the folder does not exist. The failure appears when
  // SaveKeyConfig puts the text on disk, so a caller has to check that result as well.
  ASSERT_TRUE(out.OpenForWrite(".\\NoSuchFolder\\_KeyConfig.ini"));
  EXPECT_FALSE(SaveKeyConfig(&out));
  out.Delete();
}

TEST(KeyConfigDefaults, ResetSetsEveryRowsDefaultAndKeepsTheDevice) {
  ClearRecords();
  KeyConfigRecord& r = KeyConfigRecords[1];
  r.device = 3;
  std::strcpy(r.name, "Stick");
  // 9 is not among the expected defaults, so a value the reset left untouched would be noticed,
  // including those that should become 0.
  for (int32_t& v : r.value) v = 9;
  ResetKeyConfig(1);
  const int32_t expect[kKeyConfigValues] = {24, 23, 22, 21, 6, 0, 4, 3, 1, 2, 0, 5,
                                            0,  0,  1,  2,  0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < kKeyConfigValues; ++k) EXPECT_EQ(r.value[k], expect[k]) << k;
  EXPECT_EQ(r.device, 3);
  EXPECT_STREQ(r.name, "Stick");
  ResetKeyConfig(4);  // no such player: nothing happens
  ResetKeyConfig(-1);
  ClearRecords();
}

// Codes index this name list: 0 is none, 1 to 16 are buttons, 17 to 20 are POV directions and 21
// to 34 are axes in plus and minus pairs.
TEST(KeyConfigDefaults, CodeNamesAndRows) {
  EXPECT_STREQ(InputCodeNames[0], "- None -");
  EXPECT_STREQ(InputCodeNames[3], "Button03");
  EXPECT_STREQ(InputCodeNames[17], "POV_0");
  // The POV names do not follow the angle. The order is up, down, left, right, so 90 degrees comes
  // last, at 20.
  EXPECT_STREQ(InputCodeNames[20], "POV_90");
  EXPECT_STREQ(InputCodeNames[22], "Axis_X(-)");
  EXPECT_STREQ(InputCodeNames[34], "Slider(-)");
  EXPECT_STREQ(KeyConfigControlTable[5].label, "決定");
  // A row's place in the table is not its place in the record: row 5 stores into value 14. Code
  // that moves between the two has to go through this field.
  EXPECT_EQ(KeyConfigControlTable[5].value, 14);
  // The page's texts are Shift-JIS at run time: "↑" is 0x81 0xAA.
  EXPECT_STREQ(KeyConfigControlTable[0].label, "\x81\xAA");
}

TEST(DetectInputCode, FirstMatchingRuleWins) {
  struct Case {
    const char* what;
    JoystickState s;
    int32_t code;
  };
  // Each state starts from the default, which the first case shows to mean no input, and the
  // passed function changes only what the case is about.
  auto js = [](auto f) {
    JoystickState s;
    f(s);
    return s;
  };
  // Rules are tried in the order buttons, axes, POV. A button's code is its bit number plus one,
  // so bit 2 gives 3, and bits from 16 up are ignored. An axis must go beyond 100 either way: X at
  // 101 gives 21, at -127 it gives 22. POV angles are in hundredths of a degree and must match one
  // of the four main directions exactly, so 4500 gives 0.
  Case cases[] = {
      {"nothing", JoystickState{}, 0},
      {"button 3", js([](JoystickState& s) { s.held = 1u << 2; }), 3},
      {"highest of buttons 1 and 5", js([](JoystickState& s) { s.held = 1u | 1u << 4; }), 5},
      {"button 17 is not learnt", js([](JoystickState& s) { s.held = 1u << 16; }), 0},
      {"button beats axis", js([](JoystickState& s) { s.held = 1; s.x = 127; }), 1},
      {"stick left", js([](JoystickState& s) { s.x = -127; }), 22},
      {"X at 100 is not enough", js([](JoystickState& s) { s.x = 100; }), 0},
      {"X at 101", js([](JoystickState& s) { s.x = 101; }), 21},
      {"Y before Z", js([](JoystickState& s) { s.y = 127; s.z = -127; }), 23},
      {"Rz minus", js([](JoystickState& s) { s.rz = -110; }), 32},
      {"slider plus", js([](JoystickState& s) { s.slider0 = 127; }), 33},
      {"axis beats POV", js([](JoystickState& s) { s.ry = 127; s.pov0 = 0; }), 29},
      {"POV up", js([](JoystickState& s) { s.pov0 = 0; }), 17},
      {"POV down", js([](JoystickState& s) { s.pov0 = 18000; }), 18},
      {"POV left", js([](JoystickState& s) { s.pov0 = 27000; }), 19},
      {"POV right", js([](JoystickState& s) { s.pov0 = 9000; }), 20},
      {"POV diagonal", js([](JoystickState& s) { s.pov0 = 4500; }), 0},
      {"POV centred", js([](JoystickState& s) { s.pov0 = 0xFFFF; }), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectInputCode(c.s), c.code) << c.what;
}

// The page model over a scripted controller.
class KeyConfigPageTest : public ::testing::Test {
 protected:
  // The folder is made here because closing the page saves into it, even in tests that start
  // without an ini file.
  void SetUp() override {
    ClearRecords();
    std::filesystem::create_directories("System");
    script = std::make_shared<plat::ScriptedInput>();
  }
  void TearDown() override {
    manager.Shutdown();
    ClearRecords();
  }
  // The order matters: the controllers must be in the script before the manager starts, and the
  // manager must be running before the page builds its device list. The names end in two blanks so
  // that trimming can be checked.
  void Open(int controllers = 1) {
    for (int i = 0; i < controllers; ++i) script->AddController("Pad " + std::to_string(i + 1) + "  ");
    manager.UseInputSystem(plat::CreateScriptedInputSystem(script));
    ASSERT_TRUE(manager.Init(nullptr));
    page.InitKeyConfigPage(&manager);
    page.set_visible(true);
  }
  // Stands for one tick of the page's timer. The first controller is set back to neutral before f
  // changes it, so nothing stays pressed from an earlier tick unless f presses it again.
  void Tick(auto f) {
    script->controllers[0].state = {};
    f(script->controllers[0].state);
    page.PollKeyConfigLearning();
  }
  // A held input is taken once, so a neutral poll has to come between two presses that should both
  // be learnt.
  void Release() {
    Tick([](plat::ControllerState&) {});
  }
  // Finds a row by its label, so the tests need no row numbers. strcmp compares bytes, so the
  // arrows match only when this file and the table are compiled to the same character set.
  int Row(const char* label) {
    for (int i = 0; i < kKeyConfigRows; ++i) {
      if (std::strcmp(KeyConfigControlTable[i].label, label) == 0) return i;
    }
    return -1;
  }

  // Members are destroyed in reverse order, so the page goes before the manager it was given, and
  // the directory goes last.
  tvos_test::ScopedTempDir dir;
  std::shared_ptr<plat::ScriptedInput> script;
  CInputManagerDirectInput manager;
  KeyConfigPage page;
};

TEST_F(KeyConfigPageTest, SetUpWithoutAFileGivesDefaultsToPlayersWithAController) {
  Open(2);
  // Entry 0 means no device, so two controllers make three entries and selection n stands for
  // controller n.
  ASSERT_EQ(page.device_items().size(), 3u);
  EXPECT_EQ(page.device_items()[0], "- None -");
  EXPECT_EQ(page.device_items()[1], "Pad 1");  // trailing blanks removed
  EXPECT_EQ(page.current_player(), 0);
  EXPECT_EQ(page.GetArmedKeyConfigCombo(), 0);
  EXPECT_EQ(page.info_text(), KeyConfigControlTable[0].info);
  EXPECT_TRUE(page.timer_running());
  EXPECT_EQ(page.row_selection(0), 24);
  // Two controllers are present, so the first two players get the default codes and the third
  // keeps 0. The defaults do not pick a controller, which is why the device below is still 0.
  EXPECT_EQ(KeyConfigRecords[1].value[0], 24);
  EXPECT_EQ(KeyConfigRecords[2].value[0], 0);
  EXPECT_EQ(KeyConfigRecords[0].device, 0);
  EXPECT_EQ(page.device_selection(), 0);
}

TEST_F(KeyConfigPageTest, FileReplacesTheDefaultsAndUnknownNamesShowAsNone) {
  tvos_test::WriteFile("System/_KeyConfig.ini",
                       "[KeyConfig]\r\nP0_Num= 1\r\nP0_Name=Pad 1\r\nP0_Val08= 3\r\n"
                       "P1_Num= 1\r\nP1_Name=Another Pad\r\n"
                       "P2_Num= 5\r\nP2_Name=Pad 1\r\n");
  Open();
  EXPECT_EQ(page.device_selection(), 1);
  // P0_Val08 belongs to row A, so its code 3 appears there.
  EXPECT_EQ(page.row_selection(Row("A")), 3);
  EXPECT_EQ(page.row_selection(Row("B")), -1);  // missing from the file
  page.OnKeyConfigCommand(kKeyConfigIdPlayer2);
  EXPECT_EQ(page.current_player(), 1);
  // Number 1 is in the list, but the stored name differs from that entry's name, so the number
  // alone does not select it.
  EXPECT_EQ(page.device_selection(), 0);
  // Leaving player 2 stores what the page shows: the unknown device as none.
  page.OnKeyConfigCommand(kKeyConfigIdPlayer1);
  EXPECT_EQ(KeyConfigRecords[1].device, 0);
  EXPECT_EQ(page.device_selection(), 1);
}

TEST_F(KeyConfigPageTest, LearnsAButtonOnceAndArmsTheNextRow) {
  // With no value keys in the file every row starts at -1, so a row that still reads -1 later was
  // not learnt.
  tvos_test::WriteFile("System/_KeyConfig.ini", "[KeyConfig]\r\nP0_Num= 1\r\nP0_Name=Pad 1\r\n");
  Open();
  page.OnKeyConfigCommand(kKeyConfigIdRowLabel + Row("A"));
  ASSERT_EQ(page.GetArmedKeyConfigCombo(), Row("A"));
  EXPECT_EQ(page.info_text(), KeyConfigControlTable[Row("A")].info);
  Release();
  // DirectInput marks a pressed button with the high bit of its byte. Button index 2 becomes code
  // 3, as codes count from 1.
  Tick([](plat::ControllerState& s) { s.buttons[2] = 0x80; });
  EXPECT_EQ(page.row_selection(Row("A")), 3);
  EXPECT_EQ(page.GetArmedKeyConfigCombo(), Row("B"));
  EXPECT_EQ(page.live_input_text(), "Button03");
  // Still held: not also taken for B.
  Tick([](plat::ControllerState& s) { s.buttons[2] = 0x80; });
  EXPECT_EQ(page.row_selection(Row("B")), -1);
  EXPECT_EQ(page.GetArmedKeyConfigCombo(), Row("B"));
  Release();
  EXPECT_EQ(page.live_input_text(), "- None -");
  Tick([](plat::ControllerState& s) { s.buttons[3] = 0x80; });
  EXPECT_EQ(page.row_selection(Row("B")), 4);
  EXPECT_EQ(page.GetArmedKeyConfigCombo(), Row("C"));
}

TEST_F(KeyConfigPageTest, StickLeftAndPovDiagonal) {
  tvos_test::WriteFile("System/_KeyConfig.ini", "[KeyConfig]\r\nP0_Num= 1\r\nP0_Name=Pad 1\r\n");
  Open();
  // The id of a row's combo arms that row just as the id of its label does.
  page.OnKeyConfigCommand(kKeyConfigIdRowCombo + Row("←"));
  Release();
  Tick([](plat::ControllerState& s) { s.axis[0] = -1000; });
  EXPECT_EQ(page.row_selection(Row("←")), 22);
  EXPECT_STREQ(InputCodeNames[page.row_selection(Row("←"))], "Axis_X(-)");
  ASSERT_EQ(page.GetArmedKeyConfigCombo(), Row("→"));
  Release();
  // 135 degrees lies between right and down and has no code, so the row stays empty and armed.
  Tick([](plat::ControllerState& s) { s.pov[0] = 13500; });
  EXPECT_EQ(page.row_selection(Row("→")), -1);
  EXPECT_EQ(page.GetArmedKeyConfigCombo(), Row("→"));
  // After the last row the first is armed.
  page.OnKeyConfigCommand(kKeyConfigIdRowLabel + kKeyConfigRows - 1);
  page.ArmNextKeyConfigRow();
  EXPECT_EQ(page.GetArmedKeyConfigCombo(), 0);
}

TEST_F(KeyConfigPageTest, DeviceNumbersOutOfRangeLearnNothingAndShowAsNone) {
  tvos_test::WriteFile("System/_KeyConfig.ini",
                       "[KeyConfig]\r\nP0_Num=-99999999999\r\nP0_Val00= 24\r\nP0_Val01= 99\r\n");
  Open();
  EXPECT_EQ(page.row_selection(1), -1);  // a code beyond the list selects nothing
  Release();
  // The stored device number is the lowest int. The press must neither be learnt nor shown, and
  // the live text stays empty instead of reading "- None -".
  Tick([](plat::ControllerState& s) { s.buttons[0] = 0x80; });
  EXPECT_EQ(page.GetArmedKeyConfigCombo(), 0);
  EXPECT_EQ(page.row_selection(0), 24);
  EXPECT_EQ(page.live_input_text(), "");
  page.ChooseDevice(0);  // no change: nothing stored
  EXPECT_EQ(KeyConfigRecords[0].device, -2147483647 - 1);
  // Unlike the call above, the device command stores the page as it stands: the unknown device
  // becomes 0, and the code 99, which the row could not show, becomes -1.
  page.OnKeyConfigCommand(kKeyConfigIdDevice);
  EXPECT_EQ(KeyConfigRecords[0].device, 0);
  EXPECT_EQ(KeyConfigRecords[0].value[1], -1);
}

TEST_F(KeyConfigPageTest, NoLearningWithoutADevice) {
  Open();
  Release();
  // The player has default codes but no chosen device, so there is nothing to poll and row 0 keeps
  // its 24.
  Tick([](plat::ControllerState& s) { s.buttons[0] = 0x80; });
  EXPECT_EQ(page.GetArmedKeyConfigCombo(), 0);
  EXPECT_EQ(page.row_selection(0), 24);
  EXPECT_EQ(page.live_input_text(), "");
}

TEST_F(KeyConfigPageTest, EditingZeroesValuesWithoutARowAndClosingWritesTheFile) {
  // Values 5, 10, 16 and 23 belong to no row on the page, so the 9s given here are expected to be
  // gone after an edit.
  tvos_test::WriteFile("System/_KeyConfig.ini",
                       "[KeyConfig]\r\nP0_Num= 1\r\nP0_Name=Pad 1\r\nP0_Val05= 9\r\nP0_Val10= 9\r\n"
                       "P0_Val16= 9\r\nP0_Val23= 9\r\n");
  Open();
  page.ChooseRowCode(Row("Start"), 7);
  EXPECT_EQ(page.GetArmedKeyConfigCombo(), Row("Start"));
  page.OnKeyConfigCommand(kKeyConfigIdPlayer2);
  const KeyConfigRecord& r = KeyConfigRecords[0];
  // The Start row stores into value 4, whatever its position on the page.
  EXPECT_EQ(r.value[4], 7);
  for (int k : {5, 10, 16, 17, 18, 19, 20, 21, 22, 23}) EXPECT_EQ(r.value[k], 0) << k;
  EXPECT_EQ(r.value[0], -1);  // a row missing from the file stays unselected
  EXPECT_STREQ(r.name, "Pad 1");

  // Player 2 picks the controller; then Default fills its rows.
  page.ChooseDevice(1);
  // Choosing a device stores its number and its name at once, without waiting for a change of
  // player.
  EXPECT_EQ(KeyConfigRecords[1].device, 1);
  EXPECT_STREQ(KeyConfigRecords[1].name, "Pad 1");
  page.OnKeyConfigCommand(kKeyConfigIdDefault);
  EXPECT_EQ(page.row_selection(Row("A")), 1);

  // Closing (by OK or cancel alike) stores the controls and writes the file.
  ASSERT_TRUE(page.DestroyKeyConfigPage());
  EXPECT_FALSE(page.timer_running());
  // The file has to hold both players' edits: those of the first were stored on switching away,
  // those of the second on closing.
  std::string text = tvos_test::ReadFile("System/_KeyConfig.ini");
  EXPECT_NE(text.find("P1_Num= 1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("P0_Val04= 7\r\n"), std::string::npos);
  EXPECT_NE(text.find("P1_Val08= 1\r\n"), std::string::npos);
  EXPECT_NE(text.find("P0_Val05= 0\r\n"), std::string::npos);
}

TEST_F(KeyConfigPageTest, ClosingWithoutAFileWritesOne) {
  Open();
  ASSERT_TRUE(page.DestroyKeyConfigPage());
  // Cleared so that the values below must come from the file just written.
  ClearRecords();
  ASSERT_TRUE(LoadFile(kKeyConfigPath));
  EXPECT_EQ(KeyConfigRecords[0].value[0], 24);
  EXPECT_EQ(KeyConfigRecords[0].device, 0);
  // This player had no controller and so no defaults. Reading 0 and not -1 shows that its keys
  // were written too.
  EXPECT_EQ(KeyConfigRecords[1].value[0], 0);
}

}  // namespace
