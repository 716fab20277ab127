// The battle camera, the screen transform, the space conversions and the screen shatter.
#include "battle/BattleCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Quillkit/GrpManager.h"
#include "Quillkit/Vdx6Files.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/SystemEffects.h"
#include "shell/AppMain.h"
#include "shell/RandomStreams.h"

// Keeps the battle camera on the fighters and converts positions between world, screen and object
// space. UpdateBattleCamera pushes tracked fighters back inside the walls, sets the zoom from how
// far apart they are, picks a target and moves the camera towards it, then adds shake and pan and
// rebuilds the matrices in BattleView. World units are 1/128 pixel and y grows downward, with the
// floor at 0. The point and box conversions read the camera as the last update left it and leave
// out the zoom, which the view matrix applies. The shatter effect keeps its own tiles and clock.
BattleCameraState BattleCamera;
BattleViewMatrices BattleView;
ShatterState Shatter;

namespace {

constexpr int32_t kExtentStart = 200000;
constexpr int32_t kZoomOutFrom = 57600;     // 450 px apart
constexpr int32_t kZoomOutSpan = 35840;
constexpr float kZoomOutSlope = 0.16010499f;
constexpr int32_t kZoomOutHeight = 35840;   // 280 px
constexpr int32_t kZoomInWidth = 55040;     // 430 px
constexpr int32_t kZoomInHeight = 29440;    // 230 px
constexpr int32_t kZoomSettleFrames = 30;
constexpr int32_t kFollowSpread = 0xB400;   // 360 px
constexpr int32_t kFollowMargin = 0x5A00;   // 180 px
constexpr int32_t kHalfScreenWidth = 40960;  // at zoom 1.0
constexpr int32_t kGroundMargin = 0x2800;    // 80 px
constexpr int32_t kTopLimit = -0xAA00;       // -340 px
constexpr int32_t kEaseMin = 256;
constexpr int32_t kEaseMax = 4096;
// The floor view's eye distance: the projection's vertical scale, cot(32.5 degrees), so that
// the floor line (world y 0) keeps its place and a shadow starts at the caster's feet; a
// nearer eye put a standing fighter's shadow some 60 pixels lower, below the screen.
constexpr float kFloorEye = 1.5696856f;
constexpr uint32_t kShatterBucket = 785;
constexpr float kPi = 3.14159265358979f;

struct Extents {
  int32_t min_x = kExtentStart, max_x = -kExtentStart;
  int32_t min_y = kExtentStart, max_y = -kExtentStart;
  int count = 0;
  void Add(const BattleObject& o) {
    min_x = std::min(min_x, o.x);
    max_x = std::max(max_x, o.x);
    min_y = std::min(min_y, o.y);
    max_y = std::max(max_y, o.y);
    ++count;
  }
};

// In use, its side's point character and not thrown; the camera tests add its follow flag
// and the focus.
bool IsFollowable(const BattleChara& c) { return c.in_use && c.object.standby == 0 && c.object.thrown == 0; }
bool IsTracked(int slot) {
  const BattleChara& c = BattleCharas[static_cast<size_t>(slot)];
  return IsFollowable(c) && BattleCamera.follow[static_cast<size_t>(slot)] != 0 &&
         (BattleCamera.focus_slot == kCameraFocusAll || BattleCamera.focus_slot == slot);
}

float ClampZoom(float z) { return std::clamp(z, kZoomWide, 1.0f); }

// Each call moves the weight through rise, hold and fall. With in 4, hold 2 and out 4, times 1 to
// 3 give 0.25, 0.5 and 0.75, times 4 to 6 give 1, times 7 to 9 fall to 0.25, time 10 keeps that
// and time 11 ends the pulse.
void StepZoomPulse() {
  ZoomPulse& p = BattleCamera.pulse;
  if (!p.active) return;
  p.time += 1;
  if (p.time < p.in) {
    p.weight = p.in != 0 ? static_cast<float>(p.time) / static_cast<float>(p.in) : 0.0f;
  } else if (p.time - p.in < p.hold) {
    p.weight = 1.0f;
  } else if (p.time - p.in - p.hold < p.out) {
    p.weight = 1.0f - static_cast<float>(p.time - p.in - p.hold) / static_cast<float>(p.out);
  }
  if (p.time > p.in + p.hold + p.out) {
    p.active = 0;
    p.weight = 0.0f;
  }
}

// Widens at once and closes in late: zoom falls as soon as the fighters spread, while a rise waits
// until zoom_counter has passed 30 calls without a reset.
void ZoomRule(const Extents& e) {
  BattleCameraState& c = BattleCamera;
  int32_t dx = e.max_x - e.min_x;
  int32_t dy = e.max_y - e.min_y;
  if (dx >= kZoomOutFrom) {
    float wanted = 1.0f - static_cast<float>(dx - kZoomOutFrom) * kZoomOutSlope / static_cast<float>(kZoomOutSpan);
    if (c.zoom > wanted) {
      c.zoom = ClampZoom(std::max(c.zoom - 0.03f, wanted));
      c.zoom_target = c.zoom;
      c.zoom_counter = 0;
    } else {
      c.zoom_target = ClampZoom(wanted);
      if (c.zoom == c.zoom_target) c.zoom_counter = 0;
    }
  }
  if (dy >= kZoomOutHeight) {
    // Height works by ratio: 44800 units (350 px) want 0.8. Target and zoom end up equal, so the
    // view does not close in while this height lasts.
    float wanted = static_cast<float>(kZoomOutHeight) / static_cast<float>(dy);
    if (wanted < c.zoom) c.zoom = std::max(c.zoom - 0.01f, wanted);
    c.zoom = ClampZoom(c.zoom);
    c.zoom_target = c.zoom;
    c.zoom_counter = 0;
  }
  // Both limits lie below those that start zooming out (430 against 450 px, 230 against 280 px),
  // so a pair standing near a limit does not make the zoom swing.
  if (c.zoom < 1.0f && dx < kZoomInWidth && dy < kZoomInHeight) c.zoom_target = 1.0f;
  if (c.zoom_counter > kZoomSettleFrames && c.zoom_target > c.zoom) {
    // A sixteenth of what is left, at least 0.002: from 0.84 to 1.0 the first step is 0.01, and
    // with less than 0.032 left the minimum takes over.
    c.zoom = std::min(c.zoom + std::max((c.zoom_target - c.zoom) / 16.0f, 0.002f), 1.0f);
  }
  if (c.forced_zoom_flag) c.zoom = std::max(c.forced_zoom, kZoomWide);
  StepZoomPulse();
  c.zoom_counter += 1;
  // The pulse changes only the drawn zoom. Zoom 1.0 and pulse zoom 1.5 at weight 0.5 draw at 1.25,
  // while c.zoom and the limits computed from it stay put.
  c.drawn_zoom = c.pulse.active ? c.zoom + c.pulse.weight * (c.pulse.zoom - c.zoom) : c.zoom;
}

void VerticalTarget() {
  int32_t min_y = 1, max_y = -1000000;
  for (int slot = 0; slot < kBattleCharaCount; ++slot) {
    if (!IsTracked(slot)) continue;
    const BattleObject& o = BattleCharas[static_cast<size_t>(slot)].object;
    min_y = std::min(min_y, o.y);
    max_y = std::max(max_y, o.y);
  }
  int32_t t = min_y + kGroundMargin;
  // Up is negative. Fighters at -40000 and 0 first give -29760, so the middle is taken instead:
  // -20000 + 10240 = -9760. For a low jump the result is positive and the last line cuts it to 0.
  if (t < 0) t = (min_y + max_y) / 2 + kGroundMargin;
  float zoom = BattleCamera.zoom;
  int32_t limit = kTopLimit;
  if (zoom != 1.0f) limit += static_cast<int32_t>((1.0f / zoom - 1.0f) * 61440.0f);
  int32_t y = std::max(t, limit);
  BattleCamera.target[1] = y > 0 ? 0 : y;
}

void HorizontalTarget() {
  BattleCameraState& c = BattleCamera;
  Extents e;
  for (const BattleChara& chara : BattleCharas) {
    if (IsFollowable(chara)) e.Add(chara.object);
  }
  int32_t cam_x = c.camera[0];
  int32_t target = cam_x;
  if (e.count > 0) {
    if (e.max_x - e.min_x <= kFollowSpread) {
      int32_t to_min = std::abs(e.min_x - cam_x);
      int32_t to_max = std::abs(e.max_x - cam_x);
      int32_t far = to_min > to_max ? e.min_x : e.max_x;
      int32_t d = std::abs(far - cam_x);
      // Within a 360 px spread the camera has play: it moves only when the farther fighter is over
      // 180 px away, and then just enough. Camera 0 with fighters at 10000 and 30000 gives 30000 -
      // 23040 = 6960.
      if (d > kFollowMargin) target = far > cam_x ? far - kFollowMargin : far + kFollowMargin;
    } else {
      target = (e.min_x + e.max_x) / 2;
    }
  }
  int32_t h = static_cast<int32_t>((1.0f / c.zoom) * static_cast<float>(kHalfScreenWidth));
  int32_t left = h - kCameraRange;
  int32_t right = kCameraRange - h;
  int32_t edge = 0;
  if (target <= left) {
    target = left;
    edge = 1;
  }
  if (target >= right) {
    target = right;
    edge = 2;
  }
  c.camera[0] = std::clamp(c.camera[0], std::min(left, right), std::max(left, right));
  // Equal values send the camera straight to the target, which includes plain following, 0 and 0.
  // When a limit is newly met the memory stays 0 until the camera arrives, and the Ease call in
  // UpdateBattleCamera covers the distance.
  if (edge == c.edge_memory) c.camera[0] = target;
  c.edge_memory = c.camera[0] == target ? edge : 0;
  c.target[0] = target;
}

void Ease(int32_t* current, int32_t target) {
  int32_t d = target - *current;
  if (d == 0) return;
  // A quarter of the distance, held between 2 and 32 px: 8000 left moves 2000; 300 left moves 256
  // and then the last 44.
  int32_t step = std::clamp(std::abs(d / 4), kEaseMin, kEaseMax);
  *current = d > 0 ? std::min(*current + step, target) : std::max(*current - step, target);
}

// Runs after the eased position went into saved, so shake and pan do not add up from frame to
// frame. Dividing by the drawn zoom keeps their size on screen the same at every zoom.
void ApplyShakeAndPan() {
  BattleCameraState& c = BattleCamera;
  int32_t n = ScreenShakeFrames;
  if (n > 0) {
    static constexpr int32_t kSideways[4] = {0, 5, 0, -5};
    static constexpr int32_t kUpDown[4] = {0, 4, 8, 4};
    if (ScreenShakeKind == 1) {
      int32_t a = std::clamp(16 * n, 128, 512);
      c.camera[0] -= static_cast<int32_t>(static_cast<float>(a) / c.drawn_zoom * static_cast<float>(kSideways[n % 4]));
    } else if (ScreenShakeKind == 0) {
      int32_t a = std::clamp(16 * n, 128, 256);
      c.camera[1] -= static_cast<int32_t>(static_cast<float>(a) / c.drawn_zoom * static_cast<float>(kUpDown[n % 4]));
    }
  }
  if (c.story_pan_flag) {
    c.camera[0] += static_cast<int32_t>(static_cast<float>(-96 * c.story_pan[0]) / c.drawn_zoom);
    c.camera[1] += static_cast<int32_t>(static_cast<float>(-96 * c.story_pan[1]) / c.drawn_zoom);
  }
}

// The position a box is placed from: a thrown object is drawn at its throw offset.
void BoxOrigin(const BattleObject* object, int32_t* x, int32_t* y) {
  *x = object->x;
  *y = object->y;
  if (object->thrown) {
    *x += object->thrown_offset_x;
    *y += object->thrown_offset_y;
  }
}

void OrientBox(const BattleObject* object, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  // Mirroring turns 10..30 into -10..-30, so the corners stay reversed until the callers run
  // OrderBox.
  if (object->facing) {
    *x1 = -*x1;
    *x2 = -*x2;
  }
  if (FrameScaleWord(object) == 0) {
    *x1 *= 2;
    *y1 *= 2;
    *x2 *= 2;
    *y2 *= 2;
  }
}

void OrderBox(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  if (*x1 > *x2) std::swap(*x1, *x2);
  if (*y1 > *y2) std::swap(*y1, *y2);
}

Vec3 V3(float x, float y, float z) {
  Vec3 v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

}  // namespace

int32_t FrameScaleWord(const BattleObject* object) {
  return object->frame_record ? object->frame_record->anim.graphic_kind : 1;
}

void UpdateBattleCamera() {
  BattleCameraState& c = BattleCamera;
  StepScreenTint();
  c.previous = c.camera;
  Extents e;
  for (int slot = 0; slot < kBattleCharaCount; ++slot) {
    if (!IsTracked(slot)) continue;
    BattleObject& o = BattleCharas[static_cast<size_t>(slot)].object;
    int32_t push = WallPushback(&o);
    o.camera_push = push;
    o.x += push;
    // The held partner moves by the same amount, which keeps its distance from the holder at the
    // wall.
    if (o.held_object && o.held_flag) o.held_object->x += push;
    e.Add(o);
  }
  if (e.count == 0) return;
  // While time stands still the camera keeps its place, shake included; the wall push above and
  // the matrices below still run.
  if (BattlePaused == 0 && GlobalStopFrames == 0 && !IsSlowFrameSkipped()) {
    c.camera = c.saved;
    bool zoomed = false;
    if (c.snap_mode != 2 && !c.frozen) {
      ZoomRule(e);
      VerticalTarget();
      HorizontalTarget();
      zoomed = true;
    }
    if (c.snap_mode == 0) {
      Ease(&c.camera[0], c.target[0]);
      Ease(&c.camera[1], c.target[1]);
    } else {
      c.camera[0] = c.target[0];
      c.camera[1] = c.target[1];
      c.snap_mode = 0;
      // With snap mode 2 or a frozen camera the target step was skipped, so the zoom has to
      // advance here.
      if (!zoomed) ZoomRule(e);
    }
    c.saved = c.camera;
    ApplyShakeAndPan();
  }
  UpdateScreenTransform();
  for (size_t i = 0; i < c.delta.size(); ++i) c.delta[i] = c.camera[i] - c.previous[i];
}

void UpdateScreenTransform() {
  const BattleCameraState& c = BattleCamera;
  Matrix4 t, s;
  MatrixTranslation(&t, static_cast<float>(-c.camera[0]) / 128.0f, static_cast<float>(-c.camera[1]) / 128.0f, 0.0f);
  MatrixScaling(&s, c.drawn_zoom, c.drawn_zoom, 1.0f);
  // Order matters: move the camera to the origin, scale, then shift to the anchor, so the zoom
  // spreads from the anchor. A point 100 px from the camera lands 80 px from the anchor at zoom
  // 0.8.
  MatrixMultiply(&BattleView.battle_view, &t, &s);
  MatrixMultiplyTranslation(&BattleView.battle_view, static_cast<float>(kScreenAnchorX),
                            static_cast<float>(kScreenAnchorY), 0.0f);

  Vec3 origin = V3(0, 0, 0), up = V3(0, 1, 0);
  Vec3 floor_eye = V3(0, 0, -kFloorEye);
  MatrixLookAt(&BattleView.floor_view, &floor_eye, &origin, &up);
  MatrixPerspectiveFov(&BattleView.floor_projection, 65.0f * kPi / 180.0f, 1.0f, 0.1f, 1000.0f);

  // At this distance the plane at depth 0 fills the 75 degree view from -1 to 1, so the scalings
  // by 1/256 and 256 cancel there and a particle keeps its pixel size.
  const float eye_distance = 1.0f / std::tan(37.5f * kPi / 180.0f);
  Vec3 particle_eye = V3(0, 0, eye_distance);
  Matrix4 look, projection, m;
  MatrixScaling(&m, 1.0f / 256.0f, 1.0f / 256.0f, 1.0f / 1024.0f);
  MatrixLookAt(&look, &particle_eye, &origin, &up);
  MatrixPerspectiveFov(&projection, 75.0f * kPi / 180.0f, 1.0f, 0.02f, 2000.0f);
  Matrix4 a;
  MatrixMultiply(&a, &m, &look);
  MatrixMultiply(&BattleView.particle, &a, &projection);
  MatrixMultiplyScaling(&BattleView.particle, 256.0f, 256.0f, 1.0f);
}

// Puts zoom, pulse, position and focus back to rest. Follow flags, forced zoom, story pan and the
// edge memory keep their values, and the matrices change only at the next UpdateScreenTransform.
void ResetBattleTimeScale() {
  BattleCameraState& c = BattleCamera;
  c.zoom = c.zoom_target = c.drawn_zoom = 1.0f;
  c.pulse = ZoomPulse{};
  c.zoom_counter = 0;
  c.snap_mode = 0;
  c.frozen = 0;
  c.camera = {};
  c.target = {};
  c.saved = {};
  c.delta = {};
  c.focus_slot = kCameraFocusAll;
}

// Takes effect at the next update that moves the camera, which then clears the mode. 0 and 1 also
// set the zoom; another mode jumps to the target already stored and leaves the zoom alone.
void SetCameraSnap(int32_t mode) {
  BattleCameraState& c = BattleCamera;
  if (mode == 0 || mode == 1) {
    c.zoom_target = c.zoom = mode == 0 ? 1.0f : kZoomWide;
    c.snap_mode = 1;
  } else {
    c.snap_mode = 2;
  }
}

void WorldToScreen(int32_t* x, int32_t* y) {
  *x = ((*x - BattleCamera.camera[0]) >> 7) + kScreenAnchorX;
  *y = ((*y - BattleCamera.camera[1]) >> 7) + kScreenAnchorY;
}

void ScreenToObjectOffset(const BattleObject* object, int32_t* x, int32_t* y) {
  *x = ((*x - kScreenAnchorX) << 7) - object->x + BattleCamera.camera[0];
  *y = ((*y - kScreenAnchorY) << 7) - object->y + BattleCamera.camera[1];
  int32_t scale = FrameScaleWord(object);
  // Undo the frame scale: 6400 units (50 px) become 50 for word 1 and 25 for word 0; another word
  // leaves world units.
  if (scale == 0) {
    *x >>= 8;
    *y >>= 8;
  } else if (scale == 1) {
    *x >>= 7;
    *y >>= 7;
  }
  if (object->facing) *x = -*x;
}

void BoxToScreen(const BattleObject* object, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  OrientBox(object, x1, y1, x2, y2);
  int32_t px, py;
  BoxOrigin(object, &px, &py);
  int32_t sx = ((px - BattleCamera.camera[0]) >> 7) + kScreenAnchorX;
  int32_t sy = ((py - BattleCamera.camera[1]) >> 7) + kScreenAnchorY;
  *x1 += sx;
  *x2 += sx;
  *y1 += sy;
  *y2 += sy;
  OrderBox(x1, y1, x2, y2);
}

void BoxToWorld(const BattleObject* object, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  OrientBox(object, x1, y1, x2, y2);
  int32_t px, py;
  BoxOrigin(object, &px, &py);
  *x1 = (*x1 << 7) + px;
  *x2 = (*x2 << 7) + px;
  *y1 = (*y1 << 7) + py;
  *y2 = (*y2 << 7) + py;
  OrderBox(x1, y1, x2, y2);
}

int32_t WallSide(const BattleObject* object) {
  if (object->x >= kStageWall) return 1;
  if (object->x <= -kStageWall) return 2;
  return 0;
}

int32_t WallPushback(BattleObject* object) {
  int32_t left = object->x, right = object->x;
  // A held partner extends the reach on its side. With the holder 1000 short of the right wall and
  // the partner 3000 further right, the push is -2000. The caller does the moving.
  if (object->held_object) {
    int32_t offset = object->held_object->thrown_offset_x;
    if (offset < 0) left += offset;
    if (offset > 0) right += offset;
  }
  if (right > kStageWall) {
    object->wall_contact = 1;
    return kStageWall - right;
  }
  if (left < -kStageWall) {
    object->wall_contact = 2;
    return -kStageWall - left;
  }
  return 0;
}

int32_t ScreenEdge(int32_t side) {
  static constexpr int32_t kBase[5] = {-0xA000, 0xA000, -0xD400, 0x1C00, 0};
  if (side < 0 || side > 4) return 0;
  int32_t base = kBase[side];
  float zoom = BattleCamera.zoom;
  // A wider view reaches further: at zoom 0.8 the right edge is the camera plus 51200 - 2048 =
  // 49152. The 16 px inset of the two sides does not scale.
  if (zoom != 1.0f) base = static_cast<int32_t>(static_cast<float>(base) / zoom);
  switch (side) {
    case 0: return BattleCamera.camera[0] + base + 0x800;
    case 1: return BattleCamera.camera[0] + base - 0x800;
    case 2:
    case 3: return BattleCamera.camera[1] + base;
    default: return base;
  }
}

// Centres the perspective on the given point: it is moved to the origin, shrunk by 640, projected,
// then enlarged and moved back. The final depth scale of 0 flattens the result.
Matrix4 FloorMatrix(float x, float y) {
  Matrix4 m, r;
  MatrixRotationX(&r, kPi / 2.0f);
  m = r;
  MatrixMultiplyTranslation(&m, -x, -y, 0.0f);
  MatrixMultiplyScaling(&m, 1.0f / 640.0f, 1.0f / 640.0f, 1.0f / 640.0f);
  Matrix4 a, b;
  MatrixMultiply(&a, &m, &BattleView.floor_view);
  MatrixMultiply(&b, &a, &BattleView.floor_projection);
  MatrixMultiplyScaling(&b, 640.0f, 640.0f, 0.0f);
  MatrixMultiplyTranslation(&b, x, y, 0.0f);
  return b;
}


void BuildShatterGrid() {
  Shatter.clock = 0.0f;
  constexpr float kDrawScale = 2147483648.0f;  // a draw over 2^31
  for (int row = 0; row < kShatterRows; ++row) {
    for (int column = 0; column < kShatterColumns; ++column) {
      ShatterTile& t = Shatter.tiles[static_cast<size_t>(row * kShatterColumns + column)];
      t.x = 16 * column;
      t.y = 16 * row;
      // Two draws per tile, x before y, come from the main stream; another count or order would
      // shift its later draws. A draw of 2^30 gives vx 50 and vy 0.
      float u = static_cast<float>(RandNextStream(kMainRandStream)) / kDrawScale;
      t.vx = u * 100.0f;
      u = static_cast<float>(RandNextStream(kMainRandStream)) / kDrawScale;
      t.vy = u * 60.0f - 30.0f;
    }
  }
}

void DrawShatter() {
  const float time = 2.0f * Shatter.clock;
  for (int row = 0; row < kShatterRows; ++row) {
    for (int column = 0; column < kShatterColumns; ++column) {
      const ShatterTile& t = Shatter.tiles[static_cast<size_t>(row * kShatterColumns + column)];
      // Columns start one after another from the left. Clock 0.25 makes time 0.5, and column 10 is
      // then at 0.5 - 0.25 = 0.25: size 12, offset 2 to keep it centred, alpha 191.
      float v = std::clamp(time - 0.025f * static_cast<float>(column), 0.0f, 1.0f);
      int x = t.x, y = t.y, size = 32;
      uint32_t alpha = 255;
      if (v != 0.0f) {
        size = static_cast<int>(16.0f * (1.0f - v));
        int offset = (16 - size) / 2;
        x += static_cast<int>(v * t.vx + static_cast<float>(offset));
        y += static_cast<int>(v * t.vy + static_cast<float>(offset));
        alpha = static_cast<uint32_t>(255.0f * (1.0f - v));
      }
      GrpDrawTexQuad(nullptr, FrameTextures[3], x, y, size, size, t.x, t.y, 32, 32, alpha << 24 | 0xFFFFFF, 0,
                     kShatterBucket);
    }
  }
}

// Unlike ResetBattleTimeScale this also drops the forced zoom, the pan and the matrices, which
// stay at their defaults until UpdateScreenTransform runs.
void ClearBattleCamera() {
  BattleCamera = BattleCameraState{};
  Shatter = ShatterState{};
  BattleView = BattleViewMatrices{};
}
