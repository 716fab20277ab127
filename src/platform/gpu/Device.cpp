// The software graphics device.
#include "platform/gpu/Device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <immintrin.h>

#include "platform/gpu/DrawList.h"
#include "platform/gpu/Fill.h"
#include "platform/window/Window.h"

namespace plat::gpu {

// A small pool that shares one job's pieces between the calling thread and the workers.
// Thread i starts on its own share of the pieces (the same share from job to job, so a
// stripe of the target tends to stay in one core's cache), then helps with the others'.
// The caller starts at once and waits only for pieces already claimed, so a worker that
// wakes late (the machine is busy) finds less to do and delays nothing. A worker that
// finished watches for the next job for a short while before it sleeps: the draws of a
// frame follow each other closely, and waking a sleeping thread costs more than most draws.
class GpuDevice::Workers {
 public:
  explicit Workers(int n) : count_(n), shares_(new Share[n]) {
    for (int i = 1; i < n; ++i) threads_.emplace_back([this, i] { Loop(i); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> g(m_);
      quit_.store(true);
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  int count() const { return count_; }

  // Runs job(piece) for every piece in 0 .. pieces - 1, on this thread and the workers.
  void Run(int pieces, const std::function<void(int)>& job) {
    for (int base = 0; base < pieces; base += kMaxPieces) {
      const int n = std::min(pieces - base, kMaxPieces);
      if (base == 0 && n == pieces) {
        RunPieces(n, job);
      } else {
        const std::function<void(int)> part = [&](int k) { job(base + k); };
        RunPieces(n, part);
      }
    }
  }

 private:
  // A share's state word: the job's generation, the share's next unclaimed piece and its
  // end, changed together so that a claim can never mix two jobs.
  static constexpr int kMaxPieces = 0xFFFF;
  static uint64_t ShareState(uint32_t gen, uint32_t next, uint32_t end) {
    return uint64_t{gen} << 32 | next << 16 | end;
  }
  struct alignas(64) Share {
    std::atomic<uint64_t> state{0};
  };

  void RunPieces(int pieces, const std::function<void(int)>& job) {
    // The previous job's pieces are all done, so no worker reads these now.
    job_.store(&job, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    const uint32_t gen = ++gen_counter_;
    for (int i = 0; i < count_; ++i)
      shares_[i].state.store(ShareState(gen, static_cast<uint32_t>(pieces * i / count_),
                                        static_cast<uint32_t>(pieces * (i + 1) / count_)),
                             std::memory_order_release);
    generation_.store(gen);  // publishes the job
    if (sleepers_.load() > 0) {
      std::lock_guard<std::mutex> g(m_);
      cv_.notify_all();
    }
    const int mine = Work(0, gen, job);
    // What is left was claimed by workers, which are on it now.
    for (int spins = 0; done_.load(std::memory_order_acquire) + mine < pieces; ++spins) {
      if (spins < 4096) _mm_pause();
      else std::this_thread::yield();
    }
  }

  // Claims the next piece of share `i` of job `gen`; false when that share has none left or
  // belongs to a newer job.
  bool Claim(int i, uint32_t gen, int* piece) {
    std::atomic<uint64_t>& state = shares_[i].state;
    uint64_t s = state.load(std::memory_order_acquire);
    for (;;) {
      const uint32_t next = static_cast<uint32_t>(s >> 16) & 0xFFFF, end = static_cast<uint32_t>(s) & 0xFFFF;
      if (static_cast<uint32_t>(s >> 32) != gen || next >= end) return false;
      if (state.compare_exchange_weak(s, s + (uint64_t{1} << 16), std::memory_order_acq_rel, std::memory_order_acquire)) {
        *piece = static_cast<int>(next);
        return true;
      }
    }
  }
  // Does the pieces of this thread's share, then the others'; returns how many it did.
  template <class Each>
  int Work(int self, uint32_t gen, const Each& each) {
    int n = 0;
    for (int d = 0; d < count_; ++d)
      for (int k; Claim((self + d) % count_, gen, &k); ++n) each(k);
    return n;
  }
  void Loop(int self) {
    uint32_t seen = 0;
    for (;;) {
      uint32_t gen = generation_.load();
      for (auto until = std::chrono::steady_clock::now() + kWatch; gen == seen && !quit_.load(std::memory_order_relaxed);
           gen = generation_.load()) {
        for (int i = 0; i < 64 && generation_.load(std::memory_order_relaxed) == seen; ++i) _mm_pause();
        if (std::chrono::steady_clock::now() >= until) {
          std::unique_lock<std::mutex> l(m_);
          sleepers_.fetch_add(1);
          cv_.wait(l, [&] { return quit_.load() || generation_.load() != seen; });
          sleepers_.fetch_sub(1);
        }
      }
      if (quit_.load()) return;
      seen = gen;
      // The job is read only with one of its pieces claimed: until that piece is counted
      // done, the caller waits and the job stays alive.
      Work(self, gen, [this](int k) {
        (*job_.load(std::memory_order_relaxed))(k);
        done_.fetch_add(1, std::memory_order_release);
      });
    }
  }
  static constexpr std::chrono::microseconds kWatch{50};
  int count_;
  std::unique_ptr<Share[]> shares_;
  std::vector<std::thread> threads_;
  uint32_t gen_counter_ = 0;  // the caller's
  std::atomic<uint32_t> generation_{0};
  std::atomic<const std::function<void(int)>*> job_{nullptr};
  std::atomic<int> done_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<bool> quit_{false};
  std::mutex m_;
  std::condition_variable cv_;
};

SwapChain::~SwapChain() {
  if (back_) back_->Release();
}

bool SwapChain::Present() {
  if (!window_ || !back_) return false;
  window_->PresentPixels(back_->Row32(0), back_->width(), back_->height(), back_->pitch());
  window_->FrameShown();
  return true;
}

std::unique_ptr<GpuDevice> GpuDevice::Create(Window* window, const PresentConfig& config) {
  if (!IsRenderTargetFormat(config.format)) return nullptr;
  Surface* back = Surface::Create(config.width, config.height, config.format, Pool::kDefault, kUsageRenderTarget);
  if (!back) return nullptr;
  std::unique_ptr<GpuDevice> d(new GpuDevice());
  d->window_ = window;
  d->config_ = config;
  d->back_ = back;
  if (config.depth_buffer) d->SetDepthSize(config.width, config.height);
  d->SetRenderTarget(0, back);
  int threads = config.worker_threads;
  if (threads <= 0) threads = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
  d->SetWorkerThreads(threads);
  return d;
}

GpuDevice::~GpuDevice() {
  list_.reset();
  workers_.reset();
  for (auto*& t : targets_)
    if (t) t->Release(), t = nullptr;
  for (auto*& t : textures_)
    if (t) t->Release(), t = nullptr;
  if (back_) back_->Release();
}

bool GpuDevice::SetRenderTarget(int index, Surface* s) {
  if (index < 0 || index >= kMaxRenderTargets) return false;
  if (index == 0 && !s) return false;
  if (s && !IsRenderTargetFormat(s->format())) return false;
  if (s) s->AddRef();
  if (targets_[index]) targets_[index]->Release();
  targets_[index] = s;
  if (index == 0) viewport_ = Rect{0, 0, s->width(), s->height()};
  return true;
}

Surface* GpuDevice::GetRenderTarget(int index) {
  if (index < 0 || index >= kMaxRenderTargets || !targets_[index]) return nullptr;
  targets_[index]->AddRef();
  return targets_[index];
}

void GpuDevice::SetTexture(int stage, Texture* t) {
  if (stage < 0 || stage >= 2 || textures_[stage] == t) return;
  if (t) t->AddRef();
  if (textures_[stage]) textures_[stage]->Release();
  textures_[stage] = t;
}

bool GpuDevice::Clear(uint32_t flags, uint32_t argb, float, uint32_t) {
  if (!(flags & kClearTarget)) return true;
  for (Surface* s : targets_) {
    if (!s) continue;
    const uint32_t v = s->format() == Format::kX8R8G8B8 ? (argb | 0xFF000000u) : argb;
    const Rect r = s == targets_[0] ? viewport_ : Rect{0, 0, s->width(), s->height()};
    const int left = std::max(0, r.left), right = std::min(s->width(), r.right);
    const int top = std::max(0, r.top), bottom = std::min(s->height(), r.bottom);
    if (list_ && !targets_[1] && !targets_[2]) {
      // The one target's clear goes into its draw list, among the draws.
      list_->Fill(s, Rect{left, top, right, bottom}, v);
    } else if (left == 0 && right == s->width() && s->pitch() == 4 * s->width()) {
      // Whole rows of a packed surface: one run.
      if (top < bottom) FillPixels(s->Row32(top), (bottom - top) * right, v);
    } else {
      for (int y = top; y < bottom; ++y) FillPixels(s->Row32(y) + left, right - left, v);
    }
    s->Touch();
  }
  return true;
}

bool GpuDevice::BeginScene() {
  if (in_scene_) return false;
  in_scene_ = true;
  ++stats_.scenes;
  return true;
}

bool GpuDevice::EndScene() {
  if (!in_scene_) return false;
  in_scene_ = false;
  return true;
}

void GpuDevice::SetWorkerThreads(int n) {
  n = std::clamp(n, 1, 32);
  if (n == worker_threads()) return;
  list_.reset();  // finishes what it holds
  workers_.reset();
  if (n > 1) {
    workers_ = std::make_unique<Workers>(n);
    list_ = std::make_unique<DrawList>([this](int pieces, const std::function<void(int)>& job) { workers_->Run(pieces, job); });
  }
}

void GpuDevice::FinishDrawing() {
  if (list_) list_->Finish();
}

int GpuDevice::worker_threads() const { return workers_ ? workers_->count() : 1; }

void GpuDevice::RunInParallel(int pieces, const std::function<void(int)>& job) {
  // The job may read or write any surface, from any thread: the recorded draws go first.
  FinishDrawing();
  if (workers_ && pieces > 1) {
    workers_->Run(pieces, job);
    return;
  }
  for (int k = 0; k < pieces; ++k) job(k);
}

namespace {

// Draws primitives on the calling thread as they come.
struct Immediate {
  RasterTarget rt;
  const RasterTexture* tex;
  const RasterState* rs;
  void Quad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    DrawRectQuad(rt, *tex, *rs, a, b, c, d);
  }
  void Triangle(const Vertex& a, const Vertex& b, const Vertex& c) { DrawTriangle(rt, *tex, *rs, a, b, c); }
  void Line(const Vertex& a, const Vertex& b) { DrawLine(rt, *tex, *rs, a, b); }
};

// Hands a draw's primitives to `sink` in order: the two triangles of a quad
// (n, n+1, n+2)(n+3, n+2, n+1) that form a plain rectangle as one quad, every other
// triangle alone, and lines.
template <class Sink>
void WalkPrimitives(PrimitiveType type, uint32_t count, const uint32_t* indices, const uint8_t* base, uint32_t stride,
                    Sink& sink) {
  auto vert = [&](uint32_t i) -> Vertex {
    Vertex v;
    std::memcpy(&v, base + static_cast<size_t>(i) * stride, sizeof v);
    return v;
  };
  if (type == PrimitiveType::kLineList) {
    for (uint32_t p = 0; p < count; ++p) sink.Line(vert(indices[2 * p]), vert(indices[2 * p + 1]));
    return;
  }
  for (uint32_t p = 0; p < count; ++p) {
    const uint32_t* ix = indices + 3 * p;
    const Vertex a = vert(ix[0]), b = vert(ix[1]), c = vert(ix[2]);
    if (p + 1 < count && ix[3] != ix[0] && ix[4] == ix[2] && ix[5] == ix[1]) {
      const Vertex d = vert(ix[3]);
      if (IsRectQuad(a, b, c, d)) {
        sink.Quad(a, b, c, d);
        ++p;
        continue;
      }
    }
    sink.Triangle(a, b, c);
  }
}

}  // namespace

bool GpuDevice::DrawIndexedUP(PrimitiveType type, uint32_t vertex_count, uint32_t primitive_count,
                              const uint32_t* indices, const void* vertices, uint32_t stride) {
  if (state_ != DeviceState::kOk || !targets_[0] || !indices || !vertices) return false;
  if ((fvf_ & kFvfPositionMask) != kFvfXyzRhw || !(fvf_ & kFvfDiffuse) || !(fvf_ & kFvfSpecular) ||
      (fvf_ & kFvfTexCountMask) == 0 || stride < sizeof(Vertex))
    return false;
  uint32_t per = type == PrimitiveType::kTriangleList ? 3 : type == PrimitiveType::kLineList ? 2 : 0;
  if (per == 0) return false;
  const uint64_t index_count = static_cast<uint64_t>(primitive_count) * per;
  for (uint64_t i = 0; i < index_count; ++i)
    if (indices[i] >= vertex_count) return false;
  ++stats_.draw_calls;
  stats_.primitives += primitive_count;

  Surface* target = targets_[0];
  const Rect clip{std::max(0, viewport_.left), std::max(0, viewport_.top), std::min(target->width(), viewport_.right),
                  std::min(target->height(), viewport_.bottom)};
  if (clip.left >= clip.right || clip.top >= clip.bottom) return true;
  Surface* sampled = nullptr;
  RasterTexture tex;
  if (Texture* t = textures_[0]) {
    sampled = t->level0();
    if (sampled == target) return true;  // sampling the target being drawn is undefined; draw nothing
    tex = TextureView(sampled);
  }
  RasterState rs;
  rs.blend = blend_;
  rs.kernel = ClassifyBlend(blend_);
  rs.filter = mag_filter_;
  rs.program = program_;
  const auto* base = static_cast<const uint8_t*>(vertices);

  if (list_ && !program_) {
    // Recorded, to be drawn stripe by stripe on the workers when something needs the pixels.
    // (A pixel program is not owned by the device, so its draws are made at once.)
    list_->BeginDraw(target, clip, sampled, tex, rs);
    WalkPrimitives(type, primitive_count, indices, base, stride, *list_);
    // The bytes of a locked texture can change at any moment: its draws are made now.
    if (sampled && sampled->locked()) list_->Finish();
  } else {
    FinishDrawing();
    Immediate now;
    now.rt.pixels = target->Row32(0);
    now.rt.pitch = target->pitch() / 4;
    now.rt.x8 = target->format() == Format::kX8R8G8B8;
    now.rt.clip = clip;
    now.tex = &tex;
    now.rs = &rs;
    WalkPrimitives(type, primitive_count, indices, base, stride, now);
  }
  target->Touch();
  return true;
}

bool GpuDevice::CopySurface(Surface* dst, const Rect* dst_rect, Surface* src, const Rect* src_rect) {
  if (!dst || !src) return false;
  Rect s = src_rect ? *src_rect : Rect{0, 0, src->width(), src->height()};
  Rect d = dst_rect ? *dst_rect : Rect{0, 0, dst->width(), dst->height()};
  if (s.left < 0 || s.top < 0 || s.right > src->width() || s.bottom > src->height() || s.width() <= 0 ||
      s.height() <= 0)
    return false;
  if (d.left < 0 || d.top < 0 || d.right > dst->width() || d.bottom > dst->height()) return false;
  if (d.width() != s.width() || d.height() != s.height()) return false;
  std::vector<uint32_t> rows(static_cast<size_t>(s.width()) * s.height());
  src->ReadArgb(s, rows.data(), s.width());
  dst->WriteArgb(d, rows.data(), s.width());
  return true;
}

bool GpuDevice::Reset(const PresentConfig& config) {
  if (state_ == DeviceState::kLost) return false;
  FinishDrawing();
  Surface* back = Surface::Create(config.width, config.height, config.format, Pool::kDefault, kUsageRenderTarget);
  if (!back) return false;
  for (int i = 0; i < kMaxRenderTargets; ++i)
    if (targets_[i]) targets_[i]->Release(), targets_[i] = nullptr;
  SetTexture(0, nullptr);
  SetTexture(1, nullptr);
  if (back_) back_->Release();
  back_ = back;
  config_ = config;
  if (config.depth_buffer) SetDepthSize(config.width, config.height);
  SetRenderTarget(0, back_);
  in_scene_ = false;
  state_ = DeviceState::kOk;
  return true;
}

bool GpuDevice::Present() {
  FinishDrawing();
  if (state_ != DeviceState::kOk) return false;
  ++stats_.presents;
  if (window_) {
    window_->PresentPixels(back_->Row32(0), back_->width(), back_->height(), back_->pitch());
    window_->FrameShown();
  }
  return true;
}

std::unique_ptr<SwapChain> GpuDevice::CreateSwapChain(Window* window, int width, int height) {
  Surface* back = Surface::Create(width, height, Format::kX8R8G8B8, Pool::kDefault, kUsageRenderTarget);
  if (!back) return nullptr;
  std::unique_ptr<SwapChain> sc(new SwapChain());
  sc->window_ = window;
  sc->back_ = back;
  return sc;
}

}  // namespace plat::gpu
