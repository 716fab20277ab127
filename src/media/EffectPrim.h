// Shared geometry, easing and fade helpers, and the shapes the built-in battle effects draw
// (rotated rectangles, polygon fans, rings, slices, radial bands), queued on the main draw
// queue. Angles are degrees unless a turn (0..1 for a full circle) is named.
#pragma once

#include <cstdint>

#include "Quillkit/D3D_Tools.h"

// Degrees to radians always through the single-precision value of pi / 180.
constexpr float kDegToRad = 0.017453292519943295f;
constexpr uint32_t kEffectPrimBucket = 396;

float SinFloat(float radians);
float CosFloat(float radians);
float EaseInOut(float t);
void PolarToXY(int32_t length, int32_t degrees, int32_t* x, int32_t* y);
void TurnToXY(float length, float turn, float* x, float* y);
float VectorToTurn(float x, float y);
void VectorToAngles(int32_t x, int32_t y, float* angle, float* elevation);
float PointDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

struct LinePoint {
  double x = 0, y = 0;
};
// -1 (no meeting point, or a line of no length), 1 (touching) or 2 (entry then exit along
// the line's direction).
int IntersectLineCircle(double x1, double y1, double x2, double y2, double cx, double cy, double r,
                        LinePoint out[2]);

float EaseCurve(int type, float t);
float GetFadeRate(float now, float start, float length, int direction);

// ---- primitives ----
void DrawRotatedRect(float w, float h, TextureHandle texture, float x, float y, float z, int32_t u, int32_t v,
                     int32_t tw, int32_t th, float angle, uint32_t colour);
void DrawPolygonFan(float radius, uint32_t centre_colour, uint32_t edge_colour, int32_t segments, float x, float y,
                    float phase);
void DrawFanSlice(float a, float c, uint32_t middle_colour, float base_angle, float theta, float x, float y,
                  float angle_offset, uint32_t colour0, uint32_t colour3);
void DrawRadialBand(float a, uint32_t alpha, float c, float base_angle, float w, float x, float y, float tilt_x,
                    float tilt_y, float angle_offset, int32_t strip);

struct RingDrawParams {
  int32_t segments = 0, x = 0, y = 0;
  int32_t unused0 = 0, unused1 = 0, unused2 = 0;
  TextureHandle texture = nullptr;
  int32_t u = 0, v = 0, du = 0, dv = 0;
  int32_t outer_radius = 0, inner_radius = 0, height = 0;
  int32_t tilt_x = 0, tilt_y = 0, phase = 0;
  uint32_t outer_colour = 0, inner_colour = 0;
  int32_t unused3 = 0;
};
void DrawRing(const RingDrawParams* p);
void DrawRingShape(int32_t segments, int32_t x, int32_t y, int32_t outer, int32_t inner, int32_t height,
                   int32_t tilt_x, int32_t tilt_y, int32_t phase, uint32_t outer_colour, uint32_t inner_colour);
void DrawRingUniform(int32_t segments, int32_t x, int32_t y, int32_t outer, int32_t inner, int32_t height,
                     int32_t tilt_x, int32_t tilt_y, int32_t phase, uint32_t outer_colour, uint32_t inner_colour);
void DrawRing20(int32_t x, int32_t y, int32_t outer, int32_t inner, int32_t phase, uint32_t outer_colour,
                uint32_t inner_colour);
void DrawTexturedRing(int32_t segments, int32_t x, int32_t y, int32_t outer, int32_t inner, int32_t height,
                      int32_t tilt_x, int32_t tilt_y, int32_t phase, uint32_t alpha, int32_t strip);

// ---- screen fades ----
class CScreenFadeData {
 public:
  virtual ~CScreenFadeData() = default;
  int32_t active = 0;
  int32_t red = 0, green = 0, blue = 0;
  int32_t start_alpha = 0, alpha_change = 0;
  int32_t duration = 0;  // frames
  int32_t elapsed = 0;   // frames
};
class CScreenFadeDrraw : public CScreenFadeData {};

// The alpha the fade shows now: start + change x elapsed / duration (integer division).
int32_t ScreenFadeAlpha(const CScreenFadeData& fade);
void DrawScreenFade(const CScreenFadeData* fade, int32_t layer);
// While the fade is active and below its duration its counter advances by one; done when
// active and the counter has reached the duration (the small step counter of the shell).
void CounterStep(CScreenFadeData* fade);
bool CounterIsDone(const CScreenFadeData& fade);
