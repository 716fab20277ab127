// Text in a real system font written straight into a texture: glyph bitmaps of the layer's
// glyph fonts (FreeType here, where the system used GDI) with an alpha ramp for
// antialiased glyphs, a line-break escape and a colour tag.
#pragma once

#include <cstdint>
#include <memory>

#include "Quillkit/D3D_Tools.h"
#include "platform/font/GlyphFont.h"

// The font description in the layout the callers fill in.
struct FontDescription {
  int32_t Height = 0;
  uint32_t Width = 0;
  uint32_t Weight = 0;
  uint32_t MipLevels = 0;
  uint32_t Italic = 0;
  uint8_t CharSet = 0;
  uint8_t OutputPrecision = 0;
  uint8_t Quality = 0;  // 4: antialiased
  uint8_t PitchAndFamily = 0;
  char FaceName[32] = {};
};

struct FontManageSettings {
  gpu::GpuDevice* device = nullptr;
  uint32_t width = 0, height = 0;  // 0 in either: no texture is made (one is attached later)
  uint32_t format = kFmtA8R8G8B8;  // not read: the texture is always A8R8G8B8
  FontDescription font;
};

// "MS UI Gothic", height 16, weight 400; the rest of the settings is left alone.
void CreateMenuFontDesc(FontDescription* desc);

struct FontTextState {
  // Stands for the font together with the window's device context it was made for: with
  // no font, glyphs draw nothing and advance 0.
  std::unique_ptr<plat::GlyphFont> font;
  bool selected = false;  // between BeginTextureText and EndTextureText
  int32_t font_height = 0;  // also the line height of the line-break escape
  uint32_t antialias = 0;
  float scale_x = 1.0f, scale_y = 1.0f, rotation = 0.0f;
  plat::GlyphTransform matrix;
  plat::FontMetrics metrics;
  uint8_t ramp[65] = {};
  uint32_t rgb = 0;
  uint32_t alpha = 0;  // kept in the top byte
};

class CD3DXFontManage {
 public:
  explicit CD3DXFontManage(const FontManageSettings* settings);
  virtual ~CD3DXFontManage();
  CD3DXFontManage(const CD3DXFontManage&) = delete;
  CD3DXFontManage& operator=(const CD3DXFontManage&) = delete;

  void CreateTexture(const FontManageSettings* settings);
  // The caller keeps the texture; the renderer takes no reference and never releases it.
  void AttachTexture(gpu::Texture* texture);
  void ClearTexture();
  void ResetTextState();
  void SetTextColor(uint32_t argb);
  void CreateGdiFont(const FontDescription& desc);
  void ReleaseGdiFont();

  // Bit 0 of flags centres the text in a box of width x starting at 0. Draws only while
  // the texture is locked (BeginTextureText).
  int DrawText(uint32_t flags, int x, int y, const char* text, uint32_t colour);
  // Width of the first line in pixels.
  int MeasureText(const char* text);
  // `code` is a Shift-JIS character (a byte, or lead × 256 + trail); returns the advance.
  int DrawGlyph(uint32_t code, int x, int y);
  uint32_t GetGlyphBitmap(uint32_t code, plat::GlyphMetrics* metrics, std::vector<uint8_t>* buffer);

  gpu::GpuDevice* device = nullptr;
  gpu::Texture* texture = nullptr;
  gpu::Surface* surface = nullptr;  // held only for a created texture
  int32_t lock_pitch = 0;
  uint8_t* lock_bits = nullptr;  // null when not locked
  uint32_t attached = 0;
  uint32_t surface_width = 0, surface_height = 0;
  FontTextState text_state;

 protected:
  void ReleaseTexture();
};

class CD3DXFontManageEx : public CD3DXFontManage {
 public:
  CD3DXFontManageEx() : CD3DXFontManage(nullptr) {}
  ~CD3DXFontManageEx() override = default;
  void Recreate();

  FontManageSettings settings;
};

int BeginTextureText(CD3DXFontManage* renderer);
int EndTextureText(CD3DXFontManage* renderer);

// A new texture of exactly the text's width and the font height with the text in white
// "MS UI Gothic", or null; the width goes to *out_width when given.
TextureHandle DrawD3DXFontText(int font_height, const char* text, int* out_width);

// Lines of text in one font, each made into a texture of its own size: a D3DX font's
// DrawText stands on the same glyph renderer here. "\n" starts a new line; every other
// byte is drawn as it stands.
class FontLineRenderer {
 public:
  explicit FontLineRenderer(const FontDescription& font);
  bool HasFont() const { return renderer_.text_state.font != nullptr; }
  // A managed texture holding the text in `colour` over transparent black, and its size;
  // null for an empty text, no font or a failed creation.
  TextureHandle Render(const char* text, uint32_t colour, int* width, int* height);

 private:
  // Draws (or, with no texture locked, only measures) the text; returns the widest line.
  int Lay(const char* text, int* lines);
  CD3DXFontManage renderer_;
};
