// Geometry, easing and fade helpers and the effect primitives. The odd constants (3.1415
// in the inverse angle functions, single-precision pi elsewhere) are what the effect data
// was tuned against, so they stay.
#include "media/EffectPrim.h"

#include <algorithm>
#include <cmath>

#include "Quillkit/GrpManager.h"
#include "battle/EffectTextures.h"
#include "shell/RandomStreams.h"

namespace {

// Converts between angles and vectors, shapes progress values into easing curves, and draws
// rectangles, fans, rings and screen fades for effects. A shape is given as corner points around
// its own origin; a matrix turns it and moves it to its place, the points are projected, and the
// result goes to the draw layer as a quad or a triangle. Round shapes repeat one segment at
// growing angles. The screen fade instead works out one alpha from its counters and covers the
// screen with a plain rectangle.
constexpr float kPi = 3.14159265f;
constexpr double kRoughPi = static_cast<double>(3.1415f);

// The transform every primitive ends with: the two shared 2D matrices are reset and
// multiplied in (identity), then the points are projected.
void FinishMatrix(Matrix4* m) {
  ResetTransformMatrix0();
  ResetTransformMatrix1();
  MatrixMultiplyIdentity(m);
  MatrixMultiplyIdentity(m);
}

// Callers give the points around the shape's own origin and its place on the screen here, so the
// shape turns about itself and not about the screen's corner.
Matrix4 RotateTranslate(float degrees, float x, float y, float z) {
  Matrix4 m;
  MatrixRotationZ(&m, degrees * kDegToRad);
  MatrixMultiplyTranslation(&m, x, y, z);
  FinishMatrix(&m);
  return m;
}

Matrix4 TiltTranslate(float tilt_x, float tilt_y, float roll, float x, float y) {
  Matrix4 m;
  MatrixYawPitchRoll(&m, tilt_x * kDegToRad, tilt_y * kDegToRad, roll * kDegToRad);
  MatrixMultiplyTranslation(&m, x, y, 0);
  FinishMatrix(&m);
  return m;
}

void Colours(GrpDrawCommand* c, int n, const uint32_t* colours) {
  for (int i = 0; i < n; ++i) {
    c->v[i].diffuse = colours[i];
    c->v[i].specular = 0;
  }
}

// The points come as top left, top right, bottom left, bottom right before turning, and colours
// use the same index. The caller must have set the texture and its coordinates in c, because the
// command is handed on at the end of this call.
void QueueQuad(const Vec3 p[4], const Matrix4& m, const uint32_t colours[4], GrpDrawCommand* c) {
  Vec4 hp[4];
  TransformQuadPoints(hp, p, &m);
  GrpProjectVertices(hp, c);
  Colours(c, 4, colours);
  GrpDrawQuadVerts(nullptr, c, kEffectPrimBucket);
}

void Rotate(float x, float y, float degrees, float* ox, float* oy) {
  Matrix4 r;
  MatrixRotationZ(&r, degrees * kDegToRad);
  const Vec3 in{x, y, 0};
  Vec3 out;
  TransformCoord(&out, &in, &r);
  *ox = out.x, *oy = out.y;
}

// The four nudges belong to the left, top, right and bottom edge in that order. The vertices
// follow the corner order of QueueQuad.
void SetUV(GrpDrawCommand* c, float left, float top, float right, float bottom) {
  const float us[4] = {left + TexCoordNudge[0], right + TexCoordNudge[2], left + TexCoordNudge[0], right + TexCoordNudge[2]};
  const float vs[4] = {top + TexCoordNudge[1], top + TexCoordNudge[1], bottom + TexCoordNudge[3], bottom + TexCoordNudge[3]};
  for (int i = 0; i < 4; ++i) c->v[i].u = us[i], c->v[i].v = vs[i];
}

}  // namespace

float SinFloat(float radians) { return std::sin(radians); }
float CosFloat(float radians) { return std::cos(radians); }

// Goes from 0 at t = 0 through 0.5 at t = 0.5 to 1 at t = 1, slow at both ends. t is not clamped,
// so beyond 1 the curve falls again.
float EaseInOut(float t) { return (std::cos(kPi * (t + 1.0f)) + 1.0f) * 0.5f; }

// Angle 0 points along positive y and 90 along positive x: length 100 at 450 degrees becomes 90
// and gives (100, 0). Results are cut toward zero, so 45 degrees gives (70, 70).
void PolarToXY(int32_t length, int32_t degrees, int32_t* x, int32_t* y) {
  if (degrees >= 360) degrees %= 360;
  else if (degrees < 0) degrees += 360;
  const float a = static_cast<float>(degrees) * kDegToRad;
  *x = static_cast<int32_t>(static_cast<float>(length) * std::sin(a));
  *y = static_cast<int32_t>(static_cast<float>(length) * std::cos(a));
}

// A full circle is 1.0 here. Turn 0 gives (0, -length), which is up on a screen whose y grows
// downward, and 0.25 gives (length, 0).
void TurnToXY(float length, float turn, float* x, float* y) {
  const float a = turn * 2.0f * kPi;
  *x = std::sin(a) * length;
  *y = -std::cos(a) * length;
}

// The inverse of TurnToXY, up to the rougher pi: (1, 1) gives about 0.125 + 0.25 = 0.375. The zero
// vector gives 0.
float VectorToTurn(float x, float y) {
  if (x == 0) return y > 0 ? 0.5f : 0.0f;
  if (y == 0) return x > 0 ? 0.25f : 0.75f;
  const double len = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
  double t = std::acos(static_cast<double>(x) / len) / (2.0 * kRoughPi);
  // The arc cosine covers only half a circle, so a negative y takes the mirrored half: (1, -1)
  // goes from 0.125 to 0.875, and with the quarter turn added to 1.125, which wraps to 0.125.
  if (y < 0) t = 1.0 - t;
  t += 0.25;
  if (t >= 1.0) t -= 1.0;
  return static_cast<float>(t);
}

void VectorToAngles(int32_t x, int32_t y, float* angle, float* elevation) {
  double a;
  if (y == 0) {
    a = x >= 0 ? 0.0 : 180.0;
  } else if (x == 0) {
    a = y > 0 ? 90.0 : 270.0;
  } else {
    double t = std::atan(static_cast<double>(y) / static_cast<double>(x)) / (2.0 * kRoughPi);
    // The arc tangent cannot tell opposite directions apart, so the sign of y picks the half: (-1,
    // 1) gives -0.125 + 0.5 = 0.375 of a circle, about 135 degrees. The next line lifts (1, -1)
    // from -0.125 to 0.875, about 315 degrees.
    if ((t >= 0 && y < 0) || (t < 0 && y > 0)) t += 0.5;
    if (t < 0 && y < 0) t += 1.0;
    a = t * 360.0;
  }
  *angle = static_cast<float>(a);
  // The elevation of a vector in the plane is 0; the formula it comes from divides 0 by 0
  // for x = 0, which would hand a NaN to the caller, so that case gives 0 too.
  *elevation = 0.0f;
}

float PointDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Subtracting in double keeps coordinates far apart from overflowing 32 bits.
  const double dx = static_cast<double>(x1) - x2, dy = static_cast<double>(y1) - y2;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Treats the two points as an endless line, not a segment. Returns 2 for a crossing, 1 for a touch
// and -1 for a miss or for two points that coincide; with -1 the output is left untouched.
int IntersectLineCircle(double x1, double y1, double x2, double y2, double cx, double cy, double r, LinePoint out[2]) {
  const double ldx = x2 - x1, ldy = y2 - y1;
  if (ldx * ldx + ldy * ldy < 1e-15) return -1;
  const double n = std::sqrt(ldx * ldx + ldy * ldy);
  const double a = -ldy / n, b = ldx / n, c = (x1 * y2 - x2 * y1) / n;
  const double ab = a * a + b * b;
  // This is the point of the line nearest to the origin. Together with the unit direction below it
  // describes the line, and the results are distances along it.
  const double px = -a * c / ab, py = -b * c / ab;
  const double ul = std::sqrt(ab);
  const double ux = b / ul, uy = -a / ul;
  const double uu = ux * ux + uy * uy;
  if (uu < 1e-15) return -1;
  const double dx = cx - px, dy = cy - py;
  const double cross = dy * ux - dx * uy;
  // The cross product is the distance from the centre to the line, so D is the square of half the
  // chord. For the line y = 3 and a circle of radius 5 at the origin, D = 25 - 9 = 16 and the
  // points are 4 to either side of x = 0.
  const double D = uu * r * r - cross * cross;
  if (D < -1e-15) return -1;
  const double s = dx * ux + dy * uy;
  if (D < 1e-15) {
    out[0] = {px + s / uu * ux, py + s / uu * uy};
    return 1;
  }
  const double q = std::sqrt(D);
  // The points are ordered along the direction from the first given point to the second.
  out[0] = {px + (s - q) / uu * ux, py + (s - q) / uu * uy};
  out[1] = {px + (s + q) / uu * ux, py + (s + q) / uu * uy};
  return 2;
}

// Each curve keeps 0 at 0 and 1 at 1. At t = 0.25 type 1 gives 0.4375, type 2 gives 0.0625, type 3
// gives 0.125 and type 4 gives 0.375; other types are linear. t is not clamped.
float EaseCurve(int type, float t) {
  auto sq = [](float v) { return static_cast<float>(v * v); };
  switch (type) {
    case 1: return 1.0f - sq(1.0f - t);
    case 2: return sq(t);
    case 3: return t <= 0.5f ? sq(2.0f * t) * 0.5f : 0.5f + (1.0f - sq(2.0f - 2.0f * t)) * 0.5f;
    case 4: return t <= 0.5f ? (1.0f - sq(1.0f - 2.0f * t)) * 0.5f : 0.5f + sq(2.0f * t - 1.0f) * 0.5f;
    default: return t;
  }
}

float GetFadeRate(float now, float start, float length, int direction) {
  if (length == 0) return 1.0f;
  float r = (now - start) / length;
  // Direction 1 falls and the others rise: with start 100 and length 50, now = 110 gives 0.8
  // falling and 0.2 rising. Before the start the rate waits at 1 or at 0.
  if (direction == 1) {
    r = now < start ? 1.0f : 1.0f - r;
  } else if (now < start) {
    r = 0.0f;
  }
  return std::clamp(r, 0.0f, 1.0f);
}

void DrawRotatedRect(float w, float h, TextureHandle texture, float x, float y, float z, int32_t u, int32_t v,
                     int32_t tw, int32_t th, float angle, uint32_t colour) {
  GrpDrawCommand c;
  // w and h are half sizes, so w = 16 draws 32 units across, and the rectangle turns about its
  // centre.
  const Vec3 p[4] = {{-w, -h, 0}, {w, -h, 0}, {-w, h, 0}, {w, h, 0}};
  GrpSetQuadUV(&c, texture, u, v, tw, th);
  const uint32_t cs[4] = {colour, colour, colour, colour};
  QueueQuad(p, RotateTranslate(angle, x, y, z), cs, &c);
}

namespace {
// k = 0, 1, ... while k x step < 360, accumulated in single precision as the shapes were
// drawn; a step too small to move the sum on ends the walk.
template <typename F>
void WalkSteps(float step, F each) {
  // The negated test turns away a NaN step along with zero and negative ones.
  if (!(step > 0.0f)) return;
  for (float acc = 0.0f; acc < 360.0f;) {
    each(acc);
    const float next = acc + step;
    if (next == acc) break;
    acc = next;
  }
}
}  // namespace

void DrawPolygonFan(float radius, uint32_t centre_colour, uint32_t edge_colour, int32_t segments, float x, float y,
                    float phase) {
  // A fan of no or negative segments has no step that ever reaches a full circle.
  if (segments < 1) return;
  const float step = 360.0f / static_cast<float>(segments);
  WalkSteps(step, [&](float acc) {
    float ex, ey;
    // The wedge has the same shape in each pass; only the matrix turns it. Its far corner is the
    // near one rotated by one step, so neighbouring wedges meet edge to edge.
    Rotate(0, -radius, step, &ex, &ey);
    const Matrix4 m = RotateTranslate(acc + phase, x, y, 0);
    // The fourth point only fills up the four that the transform takes; the triangle has three
    // coloured corners.
    const Vec3 p[4] = {{0, 0, 0}, {0, -radius, 0}, {ex, ey, 0}, {0, 0, 0}};
    Vec4 hp[4];
    TransformQuadPoints(hp, p, &m);
    GrpDrawCommand tri;
    GrpProjectTriangleVertices(hp, &tri);
    const uint32_t cs[3] = {centre_colour, edge_colour, edge_colour};
    Colours(&tri, 3, cs);
    tri.texture = nullptr;
    GrpDrawTriangle(&tri);
  });
}

void DrawRing(const RingDrawParams* r) {
  if (!r || r->segments < 3) return;
  const float step = 360.0f / static_cast<float>(r->segments);
  const float outer = static_cast<float>(r->outer_radius), inner = static_cast<float>(r->inner_radius);
  const float height = static_cast<float>(r->height);
  gpu::Texture* tex = HandleTexture(r->texture);
  WalkSteps(step, [&](float acc) {
    float ox, oy, ix, iy;
    Rotate(0, -outer, step, &ox, &oy);
    Rotate(0, -inner, step, &ix, &iy);
    // The outer edge lies at z = height and the inner edge at 0, so a height other than zero turns
    // the flat ring into a sloped band.
    const Vec3 p[4] = {{0, -outer, height}, {ox, oy, height}, {0, -inner, 0}, {ix, iy, 0}};
    GrpDrawCommand c;
    // u, v, du and dv are in texels of a 256-wide sheet: u = 32 and du = 32 span 0.125 to 0.25.
    // Each segment shows the same piece of the texture.
    SetUV(&c, static_cast<float>(r->u) / 256.0f, static_cast<float>(r->v) / 256.0f,
          static_cast<float>(r->u + r->du) / 256.0f, static_cast<float>(r->v + r->dv) / 256.0f);
    c.texture = tex;
    const uint32_t cs[4] = {r->outer_colour, r->outer_colour, r->inner_colour, r->inner_colour};
    QueueQuad(p, TiltTranslate(static_cast<float>(r->tilt_x), static_cast<float>(r->tilt_y),
                               acc + static_cast<float>(r->phase), static_cast<float>(r->x), static_cast<float>(r->y)),
              cs, &c);
  });
}

namespace {
RingDrawParams ShapeRecord(int32_t segments, int32_t x, int32_t y, int32_t outer, int32_t inner, int32_t height,
                           int32_t tilt_x, int32_t tilt_y, int32_t phase, uint32_t oc, uint32_t ic) {
  RingDrawParams r;
  r.segments = segments, r.x = x, r.y = y;
  r.outer_radius = outer, r.inner_radius = inner, r.height = height;
  r.tilt_x = tilt_x, r.tilt_y = tilt_y, r.phase = phase;
  r.outer_colour = oc, r.inner_colour = ic;
  return r;
}
}  // namespace

void DrawRingShape(int32_t segments, int32_t x, int32_t y, int32_t outer, int32_t inner, int32_t height,
                   int32_t tilt_x, int32_t tilt_y, int32_t phase, uint32_t oc, uint32_t ic) {
  static RingDrawParams record;
  // The record is overwritten before each use, so nothing carries over from the last call, but
  // being static it is shared by all callers and calls must not overlap.
  record = ShapeRecord(segments, x, y, outer, inner, height, tilt_x, tilt_y, phase, oc, ic);
  DrawRing(&record);
}

void DrawRingUniform(int32_t segments, int32_t x, int32_t y, int32_t outer, int32_t inner, int32_t height,
                     int32_t tilt_x, int32_t tilt_y, int32_t phase, uint32_t oc, uint32_t ic) {
  static RingDrawParams record;
  record = ShapeRecord(segments, x, y, outer, inner, height, tilt_x, tilt_y, phase, oc, ic);
  DrawRing(&record);
}

void DrawRing20(int32_t x, int32_t y, int32_t outer, int32_t inner, int32_t phase, uint32_t oc, uint32_t ic) {
  static RingDrawParams record;
  // Twenty segments of 18 degrees each, flat and without tilt.
  record = ShapeRecord(20, x, y, outer, inner, 0, 0, 0, phase, oc, ic);
  DrawRing(&record);
}

void DrawTexturedRing(int32_t segments, int32_t x, int32_t y, int32_t outer, int32_t inner, int32_t height,
                      int32_t tilt_x, int32_t tilt_y, int32_t phase, uint32_t alpha, int32_t strip) {
  static RingDrawParams record;
  const uint32_t white = (alpha & 255) << 24 | 0x00FFFFFFu;
  record = ShapeRecord(segments, x, y, outer, inner, height, tilt_x, tilt_y, phase, white, white);
  record.texture = BattleEffectTextures[kBattleTexEff00];
  // The strips are 32 texels wide in the bottom quarter of the sheet: strip 2 covers u 64 to 96
  // and v 192 to 256.
  record.u = strip * 32, record.v = 192, record.du = 32, record.dv = 64;
  DrawRing(&record);
}

void DrawFanSlice(float a, float c, uint32_t middle_colour, float base_angle, float theta, float x, float y,
                  float angle_offset, uint32_t colour0, uint32_t colour3) {
  float p1x, p1y;
  Rotate(0, a - c, theta / 2.0f, &p1x, &p1y);
  // With a = 10 and c = 30 the corners lie 30, 20, 20 and 10 from the origin, the second turned by
  // half of theta. The two at equal distance share the middle colour, and the outer and inner ones
  // have their own.
  const Vec3 p[4] = {{0, -c, 0}, {p1x, p1y, 0}, {0, a - c, 0}, {0, -a, 0}};
  GrpDrawCommand q;
  for (auto& v : q.v) v.u = v.v = 0;
  q.texture = nullptr;
  const uint32_t cs[4] = {colour0, middle_colour, middle_colour, colour3};
  QueueQuad(p, RotateTranslate(base_angle + angle_offset, x, y, 0), cs, &q);
}

void DrawRadialBand(float a, uint32_t alpha, float c, float base_angle, float w, float x, float y, float tilt_x,
                    float tilt_y, float angle_offset, int32_t strip) {
  // a and c are distances from the turning point and w is half the width: a = 100, c = 60 and w =
  // 8 draw a band 40 long and 16 wide, 60 away from the centre.
  const Vec3 p[4] = {{-w, -a, 0}, {w, -a, 0}, {-w, -c, 0}, {w, -c, 0}};
  GrpDrawCommand q;
  SetUV(&q, static_cast<float>(strip * 32) / 256.0f, 0.75f, static_cast<float>(strip * 32 + 32) / 256.0f, 1.0f);
  q.texture = HandleTexture(BattleEffectTextures[kBattleTexEff00]);
  const uint32_t white = (alpha & 255) << 24 | 0x00FFFFFFu;
  const uint32_t cs[4] = {white, white, white, white};
  QueueQuad(p, TiltTranslate(tilt_x, tilt_y, base_angle + angle_offset, x, y), cs, &q);
}

// The product is formed in 64 bits and before the division, so small steps are not lost: start
// 255, change -255, duration 30 and elapsed 10 give 255 - 85 = 170. The result is not limited to 0
// to 255; DrawScreenFade does that.
int32_t ScreenFadeAlpha(const CScreenFadeData& f) {
  // A fade of no duration stands at its end rather than dividing by zero.
  const int64_t change = f.duration != 0 ? static_cast<int64_t>(f.alpha_change) * f.elapsed / f.duration
                                         : f.alpha_change;
  return static_cast<int32_t>(static_cast<int64_t>(f.start_alpha) + change);
}

void DrawScreenFade(const CScreenFadeData* f, int32_t layer) {
  if (!f || !f->active) return;
  // Without the clamp an alpha of 300 would lose its high bits in the shift and come out as 44.
  const uint32_t a = static_cast<uint32_t>(std::clamp(ScreenFadeAlpha(*f), 0, 255));
  const uint32_t colour = a << 24 | (static_cast<uint32_t>(f->red) & 255) << 16 |
                          (static_cast<uint32_t>(f->green) & 255) << 8 | (static_cast<uint32_t>(f->blue) & 255);
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, colour, colour, colour, colour, static_cast<uint32_t>(layer + 256));
}

void CounterStep(CScreenFadeData* f) {
  // Negative counts would become huge numbers in the unsigned counter, so such a fade is left as
  // it is.
  if (!f || f->duration < 0 || f->elapsed < 0) return;
  StepCounter c{static_cast<uint32_t>(f->active), static_cast<uint32_t>(f->duration), static_cast<uint32_t>(f->elapsed)};
  CounterStep(&c);
  // Only the count is copied back; the step leaves the fade's active flag and duration unchanged.
  f->elapsed = static_cast<int32_t>(c.count);
}

bool CounterIsDone(const CScreenFadeData& f) {
  return CounterIsDone(StepCounter{static_cast<uint32_t>(f.active), static_cast<uint32_t>(f.duration),
                                   static_cast<uint32_t>(f.elapsed)});
}
