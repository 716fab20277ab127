// The developer message window: a second window below the main one that shows the frame
// rates, the frame count and the timed messages once per frame, when the "DebWindow"
// setting shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Quillkit/GrpManager.h"
#include "lib/Stopwatch.h"

namespace plat {
class Window;
}

class CDevMessageWindowBase {
 public:
  virtual ~CDevMessageWindowBase() = default;
  virtual bool Create(plat::Window*, bool) { return true; }
  virtual void Destroy() {}
  virtual void Present() {}
  virtual void Show(bool) {}
  virtual bool IsVisible() { return false; }
  virtual void SelectTarget() {}
  virtual void DrawTexture(void*, int, int, float) {}
  virtual void* GetQueue() { return nullptr; }
};

// Stands on a plat::Window of its own with a swap chain of the device.
class CDevMessageWindowWin : public CDevMessageWindowBase {
 public:
  static constexpr int kClientWidth = 640;
  static constexpr int kClientHeight = 320;

  ~CDevMessageWindowWin() override;
  bool Create(plat::Window* main_window, bool show) override;
  void Destroy() override;
  void Present() override;
  void Show(bool show) override;
  bool IsVisible() override { return visible_ != 0; }
  void SelectTarget() override;
  void DrawTexture(void* texture, int x, int y, float scale) override;
  void* GetQueue() override { return queue_.heads ? &queue_ : nullptr; }

  GrpDrawQueue* queue() { return queue_.heads ? &queue_ : nullptr; }
  bool HasWindow() const { return window_ != nullptr; }
  bool HasSwapChain() const { return swap_chain_ != nullptr; }
  plat::Window* window() { return window_.get(); }
  // The device reset takes the swap chain and the queue away and gives them back.
  void ReleaseForReset();
  void RestoreAfterReset();
  void EmptyQueue();
  uint64_t presents() const { return presents_; }

 private:
  bool CreateSwapChain();

  std::unique_ptr<plat::Window> window_;
  plat::Window* main_ = nullptr;
  WindowSwapChain* swap_chain_ = nullptr;
  GrpDrawQueue queue_;
  uint32_t visible_ = 0;
  uint64_t presents_ = 0;
};

extern CDevMessageWindowWin DevMessageWindow;

class CDbgDrawInfo {
 public:
  virtual ~CDbgDrawInfo() = default;
  uint32_t frame_counter = 0;
  Stopwatch main_timer;
  Stopwatch render_timer;
};

// Once per frame after pacing.
void DrawDebugFps(CDbgDrawInfo* info, float average_fps);
