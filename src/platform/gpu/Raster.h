// The rasterizer of the software device: pre-transformed triangles and lines drawn into a
// 32-bit target with Direct3D 9's conventions (pixel centres on integer coordinates,
// top-left fill rule, colour interpolated per triangle, texture x diffuse + specular,
// point or bilinear sampling with clamp addressing, fixed blend kernels).
#pragma once

#include <cstdint>

#include "platform/gpu/Surface.h"

namespace plat::gpu {

// The first 32 bytes of every pre-transformed vertex the device draws.
struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(Vertex) == 32);

enum class BlendFactor : uint8_t {
  kZero, kOne, kSrcColor, kInvSrcColor, kSrcAlpha, kInvSrcAlpha, kDestAlpha, kInvDestAlpha,
  kDestColor, kInvDestColor,
};
enum class BlendOp : uint8_t { kAdd, kSubtract, kRevSubtract, kMin, kMax };

// The blend equation: colour = op(src * src_factor, dst * dst_factor); with separate_alpha
// the alpha channel uses its own factors (and alpha_op).
struct BlendState {
  bool enable = false;
  BlendOp op = BlendOp::kAdd;
  BlendFactor src = BlendFactor::kOne, dst = BlendFactor::kZero;
  bool separate_alpha = false;
  BlendOp alpha_op = BlendOp::kAdd;
  BlendFactor src_alpha = BlendFactor::kOne, dst_alpha = BlendFactor::kZero;
  bool operator==(const BlendState&) const = default;
};

enum class Filter : uint8_t { kPoint, kLinear };

// Blend equations with a fast kernel; anything else runs the general one.
enum class BlendKernel : uint8_t {
  kWrite,          // blending off
  kAlpha,          // src alpha / inv src alpha, alpha: src alpha / one
  kAdd,            // src alpha / one
  kRevSubtract,    // dst - src * src alpha, alpha added
  kInvert,         // src * (1 - dst colour), alpha added
  kOpaque,         // one / zero with separate alpha one / zero
  kDestAlphaMask,  // colour kept, dst alpha * (1 - src alpha)
  kZero,           // everything zero
  kGeneral,
};
BlendKernel ClassifyBlend(const BlendState& b);

struct RasterTarget {
  uint32_t* pixels = nullptr;
  int pitch = 0;  // pixels per row
  bool x8 = false;  // X8R8G8B8: alpha reads and writes as 255
  Rect clip;        // drawn pixels stay inside
};

struct RasterTexture {
  const uint32_t* pixels = nullptr;  // null: untextured (the texture reads as opaque white)
  int pitch = 0;
  int w = 0, h = 0;
};

// The inputs of one span for a pixel program.
struct SpanInput {
  int x = 0, y = 0, n = 0;         // pixels x .. x + n - 1 of row y
  float u = 0, v = 0, du = 0, dv = 0;  // normalised texture coordinates at x and per pixel
  const uint32_t* diffuse = nullptr;   // n interpolated colours
  const uint32_t* specular = nullptr;
  const uint32_t* texel = nullptr;     // n samples of stage 0, or null when untextured
};

// A pixel program (the native form of an effect's pass): it writes the n source colours
// of a span, which the blend stage then combines with the target. Called per span, from
// several threads at once for large draws, so it must not change shared state.
class PixelProgram {
 public:
  virtual ~PixelProgram() = default;
  virtual void ShadeSpan(const SpanInput& in, uint32_t* out) const = 0;
};

struct RasterState {
  BlendKernel kernel = BlendKernel::kWrite;
  BlendState blend;
  Filter filter = Filter::kPoint;
  const PixelProgram* program = nullptr;  // null: texture x diffuse + specular
};

// The pixels a triangle covers by Direct3D's rules (pixel centres on integers, top-left
// fill, positions snapped to 1/256 pixel), inside a clip rectangle. The fixed pipeline and
// the effect passes both fill through it, so a quad covers the same pixels either way.
class TriangleCoverage {
 public:
  // False when the triangle covers nothing inside the clip (degenerate, off the clip, or
  // with positions that are not finite).
  bool Setup(const Vertex& a, const Vertex& b, const Vertex& c, const Rect& clip);
  // The covered run [*x, *x + *n) of row y; false when the row has none.
  bool Row(int y, int* x, int* n) const;

  const Vertex* v[3] = {};  // the corners, turned to one winding
  int row0 = 0, row1 = 0;   // rows [row0, row1) may hold covered pixels

 private:
  struct Edge {
    int64_t x0, y0, dx, dy, bias;
  } e_[3] = {};
  int col0_ = 0, col1_ = 0;
};

void DrawTriangle(const RasterTarget& t, const RasterTexture& tex, const RasterState& s, const Vertex& a,
                  const Vertex& b, const Vertex& c);
// The two triangles (a, b, c) and (d, c, b) of a quad whose corners a (top-left), b, c, d
// form an axis-aligned rectangle with uniform colours and axis-aligned texture
// coordinates. False when the quad is not of that shape (then draw it as triangles).
bool DrawRectQuad(const RasterTarget& t, const RasterTexture& tex, const RasterState& s, const Vertex& a,
                  const Vertex& b, const Vertex& c, const Vertex& d);
// Whether DrawRectQuad takes the quad (it depends on the corners alone, not on the clip).
bool IsRectQuad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);
void DrawLine(const RasterTarget& t, const RasterTexture& tex, const RasterState& s, const Vertex& a,
              const Vertex& b);

// Sampling for pixel programs that read further textures: the same point and bilinear
// arithmetic as the rasterizer, with clamp or wrap addressing. u and v are normalised.
enum class Address : uint8_t { kClamp, kWrap };
uint32_t SampleTexture(const RasterTexture& t, float u, float v, Filter f, Address a = Address::kClamp);
// The view of a surface that the sampler reads (refreshes a converted copy if needed;
// call it before spreading work over threads).
RasterTexture TextureView(Surface* s);

// The per-pixel arithmetic, exposed for tests: the shaded source of one pixel and one
// blended result.
uint32_t ShadePixel(uint32_t texel, uint32_t diffuse, uint32_t specular);
uint32_t BlendPixel(const BlendState& b, uint32_t src, uint32_t dst, bool x8);
// Keeps the shortcuts out (the AVX2 kernels, the unclamped and the direct-run sampling),
// so that tests can compare them with the plain SSE2 paths.
void ForceBaselineForTests(bool on);
// Everything per pixel: clamped sampling, a filled source buffer and the general blend
// equation, the reference that every faster path must give byte for byte.
void ForceGeneralPathForTests(bool on);

}  // namespace plat::gpu
