// Loading a large character's data from memory: the hit-judgement data in both layouts and
// a sprite-cut set with its page textures built.
#include <benchmark/benchmark.h>

#include "Quillkit/BmpparFiles.h"
#include "Quillkit/Vdx6Files.h"
#include "fixtures/CharaDataWriters.h"
#include "fixtures/VdxBuilder.h"

namespace {

// Builds large character data in memory first and then times only the parsers on it. BigCharacter
// feeds LoadVdx, which serves both layouts, while BM_LoadBmpParWithPages lays out its own sprite
// cuts and also times the building of their textures. BigCharacter writes 400 patterns of 12
// frames, 4800 in all, and only frame 0 of each carries a state, attack, hit box and effect of its
// own.
std::string BigCharacter(fixture::VdxLayout layout) {
  fixture::VdxBuilder b;
  fixture::VdxStateSpec st;
  st.motion = fixture::VdxMotionSpec{0x11, 100, -200, 0, 30};
  fixture::VdxAttackSpec at;
  at.hit_vectors = {1, 2};
  for (int n = 0; n < 400; ++n) {
    b.Pattern(n, "pattern");
    for (int f = 0; f < 12; ++f) {
      b.Frame(static_cast<int16_t>(n), 3).Body(0, -20, -90, 20, 0).Body(1, -18, -88, 18, -2);
      if (f == 0) b.State(st).Attack(at).Hit(0, 10, -60, 50, -40).If(14, {1, 2}).Effect(3, 1, {5});
      else b.SameState(0).SameBody(2, 0).If(1, {f});
    }
  }
  return b.Bytes(layout);
}

void LoadVdx(benchmark::State& state, fixture::VdxLayout layout) {
  const std::string bytes = BigCharacter(layout);
  for (auto _ : state) {
    // Made and released inside the timed loop, so each iteration parses into a new set and both
    // calls count towards the result.
    CVdxData* set = NewVdxData();
    benchmark::DoNotOptimize(
        ParseVdxData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), set));
    ReleaseVdxData(set);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_LoadVdxPooled(benchmark::State& state) { LoadVdx(state, fixture::VdxLayout::kPooled); }
void BM_LoadVdxSeparate(benchmark::State& state) { LoadVdx(state, fixture::VdxLayout::kSeparate); }

void BM_LoadBmpParWithPages(benchmark::State& state) {
  fixture::BmpParSpec s;
  s.page_count = 8;
  s.cell_size = 16;
  for (uint32_t id = 0; id < 512; ++id) {
    fixture::BmpParImageSpec img;
    img.id = id;
    fixture::BmpParChipSpec c;
    // A page takes 64 images on an 8 by 8 grid of 32-pixel steps, so 512 ids fill pages 0 to 7 and
    // page_count must grow with them. Id 100 goes to page 1 at x 128, y 128.
    c.page = static_cast<int16_t>(id / 64);
    c.page_x = static_cast<int16_t>((id % 64) / 8 * 32);
    c.page_y = static_cast<int16_t>((id % 8) * 32);
    c.w = 16;
    c.h = 32;
    c.pixels.assign(16 * 32, static_cast<uint8_t>(id));
    img.chips = {c};
    s.images.push_back(img);
  }
  const std::string bytes = fixture::WriteBmpParFile(s);
  for (auto _ : state) {
    CBmpParData* set =
        ParseBmpParData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1);
    benchmark::DoNotOptimize(CreateBmpParTextures(set, nullptr, nullptr, 0));
    ReleaseBmpParData(set);
  }
}

}  // namespace

BENCHMARK(BM_LoadVdxPooled);
BENCHMARK(BM_LoadVdxSeparate);
BENCHMARK(BM_LoadBmpParWithPages);
