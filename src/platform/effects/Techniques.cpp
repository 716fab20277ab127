// The native techniques: one pixel program per pass, written for what each technique is
// for. Screen-reading programs address the frame texture through the rectangle parameters
// (_uv, _wh) that the callers compute, with point sampling, so a pass that changes nothing
// reproduces the frame exactly.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/effects/VectorPrograms.h"
#include "platform/effects/Program.h"

namespace plat::fx {

namespace {

using P = Param;
constexpr uint64_t B(P p) { return uint64_t{1} << static_cast<int>(p); }

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// The frame-texture coordinate of quad coordinate (u, v) over the rectangle of the _uv and
// _wh parameters given.
struct RectMap {
  float u0, v0, du, dv;
  RectMap(const PassInputs& in, P uv, P wh) {
    u0 = in.F(uv)[0], v0 = in.F(uv)[1], du = in.F(wh)[0], dv = in.F(wh)[1];
  }
  float U(float u) const { return u0 + u * du; }
  float V(float v) const { return v0 + v * dv; }
  float ClampU(float u) const { return std::clamp(u, u0, u0 + du); }
  float ClampV(float v) const { return std::clamp(v, v0, v0 + dv); }
};

// The pixel rectangle of the _uv / _wh parameters on a texture of w x h texels.
void PixelRect(const RectMap& m, int w, int h, int* x0, int* y0, int* x1, int* y1) {
  *x0 = static_cast<int>(std::floor(m.u0 * w)), *x1 = static_cast<int>(std::floor((m.u0 + m.du) * w)) - 1;
  *y0 = static_cast<int>(std::floor(m.v0 * h)), *y1 = static_cast<int>(std::floor((m.v0 + m.dv) * h)) - 1;
}

// ---- character sprites (sh_chara) --------------------------------------------------------

// Averages taps of the sprite texture with premultiplied alpha, so transparent texels do
// not darken the edge of the figure.
struct TapSum {
  float r = 0, g = 0, b = 0, a = 0, w = 0;
  void Add(const C4& c, float weight) {
    r += c.r * c.a * weight, g += c.g * c.a * weight, b += c.b * c.a * weight, a += c.a * weight, w += weight;
  }
  C4 Get() const {
    if (w == 0) return {};
    if (a <= 0) return {0, 0, 0, 0};
    return {r / a, g / a, b / a, a / w};
  }
};

// TecCharaDraw: smoothing for sprites drawn smaller than their texels (half-size
// characters): a 2x2 box over the screen pixel's footprint (fTexelX = texels per pixel).
C4 CharaBox(const PassInputs& in, float u, float v) {
  const float* tx = in.F(P::fTexelX);
  const float ox = tx[0] * 0.25f, oy = tx[1] * 0.25f;
  if (ox == 0 && oy == 0) return in.stage0.Sample(u, v);
  TapSum s;
  s.Add(in.stage0.Sample(u - ox, v - oy), 1);
  s.Add(in.stage0.Sample(u + ox, v - oy), 1);
  s.Add(in.stage0.Sample(u - ox, v + oy), 1);
  s.Add(in.stage0.Sample(u + ox, v + oy), 1);
  return s.Get();
}

// TecCharaDrawEx: the stronger smoothing, a 3x3 tent over one pixel's footprint either
// side, for sprites shrunk further or moving at sub-pixel steps.
C4 CharaTent(const PassInputs& in, float u, float v) {
  const float* tx = in.F(P::fTexelX);
  const float ox = tx[0] * 0.5f, oy = tx[1] * 0.5f;
  static const float kW[3] = {1, 2, 1};
  TapSum t;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) t.Add(in.stage0.Sample(u + (k - 1) * ox, v + (j - 1) * oy), kW[j] * kW[k]);
  return t.Get();
}

// TecCharaDraw_Edge: the smoothed sprite over a one-pixel outline of fEdgeColor: where a
// neighbour one screen pixel away is covered, the edge colour shows behind the figure.
C4 CharaEdge(const PassInputs& in, float u, float v) {
  const float* tx = in.F(P::fTexelX);
  const float* tn = in.F(P::fTexelN);
  const float ox = tx[0] != 0 ? tx[0] : tn[0], oy = tx[1] != 0 ? tx[1] : tn[1];
  const float* ec = in.F(P::fEdgeColor);
  const C4 c = CharaBox(in, u, v);
  float e = std::max({in.stage0.Sample(u - ox, v).a, in.stage0.Sample(u + ox, v).a, in.stage0.Sample(u, v - oy).a,
                      in.stage0.Sample(u, v + oy).a});
  e *= ec[3];
  const float a = c.a + e * (1 - c.a);
  C4 o{0, 0, 0, a};
  if (a > 0) {
    o.r = (c.r * c.a + ec[0] * e * (1 - c.a)) / a;
    o.g = (c.g * c.a + ec[1] * e * (1 - c.a)) / a;
    o.b = (c.b * c.a + ec[2] * e * (1 - c.a)) / a;
  }
  return o;
}

// A character program: its colour, then the usual colour x texel + additive colour.
template <C4 (*kColour)(const PassInputs&, float, float)>
void CharaColours(const PassInputs& in, const Span& s, C4* out) {
  for (int i = 0; i < s.n; ++i) out[i] = kColour(in, s.u[i], s.v[i]);
}
template <C4 (*kColour)(const PassInputs&, float, float)>
void CharaDrawn(const PassInputs& in, const Span& s, uint32_t* out) {
  for (int i = 0; i < s.n; ++i) out[i] = Pack(Modulate(kColour(in, s.u[i], s.v[i]), s.diffuse[i], s.specular[i]));
}

// ---- gauge (sh_gaugedraw) -------------------------------------------------------------------

// TecMagicCircuitDraw: the gauge's fill pattern scrolls: u is wrapped inside the pattern's
// span (fSU .. fSU + fWidth) and moved by fValue; fColor dims an empty gauge.
void MagicCircuit(const PassInputs& in, const Span& s, uint32_t* out) {
  const float su = in.F1(P::fSU), w = in.F1(P::fWidth), shift = in.F1(P::fValue), k = in.F1(P::fColor);
  for (int i = 0; i < s.n; ++i) {
    float u = s.u[i];
    if (w != 0) u = su + Frac((u - su) / w + shift) * w;
    C4 t = Modulate(in.stage0.Sample(u, s.v[i]), s.diffuse[i], 0);
    t.r *= k, t.g *= k, t.b *= k;
    out[i] = Pack(t);
  }
}

// ---- radial blur (sh_blur) --------------------------------------------------------------------

// BgPointBlur: each pixel averages eight taps on the line toward diff_centeruv, over a
// length of fPower times its distance (varied by the EXFADE08 mask, one texel per screen
// pixel, so the streaks are uneven); fValue mixes the blur in and fColorHosei tints it
// brighter or darker. Taps stay inside the rectangle.
void PointBlur(const PassInputs& in, const Span& s, uint32_t* out) {
  const RectMap m(in, P::diff_uv, P::diff_wh);
  const Sampler& src = in.T(P::diffuse_texture);
  if (!src) return std::fill(out, out + s.n, 0u);
  const float cx = in.F(P::diff_centeruv)[0] * src.w - 0.5f, cy = in.F(P::diff_centeruv)[1] * src.h - 0.5f;
  const float power = in.F1(P::fPower), mix = Clamp01(in.F1(P::fValue)), tint = in.F1(P::fColorHosei);
  const Sampler& mask = in.T(P::normal_texture);
  int x0, y0, x1, y1;
  PixelRect(m, src.w, src.h, &x0, &y0, &x1, &y1);
  constexpr int kTaps = 8;
  const int imix = static_cast<int>(mix * 256.0f + 0.5f);
  const int itint = static_cast<int>(tint * mix * 255.0f);
  for (int i = 0; i < s.n; ++i) {
    const float px = std::floor(m.U(s.u[i]) * src.w), py = std::floor(m.V(s.v[i]) * src.h);
    const uint32_t orig = src.Fetch(static_cast<int>(px), static_cast<int>(py));
    const float len = power * (mask ? 0.5f + static_cast<float>(mask.Fetch(s.x + i, s.y) & 255) / 255.0f : 1.0f);
    const float sx = (cx - px) * len / (kTaps - 1), sy = (cy - py) * len / (kTaps - 1);
    int sum[3] = {0, 0, 0};
    for (int k = 0; k < kTaps; ++k) {
      const int tx = std::clamp(static_cast<int>(px + sx * k + 0.5f), x0, x1);
      const int ty = std::clamp(static_cast<int>(py + sy * k + 0.5f), y0, y1);
      const uint32_t c = src.Fetch(tx, ty);
      sum[0] += (c >> 16) & 255, sum[1] += (c >> 8) & 255, sum[2] += c & 255;
    }
    uint32_t o = Unpack(s.diffuse[i]).a >= 1.0f ? 0xFF000000u : ToByte(Unpack(s.diffuse[i]).a) << 24;
    for (int ch = 0; ch < 3; ++ch) {
      const int a = static_cast<int>((orig >> (16 - 8 * ch)) & 255), b = (sum[ch] + kTaps / 2) / kTaps;
      const int v = a + (((b - a) * imix) >> 8) + itint;
      o |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << (16 - 8 * ch);
    }
    out[i] = o;
  }
}

// ---- bloom (sh_mono) ----------------------------------------------------------------------------

int BlurRadius(const PassInputs& in) { return std::clamp(static_cast<int>(in.F1(P::fValue) * 8.0f + 0.5f), 0, 8); }

// Writes the averages of the channel sums (n taps each).
void Averages(const uint32_t* r, const uint32_t* g, const uint32_t* b, const uint32_t* a, const uint32_t* n,
              int count, uint32_t* out) {
  for (int i = 0; i < count; ++i) {
    const uint32_t k = n[i] ? n[i] : 1, h = k / 2;
    out[i] = (a[i] + h) / k << 24 | (r[i] + h) / k << 16 | (g[i] + h) / k << 8 | (b[i] + h) / k;
  }
}

// TecBloom_Make, pass 1: the rectangle of the frame (diff_uv, diff_wh) blurred along x
// into temp_textureB; pass 2: temp_textureB blurred along y into temp_textureA. A box of
// radius up to 8 pixels, growing with fValue, that stays inside the rectangle. The frame
// itself is left alone; the fill, blit and glow passes read A.
void BloomMakeX(const PassInputs& in, const Span& s, uint32_t* out) {
  const Sampler& src = in.T(P::diffuse_texture);
  if (!src) return std::fill(out, out + s.n, 0u);
  int x0, y0, x1, y1;
  PixelRect(RectMap(in, P::diff_uv, P::diff_wh), src.w, src.h, &x0, &y0, &x1, &y1);
  x1 = std::min(x1, src.w - 1);
  const int r = BlurRadius(in), y = std::clamp(s.y, 0, src.h - 1);
  const uint32_t* row = src.px + static_cast<size_t>(y) * src.pitch;
  // Running sums over the row from the left end of the first window.
  const int from = std::max({x0, s.x - r, 0}), to = std::min(x1, s.x + s.n - 1 + r);
  uint32_t sr[kSpanMax], sg[kSpanMax], sb[kSpanMax], sa[kSpanMax], sn[kSpanMax];
  if (to < from) return std::fill(out, out + s.n, 0u);
  std::vector<uint32_t> pr(static_cast<size_t>(to - from + 2) * 4, 0);
  for (int x = from; x <= to; ++x) {
    const uint32_t c = row[x];
    uint32_t* p = &pr[static_cast<size_t>(x - from + 1) * 4];
    const uint32_t* q = p - 4;
    p[0] = q[0] + ((c >> 16) & 255), p[1] = q[1] + ((c >> 8) & 255), p[2] = q[2] + (c & 255), p[3] = q[3] + (c >> 24);
  }
  for (int i = 0; i < s.n; ++i) {
    const int a = std::max(from, s.x + i - r), b = std::min(to, s.x + i + r);
    if (b < a) {
      sr[i] = sg[i] = sb[i] = sa[i] = sn[i] = 0;
      continue;
    }
    const uint32_t* pa = &pr[static_cast<size_t>(a - from) * 4];
    const uint32_t* pb = &pr[static_cast<size_t>(b - from + 1) * 4];
    sr[i] = pb[0] - pa[0], sg[i] = pb[1] - pa[1], sb[i] = pb[2] - pa[2], sa[i] = pb[3] - pa[3];
    sn[i] = static_cast<uint32_t>(b - a + 1);
  }
  Averages(sr, sg, sb, sa, sn, s.n, out);
}
void BloomMakeY(const PassInputs& in, const Span& s, uint32_t* out) {
  const Sampler& src = in.T(P::temp_textureB);
  if (!src) return std::fill(out, out + s.n, 0u);
  int x0, y0, x1, y1;
  const Sampler& frame = in.T(P::diffuse_texture);
  PixelRect(RectMap(in, P::diff_uv, P::diff_wh), frame ? frame.w : src.w, frame ? frame.h : src.h, &x0, &y0, &x1, &y1);
  const int r = BlurRadius(in);
  const int a = std::max({y0, s.y - r, 0}), b = std::min({y1, s.y + r, src.h - 1});
  uint32_t sr[kSpanMax] = {}, sg[kSpanMax] = {}, sb[kSpanMax] = {}, sa[kSpanMax] = {}, sn[kSpanMax];
  const int n = std::min(s.n, src.w - s.x);
  for (int y = a; y <= b; ++y) {
    const uint32_t* row = src.px + static_cast<size_t>(y) * src.pitch + s.x;
    for (int i = 0; i < n; ++i) {
      const uint32_t c = row[i];
      sr[i] += (c >> 16) & 255, sg[i] += (c >> 8) & 255, sb[i] += c & 255, sa[i] += c >> 24;
    }
  }
  std::fill(sn, sn + s.n, static_cast<uint32_t>(b >= a ? b - a + 1 : 0));
  Averages(sr, sg, sb, sa, sn, s.n, out);
}

// TecBloom_Fill: the blurred copy over the rectangle, darkened by fShift and mixed in by
// fValue (the frosted backdrop behind menus).
void BloomFill(const PassInputs& in, const Span& s, uint32_t* out) {
  const Sampler& blur = in.T(P::temp_textureA);
  const float k = in.F1(P::fShift), mix = Clamp01(in.F1(P::fValue));
  for (int i = 0; i < s.n; ++i) {
    const C4 b = blur.At(s.x + i, s.y), d = Unpack(s.diffuse[i]);
    out[i] = Pack(C4{b.r * k * d.r, b.g * k * d.g, b.b * k * d.b, mix * d.a});
  }
}

// TecBloom_Blt: the blurred copy seen through a source picture (a window band): the
// picture's alpha says where, its colour tints the blur.
void BloomBlt(const PassInputs& in, const Span& s, uint32_t* out) {
  const Sampler& blur = in.T(P::temp_textureA);
  const Sampler& pic = in.T(P::src_texture);
  const RectMap m(in, P::src_uv, P::src_wh);
  const float k = in.F1(P::fShift), mix = Clamp01(in.F1(P::fValue));
  for (int i = 0; i < s.n; ++i) {
    const C4 b = blur.At(s.x + i, s.y), d = Unpack(s.diffuse[i]);
    const C4 p = pic ? pic.Bilinear(m.U(s.u[i]), m.V(s.v[i])) : C4{1, 1, 1, 1};
    out[i] = Pack(C4{b.r * k * p.r * d.r, b.g * k * p.g * d.g, b.b * k * p.b * d.b, p.a * mix * d.a});
  }
}

// TecBloom: the glow: what in the blurred copy is brighter than fShift is added to the
// frame, scaled by fValue.
void BloomGlow(const PassInputs& in, const Span& s, uint32_t* out) {
  const Sampler& blur = in.T(P::temp_textureA);
  const float th = Clamp01(in.F1(P::fShift)), gain = in.F1(P::fValue);
  const float scale = th < 1.0f ? gain / (1.0f - th) : 0.0f;
  for (int i = 0; i < s.n; ++i) {
    const C4 b = blur.At(s.x + i, s.y), d = Unpack(s.diffuse[i]);
    auto g = [&](float c) { return std::max(0.0f, c - th) * scale; };
    out[i] = Pack(C4{g(b.r) * d.r, g(b.g) * d.g, g(b.b) * d.b, d.a});
  }
}

// ---- falling-object glow (sh_bloom_sakura) -------------------------------------------------

// TecSakuraBloom_Ready: empties the glow buffers (render targets 1 and 2).
void SakuraReady(const PassInputs&, const Span& s, uint32_t* out) { std::fill(out, out + s.n, 0u); }

// TecSakuraBloom: a falling object drawn as usual into the frame and, added, into the glow
// buffer (render target 1).
void SakuraObject(const PassInputs& in, const Span& s, uint32_t* out) {
  for (int i = 0; i < s.n; ++i) out[i] = Pack(Modulate(in.stage0.Sample(s.u[i], s.v[i]), s.diffuse[i], s.specular[i]));
}

// TecSakuraBloom_Update: the glow buffer blurred by four diagonal taps bloom_texelA and
// bloom_texelB either side, targetTex0 into targetTex1 and back; the frame is untouched
// (the caller adds the glow buffer to it afterwards).
C4 GlowBlurColour(const PassInputs& in, const Sampler& src, int x, int y) {
  const float* a = in.F(P::bloom_texelA);
  const float* b = in.F(P::bloom_texelB);
  const float u = (static_cast<float>(x) + 0.5f) / src.w, v = (static_cast<float>(y) + 0.5f) / src.h;
  C4 c = src.Bilinear(u, v), sum = c;
  for (const C4& t : {src.Bilinear(u + a[0], v + a[1]), src.Bilinear(u - a[0], v - a[1]),
                      src.Bilinear(u + b[0], v + b[1]), src.Bilinear(u - b[0], v - b[1])}) {
    sum.r += t.r, sum.g += t.g, sum.b += t.b, sum.a += t.a;
  }
  return C4{sum.r / 5, sum.g / 5, sum.b / 5, sum.a / 5};
}
void GlowBlurColours(const PassInputs& in, const Span& s, C4* out, const Sampler& src) {
  for (int i = 0; i < s.n; ++i) out[i] = src ? GlowBlurColour(in, src, s.x + i, s.y) : C4{};
}
void GlowBlur(const PassInputs& in, const Span& s, uint32_t* out, const Sampler& src) {
  if (!src) return std::fill(out, out + s.n, 0u);
  for (int i = 0; i < s.n; ++i) out[i] = Pack(GlowBlurColour(in, src, s.x + i, s.y));
}

// ---- the forms that run -------------------------------------------------------------------------

const ProgramForms kScalarForms{
    CharaDrawn<CharaBox>,   CharaDrawn<CharaTent>,   CharaDrawn<CharaEdge>,   GlowBlur,
    CharaColours<CharaBox>, CharaColours<CharaTent>, CharaColours<CharaEdge>, GlowBlurColours};

// The characters are most of a battle frame's pixels, and the glow blur two full-screen
// passes: these run eight pixels at a time where the processor can.
bool g_scalar_forms = false;
const ProgramForms& Forms() {
  static const ProgramForms* const avx2 = Avx2Forms();
  return avx2 && !g_scalar_forms ? *avx2 : kScalarForms;
}
void CharaDraw(const PassInputs& in, const Span& s, uint32_t* out) { Forms().box(in, s, out); }
void CharaDrawEx(const PassInputs& in, const Span& s, uint32_t* out) { Forms().tent(in, s, out); }
void CharaDrawEdge(const PassInputs& in, const Span& s, uint32_t* out) { Forms().edge(in, s, out); }
void SakuraBlur0(const PassInputs& in, const Span& s, uint32_t* out) {
  Forms().glow_blur(in, s, out, in.T(P::targetTex0));
}
void SakuraBlur1(const PassInputs& in, const Span& s, uint32_t* out) {
  Forms().glow_blur(in, s, out, in.T(P::targetTex1));
}

// ---- mono (sh_mono) -----------------------------------------------------------------------------

// TecMono: desaturates what is on the screen (tex_r) under the quad: per channel fPower
// mixes the grey (tinted by the quad's colour) in; the quad's texture alpha and colour
// alpha say how much of the result covers the frame.
void Mono(const PassInputs& in, const Span& s, uint32_t* out) {
  const float* p = in.F(P::fPower);
  const Sampler& scr = in.T(P::tex_r);
  for (int i = 0; i < s.n; ++i) {
    const C4 c = scr.At(s.x + i, s.y), d = Unpack(s.diffuse[i]);
    const float l = Luma(c);
    const float a = in.stage0.Sample(s.u[i], s.v[i]).a * d.a;
    out[i] = Pack(C4{Lerp(c.r, l * d.r, p[0]), Lerp(c.g, l * d.g, p[1]), Lerp(c.b, l * d.b, p[2]), a});
  }
}

// TecMonoFill: the quad's own texture drawn desaturated by fPower.
void MonoFill(const PassInputs& in, const Span& s, uint32_t* out) {
  const float* p = in.F(P::fPower);
  for (int i = 0; i < s.n; ++i) {
    const C4 t = in.stage0.Sample(s.u[i], s.v[i]);
    const float l = Luma(t);
    out[i] = Pack(Modulate(C4{Lerp(t.r, l, p[0]), Lerp(t.g, l, p[1]), Lerp(t.b, l, p[2]), t.a}, s.diffuse[i], 0));
  }
}

// ---- wipes (sh_fade) -----------------------------------------------------------------------------

// TecFade_ExFade0: the quad appears where the fade mask (tex_Fade, one texel per screen
// pixel from the top-left, its last row and column repeated) is below the rising fPower, with a soft band of a quarter of the range: nothing
// at 0, everything at 1. TecFade_ExFade1 runs the mask the other way round.
void Fade(const PassInputs& in, const Span& s, uint32_t* out, bool reverse) {
  const float p = in.F1(P::fPower);
  const Sampler& mask = in.T(P::tex_Fade);
  for (int i = 0; i < s.n; ++i) {
    float m = mask ? Luma(mask.At(s.x + i, s.y)) : 0.5f;
    if (reverse) m = 1.0f - m;
    C4 t = Modulate(in.stage0.Sample(s.u[i], s.v[i]), s.diffuse[i], s.specular[i]);
    t.a *= Clamp01((p * 1.25f - m) / 0.25f);
    out[i] = Pack(t);
  }
}
void Fade0(const PassInputs& in, const Span& s, uint32_t* out) { Fade(in, s, out, false); }
void Fade1(const PassInputs& in, const Span& s, uint32_t* out) { Fade(in, s, out, true); }

// ---- distortion (sh_normal) ----------------------------------------------------------------------

// The displacement of a normal-map texel: its red and green channels as -1..1, with 128 as
// the level (the flat value an 8-bit map can hold).
void NormalOffset(const Sampler& n, float u, float v, float* nx, float* ny, float* alpha) {
  if (!n) {
    *nx = *ny = 0, *alpha = 1;
    return;
  }
  const C4 c = n.Bilinear(u, v);
  *nx = std::max(-1.0f, (c.r * 255.0f - 128.0f) / 127.0f);
  *ny = std::max(-1.0f, (c.g * 255.0f - 128.0f) / 127.0f);
  *alpha = c.a;
}

// TecNormal: the frame under the rectangle (diff_uv, diff_wh) displaced by the normal map
// spread over it, fPower pixels at full deflection; the map's alpha masks the result.
void Normal(const PassInputs& in, const Span& s, uint32_t* out) {
  const RectMap m(in, P::diff_uv, P::diff_wh);
  const float* tx = in.F(P::diff_texel);
  const float power = in.F1(P::fPower);
  const Sampler& src = in.T(P::diffuse_texture);
  for (int i = 0; i < s.n; ++i) {
    float nx, ny, na;
    NormalOffset(in.T(P::normal_texture), s.u[i], s.v[i], &nx, &ny, &na);
    const C4 c = src.Bilinear(m.ClampU(m.U(s.u[i]) + nx * power * tx[0]), m.ClampV(m.V(s.v[i]) + ny * power * tx[1]));
    const C4 d = Unpack(s.diffuse[i]);
    out[i] = Pack(C4{c.r * d.r, c.g * d.g, c.b * d.b, na * d.a});
  }
}

// TecNormalAngle: the same over a turned rectangle: diff_texel_matrix maps the quad's (u, v)
// onto the frame from diff_uv, and the normal map's deflection is turned with it.
void NormalAngle(const PassInputs& in, const Span& s, uint32_t* out) {
  const float* m = in.F(P::diff_texel_matrix);
  const float* tx = in.F(P::diff_texel);
  const float u0 = in.F(P::diff_uv)[0], v0 = in.F(P::diff_uv)[1];
  const float umax = in.F(P::diff_size)[0], vmax = in.F(P::diff_size)[1];
  const float power = in.F1(P::fPower);
  const Sampler& src = in.T(P::diffuse_texture);
  // The rectangle's edge directions in pixels.
  auto unit = [&](float a, float b, float* ox, float* oy) {
    const float px = tx[0] != 0 ? a / tx[0] : 0, py = tx[1] != 0 ? b / tx[1] : 0;
    const float l = std::sqrt(px * px + py * py);
    *ox = l > 0 ? px / l : 0, *oy = l > 0 ? py / l : 0;
  };
  float e1x, e1y, e2x, e2y;
  unit(m[0], m[1], &e1x, &e1y);
  unit(m[2], m[3], &e2x, &e2y);
  for (int i = 0; i < s.n; ++i) {
    const float u = s.u[i], v = s.v[i];
    float nx, ny, na;
    NormalOffset(in.T(P::normal_texture), u, v, &nx, &ny, &na);
    const float dx = (nx * e1x + ny * e2x) * power, dy = (nx * e1y + ny * e2y) * power;
    const float su = std::clamp(u0 + u * m[0] + v * m[2] + dx * tx[0], 0.0f, umax);
    const float sv = std::clamp(v0 + u * m[1] + v * m[3] + dy * tx[1], 0.0f, vmax);
    const C4 c = src.Bilinear(su, sv), d = Unpack(s.diffuse[i]);
    out[i] = Pack(C4{c.r * d.r, c.g * d.g, c.b * d.b, na * d.a});
  }
}

// ---- noise (sh_noise) ------------------------------------------------------------------------------

// TecNoise: a disturbed picture: rows shift sideways by up to 16 x fPower pixels and grain
// of strength fPower is added, both read from the noise texture at places that move with
// fValue (the caller steps it per frame).
void Noise(const PassInputs& in, const Span& s, uint32_t* out) {
  const RectMap m(in, P::diff_uv, P::diff_wh);
  const float* tx = in.F(P::diff_texel);
  const float power = in.F1(P::fPower), t = in.F1(P::fValue);
  const Sampler& src = in.T(P::diffuse_texture);
  const Sampler& nz = in.T(P::tex_Noise);
  auto noise = [&](float u, float v) { return nz ? Luma(nz.Point(Frac(u), Frac(v))) : 0.5f; };
  const float row = noise(t * 5.3f, static_cast<float>(s.y) / 256.0f + t * 0.7f) - 0.5f;
  for (int i = 0; i < s.n; ++i) {
    const float dx = row * 32.0f * power * tx[0];
    C4 c = src.Point(m.ClampU(m.U(s.u[i]) + dx), m.V(s.v[i]));
    const float g = (noise(static_cast<float>(s.x + i) / 256.0f + t * 13.7f, static_cast<float>(s.y) / 256.0f + t * 7.1f) -
                     0.5f) * power;
    c.r += g, c.g += g, c.b += g;
    c.a = Unpack(s.diffuse[i]).a;
    out[i] = Pack(c);
  }
}

constexpr PassOutput kRT0{Target::kRT0, P::kCount, PassBlend::kCommand};
constexpr PassOutput kRT0Alpha{Target::kRT0, P::kCount, PassBlend::kAlpha};
constexpr PassOutput kRT0Add{Target::kRT0, P::kCount, PassBlend::kAdd};
constexpr PassOutput kNone{};
constexpr PassOutput Into(P p) { return PassOutput{Target::kParam, p, PassBlend::kWrite}; }

constexpr uint64_t kChara = B(P::fTexelN) | B(P::fTexelX) | B(P::fEdgeColor);
constexpr uint64_t kBloom = B(P::fValue) | B(P::fShift) | B(P::src_uv) | B(P::src_wh) | B(P::src_texel) |
                            B(P::src_texture) | B(P::diff_uv) | B(P::diff_wh) | B(P::diff_texel) |
                            B(P::diffuse_texture) | B(P::temp_textureA) | B(P::temp_textureB);
constexpr uint64_t kSakura = B(P::bloom_texelA) | B(P::bloom_texelB) | B(P::targetTex0) | B(P::targetTex1);
constexpr uint64_t kNormal = B(P::fPower) | B(P::normal_texel) | B(P::normal_texture) | B(P::diff_uv) |
                             B(P::diff_wh) | B(P::diff_texel) | B(P::diff_texel_matrix) | B(P::diff_size) |
                             B(P::diffuse_texture) | B(P::temp_texture);

const TechniqueDesc kTechniques[] = {
    {"TecCharaDraw", kChara, 1, {{CharaDraw, kRT0, kNone}}},
    {"TecCharaDrawEx", kChara, 1, {{CharaDrawEx, kRT0, kNone}}},
    {"TecCharaDraw_Edge", kChara, 1, {{CharaDrawEdge, kRT0, kNone}}},
    {"TecMagicCircuitDraw", B(P::fValue) | B(P::fColor) | B(P::fWidth) | B(P::fSU), 1, {{MagicCircuit, kRT0, kNone}}},
    {"BgPointBlur",
     B(P::fColorHosei) | B(P::diff_centeruv) | B(P::diff_uv) | B(P::diff_wh) | B(P::diff_texel) | B(P::fPower) |
         B(P::fValue) | B(P::diffuse_texture) | B(P::temp_texture0) | B(P::temp_texture1) | B(P::normal_texture),
     1,
     {{PointBlur, kRT0Alpha, kNone}}},
    {"TecBloom", kBloom, 1, {{BloomGlow, kRT0Add, kNone}}},
    {"TecBloom_Make", kBloom, 2, {{BloomMakeX, Into(P::temp_textureB), kNone}, {BloomMakeY, Into(P::temp_textureA), kNone}}},
    {"TecBloom_Blt", kBloom, 1, {{BloomBlt, kRT0Alpha, kNone}}},
    {"TecBloom_Fill", kBloom, 1, {{BloomFill, kRT0Alpha, kNone}}},
    {"TecSakuraBloom", kSakura, 1, {{SakuraObject, kRT0, {Target::kRT1, P::kCount, PassBlend::kAdd}}}},
    {"TecSakuraBloom_Update", kSakura, 2, {{SakuraBlur0, Into(P::targetTex1), kNone}, {SakuraBlur1, Into(P::targetTex0), kNone}}},
    {"TecSakuraBloom_Ready", kSakura, 1,
     {{SakuraReady, {Target::kRT1, P::kCount, PassBlend::kWrite}, {Target::kRT2, P::kCount, PassBlend::kWrite}}}},
    {"TecMono", B(P::fPower) | B(P::tex_r), 1, {{Mono, kRT0Alpha, kNone}}},
    {"TecMonoFill", B(P::fPower) | B(P::tex_r), 1, {{MonoFill, kRT0, kNone}}},
    {"TecFade_ExFade0", B(P::fPower) | B(P::tex_Fade), 1, {{Fade0, kRT0, kNone}}},
    {"TecFade_ExFade1", B(P::fPower) | B(P::tex_Fade), 1, {{Fade1, kRT0, kNone}}},
    {"TecNormal", kNormal, 1, {{Normal, kRT0Alpha, kNone}}},
    {"TecNormalAngle", kNormal, 1, {{NormalAngle, kRT0Alpha, kNone}}},
    {"TecNoise",
     B(P::fValue) | B(P::fPower) | B(P::diff_uv) | B(P::diff_wh) | B(P::diff_texel) | B(P::diffuse_texture) |
         B(P::temp_texture) | B(P::tex_Noise),
     1,
     {{Noise, kRT0Alpha, kNone}}},
};
constexpr int kTechniqueCount = static_cast<int>(sizeof kTechniques / sizeof kTechniques[0]);
static_assert(kTechniqueCount <= 64);

}  // namespace

const ProgramForms& ScalarForms() { return kScalarForms; }
void UseScalarForms(bool on) { g_scalar_forms = on; }
const TechniqueDesc& NativeTechnique(int index) { return kTechniques[index]; }
int NativeTechniqueCount() { return kTechniqueCount; }
const char* NativeTechniqueName(int index) {
  return index >= 0 && index < kTechniqueCount ? kTechniques[index].name : nullptr;
}
int FindNativeTechnique(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kTechniqueCount; ++i)
    if (std::strcmp(kTechniques[i].name, name) == 0) return i;
  return -1;
}
int NativeTechniquePassCount(int index) {
  return index >= 0 && index < kTechniqueCount ? kTechniques[index].pass_count : 0;
}

}  // namespace plat::fx
