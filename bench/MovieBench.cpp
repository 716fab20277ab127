// The main thread's share of a movie picture: the copy out of the player into the
// system-memory surface and the upload into the render target, at 640x480.
#include <benchmark/benchmark.h>

#include "Quillkit/Dshowtool.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Surface.h"
#include "platform/sys/Clock.h"

namespace {

void BM_MoviePictureCopyAndUpload(benchmark::State& state) {
  plat::VirtualClock clock(1000000);
  plat::SetClock(&clock);
  plat::SetMovieWorkerDefault(false);
  plat::FakeMovieDecoder::Script script;
  script.width = 640;
  script.height = 480;
  script.frames = 1 << 30;
  plat::SetMovieDecoderFactory([script] { return std::make_unique<plat::FakeMovieDecoder>(script); });
  CreateMoviePlayer(nullptr);
  OpenMovieFile(".\\Movie\\TVOS_OP.mpeg");
  StartMovie();
  gpu::Surface* sys = gpu::Surface::Create(1024, 512, gpu::Format::kX8R8G8B8);
  gpu::Surface* rt = gpu::Surface::Create(1024, 512, gpu::Format::kX8R8G8B8, gpu::Pool::kDefault, gpu::kUsageRenderTarget);
  for (auto _ : state) {
    state.PauseTiming();
    clock.AdvanceMs(34);
    GetMoviePosition();  // the decoding, which a worker thread does in the game
    state.ResumeTiming();
    if (CopyMovieFrame(sys) == S_OK) gpu::GpuDevice::CopySurface(rt, nullptr, sys, nullptr);
    benchmark::DoNotOptimize(rt->bits());
  }
  DestroyMoviePlayer();
  sys->Release();
  rt->Release();
  plat::SetMovieDecoderFactory(nullptr);
  plat::SetMovieWorkerDefault(true);
  plat::SetClock(nullptr);
}
BENCHMARK(BM_MoviePictureCopyAndUpload)->Unit(benchmark::kMicrosecond);

}  // namespace
