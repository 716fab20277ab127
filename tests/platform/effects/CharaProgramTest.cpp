// The character programs' AVX2 form against the scalar reference: the same spans through
// both must give the same bytes, over sprite edges (taps clamped on every side), transparent
// and half-transparent texels, every footprint the sprites use and every tail length.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/effects/CharaPrograms.h"
#include "platform/effects/Effect.h"

namespace {

namespace fx = plat::fx;

// A figure on a transparent ground, as the sprite textures are: an opaque core, a
// half-transparent rim and scattered alphas; the transparent texels keep colours, which the
// premultiplied sums must not let through. Rows are padded past the width.
struct Figure {
  // kPitch counts texels, not bytes: row y starts at y * 27, and stepping by the width of 24 would
  // slip three texels on each row.
  static constexpr int kW = 24, kH = 20, kPitch = 27;
  std::vector<uint32_t> px = std::vector<uint32_t>(kPitch * kH);
  Figure() {
    std::mt19937 rng(59);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kPitch; ++x) {
        // r is the squared distance from the centre, scaled so that 1 lies on an ellipse with half
        // axes 9 and 7. On row 9, x = 11 gives about 0.01 and is opaque, x = 19 gives 0.70 and
        // gets alpha 128, x = 20 gives 0.90 and a random alpha, and x = 0 gives 1.64 and is
        // transparent.
        const float dx = (x - 11.5f) / 9.0f, dy = (y - 9.5f) / 7.0f, r = dx * dx + dy * dy;
        uint32_t a = r < 0.5f ? 255 : (r < 0.8f ? 128 : (r < 1.0f ? rng() & 255 : 0));
        if (x >= kW) a = 255;  // padding: never read
        px[static_cast<size_t>(y) * kPitch + x] = a << 24 | (rng() & 0xFFFFFF);
      }
  }
  // The sampler only points into px, so the figure must outlive each use of it.
  fx::Sampler Sampler(bool linear) const { return fx::Sampler{px.data(), kPitch, kW, kH, linear}; }
};

enum class Coords { kRandom, kTexelCentres, kRamp };
// White keeps both colours plain, tinted makes the diffuse random, additive makes the specular
// random, and mixed tosses a coin per pixel for each of the two.
enum class Colours { kWhite, kTinted, kAdditive, kMixed };

// The programs are held as pointers to members, so that one row picks the same entry out of both
// the scalar and the AVX2 table. The texel pairs become the effect's fTexelX and fTexelN.
struct Case {
  const char* name;
  fx::SpanProgram fx::CharaPrograms::*program;
  fx::CharaPrograms::Colours fx::CharaPrograms::*colours_of;
  bool bound, linear;
  float texel_x[2], texel_n[2];
  Coords coords;
  Colours colours;
};

using CP = fx::CharaPrograms;
constexpr float kTu = 1.0f / Figure::kW, kTv = 1.0f / Figure::kH;

// Each program is run with a fractional and a larger footprint, with point sampling and with no
// texture bound. The rest are special paths: negative footprints, zero on one or both axes, and
// coordinates exactly on texel centres, where the filter weights meet their limits.
const Case kCases[] = {
    {"tent_fractional", &CP::tent, &CP::tent_colours, true, true, {0.37f * kTu, 0.61f * kTv}, {kTu, kTv}, Coords::kRandom, Colours::kWhite},
    {"tent_shrunk", &CP::tent, &CP::tent_colours, true, true, {2.5f * kTu, 3.25f * kTv}, {kTu, kTv}, Coords::kRandom, Colours::kMixed},
    {"tent_mirrored", &CP::tent, &CP::tent_colours, true, true, {-1.3f * kTu, 0.8f * kTv}, {kTu, kTv}, Coords::kRamp, Colours::kTinted},
    {"tent_no_footprint", &CP::tent, &CP::tent_colours, true, true, {0, 0}, {kTu, kTv}, Coords::kTexelCentres, Colours::kAdditive},
    {"tent_on_centres", &CP::tent, &CP::tent_colours, true, true, {kTu, kTv}, {kTu, kTv}, Coords::kTexelCentres, Colours::kMixed},
    {"tent_point", &CP::tent, &CP::tent_colours, true, false, {1.7f * kTu, 0.45f * kTv}, {kTu, kTv}, Coords::kRandom, Colours::kMixed},
    {"tent_unbound", &CP::tent, &CP::tent_colours, false, true, {kTu, kTv}, {kTu, kTv}, Coords::kRandom, Colours::kMixed},
    {"box_fractional", &CP::box, &CP::box_colours, true, true, {0.37f * kTu, 0.61f * kTv}, {kTu, kTv}, Coords::kRandom, Colours::kMixed},
    {"box_shrunk", &CP::box, &CP::box_colours, true, true, {2.0f * kTu, 2.0f * kTv}, {kTu, kTv}, Coords::kRamp, Colours::kWhite},
    {"box_plain", &CP::box, &CP::box_colours, true, true, {0, 0}, {kTu, kTv}, Coords::kRandom, Colours::kTinted},
    {"box_one_axis", &CP::box, &CP::box_colours, true, true, {0, 1.5f * kTv}, {kTu, kTv}, Coords::kRandom, Colours::kAdditive},
    {"box_point", &CP::box, &CP::box_colours, true, false, {1.2f * kTu, 0.7f * kTv}, {kTu, kTv}, Coords::kRandom, Colours::kMixed},
    {"box_unbound", &CP::box, &CP::box_colours, false, false, {kTu, kTv}, {kTu, kTv}, Coords::kRandom, Colours::kTinted},
    {"edge_fractional", &CP::edge, &CP::edge_colours, true, true, {0.37f * kTu, 0.61f * kTv}, {kTu, kTv}, Coords::kRandom, Colours::kMixed},
    {"edge_texel_fallback", &CP::edge, &CP::edge_colours, true, true, {0, 0}, {kTu, kTv}, Coords::kRamp, Colours::kWhite},
    {"edge_shrunk", &CP::edge, &CP::edge_colours, true, true, {3.0f * kTu, -2.0f * kTv}, {kTu, kTv}, Coords::kTexelCentres, Colours::kMixed},
    {"edge_point", &CP::edge, &CP::edge_colours, true, false, {1.1f * kTu, 0.9f * kTv}, {kTu, kTv}, Coords::kRandom, Colours::kAdditive},
    {"edge_unbound", &CP::edge, &CP::edge_colours, false, true, {kTu, kTv}, {kTu, kTv}, Coords::kRandom, Colours::kMixed},
};

// Spans of every tail length, then whole ones.
std::vector<int> SpanLengths() {
  std::vector<int> n;
  // An AVX2 register holds eight 32-bit values, so 1 to 17 covers each remainder alone, each
  // remainder after one full group, and two full groups with and without one pixel more.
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
  // A full span of kSpanMax steps covers 1.5 texture widths, as wide as the range of the random
  // coordinates, and runs left or right by chance.
  const float v_row = along(rng), u_start = along(rng), u_step = 1.5f / fx::kSpanMax * (rng() & 1 ? 1 : -1);
  for (int i = 0; i < n; ++i) {
    float u = 0, v = 0;
    switch (c.coords) {
      case Coords::kRandom: u = along(rng), v = along(rng); break;
      case Coords::kRamp: u = u_start + u_step * i, v = v_row; break;
      case Coords::kTexelCentres:
        // The cast to int must come before the subtraction, as an unsigned 3 - 8 would wrap round.
        // Indices run from -8 to 31 on a 24-texel width, so u goes from -0.3125 to 1.3125, beyond
        // both edges.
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

TEST(CharaPrograms, VectorFormWritesTheScalarBytes) {
  const fx::CharaPrograms* avx2 = fx::Avx2CharaPrograms();
  if (!avx2) GTEST_SKIP() << "no AVX2 on this processor";
  // An effect has only the parameters of the techniques its text names, so these declarations are
  // what make the SetValue calls below succeed.
  const std::string text = "technique TecCharaDraw\r\ntechnique TecCharaDrawEx\r\ntechnique TecCharaDraw_Edge\r\n";
  fx::Effect* effect = fx::Effect::Create(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ASSERT_NE(effect, nullptr);
  const Figure figure;
  // The seed is fixed, but the standard leaves the algorithm of uniform_real_distribution open, so
  // another library may give other spans. Both forms still get the same ones.
  std::mt19937 rng(7);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const float edge[4] = {0.9f, 0.35f, 0.1f, 0.75f};
    const float tx[4] = {c.texel_x[0], c.texel_x[1], 0, 0}, tn[4] = {c.texel_n[0], c.texel_n[1], 0, 0};
    ASSERT_TRUE(effect->SetValue(effect->FindParameter("fTexelX"), tx, sizeof tx));
    ASSERT_TRUE(effect->SetValue(effect->FindParameter("fTexelN"), tn, sizeof tn));
    ASSERT_TRUE(effect->SetValue(effect->FindParameter("fEdgeColor"), edge, sizeof edge));
    // Made anew for each case, so an unbound case keeps the default stage0 and not the sampler of
    // the case before.
    fx::PassInputs in;
    in.fx = effect;
    if (c.bound) in.stage0 = figure.Sampler(c.linear);
    // Differences are counted and only the first is kept, so that a broken program gives one short
    // report per case and not one per pixel.
    int differing = 0, first_span = -1, first_pixel = -1, colours_differing = 0;
    uint32_t want_first = 0, got_first = 0;
    const std::vector<int> lengths = SpanLengths();
    for (size_t k = 0; k < lengths.size(); ++k) {
      const int n = lengths[k];
      // The span below holds pointers into these vectors, so d has to live until all four program
      // calls are done.
      const SpanData d = MakeSpan(c, n, rng);
      const fx::Span span{0, 0, n, d.u.data(), d.v.data(), d.diffuse.data(), d.specular.data()};
      // One guard pixel past the span: a tail must not be written beyond its end.
      std::vector<uint32_t> want(n + 1, 0x5A5A5A5Au), got(n + 1, 0x5A5A5A5Au);
      (fx::ScalarCharaPrograms().*c.program)(in, span, want.data());
      (avx2->*c.program)(in, span, got.data());
      for (int i = 0; i <= n; ++i)
        if (want[i] != got[i] && differing++ == 0)
          first_span = static_cast<int>(k), first_pixel = i, want_first = want[i], got_first = got[i];
      // The float colours bit for bit: one unit in the last place changes a byte only rarely.
      std::vector<fx::C4> want_c(n), got_c(n);
      (fx::ScalarCharaPrograms().*c.colours_of)(in, span, want_c.data());
      (avx2->*c.colours_of)(in, span, got_c.data());
      // memcmp is stricter than comparing floats: 0.0 and -0.0 count as different here, and equal
      // NaN bits as the same.
      colours_differing += std::memcmp(want_c.data(), got_c.data(), n * sizeof(fx::C4)) != 0;
    }
    EXPECT_EQ(colours_differing, 0) << "spans whose float colours differ";
    EXPECT_EQ(differing, 0) << "first at span " << first_span << " pixel " << first_pixel << ": scalar " << std::hex
                            << want_first << ", vector " << got_first;
  }
  effect->Release();
}

}  // namespace
