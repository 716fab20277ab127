// Sprite-cut files: records and chips, the page formats and pixel conversions, page masks and
// page bitmaps, and the checks that reject a damaged file.
#include "Quillkit/BmpparFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D3DTestEnv.h"
#include "HandBytes.h"
#include "fixtures/CharaDataWriters.h"
#include "support/TempDir.h"

using fixture::BmpParChipSpec;
using fixture::BmpParImageSpec;
using fixture::BmpParSpec;

namespace {

// A parsed set has to go back through ReleaseBmpParData, which also releases the page textures it
// has made.
struct SetDeleter {
  void operator()(CBmpParData* s) const { ReleaseBmpParData(s); }
};
using SetPtr = std::unique_ptr<CBmpParData, SetDeleter>;

// A rejected file gives an empty pointer. keep = 1 retains the pixel and palette stores, which
// CreateBmpParTextures needs later.
SetPtr Parse(const std::string& bytes, int keep = 1) {
  return SetPtr(ParseBmpParData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keep));
}

// Palette order, with red in the lowest byte: Rgb(7, 0, 255, 5) is 0x05FF0007. Page pixels have
// blue lowest, so a palette colour changes byte order on its way to a page.
uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t x = 0) {
  return r | (g << 8) | (b << 16) | (static_cast<uint32_t>(x) << 24);
}

// The page position is in pixels, not cells. The canvas position keeps its default unless the
// caller sets it.
BmpParChipSpec Chip(int16_t page, int16_t px, int16_t py, int32_t w, int32_t h,
                    std::vector<uint8_t> pixels) {
  BmpParChipSpec c;
  c.page = page;
  c.page_x = px;
  c.page_y = py;
  c.w = w;
  c.h = h;
  c.pixels = std::move(pixels);
  return c;
}

std::vector<uint8_t> Fill(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// For 32-bit pages only. Rows are found by pitch, and the bytes are joined lowest first into
// 0xAARRGGBB. The cast keeps an alpha of 128 or more from being shifted into the sign bit of an
// int.
uint32_t Argb32(const PagePixels& p, uint32_t x, uint32_t y) {
  const uint8_t* q = p.bits.data() + y * p.pitch + x * 4;
  return q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<uint32_t>(q[3]) << 24);
}
uint16_t Pix16(const PagePixels& p, uint32_t x, uint32_t y) {
  const uint8_t* q = p.bits.data() + y * p.pitch + x * 2;
  return static_cast<uint16_t>(q[0] | (q[1] << 8));
}

// Page 0 holds only palette images; page 1 has direct-colour images beside a palette one.
BmpParSpec MixedSet() {
  BmpParSpec s;
  s.page_count = 3;
  s.cell_size = 16;
  // Entries 0 and 2 are there for the palette fix: entry 0 has a colour that must turn black, and
  // entry 2 is a black that must not stay one. The fourth byte has to survive both changes.
  s.palette[0] = Rgb(50, 60, 70, 9);
  s.palette[1] = Rgb(7, 0, 255, 5);
  s.palette[2] = Rgb(0, 0, 0, 6);
  s.palette[3] = Rgb(200, 100, 8);

  BmpParImageSpec k0;  // kind 0, a vertical strip of two cells at column 1, row 2 of page 0
  k0.id = 4;
  k0.name = "index";
  k0.kind = 0;
  std::vector<uint8_t> px(16 * 32);
  // Rows are 16 wide, a multiple of 4, so the index depends on the column alone: column 0 has
  // index 0 and column 3 has index 3 in every row.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i % 4);
  k0.chips.push_back(Chip(0, 16, 32, 16, 32, px));
  k0.chips[0].canvas_x = 100;
  k0.chips[0].canvas_y = 200;
  // Names the same cells as the first chip but brings no pixels, so it must add nothing to the
  // pixel store. It differs in its canvas position.
  BmpParChipSpec shared = Chip(0, 16, 32, 16, 32, {});
  shared.shared = true;
  shared.canvas_x = 300;
  k0.chips.push_back(shared);
  s.images.push_back(k0);

  BmpParImageSpec k1;  // kind 1, a horizontal strip of two cells on page 1
  k1.id = 7;
  k1.kind = 1;
  k1.bits = 32;
  std::vector<uint8_t> argb;
  for (int i = 0; i < 32 * 16; ++i) {
    // Blue, green, red, alpha. The alpha is the pixel number cut to a byte, so pixel 5 has 5 and
    // the last one, 511, has 255.
    uint8_t b[4] = {1, 2, 3, static_cast<uint8_t>(i)};
    argb.insert(argb.end(), b, b + 4);
  }
  k1.chips.push_back(Chip(1, 0, 0, 32, 16, argb));
  s.images.push_back(k1);

  BmpParImageSpec k0b = k0;  // kind 0 again, on the direct page
  k0b.id = 8;
  k0b.chips = {Chip(1, 0, 16, 16, 16, Fill(256, 1))};
  // One pixel of index 0 among the 1s, to show that kind 0 stays transparent there on a 32-bit
  // page too.
  k0b.chips[0].pixels[0] = 0;
  s.images.push_back(k0b);

  BmpParImageSpec k2;  // own palette
  k2.id = 9;
  k2.kind = 2;
  k2.own_palette.assign(256, Rgb(9, 9, 9));
  // Entry 0 is white on purpose: a pixel is transparent by its index 0, not by its colour.
  k2.own_palette[0] = Rgb(255, 255, 255);
  k2.own_palette[5] = Rgb(10, 20, 30);
  k2.chips = {Chip(1, 16, 16, 16, 16, Fill(256, 5))};
  k2.chips[0].pixels[1] = 0;
  s.images.push_back(k2);

  BmpParImageSpec k3;  // one colour, alpha per pixel
  k3.id = 10;
  k3.kind = 3;
  k3.own_palette = {Rgb(40, 50, 60)};
  k3.chips = {Chip(1, 32, 16, 16, 16, Fill(256, 77))};
  s.images.push_back(k3);

  BmpParImageSpec k4;  // own palette, index bytes then alpha bytes
  k4.id = 11;
  k4.kind = 4;
  k4.own_palette.assign(256, Rgb(1, 2, 3));
  // The first 256 bytes are indices and the next 256 are alphas. Index 0 is not transparent in
  // this kind; the pixel takes entry 0 with alpha 99.
  std::vector<uint8_t> ia = Fill(256, 0);
  ia.resize(512, 99);
  k4.chips = {Chip(1, 48, 16, 16, 16, ia)};
  s.images.push_back(k4);

  BmpParImageSpec k5 = k4;  // the set's palette
  k5.id = 12;
  k5.kind = 5;
  // Cleared because this kind looks its indices up in the palette of the set: index 3 there is
  // (200, 100, 8).
  k5.own_palette.clear();
  std::vector<uint8_t> ib = Fill(256, 3);
  ib.resize(512, 10);
  k5.chips = {Chip(2, 0, 0, 16, 16, ib)};
  s.images.push_back(k5);
  return s;
}

}  // namespace

TEST(BmpParFile, RoundTripKeepsRecordsChipsAndStores) {
  BmpParSpec spec = MixedSet();
  SetPtr set = Parse(fixture::WriteBmpParFile(spec));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->image_count, 7u);
  EXPECT_EQ(set->page_count, 3u);
  EXPECT_EQ(set->cell_size, 16u);
  // Page 0 has kind 0 alone, and page 1 is the first with another kind. Pages from this number on
  // get the wider pixel format.
  EXPECT_EQ(set->first_direct_page, 1u);
  EXPECT_EQ(set->palette[1], Rgb(7, 0, 255, 5));
  // image_index goes from id to position in images. An id without an image, such as 0, holds
  // kBmpParNone.
  EXPECT_EQ(set->image_index[0], kBmpParNone);
  ASSERT_EQ(set->image_index[4], 0u);
  ASSERT_EQ(set->image_index[12], 6u);
  const BmpParImage& img = set->images[0];
  EXPECT_STREQ(img.name, "index");
  EXPECT_EQ(img.pixel_kind, 0u);
  EXPECT_EQ(img.bits_per_pixel, 8u);
  EXPECT_EQ(img.x2, 143);
  EXPECT_EQ(img.chip_count, 2u);
  EXPECT_EQ(img.first_chip, 0u);
  const BmpParChip& c = set->chips[0];
  // Canvas positions are stored relative to the point (128, 224), so this chip ends up at (-28,
  // -24).
  EXPECT_EQ(c.x, 100 - 128);
  EXPECT_EQ(c.y, 200 - 224);
  // A page is 256 pixels square, so cells of 16 give 16 per column and 256 per page. Cells are
  // numbered down the columns: column 1, row 2 of page 0 is 18.
  EXPECT_EQ(c.cell, 0u * 256 + 1 * 16 + 2);
  EXPECT_EQ(c.strip, 2);
  EXPECT_EQ(c.shared, 0);
  EXPECT_EQ(set->chips[1].shared, 1);
  EXPECT_EQ(set->chips[1].x, 300 - 128);
  const BmpParImage& direct = set->images[1];
  EXPECT_EQ(direct.first_chip, 2u);
  // The sign of strip gives the direction: 2 is two cells downwards, -2 is two cells to the right.
  EXPECT_EQ(set->chips[2].strip, -2);
  EXPECT_EQ(set->chips[2].cell, 1u * 256);
  // Stores: the kind-0 image's stream holds only its unshared chip.
  EXPECT_EQ(img.pixel_start, 0u);
  // The first image put 16 x 32 = 512 bytes into the store, and its shared chip none.
  EXPECT_EQ(direct.pixel_start, 16u * 32);
  EXPECT_EQ(set->pixel_store[3], 3);
  const BmpParImage& own = set->images[3];
  ASSERT_NE(own.palette_start, kBmpParNone);
  EXPECT_EQ(set->palette_store[own.palette_start + 5], Rgb(10, 20, 30));
  EXPECT_EQ(set->palette_store[set->images[4].palette_start], Rgb(40, 50, 60));
  uint32_t w, h, page, x, y;
  // These two undo the packing: strip 2 becomes 16 x 32 pixels, and cell 18 becomes page 0 at (16,
  // 32).
  BmpParStripSize(set.get(), c, &w, &h);
  BmpParCellPosition(set.get(), c.cell, &page, &x, &y);
  EXPECT_EQ(w, 16u);
  EXPECT_EQ(h, 32u);
  EXPECT_EQ(page, 0u);
  EXPECT_EQ(x, 16u);
  EXPECT_EQ(y, 32u);

  // Without keep the records and the first direct page are still there, but the stores are not, so
  // building textures from this set returns 0.
  SetPtr bare = Parse(fixture::WriteBmpParFile(spec), 0);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->pixel_store, nullptr);
  EXPECT_EQ(bare->palette_store, nullptr);
  EXPECT_EQ(bare->images[0].pixel_start, kBmpParNone);
  EXPECT_EQ(bare->first_direct_page, 1u);
  EXPECT_EQ(CreateBmpParTextures(bare.get(), nullptr, nullptr, 0), 0);
}

// Built at the byte offsets of the format, without the fixture writer.
TEST(BmpParFile, HandMadeFileParses) {
  // The fixed part ends where the first image record starts: the table of 3000 offsets runs from
  // 8260 to 20260, and 12 more bytes lead to 20272.
  std::string f(20272, '\0');
  f.replace(0, 11, "BMP Parcel3");
  hand::PutU32(f, 20 + 4 * 3, Rgb(1, 2, 3, 4));
  hand::PutU32(f, 8212, 1);   // two pages
  hand::PutU32(f, 8228, 32);  // cell size
  for (int i = 0; i < 3000; ++i) hand::PutU32(f, 8260 + 4 * i, 0xFFFFFFFF);
  // The last possible id, 2999, points at the record appended next.
  hand::PutU32(f, 8260 + 4 * 2999, 20272);
  hand::Bytes rec;
  // The name field is 32 bytes: four letters, the terminator and 27 zeros.
  rec.raw(std::string("last\0", 5)).zeros(27).u(0).u(11).u(22).u(0);  // no pixel data
  rec.i(-5).i(-6).i(60).i(70).u(1).h(1).h(33);
  f += rec.s;
  // Filled in only now, because the chip table starts right after the record and its place depends
  // on the record's length.
  hand::PutU32(f, 20260, static_cast<uint32_t>(f.size()));
  hand::Bytes chips;
  chips.zeros(24);  // chip 0 belongs to nobody
  chips.u(0x12340000u | 130).u(230).i(32).i(96).h(64).h(128).h(1).b(0).b(0xEE);
  f += chips.s;

  SetPtr set = Parse(f);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->page_count, 2u);
  EXPECT_EQ(set->palette[3], Rgb(1, 2, 3, 4));
  ASSERT_EQ(set->image_index[2999], 0u);
  const BmpParImage& img = set->images[0];
  EXPECT_STREQ(img.name, "last");
  EXPECT_EQ(img.copied_a, 11u);
  EXPECT_EQ(img.copied_b, 22u);
  EXPECT_EQ(img.copied_c, 33);
  EXPECT_EQ(img.x1, -5);
  EXPECT_EQ(img.y2, 70);
  // file_first_chip keeps the number from the file, while the set stores just the chips its images
  // use: chip 1 of the file is chips[0] here.
  EXPECT_EQ(img.file_first_chip, 1u);
  ASSERT_EQ(img.chip_count, 1u);
  EXPECT_EQ(img.pixel_start, kBmpParNone);
  const BmpParChip& c = set->chips[0];
  EXPECT_EQ(c.x, 2);  // low 16 bits of the canvas x, relative to the origin
  EXPECT_EQ(c.y, 6);
  // 96 high at a cell size of 32 makes three cells downwards.
  EXPECT_EQ(c.strip, 3);
  // Cells of 32 give 8 per column and 64 per page, so page 1, column 2, row 4 is 84.
  EXPECT_EQ(c.cell, 1u * 64 + 2 * 8 + 4);
  // GetBmpParImage looks in this global set. It is cleared again before the test ends, since the
  // set is freed then and the pointer would dangle.
  CurrentBmpParSet = set.get();
  EXPECT_EQ(GetBmpParImage(2999), &set->images[0]);
  EXPECT_EQ(GetBmpParImage(0), nullptr);
  EXPECT_EQ(GetBmpParImage(3000), nullptr);
  CurrentBmpParSet = nullptr;
  EXPECT_EQ(GetBmpParImage(2999), nullptr);
}

// Entry 0 becomes black and any other pure black becomes (1, 1, 1), so that no other entry shares
// the colour of the transparent one. The fourth byte is kept, and (0, 0, 1) is left alone because
// it is not pure black.
TEST(BmpParFile, PaletteFix) {
  uint32_t pal[256] = {};
  pal[0] = Rgb(9, 9, 9, 0x80);
  pal[1] = Rgb(0, 0, 0, 0x11);
  pal[7] = Rgb(0, 0, 0);
  pal[8] = Rgb(0, 0, 1);
  FixBmpParPalette(pal);
  EXPECT_EQ(pal[0], Rgb(0, 0, 0, 0x80));
  EXPECT_EQ(pal[1], Rgb(1, 1, 1, 0x11));
  EXPECT_EQ(pal[7], Rgb(1, 1, 1));
  EXPECT_EQ(pal[8], Rgb(0, 0, 1));
  EXPECT_EQ(pal[255], Rgb(1, 1, 1));
}

TEST(BmpParFile, PageTexturesConvertEachKind) {
  SetPtr set = Parse(fixture::WriteBmpParFile(MixedSet()));
  ASSERT_TRUE(set);
  std::vector<PagePixels> pages;
  // While a capture is set, finished pages are collected in this vector, so the conversion can be
  // checked without a device. It must be switched off again, as the vector is local to the test.
  SetPageCapture(&pages);
  EXPECT_EQ(CreateBmpParTextures(set.get(), nullptr, nullptr, 1), 1);
  SetPageCapture(nullptr);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(set->page_textures.count, 3u);

  // Page 0: palette pixels only, in A1R5G5B5.
  const PagePixels& p0 = pages[0];
  EXPECT_EQ(p0.format, kPageFormatA1R5G5B5);
  EXPECT_EQ(Pix16(p0, 16, 32), 0u);  // index 0: transparent, and black after the fix
  // Index 1 (7, 0, 255): 7 >> 3 would be 0 but stays 1.
  EXPECT_EQ(Pix16(p0, 17, 32), (1u << 15) | (1u << 10) | (0u << 5) | 31u);
  // Black was raised to 1 by the palette fix, and 1 >> 3 would be 0 again, so each channel is held
  // at 1.
  EXPECT_EQ(Pix16(p0, 18, 32), (1u << 15) | (1u << 10) | (1u << 5) | 1u);  // fixed black
  // Column 3 has index 3, (200, 100, 8), and the shift by 3 gives 25, 12 and 1.
  EXPECT_EQ(Pix16(p0, 19, 63), (1u << 15) | (25u << 10) | (12u << 5) | 1u);
  EXPECT_EQ(Pix16(p0, 0, 0), 0u);  // outside every chip
  // Building the textures fixes the palette inside the set, not a copy: entry 0 has lost its
  // colour but kept its 9.
  EXPECT_EQ(set->palette[0], Rgb(0, 0, 0, 9));

  // One image of another kind makes the whole page 32-bit, so the palette image on it is converted
  // to that format as well.
  const PagePixels& p1 = pages[1];
  EXPECT_EQ(p1.format, kPageFormatA8R8G8B8);
  EXPECT_EQ(Argb32(p1, 5, 0), 0x05030201u);              // 32-bit rows as they are
  EXPECT_EQ(Argb32(p1, 31, 15), (255u << 24) | 0x030201u);
  EXPECT_EQ(Argb32(p1, 0, 16) >> 24, 0u);                // kind 0, index 0
  EXPECT_EQ(Argb32(p1, 1, 16), 0xFF0700FFu);             // kind 0, index 1
  EXPECT_EQ(Argb32(p1, 16, 16), 0xFF0A141Eu);            // kind 2, own entry 5
  EXPECT_EQ(Argb32(p1, 17, 16) >> 24, 0u);               // kind 2, index 0
  EXPECT_EQ(Argb32(p1, 32, 16), (77u << 24) | 0x28323Cu);  // kind 3
  EXPECT_EQ(Argb32(p1, 48, 16), (99u << 24) | 0x010203u);  // kind 4
  EXPECT_EQ(Argb32(pages[2], 0, 0), (10u << 24) | 0xC86408u);  // kind 5, set palette
}

TEST(BmpParFile, AllPaletteImagesGiveA1R5G5B5Pages) {
  BmpParSpec s;
  s.page_count = 2;
  s.cell_size = 16;
  BmpParImageSpec img;
  img.chips = {Chip(0, 0, 0, 16, 16, Fill(256, 2)), Chip(1, 0, 0, 16, 16, Fill(256, 0))};
  s.images = {img};
  SetPtr set = Parse(fixture::WriteBmpParFile(s));
  ASSERT_TRUE(set);
  // With kind 0 alone there is no direct page, and each page gets the 16-bit format.
  EXPECT_EQ(set->first_direct_page, kBmpParNone);
  std::vector<PagePixels> pages;
  SetPageCapture(&pages);
  CreateBmpParTextures(set.get(), nullptr, nullptr, 1);
  SetPageCapture(nullptr);
  ASSERT_EQ(pages.size(), 2u);
  for (const PagePixels& p : pages) EXPECT_EQ(p.format, kPageFormatA1R5G5B5);
  EXPECT_EQ(Pix16(pages[1], 3, 3), 0u);
}

TEST(BmpParFile, NarrowFormatsKeepDarkChannels) {
  PagePixels p;
  p.Reset(kPageFormatA4R4G4B4, 4, 1);
  StorePagePixel(&p, 0, 0, 0xFF0F0710u);
  // 0x0F >> 4 and 0x07 >> 4 are both 0 and are raised to 1, while 0x10 gives 1 by itself. A
  // channel is raised only if it was not 0 to begin with.
  EXPECT_EQ(Pix16(p, 0, 0), (15u << 12) | (1u << 8) | (1u << 4) | 1u);
  StorePagePixel(&p, 1, 0, 0x00000000u);
  EXPECT_EQ(Pix16(p, 1, 0), 0u);
  StorePagePixel(&p, 2, 0, 0x01000000u);
  // Alpha follows the same rule: 1 >> 4 would be 0 but stays 1, so a faint pixel does not vanish.
  EXPECT_EQ(Pix16(p, 2, 0), 1u << 12);
  p.Reset(kPageFormatA1R5G5B5, 2, 1);
  StorePagePixel(&p, 0, 0, 0xFF070008u);
  EXPECT_EQ(Pix16(p, 0, 0), (1u << 15) | (1u << 10) | 1u);
}

TEST(BmpParFile, PaletteOverridePageMaskAndDroppedPixels) {
  BmpParSpec s;
  s.page_count = 5;
  s.cell_size = 16;
  for (int16_t p = 0; p < 5; ++p) {
    BmpParImageSpec img;
    img.id = static_cast<uint32_t>(p);
    img.chips = {Chip(p, 0, 0, 16, 16, Fill(256, 1))};
    s.images.push_back(img);
  }
  SetPtr set = Parse(fixture::WriteBmpParFile(s));
  ASSERT_TRUE(set);
  uint32_t override_palette[256] = {};
  override_palette[1] = Rgb(255, 0, 0);
  const uint8_t mask[5] = {1, 1, 1, 0, 1};
  std::vector<PagePixels> pages;
  SetPageCapture(&pages);
  // The last argument, 0, lets go of the stores once the pages are built, which makes this set
  // good for one build only.
  EXPECT_EQ(CreateBmpParTextures(set.get(), override_palette, mask, 0), 1);
  SetPageCapture(nullptr);
  // The capture has no gap for the skipped page, so its last entry, pages[3], is page 4.
  ASSERT_EQ(pages.size(), 4u);  // page 3 skipped
  EXPECT_EQ(Pix16(pages[0], 0, 0), (1u << 15) | (31u << 10));
  // The override is written into the set and replaces its own palette.
  EXPECT_EQ(set->palette[1], Rgb(255, 0, 0));
  EXPECT_EQ(GetBmpParPageTexture(set.get(), 3), nullptr);
  // Without keep pixels the store is gone, so nothing can be built again.
  EXPECT_EQ(set->pixel_store, nullptr);
  EXPECT_EQ(CreateBmpParTextures(set.get(), nullptr, nullptr, 1), 0);
  EXPECT_EQ(CreateBmpParTextures(nullptr, nullptr, nullptr, 1), 0);
}

namespace {
// An 8-bit BMP of w x 1 pixels whose colour table is all grey.
std::string Bmp8(int w) {
  hand::Bytes b;
  // The size field is 0 for now. The pixels begin after the 14-byte file header, the 40-byte info
  // header and 256 colours of 4 bytes, at 1078.
  b.raw("BM").u(0).u(0).u(14 + 40 + 1024);
  b.u(40).i(w).i(1).h(1).h(8).u(0).u(0).u(0).u(0).u(256).u(0);
  for (int i = 0; i < 256; ++i) b.b(0x80).b(0x80).b(0x80).b(0);
  // BMP rows are padded to a multiple of 4 bytes: a width of 4 takes 4, a width of 5 takes 8.
  b.zeros(static_cast<size_t>((w + 3) / 4 * 4));
  hand::PutU32(b.s, 2, static_cast<uint32_t>(b.s.size()));
  return b.s;
}
}  // namespace

TEST(BmpParFile, PageBitmapsTakeTheFixedPalette) {
  tvos_test::ScopedTempDir dir;
  BmpParSpec s = MixedSet();  // first direct page 1
  // Parsed without stores, which is enough here because the pixels come from the bitmaps.
  SetPtr set = Parse(fixture::WriteBmpParFile(s), 0);
  ASSERT_TRUE(set);
  // The loader looks for data/<name>/<name>_P and the page number in three digits.
  tvos_test::WriteFile(dir.path() / "data" / "kyo" / "kyo_P000.bmp", Bmp8(4));
  tvos_test::WriteFile(dir.path() / "data" / "kyo" / "kyo_P001.bmp", Bmp8(4));
  std::vector<std::vector<uint8_t>> images;
  SetImageCapture(&images);
  LoadBmpParPageBitmaps(set.get(), nullptr, "kyo", nullptr);
  SetImageCapture(nullptr);
  ASSERT_EQ(images.size(), 2u);  // page 2 has no bitmap
  // The colour table begins at byte 54, with 4 bytes per entry. Page 0 lies below the first direct
  // page, so its grey table is replaced by the fixed palette of the set.
  const std::vector<uint8_t>& low = images[0];
  // Entry 1 of the set's palette (7, 0, 255) as blue, green, red; entry 0 black.
  EXPECT_EQ(low[54 + 4], 255);
  EXPECT_EQ(low[54 + 5], 0);
  EXPECT_EQ(low[54 + 6], 7);
  EXPECT_EQ(low[54 + 0], 0);
  EXPECT_EQ(low[54 + 4 * 2], 1);  // black became (1, 1, 1)
  EXPECT_EQ(images[1][54 + 4], 0x80);  // a direct page keeps its own colours
  EXPECT_EQ(set->palette[0], Rgb(50, 60, 70, 9));  // the set's palette is not changed
  EXPECT_EQ(set->page_textures.count, 3u);
}

TEST(BmpParFile, LoadAndRecognise) {
  tvos_test::ScopedTempDir dir;
  tvos_test::WriteFile(dir.path() / "a.bmppar", fixture::WriteBmpParFile(MixedSet()));
  // Differs from the real signature only in its last character, so all 11 characters have to be
  // compared.
  tvos_test::WriteFile(dir.path() / "b.bin", "BMP Parcel2 and more");
  EXPECT_EQ(IsBmpParFile("a.bmppar"), 1);
  EXPECT_EQ(IsBmpParFile("b.bin"), 0);
  EXPECT_EQ(IsBmpParFile("missing"), 0);
  SetPtr set(LoadBmpParFile("a.bmppar", 1));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->image_count, 7u);
  EXPECT_EQ(LoadBmpParFile("b.bin", 1), nullptr);
  EXPECT_EQ(LoadBmpParFile("missing", 1), nullptr);
}

TEST(BmpParFile, SetWithoutImagesLoadsWhateverItsChipTableOffset) {
  BmpParSpec spec;
  spec.page_count = 2;
  const std::string empty = fixture::WriteBmpParFile(spec);
  // Tries offsets at the start of the file, at the end of the fixed part, one past the end and at
  // the 32-bit limit. With no images there are no chips to read, so none of them may cause a
  // rejection.
  for (uint32_t offset : {0u, 20272u, static_cast<uint32_t>(empty.size()) + 1, 0xFFFFFFFFu}) {
    std::string bytes = empty;
    hand::PutU32(bytes, 20260, offset);
    for (int keep : {0, 1}) {
      CBmpParData* set = ParseBmpParData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keep);
      ASSERT_TRUE(set) << offset;
      EXPECT_EQ(set->image_count, 0u);
      EXPECT_EQ(set->page_count, 2u);
      ReleaseBmpParData(set);
    }
  }
}

TEST(BmpParFile, DamagedFilesAreRejected) {
  BmpParSpec spec = MixedSet();
  const std::string good = fixture::WriteBmpParFile(spec);
  // The untouched file must parse, or the rejections below would prove nothing about the single
  // value each case changes.
  ASSERT_TRUE(Parse(good));
  size_t rec = fixture::BmpParImageRecordOffset(spec, 0);
  // The table starts with the first chip of the index image, 16 x 32 at (16, 32) on page 0. The
  // chip cases below change one field of it.
  size_t chip_table = hand::GetU32(good, 20260);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    // Two bytes for 16-bit fields, so that the neighbouring field stays as it was and cannot be
    // the cause of the rejection.
    int width = 4;
  } cases[] = {
      {"page count stored as 0xFFFFFFFF", 8212, 0xFFFFFFFF},
      {"more pages than a set holds", 8212, 2048},
      {"cell size 0", 8228, 0},
      {"cell size not dividing 256", 8228, 24},
      {"cell size beyond a page", 8228, 512},
      {"image offset past the end", 8260 + 4 * 4, static_cast<uint32_t>(good.size() - 10)},
      {"pixel kind 6", rec + 32, 6},
      {"chip range beyond the table", rec + 64, 0xFFFFFFF0},
      {"chip count beyond the table", rec + 68, 0xFFFF, 2},
      {"chip width not one cell", chip_table + 8, 17},
      {"chip height not whole cells", chip_table + 12, 40},
      {"chip width 0", chip_table + 8, 0},
      {"strip longer than a page", chip_table + 12, 16 * 17},
      {"negative page", chip_table + 20, 0xFFFF, 2},
      {"page beyond the count", chip_table + 20, 3, 2},
      {"chip off the page", chip_table + 18, 240, 2},
      {"chip not on a cell", chip_table + 16, 8, 2},
      {"negative page position", chip_table + 16, 0xFFF0, 2},
  };
  // Some values sit just past a limit: a strip of 16 x 17 = 272 exceeds the 256 of a page, a chip
  // 32 high at y 240 also ends at 272, and page 3 is the first beyond pages 0 to 2. The page count
  // is stored less one, so 0xFFFFFFFF would wrap round to 0 pages.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    if (c.width == 2) {
      bad[c.at] = static_cast<char>(c.value & 0xFF);
      bad[c.at + 1] = static_cast<char>(c.value >> 8);
    } else {
      hand::PutU32(bad, c.at, c.value);
    }
    EXPECT_FALSE(Parse(bad));
    // The checks must hold as well when the pixels are not kept.
    EXPECT_FALSE(Parse(bad, 0));
  }
  std::string unterminated = good;
  // Fills all 32 bytes of the name, leaving no terminator.
  unterminated.replace(rec, 32, std::string(32, 'n'));
  EXPECT_FALSE(Parse(unterminated));
  EXPECT_FALSE(Parse(good.substr(0, good.size() - 1)));  // chip table cut short
  // One byte less than the fixed part of the file.
  EXPECT_FALSE(Parse(good.substr(0, 20271)));
  std::string foreign = good;
  foreign[10] = '4';
  EXPECT_FALSE(Parse(foreign));
  // A stream cut short: the last image's pixels run into the chip table's end.
  std::string shorter = good;
  hand::PutU32(shorter, 20260, static_cast<uint32_t>(good.size()));
  EXPECT_FALSE(Parse(shorter));
  // Two images claiming the same chips cannot multiply the chip records.
  std::string doubled = good;
  // 2900 more ids name the same record with its two chips, a claim on 5800 chips from a table of
  // 8.
  for (int id = 100; id < 3000; ++id) hand::PutU32(doubled, 8260 + 4 * id, static_cast<uint32_t>(rec));
  EXPECT_FALSE(Parse(doubled));
}

namespace {

// Runs on a real device with no capture set, so pages become textures that are read back by
// locking them.
class BmpParDeviceTest : public tvos_test::D3DTest {
 protected:
  // Texel (x, y) of a locked page texture as the raw 16- or 32-bit value.
  static uint32_t Texel(TextureHandle h, uint32_t x, uint32_t y) {
    auto* bits = static_cast<const uint8_t*>(LockTexture(*h, nullptr));
    EXPECT_TRUE(bits);
    // EXPECT does not stop the function, so a failed lock has to leave here before the null
    // pointer is read.
    if (!bits) return 0;
    // The row length comes from the lock, since it may be larger than the width times the pixel
    // size.
    const uint8_t* row = bits + y * static_cast<uint32_t>((*h)->lock_pitch);
    uint32_t v = GetFormatBitCount((*h)->desc.format) == 16
                     ? static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8))
                     : static_cast<uint32_t>(row[4 * x] | (row[4 * x + 1] << 8) |
                                             (row[4 * x + 2] << 16) | (row[4 * x + 3] << 24));
    UnlockTexture(*h);
    return v;
  }
};

}  // namespace

TEST_F(BmpParDeviceTest, PagesBecomeSystemMemoryTexturesInTheirFormats) {
  // Textures may exist already, so the checks compare with this count rather than with fixed
  // numbers.
  uint32_t live = LiveTextureCount;
  SetPtr set = Parse(fixture::WriteBmpParFile(MixedSet()));
  ASSERT_TRUE(set);
  // Leaves page 2 out, so two textures are made and the handle of page 2 stays null.
  const uint8_t mask[3] = {1, 1, 0};
  ASSERT_EQ(CreateBmpParTextures(set.get(), nullptr, mask, 1), 1);
  TextureHandle p0 = GetBmpParPageTexture(set.get(), 0);
  TextureHandle p1 = GetBmpParPageTexture(set.get(), 1);
  ASSERT_TRUE(p0 && p1);
  EXPECT_EQ(GetBmpParPageTexture(set.get(), 2), nullptr);
  EXPECT_EQ(LiveTextureCount, live + 2);
  EXPECT_EQ((*p0)->desc.format, kFmtA1R5G5B5);
  EXPECT_EQ((*p0)->desc.pool, kPoolSystemMem);
  EXPECT_EQ((*p0)->width, 256);
  EXPECT_EQ((*p1)->desc.format, kFmtA8R8G8B8);
  EXPECT_EQ(Texel(p0, 16, 32), 0u);
  EXPECT_EQ(Texel(p0, 17, 32), (1u << 15) | (1u << 10) | 31u);
  EXPECT_EQ(Texel(p1, 1, 16), 0xFF0700FFu);
  EXPECT_EQ(Texel(p1, 32, 16), (77u << 24) | 0x28323Cu);
  // Building again releases the earlier pages first.
  ASSERT_EQ(CreateBmpParTextures(set.get(), nullptr, nullptr, 1), 1);
  // Three more than at the start, not five: the two earlier pages were released before the new
  // ones were made.
  EXPECT_EQ(LiveTextureCount, live + 3);
  set.reset();
  EXPECT_EQ(LiveTextureCount, live);
}

TEST_F(BmpParDeviceTest, SixteenBitDisplayUsesA4R4G4B4ForDirectPages) {
  ASSERT_TRUE(g_pAdapterInfo);
  uint32_t saved = g_pAdapterInfo->windowed_format;
  // The format of the display decides how direct pages are stored, so it has to be changed before
  // the textures are built. Putting it back before the checks is fine, because a finished texture
  // keeps its format.
  g_pAdapterInfo->windowed_format = kFmtR5G6B5;
  SetPtr set = Parse(fixture::WriteBmpParFile(MixedSet()));
  ASSERT_TRUE(set);
  ASSERT_EQ(CreateBmpParTextures(set.get(), nullptr, nullptr, 1), 1);
  g_pAdapterInfo->windowed_format = saved;
  TextureHandle p0 = GetBmpParPageTexture(set.get(), 0);
  TextureHandle p1 = GetBmpParPageTexture(set.get(), 1);
  ASSERT_TRUE(p0 && p1);
  EXPECT_EQ((*p0)->desc.format, kFmtA1R5G5B5);
  EXPECT_EQ((*p1)->desc.format, kFmtA4R4G4B4);
  // Kind 0, index 1 (7, 0, 255) on the direct page: every channel shifted by 4, 7 kept at 1.
  EXPECT_EQ(Texel(p1, 1, 16), (15u << 12) | (1u << 8) | (0u << 4) | 15u);
  EXPECT_EQ(Texel(p1, 0, 16), 0u);  // index 0
}

TEST_F(BmpParDeviceTest, PageBitmapsBecomeTextures) {
  tvos_test::ScopedTempDir dir;
  SetPtr set = Parse(fixture::WriteBmpParFile(MixedSet()), 0);
  ASSERT_TRUE(set);
  std::string bmp = Bmp8(4);
  // The pixel data begins after the two headers (54 bytes) and the colour table (1024 bytes).
  bmp[54 + 1024] = 1;  // the first pixel is index 1
  tvos_test::WriteFile(dir.path() / "data" / "kyo" / "kyo_P000.bmp", bmp);
  LoadBmpParPageBitmaps(set.get(), nullptr, "kyo", nullptr);
  TextureHandle p0 = GetBmpParPageTexture(set.get(), 0);
  ASSERT_TRUE(p0);
  EXPECT_EQ(GetBmpParPageTexture(set.get(), 1), nullptr);
  // The texture takes its width from the bitmap, not the 256 of a page built from chips.
  EXPECT_EQ((*p0)->width, 4);
  // The format of the loaded bitmap can vary, so the colour is checked only for the two 32-bit
  // layouts. The alpha byte is masked off because X8R8G8B8 does not define it.
  if ((*p0)->desc.format == kFmtA8R8G8B8 || (*p0)->desc.format == kFmtX8R8G8B8) {
    EXPECT_EQ(Texel(p0, 0, 0) & 0xFFFFFF, 0x0700FFu);  // the set's palette entry 1
  }
}
