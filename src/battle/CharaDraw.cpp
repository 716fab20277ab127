// Battle object drawing through the camera, the frame tween, the status timers, the part
// queries and the stop test of characters and owned objects.
#include "battle/CharaDraw.h"

#include <cstddef>

#include "Quillkit/MoskFiles.h"
#include "Quillkit/Vdx6Draw.h"
#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCamera.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/CharaDataSet.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/SimMath.h"
#include "battle/SystemEffects.h"
#include "scenes/CharaList.h"

// Places and draws battle objects, answers where a part of an object is, and decides whether an
// object runs while a stop is on. Drawing and the part queries both start from the object's
// pattern, frame and ticks, which GetFrameTween turns into a target frame and a weight.
// DrawObjectSprite then builds the object matrix, adds position, shadow and camera, and hands a
// request to DrawVdxFrame. The part queries go through FindPart instead, and GetObjectPartPosition
// repeats the matrix work without the camera. The stop test shares none of this: it reads the stop
// globals, PlayerTimerBlocks and the object.
std::array<uint8_t, 4> TeamPartnerVisible{};

namespace {

constexpr float kTurnToRadians = 6.2831853071795864f;
constexpr int32_t kShadowMinY = -650;  // pixels: higher up casts no shadow
constexpr uint32_t kGiantAltBucket = 269;

// A non-zero stop_countdown marks the slot that holds a stop over the others: IsCharaRunning lets
// that slot go on while the rest wait.
bool AnySlotStopped() {
  for (const PlayerTimerBlock& b : PlayerTimerBlocks) {
    if (b.stop_countdown != 0) return true;
  }
  return false;
}

bool SlotStopped(uint32_t slot) {
  // The bounds test comes first, so a slot number past the array counts as not stopped and is
  // never used as an index.
  return slot < PlayerTimerBlocks.size() && PlayerTimerBlocks[slot].stop_countdown != 0;
}

// Rotations with the simulation's own sine, laid out as the render maths lays them out, so
// that part positions agree on every machine.
Matrix4 SimRotation(int axis, float radians) {
  Matrix4 m;
  MatrixIdentity(&m);
  const float c = SimCos(radians);
  const float s = SimSin(radians);
  // Laid out for row vectors, with translation in row 3. About axis 2 a quarter turn (c = 0, s =
  // 1) takes (1, 0) to (0, 1); swapping the signs of s would turn parts the other way.
  if (axis == 0) {
    m.m[1][1] = c, m.m[1][2] = s, m.m[2][1] = -s, m.m[2][2] = c;
  } else if (axis == 1) {
    m.m[0][0] = c, m.m[0][2] = -s, m.m[2][0] = s, m.m[2][2] = c;
  } else {
    m.m[0][0] = c, m.m[0][1] = s, m.m[1][0] = -s, m.m[1][1] = c;
  }
  return m;
}
void MultiplyRotation(Matrix4* m, int axis, float radians) {
  const Matrix4 r = SimRotation(axis, radians);
  MatrixMultiply(m, m, &r);
}

const VdxFrame* CurrentFrame(const BattleObject* object) {
  // A frame already resolved on the object wins; the lookup by pattern and frame is the fallback,
  // and gives null when no data set is attached.
  if (object->frame_record) return object->frame_record;
  const CharaDataSet* set = object->data_set;
  return set ? GetVdxFrame(set->vdx, object->pattern, object->frame) : nullptr;
}

// The object matrix, with the simulation's own rotation.
int BuildObjectMatrixSim(const BattleObject* object, int32_t frame_scale_word, Matrix4* m) {
  if (object->scale_x != 1.0f || object->scale_y != 1.0f) MatrixMultiplyScaling(m, object->scale_x, object->scale_y, 1.0f);
  if (object->rotation != 0) {
    // Moving the centre to the origin, turning, then moving back keeps the rotation centre fixed.
    // The steps apply in the order written, so none can be moved.
    MatrixMultiplyTranslation(m, static_cast<float>(-object->rotation_centre_x),
                              static_cast<float>(-object->rotation_centre_y), 0.0f);
    // Rotation counts 10000 to a full turn: 2500 gives 0.25 turns, about 1.571 radians.
    const float turns = static_cast<float>(object->rotation) / 10000.0f;
    MultiplyRotation(m, 2, turns * kTurnToRadians);
    MatrixMultiplyTranslation(m, static_cast<float>(object->rotation_centre_x),
                              static_cast<float>(object->rotation_centre_y), 0.0f);
  }
  const int mirrored = object->facing == 1 ? 1 : 0;
  // Mirroring follows the rotation, so a mirrored object also turns the opposite way.
  if (mirrored) MatrixMultiplyScaling(m, -1.0f, 1.0f, 1.0f);
  if (frame_scale_word != 1) MatrixMultiplyScaling(m, 2.0f, 2.0f, 0.0f);
  return mirrored;
}

// Filled by FindPart. After a success part and frame are set, while target stays null unless a
// tween leads to a frame that has this part; f runs from this frame (0) towards the target (1).
struct PartPair {
  const MoskPart* part = nullptr;
  const MoskPart* target = nullptr;  // the same part in the tween's target frame
  float f = 0.0f;
  const VdxFrame* frame = nullptr;
};

// The part of the object's animation frame and its tween partner.
bool FindPart(const BattleObject* object, int32_t part, PartPair* out) {
  const VdxFrame* frame = CurrentFrame(object);
  const CharaDataSet* set = object->data_set;
  // Only graphic kind 1 is built from parts. Callers rely on this test: after a success they use
  // data_set and mosk without checking them again.
  if (!frame || !set || !set->mosk || frame->anim.graphic_kind != 1) return false;
  if (part < 0 || part >= static_cast<int32_t>(kMoskPartSlots)) return false;
  const MoskPart* p = GetMoskPart(set->mosk, frame->anim.graphic_number, part);
  if (!p) return false;
  out->part = p;
  out->frame = frame;
  FrameTween tween;
  tween.pattern = object->pattern;
  tween.frame = object->frame;
  tween.loop_counter = object->loop_counter;
  GetFrameTween(&tween, frame, object->ticks);
  if (tween.tween) {
    const VdxFrame* target = GetVdxFrame(set->vdx, tween.target_pattern, tween.target_frame);
    // A target frame of another graphic kind has no parts to blend with, so the part then holds
    // its own pose.
    if (target && target->anim.graphic_kind == 1) {
      out->target = GetMoskPart(set->mosk, target->anim.graphic_number, part);
      out->f = MoskEaseCurve(tween.ease_kind, 1.0f - tween.weight);
    }
  }
  return true;
}

float MixF(float a, float b, float f) { return a + (b - a) * f; }

}  // namespace

bool IsCharaRunning(const BattleObject* object) {
  if (!object) return false;
  if (object->object_flags & kObjectNeverStopped) return true;
  if (GlobalStopFrames != 0) return false;
  if (SuperStopRunAll) return true;
  // With slot 0 at countdown 30 and the others at 0, characters in slot 0 run and all others wait;
  // with every countdown at 0 everyone runs.
  if (object->kind < kObjectKindOwnedFirst) return !AnySlotStopped() || SlotStopped(object->slot);
  const BattleObject* root = object->owner;
  if (!root) return false;
  if (!AnySlotStopped()) return true;
  // During a stop an owned object runs only if its owner's slot holds the stop, it has the flag,
  // and its stamp matches the slot's present one; a stamp from an earlier stop fails. SlotStopped
  // also guards the index below.
  return SlotStopped(root->slot) && (object->object_flags & kObjectRunsInOwnStop) &&
         object->stop_stamp == PlayerTimerBlocks[root->slot].stop_stamp;
}

// The caller fills pattern, frame and loop_counter first, since targets are worked out from them.
// Weight is the share of the current frame: 1 means no blending yet.
void GetFrameTween(FrameTween* state, const VdxFrame* frame, uint32_t ticks) {
  if (!state) return;
  state->tween = 0;
  state->weight = 1.0f;
  if (!frame) return;
  const VdxFrameAnim& a = frame->anim;
  state->tween = a.ease_kind != 0 ? 1 : 0;
  state->ease_kind = a.ease_kind;
  if (!state->tween) return;
  state->target_pattern = state->pattern;
  state->target_frame = state->frame;
  switch (a.end_type) {
    // Neither ending leads on to another frame, so there is nothing to blend towards.
    case kEndOfPattern:
    case kEndHold:
      state->tween = 0;
      return;
    case kEndNextFrame:
      state->target_frame = state->frame + 1;
      break;
    case kEndJump:
      // The jump is taken unless the frame has a loop exit and the counter has reached 0; then the
      // exit target applies.
      if (!(a.end_flags & kEndFlagLoopExit) || state->loop_counter != 0) {
        const int32_t t = a.jump_target;
        // A negative relative target works through unsigned wrap-around: frame 5 with target -2
        // gives 3.
        state->target_frame = (a.end_flags & kEndFlagJumpRelative) ? state->frame + static_cast<uint32_t>(t)
                                                                     : static_cast<uint32_t>(t);
      } else {
        const int32_t t = a.loop_exit_target;
        state->target_frame = (a.end_flags & kEndFlagExitRelative) ? state->frame + static_cast<uint32_t>(t)
                                                                     : static_cast<uint32_t>(t);
      }
      break;
    default:
      break;
  }
  // With duration 8, tick 2 gives weight 0.75, so callers blend 0.25 of the way. The zero test
  // avoids a division by zero.
  if (a.duration != 0 && ticks != 0) {
    state->weight = 1.0f - static_cast<float>(ticks) / static_cast<float>(a.duration);
  }
}

int BuildObjectMatrix(const BattleObject* object, int32_t frame_scale_word, Matrix4* m) {
  return BuildObjectMatrixSim(object, frame_scale_word, m);
}

int TranslateObjectMatrix(Matrix4* m, float x, float y, int32_t frame_scale_word, const ShadowPoint* shadow) {
  if (!shadow) {
    MatrixMultiplyTranslation(m, x, y, 0.0f);
    return 1;
  }
  // A result of 0 tells the caller to draw nothing. Up is negative y, so a shadow is dropped once
  // y is below -650.
  if (frame_scale_word == 1 || y < static_cast<float>(kShadowMinY)) return 0;
  MatrixMultiplyTranslation(m, x, y, 0.0f);
  const Matrix4 floor = FloorMatrix(shadow->x, shadow->y);
  MatrixMultiply(m, m, &floor);
  return 1;
}

int DrawObjectSprite(const ObjectSpriteDraw& d) {
  const BattleObject* o = d.object;
  if (!o || !o->data_set) return 0;
  const VdxFrame* frame = GetVdxFrame(o->data_set->vdx, o->pattern, o->frame);
  if (!frame) return 0;
  FrameTween tween;
  tween.pattern = o->pattern;
  tween.frame = o->frame;
  tween.loop_counter = o->loop_counter;
  GetFrameTween(&tween, frame, o->ticks);
  const int32_t scale_word = frame->anim.graphic_kind;
  Matrix4 m;
  MatrixIdentity(&m);
  int mirrored = BuildObjectMatrix(o, scale_word, &m);
  int32_t x = d.x, y = d.y;
  // The thrown offsets are in the same 1/128 pixel units as x and y, so they are added before the
  // conversion; x_offset is in whole pixels and is added after it.
  if (o->thrown) {
    x = WrapAdd32(x, o->thrown_offset_x);
    y = WrapAdd32(y, o->thrown_offset_y);
  }
  const float px = static_cast<float>(x) / 128.0f + static_cast<float>(d.x_offset);
  const float py = static_cast<float>(y) / 128.0f;
  if (!TranslateObjectMatrix(&m, px, py, scale_word, d.shadow)) return 0;
  if (o->object_flags & kObjectScreenFixed) {
    MatrixMultiplyTranslation(&m, static_cast<float>(kScreenAnchorX), static_cast<float>(kScreenAnchorY), 0.0f);
  } else {
    // The camera part carries the mirror from here on.
    MatrixMultiply(&m, &m, &BattleView.battle_view);
    mirrored = 0;
  }
  VdxFrameRef ref;
  ref.pattern = o->pattern;
  ref.frame = o->frame;
  if (tween.tween) {
    ref.ease_kind = tween.ease_kind;
    ref.source_pattern = tween.target_pattern;
    ref.source_frame = tween.target_frame;
    // The progress is passed on without easing, beside ease_kind, whereas FindPart applies the
    // curve itself.
    ref.t = 1.0f - tween.weight;
  }
  VdxFrameDraw req;
  // The shift keeps layers down to -256 from wrapping in the unsigned bucket: layer -256 becomes
  // bucket 0.
  req.bucket = static_cast<uint32_t>(d.layer + 256);
  req.blend = d.blend;
  req.colour_mod = d.colour;
  req.additive = d.additive;
  // The data source goes in the top byte, one up so that source 0 gives 0x01000000, not 0.
  req.cache_key_base = static_cast<uint32_t>(o->data_source + 1) << 24;
  if (d.tint) {
    for (int k = 0; k < 4; ++k) req.edge_colour[k] = d.tint[k];
  }
  req.edge_flag = d.edge_flag;
  // A team outside the battle slots takes its filter from side 0 rather than index past them.
  const uint32_t side = o->team < kBattleSlotCount ? o->team : 0;
  req.technique = g_PlayerSetup[side].chara_filter;
  if (GetCharaGiantFlag(o->chara_no) == 2) req.alt_bucket = kGiantAltBucket;
  // The request points at the locals ref and m, so it is only good until this function returns.
  req.frame = &ref;
  req.mirror = static_cast<uint32_t>(mirrored);
  req.extra = &m;
  req.vdx = o->data_set->vdx;
  req.bmp = o->data_set->bmp;
  req.mosk = o->data_set->mosk;
  DrawVdxFrame(&req);
  BlendMode = 1;
  FilterMode = 1;
  return 1;
}

void SetStatusEffect(BattleObject* object, int32_t code, int32_t value) {
  if (!object) return;
  switch (code) {
    case 0:
    case 1:
    case 2:
    case 99:
      object->status_kind = value;
      object->status_timer = 120;
      break;
    // Code 3 runs on its own timer, so it leaves a status_timer already counting as it is.
    case 3:
      object->status_kind = value;
      object->dizzy_timer = 600;
      break;
    case 254:
      // Clears the kind only; both timers keep their values.
      object->status_kind = 0;
      break;
    default:
      break;
  }
}

int GetObjectPartAngle(const BattleObject* object, int32_t part, float* angle) {
  if (angle) *angle = 0.0f;
  PartPair pp;
  if (!object || !FindPart(object, part, &pp)) return 0;
  float turns = pp.part->angle;
  if (pp.target && pp.f != 0.0f) turns = LerpTurns(pp.part->angle, pp.target->angle, pp.f);
  // Part angles are in turns, so 0.25 gives 90 degrees. This is the part's angle alone: frame
  // rotation, object rotation and facing are not in it.
  if (angle) *angle = 360.0f * turns;
  return 1;
}

int GetObjectPartPosition(const BattleObject* object, int32_t part, int32_t* x, int32_t* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  PartPair pp;
  if (!object || !FindPart(object, part, &pp)) return 0;
  const CMoskData* mosk = object->data_set->mosk;
  // The point sought is the cell's jp point measured from its centre. Without a usable cell it
  // stays at 0, 0 and the result is the part's own origin.
  float ax = 0.0f, ay = 0.0f;
  const int32_t cell = pp.part->cell;
  if (cell >= 0 && cell < static_cast<int32_t>(kMoskCellSlots) && mosk->cells[cell]) {
    const MoskCell* c = mosk->cells[cell];
    ax = static_cast<float>(c->jp[0] - c->centre_x);
    ay = static_cast<float>(c->jp[1] - c->centre_y);
  }
  if (pp.part->flips & 1) ax = -ax;
  if (pp.part->flips & 2) ay = -ay;
  // The part matrix, then the frame matrix, then the object matrix.
  Matrix4 m;
  MatrixIdentity(&m);
  float zx = pp.part->zoom_x, zy = pp.part->zoom_y, turns = pp.part->angle;
  float tx = static_cast<float>(pp.part->x), ty = static_cast<float>(pp.part->y);
  if (pp.target && pp.f != 0.0f) {
    zx = MixF(zx, pp.target->zoom_x, pp.f);
    zy = MixF(zy, pp.target->zoom_y, pp.f);
    turns = LerpTurns(pp.part->angle, pp.target->angle, pp.f);
    // Blended positions are cut to whole pixels: from 10 to 15 at f 0.5 gives 12, not 12.5.
    tx = static_cast<float>(TruncToInt32(MixF(tx, static_cast<float>(pp.target->x), pp.f)));
    ty = static_cast<float>(TruncToInt32(MixF(ty, static_cast<float>(pp.target->y), pp.f)));
  }
  MatrixMultiplyScaling(&m, zx, zy, 1.0f);
  MultiplyRotation(&m, 2, turns * kTurnToRadians);
  MatrixMultiplyTranslation(&m, tx, ty, 0.0f);
  const VdxFrameAnim& a = pp.frame->anim;
  MatrixMultiplyTranslation(&m, static_cast<float>(a.offset_x), static_cast<float>(a.offset_y), 0.0f);
  const float rx = a.rotation_x * kTurnToRadians, ry = a.rotation_y * kTurnToRadians, rz = a.rotation_z * kTurnToRadians;
  // Rotations do not commute, so the order matters: 0 is x, y, z and 1 is z, x, y. Any other value
  // applies no rotation.
  if (a.rotation_order == 0) {
    MultiplyRotation(&m, 0, rx);
    MultiplyRotation(&m, 1, ry);
    MultiplyRotation(&m, 2, rz);
  } else if (a.rotation_order == 1) {
    MultiplyRotation(&m, 2, rz);
    MultiplyRotation(&m, 0, rx);
    MultiplyRotation(&m, 1, ry);
  }
  // The zero z scale drops the depth that the x and y rotations give the point.
  MatrixMultiplyScaling(&m, a.zoom_x, a.zoom_y, 0.0f);
  BuildObjectMatrixSim(object, a.graphic_kind, &m);
  // The point has z 0, so row 2 of the matrix adds nothing and is left out.
  const float px = ax * m.m[0][0] + ay * m.m[1][0] + m.m[3][0];
  const float py = ax * m.m[0][1] + ay * m.m[1][1] + m.m[3][1];
  // The object's position is in 1/128 pixels, and the shift by 7 brings it to pixels: 1280 gives
  // 10. The thrown offset is not added here, unlike in DrawObjectSprite.
  if (x) *x = TruncToInt32(px) + (object->x >> 7);
  if (y) *y = TruncToInt32(py) + (object->y >> 7);
  return 1;
}

