// The window settings file, the main settings page's rules and the display mode list.
#include "Windows/StartUpDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace {

// The settings are global, so they are put back after each test here. The plain tests further down
// have no fixture and do the same at their own end.
class AppIni : public ::testing::Test {
 protected:
  void TearDown() override { AppSettings = AppSettingsRecord{}; }
  tvos_test::ScopedTempDir dir;
};

TEST_F(AppIni, MissingFileGivesTheDefaults) {
  // A value that is not the default, so the check below shows that loading sets it even when there
  // is no file.
  AppSettings.ScreenW = 1;
  LoadAppIni();
  EXPECT_EQ(AppSettings.Windowed, 1);
  EXPECT_EQ(AppSettings.ScreenW, 640);
  EXPECT_EQ(AppSettings.ScreenH, 480);
  EXPECT_EQ(AppSettings.Bpp, 32);
  EXPECT_EQ(AppSettings.DebWindow, 0);
}

TEST_F(AppIni, ValuesAreReadAndOddOnesCorrected) {
  // The expected values stand in the order Windowed, ScreenW, ScreenH, Bpp, PosX, PosY, DebWindow,
  // AspectRatio. Bpp 24 becomes 32, negative positions become 0, and a zero width drops the height
  // as well, so 0 x 600 turns into 640 x 480. An empty value counts as 0, which is why "Windowed="
  // gives 0 while a line without the equals sign leaves the default 1.
  struct Case {
    const char* text;
    AppSettingsRecord expect;
  } cases[] = {
      {"[System]\r\nWindowed= 0\r\nScreenW= 1024\r\nScreenH= 768\r\nBpp= 16\r\nPosX= 10\r\nPosY= 20\r\nDebWindow= 1\r\n"
       "AspectRatio= 2\r\n",
       {0, 1024, 768, 16, 10, 20, 1, 2}},
      {"[System]\r\nBpp= 24\r\nPosX= -50\r\nPosY= -1\r\n", {1, 640, 480, 32, 0, 0, 0, 0}},
      // No size keys: a 640x480 window, not a 0x0 one.
      {"[System]\r\nWindowed= 0\r\n", {0, 640, 480, 32, 0, 0, 0, 0}},
      {"[System]\r\nScreenW= 0\r\nScreenH= 600\r\n", {1, 640, 480, 32, 0, 0, 0, 0}},
      {"[Other]\r\nScreenW= 800\r\n", {1, 640, 480, 32, 0, 0, 0, 0}},
      // A key line without "=" has no value: the key keeps its default; its first line
      // decides, so a later line with a value does not count either.
      {"[System]\r\nWindowed\r\nScreenW\r\nScreenW= 800\r\nBpp= 16\r\n", {1, 640, 480, 16, 0, 0, 0, 0}},
      {"[System]\r\nWindowed=\r\n", {0, 640, 480, 32, 0, 0, 0, 0}},
  };
  // The settings are not reset between cases. The second case names no size after the first loaded
  // 1024 x 768, so it also shows that a missing key goes back to its default and does not keep the
  // old value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tvos_test::WriteFile("System/_App.ini", c.text);
    LoadAppIni();
    const AppSettingsRecord& a = AppSettings;
    const AppSettingsRecord& e = c.expect;
    EXPECT_EQ(a.Windowed, e.Windowed);
    EXPECT_EQ(a.ScreenW, e.ScreenW);
    EXPECT_EQ(a.ScreenH, e.ScreenH);
    EXPECT_EQ(a.Bpp, e.Bpp);
    EXPECT_EQ(a.PosX, e.PosX);
    EXPECT_EQ(a.PosY, e.PosY);
    EXPECT_EQ(a.DebWindow, e.DebWindow);
    EXPECT_EQ(a.AspectRatio, e.AspectRatio);
  }
}

TEST_F(AppIni, SavedSettingsReadBackAndKeepOtherSections) {
  // The file starts with a foreign section, which saving has to carry over while it adds its own.
  tvos_test::WriteFile("System/_App.ini", "[Mine]\r\nKeep=1\r\n");
  AppSettings = {0, 1280, 720, 32, 33, 44, 1, 1};
  ASSERT_TRUE(SaveAppIni());
  // Binary mode keeps the line ends as they are on disk.
  std::ifstream in("System/_App.ini", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("ScreenW= 1280"), std::string::npos);
  EXPECT_NE(text.str().find("Keep=1"), std::string::npos);
  // Reset so that the values checked next can come only from the file.
  AppSettings = AppSettingsRecord{};
  LoadAppIni();
  EXPECT_EQ(AppSettings.Windowed, 0);
  EXPECT_EQ(AppSettings.ScreenW, 1280);
  EXPECT_EQ(AppSettings.PosY, 44);
  EXPECT_EQ(AppSettings.AspectRatio, 1);
  EXPECT_EQ(AppSettings.DebWindow, 1);  // no developer window yet: the setting as it stands
}

TEST(MainSettings, DesktopDepthDecidesWhetherWindowedIsKept) {
  // Desktops of 16, 24 and 32 bits keep the windowed setting, while 8 and 15 bits turn it off.
  struct Case {
    uint32_t bpp;
    int32_t windowed_after;
  } cases[] = {{16, 1}, {32, 1}, {24, 1}, {8, 0}, {15, 0}};
  for (const Case& c : cases) {
    AppSettings = AppSettingsRecord{};
    // Depth and aspect start away from the values expected below, which shows that the setup
    // overwrites them for every desktop depth in the table.
    AppSettings.Bpp = 16;
    AppSettings.AspectRatio = 2;
    SetUpMainSettings({1024, 768, 60, c.bpp});
    EXPECT_EQ(AppSettings.Windowed, c.windowed_after) << c.bpp;
    EXPECT_EQ(AppSettings.Bpp, 32);
    EXPECT_EQ(AppSettings.AspectRatio, 0);
  }
  AppSettings = AppSettingsRecord{};
}

TEST(MainSettings, ModeListHasOneEntryPerSizeAndSelectsTheStoredOne) {
  AppSettings = AppSettingsRecord{};
  // Sizes repeat with another refresh rate or depth: 640 x 480 at 60 and 75 Hz, 1024 x 768 at 32
  // and 16 bits. These five modes make three entries, kept in the order of their first appearance.
  std::vector<AdapterMode> modes = {
      {1024, 768, 60, 32}, {640, 480, 60, 32}, {640, 480, 75, 32}, {800, 600, 60, 32}, {1024, 768, 75, 16}};
  DisplayModeList list;
  FillDisplayModeList(modes, &list);
  ASSERT_EQ(list.texts.size(), 3u);
  EXPECT_EQ(list.texts[0], "1024 x 768");
  EXPECT_EQ(list.texts[1], "640 x 480 (default)");
  EXPECT_EQ(list.texts[2], "800 x 600");
  EXPECT_EQ(list.selection, 1);

  AppSettings.ScreenW = 800;
  AppSettings.ScreenH = 600;
  FillDisplayModeList(modes, &list);
  EXPECT_EQ(list.selection, 2);
  // Choosing an entry copies its size into the settings, here from 800 x 600 to entry 0.
  SelectDisplayMode(list, 0);
  EXPECT_EQ(AppSettings.ScreenW, 1024);
  EXPECT_EQ(AppSettings.ScreenH, 768);
  SelectDisplayMode(list, 7);  // out of the list: nothing changes
  EXPECT_EQ(AppSettings.ScreenW, 1024);

  // Neither listed nor 640 x 480 offered: the first entry.
  AppSettings.ScreenW = 1;
  FillDisplayModeList({{1280, 720, 60, 32}, {1920, 1080, 60, 32}}, &list);
  EXPECT_EQ(list.selection, 0);
  AppSettings = AppSettingsRecord{};
}

TEST(MainSettings, AWindowIsOfferedOnlySizesThatFitTheDesktop) {
  const std::vector<AdapterMode> modes = {
      {1920, 1080, 60, 32}, {1280, 720, 60, 32}, {1024, 768, 60, 32}, {1280, 1024, 60, 32}, {640, 480, 60, 32}};
  // Against 1280 x 800 the first mode is too wide and the fourth too high, which leaves three of
  // the five for a window.
  const AdapterMode desktop{1280, 800, 60, 32};
  struct Case {
    int32_t windowed, stored_w, stored_h;
    size_t offered;
    int32_t w_after, h_after;
  } cases[] = {
      {1, 1280, 720, 3, 1280, 720},   // fits: kept and selected
      {1, 1920, 1080, 3, 640, 480},   // left from a larger desktop: the list's selection
      {1, 1280, 1024, 3, 640, 480},   // too high though not too wide
      {0, 1920, 1080, 5, 1920, 1080}, // full screen offers every size
  };
  // When the stored size is not offered, the selection falls to 640 x 480 and that size is written
  // back to the settings. For example, a window stored as 1920 x 1080 ends as 640 x 480, while
  // full screen keeps it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored_w);
    AppSettings = AppSettingsRecord{};
    AppSettings.Windowed = c.windowed;
    AppSettings.ScreenW = c.stored_w;
    AppSettings.ScreenH = c.stored_h;
    DisplayModeList list;
    OfferDisplayModes(modes, desktop, &list);
    EXPECT_EQ(list.modes.size(), c.offered);
    for (const DisplayModeRecord& m : list.modes) {
      // Both dimensions must fit when windowed. In full screen the first half of the condition is
      // already true, so nothing is asked of the sizes.
      EXPECT_TRUE(!c.windowed || (m.width <= desktop.width && m.height <= desktop.height)) << m.width;
    }
    EXPECT_EQ(AppSettings.ScreenW, c.w_after);
    EXPECT_EQ(AppSettings.ScreenH, c.h_after);
    // Settings and selection have to agree afterwards, or the page would show one size and use
    // another.
    EXPECT_EQ(list.modes[list.selection].width, static_cast<uint32_t>(c.w_after));
  }
  AppSettings = AppSettingsRecord{};
}

TEST(MainSettings, AspectUnitsOfTheSetting) {
  int a = 0, b = 0;
  // Setting 7 stands for any unknown number and gives 4 to 3. As it follows the 16 to 10 case, it
  // also shows that both results are written and not left from the call before.
  for (auto [setting, ea, eb] : {std::tuple{0, 4, 3}, {1, 16, 9}, {2, 16, 10}, {7, 4, 3}}) {
    AppSettings.AspectRatio = setting;
    GetAspectRatio(&a, &b);
    EXPECT_EQ(a, ea);
    EXPECT_EQ(b, eb);
  }
  AppSettings = AppSettingsRecord{};
}

TEST_F(AppIni, SystemReportIsWrittenWithItsSections) {
  // The report is written into this folder, so it has to exist first.
  std::filesystem::create_directories("System");
  std::string shown;
  std::string text = BuildSystemInfoText(&shown);
  std::ifstream in("System/_Sysinfo.txt", std::ios::binary);
  std::ostringstream file;
  file << in.rdbuf();
  // The returned text and the file must be the same byte for byte.
  EXPECT_EQ(file.str(), text);
  // Only the presence of each heading is checked, not the order.
  for (const char* section : {"[ OS ]\r\n", "[ CPU ]\r\n", "[ MEMORY ]\r\n", "[ DISPLAY ]\r\n", "[ DisplayAdapter ]\r\n",
                              "[ DirectX ]\r\n", "[ SystemManufacturer ]\r\n", "[ DirectX Info ]\r\n",
                              "[ TextureFormat  (F)ull,(T)exture,(D)epth,(R)ender ]\r\n"}) {
    EXPECT_NE(text.find(section), std::string::npos) << section;
  }
  // The part for display is the beginning of the full report. It has to stop before the
  // manufacturer section, which appears in the file only.
  EXPECT_EQ(text.compare(0, shown.size(), shown), 0);
  EXPECT_EQ(shown.find("[ SystemManufacturer ]"), std::string::npos);
}

}  // namespace
