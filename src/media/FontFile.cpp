// Bitmap glyph fonts: the ".fnt" header and index, glyphs written into locked textures,
// and whole texts with line breaks and ruby rendered into new textures.
#include "media/FontFile.h"

#include <algorithm>
#include <cstring>

#include "FilePacFunc/FilePacFunc.h"
#include "lib/DataCursor.h"
#include "Quillkit/PageTexture.h"

GlyphFontImage FontImageLarge;
GlyphFontImage FontImageSmall;
GlyphFontImage FontImageNormal;

namespace {

constexpr uint8_t kBackslash = 0x5C;

// Full-width forms of the ASCII punctuation, from 0x20 on; letters and digits are ranges.
constexpr uint16_t kPunctuation[][2] = {
    {' ', 0x8140}, {'!', 0x8149}, {'"', 0x8168}, {'#', 0x8194}, {'$', 0x8190}, {'%', 0x8193},
    {'&', 0x8195}, {'\'', 0x8166}, {'(', 0x8169}, {')', 0x816A}, {'*', 0x8196}, {'+', 0x817B},
    {',', 0x8143}, {'-', 0x815D}, {'.', 0x8144}, {'/', 0x815E}, {':', 0x8146}, {';', 0x8147},
    {'<', 0x8183}, {'=', 0x8181}, {'>', 0x8184}, {'?', 0x8148}, {'@', 0x8197}, {'[', 0x816D},
    {0x5C, 0x818F}, {']', 0x816E}, {'^', 0x814F}, {'_', 0x8151}, {'`', 0x8165}, {'{', 0x816F},
    {'|', 0x8162}, {'}', 0x8170}, {'~', 0x8197},
};

struct TexelTarget {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  int32_t width = 0, height = 0;
  uint32_t format = 0;
};

bool LockTarget(TextureHandle texture, TexelTarget* out) {
  if (!texture || !*texture) return false;
  TextureObject* o = *texture;
  auto* bits = static_cast<uint8_t*>(LockTexture(o, nullptr));
  if (!bits || !o->surface) return false;
  out->bits = bits;
  out->pitch = o->lock_pitch;
  out->width = o->surface->width();
  out->height = o->surface->height();
  out->format = o->desc.format;
  return true;
}

uint32_t Channel4(uint32_t c) {
  if (c == 0) return 0;
  return (c >> 4) ? (c >> 4) : 1;
}

void PutTexel(const TexelTarget& t, int x, int y, uint32_t alpha, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  uint8_t* row = t.bits + static_cast<size_t>(y) * t.pitch;
  if (t.format == kFmtA8R8G8B8) {
    const uint32_t v = alpha << 24 | rgb;
    std::memcpy(row + static_cast<size_t>(x) * 4, &v, 4);
  } else if (t.format == kFmtA4R4G4B4) {
    const uint16_t v = static_cast<uint16_t>(Channel4(alpha) << 12 | Channel4(rgb >> 16 & 0xFF) << 8 |
                                             Channel4(rgb >> 8 & 0xFF) << 4 | Channel4(rgb & 0xFF));
    std::memcpy(row + static_cast<size_t>(x) * 2, &v, 2);
  }
}

// The code of the character at `p` and its length; 0 for a lead byte at the end of the text.
uint32_t CharacterCode(const uint8_t* p, int* length) {
  if (p[0] >= 0x20 && p[0] <= 0x7E) {
    *length = 1;
    return SjisFullWidthCode(p[0]);
  }
  if (p[1] == 0) {
    *length = 1;
    return 0;
  }
  *length = 2;
  return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

void DrawGlyphBitmap(const TexelTarget& t, const FontHeader& f, uint32_t glyph, int x, int y, uint32_t colour) {
  const uint32_t rgb = colour & 0xFFFFFF;
  const uint32_t ppb = f.pixels_per_byte, bpp = f.bits_per_pixel;
  const uint32_t row_bytes = f.width / ppb;
  const uint32_t levels = bpp * bpp;
  const uint32_t mask = (1u << bpp) - 1;
  const uint8_t* src = f.bitmaps + static_cast<size_t>(glyph) * f.glyph_bytes;
  // A byte whose first pixel lies left of the texture is dropped whole on 32-bit textures.
  const bool skip_whole_bytes = bpp > 1 && t.format == kFmtA8R8G8B8;
  for (uint32_t row = 0; row < f.height; ++row) {
    const int ty = y + static_cast<int>(row);
    if (ty < 0 || ty >= t.height) continue;
    for (uint32_t b = 0; b < row_bytes; ++b) {
      const uint8_t byte = src[row * row_bytes + b];
      const int first_x = x + static_cast<int>(b * ppb);
      if (skip_whole_bytes && first_x < 0) continue;
      for (uint32_t p = 0; p < ppb; ++p) {
        const uint32_t level = byte >> (8 - bpp * (p + 1)) & mask;
        if (level == 0) continue;
        const uint32_t alpha = bpp == 1 ? 255 : level * 255 / (levels - 1);
        PutTexel(t, first_x + static_cast<int>(p), ty, alpha, rgb);
      }
    }
  }
}

// Index entry `code` - 0x8100 as a glyph number the file holds, or -1.
int64_t GlyphNumber(const FontHeader& f, uint32_t code) {
  if (code < kFontFirstCode || code >= kFontFirstCode + kFontIndexEntries) return -1;
  const uint8_t* e = f.index + (code - kFontFirstCode) * 2;
  const uint32_t g = static_cast<uint32_t>(e[0] | e[1] << 8);
  if (g == kFontNoGlyph || g >= f.glyph_count) return -1;
  return g;
}

// Pens of very long texts stop far outside any texture instead of overflowing.
int Advance(int pen, int step) {
  constexpr int kFar = 1 << 28;
  return pen > kFar ? pen : pen + step;
}

}  // namespace

uint32_t SjisFullWidthCode(uint8_t c) {
  if (c >= '0' && c <= '9') return 0x824F + (c - '0');
  if (c >= 'A' && c <= 'Z') return 0x8260 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 0x8281 + (c - 'a');
  for (const auto& p : kPunctuation) {
    if (p[0] == c) return p[1];
  }
  return 0;
}

int LoadGlyphFontImage(const char* path, GlyphFontImage* out) {
  ReleaseGlyphFontImage(out);
  const uint32_t size = GetFileSizeByName(path);
  uint8_t* data = size ? LoadWholeFile(path) : nullptr;
  if (!data) return 0;
  out->data = data;
  out->size = size;
  return 1;
}

void ReleaseGlyphFontImage(GlyphFontImage* image) {
  if (!image) return;
  FreeBuffer(image->data);
  image->data = nullptr;
  image->size = 0;
}

void LoadGlyphFonts() {
  LoadGlyphFontImage(".\\fontl.fnt", &FontImageLarge);
  LoadGlyphFontImage(".\\fonts.fnt", &FontImageSmall);
  LoadGlyphFontImage(".\\font.fnt", &FontImageNormal);
}

void ReleaseGlyphFonts() {
  ReleaseGlyphFontImage(&FontImageLarge);
  ReleaseGlyphFontImage(&FontImageSmall);
  ReleaseGlyphFontImage(&FontImageNormal);
}

int ReadFontHeader(const GlyphFontImage* image, FontHeader* out) {
  *out = FontHeader{};
  if (!image || !image->data) return 0;
  DataCursor c(image->data, image->size);
  FontHeader h;
  if (!c.U16(&h.word0) || !c.U16(&h.width) || !c.U16(&h.height) || !c.U8(&h.pixels_per_byte) ||
      !c.U8(&h.bits_per_pixel) || !c.Skip(kFontIndexEntries * 2)) {
    return 0;
  }
  // The pixel loops divide by the pixels per byte and shift by the bits per pixel.
  const uint32_t ppb = h.pixels_per_byte;
  if ((ppb != 8 && ppb != 4 && ppb != 2) || ppb * h.bits_per_pixel != 8) return 0;
  h.index = image->data + kFontIndexOffset;
  h.bitmaps = image->data + kFontBitmapOffset;
  h.glyph_bytes = static_cast<uint32_t>(h.height) * (h.width / ppb);
  h.glyph_count = h.glyph_bytes ? static_cast<uint32_t>(c.Remaining() / h.glyph_bytes) : 0;
  *out = h;
  return 1;
}

int DrawFontGlyph(const char* text, TextureHandle texture, const FontHeader* font, int x, int y, uint32_t colour) {
  if (!text || !*text) return 1;
  int length = 1;
  const uint32_t code = CharacterCode(reinterpret_cast<const uint8_t*>(text), &length);
  if (!font || !font->index) return length;
  const int64_t glyph = GlyphNumber(*font, code);
  if (glyph < 0) return length;
  TexelTarget target;
  if (!LockTarget(texture, &target)) return length;
  DrawGlyphBitmap(target, *font, static_cast<uint32_t>(glyph), x, y, colour);
  return length;
}

TextureHandle MakeTextTexture(const GlyphFontImage* main_font, const char* text, int width, int start_x,
                              int height, const GlyphFontImage* ruby_font) {
  // A main font that fails its checks counts as none; a bad ruby font only loses the ruby.
  FontHeader main_header, ruby_header;
  if (!ReadFontHeader(main_font, &main_header)) return nullptr;
  const bool ruby = ruby_font && ReadFontHeader(ruby_font, &ruby_header);
  TextureHandle tex = CreateManagedTexture(width, height, DisplayFormatIs16Bit() ? kFmtA4R4G4B4 : kFmtA8R8G8B8);
  if (!tex) return nullptr;
  const auto* p = reinterpret_cast<const uint8_t*>(text ? text : "");
  int pen_x = start_x, pen_y = 0, line_chars = 0, ruby_x = 0;
  bool in_ruby = false;
  while (*p) {
    if (*p == kBackslash) break;
    if (p[0] == 0x81 && p[1] == 0xA1) {  // the black square breaks the line
      pen_y = Advance(pen_y, main_header.height);
      pen_x = start_x;
      line_chars = 0;
      p += 2;
      continue;
    }
    if (*p == '<') {
      ++p;
      in_ruby = true;
      if (ruby) {
        // The ruby is centred over the characters of the line so far, on a 20-pixel pitch;
        // the look-ahead ends with the text.
        int n = 0;
        while (n < 101) {
          if (n > 0 && p[2 * n - 1] == 0) break;
          if (p[2 * n] == 0 || p[2 * n] == '>') break;
          ++n;
        }
        ruby_x = start_x + 20 * std::min(line_chars, 1 << 20) - (ruby_header.width * n + 20) / 2;
      }
      continue;
    }
    if (in_ruby && *p == '>') {
      in_ruby = false;
      ++p;
      continue;
    }
    if (in_ruby) {
      if (ruby && ruby_header.height + pen_y + 256 < height) {
        p += DrawFontGlyph(reinterpret_cast<const char*>(p), tex, &ruby_header, ruby_x, pen_y + 256, 0xFFFFFF);
      } else {
        p += p[1] ? 2 : 1;  // never past the end of the text
      }
      if (ruby) ruby_x = Advance(ruby_x, ruby_header.width);
      continue;
    }
    p += DrawFontGlyph(reinterpret_cast<const char*>(p), tex, &main_header, pen_x, pen_y, 0xFFFFFF);
    pen_x = Advance(pen_x, main_header.width);
    ++line_chars;
  }
  UnlockTexture(*tex);
  return tex;
}
