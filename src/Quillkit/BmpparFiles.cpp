// Reading sprite-cut files and building their page textures. Every offset, count and chip
// field of the file is checked before use; a file that fails a check gives no set at all.
#include "Quillkit/BmpparFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/D3D_Tools.h"
#include "lib/DataCursor.h"

// Turns a sprite-cut file into one CBmpParData set and fills the set's list of page textures.
// ParseBmpParData first checks the whole file, then allocates and copies, so the later functions
// index the set without repeating those checks. CreateBmpParTextures paints the pages from pixels
// kept by the parser, while LoadBmpParPageBitmaps takes them from separate bitmap files and needs
// no kept pixels. The set owns its textures and stores until ReleaseBmpParData. Image lookup by id
// goes through the shared CurrentBmpParSet.
CBmpParData* CurrentBmpParSet = nullptr;

namespace {

constexpr char kMagic[] = "BMP Parcel3";
constexpr size_t kMagicLen = 11;
constexpr uint32_t kOffPalette = 20;
constexpr uint32_t kOffPageCount = 8212;
constexpr uint32_t kOffCellSize = 8228;
constexpr uint32_t kOffImageOffsets = 8260;
constexpr uint32_t kOffChipTable = 20260;

// Palette entries keep red in the lowest byte, while Argb puts blue there, so a colour has to be
// taken apart and rebuilt. The entry 0x00332211 has red 0x11, green 0x22 and blue 0x33, and
// becomes 0xFF112233 with full alpha.
uint8_t Red(uint32_t e) { return static_cast<uint8_t>(e); }
uint8_t Green(uint32_t e) { return static_cast<uint8_t>(e >> 8); }
uint8_t Blue(uint32_t e) { return static_cast<uint8_t>(e >> 16); }

uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
         (static_cast<uint32_t>(g) << 8) | b;
}

// Also takes a half-built set: the parser allocates it zeroed, so whatever was not reached is null
// or has a count of 0. The textures must go before the list that holds them.
void FreeSet(CBmpParData* set) {
  if (!set) return;
  for (uint32_t i = 0; i < set->page_textures.count; ++i) {
    ReleasePageTexture(ArrayPtrAt<TextureObject*>(set->page_textures, i));
  }
  FreeBuffer(set->page_textures.data);
  std::free(set->images);
  std::free(set->chips);
  std::free(set->palette_store);
  std::free(set->pixel_store);
  std::free(set);
}

// Asks for at least one element, so that a set without images or chips still gets a non-null block
// and null always means failure.
void* AllocZeroed(size_t n, size_t size) { return std::calloc(n ? n : 1, size); }

// Releases the page textures and sizes the list to the page count with every page null.
bool ResetPageList(CBmpParData* set) {
  AppArray& list = set->page_textures;
  for (uint32_t i = 0; i < list.count; ++i) {
    ReleasePageTexture(ArrayPtrAt<TextureObject*>(list, i));
    // Clearing the slot keeps a later reset or FreeSet from releasing the same texture twice.
    static_cast<void**>(list.data)[i] = nullptr;
  }
  // ArraySetCount fails for a count that is not larger, so a list that is already long enough is
  // kept. Added slots start null because the list is in pointer mode.
  if (list.count < set->page_count) return ArraySetCount(&list, set->page_count) == S_OK;
  return true;
}

// Overwrites the slot without releasing what it held, so the caller must have dealt with the
// earlier texture. A page outside the list is ignored.
void SetPage(CBmpParData* set, uint32_t page, TextureHandle tex) {
  if (page < set->page_textures.count) static_cast<void**>(set->page_textures.data)[page] = tex;
}

}  // namespace

// Kinds 4 and 5 take two bytes because a plane of palette indices is followed by a plane of alpha
// values. 0 marks an unknown kind, which makes the parser refuse the file.
uint32_t BmpParBytesPerPixel(uint32_t kind) {
  switch (kind) {
    case 0:
    case 2:
    case 3:
      return 1;
    case 1:
      return 4;
    case 4:
    case 5:
      return 2;
    default:
      return 0;
  }
}

// Kinds 2 and 4 bring a full palette and kind 3 a single colour. Kinds 0 and 5 use the set's
// palette, and kind 1 stores finished colours.
uint32_t BmpParOwnPaletteEntries(uint32_t kind) {
  if (kind == 2 || kind == 4) return 256;
  if (kind == 3) return 1;
  return 0;
}

// The sign of the strip gives its direction: with 16-pixel cells, 3 is 16 wide and 48 high, and -3
// is 48 wide and 16 high.
void BmpParStripSize(const CBmpParData* set, const BmpParChip& chip, uint32_t* w, uint32_t* h) {
  uint32_t c = set->cell_size;
  if (chip.strip >= 0) {
    *w = c;
    *h = static_cast<uint32_t>(chip.strip) * c;
  } else {
    *w = static_cast<uint32_t>(-chip.strip) * c;
    *h = c;
  }
}

// Cells are numbered down each column first, then across, then page by page, the reverse of the
// sum in ParseBmpParData. With 16-pixel cells on a 256-pixel page, cell 291 is page 1 with 35 left
// over, which is column 2 and row 3, so x = 32 and y = 48.
void BmpParCellPosition(const CBmpParData* set, uint32_t cell, uint32_t* page, uint32_t* x,
                        uint32_t* y) {
  uint32_t c = set->cell_size;
  uint32_t per_side = kBmpParPageSize / c;
  uint32_t per_page = per_side * per_side;
  uint32_t within = cell % per_page;
  *page = cell / per_page;
  *x = (within / per_side) * c;
  *y = (within % per_side) * c;
}

// Leaves pure black to entry 0 alone: 0xFF000000 in any later entry becomes 0xFF010101. The top
// byte is kept throughout, and a second run changes nothing.
void FixBmpParPalette(uint32_t* palette) {
  palette[0] &= 0xFF000000u;
  for (int i = 1; i < 256; ++i) {
    if ((palette[i] & 0x00FFFFFFu) == 0) palette[i] |= 0x00010101u;
  }
}

int IsBmpParFile(const char* path) {
  // The size test comes first so that the comparison cannot read past the end of a short file.
  if (!path || GetFileSizeByName(path) < kMagicLen) return 0;
  uint8_t* data = LoadWholeFile(path);
  if (!data) return 0;
  int ok = std::memcmp(data, kMagic, kMagicLen) == 0;
  FreeBuffer(data);
  return ok;
}

// The parser checks the magic itself, so the file is read once.
CBmpParData* LoadBmpParFile(const char* path, int keep_pixels) {
  if (!path) return nullptr;
  uint32_t size = GetFileSizeByName(path);
  uint8_t* data = LoadWholeFile(path);
  if (!data) return nullptr;
  CBmpParData* set = ParseBmpParData(data, size, keep_pixels);
  // The set holds copies and no pointers into the file, so the buffer can go whether or not
  // parsing succeeded.
  FreeBuffer(data);
  return set;
}

// Works in two passes: the first checks and counts, the second fills blocks of exactly the counted
// sizes. Any failed check or allocation gives null. Without keep_pixels the set has no pixel
// store, so CreateBmpParTextures will refuse it. The caller owns the result and frees it with
// ReleaseBmpParData.
CBmpParData* ParseBmpParData(const uint8_t* data, size_t size, int keep_pixels) {
  if (!data || size < kBmpParHeaderSize || std::memcmp(data, kMagic, kMagicLen) != 0) {
    return nullptr;
  }
  uint32_t stored_pages = LoadU32(data + kOffPageCount);
  // Stored as the count minus 1; 0xFFFFFFFF would wrap to no pages at all.
  if (stored_pages >= kBmpParMaxPages) return nullptr;
  uint32_t page_count = stored_pages + 1;
  uint32_t c = LoadU32(data + kOffCellSize);
  // The cell must divide the page exactly, since cell numbers are built from whole columns and
  // rows. Refusing 0 also protects the divisions by c below.
  if (c == 0 || c > kBmpParPageSize || kBmpParPageSize % c != 0) return nullptr;
  // The chip table is only read for images that have chips: a set without images loads
  // whatever the offset says.
  uint32_t chip_table = LoadU32(data + kOffChipTable);
  uint64_t chip_entries = chip_table <= size ? (size - chip_table) / kBmpParChipEntrySize : 0;

  // Pass 1: check every record, chip and pixel stream, and count what the set will hold.
  // The chip records and stores are bounded by what the file really contains: images whose
  // chip ranges or pixel streams overlap cannot multiply an allocation.
  uint32_t image_count = 0;
  uint64_t chip_total = 0, palette_total = 0, pixel_total = 0;
  for (uint32_t id = 0; id < kBmpParMaxImages; ++id) {
    uint32_t off = LoadU32(data + kOffImageOffsets + 4 * id);
    if (off == kBmpParNone) continue;
    // Added in 64 bits, so an offset close to the 32-bit limit cannot wrap round and pass.
    if (static_cast<uint64_t>(off) + kBmpParImageRecordSize > size) return nullptr;
    const uint8_t* rec = data + off;
    // The name is later copied as 32 raw bytes, so its terminator has to lie within them.
    if (!std::memchr(rec, 0, 32)) return nullptr;
    uint32_t kind = LoadU32(rec + 32);
    uint32_t bpp_bytes = BmpParBytesPerPixel(kind);
    if (bpp_bytes == 0) return nullptr;
    uint32_t bits = LoadU32(rec + 44);
    uint32_t first = LoadU32(rec + 64);
    uint32_t count = LoadU16(rec + 68);
    if (count && static_cast<uint64_t>(first) + count > chip_entries) return nullptr;
    chip_total += count;
    if (chip_total > chip_entries) return nullptr;
    uint64_t stream = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* e = data + chip_table + static_cast<size_t>(first + k) * kBmpParChipEntrySize;
      int32_t w = static_cast<int32_t>(LoadU32(e + 8));
      int32_t h = static_cast<int32_t>(LoadU32(e + 12));
      int16_t px = static_cast<int16_t>(LoadU16(e + 16));
      int16_t py = static_cast<int16_t>(LoadU16(e + 18));
      int16_t page = static_cast<int16_t>(LoadU16(e + 20));
      if (w <= 0 || h <= 0) return nullptr;
      // One cell across and a whole number of cells along the strip.
      int32_t n;
      // A square chip takes this branch and counts as a vertical strip of one cell.
      if (h >= w) {
        if (static_cast<uint32_t>(w) != c || h % static_cast<int32_t>(c) != 0) return nullptr;
        n = h / static_cast<int32_t>(c);
      } else {
        if (static_cast<uint32_t>(h) != c || w % static_cast<int32_t>(c) != 0) return nullptr;
        n = -(w / static_cast<int32_t>(c));
      }
      // The length is stored in an int8_t. This limit also keeps w and h small enough for the sums
      // px + w and py + h below.
      if (n < -128 || n > 127) return nullptr;
      if (page < 0 || static_cast<uint32_t>(page) >= page_count) return nullptr;
      if (px < 0 || py < 0 || px % static_cast<int32_t>(c) != 0 ||
          py % static_cast<int32_t>(c) != 0 || px + w > 256 || py + h > 256) {
        return nullptr;
      }
      // A chip with a nonzero byte 22 is shared and has no pixels of its own in the stream, so it
      // adds nothing. The second pass and CreateBmpParTextures must skip the same chips, or the
      // pixels of those that follow would shift.
      if (e[22] == 0) stream += static_cast<uint64_t>(w) * h * bpp_bytes;
    }
    // An image with 0 bits per pixel has no pixel data to check or copy.
    if (bits != 0) {
      uint64_t own = 4ull * BmpParOwnPaletteEntries(kind);
      // The image's own palette follows its record directly and the pixels follow the palette, so
      // all three must fit before the end of the file.
      if (static_cast<uint64_t>(off) + kBmpParImageRecordSize + own + stream > size) return nullptr;
      palette_total += BmpParOwnPaletteEntries(kind);
      pixel_total += stream;
      if (pixel_total > size) return nullptr;
    }
    ++image_count;
  }

  auto* set = static_cast<CBmpParData*>(std::calloc(1, sizeof(CBmpParData)));
  if (!set) return nullptr;
  // Pointer mode makes ArraySetCount clear the slots it adds, which GetBmpParPageTexture relies on
  // to report an unbuilt page as null.
  set->page_textures.mode = kAppArrayPointerMode;
  set->page_textures.element_size = sizeof(void*);
  set->images = static_cast<BmpParImage*>(AllocZeroed(image_count, sizeof(BmpParImage)));
  set->chips = static_cast<BmpParChip*>(AllocZeroed(chip_total, sizeof(BmpParChip)));
  if (keep_pixels) {
    set->palette_store = static_cast<uint32_t*>(AllocZeroed(palette_total, 4));
    set->pixel_store = static_cast<uint8_t*>(AllocZeroed(pixel_total, 1));
  }
  if (!set->images || !set->chips || (keep_pixels && (!set->palette_store || !set->pixel_store))) {
    FreeSet(set);
    return nullptr;
  }
  set->image_count = image_count;
  set->chip_total = static_cast<uint32_t>(chip_total);
  set->palette_store_count = keep_pixels ? static_cast<uint32_t>(palette_total) : 0;
  set->pixel_store_size = keep_pixels ? static_cast<uint32_t>(pixel_total) : 0;
  set->page_count = page_count;
  set->cell_size = c;
  set->first_direct_page = kBmpParNone;
  for (int i = 0; i < 256; ++i) set->palette[i] = LoadU32(data + kOffPalette + 4 * i);

  uint32_t per_side = kBmpParPageSize / c;
  uint32_t next_image = 0, next_chip = 0, next_palette = 0, next_pixel = 0;
  // Must visit ids and chips in the same order and by the same rules as pass 1, because the blocks
  // have exactly the counted sizes. Nothing is checked again here.
  for (uint32_t id = 0; id < kBmpParMaxImages; ++id) {
    uint32_t off = LoadU32(data + kOffImageOffsets + 4 * id);
    set->image_index[id] = kBmpParNone;
    if (off == kBmpParNone) continue;
    // Images are packed without gaps: if only ids 3 and 7 are used, they get indices 0 and 1, and
    // the other ids keep kBmpParNone.
    set->image_index[id] = next_image;
    BmpParImage& img = set->images[next_image++];
    const uint8_t* rec = data + off;
    std::memcpy(img.name, rec, 32);
    img.pixel_kind = LoadU32(rec + 32);
    img.copied_a = LoadU32(rec + 36);
    img.copied_b = LoadU32(rec + 40);
    img.bits_per_pixel = LoadU32(rec + 44);
    img.x1 = static_cast<int32_t>(LoadU32(rec + 48));
    img.y1 = static_cast<int32_t>(LoadU32(rec + 52));
    img.x2 = static_cast<int32_t>(LoadU32(rec + 56));
    img.y2 = static_cast<int32_t>(LoadU32(rec + 60));
    img.file_first_chip = LoadU32(rec + 64);
    img.file_chip_count = LoadU16(rec + 68);
    img.copied_c = LoadU16(rec + 70);
    // first_chip counts in the set's own chip list and file_first_chip in the file's table. They
    // can differ, since each image gets its own copies of its chips.
    img.first_chip = next_chip;
    img.chip_count = img.file_chip_count;
    img.palette_start = kBmpParNone;
    img.pixel_start = kBmpParNone;
    uint32_t bpp_bytes = BmpParBytesPerPixel(img.pixel_kind);
    uint64_t stream = 0;
    for (uint32_t k = 0; k < img.chip_count; ++k) {
      const uint8_t* e =
          data + chip_table + static_cast<size_t>(img.file_first_chip + k) * kBmpParChipEntrySize;
      BmpParChip& chip = set->chips[next_chip++];
      int32_t w = static_cast<int32_t>(LoadU32(e + 8));
      int32_t h = static_cast<int32_t>(LoadU32(e + 12));
      // Reading these as unsigned is fine because pass 1 refused negative values.
      uint32_t px = LoadU16(e + 16), py = LoadU16(e + 18), page = LoadU16(e + 20);
      // Positions become relative to the canvas origin, so they may be negative.
      chip.x = static_cast<int16_t>(static_cast<int16_t>(LoadU16(e + 0)) - kCanvasOriginX);
      chip.y = static_cast<int16_t>(static_cast<int16_t>(LoadU16(e + 4)) - kCanvasOriginY);
      // Packs page, column and row into one number, which BmpParCellPosition takes apart again.
      chip.cell = page * per_side * per_side + (px / c) * per_side + py / c;
      chip.strip = static_cast<int8_t>(h >= w ? h / static_cast<int32_t>(c)
                                              : -(w / static_cast<int32_t>(c)));
      chip.shared = e[22];
      if (!chip.shared) stream += static_cast<uint64_t>(w) * h * bpp_bytes;
      // Every image of a direct-colour kind keeps its pages out of the 16-bit palette format.
      if (img.pixel_kind >= 1 && page < set->first_direct_page) set->first_direct_page = page;
    }
    // Otherwise both start fields stay kBmpParNone, which tells CreateBmpParTextures to pass over
    // the image.
    if (keep_pixels && img.bits_per_pixel != 0) {
      uint32_t own = BmpParOwnPaletteEntries(img.pixel_kind);
      const uint8_t* p = rec + kBmpParImageRecordSize;
      if (own) {
        img.palette_start = next_palette;
        for (uint32_t i = 0; i < own; ++i) set->palette_store[next_palette++] = LoadU32(p + 4 * i);
        p += 4 * own;
      }
      img.pixel_start = next_pixel;
      if (stream) std::memcpy(set->pixel_store + next_pixel, p, static_cast<size_t>(stream));
      next_pixel += static_cast<uint32_t>(stream);
    }
  }
  return set;
}

// Repaints the pages from the pixel store and returns 0 if the set has none. An override palette
// is copied into the set and so stays in force for later calls. Every existing page texture is
// released first, so a page left out by page_mask ends up null rather than keeping its old
// picture.
int CreateBmpParTextures(CBmpParData* set, const uint32_t* palette_override,
                         const uint8_t* page_mask, int keep_pixels) {
  if (!set || !set->pixel_store) return 0;
  if (palette_override) std::memcpy(set->palette, palette_override, sizeof(set->palette));
  FixBmpParPalette(set->palette);
  {
    // The inner block limits the lock to the release and resizing of the list; the painting below
    // runs after it has ended.
    D3DLock lock;
    if (!ResetPageList(set)) return 0;
  }

  // Where each unshared chip's pixels begin in the pixel store, grouped by page.
  struct ChipRef {
    uint32_t image;
    uint32_t chip;
    uint32_t data;
  };
  // Chips are sorted by page first because one image may spread over several pages, while each
  // page is painted in a single go.
  std::vector<std::vector<ChipRef>> by_page(set->page_count);
  for (uint32_t i = 0; i < set->image_count; ++i) {
    const BmpParImage& img = set->images[i];
    if (img.pixel_start == kBmpParNone) continue;
    uint32_t bpp_bytes = BmpParBytesPerPixel(img.pixel_kind);
    uint32_t at = img.pixel_start;
    for (uint32_t k = 0; k < img.chip_count; ++k) {
      const BmpParChip& chip = set->chips[img.first_chip + k];
      // Skipped without moving `at`, since the store holds no pixels for a shared chip.
      if (chip.shared) continue;
      uint32_t w, h, page, x, y;
      BmpParStripSize(set, chip, &w, &h);
      BmpParCellPosition(set, chip.cell, &page, &x, &y);
      if (page < set->page_count) by_page[page].push_back({i, img.first_chip + k, at});
      at += w * h * bpp_bytes;
    }
  }

  bool sixteen = DisplayFormatIs16Bit();
  PagePixels pixels;
  for (uint32_t p = 0; p < set->page_count; ++p) {
    if (page_mask && page_mask[p] == 0) continue;
    // Pages below first_direct_page hold only kind 0 images, whose pixels are fully opaque or
    // fully clear, so one bit of alpha is enough. From that page on, a format with more alpha bits
    // is used, even for a page that has only kind 0 chips.
    uint32_t format = p < set->first_direct_page ? kPageFormatA1R5G5B5
                      : sixteen                  ? kPageFormatA4R4G4B4
                                                 : kPageFormatA8R8G8B8;
    pixels.Reset(format, kBmpParPageSize, kBmpParPageSize);
    for (const ChipRef& ref : by_page[p]) {
      const BmpParImage& img = set->images[ref.image];
      const BmpParChip& chip = set->chips[ref.chip];
      uint32_t w, h, page, x0, y0;
      BmpParStripSize(set, chip, &w, &h);
      BmpParCellPosition(set, chip.cell, &page, &x0, &y0);
      const uint8_t* src = set->pixel_store + ref.data;
      const uint32_t* own = img.palette_start != kBmpParNone
                                ? set->palette_store + img.palette_start
                                : nullptr;
      // Kinds 2 and 4 look up their own palette, which is used as stored; only the set's palette
      // went through FixBmpParPalette.
      const uint32_t* pal = (img.pixel_kind == 2 || img.pixel_kind == 4) ? own : set->palette;
      if (!pal) pal = set->palette;
      uint32_t n = w * h;
      for (uint32_t yy = 0; yy < h; ++yy) {
        for (uint32_t xx = 0; xx < w; ++xx) {
          uint32_t i = yy * w + xx;
          uint32_t argb;
          switch (img.pixel_kind) {
            case 1:
              // Kind 1 pixels already hold alpha, red, green and blue in the order StorePagePixel
              // is given.
              argb = LoadU32(src + 4 * i);
              break;
            case 3: {
              uint32_t colour = own ? own[0] : 0;
              // In kind 3 the pixel byte is the alpha, and every pixel has the image's single
              // colour.
              argb = Argb(src[i], Red(colour), Green(colour), Blue(colour));
              break;
            }
            case 4:
            case 5: {
              uint32_t e = pal[src[i]];
              // The alpha plane starts n bytes after the index plane: in a 16 by 16 chip, pixel 5
              // has its index at byte 5 and its alpha at byte 261.
              argb = Argb(src[n + i], Red(e), Green(e), Blue(e));
              break;
            }
            default: {
              uint32_t e = pal[src[i]];
              // Index 0 is transparent and every other index is opaque, whatever the palette's top
              // byte says.
              argb = Argb(src[i] ? 255 : 0, Red(e), Green(e), Blue(e));
              break;
            }
          }
          StorePagePixel(&pixels, x0 + xx, y0 + yy, argb);
        }
      }
    }
    SetPage(set, p, MakePageTexture(pixels, PagePool::kSystemMemory));
  }
  // Once the store is dropped, a further call returns 0 at the top and leaves the finished pages
  // alone.
  if (!keep_pixels) {
    std::free(set->pixel_store);
    set->pixel_store = nullptr;
    set->pixel_store_size = 0;
  }
  return 1;
}

namespace {

// Gives an 8-bit page bitmap the set's colours: its colour table (blue, green, red) is
// rewritten from the palette when the whole table lies inside the file.
void ReplaceBitmapColourTable(std::vector<uint8_t>& bmp, const uint32_t* palette) {
  // 54 bytes are the 14-byte file header and the usual 40-byte info header, so the two reads below
  // stay inside the data.
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return;
  uint32_t info_size = LoadU32(bmp.data() + 14);
  uint16_t bits = LoadU16(bmp.data() + 28);
  if (bits != 8) return;
  // The colour table follows the info header: with a 40-byte one it runs from byte 54 to 1077, 256
  // entries of 4 bytes. The fourth byte of each entry is left as it was.
  uint64_t table = 14ull + info_size;
  if (table + 1024 > bmp.size()) return;
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = bmp.data() + table + 4 * i;
    e[0] = Blue(palette[i]);
    e[1] = Green(palette[i]);
    e[2] = Red(palette[i]);
  }
}

}  // namespace

// Replaces pages one at a time from bitmap files, so a page whose file is absent or cannot be
// turned into a texture keeps what it had. The override colours go into a local copy, and the
// set's own palette is unchanged.
void LoadBmpParPageBitmaps(CBmpParData* set, const uint32_t* palette_override,
                           const char* set_name, const uint8_t* page_mask) {
  if (!set || !set_name) return;
  uint32_t palette[256];
  std::memcpy(palette, palette_override ? palette_override : set->palette, sizeof(palette));
  FixBmpParPalette(palette);
  if (set->page_textures.count < set->page_count &&
      ArraySetCount(&set->page_textures, set->page_count) != S_OK) {
    return;
  }
  std::vector<uint8_t> bmp;
  for (uint32_t p = 0; p < set->page_count; ++p) {
    if (page_mask && page_mask[p] == 0) continue;
    char path[512];
    // For the set name "stage" and page 7 this gives .\data\stage\stage_P007.bmp.
    std::snprintf(path, sizeof(path), "%s%s\\%s_P%03u.bmp", ".\\data\\", set_name, set_name, p);
    uint32_t size = GetFileSizeByName(path);
    if (size == 0) continue;
    uint8_t* data = LoadWholeFile(path);
    if (!data) continue;
    bmp.assign(data, data + size);
    FreeBuffer(data);
    // Later pages can hold colours that are not in the set's palette, so their bitmaps are used as
    // they are.
    if (p < set->first_direct_page) ReplaceBitmapColourTable(bmp, palette);
    TextureHandle tex = MakeTextureFromImageData(bmp.data(), static_cast<uint32_t>(bmp.size()));
    if (!tex) continue;
    // The old texture is released only once its replacement exists.
    ReleasePageTexture(GetBmpParPageTexture(set, p));
    SetPage(set, p, tex);
  }
}

// The texture still belongs to the set, so the caller must not release it. Null means a page that
// is out of range or not built.
TextureHandle GetBmpParPageTexture(const CBmpParData* set, uint32_t page) {
  if (!set || page >= set->page_textures.count) return nullptr;
  return ArrayPtrAt<TextureObject*>(set->page_textures, page);
}

// Takes null as well. CurrentBmpParSet is not touched, so whoever releases the current set must
// also change that pointer before the next GetBmpParImage.
void ReleaseBmpParData(CBmpParData* set) { FreeSet(set); }

// Goes from the file's id through image_index to the packed image. The pointer leads into the
// current set and is valid only until that set is released; an unused id or no current set gives
// null.
BmpParImage* GetBmpParImage(uint32_t id) {
  CBmpParData* set = CurrentBmpParSet;
  if (!set || id >= kBmpParMaxImages) return nullptr;
  uint32_t index = set->image_index[id];
  if (index == kBmpParNone || index >= set->image_count) return nullptr;
  return &set->images[index];
}
