// Cost of mixing one output block with many sounds playing, at the mix rate and resampled.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio/Audio.h"

namespace {

void BM_MixBlock(benchmark::State& state) {
  plat::SetAudioBackend(plat::AudioBackend::kNull);
  auto dev = plat::OpenAudioDevice();
  std::vector<std::unique_ptr<plat::AudioBuffer>> voices;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    // Every other sound at 22050 Hz mono, so that half of them are resampled.
    plat::AudioFormat f = i % 2 ? plat::AudioFormat{1, 22050, 16, false} : plat::AudioFormat{2, 44100, 16, false};
    auto b = dev->CreateBuffer(f, 44100 * 4);
    b->SetVolume(-600);
    b->Play(true);
    voices.push_back(std::move(b));
  }
  std::vector<int16_t> out(1024 * 2);
  for (auto _ : state) {
    dev->Render(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1024);
  plat::SetAudioBackend(plat::AudioBackend::kSdl);
}
BENCHMARK(BM_MixBlock)->Arg(1)->Arg(16)->Arg(64);

}  // namespace
