// Reading Mosk animation files. Numbers that index or grow a list, names, and page pixel
// blocks are checked before use; a file that fails a check gives no set.
#include "Quillkit/MoskFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "FilePacFunc/FilePacFunc.h"
#include "lib/DataCursor.h"

namespace {

// Turns a file image into a CMoskData set, choosing the reader by the 16 magic bytes, and handles
// lookup in the set and its release. The tagged reader walks four-byte tags and hands each block
// to a function that fills one numbered slot; the older reader follows offset tables at fixed
// places. Both put a new object into its slot at once, so that ReleaseMoskData can free a
// half-read set after a failure. Textures are made during parsing when asked for, and
// LoadMoskPageBitmaps can later replace them from bitmap files.
constexpr uint8_t kMagic[16] = {'M', 'o', 's', 'k', 'D', 'a', 't', 'a',
                                'F', 'i', 'l', 'e', 0,   0,   0,   0};
constexpr uint32_t kOldVersion = 2;
constexpr uint32_t kOldMagic = 0x01234567;
constexpr uint32_t kOldPartEntry = 104;
constexpr uint32_t kOldCellRecord = 84;
constexpr uint32_t kOldPageSlots = 50;

void FreePattern(MoskPattern* p) {
  if (!p) return;
  for (MoskPart* part : p->parts) delete part;
  delete p;
}

void FreePage(MoskPage* page) {
  if (!page) return;
  ReleasePageTexture(page->texture);
  delete page;
}

// Reads data afresh on each call, so no slot pointer is kept across a call that changes the
// array's count.
void** Slots(const AppArray& a) { return static_cast<void**>(a.data); }

// Gives a set with 1000 pattern slots and no pages, or null. ReleaseMoskData visits each slot up
// to the count, so ArraySetCount has to leave new slots null.
CMoskData* NewSet() {
  auto* set = new (std::nothrow) CMoskData{};
  if (!set) return nullptr;
  set->patterns.mode = kAppArrayPointerMode;
  set->patterns.element_size = sizeof(void*);
  set->pages.mode = kAppArrayPointerMode;
  set->pages.element_size = sizeof(void*);
  if (ArraySetCount(&set->patterns, kMoskPatternSlots) != S_OK) {
    delete set;
    return nullptr;
  }
  return set;
}

bool GrowTo(AppArray* a, uint32_t n) {
  return a->count >= n || ArraySetCount(a, n) == S_OK;
}

// A 32-byte name field; a name that fills it has all 32 characters.
bool ReadName(DataCursor& c, char (&name)[kMoskNameField + 1]) {
  name[kMoskNameField] = 0;
  return c.Bytes(name, kMoskNameField);
}

// Takes fields in any order until PRED; those left out keep MoskPart's defaults, such as zoom 1
// and cell -1. After a false return the part stays in its pattern and is freed with the set.
bool ReadPart(DataCursor& c, MoskPart* part) {
  for (;;) {
    uint32_t tag;
    if (!c.Tag(&tag)) return false;
    switch (tag) {
      case MakeTag("PRID"):
        if (!c.I32(&part->cell)) return false;
        break;
      case MakeTag("PRPR"):
        if (!c.U32(&part->priority)) return false;
        break;
      case MakeTag("PRXY"):
        if (!c.I32(&part->x) || !c.I32(&part->y)) return false;
        break;
      case MakeTag("PRPA"):
        if (!c.U32(&part->pa)) return false;
        break;
      case MakeTag("PRZM"):
        if (!c.F32(&part->zoom_x) || !c.F32(&part->zoom_y)) return false;
        break;
      case MakeTag("PRAN"):
        if (!c.F32(&part->angle)) return false;
        break;
      case MakeTag("PRCL"):
        if (!c.U32(&part->colour)) return false;
        break;
      case MakeTag("PRSP"):
        if (!c.U32(&part->additive)) return false;
        break;
      case MakeTag("PRRV"):
        if (!c.U8(&part->flips)) return false;
        break;
      case MakeTag("PRAL"):
        if (!c.U8(&part->blend)) return false;
        break;
      case MakeTag("PRFL"):
        if (!c.U8(&part->filter)) return false;
        break;
      case MakeTag("PRED"):
        return true;
      // An unknown tag is passed over alone: its payload is not skipped, so the next Tag call
      // reads on right behind it.
      default:
        break;
    }
  }
}

bool ReadPatternBlock(DataCursor& c, CMoskData* set) {
  uint32_t n;
  if (!c.U32(&n)) return false;
  // The bound is tested before n + 1 is formed, so 0xFFFFFFFF cannot wrap to a count of 0. The
  // highest number, 32767, gives 32768 slots.
  if (n > kMoskMaxPatternNumber || !GrowTo(&set->patterns, n + 1)) {
    c.Fail();
    return false;
  }
  // A later block for the same number replaces the earlier pattern.
  FreePattern(static_cast<MoskPattern*>(Slots(set->patterns)[n]));
  auto* pat = new (std::nothrow) MoskPattern{};
  // Stored before the null test: the earlier pattern is already gone, and its old pointer left in
  // the slot would be freed again by ReleaseMoskData.
  Slots(set->patterns)[n] = pat;
  if (!pat) return false;
  for (;;) {
    uint32_t tag;
    if (!c.Tag(&tag)) return false;
    if (tag == MakeTag("P_ED")) return true;
    if (tag == MakeTag("PANM")) {
      if (!ReadName(c, pat->name)) return false;
    } else if (tag == MakeTag("PRST")) {
      uint32_t k;
      if (!c.U32(&k)) return false;
      if (k >= kMoskPartSlots) {
        c.Fail();
        return false;
      }
      delete pat->parts[k];
      pat->parts[k] = new (std::nothrow) MoskPart{};
      if (!pat->parts[k] || !ReadPart(c, pat->parts[k])) return false;
    }
  }
}

// Cells live in a fixed array, so nothing grows here. A repeated number replaces the earlier cell,
// and fields the block leaves out stay 0.
bool ReadCellBlock(DataCursor& c, CMoskData* set) {
  uint32_t k;
  if (!c.U32(&k)) return false;
  if (k >= kMoskCellSlots) {
    c.Fail();
    return false;
  }
  delete set->cells[k];
  auto* cell = new (std::nothrow) MoskCell{};
  set->cells[k] = cell;
  if (!cell) return false;
  for (;;) {
    uint32_t tag;
    if (!c.Tag(&tag)) return false;
    bool ok = true;
    switch (tag) {
      case MakeTag("PPED"):
        return true;
      case MakeTag("PPNM"):
        ok = ReadName(c, cell->name);
        break;
      case MakeTag("PPTP"):
        ok = c.U32(&cell->page);
        break;
      case MakeTag("PPTX"):
        ok = c.U32(&cell->tx);
        break;
      case MakeTag("PPUV"):
        ok = c.I32(&cell->u) && c.I32(&cell->v) && c.I32(&cell->width) && c.I32(&cell->height);
        break;
      case MakeTag("PPSS"):
        ok = c.I32(&cell->drawn_width) && c.I32(&cell->drawn_height);
        break;
      case MakeTag("PPCC"):
        ok = c.I32(&cell->centre_x) && c.I32(&cell->centre_y);
        break;
      case MakeTag("PPJP"):
        ok = c.I32(&cell->jp[0]) && c.I32(&cell->jp[1]);
        break;
      default:
        break;
    }
    if (!ok) return false;
  }
}

bool ReadPageBlock(DataCursor& c, CMoskData* set, int load_textures) {
  uint32_t k;
  if (!c.U32(&k)) return false;
  if (k >= kMoskMaxPages || !GrowTo(&set->pages, k + 1)) {
    c.Fail();
    return false;
  }
  FreePage(static_cast<MoskPage*>(Slots(set->pages)[k]));
  auto* page = new (std::nothrow) MoskPage{};
  Slots(set->pages)[k] = page;
  if (!page) return false;
  for (;;) {
    uint32_t tag;
    if (!c.Tag(&tag)) return false;
    if (tag == MakeTag("PGED")) return true;
    if (tag == MakeTag("PGNM")) {
      if (!ReadName(c, page->name)) return false;
    } else if (tag == MakeTag("PGTP")) {
      if (!c.U32(&page->type)) return false;
    } else if (tag == MakeTag("PGTX")) {
      uint32_t w, h, b;
      if (!c.U32(&w) || !c.U32(&h) || !c.U32(&b)) return false;
      // These bounds keep the products small: 4096 by 4096 at 32 bits is 16384 bytes a row and 64
      // MiB in all.
      if (b > 32 || w > kMoskMaxPageSide || h > kMoskMaxPageSide) {
        c.Fail();
        return false;
      }
      uint64_t row = static_cast<uint64_t>(w) * b / 8;
      // The copy below reads straight from Here, so all rows must be present first.
      if (!c.Has(row * h)) {
        c.Fail();
        return false;
      }
      if (load_textures && w && h) {
        // The rows are taken as they are: 32-bit blue, green, red, alpha pixels.
        PagePixels pixels;
        pixels.Reset(kPageFormatA8R8G8B8, w, h);
        // The shorter of the two row lengths. With w = 4 and b = 16, 8 bytes go into a 16-byte row
        // and the rest keeps the zeros from Reset.
        size_t copy = static_cast<size_t>(row < pixels.pitch ? row : pixels.pitch);
        for (uint32_t y = 0; y < h; ++y) {
          std::memcpy(pixels.bits.data() + static_cast<size_t>(y) * pixels.pitch,
                      c.Here() + static_cast<size_t>(y * row), copy);
        }
        TextureHandle tex = MakePageTexture(pixels, PagePool::kManaged);
        if (tex) {
          // A block may repeat PGTX. The earlier texture goes only once a new one exists.
          ReleasePageTexture(page->texture);
          page->texture = tex;
        }
      }
      // Needed even when no texture is made, or the pixels would be read as tags.
      c.Skip(row * h);
    }
  }
}

// The set is handed out only at _END; data that stops earlier frees it all and gives null.
CMoskData* ParseTagged(const uint8_t* data, size_t size, int load_textures) {
  if (size < 36 || LoadU32(data + 32) != MakeTag("_STR")) return nullptr;
  CMoskData* set = NewSet();
  if (!set) return nullptr;
  DataCursor c(data, size);
  c.Seek(36);
  for (;;) {
    uint32_t tag;
    bool ok = c.Tag(&tag);
    if (ok) {
      if (tag == MakeTag("_END")) return set;
      if (tag == MakeTag("P_ST")) ok = ReadPatternBlock(c, set);
      else if (tag == MakeTag("PPST")) ok = ReadCellBlock(c, set);
      else if (tag == MakeTag("PGST")) ok = ReadPageBlock(c, set, load_textures);
    }
    if (!ok || !c.Ok()) {
      ReleaseMoskData(set);
      return nullptr;
    }
  }
}

// A name field taken only when its text is shorter than 32 characters.
void TakeShortName(char* dst, const uint8_t* src, size_t field) {
  // Stops at field, so a source without a terminator is not read past its end. 31 characters are
  // copied with the terminator in dst[31]; 32 or more leave dst as it was, which is empty for a
  // new object.
  size_t n = 0;
  while (n < field && src[n]) ++n;
  if (n < 32) {
    std::memcpy(dst, src, n);
    dst[n] = 0;
  }
}

CMoskData* ParseOld(const uint8_t* data, size_t size, int load_textures) {
  // 40044 bytes cover the fixed tables: pattern offsets from 40, cell offsets from 4040, 1000
  // names of 32 bytes from 8040 to 40040, then the page table's offset. They need no further size
  // test below.
  if (size < 40044 || LoadU32(data) != kOldVersion || LoadU32(data + 4) != kOldMagic) {
    return nullptr;
  }
  CMoskData* set = NewSet();
  if (!set) return nullptr;
  auto fail = [&]() -> CMoskData* {
    ReleaseMoskData(set);
    return nullptr;
  };
  for (uint32_t i = 0; i < kMoskPatternSlots; ++i) {
    auto* pat = new (std::nothrow) MoskPattern{};
    Slots(set->patterns)[i] = pat;
    if (!pat) return fail();
    TakeShortName(pat->name, data + 8040 + 32 * i, 32);
    uint32_t off = LoadU32(data + 40 + 4 * i);
    if (off == 0) continue;
    // 32 + 40 * 104 = 4192 bytes from off must lie in the file. The sum is 64-bit because an off
    // near 0xFFFFFFFF would wrap to a small number.
    if (static_cast<uint64_t>(off) + 32 + kMoskPartSlots * kOldPartEntry > size) return fail();
    for (uint32_t k = 0; k < kMoskPartSlots; ++k) {
      const uint8_t* e = data + off + 32 + k * kOldPartEntry;
      int32_t cell = static_cast<int32_t>(LoadU32(e));
      // -1 marks an unused entry; its part slot stays null.
      if (cell == -1) continue;
      auto* part = new (std::nothrow) MoskPart{};
      pat->parts[k] = part;
      if (!part) return fail();
      part->cell = cell;
      // Positions are stored relative to (-320, -448), so a stored x of 300 becomes -20. The
      // unsigned subtraction wraps where a signed one could overflow.
      part->x = static_cast<int32_t>(LoadU32(e + 4) - 320u);
      part->y = static_cast<int32_t>(LoadU32(e + 8) - 448u);
      part->pa = LoadU32(e + 12);
      part->flips = e[16];
      part->blend = e[17];
      part->filter = e[18];
      // Zoom is stored in thousandths and the angle in ten-thousandths of a turn: 1500 gives 1.5,
      // and 2500 gives a quarter turn.
      part->zoom_x = static_cast<float>(static_cast<int32_t>(LoadU32(e + 20))) / 1000.0f;
      part->zoom_y = static_cast<float>(static_cast<int32_t>(LoadU32(e + 24))) / 1000.0f;
      part->angle = static_cast<float>(static_cast<int32_t>(LoadU32(e + 28))) / 10000.0f;
      // Highest byte first: FF 80 40 20 becomes 0xFF804020.
      part->colour = (static_cast<uint32_t>(e[32]) << 24) | (static_cast<uint32_t>(e[33]) << 16) |
                     (static_cast<uint32_t>(e[34]) << 8) | e[35];
      part->additive = (static_cast<uint32_t>(e[36]) << 16) | (static_cast<uint32_t>(e[37]) << 8) |
                       e[38];
      part->priority = e[39];
    }
  }
  for (uint32_t i = 0; i < kMoskCellSlots; ++i) {
    uint32_t off = LoadU32(data + 4040 + 4 * i);
    if (off == 0) continue;
    if (static_cast<uint64_t>(off) + kOldCellRecord > size) return fail();
    const uint8_t* r = data + off;
    auto* cell = new (std::nothrow) MoskCell{};
    set->cells[i] = cell;
    if (!cell) return fail();
    cell->page = LoadU32(r);
    cell->tx = LoadU32(r + 4);
    // The eight numbers follow each other from byte 8 in this table's order. The name at 52 then
    // ends the 84-byte record.
    int32_t* fields[] = {&cell->u,           &cell->v,           &cell->width,
                         &cell->height,      &cell->drawn_width, &cell->drawn_height,
                         &cell->centre_x,    &cell->centre_y};
    for (int f = 0; f < 8; ++f) *fields[f] = static_cast<int32_t>(LoadU32(r + 8 + 4 * f));
    TakeShortName(cell->name, r + 52, 32);
  }
  uint32_t t = LoadU32(data + 40040);
  // From t there are 50 pixel offsets at 28, 50 names of 64 bytes at 228 and 50 sides at 3428, so
  // the table ends at 3628.
  if (static_cast<uint64_t>(t) + 3428 + 4 * kOldPageSlots > size) return fail();
  uint32_t page_count = 0;
  for (uint32_t k = 0; k < kOldPageSlots; ++k) {
    // Keeps the last used number plus one, so offsets in slots 0 and 3 give a list of 4.
    if (LoadU32(data + t + 28 + 4 * k) != 0) page_count = k + 1;
  }
  if (page_count && ArraySetCount(&set->pages, page_count) != S_OK) return fail();
  bool sixteen = DisplayFormatIs16Bit();
  for (uint32_t k = 0; k < page_count; ++k) {
    uint32_t rel = LoadU32(data + t + 28 + 4 * k);
    if (rel == 0) continue;
    uint32_t side = LoadU32(data + t + 3428 + 4 * k);
    uint64_t at = static_cast<uint64_t>(t) + rel;
    // Pages are square with 4 bytes a pixel, and rel counts from t, not from the start of the
    // file. The side is bounded first, and 4ull makes the product 64-bit.
    if (side > kMoskMaxPageSide || at + 4ull * side * side > size) return fail();
    auto* page = new (std::nothrow) MoskPage{};
    Slots(set->pages)[k] = page;
    if (!page) return fail();
    TakeShortName(page->name, data + t + 228 + 64 * k, 64);
    page->type = side;
    if (load_textures && side) {
      PagePixels pixels;
      pixels.Reset(sixteen ? kPageFormatA4R4G4B4 : kPageFormatA8R8G8B8, side, side);
      const uint8_t* src = data + at;
      for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
          StorePagePixel(&pixels, x, y, LoadU32(src + 4 * (static_cast<size_t>(y) * side + x)));
        }
      }
      // A null texture does not fail the load; the page stays in the set without one.
      page->texture = MakePageTexture(pixels, PagePool::kManaged);
    }
  }
  return set;
}

}  // namespace

// Knows the tagged form only: an older file gives 0 although ParseMoskData can read it.
int IsMoskFile(const char* path) {
  if (!path || GetFileSizeByName(path) < sizeof(kMagic)) return 0;
  uint8_t* data = LoadWholeFile(path);
  if (!data) return 0;
  int ok = std::memcmp(data, kMagic, sizeof(kMagic)) == 0;
  FreeBuffer(data);
  return ok;
}

// The set keeps no pointer into data, so the caller may free the buffer afterwards, as
// LoadMoskFile does.
CMoskData* ParseMoskData(const uint8_t* data, size_t size, int load_textures) {
  if (!data) return nullptr;
  if (size >= sizeof(kMagic) && std::memcmp(data, kMagic, sizeof(kMagic)) == 0) {
    return ParseTagged(data, size, load_textures);
  }
  return ParseOld(data, size, load_textures);
}

CMoskData* LoadMoskFile(const char* path, int load_textures) {
  if (!path) return nullptr;
  uint32_t size = GetFileSizeByName(path);
  uint8_t* data = LoadWholeFile(path);
  if (!data) return nullptr;
  CMoskData* set = ParseMoskData(data, size, load_textures);
  FreeBuffer(data);
  return set;
}

void LoadMoskPageBitmaps(CMoskData* set, const char* set_name) {
  if (!set || !set_name) return;
  for (uint32_t k = 0; k < set->pages.count; ++k) {
    auto* page = static_cast<MoskPage*>(Slots(set->pages)[k]);
    if (!page) continue;
    char path[512];
    // Set name abc and page 7 give .\data\abc\abc_MOSK007.bmp.
    std::snprintf(path, sizeof(path), "%s%s\\%s_MOSK%03u.bmp", ".\\data\\", set_name, set_name, k);
    uint32_t size = GetFileSizeByName(path);
    if (size == 0) continue;
    uint8_t* data = LoadWholeFile(path);
    if (!data) continue;
    TextureHandle tex = MakeTextureFromImageData(data, size);
    FreeBuffer(data);
    if (!tex) continue;
    // The old texture is released only now, so a missing or unreadable bitmap leaves the page as
    // it was.
    ReleasePageTexture(page->texture);
    page->texture = tex;
  }
}

// Negative numbers are refused before the unsigned comparison. The pattern still belongs to the
// set.
MoskPattern* GetMoskPattern(const CMoskData* set, int32_t pattern) {
  if (!set || pattern < 0 || static_cast<uint32_t>(pattern) >= set->patterns.count) return nullptr;
  return static_cast<MoskPattern*>(Slots(set->patterns)[pattern]);
}

MoskPart* GetMoskPart(const CMoskData* set, int32_t pattern, int32_t slot) {
  MoskPattern* pat = GetMoskPattern(set, pattern);
  if (!pat || slot < 0 || static_cast<uint32_t>(slot) >= kMoskPartSlots) return nullptr;
  return pat->parts[slot];
}

MoskPage* GetMoskPage(const CMoskData* set, uint32_t page) {
  if (!set || page >= set->pages.count) return nullptr;
  return static_cast<MoskPage*>(Slots(set->pages)[page]);
}

// Also takes half-read sets. Contents go before the two arrays, because the loops find them
// through the arrays' data.
void ReleaseMoskData(CMoskData* set) {
  if (!set) return;
  for (uint32_t i = 0; i < set->patterns.count; ++i) {
    FreePattern(static_cast<MoskPattern*>(Slots(set->patterns)[i]));
  }
  for (MoskCell* cell : set->cells) delete cell;
  for (uint32_t i = 0; i < set->pages.count; ++i) {
    FreePage(static_cast<MoskPage*>(Slots(set->pages)[i]));
  }
  FreeBuffer(set->patterns.data);
  FreeBuffer(set->pages.data);
  delete set;
}
