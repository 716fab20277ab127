// The game's window and its message queue: an SDL2 window, or a headless stand-in when
// there is no display, so that every frame runs the same code with or without a screen.
#pragma once

#include <cstdint>
#include <bitset>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

// Message ids keep the Windows numbers the game's code is written against.
enum : uint32_t {
  kMsgMove = 0x0003,      // the window moved; wparam x, lparam y of its client area
  kMsgSize = 0x0005,
  kMsgActivate = 0x0006,  // wparam 1 active, 0 inactive
  kMsgDestroy = 0x0002,   // the window is gone; the game posts quit on it
  kMsgClose = 0x0010,     // the user asked to close the window
  kMsgQuit = 0x0012,      // wparam: exit code
  kMsgKeyDown = 0x0100,   // wparam: USB HID usage of the key, lparam: 1 when Alt is held
  kMsgUser = 0x0400,
  kMsgApp = 0x8000,
};

struct WindowMessage {
  uint32_t id = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
};

// True when there is no display to open a window on (no DISPLAY / WAYLAND_DISPLAY, or
// SDL_VIDEODRIVER=dummy). A display that is named but does not answer is not headless:
// opening a window on it fails.
bool IsHeadless();

class Window {
 public:
  struct Config {
    std::string title;  // CP932
    int x = -1, y = -1;  // -1: centred
    int width = 640, height = 480;
    bool fullscreen = false;
    bool resizable = true;
  };

  // The SDL window, or the headless one when IsHeadless(); null when SDL fails, with
  // the reason (UTF-8) in *error.
  static std::unique_ptr<Window> Create(const Config& config, std::string* error = nullptr);
  static std::unique_ptr<Window> CreateHeadless(const Config& config);
  virtual ~Window() = default;

  // Takes the next message, pumping the system's events first. False when none is queued.
  virtual bool PollMessage(WindowMessage& msg) = 0;
  // Safe from any thread.
  virtual void PostMessage(uint32_t id, uint64_t wparam = 0, int64_t lparam = 0) = 0;
  void PostQuit(int exit_code) { PostMessage(kMsgQuit, static_cast<uint64_t>(exit_code)); }

  virtual void Show() = 0;
  virtual void BringToFront() = 0;
  virtual void SetFullscreen(bool fullscreen) = 0;
  virtual bool IsFullscreen() const = 0;
  virtual void ClientSize(int& w, int& h) const = 0;
  virtual bool IsMinimized() const = 0;
  virtual bool HasFocus() const = 0;
  virtual bool IsHeadlessWindow() const = 0;
  virtual void Hide() = 0;
  virtual bool IsShown() const = 0;
  // Top-left corner of the window on the desktop, its frame (title bar and borders that
  // the window manager adds) included: what is stored is what is restored, wherever the
  // frame puts the picture.
  virtual void GetPosition(int& x, int& y) const = 0;
  virtual void SetPosition(int x, int y) = 0;
  // Outer size, the frame included.
  virtual void GetFrameSize(int& w, int& h) const = 0;
  virtual void SetClientSize(int w, int h) = 0;
  virtual void SetResizable(bool resizable) = 0;
  virtual void SetCursorVisible(bool visible) = 0;

  // Size of the desktop the windows open on (1024x768 without a display).
  static void DesktopSize(int& w, int& h);

  // Keyboard state of this window by USB HID usage (the numbering SDL's scancodes use);
  // keys count only while the window has the focus.
  virtual bool KeyHeld(uint16_t hid_usage) const = 0;
  // Headless windows take their keys from here (tests and scripted runs).
  virtual void InjectKey(uint16_t hid_usage, bool down) = 0;
  // A key pressed since the last read of the keyboard counts as held for the read that
  // follows even when it was let go already, so a tap shorter than a frame is not lost.
  // The keyboard calls this after each read.
  void ClearKeyTaps();

  // Shows a finished frame of 32-bit X8R8G8B8 pixels, scaled to the whole client area.
  // The headless window keeps the last one.
  virtual void PresentPixels(const uint32_t* pixels, int width, int height, int pitch_bytes) = 0;
  const std::vector<uint32_t>& LastFrame() const { return last_frame_; }
  int last_frame_width() const { return last_w_; }
  int last_frame_height() const { return last_h_; }

  // Counts shown frames; a headless window given TVOS_HEADLESS_FRAMES=N posts quit
  // with code 0 after N frames so that scripted runs end by themselves. A headless window
  // also prints on stderr how long after the process start its first frame was shown.
  void FrameShown();
  uint64_t frames_shown() const { return frames_shown_; }

 protected:
  void MarkKeyTap(uint16_t hid_usage);
  bool KeyTapped(uint16_t hid_usage) const;
  std::vector<uint32_t> last_frame_;
  int last_w_ = 0, last_h_ = 0;
  uint64_t frames_shown_ = 0;
  uint64_t frame_limit_ = 0;
  bool report_first_frame_ = false;

 private:
  mutable std::mutex taps_mutex_;
  std::bitset<512> taps_;
};

}  // namespace plat
