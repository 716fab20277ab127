// Each full-screen pass on a 640x480 frame, queued and executed, beside the plain
// 640x480 copy of a picture through the same queue (the time is per frame, in ms), with
// the device drawing on one and on four threads (the argument).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "fixtures/ShaderFixtures.h"
#include "shell/AppMain.h"
#include "support/TempDir.h"

namespace {

TextureHandle Noise(int w, int h, uint32_t seed) {
  TextureHandle t = CreateManagedTexture(w, h, kFmtA8R8G8B8);
  std::mt19937 rng(seed);
  gpu::Surface* s = (*t)->surface;
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x) s->Row32(y)[x] = 0xFF000000u | (rng() & 0xFFFFFF);
  s->Touch();
  return t;
}

void RunPass(benchmark::State& state, const std::function<void(TextureHandle picture)>& queue) {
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
  TextureHandle picture = Noise(640, 480, 1);
  for (auto _ : state) {
    GrpResetQueue(nullptr);
    queue(picture);
    GrpExecuteQueue(nullptr);
    ClearEffectInstances();
  }
  GrpResetQueue(nullptr);
  ReleaseTextureObject(picture);
  ReleaseEffectTextures();
  g_pD3DDevice->SetRenderTarget(0, g_pD3DDevice->back_buffer());
  g_pD3DDevice->SetRenderTarget(1, nullptr);
  g_pD3DDevice->SetRenderTarget(2, nullptr);
  for (auto& f : FrameTextures) {
    if (f) ReleaseTextureObject(f);
    f = nullptr;
  }
  ShutdownGrpManager();
  ShutdownD3DSystem();
}

void BM_PlainCopy(benchmark::State& s) {
  RunPass(s, [](TextureHandle p) { GrpDrawTexQuad(nullptr, p, 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0, 300); });
}
void BM_Mono(benchmark::State& s) { RunPass(s, [](TextureHandle p) { DrawMonoEffect(p, 0xFFFFFFFF, 1); }); }
void BM_Fade(benchmark::State& s) { RunPass(s, [](TextureHandle p) { DrawFadeEffect(p, 0.5f, 300); }); }
void Bloom(benchmark::State& s, int mode) {
  RunPass(s, [mode](TextureHandle) {
    BloomEffectParams b;
    b.mode = mode, b.w = 640, b.h = 480, b.shift = 0.75f, b.value = 1, b.bucket = 300;
    DrawBloomEffect(&b);
  });
}
void BM_BloomMake(benchmark::State& s) { Bloom(s, 1); }
void BM_BloomFill(benchmark::State& s) { Bloom(s, 3); }
void BM_BloomGlow(benchmark::State& s) { Bloom(s, 0); }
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
    n.centre_x = 320, n.centre_y = 240, n.w = 640, n.h = 480, n.power = 24, n.angle = 0, n.normal_map = p;
    n.bucket = 456;
    DrawNormalAngleEffect(&n);
  });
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

}  // namespace
