// The stage background at run time: object programs stepped per animated frame, drawn
// through two groups of priority lists, with the screen effect layer, the falling objects
// and the blur pass.
#include "battle/BattleStageRuntime.h"

#include <algorithm>
#include <cmath>

#include "Quillkit/BmpparFiles.h"
#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "Quillkit/Vdx6Draw.h"
#include "battle/BattleCamera.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleStage.h"
#include "battle/BattleStageData.h"
#include "battle/BattleStageList.h"
#include "battle/EffectTextures.h"
#include "battle/RoundFlow.h"
#include "lib/DataCursor.h"
#include "shell/AppMain.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"

// Runs a stage background as a pool of small objects, each following the frame program of its
// definition, plus falling objects, a blur and a screen effect layer. UpdateAndDrawBg is the
// per-frame entry: it steps timing, movement, commands and conditions in that order, then the
// falling objects and the blur, and finally queues the drawing. Object state 0 is a free slot, 1
// is created but not yet stepped, 2 is running and drawable. StageEffect carries the light level,
// fade, blur and clock from the steps to the drawing, and DrawBg must set the light before it
// queues objects. ResetStageObjects has to run after the stage data is loaded.
std::array<StageObject, kStageObjectCount> StageObjects{};
std::array<DropObject, 100> DropObjects{};
StageEffectState StageEffect;

namespace {

constexpr int kStageStream = 0;
// Added to the camera x in StepStageCommands. It matters only when creator and created object
// differ in parallax; with equal factors the two shifts cancel.
constexpr int32_t kCommandCameraExtraX = 0x6000;
// A back object of priority 255 is moved to this list and is still drawn when a screen effect
// covers the rest of the back group.
constexpr int32_t kBackPriority255List = 279;
constexpr float kTwoPi = 6.2831853f;

// Per group, the head of each priority list and the link of each object (-1 ends a list).
// Filled for one DrawBg only; adding at the head makes the walk go from the last added.
std::array<std::array<int16_t, kStagePriorityLists>, 2> g_list_heads{};
std::array<int16_t, kStageObjectCount> g_list_next{};

// Null for an absent definition and for one without frames, so callers may index the frames once
// the frame number is checked.
const StageDefinition* DefinitionOf(const StageObject& o) {
  const StageDefinition& d = StageData.definitions[o.definition];
  return d.present && !d.frames.empty() ? &d : nullptr;
}

// Null when the frame number is outside the definition. The timing step frees such an object; the
// other steps and the drawing skip it.
const StageFrame* FrameOf(const StageObject& o) {
  const StageDefinition* d = DefinitionOf(o);
  return d && o.frame < d->frames.size() ? &d->frames[o.frame] : nullptr;
}

// The shift that puts an object of a parallax factor into its layer: the part of the
// camera movement the layer does not follow, in the unit of `camera`.
int32_t ParallaxShift(int32_t parallax, int32_t camera) {
  // Parallax 256 gives 0, so the layer moves with the world; 0 gives the whole camera value, which
  // cancels the camera in ObjectScreen and pins the layer to the screen; 128 follows at half
  // speed.
  const float f = 1.0f - static_cast<float>(parallax) / 256.0f;
  return static_cast<int32_t>(f * static_cast<float>(camera));
}

int32_t StageRandom() { return RandNextStream(kStageStream); }

// A value in [lo, hi] (both included); lo when the range is empty.
int32_t RandomInclusive(int32_t lo, int32_t hi) {
  // An empty range returns without a draw, so the number of values taken from the stream depends
  // on the data.
  if (hi <= lo) return lo;
  // Computed in 64 bits because hi - lo + 1 can exceed int32_t. For 2 to 5 the span is 4, and a
  // draw of 7 gives 2 + 3 = 5.
  const int64_t span = int64_t{hi} - lo + 1;
  return static_cast<int32_t>(lo + StageRandom() % span);
}

// A value in [lo, hi); lo when the range is empty.
int32_t RandomHalfOpen(int32_t lo, int32_t hi) {
  if (hi <= lo) return lo;
  const int64_t span = int64_t{hi} - lo;
  return static_cast<int32_t>(lo + StageRandom() % span);
}

// Clearing the timer and both flags makes the new frame count from 0, load its movement and run
// its commands once. An index beyond the last frame frees the object, which is how a program that
// runs off its end finishes.
void EnterFrame(StageObject* o, uint32_t index) {
  const StageDefinition* d = DefinitionOf(*o);
  if (!d || index >= d->frames.size()) {
    o->state = 0;
    return;
  }
  o->frame = static_cast<uint8_t>(index);
  o->timer = 0;
  o->commands_done = 0;
  o->movement_set = 0;
  const StageFrame& f = d->frames[index];
  // A frame with a loop count of 0 leaves the running counter alone, so the counter survives the
  // frames inside a loop.
  if (f.loops > 0) o->loops = f.loops;
  // Predicts the following frame for interpolation in the drawing; the real change is made by
  // StepStageFrameTiming.
  uint32_t next = index;
  switch (f.end_type) {
    case 1: case 3: next = index + 1; break;
    case 2: case 4: next = f.jump; break;
    // Tests for 1 or less because the timing step decrements before it compares with 0: a counter
    // of 1 becomes 0 there and takes the exit.
    case 5: next = o->loops <= 1 ? f.exit : f.jump; break;
    default: break;
  }
  // A prediction outside the program falls back to the frame itself, so interpolation then changes
  // nothing.
  o->next_frame = static_cast<uint8_t>(next < d->frames.size() ? next : index);
}

// Overwrites the whole slot, so nothing of its former object remains. The definition number has to
// be valid, and it must be stored before EnterFrame, which looks the frames up through it.
void InitObject(StageObject* o, int32_t definition, int32_t x, int32_t y) {
  const StageDefinition& d = StageData.definitions[static_cast<size_t>(definition)];
  *o = StageObject();
  o->state = 1;
  o->definition = static_cast<uint8_t>(definition);
  o->front = d.front;
  o->smooth = d.smooth;
  o->parallax = static_cast<int16_t>(d.parallax);
  o->priority = d.priority;
  o->x = x;
  o->y = y;
  EnterFrame(o, 0);
}

bool GateOpen() { return BattlePaused == 0 && GlobalStopFrames == 0 && !IsSlowFrameSkipped(); }
// Stage objects also stand still while StageEffectCounter is not 0; the falling objects, the blur
// and the clock use GateOpen alone and go on.
bool ObjectGateOpen() { return GateOpen() && StageEffectCounter == 0; }

bool AnyCharaInBlurMode() {
  for (const BattleChara& c : BattleCharas) {
    if (c.in_use && (c.object.gauge_mode == 1 || c.object.gauge_mode == 3)) return true;
  }
  return false;
}

// Draws x first and then the angle; swapping them would change what a given stream position
// produces. The caller sets y. A fraction of 0.5 gives x = 50.
void RestartStreak(DropObject* d) {
  const float r = static_cast<float>(RandFloatStream(kStageStream));
  d->x = r * 1124.0f - 512.0f;
  d->angle = static_cast<int32_t>(static_cast<float>(RandFloatStream(kStageStream)) * 256.0f);
}

void RestartPetal(DropObject* d) {
  const int32_t patterns = StageData.info.DropObj_PatNum;
  d->x = static_cast<float>(RandFloatStream(kStageStream)) * 1024.0f - 512.0f;
  // The pattern takes a draw only when patterns exist, which also guards the modulo against 0.
  d->pattern = patterns > 0 ? StageRandom() % patterns : 0;
  d->angle = static_cast<int32_t>(static_cast<float>(RandFloatStream(kStageStream)) * 256.0f);
  d->alpha = 255;
}

// Shared by set-up, stepping and drawing so that they agree on the slots in use. Types other than
// 0 and 1 have no falling objects; type -1 draws the room instead.
int DropObjectCount() {
  const StageInfoRecord& info = StageData.info;
  if (info.DropObj == 0) return 0;
  if (info.DropObj_Type == 1) return std::clamp(info.DropObj_Max, 0, kStageMaxDropObjects);
  if (info.DropObj_Type == 0) return kStageMaxDropObjects;
  return 0;
}

// ---- drawing ----

struct ScreenPoint {
  float x, y;
};

// An object's drawing origin on the screen.
ScreenPoint ObjectScreen(const StageObject& o, const StageFrame& f, float blend_x, float blend_y) {
  // Object and camera positions are in 1/128 pixel, while the frame offset and the blend offset
  // are whole-pixel units, so only the former are divided.
  const float px = static_cast<float>(f.x) + blend_x + static_cast<float>(o.x) / 128.0f +
                   static_cast<float>(ParallaxShift(o.parallax, BattleCamera.camera[0])) / 128.0f;
  const float py = static_cast<float>(f.y) + blend_y + static_cast<float>(o.y) / 128.0f +
                   static_cast<float>(ParallaxShift(o.parallax, BattleCamera.camera[1])) / 128.0f;
  const float cx = static_cast<float>(BattleCamera.camera[0]) / 128.0f, cy = static_cast<float>(BattleCamera.camera[1]) / 128.0f;
  // The camera point lands at (320, 432) and zoom spreads from there. With the camera at 0,
  // parallax 256, zoom 2, no frame offset and o.x = 1280, px is 10 and the screen x is 340.
  return {(px - cx) * BattleCamera.drawn_zoom + 320.0f, (py - cy) * BattleCamera.drawn_zoom + 432.0f};
}

// A duration of 0 gives 0 instead of a division by zero. With a duration of 4, timer 1 gives 0.25.
float Progress(const StageObject& o, const StageFrame& f) {
  return f.duration ? static_cast<float>(o.timer) / static_cast<float>(f.duration) : 0.0f;
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Builds alpha and grey separately: alpha comes from the frame, the interpolation, the front
// dimming and the group colour, grey from the light level. It then queues one image of the sprite
// set, or nothing when the set is missing or alpha ends at 0.
void DrawSpritePicture(const StageObject& o, const StageFrame& f, const StageFrame* next, uint32_t colour,
                       uint32_t bucket, bool front, bool covered) {
  CBmpParData* set = StageData.sprites;
  if (!set) return;
  // Blend 0 ignores the frame's alpha and counts as opaque, and the next frame is treated the same
  // way below. Going from 255 to 55 at half progress gives 155.
  float alpha = f.blend == 0 ? 255.0f : static_cast<float>(f.alpha);
  float dx = 0, dy = 0;
  if (f.interpolate && next) {
    const float t = Progress(o, f);
    const float next_alpha = next->blend == 0 ? 255.0f : static_cast<float>(next->alpha);
    alpha += (next_alpha - alpha) * t;
    dx = static_cast<float>(next->x - f.x) * t;
    dy = static_cast<float>(next->y - f.y) * t;
  }
  // Over a visible back, front objects are dimmed by becoming more transparent. Over a covering
  // effect their colour is darkened instead and the front fade is not applied.
  if (front && !covered) {
    if (StageEffect.light != 1.0f) alpha *= StageEffect.light;
    if (StageEffect.fade_running) alpha = alpha * static_cast<float>(StageEffect.fade_level) / 255.0f;
  }
  // A covering effect with light 0 therefore turns sprites into black shapes that keep their
  // alpha.
  const float grey = covered ? 234.0f * StageEffect.light : 234.0f;
  auto scaled = [&](int shift) {
    return static_cast<uint32_t>(grey * static_cast<float>(Channel(colour, shift)) / 255.0f) & 0xFF;
  };
  const uint32_t a = static_cast<uint32_t>(alpha * static_cast<float>(Channel(colour, 24)) / 255.0f) & 0xFF;
  if (a == 0) return;
  const ScreenPoint s = ObjectScreen(o, f, dx, dy);
  Matrix4 scale, move, m;
  MatrixScaling(&scale, BattleCamera.drawn_zoom, BattleCamera.drawn_zoom, 1.0f);
  MatrixTranslation(&move, s.x, s.y, 0.0f);
  MatrixMultiply(&m, &scale, &move);
  CharaSpriteDraw req;
  req.queue = &g_GrpQueue;
  req.bucket = bucket;
  req.blend = f.blend == 0 ? 0 : f.blend == 2 ? 2 : f.blend == 3 ? 4 : 1;
  req.colour = (a << 24) | (scaled(16) << 16) | (scaled(8) << 8) | scaled(0);
  req.technique = o.smooth ? 3 : 0;
  req.flags = o.smooth ? 0 : kSpriteFlagPointFilter;
  // DrawObject sends only picture numbers from kStageFramePictureSprite upward here, so the
  // difference is not negative.
  req.image = static_cast<uint32_t>(f.picture - kStageFramePictureSprite);
  // Putting the stage number into the key keeps image 5 of one stage apart from image 5 of another
  // in the cache.
  req.cache_key = StageSpriteKeyBase(CurrentStage.index) | req.image;
  req.matrix = &m;
  req.set = set;
  DrawCharaSprite(&req);
}

// Offsets inside the part-animation block.
constexpr uint32_t kPatternTable = 40;
constexpr uint32_t kPatternCount = 1000;
constexpr uint32_t kPatternParts = 40;
constexpr uint32_t kPatternPartsStart = 32;
constexpr uint32_t kPartSize = 104;
// Directly follows the pattern table: 40 + 1000 * 4 = 4040. Both tables hold 4-byte offsets from
// the start of the block.
constexpr uint32_t kImageTable = 4040;
constexpr uint32_t kImageTableCount = 1000;
constexpr uint32_t kImageRecordSize = 40;

using PartView = StageBlockView;

// The byte offset of pattern p's first part, or 0 when the pattern is missing or cut short.
size_t PatternParts(const PartView& b, int32_t pattern) {
  // Returning 0 for failure is unambiguous, because a found pattern lies at least
  // kPatternPartsStart bytes into the block. Pattern 3 has its slot at 40 + 12 = 52.
  if (pattern < 0 || static_cast<uint32_t>(pattern) >= kPatternCount) return 0;
  const size_t slot = kPatternTable + 4 * static_cast<size_t>(pattern);
  if (!b.Holds(slot, 4)) return 0;
  const uint32_t at = b.U32(slot);
  // Checks the full run of 40 parts, 4160 bytes, so the callers can read any field of a part
  // without another test. The sum is made in 64 bits so that a large offset cannot wrap past the
  // check.
  if (at == 0 || !b.Holds(uint64_t{at} + kPatternPartsStart, uint64_t{kPatternParts} * kPartSize)) return 0;
  return at + kPatternPartsStart;
}

// Draws a picture made of up to 40 textured parts. Parts with a bad image number, image record or
// texture page are skipped singly, so the rest of the picture still appears.
void DrawPatternPicture(const StageObject& o, const StageFrame& f, const StageFrame* next, uint32_t colour,
                        uint32_t bucket) {
  const PartView b{StageData.part_block.data(), StageData.part_block.size()};
  const size_t parts = PatternParts(b, f.picture);
  if (parts == 0) return;
  // Becomes 0 when the frame does not interpolate or the next picture is no valid pattern; the
  // parts then stay at their own positions.
  const size_t next_parts = f.interpolate && next ? PatternParts(b, next->picture) : 0;
  const float t = next_parts ? Progress(o, f) : 0.0f;
  const ScreenPoint s = ObjectScreen(o, f, 0, 0);
  // Larger draw-order bytes lie on top: they are queued first, as the queue draws the last
  // queued command of a bucket first.
  std::array<uint8_t, kPatternParts> order{};
  for (uint32_t i = 0; i < kPatternParts; ++i) order[i] = static_cast<uint8_t>(i);
  // A stable sort keeps parts with equal bytes in index order, so their overlap does not change
  // from frame to frame.
  std::stable_sort(order.begin(), order.end(), [&](uint8_t l, uint8_t r) {
    return b.data[parts + l * kPartSize + 71] > b.data[parts + r * kPartSize + 71];
  });
  for (uint8_t i : order) {
    const size_t p = parts + size_t{i} * kPartSize;
    // Number of the part's image record, which holds the texture page, the source rectangle and
    // the corner offsets.
    const int32_t image = b.I32(p + 32);
    if (image < 0 || static_cast<uint32_t>(image) >= kImageTableCount) continue;
    const size_t slot = kImageTable + 4 * static_cast<size_t>(image);
    if (!b.Holds(slot, 4)) continue;
    const uint32_t rec = b.U32(slot);
    if (rec == 0 || !b.Holds(rec, kImageRecordSize)) continue;
    const int32_t page = b.I32(rec);
    if (page < 0 || static_cast<size_t>(page) >= StageData.textures.size()) continue;
    TextureHandle tex = StageData.textures[static_cast<size_t>(page)];
    if (!tex) continue;
    // Part offsets and scales are stored in thousandths: 1500 means 1.5.
    float px = static_cast<float>(b.I32(p + 52)) / 1000.0f, py = static_cast<float>(b.I32(p + 56)) / 1000.0f;
    // Parts are paired by index in both patterns, not by draw order. Only the position is blended;
    // scale, colour and flip come from the current frame.
    if (next_parts) {
      const size_t q = next_parts + size_t{i} * kPartSize;
      px += (static_cast<float>(b.I32(q + 52)) / 1000.0f - px) * t;
      py += (static_cast<float>(b.I32(q + 56)) / 1000.0f - py) * t;
    }
    const float sx = static_cast<float>(b.I32(p + 36)) / 1000.0f, sy = static_cast<float>(b.I32(p + 40)) / 1000.0f;
    const float z = BattleCamera.drawn_zoom;
    const float x0 = static_cast<float>(b.I32(rec + 24)) * sx, y0 = static_cast<float>(b.I32(rec + 28)) * sy;
    const float x1 = static_cast<float>(b.I32(rec + 32)) * sx, y1 = static_cast<float>(b.I32(rec + 36)) * sy;
    GrpQuadDesc q;
    q.texture = tex;
    // The part offset is zoomed about the object's origin. With s.x = 320, px = 10 and zoom 2, ox
    // is 340, and a corner at x0 = -16 lies at 308.
    const float ox = s.x + px * z, oy = s.y + py * z;
    q.p[0] = {ox + x0 * z, oy + y0 * z, 0};
    q.p[1] = {ox + x1 * z, oy + y0 * z, 0};
    q.p[2] = {ox + x0 * z, oy + y1 * z, 0};
    q.p[3] = {ox + x1 * z, oy + y1 * z, 0};
    const uint8_t flip = b.data[p + 48];
    // Swapping corner positions while the texture rectangle stays the same mirrors the picture
    // inside its own area: bit 1 left to right, bit 2 top to bottom, both together a half turn.
    if (flip & 1) {
      std::swap(q.p[0], q.p[1]);
      std::swap(q.p[2], q.p[3]);
    }
    if (flip & 2) {
      std::swap(q.p[0], q.p[2]);
      std::swap(q.p[1], q.p[3]);
    }
    q.u = b.I32(rec + 8);
    q.v = b.I32(rec + 12);
    q.tw = b.I32(rec + 16);
    q.th = b.I32(rec + 20);
    const uint32_t part_colour = LoadU32(b.data + p + 64);
    // Brings the group colour into the part, which is how the front group's alpha during a blur
    // reaches pattern pictures.
    const uint32_t c = ModulateColor(part_colour, colour);
    for (uint32_t& k : q.colour) k = c;
    q.additive = b.data[p + 49] ? 1 : 0;
    q.bucket = bucket;
    // These are shared globals and parts can differ, so both are set again before each part is
    // queued.
    FilterMode = (b.data[p + 50] || o.smooth) ? 2 : 1;
    BlendMode = q.additive ? 2 : 1;
    GrpQueueQuadDesc(&g_GrpQueue, &q);
  }
}

// The picture number selects the kind of drawing: from kStageFramePictureSprite upward a single
// sprite, below it a pattern from the part block, if there is one. The covered flag matters to
// sprites alone.
void DrawObject(const StageObject& o, uint32_t colour, uint32_t bucket, bool covered) {
  const StageDefinition* d = DefinitionOf(o);
  const StageFrame* f = FrameOf(o);
  if (!d || !f) return;
  const StageFrame* next = o.next_frame < d->frames.size() ? &d->frames[o.next_frame] : nullptr;
  if (f->picture >= kStageFramePictureSprite) {
    DrawSpritePicture(o, *f, next, colour, bucket, o.front != 0, covered);
  } else if (!StageData.part_block.empty()) {
    DrawPatternPicture(o, *f, next, colour, bucket);
  }
}

// Starts with the highest list because what is queued first in a bucket ends on top. Higher
// priorities therefore cover lower ones, and within a list the higher slot covers the lower.
void QueueGroup(int group, uint32_t colour, uint32_t bucket, bool covered) {
  for (int list = kStagePriorityLists - 1; list >= 0; --list) {
    for (int16_t i = g_list_heads[static_cast<size_t>(group)][static_cast<size_t>(list)]; i >= 0;
         i = g_list_next[static_cast<size_t>(i)]) {
      DrawObject(StageObjects[static_cast<size_t>(i)], colour, bucket, covered);
    }
  }
}

void FullScreen(uint32_t colour) { GrpDrawColorRect(&g_GrpQueue, 0, 0, 640, 480, colour, colour, colour, colour, kStageBucketScreenEffect); }

// Value 0 gives 1, 6 gives 0.6, and 15 or more gives 0.
float DarkLight(int32_t value) {
  const float l = 1.0f - static_cast<float>(value) / 15.0f;
  return l > 1.0f ? 0.0f : std::max(l, 0.0f);
}

// Queues the applied screen effect and sets the light level; true when it covers the back.
bool QueueScreenEffectLayer() {
  // Reset on every call so that the light of an ended effect does not linger.
  StageEffect.light = 1.0f;
  int32_t value = 0;
  const int32_t effect = SelectScreenEffect(&value);
  BlendMode = 1;
  switch (effect) {
    case 0:
      // A partial darkening: value 6 gives light 0.6 and a black layer of alpha 48. The layer
      // stops at 15 * 8 = 120, so the back stays visible and false is returned.
      StageEffect.light = DarkLight(value);
      if (value != 0) FullScreen(static_cast<uint32_t>(std::min(value, 15) * 8) << 24);
      return false;
    // The solid colours are opaque, so the back need not be drawn, and light 0 makes the remaining
    // sprites black against them.
    case 1: StageEffect.light = 0; FullScreen(0xFF000000u); return true;
    case 2: StageEffect.light = 0; FullScreen(0xFF3232C8u); return true;
    case 3: case 5: StageEffect.light = 0; FullScreen(0xFFC81414u); return true;
    case 4: StageEffect.light = 0; FullScreen(0xFFFFFFFFu); return true;
    case 31: case 32: {
      StageEffect.light = DarkLight(value);
      // The opening: black grows by 31 per value up to 217 at 7, with the back still drawn. From 8
      // on the layer is opaque.
      if (value < 8) {
        FullScreen(static_cast<uint32_t>(std::clamp(value * 31, 0, 255)) << 24);
        return false;
      }
      const int32_t v = value - 8;
      // The pattern fades in to 255 at v = 16, holds, and fades out from v = 45, where 975 - 720
      // is still 255, down to 0 at v = 61, so there is no jump.
      const int32_t a = v < 45 ? std::min(16 * v, 255) : std::max(0, 975 - 16 * v);
      // The moving pattern, added over opaque black; the pattern is queued first so that it
      // lies on top.
      TextureHandle tex = BattleEffectTextures[kBattleTexEff00];
      if (tex && a > 0) {
        // Moves by 60 texels per second of stage time and wraps at 256: at 5 seconds, 300 % 256 =
        // 44.
        const int scroll = static_cast<int>(StageEffect.time * 60.0f) % 256;
        GrpDrawTexQuad(&g_GrpQueue, tex, 0, 0, 640, 480, scroll, 0, 256, 256,
                       (static_cast<uint32_t>(a) << 24) | 0xFFFFFFu, 1, kStageBucketScreenEffect);
      }
      FullScreen(0xFF000000u);
      return true;
    }
    // Also reached with -1, when no effect is requested: light stays 1 and nothing is queued.
    default: return false;
  }
}

void QueueRoom(uint32_t bucket);
void QueueBloomObjects(int count, uint32_t bucket);

// The type selects the look: 1 draws lines, 0 textured objects with glow, -1 the generated room,
// and others nothing.
void QueueDropObjects() {
  const StageInfoRecord& info = StageData.info;
  if (info.DropObj == 0) return;
  const int count = DropObjectCount();
  const uint32_t bucket = StageEffect.off_screen ? kStageBucketDropOffScreen : kStageBucketDrop;
  const float cx = static_cast<float>(BattleCamera.camera[0]) / 128.0f, z = BattleCamera.drawn_zoom;
  if (info.DropObj_Type == 1) {
    const uint32_t head = (static_cast<uint32_t>(std::clamp(info.DropObj_Alpha, 0, 255)) << 24) | 0xEAEAEA;
    for (int i = 0; i < count; ++i) {
      const DropObject& d = DropObjects[static_cast<size_t>(i)];
      const float speed = std::sqrt(d.vx * d.vx + d.vy * d.vy);
      // An object at rest has no direction, and the division by speed below needs one.
      if (speed == 0.0f) continue;
      const float len = static_cast<float>(info.DropObj_H);
      // The x follows the camera but the y does not, so the height on the screen depends on zoom
      // alone.
      const float x0 = (d.x - cx) * z + 320.0f, y0 = d.y * z + 432.0f;
      // The line runs from the object back against its velocity and fades to alpha 0 at the tail.
      // With vx = 0, vy = 10, DropObj_H = 40 and zoom 1 the tail ends 40 pixels above the head.
      GrpDrawLine(x0, y0, x0 - d.vx / speed * len * z, y0 - d.vy / speed * len * z, head, 0x00FFFFFF, 0, bucket);
    }
    return;
  }
  if (info.DropObj_Type == -1) {
    QueueRoom(bucket);
    return;
  }
  if (info.DropObj_Type != 0) return;
  QueueBloomObjects(count, bucket);
}

bool HasTechnique(const char* name) {
  const EffectTechniqueEntry* e = FindEffectTechnique(name);
  return e && e->technique != 0;
}

void QueueFullScreenTexture(TextureHandle texture, uint32_t additive, uint32_t bucket) {
  // The handle and the texture it refers to can each be empty; the size is read through both.
  if (!texture || !*texture) return;
  GrpDrawTexQuad(&g_GrpQueue, texture, 0, 0, 640, 480, 0, 0, (*texture)->width, (*texture)->height, 0xFFFFFFFFu,
                 additive, bucket);
}

// Textured falling objects with their glow: the glow buffer added over the frame, the glow
// blurred, the objects drawn into frame and glow, and the glow buffers emptied for the next
// frame. A missing technique skips its step.
void QueueBloomObjects(int count, uint32_t bucket) {
  const StageInfoRecord& info = StageData.info;
  TextureHandle glow = FrameTextures[1], glow2 = FrameTextures[2];
  // Value 2 is set for the additive glow quad and put back to 1 directly after it, so the
  // following quads are not queued with it.
  BlendMode = 2;
  QueueFullScreenTexture(glow, 1, bucket);
  BlendMode = 1;
  if (HasTechnique("TecSakuraBloom_Update") && glow && *glow) {
    if (CDxEffTag* tag = QueueEffectByName("TecSakuraBloom_Update")) {
      // The size of one texel in texture coordinates; a width of 0 counts as 1 to avoid the
      // division by zero. For a width of 256 the offset of 1.5 texels is about 0.0059. The two
      // offsets point along opposite diagonals.
      const float tx = 1.0f / static_cast<float>((*glow)->desc.width ? (*glow)->desc.width : 1);
      const float ty = 1.0f / static_cast<float>((*glow)->desc.height ? (*glow)->desc.height : 1);
      const float a[2] = {1.5f * tx, 1.5f * ty}, b[2] = {-1.5f * tx, 1.5f * ty};
      CreateEffParam(tag, "bloom_texelA", a, sizeof a, kEffectParamData);
      CreateEffParam(tag, "bloom_texelB", b, sizeof b, kEffectParamData);
      gpu::Texture* t0 = HandleTexture(glow);
      gpu::Texture* t1 = HandleTexture(glow2);
      if (t0) CreateEffParam(tag, "targetTex0", &t0, sizeof t0, kEffectParamTexture);
      if (t1) CreateEffParam(tag, "targetTex1", &t1, sizeof t1, kEffectParamTexture);
    }
    QueueFullScreenTexture(glow, 0, bucket);
    QueueEffectInstance(nullptr);
  }
  if (HasTechnique("TecSakuraBloom") && StageData.drop_texture) {
    QueueEffectByName("TecSakuraBloom");
    const float cx = static_cast<float>(BattleCamera.camera[0]) / 128.0f, z = BattleCamera.drawn_zoom;
    const int w = info.DropObj_W, h = info.DropObj_H;
    for (int i = 0; i < count; ++i) {
      const DropObject& d = DropObjects[static_cast<size_t>(i)];
      // The texture is a sheet with animation frames as columns and patterns as rows: with 32 by
      // 32 cells, frame 2 of pattern 1 starts at (64, 32). Zoom moves the objects but does not
      // resize them.
      GrpDrawTexQuad(&g_GrpQueue, StageData.drop_texture, static_cast<int>((d.x - cx) * z + 320.0f),
                     static_cast<int>(d.y * z + 432.0f), w, h, d.frame * w, d.pattern * h, w, h,
                     (static_cast<uint32_t>(std::clamp(d.alpha, 0, 255)) << 24) | 0xEAEAEA, 0, bucket);
    }
    QueueEffectInstance(nullptr);
  }
  if (HasTechnique("TecSakuraBloom_Ready")) {
    QueueEffectByName("TecSakuraBloom_Ready");
    GrpDrawColorRect(&g_GrpQueue, 0, 0, 640, 480, 0, 0, 0, 0, bucket);
    QueueEffectInstance(nullptr);
  }
}

// The generated perspective room of a stage without falling-object type: unit tiles seen
// with a field of view of pi/4 from a camera that follows the battle camera's x and zoom.
void QueueRoom(uint32_t bucket) {
  constexpr float kNear = 0.1f, kFar = 10000.0f;
  // Half the screen height over the tangent of half the field of view, about 579 at zoom 1; zoom
  // lengthens it.
  const float focal = 240.0f / std::tan(3.14159265f / 8.0f) * BattleCamera.drawn_zoom;
  // The camera is brought to pixels by 128 and then to room units by 64, so 64 pixels of camera
  // travel pass one tile.
  const float eye_x = static_cast<float>(BattleCamera.camera[0]) / 128.0f / 64.0f;
  // The eye stands inside the room, so the front wall lies behind the near plane.
  const float eye_y = 3.5f, eye_z = 0.5f;
  auto project = [&](float x, float y, float z, GrpPoint* out) {
    const float depth = z - eye_z;
    // Rejecting points before the near plane avoids a division by a zero or negative depth. A tile
    // with one such corner is dropped whole, not clipped: the first floor row starts at z = 0,
    // depth -0.5, and so disappears.
    if (depth < kNear || depth > kFar) return false;
    out->x = 320.0f + (x - eye_x) * focal / depth;
    out->y = 240.0f - (y - eye_y) * focal / depth;
    return true;
  };
  // A face: origin, two unit steps and the tile counts along them.
  struct Face {
    float ox, oy, oz;
    float ux, uy, uz, vx, vy, vz;
    int nu, nv;
  };
  const Face faces[] = {
      {-7, 0, 9, 1, 0, 0, 0, 1, 0, 14, 7},  // back wall
      {-7, 0, 0, 1, 0, 0, 0, 1, 0, 14, 7},  // front wall
      {-7, 0, 0, 1, 0, 0, 0, 0, 1, 14, 9},  // floor
      {-7, 0, 0, 0, 0, 1, 0, 1, 0, 9, 7},    // left side
      {7, 0, 0, 0, 0, 1, 0, 1, 0, 9, 7},     // right side
  };
  BlendMode = 1;
  for (const Face& f : faces) {
    for (int v = 0; v < f.nv; ++v) {
      for (int u = 0; u < f.nu; ++u) {
        // The tile's corner nearest the face origin; its z also sets the brightness of the whole
        // tile.
        const float x = f.ox + f.ux * u + f.vx * v, y = f.oy + f.uy * u + f.vy * v, z = f.oz + f.uz * u + f.vz * v;
        GrpQuadDesc q;
        if (!project(x, y, z, &q.p[0]) || !project(x + f.ux, y + f.uy, z + f.uz, &q.p[1]) ||
            !project(x + f.vx, y + f.vy, z + f.vz, &q.p[2]) ||
            !project(x + f.ux + f.vx, y + f.uy + f.vy, z + f.uz + f.vz, &q.p[3])) {
          continue;
        }
        // Brightness falls with depth: z = 4 gives 100, and z = 8 or more gives black. Halving
        // where u + v is odd makes the checkerboard.
        float level = 200.0f * std::max(0.0f, 1.0f - z / 8.0f);
        if ((u + v) & 1) level *= 0.5f;
        level *= StageEffect.light;
        const uint32_t c = static_cast<uint32_t>(std::clamp(level, 0.0f, 255.0f));
        // The multiplication copies one level into red, green and blue: 100 (0x64) becomes
        // 0xFF646464.
        for (uint32_t& k : q.colour) k = 0xFF000000u | c * 0x010101u;
        q.bucket = bucket;
        GrpQueueQuadDesc(&g_GrpQueue, &q);
      }
    }
  }
}

}  // namespace

// Also clears the clock, the blur and drawn_frames, so the next two updates may step the stage
// even with animation switched off.
void ResetStageRuntime() {
  StageObjects.fill(StageObject());
  DropObjects.fill(DropObject());
  StageEffect = StageEffectState();
}

void ResetStageObjects() {
  if (!CurrentStage.loaded) return;
  // Has to come first, since the calls after it fill the slots that it empties.
  ResetStageRuntime();
  CreateInitialStageObjects();
  SetUpDropObjects();
}

// Takes the lowest free slot, which also settles how the object overlaps others of equal priority.
// Returns null for a bad or absent definition and when no slot is free.
StageObject* CreateStageObject(int32_t definition, int32_t x, int32_t y) {
  if (definition < 0 || definition >= kStageDefinitionCount) return nullptr;
  if (!StageData.definitions[static_cast<size_t>(definition)].present) return nullptr;
  for (StageObject& o : StageObjects) {
    if (o.state != 0) continue;
    InitObject(&o, definition, x, y);
    return &o;
  }
  return nullptr;
}

void CreateInitialStageObjects() {
  for (int n = 0; n < kStageDefinitionCount; ++n) {
    const StageDefinition& d = StageData.definitions[static_cast<size_t>(n)];
    if (d.present && d.created_by_command == 0 && !d.frames.empty()) {
      // Uses slot n for definition n without testing whether it is free, so the pool must have
      // been cleared. Slots of definitions that are created by command stay free for
      // CreateStageObject.
      InitObject(&StageObjects[static_cast<size_t>(n)], n, 0, 0);
    }
  }
}

// Spreads the objects over 1024 units above the ground line so that they do not arrive together.
// The sequence of draws per object is fixed by the order of the statements and should stay as it
// is.
void SetUpDropObjects() {
  const StageInfoRecord& info = StageData.info;
  const int count = DropObjectCount();
  const float wait = static_cast<float>(info.DropObj_Wait);
  for (int i = 0; i < count; ++i) {
    DropObject& d = DropObjects[static_cast<size_t>(i)];
    d = DropObject();
    if (info.DropObj_Type == 1) {
      d.x = static_cast<float>(RandFloatStream(kStageStream)) * 1124.0f - 512.0f;
      d.y = -(static_cast<float>(RandFloatStream(kStageStream)) * 1024.0f);
      // DropObj_Wait serves as the base speed here, with up to a fifth added: 20 gives 20 to 24.
      const float s = wait + static_cast<float>(RandFloatStream(kStageStream)) * wait / 5.0f;
      // An angle at or just past half a turn. Its cosine is close to -1, so vy is nearly +s,
      // downward, and vx is a slight drift to the left.
      const float theta = kTwoPi * (0.5f + static_cast<float>(RandFloatStream(kStageStream)) * 0.005f);
      d.vx = s * std::sin(theta);
      d.vy = -s * std::cos(theta);
      d.angle = static_cast<int32_t>(static_cast<float>(RandFloatStream(kStageStream)) * 256.0f);
    } else {
      d.x = static_cast<float>(RandFloatStream(kStageStream)) * 1024.0f - 512.0f;
      d.y = -(static_cast<float>(RandFloatStream(kStageStream)) * 1024.0f);
      // As in RestartPetal, no draw is taken when there are no patterns.
      d.pattern = info.DropObj_PatNum > 0 ? StageRandom() % info.DropObj_PatNum : 0;
      d.vx = static_cast<float>(RandFloatStream(kStageStream)) - 0.5f;
      d.vy = 1.0f + 2.0f * static_cast<float>(RandFloatStream(kStageStream));
      d.angle = static_cast<int32_t>(static_cast<float>(RandFloatStream(kStageStream)) * 256.0f);
    }
    d.alpha = 255;
  }
}

// Advances the frame timers and follows the end rule of a finished frame. It must precede the
// other object steps, because it raises new objects from state 1 to 2 and they handle state 2
// only.
void StepStageFrameTiming() {
  for (StageObject& o : StageObjects) {
    if (o.state != 1 && o.state != 2) continue;
    o.state = 2;
    const StageFrame* f = FrameOf(o);
    if (!f) {
      o.state = 0;
      continue;
    }
    ++o.timer;
    // With a duration of 3, two steps hold the frame and the third leaves it. A duration of 0
    // leaves on the first step.
    if (o.timer < f->duration) continue;
    uint32_t next = o.frame;
    switch (f->end_type) {
      case 0: o.state = 0; continue;
      case 1: case 3: next = o.frame + 1u; break;
      case 2: case 4:
        if (o.loops > 0) --o.loops;
        next = f->jump;
        break;
      case 5:
        // A counter of 2 jumps at the first end and exits at the second, unless a frame entered in
        // between carries its own loop count and reloads it.
        if (o.loops > 0) --o.loops;
        next = o.loops == 0 ? f->exit : f->jump;
        break;
      default: continue;  // an unknown end type holds the frame
    }
    // For end types 1 and 3 on the last frame, next is out of range and EnterFrame frees the
    // object.
    EnterFrame(&o, next);
  }
}

// The first step in a frame only loads the movement; the position changes from the following step
// on. An axis with no flag set keeps the speed and acceleration of the previous frame.
void StepStageMovement() {
  for (StageObject& o : StageObjects) {
    if (o.state != 2) continue;
    const StageFrame* f = FrameOf(o);
    if (!f) continue;
    if (!o.movement_set) {
      if (f->move_flags[0]) o.vx = o.ax = 0;
      if (f->move_flags[1]) o.vy = o.ay = 0;
      // Loading comes after clearing, so when both flags of an axis are set the frame's values
      // win.
      if (f->move_flags[2]) o.vx = f->vx, o.ax = f->ax;
      if (f->move_flags[3]) o.vy = f->vy, o.ay = f->ay;
      o.movement_set = 1;
      continue;
    }
    // Position is moved with the old speed before acceleration applies: speed 100 and acceleration
    // -10 move by 100, 90, 80. The unsigned sums wrap, where signed overflow would be undefined.
    o.x = static_cast<int32_t>(static_cast<uint32_t>(o.x) + static_cast<uint32_t>(o.vx));
    o.y = static_cast<int32_t>(static_cast<uint32_t>(o.y) + static_cast<uint32_t>(o.vy));
    o.vx = static_cast<int32_t>(static_cast<uint32_t>(o.vx) + static_cast<uint32_t>(o.ax));
    o.vy = static_cast<int32_t>(static_cast<uint32_t>(o.vy) + static_cast<uint32_t>(o.ay));
  }
}

// Runs the command list once per frame entry; EnterFrame clears the flag again. A created object
// has state 1, so this loop passes over it even in a later slot, and it starts with the next
// timing step.
void StepStageCommands() {
  const int32_t camera_x = BattleCamera.camera[0] + kCommandCameraExtraX, camera_y = BattleCamera.camera[1];
  for (StageObject& o : StageObjects) {
    if (o.state != 2 || o.commands_done) continue;
    const StageFrame* f = FrameOf(o);
    if (!f) continue;
    // Creation may reuse records; the creator's frame is copied first.
    const StageFrame frame = *f;
    for (const StageCommand& c : frame.commands) {
      int32_t definition = c.definition, dx = 0, dy = 0;
      switch (c.type) {
        case 1:
          dx = c.args[0];
          dy = c.args[1];
          break;
        case 2:
          // Picks among consecutive definitions: base 10 with extra 3 gives 10 to 12. The lower
          // bound of 1 prevents a modulo by zero.
          definition += StageRandom() % std::max<int32_t>(c.extra, 1);
          dx = RandomInclusive(c.args[0], c.args[2]);
          dy = RandomInclusive(c.args[1], c.args[3]);
          break;
        case 100:
          if (c.definition == 0) {
            // Both values are drawn before extra is looked at, so the axis does not affect the use
            // of the stream. Commands run after the movement step, so these speeds replace those
            // loaded from the frame and first move the object in the next step.
            const int32_t speed = RandomHalfOpen(c.args[0], c.args[1]);
            const int32_t accel = RandomHalfOpen(c.args[2], c.args[3]);
            if (c.extra == 0) o.vx = speed, o.ax = accel;
            if (c.extra == 1) o.vy = speed, o.ay = accel;
          }
          continue;
        default: continue;
      }
      if (definition < 0 || definition >= kStageDefinitionCount) continue;
      const StageDefinition& d = StageData.definitions[static_cast<size_t>(definition)];
      // Converts from the creator's layer to a common position and then into the new object's
      // layer, so that both appear in the same place. With parallax 256 for the creator, 128 for
      // the new object, camera_x 2560 and dx 10, x gets 0 + 1280 - 1280 and stays o.x. Offsets are
      // in pixels, hence the 128.
      const int32_t sx = o.x + ParallaxShift(o.parallax, camera_x) + dx * 128;
      const int32_t sy = o.y + ParallaxShift(o.parallax, camera_y) + dy * 128;
      CreateStageObject(definition, sx - ParallaxShift(d.parallax, camera_x),
                        sy - ParallaxShift(d.parallax, camera_y));
    }
    o.commands_done = 1;
  }
}

// Compares a coordinate, in 1/128 pixel, with a limit. The first condition that holds decides, and
// later ones are not tested.
void StepStageConditions() {
  for (StageObject& o : StageObjects) {
    if (o.state != 2) continue;
    const StageFrame* f = FrameOf(o);
    if (!f) continue;
    for (const StageCondition& c : f->conditions) {
      if (c.type != 1) continue;
      // A target frame the definition does not have makes the condition do nothing.
      if (c.target != -1 && (c.target < 0 || static_cast<size_t>(c.target) >= DefinitionOf(o)->frames.size())) continue;
      const int32_t pos = c.axis == 0 ? o.x : o.y;
      // Both comparisons are strict, so a position exactly at the limit triggers neither.
      const bool holds = (c.compare == 0 && c.value < pos) || (c.compare == 1 && pos < c.value);
      if (!holds) continue;
      // Target -1 frees the object; other valid targets are entered as frames.
      if (c.target == -1) {
        o.state = 0;
      } else {
        EnterFrame(&o, static_cast<uint32_t>(c.target));
      }
      // Needed because the list belongs to the frame just left; going on would test old conditions
      // against the new frame.
      break;
    }
  }
}

// Moves the falling objects and sends those that reached the ground back to the top, reusing their
// slots and keeping their velocity.
void StepDropObjects() {
  const StageInfoRecord& info = StageData.info;
  const int count = DropObjectCount();
  for (int i = 0; i < count; ++i) {
    DropObject& d = DropObjects[static_cast<size_t>(i)];
    d.x += d.vx;
    d.y += d.vy;
    d.vx += d.ax;
    d.vy += d.ay;
    if (info.DropObj_Type == 1 && d.y > 64.0f) {
      d.y = -1024.0f;
      RestartStreak(&d);
    } else if (info.DropObj_Type == 0 && d.y > 0.0f) {
      // A textured object goes on falling while it fades: from 255 in steps of 16 it reaches 15
      // after 15 steps, and the 16th makes it negative and restarts it.
      d.alpha -= 16;
      if (d.alpha < 0) {
        d.y = -1024.0f;
        RestartPetal(&d);
      }
    }
    // A wait or frame count of 0 gives no animation step.
    if (info.DropObj_Wait > 0 && ++d.counter >= info.DropObj_Wait) {
      d.counter = 0;
      // With a wait of 4 and 3 frames the picture changes on every fourth step, in the order 0, 1,
      // 2, 0.
      if (info.DropObj_FrameNum > 0) d.frame = (d.frame + 1) % info.DropObj_FrameNum;
    }
  }
}

// State 0 is idle, 1 fades in over about 15 steps, 100 holds, and 255 fades out over about 30. The
// meaning of blur_value follows the state: a ratio from 0 to 1 while fading, seconds while
// holding.
void StepStageBlur() {
  StageEffectState& s = StageEffect;
  const bool mode = AnyCharaInBlurMode() && RoundEndState == 0;
  switch (s.blur_state) {
    case 0:
      if (mode) s.blur_state = 1, s.blur_value = 0;
      break;
    case 1:
      s.blur_value += 4.0f / 60.0f;
      if (s.blur_value >= 1.0f) s.blur_state = 100, s.blur_value = 0;
      break;
    case 100:
      // The hold ignores RoundEndState: the end of a round prevents a new start but does not break
      // off a running blur.
      if (AnyCharaInBlurMode()) {
        s.blur_value += 1.0f / 60.0f;
      } else {
        s.blur_state = 255, s.blur_value = 0;
      }
      break;
    case 255:
      // A new start during the fade-out begins again from 0, not from the strength left.
      if (mode) {
        s.blur_state = 1, s.blur_value = 0;
        break;
      }
      s.blur_value += 2.0f / 60.0f;
      if (s.blur_value >= 1.0f) s.blur_state = 0, s.blur_value = 0;
      break;
    default: s.blur_state = 0; break;
  }
}

void StepFrontFade() {
  StageEffectState& s = StageEffect;
  const uint32_t state = FrontObjectFade.state;
  // The level is taken over only when the state changes; reloading it on every call would undo the
  // steps made below.
  if (state != s.fade_state_seen) {
    s.fade_state_seen = state;
    s.fade_running = state != 0;
    if (state != 0) s.fade_level = std::clamp(FrontObjectFade.level, 0, 255);
  }
  if (!s.fade_running) return;
  if (state == 2) {
    s.fade_level = std::min(s.fade_level + 6, 255);
    // Full level ends the fade and the sprites ignore it from then on. In state 3 the fade keeps
    // running at 0, so front sprites stay hidden until the state changes.
    if (s.fade_level == 255) s.fade_running = 0;
  } else if (state == 3) {
    s.fade_level = std::max(s.fade_level - 6, 0);
  }
}

// The effect number outranks the level: number 4 with level 1 beats number 2 with level 9. Among
// sources of one number the highest level wins, and equal levels go to the lowest source.
int32_t SelectScreenEffect(int32_t* value) {
  for (int n = kScreenEffectLevels - 1; n >= 0; --n) {
    const bool has_rule = n <= 5 || n == 31 || n == 32;
    int best = -1;
    for (int src = 0; src < kScreenEffectSources; ++src) {
      const int32_t level = ScreenEffectRequests[static_cast<size_t>(src)].levels[static_cast<size_t>(n)];
      if (level > 0 && (best < 0 || level > ScreenEffectRequests[static_cast<size_t>(best)].levels[static_cast<size_t>(n)])) {
        best = src;
      }
    }
    // Numbers 6 to 30 are passed over even when requested, so they cannot hide a lower effect that
    // can be drawn.
    if (best < 0 || !has_rule) continue;
    *value = ScreenEffectRequests[static_cast<size_t>(best)].values[static_cast<size_t>(n)];
    return n;
  }
  *value = 0;
  return -1;
}

void DrawBg(float front_alpha) {
  // Runs before the objects because it sets the light they read. Off screen there is no effect
  // layer, and the light keeps its last value.
  const bool covered = StageEffect.off_screen ? false : QueueScreenEffectLayer();
  for (auto& heads : g_list_heads) heads.fill(-1);
  for (size_t i = 0; i < StageObjects.size(); ++i) {
    const StageObject& o = StageObjects[i];
    // Leaves out free slots and objects that have not had their first timing step.
    if (o.state < 2) continue;
    const int group = o.front ? 1 : 0;
    // With the blur at full ratio front_alpha is 0 and the front group is not even listed.
    if (group == 1 && front_alpha == 0.0f) continue;
    int32_t list = o.priority;
    if (group == 0 && list == 255) list = kBackPriority255List;
    else if (group == 0 && covered) continue;
    // Priorities outside the lists skip the object.
    if (list < 0 || list >= kStagePriorityLists) continue;
    int16_t& head = g_list_heads[static_cast<size_t>(group)][static_cast<size_t>(list)];
    // The old head is saved as the link before it is replaced; the other order would lose the rest
    // of the list.
    g_list_next[i] = head;
    head = static_cast<int16_t>(i);
  }
  // An alpha of 0.5 becomes 127. The clamp keeps the shifted value within 8 bits.
  const uint32_t front_colour = (static_cast<uint32_t>(std::clamp(front_alpha, 0.0f, 1.0f) * 255.0f) << 24) | 0xFFFFFF;
  QueueGroup(1, front_colour, StageEffect.off_screen ? kStageBucketFrontOffScreen : kStageBucketFront, covered);
  if (!covered) QueueDropObjects();
  QueueGroup(0, 0xFFFFFFFFu, kStageBucketBack, covered);
  for (auto& heads : g_list_heads) heads.fill(-1);
}

// Queues the blur for the current blur state and returns its ratio, by which UpdateAndDrawBg fades
// the front group. Outside the three active states it returns 0 and queues nothing.
float DrawBgPointBlur() {
  const StageEffectState& s = StageEffect;
  float ratio = 0.0f, power = 0.0f;
  switch (s.blur_state) {
    case 1:
      ratio = s.blur_value;
      power = s.blur_value * 0.02f;
      break;
    case 100: {
      ratio = 1.0f;
      // Only the fraction of a five-second cycle is kept. Power swings between 0.015 and 0.025 and
      // starts at 0.02, the value the fade-in ends on.
      const float phase = s.blur_value / 5.0f - std::floor(s.blur_value / 5.0f);
      power = 0.02f + 0.005f * std::sin(kTwoPi * phase);
      // Remembered so that the fade-out starts from the power last shown and not from a fixed
      // value.
      StageEffect.pulse = power;
      break;
    }
    case 255:
      ratio = 1.0f - s.blur_value;
      power = ratio * s.pulse;
      break;
    default: return 0.0f;
  }
  if (power != 0.0f) {
    // The centre circles the middle of the screen at a radius of 32 pixels, one turn in 3 seconds
    // of stage time.
    const float turn = kTwoPi * (s.time / 3.0f);
    const StageListEntry* entry = GetStageListEntry(CurrentStage.index);
    PointBlurParams p;
    p.x = 0;
    p.y = 0;
    p.w = 640;
    p.h = 480;
    p.centre_x = 320.0f + 32.0f * std::cos(turn);
    p.centre_y = 240.0f + 32.0f * std::sin(turn);
    p.power = power;
    p.value = ratio;
    p.colour_correction = entry ? entry->StageColorVal : 0.0f;
    p.queue = &g_GrpQueue;
    p.bucket = kStageBucketBlur;
    DrawPointBlurEffect(&p);
  }
  return ratio;
}

// Steps the stage if allowed, then draws it. Drawing happens on every call, so a paused or
// unanimated stage stays visible.
int UpdateAndDrawBg(int32_t animate) {
  // A setting of 0 means animation is on, and so does missing save data.
  const bool animation_on = !g_GameData || g_GameData->StageAnimation == 0;
  // With animation off the first two updates still step, since objects created in state 1 would
  // otherwise not reach state 2 and not be drawn.
  if (animate && (animation_on || StageEffect.drawn_frames < 2)) {
    if (ObjectGateOpen()) {
      StepStageFrameTiming();
      StepStageMovement();
      StepStageCommands();
      StepStageConditions();
    }
    if (GateOpen()) {
      StepDropObjects();
      StepStageBlur();
      StageEffect.time += 1.0f / 60.0f;
    }
  }
  // Outside both gates, so the front fade goes on during a pause and with animation off.
  StepFrontFade();
  // Comes before DrawBg because its ratio sets the front alpha: a ratio of 0.25 draws the front
  // group at 0.75.
  const float ratio = DrawBgPointBlur();
  DrawBg(1.0f - ratio);
  ++StageEffect.drawn_frames;
  return 1;
}
