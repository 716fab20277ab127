// Where glyph fonts come from (the system's fonts, or a test's), and the made-up glyphs
// of the test source.
#include "platform/font/GlyphFont.h"

#include <algorithm>
#include <mutex>

namespace plat {

// Opens fonts through a replaceable factory, and from the system while none is set.
// SetGlyphFontFactory and OpenGlyphFont share that factory under one mutex. The fake font draws
// from stored coverage levels, packing them into the same row layout as a real font.
std::unique_ptr<GlyphFont> OpenSystemGlyphFont(const FontRequest& request);  // FreeTypeFont.cpp

namespace {

std::mutex& FactoryMutex() {
  static std::mutex m;
  return m;
}

GlyphFontFactory& Factory() {
  static GlyphFontFactory f;
  return f;
}

}  // namespace

std::unique_ptr<GlyphFont> OpenGlyphFont(const FontRequest& request) {
  GlyphFontFactory factory;
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    // Copied so that the factory runs outside the lock and may itself call SetGlyphFontFactory
    // without a deadlock.
    factory = Factory();
  }
  if (factory) return factory(request);
  return OpenSystemGlyphFont(request);
}

void SetGlyphFontFactory(GlyphFontFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  Factory() = std::move(factory);
}

void FakeGlyphFont::SetDefaultGlyph(uint32_t width, uint32_t height, int32_t origin_x,
                                    int32_t origin_y, int32_t advance, uint8_t level) {
  default_glyph_.metrics = {width, height, origin_x, origin_y, advance, 0};
  default_glyph_.levels.assign(static_cast<size_t>(width) * height, level);
}

bool FakeGlyphFont::RenderGlyph(uint32_t code, GlyphFormat format, const GlyphTransform&,
                                GlyphBitmap* out) {
  // Recorded before the failure check, so failed codes show up in Requests too.
  requests_.push_back(code);
  *out = GlyphBitmap{};
  if (failing_.count(code)) return false;
  auto it = glyphs_.find(code);
  const Glyph& g = it != glyphs_.end() ? it->second : default_glyph_;
  out->metrics = g.metrics;
  const uint32_t w = g.metrics.black_box_x, h = g.metrics.black_box_y;
  // Too few levels for the box counts as blank: the metrics are returned without bits.
  if (w == 0 || h == 0 || g.levels.size() < static_cast<size_t>(w) * h) return true;
  const uint32_t row = GlyphRowBytes(format, w);
  out->bits.assign(static_cast<size_t>(row) * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Levels above 64 are capped; in 1-bit output, 32 and up sets the pixel, as with FreeType's
      // grey bitmaps.
      const uint8_t level = std::min<uint8_t>(g.levels[y * w + x], 64);
      if (format == GlyphFormat::kGray65) {
        out->bits[y * row + x] = level;
      } else if (level >= 32) {
        out->bits[y * row + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return true;
}

}  // namespace plat
