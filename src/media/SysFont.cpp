// The system bitmap fonts: the description file, the DBGFNT textures, and text queued one
// character cell at a time, with the spacer tag that leaves room for characters.
#include "media/SysFont.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/IniFile.h"
#include "battle/BattleDraw.h"

// Text is laid out from per-character advance widths and queued as one textured quad for each
// printable character. LoadSysFonts must fill the shared SysFonts array before anything visible
// can be drawn. DrawFontText then walks the string with a pen, while GetSysFontTextWidth walks it
// by the same rules for font 2, so that DrawSysFontText can shift its starting x before it draws.
// Numbers from the ini file are clamped on the way, and 64-bit sums keep long text from
// overflowing.
SysFontDesc SysFonts[kSysFontCount];

namespace {

// Entry 3, for example, gets y = 50 + 75 = 125 and the text "BATTLE 02", since the first line is
// the heading.
StartMessageLine InitialStartMessage(int i) {
  StartMessageLine l;
  if (i >= 15) return l;
  l.x = 50;
  l.y = 50 + 25 * i;
  if (i == 0) {
    std::snprintf(l.text, sizeof l.text, "START MESSAGE");
  } else {
    std::snprintf(l.text, sizeof l.text, "BATTLE %02d", i - 1);
  }
  return l;
}

constexpr SysFontDesc* kFont2 = &SysFonts[2];

// As the ini reader reads integers: an optional sign and decimal digits.
int ParseInt(const char* p) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    // Holding the value at 2^32 keeps the next multiplication by ten inside 64 bits, and it is
    // still large enough for the clamps below to catch: "99999999999" gives the largest int.
    if (v > int64_t{1} << 32) v = int64_t{1} << 32;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// The default serves only a missing key. A key that is present but holds no digits gives 0.
int IniInt(CIniFile2* ini, const char* section, const char* key, int def) {
  const char* v = ini->FindValue(section, key);
  return v ? ParseInt(v) : def;
}

// Widths from the file may be anything; the product is kept inside an int.
int ScaledWidth(int32_t width, float scale) {
  const double v = std::trunc(static_cast<double>(width) * scale);
  // Written as a negated comparison so that a NaN ends here too, before the cast to int. In the
  // ordinary case a width of 7 at scale 1.5 gives 10.
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int>(v);
}

float FontScale(const SysFontDesc& f, int size) {
  // A cell width of 0 from the file would divide by zero: it draws at scale 1.
  if (size == f.FontWidth || f.FontWidth == 0) return 1.0f;
  return static_cast<float>(size) / static_cast<float>(f.FontWidth);
}

// The spacer tag at i (0x81, "K", any byte, "SA:", C, two digits, "]", and one more byte
// after it): its advance, or false when malformed.
bool ReadSpacer(const uint8_t* t, size_t len, size_t i, const SysFontDesc& f, float scale, int64_t* advance) {
  // The tag fills bytes i to i + 9, and a tag that ends the string is refused as well.
  if (i + 10 >= len) return false;
  if (t[i + 3] != 'S' || t[i + 4] != 'A' || t[i + 5] != ':' || t[i + 9] != ']') return false;
  const uint8_t c = t[i + 6];
  int number = 0;
  // Reading stops at the first character that is not a digit, so "3x" counts as 3 and two letters
  // count as 0. "W03" advances by three scaled widths of W.
  for (size_t k = i + 7; k < i + 9 && t[k] >= '0' && t[k] <= '9'; ++k) number = number * 10 + (t[k] - '0');
  *advance = static_cast<int64_t>(ScaledWidth(f.widths[c], scale)) * number;
  return true;
}

bool IsSpacerStart(const uint8_t* t, size_t len, size_t i) { return t[i] == 0x81 && i + 1 < len && t[i + 1] == 'K'; }

// Half the int range leaves room for a later offset or size to be added without overflow.
int ClampToInt(int64_t v) {
  if (v > std::numeric_limits<int>::max() / 2) return std::numeric_limits<int>::max() / 2;
  if (v < std::numeric_limits<int>::min() / 2) return std::numeric_limits<int>::min() / 2;
  return static_cast<int>(v);
}

}  // namespace

// Fifteen lines are set here. The rest of the table is zeroed, and their empty text draws nothing.
StartMessageLine StartMessageTable[kStartMessageLines] = {
    InitialStartMessage(0),  InitialStartMessage(1),  InitialStartMessage(2),  InitialStartMessage(3),
    InitialStartMessage(4),  InitialStartMessage(5),  InitialStartMessage(6),  InitialStartMessage(7),
    InitialStartMessage(8),  InitialStartMessage(9),  InitialStartMessage(10), InitialStartMessage(11),
    InitialStartMessage(12), InitialStartMessage(13), InitialStartMessage(14),
};

// When the ini file cannot be opened, the fonts already loaded stay as they are.
void LoadSysFonts() {
  CIniFile2 ini;
  if (!ini.Open(".\\_sysfont.ini")) return;
  for (int n = 0; n < kSysFontCount; ++n) {
    SysFontDesc& f = SysFonts[n];
    char section[16];
    std::snprintf(section, sizeof section, "DATA%02d", n);
    // The old texture must go before the description is overwritten, or its handle would be lost
    // on a reload.
    if (f.texture) ReleaseTextureObject(f.texture);
    f = SysFontDesc{};
    f.TexWidth = IniInt(&ini, section, "TexWidth", 0);
    f.TexHeight = IniInt(&ini, section, "TexHeight", 0);
    f.FontWidth = IniInt(&ini, section, "FontWidth", 0);
    f.FontHeight = IniInt(&ini, section, "FontHeight", 0);
    // This is the divisor that turns a character into a grid cell, hence a default of 1;
    // DrawFontText turns away a 0 from the file.
    f.FontWidthNum = IniInt(&ini, section, "FontWidthNum", 1);
    f.FontStartU = IniInt(&ini, section, "FontStartU", 0);
    f.FontStartV = IniInt(&ini, section, "FontStartV", 0);
    const int def = IniInt(&ini, section, "Default", 16);
    f.widths[0] = def;
    // Each character's key is the character itself in angle brackets, such as <A>. Counting starts
    // at 1 because a zero byte would end the key early.
    for (int c = 1; c < 256; ++c) {
      const char key[4] = {'<', static_cast<char>(c), '>', 0};
      f.widths[c] = IniInt(&ini, section, key, def);
    }
    char image[64];
    std::snprintf(image, sizeof image, ".\\grp\\system\\DBGFNT%02d", n);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // A missing image leaves the texture null, but the widths are already in place and text can
    // still be measured.
    if (OpenImageFile(image, &data, &size, 0, 0)) {
      if (size) f.texture = CreateTextureFromImage(data, size, nullptr, 0, 0, size, 0);
      FreeBuffer(data);
    }
  }
  ini.Delete();
}

void FreeSysFonts() {
  for (SysFontDesc& f : SysFonts) {
    if (f.texture) ReleaseTextureObject(f.texture);
    // Clearing the handle lets this run twice, or before a reload, without a second release.
    f.texture = nullptr;
  }
}

int DrawFontText(int x, int16_t size, int y, const char* text, uint8_t grey, uint8_t alpha, int16_t bucket,
                 const SysFontDesc* font, int16_t height, int pitch, int mode) {
  if (!font || font->FontWidthNum == 0 || !text) return 0;
  const int w = size < 0 ? font->FontWidth : size;
  const int h = height < 0 ? font->FontHeight : height;
  const float scale = FontScale(*font, w);
  if (pitch == 0) pitch = w;
  // The multiplication copies grey into red, green and blue: alpha 0xFF with grey 0x80 gives
  // 0xFF808080.
  const uint32_t colour = static_cast<uint32_t>(alpha) << 24 | grey * 0x010101u;
  FilterMode = 2;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  const size_t len = std::strlen(text);
  int64_t pen = x;
  for (size_t i = 0; i < len; ++i) {
    const uint8_t c = t[i];
    int64_t a;
    if (c == 0x20) {
      a = ScaledWidth(font->widths[0x20], scale);
    } else if (IsSpacerStart(t, len, i)) {
      // A malformed tag ends the text at that point, here and in the measuring function alike.
      if (!ReadSpacer(t, len, i, *font, scale, &a)) break;
      // With the loop's own increment this passes over all ten bytes of the tag.
      i += 9;
    } else if (c < 0x20 || c >= 0x80) {
      // Control and high bytes draw nothing and take the default advance, unscaled. A two-byte
      // character therefore advances twice.
      a = font->widths[0];
    } else {
      a = ScaledWidth(font->widths[c], scale);
      // The grid starts at the space. "A" (0x41) is cell 33, which is column 1, row 2 with 16
      // cells to a row.
      const int cell = c - 0x20;
      const int column = cell % font->FontWidthNum, row = cell / font->FontWidthNum;
      // A glyph 8 wide in a pitch of 20 is moved 6 to the right.
      const int64_t at = mode == 1 ? pen + (pitch - a) / 2 : pen;
      const int u = ClampToInt(int64_t{font->FontWidth} * column), v = ClampToInt(int64_t{font->FontHeight} * row);
      GameDrawTexQuad(font->texture, ClampToInt(at), y, w, h, u, v, font->FontWidth, font->FontHeight, colour, 0,
                      bucket);
    }
    // In the fixed modes a spacer tag also moves the pen by a single pitch, whatever its own
    // advance.
    pen += mode == 0 ? a : pitch;
  }
  BlendMode = 1;
  FilterMode = 1;
  return 1;
}

// This must step through the text as mode 0 of DrawFontText does, or centred and right-aligned
// text would be drawn out of place. Spaces need no case of their own because nothing is drawn.
int GetSysFontTextWidth(const char* text, int size) {
  if (!text) return 0;
  const SysFontDesc& f = *kFont2;
  const float scale = size < 0 ? 1.0f : FontScale(f, size);
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  const size_t len = std::strlen(text);
  int64_t width = 0;
  for (size_t i = 0; i < len; ++i) {
    const uint8_t c = t[i];
    if (IsSpacerStart(t, len, i)) {
      int64_t a;
      if (!ReadSpacer(t, len, i, f, scale, &a)) break;
      width += a;
      i += 9;
    } else if (c < 0x20 || c >= 0x80) {
      width += f.widths[0];
    } else {
      width += ScaledWidth(f.widths[c], scale);
    }
  }
  return ClampToInt(width);
}

int DrawSysFontText(int alignment, int x, const char* text, int size, int y, uint8_t grey, uint8_t alpha,
                    int height, int bucket) {
  const int width = GetSysFontTextWidth(text, size);
  if (alignment == 1) x -= width >> 1;
  if (alignment == 2) x -= width;
  const auto s = static_cast<int16_t>(size), h = static_cast<int16_t>(height), b = static_cast<int16_t>(bucket);
  // The bucket draws its newest command first, so the black copies end up beneath.
  DrawFontText(x, s, y, text, grey, alpha, b, kFont2, h, 0, 0);
  // The outline shares the text's alpha, so both fade together.
  DrawFontText(x + 1, s, y, text, 0, alpha, b, kFont2, h, 0, 0);
  DrawFontText(x - 1, s, y, text, 0, alpha, b, kFont2, h, 0, 0);
  DrawFontText(x, s, y + 1, text, 0, alpha, b, kFont2, h, 0, 0);
  DrawFontText(x, s, y - 1, text, 0, alpha, b, kFont2, h, 0, 0);
  return 1;
}

// The selected line stands 16 pixels to the left of the others, and a count above the table size
// is cut to it.
void DrawStartMessages(int count, int selected) {
  FilterMode = 2;
  for (int i = 0; i < count && i < kStartMessageLines; ++i) {
    const StartMessageLine& l = StartMessageTable[i];
    DrawSysFontText(0, i == selected ? l.x : l.x + 16, l.text, 12, l.y, 255, 255, 20, 0x2FF);
  }
  FilterMode = 1;
}
