// Sprite-cut sets ("BMP Parcel3"): numbered images cut into chips that are packed onto
// 256x256 pages, and the page textures built from them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Quillkit/AppUtil.h"
#include "Quillkit/PageTexture.h"

constexpr uint32_t kBmpParMaxImages = 3000;
constexpr uint32_t kBmpParMaxPages = 2048;
constexpr uint32_t kBmpParPageSize = 256;
constexpr uint32_t kBmpParHeaderSize = 20272;
constexpr uint32_t kBmpParImageRecordSize = 72;
constexpr uint32_t kBmpParChipEntrySize = 24;
constexpr uint32_t kBmpParNone = 0xFFFFFFFF;
// Chip positions are stored relative to this pixel of the character's picture.
constexpr int kCanvasOriginX = 128;
constexpr int kCanvasOriginY = 224;

// One image: the file's 72-byte record, then where its data lies in the set.
struct BmpParImage {
  char name[32];
  uint32_t pixel_kind;  // 0..5, see BmpParBytesPerPixel
  uint32_t copied_a;
  uint32_t copied_b;
  uint32_t bits_per_pixel;  // 0 when the image carries no pixel data
  int32_t x1, y1, x2, y2;   // bounding box, canvas pixels, inclusive
  uint32_t file_first_chip;
  uint16_t file_chip_count;
  uint16_t copied_c;
  uint32_t palette_start;  // into the palette store, or kBmpParNone
  uint32_t first_chip;     // into the chip records
  uint32_t chip_count;
  uint32_t pixel_start;  // byte offset into the pixel store, or kBmpParNone
};

struct BmpParChip {
  int16_t x, y;   // top-left, relative to the canvas origin
  uint32_t cell;  // page * (65536 / c^2) + column * (256 / c) + row
  int8_t strip;   // n > 0: c wide, n*c high; n < 0: |n|*c wide, c high
  uint8_t shared;
};

struct CBmpParData {
  uint32_t image_count;
  uint32_t page_count;
  uint32_t first_direct_page;  // lowest page with a chip of kind 1..5, else kBmpParNone
  uint32_t palette[256];       // bytes red, green, blue, fourth (little-endian u32)
  uint32_t image_index[kBmpParMaxImages];  // record number per id, kBmpParNone for none
  uint32_t cell_size;
  BmpParImage* images;
  BmpParChip* chips;
  uint32_t* palette_store;
  uint8_t* pixel_store;
  AppArray page_textures;  // pointer mode, TextureHandle per page, absent pages null
  // Sizes of the blocks above, for the readers of the stores.
  uint32_t chip_total;
  uint32_t palette_store_count;
  uint32_t pixel_store_size;
};

// Bytes per pixel of a chip's data for each pixel kind; 0 for an unknown kind.
uint32_t BmpParBytesPerPixel(uint32_t kind);
// Own palette entries carried by an image of that kind.
uint32_t BmpParOwnPaletteEntries(uint32_t kind);
// Width and height of a chip's strip, and the top-left pixel of a cell on its page.
void BmpParStripSize(const CBmpParData* set, const BmpParChip& chip, uint32_t* w, uint32_t* h);
void BmpParCellPosition(const CBmpParData* set, uint32_t cell, uint32_t* page, uint32_t* x,
                        uint32_t* y);

int IsBmpParFile(const char* path);
CBmpParData* LoadBmpParFile(const char* path, int keep_pixels);
CBmpParData* ParseBmpParData(const uint8_t* data, size_t size, int keep_pixels);
// palette_override: 256 entries or null; page_mask: one byte per page or null.
int CreateBmpParTextures(CBmpParData* set, const uint32_t* palette_override,
                         const uint8_t* page_mask, int keep_pixels);
void LoadBmpParPageBitmaps(CBmpParData* set, const uint32_t* palette_override,
                           const char* set_name, const uint8_t* page_mask);
void ReleaseBmpParData(CBmpParData* set);
void FixBmpParPalette(uint32_t* palette);
TextureHandle GetBmpParPageTexture(const CBmpParData* set, uint32_t page);

// The sprite-cut set that GetBmpParImage looks in (set by the stage backgrounds).
extern CBmpParData* CurrentBmpParSet;
BmpParImage* GetBmpParImage(uint32_t id);
