// Character frame drawing: queueing the frames of four characters per battle frame with the
// sprite cache warm, and assembling images into the cache from their chips.
#include <benchmark/benchmark.h>

#include <string>

#include "Quillkit/Vdx6Draw.h"
#include "fixtures/CharaDataWriters.h"
#include "fixtures/VdxBuilder.h"

namespace {

// 40 palette images of 96 by 160 cut into 16 by 64 strips on 12 pages.
CBmpParData* BenchSprites() {
  // 40 images of 6 columns by 3 strips make 720 chips. A page holds 16 columns of 4 strips, 64
  // chips, so they take 11.25 pages and need all 12.
  fixture::BmpParSpec spec;
  spec.page_count = 12;
  for (int i = 1; i < 256; ++i) spec.palette[i] = static_cast<uint32_t>(i * 0x010203);
  int16_t page = 0, px = 0, py = 0;
  for (uint32_t id = 0; id < 40; ++id) {
    fixture::BmpParImageSpec img;
    img.id = id;
    img.name = "b" + std::to_string(id);
    img.x1 = 80;
    img.y1 = 64;
    // The far corner is inclusive: 80 + 96 - 1 = 175 and 64 + 160 - 1 = 223.
    img.x2 = 175;
    img.y2 = 223;
    for (int x = 0; x < 96; x += 16)
      for (int y = 0; y < 160; y += 64) {
        fixture::BmpParChipSpec c;
        c.canvas_x = 80 + x;
        c.canvas_y = 64 + y;
        c.w = 16;
        c.h = 64;
        // Strips fill a page column downwards, four to a column. The column step comes before the
        // page check because it is what brings px to 256.
        if (py + 64 > 256) py = 0, px = static_cast<int16_t>(px + 16);
        if (px >= 256) px = 0, page = static_cast<int16_t>(page + 1);
        c.page = page, c.page_x = px, c.page_y = py;
        py = static_cast<int16_t>(py + 64);
        c.pixels.assign(16 * 64, static_cast<uint8_t>(1 + id));
        img.chips.push_back(c);
      }
    spec.images.push_back(img);
  }
  std::string bytes = fixture::WriteBmpParFile(spec);
  CBmpParData* set = ParseBmpParData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1);
  CreateBmpParTextures(set, nullptr, nullptr, 1);
  return set;
}

struct Device {
  Device() {
    InitD3DSystem();
    InitGrpManager();
    DeviceRequest r;
    CreateD3DDevice(r);
  }
  ~Device() {
    // The cached textures go first, while the device and the graphics manager still exist.
    ClearSpriteTextureCache();
    ShutdownGrpManager();
    ShutdownD3DSystem();
  }
};

void QueueFourCharacters(benchmark::State& state) {
  // Declared first, so its destructor runs after the releases at the end of the function.
  Device device;
  CBmpParData* sprites = BenchSprites();
  fixture::VdxBuilder b;
  b.Pattern(0);
  for (int16_t i = 0; i < 40; ++i) b.Frame(i).Offset(i % 5, -i % 3);
  CVdxData* vdx = b.Build();
  uint32_t frame = 0;
  for (auto _ : state) {
    GrpResetQueue(nullptr);
    for (uint32_t c = 0; c < 4; ++c) {
      Matrix4 m, t;
      MatrixScaling(&m, c & 1 ? -2.0f : 2.0f, 2.0f, 1.0f);
      MatrixMultiply(&m, &m, MatrixTranslation(&t, 120.0f + 130.0f * static_cast<float>(c), 420.0f, 0));
      VdxFrameRef ref;
      // The image changes every four battle frames, and the step of 7 keeps the characters apart:
      // at frame 0 they show 0, 7, 14 and 21.
      ref.frame = (frame / 4 + c * 7) % 40;
      VdxFrameDraw d;
      d.bucket = 300 + c;
      d.frame = &ref;
      d.extra = &m;
      // Each character has its own top byte, which leaves the low 24 bits free below it.
      d.cache_key_base = (c + 1) << 24;
      d.vdx = vdx;
      d.bmp = sprites;
      DrawVdxFrame(&d);
    }
    AgeSpriteTextureCache();
    ++frame;
  }
  // Read before the reset below, so it shows what the last iteration queued.
  state.counters["queued"] = static_cast<double>(g_GrpQueue.cursor);
  GrpResetQueue(nullptr);
  ReleaseVdxData(vdx);
  ClearSpriteTextureCache();
  ReleaseBmpParData(sprites);
}
BENCHMARK(QueueFourCharacters);

void AssembleImages(benchmark::State& state) {
  Device device;
  CBmpParData* sprites = BenchSprites();
  uint32_t n = 0, built = 0;
  for (auto _ : state) {
    SpriteCacheKey key;
    key.set = sprites;
    key.image = n % 40;
    // n is new on each pass, so no cached entry can match and every call has to assemble its
    // image.
    key.key = n;
    if (GetCachedSpriteTexture(&key)) ++built;
    if (++n % 40 == 0) ClearSpriteTextureCache();
  }
  state.counters["built"] = static_cast<double>(built) / static_cast<double>(n ? n : 1);
  ClearSpriteTextureCache();
  ReleaseBmpParData(sprites);
}
BENCHMARK(AssembleImages);

}  // namespace
