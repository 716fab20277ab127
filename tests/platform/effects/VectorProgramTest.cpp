// The character programs' AVX2 form against the scalar reference: the same spans through
// both must give the same bytes, over sprite edges (taps clamped on every side), transparent
// and half-transparent texels, every footprint the sprites use and every tail length.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/effects/VectorPrograms.h"
#include "platform/effects/Effect.h"

namespace {

namespace fx = plat::fx;

// A figure on a transparent ground, as the sprite textures are: an opaque core, a
// half-transparent rim and scattered alphas; the transparent texels keep colours, which the
// premultiplied sums must not let through. Rows are padded past the width.
struct Figure {
  static constexpr int kW = 24, kH = 20, kPitch = 27;
  std::vector<uint32_t> px = std::vector<uint32_t>(kPitch * kH);
  Figure() {
    std::mt19937 rng(59);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kPitch; ++x) {
        const float dx = (x - 11.5f) / 9.0f, dy = (y - 9.5f) / 7.0f, r = dx * dx + dy * dy;
        uint32_t a = r < 0.5f ? 255 : (r < 0.8f ? 128 : (r < 1.0f ? rng() & 255 : 0));
        if (x >= kW) a = 255;  // padding: never read
        px[static_cast<size_t>(y) * kPitch + x] = a << 24 | (rng() & 0xFFFFFF);
      }
  }
  fx::Sampler Sampler(bool linear) const { return fx::Sampler{px.data(), kPitch, kW, kH, linear}; }
};

enum class Coords { kRandom, kTexelCentres, kRamp };
enum class Colours { kWhite, kTinted, kAdditive, kMixed };

enum class Program { kBox, kTent, kEdge };
using CP = fx::ProgramForms;
constexpr fx::SpanProgram CP::*kBytes[] = {&CP::box, &CP::tent, &CP::edge};
constexpr CP::Colours CP::*kColours[] = {&CP::box_colours, &CP::tent_colours, &CP::edge_colours};

struct Case {
  const char* name;
  Program program;
  bool bound, linear;
  float texel_x[2];  // fTexelX in texels; fTexelN is one texel
  Coords coords;
  Colours colours;
};

constexpr float kTu = 1.0f / Figure::kW, kTv = 1.0f / Figure::kH;

constexpr Program kBox = Program::kBox, kTent = Program::kTent, kEdge = Program::kEdge;
const Case kCases[] = {
    {"tent_fractional", kTent, true, true, {0.37f, 0.61f}, Coords::kRandom, Colours::kWhite},
    {"tent_shrunk", kTent, true, true, {2.5f, 3.25f}, Coords::kRandom, Colours::kMixed},
    {"tent_mirrored", kTent, true, true, {-1.3f, 0.8f}, Coords::kRamp, Colours::kTinted},
    {"tent_no_footprint", kTent, true, true, {0, 0}, Coords::kTexelCentres, Colours::kAdditive},
    {"tent_on_centres", kTent, true, true, {1, 1}, Coords::kTexelCentres, Colours::kMixed},
    {"tent_point", kTent, true, false, {1.7f, 0.45f}, Coords::kRandom, Colours::kMixed},
    {"tent_unbound", kTent, false, true, {1, 1}, Coords::kRandom, Colours::kMixed},
    {"box_fractional", kBox, true, true, {0.37f, 0.61f}, Coords::kRandom, Colours::kMixed},
    {"box_shrunk", kBox, true, true, {2.0f, 2.0f}, Coords::kRamp, Colours::kWhite},
    {"box_plain", kBox, true, true, {0, 0}, Coords::kRandom, Colours::kTinted},
    {"box_one_axis", kBox, true, true, {0, 1.5f}, Coords::kRandom, Colours::kAdditive},
    {"box_point", kBox, true, false, {1.2f, 0.7f}, Coords::kRandom, Colours::kMixed},
    {"box_unbound", kBox, false, false, {1, 1}, Coords::kRandom, Colours::kTinted},
    {"edge_fractional", kEdge, true, true, {0.37f, 0.61f}, Coords::kRandom, Colours::kMixed},
    {"edge_texel_fallback", kEdge, true, true, {0, 0}, Coords::kRamp, Colours::kWhite},
    {"edge_shrunk", kEdge, true, true, {3.0f, -2.0f}, Coords::kTexelCentres, Colours::kMixed},
    {"edge_point", kEdge, true, false, {1.1f, 0.9f}, Coords::kRandom, Colours::kAdditive},
    {"edge_unbound", kEdge, false, true, {1, 1}, Coords::kRandom, Colours::kMixed},
};

// Spans of every tail length, then whole ones.
std::vector<int> SpanLengths() {
  std::vector<int> n;
  for (int i = 1; i <= 17; ++i) n.push_back(i);
  for (int i = 0; i < 40; ++i) n.push_back(fx::kSpanMax);
  return n;
}

struct SpanData {
  std::vector<float> u, v;
  std::vector<uint32_t> diffuse, specular;
};

// Coordinates from a quarter of the texture beyond every edge to the same beyond the other.
SpanData MakeSpan(const Case& c, int n, std::mt19937& rng) {
  SpanData s;
  std::uniform_real_distribution<float> along(-0.25f, 1.25f);
  const float v_row = along(rng), u_start = along(rng), u_step = 1.5f / fx::kSpanMax * (rng() & 1 ? 1 : -1);
  for (int i = 0; i < n; ++i) {
    float u = 0, v = 0;
    switch (c.coords) {
      case Coords::kRandom: u = along(rng), v = along(rng); break;
      case Coords::kRamp: u = u_start + u_step * i, v = v_row; break;
      case Coords::kTexelCentres:
        u = (static_cast<float>(static_cast<int>(rng() % 40) - 8) + 0.5f) * kTu;
        v = (static_cast<float>(static_cast<int>(rng() % 36) - 8) + 0.5f) * kTv;
        break;
    }
    auto colour = [&](bool plain, uint32_t plain_value) { return plain ? plain_value : static_cast<uint32_t>(rng()); };
    const bool mixed = c.colours == Colours::kMixed;
    s.u.push_back(u), s.v.push_back(v);
    s.diffuse.push_back(colour(c.colours == Colours::kWhite || c.colours == Colours::kAdditive || (mixed && rng() % 2),
                               0xFFFFFFFFu));
    // An additive colour with alpha only keeps the white shortcut.
    s.specular.push_back(colour(c.colours == Colours::kWhite || c.colours == Colours::kTinted || (mixed && rng() % 2),
                                rng() % 2 ? 0 : 0xFF000000u));
  }
  return s;
}

// Spans through both forms: their bytes (with one guard pixel past the span, which a tail
// must not write) and their float colours bit for bit (one unit in the last place changes a
// byte only rarely).
class Comparison {
 public:
  explicit Comparison(const fx::ProgramForms& vector) : vector_(vector) {}
  template <class Bytes, class Colours>
  void Span(int n, Bytes bytes, Colours colours) {
    std::vector<uint32_t> want(n + 1, 0x5A5A5A5Au), got(n + 1, 0x5A5A5A5Au);
    bytes(fx::ScalarForms(), want.data());
    bytes(vector_, got.data());
    for (int i = 0; i <= n; ++i)
      if (want[i] != got[i] && bytes_++ == 0) {
        std::ostringstream o;
        o << "first at span " << spans_ << " pixel " << i << ": scalar " << std::hex << want[i] << ", vector " << got[i];
        first_ = o.str();
      }
    std::vector<fx::C4> want_c(n), got_c(n);
    colours(fx::ScalarForms(), want_c.data());
    colours(vector_, got_c.data());
    colour_spans_ += std::memcmp(want_c.data(), got_c.data(), n * sizeof(fx::C4)) != 0;
    ++spans_;
  }
  void Expect() const {
    EXPECT_EQ(bytes_, 0) << first_;
    EXPECT_EQ(colour_spans_, 0) << "spans whose float colours differ";
  }

 private:
  const fx::ProgramForms& vector_;
  int spans_ = 0, bytes_ = 0, colour_spans_ = 0;
  std::string first_;
};

fx::Effect* EffectOf(const std::string& text) {
  return fx::Effect::Create(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
void Set(fx::Effect* e, const char* name, float x, float y, float z = 0, float w = 0) {
  const float v[4] = {x, y, z, w};
  ASSERT_TRUE(e->SetValue(e->FindParameter(name), v, sizeof v)) << name;
}

TEST(ProgramForms, CharaVectorFormWritesTheScalarBytes) {
  const fx::ProgramForms* avx2 = fx::Avx2Forms();
  if (!avx2) GTEST_SKIP() << "no AVX2 on this processor";
  fx::Effect* effect = EffectOf("technique TecCharaDraw\r\ntechnique TecCharaDrawEx\r\ntechnique TecCharaDraw_Edge\r\n");
  ASSERT_NE(effect, nullptr);
  const Figure figure;
  std::mt19937 rng(7);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Set(effect, "fTexelX", c.texel_x[0] * kTu, c.texel_x[1] * kTv);
    Set(effect, "fTexelN", kTu, kTv);
    Set(effect, "fEdgeColor", 0.9f, 0.35f, 0.1f, 0.75f);
    fx::PassInputs in;
    in.fx = effect;
    if (c.bound) in.stage0 = figure.Sampler(c.linear);
    Comparison compare(*avx2);
    for (const int n : SpanLengths()) {
      const SpanData d = MakeSpan(c, n, rng);
      const fx::Span span{0, 0, n, d.u.data(), d.v.data(), d.diffuse.data(), d.specular.data()};
      compare.Span(
          n, [&](const fx::ProgramForms& f, uint32_t* out) { (f.*kBytes[static_cast<int>(c.program)])(in, span, out); },
          [&](const fx::ProgramForms& f, fx::C4* out) { (f.*kColours[static_cast<int>(c.program)])(in, span, out); });
    }
    compare.Expect();
  }
  effect->Release();
}

// The falling objects' glow buffer: any colour and alpha.
struct GlowCase {
  const char* name;
  int w, h;
  bool bound;
  float texel_a[2], texel_b[2];  // in texels
};
const GlowCase kGlowCases[] = {
    {"stage_taps", 37, 23, true, {1.5f, 1.5f}, {-1.5f, 1.5f}},
    {"uneven_taps", 37, 23, true, {0.3f, -2.7f}, {4.25f, 0.6f}},
    {"no_taps", 37, 23, true, {0, 0}, {0, 0}},
    {"one_texel", 1, 1, true, {1.5f, 1.5f}, {-1.5f, 1.5f}},
    {"one_row", 29, 1, true, {1.5f, 1.5f}, {-1.5f, 1.5f}},
    {"unbound", 37, 23, false, {1.5f, 1.5f}, {-1.5f, 1.5f}},
};

TEST(ProgramForms, GlowBlurVectorFormWritesTheScalarBytes) {
  const fx::ProgramForms* avx2 = fx::Avx2Forms();
  if (!avx2) GTEST_SKIP() << "no AVX2 on this processor";
  fx::Effect* effect = EffectOf("technique TecSakuraBloom_Update\r\n");
  ASSERT_NE(effect, nullptr);
  std::mt19937 rng(11);
  for (const GlowCase& c : kGlowCases) {
    SCOPED_TRACE(c.name);
    const int pitch = c.w + 3;
    std::vector<uint32_t> px(static_cast<size_t>(pitch) * c.h);
    for (uint32_t& p : px) p = static_cast<uint32_t>(rng());
    const fx::Sampler src = c.bound ? fx::Sampler{px.data(), pitch, c.w, c.h, true} : fx::Sampler{};
    Set(effect, "bloom_texelA", c.texel_a[0] / c.w, c.texel_a[1] / c.h);
    Set(effect, "bloom_texelB", c.texel_b[0] / c.w, c.texel_b[1] / c.h);
    fx::PassInputs in;
    in.fx = effect;
    Comparison compare(*avx2);
    // Rows and columns from beyond one edge to beyond the other, every tail length.
    for (int y = -2; y < c.h + 2; ++y)
      for (const int n : {1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 64}) {
        const fx::Span span{static_cast<int>(rng() % (c.w + 6)) - 3, y, n, nullptr, nullptr, nullptr, nullptr};
        compare.Span(
            n, [&](const fx::ProgramForms& f, uint32_t* out) { f.glow_blur(in, span, out, src); },
            [&](const fx::ProgramForms& f, fx::C4* out) { f.glow_colours(in, span, out, src); });
      }
    compare.Expect();
  }
  effect->Release();
}

}  // namespace
