// The main window's messages, Alt+Enter at the end of the frame, the window placement, and
// the developer window glued below the main one.
#include "shell/MainWindow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Quillkit/GrpManager.h"
#include "Windows/StartUpDialog.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"
#include "shell/DevMessageWindow.h"
#include "shell/SpineLinks.h"
#include "support/TempDir.h"

namespace {

// The tests call the message handler and the frame-end step directly, with no frame loop running.
// A headless window and a software device stand behind the globals, and the settings go back to
// their defaults around each test.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettings = AppSettingsRecord{};
    plat::Window::Config config;
    // The window comes before the device, which is made for it. TearDown goes the other way: the
    // developer window, the device and the queues go before the main window is released.
    AdoptMainWindow(plat::Window::CreateHeadless(config));
    ASSERT_TRUE(CreateD3DSystem());
    CreateDrawQueues();
    ASSERT_TRUE(CreateGameDevice(MainWindow, true, 640, 480, 32));
  }
  void TearDown() override {
    DevMessageWindow.Destroy();
    ShutdownD3DSystem();
    ShutdownDrawQueues();
    ReleaseMainWindow();
    AppSettings = AppSettingsRecord{};
    WindowModeChangeRequest = KeepWindowedOnModeChange = 0;
  }
  // The file is read anew on each call, so a check sees the latest write. A missing file gives an
  // empty string, in which no setting is found.
  static std::string AppIni() {
    std::ifstream in("System/_App.ini", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // As a member it exists before SetUp runs and goes only when TearDown is through.
  tvos_test::ScopedTempDir dir;
};

TEST_F(MainWindowTest, AltEnterSwitchesModeAtTheFrameEndAndWritesTheSettings) {
  // 40 is the key code of Enter, and the last field tells whether Alt is down. Without it the
  // message leaves no request.
  MainWndProc({plat::kMsgKeyDown, 40, 0});  // Enter alone
  EXPECT_EQ(WindowModeChangeRequest, 0u);
  MainWndProc({plat::kMsgKeyDown, 40, 1});
  EXPECT_EQ(WindowModeChangeRequest, 1u);
  EXPECT_FALSE(MainWindow->IsFullscreen());  // nothing happens before the frame ends
  // The key only leaves a request. This step turns the mode over, switches the window, writes the
  // settings and clears the request, so one key press changes the mode once.
  HandleDeviceReset();
  EXPECT_EQ(WindowModeChangeRequest, 0u);
  EXPECT_EQ(AppSettings.Windowed, 0);
  EXPECT_TRUE(MainWindow->IsFullscreen());
  EXPECT_NE(AppIni().find("Windowed= 0"), std::string::npos);

  MainWndProc({plat::kMsgKeyDown, 40, 1});
  HandleDeviceReset();
  EXPECT_EQ(AppSettings.Windowed, 1);
  EXPECT_FALSE(MainWindow->IsFullscreen());
  EXPECT_NE(AppIni().find("Windowed= 1"), std::string::npos);
}

TEST_F(MainWindowTest, ResolutionOnlyChangeKeepsTheWindowMode) {
  AppSettings.ScreenW = 800;
  AppSettings.ScreenH = 600;
  WindowModeChangeRequest = 1;
  // With this flag set the same request rebuilds the device at the new size and leaves Windowed
  // alone; without it the request would turn the mode over as Alt+Enter does. Both flags are used
  // up by the one reset.
  KeepWindowedOnModeChange = 1;
  HandleDeviceReset();
  EXPECT_EQ(AppSettings.Windowed, 1);
  EXPECT_EQ(KeepWindowedOnModeChange, 0u);
  int w = 0, h = 0;
  BackBufferSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  // Reuses w and h, so from here they hold the window's client size and no longer the back
  // buffer's.
  MainWindow->ClientSize(w, h);
  EXPECT_EQ(w, 800);
}

TEST_F(MainWindowTest, StoredPositionIsKeptOnTheDesktop) {
  int dw = 0, dh = 0;
  plat::Window::DesktopSize(dw, dh);
  // A window of 640x480 is pushed back just far enough to fit. Each axis is handled alone: at x 3
  // and y dh, x stays 3 and y becomes dh - 480.
  struct Case {
    int pos_x, pos_y, expect_x, expect_y;
  } cases[] = {{10, 20, 10, 20}, {dw + 50, 5, dw - 640, 5}, {3, dh, 3, dh - 480}};
  for (const Case& c : cases) {
    AppSettings.PosX = c.pos_x;
    AppSettings.PosY = c.pos_y;
    SetWindowModeStyle();
    int x = -1, y = -1;
    MainWindow->GetPosition(x, y);
    EXPECT_EQ(x, c.expect_x);
    EXPECT_EQ(y, c.expect_y);
  }
  // A window larger than the desktop starts at its corner.
  AppSettings.ScreenW = dw + 100;
  // Fitting the right edge would need x = -100, so the left edge wins and x becomes 0, not the
  // stored 30.
  AppSettings.PosX = 30;
  SetWindowModeStyle();
  int x = -1, y = -1;
  MainWindow->GetPosition(x, y);
  EXPECT_EQ(x, 0);
}

TEST_F(MainWindowTest, CloseDestroysTheWindowAndPostsQuitWithZero) {
  MainWndProc({plat::kMsgClose, 0, 0});
  EXPECT_TRUE(MainWindowDestroyed);
  plat::WindowMessage msg;
  bool quit = false;
  // Other messages may stand before the quit message, so the queue is emptied and searched rather
  // than read once.
  while (MainWindow->PollMessage(msg)) {
    if (msg.id == plat::kMsgQuit) {
      quit = true;
      EXPECT_EQ(msg.wparam, 0u);
    }
  }
  EXPECT_TRUE(quit);
}

TEST_F(MainWindowTest, DeveloperWindowIsOneAndStaysBelowTheMainWindow) {
  MainWindow->SetPosition(100, 50);
  ASSERT_TRUE(DevMessageWindow.Create(MainWindow, true));
  // While the first window exists neither the same object nor another one can make a second.
  EXPECT_FALSE(DevMessageWindow.Create(MainWindow, true));
  CDevMessageWindowWin other;
  EXPECT_FALSE(other.Create(MainWindow, true));
  int x = 0, y = 0;
  DevMessageWindow.window()->GetPosition(x, y);
  EXPECT_EQ(x, 100);
  // The main window's top at 50 plus its height of 480. After the move below it is 10 + 480 = 490.
  EXPECT_EQ(y, 530);

  // No frame loop runs here, so the messages the move leaves behind are handed to MainWndProc by
  // hand. Handling them moves the developer window along and stores the new position.
  MainWindow->SetPosition(200, 10);
  plat::WindowMessage msg;
  while (MainWindow->PollMessage(msg)) MainWndProc(msg);
  DevMessageWindow.window()->GetPosition(x, y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 490);
  EXPECT_EQ(AppSettings.PosX, 200);  // the main window's move is recorded
  EXPECT_TRUE(DevMessageWindow.IsVisible());
}

TEST_F(MainWindowTest, DeveloperWindowDrawsOnlyWhileShown) {
  ASSERT_TRUE(DevMessageWindow.Create(MainWindow, false));
  CDbgDrawInfo info;
  // While the window is hidden the call must not present anything; the count goes up only for the
  // second call, after Show.
  DrawDebugFps(&info, 60.0f);
  EXPECT_EQ(DevMessageWindow.presents(), 0u);
  DevMessageWindow.Show(true);
  DrawDebugFps(&info, 60.0f);
  EXPECT_EQ(DevMessageWindow.presents(), 1u);
  // Its visibility is what "DebWindow" is written from.
  ASSERT_TRUE(SaveAppIni());
  EXPECT_NE(AppIni().find("DebWindow= 1"), std::string::npos);
  DevMessageWindow.Show(false);
  ASSERT_TRUE(SaveAppIni());
  EXPECT_NE(AppIni().find("DebWindow= 0"), std::string::npos);
}

}  // namespace

namespace {

// Follows one red square from a scene's draw call through the frame texture to the pixels the
// window last showed. The device is made in Start and not in SetUp, because the tests choose the
// size and may set options first.
class FramePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Window::Config config;
    AdoptMainWindow(plat::Window::CreateHeadless(config));
    ASSERT_TRUE(CreateD3DSystem());
    CreateDrawQueues();
    ResetGameData(&options);
    g_GameData = &options;
    ResetSceneDispatcher();
    SetSceneProcForTest(kSceneOpening, [] {
      // Position 10,10 and size 100x100, so the square covers 10 to 109 on both axes of the
      // 640x480 frame.
      GrpDrawColorRect(&g_GrpQueue, 10, 10, 100, 100, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 300);
      return 1;
    });
    RequestScene(kSceneOpening);
  }
  void TearDown() override {
    // Takes the test's scene out again, as the scene table is shared with other tests. The frame
    // textures below are released while their device still exists.
    SetSceneProcForTest(kSceneOpening, nullptr);
    ResetSceneDispatcher();
    ReleaseFrameTextures();
    ShutdownD3DSystem();
    ShutdownDrawQueues();
    ReleaseMainWindow();
    g_GameData = nullptr;
  }
  void Start(int w, int h) {
    ASSERT_TRUE(CreateGameDevice(MainWindow, true, w, h, 32));
    CreateFrameTextures();
    ASSERT_TRUE(HasFrameTexture(0) && HasFrameTexture(3));
  }
  uint32_t Pixel(int x, int y) const {
    EXPECT_GT(MainWindow->last_frame_width(), x);
    // The frame is stored row after row: 50,50 in a frame 640 wide is element 50 * 640 + 50 =
    // 32050. The mask cuts off the top byte, so the checks compare colour only.
    return MainWindow->LastFrame()[static_cast<size_t>(y) * MainWindow->last_frame_width() + x] & 0xFFFFFFu;
  }
  GameDataRecord options{};
};

TEST_F(FramePicture, SceneDrawingReachesTheWindowThroughTheFrameTexture) {
  Start(640, 480);
  UpdateFrame();
  ASSERT_EQ(MainWindow->last_frame_width(), 640);
  EXPECT_EQ(Pixel(50, 50), 0xFF0000u);
  EXPECT_EQ(Pixel(5, 5), 0u);
  EXPECT_EQ(Pixel(200, 200), 0u);
}

TEST_F(FramePicture, WideBackBufferShowsTheFrameBetweenBlackBars) {
  options.ASPECT_RATIO = 3;  // a 16:9 display
  Start(1280, 720);
  UpdateFrame();
  ASSERT_EQ(MainWindow->last_frame_width(), 1280);
  // The 640x480 frame fills x 160..1119 at 1.5 times: the red square lands at 175..324.
  EXPECT_EQ(Pixel(200, 75), 0xFF0000u);
  EXPECT_EQ(Pixel(20, 75), 0u);   // the bar, not the stretched square
  EXPECT_EQ(Pixel(170, 75), 0u);  // the frame's own black left of the square
}

TEST_F(FramePicture, HiddenDeveloperWindowDropsTimedMessages) {
  Start(640, 480);
  ASSERT_TRUE(DevMessageWindow.Create(MainWindow, false));
  AddScreenMessage("hello");
  UpdateFrame();
  // The message is gone after a single frame because there is no visible window to show it. With
  // the window shown, the same message is still waiting after its frame.
  EXPECT_EQ(ScreenMessageCount(), 0u);
  DevMessageWindow.Show(true);
  AddScreenMessage("hello");
  UpdateFrame();
  EXPECT_EQ(ScreenMessageCount(), 1u);
  EXPECT_EQ(DevMessageWindow.presents(), 1u);
  // The second message is still in the global list and would otherwise be there for the next test.
  DevMessageWindow.Destroy();
  ClearScreenMessages();
}

}  // namespace

namespace {

TEST_F(FramePicture, LostDeviceIsResetOnlyOnceItCanBe) {
  Start(640, 480);
  UpdateFrame();
  // The flag says whether the device can be reset yet. While it is false UpdateFrame must go on
  // without a reset and leave the state at kLost.
  g_pD3DDevice->MarkLost(false);
  UpdateFrame();  // frames go on; nothing can be reset yet
  EXPECT_EQ(g_pD3DDevice->TestCooperativeLevel(), gpu::DeviceState::kLost);
  g_pD3DDevice->MarkLost(true);
  UpdateFrame();
  EXPECT_EQ(g_pD3DDevice->TestCooperativeLevel(), gpu::DeviceState::kOk);
  ASSERT_TRUE(HasFrameTexture(0));  // rebuilt with the other render targets
  // One more frame after the reset, so the scene is drawn through the rebuilt texture before the
  // pixel is checked.
  UpdateFrame();
  EXPECT_EQ(Pixel(50, 50), 0xFF0000u);
}

}  // namespace
