// Bitmap glyph fonts (".fnt": one pre-rendered bitmap per Shift-JIS character) and the
// text textures rendered from them, with line breaks and ruby readings.
#pragma once

#include <cstdint>

#include "Quillkit/D3D_Tools.h"

constexpr uint32_t kFontFirstCode = 0x8100;
constexpr uint32_t kFontIndexEntries = 32511;  // codes 0x8100 to 0xFFFE
constexpr uint32_t kFontIndexOffset = 8;
constexpr uint32_t kFontBitmapOffset = kFontIndexOffset + kFontIndexEntries * 2;  // 65030
constexpr uint16_t kFontNoGlyph = 0xFFFF;

// A ".fnt" file read whole; the image stays alive while headers point into it.
struct GlyphFontImage {
  uint8_t* data = nullptr;
  uint32_t size = 0;
};

struct FontHeader {
  uint16_t word0 = 0;
  uint16_t width = 0;   // also the pen advance
  uint16_t height = 0;  // also the line height
  uint8_t pixels_per_byte = 0;
  uint8_t bits_per_pixel = 0;
  const uint8_t* index = nullptr;    // kFontIndexEntries little-endian u16
  const uint8_t* bitmaps = nullptr;  // the first glyph bitmap
  // What the file holds: glyph numbers from the index are checked against it.
  uint32_t glyph_bytes = 0;
  uint32_t glyph_count = 0;
};

// The three glyph fonts of the game, read at start-up: ".\fontl.fnt" (large),
// ".\fonts.fnt" (small) and ".\font.fnt".
extern GlyphFontImage FontImageLarge;
extern GlyphFontImage FontImageSmall;
extern GlyphFontImage FontImageNormal;

// 1 when the file was read (it is not checked here: ReadFontHeader does).
int LoadGlyphFontImage(const char* path, GlyphFontImage* out);
void ReleaseGlyphFontImage(GlyphFontImage* image);
void LoadGlyphFonts();
void ReleaseGlyphFonts();

// 1, or 0 when there is no image or it is no usable font (too short for its index, or a
// pixel layout other than 8, 4 or 2 pixels per byte filling the byte).
int ReadFontHeader(const GlyphFontImage* image, FontHeader* out);

// The full-width code drawn for a one-byte character 0x20..0x7E, or 0 for other bytes.
uint32_t SjisFullWidthCode(uint8_t c);

// Draws the character at `text` with its top-left corner at (x, y) in the colour's red,
// green and blue; returns its byte length (1 or 2). The texture is locked on first use and
// left locked for the caller to unlock.
int DrawFontGlyph(const char* text, TextureHandle texture, const FontHeader* font, int x, int y,
                  uint32_t colour);

// A new texture with the text rendered in the main font (ruby, between "<" and ">", in the
// ruby font 256 rows below its line); null without a main font or when no texture can be
// made. Released with ReleaseTextureObject.
TextureHandle MakeTextTexture(const GlyphFontImage* main_font, const char* text, int width, int start_x,
                              int height, const GlyphFontImage* ruby_font);
