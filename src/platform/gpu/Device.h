// The software graphics device: render targets, clear, state, indexed user-pointer draws of
// pre-transformed vertices, surface copies, Present into the window, and the lost /
// needs-reset state of a device whose window changed mode.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gpu/Raster.h"
#include "platform/gpu/Surface.h"

namespace plat {
class Window;
}

namespace plat::gpu {

constexpr int kMaxRenderTargets = 3;

// Clear flags, as the game's code passes them.
constexpr uint32_t kClearTarget = 1;
constexpr uint32_t kClearZBuffer = 2;
constexpr uint32_t kClearStencil = 4;

// Vertex-format bits the device understands: pre-transformed positions with diffuse,
// specular and at least one texture coordinate pair (the layout of Vertex).
constexpr uint32_t kFvfXyzRhw = 0x004;
constexpr uint32_t kFvfDiffuse = 0x040;
constexpr uint32_t kFvfSpecular = 0x080;
constexpr uint32_t kFvfTexCountMask = 0xF00;
constexpr uint32_t kFvfPositionMask = 0x400E;

enum class PrimitiveType : uint32_t { kPointList = 1, kLineList = 2, kLineStrip = 3, kTriangleList = 4 };

enum class DeviceState { kOk, kLost, kNeedsReset };

struct PresentConfig {
  int width = 640, height = 480;
  Format format = Format::kX8R8G8B8;  // back buffer
  bool depth_buffer = false;
  bool vsync = false;
  // Threads that share the drawing; 0 takes up to 4, as the machine's cores allow.
  int worker_threads = 0;
};

// A window of its own with a back buffer (the developer window).
class SwapChain {
 public:
  ~SwapChain();
  Surface* back_buffer() { return back_; }
  // Shows the back buffer in the chain's window. False when there is no window.
  bool Present();

 private:
  friend class GpuDevice;
  Window* window_ = nullptr;
  Surface* back_ = nullptr;
};

class DrawList;

// With more than one worker thread, draws and clears of the first target are recorded and
// made later, stripe by stripe of the target on all threads, when anything needs their
// pixels: a read or write of a surface they draw into or sample (any pixel accessor of
// Surface), a draw into another target, a pixel-program draw, RunInParallel, Present,
// Reset, or FinishDrawing. With one thread every draw is made when it is called.
class GpuDevice {
 public:
  // A device whose back buffer is shown in `window` (may be null: frames are only kept).
  static std::unique_ptr<GpuDevice> Create(Window* window, const PresentConfig& config);
  ~GpuDevice();
  GpuDevice(const GpuDevice&) = delete;
  GpuDevice& operator=(const GpuDevice&) = delete;

  const PresentConfig& config() const { return config_; }
  Surface* back_buffer() { return back_; }

  // ---- render targets (slot 0 must be set; 1 and 2 may be empty) ----
  bool SetRenderTarget(int index, Surface* surface);
  // With one added reference, or null.
  Surface* GetRenderTarget(int index);
  // The depth surface is a size only: the 2D drawing of this system never rejects a pixel
  // by depth (every vertex is at z 0 and the test is less-or-equal).
  void GetDepthSize(int& w, int& h) const { w = depth_w_; h = depth_h_; }
  void SetDepthSize(int w, int h) { depth_w_ = w; depth_h_ = h; }

  // Clears every bound target (colour ARGB); depth and stencil have no storage.
  bool Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil);

  // ---- state ----
  void SetBlend(const BlendState& b) { blend_ = b; }
  const BlendState& blend() const { return blend_; }
  void SetFilter(Filter min, Filter mag) { min_filter_ = min; mag_filter_ = mag; }
  Filter min_filter() const { return min_filter_; }
  Filter mag_filter() const { return mag_filter_; }
  void SetTexture(int stage, Texture* t);  // the device holds a reference
  Texture* texture(int stage) const { return stage >= 0 && stage < 2 ? textures_[stage] : nullptr; }
  void SetVertexFormat(uint32_t fvf) { fvf_ = fvf; }
  uint32_t vertex_format() const { return fvf_; }
  // Rectangle that drawing is limited to (the viewport); cleared by SetRenderTarget(0).
  void SetViewport(const Rect& r) { viewport_ = r; }
  const Rect& viewport() const { return viewport_; }
  // The pixel program that replaces texture x diffuse + specular for the following draws
  // (the effects' passes); null for the fixed pipeline. Not owned.
  void SetPixelProgram(const PixelProgram* p) { program_ = p; }
  const PixelProgram* pixel_program() const { return program_; }
  void SetDepthTest(bool on) { depth_test_ = on; }
  bool depth_test() const { return depth_test_; }

  // ---- drawing ----
  bool BeginScene();
  bool EndScene();
  bool in_scene() const { return in_scene_; }
  // Draws from user memory with 32-bit indices. False when the vertex format is not a
  // pre-transformed one, an index is out of range, or the device is lost.
  bool DrawIndexedUP(PrimitiveType type, uint32_t vertex_count, uint32_t primitive_count, const uint32_t* indices,
                     const void* vertices, uint32_t stride);

  // ---- copies ----
  // Copies src_rect of src into dst_rect of dst, converting formats; sizes must match
  // (no scaling). Null rectangles mean the whole surface.
  static bool CopySurface(Surface* dst, const Rect* dst_rect, Surface* src, const Rect* src_rect);

  // ---- present and reset ----
  DeviceState TestCooperativeLevel() const { return state_; }
  // A window-mode switch (or a test) takes the device away; `resettable` says whether
  // Reset may be called now.
  void MarkLost(bool resettable) { state_ = resettable ? DeviceState::kNeedsReset : DeviceState::kLost; }
  // Rebuilds the back buffer for the new configuration. False when the device is lost
  // but not yet resettable.
  bool Reset(const PresentConfig& config);
  // Shows the back buffer in the window; false (nothing shown) while the device is lost.
  bool Present();
  std::unique_ptr<SwapChain> CreateSwapChain(Window* window, int width, int height);

  // ---- statistics for tests and the debug overlay ----
  struct Stats {
    uint64_t draw_calls = 0, primitives = 0, scenes = 0, presents = 0;
  };
  const Stats& stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }

  // Threads that share the drawing: stripes of the target are handed out among them.
  void SetWorkerThreads(int n);
  int worker_threads() const;
  // Makes every recorded draw; returns when the targets hold them.
  void FinishDrawing();
  // Runs job(piece) for every piece in 0 .. pieces - 1 on the worker threads and the
  // caller (on the caller alone without workers), and returns when all are done. The
  // recorded draws are made first.
  void RunInParallel(int pieces, const std::function<void(int)>& job);

 private:
  GpuDevice() = default;
  class Workers;
  Window* window_ = nullptr;
  PresentConfig config_;
  Surface* back_ = nullptr;
  Surface* targets_[kMaxRenderTargets] = {};
  Texture* textures_[2] = {};
  BlendState blend_;
  Filter min_filter_ = Filter::kPoint, mag_filter_ = Filter::kPoint;
  uint32_t fvf_ = 0;
  const PixelProgram* program_ = nullptr;
  Rect viewport_;
  bool depth_test_ = true;
  bool in_scene_ = false;
  int depth_w_ = 0, depth_h_ = 0;
  DeviceState state_ = DeviceState::kOk;
  Stats stats_;
  std::unique_ptr<Workers> workers_;
  std::unique_ptr<DrawList> list_;  // with workers only
};

}  // namespace plat::gpu
