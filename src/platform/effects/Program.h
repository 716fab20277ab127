// Inside the effects module: what a native pixel program sees (samplers, the parameters,
// one span of pixels with their interpolated attributes) and how a technique's passes are
// described.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/effects/Effect.h"

namespace plat::fx {

struct C4 {
  float r = 0, g = 0, b = 0, a = 0;  // 0..1
};

inline C4 Unpack(uint32_t c) {
  constexpr float k = 1.0f / 255.0f;
  return {static_cast<float>((c >> 16) & 255) * k, static_cast<float>((c >> 8) & 255) * k,
          static_cast<float>(c & 255) * k, static_cast<float>(c >> 24) * k};
}
inline uint32_t ToByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint32_t>(v * 255.0f + 0.5f);
}
inline uint32_t Pack(const C4& c) {
  return ToByte(c.a) << 24 | ToByte(c.r) << 16 | ToByte(c.g) << 8 | ToByte(c.b);
}
inline float Luma(const C4& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }
inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float Frac(float v) { return v - std::floor(v); }

// A texture as the programs read it: ARGB pixels, clamp addressing.
struct Sampler {
  const uint32_t* px = nullptr;  // null: no texture (reads as opaque white, as unbound stages do)
  int pitch = 0, w = 0, h = 0;
  bool linear = false;

  explicit operator bool() const { return px != nullptr; }
  uint32_t Fetch(int x, int y) const {
    x = x < 0 ? 0 : (x >= w ? w - 1 : x);
    y = y < 0 ? 0 : (y >= h ? h - 1 : y);
    return px[static_cast<size_t>(y) * pitch + x];
  }
  C4 Point(float u, float v) const {
    if (!px) return {1, 1, 1, 1};
    return Unpack(Fetch(static_cast<int>(std::floor(u * w)), static_cast<int>(std::floor(v * h))));
  }
  C4 Bilinear(float u, float v) const {
    if (!px) return {1, 1, 1, 1};
    const float fx = u * w - 0.5f, fy = v * h - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
    const float ax = fx - x0f, ay = fy - y0f;
    const C4 a = Unpack(Fetch(x0, y0)), b = Unpack(Fetch(x0 + 1, y0)), c = Unpack(Fetch(x0, y0 + 1)),
             d = Unpack(Fetch(x0 + 1, y0 + 1));
    auto mix = [&](float p, float q, float r, float s) {
      return (p * (1 - ax) + q * ax) * (1 - ay) + (r * (1 - ax) + s * ax) * ay;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
  }
  C4 Sample(float u, float v) const { return linear ? Bilinear(u, v) : Point(u, v); }
  // The texel under a screen pixel when the texture is a 1:1 copy of the screen.
  C4 At(int x, int y) const { return px ? Unpack(Fetch(x, y)) : C4{1, 1, 1, 1}; }
};

// What one pass of a program reads.
struct PassInputs {
  const Effect* fx = nullptr;
  Sampler stage0;  // the texture of the draw command, with its filter
  Sampler tex[kParamCount - kFirstTextureParam];
  int target_w = 0, target_h = 0;  // size of render target 0

  const float* F(Param p) const { return fx->Floats(p); }
  float F1(Param p) const { return fx->Floats(p)[0]; }
  const Sampler& T(Param p) const { return tex[static_cast<int>(p) - kFirstTextureParam]; }
};

// One run of pixels on a row, with the attributes at each pixel centre.
constexpr int kSpanMax = 256;
struct Span {
  int x = 0, y = 0, n = 0;
  const float* u = nullptr;
  const float* v = nullptr;
  const uint32_t* diffuse = nullptr;
  const uint32_t* specular = nullptr;
};

// Writes n source colours (ARGB) for the span.
using SpanProgram = void (*)(const PassInputs& in, const Span& s, uint32_t* out);

enum class Target : uint8_t { kNone, kRT0, kRT1, kRT2, kParam };
enum class PassBlend : uint8_t { kCommand, kWrite, kAlpha, kAdd };

struct PassOutput {
  Target target = Target::kNone;
  Param param = Param::kCount;  // for Target::kParam
  PassBlend blend = PassBlend::kCommand;
};

struct PassDesc {
  SpanProgram program = nullptr;
  PassOutput out;
  PassOutput also;  // a second target that receives the same colours
};

struct TechniqueDesc {
  const char* name;
  uint64_t params;  // bit per Param
  int pass_count;
  PassDesc passes[2];
};

const TechniqueDesc& NativeTechnique(int index);

// Shading as the fixed pipeline does it: texel x diffuse + specular.
inline C4 Modulate(const C4& t, uint32_t diffuse, uint32_t specular) {
  if (diffuse == 0xFFFFFFFFu && (specular & 0x00FFFFFFu) == 0) return t;
  const C4 d = Unpack(diffuse), s = Unpack(specular);
  return {t.r * d.r + s.r, t.g * d.g + s.g, t.b * d.b + s.b, t.a * d.a};
}

}  // namespace plat::fx
