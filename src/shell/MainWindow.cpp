// The main window and the end-of-frame device check.
#include "shell/MainWindow.h"

#include "Windows/StartUpDialog.h"
#include "net/NetVersus.h"
#include "platform/ui/MessageBox.h"
#include "shell/DevMessageWindow.h"
#include "shell/SpineLinks.h"

// Owns the window and turns its messages into small state changes. A close message leads to
// DestroyMainWindow, which hides the window and posts the quit, while the object itself lives on
// until it is released or replaced. Alt+Enter only raises a request; HandleDeviceReset consumes
// it, resets the graphics device in the new mode and then restyles the window through
// ApplyWindowMode. AppSettings carries position and mode between these steps.
const char kAppTitle[] = "TARNVALE Ostrelline Kevrane";

plat::Window* MainWindow = nullptr;
bool MainWindowDestroyed = false;
uint32_t WindowModeChangeRequest = 0;
// Nonzero makes the next mode-change request reset the device in its present mode instead of
// toggling; it is cleared once that request is served.
uint32_t KeepWindowedOnModeChange = 0;

namespace {
std::unique_ptr<plat::Window> OwnedMainWindow;
constexpr uint16_t kHidEnter = 40;
constexpr uint16_t kHidKeypadEnter = 88;
constexpr uint32_t kMsgMovieEvent = plat::kMsgUser + 2;
constexpr uint32_t kMsgSocketEvent = 0x8001;
}  // namespace

// The window layer has no window classes: the title, cursor and black background come
// with the window itself.
bool RegisterMainWindowClass() { return true; }

bool CreateMainWindow(int) {
  plat::Window::Config config;
  config.title = std::string(kAppTitle) + " ";
  config.x = 0;
  config.y = 0;
  std::string error;
  auto window = plat::Window::Create(config, &error);
  if (!window) {
    // Nothing can be shown where no window opens: the box falls back to the error stream.
    plat::ShowMessageBox(error, "Error");
    return false;
  }
  AdoptMainWindow(std::move(window));
  return true;
}

void AdoptMainWindow(std::unique_ptr<plat::Window> window) {
  // The assignment destroys the window owned before, so nothing may still use the old pointer.
  // Passing null leaves MainWindow null.
  OwnedMainWindow = std::move(window);
  MainWindow = OwnedMainWindow.get();
  MainWindowDestroyed = false;
}

void ReleaseMainWindow() { AdoptMainWindow(nullptr); }

void DestroyMainWindow() {
  if (!MainWindow || MainWindowDestroyed) return;
  // Set before the destroy message goes out, so a second close request returns at the test above
  // and the quit is posted once.
  MainWindowDestroyed = true;
  MainWindow->Hide();
  MainWndProc({plat::kMsgDestroy, 0, 0});
}

int64_t MainWndProc(const plat::WindowMessage& msg) {
  switch (msg.id) {
    case plat::kMsgDestroy:
      if (MainWindow) MainWindow->PostQuit(0);
      return 0;
    case plat::kMsgMove:
      RecordWindowPosition();
      DevMessageWindow.Show(DevMessageWindow.IsVisible());
      return 0;
    case plat::kMsgClose:
      DestroyMainWindow();
      return 0;
    case plat::kMsgKeyDown:
      // Alt+Enter; every other system key is swallowed.
      if ((msg.wparam == kHidEnter || msg.wparam == kHidKeypadEnter) && msg.lparam != 0) {
        WindowModeChangeRequest = 1;
      }
      return 0;
    case kMsgMovieEvent:
      HandleMovieEvents(0.0);
      return 0;
    case kMsgSocketEvent:
      return OnNetSocketEvent(msg.wparam, msg.lparam);
    default:
      return 0;
  }
}

void SetWindowModeStyle() {
  if (!MainWindow) return;
  int sw = 0, sh = 0;
  plat::Window::DesktopSize(sw, sh);
  int x = AppSettings.PosX, y = AppSettings.PosY;
  // The right and bottom limits come first and zero last, so a window larger than the desktop
  // keeps its top left corner on it: with a desktop 1024 wide and ScreenW 1280, x becomes at most
  // -256 and then 0.
  if (x >= sw - AppSettings.ScreenW) x = sw - AppSettings.ScreenW;
  if (y >= sh - AppSettings.ScreenH) y = sh - AppSettings.ScreenH;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (AppSettings.Windowed == 1) {
    MainWindow->SetFullscreen(false);
    MainWindow->SetResizable(true);
    MainWindow->SetClientSize(AppSettings.ScreenW, AppSettings.ScreenH);
    MainWindow->SetPosition(x, y);
    MainWindow->SetCursorVisible(true);
    MainWindow->Show();
  } else {
    MainWindow->Show();
    MainWindow->SetFullscreen(true);
    MainWindow->SetCursorVisible(false);
  }
}

bool ApplyWindowMode(bool windowed) {
  AppSettings.Windowed = windowed ? 1 : 0;
  // The style call places the window from AppSettings, so the present position is stored first;
  // the position it ends up with is stored again before saving.
  RecordWindowPosition();
  SetWindowModeStyle();
  RecordWindowPosition();
  SaveAppIni();
  return true;
}

void RecordWindowPosition() {
  if (!MainWindow) return;
  MainWindow->GetPosition(AppSettings.PosX, AppSettings.PosY);
}

void HandleDeviceReset() {
  bool reset = false;
  bool from_mode_change = false;
  bool windowed = PresentParamsWindowed();
  if (WindowModeChangeRequest) {
    WindowModeChangeRequest = 0;
    if (!KeepWindowedOnModeChange) windowed = !windowed;
    if (HasDevice()) StorePresentParams(windowed, AppSettings.ScreenW, AppSettings.ScreenH);
    reset = true;
    from_mode_change = true;
    KeepWindowedOnModeChange = 0;
  }
  // A mode change already forces the reset, so the device is tested only without one. Any answer
  // but kResettable is left to a later call.
  if (!reset && HasDevice() && TestDevice() == DeviceCheck::kResettable) reset = true;
  if (!reset) return;

  // A loader thread may be creating textures under the device lock: the reset waits for it
  // rather than pulling the render targets away under its feet.
  LockDevice();
  // Releasing comes before ResetGameDevice and rebuilding after it, all under one lock, so a
  // loader that takes the lock cannot create a texture between the two halves.
  DevMessageWindow.ReleaseForReset();
  NotifyEffectsLost();
  ReleaseRenderTargets();
  if (HasDevice()) ResetGameDevice();
  RecreateRenderTargets();
  NotifyEffectsReset();
  ClearSpriteTextureCache();
  DevMessageWindow.RestoreAfterReset();
  UnlockDevice();
  if (from_mode_change) {
    bool now_windowed = PresentParamsWindowed();
    ApplyWindowMode(now_windowed);
    AppSettings.Windowed = now_windowed ? 1 : 0;
  }
  RebuildMovieTexture();
}
