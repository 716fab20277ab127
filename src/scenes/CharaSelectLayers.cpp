// The select screen's own layers and the order of the screen's pieces.
#include "scenes/CharaSelectLayers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "Quillkit/GrpManager.h"
#include "media/EffectPrim.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/CselAnimation.h"
#include "scenes/GameMode.h"
#include "scenes/SelectPreview.h"
#include "scenes/StageSelect.h"
#include "shell/AppMain.h"
#include "shell/RandomStreams.h"

CCharaSelectCursorTexture CharaSelectCursorTexture;
CCharaSelectBgPartsTexture CharaSelectBgPartsTexture;
CselGridRecord CselGrid;
CselLayerSet CselLayers;
CselDecorations CselDecor;

namespace {

constexpr char kCselFolder[] = ".\\grp\\c_sel_KV\\";

// The folder takes 15 characters, which leaves 80 for the name; snprintf cuts a longer one instead
// of writing past the buffer.
TextureHandle LoadCselTexture(const char* name) {
  char path[96];
  std::snprintf(path, sizeof path, "%s%s", kCselFolder, name);
  return LoadTexture(path);
}

// A handle without a live texture measures 0, so callers can ask for sizes before CselDrawQuad
// does its own check and drops the quad.
int TextureWidth(TextureHandle t) { return HandleTexture(t) ? (*t)->desc.width : 0; }
int TextureHeight(TextureHandle t) { return HandleTexture(t) ? (*t)->desc.height : 0; }

float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

// Starting values of one chain. Kind 0 runs to and fro between 0 and limit, kind 1 starts again
// from 0 after passing limit; pause is the rest in frames at each such turn.
struct ChainStart {
  float x, angle;
  int32_t texture, kind;
  float limit, speed;
  int32_t pause;
};
// LoadCselChains indexes this table up to the size of CselDecor.chains, so the table must not be
// shorter than that array.
constexpr ChainStart kChains[7] = {
    {200, 350, 0, 0, 128, 0.5f, 90}, {250, 325, 0, 0, 96, 0.1f, 30},  {470, 30, 0, 1, 102, 0.35f, 60},
    {120, 340, 1, 1, 128, 0.3f, 0},  {320, 7, 1, 1, 128, 0.38f, 80},  {410, 10, 1, 0, 110, 0.42f, 90},
    {480, 20, 1, 0, 128, 0.2f, 8},
};

// Icon and name plate numbers share one shape: the first sixteen characters keep their
// number, the rest are listed.
struct CharaNumberMap {
  int32_t character, value;
};
// Numbers missing here, such as 21 or 24, have no icon and come back as -1.
constexpr CharaNumberMap kIconMap[] = {{16, 33}, {17, 16}, {18, 17}, {19, 18}, {20, 19}, {22, 20},
                                       {23, 21}, {25, 23}, {28, 22}, {29, 24}, {30, 25}, {31, 26},
                                       {32, 27}, {33, 28}, {34, 31}, {35, 32}, {51, 34}};
constexpr CharaNumberMap kNameMap[] = {{16, 29}, {17, 16}, {18, 17}, {19, 18}, {20, 19}, {22, 20},
                                       {23, 21}, {25, 22}, {28, 23}, {29, 24}, {30, 25}, {31, 26},
                                       {32, 27}, {33, 28}, {34, 29}, {35, 30}, {51, 31}};

// Both maps agree up to 15 and may differ after that: character 25 has icon 23 but name plate 22.
// The result can be -1, so callers must test it before computing a sheet position.
template <size_t N>
int32_t MapCharacter(const CharaNumberMap (&map)[N], int32_t character) {
  if (character >= 0 && character <= 15) return character;
  for (const CharaNumberMap& m : map)
    if (m.character == character) return m.value;
  return -1;
}

}  // namespace

// Takes the address of the handle so that it can null it, which makes a second call on the same
// handle do nothing.
void CselFreeTexture(TextureHandle* t) {
  if (*t) ReleaseTextureObject(*t);
  *t = nullptr;
}

// Common path for the screen's flat quads: w and h are the size on the screen, tw and th the size
// in the texture. It adds 256 to the priority, so code that calls the Grp functions directly must
// add 256 itself to land in the same range.
void CselDrawQuad(TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th, uint32_t colour,
                  uint32_t additive, uint32_t priority, bool mirror) {
  if (!HandleTexture(t)) return;
  GrpQuadDesc d;
  d.texture = t;
  const float l = static_cast<float>(x), r = static_cast<float>(x + w), top = static_cast<float>(y),
              bottom = static_cast<float>(y + h);
  // Mirroring swaps the left and right corners and leaves the texture coordinates alone, so the
  // picture flips but covers the same rectangle.
  const float a = mirror ? r : l, b = mirror ? l : r;
  d.p[0] = {a, top, 0};
  d.p[1] = {b, top, 0};
  d.p[2] = {a, bottom, 0};
  d.p[3] = {b, bottom, 0};
  d.u = u, d.v = v, d.tw = tw, d.th = th;
  for (uint32_t& c : d.colour) c = colour;
  d.additive = additive;
  d.bucket = priority + 256;
  GrpQueueQuadDesc(nullptr, &d);
}

CCharaSelectCommonTexture::~CCharaSelectCommonTexture() {
  // The screen releases its textures when it is left; nothing of a device is touched here.
  texture = nullptr;
}
void CCharaSelectCommonTexture::Release() { CselFreeTexture(&texture); }
void CCharaSelectCursorTexture::Load() {
  Release();
  texture = LoadCselTexture("csel_Cursor00");
}
void CCharaSelectBgPartsTexture::Load() {
  Release();
  texture = LoadCselTexture("csel_Part00");
}

int32_t CselIconOfCharacter(int32_t character) {
  // The random cell has an icon of its own outside the map. The name lookup below has no such case
  // and gives -1 for it.
  if (character == kCselRandomCell) return 29;
  return MapCharacter(kIconMap, character);
}
int32_t CselNameIndexOfCharacter(int32_t character) { return MapCharacter(kNameMap, character); }

// ---- background layer set ----

void InitCharaSelectLayerGlobals() {
  // The textures must be freed before the assignment, which would otherwise overwrite the only
  // handles to them.
  ReleaseCselLayerSet();
  CselLayers = CselLayerSet{};
  CselLayers.scroll_b = 0.0f;
  // With opening at zero DrawCselLayerSet draws no opening effect.
  CselLayers.opening = 0.0f;
}

// Mode 0 is the full select screen. In other modes the update and the drawing stop early and leave
// only the backgrounds, the lower mask and the opening effect.
void LoadCselLayerSet(int32_t mode) {
  ReleaseCselLayerSet();
  CselLayers = CselLayerSet{};
  CselLayers.mode = mode;
  CselLayers.backgrounds[0] = LoadCselTexture("csel_bg00");
  CselLayers.backgrounds[1] = LoadCselTexture("csel_bg01");
  CselLayers.masks[0] = LoadCselTexture("color_mask00");
  CselLayers.masks[1] = LoadCselTexture("color_mask01");
}

void ReleaseCselLayerSet() {
  for (TextureHandle& t : CselLayers.backgrounds) CselFreeTexture(&t);
  for (TextureHandle& t : CselLayers.masks) CselFreeTexture(&t);
}

void UpdateCselLayerSet(int32_t frame_counter, int32_t grid_ready) {
  CselLayerSet& s = CselLayers;
  // The two backgrounds scroll at different speeds and stop: 160 pixels at 0.5333 take about 300
  // frames, 180 at 0.375 take 480.
  s.scroll_a = std::min(160.0f, s.scroll_a + 0.5333f);
  s.scroll_b = std::min(180.0f, s.scroll_b + 0.375f);
  s.brightness = std::min(1.0f, s.brightness + 1.0f / 600.0f);
  s.opening = std::max(0.0f, s.opening - 1.0f / 30.0f);
  if (s.mode != 0) return;
  // The pieces arrive in turn: the title plate after frame 80, the top plates and tabs after frame
  // 120.
  if (frame_counter > 120) {
    s.top_plate_alpha = std::min(1.0f, s.top_plate_alpha + 1.0f / 16.0f);
    s.tab_slide = std::min(1.0f, s.tab_slide + 1.0f / 24.0f);
  }
  if (frame_counter > 80) {
    s.title_plate_alpha = std::min(1.0f, s.title_plate_alpha + 1.0f / 16.0f);
    s.title_flash = std::max(0.0f, s.title_flash - 1.0f / 32.0f);
  }
  if (grid_ready) {
    for (int i = 0; i < kCselSides; ++i) {
      float& v = s.side_panels[static_cast<size_t>(i)];
      // A side's panel comes in while that side is in any step other than choosing a character,
      // and goes back out if it returns to that step.
      if (CharaSelectCursor[static_cast<size_t>(i)].sub_state != kCselChoosingChara)
        v = std::min(1.0f, v + 1.0f / 16.0f);
      else
        v = std::max(0.0f, v - 1.0f / 16.0f);
    }
  }
}

// Red stays at 255 while green and blue pulse: once a second between 10 and 5 seconds, twice a
// second below 5. With 4.75 left, value is 475, the remainder is 25 and both are 127. From 10
// seconds up, or with a negative limit, the colour is plain white.
uint32_t CselTimeColour(float time_limit, float time_alpha) {
  int32_t value = static_cast<int32_t>(time_limit * 100.0f);
  if (value > 9999) value = 9999;
  int32_t g = 255;
  if (value >= 0 && value < 500)
    g = static_cast<int32_t>(255.0f - 255.0f * static_cast<float>(value % 50) / 50.0f);
  else if (value >= 500 && value < 1000)
    g = static_cast<int32_t>(255.0f - 255.0f * static_cast<float>(value % 100) / 100.0f);
  const uint32_t a = static_cast<uint32_t>(std::clamp(255.0f * time_alpha, 0.0f, 255.0f));
  const uint32_t gb = static_cast<uint32_t>(std::clamp(g, 0, 255));
  return (a << 24) | 0xFF0000u | (gb << 8) | gb;
}

// Gives an empty string for a negative limit; otherwise seconds and hundredths, so 7.25 becomes
// 07.25. The cap at 9999 keeps the text at five characters, which the centring in DrawCselLayerSet
// counts on.
void FormatCselTime(float time_limit, char (&out)[16]) {
  out[0] = '\0';
  if (time_limit < 0.0f) return;
  int32_t value = static_cast<int32_t>(time_limit * 100.0f);
  if (value > 9999) value = 9999;
  std::snprintf(out, sizeof out, "%02d.%02d", value / 100, value % 100);
}

void DrawCselLayerSet(int32_t grid_ready, float time_limit, float time_alpha) {
  const CselLayerSet& s = CselLayers;
  const uint32_t tint = 0xFF000000u | CselGrey(std::trunc(255.0f * s.brightness));
  FilterMode = 2;
  CselDrawQuad(s.backgrounds[0], 0, -static_cast<int>(s.scroll_a), TextureWidth(s.backgrounds[0]),
               TextureHeight(s.backgrounds[0]), 0, 0, TextureWidth(s.backgrounds[0]), TextureHeight(s.backgrounds[0]),
               tint, 0, 256);
  CselDrawQuad(s.backgrounds[1], 64, -static_cast<int>(s.scroll_b), TextureWidth(s.backgrounds[1]),
               TextureHeight(s.backgrounds[1]), 0, 0, TextureWidth(s.backgrounds[1]), TextureHeight(s.backgrounds[1]),
               tint, 0, 257);
  CselDrawQuad(s.masks[0], 0, 224, 640, 320, 0, 0, TextureWidth(s.masks[0]), TextureHeight(s.masks[0]), tint, 0, 264);
  TextureHandle parts = CharaSelectBgPartsTexture.texture;
  if (s.mode == 0) {
    if (s.top_plate_alpha != 0.0f) {
      const uint32_t c = CselWhite(255.0f * s.top_plate_alpha);
      CselDrawQuad(parts, 0, 20, 224, 64, 0, 184, 224, 64, c, 0, 456);
      CselDrawQuad(parts, 416, 20, 224, 64, 224, 184, 224, 64, c, 0, 456);
    }
    if (s.title_plate_alpha != 0.0f)
      CselDrawQuad(parts, 224, 20, 192, 16, 304, 48, 192, 16, CselWhite(255.0f * s.title_plate_alpha),
                   CselGrey(255.0f * s.title_flash), 456);
    if (s.tab_slide != 0.0f) {
      const int d = static_cast<int>(64.0f * EaseInOut(1.0f - s.tab_slide));
      const uint32_t c = CselWhite(255.0f * s.tab_slide);
      CselDrawQuad(parts, 12 - d, 24, 112, 16, 304, 16, 112, 16, c, 0, 456);
      CselDrawQuad(parts, 516 + d, 24, 112, 16, 304, 32, 112, 16, c, 0, 456);
    }
  }
  FilterMode = 1;
  // Two openings share one value that runs from 1 to 0: a black fade when ChallengerState is 0 or
  // 255, otherwise a stored picture that splits into quarters.
  if (s.opening != 0.0f) {
    if (ChallengerState == 0 || ChallengerState == 255) {
      const uint32_t c = static_cast<uint32_t>(std::trunc(255.0f * s.opening)) << 24;
      GrpDrawColorRect(nullptr, 0, 0, 640, 480, c, c, c, c, 512 + 256);
    } else {
      const float e = EaseCurve(2, 1.0f - s.opening);
      // The quarters tile the screen at e = 0. At e = 1 each has moved by its full 320 by 240 size
      // and lies just outside its corner.
      const int qx = static_cast<int>(320.0f * e), qy = static_cast<int>(240.0f * e);
      const int xs[4] = {-qx, 320 + qx, -qx, 320 + qx}, ys[4] = {-qy, -qy, 240 + qy, 240 + qy};
      for (int q = 0; q < 4; ++q)
        CselDrawQuad(FrameTextures[3], xs[q], ys[q], 320, 240, 320 * (q % 2), 240 * (q / 2), 320, 240, 0xFFFFFFFF, 0,
                     456);
    }
  }
  if (s.mode != 0) return;
  const uint32_t time_colour = CselTimeColour(time_limit, time_alpha);
  if (grid_ready) {
    FilterMode = 2;
    CselDrawQuad(parts, 272, 336, 96, 16, 304, 64, 96, 16, time_colour, 0, 456);
    char text[16];
    FormatCselTime(time_limit, text);
    if (time_limit >= 0.0f) {
      const int len = static_cast<int>(std::char_traits<char>::length(text));
      // The dot advances 12 pixels instead of 21, and the 9 in 649 makes up for it: five
      // characters start at 272 and end at 368, centred on 640.
      int x = (649 - 21 * len) / 2;
      for (const char* p = text; *p; ++p) {
        // Cells 0 to 9 of the strip are the digits and cell 11 is the dot.
        const int cell = *p == '.' ? 11 : *p - '0';
        CselDrawQuad(parts, x, 352, 24, 32, 24 * cell, 128, 24, 32, time_colour, 0, 456);
        x += *p == '.' ? 12 : 21;
      }
    } else {
      // A negative limit has no number to show, so one fixed 48 pixel picture takes its place.
      CselDrawQuad(parts, 296, 352, 48, 32, 288, 128, 48, 32, time_colour, 0, 456);
    }
  }
  FilterMode = 1;
  for (int i = 0; i < kCselSides; ++i) {
    // Panel value 0 gives an offset of 256, which puts the masks at -256 and 640, just off the
    // screen; value 1 gives 0 and brings them fully in. They are drawn in time_colour, so they
    // pulse along with the clock.
    const int offset = static_cast<int>(128.0f * (1.0f + std::cos(std::numbers::pi_v<float> * s.side_panels[static_cast<size_t>(i)])));
    CselDrawQuad(s.masks[1], i == 0 ? -offset : 384 + offset, 0, 256, 480, 0, 0, 256, 256, time_colour, 0, 264, i != 0);
  }
}

// ---- glyphs ----

void LoadCselGlyphs() {
  CselFreeTexture(&CselDecor.glyph_texture);
  CselDecor.glyphs = {};
  CselDecor.glyph_texture = LoadCselTexture("csel_Eg00");
}

void UpdateCselGlyphs(int32_t frame_counter) {
  // Every 40 frames at most one glyph starts, in the first free slot; if all slots are busy the
  // turn is skipped.
  if (frame_counter % 40 == 0) {
    for (CselGlyph& g : CselDecor.glyphs) {
      if (g.state != 0) continue;
      g = CselGlyph{};
      g.state = 1;
      g.glyph = RandNext() % 7;
      g.x = static_cast<float>(RandNext() % 640);
      g.y = static_cast<float>(150 + RandNext() % 298);
      g.hold = 30 + RandNext() % 60;
      g.drift = 0.25f + 0.75f * static_cast<float>(RandFloatStream(kMainRandStream));
      if (RandNext() % 2 == 1) g.drift = -g.drift;
      break;
    }
  }
  for (CselGlyph& g : CselDecor.glyphs) {
    if (g.state == 0) continue;
    // States run 1 for fading in, 10 for holding, 100 for fading out and 0 for free. The counter
    // is tested before it is raised, so each fade reaches 30, and 8.5 * 30 in DrawCselGlyphs is
    // exactly 255.
    if (g.state == 1 && g.counter > 29) {
      g.state = 10;
      g.counter = 0;
    } else if (g.state == 10 && g.counter >= g.hold) {
      g.state = 100;
      g.counter = 0;
    } else if (g.state == 100 && g.counter > 29) {
      g.state = 0;
      continue;
    }
    ++g.counter;
    g.x += g.drift;
  }
}

void DrawCselGlyphs() {
  BlendMode = 2;
  FilterMode = 2;
  for (const CselGlyph& g : CselDecor.glyphs) {
    if (g.state == 0) continue;
    float alpha = 255.0f;
    if (g.state == 1) alpha = std::trunc(8.5f * static_cast<float>(g.counter));
    if (g.state == 100) alpha = std::trunc(255.0f - 8.5f * static_cast<float>(g.counter));
    // x is the middle of the 512 pixel strip, hence the 256 taken off.
    CselDrawQuad(CselDecor.glyph_texture, static_cast<int>(g.x - 256.0f), static_cast<int>(g.y), 512, 32, 0,
                 32 * g.glyph, 512, 32, CselWhite(alpha), 0, 266);
  }
  BlendMode = 1;
  FilterMode = 1;
}

// ---- chains ----

void LoadCselChains() {
  // Frees the old textures first, since the handles are overwritten next; each strip then starts
  // afresh from its table entry.
  ReleaseCselChains();
  CselDecor.chain_textures[0] = LoadCselTexture("csel_Chain00");
  CselDecor.chain_textures[1] = LoadCselTexture("csel_Chain01");
  CselDecor.chain_tint = 0.0f;
  for (size_t i = 0; i < CselDecor.chains.size(); ++i) {
    const ChainStart& c = kChains[i];
    CselChainStrip& s = CselDecor.chains[i];
    s = CselChainStrip{};
    s.x = c.x;
    s.angle = c.angle;
    s.texture = c.texture;
    s.kind = c.kind;
    s.limit = c.limit;
    s.speed = c.speed;
    s.pause = c.pause;
  }
}

void ReleaseCselChains() {
  for (TextureHandle& t : CselDecor.chain_textures) CselFreeTexture(&t);
}

// Moves each chain, or lets it rest after a turn. The counter also rises while a chain moves, so
// it is set to zero at each change of state and the rest is measured from the turn.
void UpdateCselChains() {
  CselDecor.chain_tint = std::min(1.0f, CselDecor.chain_tint + 1.0f / 300.0f);
  for (CselChainStrip& s : CselDecor.chains) {
    if (s.kind == 0 && s.state == 0) {
      s.position += s.speed;
      if (s.position < 0.0f || s.position > s.limit) {
        // Clamping makes the chain stop exactly on 0 or limit before it reverses.
        s.position = std::clamp(s.position, 0.0f, s.limit);
        s.state = 1;
        s.counter = 0;
      }
    } else if (s.kind == 0) {
      if (s.counter > s.pause) {
        s.speed = -s.speed;
        s.state = 0;
        s.counter = 0;
      }
    } else if (s.state == 0) {
      s.position += s.speed;
      if (s.position > s.limit) {
        s.position = 0.0f;
        s.state = 1;
        s.counter = 0;
      }
    } else if (s.counter > s.pause) {
      // Even a pause of 0 costs one frame, because this frame only switches the state back and the
      // movement resumes on the next.
      s.state = 0;
      s.counter = 0;
    }
    ++s.counter;
  }
}

void DrawCselChains() {
  FilterMode = 2;
  const uint32_t colour = 0xFF000000u | CselGrey(std::trunc(CselDecor.chain_tint * 255.0f));
  for (const CselChainStrip& s : CselDecor.chains) {
    TextureHandle t = CselDecor.chain_textures[static_cast<size_t>(s.texture & 1)];
    if (!HandleTexture(t)) continue;
    const float w = s.texture == 0 ? 32.0f : 16.0f;
    // The strip itself stays put, anchored at the middle of its lower edge; position only shifts
    // the part of the texture that is shown, which makes the chain seem to run.
    GrpDrawRotSprite(nullptr, t, std::trunc(s.x), std::trunc(s.y), 0.0f, w, 512.0f, w / 2.0f, 512.0f, 0,
                     static_cast<int>(s.position), static_cast<int>(w), 512, 0.0f, 0.0f, Radians(s.angle), colour, 0,
                     261 + 256);
  }
  FilterMode = 1;
}

// ---- rings and glints ----

void LoadCselRings() {
  CselFreeTexture(&CselDecor.ring_texture);
  CselDecor.rings = {};
  CselDecor.glints = {};
  CselDecor.glint_countdown = 90;
  CselDecor.ring_texture = LoadCselTexture("csel_ef00");
}

// Rings start on a fixed beat of 60 frames, glints on a random countdown. Both reuse the first
// free slot and are freed by resetting the record.
void UpdateCselRings(int32_t frame_counter) {
  CselDecorations& d = CselDecor;
  if (frame_counter % 60 == 0) {
    for (CselRing& r : d.rings) {
      if (r.state != 0) continue;
      // The values are positional, so they depend on the order in which CselRing declares its
      // fields.
      r = CselRing{1, 0, 0.1f, 0.05f, 0.0f};
      break;
    }
  }
  for (CselRing& r : d.rings) {
    if (r.state == 0) continue;
    if (r.state == 1) {
      r.alpha += 1.0f / 30.0f;
      if (r.alpha > 1.0f) {
        r.state = 10;
        r.alpha = 1.0f;
        r.counter = 0;
      }
    } else if (r.state == 10) {
      if (r.counter > 60) {
        r.state = 100;
        r.counter = 0;
      }
    } else if (r.state == 100) {
      r.alpha -= 1.0f / 30.0f;
      if (r.alpha <= 0.0f) {
        r = CselRing{};
        continue;
      }
    }
    ++r.counter;
    r.radius += r.growth;
    // Growth loses 2 percent a frame, so a ring slows down and can gain at most fifty times its
    // first growth in radius.
    r.growth *= 0.98f;
  }
  // With no free slot the countdown is not renewed; it goes on falling below 1 and the search
  // repeats every frame until a glint ends.
  if (d.glint_countdown < 1) {
    for (CselGlint& g : d.glints) {
      if (g.state != 0) continue;
      g = CselGlint{};
      g.state = 1;
      g.column_bit = RandNext() % 2;
      g.direction_bit = RandNext() % 2;
      g.speed = 0.8f + static_cast<float>(RandFloatStream(kMainRandStream));
      d.glint_countdown = 20 + RandNext() % 90;
      break;
    }
  }
  --d.glint_countdown;
  for (CselGlint& g : d.glints) {
    if (g.state == 0) continue;
    g.rise += g.speed;
    // Glints are drawn at 412 - rise, so by 480 one is well above the top edge and its slot can be
    // reused.
    if (g.rise > 480.0f) {
      g = CselGlint{};
      continue;
    }
    g.phase += g.direction_bit ? -0.005f : 0.005f;
    // Keeps the phase within one turn in both directions: -0.005 becomes 0.995. One full sway
    // takes 200 frames.
    g.phase -= std::floor(g.phase);
    ++g.counter;
  }
}

void DrawCselRings() {
  BlendMode = 2;
  FilterMode = 2;
  const CselDecorations& d = CselDecor;
  for (const CselRing& r : d.rings) {
    if (r.state == 0) continue;
    // The height uses 24 against 128 for the width, which flattens the ring into an ellipse
    // centred on (320, 420).
    const int w = static_cast<int>(128.0f * r.radius), h = static_cast<int>(24.0f * r.radius);
    CselDrawQuad(d.ring_texture, (640 - w) / 2, 420 - h / 2, w, h, 0, 0, 128, 128, CselWhite(255.0f * r.alpha), 0,
                 266);
  }
  for (const CselGlint& g : d.glints) {
    if (g.state == 0) continue;
    const int x = static_cast<int>(312.0f + 24.0f * std::sin(g.phase * 2.0f * std::numbers::pi_v<float>));
    const int y = static_cast<int>(412.0f - g.rise);
    CselDrawQuad(CharaSelectBgPartsTexture.texture, x, y, 16, 16, 16 * (19 + g.column_bit), 80, 16, 16, 0xFFFFFFFF, 0,
                 267);
  }
  BlendMode = 1;
  FilterMode = 1;
}

// ---- grid ----

void LoadCselGrid() {
  // The icon texture goes first because the next line wipes the record that holds its handle.
  CselFreeTexture(&CselGrid.icons);
  CselGrid = CselGridRecord{};
  for (int32_t i = 0; i < kCselGridCells; ++i) {
    CselGridCell& c = CselGrid.cells[static_cast<size_t>(i)];
    const int32_t row = i / kCselGridColumns, column = i % kCselGridColumns;
    c.index = i;
    // Cells are uncovered in a snake: even rows from the left, odd rows from the right, each row
    // one step later. Row 0 runs from 0 to 8, while in row 1 the rightmost cell has 1 and the
    // leftmost 9. The highest value is 14.
    c.reveal_order = row + (row % 2 == 0 ? column : kCselGridColumns - 1 - column);
    c.character = CharaSelectGrid[static_cast<size_t>(i)];
    c.x = 136 + 40 * column;
    c.y = 38 + 45 * row;
    c.cover = 1.0f;
  }
  CselGrid.cursors[0].frame = 9;
  // Starting at 9 and 11, the cursors step to 0 and 2 on their first advance, so the two
  // animations run two frames apart.
  CselGrid.cursors[1].frame = 11;
  CselGrid.icons = LoadCselTexture("csel_icon00");
  CselGrid.exists = true;
}

// Uncovers the grid and then keeps the cursors moving. ready is set once every cell is uncovered,
// empty ones included, and it is what the cursors, the clock and the side panels wait for.
void UpdateCselGrid(int32_t frame_counter) {
  CselGridRecord& g = CselGrid;
  if (!g.exists || frame_counter < 30) return;
  // The threshold rises every four frames and each cell then takes about 20 frames to turn. The
  // last cell, with order 14, starts at clock 60, so the grid is ready about 80 frames after it
  // begins.
  const int32_t threshold = g.reveal_clock / 4;
  bool covered = false;
  for (CselGridCell& c : g.cells) {
    if (c.reveal_order < threshold) c.cover = std::max(0.0f, c.cover - 0.05f);
    if (c.cover > 0.0f) covered = true;
  }
  if (!covered && !g.ready) g.ready = 1;
  if (g.ready) {
    for (CselCursorAnim& a : g.cursors) {
      if (++a.tick % 2 == 0) a.frame = (a.frame + 1) % 10;
      a.scroll = (a.scroll + 18) % 512;
    }
  }
  ++g.reveal_clock;
}

void DrawCselGrid() {
  const CselGridRecord& g = CselGrid;
  if (!g.exists) return;
  for (const CselGridCell& c : g.cells) {
    if (c.character == kCselEmptyCell) continue;
    const int32_t icon = CselIconOfCharacter(c.character);
    // A character without an icon still gets a half transparent dark square, so its cell does not
    // look empty.
    if (icon < 0) {
      GrpDrawColorRect(nullptr, c.x + 12, c.y + 20, 24, 24, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 356 + 256);
      continue;
    }
    if (!HandleTexture(g.icons)) continue;
    // A full cover turns the icon 90 degrees, edge on; as cover falls it swings round to face the
    // player and its added brightness fades.
    const float turn = Radians(90.0f * c.cover);
    GrpDrawRotSprite(nullptr, g.icons, static_cast<float>(c.x + 24), static_cast<float>(c.y + 32), 0.0f, 48.0f, 64.0f,
                     24.0f, 32.0f, 48 * (icon % 10), 64 * (icon / 10), 48, 64, turn, turn, 0.0f, 0xFFFFFFFF,
                     c.cover != 0.0f ? CselGrey(255.0f * c.cover) : 0u, 356 + 256);
  }
  if (!g.ready) return;
  TextureHandle cursor = CharaSelectCursorTexture.texture;
  for (int i = 0; i < kCselSides; ++i) {
    const CharaSelectCursorState& r = CharaSelectCursor[static_cast<size_t>(i)];
    // A side without a pad, or with a cell outside the grid, has no cursor; the range test also
    // guards the array access below.
    if (r.pad < 0 || r.cell < 0 || r.cell >= kCselGridCells) continue;
    const CselGridCell& c = g.cells[static_cast<size_t>(r.cell)];
    const CselCursorAnim& a = g.cursors[static_cast<size_t>(i)];
    const int32_t icon = CselIconOfCharacter(c.character);
    // The highlighted icons lie four rows below the normal ones, in the same order. An empty cell
    // has no icon, so only the cursor frame is drawn there.
    if (icon >= 0)
      CselDrawQuad(g.icons, c.x, c.y, 48, 64, 48 * (icon % 10), 64 * (icon / 10 + 4), 48, 64, 0xFFFFFFFF, 0, 357);
    uint32_t pulse = 0;
    // Triangle wave from 0 to 255 and back: scroll 200 gives 200, scroll 300 gives 211. The pulse
    // stops once the side has chosen its character.
    if (r.sub_state == kCselChoosingChara) pulse = CselGrey(static_cast<float>(a.scroll < 256 ? a.scroll : 511 - a.scroll));
    // Each side has its own run of ten animated cells, plus one fixed cell at 20 or 21 that is
    // drawn on top.
    const int32_t f0 = a.frame + 10 * i, f1 = 20 + i;
    CselDrawQuad(cursor, c.x - 8, c.y, 64, 64, 64 * (f0 % 10), 64 * (f0 / 10), 64, 64, 0xFFFFFFFF, pulse, 358);
    CselDrawQuad(cursor, c.x - 8, c.y, 64, 64, 64 * (f1 % 10), 64 * (f1 / 10), 64, 64, 0xFFFFFFFF, pulse, 359);
  }
}

void ReleaseCselDecorations() {
  CselFreeTexture(&CselDecor.glyph_texture);
  CselFreeTexture(&CselDecor.ring_texture);
  ReleaseCselChains();
  CselFreeTexture(&CselGrid.icons);
  // Clearing the record also clears exists, so UpdateCselGrid and DrawCselGrid return at once
  // until the grid is loaded again.
  CselGrid = CselGridRecord{};
}

// ---- timers and fade ----

void UpdateSelectTimers() {
  // A negative limit stands for no limit and is left alone. A running clock is held at zero,
  // because falling below it would make the display switch to the picture for no limit.
  if (SelectTimeLimit > 0.0f) SelectTimeLimit = std::max(0.0f, SelectTimeLimit - 1.0f / 60.0f);
  SelectTimeAlpha = std::min(1.0f, SelectTimeAlpha + 1.0f / 30.0f);
}

void DrawClosingFade() {
  if (SelectFadeOut == 0.0f) return;
  // The closing fade goes to white, unlike the black one at the opening.
  const uint32_t c = (static_cast<uint32_t>(std::clamp(255.0f * SelectFadeOut, 0.0f, 255.0f)) << 24) | 0xFFFFFF;
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, c, c, c, c, 512 + 256);
}

// ---- the screen ----

void LoadCharaSelectScreen() {
  LoadSelectPreviews();
  InitStyleChoosers();
  LoadStyleChooserTextures();
  LoadCselLayerSet(0);
  CharaSelectBgPartsTexture.Load();
  LoadCselGlyphs();
  LoadCselChains();
  LoadCselRings();
  CharaSelectCursorTexture.Load();
  LoadCselGrid();
  // The sides are set up last, when the grid exists: the header says a cell lookup gives -1 before
  // that.
  SetupCharaSelectSides(0);
}

// Steps everything for one frame. UpdateCselGrid comes late, so the pieces above it see ready one
// frame after it is set.
void UpdateCharaSelectLayers() {
  const int32_t frame = SceneCharaSelect.frame_counter;
  UpdateSelectPreviews(CselGrid.ready);
  UpdateCselLayerSet(frame, CselGrid.ready);
  // The clock stands still while a dialog is open and until the grid is ready.
  if (!SceneCharaSelect.dialog && CselGrid.ready) UpdateSelectTimers();
  UpdateCselGlyphs(frame);
  UpdateCselChains();
  UpdateCselRings(frame);
  UpdateCselGrid(frame);
  UpdateStyleChoosers();
  UpdateColourLists();
}

// The colour lists are missing here because UpdateColourLists already draws them during the
// update.
void DrawCharaSelectLayers() {
  DrawSelectPreviews();
  DrawCselLayerSet(CselGrid.ready, SelectTimeLimit, SelectTimeAlpha);
  DrawCselGlyphs();
  DrawCselChains();
  DrawCselRings();
  DrawCselGrid();
  DrawStyleChoosers();
  DrawClosingFade();
}

void ReleaseCharaSelectLayers() {
  ReleaseSelectPreviews();
  ReleaseStyleChooserTextures();
  ReleaseCselLayerSet();
  CharaSelectCursorTexture.Release();
  CharaSelectBgPartsTexture.Release();
  ReleaseCselDecorations();
}
