// Page textures of the character data: pages built in memory become textures of the
// graphics device, written under the device lock.
#include "Quillkit/PageTexture.h"

#include <algorithm>
#include <cstring>

#include "Quillkit/D3D_Tools.h"

// Turns pixels built in memory, or a whole image file, into device textures, and releases them. A
// loader sizes a PagePixels with Reset, fills it directly or through StorePagePixel, and passes it
// to MakePageTexture, which copies it row by row into a locked texture. Two optional sinks receive
// copies of what is handed in. The asserts matter because page format numbers go to the device
// functions unchanged.
static_assert(kPageFormatA8R8G8B8 == kFmtA8R8G8B8 && kPageFormatA1R5G5B5 == kFmtA1R5G5B5 &&
              kPageFormatA4R4G4B4 == kFmtA4R4G4B4);

namespace {
// Not owned: the caller keeps the vector alive until it sets another sink or null.
std::vector<PagePixels>* g_capture = nullptr;
std::vector<std::vector<uint8_t>>* g_image_capture = nullptr;
}

void SetImageCapture(std::vector<std::vector<uint8_t>>* sink) { g_image_capture = sink; }

namespace {
// Keeps the top bits of a channel. For 5 bits, 255 gives 31, and 5 would shift to 0 but is raised
// to 1.
uint16_t Narrow(uint32_t v, int bits) {
  uint32_t n = v >> (8 - bits);
  if (n == 0 && v != 0) n = 1;
  return static_cast<uint16_t>(n);
}
}  // namespace

void StorePagePixel(PagePixels* page, uint32_t x, uint32_t y, uint32_t argb) {
  uint8_t* row = page->bits.data() + static_cast<size_t>(y) * page->pitch;
  uint8_t a = static_cast<uint8_t>(argb >> 24), r = static_cast<uint8_t>(argb >> 16),
          g = static_cast<uint8_t>(argb >> 8), b = static_cast<uint8_t>(argb);
  if (page->format == kPageFormatA8R8G8B8) {
    uint8_t* p = row + static_cast<size_t>(x) * 4;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
    return;
  }
  uint16_t v;
  if (page->format == kPageFormatA1R5G5B5) {
    // The single alpha bit is set for any alpha but 0: 0x80FF0000 becomes 0xFC00 here and 0x8F00
    // in the 4-bit branch.
    v = static_cast<uint16_t>(((a != 0) << 15) | (Narrow(r, 5) << 10) | (Narrow(g, 5) << 5) |
                              Narrow(b, 5));
  } else {
    v = static_cast<uint16_t>((Narrow(a, 4) << 12) | (Narrow(r, 4) << 8) | (Narrow(g, 4) << 4) |
                              Narrow(b, 4));
  }
  uint8_t* p = row + static_cast<size_t>(x) * 2;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void SetPageCapture(std::vector<PagePixels>* sink) { g_capture = sink; }

// The sink gets the page before the size test, so it also sees empty pages. The lock covers
// creation, copying and the release after a failed lock.
TextureHandle MakePageTexture(const PagePixels& page, PagePool pool) {
  if (g_capture) g_capture->push_back(page);
  if (page.width == 0 || page.height == 0) return nullptr;
  D3DLock lock;
  int w = static_cast<int>(page.width), h = static_cast<int>(page.height);
  TextureHandle tex = pool == PagePool::kSystemMemory ? CreateSystemMemTexture(w, h, page.format)
                                                      : CreateManagedTexture(w, h, page.format);
  if (!tex) return nullptr;
  auto* bits = static_cast<uint8_t*>(LockTexture(*tex, nullptr));
  if (!bits) {
    ReleaseTextureObject(tex);
    return nullptr;
  }
  size_t pitch = static_cast<size_t>((*tex)->lock_pitch);
  // The two pitches may differ, so each row is placed by its own side's pitch and only the shorter
  // length is copied.
  size_t row = std::min<size_t>(page.pitch, pitch);
  uint32_t rows = std::min<uint32_t>(page.height, (*tex)->desc.height);
  for (uint32_t y = 0; y < rows; ++y) {
    std::memcpy(bits + y * pitch, page.bits.data() + static_cast<size_t>(y) * page.pitch, row);
  }
  UnlockTexture(*tex);
  return tex;
}

TextureHandle MakeTextureFromImageData(const uint8_t* data, uint32_t size) {
  if (g_image_capture && data) g_image_capture->emplace_back(data, data + size);
  if (!data || size == 0) return nullptr;
  return CreateTextureFromImage(data, size, nullptr, 0, 0, size, 0);
}

void ReleasePageTexture(TextureHandle handle) { ReleaseTextureObject(handle); }

// Without adapter information the answer is false, which selects 32-bit pages.
bool DisplayFormatIs16Bit() {
  return g_pAdapterInfo && GetFormatBitCount(g_pAdapterInfo->windowed_format) == 16;
}
