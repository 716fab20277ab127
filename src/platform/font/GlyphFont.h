// Glyph bitmaps of a system font for the game's text renderer: a font chosen by face name,
// height and weight, and one antialiased (65 levels) or 1-bit bitmap per character code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct FontRequest {
  std::string face;     // the face name as the game writes it (Shift-JIS)
  int32_t height = 0;   // > 0: height of the character cell; < 0: height of the em square
  uint32_t weight = 400;
};

struct FontMetrics {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internal_leading = 0;
  int32_t external_leading = 0;
  int32_t ave_char_width = 0;
  int32_t max_char_width = 0;
};

struct GlyphMetrics {
  uint32_t black_box_x = 0, black_box_y = 0;  // size of the bitmap
  int32_t origin_x = 0;  // left edge of the bitmap right of the pen
  int32_t origin_y = 0;  // top edge of the bitmap above the baseline
  int32_t cell_inc_x = 0, cell_inc_y = 0;  // pen advance
};

enum class GlyphFormat {
  kMono,    // 1 bit per pixel, first pixel in the most significant bit, rows padded to 4 bytes
  kGray65,  // 1 byte per pixel, coverage 0..64, rows padded to 4 bytes
};

// 16.16 fixed point; a point (x, y) goes to (m11 x + m21 y, m12 x + m22 y), y up.
struct GlyphTransform {
  int32_t m11 = 0x10000, m12 = 0, m21 = 0, m22 = 0x10000;
};

struct GlyphBitmap {
  GlyphMetrics metrics;
  std::vector<uint8_t> bits;  // black_box_y rows, top row first; empty for a blank glyph
};

// Bytes of one bitmap row as the renderer lays rows out.
constexpr uint32_t GlyphRowBytes(GlyphFormat format, uint32_t width) {
  return format == GlyphFormat::kMono ? ((width + 31) / 32) * 4 : ((width + 3) / 4) * 4;
}

class GlyphFont {
 public:
  virtual ~GlyphFont() = default;
  virtual FontMetrics Metrics() const = 0;
  // `code` is a Shift-JIS character: a single byte, or lead byte × 256 + trail byte.
  // False when the character cannot be rendered; `out` is then left empty.
  virtual bool RenderGlyph(uint32_t code, GlyphFormat format, const GlyphTransform& transform,
                           GlyphBitmap* out) = 0;
};

// The installed font that stands in for the face (fontconfig), or null when there is none.
std::unique_ptr<GlyphFont> OpenGlyphFont(const FontRequest& request);

// Tests replace where OpenGlyphFont takes its fonts from; an empty function restores the
// system's fonts.
using GlyphFontFactory = std::function<std::unique_ptr<GlyphFont>(const FontRequest&)>;
void SetGlyphFontFactory(GlyphFontFactory factory);

// The font file and family that a face name (UTF-8) is matched to; empty when none.
struct FontMatch {
  std::string file;
  int index = 0;
  std::string family;
};
FontMatch MatchFontFace(const std::string& face_utf8);

// A glyph source with made-up glyphs, for tests: every character is a filled box unless a
// glyph of its own was set; codes can be made to fail.
class FakeGlyphFont : public GlyphFont {
 public:
  struct Glyph {
    GlyphMetrics metrics;
    std::vector<uint8_t> levels;  // black_box_x × black_box_y, row by row, 0..64
  };

  explicit FakeGlyphFont(FontMetrics metrics) : metrics_(metrics) {}
  // The box every other character gets: its size, origin, advance and coverage level.
  void SetDefaultGlyph(uint32_t width, uint32_t height, int32_t origin_x, int32_t origin_y,
                       int32_t advance, uint8_t level);
  void SetGlyph(uint32_t code, Glyph glyph) { glyphs_[code] = std::move(glyph); }
  void FailCode(uint32_t code) { failing_[code] = true; }

  FontMetrics Metrics() const override { return metrics_; }
  bool RenderGlyph(uint32_t code, GlyphFormat format, const GlyphTransform& transform,
                   GlyphBitmap* out) override;

  // Every code asked for, in order.
  const std::vector<uint32_t>& Requests() const { return requests_; }

 private:
  FontMetrics metrics_;
  Glyph default_glyph_;
  std::map<uint32_t, Glyph> glyphs_;
  std::map<uint32_t, bool> failing_;
  std::vector<uint32_t> requests_;
};

}  // namespace plat
