// Battle character drawing. The spawns and the trail reset here are part of the simulation:
// they run on every battle frame whether or not the queue is ever executed.
#include "battle/CharaSprites.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCamera.h"
#include "battle/BattleCommands.h"
#include "battle/BattleDraw.h"
#include "battle/BattleFrame.h"
#include "battle/BattleParticles.h"
#include "battle/BattlePasses.h"
#include "battle/CharaDraw.h"
#include "battle/EffectObjects.h"
#include "battle/EffectTextures.h"
#include "battle/FrameControl.h"
#include "battle/RoundFlow.h"
#include "battle/SimMath.h"
#include "scenes/CharaList.h"
#include "shell/RandomStreams.h"

// Draws one character per call: DrawCharacter resolves the frame pointers, works out shake, blend
// and colour, runs the status effects and then draws the sprite with its shadows. StageLights is
// shared input, giving the colour factors and the places the shadows are cast from. TrailHistories
// keeps the past states of each slot; PushTrailHistory ages them, ResetTrailHistory overwrites
// them and DrawTrailImage reads one back as a faded copy. The status particles draw random numbers
// and the after-images spawn objects, so those steps run only on frames where the simulation
// advanced, while the drawing itself also runs on paused frames.
StageLightRecord StageLights;
std::array<TrailHistory, kBattleCharaCount> TrailHistories{};

namespace {

constexpr int32_t kShadowLayer = 110;
constexpr float kShadowFloorY = -200.0f;
constexpr int32_t kStageCentreX = 512;
constexpr uint32_t kModeAfterImageLife = 48;
constexpr int32_t kBossChara = 32;
constexpr int32_t kStatusEffectPattern = 179;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kTurn = 6.28318530717959f;

// The channels are not masked: a value above 255 would spill into the channel to its left, so they
// must arrive within 0 to 255.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

bool IsGiant(const BattleObject* o) { return GetCharaGiantFlag(o->chara_no) != 0; }

bool RoundRunning() { return BattlePhase == 255 && RoundEndState == 0; }

// A frame on which the simulation advanced: not paused, no global freeze, not skipped by
// slow motion.
bool SimulatedFrame() { return BattlePaused == 0 && GlobalStopFrames == 0 && !IsSlowFrameSkipped(); }

// A character without a teammate is always shown; one with a teammate shows while it is the active
// member or while its team's partner flag is set. The size test keeps an odd team number from
// reading past the array.
bool IsShownMember(const BattleObject* o) {
  return !o->teammate || IsActiveMember(o) || (o->team < TeamPartnerVisible.size() && TeamPartnerVisible[o->team]);
}

TrailHistory* HistoryOf(int32_t slot) {
  return slot >= 0 && slot < kBattleCharaCount ? &TrailHistories[static_cast<size_t>(slot)] : nullptr;
}

TrailSnapshot SnapshotOf(const BattleObject* o) {
  TrailSnapshot s;
  s.x = o->x;
  s.y = o->y;
  s.pattern = static_cast<uint8_t>(o->pattern);
  s.frame = static_cast<uint8_t>(o->frame);
  s.next_image = static_cast<int32_t>(o->next_image);
  s.ticks = static_cast<int32_t>(o->ticks);
  s.facing = o->facing;
  s.frame_record = o->frame_record;
  s.frame_state = o->frame_record ? o->frame_record->state : nullptr;
  return s;
}

// A trail switched on (or to another colour) starts from where the character stands.
void TakeTrailReset(BattleObject* o, int32_t slot) {
  if (!o->trail_set_changed) return;
  ResetTrailHistory(o, slot);
  o->trail_set_changed = 0;
}

// The colour modulation of the status kinds, white when none shows.
void StatusColour(const BattleObject* o, uint32_t rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 255;
  const int32_t t = o->status_timer;
  if (t == 0 || IsGiant(o)) return;
  static constexpr uint32_t kBurn[3][3] = {{255, 0, 0}, {255, 100, 100}, {255, 50, 50}};
  static constexpr uint32_t kFreeze[3][3] = {{64, 100, 200}, {200, 200, 255}, {64, 100, 250}};
  static constexpr uint32_t kShock[3][3] = {{255, 255, 128}, {0, 0, 0}, {128, 128, 128}};
  const uint32_t(*table)[3] = nullptr;
  uint32_t phase = 0;
  switch (o->status_kind) {
    case 1:
      table = kBurn;
      phase = o->frames_in_pattern % 3;
      break;
    case 2:
      table = kFreeze;
      // The remainder takes the sign of the timer, so abs keeps the table index within 0 to 2: a
      // timer of -4 gives -1, then row 1.
      phase = static_cast<uint32_t>(std::abs(t % 3));
      break;
    case 3:
      table = kShock;
      phase = static_cast<uint32_t>(std::abs(t % 3));
      break;
    case 100:
      rgb[0] = rgb[1] = rgb[2] = 0;
      return;
    default:
      return;
  }
  for (int k = 0; k < 3; ++k) rgb[k] = table[phase][k];
}

// A stage factor above 1 brightens no further than full.
uint32_t ApplyStageFactor(uint32_t channel, float factor) {
  // The product is cut to a whole number before the clamp: 200 at factor 1.5 becomes 300 and then
  // 255, and 101 at 0.5 becomes 50.
  const int32_t v = TruncToInt32(static_cast<double>(static_cast<float>(channel) * factor));
  return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

void DrawShadow(const BattleObject* o, uint32_t alpha, float light_x, int32_t layer) {
  const ShadowPoint point{light_x, kShadowFloorY};
  ObjectSpriteDraw d;
  d.object = o;
  d.x = o->x;
  d.y = o->y;
  d.blend = 1;
  d.colour = Argb(alpha, 0, 0, 0);
  d.layer = layer;
  d.shadow = &point;
  DrawObjectSprite(d);
}

void DrawShadows(const BattleObject* o, uint32_t alpha) {
  const int32_t count = std::clamp(StageLights.count, 0, kStageLightCapacity);
  if (count == 0) {
    DrawShadow(o, alpha / 2, 0.0f, kShadowLayer);
    return;
  }
  // Each light's shadow fades in a straight line with distance, and the light's intensity is its
  // reach in pixels. With alpha 255, a light of intensity 400 at x 612 and a character at x 0, the
  // distance is 100, the factor 0.75 and the shade 127 * 0.75 = 95.
  for (int32_t i = 0; i < count; ++i) {
    const StageLight& light = StageLights.lights[static_cast<size_t>(i)];
    // A zero here would be the divisor of the factor below.
    if (light.intensity == 0) continue;
    const int32_t light_x = WrapSub32(light.x, kStageCentreX);
    const int32_t d = std::abs(WrapSub32(o->x / 128, light_x));
    const float f = 1.0f - static_cast<float>(d) / static_cast<float>(light.intensity);
    if (!(f > 0.0f)) continue;
    const float a = static_cast<float>(alpha / 2) * f;
    const uint32_t shade = static_cast<uint32_t>(std::min(255, TruncToInt32(static_cast<double>(a))));
    DrawShadow(o, shade, static_cast<float>(light_x), kShadowLayer + i);
  }
}

// The status kind's particles at a random point of the frame's first box.
void SpawnStatusParticles(BattleObject* o) {
  int32_t x = o->x, y = o->y;
  const VdxFrame* frame = o->frame_record;
  const VdxBox* box = nullptr;
  if (frame && frame->body_boxes) {
    for (uint8_t k = 0; k < frame->body_box_count && !box; ++k) box = frame->body_boxes[k];
  }
  if (box) {
    int32_t x1 = box->x1, y1 = box->y1, x2 = box->x2, y2 = box->y2;
    BoxToWorld(o, &x1, &y1, &x2, &y2);
    // Both random draws are made for every status kind, even on frames where the timer tests below
    // spawn nothing; moving them into the cases would shift every later number of the stream.
    RandomPointInRect(x1, y1, x2, y2, &x, &y);
  }
  const int32_t t = o->status_timer;
  ParticleBlock block{};
  block[0] = x;
  block[1] = y;
  block[2] = 1;
  switch (o->status_kind) {
    case 1:
      SpawnParticleEffect(block, 6, o->facing, o);
      break;
    case 2:
      if (t % 2 == 0) SpawnParticleEffect(block, 7, o->facing, o);
      break;
    case 3:
      if (t % 5 == 0) {
        // The spawn item places its effect relative to the object, so the world point is turned
        // into an offset by way of screen coordinates.
        WorldToScreen(&x, &y);
        ScreenToObjectOffset(o, &x, &y);
        SpawnItem item;
        item.type = 8;
        item.pattern = kStatusEffectPattern;
        item.x = x;
        item.y = y;
        SpawnCommonEffect(o, item);
      }
      break;
    default:
      break;
  }
}

// The trail's colour and blend by its colour set; the alpha is the caller's.
void TrailColour(uint8_t set, uint32_t* rgb, uint8_t* blend) {
  static constexpr uint32_t kColours[12] = {0xFFFFFF, 0x0000FF, 0xFF0000, 0x00FF00, 0xFFFF00, 0xFFFFFF,
                                            0x000000, 0x3232FF, 0xFF3232, 0x32FF32, 0xFFFF32, 0xFFFFFF};
  if (set >= 1 && set <= 11) {
    *rgb = kColours[set];
    *blend = set <= 6 ? 1 : 2;
  } else {
    *rgb = 0xFFFFFF;
    *blend = 0;
  }
}

}  // namespace

void RandomPointInRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t* x, int32_t* y) {
  // The right and bottom edges are excluded: from 10 to 14 the width is 4, and a draw of 7 gives
  // 10 + 3 = 13.
  const int32_t w = WrapSub32(right, left);
  const int32_t dx = RandNext();
  *x = w > 0 ? WrapAdd32(left, dx % w) : left;
  const int32_t h = WrapSub32(bottom, top);
  const int32_t dy = RandNext();
  *y = h > 0 ? WrapAdd32(top, dy % h) : top;
}

void GetCharaTint(const BattleObject* object, float colour[4]) {
  colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
  if (!RoundRunning() || object->hit_stun != 0 || object->thrown != 0) return;
  switch (object->gauge_mode) {
    case 1:
    case 2:
      colour[0] = 0.2f, colour[1] = 0.2f, colour[2] = 1.0f, colour[3] = 1.0f;
      break;
    case 3:
    case 5:
      colour[0] = 1.0f, colour[1] = 1.0f, colour[2] = 0.0f, colour[3] = 1.0f;
      break;
    default:
      return;
  }
  // Only the fraction of t counts, so the pulse repeats without its angle growing: frame 0 and
  // frame 45 both give a factor of 0.5, and the factor stays within 0 to 1.
  const float t = static_cast<float>(object->frames_in_mode) / 45.0f;
  const float p = (SimSin(kTurn * (t - std::floor(t))) + 1.0f) / 2.0f;
  for (int k = 0; k < 4; ++k) colour[k] *= p;
}

void DrawStunStars(const BattleObject* object) {
  if (object->dizzy_timer == 0 || object->thrown != 0 || !IsActiveMember(object) || IsGiant(object)) return;
  const TextureHandle texture = BattleEffectTextures[kBattleTexEff00];
  if (!HandleTexture(texture)) return;
  for (uint32_t i = 0; i < 360; i += 72) {
    const uint32_t a = (i + 5 * BattleFrameCount) % 360;
    const float x = static_cast<float>(object->x / 128) - 64.0f * SimSin(static_cast<float>(a) * kDegToRad);
    // Sine of a + 90 is the cosine, which makes the path a flat ellipse around a point 192 pixels
    // above the object's position. At 180 degrees the star is at its lowest, on the near side, and
    // so gets the layer in front of the character.
    const float y = static_cast<float>(object->y / 128) - 16.0f * SimSin(static_cast<float>(a + 90) * kDegToRad) - 192.0f;
    const int f = static_cast<int>(((a + 112) / 45) % 8);
    const bool in_front = a >= 90 && a <= 270;
    Matrix4 m;
    MatrixIdentity(&m);
    MatrixMultiplyTranslation(&m, x, y, 0.0f);
    MatrixMultiply(&m, &m, &BattleView.battle_view);
    GameDrawMatrixSprite(texture, &m, 48.0f, 32.0f, 24.0f, 16.0f, 208, 32 * f, 48, 32, 0xFFFFFFFF,
                         object->draw_priority + (in_front ? 1 : -1));
  }
}

// Works on every third frame of the pattern and takes its image from the gauge mode; mode 5 glows
// in GetCharaTint but leaves no image here.
void SpawnModeAfterImage(BattleObject* object) {
  if (!SimulatedFrame() || !IsCharaRunning(object) || object->thrown != 0 || object->standby != 0 ||
      !RoundRunning() || object->frames_in_pattern % 3 != 0)
    return;
  if (object->gauge_mode == 1 || object->gauge_mode == 2) {
    SpawnAfterImage(100, object, 2, 1, 12, 0);
  } else if (object->gauge_mode == 3) {
    SpawnAfterImage(101, object, 2, 1, 12, 0);
  }
}

void DrawCharaStatusEffects(BattleObject* object) {
  if (IsGiant(object)) return;
  DrawStunStars(object);
  SpawnModeAfterImage(object);
  if (SimulatedFrame() && IsCharaRunning(object) && object->status_kind != 0 && object->status_timer != 0)
    SpawnStatusParticles(object);
}

void DrawCharacter(BattleObject* object) {
  ResolveFramePointers(object);
  const VdxFrame* frame = object->frame_record;
  int32_t x_offset = 0;
  // Only odd counts move the sprite, so a falling count makes it jump between two places. The
  // shift is half the count held within 3 to 10: 15 gives 7, 5 gives 3 and 25 gives 10.
  if (object->hit_shake % 2 == 1) {
    const int32_t shake = std::min(std::max(object->hit_shake / 2, 3), 10);
    x_offset = object->facing == 1 ? shake : -shake;
  }
  uint32_t alpha = 255;
  uint8_t blend = 1;
  if (frame && frame->anim.blend_kind != 0) {
    blend = frame->anim.blend_kind;
    alpha = frame->anim.alpha;
  }
  const uint32_t flash = FlashColour(object);
  DrawCharaStatusEffects(object);
  uint32_t rgb[3];
  StatusColour(object, rgb);
  rgb[0] = ApplyStageFactor(rgb[0], StageLights.red);
  rgb[1] = ApplyStageFactor(rgb[1], StageLights.green);
  rgb[2] = ApplyStageFactor(rgb[2], StageLights.blue);
  // A hidden teammate gets no sprite and no shadow, though its status effects above and its
  // after-image below still run under their own tests.
  if (IsShownMember(object)) {
    float tint[4];
    GetCharaTint(object, tint);
    const bool glows = tint[0] != 0.0f || tint[1] != 0.0f || tint[2] != 0.0f || tint[3] != 0.0f;
    ObjectSpriteDraw d;
    d.object = object;
    d.x = object->x;
    d.y = object->y;
    d.x_offset = x_offset;
    d.blend = blend;
    d.colour = Argb(alpha, rgb[0], rgb[1], rgb[2]);
    d.additive = flash;
    d.layer = object->draw_priority;
    d.tint = glows ? tint : nullptr;
    d.edge_flag = glows ? 1 : 0;
    DrawObjectSprite(d);
    const bool giant_whole = IsGiant(object) && frame && frame->anim.graphic_kind == 1;
    if (!giant_whole) DrawShadows(object, alpha);
  }
  // after_image_set is one more than the image kind, with 0 for none. The stepped_this_frame test
  // matters during hit freeze: frames_in_pattern then stands still, and on a multiple of 7 an
  // image would otherwise spawn on every frozen frame.
  if (SimulatedFrame() && IsCharaRunning(object) && object->after_image_set != 0 &&
      object->frames_in_pattern % 7 == 0 && object->stepped_this_frame) {
    SpawnAfterImage(object->after_image_set - 1, object, 0, 0, kModeAfterImageLife, 0);
  }
}

void ResetTrailHistory(const BattleObject* object, int32_t slot) {
  TrailHistory* history = HistoryOf(slot);
  if (history) history->fill(SnapshotOf(object));
}

void PushTrailHistory(const BattleObject* object, int32_t slot) {
  TrailHistory* history = HistoryOf(slot);
  if (!history) return;
  // Copying from the back keeps the overlapping ranges intact; the oldest snapshot drops out and
  // index 0 is freed for the new one.
  std::copy_backward(history->begin(), history->end() - 1, history->end());
  (*history)[0] = SnapshotOf(object);
}

void DrawTrailImage(BattleObject* object, int32_t slot, int32_t i) {
  // With the trail off the reset flag is left set, so the history is filled when the trail is next
  // drawn.
  if (object->trail_set == 0) return;
  TakeTrailReset(object, slot);
  const TrailHistory* history = HistoryOf(slot);
  const int32_t count = object->trail_count;
  if (!history || i < 0 || i >= count) return;
  // Image 2 at an interval of 5 reads snapshot 15; an image that would reach past snapshot 119 is
  // not drawn.
  const int32_t n = object->trail_interval * (i + 1);
  if (n > kTrailHistoryLength - 1) return;
  const TrailSnapshot& s = (*history)[static_cast<size_t>(n)];
  // No trail through the KO pause.
  if (!s.frame_record || TimeStopFrames != 0) return;
  uint32_t rgb = 0;
  uint8_t blend = 0;
  TrailColour(object->trail_set, &rgb, &blend);
  // The range test above ensures that count is above 0 here. A trail of five fades as 150, 120,
  // 90, 60 and 30.
  const uint32_t alpha = static_cast<uint32_t>((count - i) * 150 / count);
  ObjectSpriteDraw d;
  d.object = object;
  d.x = s.x;
  d.y = s.y;
  d.blend = blend;
  d.colour = alpha << 24 | rgb;
  d.layer = object->draw_priority;
  DrawObjectSprite(d);
}

