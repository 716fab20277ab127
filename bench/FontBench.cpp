// Text textures as the menus and story screens make them: a caption in the system font
// (face opened, measured and drawn per call) and a story line from a glyph font.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "Quillkit/D3D_Tools.h"
#include "fixtures/SampleFonts.h"
#include "media/D3DXFontManage.h"
#include "media/FontFile.h"
#include "support/TempDir.h"

namespace {

void WithDevice(benchmark::State& state, void (*body)(benchmark::State&)) {
  InitD3DSystem();
  DeviceRequest r;
  CreateD3DDevice(r);
  body(state);
  ShutdownD3DSystem();
}

void BM_DrawD3DXFontText(benchmark::State& state) {
  WithDevice(state, [](benchmark::State& s) {
    for (auto _ : s) {
      int w = 0;
      TextureHandle h = DrawD3DXFontText(22, "トレーニングモードの設定を変更します。", &w);
      benchmark::DoNotOptimize(w);
      ReleaseTextureObject(h);
    }
  });
}
BENCHMARK(BM_DrawD3DXFontText);

void BM_MakeTextTexture(benchmark::State& state) {
  tvos_test::ScopedTempDir dir;
  if (!fixture::WriteSampleFonts(".", true)) {
    state.SkipWithError("no Japanese font");
    return;
  }
  LoadGlyphFonts();
  WithDevice(state, [](benchmark::State& s) {
    for (auto _ : s) {
      TextureHandle h = MakeTextTexture(&FontImageSmall, "勝利の<しょうり>言葉■二行目の文字", 1024, 32, 512, &FontImageSmall);
      ReleaseTextureObject(h);
    }
  });
  ReleaseGlyphFonts();
}
BENCHMARK(BM_MakeTextTexture);

}  // namespace
