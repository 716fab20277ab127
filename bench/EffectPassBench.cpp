// Each full-screen pass on a 640x480 frame, queued and executed, beside the plain
// 640x480 copy of a picture through the same queue (the time is per frame, in ms), with
// the device drawing on one and on four threads (the first argument); and the programs that
// have a vector form, by either form.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "fixtures/ShaderFixtures.h"
#include "platform/effects/VectorPrograms.h"
#include "shell/AppMain.h"
#include "support/TempDir.h"

namespace {

// Times full-screen passes and sprite programs, each measured as one frame queued and executed.
// RunPass owns the whole life of a case: it sets up the device, shaders, frame targets and pass
// textures, calls the case's callable once per iteration to queue its draws, and takes everything
// down again. The cases therefore only queue and never execute. They share global state such as
// FrameTextures, FilterMode and the scalar switch, which later cases meet as the earlier ones left
// it.
TextureHandle Noise(int w, int h, uint32_t seed) {
  TextureHandle t = CreateManagedTexture(w, h, kFmtA8R8G8B8);
  // The fixed seed gives the same pixels on every run, so timings compare like with like.
  std::mt19937 rng(seed);
  gpu::Surface* s = (*t)->surface;
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x) s->Row32(y)[x] = 0xFF000000u | (rng() & 0xFFFFFF);
  s->Touch();
  return t;
}

// A 256 x 256 figure texture as the fighters' are: an opaque body with a soft rim on a
// transparent ground (whose colours the smoothing must not show).
TextureHandle Figure() {
  TextureHandle t = CreateManagedTexture(256, 256, kFmtA8R8G8B8);
  std::mt19937 rng(3);
  gpu::Surface* s = (*t)->surface;
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x) {
      // r is the squared distance from the centre, scaled so that r = 1 is an ellipse 80 texels to
      // each side and 120 up and down.
      const float dx = (x - 128) / 80.0f, dy = (y - 128) / 120.0f, r = dx * dx + dy * dy;
      // The factor 5 stretches the rim from r = 0.8 to 1 over the full alpha range, so it meets
      // the opaque body without a step. At x 204, y 128, dx is 0.95 and r 0.9025, which gives
      // alpha 124.
      const uint32_t a = r < 0.8f ? 255 : (r < 1.0f ? static_cast<uint32_t>((1.0f - r) * 5 * 255) : 0);
      s->Row32(y)[x] = a << 24 | (rng() & 0xFFFFFF);
    }
  s->Touch();
  return t;
}

// The first benchmark argument must be the thread count, as it is read here for every case. The
// picture belongs to RunPass, and the callable must not release it.
void RunPass(benchmark::State& state, const std::function<void(TextureHandle picture)>& queue,
             TextureHandle (*make_picture)() = [] { return Noise(640, 480, 1); }) {
  // Declared first so that the directory outlives everything set up below, and filled before
  // LoadShaders runs.
  tvos_test::ScopedTempDir dir;
  tvos_fixtures::WriteShaderSet(dir.path(), ".txt");
  InitD3DSystem();
  InitGrpManager();
  DeviceRequest r;
  CreateD3DDevice(r);
  g_pD3DDevice->SetWorkerThreads(static_cast<int>(state.range(0)));
  for (int i = 0; i < 3; ++i) {
    FrameTextures[i] = CreateRenderTargetTexture(640, 480, kFmtA8R8G8B8);
    g_pD3DDevice->SetRenderTarget(i, (*FrameTextures[i])->surface);
  }
  LoadShaders();
  // The pass textures the sample data would hold.
  EffectBlurMaskTexture = Noise(640, 480, 7);
  EffectFadeTexture = Noise(640, 480, 8);
  EffectNoiseTexture = Noise(256, 256, 9);
  TextureHandle picture = make_picture();
  // Resetting at the top keeps the queue to one frame's commands, and the effect instances are
  // cleared only after the queue that uses them has run. All four steps are timed.
  for (auto _ : state) {
    GrpResetQueue(nullptr);
    queue(picture);
    GrpExecuteQueue(nullptr);
    ClearEffectInstances();
  }
  // The queue is emptied before the textures its commands draw from are released.
  GrpResetQueue(nullptr);
  ReleaseTextureObject(picture);
  ReleaseEffectTextures();
  // The frame textures are unbound from the device before they are released, so that it is not
  // left drawing into them.
  g_pD3DDevice->SetRenderTarget(0, g_pD3DDevice->back_buffer());
  g_pD3DDevice->SetRenderTarget(1, nullptr);
  g_pD3DDevice->SetRenderTarget(2, nullptr);
  // Taken by reference, so the global entries themselves become null for the next case.
  for (auto& f : FrameTextures) {
    if (f) ReleaseTextureObject(f);
    f = nullptr;
  }
  ShutdownGrpManager();
  ShutdownD3DSystem();
}

void BM_PlainCopy(benchmark::State& s) {
  // Source and target are both 640x480, so this is an unscaled copy and the baseline for the other
  // passes.
  RunPass(s, [](TextureHandle p) { GrpDrawTexQuad(nullptr, p, 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0, 300); });
}
void BM_Mono(benchmark::State& s) { RunPass(s, [](TextureHandle p) { DrawMonoEffect(p, 0xFFFFFFFF, 1); }); }
void BM_Fade(benchmark::State& s) { RunPass(s, [](TextureHandle p) { DrawFadeEffect(p, 0.5f, 300); }); }
void Bloom(benchmark::State& s, int mode) {
  // The parameters live only until the lambda returns, which is before RunPass executes the queue.
  RunPass(s, [mode](TextureHandle) {
    BloomEffectParams b;
    b.mode = mode, b.w = 640, b.h = 480, b.shift = 0.75f, b.value = 1, b.bucket = 300;
    DrawBloomEffect(&b);
  });
}
void BM_BloomMake(benchmark::State& s) { Bloom(s, 1); }
void BM_BloomFill(benchmark::State& s) { Bloom(s, 3); }
void BM_BloomGlow(benchmark::State& s) { Bloom(s, 0); }
// Queues mode 3 and then mode 1 with the settings of Bloom, so one frame holds the work of
// BM_BloomFill and BM_BloomMake together.
void BM_BloomMenuBackdrop(benchmark::State& s) {
  RunPass(s, [](TextureHandle) {
    BloomEffectParams b;
    b.w = 640, b.h = 480, b.shift = 0.75f, b.value = 1, b.bucket = 300;
    b.mode = 3;
    DrawBloomEffect(&b);
    b.mode = 1;
    DrawBloomEffect(&b);
  });
}
void BM_PointBlur(benchmark::State& s) {
  RunPass(s, [](TextureHandle) {
    PointBlurParams b;
    b.w = 640, b.h = 480, b.centre_x = 320, b.centre_y = 240, b.power = 0.02f, b.value = 1, b.bucket = 11;
    DrawPointBlurEffect(&b);
  });
}
void BM_Noise(benchmark::State& s) {
  RunPass(s, [](TextureHandle) {
    NoiseEffectParams n;
    n.w = 640, n.h = 480, n.power = 0.3f, n.value = 0.5f, n.bucket = 300;
    DrawNoiseEffect(&n);
  });
}
void BM_NormalAngle(benchmark::State& s) {
  RunPass(s, [](TextureHandle p) {
    NormalAngleParams n;
    // The noise picture serves as the normal map here, not as the image to be drawn.
    n.centre_x = 320, n.centre_y = 240, n.w = 640, n.h = 480, n.power = 24, n.angle = 0, n.normal_map = p;
    n.bucket = 456;
    DrawNormalAngleEffect(&n);
  });
}
// A fighter-sized sprite (200 x 300 on screen from the 256 x 256 figure) with TecCharaDrawEx,
// four times a frame; arguments: threads, the scalar (0) or vector (1) programs, point (0)
// or bilinear (1) taps.
void QueueFourFighters(benchmark::State& s, TextureHandle figure) {
  // Set back to 1 below, before the queue is executed, so the choice can only take effect while
  // the draws are being queued.
  FilterMode = s.range(2) ? 2 : 1;
  for (int k = 0; k < 4; ++k) {
    CDxEffTag* tag = QueueEffectByName("TecCharaDrawEx");
    if (!tag) return s.SkipWithError("no TecCharaDrawEx");
    // fTexelN is one texel of the 256 x 256 figure, and fTexelX is one screen pixel of the 200 x
    // 300 sprite, both as fractions of the whole.
    const float texel_n[2] = {1.0f / 256, 1.0f / 256}, texel_x[2] = {1.0f / 200, 1.0f / 300};
    CreateEffParam(tag, "fTexelN", texel_n, sizeof texel_n, kEffectParamData);
    CreateEffParam(tag, "fTexelX", texel_x, sizeof texel_x, kEffectParamData);
    // The sprites start at x 20, 170, 320 and 470, so neighbours overlap by 50 pixels and the last
    // one runs 30 past the right edge. The quad has to stay between QueueEffectByName and
    // QueueEffectInstance.
    GrpDrawTexQuad(nullptr, figure, 20 + 150 * k, 90, 200, 300, 0, 0, 256, 256, 0xFFFFFFFF, 0, 300);
    QueueEffectInstance(nullptr);
  }
  FilterMode = 1;
}
void BM_CharaSpriteEx(benchmark::State& s) {
  // Chosen before RunPass so that it holds for set-up and drawing alike, and turned off afterwards
  // for the cases that follow.
  plat::fx::UseScalarForms(s.range(1) == 0);
  RunPass(s, [&s](TextureHandle figure) { QueueFourFighters(s, figure); }, Figure);
  plat::fx::UseScalarForms(false);
}
// The falling objects' glow buffer blurred (TecSakuraBloom_Update: two full-screen passes of
// five bilinear taps); arguments: threads, the scalar (0) or vector (1) programs.
void BM_GlowBlur(benchmark::State& s) {
  plat::fx::UseScalarForms(s.range(1) == 0);
  RunPass(s, [&s](TextureHandle) {
    CDxEffTag* tag = QueueEffectByName("TecSakuraBloom_Update");
    if (!tag) return s.SkipWithError("no TecSakuraBloom_Update");
    // One and a half pixels of the 640x480 buffer along each of the two diagonals.
    const float a[2] = {1.5f / 640, 1.5f / 480}, b[2] = {-1.5f / 640, 1.5f / 480};
    CreateEffParam(tag, "bloom_texelA", a, sizeof a, kEffectParamData);
    CreateEffParam(tag, "bloom_texelB", b, sizeof b, kEffectParamData);
    gpu::Texture* t0 = HandleTexture(FrameTextures[1]);
    gpu::Texture* t1 = HandleTexture(FrameTextures[2]);
    // The value passed is the texture pointer itself, hence its address and the size of a pointer.
    CreateEffParam(tag, "targetTex0", &t0, sizeof t0, kEffectParamTexture);
    CreateEffParam(tag, "targetTex1", &t1, sizeof t1, kEffectParamTexture);
    GrpDrawTexQuad(nullptr, FrameTextures[1], 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0, 300);
    QueueEffectInstance(nullptr);
  });
  plat::fx::UseScalarForms(false);
}

BENCHMARK(BM_PlainCopy)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mono)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fade)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BloomMake)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BloomFill)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BloomGlow)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BloomMenuBackdrop)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointBlur)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalAngle)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
// The order of the lists is the order of range(0), range(1) and range(2). This makes four runs,
// all on one thread.
BENCHMARK(BM_CharaSpriteEx)->ArgsProduct({{1}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlowBlur)->ArgsProduct({{1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
