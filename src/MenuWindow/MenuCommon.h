// What the menu windows, boxes and help windows share: texts rendered once into a texture
// with a real system font (cheaper to draw every frame than glyph by glyph), and the dark
// captioned band they are drawn on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Quillkit/D3D_Tools.h"

struct MenuTextFont {
  const char* face = "MS UI Gothic";  // only the first 31 bytes reach the font
  int32_t height = 24;
  uint32_t weight = 400;
  bool antialias = true;
};

// Text drawn from the top-left corner, or centred in the texture's width.
enum class MenuTextPlacement { kTopLeft, kCentred };

// A new cleared A8R8G8B8 texture of width x height with the text in white (colour tags
// change the colour on the way); an empty text leaves it clear. Null when the texture
// cannot be made.
TextureHandle CreateMenuTextTexture(int width, int height, const MenuTextFont& font, MenuTextPlacement placement,
                                    const char* text);
// Releases the texture (if any) and empties the handle.
void ReleaseMenuTexture(TextureHandle* texture);

// At most max_bytes of the text, cut before a Shift-JIS character that would not fit whole.
std::string CutAtCharBoundary(const char* text, size_t max_bytes);

// The band: the caption at (x + 32, top - 10), light lines 4 pixels inside its top and
// bottom edges and the black band of opacity 180 under them, queued in that order.
void DrawMenuCaptionBand(int x, int top, int width, int height, const char* caption, int caption_grey,
                         int line_grey, int layer);

// The full-width selection bar of a row, fading out across its width. t runs from 0 to 1
// over the bar's animation: a selected bar shakes vertically until t reaches 1 (by
// `frame` mod 4), a bar that lost the selection fades out as t rises.
void DrawMenuSelectionBar(int y, int height, bool selected, float t, int frame, uint8_t alpha, int layer);
