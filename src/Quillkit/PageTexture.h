// The one place where the character data loaders turn page pixels they built in memory into
// textures of the graphics device, and give those textures back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TextureObject;
// A heap cell holding the texture object; callers keep the handle.
using TextureHandle = TextureObject**;

// Texture formats the page builders write (the device's format numbers).
constexpr uint32_t kPageFormatA8R8G8B8 = 21;
constexpr uint32_t kPageFormatA1R5G5B5 = 25;
constexpr uint32_t kPageFormatA4R4G4B4 = 26;

// Rows of one page in its texture format: 4 bytes a pixel for A8R8G8B8, 2 otherwise.
struct PagePixels {
  uint32_t format = kPageFormatA8R8G8B8;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pitch = 0;
  std::vector<uint8_t> bits;

  void Reset(uint32_t fmt, uint32_t w, uint32_t h) {
    format = fmt;
    width = w;
    height = h;
    pitch = w * (fmt == kPageFormatA8R8G8B8 ? 4u : 2u);
    bits.assign(static_cast<size_t>(pitch) * h, 0);
  }
};

// Writes one A8R8G8B8 colour into the page in the page's format. Narrowed channels stay at
// least 1 when they were not 0, so dark colours never become the transparent black.
void StorePagePixel(PagePixels* page, uint32_t x, uint32_t y, uint32_t argb);

enum class PagePool : uint32_t { kSystemMemory, kManaged };

// A texture holding the page, or null when the device cannot make one.
TextureHandle MakePageTexture(const PagePixels& page, PagePool pool);
// A texture made from a whole image file held in memory (a page bitmap), or null.
TextureHandle MakeTextureFromImageData(const uint8_t* data, uint32_t size);
// Unregisters and releases the texture and frees its handle; null does nothing.
void ReleasePageTexture(TextureHandle handle);
// True when the display format has 16 bits per pixel (pages then use A4R4G4B4).
bool DisplayFormatIs16Bit();

// Observation of the seam for tests: every page handed to MakePageTexture, in order.
// Off unless enabled, so loading does not keep copies.
void SetPageCapture(std::vector<PagePixels>* sink);
// Likewise every image file handed to MakeTextureFromImageData.
void SetImageCapture(std::vector<std::vector<uint8_t>>* sink);
