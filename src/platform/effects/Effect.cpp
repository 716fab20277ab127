// The effect object: what a file declares, its parameter storage, and the pass runner that
// rasterizes a batch once per pass and hands each span of pixels to the pass's program.
#include "platform/effects/Effect.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/effects/Program.h"

namespace plat::fx {

namespace {

// Accepts an effect by the technique names found in its data and draws batches with the matching
// native programs. Create turns the names into a bit mask and gathers the parameters those
// techniques use; handles are then table indexes plus one, with 0 for none. DrawBatch goes pass by
// pass: it collects the output surfaces, prepares the inputs, and lets SpanRunner cut the
// triangles into spans that the program colours and BlendRow merges into each output. Bands of
// rows may run in parallel within a pass, but passes follow one another because a later one may
// read what an earlier one wrote.
const char* const kParamNames[kParamCount] = {
    "fPower", "fValue", "fShift", "fColorHosei", "fColor", "fWidth", "fSU", "fTexelN", "fTexelX", "fEdgeColor",
    "src_uv", "src_wh", "src_texel", "diff_uv", "diff_wh", "diff_texel", "diff_centeruv", "diff_size",
    "diff_texel_matrix", "normal_texel", "bloom_texelA", "bloom_texelB",
    "tex_r", "tex_Fade", "tex_Noise", "src_texture", "diffuse_texture", "temp_textureA", "temp_textureB",
    "temp_texture", "temp_texture0", "temp_texture1", "normal_texture", "targetTex0", "targetTex1",
};

bool IdentChar(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// Whole-identifier occurrences of `word` in the data.
bool HasToken(const uint8_t* d, size_t n, const char* word, size_t* after = nullptr, size_t from = 0) {
  // A hit needs a non-identifier byte or the end of the data on both sides, so "technique" is not
  // found in "technique10". after is set only on a hit.
  const size_t w = std::strlen(word);
  for (size_t i = from; i + w <= n; ++i) {
    if (std::memcmp(d + i, word, w) != 0) continue;
    if (i > 0 && IdentChar(d[i - 1])) continue;
    if (i + w < n && IdentChar(d[i + w])) continue;
    if (after) *after = i + w;
    return true;
  }
  return false;
}

// The native techniques named by the data: in text after the keyword "technique"; in a
// compiled image (which holds zero bytes) as any whole identifier of its string table.
// Sets *declares when the data declares any technique at all.
uint64_t NamedTechniques(const uint8_t* d, size_t n, bool* declares) {
  // A zero byte anywhere makes the data count as a compiled image.
  const bool binary = std::memchr(d, 0, n) != nullptr;
  uint64_t mask = 0;
  *declares = false;
  if (binary) {
    // Bit i stands for native technique i, so the 64-bit mask has room for at most 64 of them. An
    // image that names none of them counts as declaring nothing, unlike text, where an unknown
    // name is still a declaration.
    for (int i = 0; i < NativeTechniqueCount(); ++i)
      if (HasToken(d, n, NativeTechniqueName(i))) mask |= uint64_t{1} << i;
    *declares = mask != 0;
    return mask;
  }
  size_t pos = 0, after = 0;
  while (HasToken(d, n, "technique", &after, pos)) {
    size_t i = after;
    while (i < n && (d[i] == ' ' || d[i] == '\t' || d[i] == '\r' || d[i] == '\n')) ++i;
    size_t j = i;
    while (j < n && IdentChar(d[j])) ++j;
    if (j > i) {
      *declares = true;
      std::string name(reinterpret_cast<const char*>(d + i), j - i);
      const int k = FindNativeTechnique(name.c_str());
      if (k >= 0) mask |= uint64_t{1} << k;
    }
    // Resuming after the name keeps a technique that is itself called "technique" from being read
    // as a new keyword. pos moves forward on each hit, so the loop ends.
    pos = j > after ? j : after;
  }
  return mask;
}

bool Is32(const gpu::Surface* s) {
  return s && (s->format() == gpu::Format::kA8R8G8B8 || s->format() == gpu::Format::kX8R8G8B8);
}

// ---- blending of a span into a 32-bit row ----
inline uint32_t Mul8(uint32_t a, uint32_t b) {
  // a * b / 255 rounded to nearest without a division. For 200 and 128: 25600 + 128 = 25728, plus
  // 25728 >> 8 = 100 gives 25828, and >> 8 gives 100.
  const uint32_t v = a * b + 128;
  return (v + (v >> 8)) >> 8;
}

void BlendRow(uint32_t* dst, const uint32_t* src, int n, PassBlend blend, const gpu::BlendState& command, bool x8) {
  // An X8 surface has no alpha of its own; its top byte is read and written as 255.
  const uint32_t keep = x8 ? 0xFF000000u : 0;
  switch (blend) {
    case PassBlend::kWrite:
      for (int i = 0; i < n; ++i) dst[i] = src[i] | keep;
      return;
    case PassBlend::kAlpha:
      for (int i = 0; i < n; ++i) {
        const uint32_t s = src[i], a = s >> 24;
        if (a == 0) continue;
        const uint32_t d = dst[i] | keep;
        uint32_t o = 0;
        // The two weights add up to 255, so a channel's sum stays within 255 and cannot carry into
        // the next one. Source 200 at alpha 128 over 100 gives 100 + 50 = 150.
        for (int sh = 0; sh < 24; sh += 8)
          o |= (Mul8((s >> sh) & 255, a) + Mul8((d >> sh) & 255, 255 - a)) << sh;
        // Alpha is added and capped, not weighted like the colours: 128 over 200 gives 255.
        const uint32_t oa = std::min<uint32_t>(255, a + (d >> 24));
        dst[i] = o | oa << 24 | keep;
      }
      return;
    case PassBlend::kAdd:
      for (int i = 0; i < n; ++i) {
        const uint32_t s = src[i], a = s >> 24;
        if (a == 0) continue;
        const uint32_t d = dst[i] | keep;
        uint32_t o = 0;
        for (int sh = 0; sh < 32; sh += 8) {
          // Colours are scaled by the source alpha before they are added, while alpha itself is
          // added as it is. Source 200 at alpha 128 adds 100, so a channel at 180 stops at 255.
          const uint32_t add = sh == 24 ? a : Mul8((s >> sh) & 255, a);
          o |= std::min<uint32_t>(255, ((d >> sh) & 255) + add) << sh;
        }
        dst[i] = o | keep;
      }
      return;
    case PassBlend::kCommand:
      // Known states go to the fast loops above. The repeated call passes a fixed blend, so it
      // goes one level deep at most; other states are worked out pixel by pixel.
      switch (gpu::ClassifyBlend(command)) {
        case gpu::BlendKernel::kAlpha: return BlendRow(dst, src, n, PassBlend::kAlpha, command, x8);
        case gpu::BlendKernel::kAdd: return BlendRow(dst, src, n, PassBlend::kAdd, command, x8);
        case gpu::BlendKernel::kWrite:
        case gpu::BlendKernel::kOpaque: return BlendRow(dst, src, n, PassBlend::kWrite, command, x8);
        default:
          for (int i = 0; i < n; ++i) dst[i] = gpu::BlendPixel(command, src[i], dst[i], x8);
          return;
      }
  }
}

struct OutputSurface {
  gpu::Surface* s = nullptr;  // one reference held
  PassBlend blend = PassBlend::kCommand;
  gpu::Rect clip;
};

// ---- rasterization into spans ----
struct Plane {
  // A value that changes linearly over the screen: base at the origin, dx and dy its change per
  // pixel.
  double base = 0, dx = 0, dy = 0;
  double At(double x, double y) const { return base + dx * x + dy * y; }
};


// Positions are checked by the coverage; the passes also interpolate u and v.
bool Finite(const gpu::Vertex& v) { return std::isfinite(v.u) && std::isfinite(v.v); }

// Fills triangles for one pass within one band of rows. It holds references and pointers to the
// caller's data and owns none of it, so it must not outlive the call that made it.
class SpanRunner {
 public:
  SpanRunner(const PassInputs& in, const PassDesc& pass, OutputSurface* outs, int out_count,
             const gpu::BlendState& command, int band_top, int band_bottom)
      : in_(in), pass_(pass), outs_(outs), out_count_(out_count), command_(command) {
    // The same span goes to all outputs and BlendRow checks no bounds, so the clip is what they
    // have in common: outputs 1280 and 640 wide are both drawn 640 wide. outs[0] is read at once,
    // so there must be at least one output.
    clip_ = outs[0].clip;
    clip_.top = std::max(clip_.top, band_top);
    clip_.bottom = std::min(clip_.bottom, band_bottom);
    for (int i = 1; i < out_count; ++i) {
      clip_.left = std::max(clip_.left, outs[i].clip.left);
      clip_.top = std::max(clip_.top, outs[i].clip.top);
      clip_.right = std::min(clip_.right, outs[i].clip.right);
      clip_.bottom = std::min(clip_.bottom, outs[i].clip.bottom);
    }
  }

  // Pixels whose centres lie inside the triangle, top-left rule, as the fixed pipeline
  // fills them, so that a quad drawn with a technique covers the pixels it covers without.
  void Triangle(const gpu::Vertex& va, const gpu::Vertex& vb, const gpu::Vertex& vc) {
    if (!Finite(va) || !Finite(vb) || !Finite(vc)) return;
    gpu::TriangleCoverage cover;
    if (!cover.Setup(va, vb, vc, clip_)) return;
    // Positions and values below are both taken through cover.v, so they stay paired whatever
    // order Setup gives the corners.
    const gpu::Vertex* const* v = cover.v;
    const double det = (static_cast<double>(v[1]->x) - v[0]->x) * (static_cast<double>(v[2]->y) - v[0]->y) -
                       (static_cast<double>(v[2]->x) - v[0]->x) * (static_cast<double>(v[1]->y) - v[0]->y);
    if (det == 0) return;
    const double inv = 1.0 / det;
    auto plane = [&](double f0, double f1, double f2) {
      const double x0 = v[0]->x, y0 = v[0]->y;
      const double x1 = v[1]->x - x0, y1 = v[1]->y - y0, x2 = v[2]->x - x0, y2 = v[2]->y - y0;
      const double g1 = f1 - f0, g2 = f2 - f0;
      Plane p;
      // Solves for the plane through the three corner values. Corners (0,0), (10,0), (0,10) with
      // values 0, 1, 0 have det 100, so dx = 1 * 10 / 100 = 0.1, dy = 0, and x = 5 gives 0.5.
      p.dx = (g1 * y2 - g2 * y1) * inv;
      p.dy = (g2 * x1 - g1 * x2) * inv;
      p.base = f0 - p.dx * x0 - p.dy * y0;
      return p;
    };
    const Plane pu = plane(v[0]->u, v[1]->u, v[2]->u), pv = plane(v[0]->v, v[1]->v, v[2]->v);
    const bool flat = va.diffuse == vb.diffuse && va.diffuse == vc.diffuse && va.specular == vb.specular &&
                      va.specular == vc.specular;
    Plane pc[8];
    if (!flat) {
      for (int k = 0; k < 8; ++k) {
        // k 0 to 3 are the bytes of diffuse, 4 to 7 those of specular, lowest byte first: k = 6 is
        // specular shifted by 16.
        const int sh = (k & 3) * 8;
        auto ch = [&](const gpu::Vertex* x) { return static_cast<double>(((k < 4 ? x->diffuse : x->specular) >> sh) & 255); };
        pc[k] = plane(ch(v[0]), ch(v[1]), ch(v[2]));
      }
    }
    for (int y = cover.row0; y < cover.row1; ++y) {
      int x0, count;
      if (!cover.Row(y, &x0, &count)) continue;
      // Run works in fixed arrays of kSpanMax entries, so a longer row is cut into pieces.
      for (int x = x0; x < x0 + count; x += kSpanMax) {
        const int n = std::min(kSpanMax, x0 + count - x);
        Run(x, y, n, pu, pv, flat ? nullptr : pc, va.diffuse, va.specular);
      }
    }
  }

 private:
  void Run(int x, int y, int n, const Plane& pu, const Plane& pv, const Plane* pc, uint32_t dif, uint32_t spec) {
    float u[kSpanMax], v[kSpanMax];
    uint32_t d[kSpanMax], s[kSpanMax], out[kSpanMax];
    const double u0 = pu.At(x, y), v0 = pv.At(x, y);
    for (int i = 0; i < n; ++i) {
      // Computed from the start of the span each time; adding dx step by step would pile up
      // rounding errors.
      u[i] = static_cast<float>(u0 + pu.dx * i);
      v[i] = static_cast<float>(v0 + pv.dx * i);
    }
    if (pc) {
      for (int i = 0; i < n; ++i) {
        uint32_t cd = 0, cs = 0;
        for (int k = 0; k < 8; ++k) {
          // Rounding can push a value slightly past the corner colours. Without the clamp a 256
          // would spill into the next channel's byte.
          double c = std::clamp(pc[k].At(x + i, y), 0.0, 255.0);
          uint32_t b = static_cast<uint32_t>(c + 0.5);
          if (k < 4) cd |= b << ((k & 3) * 8); else cs |= b << ((k & 3) * 8);
        }
        d[i] = cd;
        s[i] = cs;
      }
    } else {
      std::fill(d, d + n, dif);
      std::fill(s, s + n, spec);
    }
    Span span{x, y, n, u, v, d, s};
    // The program runs once per span and its result is blended into each output separately, with
    // that output's own blend.
    pass_.program(in_, span, out);
    for (int k = 0; k < out_count_; ++k) {
      gpu::Surface* t = outs_[k].s;
      BlendRow(t->Row32(y) + x, out, n, outs_[k].blend, command_, t->format() == gpu::Format::kX8R8G8B8);
    }
  }

  const PassInputs& in_;
  const PassDesc& pass_;
  OutputSurface* outs_;
  int out_count_;
  const gpu::BlendState& command_;
  gpu::Rect clip_;
};

Sampler SamplerOf(gpu::Surface* s, bool linear) {
  Sampler out;
  if (!s) return out;
  // Points straight at the surface's pixels, without a copy, so it suits only inputs that the pass
  // does not write. A null surface gives a default Sampler.
  out.px = s->ArgbPixels();
  out.pitch = s->argb_pitch();
  out.w = s->width();
  out.h = s->height();
  out.linear = linear;
  return out;
}

}  // namespace

const char* ParamName(Param p) {
  // kParamNames must keep the order of the Param enum, since names, storage and the bits of
  // params_ share one index.
  const int i = static_cast<int>(p);
  return i >= 0 && i < kParamCount ? kParamNames[i] : "";
}

Effect* Effect::Create(const uint8_t* data, size_t size) {
  if (!data || size == 0) return nullptr;
  bool declares = false;
  const uint64_t mask = NamedTechniques(data, size, &declares);
  // Text that names only unknown techniques still makes an effect, with an empty mask, so its
  // lookups all return 0.
  if (!declares) return nullptr;
  Effect* e = new (std::nothrow) Effect();
  if (!e) return nullptr;
  e->techniques_ = mask;
  for (int i = 0; i < NativeTechniqueCount(); ++i)
    if (mask & (uint64_t{1} << i)) e->params_ |= NativeTechnique(i).params;
  return e;
}

Effect::~Effect() { UnbindTextures(); }

int Effect::FindTechnique(const char* name) const {
  if (!name) return 0;
  const int i = FindNativeTechnique(name);
  // The technique must both have a native program and be named by this effect's data.
  if (i < 0 || !(techniques_ & (uint64_t{1} << i))) return 0;
  return i + 1;
}

int Effect::FindParameter(const char* name) const {
  if (!name) return 0;
  for (int p = 0; p < kParamCount; ++p)
    if ((params_ & (uint64_t{1} << p)) && std::strcmp(kParamNames[p], name) == 0) return p + 1;
  return 0;
}

bool Effect::SetValue(int param, const void* data, uint32_t size) {
  if (param < 1 || param > kParamCount || !(params_ & (uint64_t{1} << (param - 1)))) return false;
  const int p = param - 1;
  if (p >= kFirstTextureParam) {
    if (size != sizeof(void*) || !data) return false;
    gpu::Texture* t = nullptr;
    // data points at the texture pointer, not at the texture. memcpy reads it without asking for
    // alignment.
    std::memcpy(&t, data, sizeof t);
    gpu::Texture*& slot = textures_[p - kFirstTextureParam];
    // The new reference is taken before the old one is dropped: when the same texture is set
    // again, releasing first could destroy it.
    if (t) t->AddRef();
    if (slot) slot->Release();
    slot = t;
    return true;
  }
  if (!data || size == 0 || size > sizeof values_[p]) return false;
  // A short write clears the rest: 4 bytes leave the first float set and the other three at 0.
  std::memset(values_[p], 0, sizeof values_[p]);
  std::memcpy(values_[p], data, size);
  return true;
}

void Effect::UnbindTextures() {
  for (auto& t : textures_) {
    if (t) t->Release();
    t = nullptr;
  }
}

int Effect::PassCount(int technique) const {
  // DrawBatch relies on this 0 to turn away bad handles before it indexes the technique table.
  if (technique < 1 || technique > NativeTechniqueCount() || !(techniques_ & (uint64_t{1} << (technique - 1)))) return 0;
  return NativeTechnique(technique - 1).pass_count;
}

int Effect::DrawBatch(gpu::GpuDevice* device, int technique, gpu::PrimitiveType type, uint32_t vertex_count,
                      uint32_t primitive_count, const uint32_t* indices, const void* vertices, uint32_t stride) {
  if (!device || !indices || !vertices || stride < sizeof(gpu::Vertex) || PassCount(technique) == 0) return 0;
  if (device->TestCooperativeLevel() != gpu::DeviceState::kOk) return 0;
  // Lines and points have no area for a pixel program; they come only from debug drawing.
  if (type != gpu::PrimitiveType::kTriangleList) return 0;
  // All indices are checked before anything is drawn, so a bad one leaves the targets untouched.
  // The count is 64-bit because 1431655766 * 3 would wrap to 2 in 32 bits.
  for (uint64_t i = 0; i < static_cast<uint64_t>(primitive_count) * 3; ++i)
    if (indices[i] >= vertex_count) return 0;
  const TechniqueDesc& tech = NativeTechnique(technique - 1);
  const auto* base = static_cast<const uint8_t*>(vertices);
  auto vert = [&](uint32_t i) {
    gpu::Vertex v;
    // The stride may exceed the vertex size and leave vertices unaligned, so each is copied out.
    std::memcpy(&v, base + static_cast<size_t>(i) * stride, sizeof v);
    return v;
  };
  const gpu::BlendState command = device->blend();
  const bool linear = device->mag_filter() == gpu::Filter::kLinear;
  int drawn = 0;
  for (int p = 0; p < tech.pass_count; ++p) {
    const PassDesc& pass = tech.passes[p];
    OutputSurface outs[2];
    int out_count = 0;
    for (const PassOutput* o : {&pass.out, &pass.also}) {
      gpu::Surface* s = nullptr;
      switch (o->target) {
        case Target::kRT0: s = device->GetRenderTarget(0); break;
        case Target::kRT1: s = device->GetRenderTarget(1); break;
        case Target::kRT2: s = device->GetRenderTarget(2); break;
        case Target::kParam:
          // GetRenderTarget hands over a reference that must be released; level0 does not, so one
          // is added here to let all outputs be released alike.
          if (gpu::Texture* t = BoundTexture(o->param)) (s = t->level0())->AddRef();
          break;
        case Target::kNone: break;
      }
      if (!s) continue;
      if (!Is32(s)) {
        s->Release();
        continue;
      }
      OutputSurface& os = outs[out_count++];
      os.s = s;
      os.blend = o->blend;
      os.clip = gpu::Rect{0, 0, s->width(), s->height()};
      if (o->target == Target::kRT0) {
        // Only render target 0 is limited by the viewport, cut to the surface: a left edge of -10
        // becomes 0. Other outputs are open over their whole area.
        const gpu::Rect& vp = device->viewport();
        os.clip = gpu::Rect{std::max(0, vp.left), std::max(0, vp.top), std::min(s->width(), vp.right),
                            std::min(s->height(), vp.bottom)};
      }
    }
    // A pass without a usable output is skipped and not counted in the result.
    if (out_count == 0) continue;
    // A pass that reads a texture it also writes reads what was there before the pass:
    // such inputs are copied first.
    // The copies live in buffers kept per thread from pass to pass (a frame-sized copy
    // per screen pass is the common case).
    thread_local std::vector<std::vector<uint32_t>> copies;
    size_t used = 0;
    auto input = [&](gpu::Surface* s, bool lin) {
      for (int k = 0; k < out_count; ++k) {
        if (outs[k].s != s) continue;
        // Growing the outer vector moves the inner ones but keeps their pixel buffers, so samplers
        // already pointing into earlier copies stay valid. used starts at 0 in each pass, so the
        // buffers are filled again.
        if (copies.size() <= used) copies.emplace_back();
        std::vector<uint32_t>& c = copies[used++];
        c.resize(static_cast<size_t>(s->width()) * s->height());
        s->ReadArgb(gpu::Rect{0, 0, s->width(), s->height()}, c.data(), s->width());
        Sampler out;
        out.px = c.data();
        out.pitch = out.w = s->width();
        out.h = s->height();
        out.linear = lin;
        return out;
      }
      return SamplerOf(s, lin);
    };
    PassInputs in;
    in.fx = this;
    // Stage 0 follows the device's magnification filter; textures bound as parameters are sampled
    // linearly whatever it is set to.
    if (gpu::Texture* t0 = device->texture(0)) in.stage0 = input(t0->level0(), linear);
    for (int k = 0; k < kParamCount - kFirstTextureParam; ++k)
      if (textures_[k]) in.tex[k] = input(textures_[k]->level0(), true);
    if (gpu::Surface* rt = device->GetRenderTarget(0)) {
      in.target_w = rt->width();
      in.target_h = rt->height();
      rt->Release();
    }
    // Rows are split into bands over the device's worker count: the programs only read
    // their inputs and each band writes its own rows.
    const int top = outs[0].clip.top, rows = outs[0].clip.bottom - top;
    // Fewer than 64 rows stay in one band. The edges are top + rows * b / bands: 100 rows from 10
    // in 3 bands split at 10, 43, 76 and 110, so neighbours share an edge and no row is missed or
    // drawn twice.
    const int bands = rows >= 64 ? std::clamp(device->worker_threads(), 1, 16) : 1;
    auto band = [&](int b) {
      SpanRunner run(in, pass, outs, out_count, command, top + rows * b / bands, top + rows * (b + 1) / bands);
      // Each band goes through all triangles in batch order, so where they overlap, the blending
      // order on a row does not depend on the number of bands.
      for (uint32_t i = 0; i < primitive_count; ++i)
        run.Triangle(vert(indices[3 * i]), vert(indices[3 * i + 1]), vert(indices[3 * i + 2]));
    };
    // The bands use this pass's locals, its copies and the surfaces released below, so they must
    // all be done when this returns.
    device->RunInParallel(bands, band);
    for (int k = 0; k < out_count; ++k) {
      outs[k].s->Touch();
      outs[k].s->Release();
    }
    ++drawn;
  }
  return drawn;
}

}  // namespace plat::fx
