// The one per-frame pass over the particle pool: each live record queues its drawing by kind
// and is then aged. The pass is part of the simulation (it ages records, kinds 6 and 1001
// spawn others, kind 999 settles win marks, the overlay hosts step their overlays), so it
// runs in every battle frame the battle's drawing gives it, drawn on screen or not.
#include <cmath>
#include <cstddef>

#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/MatrixRows.h"
#include "battle/BattleCamera.h"
#include "battle/BattleDraw.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleParticles.h"
#include "battle/BattleStage.h"
#include "battle/EffectTextures.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "battle/SimMath.h"
#include "media/EffectPrim.h"

namespace {

// Indices into BattleEffectTextures. Tex reads the array without a range check, so these numbers
// have to agree with the order in which it is filled.
constexpr int kTexEff00 = 0;
constexpr int kTexEff01 = 1;
constexpr int kTexEf21 = 2;
constexpr int kTexWinMark = 3;
constexpr int kTexRingEff = 4;
constexpr int kTexWaterDrop00 = 5;
constexpr int kTexWaterDrop01 = 6;
// A layer, not a bucket: DrawWorldLine turns it into bucket (200 & 0xFF) + 256 = 456, the number
// kind 3000 writes directly. The two bucket constants below are passed on unchanged.
constexpr int kParticleLayer = 200;
constexpr uint32_t kOverlayBucket = 756;
constexpr uint32_t kWinMarkBucket = 716;
constexpr uint8_t kBlendAlpha = 1;
constexpr uint8_t kBlendAdd = 2;
constexpr uint8_t kFilterPoint = 1;
constexpr uint8_t kFilterLinear = 2;

TextureHandle Tex(int k) { return BattleEffectTextures[k]; }

// Each channel is masked to 8 bits, not clamped: 256 wraps to 0, so callers keep their fades
// within 0..255 themselves.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// A record's world position: its own, or relative to its anchor.
void WorldPosition(const BattleParticle& p, int32_t* x, int32_t* y) {
  *x = p.X;
  *y = p.Y;
  // The anchor is read again at every call, so the record follows it. It must stay valid for as
  // long as the record points at it.
  if (p.Anchor) {
    *x += p.Anchor->x;
    *y += p.Anchor->y;
  }
}

// Positions count 128 units to a pixel. The shift rounds down, so 300 units right of the camera
// give 2 pixels and 300 units left give -3. Only the camera's position enters here; SpriteMatrix
// goes through the battle view instead and keeps the fraction.
void ScreenPosition(const BattleParticle& p, int32_t* sx, int32_t* sy) {
  int32_t x = 0, y = 0;
  WorldPosition(p, &x, &y);
  *sx = ((x - BattleCamera.camera[0]) >> 7) + kScreenAnchorX;
  *sy = ((y - BattleCamera.camera[1]) >> 7) + kScreenAnchorY;
}

// The frames in which a record ages are the frames in which its simulation runs.
bool Simulated(const BattleParticle& p) {
  // Pause outranks everything: RunsWhileFrozen lifts a record over stop frames and skipped slow
  // frames, but not over a pause.
  if (BattlePaused) return false;
  return p.RunsWhileFrozen || (GlobalStopFrames == 0 && !IsSlowFrameSkipped());
}

// One textured quad in the terms SpriteMatrix and DrawSprite use. w and h are the size before sx
// and sy scale it, and u, v, tw, th select the cell on the sheet.
struct Sprite {
  TextureHandle texture = nullptr;
  float w = 0, h = 0;
  float px = 0, py = 0;  // pivot
  int u = 0, v = 0, tw = 0, th = 0;
  float sx = 1, sy = 1;
  float move_y = 0;  // along the sprite's own y before it turns
  float degrees = 0;
  float dx = 0, dy = 0;  // pixels from the record's position
  uint32_t colour = 0xFFFFFFFF;
};

// Puts the pivot in the middle of the quad, so scaling and turning keep the record's position as
// the centre. A kind that wants another hinge overwrites px and py afterwards, as kind 1257 does.
Sprite Centred(TextureHandle t, float w, float h, int u, int v, int tw, int th) {
  Sprite s;
  s.texture = t;
  s.w = w;
  s.h = h;
  s.px = w / 2;
  s.py = h / 2;
  s.u = u, s.v = v, s.tw = tw, s.th = th;
  return s;
}

// The order of the steps matters: scale, shift along the sprite's own y, turn, move to the record,
// then the view. Because move_y comes after the scale and before the turn, it is not scaled but
// does swing round with the sprite.
Matrix4 SpriteMatrix(const BattleParticle& p, const Sprite& s) {
  int32_t x = 0, y = 0;
  WorldPosition(p, &x, &y);
  MatrixRows m = RowsTimesScaling(IdentityRows(), s.sx, s.sy, 1.0f);
  if (s.move_y != 0) m = RowsTimesTranslation(m, 0, s.move_y, 0);
  if (s.degrees != 0) m = RowsTimesRotationZ(m, s.degrees * kDegToRad);
  // dx and dy are added after the turn, so they stay on the world's axes whatever the sprite's
  // angle.
  m = RowsTimesTranslation(m, static_cast<float>(x) / 128.0f + s.dx, static_cast<float>(y) / 128.0f + s.dy, 0);
  Matrix4 out;
  StoreRows(RowsProduct(m, RowsOf(BattleView.battle_view)), &out);
  return out;
}

void DrawSprite(const BattleParticle& p, const Sprite& s, int layer = kParticleLayer) {
  const Matrix4 m = SpriteMatrix(p, s);
  GameDrawMatrixSprite(s.texture, &m, s.w, s.h, s.px, s.py, s.u, s.v, s.tw, s.th, s.colour, layer);
}

// These are globals, so set them before queuing a drawing. Passing FilterMode back in changes the
// blend alone and keeps the filter in force.
void SetModes(uint8_t blend, uint8_t filter) {
  BlendMode = blend;
  FilterMode = filter;
}

// P[5] counts from the second cell of the row at v 64: 0 gives u 64 and 1 gives u 128. The first
// cell, u 0, is the one kinds 301 and 302 name directly.
Sprite SparkCell(const BattleParticle& p, float w, float h) {
  return Centred(Tex(kTexEff01), w, h, 64 * (p.P[5] + 1), 64, 64, 64);
}

// A scheme outside 0..3 falls back to white, so the table is not read past its ends.
uint32_t LineColour(int32_t scheme, uint32_t alpha) {
  static constexpr uint32_t kRgb[] = {0xFFFFFF, 0xFF6432, 0x3232FF, 0xC8C814};
  const uint32_t rgb = scheme >= 0 && scheme < 4 ? kRgb[scheme] : 0xFFFFFF;
  return (alpha & 0xFF) << 24 | rgb;
}

// Puts a record that has passed Y 0 back on that line and returns half its speed: VY 301 becomes
// -150. Callers draw first, so the frame of contact still shows the position beyond the line. It
// changes motion, hence the test for a simulated frame.
void Bounce(BattleParticle& p) {
  if (!Simulated(p) || p.Y <= 0) return;
  p.Y = 0;
  p.VY = static_cast<int16_t>(-p.VY / 2);
}

// E counts up from 1 while L counts down, so one ring opens with the square of E as the other
// closes with the square of L + 1. With T 10 the inner radii go from 1 to 100 and from 121 to 4,
// and the stronger alpha falls from 255 to 25.
void DrawRings2(const BattleParticle& p, int32_t sx, int32_t sy) {
  const int32_t L = p.Life, E = p.LifeTotal - p.Life + 1;
  // Queued before SetModes, so the first two rings use the blend in force on entry, which the pass
  // resets to 1 after each record.
  DrawRingShape(20, sx, sy, E * E + 100, E * E, 0, 0, 0, 0, Argb(128 / E, 1, 1, 1), Argb(255 / E, 1, 1, 1));
  DrawRingShape(20, sx, sy, (L + 1) * (L + 1) + 100, (L + 1) * (L + 1), 0, 0, 0, 0, Argb(255 / E, 0xFF, 1, 1),
                Argb(128 / E, 0xFF, 0xFF, 0xFF));
  SetModes(kBlendAdd, FilterMode);
  // Two copies whose phases stay 60 apart, both advancing by 10 with each frame of age.
  for (int32_t phase : {10 * E, 10 * E + 60}) {
    DrawRingShape(3, sx, sy, 6 * (L + 1) + 50, 6 * (L + 1), 0, 0, 0, phase, Argb(200 / E, 0, 0, 0xFF),
                  Argb(250 / E, 0, 0, 0xFF));
  }
}

// Four bands fly outwards with the square of the age and lose 3 of half width per frame. The
// caller works out the fade and passes it as a.
void DrawBands11(const BattleParticle& p, int32_t sx, int32_t sy, uint32_t a) {
  const int32_t E = p.LifeTotal - p.Life + 1;
  const int32_t e2 = E * E;
  struct Band {
    int32_t outer, half_width, angle_right, angle_left;
  };
  // Each left angle is 360 minus its right one, which mirrors the burst for the other facing: P[0]
  // 20 gives 30 and 330 for the first band. A changed angle needs its partner changed too.
  const Band bands[4] = {{e2 + 150, 35 - 3 * E, p.P[0] + 10, 350 - p.P[0]},
                         {e2 + 250, 50 - 3 * E, p.P[0] + 40, 320 - p.P[0]},
                         {e2 + 250, 50 - 3 * E, p.P[0] + 60, 300 - p.P[0]},
                         {e2 + 200, 35 - 3 * E, p.P[0] + 80, 280 - p.P[0]}};
  SetModes(kBlendAdd, kFilterLinear);
  for (const Band& b : bands) {
    const int32_t angle = p.Facing == 0 ? b.angle_right : b.angle_left;
    DrawRadialBand(static_cast<float>(e2 - 100), a, static_cast<float>(b.outer), static_cast<float>(angle),
                   static_cast<float>(b.half_width), static_cast<float>(sx), static_cast<float>(sy), 0, 0, 180, 1);
  }
}

// P[1] selects the motion and the fade, P[0] the colour. By default the ring opens with the square
// of its age; 1 gives a band 30 wide that creeps out by one per frame, and 4 closes, its inner
// radius reaching 0 at Life 1.
void DrawFlashRing(const BattleParticle& p, int32_t sx, int32_t sy) {
  const int32_t L = p.Life, T = p.LifeTotal, E = T - L + 1;
  int32_t inner = E * E, outer = E * E + 100;
  if (p.P[1] == 1) {
    inner = E + 70;
    outer = E + 100;
  } else if (p.P[1] == 4) {
    inner = (L - 1) * (L - 1);
    outer = inner + 100;
  }
  // Shapes other than 0, 3 and 4 keep full alpha to the end. With T 10 and L 10, shape 0 starts
  // faintly at 45 and shapes 3 and 4 at 115; these reach 0 at Life 1.
  uint32_t a = 255;
  if (p.P[1] == 0) a = static_cast<uint32_t>(255 * (L - 1) / (5 * T));
  if (p.P[1] == 3 || p.P[1] == 4) a = static_cast<uint32_t>(128 * (L - 1) / T);
  static constexpr uint32_t kRgb[] = {0x0000AF, 0xFF6464, 0xFFFFFF, 0xFF0000};
  const uint32_t rgb = p.P[0] >= 0 && p.P[0] < 4 ? kRgb[p.P[0]] : 0xFFFFFF;
  const uint32_t coloured = (a & 0xFF) << 24 | rgb;
  SetModes(kBlendAdd, FilterMode);
  // The closing ring swaps the two colours, so its bright edge is the opposite one to that of the
  // other shapes.
  if (p.P[1] == 4) {
    DrawRingShape(30, sx, sy, outer, inner, 0, 0, 0, 0, coloured, 0);
  } else {
    DrawRingShape(30, sx, sy, outer, inner, 0, 0, 0, 0, 0, coloured);
  }
}

// Draws an untextured streak at the record's position, along the line between the points P[0],
// P[1] and P[2], P[3]. A distance under 256 units, two pixels, is skipped.
void DrawMotionTrail(const BattleParticle& p, uint32_t a) {
  const float dxw = static_cast<float>(p.P[0] - p.P[2]);
  const float dyw = static_cast<float>(p.P[1] - p.P[3]);
  const float distance = std::sqrt(dxw * dxw + dyw * dyw);
  if (distance < 256.0f) return;
  // Divided by 256 and not 128 because the sprite is drawn at scale 2: 2560 units are 20 pixels,
  // giving a height of 11 that is drawn as 22.
  const float d = distance / 256.0f;
  float angle = 0, elevation = 0;
  VectorToAngles(p.P[0] - p.P[2], p.P[1] - p.P[3], &angle, &elevation);
  Sprite s;
  s.w = 4;
  s.h = std::trunc(d) + 1;
  // The pivot sits on the bottom edge, so the streak extends to one side of the record instead of
  // being centred on it.
  s.px = 2;
  s.py = s.h;
  s.sx = 2;
  s.sy = 2;
  s.degrees = angle - 90.0f;
  s.colour = a << 24 | 0xFFFFFF;
  SetModes(kBlendAdd, kFilterLinear);
  DrawSprite(p, s);
}

// q is the share of life left. Kind 302 places one petal out from the centre, kind 303 one growing
// ring; both then share the tilt, the view and the drawing. The caller has already excluded a life
// of 0.
void DrawPetalOrRing(const BattleParticle& p, float q) {
  int32_t x = 0, y = 0;
  WorldPosition(p, &x, &y);
  Matrix4 m, r;
  MatrixIdentity(&m);
  float w = 0, h = 0, px = 0, py = 0;
  TextureHandle t = nullptr;
  int u = 0, v = 0, tw = 0, th = 0;
  uint32_t alpha = 0;
  if (p.Kind == 302) {
    t = Tex(kTexEff01), u = 0, v = 64, tw = 64, th = 64;
    w = static_cast<float>(p.P[4]);
    h = static_cast<float>(p.P[3] + 1);
    px = w / 2, py = h;
    MatrixMultiplyScaling(&m, 2.0f * q, 2.0f, 1.0f);
    // The petal moves out along its own y before it is turned, so records with different P[1]
    // spread around a circle. P[1] counts 10000 to a full turn: 2500 is 90 degrees.
    MatrixMultiplyTranslation(&m, 0, -static_cast<float>(p.P[5]) * (1.0f - q), 0);
    MatrixMultiply(&m, &m, MatrixRotationZ(&r, static_cast<float>(p.P[1]) / 10000.0f * 360.0f * kDegToRad));
    alpha = static_cast<uint32_t>(std::trunc(180.0f * q));
  } else {
    t = Tex(kTexRingEff), u = 0, v = 0, tw = 256, th = 256;
    w = h = std::trunc(static_cast<float>(p.P[3]) * (1.0f + EaseCurve(1, 1.0f - q)));
    px = w / 2, py = h / 2;
    MatrixMultiplyScaling(&m, 2.0f, 2.0f, 1.0f);
    alpha = static_cast<uint32_t>(std::trunc(220.0f * q));
  }
  // The tilt follows the petal's own turn, so the whole circle of petals leans as one plane.
  // Tilting first would let each petal turn out of that plane.
  MatrixMultiply(&m, &m, MatrixRotationX(&r, 60.0f * kDegToRad));
  MatrixMultiply(&m, &m, MatrixRotationZ(&r, static_cast<float>(p.P[6]) * kDegToRad));
  // The quad is flat until the tilt gives it depth, so stretching z has an effect only from here
  // on.
  if (p.Kind == 303) MatrixMultiplyScaling(&m, 1.0f, 1.0f, 2.0f);
  MatrixMultiply(&m, &m, &BattleView.particle);
  MatrixMultiplyTranslation(&m, static_cast<float>(x) / 128.0f, static_cast<float>(y) / 128.0f, 0);
  MatrixMultiply(&m, &m, &BattleView.battle_view);
  SetModes(kBlendAlpha, kFilterLinear);
  GameDrawMatrixSprite(t, &m, w, h, px, py, u, v, tw, th, alpha << 24 | (static_cast<uint32_t>(p.P[2]) & 0xFFFFFF),
                       kParticleLayer);
}

// Runs in phases held in P[8]: 0 sets up, 1 slides in over 16 frames, 10 holds for 35, 100 fades
// over 16, and -1 draws nothing more. A phase only reloads Life and LifeTotal; the count down
// happens in the ageing after the drawing.
void DrawCutInRecord(BattleParticle& p) {
  const float s = p.Facing == 0 ? 1.0f : -1.0f;
  // This kind is dispatched before the test for a life of 0, so it needs its own guard for the
  // division.
  const int32_t T = p.LifeTotal == 0 ? 1 : p.LifeTotal;
  const float q = static_cast<float>(p.Life) / static_cast<float>(T);
  const bool simulated = Simulated(p);
  float x = 0;
  uint32_t a = 0;
  switch (p.P[8]) {
    case 0:
      // Both starting points lie 32 pixels outside a 640 pixel wide screen. X and Y are screen
      // positions here, in units of 1/128 pixel; the camera is not applied to them.
      p.X = (p.Facing == 0 ? -32 : 672) * 128;
      p.Y = 256 * 128;
      if (simulated) {
        p.Life = p.LifeTotal = 16;
        p.P[8] = 1;
      }
      return;
    case 1: {
      // A quarter sine brings the picture in from 512 pixels further out and slows it on arrival.
      // Halfway, for Facing 0, the angle is 45 degrees, the sine covers 362 of the 512, and x is
      // -32 - 150 = -182.
      const float slide = static_cast<float>(TruncToInt32(90.0f * (1.0f - q)));
      x = static_cast<float>(p.X / 128) - s * static_cast<float>(512 - TruncToInt32(512.0f * SinFloat(slide * kDegToRad)));
      a = static_cast<uint32_t>(TruncToInt32(255.0f * (1.0f - q)));
      // Life is reloaded while it is still 1, before the pass ages the record, so the change of
      // phase does not end it.
      if (p.Life == 1) {
        p.Life = p.LifeTotal = 35;
        p.P[8] = 10;
        p.VX = static_cast<int16_t>(117 * (p.Facing == 0 ? 1 : -1));
      }
      break;
    }
    case 10: {
      x = static_cast<float>(p.X / 128);
      // Full alpha holds until half the phase is gone, then drops to 135 at Life 1. The next phase
      // fades down from 128, so the two join without a visible jump.
      const int32_t v = 128 + TruncToInt32(254.0f * q);
      a = static_cast<uint32_t>(v > 255 ? 255 : v);
      if (p.Life == 1) {
        p.Life = p.LifeTotal = 16;
        p.P[8] = 100;
        p.VX = 0;
      }
      break;
    }
    case 100:
      x = static_cast<float>(p.X / 128);
      a = static_cast<uint32_t>(TruncToInt32(128.0f * q));
      if (p.Life == 1) {
        p.Life = p.LifeTotal = 1;
        // No phase has this value, so a further call leaves through the default case without
        // drawing.
        p.P[8] = -1;
      }
      break;
    default:
      return;
  }
  const bool front = p.P[4] != 0 || StageCutInFront != 0;
  const uint32_t bucket = 256 + (front ? 240 : 50);
  GrpDrawRotSprite(nullptr, GetCutInTexture(p.P[0], p.P[1]), x, 256.0f, 0.0f, 512.0f, 512.0f, 0.0f, 256.0f, 0, 0, 512,
                   512, 0.0f, p.Facing == 1 ? 180.0f : 0.0f, 0.0f, (a & 0xFF) << 24 | 0xFFFFFF, 0, bucket);
}

int32_t KoCallKind(int32_t cause) {
  switch (cause) {
    case 6: return 1;
    case 99: return 2;
    case 1000: return 3;
    case 1001: return 4;
    case 20: return 5;
    case 21: return 6;
    default: return 0;
  }
}

// The overlay's state is one shared object; the record only drives it. Life is set to 2 each frame
// so that ageing cannot end the record before the overlay is done.
void HostKoOverlay(BattleParticle& p) {
  p.Life = 2;
  KoOverlay.bucket = kOverlayBucket;
  // P[0] is a one-shot start request, cleared here so that the overlay is reset once and not in
  // every frame.
  if (p.P[0] == 1) {
    p.P[0] = 0;
    KoOverlay.kind = KoCallKind(p.P[1]);
    KoOverlay.message_code = p.P[2];
    ResetKoOverlay();
  }
  // Tested before the update, so an overlay that finishes in this frame's update is noticed in the
  // next frame.
  if (KoOverlay.done) p.Life = 0;
  if (!BattlePaused) UpdateKoOverlay();
  DrawKoOverlay();
}

// 1 when the record ended at once.
bool HostRoundCall(BattleParticle& p) {
  HudSlideTarget = 0.0f;
  RoundCall.bucket = kOverlayBucket;
  if (!BattlePaused) {
    UpdateRoundCallScreen();
    UpdateRoundCallLine();
  }
  // Moving the request from 1 to 2 marks it as taken; without that, effect 253 would be spawned
  // again each frame.
  if (RoundCallLine.start_word_request == 1) {
    SpawnScreenEffect(ParticleBlock{}, 253, 0);
    RoundCallLine.start_word_request = 2;
  }
  DrawRoundCallScreen();
  DrawRoundCallLine();
  // The record frees itself, and the true result tells the pass not to age a slot that is no
  // longer in use.
  if (RoundCall.finished) {
    p.InUse = 0;
    return true;
  }
  return false;
}

bool HostStartWord(BattleParticle& p) {
  HudSlideTarget = 0.0f;
  StartWord.bucket = kOverlayBucket;
  if (!BattlePaused) UpdateStartWord();
  DrawStartWord();
  // While paused the word is still drawn, but neither the clock hold nor the record is let go.
  if (BattlePaused) return false;
  // Separate from the finish below, so the battle clock can start while the word is still showing.
  if (StartWord.clock_release) BattleClockHold = 0;
  if (StartWord.finished) {
    p.InUse = 0;
    return true;
  }
  return false;
}

// Queues the record's drawing; true when the record was freed on the way.
bool DrawParticle(BattleParticle& p) {
  const int32_t L = p.Life, T = p.LifeTotal;
  // Every fade divides by the life at spawn; a record of none draws nothing.
  const bool has_life = T != 0;
  // e is the age from 0 and E the age from 1, so E can be divided by. r and fade255 use L - 1, so
  // they reach 0 on the frame at Life 1: with T 10, fade255 runs from 229 to 0.
  const int32_t e = T - L, E = e + 1;
  const float r = has_life ? static_cast<float>(L - 1) / static_cast<float>(T) : 0.0f;
  // Worked out only by the kinds that fade by it: an integer division per record, which most
  // kinds never use.
  const auto fade255 = [&] { return has_life ? static_cast<uint32_t>(255 * (L - 1) / T) & 0xFF : 0u; };
  int32_t sx = 0, sy = 0;
  ScreenPosition(p, &sx, &sy);
  // Kinds that must run even with a LifeTotal of 0 are handled in this first switch; those in the
  // second may divide by T freely.
  switch (p.Kind) {
    case 1000: HostKoOverlay(p); return false;
    case 1001: return HostRoundCall(p);
    case 1003: return HostStartWord(p);
    case 1004: SetModes(1, 1); return false;
    case 2000: DrawCutInRecord(p); return false;
    // Past a speed of 2000 the acceleration is turned against the motion, so the record swings
    // from side to side. It leaves a record of kind 256 at its world position, with the anchor
    // already added in, since the spawn is given a null pointer.
    case 6: {
      if (Simulated(p)) {
        if (p.VX > 2000) p.AX = -300;
        if (p.VX < -2000) p.AX = 300;
      }
      int32_t x = 0, y = 0;
      WorldPosition(p, &x, &y);
      ParticleBlock b{};
      b[0] = x;
      b[1] = y;
      SpawnParticleEffect(b, 256, 0, nullptr);
      return false;
    }
    case 999: {
      // Cells are read from a sheet four across, starting at cell 1: n 5 gives u 64, v 64.
      const int32_t n = e + 1;
      const float x = p.P[0] == 0 ? static_cast<float>(233 - 26 * p.P[1]) : static_cast<float>(345 + 26 * p.P[1]);
      const float y = 60.0f - 256.0f * HudSlide;
      SetModes(kBlendAdd, kFilterLinear);
      GrpDrawRotSprite(nullptr, Tex(kTexWinMark), x, y, 0, 64, 64, 32, 32, 64 * (n % 4), 64 * (n / 4), 64, 64, 0, 0, 0,
                       0xFFFFFFFF, 0, kWinMarkBucket);
      // A frozen frame draws the record at Life 1 repeatedly, so these tests keep the marks from
      // being settled more than once. They match Simulated except that RunsWhileFrozen does not
      // count.
      if (p.Life == 1 && !BattlePaused && GlobalStopFrames == 0 && !IsSlowFrameSkipped()) SettleWinMarks(p.P[0]);
      break;
    }
    default:
      break;
  }
  if (!has_life) return false;
  switch (p.Kind) {
    case 2: DrawRings2(p, sx, sy); break;
    case 4: {
      SetModes(kBlendAlpha, FilterMode);
      const bool left = p.Facing == 1;
      DrawRingUniform(10, sx, sy, 5 * E + 30, 5 * E, left ? 20 : -20, 0, left ? 135 : 45, 10 * E,
                      Argb(200 * (L - 1) / T, 0, 0x64, 0xFF), 0x00FFFFFF);
      break;
    }
    case 7:
      SetModes(kBlendAdd, FilterMode);
      DrawPolygonFan(10, Argb(fade255(), 0xFF, 0xFF, 0xFF), 0x00C80000, 3, static_cast<float>(sx), static_cast<float>(sy),
                     static_cast<float>(30 * L));
      break;
    case 8: {
      const uint32_t a = static_cast<uint32_t>(64 * (L - 1) / T);
      // Black needs the alpha blend, because adding black would leave the picture unchanged.
      const bool black = p.P[0] == 1;
      SetModes(black ? kBlendAlpha : kBlendAdd, FilterMode);
      DrawRotatedRect(static_cast<float>(E + 30), static_cast<float>(E + 30), Tex(kTexEff00), static_cast<float>(sx),
                      static_cast<float>(sy), static_cast<float>(p.Z), 32, 0, 24, 24, 0, a << 24 | (black ? 0 : 0xFFFFFF));
      break;
    }
    case 9:
    case 10: {
      int32_t strip = 0;
      if (p.Kind == 9) {
        strip = p.P[0] == 1 ? 2 : p.P[0] == 3 ? 1 : 0;
        SetModes(kBlendAdd, FilterMode);
        // The outer radius gains 15 a frame and the inner 10, so the band widens as it opens: 20
        // to 90 at first, 120 to 240 at age 10.
        DrawTexturedRing(20, sx, sy, 15 * (e + 6), 10 * (e + 2), 0, 80, 0, 0, fade255(), strip);
      } else {
        strip = p.P[0] == 0 ? 0 : p.P[0] == 2 ? 1 : 2;
        SetModes(kBlendAdd, kFilterLinear);
        DrawTexturedRing(20, sx, sy, 15 * (e + 6), 10 * (e + 2), 0, 0, p.Facing == 1 ? -80 : 80, 0, fade255(), strip);
      }
      break;
    }
    case 11: DrawBands11(p, sx, sy, static_cast<uint32_t>(250 * (L - 1) / T)); break;
    case 12:
      SetModes(kBlendAdd, FilterMode);
      DrawRingUniform(20, sx, sy, 8 * (e + 2) + 40, 8 * (e + 2) + 20, 0, 3 * (e + 2) + p.P[1], p.P[2], p.P[3],
                      Argb(fade255(), 0x64, 0x64, 0xFF), Argb(fade255(), 0x64, 0x64, 0xFF));
      break;
    case 13: {
      // The growth starts at P[4] and loses one per frame, so the ring slows to a stop: P[4] 10
      // adds 10 + 9 + ... + 1 = 55 to the radius. The radius is kept in P[0], so only simulated
      // frames may add to it. Alpha follows the growth and reaches 0 with it.
      const int32_t g = p.P[4] - e > 0 ? p.P[4] - e : 0;
      if (Simulated(p)) p.P[0] += g;
      // The band is P[5] wide. Until the radius exceeds that, the inner edge stays at 0 and the
      // outer at P[5].
      const int32_t inner = p.P[0] - p.P[5] > 0 ? p.P[0] - p.P[5] : 0;
      const int32_t outer = p.P[0] > p.P[5] ? p.P[0] : p.P[5];
      const uint32_t a = p.P[4] != 0 ? static_cast<uint32_t>(255 * g / p.P[4]) : 0;
      SetModes(kBlendAdd, kFilterLinear);
      DrawTexturedRing(20, sx, sy, outer, inner, 0, p.P[1], p.Facing == 1 ? -p.P[2] : p.P[2], 0, a, p.P[3]);
      break;
    }
    case 19:
    case 20: {
      int32_t a = 0;
      if (p.Kind == 19) {
        const int32_t d = 2 * T - p.P[4];
        a = L >= p.P[4] ? 255 : d > 0 ? TruncToInt32(255.0f * static_cast<float>(L) / static_cast<float>(d)) : 0;
      } else {
        // Kind 20 rises with age and then holds: P[4] 10 gives 127 at age 5 and 255 from age 10. A
        // P[4] of 0 or less is full at once and avoids the division.
        a = p.P[4] > 0 ? (255 * e / p.P[4] > 255 ? 255 : 255 * e / p.P[4]) : 255;
      }
      static constexpr uint32_t kRgb[] = {0xFFFFFF, 0x000000, 0xFF0000};
      const uint32_t rgb = p.P[0] >= 0 && p.P[0] < 3 ? kRgb[p.P[0]] : 0xFFFFFF;
      SetModes(kBlendAlpha, FilterMode);
      GameDrawColorRect(0, 0, 640, 480, static_cast<uint32_t>(a & 0xFF) << 24 | rgb, p.P[1] == 1 ? 13 : 256);
      break;
    }
    case 21:
      SetModes(kBlendAdd, kFilterLinear);
      DrawRotatedRect(static_cast<float>(p.P[1]), 2, Tex(kTexEff00), static_cast<float>(sx), static_cast<float>(sy), 0,
                      33, 161, 30, 30, static_cast<float>(p.P[0]), fade255() << 24 | 0xFFFFFF);
      break;
    case 28: {
      const float et = static_cast<float>(e) / static_cast<float>(T);
      // Alpha stays at 200 for the first 70 percent of the life, then falls towards 0; at 85
      // percent it is about 100.
      const float f = et > 0.7f ? (et - 0.7f) / 0.3f : 0.0f;
      static constexpr uint32_t kRgb[] = {0xFFFFFF, 0x000000, 0xB49664, 0xD2C8B4, 0xFF96FF, 0x646464};
      const uint32_t rgb = p.P[0] >= 0 && p.P[0] < 6 ? kRgb[p.P[0]] : 0xFFFFFF;
      const float size = std::trunc(static_cast<float>(p.P[4]) + static_cast<float>(p.P[3]) * et);
      Sprite s = Centred(Tex(kTexEff01), size, size, 0, 0, 64, 64);
      s.degrees = static_cast<float>(p.P[1]) / 10000.0f * 360.0f;
      s.colour = static_cast<uint32_t>(TruncToInt32(200.0f * (1.0f - f)) & 0xFF) << 24 | rgb;
      SetModes(kBlendAlpha, kFilterLinear);
      DrawSprite(p, s);
      // The extra test stops the spin in stop frames even for records that run while frozen. The
      // double remainder keeps P[1] in 0..9999 for negative speeds: 100 - 300 becomes 9800.
      if (Simulated(p) && GlobalStopFrames == 0) p.P[1] = ((p.P[1] + p.P[2]) % 10000 + 10000) % 10000;
      break;
    }
    case 256:
      SetModes(kBlendAdd, FilterMode);
      DrawPolygonFan(5, Argb(static_cast<uint32_t>(L), 0xFF, 0xFF, 0xFF), Argb(static_cast<uint32_t>(L), 0, 0, 0xFF), 5,
                     static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(30 * L));
      Bounce(p);
      break;
    case 257: {
      Sprite s = SparkCell(p, 32, 32);
      s.sx = s.sy = static_cast<float>(L) / static_cast<float>(T);
      // The offset is worked out from the age, so nothing accumulates and a frozen frame draws the
      // same place again.
      s.dx = static_cast<float>(p.P[1] * e) / 128.0f;
      s.dy = static_cast<float>(p.P[2] * e) / 128.0f;
      s.colour = 0xC8FFFFFF;
      SetModes(kBlendAdd, kFilterLinear);
      DrawSprite(p, s);
      break;
    }
    case 258: {
      int32_t x = 0, y = 0;
      WorldPosition(p, &x, &y);
      const uint32_t colour = LineColour(p.P[4], static_cast<uint32_t>(180 * (L - 1) / T));
      SetModes(kBlendAdd, FilterMode);
      // P[0], P[1] hold the previous position and P[2], P[3] the one before. The age tests hold
      // each segment back until its points have been recorded.
      if (e >= 1) DrawWorldLine(x, y, p.P[0], p.P[1], colour, kParticleLayer);
      if (e >= 2) DrawWorldLine(p.P[0], p.P[1], p.P[2], p.P[3], colour, kParticleLayer);
      Bounce(p);
      // The older pair must be copied before the newer is overwritten. Shifting in a frozen frame
      // would collapse the trail onto one point.
      if (Simulated(p)) {
        p.P[2] = p.P[0];
        p.P[3] = p.P[1];
        p.P[0] = x;
        p.P[1] = y;
      }
      break;
    }
    case 259: {
      // Loops through 14 cells, seven across and two down. Each cell is 32 pixels wide but only
      // its inner 30 are used, which keeps linear filtering off the neighbours: E 9 gives u 65, v
      // 33.
      const int32_t column = E % 7, row = (E / 7) % 2;
      Sprite s = Centred(Tex(kTexEf21), 40, 40, 32 * column + 1, 32 * row + 1, 30, 30);
      s.sx = s.sy = 2;
      s.colour = 0x64FFFFFF;
      SetModes(kBlendAdd, kFilterLinear);
      DrawSprite(p, s);
      break;
    }
    case 260: {
      const float size = static_cast<float>(e + 6);
      Sprite s = Centred(Tex(kTexEff01), size, size, 0, 0, 64, 64);
      s.sx = s.sy = 2;
      s.dy = -16;
      s.colour = static_cast<uint32_t>(255 * (L - 1) / (2 * T)) << 24 | 0xFFFFFF;
      SetModes(kBlendAdd, kFilterLinear);
      DrawSprite(p, s);
      Bounce(p);
      break;
    }
    case 261:
      SetModes(kBlendAdd, kFilterLinear);
      // Both radii grow by the same amount, so the band keeps its thickness of P[3] - P[2] while
      // its half width shrinks to 0 at Life 1.
      DrawRadialBand(static_cast<float>(p.P[2] + 4 * E * E), static_cast<uint32_t>(64 * (L - 1) / T),
                     static_cast<float>(p.P[3] + 4 * E * E), static_cast<float>(p.P[0]),
                     static_cast<float>((L - 1) * p.P[1] / (2 * T)), static_cast<float>(sx), static_cast<float>(sy), 0,
                     0, 0, 4);
      break;
    case 264: DrawFlashRing(p, sx, sy); break;
    case 270:
    case 271: {
      const float q = static_cast<float>(L) / static_cast<float>(T);
      float w = 0, h = 0;
      // Kind 270 widens as it flattens; kind 271 narrows and grows about 80 pixels taller with
      // each frame of age.
      if (p.Kind == 270) {
        w = std::trunc(512.0f + 640.0f * EaseCurve(1, 1.0f - q));
        h = std::trunc(64.0f * q);
      } else {
        w = std::trunc(160.0f * q);
        h = std::trunc(160.0f + 80.0f * static_cast<float>(T) * (1.0f - q));
      }
      Sprite s = SparkCell(p, w, h);
      s.degrees = static_cast<float>(p.P[0]);
      s.colour = 0xC8FFFFFF;
      SetModes(kBlendAdd, kFilterLinear);
      DrawSprite(p, s);
      break;
    }
    case 272: {
      Sprite s = SparkCell(p, 32, 32);
      s.sx = static_cast<float>(p.P[2]) * (2.0f - r);
      s.sy = static_cast<float>(p.P[1]) * r;
      s.degrees = static_cast<float>(p.P[0]);
      SetModes(kBlendAdd, kFilterLinear);
      DrawSprite(p, s);
      break;
    }
    case 273: {
      // Both rings share the inner edge. P[0] 20 and P[1] 10 at age 0 give an inner radius of 20
      // and outer radii of 50 and 70.
      const int32_t inner = p.P[1] * (e + 2);
      const float grown = 1.5f * static_cast<float>(inner);
      const uint32_t a = static_cast<uint32_t>(128 * (L - 1) / T);
      SetModes(kBlendAdd, FilterMode);
      DrawTexturedRing(12, sx, sy, TruncToInt32(grown + static_cast<float>(p.P[0])), inner, 30, 80, 0, 0, a, 1);
      DrawTexturedRing(12, sx, sy, TruncToInt32(grown + 2.0f * static_cast<float>(p.P[0])), inner, 0, 80, 0, 0, a, 1);
      break;
    }
    case 280: {
      Sprite s = Centred(Tex(kTexEff00), 32, 32, 0, 128, 16, 16);
      s.sx = s.sy = r;
      SetModes(kBlendAdd, kFilterLinear);
      // Built without DrawSprite, because this kind goes to a bucket of its own and DrawSprite
      // takes a layer.
      const Matrix4 m = SpriteMatrix(p, s);
      GrpDrawMatrixSprite(nullptr, s.texture, &m, s.w, s.h, s.px, s.py, s.u, s.v, s.tw, s.th, s.colour,
                          kEffectPrimBucket);
      break;
    }
    case 282: DrawMotionTrail(p, fade255()); break;
    case 301: {
      const float q = static_cast<float>(L) / static_cast<float>(T);
      const float h = std::trunc(static_cast<float>(p.P[3]) * EaseCurve(1, 1.0f - q));
      Sprite s = Centred(Tex(kTexEff01), static_cast<float>(p.P[4]), h, 0, 64, 64, 64);
      s.sx = 2.0f * q;
      s.sy = 2.0f;
      s.degrees = static_cast<float>(p.P[1]) / 10000.0f * 360.0f;
      s.colour = static_cast<uint32_t>(TruncToInt32(220.0f * q) & 0xFF) << 24 | (static_cast<uint32_t>(p.P[2]) & 0xFFFFFF);
      SetModes(kBlendAlpha, kFilterLinear);
      DrawSprite(p, s);
      break;
    }
    case 302:
    case 303: DrawPetalOrRing(p, static_cast<float>(L) / static_cast<float>(T)); break;
    case 1257: {
      const float k = 1.0f - static_cast<float>(E) / static_cast<float>(T);
      Sprite s = SparkCell(p, 32, 32);
      // Hinged on its bottom edge and pushed out by its full length, so the far end stays put
      // while the near end retreats. With P[1] 3 the streak covers about 0 to 128 at first and 96
      // to 128 at the end.
      s.px = 16;
      s.py = 32;
      s.sx = 0.1f + 0.4f * k;
      s.sy = 1.0f + static_cast<float>(p.P[1]) * k;
      s.move_y = 32.0f * static_cast<float>(p.P[1] + 1);
      s.degrees = static_cast<float>(p.P[0]);
      s.colour = 0xC8FFFFFF;
      SetModes(kBlendAdd, kFilterLinear);
      DrawSprite(p, s);
      break;
    }
    case 1282: {
      const uint32_t colour = LineColour(p.P[4], fade255());
      SetModes(kBlendAdd, kFilterLinear);
      // The end points are world positions held in P, so X, Y and the anchor play no part. P[5]
      // chooses between a plain line, layer 140 and so bucket 396, and a row of sprites of size
      // P[6].
      if (p.P[5] == 0) {
        DrawWorldLine(p.P[0], p.P[1], p.P[2], p.P[3], colour, 140);
      } else {
        DrawWorldTrail(Tex(kTexEff01), p.P[0], p.P[1], p.P[2], p.P[3], p.P[6], colour);
      }
      break;
    }
    case 3000: {
      int32_t x = 0, y = 0;
      WorldPosition(p, &x, &y);
      const float zoom = BattleCamera.drawn_zoom;
      const float size = static_cast<float>(p.P[3]) + static_cast<float>(p.P[4]) * static_cast<float>(e) / static_cast<float>(T);
      NormalAngleParams n;
      Vec3 world{static_cast<float>(x) / 128.0f, static_cast<float>(y) / 128.0f, 0};
      Vec3 screen{};
      // This effect takes a screen rectangle, not a matrix, so the centre is put through the view
      // here and the size is multiplied by the zoom separately.
      TransformCoord(&screen, &world, &BattleView.battle_view);
      n.centre_x = TruncToInt32(screen.x);
      n.centre_y = TruncToInt32(screen.y);
      n.w = n.h = TruncToInt32(size * zoom);
      // P[5] is in thousandths, with 0 standing for 24000, a power of 24. The power fades evenly
      // with age.
      const float power = p.P[5] == 0 ? 24000.0f : static_cast<float>(p.P[5]);
      n.power = power / 1000.0f * (1.0f - static_cast<float>(e) / static_cast<float>(T));
      // Comes out as a fraction of a turn: P[1] 2500 gives 0.25.
      n.angle = static_cast<float>(p.P[1]) * 360.0f / 10000.0f / 360.0f;
      n.normal_map = Tex(p.P[2] == 0 ? kTexWaterDrop00 : kTexWaterDrop01);
      n.bucket = 456;
      DrawNormalAngleEffect(&n);
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace

// Only the low 8 bits of the layer count, so a layer of 256 would wrap round to the bucket of
// layer 0.
void DrawWorldLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t layer) {
  Vec3 a{static_cast<float>(x0) / 128.0f, static_cast<float>(y0) / 128.0f, 0};
  Vec3 b{static_cast<float>(x1) / 128.0f, static_cast<float>(y1) / 128.0f, 0};
  Vec3 sa{}, sb{};
  TransformCoord(&sa, &a, &BattleView.battle_view);
  TransformCoord(&sb, &b, &BattleView.battle_view);
  GrpDrawLine(sa.x, sa.y, sb.x, sb.y, colour, colour, 0, static_cast<uint32_t>((layer & 0xFF) + 256));
}

// Lays copies from the second point towards the first, a third of the size apart. Size 30 over 40
// pixels gives four copies, at 0, 10, 20 and 30; the first point itself gets none.
void DrawWorldTrail(TextureHandle texture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t size,
                    uint32_t colour) {
  const float dx = static_cast<float>(x0 - x1);
  const float dy = static_cast<float>(y0 - y1);
  const float distance = std::sqrt(dx * dx + dy * dy) / 128.0f;
  const float third = static_cast<float>(size) / 3.0f;
  // A size of 0 gives one copy and no division by zero. Beyond eight copies the spacing stretches
  // instead, which limits the sprites one trail can queue.
  int32_t n = third > 0.0f ? TruncToInt32(distance / third) : 1;
  if (n < 1) n = 1;
  if (n > 8) n = 8;
  for (int32_t k = 0; k < n; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(n);
    Matrix4 m;
    MatrixIdentity(&m);
    MatrixMultiplyScaling(&m, 2.0f, 2.0f, 1.0f);
    MatrixMultiplyTranslation(&m, (static_cast<float>(x1) + dx * t) / 128.0f, (static_cast<float>(y1) + dy * t) / 128.0f,
                              0);
    MatrixMultiply(&m, &m, &BattleView.battle_view);
    const float s = static_cast<float>(size);
    GameDrawMatrixSprite(texture, &m, s, s, s / 2, s / 2, 0, 0, 64, 64, colour, kParticleLayer);
  }
}

int StepAndDrawParticles() {
  // Records spawned into later slots during the pass are drawn and aged in the same pass.
  for (BattleParticle& p : BattleParticles) {
    if (!p.InUse) continue;
    const bool freed = DrawParticle(p);
    // Several kinds set only the blend or rely on the modes they find, so each record must leave
    // these defaults to the next one.
    SetModes(1, 1);
    // A record freed during its own drawing must not be aged. InUse is read again because the
    // drawing also runs overlay code and spawns that may change the slot.
    if (!freed && p.InUse) AgeParticle(&p);
  }
  return 1;
}
