// What a battle object looks like on screen: its frame through the object and camera
// matrices, the tween between two frames, the status colours, and the queries that give the
// place and angle of an animation part (a hand that holds a thrown character or an effect).
// Also the stop test of characters and owned objects that the step, movement and spawners use.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"

struct BattleObject;
struct VdxFrame;

// Per team: 1 while its partner is drawn (set at the battle start).
extern std::array<uint8_t, 4> TeamPartnerVisible;

// 1 when the character or owned object may act this frame.
bool IsCharaRunning(const BattleObject* object);

// The frame to draw and the frame it blends toward.
struct FrameTween {
  uint32_t pattern = 0;
  uint32_t frame = 0;
  uint8_t loop_counter = 0;
  uint8_t tween = 0;  // 1: blend toward the target
  uint8_t ease_kind = 0;
  uint32_t target_pattern = 0;
  uint32_t target_frame = 0;
  float weight = 1.0f;  // 1 all the current frame, falling toward the target
};
void GetFrameTween(FrameTween* state, const VdxFrame* frame, uint32_t ticks);

// Multiplies *m by the object's scale, rotation about its centre, mirror and the half-size
// doubling; 1 when mirrored (facing left).
int BuildObjectMatrix(const BattleObject* object, int32_t frame_scale_word, Matrix4* m);
struct ShadowPoint {
  float x = 0.0f, y = 0.0f;
};
// 0 for a shadow that is not cast (half-size images only cast shadows, and not from high up).
int TranslateObjectMatrix(Matrix4* m, float x, float y, int32_t frame_scale_word, const ShadowPoint* shadow);

struct ObjectSpriteDraw {
  const BattleObject* object = nullptr;
  int32_t x = 0, y = 0;    // 1/128 pixel
  int32_t x_offset = 0;    // pixels
  uint8_t blend = 0;       // 0 the frame's own
  uint32_t colour = 0xFFFFFFFF;
  uint32_t additive = 0;
  int32_t layer = 0;
  const ShadowPoint* shadow = nullptr;
  const float* tint = nullptr;  // four floats
  uint32_t edge_flag = 0;
};
// 0 when nothing was drawn.
int DrawObjectSprite(const ObjectSpriteDraw& d);

// The status colours and timers the hit rules start.
void SetStatusEffect(BattleObject* object, int32_t code, int32_t value);

// 1 when the object's current frame is an animation frame whose data has the part; the
// angle in degrees, the position in world pixels. Otherwise 0 and the outputs 0.
int GetObjectPartAngle(const BattleObject* object, int32_t part, float* angle);
int GetObjectPartPosition(const BattleObject* object, int32_t part, int32_t* x, int32_t* y);
