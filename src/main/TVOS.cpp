// Entry of the game program: one window, frames at 60 per second, until the window is
// closed or Escape is held.
#include <cstdint>
#include <vector>

#include "lib/Stopwatch.h"
#include "platform/sys/Clock.h"
#include "platform/window/SingleInstance.h"
#include "platform/window/Window.h"

namespace {

constexpr char kAppTitle[] = "TARNVALE Ostrelline Kevrane";
constexpr uint16_t kHidEscape = 41;

}  // namespace

int main(int, char**) {
  plat::SingleInstanceGuard guard;
  if (!guard.Acquire(kAppTitle)) return 0;

  plat::Window::Config config;
  config.title = std::string(kAppTitle) + " ";
  auto window = plat::Window::Create(config);
  if (!window) return 1;
  window->Show();

  CWaitPerformanceCounter pacer;
  pacer.Init(1, 60, 1);
  std::vector<uint32_t> frame(640 * 480, 0xFF000000u);

  for (;;) {
    plat::WindowMessage msg;
    if (window->PollMessage(msg)) {
      if (msg.id == plat::kMsgQuit) return static_cast<int>(msg.wparam);
      if (msg.id == plat::kMsgClose) window->PostQuit(0);
      continue;
    }
    guard.Poll([&] { window->BringToFront(); });
    if (window->KeyHeld(kHidEscape)) window->PostQuit(0);
    window->PresentPixels(frame.data(), 640, 480, 640 * 4);
    window->FrameShown();
    plat::Sleep(2);
    while (!pacer.Elapsed()) {
    }
  }
}
