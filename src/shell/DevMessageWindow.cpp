// The developer message window and the debug frame-rate overlay drawn into it.
#include "shell/DevMessageWindow.h"

#include <cstdio>

#include "Quillkit/AppUtil.h"
#include "platform/window/Window.h"
#include "shell/SpineLinks.h"

CDevMessageWindowWin DevMessageWindow;

namespace {
CDevMessageWindowWin* Instance = nullptr;
}

CDevMessageWindowWin::~CDevMessageWindowWin() { Destroy(); }

bool CDevMessageWindowWin::Create(plat::Window* main_window, bool show) {
  if (window_ || (Instance && Instance != this)) return false;
  Instance = this;
  has_queue_ = true;
  plat::Window::Config config;
  config.title = "DebugFrm";
  config.width = kClientWidth;
  config.height = kClientHeight;
  config.resizable = false;
  window_ = main_window && main_window->IsHeadlessWindow() ? plat::Window::CreateHeadless(config)
                                                            : plat::Window::Create(config);
  if (!window_) {
    Instance = nullptr;
    has_queue_ = false;
    return false;
  }
  main_ = main_window;
  window_->SetClientSize(kClientWidth, kClientHeight);
  swap_chain_ = true;
  picture_.assign(static_cast<size_t>(kClientWidth) * kClientHeight, 0xFF000000u);
  Show(show);
  return true;
}

void CDevMessageWindowWin::Destroy() {
  if (Instance != this) return;
  if (window_) window_->Hide();
  swap_chain_ = false;
  has_queue_ = false;
  window_.reset();
  main_ = nullptr;
  Instance = nullptr;
}

void CDevMessageWindowWin::Show(bool show) {
  if (!window_) {
    visible_ = 0;
    return;
  }
  visible_ = show ? 1 : 0;
  if (main_) {
    int x = 0, y = 0, w = 0, h = 0;
    main_->GetPosition(x, y);
    main_->ClientSize(w, h);
    window_->SetPosition(x, y + h);
  }
  if (show) window_->Show(); else window_->Hide();
  if (show && main_) main_->BringToFront();
}

void CDevMessageWindowWin::SelectTarget() {}

void CDevMessageWindowWin::Present() {
  SelectTarget();
  if (swap_chain_ && window_) {
    window_->PresentPixels(picture_.data(), kClientWidth, kClientHeight, kClientWidth * 4);
    ++presents_;
  }
  if (HasDevice()) {
    ClearCurrentTarget();
    RestoreBackBufferTarget();
  }
}

void CDevMessageWindowWin::DrawTexture(void*, int, int, float) {}

void CDevMessageWindowWin::ReleaseForReset() {
  swap_chain_ = false;
  has_queue_ = false;
}

void CDevMessageWindowWin::RestoreAfterReset() {
  if (!window_) return;
  swap_chain_ = true;
  has_queue_ = true;
}

namespace {
double PerSecond(float seconds) { return seconds > 0.0f ? 1.0 / seconds : 0.0; }
}  // namespace

void DrawDebugFps(CDbgDrawInfo* info, float average_fps) {
  LockDevice();
  if (DevMessageWindow.HasSwapChain()) DevMessageWindow.SelectTarget();
  if (DevMessageWindow.IsVisible()) {
    char text[128];
    std::snprintf(text, sizeof text, "MAINPROCFPS %f", PerSecond(info->main_timer.elapsed));
    DrawDebugTexts(0, 15, text);
    std::snprintf(text, sizeof text, "RENDERFPS %f", PerSecond(info->render_timer.elapsed));
    DrawDebugTexts(0, 25, text);
    std::snprintf(text, sizeof text, "Count %d  FPS %5.3f  %d", static_cast<int>(info->frame_counter),
                  static_cast<double>(average_fps), static_cast<int>(AppArrayReallocCount));
    DrawDebugTexts(0, 0, text);
    DrawScreenMessages();
    ExecuteDevWindowQueue();
    DrawDebugTextLines();
    DevMessageWindow.Present();
  } else if (HasScreenMessages()) {
    ClearScreenMessages();
  }
  UnlockDevice();
}
