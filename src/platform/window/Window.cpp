// The SDL2 window and the headless window behind plat::Window.
#include "platform/window/Window.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <deque>
#include <mutex>
#include <set>

#include "platform/sys/Charset.h"
#include "platform/sys/Clock.h"

namespace plat {

// Picks a window backend from the environment and connects it to the game through a message queue.
// Window::Create installs the signal handlers, then builds an SdlWindow, or a HeadlessWindow when
// no display is named. In both, PollMessage appends a close when a signal has arrived and hands
// back the oldest entry; SdlWindow first translates SDL's events into entries. Key taps and the
// frame count live in the base class, where FrameShown may post the quit that ends a scripted run.
bool IsHeadless() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && std::strcmp(driver, "dummy") == 0) return true;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return !(x && *x) && !(w && *w);
}

void Window::ClearKeyTaps() {
  std::lock_guard<std::mutex> lock(taps_mutex_);
  taps_.reset();
}

// The bound matches the bitset, whose set and test throw on a larger index. Releasing the key does
// not remove a tap; it lasts until ClearKeyTaps.
void Window::MarkKeyTap(uint16_t hid) {
  if (hid >= 512) return;
  std::lock_guard<std::mutex> lock(taps_mutex_);
  taps_.set(hid);
}

bool Window::KeyTapped(uint16_t hid) const {
  if (hid >= 512) return false;
  std::lock_guard<std::mutex> lock(taps_mutex_);
  return taps_.test(hid);
}

void Window::FrameShown() {
  ++frames_shown_;
  if (frames_shown_ == 1 && report_first_frame_) {
    std::fprintf(stderr, "first frame shown %.1f ms after the process start\n", MillisecondsSinceProcessStart());
    std::fflush(stderr);
  }
  // Equality makes the quit go out once: with a limit of 3 the third call posts it and the fourth
  // does not. A limit of 0 means no limit.
  if (frame_limit_ != 0 && frames_shown_ == frame_limit_) PostQuit(0);
}

namespace {

// Ctrl+C or a TERM signal asks the game to close as its close button does. SDL's own
// handlers would turn the signal into an event that a headless run never reads, so ours
// replace them; a second signal takes the default action and ends the process.
std::atomic<bool> g_close_signal{false};

// The handler only stores to an atomic: queueing takes a mutex and allocates, and a signal that
// interrupts either midway could deadlock.
extern "C" void OnCloseSignal(int) { g_close_signal.store(true); }

void InstallCloseSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    // SDL reads this hint when it starts its event handling, so it has to be set before Create
    // lets SdlWindow::Init start SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction sa {};
    sa.sa_handler = OnCloseSignal;
    // The reset works per signal: after one SIGINT the next SIGINT ends the process, while a first
    // SIGTERM still only sets the flag.
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
  });
}

// Reading and clearing in one step turns a signal into one close message. The flag belongs to the
// process, so the first window to poll takes it.
bool TakeCloseSignal() { return g_close_signal.exchange(false); }

// A display was named, so the window must appear on it: SDL would otherwise fall back to
// an off-screen driver when the server does not answer, and the game would run unseen.
// A driver that the user picks with SDL_VIDEODRIVER is left to SDL.
void UseOnlyRealDisplays() {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen && *chosen) return;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
}

std::string DisplayName() {
  const char* x = std::getenv("DISPLAY");
  if (x && *x) return std::string("DISPLAY=") + x;
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return std::string("WAYLAND_DISPLAY=") + (w ? w : "");
}

uint64_t FrameLimitFromEnv() {
  const char* v = std::getenv("TVOS_HEADLESS_FRAMES");
  if (!v || !*v) return 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(v, &end, 10);
  // The whole text must be a number: "120" gives 120, "120x" stops at the x and gives 0, which
  // means no limit.
  return (end && *end == '\0') ? n : 0;
}

// The queue both backends share: posted messages, safe from any thread.
class MessageQueue {
 public:
  void Post(const WindowMessage& m) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(m);
  }
  bool Take(WindowMessage& m) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    m = queue_.front();
    queue_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::deque<WindowMessage> queue_;
};

// Keeps in plain fields what a real window would hold. Only the queue and the keys have their own
// mutex here; size, position and last frame rely on one thread using them.
class HeadlessWindow final : public Window {
 public:
  // With no desktop to centre on, a negative coordinate becomes 0: -1 gives 0, 40 stays 40.
  // Setting the two base fields here is what gives FrameShown its quit and its timing line;
  // SdlWindow leaves them off.
  explicit HeadlessWindow(const Config& c)
      : x_(c.x < 0 ? 0 : c.x), y_(c.y < 0 ? 0 : c.y), w_(c.width), h_(c.height), fullscreen_(c.fullscreen) {
    frame_limit_ = FrameLimitFromEnv();
    report_first_frame_ = true;
  }
  bool PollMessage(WindowMessage& msg) override {
    if (TakeCloseSignal()) queue_.Post({kMsgClose, 0, 0});
    return queue_.Take(msg);
  }
  void PostMessage(uint32_t id, uint64_t wparam, int64_t lparam) override {
    queue_.Post({id, wparam, lparam});
  }
  void Show() override { shown_ = true; }
  void BringToFront() override {}
  void SetFullscreen(bool f) override { fullscreen_ = f; }
  bool IsFullscreen() const override { return fullscreen_; }
  void ClientSize(int& w, int& h) const override { w = w_; h = h_; }
  bool IsMinimized() const override { return false; }
  bool HasFocus() const override { return true; }
  bool IsHeadlessWindow() const override { return true; }
  void Hide() override { shown_ = false; }
  bool IsShown() const override { return shown_; }
  void GetPosition(int& x, int& y) const override { x = x_; y = y_; }
  void SetPosition(int x, int y) override {
    // Without this check a kMsgMove handler that sets the same position again would keep posting
    // moves to itself.
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    queue_.Post({kMsgMove, static_cast<uint64_t>(x), static_cast<int64_t>(y)});
  }
  void GetFrameSize(int& w, int& h) const override { ClientSize(w, h); }
  void SetClientSize(int w, int h) override { w_ = w; h_ = h; }
  void SetResizable(bool) override {}
  void SetCursorVisible(bool) override {}
  bool KeyHeld(uint16_t hid) const override {
    if (KeyTapped(hid)) return true;
    std::lock_guard<std::mutex> lock(keys_mutex_);
    return keys_.count(hid) != 0;
  }
  // MarkKeyTap releases its own mutex before keys_mutex_ is taken, so the two are never held
  // together. A press and release between two reads leaves keys_ without the key, but the tap
  // still makes KeyHeld true.
  void InjectKey(uint16_t hid, bool down) override {
    if (down) MarkKeyTap(hid);
    std::lock_guard<std::mutex> lock(keys_mutex_);
    if (down) keys_.insert(hid); else keys_.erase(hid);
  }
  void PresentPixels(const uint32_t* pixels, int width, int height, int pitch) override {
    // The pitch is in bytes and may exceed the row, so rows are packed one by one: at width 640
    // and pitch 2816, row 1 is read from byte 2816 and stored from element 640.
    last_frame_.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      std::memcpy(&last_frame_[static_cast<size_t>(y) * width],
                  reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                  static_cast<size_t>(width) * 4);
    }
    last_w_ = width;
    last_h_ = height;
  }

 private:
  MessageQueue queue_;
  int x_, y_, w_, h_;
  bool fullscreen_;
  bool shown_ = false;
  mutable std::mutex keys_mutex_;
  std::set<uint16_t> keys_;
};

class SdlWindow final : public Window {
 public:
  // Must succeed before the window is used, since the other methods do not check window_. On
  // failure, whatever was made stays set for the destructor to release.
  bool Init(const Config& c) {
    UseOnlyRealDisplays();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    video_ = true;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (c.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (c.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int x = c.x < 0 ? SDL_WINDOWPOS_CENTERED : c.x;
    int y = c.y < 0 ? SDL_WINDOWPOS_CENTERED : c.y;
    window_ = SDL_CreateWindow(Cp932ToUtf8(c.title).c_str(), x, y, c.width, c.height, flags);
    if (!window_) return false;
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    // SDL reads this when a texture is created, so it is in time for the one PresentPixels makes
    // later.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    return true;
  }
  // Children go before their owners: destroying the renderer also frees its textures, so texture_
  // would dangle if it came second. video_ keeps SDL's count of subsystem starts balanced when
  // Init failed early.
  ~SdlWindow() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool PollMessage(WindowMessage& msg) override {
    // Drains SDL's queue but returns one message; the rest wait in queue_ for later calls. Polling
    // also refreshes the key state that KeyHeld reads.
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
    NoticeFrameChange();
    if (TakeCloseSignal()) queue_.Post({kMsgClose, 0, 0});
    return queue_.Take(msg);
  }
  void PostMessage(uint32_t id, uint64_t wparam, int64_t lparam) override {
    queue_.Post({id, wparam, lparam});
  }
  void Show() override { SDL_ShowWindow(window_); }
  void BringToFront() override {
    SDL_ShowWindow(window_);
    SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
  }
  void SetFullscreen(bool f) override {
    SDL_SetWindowFullscreen(window_, f ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  bool IsFullscreen() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  }
  void ClientSize(int& w, int& h) const override { SDL_GetWindowSize(window_, &w, &h); }
  bool IsMinimized() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
  }
  bool HasFocus() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
  }
  bool IsHeadlessWindow() const override { return false; }
  void Hide() override { SDL_HideWindow(window_); }
  bool IsShown() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }
  // SDL places and reports the client area; the frame's size is known once the window
  // manager has framed the window (before that it is 0, and a window that is not yet
  // shown is framed with its top-left corner where it was asked to be).
  void GetPosition(int& x, int& y) const override {
    SDL_GetWindowPosition(window_, &x, &y);
    // A client area at 108,130 with a left border of 8 and a top of 30 gives 100,100. SetPosition
    // adds the borders back, so while they stay the same a position read here can be set again
    // unchanged.
    const Borders b = FrameBorders();
    x -= b.left;
    y -= b.top;
  }
  void SetPosition(int x, int y) override {
    const Borders b = FrameBorders();
    SDL_SetWindowPosition(window_, x + b.left, y + b.top);
  }
  void GetFrameSize(int& w, int& h) const override {
    SDL_GetWindowSize(window_, &w, &h);
    const Borders b = FrameBorders();
    w += b.left + b.right;
    h += b.top + b.bottom;
  }
  void SetClientSize(int w, int h) override { SDL_SetWindowSize(window_, w, h); }
  void SetResizable(bool r) override { SDL_SetWindowResizable(window_, r ? SDL_TRUE : SDL_FALSE); }
  void SetCursorVisible(bool v) override { SDL_ShowCursor(v ? SDL_ENABLE : SDL_DISABLE); }
  bool KeyHeld(uint16_t hid) const override {
    // Without focus, taps are refused too. SDL scancodes are HID usages, so hid indexes the array
    // directly once it is below n.
    if (!HasFocus()) return false;
    int n = 0;
    const Uint8* keys = SDL_GetKeyboardState(&n);
    return (hid < n && keys[hid] != 0) || KeyTapped(hid);
  }
  void InjectKey(uint16_t, bool) override {}

  void PresentPixels(const uint32_t* pixels, int width, int height, int pitch) override {
    if (!texture_ || tex_w_ != width || tex_h_ != height) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, width, height);
      tex_w_ = width;
      tex_h_ = height;
      if (!texture_) return;
    }
    SDL_UpdateTexture(texture_, nullptr, pixels, pitch);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    last_w_ = width;
    last_h_ = height;
  }

 private:
  void Translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        queue_.Post({kMsgClose, 0, 0});
        break;
      case SDL_WINDOWEVENT:
        // One SDL queue serves every window: another window's moves and closes are not ours.
        if (e.window.windowID != SDL_GetWindowID(window_)) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) queue_.Post({kMsgClose, 0, 0});
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) queue_.Post({kMsgActivate, 1, 0});
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) queue_.Post({kMsgActivate, 0, 0});
        if (e.window.event == SDL_WINDOWEVENT_MOVED) {
          // The cast through uint32_t keeps a negative x in the low 32 bits: -8 arrives as
          // 0xFFFFFFF8, so a reader must narrow it to a signed 32-bit value. lparam keeps its
          // sign.
          queue_.Post({kMsgMove, static_cast<uint64_t>(static_cast<uint32_t>(e.window.data1)),
                       static_cast<int64_t>(e.window.data2)});
        }
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          queue_.Post({kMsgSize, static_cast<uint64_t>(e.window.data1),
                       static_cast<int64_t>(e.window.data2)});
        }
        break;
      case SDL_KEYDOWN:
        // Repeats mark the tap as well, but only the first press posts kMsgKeyDown: the A key
        // arrives as wparam 4, with lparam 1 if Alt is down.
        MarkKeyTap(static_cast<uint16_t>(e.key.keysym.scancode));
        if (!e.key.repeat) {
          queue_.Post({kMsgKeyDown, static_cast<uint64_t>(e.key.keysym.scancode),
                       (e.key.keysym.mod & KMOD_ALT) ? 1 : 0});
        }
        break;
      default:
        break;
    }
  }

  struct Borders {
    int top = 0, left = 0, bottom = 0, right = 0;
  };
  // All 0 while the frame is not known.
  Borders FrameBorders() const {
    Borders b;
    if (SDL_GetWindowBordersSize(window_, &b.top, &b.left, &b.bottom, &b.right) != 0) b = Borders{};
    return b;
  }

  // The window manager frames a window some time after it is shown, and SDL reports no
  // event for it: the frame's corner moves all the same, so it counts as a move (what is
  // placed relative to the frame, the developer window, follows).
  void NoticeFrameChange() {
    // When the borders go from all 0 to a top of 30, one kMsgMove goes out with the client
    // position, even if that has not changed; seen_ then matches and later polls return early.
    const Borders b = FrameBorders();
    if (b.top == seen_.top && b.left == seen_.left && b.bottom == seen_.bottom &&
        b.right == seen_.right) {
      return;
    }
    seen_ = b;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    queue_.Post({kMsgMove, static_cast<uint64_t>(static_cast<uint32_t>(x)), static_cast<int64_t>(y)});
  }

  MessageQueue queue_;
  Borders seen_;
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
};

}  // namespace

void Window::DesktopSize(int& w, int& h) {
  w = 1024;
  h = 768;
  if (IsHeadless()) return;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    w = mode.w;
    h = mode.h;
  }
  // Undoes only this function's own start: SDL counts them, so a window that is already open keeps
  // the subsystem running.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<Window> Window::CreateHeadless(const Config& config) {
  return std::make_unique<HeadlessWindow>(config);
}

std::unique_ptr<Window> Window::Create(const Config& config, std::string* error) {
  InstallCloseSignals();
  if (IsHeadless()) return CreateHeadless(config);
  auto w = std::make_unique<SdlWindow>();
  if (!w->Init(config)) {
    // SDL_GetError is read while w still exists, before its destructor makes further SDL calls
    // that could replace the text.
    if (error) *error = "cannot open a window on the display (" + DisplayName() + "): " + SDL_GetError();
    return nullptr;
  }
  return w;
}

}  // namespace plat
