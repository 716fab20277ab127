// The choosers' per-frame fades and their drawing: the style discs and plates, the spin of
// a decided style, and the colour lists with their swatches.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Quillkit/GrpManager.h"
#include "scenes/CharaSelectChooser.h"
#include "scenes/CharaSelectLayers.h"
#include "scenes/SelectPreview.h"

namespace {

// These handles are filled by LoadStyleChooserTextures and freed and nulled by
// ReleaseStyleChooserTextures. The discs go straight to GrpDrawRotSprite, so the drawing code
// tests them for null itself; the style plates rely on the test inside CselDrawQuad.
TextureHandle DiscTextures[2] = {};
TextureHandle StyleTexture = nullptr;

}  // namespace

// Puts both records back to the closed phase and sets the resting point of a decided style's icon.
// 151 and 489 add up to 640, so the two sides mirror each other.
void InitStyleChoosers() {
  for (int i = 0; i < kCselSides; ++i) {
    StyleChoosers[static_cast<size_t>(i)] = StyleChooserRecord{};
    StyleChoosers[static_cast<size_t>(i)].x = i == 0 ? 151 : 489;
    StyleChoosers[static_cast<size_t>(i)].y = 50;
  }
}

void LoadStyleChooserTextures() {
  // Releasing first means a second load does not overwrite handles that are still held.
  ReleaseStyleChooserTextures();
  DiscTextures[0] = LoadTexture(".\\grp\\c_sel_KV\\csel_Disk00");
  DiscTextures[1] = LoadTexture(".\\grp\\c_sel_KV\\csel_Disk01");
  StyleTexture = LoadTexture(".\\grp\\c_sel_KV\\csel_style00");
}

void ReleaseStyleChooserTextures() {
  for (TextureHandle& t : DiscTextures) CselFreeTexture(&t);
  CselFreeTexture(&StyleTexture);
}

// Steps each chooser by one frame. Open fades in over 16 frames; Decided fades out over about 30
// and then moves on to Spin by itself; Spin ends in Shown. In the other phases alpha runs down to
// zero.
void UpdateStyleChoosers() {
  for (StyleChooserRecord& c : StyleChoosers) {
    ++c.frame_counter;
    // The swing returns to zero from either side in 12 steps; the clamps stop it from crossing
    // zero and swinging back.
    if (c.swing > 0.0f) c.swing = std::max(0.0f, c.swing - 1.0f / 12.0f);
    if (c.swing < 0.0f) c.swing = std::min(0.0f, c.swing + 1.0f / 12.0f);
    if (c.phase == kStylePhaseOpen) {
      c.alpha = std::min(1.0f, c.alpha + 1.0f / 16.0f);
    } else if (c.phase == kStylePhaseDecided) {
      c.alpha -= 1.0f / 30.0f;
      if (c.alpha <= 0.0f) {
        c.alpha = 0.0f;
        c.phase = kStylePhaseSpin;
      }
    } else {
      c.alpha = std::max(0.0f, c.alpha - 1.0f / 16.0f);
    }
    // Cosine easing of alpha: 0.25 becomes about 0.15, 0.5 stays 0.5, and both ends are flat.
    c.eased_alpha = (1.0f - std::cos(std::numbers::pi_v<float> * c.alpha)) / 2.0f;
    c.flash = std::max(0.0f, c.flash - 1.0f / 30.0f);
    c.second_flash = std::max(0.0f, c.second_flash - 1.0f / 16.0f);
    // The short circuits matter: ticks count only during Spin, and spin_frame moves on every
    // second tick. From zero, frame 15 is reached on tick 30, which ends the spin. second_flash is
    // set after its own decay above, so the first Shown frame has it at full strength.
    if (c.phase == kStylePhaseSpin && ++c.spin_tick % 2 == 0 && ++c.spin_frame > 14) {
      c.phase = kStylePhaseShown;
      c.second_flash = 1.0f;
    }
  }
}

namespace {

// Takes degrees and returns radians, the unit std::sin and the sprite call need.
float Degrees(float a) { return a * std::numbers::pi_v<float> / 180.0f; }
float Wrap360(float a) {
  // fmod keeps the sign of its input, so -60 stays -60 here and the next line turns it into 300.
  a = std::fmod(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

void DrawPart(TextureHandle t, int x, int y, int w, int h, int u, int v, uint32_t colour, uint32_t additive,
              uint32_t priority) {
  CselDrawQuad(t, x, y, w, h, u, v, w, h, colour, additive, priority);
}

// Draws one side in two parts: the discs, plates and wheel while alpha is not zero, then the
// spinning or resting icon. A chooser that reached Spin through Decided has alpha zero, so only
// the second part is left by then.
void DrawOneStyleChooser(int side) {
  const StyleChooserRecord& c = StyleChoosers[static_cast<size_t>(side)];
  const bool s1 = side != 0;
  TextureHandle parts = CharaSelectBgPartsTexture.texture;
  TextureHandle cursor = CharaSelectCursorTexture.texture;
  if (c.alpha != 0.0f) {
    // A decided chooser uses the raw alpha so that its fade, shrinking and travel all run at one
    // linear pace.
    const float e = c.phase == kStylePhaseDecided ? c.alpha : c.eased_alpha;
    // A swing of 1 gives 60 degrees, exactly one place on the wheel, so the wheel starts one style
    // away and settles as swing reaches zero.
    const float swing_angle = 60.0f * std::sin(Degrees(c.swing * 90.0f));
    float X = s1 ? 532.0f : 108.0f, Y = 372.0f;
    // The centre travels from the wheel's place to the icon's resting point as alpha falls. On
    // side 0 at alpha 0.5 it is at (129, 211), between (108, 372) and (151, 50).
    if (c.phase == kStylePhaseDecided) {
      X += std::trunc((static_cast<float>(c.x) - X) * (1.0f - c.alpha));
      Y += std::trunc((1.0f - c.alpha) * (static_cast<float>(c.y) - 372.0f));
    }
    // While opening, disc 0 shrinks from 1227 to 409 pixels as disc 1 grows from 0 to 409. Once
    // decided, disc 0 shrinks from 409 to 32.
    const float size0 = c.phase == kStylePhaseDecided ? std::trunc(377.0f * c.alpha + 32.0f)
                                                      : std::trunc(409.0f * (3.0f - 2.0f * e));
    float rot0 = c.disc_angle - swing_angle;
    if (s1) rot0 = 360.0f - rot0;
    const float size1 = std::trunc(409.0f * e);
    const float rot1 = static_cast<float>(c.frame_counter);
    const float flip = s1 ? Degrees(180.0f) : 0.0f;
    FilterMode = 2;
    if (DiscTextures[0])
      GrpDrawRotSprite(nullptr, DiscTextures[0], X, Y, 0.0f, size0, size0, size0 / 2, size0 / 2, 0, 0, 256, 256, 0.0f,
                       flip, Degrees(Wrap360(rot0)), CselWhite(200.0f * e), 0, 346 + 256);
    if (DiscTextures[1])
      GrpDrawRotSprite(nullptr, DiscTextures[1], X, Y, 0.0f, size1, size1, size1 / 2, size1 / 2, 0, 0, 256, 256, 0.0f,
                       flip, Degrees(Wrap360(rot1)), CselWhite(200.0f * e), 0, 346 + 256);
    int s = static_cast<int>(96.0f * (1.0f - c.eased_alpha));
    if (!s1) s = -s;
    const uint32_t add = CselGrey(std::trunc(128.0f * c.flash));
    const float label_alpha = 255.0f * (1.0f - std::fabs(c.swing)) * c.alpha;
    // The lit plate, label and number wait until the wheel stands still; label_alpha also fades
    // the style name in as the swing dies down.
    if (c.swing == 0.0f) {
      static constexpr int kLabelU[3] = {384, 272, 272}, kLabelV[3] = {64, 64, 96};
      const size_t ix = static_cast<size_t>(std::clamp(c.index, 0, 2));
      DrawPart(StyleTexture, (s1 ? 368 : 16) + s, 300, 256, 32, 256 * side, 0, CselWhite(255.0f * e), add, 347);
      DrawPart(StyleTexture, (s1 ? 408 : 120) + s, 300, 112, 32, kLabelU[ix], kLabelV[ix], CselWhite(label_alpha), add, 348);
      DrawPart(StyleTexture, (s1 ? 388 : 220) + s, 300, 32, 32, 272 + 32 * c.index, 128, CselWhite(label_alpha), add, 348);
    }
    DrawPart(parts, (s1 ? 416 : -32) + s, 274, 256, 24, 0, 160, CselWhite(255.0f * c.alpha), 0, 348);
    DrawPart(parts, (s1 ? 424 : 100) + s, 276, 112, 16, 400, 0, CselWhite(255.0f * c.alpha), 0, 349);
    // The name plate slides in from 256 px away, the wheel from 96.
    const float slide = 1.0f - std::sin(Degrees(c.eased_alpha * 90.0f));
    int s2 = static_cast<int>(256.0f * slide);
    if (!s1) s2 = -s2;
    DrawPart(StyleTexture, (s1 ? 352 : 16) + s2, 340, 272, 64, 0, 64 * (side + 1), CselWhite(255.0f * c.alpha), 0, 351);
    DrawPart(StyleTexture, (s1 ? 376 : 120) + s2, 340, 144, 64, 144 * side, 64 * (c.index + 3), CselWhite(label_alpha), 0,
             352);
    int s3 = static_cast<int>(96.0f * slide);
    if (!s1) s3 = -s3;
    // Bars sit every 60 degrees on a circle of radius 155. At rest, bar 1 of side 0 lands at (16,
    // 300), exactly under the lit plate drawn above, so changing the radius or centre means moving
    // that plate too.
    for (int j = s1 ? -2 : -1; j <= (s1 ? 2 : 3); ++j) {
      const float theta = Degrees(Wrap360(60.0f * static_cast<float>(j)) - swing_angle);
      const int x = static_cast<int>(155.0f * std::sin(theta) + (s1 ? 502.0f : -118.0f)) + s3;
      const int y = static_cast<int>(378.0f - 155.0f * std::cos(theta));
      DrawPart(StyleTexture, x, y, 256, 32, 256 * side, 32, CselWhite(255.0f * c.alpha), 0, 347);
    }
  }
  // The icons are stored in another order than the chooser index: index 0 uses icon 1 and index 1
  // uses icon 0.
  static constexpr int kIcon[3] = {1, 0, 2};
  const int icon = kIcon[std::clamp(c.index, 0, 2)];
  // Each icon takes 112 pixels of the sheet, two pictures of 56; offset_u 56 picks the second,
  // which is laid over the first and fades with second_flash.
  auto draw_icon = [&](uint32_t colour, int offset_u, uint32_t priority) {
    DrawPart(cursor, c.x - 28, c.y - 28, 56, 56, 112 * (icon % 10) + offset_u, 288, colour, 0, priority);
  };
  if (c.phase == kStylePhaseSpin) {
    const int f = c.spin_frame;
    DrawPart(cursor, c.x - 24, c.y - 24, 48, 48, 48 * (f % 10), 192 + 48 * (f / 10), CselWhite(255.0f), 0, 356);
    if (f >= 8) draw_icon(CselWhite(255.0f), 0, 356);
  } else if (c.phase == kStylePhaseShown) {
    draw_icon(CselWhite(255.0f), 0, 356);
    draw_icon(CselWhite(255.0f * c.second_flash), 56, 357);
    // The plate slides in 64 pixels from the outer edge while fading in: on side 0 from -48 to 16.
    const int x = s1 ? static_cast<int>(520.0f + 64.0f * c.second_flash) : static_cast<int>(16.0f - 64.0f * c.second_flash);
    DrawPart(parts, x, 44, 104, 16, 336, 16 * (icon + 5), CselWhite(255.0f * (1.0f - c.second_flash)), 0, 357);
  }
}

// Draws one row of the list. A negative k means the random row, which has no swatch or number.
void DrawColourRow(int side, int32_t k, int32_t slot, float x, float y, float grey, bool highlighted,
                   TextureHandle swatches) {
  TextureHandle parts = CharaSelectBgPartsTexture.texture;
  const uint32_t tint = 0xFF000000 | CselGrey(grey);
  // Rows further back get a lower priority: slots 0 to 5 use 352, slots 30 to 35 use 347.
  const uint32_t priority = static_cast<uint32_t>(352 - slot / 6);
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  DrawPart(parts, ix, iy, 304, 16, 0, highlighted ? 16 : 0, tint, 0, priority);
  const int sx = ix + (side == 0 ? 254 : 10);
  if (k < 0) {
    DrawPart(parts, ix + (side == 0 ? 212 : 12), iy, 64, 16, 304, 80, tint, 0, priority);
    return;
  }
  // Without swatches a black box holds the place. It adds 256 itself because only CselDrawQuad
  // adds that to the priority.
  if (swatches)
    DrawPart(swatches, sx, iy, 32, 16, (k % 8) * 32, (k / 8) * 16, tint, 0, priority);
  else
    GrpDrawColorRect(nullptr, sx, iy, 32, 16, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, priority + 256);
  // Only the front column is numbered, from 1 and in two digits, so k = 8 shows 09.
  if (slot < 6) {
    const int n = k + 1, dx = ix + (side == 0 ? 262 : 17);
    DrawPart(CharaSelectCursorTexture.texture, dx, iy, 16, 16, 16 * (n / 10), 160, tint, 0, priority);
    DrawPart(CharaSelectCursorTexture.texture, dx + 16, iy, 16, 16, 16 * (n % 10), 160, tint, 0, priority);
  }
}

// Six rows per column, each column set further inwards and 3 pixels lower. Slot 8 is column 1, row
// 2: (-104, 325) on side 0 and (440, 325) on side 1.
void SlotPosition(int side, int32_t s, float* x, float* y) {
  const float col = static_cast<float>(s / 6), row = static_cast<float>(s % 6);
  *x = side == 0 ? 16.0f * col + 4.0f * row - 128.0f : 464.0f - 16.0f * col - 4.0f * row;
  *y = 290.0f + 16.0f * row + 3.0f * col;
}

void DrawColourList(int side, const SelectPreview& p) {
  const ColourListRecord& l = p.colours;
  if (l.alpha <= 0.0f) return;
  const CharaSelectCursorState& r = CharaSelectCursor[static_cast<size_t>(side)];
  // The loader thread may be making the swatches while the side is not shown.
  TextureHandle swatches = p.visible.load(std::memory_order_acquire) == 1 ? p.swatches : nullptr;
  const float slide_in = (1.0f - l.alpha) * 276.0f * (side == 0 ? -1.0f : 1.0f);
  // The selected row moves out 4 pixels a frame up to 32, so it stops after 8 frames.
  const float slide_out = static_cast<float>(std::min(4 * l.slide_frames, 32)) * (side == 0 ? 1.0f : -1.0f);
  for (int32_t k = 0; k < kCselColourCount; ++k) {
    const int32_t slot = l.slot[static_cast<size_t>(k)], prev = l.previous_slot[static_cast<size_t>(k)];
    float x, y, px, py;
    SlotPosition(side, slot, &x, &y);
    SlotPosition(side, prev, &px, &py);
    float grey = 255.0f / static_cast<float>(slot / 6 + 1);
    // move_fraction 1 shows the previous slots and 0 the new ones; position and brightness blend
    // together so rows do not jump between columns.
    if (l.move_fraction != 0.0f) {
      const float f = l.move_fraction;
      x = x + (px - x) * f;
      y = y + (py - y) * f;
      grey = grey + (255.0f / static_cast<float>(prev / 6 + 1) - grey) * f;
    }
    const bool current = k == r.colour && !l.random_selected;
    if (current) x += slide_out;
    DrawColourRow(side, k, slot, x + slide_in, y, grey, current && slot < 6, swatches);
  }
  // The random row takes the place a seventh row of the front column would have, at y = 290 + 6 *
  // 16 = 386.
  float rx = side == 0 ? -104.0f : 440.0f;
  if (l.random_selected) rx += slide_out;
  DrawColourRow(side, -1, 0, rx + slide_in, 386.0f, 255.0f, l.random_selected != 0, nullptr);
  TextureHandle parts = CharaSelectBgPartsTexture.texture;
  const int plate_x = (side == 0 ? -32 : 416) + static_cast<int>(slide_in);
  DrawPart(parts, plate_x, 268, 256, 24, 0, 160, 0xFFFFFFFF, 0, 352);
  DrawPart(parts, plate_x + (side == 0 ? 148 : 8), 270, 96, 16, 304, 0, 0xFFFFFFFF, 0, 353);
}

}  // namespace

void DrawStyleChoosers() {
  FilterMode = 2;
  for (int i = 0; i < kCselSides; ++i) DrawOneStyleChooser(i);
  FilterMode = 1;
}

// Steps the lists and also draws them; DrawStyleChoosers does not, so leaving out this call hides
// the lists.
void UpdateColourLists() {
  for (int i = 0; i < kCselSides; ++i) {
    SelectPreview* p = SelectPreviews[static_cast<size_t>(i)].get();
    if (!p) continue;
    ColourListRecord& l = p->colours;
    if (CharaSelectCursor[static_cast<size_t>(i)].sub_state == kCselChoosingColour) {
      // Covers a tenth of the remaining way plus 0.01, giving 0.11, then 0.209; the constant lets
      // it actually reach 1.
      l.alpha = std::min(1.0f, l.alpha + (1.0f - l.alpha) / 10.0f + 0.01f);
      ++l.open_frames;
      ++l.slide_frames;
    } else {
      // Closing starts slowly and speeds up: 0.003 at alpha 1, 0.053 at 0.5. Without the 0.03 a
      // fully open list would stay open.
      l.alpha = std::max(0.0f, l.alpha - (1.0f - (l.alpha - 0.03f)) / 10.0f);
      l.open_frames = std::max(0, l.open_frames - 1);
      l.slide_frames = std::max(0, l.slide_frames - 1);
    }
    l.move_fraction = std::max(0.0f, l.move_fraction - 0.08f);
    DrawColourList(i, *p);
  }
}
