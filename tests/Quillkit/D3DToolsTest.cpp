// The device system, textures behind handles, image loading by base name and the render
// maths.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <limits>
#include <vector>

#include "D3DTestEnv.h"
#include "fixtures/Ex3Writer.h"
#include "platform/font/GlyphFont.h"
#include "platform/image/Image.h"
#include "platform/window/Window.h"
#include "support/TempDir.h"

namespace {

using tvos_test::D3DTest;

// This test uses plain TEST rather than D3DTest because it looks at the state between
// InitD3DSystem and CreateD3DDevice. It therefore has to call ShutdownD3DSystem itself at the end.
TEST(D3DSystem, PresentParametersFollowTheRequest) {
  ASSERT_EQ(InitD3DSystem(), 1);
  // The first three fields are the request, the other five what must come out. The third and
  // fourth rows differ only in vsync: with it the swap effect is 1 and the refresh rate 60,
  // without it 3 and 0. Windowed rows keep format 0 and back buffer count 0 whatever the depth
  // asked for.
  struct Case {
    uint32_t windowed, bpp, vsync;
    uint32_t format, count, swap, interval, refresh;
  } cases[] = {
      {1, 32, 0, 0, 0, 3, 0x80000000u, 0},
      {1, 16, 1, 0, 0, 1, 1, 0},
      {0, 32, 1, kFmtX8R8G8B8, 1, 1, 1, 60},
      {0, 32, 0, kFmtX8R8G8B8, 1, 3, 0x80000000u, 0},
      {0, 16, 0, 0, 1, 3, 0x80000000u, 0},  // the software device has no 16-bit mode
  };
  for (const Case& k : cases) {
    DeviceRequest r;
    r.windowed = k.windowed, r.bpp = k.bpp, r.vsync = k.vsync, r.width = 800, r.height = 600;
    PresentParameters p = BuildPresentParameters(r);
    EXPECT_EQ(p.back_buffer_format, k.format);
    EXPECT_EQ(p.back_buffer_count, k.count);
    EXPECT_EQ(p.swap_effect, k.swap);
    EXPECT_EQ(p.presentation_interval, k.interval);
    EXPECT_EQ(p.refresh_rate, k.refresh);
    EXPECT_EQ(p.auto_depth_stencil_format, kFmtD16);
  }
  // No device has been made at this point, so these two values cannot depend on CreateD3DDevice or
  // on a back buffer size.
  EXPECT_FLOAT_EQ(TexCoordNudge[0], 0.0002f);
  EXPECT_FLOAT_EQ(TexCoordNudge[1], 0.000195f);
  // The loop above asked for 800 x 600 five times, yet the published width is still 0:
  // BuildPresentParameters hands its result back and leaves the stored parameters alone.
  EXPECT_EQ(GetPresentParameters().back_buffer_width, 0u);  // no device yet
  EXPECT_EQ(CreateManagedTexture(16, 16, 0), nullptr);      // textures need the device
  ShutdownD3DSystem();
}

TEST(D3DSystem, AdapterOffersTheDisplaysModesOfTheDesktopFormat) {
  // 24 and 32 bits share one format, which is what lets a 24-bit desktop list 32-bit modes below.
  // A depth without a format gives kFmtUnknown rather than a nearby one.
  for (auto [bpp, format] : {std::pair{32, kFmtX8R8G8B8}, {24, kFmtX8R8G8B8}, {16, kFmtR5G6B5},
                             {15, kFmtX1R5G5B5}, {8, kFmtUnknown}}) {
    EXPECT_EQ(DisplayFormatOfDepth(bpp), format) << bpp;
  }
  // A hand-made AdapterInfo needs its mode array set up first: SetAdapterDisplayModes fills it
  // with pointers to records, so the element size is that of a pointer and ArrayPtrAt reads it
  // back the same way.
  AdapterInfo info;
  info.display_modes.mode = kAppArrayPointerMode;
  info.display_modes.element_size = sizeof(void*);
  // A mode is listed when its depth maps to the same format as the desktop's. On the 24-bit
  // desktop the 800 x 600 mode is 16-bit, so it drops out and three of four stay. The last row has
  // the right depth but a width of 0, which also keeps it out.
  struct Case {
    plat::VideoMode desktop;
    std::vector<plat::VideoMode> modes;
    std::vector<std::pair<uint32_t, uint32_t>> listed;
  } cases[] = {
      // A 24-bit desktop lists its 24- and 32-bit modes, in the display's order.
      {{1024, 768, 60, 24},
       {{1024, 768, 60, 24}, {1280, 1024, 75, 32}, {800, 600, 60, 16}, {640, 480, 60, 24}},
       {{1024, 768}, {1280, 1024}, {640, 480}}},
      {{800, 600, 60, 16}, {{1024, 768, 60, 32}, {800, 600, 60, 16}}, {{800, 600}}},
      {{1024, 768, 60, 32}, {{0, 768, 60, 32}}, {}},
  };
  for (const Case& c : cases) {
    // The same info is filled again for each case, so a call has to replace the earlier list:
    // after the three modes of the first case, the second must leave just one.
    SetAdapterDisplayModes(&info, c.desktop, c.modes);
    EXPECT_EQ(info.desktop_mode.width, static_cast<uint32_t>(c.desktop.width));
    EXPECT_EQ(info.desktop_mode.format, DisplayFormatOfDepth(c.desktop.bits_per_pixel));
    std::vector<std::pair<uint32_t, uint32_t>> listed;
    for (uint32_t i = 0; i < info.display_modes.count; ++i) {
      const DisplayMode* m = ArrayPtrAt<DisplayMode>(info.display_modes, i);
      listed.emplace_back(m->width, m->height);
    }
    EXPECT_EQ(listed, c.listed);
  }
  SetAdapterDisplayModes(&info, {}, {});  // frees the records
  EXPECT_EQ(info.display_modes.count, 0u);
}

TEST_F(D3DTest, CreatesTheDeviceOnceAndPublishesIt) {
  ASSERT_NE(g_pD3DDevice, nullptr);
  ASSERT_NE(g_pBackBuffer, nullptr);
  EXPECT_EQ(g_pBackBuffer->width(), 640);
  // SetUp has already made the device, so this second request must be turned down with 0 instead
  // of replacing the one that other code holds through g_pD3DDevice.
  DeviceRequest r;
  EXPECT_EQ(CreateD3DDevice(r), 0);
  // These are read after the refused call, so they show both what device creation sets up and that
  // the refusal did not disturb it.
  EXPECT_NE(DebugGlyphTexture, nullptr);
  EXPECT_EQ(BlendMode, 1);
  EXPECT_EQ(FilterMode, 1);
  EXPECT_GT(g_pAdapterInfo->display_modes.count, 0u);
}

TEST_F(D3DTest, RenderTargetsAreRegisteredAndRebuiltAfterAReset) {
  // Texture sides are rounded up to powers of two while the asked size is kept beside them: 640 x
  // 480 sits in 1024 x 512. Texture coordinates must be scaled by the real size, hence inv_width
  // is 1/1024 and not 1/640.
  TextureHandle rt = CreateRenderTargetTexture(640, 480, 0);
  TextureHandle managed = CreateManagedTexture(10, 10, kFmtA4R4G4B4);
  ASSERT_TRUE(rt && managed);
  EXPECT_EQ((*rt)->desc.width, 1024u);
  EXPECT_EQ((*rt)->desc.height, 512u);
  EXPECT_EQ((*rt)->width, 640);
  EXPECT_FLOAT_EQ((*rt)->inv_width, 1.0f / 1024);
  EXPECT_FLOAT_EQ((*rt)->inv_height, 1.0f / 512);
  EXPECT_EQ((*managed)->desc.width, 16u);
  // Two textures exist but one is registered: the registry holds render targets and not managed
  // textures. It stores the handle itself, so a rebuilt texture is reached through the same
  // pointer as before.
  ASSERT_EQ(RenderTargetRegistry.count, 1u);
  EXPECT_EQ(ArrayPtrAt<TextureObject*>(RenderTargetRegistry, 0), rt);
  // The depth buffer grows to the largest render target.
  int dw, dh;
  g_pD3DDevice->GetDepthSize(dw, dh);
  EXPECT_EQ(dw, 1024);
  EXPECT_EQ(dh, 512);

  // The order is release, reset, recreate. Releasing empties the texture pointer but keeps the
  // TextureObject with its sizes, and that is what RecreateAllRenderTargets builds from; handles
  // held elsewhere stay usable throughout.
  ReleaseAllRenderTargets(&RenderTargetRegistry);
  EXPECT_EQ((*rt)->texture, nullptr);
  // The argument says whether a reset can succeed: after MarkLost(true) ResetD3DDevice gives 1,
  // after MarkLost(false) it gives 0, as the present test below shows.
  g_pD3DDevice->MarkLost(true);
  ASSERT_EQ(ResetD3DDevice(), 1);
  RecreateAllRenderTargets(&RenderTargetRegistry);
  ASSERT_NE((*rt)->texture, nullptr);
  EXPECT_EQ((*rt)->width, 640);
  // The target was asked for with format 0, which ends up as A8R8G8B8, and the rebuilt texture
  // must have that format too.
  EXPECT_EQ((*rt)->desc.format, kFmtA8R8G8B8);
  EXPECT_EQ((*rt)->desc.width, 1024u);
  // The managed texture was neither released nor recreated, yet it still has its texture after the
  // reset.
  EXPECT_NE((*managed)->texture, nullptr);
  // Releasing a render target also takes it out of the registry. A handle left there would be
  // followed by the next release or rebuild of all targets.
  ReleaseTextureObject(rt);
  EXPECT_EQ(RenderTargetRegistry.count, 0u);
  ReleaseTextureObject(managed);
}

TEST_F(D3DTest, SavesAndRestoresThreeTargets) {
  TextureHandle t[3] = {CreateRenderTargetTexture(64, 64, 0), CreateRenderTargetTexture(64, 64, 0),
                        CreateRenderTargetTexture(64, 64, 0)};
  for (int i = 0; i < 3; ++i) g_pD3DDevice->SetRenderTarget(i, (*t[i])->surface);
  // One clear must reach all three bound targets. The last pixel of each 64 x 64 surface is read,
  // so a clear that covers only part of a target is noticed.
  ClearRenderTarget(gpu::kClearTarget, 0xFF112233);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TexturePixel(t[i], 63, 63), 0xFF112233u);
  gpu::Surface* saved[3];
  // SaveRenderTargets writes three entries, so the array must have room for all of them. The saved
  // surfaces are given up later by ReleaseSavedRenderTargets and not by the restore.
  SaveRenderTargets(saved);
  gpu::Surface* none[3] = {nullptr, nullptr, nullptr};
  // A null entry means something different by slot: target 0 falls back to the back buffer, while
  // targets 1 and 2 become unbound.
  RestoreRenderTargets(none);
  // GetRenderTarget hands out a reference that the caller must release. The null results for
  // targets 1 and 2 below carry none.
  gpu::Surface* s0 = g_pD3DDevice->GetRenderTarget(0);
  EXPECT_EQ(s0, g_pBackBuffer);
  s0->Release();
  EXPECT_EQ(g_pD3DDevice->GetRenderTarget(1), nullptr);
  EXPECT_EQ(g_pD3DDevice->GetRenderTarget(2), nullptr);
  // The restore comes before the release, because the array's entries must not be used once
  // ReleaseSavedRenderTargets has given up their references.
  RestoreRenderTargets(saved);
  ReleaseSavedRenderTargets(saved);
  gpu::Surface* s2 = g_pD3DDevice->GetRenderTarget(2);
  EXPECT_EQ(s2, (*t[2])->surface);
  s2->Release();
  // Null is a valid argument and reports success. The call is made before the textures go, while
  // their surfaces still exist.
  EXPECT_EQ(SetRenderTargetD3D(nullptr), 1);
  for (auto* h : t) ReleaseTextureObject(h);
}

TEST_F(D3DTest, PresentShowsTheBackBufferAndFailsSilentlyWhileLost) {
  ClearRenderTarget(gpu::kClearTarget, 0xFF00FF00);
  EXPECT_EQ(PresentFrame(0), 1);
  EXPECT_EQ(g_pD3DDevice->stats().presents, 1u);
  // PresentFrame returns 1 for a lost device as well, so its result cannot tell whether a frame
  // was shown. The presents counter can: it stays at 1 after the second call.
  g_pD3DDevice->MarkLost(false);
  EXPECT_EQ(PresentFrame(0), 1);
  EXPECT_EQ(g_pD3DDevice->stats().presents, 1u);
  // A device that is lost and not yet ready refuses the reset with 0, and the caller has to try
  // again later; once it is marked ready the same call gives 1.
  EXPECT_EQ(ResetD3DDevice(), 0);
  g_pD3DDevice->MarkLost(true);
  EXPECT_EQ(ResetD3DDevice(), 1);
  // The global must match the device's back buffer after a reset, since drawing code reads
  // g_pBackBuffer and would otherwise use a stale surface.
  EXPECT_EQ(g_pBackBuffer, g_pD3DDevice->back_buffer());
  EXPECT_GE(GetFrameElapsed(), 0.0f);
}

TEST_F(D3DTest, LocksTexturesAndMergesAlpha) {
  TextureHandle colour = CreateManagedTexture(4, 4, kFmtA8R8G8B8);
  TextureHandle a8 = CreateManagedTexture(4, 4, kFmtA8);
  TextureHandle wrong = CreateManagedTexture(4, 4, kFmtA4R4G4B4);
  // The bytes are written through the lock's own pitch. The surface is wider than the picture, so
  // stepping 4 bytes a row would put the later rows in the wrong place.
  auto* bits = static_cast<uint8_t*>(LockTexture(*a8, nullptr));
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(GetTextureLockPitch(a8), (*a8)->surface->pitch());
  // Each texel gets 16 * y + x, so an alpha value names its position: (3, 2) holds 35, which is
  // 0x23, and (3, 3) holds 51, which is 0x33.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) bits[y * GetTextureLockPitch(a8) + x] = static_cast<uint8_t>(16 * y + x);
  UnlockTexture(*a8);
  (*colour)->surface->Fill(0xFF102030);
  // The merge replaces the alpha alone. At (3, 2) the old 0xFF becomes 0x23 and the colour 102030
  // stays.
  EXPECT_EQ(MergeAlphaFromTexture(*colour, *a8), 1);
  EXPECT_EQ(TexturePixel(colour, 3, 2), 0x23102030u);
  // A4R4G4B4 is refused as the source of alpha, and a refused merge must leave the target as it
  // was. The same texture is accepted as the target below.
  EXPECT_EQ(MergeAlphaFromTexture(*colour, *wrong), 0);
  EXPECT_EQ(TexturePixel(colour, 3, 2), 0x23102030u);
  // A target in another format is merged through an A8R8G8B8 copy.
  (*wrong)->surface->Fill(0xFFFFFFFF);
  EXPECT_EQ(MergeAlphaFromTexture(*wrong, *a8), 1);
  // ReadArgb converts to 32 bits, which Row32 does not do for a 16-bit surface. The alpha 0x33 is
  // one that four bits can hold exactly: it is stored as 3 and widens to 0x33 again.
  uint32_t px;
  (*wrong)->surface->ReadArgb(gpu::Rect{3, 3, 4, 4}, &px, 1);
  EXPECT_EQ(px, 0x33FFFFFFu);
  // Outside the logical 4x4 nothing changes.
  (*wrong)->surface->ReadArgb(gpu::Rect{5, 0, 6, 1}, &px, 1);
  EXPECT_EQ(px, 0xFFFFFFFFu);
  ClearTexture(*colour);
  EXPECT_EQ(TexturePixel(colour, 0, 0), 0u);
  // A rectangle lock hands out its first pixel; one outside the surface fails.
  TextureRect r{2, 3, 4, 4};
  // The pointer is to pixel (2, 3) and not to the start of the surface. The first byte of an
  // A8R8G8B8 pixel in memory is blue, so writing 0x7E into the cleared texture gives 0x0000007E.
  auto* at = static_cast<uint8_t*>(LockTexture(*colour, &r));
  ASSERT_NE(at, nullptr);
  at[0] = 0x7E;
  UnlockTexture(*colour);
  EXPECT_EQ(TexturePixel(colour, 2, 3), 0x7Eu);
  TextureRect outside{10, 10, 20, 20};
  // A failed lock gives null and leaves nothing locked, so no UnlockTexture follows.
  EXPECT_EQ(LockTexture(*colour, &outside), nullptr);
  for (auto* h : {colour, a8, wrong}) ReleaseTextureObject(h);
}

// The picture is one flat colour, so whichever pixel of the loaded texture is read can be compared
// with the colour put in, and two files can be told apart by colour.
std::vector<uint8_t> Encode(plat::image::FileFormat f, int w, int h, uint32_t colour, bool alpha) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, colour);
  std::vector<uint8_t> out;
  plat::image::EncodeImage(f, px.data(), w, h, w, alpha, &out);
  return out;
}
// Names are relative to the current directory, so callers make a ScopedTempDir first. The string
// is built from a range, which keeps zero bytes inside the data.
void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  tvos_test::WriteFile(name, std::string(bytes.begin(), bytes.end()));
}

TEST_F(D3DTest, LoadsTexturesByBaseNameInExtensionOrder) {
  tvos_test::ScopedTempDir dir;
  // The a files differ in colour so that the pixel tells which was read: 0x80FF0000 means that PNG
  // is tried before BMP. For b a folder has the DDS name, and the search must pass over it and
  // reach b.bmp.
  std::filesystem::create_directories("grp");
  Write("grp/a.png", Encode(plat::image::FileFormat::kPng, 3, 5, 0x80FF0000, true));
  Write("grp/a.bmp", Encode(plat::image::FileFormat::kBmp, 3, 5, 0xFF00FF00, false));
  Write("grp/b.bmp", Encode(plat::image::FileFormat::kBmp, 20, 2, 0xFF0000FF, false));
  std::filesystem::create_directories("grp/b.dds");  // a folder is not an image
  Write("grp/c.dds", Encode(plat::image::FileFormat::kDds, 2, 2, 0x40123456, true));
  Write("grp/d.png", {1, 2, 3});
  // A 4 x 4 DXT5 picture of one colour: alpha 0x40 in both ends, red 0xF800 in colour 0.
  std::vector<uint8_t> dds = {'D', 'D', 'S', ' '};
  // Writes one 32-bit value low byte first, the byte order of a DDS header.
  auto put = [&dds](uint32_t v) {
    for (int i = 0; i < 4; ++i) dds.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The header is 31 values after the four-letter mark: 7 here, 11 zeros, 3 for the pixel format,
  // 5 zeros and 5 at the end. That makes 124 bytes, the size stated in the first value, so a value
  // added or dropped shifts the picture data.
  put(124), put(0x1007), put(4), put(4), put(16), put(0), put(1);
  for (int i = 0; i < 11; ++i) put(0);
  put(32), put(0x4), put(gpu::FourCC('D', 'X', 'T', '5'));
  for (int i = 0; i < 5; ++i) put(0);
  put(0x1000), put(0), put(0), put(0), put(0);
  // One 16-byte block covers the whole 4 x 4 picture. All index bits are 0, which picks the first
  // alpha end and colour 0 for every pixel; 0xF800 is full red in 5-6-5, hence the expected
  // 0x40FF0000.
  for (uint8_t b : {0x40, 0x40, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0, 0, 0, 0, 0, 0}) dds.push_back(b);
  Write("grp/e.dds", dds);
  // w and h are the picture's own size, real_w the width of the texture that holds it. 20 is
  // rounded up to 32, while widths of 2, 3 and 4 all get 16, so 16 is the least width seen here.
  struct Case {
    const char* base;
    bool loads;
    int w, h;
    uint32_t real_w, format, pixel;
  } cases[] = {
      {".\\grp\\a", true, 3, 5, 16, kFmtA8R8G8B8, 0x80FF0000},
      {".\\grp\\b", true, 20, 2, 32, kFmtX8R8G8B8, 0xFF0000FF},
      {".\\grp\\c", true, 2, 2, 16, kFmtA8R8G8B8, 0x40123456},
      {".\\grp\\e", true, 4, 4, 16, gpu::FourCC('D', 'X', 'T', '5'), 0x40FF0000},  // DXT stays DXT
      {".\\grp\\d", false, 0, 0, 0, 0, 0},
      {".\\grp\\missing", false, 0, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    TextureHandle h = LoadTexture(k.base, 0, 0);
    // The result is compared with the expected outcome first, so a case that must fail ends the
    // loop body at the continue, with no texture to release.
    ASSERT_EQ(h != nullptr, k.loads) << k.base;
    if (!h) continue;
    EXPECT_EQ((*h)->width, k.w) << k.base;
    EXPECT_EQ((*h)->height, k.h) << k.base;
    EXPECT_EQ((*h)->desc.width, k.real_w) << k.base;
    EXPECT_EQ((*h)->desc.format, k.format) << k.base;
    uint32_t px;
    (*h)->surface->ReadArgb(gpu::Rect{0, 0, 1, 1}, &px, 1);
    // The pixel is read through ReadArgb because the cases include a block-compressed surface,
    // where Row32 would not give pixels.
    EXPECT_EQ(px, k.pixel) << k.base;
    (*h)->surface->ReadArgb(gpu::Rect{k.w, 0, k.w + 1, 1}, &px, 1);
    // The column just right of the picture exists, as the texture is wider: column 3 of 16 for the
    // first case. The alpha is masked off, so only the colour has to be black, also in the format
    // without an alpha channel.
    EXPECT_EQ(px & 0x00FFFFFF, 0u) << "outside the picture: transparent black " << k.base;
    ReleaseTextureObject(h);
  }
}

TEST_F(D3DTest, BuildsTexturesFromColourAndAlphaImages) {
  std::vector<uint8_t> colour = Encode(plat::image::FileFormat::kBmp, 4, 4, 0xFF204060, false);
  std::vector<uint8_t> grey = Encode(plat::image::FileFormat::kBmp, 4, 4, 0xFF909090, false);
  std::vector<uint8_t> png = Encode(plat::image::FileFormat::kPng, 4, 4, 0xFF204060, false);
  // The size argument and the bytes really held are passed apart: a size of 0 asks for the
  // header's size, and the held count is the limit for what that header may claim.
  const auto held = [](const std::vector<uint8_t>& v) { return static_cast<uint32_t>(v.size()); };
  // A BMP passed with size 0 is measured from its header; anything else needs a size.
  TextureHandle h = CreateTextureFromImage(colour.data(), 0, grey.data(), 0, kFmtA8R8G8B8, held(colour), held(grey));
  ASSERT_NE(h, nullptr);
  // The two pictures meet in one pixel: the grey level 0x90 becomes the alpha and 204060 comes
  // from the colour picture.
  EXPECT_EQ(TexturePixel(h, 1, 1), 0x90204060u);
  ReleaseTextureObject(h);
  // Size 0 works for BMP alone. A PNG is refused even though its held size is given.
  EXPECT_EQ(CreateTextureFromImage(png.data(), 0, nullptr, 0, 0, held(png), 0), nullptr);
  // A header that claims more than the buffer holds is believed only as far as the buffer.
  std::vector<uint8_t> cut(colour.begin(), colour.begin() + static_cast<long>(colour.size() / 2));
  // The header of the half file still states the full size, which is more than the held bytes, so
  // the call gives null instead of reading on.
  EXPECT_EQ(CreateTextureFromImage(cut.data(), 0, nullptr, 0, 0, held(cut), 0), nullptr);
  EXPECT_EQ(CreateTextureFromImage(colour.data(), 0, nullptr, 0, 0, 0, 0), nullptr) << "no size known";
  // An alpha-only image gives an A8 texture whose alpha is the grey level.
  TextureHandle a = LoadTextureFromFile(grey.data(), static_cast<uint32_t>(grey.size()));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ((*a)->desc.format, kFmtA8);
  EXPECT_EQ((*a)->width, 4);
  uint32_t px;
  (*a)->surface->ReadArgb(gpu::Rect{2, 2, 3, 3}, &px, 1);
  // An A8 surface has no colour, so the pixel reads as the grey level 0x90 over black.
  EXPECT_EQ(px, 0x90000000u);
  ReleaseTextureObject(a);
  // Neither image: the 2x2 placeholder.
  TextureHandle p = CreateTextureFromImage(nullptr, 0, nullptr, 0, 0, 0, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((*p)->width, 2);
  ReleaseTextureObject(p);
}

TEST_F(D3DTest, LoadsColourAndAlphaFilesWithTheirRealSizes) {
  tvos_test::ScopedTempDir dir;
  Write("c.bmp", Encode(plat::image::FileFormat::kBmp, 3, 3, 0xFF102030, false));
  std::vector<uint8_t> cut = Encode(plat::image::FileFormat::kBmp, 64, 64, 0xFF808080, false);
  cut.resize(cut.size() / 2);  // the header claims more than the file holds
  Write("a.bmp", cut);
  // The alpha picture is grey 0x80, so an alpha of 0xFF in the result shows that nothing was taken
  // from it. A damaged alpha file costs the transparency and not the texture.
  TextureHandle h = LoadColorAlphaTexture("c.bmp", "a.bmp");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(TexturePixel(h, 0, 0), 0xFF102030u);  // the damaged alpha image is left out
  ReleaseTextureObject(h);
  // With neither file found the result is null, unlike CreateTextureFromImage, which answers two
  // null pictures with a placeholder.
  EXPECT_EQ(LoadColorAlphaTexture("none.bmp", "none2.bmp"), nullptr);
  // The compressed form of a name comes first.
  const std::vector<uint8_t> packed = Encode(plat::image::FileFormat::kBmp, 3, 3, 0xFF405060, false);
  tvos_test::WriteFile("c.EX3", tvos_fixtures::EncodeEx3(std::string(packed.begin(), packed.end()), "c.bmp"));
  h = LoadColorAlphaTexture("c.bmp", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(TexturePixel(h, 0, 0), 0xFF405060u);
  ReleaseTextureObject(h);
}

TEST_F(D3DTest, EveryReleaseSequenceBringsTheLiveCountBack) {
  // Counts are compared with this starting value and not with 0, because the device made in SetUp
  // already has a texture of its own for debug glyphs.
  const uint32_t before = LiveTextureCount.load();
  TextureHandle managed = CreateManagedTexture(8, 8, kFmtA8R8G8B8);
  TextureHandle target = CreateRenderTargetTexture(8, 8, kFmtA8R8G8B8);
  ASSERT_TRUE(managed && target);
  EXPECT_EQ(LiveTextureCount.load(), before + 2);
  const uint32_t registered = RenderTargetRegistry.count;
  // The steps one by one, as code that drops a handle itself takes them.
  UnregisterTexture(&RenderTargetRegistry, target);
  // The order matters: the registry entry goes while the handle is still valid, then the object
  // behind it, and the handle last. Freeing the handle earlier would leave nothing to read *target
  // from.
  DeleteTextureObject(*target);
  FreeTextureHandle(target);
  EXPECT_EQ(RenderTargetRegistry.count, registered - 1);
  EXPECT_EQ(LiveTextureCount.load(), before + 1);
  // The work copies of an alpha merge come and go without leaving a count behind.
  TextureHandle a8 = CreateManagedTexture(8, 8, kFmtA8);
  TextureHandle rgb16 = CreateManagedTexture(8, 8, kFmtA1R5G5B5);
  ASSERT_TRUE(a8 && rgb16);
  // The target is a 16-bit format, so the merge goes through a temporary copy. Its source is an
  // A8R8G8B8 texture, so A8 is not the only format that can supply alpha.
  EXPECT_EQ(MergeAlphaFromTexture(*rgb16, *managed), 1);
  for (TextureHandle t : {managed, a8, rgb16}) ReleaseTextureObject(t);
  // Three textures were still alive here, so three releases must bring the count exactly to its
  // start; a copy left over from the merge would show as one too many.
  EXPECT_EQ(LiveTextureCount.load(), before);
}

TEST_F(D3DTest, DebugTextLinesAreDrawnOnceInTheirOwnColoursAndTheSystemFont) {
  std::vector<plat::FontRequest> asked;
  // The factory is global and captures a local by reference, so it must be taken out again before
  // the test ends; the last line does that. It records each request and supplies a font with known
  // boxes, which makes the drawn pixels predictable.
  plat::SetGlyphFontFactory([&](const plat::FontRequest& r) {
    asked.push_back(r);
    auto f = std::make_unique<plat::FakeGlyphFont>(plat::FontMetrics{12, 10, 2, 0, 0, 6, 12});
    f->SetDefaultGlyph(4, 8, 1, 10, 6, 64);  // a 4 x 8 box one pixel right of the pen
    return f;
  });
  DrawDebugText();  // no font yet: nothing
  // The font is requested from the factory here and just once; the drawing below adds no request
  // of its own.
  ASSERT_EQ(CreateDebugFont(), 1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].face, "ＭＳ ゴシック");
  EXPECT_EQ(asked[0].height, 12);
  EXPECT_EQ(asked[0].weight, 400u);
  ClearRenderTarget(gpu::kClearTarget, 0xFF000000);
  // AddDebugText only queues a line with its place and colour. DrawDebugText draws the queue and
  // empties it, so text that should stay visible has to be added again for each frame.
  AddDebugText(10, 20, "AB", 0xFFFF0000);
  AddDebugText(10, 40, "C", 0xFF00FF00);
  EXPECT_EQ(DebugTextLineCount(), 2u);
  DrawDebugText();
  EXPECT_EQ(DebugTextLineCount(), 0u);
  // With the pen at x = 10 the box of "A" covers columns 11 to 14 and rows 20 to 27. The advance
  // is 6, so "B" starts from 16 and covers 17 to 20; column 16 lies in the gap.
  EXPECT_EQ(Pixel(12, 22), 0xFFFF0000u);  // "A"
  EXPECT_EQ(Pixel(18, 27), 0xFFFF0000u);  // "B", one advance on
  EXPECT_EQ(Pixel(16, 22), 0xFF000000u) << "between the glyphs: no background";
  // Row 28 is the first below the 8-row box, so it keeps the clear colour.
  EXPECT_EQ(Pixel(12, 28), 0xFF000000u);
  EXPECT_EQ(Pixel(12, 42), 0xFF00FF00u);  // the second line in its own colour
  ReleaseDebugText();
  plat::SetGlyphFontFactory(nullptr);
}

TEST_F(D3DTest, TheDeveloperWindowHasASwapChainOfItsOwn) {
  auto win = plat::Window::CreateHeadless({});
  DeviceRequest r;
  r.window = win.get();
  r.width = 320;
  r.height = 200;
  // The device from SetUp stays as it is; the window gets a swap chain beside it, with its own 320
  // x 200 size.
  WindowSwapChain* sc = CreateWindowSwapChain(r);
  ASSERT_NE(sc, nullptr);
  // Drawing reaches the window by binding the chain's back buffer as target 0. Presenting the
  // chain, and not PresentFrame, then hands the picture to that window.
  ASSERT_TRUE(g_pD3DDevice->SetRenderTarget(0, sc->back_buffer));
  ClearRenderTarget(gpu::kClearTarget, 0xFF00FF00);
  EXPECT_TRUE(sc->swap_chain->Present());
  EXPECT_EQ(win->last_frame_width(), 320);
  EXPECT_EQ(win->LastFrame()[0], 0xFF00FF00u);
  // The chain's back buffer was bound as target 0, so the target is changed before the chain that
  // owns it is released.
  SetRenderTargetD3D(nullptr);
  ReleaseWindowSwapChain(sc);
}

TEST(RenderMaths, ColourOperations) {
  // Channels are multiplied as fractions of 255: 0xFF times 0x80 gives 0x80, and zero stays zero.
  // Two equal colours are a case apart, since 0x12345678 with itself comes back unchanged where a
  // product would be far darker.
  EXPECT_EQ(ModulateColor(0xFF808080, 0xFFFFFFFF), 0xFF808080u);
  EXPECT_EQ(ModulateColor(0x80FF0000, 0xFF808080), 0x80800000u);
  EXPECT_EQ(ModulateColor(0x12345678, 0x12345678), 0x12345678u);
  // The scale leaves alpha alone and drops fractions: 0xFF at one half is 127.5, stored as 0x7F,
  // while 0x80 and 0x40 halve exactly.
  EXPECT_EQ(ScaleColor(0x80FF8040, 0.5f), 0x807F4020u);
  EXPECT_EQ(ScaleColor(0x80FF8040, 1.0f), 0x80FF8040u);
  // LerpColor keeps the first colour's alpha, here 0x10, and blends only the rest. LerpColorARGB
  // blends all four channels.
  EXPECT_EQ(LerpColor(0x10000000, 0xFFFFFFFF, 0.5f) >> 24, 0x10u);
  EXPECT_EQ(LerpColor(0x10000000, 0xFFFFFFFF, 0.5f) & 0xFF, 0x7Fu);
  EXPECT_EQ(LerpColorARGB(0xFFFFFFFF, 0x00000000, 0.5f), 0x7F7F7F7Fu);
  // A factor outside 0 to 1 gives the nearer end: -1 the first colour, 2 the second.
  EXPECT_EQ(LerpColor(1, 2, -1), 1u);
  EXPECT_EQ(LerpColor(1, 2, 2), 2u);
  // The two functions run in opposite directions: in LerpColorARGB a factor of 0 gives the second
  // colour and 1 the first. Swapping one for the other needs the factor turned round.
  EXPECT_EQ(LerpColorARGB(1, 2, 0), 2u);
  EXPECT_EQ(LerpColorARGB(1, 2, 1), 1u);
}

TEST(RenderMaths, MatricesAndTransforms) {
  Matrix4 m;
  MatrixIdentity(&m);
  // Each step is applied after those already in the matrix, so the point is moved and then scaled:
  // (1 + 10) * 2 = 22. The other order would give 1 * 2 + 10 = 12.
  MatrixMultiplyTranslation(&m, 10, 20, 30);
  MatrixMultiplyScaling(&m, 2, 2, 2);
  Vec3 p{1, 1, 1}, out;
  TransformCoord(&out, &p, &m);
  EXPECT_FLOAT_EQ(out.x, 22);
  EXPECT_FLOAT_EQ(out.y, 42);
  EXPECT_FLOAT_EQ(out.z, 62);
  // Yaw about y, pitch about x, roll about z: roll is applied first.
  Matrix4 ypr, r, x, y;
  // The arguments do not follow the function's name: 0.3 turns about x, 0.7 about y and 1.1 about
  // z, as the three single rotations below confirm.
  MatrixYawPitchRoll(&ypr, 0.3f, 0.7f, 1.1f);
  MatrixRotationZ(&r, 1.1f);
  MatrixRotationX(&x, 0.3f);
  MatrixRotationY(&y, 0.7f);
  Matrix4 want;
  MatrixMultiply(&want, &r, &x);
  MatrixMultiply(&want, &want, &y);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(ypr.m[i][j], want.m[i][j], 1e-6);
  Matrix4 look;
  Vec3 eye{0, 0, -10}, at{0, 0, 0}, up{0, 1, 0};
  // The eye stands 10 units behind the origin and looks along +z, so the origin lands at depth
  // +10: depth grows away from the viewer.
  MatrixLookAt(&look, &eye, &at, &up);
  TransformCoord(&out, &at, &look);
  EXPECT_NEAR(out.z, 10, 1e-5);
  Matrix4 proj;
  // The angle is 90 degrees, whose half has a tangent of 1, so the x scale is the 0.75 ratio
  // itself. With near 1 and far 101 the depth scale is 101 / 100 = 1.01 and the offset -1.01.
  MatrixPerspectiveFov(&proj, 1.5707964f, 0.75f, 1, 101);
  EXPECT_NEAR(proj.m[0][0], 0.75f, 1e-6);
  EXPECT_NEAR(proj.m[2][2], 1.01f, 1e-6);
  EXPECT_NEAR(proj.m[3][2], -1.01f, 1e-6);
  EXPECT_EQ(proj.m[2][3], 1.0f);
  Vec3 quad[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  Vec4 hq[4];
  // TransformQuadPoints stops before the division by w. The corner at z = 0 gets w = 0 here, and
  // its x of 0.75 is still usable because nothing was divided.
  TransformQuadPoints(hq, quad, &proj);
  EXPECT_FLOAT_EQ(hq[1].x, 0.75f);
  EXPECT_FLOAT_EQ(hq[1].w, 0.0f);

  GrpDrawCommand c;
  // On entry rhw holds w itself, and ProjectQuadVertices turns it into 1 / w. With w = 2 an x of 4
  // becomes 2 and rhw 0.5; a w of 0 is treated as 1, so x stays 4.
  for (auto& v : c.v) v = GrpVertex{4, 8, 2, 1, 0, 0, 0, 0};
  c.v[1].rhw = 2;
  c.v[2].rhw = 0;
  ProjectQuadVertices(&c);
  EXPECT_EQ(c.v[0].x, 4);
  EXPECT_EQ(c.v[0].rhw, 1);
  EXPECT_EQ(c.v[1].x, 2);
  EXPECT_EQ(c.v[1].rhw, 0.5f);
  EXPECT_EQ(c.v[2].x, 4);
  EXPECT_EQ(c.v[2].rhw, 1);
}

// The short products give the full product's bits: signs of zeros, a -0 turn and elements
// that are not finite included.
TEST(RenderMaths, ShortProductsMatchTheFullProductBitForBit) {
  const float inf = std::numeric_limits<float>::infinity();
  const Matrix4 kMatrices[] = {
      {{{1.5f, -0.0f, 0.0f, 0.0f}, {0.25f, -3.0f, -0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {-7.0f, 1e30f, 0.0f, 1.0f}}},
      {{{-0.0f, 1e-40f, 2.0f, -0.0f}, {3.0f, 0.0f, -0.0f, 0.5f}, {1.0f, -1.0f, 1.0f, 0.0f}, {0.1f, 0.2f, 0.3f, 0.4f}}},
      {{{inf, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {2.0f, 3.0f, 0.0f, 1.0f}}},
  };
  // Compares bit patterns because == calls 0 and -0 equal and a NaN unequal to itself; either
  // would hide or invent a difference.
  auto bits = [](const Matrix4& m) {
    std::vector<uint32_t> out;
    for (const auto& row : m.m)
      for (float v : row) out.push_back(std::bit_cast<uint32_t>(v));
    return out;
  };
  // The matrix comes in by value, so the in-place product leaves the caller's a ready for the next
  // comparison.
  auto full = [](Matrix4 m, const Matrix4& b) {
    MatrixMultiply(&m, &m, &b);
    return m;
  };
  for (const Matrix4& a : kMatrices) {
    Matrix4 b, m = a;
    MatrixMultiplyScaling(&m, -2.0f, 0.5f, 0.0f);
    // MatrixScaling fills b and returns its address, which lets the full product take it within
    // the same expression. The factors include a negative and a zero, to bring out signed zeros.
    EXPECT_EQ(bits(m), bits(full(a, *MatrixScaling(&b, -2.0f, 0.5f, 0.0f))));
    m = a;
    MatrixMultiplyTranslation(&m, 3.0f, -0.0f, 1e-3f);
    EXPECT_EQ(bits(m), bits(full(a, *MatrixTranslation(&b, 3.0f, -0.0f, 1e-3f))));
    m = a;
    // Multiplying by the identity is not a plain copy. A -0 element gains +0 terms in the sum and
    // becomes +0, and an infinite element times 0 makes NaNs in its row, so the short form has to
    // do the same.
    MatrixMultiplyIdentity(&m);
    EXPECT_EQ(bits(m), bits(full(a, *MatrixIdentity(&b))));
    // A turn of -0 has a sine of -0, which puts the signs of the matrix's zeros the other way
    // round from a turn of +0.
    for (float turn : {0.0f, -0.0f, 0.7f}) {
      m = a;
      MatrixMultiplyRotationX(&m, turn);
      EXPECT_EQ(bits(m), bits(full(a, *MatrixRotationX(&b, turn)))) << turn;
      m = a;
      MatrixMultiplyRotationY(&m, turn);
      EXPECT_EQ(bits(m), bits(full(a, *MatrixRotationY(&b, turn)))) << turn;
      m = a;
      MatrixMultiplyRotationZ(&m, turn);
      EXPECT_EQ(bits(m), bits(full(a, *MatrixRotationZ(&b, turn)))) << turn;
    }
  }
}

// The product and the point transform, a row or a point at a time, sum each element in the
// written order: the bits of the one-element-at-a-time sums on matrices with zeros of both
// signs, subnormals, large values that round differently when regrouped, infinities and NaNs.
TEST(RenderMaths, ProductsAndPointTransformsSumInTheWrittenOrder) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const Matrix4 kMatrices[] = {
      {{{1.5f, -0.0f, 0.0f, 0.0f}, {0.25f, -3.0f, -0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {-7.0f, 1e30f, 0.0f, 1.0f}}},
      {{{-0.0f, 1e-40f, 2.0f, -0.0f}, {3.0f, 0.0f, -0.0f, 0.5f}, {1.0f, -1.0f, 1.0f, 0.0f}, {0.1f, 0.2f, 0.3f, 0.4f}}},
      {{{1e8f, 1.0f, -1e8f, 3.0f}, {1.0f, 1e-8f, 1.0f, -1.0f}, {-1e8f, 7.0f, 1e8f, 0.1f}, {0.3f, -0.7f, 1.1f, 1.0f}}},
      {{{inf, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, nan, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {2.0f, 3.0f, 0.0f, 1.0f}}},
      {{{0.70710677f, -0.70710677f, 0.0f, 0.0f}, {0.70710677f, 0.70710677f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
        {320.5f, -240.25f, 0.0f, 1.0f}}},
      // A translation times a column of -0s: four -0 terms, whose sum from +0 is +0.
      {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {3.0f, 4.0f, 0.0f, 1.0f}}},
      {{{2.0f, -0.0f, 0.0f, 1.0f}, {0.0f, -0.0f, 1.0f, 0.0f}, {0.0f, -0.0f, 0.0f, 0.0f}, {5.0f, -0.0f, 1.0f, 1.0f}}},
      // A w column of -0s: the last corner's w is -0, which projects as 1.
      {{{1.0f, 0.0f, 0.0f, -0.0f}, {0.0f, 1.0f, 0.0f, -0.0f}, {0.0f, 0.0f, 1.0f, -0.0f}, {3.0f, 4.0f, 0.0f, -0.0f}}},
  };
  // A NaN's payload follows which operand the compiler put first, so NaNs count as one value.
  auto bits = [](const float* v, int n) {
    std::vector<uint32_t> out;
    // v[i] != v[i] is true only for a NaN, and each NaN is replaced by one fixed pattern before
    // the comparison.
    for (int i = 0; i < n; ++i) out.push_back(v[i] != v[i] ? 0x7FC00000u : std::bit_cast<uint32_t>(v[i]));
    return out;
  };
  for (const Matrix4& a : kMatrices) {
    for (const Matrix4& b : kMatrices) {
      Matrix4 want;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          // The sum starts at +0 and adds the terms in order, and both choices show in the bits.
          // Four -0 terms end as +0, and in floats 1e8 + 1 - 1e8 is 0 while 1e8 - 1e8 + 1 is 1.
          float s = 0.0f;
          for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
          want.m[i][j] = s;
        }
      Matrix4 got;
      MatrixMultiply(&got, &a, &b);
      EXPECT_EQ(bits(&got.m[0][0], 16), bits(&want.m[0][0], 16));
      Matrix4 in_place = a;
      // The output is also the left operand here. A product that stored elements before it had
      // read the whole row would differ from the separate result.
      MatrixMultiply(&in_place, &in_place, &b);
      EXPECT_EQ(bits(&in_place.m[0][0], 16), bits(&want.m[0][0], 16));
    }
    const Vec3 corners[4] = {{-24.0f, -0.0f, 0.0f}, {1e8f, 3.5f, -0.0f}, {-0.0f, 1e-40f, 2.0f}, {1.0f, 0.0f, 1.0f}};
    Vec4 got[4];
    TransformQuadPoints(got, corners, &a);
    for (int i = 0; i < 4; ++i) {
      const float x = corners[i].x, y = corners[i].y, z = corners[i].z;
      float want[4];
      // Unlike the matrix product, this sum has no leading +0, so -0 can survive: corner (1, 0, 1)
      // against a column of -0s gives a w of -0.
      for (int j = 0; j < 4; ++j) want[j] = x * a.m[0][j] + y * a.m[1][j] + z * a.m[2][j] + a.m[3][j];
      EXPECT_EQ(bits(&got[i].x, 4), bits(want, 4)) << "corner " << i;
      // Projected: each coordinate over w, and 1 over w, a w of 0 counting as 1.
      GrpVertex v{};
      GrpProjectVertex(got[i], &v);
      // The test with == takes -0 as zero too, so a w of either sign is replaced by 1. Testing for
      // +0 bits alone would divide by -0 and give infinities.
      const float w = want[3] == 0.0f ? 1.0f : want[3];
      const float projected[4] = {want[0] / w, want[1] / w, want[2] / w, 1.0f / w};
      EXPECT_EQ(bits(&v.x, 4), bits(projected, 4)) << "corner " << i;
    }
  }
}

TEST(RenderMaths, FormatNamesAndBitCounts) {
  EXPECT_STREQ(GetD3DFormatName(21), "D3DFMT_A8R8G8B8");
  EXPECT_STREQ(GetD3DFormatName(gpu::FourCC('D', 'X', 'T', '1')), "D3DFMT_DXT1");
  EXPECT_STREQ(GetD3DFormatName(117), "D3DFMT_CxV8U8");
  // These numbers name no format: some lie in gaps between known ones, and 118 comes just after
  // 117, which does have a name.
  for (uint32_t f : {32u, 33u, 35u, 36u, 0u, 118u}) EXPECT_STREQ(GetD3DFormatName(f), "D3DFMT_UNKNOWN") << f;
  EXPECT_EQ(GetFormatBitCount(kFmtR8G8B8), 24u);
  EXPECT_EQ(GetFormatBitCount(kFmtD32), 32u);
  EXPECT_EQ(GetFormatBitCount(kFmtD16), 16u);
  EXPECT_EQ(GetFormatBitCount(kFmtP8), 8u);
  // Having a name does not imply having a size: 117 is named above, yet its bit count is 0, so
  // callers must be ready for 0.
  EXPECT_EQ(GetFormatBitCount(117), 0u);
  // The whole mask is compared, so a use that is wrongly added fails as well as one that is
  // missing. No device is made in this test; the answers do not depend on one.
  EXPECT_EQ(QueryFormatSupport(kFmtX8R8G8B8), kFormatFullScreen | kFormatTexture | kFormatRenderTarget);
  EXPECT_EQ(QueryFormatSupport(kFmtA4R4G4B4), kFormatTexture);
  EXPECT_EQ(QueryFormatSupport(kFmtD16), kFormatDepth);
  EXPECT_EQ(QueryFormatSupport(gpu::FourCC('D', 'X', 'T', '1')), kFormatTexture);  // kept as blocks
  // The size is rounded up to a power of two, never down, so the picture always fits. 640 and 480
  // give the 1024 x 512 seen for the render target above.
  EXPECT_EQ(RoundTextureSize(10), 16u);
  EXPECT_EQ(RoundTextureSize(640), 1024u);
  EXPECT_EQ(RoundTextureSize(480), 512u);
}

}  // namespace
