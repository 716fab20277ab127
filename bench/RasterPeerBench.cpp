// The software device beside two CPU compositors, pixman and SDL's software renderer, on
// the same workloads, timed in turn within one run: each case prints how many times its
// time the peers take (vs_pixman, vs_sdl: above 1 means the device is faster), and the
// threaded cases how many times faster 2, 4 and 8 threads are than 1 (x2_vs_x1 ...).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/gpu/Device.h"

namespace {

using namespace plat::gpu;

constexpr int kTargetW = 640, kTargetH = 480;

enum class Op { kAlpha, kAdd, kOpaque, kSolid };

struct Case {
  Op op;
  Filter filter;
  float scale;
  bool game_mapping;  // u and v from half a texel to 1, as the game's sprites are drawn
  int count;          // sprites per frame
  int size;           // sprite edge in texels
  uint32_t diffuse = 0xFFFFFFFFu;
  float angle = 0;  // turned about the sprite's centre, in radians
};

// Sprite pixels: an opaque middle, a soft edge and a transparent border.
std::vector<uint32_t> SpritePixels(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int dx = std::abs(2 * x - w), dy = std::abs(2 * y - h);
      int r = std::max(dx * 256 / w, dy * 256 / h);
      uint32_t a = r < 160 ? 255 : r < 230 ? static_cast<uint32_t>(rng() & 255) : 0;
      px[static_cast<size_t>(y) * w + x] = a << 24 | (rng() & 0xFFFFFF);
    }
  return px;
}

// Where the sprites go: spread over the target, some partly off it; a full-screen layer
// (count 1 of 512 texels or more, and solid overlays) sits at the origin.
std::vector<std::pair<int, int>> Offsets(const Case& c) {
  if (c.op == Op::kSolid || c.size >= 512) return std::vector<std::pair<int, int>>(c.count, {0, 0});
  std::mt19937 rng(9);
  std::vector<std::pair<int, int>> at;
  for (int i = 0; i < c.count; ++i)
    at.emplace_back(static_cast<int>(rng() % (kTargetW + c.size / 2)) - c.size / 4,
                    static_cast<int>(rng() % (kTargetH + c.size / 2)) - c.size / 4);
  return at;
}

// The square of target pixels that holds the drawn sprite, turned or not.
int BoxSize(const Case& c) {
  const double edge = c.size * c.scale;
  return static_cast<int>(std::ceil(edge * (std::fabs(std::cos(c.angle)) + std::fabs(std::sin(c.angle)))));
}

BlendState BlendOf(Op op) {
  BlendState b;
  b.enable = true;
  b.src = BlendFactor::kSrcAlpha;
  b.dst = op == Op::kAdd ? BlendFactor::kOne : BlendFactor::kInvSrcAlpha;
  b.separate_alpha = true;
  b.src_alpha = BlendFactor::kSrcAlpha;
  b.dst_alpha = BlendFactor::kOne;
  if (op == Op::kOpaque) b = BlendState{true, BlendOp::kAdd, BlendFactor::kOne, BlendFactor::kZero};
  return b;
}

constexpr uint32_t kOverlay = 0x60203040;

// ---- the device

struct DeviceSide {
  explicit DeviceSide(int threads) : dev(GpuDevice::Create(nullptr, {})) {
    dev->SetWorkerThreads(threads);
    dev->SetVertexFormat(0x1C4);
  }
  void Finish() {}
  std::unique_ptr<GpuDevice> dev;
};

class DeviceLayer {
 public:
  DeviceLayer(const Case& c, const std::vector<uint32_t>& px, DeviceSide&) : c_(c) {
    if (c.op != Op::kSolid) {
      tex_ = Texture::Create(c.size, c.size, 0, Format::kA8R8G8B8, Pool::kManaged);
      Surface* s = tex_->level0();
      s->Lock();
      for (int y = 0; y < c.size; ++y)
        std::copy_n(px.data() + static_cast<size_t>(y) * c.size, c.size, s->Row32(y));
      s->Unlock();
    }
    const float w = c.op == Op::kSolid ? kTargetW : c.size * c.scale;
    const float h = c.op == Op::kSolid ? kTargetH : c.size * c.scale;
    const float u0 = c.game_mapping ? 0.5f / c.size : 0.0f, u1 = 1.0f;
    const uint32_t colour = c.op == Op::kSolid ? kOverlay : c.diffuse;
    const float co = std::cos(c.angle), si = std::sin(c.angle);
    for (auto [x, y] : Offsets(c)) {
      const float cx = static_cast<float>(x) + w / 2, cy = static_cast<float>(y) + h / 2;
      auto at = [&](float dx, float dy, float u, float v) {
        return Vertex{cx + dx * co - dy * si, cy + dx * si + dy * co, 0, 1, colour, 0, u, v};
      };
      const uint32_t n = static_cast<uint32_t>(verts_.size());
      verts_.push_back(at(-w / 2, -h / 2, u0, u0));
      verts_.push_back(at(w / 2, -h / 2, u1, u0));
      verts_.push_back(at(-w / 2, h / 2, u0, u1));
      verts_.push_back(at(w / 2, h / 2, u1, u1));
      for (uint32_t k : {0u, 1u, 2u, 3u, 2u, 1u}) idx_.push_back(n + k);
    }
  }
  ~DeviceLayer() {
    if (tex_) tex_->Release();
  }
  void Draw(DeviceSide& side) {
    GpuDevice& d = *side.dev;
    d.SetFilter(c_.filter, c_.filter);
    d.SetBlend(BlendOf(c_.op));
    d.SetTexture(0, tex_);
    d.DrawIndexedUP(PrimitiveType::kTriangleList, static_cast<uint32_t>(verts_.size()),
                    static_cast<uint32_t>(idx_.size() / 3), idx_.data(), verts_.data(), sizeof(Vertex));
    d.SetTexture(0, nullptr);
  }

 private:
  Case c_;
  Texture* tex_ = nullptr;
  std::vector<Vertex> verts_;
  std::vector<uint32_t> idx_;
};

// ---- pixman

struct PixmanSide {
  PixmanSide() : px(kTargetW * kTargetH) {
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kTargetW, kTargetH, px.data(), kTargetW * 4);
  }
  ~PixmanSide() { pixman_image_unref(dst); }
  void Finish() {}
  std::vector<uint32_t> px;
  pixman_image_t* dst = nullptr;
};

class PixmanLayer {
 public:
  PixmanLayer(const Case& c, std::vector<uint32_t> px, PixmanSide&) : c_(c), src_px_(std::move(px)), at_(Offsets(c)) {
    if (c.op == Op::kSolid) {
      const pixman_color_t col{0x2020, 0x3030, 0x4040, 0x6060};
      src_ = pixman_image_create_solid_fill(&col);
      return;
    }
    src_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, c.size, c.size, src_px_.data(), c.size * 4);
    // Target pixels of the drawn box back to texels with the device's mapping: pixman
    // samples at pixel centres (x + 0.5), the device at x; about the box's centre, turned
    // back, scaled by the texels per pixel, onto the middle of the texture range.
    const double u0 = c.game_mapping ? 0.5 / c.size : 0.0, u1 = 1.0;
    const double k = (u1 - u0) / c.scale, centre = (u0 + u1) / 2 * c.size, box = BoxSize(c) / 2.0;
    pixman_f_transform_t f;
    pixman_f_transform_init_translate(&f, -box - 0.5, -box - 0.5);
    pixman_f_transform_rotate(&f, nullptr, std::cos(-c.angle), std::sin(-c.angle));
    pixman_f_transform_scale(&f, nullptr, k, k);
    pixman_f_transform_translate(&f, nullptr, centre, centre);
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src_, &t);
    pixman_image_set_filter(src_, c.filter == Filter::kLinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                            nullptr, 0);
    pixman_image_set_repeat(src_, c.angle != 0 ? PIXMAN_REPEAT_NONE : PIXMAN_REPEAT_PAD);
  }
  ~PixmanLayer() { pixman_image_unref(src_); }
  void Draw(PixmanSide& side) {
    const pixman_op_t op = c_.op == Op::kAdd ? PIXMAN_OP_ADD : c_.op == Op::kOpaque ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
    const int w = c_.op == Op::kSolid ? kTargetW : BoxSize(c_);
    const int h = c_.op == Op::kSolid ? kTargetH : w;
    const int shift = (BoxSize(c_) - static_cast<int>(std::lround(c_.size * c_.scale))) / 2;
    for (auto [x, y] : at_)
      pixman_image_composite32(op, src_, nullptr, side.dst, 0, 0, 0, 0, x - shift, y - shift, w, h);
  }

 private:
  Case c_;
  std::vector<uint32_t> src_px_;
  std::vector<std::pair<int, int>> at_;
  pixman_image_t* src_ = nullptr;
};

// ---- SDL's software renderer

struct SdlSide {
  SdlSide() : px(kTargetW * kTargetH) {
    dst = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), kTargetW, kTargetH, 32, kTargetW * 4, SDL_PIXELFORMAT_RGB888);
    renderer = SDL_CreateSoftwareRenderer(dst);
  }
  ~SdlSide() {
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(dst);
  }
  void Finish() { SDL_RenderFlush(renderer); }
  std::vector<uint32_t> px;
  SDL_Surface* dst = nullptr;
  SDL_Renderer* renderer = nullptr;
};

class SdlLayer {
 public:
  SdlLayer(const Case& c, std::vector<uint32_t> px, SdlSide& side) : c_(c), src_px_(std::move(px)), at_(Offsets(c)) {
    mode_ = c.op == Op::kAdd ? SDL_BLENDMODE_ADD : c.op == Op::kOpaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    if (c.op == Op::kSolid || !side.renderer) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(src_px_.data(), c.size, c.size, 32, c.size * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    tex_ = SDL_CreateTextureFromSurface(side.renderer, s);
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(tex_, mode_);
    SDL_SetTextureScaleMode(tex_, c.filter == Filter::kLinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  ~SdlLayer() {
    if (tex_) SDL_DestroyTexture(tex_);
  }
  void Draw(SdlSide& side) {
    if (c_.op == Op::kSolid) {
      SDL_SetRenderDrawBlendMode(side.renderer, mode_);
      SDL_SetRenderDrawColor(side.renderer, 0x20, 0x30, 0x40, 0x60);
      for (size_t i = 0; i < at_.size(); ++i) SDL_RenderFillRect(side.renderer, nullptr);
      return;
    }
    const int w = static_cast<int>(std::lround(c_.size * c_.scale));
    for (auto [x, y] : at_) {
      const SDL_Rect r{x, y, w, w};
      if (c_.angle != 0)
        SDL_RenderCopyEx(side.renderer, tex_, nullptr, &r, c_.angle * 57.29577951308232, nullptr, SDL_FLIP_NONE);
      else
        SDL_RenderCopy(side.renderer, tex_, nullptr, &r);
    }
  }

 private:
  Case c_;
  std::vector<uint32_t> src_px_;
  std::vector<std::pair<int, int>> at_;
  SDL_BlendMode mode_;
  SDL_Texture* tex_ = nullptr;
};

// A frame of one or more layers drawn in order into one target.
template <class Side, class Layer>
class Frame {
 public:
  template <class... SideArgs>
  Frame(const std::vector<Case>& cases, SideArgs... args) : side_(args...) {
    for (const Case& c : cases) layers_.push_back(std::make_unique<Layer>(c, SpritePixels(c.size, c.size, c.size), side_));
  }
  void Draw() {
    for (auto& l : layers_) l->Draw(side_);
    side_.Finish();
  }

 private:
  Side side_;
  std::vector<std::unique_ptr<Layer>> layers_;
};

double Now(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class Runner>
double Seconds(Runner& r, clockid_t clock = CLOCK_MONOTONIC) {
  const double t0 = Now(clock);
  r.Draw();
  return Now(clock) - t0;
}

// One core each; the three draw in turn every iteration, so a busy machine slows them alike.
// All three draw on this thread, so its CPU time is what each takes: the time the thread
// waits for a core on a shared machine is left out.
void VersusPeers(benchmark::State& state, std::vector<Case> cases) {
  Frame<DeviceSide, DeviceLayer> ours(cases, 1);
  Frame<PixmanSide, PixmanLayer> pixman(cases);
  Frame<SdlSide, SdlLayer> sdl(cases);
  double t_ours = 0, t_pixman = 0, t_sdl = 0;
  for (auto _ : state) {
    const double t = Seconds(ours, CLOCK_THREAD_CPUTIME_ID);
    state.SetIterationTime(t);
    t_ours += t;
    t_pixman += Seconds(pixman, CLOCK_THREAD_CPUTIME_ID);
    t_sdl += Seconds(sdl, CLOCK_THREAD_CPUTIME_ID);
    benchmark::ClobberMemory();
  }
  state.counters["vs_pixman"] = t_pixman / t_ours;
  state.counters["vs_sdl"] = t_sdl / t_ours;
}

// 1, 2, 4 and 8 threads in turn; the manual time is that of 4.
void Threads(benchmark::State& state, std::vector<Case> cases) {
  constexpr int kCounts[] = {1, 2, 4, 8};
  std::vector<std::unique_ptr<Frame<DeviceSide, DeviceLayer>>> frames;
  for (int n : kCounts) frames.push_back(std::make_unique<Frame<DeviceSide, DeviceLayer>>(cases, n));
  double t[std::size(kCounts)] = {};
  for (auto _ : state) {
    for (size_t k = 0; k < frames.size(); ++k) {
      const double s = Seconds(*frames[k]);
      t[k] += s;
      if (kCounts[k] == 4) state.SetIterationTime(s);
    }
    benchmark::ClobberMemory();
  }
  for (size_t k = 1; k < frames.size(); ++k) state.counters["x" + std::to_string(kCounts[k]) + "_vs_x1"] = t[0] / t[k];
}

void Register() {
  using F = Filter;
  struct Named {
    const char* name;
    std::vector<Case> cases;
  };
  const Named named[] = {
      {"point_alpha_1to1", {{Op::kAlpha, F::kPoint, 1.0f, true, 16, 256}}},
      {"point_alpha_1to1_uv01", {{Op::kAlpha, F::kPoint, 1.0f, false, 16, 256}}},
      {"point_alpha_x1.25", {{Op::kAlpha, F::kPoint, 1.25f, true, 16, 256}}},
      {"point_alpha_x1.25_uv01", {{Op::kAlpha, F::kPoint, 1.25f, false, 16, 256}}},
      {"bilinear_alpha_1to1", {{Op::kAlpha, F::kLinear, 1.0f, true, 16, 256}}},
      {"bilinear_alpha_x1.25", {{Op::kAlpha, F::kLinear, 1.25f, true, 16, 256}}},
      {"bilinear_alpha_x1.25_uv01", {{Op::kAlpha, F::kLinear, 1.25f, false, 16, 256}}},
      {"bilinear_alpha_rotated", {{Op::kAlpha, F::kLinear, 1.0f, false, 16, 256, 0xFFFFFFFFu, 0.5f}}},
      {"bilinear_alpha_rotated_x1.25", {{Op::kAlpha, F::kLinear, 1.25f, false, 16, 256, 0xFFFFFFFFu, 0.5f}}},
      {"point_add_1to1", {{Op::kAdd, F::kPoint, 1.0f, true, 16, 256}}},
      {"bilinear_add_x1.25", {{Op::kAdd, F::kLinear, 1.25f, true, 16, 256}}},
      {"point_opaque_1to1", {{Op::kOpaque, F::kPoint, 1.0f, true, 16, 256}}},
      {"point_opaque_x1.25", {{Op::kOpaque, F::kPoint, 1.25f, false, 16, 256}}},
      {"solid_overlay_x3", {{Op::kSolid, F::kPoint, 1.0f, false, 3, 256}}},
      {"sprites_10_32", {{Op::kAlpha, F::kPoint, 1.0f, true, 10, 32}}},
      {"sprites_100_32", {{Op::kAlpha, F::kPoint, 1.0f, true, 100, 32}}},
      {"sprites_1000_32", {{Op::kAlpha, F::kPoint, 1.0f, true, 1000, 32}}},
      {"sprites_10_256", {{Op::kAlpha, F::kPoint, 1.0f, true, 10, 256}}},
      {"sprites_100_256", {{Op::kAlpha, F::kPoint, 1.0f, true, 100, 256}}},
      {"sprites_1000_256", {{Op::kAlpha, F::kPoint, 1.0f, true, 1000, 256}}},
      // A busy battle frame: a background, 40 large sprites, 500 additive particles and
      // three full-screen overlays.
      {"busy_frame",
       {{Op::kAlpha, F::kPoint, 1.25f, true, 1, 512},
        {Op::kAlpha, F::kLinear, 1.0f, true, 40, 256},
        {Op::kAdd, F::kPoint, 1.0f, true, 500, 32, 0xC0FFFFFFu},
        {Op::kSolid, F::kPoint, 1.0f, false, 3, 256}}},
  };
  for (const Named& n : named)
    benchmark::RegisterBenchmark((std::string("Peers/") + n.name).c_str(), VersusPeers, n.cases)->UseManualTime();
  for (const Named& n : named)
    benchmark::RegisterBenchmark((std::string("Threads/") + n.name).c_str(), Threads, n.cases)->UseManualTime();
}

const bool kRegistered = (Register(), true);

}  // namespace
