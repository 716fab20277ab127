// The developer message window and the debug frame-rate overlay drawn into it.
#include "shell/DevMessageWindow.h"

#include <cstdio>

#include "Quillkit/AppUtil.h"
#include "Windows/StartUpDialog.h"
#include "platform/window/Window.h"
#include "shell/SpineLinks.h"

// Keeps a second window with its own swap chain and draw queue, and draws the frame rates and
// timed messages into it through the game's device. DrawDebugFps points the device at this window,
// queues and executes the text, and presents; on either path it hands the device back to the main
// back buffer. Create and Destroy bracket the window's life, while ReleaseForReset and
// RestoreAfterReset replace just the swap chain and queue around a device reset.
CDevMessageWindowWin DevMessageWindow;

namespace {
// The one object that currently owns the window. Create refuses while another holds this, and
// Destroy does nothing for an object that does not.
CDevMessageWindowWin* Instance = nullptr;
constexpr uint32_t kQueueBuckets = 1000;
constexpr uint32_t kQueueCommands = 64;
}  // namespace

CDevMessageWindowWin::~CDevMessageWindowWin() { Destroy(); }

bool CDevMessageWindowWin::CreateSwapChain() {
  DeviceRequest r;
  r.window = window_.get();
  r.windowed = 1;
  r.width = kClientWidth;
  r.height = kClientHeight;
  r.bpp = 32;
  swap_chain_ = CreateWindowSwapChain(r);
  return swap_chain_ != nullptr;
}

bool CDevMessageWindowWin::Create(plat::Window* main_window, bool show) {
  if (window_ || (Instance && Instance != this)) return false;
  // Claimed before anything is made, because Destroy, which cleans up after the failures below,
  // returns at once for an object that is not the owner.
  Instance = this;
  presents_ = 0;
  GrpCreateQueue(&queue_, kQueueBuckets, kQueueCommands);
  plat::Window::Config config;
  config.title = "DebugFrm";
  config.width = kClientWidth;
  config.height = kClientHeight;
  config.resizable = false;
  // A headless main window gets a headless companion, so such a run opens nothing on the screen.
  window_ = main_window && main_window->IsHeadlessWindow() ? plat::Window::CreateHeadless(config)
                                                            : plat::Window::Create(config);
  if (!window_) {
    Destroy();
    return false;
  }
  main_ = main_window;
  window_->SetClientSize(kClientWidth, kClientHeight);
  if (!CreateSwapChain()) {
    Destroy();
    return false;
  }
  Show(show);
  return true;
}

void CDevMessageWindowWin::Destroy() {
  if (Instance != this) return;
  // What the window showed stays the setting written at exit.
  AppSettings.DebWindow = visible_ ? 1 : 0;
  if (window_) window_->Hide();
  // The swap chain presents into the window, so it goes before the window does.
  ReleaseWindowSwapChain(swap_chain_);
  swap_chain_ = nullptr;
  GrpFreeQueue(&queue_);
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
    main_->GetFrameSize(w, h);
    // Sits directly below the main window's frame: with the frame at y 100 and 520 high, this
    // window starts at y 620.
    window_->SetPosition(x, y + h);
  }
  if (show) window_->Show(); else window_->Hide();
  // Showing the second window can put it in front, so the game window is raised again.
  if (show && main_) main_->BringToFront();
}

void CDevMessageWindowWin::SelectTarget() {
  if (swap_chain_ && g_pD3DDevice) g_pD3DDevice->SetRenderTarget(0, swap_chain_->back_buffer);
}

void CDevMessageWindowWin::Present() {
  SelectTarget();
  if (swap_chain_) {
    // A failed present is tried once more, and the second result is ignored. The counter below
    // counts calls, not successes.
    if (!swap_chain_->swap_chain->Present()) swap_chain_->swap_chain->Present();
    ++presents_;
  }
  if (g_pD3DDevice) {
    // The clear comes after the present, while this window's buffer is still the target, and
    // readies it for the next frame. Then the main back buffer is restored for the game's drawing.
    g_pD3DDevice->Clear(gpu::kClearTarget | gpu::kClearZBuffer | gpu::kClearStencil, 0xFF000000u, 1.0f, 0);
    g_pD3DDevice->SetRenderTarget(0, g_pD3DDevice->back_buffer());
  }
}

void CDevMessageWindowWin::DrawTexture(void* texture, int x, int y, float scale) {
  auto handle = static_cast<TextureHandle>(texture);
  if (!swap_chain_ || !queue_.heads || !handle || !*handle) return;
  // Sizes are cut to whole pixels: 33 wide at scale 0.5 draws 16 wide.
  int w = static_cast<int>(static_cast<float>((*handle)->width) * scale);
  int h = static_cast<int>(static_cast<float>((*handle)->height) * scale);
  GrpDrawTextureStretched(&queue_, handle, x, y, w, h, 0xFFFFFFFFu, 0);
}

void CDevMessageWindowWin::EmptyQueue() {
  if (queue_.heads) GrpResetQueue(&queue_);
}

// The window, its visibility and the ownership stay, which is what RestoreAfterReset builds on.
void CDevMessageWindowWin::ReleaseForReset() {
  ReleaseWindowSwapChain(swap_chain_);
  swap_chain_ = nullptr;
  GrpFreeQueue(&queue_);
}

void CDevMessageWindowWin::RestoreAfterReset() {
  if (!window_ || Instance != this) return;
  GrpCreateQueue(&queue_, kQueueBuckets, kQueueCommands);
  CreateSwapChain();
}

namespace {
// A timer that has not run gives 0 instead of a division by zero; 0.02 seconds gives about 50.
double PerSecond(float seconds) { return seconds > 0.0f ? 1.0 / seconds : 0.0; }
}  // namespace

void DrawDebugFps(CDbgDrawInfo* info, float average_fps) {
  // Held to the end of the function, over both branches.
  D3DLock lock;
  DevMessageWindow.SelectTarget();
  GrpDrawQueue* q = DevMessageWindow.queue();
  if (DevMessageWindow.IsVisible() && q) {
    char text[128];
    std::snprintf(text, sizeof text, "MAINPROCFPS %f", PerSecond(info->main_timer.elapsed));
    GrpDrawDebugText(q, 0, 15, text);
    std::snprintf(text, sizeof text, "RENDERFPS %f", PerSecond(info->render_timer.elapsed));
    GrpDrawDebugText(q, 0, 25, text);
    std::snprintf(text, sizeof text, "Count %d  FPS %5.3f  %d", static_cast<int>(info->frame_counter),
                  static_cast<double>(average_fps), static_cast<int>(AppArrayReallocCount));
    GrpDrawDebugText(q, 0, 0, text);
    DrawScreenMessages(q);
    if (g_pD3DDevice) GrpExecuteQueue(q);
    // Drawn after the queue has run and before Present, so it lands on top of the queued text in
    // the same picture.
    DrawDebugText();
    DevMessageWindow.Present();
  } else {
    // Timed messages appear only in the shown window.
    if (!DevMessageWindow.IsVisible() && ScreenMessageCount() > 0) ClearScreenMessages();
    // SelectTarget above has already switched the target, so a hidden window must give it back
    // here.
    if (g_pD3DDevice) g_pD3DDevice->SetRenderTarget(0, g_pD3DDevice->back_buffer());
  }
}
