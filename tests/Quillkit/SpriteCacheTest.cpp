// The sprite texture cache: images assembled from their chips, aging, the memory ceiling,
// preloads, and a clear from another thread.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <random>
#include <thread>

#include "CharaDrawFixtures.h"
#include "D3DTestEnv.h"
#include "Quillkit/PageTexture.h"
#include "platform/gpu/Format.h"

using fixture::BmpParChipSpec;
using fixture::BmpParImageSpec;
using fixture::BmpParSpec;
using tvos_test::BmpParPtr;
using tvos_test::D3DTest;

namespace {

class SpriteCache : public D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    ClearSpriteTextureCache();
  }
  void TearDown() override {
    ClearSpriteTextureCache();
    CurrentBmpParSet = nullptr;
    D3DTest::TearDown();
  }
  static TextureHandle Get(CBmpParData* set, uint32_t image, uint32_t key, uint32_t preload = 0) {
    SpriteCacheKey k;
    k.set = set;
    k.image = image;
    k.key = key;
    k.preload = preload;
    return GetCachedSpriteTexture(&k);
  }
  static SpriteCacheEntry Entry(uint32_t i) {
    SpriteCacheEntry e{};
    EXPECT_TRUE(SpriteCacheEntryAt(i, &e));
    return e;
  }
  static std::vector<uint32_t> Keys() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < SpriteCacheEntryCount(); ++i) out.push_back(Entry(i).key);
    return out;
  }
};

uint32_t Rgb(uint32_t e) { return e & 0xFFFFFF; }  // palette entry bytes r, g, b as a u32
uint32_t ArgbOf(uint32_t alpha, uint32_t entry) {
  const uint32_t r = entry & 0xFF, g = entry >> 8 & 0xFF, b = entry >> 16 & 0xFF;
  return alpha << 24 | r << 16 | g << 8 | b;
}

// What a chip pixel shows, from the pixel kinds of the format.
uint32_t ChipPixel(uint32_t kind, const std::vector<uint8_t>& px, size_t n, size_t i, const uint32_t* set_pal,
                   const std::vector<uint32_t>& own) {
  switch (kind) {
    case 0: return ArgbOf(px[i] ? 255 : 0, set_pal[px[i]]);
    case 1: return px[4 * i] | px[4 * i + 1] << 8 | px[4 * i + 2] << 16 | static_cast<uint32_t>(px[4 * i + 3]) << 24;
    case 2: return ArgbOf(px[i] ? 255 : 0, own[px[i]]);
    case 3: return ArgbOf(px[i], own[0]);
    case 4: return ArgbOf(px[n + i], own[px[i]]);
    default: return ArgbOf(px[n + i], set_pal[px[i]]);
  }
}

uint32_t BytesPerPixelOf(uint32_t kind) { return kind == 1 ? 4 : kind >= 4 ? 2 : 1; }

struct KindCase {
  bool display16;
};

class SpriteCacheKinds : public SpriteCache, public ::testing::WithParamInterface<KindCase> {};

// Every kind of image on pages of the formats the loader gives them; each image assembled
// through the cache must hold, byte for byte, what its chips put on the page (converted
// only where the cache's format differs from the page's).
TEST_P(SpriteCacheKinds, AssembledSpritesAreTheImagesTheyCameFrom) {
  const uint32_t saved_format = g_pAdapterInfo->windowed_format;
  if (GetParam().display16) g_pAdapterInfo->windowed_format = kFmtR5G6B5;
  std::mt19937 rng(1234 + GetParam().display16);
  auto rnd = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };

  BmpParSpec spec;
  spec.page_count = 6;
  spec.cell_size = 16;
  for (auto& e : spec.palette) e = rng();
  spec.palette[5] = 0x77000000;  // pure black: drawn as (1, 1, 1)

  uint32_t id = 0;
  for (uint32_t kind = 0; kind <= 5; ++kind) {
    // Kind k on page k: page 0 holds only palette indices and stays 16-bit.
    int16_t page_x = 0, page_y = 0;
    for (int copy = 0; copy < 3; ++copy) {
      BmpParImageSpec img;
      img.id = id++ * 7 + 3;
      img.name = "k" + std::to_string(kind) + "_" + std::to_string(copy);
      img.kind = kind;
      img.bits = (kind == 0 || kind == 2) ? 8 : 32;
      img.x1 = static_cast<int32_t>(60 + rnd(100));
      img.y1 = static_cast<int32_t>(150 + rnd(100));
      const int32_t w = static_cast<int32_t>(1 + rnd(70)), h = static_cast<int32_t>(1 + rnd(70));
      img.x2 = img.x1 + w - 1;
      img.y2 = img.y1 + h - 1;
      if (kind == 2 || kind == 4) {
        for (int i = 0; i < 256; ++i) img.own_palette.push_back(rng());
      } else if (kind == 3) {
        img.own_palette.push_back(rng());
      }
      // Columns of vertical strips, a horizontal strip at the end, cells taken down the page.
      for (int32_t x = 0; x < w; x += 16) {
        for (int32_t y = 0; y < h;) {
          const int32_t n = static_cast<int32_t>(1 + rnd(3));
          BmpParChipSpec c;
          c.canvas_x = img.x1 + x;
          c.canvas_y = img.y1 + y;
          c.w = 16;
          c.h = 16 * n;
          if (page_y + c.h > 256) page_y = 0, page_x = static_cast<int16_t>(page_x + 16);
          c.page = static_cast<int16_t>(kind);
          c.page_x = page_x;
          c.page_y = page_y;
          page_y = static_cast<int16_t>(page_y + c.h);
          c.pixels.resize(static_cast<size_t>(c.w) * c.h * BytesPerPixelOf(kind));
          for (auto& b : c.pixels) b = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());
          img.chips.push_back(c);
          y += c.h;
        }
      }
      if (copy == 2) {
        // A chip whose cells another chip filled, shown a second time further right.
        BmpParChipSpec shared = spec.images.back().chips[0];
        shared.shared = true;
        shared.pixels.clear();
        shared.canvas_x = img.x1 + 8;
        shared.canvas_y = img.y1;
        img.chips.push_back(shared);
      }
      spec.images.push_back(img);
    }
  }
  // The loader narrows the set's palette before any upload.
  uint32_t set_pal[256];
  for (int i = 0; i < 256; ++i) set_pal[i] = spec.palette[i];
  set_pal[0] &= 0xFF000000u;
  for (int i = 1; i < 256; ++i)
    if (Rgb(set_pal[i]) == 0) set_pal[i] |= 0x010101;

  BmpParPtr set = tvos_test::MakeSpriteSet(spec);
  ASSERT_TRUE(set);
  ASSERT_EQ(set->first_direct_page, 1u);

  for (size_t n = 0; n < spec.images.size(); ++n) {
    const BmpParImageSpec& img = spec.images[n];
    SCOPED_TRACE(img.name);
    TextureHandle tex = Get(set.get(), img.id, 0x100 + img.id);
    ASSERT_TRUE(tex);
    gpu::Surface* s = (*tex)->surface;
    const int W = s->width(), H = s->height();
    EXPECT_EQ(W, static_cast<int>(RoundTextureSize(static_cast<uint32_t>(img.x2 - img.x1 + 1))));
    EXPECT_EQ(H, static_cast<int>(RoundTextureSize(static_cast<uint32_t>(img.y2 - img.y1 + 1))));

    const bool palette_image = img.bits == 8;
    const uint32_t page_fmt = img.kind == 0 ? kPageFormatA1R5G5B5
                              : GetParam().display16 ? kPageFormatA4R4G4B4
                                                     : kPageFormatA8R8G8B8;
    const uint32_t cache_fmt = palette_image ? kFmtA1R5G5B5
                               : GetParam().display16 ? kFmtA4R4G4B4
                                                      : kFmtA8R8G8B8;
    ASSERT_EQ(static_cast<uint32_t>(s->format()), cache_fmt);

    // The expected picture, as the page holds it.
    PagePixels page;
    page.Reset(page_fmt, static_cast<uint32_t>(W), static_cast<uint32_t>(H));
    auto draw_chip = [&](const BmpParImageSpec& owner, const BmpParChipSpec& c, int32_t at_x, int32_t at_y) {
      const size_t count = static_cast<size_t>(c.w) * c.h;
      for (int32_t y = 0; y < c.h; ++y)
        for (int32_t x = 0; x < c.w; ++x) {
          const int32_t tx = at_x - img.x1 + x, ty = at_y - img.y1 + y;
          if (tx < 0 || ty < 0 || tx >= W || ty >= H) continue;
          const uint32_t argb =
              ChipPixel(owner.kind, c.pixels, count, static_cast<size_t>(y) * c.w + x, set_pal, owner.own_palette);
          StorePagePixel(&page, static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), argb);
        }
    };
    for (const BmpParChipSpec& c : img.chips) {
      if (c.shared) {
        draw_chip(spec.images[n - 1], spec.images[n - 1].chips[0], c.canvas_x, c.canvas_y);
      } else {
        draw_chip(img, c, c.canvas_x, c.canvas_y);
      }
    }
    const int bpp = gpu::BytesPerPixel(s->format());
    std::vector<uint8_t> expected(static_cast<size_t>(W) * bpp);
    std::vector<uint32_t> argb(static_cast<size_t>(W));
    for (int y = 0; y < H; ++y) {
      const uint8_t* want = page.bits.data() + static_cast<size_t>(y) * page.pitch;
      if (page_fmt != cache_fmt) {
        gpu::RowToArgb(static_cast<gpu::Format>(page_fmt), want, argb.data(), W);
        gpu::RowFromArgb(s->format(), argb.data(), expected.data(), W);
        want = expected.data();
      }
      ASSERT_EQ(0, std::memcmp(s->bits() + static_cast<size_t>(y) * s->pitch(), want, static_cast<size_t>(W) * bpp))
          << "row " << y;
    }
    EXPECT_STREQ(Entry(static_cast<uint32_t>(n)).name, img.name.c_str());
    EXPECT_EQ(Entry(static_cast<uint32_t>(n)).aging_bytes, SpriteTextureBytes(W, H, palette_image));
  }
  g_pAdapterInfo->windowed_format = saved_format;
}

INSTANTIATE_TEST_SUITE_P(DisplayFormats, SpriteCacheKinds, ::testing::Values(KindCase{false}, KindCase{true}),
                         [](const auto& info) { return info.param.display16 ? "Display16" : "Display32"; });

// Images whose boxes alone give them a size (no chips): an image of w x h counts w*h*4, or
// w*h*2 for palette images, once rounded up to powers of two.
BmpParSpec SizedSet(const std::vector<std::array<int32_t, 3>>& sizes) {  // w, h, palette
  BmpParSpec spec;
  spec.page_count = 1;
  uint32_t id = 0;
  for (const auto& s : sizes) {
    BmpParImageSpec img;
    img.id = id++;
    img.name = "sized" + std::to_string(img.id);
    img.kind = s[2] ? 0 : 1;
    img.bits = s[2] ? 8 : 32;
    img.x1 = 0;
    img.y1 = 0;
    img.x2 = s[0] - 1;
    img.y2 = s[1] - 1;
    spec.images.push_back(img);
  }
  return spec;
}

TEST_F(SpriteCache, LookupsKeepEntriesYoungAndUnusedOnesAgeOutOnThe300thPass) {
  BmpParPtr set = tvos_test::MakeSpriteSet(SizedSet({{20, 20, 1}, {40, 10, 0}}));
  TextureHandle a = Get(set.get(), 0, 10);
  ASSERT_TRUE(a);
  ASSERT_TRUE(Get(set.get(), 1, 11));
  EXPECT_EQ(SpriteCacheTotalBytes(), 32u * 32 * 2 + 64u * 16 * 4);
  for (int frame = 1; frame <= 299; ++frame) {
    EXPECT_EQ(Get(set.get(), 0, 10), a);
    AgeSpriteTextureCache();
  }
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{10, 11}));
  EXPECT_EQ(Entry(0).age, 1);
  EXPECT_EQ(Entry(1).age, 299);
  AgeSpriteTextureCache();
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{10}));
  EXPECT_EQ(SpriteCacheTotalBytes(), 32u * 32 * 2);
}

TEST_F(SpriteCache, TheKeyAloneIdentifiesAnEntry) {
  ReserveSpriteTextureCache(2048);
  BmpParPtr set = tvos_test::MakeSpriteSet(SizedSet({{20, 20, 1}, {100, 100, 0}}));
  TextureHandle first = Get(set.get(), 0, 5);
  EXPECT_EQ(Get(set.get(), 1, 5), first);
  EXPECT_EQ((*first)->desc.width, 32u);
  EXPECT_EQ(SpriteCacheEntryCount(), 1u);
  // An id without an image builds nothing.
  EXPECT_EQ(Get(set.get(), 7, 6), nullptr);
  EXPECT_EQ(Get(set.get(), 5000, 6), nullptr);
  EXPECT_EQ(SpriteCacheEntryCount(), 1u);
}

TEST_F(SpriteCache, BoxesNoTextureCanHoldBuildNothing) {
  BmpParSpec spec = SizedSet({{20, 20, 0}, {20, 20, 0}, {20, 20, 1}});
  spec.images[0].x1 = INT32_MIN;
  spec.images[0].x2 = INT32_MAX;
  spec.images[1].y1 = 10;
  spec.images[1].y2 = 9 - 16384;  // upside down
  spec.images[2].x2 = 16384;      // one wider than the device allows
  BmpParPtr set = tvos_test::MakeSpriteSet(spec);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Get(set.get(), i, i), nullptr) << i;
  EXPECT_EQ(SpriteCacheEntryCount(), 0u);
  EXPECT_EQ(SpritePreloadEstimateKiB(set.get()), 65536u * 64 * 4 / 1024 + 16u);
}

constexpr uint32_t kMiB = 1024 * 1024;

// Sizes of the ceiling cases: 2048x2048 direct images count 16 MiB, 1024x1024 ones 4 MiB,
// 2048x1024 palette ones 4 MiB and so on down to 16x16 palette images of 512 bytes.
TEST_F(SpriteCache, TheCeilingRunsAtExactly48MiBAndWalksDownTheThresholds) {
  // Entries 0..13: palette images of 512 bytes to 4 MiB (8 MiB - 512 together); 14, 15:
  // direct images of 16 MiB; 16: a palette image of 8 MiB. 48 MiB - 512 in all.
  std::vector<std::array<int32_t, 3>> sizes;
  for (uint32_t bytes = 512; bytes < 8 * kMiB; bytes *= 2) {
    const uint32_t texels = bytes / 2;
    int32_t w = 16, h = 16;
    while (static_cast<uint32_t>(w * h) < texels) (w <= h ? w : h) *= 2;
    sizes.push_back({w, h, 1});
  }
  ASSERT_EQ(sizes.size(), 14u);
  sizes.push_back({2048, 2048, 0});
  sizes.push_back({2048, 2048, 0});
  sizes.push_back({2048, 2048, 1});
  sizes.push_back({16, 16, 1});      // 17
  sizes.push_back({2048, 2048, 0});  // 18
  sizes.push_back({16, 16, 1});      // 19
  BmpParPtr set = tvos_test::MakeSpriteSet(SizedSet(sizes));
  for (uint32_t i = 0; i <= 16; ++i) ASSERT_TRUE(Get(set.get(), i, i));
  // Entry 0 is 44 frames old, the others 19.
  for (int f = 0; f < 25; ++f) AgeSpriteTextureCache();
  for (uint32_t i = 1; i <= 16; ++i) Get(set.get(), i, i);
  for (int f = 0; f < 19; ++f) AgeSpriteTextureCache();
  ASSERT_EQ(SpriteCacheTotalBytes(), 48 * kMiB - 512);

  // One step below the ceiling nothing is freed.
  ASSERT_TRUE(Get(set.get(), 17, 17));
  EXPECT_EQ(SpriteCacheEntryCount(), 18u);
  ASSERT_EQ(SpriteCacheTotalBytes(), 48 * kMiB);

  // At exactly 48 MiB the walk at threshold 20 frees entry 0; the total is then below
  // 48 MiB, so the entries of age 19 survive and the newcomer goes on top.
  ASSERT_TRUE(Get(set.get(), 18, 18));
  EXPECT_EQ(Keys().front(), 1u);
  EXPECT_EQ(SpriteCacheEntryCount(), 18u);
  ASSERT_EQ(SpriteCacheTotalBytes(), 64 * kMiB - 512);

  // Now the walk at 20 frees nothing and the one at 19 frees in list order, stopping as soon
  // as the total is below 38.4 MiB: entries 1..15 go, 16 stays.
  ASSERT_TRUE(Get(set.get(), 19, 19));
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{16, 17, 18, 19}));
  EXPECT_EQ(SpriteCacheTotalBytes(), 24 * kMiB + 1024);
  uint32_t total = 0;
  for (uint32_t i = 0; i < SpriteCacheEntryCount(); ++i) total += Entry(i).aging_bytes;
  EXPECT_EQ(total, SpriteCacheTotalBytes());
}

TEST_F(SpriteCache, TheFirstWalkFreesTheOldAndSparesTheYoungWhenThatIsEnough) {
  // 16 MiB (age 25), 16 MiB and 16 MiB (age 19): at exactly 48 MiB the walk at threshold 20
  // frees the old one and the total (32 MiB) is below 38.4 MiB.
  BmpParPtr set = tvos_test::MakeSpriteSet(
      SizedSet({{2048, 2048, 0}, {2048, 2048, 0}, {2048, 2048, 0}, {16, 16, 1}, {1024, 1024, 0}}));
  for (uint32_t i = 0; i < 3; ++i) Get(set.get(), i, i);
  for (int f = 0; f < 6; ++f) AgeSpriteTextureCache();
  Get(set.get(), 1, 1);
  Get(set.get(), 2, 2);
  for (int f = 0; f < 19; ++f) AgeSpriteTextureCache();
  ASSERT_EQ(Entry(0).age, 25);
  ASSERT_EQ(Entry(1).age, 19);
  Get(set.get(), 3, 3);
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(SpriteCacheTotalBytes(), 32 * kMiB + 512);
}

TEST_F(SpriteCache, PreloadedEntriesNeitherAgeNorCountTowardsTheCeiling) {
  BmpParPtr set = tvos_test::MakeSpriteSet(
      SizedSet({{2048, 2048, 0}, {2048, 2048, 0}, {2048, 2048, 0}, {16, 16, 1}, {64, 64, 0}}));
  CurrentBmpParSet = set.get();
  PreloadSpriteTextures(0x70000000);
  ASSERT_EQ(SpriteCacheEntryCount(), 5u);
  EXPECT_EQ(SpriteCacheTotalBytes(), 0u);
  EXPECT_EQ(Entry(0).key, 0x70000000u);
  EXPECT_EQ(Entry(4).key, 0x70000004u);
  EXPECT_EQ(Entry(0).preloaded_bytes, 16 * kMiB);
  EXPECT_EQ(Entry(3).preloaded_bytes, 512u);
  EXPECT_EQ(Entry(0).aging_bytes, 0u);
  for (int f = 0; f < 400; ++f) AgeSpriteTextureCache();
  EXPECT_EQ(SpriteCacheEntryCount(), 5u);
  EXPECT_EQ(Entry(0).age, 0);
  // Three aging images of 16 MiB on top: the ceiling frees aging entries only.
  for (uint32_t i = 0; i < 3; ++i) Get(set.get(), i, 100 + i);
  for (int f = 0; f < 30; ++f) AgeSpriteTextureCache();
  Get(set.get(), 3, 200);
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{0x70000000, 0x70000001, 0x70000002, 0x70000003, 0x70000004, 101, 102, 200}));
  ClearSpriteTextureCache();
  EXPECT_EQ(SpriteCacheEntryCount(), 0u);
  EXPECT_EQ(SpriteCacheTotalBytes(), 0u);
}

TEST_F(SpriteCache, PreloadEstimateCountsDirectImagesFrom64Up) {
  // 7 x 4096 + 1024 + 256 + 3 x 16 = 30000 KiB; palette images are not counted, and
  // images below 64 count as 64.
  std::vector<std::array<int32_t, 3>> sizes(7, {1024, 1000, 0});
  sizes.push_back({512, 300, 0});
  sizes.push_back({256, 129, 0});
  sizes.push_back({1, 1, 0});
  sizes.push_back({64, 10, 0});
  sizes.push_back({33, 64, 0});
  sizes.push_back({2048, 2048, 1});
  BmpParSpec spec = SizedSet(sizes);
  std::string bytes = fixture::WriteBmpParFile(spec);
  BmpParPtr set(ParseBmpParData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0));
  ASSERT_TRUE(set);
  EXPECT_EQ(SpritePreloadEstimateKiB(set.get()), 30000u);
  EXPECT_FALSE(SpritePreloadEstimateKiB(set.get()) > kPreloadCompressKiB);
}

TEST_F(SpriteCache, AClearFromAnotherThreadWhileTheMainThreadDraws) {
  BmpParSpec spec;
  spec.page_count = 1;
  for (uint32_t i = 0; i < 8; ++i) spec.images.push_back(tvos_test::SolidImage(i, 100, 200, 16, 16, 0xFF102030 + i, 0, static_cast<int16_t>(16 * i)));
  BmpParPtr set = tvos_test::MakeSpriteSet(spec);
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    for (int i = 0; i < 2000 && !stop; ++i) ClearSpriteTextureCache();
  });
  for (int round = 0; round < 3000; ++round) {
    TextureHandle t = Get(set.get(), static_cast<uint32_t>(round % 8), static_cast<uint32_t>(round % 8));
    ASSERT_TRUE(t);
    if (round % 5 == 0) AgeSpriteTextureCache();
  }
  stop = true;
  loader.join();
  uint32_t total = 0;
  for (uint32_t i = 0; i < SpriteCacheEntryCount(); ++i) total += Entry(i).aging_bytes;
  EXPECT_EQ(total, SpriteCacheTotalBytes());
}

}  // namespace
