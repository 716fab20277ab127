// The run sequence of the program: the first-start marker, "/T" against "/t", the second
// instance, and a cancelled start-up dialog that still writes the window settings.
#include "shell/AppMain.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "FilePacFunc/FilePac.h"
#include "Quillkit/GrpManager.h"
#include "Windows/StartUpDialog.h"
#include "battle/CharaLoader.h"
#include "platform/input/Input.h"
#include "platform/window/SingleInstance.h"
#include "shell/InputManager.h"
#include "shell/MainWindow.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

int OpeningRuns = 0;
int FirstStartSeen = -1;

class AppRun : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    setenv("TVOS_HEADLESS_FRAMES", "3", 1);
    OpeningRuns = 0;
    FirstStartSeen = -1;
    SetSceneProcForTest(kSceneOpening, [] {
      if (OpeningRuns++ == 0) FirstStartSeen = AppRunState ? AppRunState->first_start : -1;
      return 1;
    });
    SetStartUpDialogForTest([](AppRunContext*) {
      LoadAppIni();
      return true;
    });
  }
  void TearDown() override {
    SetSceneProcForTest(kSceneOpening, nullptr);
    SetStartUpDialogForTest(nullptr);
    ResetAppForTest();
    ResetSceneDispatcher();
    unsetenv("TVOS_HEADLESS_FRAMES");
  }
  // One whole run on a headless window with scripted input; the exit code.
  int Run(const char* command_line) {
    OpeningRuns = 0;
    FirstStartSeen = -1;
    ResetAppForTest();
    ResetSceneDispatcher();
    InputManagerDirectInput.UseInputSystem(plat::CreateScriptedInputSystem(std::make_shared<plat::ScriptedInput>()));
    plat::Window::Config config;
    AdoptMainWindow(plat::Window::CreateHeadless(config));
    AppRunContext context;
    context.main_window = &MainWindow;
    return RunApplication(command_line, &context);
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  tvos_test::ScopedTempDir dir;
};

TEST_F(AppRun, FirstStartCreatesTheMarkerAndLaterStartsSeeIt) {
  EXPECT_EQ(Run(""), 0);
  EXPECT_TRUE(fs::is_directory("System/__Win1stBootEnd"));
  EXPECT_EQ(FirstStartSeen, 1);
  EXPECT_GT(OpeningRuns, 0);

  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(FirstStartSeen, 0);

  fs::remove_all("System");
  EXPECT_EQ(Run(""), 0);
  EXPECT_TRUE(fs::is_directory("System/__Win1stBootEnd"));
  EXPECT_EQ(FirstStartSeen, 1);
}

TEST_F(AppRun, TestModeOnlyForCommandLinesBeginningWithUpperCaseSlashT) {
  struct Case {
    const char* command_line;
    bool test_mode;
  } cases[] = {{"/T", true}, {"/Test extra", true}, {"/t", false}, {"", false}, {" /T", false}, {"T/", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    fs::remove("System/_KVPlayData.dat");
    EXPECT_EQ(Run(c.command_line), 0);
    EXPECT_EQ(TestStartFlag, c.test_mode ? 1 : 0);
    // Test mode still loads and saves the records but requests no scene and runs none.
    EXPECT_TRUE(fs::exists("System/_KVPlayData.dat"));
    EXPECT_EQ(SceneId, c.test_mode ? kSceneNone : kSceneOpening);
    EXPECT_EQ(OpeningRuns > 0, !c.test_mode);
  }
}

TEST_F(AppRun, TheDialogRunsBetweenThePlatformAndTheDevice) {
  static bool input_up, d3d_up, queue_up, device_up, window_shown;
  input_up = d3d_up = queue_up = device_up = window_shown = false;
  SetStartUpDialogForTest([](AppRunContext*) {
    LoadAppIni();
    input_up = InputManager != nullptr;
    d3d_up = HasD3DSystem();
    queue_up = g_GrpQueue.heads != nullptr;
    device_up = HasDevice();
    window_shown = MainWindow->IsShown();
    return true;
  });
  static bool frame_textures, device_in_scene;
  frame_textures = device_in_scene = false;
  SetSceneProcForTest(kSceneOpening, [] {
    frame_textures = HasFrameTexture(0) && HasFrameTexture(3);
    device_in_scene = HasDevice();
    return 1;
  });
  EXPECT_EQ(Run(""), 0);
  EXPECT_TRUE(input_up);
  EXPECT_TRUE(d3d_up);
  EXPECT_TRUE(queue_up);
  EXPECT_FALSE(device_up);
  EXPECT_FALSE(window_shown);  // the window shows with its settings, after the dialog
  EXPECT_TRUE(frame_textures);
  EXPECT_TRUE(device_in_scene);
  EXPECT_FALSE(HasD3DSystem());
  EXPECT_EQ(g_GrpQueue.heads, nullptr);
}

TEST_F(AppRun, ShutDownReleasesWhatStartUpMade) {
  tvos_test::WriteFile("System/_App.ini", "[System]\r\nWindowed= 1\r\nScreenW= 800\r\nScreenH= 600\r\nPosX= 5\r\n");
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(AppRunState, nullptr);
  EXPECT_EQ(InputManager, nullptr);
  EXPECT_EQ(MainWindow, nullptr);
  EXPECT_TRUE(GameFilePacs.items.empty());
  std::string ini = Slurp("System/_App.ini");
  EXPECT_NE(ini.find("ScreenW= 800"), std::string::npos) << ini;
  EXPECT_NE(ini.find("AspectRatio= 0"), std::string::npos) << ini;
}

// The window can close while the VS screen's loader thread still fills the character slots;
// the shut-down must join it before it frees the slots, the packs and the device it loads into.
TEST_F(AppRun, ShutDownJoinsACharacterLoadLeftRunning) {
  SetSceneProcForTest(kSceneOpening, [] {
    if (!g_CharaDataLoader.IsStarted()) g_CharaDataLoader.Start();
    return 1;
  });
  EXPECT_EQ(Run(""), 0);
  EXPECT_FALSE(g_CharaDataLoader.IsStarted());
}

TEST_F(AppRun, CancelledDialogEndsSilentlyAndStillWritesTheWindowSettings) {
  SetStartUpDialogForTest([](AppRunContext*) {
    LoadAppIni();
    return false;
  });
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(OpeningRuns, 0);
  EXPECT_FALSE(fs::exists("System/_KVPlayData.dat"));  // game init never ran
  std::string ini = Slurp("System/_App.ini");
  EXPECT_NE(ini.find("[System]"), std::string::npos);
  EXPECT_NE(ini.find("Windowed= 1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ScreenW= 640"), std::string::npos) << ini;
}

TEST_F(AppRun, SecondInstanceExitsWithZeroWithoutStarting) {
  plat::SingleInstanceGuard first;
  ASSERT_TRUE(first.Acquire(kAppTitle));
  EXPECT_EQ(WinMain(nullptr, nullptr, "", 1), 0);
  EXPECT_FALSE(fs::exists("System"));
  int asked = 0;
  first.Poll([&] { ++asked; });
  EXPECT_EQ(asked, 1);  // the first instance was asked to come forward
}

}  // namespace

namespace {

TEST_F(AppRun, LargeTextMetricsComeFromTheLargeGlyphFont) {
  // Only the cell size at bytes 2 and 4 matters here; the font itself is not drawn.
  std::string fnt(16, '\0');
  fnt[2] = 20;
  fnt[4] = 22;
  tvos_test::WriteFile("fontl.fnt", fnt);
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(LargeTextMetrics.advance, 17) << "20 x 0.85 truncated";
  EXPECT_EQ(LargeTextMetrics.line_height, 22);
  EXPECT_EQ(LargeTextMetrics.cell_width, 20);
  EXPECT_EQ(LargeTextMetrics.cell_height, 22);

  // Missing, or too short to hold the cell size: 18 for every metric.
  for (const char* bytes : {"", "\x01\x02\x14\x01\x16"}) {
    if (*bytes) tvos_test::WriteFile("fontl.fnt", bytes);
    else std::filesystem::remove("fontl.fnt");
    SetLargeTextMetrics(1, 1, 1, 1);
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(LargeTextMetrics.advance, 18) << std::strlen(bytes) << " bytes";
    EXPECT_EQ(LargeTextMetrics.line_height, 18);
    EXPECT_EQ(LargeTextMetrics.cell_width, 18);
    EXPECT_EQ(LargeTextMetrics.cell_height, 18);
  }
}

}  // namespace
