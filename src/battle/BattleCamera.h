// The battle camera: it follows the tracked characters, zooms out when they are far apart,
// stays inside the stage, eases towards its target and shakes on request. From it the screen
// transform is rebuilt, and here are the conversions between world, object and screen space,
// the stage walls and the screen-shatter transition.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"
#include "battle/FrameControl.h"  // WallSide and ScreenEdge, which are defined with the camera

struct BattleObject;

constexpr float kZoomWide = 0.839895f;  // the farthest zoom-out
constexpr int32_t kStageWall = 0x10000;
constexpr int32_t kCameraRange = 0x10800;
constexpr int32_t kScreenAnchorX = 320;
constexpr int32_t kScreenAnchorY = 432;
constexpr uint8_t kCameraFocusAll = 255;

// A timed zoom to the pulse zoom (in, hold and out frames).
struct ZoomPulse {
  int32_t active = 0;
  int32_t in = 0, hold = 0, out = 0;
  int32_t time = 0;
  float weight = 0.0f;
  float zoom = 1.0f;
};

struct BattleCameraState {
  std::array<int32_t, 3> camera{};    // x, y, z (z is carried along)
  std::array<int32_t, 3> previous{};  // at the start of the frame's update
  std::array<int32_t, 3> saved{};     // after the last update, without shake
  std::array<int32_t, 2> target{};
  std::array<int32_t, 3> delta{};  // camera minus previous camera
  float zoom = 1.0f;
  float zoom_target = 1.0f;
  float drawn_zoom = 1.0f;
  int32_t zoom_counter = 0;  // frames since the zoom last settled
  int32_t snap_mode = 0;     // 0 ease, 1 jump to the target, 2 keep the last target
  uint8_t frozen = 0;        // no new target and no zoom
  uint8_t focus_slot = kCameraFocusAll;
  std::array<uint8_t, 4> follow{};  // per battle slot; 0: the camera ignores it
  uint8_t zoom_changed = 0;
  int32_t edge_memory = 0;  // 1 target held at the left limit, 2 at the right
  ZoomPulse pulse;
  int32_t forced_zoom_flag = 0;
  float forced_zoom = 1.0f;
  int32_t story_pan_flag = 0;
  std::array<int32_t, 2> story_pan{};
};
extern BattleCameraState BattleCamera;

template <class V>
void VisitFields(V& v, ZoomPulse& p) {
  v("active", p.active);
  v("in", p.in);
  v("hold", p.hold);
  v("out", p.out);
  v("time", p.time);
  v("weight", p.weight);
  v("zoom", p.zoom);
}
template <class V>
void VisitFields(V& v, BattleCameraState& c) {
  v("camera", c.camera);
  v("previous", c.previous);
  v("saved", c.saved);
  v("target", c.target);
  v("delta", c.delta);
  v("zoom", c.zoom);
  v("zoom_target", c.zoom_target);
  v("drawn_zoom", c.drawn_zoom);
  v("zoom_counter", c.zoom_counter);
  v("snap_mode", c.snap_mode);
  v("frozen", c.frozen);
  v("focus_slot", c.focus_slot);
  v("follow", c.follow);
  v("zoom_changed", c.zoom_changed);
  v("edge_memory", c.edge_memory);
  v.Record("pulse", c.pulse);
  v("forced_zoom_flag", c.forced_zoom_flag);
  v("forced_zoom", c.forced_zoom);
  v("story_pan_flag", c.story_pan_flag);
  v("story_pan", c.story_pan);
}

// The matrices rebuilt from the camera: the battle view (characters, effects, lines and
// trails), the floor view and projection of FloorMatrix, and the particle matrix.
struct BattleViewMatrices {
  Matrix4 battle_view;
  Matrix4 floor_view;
  Matrix4 floor_projection;
  Matrix4 particle;
};
extern BattleViewMatrices BattleView;

// Per frame, drawn or not: the camera follows, zooms and shakes, then the transform.
void UpdateBattleCamera();
void UpdateScreenTransform();
void ResetBattleTimeScale();
// 0 zoom 1.0 at once, 1 the wide zoom at once, other values keep the last target once.
void SetCameraSnap(int32_t mode);

void WorldToScreen(int32_t* x, int32_t* y);
void ScreenToObjectOffset(const BattleObject* object, int32_t* x, int32_t* y);
// The word that opens the frame record: 0 for images stored at half size, so that boxes and
// offsets count double; 1 without a frame.
int32_t FrameScaleWord(const BattleObject* object);
void BoxToScreen(const BattleObject* object, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
void BoxToWorld(const BattleObject* object, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
// The correction that brings the object (with what it holds) back inside the walls; sets
// its wall byte.
int32_t WallPushback(BattleObject* object);
// The matrix for a flat, tilted sprite around the screen point (x, y).
Matrix4 FloorMatrix(float x, float y);

// The screen-shatter transition, drawn from the post-effect frame texture.
constexpr int kShatterRows = 30;
constexpr int kShatterColumns = 40;
struct ShatterTile {
  int32_t x = 0, y = 0;
  float vx = 0.0f, vy = 0.0f;
};
struct ShatterState {
  float clock = 0.0f;
  std::array<ShatterTile, kShatterRows * kShatterColumns> tiles{};
};
extern ShatterState Shatter;

template <class V>
void VisitFields(V& v, ShatterTile& t) {
  v("x", t.x);
  v("y", t.y);
  v("vx", t.vx);
  v("vy", t.vy);
}
template <class V>
void VisitFields(V& v, ShatterState& s) {
  v("clock", s.clock);
  v("tiles", s.tiles);
}

// Clock 0 and the tiles with their velocities from the main stream (the draws not counted).
void BuildShatterGrid();
void DrawShatter();

// The camera, shatter and view back to their program-start values.
void ClearBattleCamera();
