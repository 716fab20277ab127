// The three system bitmap fonts: ASCII glyph grids in textures with per-character advance
// widths from ".\_sysfont.ini", drawn as textured quads in the draw queue.
#pragma once

#include <cstdint>

#include "Quillkit/D3D_Tools.h"

constexpr int kSysFontCount = 3;

struct SysFontDesc {
  int32_t widths[256] = {};  // widths[0] is the default advance
  int32_t TexWidth = 0;
  int32_t TexHeight = 0;
  int32_t FontWidth = 0;
  int32_t FontHeight = 0;
  int32_t FontWidthNum = 0;
  int32_t FontStartU = 0;
  int32_t FontStartV = 0;
  TextureHandle texture = nullptr;
};

extern SysFontDesc SysFonts[kSysFontCount];

struct StartMessageLine {
  int32_t x = 0;
  int32_t y = 0;
  char text[64] = {};
};
constexpr int kStartMessageLines = 30;
extern StartMessageLine StartMessageTable[kStartMessageLines];

void LoadSysFonts();
void FreeSysFonts();

// Modes: 0 proportional, 1 fixed pitch centred in the pitch, others fixed pitch from the
// left. A negative size or height takes the font's own; a pitch of 0 is the size.
int DrawFontText(int x, int16_t size, int y, const char* text, uint8_t grey, uint8_t alpha, int16_t bucket,
                 const SysFontDesc* font, int16_t height, int pitch, int mode);
// Width of the text in font 2, proportional.
int GetSysFontTextWidth(const char* text, int size);
// Font 2 with a one-pixel black outline; alignment 0 left, 1 centred on x, 2 right of x.
int DrawSysFontText(int alignment, int x, const char* text, int size, int y, uint8_t grey, uint8_t alpha,
                    int height, int bucket);
void DrawStartMessages(int count, int selected);
