// The story screen: one global display state, stepped and queued once per frame.
#include "scenes/StoryDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "Quillkit/DxEffect.h"
#include "Quillkit/PageTexture.h"
#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "battle/BattleCamera.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageData.h"
#include "battle/BattleStageRuntime.h"
#include "media/FontFile.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/StoryScript.h"
#include "shell/RandomStreams.h"

// Holds the story screen's state and turns it into draw calls each frame. Script commands such as
// StartStoryEffect, ChangeStoryFace and ChangeStoryBackground change the state, and
// UpdateStoryDisplay then steps the one running effect, the camera, zoom and quakes, and queues
// backgrounds, bands, faces and text pages. Message pages are first rendered to a texture by
// MakeStoryMessageTexture and then revealed from it glyph by glyph. InitStoryDisplay must run
// before a story, as it frees old textures and loads the shared graphics.
StoryDisplayState StoryDisplay;

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kZoomDepth = 0.160105f;
constexpr int kFaceLayerDim = 460;
constexpr int kFaceLayerLit = 461;
constexpr uint32_t kLayerBucketBase = 256;
constexpr int kLineGap = 12;

StoryDisplayState& D() { return StoryDisplay; }

void Release(TextureHandle* t) {
  if (*t) ReleaseTextureObject(*t);
  *t = nullptr;
}
template <size_t N>
void ReleaseAll(std::array<TextureHandle, N>* textures) {
  for (TextureHandle& t : *textures) Release(&t);
}

// Clamped, because a value outside 0 to 255 would wrap in the top byte and turn a full fade into a
// faint one.
uint32_t Alpha(int32_t a, uint32_t rgb = 0xFFFFFF) {
  return (static_cast<uint32_t>(std::clamp(a, 0, 255)) << 24) | (rgb & 0xFFFFFF);
}
int Width(TextureHandle t) { return t && *t ? (*t)->width : 0; }
int Height(TextureHandle t) { return t && *t ? (*t)->height : 0; }

void Quad(TextureHandle t, int x, int y, int w, int h, int u, int v, int tw, int th, uint32_t colour, uint32_t bucket) {
  GrpDrawTexQuad(&g_GrpQueue, t, x, y, w, h, u, v, tw, th, colour, 0, bucket);
}
void FullScreen(uint32_t colour, uint32_t bucket) {
  GrpDrawColorRect(&g_GrpQueue, 0, 0, 640, 480, colour, colour, colour, colour, bucket);
}

// The fraction of the effect's wait still to run, scaled to 255.
// wait × 255 ÷ length in 64 bits: a script may give any wait up to the int32 limit.
int32_t ScaledAlpha(int32_t wait, int32_t length) {
  // A wait of 15 out of 60 gives 15 x 255 / 60 = 63. The length must not be 0; both callers see to
  // that.
  return static_cast<int32_t>(int64_t{wait} * 255 / length);
}

int32_t RemainingAlpha(const StoryEffect& e) { return e.initial_wait > 0 ? ScaledAlpha(e.wait, e.initial_wait) : 0; }

// Even values of b fade the tint out and odd ones fade it in, white for 0 and 1, black for 2 and
// 3. After a fade-in the tint stays at full alpha, and UpdateStoryDisplay keeps drawing it until
// another tint effect changes it.
void StepTint(StoryEffect& e) {
  const int32_t from = ScaledAlpha(e.wait, std::max(e.c, 1));
  switch (e.b) {
    case 0: D().tint = Alpha(from); break;
    case 1: D().tint = Alpha(255 - from); break;
    case 2: D().tint = Alpha(from, 0); break;
    case 3: D().tint = Alpha(255 - from, 0); break;
    default: break;
  }
}

// b 1 shakes sideways and b 0 up and down, changing sign with each step of the wait; other values
// draw a direction at random.
void StepShake(StoryEffect& e) {
  static constexpr std::array<std::pair<int32_t, int32_t>, 4> kOffsets{{{8, 0}, {-8, 0}, {0, 8}, {0, -8}}};
  const bool odd = (e.wait & 1) != 0;
  std::pair<int32_t, int32_t> o;
  if (e.b == 1) o = kOffsets[odd ? 1 : 0];
  else if (e.b == 0) o = kOffsets[odd ? 3 : 2];
  // Presentation only: a story inside a battle must not move the battle's counted draws.
  else o = kOffsets[static_cast<size_t>(RandNextStream(1)) % 4];
  D().shake_x = o.first;
  D().shake_y = o.second;
  // The last step must clear the offset, or pages and pictures, which add it to their position,
  // would stay 8 pixels off.
  if (e.wait == 0) D().shake_x = D().shake_y = 0;
}

// b 0 closes a window and other values open it. The focus is dropped at the end of the closing,
// not the start, so the band can fade first. lower_up alone shows nothing, as the lower band also
// needs a nonzero lower_alpha.
void StepWindow(StoryEffect& e, int32_t* alpha) {
  const int32_t left = RemainingAlpha(e);
  if (e.b == 0) {
    *alpha = left;
    if (e.wait == 0) {
      D().focus = kStoryNoFocus;
      D().lower_up = 0;
    }
  } else {
    *alpha = 255 - left;
    D().lower_up = 1;
  }
}

// Draws the old picture over the new one with falling alpha; with no old picture, black takes its
// place and the new one comes up out of it.
void DrawCrossFade(TextureHandle from, uint32_t bucket) {
  const StoryEffect& e = D().effect;
  const int32_t a = RemainingAlpha(e);
  if (from) Quad(from, D().shake_x, D().shake_y, 640, 480, 0, 0, Width(from), Height(from), Alpha(a), bucket);
  else FullScreen(Alpha(a, 0), bucket);
}

void StepCameraAndZoom(float f) {
  StoryDisplayState& d = D();
  if (d.descent_frames != 0) {
    // The step grows with the script's frame counter, so descent_frames sets a rate and not an
    // exact duration: at counter 100 with 60 frames it is 0.005 x 100 x 1.5 = 0.75 degrees.
    d.descent_angle += 0.005f * f * static_cast<float>(StoryScript.frame_counter) * (90.0f / d.descent_frames);
    if (d.descent_angle >= 90.0f) {
      d.descent_angle = 90.0f;
      d.descent_frames = 0;
    }
    // Falls along a sine from kStoryCameraHeight to 0, and 0 is also the value at which
    // UpdateStoryBattleCamera returns to the normal camera.
    StoryBattleOverrides.camera_height =
        static_cast<int32_t>(static_cast<float>(kStoryCameraHeight) * (1.0f - std::sin(d.descent_angle * kDegToRad)));
  }
  if (d.zoom_angle != 0) {
    // Runs from 90 down to 0 in even steps, 3 degrees each for 30 frames, while the zoom eases
    // from 1 to 1 - kZoomDepth. zoom_frames is nonzero whenever the angle is, which StartStoryZoom
    // ensures.
    d.zoom_angle = std::max(d.zoom_angle - (90.0f / d.zoom_frames) * f, 0.0f);
    BattleCamera.forced_zoom = 1.0f - std::sin((90.0f - d.zoom_angle) * kDegToRad) * kZoomDepth;
  }
}

// Negates the offset on every second call. The callers set the offset afresh in each step, so the
// negation lasts for that step alone.
void FlipShakePhase(int32_t* offset) {
  int32_t& phase = BattleCamera.story_pan_flag;
  phase ^= 1;
  if (phase == 0) *offset = -*offset;
}

void StepQuakes() {
  StoryQuake& q = D().quake;
  std::array<int32_t, 2>& shake = BattleCamera.story_pan;
  // This quake has priority, and the other one's angle stands still while it runs. The phase flips
  // on every third count, so from rest a counter of 12 gives a negated offset at 9 and at 3.
  if (q.ys_counter > 0) {
    shake[1] = q.ys_amplitude;
    if (q.ys_counter % 3 == 0) FlipShakePhase(&shake[1]);
    --q.ys_counter;
    return;
  }
  if (q.state != 0) {
    // State 1 builds up by 0.8 degrees per step, reaching 90 after 113 steps and holding there;
    // other nonzero states die down to 0 and end the quake.
    if (q.state == 1) {
      q.angle = std::min(q.angle + 0.8f, 90.0f);
    } else {
      q.angle -= 0.8f;
      if (q.angle <= 0) {
        q.angle = 0;
        q.state = 0;
      }
    }
    const float s = std::sin(q.angle * kDegToRad);
    // The stronger the quake, the faster the flips: the period is 4 just after the start, a flip
    // every 5 steps, and 0 at full strength, a flip in every step.
    q.period = static_cast<int32_t>(5.0f - 5.0f * s);
    int32_t& offset = shake[q.axis == 0 ? 0 : 1];
    offset = static_cast<int32_t>(s * static_cast<float>(q.amplitude));
    if (++q.counter > q.period) {
      q.counter = 0;
      FlipShakePhase(&offset);
    }
    return;
  }
  // With no quake running the pan is zeroed on every call, so a value written to it from elsewhere
  // does not last.
  shake = {};
  BattleCamera.story_pan_flag = 0;
  q = StoryQuake{};
}

// The band graphic's strip stretched over [x0, x1) of the band at y, mirrored when u1 < u0.
void BandStrip(int y, int x0, int x1, int u0, int u1, float t) {
  BloomEffectParams p;
  p.mode = 2;
  p.x = x0;
  p.y = y;
  p.w = x1 - x0;
  p.h = 204;
  p.shift = t;
  p.value = t;
  p.source = D().band;
  p.source_x = u0;
  // Negative for a mirrored strip: u from 128 to 32 gives -96, while the width on the screen stays
  // positive.
  p.source_w = u1 - u0;
  p.source_h = 204;
  p.bucket = kStoryFaceLayerBucket;
  DrawBloomEffect(&p);
}
void BandMake(int y, float t) {
  BloomEffectParams p;
  p.mode = 1;
  p.y = y;
  p.w = 640;
  p.h = 204;
  p.shift = t;
  p.value = t;
  p.bucket = kStoryFaceLayerBucket;
  DrawBloomEffect(&p);
}

// The upper band is drawn while lower_alpha is 0. During a window effect it follows upper_alpha;
// otherwise the focus decides its shape. The strips of one band meet end to end from 0 to 640,
// with a different cut of the graphic at 64 to 160 for an even focus, its mirror at 480 to 576 for
// an odd one, and both for style 2.
void DrawWindowBands() {
  const StoryDisplayState& d = D();
  if (d.lower_alpha == 0) {
    const int32_t code = d.effect.code;
    if (code == kEffectUpperWindow || code == kEffectLowerWindow) {
      const float t = std::min(static_cast<float>(d.upper_alpha) / 255.0f, 1.0f);
      if (t > 0) {
        BandStrip(32, 0, 640, 0, 32, t);
        BandMake(32, t);
      }
    } else if (d.focus != kStoryNoFocus) {
      const int32_t p = d.focus == kStoryWindowFocus ? 0 : d.focus % 2;
      const int32_t style = d.focus == kStoryWindowFocus ? 0 : d.slots[static_cast<size_t>(p)].style;
      if (d.focus == kStoryWindowFocus || style == 0) {
        BandStrip(32, 0, 640, 0, 32, 1);
      } else if (style == 2) {
        BandStrip(32, 0, 64, 0, 32, 1);
        BandStrip(32, 64, 160, 32, 128, 1);
        BandStrip(32, 160, 480, 0, 32, 1);
        BandStrip(32, 480, 576, 128, 32, 1);
        BandStrip(32, 576, 640, 0, 32, 1);
      } else if (p == 0) {
        BandStrip(32, 0, 64, 0, 32, 1);
        BandStrip(32, 64, 160, 32, 128, 1);
        BandStrip(32, 160, 640, 0, 32, 1);
      } else {
        BandStrip(32, 0, 480, 0, 32, 1);
        BandStrip(32, 480, 576, 128, 32, 1);
        BandStrip(32, 576, 640, 0, 32, 1);
      }
      // Comes after the strips with the same y and strength, as in every other use of this pair.
      BandMake(32, 1);
    }
  }
  if (d.lower_up && d.lower_alpha != 0) {
    const float t = static_cast<float>(d.lower_alpha) / 255.0f;
    BandStrip(324, 0, 640, 0, 32, t);
    BandMake(324, t);
  }
}

void DrawFace(int k, float f) {
  StoryDisplayState& d = D();
  const int32_t focus = d.focus;
  const int32_t focus_style = focus >= 0 && focus < kStoryMessageSlots ? d.slots[static_cast<size_t>(focus)].style : 0;
  int layer = kFaceLayerLit;
  uint32_t brightness = 255;
  // Stepped by an eighth before the early returns, so a face that is not drawn still dims or
  // brightens and has the right value when it shows.
  float& dim = d.dim[static_cast<size_t>(k)];
  if (k == focus || focus_style == 2) {
    dim = std::max(dim - 0.125f * f, 0.0f);
  } else {
    dim = std::min(dim + 0.125f * f, 1.0f);
    // An unfocused face is drawn on the side opposite the focus; on the same side it would lie
    // under the speaker's own face.
    if (focus < 0 || focus % 2 == k % 2) return;
    // Goes from 255 at dim 0 to 100 at dim 1; dim 0.5 gives 177.
    brightness = static_cast<uint32_t>((1.0f - dim) * 155.0f + 100.0f);
    layer = kFaceLayerDim;
  }
  const StoryMessageSlot& slot = d.slots[static_cast<size_t>(k)];
  if (slot.face_on != 1 || slot.face_index < 0 || slot.face_index >= kStoryFaceSlots || focus < 0) return;
  // Several slots share a side, so the one that spoke last there is the one drawn.
  if (d.last_speaker[static_cast<size_t>(k % 2)] != k) return;
  const int i = slot.face_index;
  const uint8_t flags = d.face_flags[static_cast<size_t>(i)];
  const bool odd = (i % 2) != 0;
  const int x_offset = k == 4 ? 24 : 0;
  const int y_offset = k == 4 ? 8 : 0;
  const uint32_t colour = 0xFF000000u | (brightness << 16) | (brightness << 8) | brightness;
  const uint32_t bucket = static_cast<uint32_t>(layer) + kLayerBucketBase;
  if (flags & 1) {
    // This call also advances the alternation, so the count runs on frames in which the face is
    // drawn. Null means the ordinary face.
    TextureHandle face = StepFaceAlternation(k);
    if (!face) face = d.faces[static_cast<size_t>(i)];
    const int w = Width(face), h = Height(face);
    const int slide = static_cast<int>(dim * 16.0f);
    // The picture stands on the lower edge, and a dimmed one sinks by up to 16 pixels and moves as
    // far outwards. A face 400 high at dim 1 starts at 0 + 16 + 480 - 400 = 96.
    const int y = y_offset + slide + (k == 4 ? 324 : 480) - h;
    const int x = odd ? 544 - w / 2 + x_offset + slide : 96 - w / 2 + x_offset - slide;
    // Odd slots read the picture from right to left, so both sides face inwards from one drawing
    // direction.
    const int u = odd ? w : 0, tw = odd ? -w : w;
    if (slot.silhouette) {
      // A silhouette is solid black for the upper four fifths, then shades into the picture: with
      // a height of 400 the shading starts at row 320.
      const int top = h * 4 / 5;
      Quad(face, x, y, w, top, u, 0, tw, top, 0xFF000000u, bucket);
      GrpDrawTexQuadGradient(&g_GrpQueue, face, x, y + top, w, h - top, u, top, tw, h - top, 0xFF000000u,
                             0xFF000000u, colour, colour, bucket);
    } else {
      Quad(face, x, y, w, h, u, 0, tw, h, colour, bucket);
    }
  }
  if (flags & 2) {
    TextureHandle plate = d.name_plates[static_cast<size_t>(i)];
    const int w = Width(plate), h = Height(plate);
    const int y = k == 4 ? 332 : 464 - h;
    const int x = (odd ? 480 : 160) - w / 2 + x_offset;
    Quad(plate, x, y, w, h, 0, 0, w, h, colour, bucket + 1);
    if (k < 4) {
      Quad(d.band, odd ? 384 : 0, y + 26, 256, 32, odd ? 128 : 0, 204, odd ? -128 : 128, 32, colour, bucket);
    }
  }
}

struct FontMetrics {
  FontHeader large, small;
  bool has_large = false, has_small = false;
};
FontMetrics Fonts() {
  FontMetrics m;
  m.has_large = ReadFontHeader(&FontImageLarge, &m.large) != 0;
  m.has_small = ReadFontHeader(&FontImageSmall, &m.small) != 0;
  return m;
}

bool IsPair(const std::string& t, size_t i, uint8_t a, uint8_t b) {
  // Both bytes are compared unsigned, since a plain char of 0x81 may be negative. The bound keeps
  // a lone last byte from matching.
  return i + 1 < t.size() && static_cast<uint8_t>(t[i]) == a && static_cast<uint8_t>(t[i + 1]) == b;
}

// Shows the first slot.shown characters of the focused page. The text is walked in two-byte units,
// a line break being one of them, and each unit is matched to its glyph by column and line, so
// this walk must agree with the layout made in MakeStoryMessageTexture.
void DrawPage(int k) {
  StoryDisplayState& d = D();
  const StoryMessageSlot& slot = d.slots[static_cast<size_t>(k)];
  if (k != d.focus || !slot.visible) return;
  const FontMetrics m = Fonts();
  if (!m.has_large) return;
  const int W = m.large.width, H = m.large.height;
  // Glyphs are set at 85 percent of the font width: a 32 wide font advances by 27 pixels. A slot
  // scale of 0 counts as 100 percent.
  const int P = W * 85 / 100;
  const float s = (slot.scale == 0 ? 100 : slot.scale) / 100.0f;
  const int step = static_cast<int>(static_cast<float>(P) * s);
  const int gh = static_cast<int>(s * static_cast<float>(H));
  TextureHandle tex = d.message_textures[static_cast<size_t>(k)];
  const int n = std::min(slot.shown, slot.length);
  int column = 0, line = 0, line_y = 0;
  const int ox = slot.x + d.shake_x, oy = slot.y + d.shake_y;
  // The readings of line j: one strip of the texture's reading rows, point-sampled.
  auto reading_strip = [&](int j, int width) {
    FilterMode = 1;
    // Text starts at x 32 in the texture, so the strip is drawn 32 pixels further left than the
    // text to line up with it, which leaves room for a reading that sticks out.
    Quad(tex, ox - 32, oy + (H + kLineGap) * j - 8, width, H, 0, kStoryRubyRow + H * j, width, H, 0xFFFFFFFF,
         kStoryGlyphBucket);
    FilterMode = 2;
  };
  FilterMode = 2;
  for (int c = 0; c < n; ++c) {
    const size_t i = static_cast<size_t>(c) * 2;
    if (slot.text[i] == '\r') {
      // The line is complete once its break is reached, so its readings can be shown in full.
      reading_strip(line, kStoryTextureWidth);
      line_y += gh + kLineGap;
      ++line;
      column = 0;
      continue;
    }
    const int x = ox + step * column, y = oy + line_y;
    // This pair comes from the extra font picture instead of the page texture, but still takes up
    // a column.
    if (IsPair(slot.text, i, 0x81, 0xDD)) {
      Quad(d.font_ex, x, y, step, gh, 0, 64, 32, 32, 0xFFFFFFFF, kStoryGlyphBucket);
    } else {
      // The source advances by the full font width W, the screen by the narrower step, so each
      // cell is squeezed to fit. The grey copy below, one pixel down and right, is the shadow.
      Quad(tex, x, y, step, gh, 32 + W * column, H * line, W, H, 0xFFFFFFFF, kStoryGlyphBucket);
      Quad(tex, x + 1, y + 1, step, gh, 32 + W * column, H * line, W, H, 0xFF404040, kStoryShadowBucket);
    }
    ++column;
  }
  // The line still being revealed shows the readings of its shown characters: up to the
  // right edge of the last one (the readings are laid out at the page's glyph pitch), and
  // the whole strip once the page is complete, so no reading stays cut.
  if (column > 0) {
    reading_strip(line, n == slot.length ? kStoryTextureWidth : std::min(32 + P * column, kStoryTextureWidth));
  }
  FilterMode = 1;
  const int32_t current = StoryScript.current_slot;
  if (slot.shown == slot.length && slot.length > 0 && current >= 0 && k == current % 100) {
    // The prompt appears when the page is complete and is the script's current one. It cycles
    // through three frames at u 440, 464 and 488, each for 8 counts.
    const int u = 440 + 24 * static_cast<int>((StoryScript.frame_counter / 8) % 3);
    Quad(d.window, ox + step * column, oy + line_y + gh - 24, 24, 24, u, 488, 24, 24, 0xFFFFFFFF, kStoryGlyphBucket);
  }
}

// The delay runs out first, then the counter climbs to the interval and the following step
// toggles: an interval of 3 gives one toggle every 4 steps.
void StepAlternationCounters(StoryFaceAlternation& a) {
  if (a.delay != 0) {
    --a.delay;
  } else if (a.counter < a.interval) {
    ++a.counter;
  } else {
    ++a.toggles;
    a.counter = 0;
  }
  if (a.limit != 0 && 2 * a.limit >= a.toggles && a.toggles > 0) a.active = 0;
}

}  // namespace

// Returns the alternate face while the toggle count is even, and null when it is odd or the
// alternation is off, which tells DrawFace to use the ordinary one. Each call counts as a step, so
// a slot must not be asked twice in a frame.
TextureHandle StepFaceAlternation(int slot) {
  StoryFaceAlternation& a = D().alternation[static_cast<size_t>(slot)];
  if (!a.active) return nullptr;
  StepAlternationCounters(a);
  if (a.toggles % 2 != 0) return nullptr;
  return D().alternate_faces[static_cast<size_t>(slot)];
}

void ResetStoryDisplayState() {
  StoryDisplayState& d = D();
  StoryBattleOverrides.camera_height = 0;
  d.descent_angle = d.descent_frames = d.zoom_frames = d.zoom_angle = 0;
  StoryBattleOverrides.draw_effects = 1;
  StoryCharaVisible.fill(1);
  d.quake = StoryQuake{};
  BattleCamera.story_pan = {};
  BattleCamera.story_pan_flag = 0;
  StoryBattleOverrides.draw_battle = 1;
}

void InitStoryDisplay() {
  StoryDisplayState& d = D();
  StoryScriptState& s = StoryScript;
  d.effect = StoryEffect{};
  d.ending_index = d.background_toggle = kStoryUnset;
  s.skip_mode = 0;
  d.mirror_off = 0;
  s.frame_wait = 0;
  d.layer_on = 1;
  s.staff_roll_running = 0;
  s.end_state = 0;
  s.skip_state = kSkipNone;
  s.skip_fade = 0;
  s.hurry = 0;
  s.current_slot = -1;
  s.frame_counter = 0;
  s.line_counter = 0;
  d.tint = 0;
  d.shake_x = d.shake_y = 0;
  d.focus = kStoryNoFocus;
  d.upper_alpha = d.lower_alpha = 0;
  d.lower_up = 0;
  d.last_speaker = {};
  d.pending_background = -1;
  d.dim = {};
  d.ending_display = 0;
  d.background_on = 0;
  for (StoryMessageSlot& slot : d.slots) slot = StoryMessageSlot{};
  d.face_flags = {};
  for (StoryFaceAlternation& a : d.alternation) a = StoryFaceAlternation{};
  // Frees the band, window and extra font too, and nulls their handles, so the loads below always
  // fetch them again.
  ReleaseStoryTextures();
  ResetStoryDisplayState();
  ResetBattleTimeScale();
  UpdateScreenTransform();
  if (!d.band) d.band = LoadTexture(kStoryBandGraphic);
  if (!d.window) {
    char name[64];
    std::snprintf(name, sizeof name, "%swindow%02d", kStoryWindowFolder, 1);
    d.window = LoadTexture(name);
  }
  if (!d.font_ex) d.font_ex = LoadTexture(kFontExGraphic);
  // Set after the slots were cleared above. The four upper pages start at y 54 and the lower one
  // at 346, each 22 pixels below the top of its band, at 32 and 324.
  for (size_t i = 0; i < 4; ++i) {
    d.slots[i].x = 64;
    d.slots[i].y = 54;
  }
  d.slots[4].x = 64;
  d.slots[4].y = 346;
}

// The text goes with the textures: with a length of 0, DrawPage has no glyph to draw from a
// released texture.
void FreeStoryMessageTexture() {
  ReleaseAll(&D().message_textures);
  for (StoryMessageSlot& slot : D().slots) {
    slot.text.clear();
    slot.length = 0;
    slot.shown = 0;
  }
}

void ReleaseStoryTextures() {
  StoryDisplayState& d = D();
  FreeStoryMessageTexture();
  ReleaseAll(&d.faces);
  ReleaseAll(&d.alternate_faces);
  ReleaseAll(&d.name_plates);
  ReleaseAll(&d.ending_pictures);
  Release(&d.picture);
  Release(&d.second_picture);
  Release(&d.band);
  Release(&d.window);
  Release(&d.font_ex);
  Release(&d.capture);
}

// Lays out a page at the full font width, with the readings written between < and > in rows of
// their own from kStoryRubyRow down. Reading stops at end or at a zero byte, whichever comes
// first. Returns null when the large font or the texture is not available; otherwise the caller
// owns the texture.
TextureHandle MakeStoryMessageTexture(const char* page, const char* end) {
  const FontMetrics m = Fonts();
  if (!m.has_large) return nullptr;
  TextureHandle tex = CreateManagedTexture(kStoryTextureWidth, kStoryTextureHeight,
                                           DisplayFormatIs16Bit() ? kFmtA4R4G4B4 : kFmtA8R8G8B8);
  if (!tex) return nullptr;
  const int W = m.large.width, H = m.large.height;
  const int P = W * 85 / 100;
  int x = 32, y = 0, n = 0;
  const char* p = page;
  // Glyphs that would fall outside the texture are left out.
  auto fits = [](int gx, int gy, int w, int h) {
    return gx >= 0 && gy >= 0 && gx + w <= kStoryTextureWidth && gy + h <= kStoryTextureHeight;
  };
  while (p < end && *p) {
    if (*p == '\r') {
      y += H;
      x = 32;
      n = 0;
      // A break may be one byte or two, and both count as one line.
      p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
      continue;
    }
    if (*p == '<') {
      const char* r = p + 1;
      int count = 0;
      while (r + 2 * count < end && r[2 * count] && r[2 * count] != '>' && count < 100) ++count;
      if (m.has_small) {
        // Centres the reading over the glyph before it, at the narrower screen pitch P because the
        // strips are drawn unsqueezed. With P 27, 3 glyphs so far and 2 readings 10 wide: 32 + 81
        // - (20 + 27) / 2 = 90.
        int rx = 32 + P * n - (m.small.width * count + P) / 2;
        for (int i = 0; i < count; ++i, rx += m.small.width) {
          if (fits(rx, y + kStoryRubyRow, m.small.width, m.small.height)) {
            DrawFontGlyph(r + 2 * i, tex, &m.small, rx, y + kStoryRubyRow, 0xFFFFFF);
          }
        }
      }
      while (p < end && *p && *p != '>') ++p;
      if (p < end && *p == '>') ++p;
      continue;
    }
    // A last lone byte advances by one, so p cannot step past the end.
    const int bytes = (p + 1 < end && p[1]) ? 2 : 1;
    if (fits(x, y, W, H)) DrawFontGlyph(p, tex, &m.large, x, y, 0xFFFFFF);
    p += bytes;
    x += W;
    ++n;
  }
  UnlockTexture(*tex);
  return tex;
}

// Replaces the running effect, as there is room for one. The two follow-up codes of the cross fade
// are not accepted here; StepStoryEffect sets them itself.
void StartStoryEffect(int32_t code, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  switch (code) {
    case kEffectTint: case kEffectShake: case kEffectCrossFade: case kEffectPause: case kEffectCaptureFade:
    case kEffectInert: case kEffectUpperWindow: case kEffectLowerWindow: case kEffectMusicFade:
      break;
    default:
      return;  // an unknown code starts nothing
  }
  StoryEffect& x = D().effect;
  x.code = code;
  x.b = b;
  x.c = c;
  x.d = d;
  x.e = e;
  x.f = f;
  ApplyStoryEffect();
}

void ApplyStoryEffect() {
  StoryEffect& e = D().effect;
  int32_t wait = e.wait;
  switch (e.code) {
    // A length of 0 still gets one step, because UpdateStoryDisplay skips an effect whose wait is
    // 0 and the final tint would not be set.
    case kEffectTint: wait = e.c == 0 ? 1 : e.c; break;
    case kEffectShake: wait = e.c; break;
    case kEffectCrossFade: wait = e.b < 0 ? 0 : e.b == 0 ? 60 : e.b; break;
    case kEffectPause: wait = 30; break;
    case kEffectCaptureFade: wait = 45; break;
    case kEffectUpperWindow:
      wait = 20;
      D().focus = kStoryWindowFocus;
      break;
    case kEffectLowerWindow: wait = e.c; break;
    case kEffectMusicFade:
      wait = 90;
      // Kept so that StepStoryEffect can scale from it and put it back once the music has stopped.
      e.saved_volume = CurrentBgmVolume;
      break;
    default: break;
  }
  // A negative wait would never reach 0 and block the script for good.
  e.wait = std::max(wait, 0);
  e.initial_wait = e.wait;
  if (e.wait == 0 && e.code != kEffectInert) e.code = kEffectNone;
}

void StepStoryEffect() {
  StoryDisplayState& d = D();
  StoryEffect& e = d.effect;
  // Hurrying cuts the wait to 1 and then 0 instead of dropping the effect, so the work done at
  // wait 0, such as closing a window or stopping the music, still happens.
  if (StoryScript.hurry) e.wait = e.wait > 1 ? 1 : 0;
  else e.wait = std::max(e.wait - 1, 0);
  switch (e.code) {
    case kEffectTint: StepTint(e); break;
    case kEffectShake: StepShake(e); break;
    // The first step only picks the follow-up: c is added to the background code, 0 from
    // ChangeStoryBackground and 10 from ChangeEndingPicture.
    case kEffectCrossFade: e.code = kEffectBgCrossFade + e.c; break;
    case kEffectBgCrossFade:
      DrawCrossFade(d.background_toggle == 1 ? d.picture : d.second_picture, kLayerBucketBase);
      break;
    case kEffectCaptureFade:
      if (d.capture) DrawFadeEffect(d.capture, 1.0f - static_cast<float>(e.wait) / static_cast<float>(std::max(e.initial_wait, 1)), kStoryCaptureBucket);
      break;
    case kEffectPictureCrossFade: {
      const size_t previous = d.ending_index == 0 ? 1 : 0;
      DrawCrossFade(d.ending_pictures[previous], kStoryPictureBucket);
      break;
    }
    case kEffectUpperWindow: StepWindow(e, &d.upper_alpha); break;
    case kEffectLowerWindow: StepWindow(e, &d.lower_alpha); break;
    case kEffectMusicFade:
      // Falls in a straight line from the saved volume to -3200: from 0, with 45 of 90 steps left,
      // it is 3200 x 45 / 90 - 3200 = -1600.
      SetBgmVolumeTemp((e.saved_volume + 3200) * e.wait / std::max(e.initial_wait, 1) - 3200);
      if (e.wait == 0) {
        // Stopped before the volume is restored, or the faded tune would be heard at full volume
        // again.
        StopBgm();
        SetBgmVolume(e.saved_volume);
      }
      break;
    default: break;
  }
  if (e.wait == 0) e.code = kEffectNone;
}

void UpdateStoryBattleCamera() {
  // A height of 0 means no override. With one, the normal camera update is skipped, so the screen
  // transform and both matrices are refreshed here.
  if (StoryBattleOverrides.camera_height != 0) {
    BattleCamera.camera[1] = StoryBattleOverrides.camera_height;
    UpdateScreenTransform();
    ResetTransformMatrix0();
    ResetTransformMatrix1();
  } else {
    UpdateBattleCamera();
  }
}

void UpdateStoryDisplay() {
  StoryDisplayState& d = D();
  // Runs even when the layer is off, so effects still end and do not hold up the script.
  if (d.effect.wait != 0) StepStoryEffect();
  if (!d.layer_on) return;
  if (StoryScript.skip_state != kSkipNone) {
    FullScreen(Alpha(static_cast<int32_t>(StoryScript.skip_fade * 255.0f), 0), kStoryTintBucket);
  }
  if ((d.tint >> 24) != 0) FullScreen(d.tint, kStoryTintBucket);
  // Hurrying multiplies the steps of the camera, the zoom and the face dimming by 128, enough to
  // finish a dimming in one frame.
  const float f = StoryScript.hurry ? 128.0f : 1.0f;
  StepCameraAndZoom(f);
  StepQuakes();
  DrawWindowBands();
  UpdateStoryBattleCamera();
  if ((d.background_toggle == 0 || d.background_toggle == 1) && d.background_on) UpdateAndDrawBg(1);
  if ((d.ending_index == 0 || d.ending_index == 1) && d.ending_display) {
    TextureHandle p = d.ending_pictures[static_cast<size_t>(d.ending_index)];
    if (p) Quad(p, d.shake_x, d.shake_y, 640, 480, 0, 0, Width(p), Height(p), 0xFFFFFFFF, kStoryPictureBucket);
  }
  for (int k = 0; k < kStoryFaceSlots; ++k) DrawFace(k, f);
  for (int k = 0; k < kStoryPageSlots; ++k) DrawPage(k);
}

void ChangeStoryBackground(int32_t stage, bool fade) {
  StoryDisplayState& d = D();
  if (LoadBgDataFile(stage, 0)) {
    LoadBgStage();
    d.pending_background = stage;
    BattleStageNumber = static_cast<uint32_t>(stage);
    BattleMusicNumber = static_cast<int8_t>(stage);
  }
  // The first background has nothing to fade from, so it sets the toggle to 0 and appears at once,
  // even if a fade was asked for.
  if (d.background_toggle == kStoryUnset || !fade) {
    if (d.background_toggle == kStoryUnset) d.background_toggle = 0;
  } else {
    d.background_toggle ^= 1;
    StartStoryEffect(kEffectCrossFade, 0, 0);
  }
  d.background_on = 1;
}

void CaptureStoryBackground() {
  StoryDisplayState& d = D();
  if (!d.capture) d.capture = CreateRenderTargetTexture(640, 480, kFmtA8R8G8B8);
  if (d.capture && g_pD3DDevice) {
    GrpDrawQueue temp;
    GrpCreateQueue(&temp, 256, 1000);
    // DrawBg queues into g_GrpQueue, so an empty queue takes its place for the call. After the
    // second swap temp holds just the background, and the frame's own queue is as it was.
    std::swap(temp, g_GrpQueue);
    StageEffect.off_screen = 1;
    DrawBg(1.0f);
    StageEffect.off_screen = 0;
    std::swap(temp, g_GrpQueue);
    {
      D3DLock device;
      gpu::Surface* saved[3];
      // All targets are saved before the capture texture is bound and restored before the lock is
      // let go, so later drawing goes where it did before.
      SaveRenderTargets(saved);
      SetRenderTargetD3D(d.capture);
      g_pD3DDevice->SetRenderTarget(1, nullptr);
      g_pD3DDevice->SetRenderTarget(2, nullptr);
      GrpExecuteQueue(&temp);
      RestoreRenderTargets(saved);
      ReleaseSavedRenderTargets(saved);
    }
    GrpFreeQueue(&temp);
  }
  StartStoryEffect(kEffectCaptureFade, 0, 0);
  // The new stage is loaded after the capture, which has to show the old one. A pending number of
  // 0 or less loads nothing, though the fade still runs.
  if (d.pending_background > 0 && LoadBgDataFile(d.pending_background, 0)) {
    LoadBgStage();
    BattleStageNumber = static_cast<uint32_t>(d.pending_background);
    BattleMusicNumber = static_cast<int8_t>(d.pending_background);
  }
}

void ChangeEndingPicture(int32_t n, bool fade) {
  StoryDisplayState& d = D();
  // The two slots take turns: the new picture goes into the one used two changes ago, and the
  // other keeps the previous picture for the cross fade.
  d.ending_index = d.ending_index == 0 ? 1 : 0;
  char name[96];
  const int32_t group = std::clamp(n / 100, 0, 99);
  const int32_t letter = ((n % 100) + 100) % 100;
  // The hundreds give the group and the rest the letter: 1203 is ed_chaBG12d_00. If that picture
  // is missing, or the rest is 26 or more, the group's plain ed_chaBG12_00 is used.
  std::snprintf(name, sizeof name, "%sed_chaBG%02d%c_00", kEndingPictureFolder, group, static_cast<char>('a' + letter % 26));
  TextureHandle p = letter < 26 ? LoadTexture(name) : nullptr;
  if (!p) {
    std::snprintf(name, sizeof name, "%sed_chaBG%02d_00", kEndingPictureFolder, group);
    p = LoadTexture(name);
  }
  TextureHandle& slot = d.ending_pictures[static_cast<size_t>(d.ending_index)];
  Release(&slot);
  slot = p;
  d.ending_display = 1;
  if (fade) StartStoryEffect(kEffectCrossFade, 0, 10);
}

// Fills slot s with a face and its name plate, both freed first; a negative face leaves them
// empty. A slot outside the range changes nothing.
void ChangeStoryFace(int32_t s, int32_t face, int32_t expression) {
  if (s < 0 || s >= kStoryFaceSlots) return;
  StoryDisplayState& d = D();
  const size_t k = static_cast<size_t>(s);
  char name[96];
  Release(&d.faces[k]);
  Release(&d.name_plates[k]);
  if (face >= 0) {
    std::snprintf(name, sizeof name, "%sst_face%02d_%02d", kStoryFaceFolder, face, expression);
    d.faces[k] = LoadTexture(name);
    std::snprintf(name, sizeof name, "%sst_name00_%02d", kStoryNameFolder, face);
    d.name_plates[k] = LoadTexture(name);
  }
  StoryFaceAlternation& a = d.alternation[k];
  a.active = 0;
  // A change of face stops a running alternation. One whose loaded word is 0 is loaded here and
  // started from the beginning.
  if (!a.loaded) {
    Release(&d.alternate_faces[k]);
    if (a.face >= 0) {
      std::snprintf(name, sizeof name, "%sst_face%02d_%02d", kStoryFaceFolder, a.face, a.expression);
      d.alternate_faces[k] = LoadTexture(name);
    }
    a.loaded = 1;
    a.active = 1;
    a.toggles = 0;
    a.counter = 0;
  }
  // Bit 1 stands for a loaded face and bit 2 for a loaded name plate; DrawFace tests them before
  // it draws either.
  d.face_flags[k] = static_cast<uint8_t>((d.faces[k] ? 1 : 0) | (d.name_plates[k] ? 2 : 0));
  d.slots[k].face_index = s;
  d.slots[k].face_on = 1;
}

void StoryFaceOff(int32_t s, int32_t b, int32_t c) {
  if (s < 0 || s >= kStoryFaceSlots) return;
  StoryDisplayState& d = D();
  StoryMessageSlot& slot = d.slots[static_cast<size_t>(s)];
  if (b != 0) return;
  if (slot.face_on == 1 && c != 0 && slot.face_index >= 0) d.effect.code = kEffectInert;
  // The textures stay loaded; the next ChangeStoryFace for the slot or ReleaseStoryTextures frees
  // them.
  slot.face_on = 0;
}

// Lifts the camera at once. A positive count then lets StepCameraAndZoom bring it down; otherwise
// no descent is started here and the height override stays set.
void StartCameraDescent(int32_t frames) {
  StoryDisplayState& d = D();
  StoryBattleOverrides.camera_height = kStoryCameraHeight;
  if (frames > 0) {
    d.descent_frames = static_cast<float>(frames);
    d.descent_angle = 0;
  } else {
    BattleCamera.camera[0] = 0;
    BattleCamera.camera[1] = 0;
  }
}

void StartStoryZoom(int32_t frames) {
  StoryDisplayState& d = D();
  BattleCamera.forced_zoom_flag = 1;
  if (frames <= 0) {
    // Nothing to pace: the end zoom at once, and no division by the frame count.
    d.zoom_angle = 0;
    d.zoom_frames = 0;
    BattleCamera.forced_zoom = 1.0f - kZoomDepth;
    return;
  }
  d.zoom_frames = static_cast<float>(frames);
  // Starts at 90 with a zoom of 1, the same pair StepCameraAndZoom would compute, so the first
  // step does not jump.
  d.zoom_angle = 90.0f;
  BattleCamera.forced_zoom = 1.0f;
}
