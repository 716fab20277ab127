// The layers of the character select screen: its two class textures, the background layer
// set (also the ranking screen's backdrop, in its reduced form), the grid of icons with its
// reveal and the two cursors, the glyph, chain, ring and glint decorations, the time display
// and the closing fade; and the order in which the screen loads, updates, draws and releases.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"
#include "scenes/CharaSelectChooser.h"

// A textured quad at a layer priority of the select screen (queued at priority + 256); a
// mirrored one shows its source flipped left to right. Nothing without a texture.
void CselDrawQuad(TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th, uint32_t colour,
                  uint32_t additive, uint32_t priority, bool mirror = false);
// Releases a texture of the screen and forgets it.
void CselFreeTexture(TextureHandle* t);
constexpr uint32_t CselWhite(float alpha) {
  return (static_cast<uint32_t>(alpha < 0.0f ? 0.0f : alpha > 255.0f ? 255.0f : alpha) << 24) | 0xFFFFFFu;
}
constexpr uint32_t CselGrey(float level) {
  const uint32_t g = static_cast<uint32_t>(level < 0.0f ? 0.0f : level > 255.0f ? 255.0f : level);
  return (g << 16) | (g << 8) | g;
}

class CCharaSelectCommonTexture {
 public:
  virtual ~CCharaSelectCommonTexture();
  virtual void Load() = 0;
  void Release();
  TextureHandle texture = nullptr;
};
class CCharaSelectCursorTexture : public CCharaSelectCommonTexture {
 public:
  void Load() override;
};
class CCharaSelectBgPartsTexture : public CCharaSelectCommonTexture {
 public:
  void Load() override;
};
extern CCharaSelectCursorTexture CharaSelectCursorTexture;
extern CCharaSelectBgPartsTexture CharaSelectBgPartsTexture;

struct CselGridCell {
  int32_t index = 0;
  int32_t reveal_order = 0;
  int32_t character = -1;
  int32_t x = 0, y = 0;
  float cover = 1.0f;
};
struct CselCursorAnim {
  int32_t frame = 0;
  int32_t tick = 0;
  int32_t scroll = 0;
};
struct CselGridRecord {
  bool exists = false;
  std::array<CselGridCell, kCselGridCells> cells{};
  int32_t ready = 0;
  int32_t reveal_clock = 0;
  std::array<CselCursorAnim, kCselSides> cursors{};
  TextureHandle icons = nullptr;
};
extern CselGridRecord CselGrid;

// The icon of a character on the grid sheet, -1 for none.
int32_t CselIconOfCharacter(int32_t character);
// The name plate index of a character, -1 for none.
int32_t CselNameIndexOfCharacter(int32_t character);

struct CselLayerSet {
  std::array<TextureHandle, 2> backgrounds{};
  std::array<TextureHandle, 2> masks{};
  float scroll_a = 0.0f;
  float scroll_b = 90.0f;
  float brightness = 0.5f;
  float opening = 1.0f;
  float top_plate_alpha = 0.0f;
  float title_plate_alpha = 0.0f;
  float title_flash = 1.0f;
  float tab_slide = 0.0f;
  std::array<float, kCselSides> side_panels{};
  int32_t mode = 0;  // 0 character select, otherwise the reduced form
};
extern CselLayerSet CselLayers;

void InitCharaSelectLayerGlobals();
void LoadCselLayerSet(int32_t mode);
void UpdateCselLayerSet(int32_t frame_counter, int32_t grid_ready);
void DrawCselLayerSet(int32_t grid_ready, float time_limit, float time_alpha);
void ReleaseCselLayerSet();

// The time display's colour for a limit in seconds and the display's alpha.
uint32_t CselTimeColour(float time_limit, float time_alpha);
// The text of the time display, "" without a limit.
void FormatCselTime(float time_limit, char (&out)[16]);

struct CselGlyph {
  int32_t state = 0;  // 0 free, 1 fade-in, 10 hold, 100 fade-out
  int32_t counter = 0;
  float x = 0, y = 0;
  uint32_t colour = 0;
  int32_t glyph = 0;
  int32_t hold = 0;
  float drift = 0;
};
struct CselChainStrip {
  int32_t state = 0;
  int32_t counter = 0;
  float x = 0, y = 480;
  float position = 0;
  int32_t texture = 0;
  float angle = 0;
  int32_t kind = 0;  // 0 bounce, 1 wrap
  float limit = 0;
  float speed = 0;
  int32_t pause = 0;
};
struct CselRing {
  int32_t state = 0;
  int32_t counter = 0;
  float radius = 0, growth = 0, alpha = 0;
};
struct CselGlint {
  int32_t state = 0;
  int32_t column_bit = 0, direction_bit = 0;
  int32_t counter = 0;
  float rise = 0, phase = 0, speed = 0;
};
struct CselDecorations {
  std::array<CselGlyph, 10> glyphs{};
  std::array<CselChainStrip, 7> chains{};
  float chain_tint = 0.0f;
  std::array<CselRing, 4> rings{};
  std::array<CselGlint, 20> glints{};
  int32_t glint_countdown = 90;
  TextureHandle glyph_texture = nullptr;
  std::array<TextureHandle, 2> chain_textures{};
  TextureHandle ring_texture = nullptr;
};
extern CselDecorations CselDecor;

void LoadCselGlyphs();
void UpdateCselGlyphs(int32_t frame_counter);
void DrawCselGlyphs();
void LoadCselChains();
void UpdateCselChains();
void DrawCselChains();
void ReleaseCselChains();
void LoadCselRings();
void UpdateCselRings(int32_t frame_counter);
void DrawCselRings();
void LoadCselGrid();
void UpdateCselGrid(int32_t frame_counter);
void DrawCselGrid();
void ReleaseCselDecorations();

void UpdateSelectTimers();
void DrawClosingFade();

// The screen as a whole, in the order its pieces depend on.
void LoadCharaSelectScreen();
void UpdateCharaSelectLayers();
void DrawCharaSelectLayers();
void ReleaseCharaSelectLayers();
