// The AVX2 forms of the programs in VectorPrograms.h. Lane i of every vector is pixel i of
// an eight-pixel block, computed with the float operations of the scalar code in the scalar
// code's order (Sampler::Point and Bilinear, Unpack, Modulate and Pack in Program.h, TapSum
// and the programs in Techniques.cpp): the same products and sums, nothing fused or
// regrouped, the scalar branches taken per lane by masks. The taps are gathered with the
// clamped texel indices.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/effects/VectorPrograms.h"

#define TVOS_AVX2 __attribute__((target("avx2")))

namespace plat::fx {

namespace {

using P = Param;

struct V4 {
  __m256 r, g, b, a;
};

// The stage-0 texture as the lanes address it.
struct Texture8 {
  const int* px = nullptr;  // null: unbound, every tap reads opaque white
  bool linear = false;
  __m256 w, h;
  __m256i pitch, last_x, last_y;
};

// Gathers index texels by 32-bit offsets, and a texture of no texels has no clamped texel.
bool Vectorisable(const Sampler& s) {
  return !s || (s.w > 0 && s.h > 0 && static_cast<int64_t>(s.h) * s.pitch <= INT32_MAX);
}

TVOS_AVX2 inline Texture8 Load(const Sampler& s) {
  Texture8 t;
  t.px = reinterpret_cast<const int*>(s.px);
  t.linear = s.linear;
  t.w = _mm256_set1_ps(static_cast<float>(s.w));
  t.h = _mm256_set1_ps(static_cast<float>(s.h));
  t.pitch = _mm256_set1_epi32(s.pitch);
  t.last_x = _mm256_set1_epi32(s.w - 1);
  t.last_y = _mm256_set1_epi32(s.h - 1);
  return t;
}

TVOS_AVX2 inline V4 Splat(float v) {
  const __m256 x = _mm256_set1_ps(v);
  return {x, x, x, x};
}

TVOS_AVX2 inline V4 Unpack8(__m256i c) {
  const __m256 k = _mm256_set1_ps(1.0f / 255.0f);
  const __m256i m = _mm256_set1_epi32(255);
  auto channel = [&](__m256i v) TVOS_AVX2 { return _mm256_mul_ps(_mm256_cvtepi32_ps(v), k); };
  return {channel(_mm256_and_si256(_mm256_srli_epi32(c, 16), m)), channel(_mm256_and_si256(_mm256_srli_epi32(c, 8), m)),
          channel(_mm256_and_si256(c, m)), channel(_mm256_srli_epi32(c, 24))};
}

TVOS_AVX2 inline __m256 Floor(__m256 v) { return _mm256_round_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }

// Sampler::Fetch's clamp addressing: the row offset of a texel row, the column of a texel.
TVOS_AVX2 inline __m256i Row(const Texture8& t, __m256i y) {
  return _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(y, _mm256_setzero_si256()), t.last_y), t.pitch);
}
TVOS_AVX2 inline __m256i Column(const Texture8& t, __m256i x) {
  return _mm256_min_epi32(_mm256_max_epi32(x, _mm256_setzero_si256()), t.last_x);
}
TVOS_AVX2 inline V4 Texel(const Texture8& t, __m256i row, __m256i column) {
  return Unpack8(_mm256_i32gather_epi32(t.px, _mm256_add_epi32(row, column), 4));
}

TVOS_AVX2 inline V4 Point8(const Texture8& t, __m256 u, __m256 v) {
  const __m256i x = _mm256_cvttps_epi32(Floor(_mm256_mul_ps(u, t.w)));
  const __m256i y = _mm256_cvttps_epi32(Floor(_mm256_mul_ps(v, t.h)));
  return Texel(t, Row(t, y), Column(t, x));
}

TVOS_AVX2 inline V4 Bilinear8(const Texture8& t, __m256 u, __m256 v) {
  const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
  const __m256 fx = _mm256_sub_ps(_mm256_mul_ps(u, t.w), half), fy = _mm256_sub_ps(_mm256_mul_ps(v, t.h), half);
  const __m256 x0f = Floor(fx), y0f = Floor(fy);
  const __m256i x0 = _mm256_cvttps_epi32(x0f), y0 = _mm256_cvttps_epi32(y0f);
  const __m256 ax = _mm256_sub_ps(fx, x0f), ay = _mm256_sub_ps(fy, y0f);
  const __m256 bx = _mm256_sub_ps(one, ax), by = _mm256_sub_ps(one, ay);
  const __m256i next = _mm256_set1_epi32(1);
  const __m256i r0 = Row(t, y0), r1 = Row(t, _mm256_add_epi32(y0, next));
  const __m256i c0 = Column(t, x0), c1 = Column(t, _mm256_add_epi32(x0, next));
  const V4 a = Texel(t, r0, c0), b = Texel(t, r0, c1), c = Texel(t, r1, c0), d = Texel(t, r1, c1);
  auto mix = [&](__m256 p, __m256 q, __m256 r, __m256 s) TVOS_AVX2 {
    return _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(p, bx), _mm256_mul_ps(q, ax)), by),
                         _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(r, bx), _mm256_mul_ps(s, ax)), ay));
  };
  return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
}

TVOS_AVX2 inline V4 Sample8(const Texture8& t, __m256 u, __m256 v) {
  if (!t.px) return Splat(1.0f);
  return t.linear ? Bilinear8(t, u, v) : Point8(t, u, v);
}

// TapSum: premultiplied taps and their weights, summed in the order they are added.
struct TapSum8 {
  __m256 r, g, b, a;
  float w = 0;  // the same in every lane

  TVOS_AVX2 TapSum8() : r(_mm256_setzero_ps()), g(r), b(r), a(r) {}
  TVOS_AVX2 void Add(const V4& c, float weight) {
    const __m256 k = _mm256_set1_ps(weight);
    r = _mm256_add_ps(r, _mm256_mul_ps(_mm256_mul_ps(c.r, c.a), k));
    g = _mm256_add_ps(g, _mm256_mul_ps(_mm256_mul_ps(c.g, c.a), k));
    b = _mm256_add_ps(b, _mm256_mul_ps(_mm256_mul_ps(c.b, c.a), k));
    a = _mm256_add_ps(a, _mm256_mul_ps(c.a, k));
    w += weight;
  }
  TVOS_AVX2 V4 Get() const {
    if (w == 0) return Splat(0.0f);
    const __m256 clear = _mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_LE_OQ);
    auto keep = [&](__m256 v) TVOS_AVX2 { return _mm256_andnot_ps(clear, v); };
    return {keep(_mm256_div_ps(r, a)), keep(_mm256_div_ps(g, a)), keep(_mm256_div_ps(b, a)),
            keep(_mm256_div_ps(a, _mm256_set1_ps(w)))};
  }
};

TVOS_AVX2 inline V4 Modulate8(const V4& t, __m256i diffuse, __m256i specular) {
  const __m256i plain = _mm256_and_si256(
      _mm256_cmpeq_epi32(diffuse, _mm256_set1_epi32(-1)),
      _mm256_cmpeq_epi32(_mm256_and_si256(specular, _mm256_set1_epi32(0x00FFFFFF)), _mm256_setzero_si256()));
  if (_mm256_movemask_epi8(plain) == -1) return t;
  const V4 d = Unpack8(diffuse), s = Unpack8(specular);
  const __m256 keep = _mm256_castsi256_ps(plain);
  return {_mm256_blendv_ps(_mm256_add_ps(_mm256_mul_ps(t.r, d.r), s.r), t.r, keep),
          _mm256_blendv_ps(_mm256_add_ps(_mm256_mul_ps(t.g, d.g), s.g), t.g, keep),
          _mm256_blendv_ps(_mm256_add_ps(_mm256_mul_ps(t.b, d.b), s.b), t.b, keep),
          _mm256_blendv_ps(_mm256_mul_ps(t.a, d.a), t.a, keep)};
}

TVOS_AVX2 inline __m256i ToByte8(__m256 v) {
  const __m256i rounded =
      _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
  const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ));
  const __m256 full = _mm256_cmp_ps(v, _mm256_set1_ps(1.0f), _CMP_GE_OQ);
  return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_and_si256(rounded, above)),
                                              _mm256_castsi256_ps(_mm256_set1_epi32(255)), full));
}

TVOS_AVX2 inline __m256i Pack8(const V4& c) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(ToByte8(c.a), 24), _mm256_slli_epi32(ToByte8(c.r), 16)),
                         _mm256_or_si256(_mm256_slli_epi32(ToByte8(c.g), 8), ToByte8(c.b)));
}

// Runs a program's texel function over the span eight pixels at a time, then Modulate and
// Pack. The last, short block is padded (texel (0, 0), white, no additive colour) and only
// its pixels are written.
template <class Texels>
TVOS_AVX2 void RunSpan(const Texels& texels, const Span& s, uint32_t* out) {
  auto block = [&](const float* u, const float* v, const uint32_t* d, const uint32_t* sp) TVOS_AVX2 {
    const V4 t = texels(_mm256_loadu_ps(u), _mm256_loadu_ps(v));
    return Pack8(Modulate8(t, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp))));
  };
  int i = 0;
  for (; i + 8 <= s.n; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), block(s.u + i, s.v + i, s.diffuse + i, s.specular + i));
  if (i == s.n) return;
  const int n = s.n - i;
  float u[8] = {}, v[8] = {};
  uint32_t d[8], sp[8] = {}, o[8];
  std::fill(d, d + 8, 0xFFFFFFFFu);
  std::copy(s.u + i, s.u + s.n, u);
  std::copy(s.v + i, s.v + s.n, v);
  std::copy(s.diffuse + i, s.diffuse + s.n, d);
  std::copy(s.specular + i, s.specular + s.n, sp);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), block(u, v, d, sp));
  std::copy(o, o + n, out + i);
}

// CharaBox: four taps a quarter of the pixel's footprint away, or the plain sample when the
// footprint is nil.
struct Box {
  Texture8 t;
  __m256 ox, oy;
  bool plain;

  TVOS_AVX2 explicit Box(const PassInputs& in) : t(Load(in.stage0)) {
    const float* tx = in.F(P::fTexelX);
    const float x = tx[0] * 0.25f, y = tx[1] * 0.25f;
    plain = x == 0 && y == 0;
    ox = _mm256_set1_ps(x), oy = _mm256_set1_ps(y);
  }
  TVOS_AVX2 V4 operator()(__m256 u, __m256 v) const {
    if (plain) return Sample8(t, u, v);
    const __m256 ul = _mm256_sub_ps(u, ox), ur = _mm256_add_ps(u, ox);
    const __m256 vt = _mm256_sub_ps(v, oy), vb = _mm256_add_ps(v, oy);
    TapSum8 s;
    s.Add(Sample8(t, ul, vt), 1);
    s.Add(Sample8(t, ur, vt), 1);
    s.Add(Sample8(t, ul, vb), 1);
    s.Add(Sample8(t, ur, vb), 1);
    return s.Get();
  }
};

// CharaDrawEx's tent: rows of taps top to bottom, each left to right, weighted 1 2 1.
struct Tent {
  Texture8 t;
  __m256 ox[3], oy[3];
  float weight[3][3];

  TVOS_AVX2 explicit Tent(const PassInputs& in) : t(Load(in.stage0)) {
    const float* tx = in.F(P::fTexelX);
    const float x = tx[0] * 0.5f, y = tx[1] * 0.5f;
    static const float kW[3] = {1, 2, 1};
    for (int k = 0; k < 3; ++k) {
      ox[k] = _mm256_set1_ps(static_cast<float>(k - 1) * x);
      oy[k] = _mm256_set1_ps(static_cast<float>(k - 1) * y);
      for (int j = 0; j < 3; ++j) weight[j][k] = kW[j] * kW[k];
    }
  }
  TVOS_AVX2 V4 operator()(__m256 u, __m256 v) const {
    TapSum8 s;
    for (int j = 0; j < 3; ++j) {
      const __m256 vj = _mm256_add_ps(v, oy[j]);
      for (int k = 0; k < 3; ++k) s.Add(Sample8(t, _mm256_add_ps(u, ox[k]), vj), weight[j][k]);
    }
    return s.Get();
  }
};

// CharaDrawEdge: the box over the edge colour where a neighbour a pixel away is covered.
struct Edge {
  Box box;
  __m256 ox, oy, ec[4];

  TVOS_AVX2 explicit Edge(const PassInputs& in) : box(in) {
    const float* tx = in.F(P::fTexelX);
    const float* tn = in.F(P::fTexelN);
    ox = _mm256_set1_ps(tx[0] != 0 ? tx[0] : tn[0]);
    oy = _mm256_set1_ps(tx[1] != 0 ? tx[1] : tn[1]);
    for (int k = 0; k < 4; ++k) ec[k] = _mm256_set1_ps(in.F(P::fEdgeColor)[k]);
  }
  TVOS_AVX2 V4 operator()(__m256 u, __m256 v) const {
    const V4 c = box(u, v);
    // std::max of a list: the first of the largest, a later tap taken only when greater.
    __m256 e = Sample8(box.t, _mm256_sub_ps(u, ox), v).a;
    for (const __m256 a : {Sample8(box.t, _mm256_add_ps(u, ox), v).a, Sample8(box.t, u, _mm256_sub_ps(v, oy)).a,
                           Sample8(box.t, u, _mm256_add_ps(v, oy)).a})
      e = _mm256_blendv_ps(e, a, _mm256_cmp_ps(e, a, _CMP_LT_OQ));
    e = _mm256_mul_ps(e, ec[3]);
    const __m256 rest = _mm256_sub_ps(_mm256_set1_ps(1.0f), c.a);
    const __m256 a = _mm256_add_ps(c.a, _mm256_mul_ps(e, rest));
    const __m256 covered = _mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_GT_OQ);
    auto over = [&](__m256 f, __m256 edge) TVOS_AVX2 {
      const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(f, c.a), _mm256_mul_ps(_mm256_mul_ps(edge, e), rest));
      return _mm256_and_ps(covered, _mm256_div_ps(mixed, a));
    };
    return {over(c.r, ec[0]), over(c.g, ec[1]), over(c.b, ec[2]), a};
  }
};

// The glow blur: the texel centre under each pixel and four taps about it, summed in that
// order, then a fifth of the sum.
struct Glow {
  Texture8 t;
  __m256 a0, a1, b0, b1, v;

  TVOS_AVX2 Glow(const PassInputs& in, const Sampler& src, int y) : t(Load(src)) {
    const float* a = in.F(P::bloom_texelA);
    const float* b = in.F(P::bloom_texelB);
    a0 = _mm256_set1_ps(a[0]), a1 = _mm256_set1_ps(a[1]), b0 = _mm256_set1_ps(b[0]), b1 = _mm256_set1_ps(b[1]);
    v = _mm256_set1_ps((static_cast<float>(y) + 0.5f) / src.h);
  }
  TVOS_AVX2 V4 operator()(int x) const {
    const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 u = _mm256_div_ps(_mm256_add_ps(_mm256_cvtepi32_ps(xs), _mm256_set1_ps(0.5f)), t.w);
    V4 sum = Bilinear8(t, u, v);
    for (const V4& c : {Bilinear8(t, _mm256_add_ps(u, a0), _mm256_add_ps(v, a1)),
                        Bilinear8(t, _mm256_sub_ps(u, a0), _mm256_sub_ps(v, a1)),
                        Bilinear8(t, _mm256_add_ps(u, b0), _mm256_add_ps(v, b1)),
                        Bilinear8(t, _mm256_sub_ps(u, b0), _mm256_sub_ps(v, b1))}) {
      sum.r = _mm256_add_ps(sum.r, c.r), sum.g = _mm256_add_ps(sum.g, c.g);
      sum.b = _mm256_add_ps(sum.b, c.b), sum.a = _mm256_add_ps(sum.a, c.a);
    }
    const __m256 five = _mm256_set1_ps(5.0f);
    return {_mm256_div_ps(sum.r, five), _mm256_div_ps(sum.g, five), _mm256_div_ps(sum.b, five),
            _mm256_div_ps(sum.a, five)};
  }
};

TVOS_AVX2 void StoreColours(const V4& t, int n, C4* out) {
  float c[4][8];
  _mm256_storeu_ps(c[0], t.r), _mm256_storeu_ps(c[1], t.g), _mm256_storeu_ps(c[2], t.b), _mm256_storeu_ps(c[3], t.a);
  for (int k = 0; k < n; ++k) out[k] = C4{c[0][k], c[1][k], c[2][k], c[3][k]};
}

// A short last block is computed whole (its extra pixels read clamped texels) and only its
// pixels are written.
TVOS_AVX2 void GlowBlurAvx2(const PassInputs& in, const Span& s, uint32_t* out, const Sampler& src) {
  if (!src || !Vectorisable(src)) return ScalarForms().glow_blur(in, s, out, src);
  const Glow glow(in, src, s.y);
  for (int i = 0; i < s.n; i += 8) {
    alignas(32) uint32_t o[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), Pack8(glow(s.x + i)));
    std::copy(o, o + std::min(8, s.n - i), out + i);
  }
}
TVOS_AVX2 void GlowColoursAvx2(const PassInputs& in, const Span& s, C4* out, const Sampler& src) {
  if (!src || !Vectorisable(src)) return ScalarForms().glow_colours(in, s, out, src);
  const Glow glow(in, src, s.y);
  for (int i = 0; i < s.n; i += 8) StoreColours(glow(s.x + i), std::min(8, s.n - i), out + i);
}

template <class Texels>
TVOS_AVX2 void SpanColours(const Texels& texels, const Span& s, C4* out) {
  for (int i = 0; i < s.n; i += 8) {
    float u[8] = {}, v[8] = {};
    std::copy(s.u + i, s.u + std::min(s.n, i + 8), u);
    std::copy(s.v + i, s.v + std::min(s.n, i + 8), v);
    StoreColours(texels(_mm256_loadu_ps(u), _mm256_loadu_ps(v)), std::min(8, s.n - i), out + i);
  }
}

template <class Texels, SpanProgram ProgramForms::*kScalar>
TVOS_AVX2 void Run(const PassInputs& in, const Span& s, uint32_t* out) {
  if (!Vectorisable(in.stage0)) return (ScalarForms().*kScalar)(in, s, out);
  RunSpan(Texels(in), s, out);
}
template <class Texels, ProgramForms::Colours ProgramForms::*kScalar>
TVOS_AVX2 void RunColours(const PassInputs& in, const Span& s, C4* out) {
  if (!Vectorisable(in.stage0)) return (ScalarForms().*kScalar)(in, s, out);
  SpanColours(Texels(in), s, out);
}

using F = ProgramForms;
const ProgramForms kAvx2{Run<Box, &F::box>,
                         Run<Tent, &F::tent>,
                         Run<Edge, &F::edge>,
                         GlowBlurAvx2,
                         RunColours<Box, &F::box_colours>,
                         RunColours<Tent, &F::tent_colours>,
                         RunColours<Edge, &F::edge_colours>,
                         GlowColoursAvx2};

}  // namespace

const ProgramForms* Avx2Forms() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes ? &kAvx2 : nullptr;
}

}  // namespace plat::fx
