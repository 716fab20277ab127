// The software device records its draws and makes them in stripes of the target on its
// worker threads: a busy battle frame (both fighters, hundreds of effects and particles, the
// HUD and the stage) and a table of draws that cross stripe edges must give the picture of
// one thread, bit for bit, on any number of threads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleParticles.h"
#include "battle/BattleState.h"
#include "battle/EffectObjects.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "battle/CrowdedFight.h"
#include "fixtures/SampleBattleSession.h"
#include "platform/effects/Effect.h"
#include "platform/gpu/Device.h"
#include "shell/AppMain.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"

namespace {

// The pixels of each frame target (none for a target not made) after one busy frame drawn
// from `busy` on `threads`.
std::vector<std::vector<uint32_t>> RenderedFrame(const BattleSnapshot& busy, int threads) {
  // The count stays set on the session's device after this call, so the test itself goes back to
  // one thread when it is done.
  g_pD3DDevice->SetWorkerThreads(threads);
  // Each run starts from the same snapshot, which leaves the thread count as the only thing that
  // differs between two pictures.
  EXPECT_TRUE(RestoreBattleState(busy));
  StepBattle();
  DrawBattle();
  SetFrameRenderTargets(true);
  // DrawBattle only fills the queue and this call draws it. The queue is emptied afterwards, so
  // that the next run does not draw this frame's commands again.
  ExecuteMainQueue();
  EmptyMainQueue();
  std::vector<std::vector<uint32_t>> targets;
  for (const TextureHandle& h : FrameTextures) {
    std::vector<uint32_t>& px = targets.emplace_back();
    // A target that was not made still gets its empty entry, so index t in the result is index t
    // in FrameTextures; the test relies on that when it looks up a width.
    if (!h || !*h) continue;
    const gpu::Surface* s = (*h)->surface;
    // Rows are copied one by one at their visible width, so pixel i lies at x = i % width, y = i /
    // width.
    for (int y = 0; y < s->height(); ++y) px.insert(px.end(), s->Row32(y), s->Row32(y) + s->width());
  }
  return targets;
}

// Takes the one-thread picture as the reference, compares every other count with it pixel by
// pixel, and draws on one thread once more at the end to show that the state alone decides the
// picture.
TEST(BusyFrameThreads, FourWorkerThreadsDrawTheOneThreadPicture) {
  fixture::SampleBattleSession session;
  ASSERT_TRUE(session.Open());
  ASSERT_TRUE(crowd::RunIntoTheFight(session, 20261228, 60)) << "the fight did not start";
  // Effects in rows over the stage from both fighters, and particles of every kind the
  // sample set draws, spread over the screen.
  crowd::SpawnEffects(300, {30, 20, 24});
  crowd::SpawnParticles(1200, {60, 1365, 700}, true);
  const BattleSnapshot busy = SaveBattleState();

  const auto one = RenderedFrame(busy, 1);
  size_t lit = 0, all = 0;
  for (const auto& target : one) {
    // Alpha is masked off, so an opaque black pixel does not count as lit. Without this check two
    // black frames would pass as equal.
    for (uint32_t p : target) lit += (p & 0x00FFFFFFu) != 0;
    all += target.size();
  }
  ASSERT_GT(lit, all / 8) << "the frame must show something";
  for (int threads : {4, 2, 3, 7}) {
    const auto shared = RenderedFrame(busy, threads);
    ASSERT_EQ(one.size(), shared.size());
    for (size_t t = 0; t < one.size(); ++t) {
      // An empty entry stands for a target that was not made; the width lookup below would go
      // through its null handle.
      if (one[t].empty()) continue;
      size_t i = 0;
      while (i < one[t].size() && one[t][i] == shared[t][i]) ++i;
      // Turns the index into a position for the message: with a width of 640, i = 1290 is pixel
      // 10,2.
      const int w = (*FrameTextures[t])->surface->width();
      EXPECT_EQ(i, one[t].size()) << "first differing pixel " << i % w << "," << i / w << " of frame target " << t
                                  << " on " << threads << " threads";
    }
  }
  // If this fails, the frame varies between runs by itself, and a difference found above says
  // nothing about the threads.
  ASSERT_EQ(one, RenderedFrame(busy, 1)) << "the busy frame must be drawn alike from the same state";
  g_pD3DDevice->SetWorkerThreads(1);
}

// ---- draws across stripe edges, one case per way a stripe could go wrong ----

namespace gpu = plat::gpu;
using gpu::BlendFactor;
using gpu::BlendOp;
using gpu::Vertex;

// The blend modes the cases draw with; BlendOf turns each into factors and an operation.
enum class Blend { kNone, kAlpha, kAdd, kRevSubtract, kInvert };

// With s the source colour, a its alpha and d the target: kAlpha gives s*a + d*(1-a), kAdd gives
// s*a + d, kRevSubtract gives d - s*a and kInvert gives s*(1-d). White drawn with kInvert over
// 0.25 leaves 0.75. kNone returns the state as constructed.
gpu::BlendState BlendOf(Blend b) {
  gpu::BlendState s;
  if (b == Blend::kNone) return s;
  s.enable = s.separate_alpha = true;
  s.src_alpha = BlendFactor::kSrcAlpha;
  s.dst_alpha = BlendFactor::kOne;
  s.src = BlendFactor::kSrcAlpha;
  s.dst = b == Blend::kAlpha ? BlendFactor::kInvSrcAlpha : BlendFactor::kOne;
  if (b == Blend::kRevSubtract) s.op = BlendOp::kRevSubtract;
  // Replaces both colour factors chosen above, so it has to come after them.
  if (b == Blend::kInvert) s.src = BlendFactor::kInvDestColor, s.dst = BlendFactor::kZero;
  return s;
}

// Texels of every colour and alpha, some fully transparent.
gpu::Texture* NoiseTexture(int w, int h, uint32_t seed) {
  // The caller owns the returned texture and must release it.
  gpu::Texture* t = gpu::Texture::Create(w, h, 0, gpu::Format::kA8R8G8B8, gpu::Pool::kManaged);
  gpu::Surface* s = t->level0();
  // A fixed seed gives the same texels on each call, so the runs on different thread counts sample
  // the same texture.
  std::mt19937 rng(seed);
  uint8_t* bits = s->Lock();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = static_cast<uint32_t>(rng());
      // About one texel in seven loses its alpha but keeps its colour, so a blend that ignores
      // alpha would show.
      if (c % 7 == 0) c &= 0x00FFFFFFu;
      // The pitch is in bytes, so the row offset is added to the byte pointer before the cast to
      // texels.
      reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * s->pitch())[x] = c;
    }
  s->Unlock();
  return t;
}

// Draws into a device as the game's queue does: one indexed list per call.
struct Painter {
  gpu::GpuDevice* dev;
  // The fixed seed makes a new Painter repeat the same draws. Several calls take more than one
  // random number among their arguments, whose order is up to the compiler, so pictures can be
  // compared within one build but not with stored ones.
  std::mt19937 rng{5};
  // Shapes pile up in verts and idx until Draw submits them as one call. State acts on the device
  // at once, so a pile must be drawn before the state changes.
  std::vector<Vertex> verts;
  std::vector<uint32_t> idx;

  // Steps through the range in ten-thousandths and does not reach hi: Rand(-20, 660) with a
  // remainder of 5000 gives 320.
  float Rand(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(rng() % 10000) / 10000.0f; }
  // The forced bits keep alpha at 48 of 255 or more, so no shape is invisible through its vertex
  // colour alone.
  uint32_t Colour() { return static_cast<uint32_t>(rng()) | 0x30000000u; }
  void State(gpu::Texture* tex, Blend b, gpu::Filter f = gpu::Filter::kPoint) {
    dev->SetTexture(0, tex);
    dev->SetBlend(BlendOf(b));
    dev->SetFilter(f, f);
    dev->SetVertexFormat(0x1C4);
  }
  // A rectangle (u1 < u0 mirrors it) with the corners' order the queue gives.
  void Rect(float x, float y, float w, float h, float u0, float v0, float u1, float v1, uint32_t c) {
    // Indices count from the start of the pile, so each shape offsets its own by the vertices
    // already there: a second rectangle gets 4, 5, 6, 7, 6, 5.
    const uint32_t n = static_cast<uint32_t>(verts.size());
    verts.insert(verts.end(), {Vertex{x, y, 0, 1, c, 0, u0, v0}, Vertex{x + w, y, 0, 1, c, 0, u1, v0},
                               Vertex{x, y + h, 0, 1, c, 0, u0, v1}, Vertex{x + w, y + h, 0, 1, c, 0, u1, v1}});
    idx.insert(idx.end(), {n, n + 1, n + 2, n + 3, n + 2, n + 1});
  }
  // A rectangle turned by `angle` about its centre, drawn as its two triangles.
  void Turned(float cx, float cy, float w, float h, float angle, uint32_t c, bool mirrored = false) {
    // Since y grows downwards, a positive angle turns clockwise on the screen: a quarter turn
    // takes the middle of the right edge to below the centre.
    const float co = std::cos(angle), si = std::sin(angle);
    auto at = [&](float dx, float dy, float u, float v) {
      return Vertex{cx + dx * co - dy * si, cy + dx * si + dy * co, 0, 1, c, 0, mirrored ? 1 - u : u, v};
    };
    const uint32_t n = static_cast<uint32_t>(verts.size());
    verts.insert(verts.end(), {at(-w / 2, -h / 2, 0, 0), at(w / 2, -h / 2, 1, 0), at(-w / 2, h / 2, 0, 1),
                               at(w / 2, h / 2, 1, 1)});
    idx.insert(idx.end(), {n, n + 1, n + 2, n + 3, n + 2, n + 1});
  }
  // The corners keep the order they are given in, so random triangles arrive wound either way
  // round.
  void Triangle(Vertex a, Vertex b, Vertex c) {
    const uint32_t n = static_cast<uint32_t>(verts.size());
    verts.insert(verts.end(), {a, b, c});
    idx.insert(idx.end(), {n, n + 1, n + 2});
  }
  void Draw(gpu::PrimitiveType type = gpu::PrimitiveType::kTriangleList) {
    // The call wants primitives, not indices: 80 sprites make 480 indices and so 160 triangles.
    const uint32_t per = type == gpu::PrimitiveType::kLineList ? 2 : 3;
    EXPECT_TRUE(dev->DrawIndexedUP(type, static_cast<uint32_t>(verts.size()), static_cast<uint32_t>(idx.size() / per),
                                   idx.data(), verts.data(), sizeof(Vertex)));
    // The piles are reused at once, while the device may make the draw later, so a recorded draw
    // must not point into them.
    verts.clear();
    idx.clear();
  }
  // Every fourth line is level, and ends may lie outside the target. The piles must be empty on
  // entry, because Draw would read leftover triangle indices as line ends.
  void Lines(int n) {
    for (int i = 0; i < n; ++i) {
      const float x = Rand(-20, 660), y = Rand(-20, 500);
      const Vertex a{x, y, 0, 1, Colour(), 0, 0, 0};
      const Vertex b{x + Rand(-300, 300), i % 4 == 0 ? y : y + Rand(-300, 300), 0, 1, Colour(), 0, 1, 1};
      const uint32_t k = static_cast<uint32_t>(verts.size());
      verts.insert(verts.end(), {a, b});
      idx.insert(idx.end(), {k, k + 1});
    }
    Draw(gpu::PrimitiveType::kLineList);
  }
};

// A case draws into the device's back buffer and, if it likes, surfaces of its own, which it
// hands back to be compared too.
struct BandCase {
  // One drawing routine and the back buffer size it runs at. Each surface it hands back must carry
  // a reference of its own, which DrawCase releases.
  const char* name;
  int width, height;
  std::function<void(Painter&, std::vector<gpu::Surface*>&)> draw;
};

void TurnedAndMirroredSprites(Painter& p, std::vector<gpu::Surface*>&) {
  gpu::Texture* tex = NoiseTexture(61, 47, 1);
  p.State(tex, Blend::kAlpha);
  for (int i = 0; i < 80; ++i) p.Turned(p.Rand(-30, 670), p.Rand(-30, 510), p.Rand(20, 150), p.Rand(10, 120), 0.37f * i, p.Colour(), i % 2);
  p.Draw();
  // Mirrored, enlarged and shrunk rectangles with edges on and beside stripe edges.
  for (int i = 0; i < 90; ++i) {
    // Row r = i % 30 starts at 16r, moved by 0, 0.5 or -0.25: i = 33 gives 48, i = 31 gives 16.5
    // and i = 32 gives 31.75. Tops thus fall on a stripe edge, just below it and just above it.
    const float y = 16.0f * static_cast<float>(i % 30) + (i % 3 == 0 ? 0.0f : i % 3 == 1 ? 0.5f : -0.25f);
    const float w = p.Rand(8, 200), h = i % 5 == 0 ? 1.0f : p.Rand(2, 90);
    p.Rect(p.Rand(-40, 620), y, w, h, i % 2 ? 1.0f : 0.0f, 0.1f, i % 2 ? 0.0f : 1.0f, 0.9f, i % 4 ? 0xFFFFFFFFu : p.Colour());
  }
  p.Draw();
  p.State(tex, Blend::kNone);
  // The size equals the texture's, so this is one texel per pixel, mirrored, with no blending to
  // hide a shifted column.
  for (int i = 0; i < 20; ++i) p.Rect(p.Rand(-20, 600), p.Rand(-20, 460), 61, 47, 1, 0, 0, 1, 0xFFFFFFFFu);
  p.Draw();
  // The slot is cleared before the texture is released, so the device is not left with it bound.
  p.dev->SetTexture(0, nullptr);
  tex->Release();
}

void BilinearEnlargement(Painter& p, std::vector<gpu::Surface*>&) {
  gpu::Texture* tex = NoiseTexture(13, 9, 2);
  p.State(tex, Blend::kAlpha, gpu::Filter::kLinear);
  for (int i = 0; i < 40; ++i) {
    const float s = p.Rand(2, 9);
    // Since v runs up to 1.0, the linear filter also reaches past the last texel row at the lower
    // edge.
    p.Rect(p.Rand(-50, 600), p.Rand(-50, 440), 13 * s, 9 * s * p.Rand(0.6f, 1.4f), 0.05f, 0.02f, 0.95f, 1.0f,
           i % 3 ? 0xFFFFFFFFu : p.Colour());
  }
  for (int i = 0; i < 20; ++i) p.Turned(p.Rand(0, 640), p.Rand(0, 480), p.Rand(60, 300), p.Rand(40, 200), 0.9f * i, p.Colour());
  p.Draw();
  p.dev->SetTexture(0, nullptr);
  tex->Release();
}

void GouraudTrianglesAndLines(Painter& p, std::vector<gpu::Surface*>&) {
  gpu::Texture* tex = NoiseTexture(32, 32, 3);
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass has vertex colours alone with alpha blending, the second adds the texture;
    // triangles and lines go through both.
    p.State(pass ? tex : nullptr, pass ? Blend::kAdd : Blend::kAlpha);
    for (int i = 0; i < 60; ++i) {
      auto v = [&] {
        const float x = p.Rand(-60, 700), y = p.Rand(-60, 540);
        // The second colour stays at 48 or less per channel. The texture coordinates follow the
        // screen position and leave 0 to 1 where a corner lies off the screen.
        return Vertex{x, y, 0, 1, p.Colour(), p.Colour() & 0x00303030u, x / 640, y / 480};
      };
      p.Triangle(v(), v(), v());
    }
    // Tall slivers over many stripes and flat ones along a stripe edge.
    for (int i = 0; i < 20; ++i) {
      // For i = 0 the flat triangle below has corners at 15.49, 15.51 and 16.19: less than a pixel
      // tall, yet on both sides of the edge at 16.
      const float x = p.Rand(0, 640), e = 16.0f * static_cast<float>(i + 1) + (i % 2 ? 0.49f : -0.51f);
      // The sliver starts above the target and ends below it, so it passes through every stripe
      // while being only a few pixels wide.
      p.Triangle(Vertex{x, -30, 0, 1, p.Colour(), 0, 0, 0}, Vertex{x + 4, 520, 0, 1, p.Colour(), 0, 1, 1},
                 Vertex{x + 9, p.Rand(0, 480), 0, 1, p.Colour(), 0, 0, 1});
      p.Triangle(Vertex{x, e, 0, 1, p.Colour(), 0, 0, 0}, Vertex{x + 150, e + 0.02f, 0, 1, p.Colour(), 0, 1, 0},
                 Vertex{x + 70, e + 0.7f, 0, 1, p.Colour(), 0, 1, 1});
    }
    p.Draw();
    p.Lines(150);
  }
  // Perspective: corners of unequal rhw.
  p.State(tex, Blend::kAlpha, gpu::Filter::kLinear);
  // With perspective-correct interpolation, u halfway between the first two corners is (4 * 0.25)
  // / (1 + 0.25) = 0.8 instead of 2. A stripe that starts its interpolation wrongly would shift
  // the texels.
  p.Triangle(Vertex{-20, 10, 0, 1, 0xC0FFFFFFu, 0, 0, 0}, Vertex{660, 40, 0, 0.25f, 0xC0FFFFFFu, 0, 4, 0},
             Vertex{300, 470, 0, 0.6f, 0xC0FFFFFFu, 0, 1, 3});
  p.Draw();
  p.dev->SetTexture(0, nullptr);
  tex->Release();
}

void AddSubtractAndInvert(Painter& p, std::vector<gpu::Surface*>&) {
  gpu::Texture* tex = NoiseTexture(40, 40, 4);
  // Channels clamp at their ends, so the order of overlapping draws shows: 250 plus 10 minus 10
  // ends at 245, but 250 minus 10 plus 10 ends at 250.
  const Blend order[] = {Blend::kAdd, Blend::kRevSubtract, Blend::kInvert, Blend::kAlpha, Blend::kAdd, Blend::kRevSubtract};
  for (Blend b : order) {
    p.State(tex, b);
    for (int i = 0; i < 30; ++i) p.Rect(p.Rand(-100, 600), p.Rand(-100, 460), p.Rand(100, 500), p.Rand(20, 200), 0, 0, 1, 1, p.Colour());
    p.Draw();
  }
  p.dev->SetTexture(0, nullptr);
  tex->Release();
}

void ClearsInViewports(Painter& p, std::vector<gpu::Surface*>&) {
  gpu::GpuDevice& d = *p.dev;
  d.Clear(gpu::kClearTarget, 0xFF204060u, 0, 0);
  p.State(nullptr, Blend::kAlpha);
  for (int i = 0; i < 40; ++i) p.Rect(p.Rand(-40, 600), p.Rand(-40, 440), p.Rand(40, 300), p.Rand(30, 200), 0, 0, 1, 1, p.Colour());
  p.Draw();
  // The rectangle is left, top, right, bottom. Neither 23 nor 457 is a multiple of 16, so the
  // clear starts and ends inside a stripe.
  d.SetViewport(gpu::Rect{37, 23, 611, 457});
  d.Clear(gpu::kClearTarget, 0x80103070u, 0, 0);
  for (int i = 0; i < 40; ++i) p.Turned(p.Rand(0, 640), p.Rand(0, 480), p.Rand(40, 300), p.Rand(30, 200), 1.1f * i, p.Colour());
  p.Draw();
  d.SetViewport(gpu::Rect{100, 101, 540, 102});  // one row
  d.Clear(gpu::kClearTarget, 0xFFFFFFFFu, 0, 0);
  // The full area is written out as 640 by 480, the size kBandCases gives this case; the two must
  // change together.
  d.SetViewport(gpu::Rect{0, 0, 640, 480});
  p.Lines(40);
}

// Drawn into a texture, which is then drawn and drawn into again: every switch of the
// target, and every draw that samples a target, must see the target's draws before it.
void RenderTargetSwitches(Painter& p, std::vector<gpu::Surface*>& extra) {
  gpu::GpuDevice& d = *p.dev;
  gpu::Texture* rt = gpu::Texture::Create(301, 211, gpu::kUsageRenderTarget, gpu::Format::kA8R8G8B8, gpu::Pool::kDefault);
  gpu::Texture* tex = NoiseTexture(50, 50, 6);
  gpu::Surface* back = d.back_buffer();
  for (int round = 0; round < 3; ++round) {
    d.SetRenderTarget(0, rt->level0());
    // Cleared in the first round only: later rounds draw over what is there, so an error in one
    // round carries into the next.
    if (round == 0) d.Clear(gpu::kClearTarget, 0x40000000u, 0, 0);
    p.State(tex, Blend::kAlpha);
    for (int i = 0; i < 25; ++i) p.Turned(p.Rand(0, 301), p.Rand(0, 211), p.Rand(30, 160), p.Rand(30, 120), 0.5f * i, p.Colour());
    p.Draw();
    d.SetRenderTarget(0, back);
    p.State(rt, round == 1 ? Blend::kAdd : Blend::kAlpha, round == 2 ? gpu::Filter::kLinear : gpu::Filter::kPoint);
    // Twice the size of the 301 by 211 texture, moved on each round: at -10,5, then 30,35, then
    // 70,65.
    p.Rect(-10.0f + 40 * round, 5.0f + 30 * round, 602, 422, 0, 0, 1, 1, 0xFFFFFFFFu);
    p.Draw();
  }
  d.SetTexture(0, nullptr);
  extra.push_back(rt->level0());
  // DrawCase releases each surface it gets. This reference is taken before the texture is
  // released, so the surface stays valid until it has been read.
  rt->level0()->AddRef();
  rt->Release();
  tex->Release();
}

// Passes of effects between draws: one reading the frame (the target it draws into), one
// drawing its own texture over it.
void EffectReadingTheFrame(Painter& p, std::vector<gpu::Surface*>& extra) {
  gpu::GpuDevice& d = *p.dev;
  gpu::Texture* frame = gpu::Texture::Create(640, 480, gpu::kUsageRenderTarget, gpu::Format::kA8R8G8B8, gpu::Pool::kDefault);
  gpu::Texture* tex = NoiseTexture(64, 64, 7);
  const std::string text = "technique TecMono { pass P0 {} }\ntechnique TecMonoFill { pass P0 {} }";
  plat::fx::Effect* fx = plat::fx::Effect::Create(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ASSERT_NE(fx, nullptr);
  const int mono = fx->FindTechnique("TecMono"), fill = fx->FindTechnique("TecMonoFill");
  const float power[4] = {0.8f, 0.6f, 0.9f, 0};
  fx->SetValue(fx->FindParameter("fPower"), power, sizeof power);
  // The value of this parameter is the texture pointer itself, hence the address of the pointer
  // and its size.
  fx->SetValue(fx->FindParameter("tex_r"), &frame, sizeof frame);
  // The frame is now both the target and the texture given to the effect, so a pass that reads it
  // needs all the draws before it finished in every stripe.
  d.SetRenderTarget(0, frame->level0());
  for (int round = 0; round < 3; ++round) {
    p.State(tex, Blend::kAlpha);
    for (int i = 0; i < 50; ++i) p.Turned(p.Rand(0, 640), p.Rand(0, 480), p.Rand(30, 260), p.Rand(30, 200), 0.7f * i, p.Colour());
    p.Draw();
    for (int tech : {mono, fill}) {
      p.State(tex, Blend::kAlpha);
      p.Rect(p.Rand(-50, 100), p.Rand(-50, 100), 560, 400, 0, 0, 1, 1, 0xE0FFFFFFu);
      // The rectangle goes to the effect instead of Draw, with 2 for its two triangles, so the
      // piles have to be emptied by hand below.
      EXPECT_EQ(fx->DrawBatch(&d, tech, gpu::PrimitiveType::kTriangleList, static_cast<uint32_t>(p.verts.size()), 2,
                              p.idx.data(), p.verts.data(), sizeof(Vertex)),
                1);
      p.verts.clear();
      p.idx.clear();
      for (int i = 0; i < 20; ++i) p.Rect(p.Rand(-40, 600), p.Rand(-40, 440), p.Rand(64, 300), p.Rand(64, 300), 0, 0, 1, 1, p.Colour());
      p.Draw();
    }
  }
  d.SetRenderTarget(0, d.back_buffer());
  d.SetTexture(0, nullptr);
  fx->Release();
  extra.push_back(frame->level0());
  frame->level0()->AddRef();
  frame->Release();
  tex->Release();
}

// A texture changed between two draws of it: the first draw shows the old texels.
void TextureRewrittenBetweenDraws(Painter& p, std::vector<gpu::Surface*>&) {
  gpu::Texture* tex = NoiseTexture(64, 64, 8);
  for (int round = 0; round < 4; ++round) {
    p.State(tex, Blend::kAlpha, round % 2 ? gpu::Filter::kLinear : gpu::Filter::kPoint);
    for (int i = 0; i < 20; ++i) p.Rect(p.Rand(-40, 600), p.Rand(-40, 440), p.Rand(64, 300), p.Rand(64, 300), 0, 0, 1, 1, p.Colour());
    p.Draw();
    gpu::Surface* s = tex->level0();
    if (round % 2 == 0) {
      uint8_t* bits = s->Lock();
      // Changes one texel per row, along the diagonal, through the locked bits; the odd rounds
      // change a whole row through WriteArgb instead, so both ways of writing are covered.
      for (int y = 0; y < 64; ++y) reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * s->pitch())[y] = 0xFFFF0000u;
      s->Unlock();
    } else {
      std::vector<uint32_t> row(64, 0xC000FF00u + static_cast<uint32_t>(round));
      // Rounds 1 and 3 write rows 10 and 30. No draw follows the write of round 3, but the draws
      // recorded before it must still show the old row.
      s->WriteArgb(gpu::Rect{0, 10 * round, 64, 10 * round + 1}, row.data(), 64);
    }
  }
  p.dev->SetTexture(0, nullptr);
  tex->Release();
}

// The odd heights leave a short last stripe: with edges at multiples of 16, 481 rows are 30 full
// stripes and a single row.
const BandCase kBandCases[] = {
    {"turned and mirrored sprites", 640, 480, TurnedAndMirroredSprites},
    {"turned and mirrored sprites, odd height", 640, 479, TurnedAndMirroredSprites},
    {"bilinear enlargement", 640, 480, BilinearEnlargement},
    {"bilinear enlargement, odd height", 517, 333, BilinearEnlargement},
    {"gouraud triangles and lines", 640, 480, GouraudTrianglesAndLines},
    {"add, subtract and invert", 640, 481, AddSubtractAndInvert},
    {"clears in viewports", 640, 480, ClearsInViewports},
    {"render-target switches", 640, 480, RenderTargetSwitches},
    {"an effect reading the frame", 640, 480, EffectReadingTheFrame},
    {"a texture rewritten between draws", 640, 475, TextureRewrittenBetweenDraws},
};

// A surface's pixels, row after row without gaps, with the width needed to turn an index back into
// a position.
struct Picture {
  int width = 0;
  std::vector<uint32_t> px;
};

// Every surface of the case after drawing it on `threads`.
std::vector<Picture> DrawCase(const BandCase& c, int threads) {
  gpu::PresentConfig config;
  config.width = c.width;
  config.height = c.height;
  config.format = gpu::Format::kA8R8G8B8;
  config.worker_threads = threads;
  auto dev = gpu::GpuDevice::Create(nullptr, config);
  // If the device took another count, the comparison would not test what its message says.
  EXPECT_EQ(dev->worker_threads(), threads);
  // A new Painter for each run restarts the random sequence, so every thread count gets the same
  // shapes.
  Painter painter{dev.get()};
  dev->Clear(gpu::kClearTarget, 0xFF406080u, 0, 0);
  std::vector<gpu::Surface*> surfaces;
  c.draw(painter, surfaces);
  surfaces.insert(surfaces.begin(), dev->back_buffer());
  // The loop below releases every surface, so the back buffer needs a reference to give up, as the
  // case's own surfaces have. It goes in front, which makes it surface 0 in the messages.
  dev->back_buffer()->AddRef();
  std::vector<Picture> out;
  for (gpu::Surface* s : surfaces) {
    Picture& pic = out.emplace_back();
    pic.width = s->width();
    for (int y = 0; y < s->height(); ++y) pic.px.insert(pic.px.end(), s->Row32(y), s->Row32(y) + s->width());
    s->Release();
  }
  return out;
}

// Draws each case on one thread, checks that it covers enough to mean something, then repeats it
// on a new device per thread count and reports the first differing pixel of each surface.
TEST(BusyFrameThreads, DrawsAcrossStripeEdgesGiveTheOneThreadPictureOnAnyThreadCount) {
  for (const BandCase& c : kBandCases) {
    SCOPED_TRACE(c.name);
    const auto one = DrawCase(c, 1);
    size_t changed = 0, all = 0;
    for (const Picture& pic : one) {
      // This must stay the colour DrawCase clears to; with another value untouched pixels would
      // count as drawn.
      for (uint32_t px : pic.px) changed += px != 0xFF406080u;
      all += pic.px.size();
    }
    ASSERT_GT(changed, all / 4) << "the case must draw over much of its surfaces";
    for (int threads : {2, 3, 4, 7}) {
      const auto shared = DrawCase(c, threads);
      ASSERT_EQ(shared.size(), one.size());
      for (size_t s = 0; s < one.size(); ++s) {
        const std::vector<uint32_t>&a = one[s].px, &b = shared[s].px;
        size_t i = 0;
        while (i < a.size() && a[i] == b[i]) ++i;
        EXPECT_EQ(i, a.size()) << "surface " << s << " differs first at " << i % one[s].width << ","
                               << i / one[s].width << " on " << threads << " threads";
      }
    }
  }
}

}  // namespace
