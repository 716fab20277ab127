// A battle character on screen each frame: its sprite with the hit shake, colour flash,
// status colours and gauge-mode tint, the shadows the stage lights cast, the dizzy stars,
// the status particles, the gauge modes' after-images and the position trail.
//
// Not all of it is presentation: the after-images, the status particles and the trail
// reset change battle state, so the character draw loop (DrawCharas) runs in every battle
// frame, drawn or not; only the rasterising may be left out.
#pragma once

#include <array>
#include <cstdint>

#include "battle/BattleObjects.h"

struct VdxFrame;
struct VdxState;

// The lights of the current stage (from its Info file) and its three colour factors.
constexpr int kStageLightCapacity = 10;  // more are not read
struct StageLight {
  int32_t intensity = 0;
  int32_t x = 0;  // pixels, stage coordinates (the stage centre at 512)
};
struct StageLightRecord {
  int32_t count = 0;  // only the first kStageLightCapacity are used
  std::array<StageLight, kStageLightCapacity> lights{};
  float red = 1.0f, green = 1.0f, blue = 1.0f;
};
extern StageLightRecord StageLights;

// Per battle slot the last 120 positions of its character, index 0 the newest.
constexpr int kTrailHistoryLength = 120;
struct TrailSnapshot {
  int32_t x = 0, y = 0;
  uint8_t pattern = 0;
  uint8_t frame = 0;
  int32_t next_image = 0;
  int32_t ticks = 0;
  uint8_t facing = 0;
  const VdxFrame* frame_record = nullptr;
  const VdxState* frame_state = nullptr;
};
using TrailHistory = std::array<TrailSnapshot, kTrailHistoryLength>;
extern std::array<TrailHistory, kBattleCharaCount> TrailHistories;

template <class V>
void VisitFields(V& v, StageLight& l) {
  v("intensity", l.intensity);
  v("x", l.x);
}
template <class V>
void VisitFields(V& v, StageLightRecord& r) {
  v("count", r.count);
  v("lights", r.lights);
  v("red", r.red);
  v("green", r.green);
  v("blue", r.blue);
}
template <class V>
void VisitFields(V& v, TrailSnapshot& s) {
  v("x", s.x);
  v("y", s.y);
  v("pattern", s.pattern);
  v("frame", s.frame);
  v("next_image", s.next_image);
  v("ticks", s.ticks);
  v("facing", s.facing);
  v.DataRef("frame_record", s.frame_record);
  v.DataRef("frame_state", s.frame_state);
}

void DrawCharacter(BattleObject* object);
void DrawCharaStatusEffects(BattleObject* object);
void DrawStunStars(const BattleObject* object);
void SpawnModeAfterImage(BattleObject* object);
// The gauge-mode glow, four floats (red, green, blue, alpha) pulsing over 45 frames; all
// zero outside a gauge mode.
void GetCharaTint(const BattleObject* object, float colour[4]);

// Every snapshot of the slot becomes the object's current state.
void ResetTrailHistory(const BattleObject* object, int32_t slot);
// The history ages by one frame and the current state becomes snapshot 0.
void PushTrailHistory(const BattleObject* object, int32_t slot);
// Image i of the trail (snapshot interval × (i + 1)).
void DrawTrailImage(BattleObject* object, int32_t slot, int32_t i);

// A point inside the rectangle from two counted draws of the main stream, x first; a side
// of no length gives its edge (the draw is still made).
void RandomPointInRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t* x, int32_t* y);
