// Geometry, easing and fade tables, the effect primitives' queued shapes, and the screen
// fade's integer alpha.
#include "media/EffectPrim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../Quillkit/D3DTestEnv.h"

namespace {

// Checks the effect code in three layers: pure number functions against tables, shapes through the
// draw commands they queue, and the screen fade through both. The shape tests draw, read the
// commands back from a bucket of the global queue, and reset the queue before the next shape so
// that counts do not add up. The fade test changes one object step by step, so its later
// expectations depend on the fields set earlier.
TEST(Geometry, PolarTurnAndAngleTables) {
  struct Polar {
    int len, deg, x, y;
  } polar[] = {{100, 90, 100, 0}, {100, 450, 100, 0}, {100, -90, -100, 0}, {100, 0, 0, 100}, {100, 180, 0, -100},
               {50, 720, 0, 50}};
  for (const auto& c : polar) {
    // Both outputs start at 7, so a result of 0 proves they were written. Here 0 degrees points to
    // +y and 90 to +x, and whole turns drop out: 450 acts as 90.
    int32_t x = 7, y = 7;
    PolarToXY(c.len, c.deg, &x, &y);
    EXPECT_EQ(x, c.x) << c.deg;
    EXPECT_EQ(y, c.y) << c.deg;
  }
  float x, y;
  // Turns start elsewhere than the degrees above: 0.5 is +y, 0.25 is +x and 0 is -y. VectorToTurn
  // below uses the same directions, so the two undo each other.
  TurnToXY(10, 0.5f, &x, &y);
  EXPECT_NEAR(x, 0, 1e-5);
  EXPECT_NEAR(y, 10, 1e-5);
  TurnToXY(10, 0.25f, &x, &y);
  EXPECT_NEAR(x, 10, 1e-5);
  EXPECT_NEAR(y, 0, 1e-5);
  EXPECT_FLOAT_EQ(VectorToTurn(0, 10), 0.5f);
  EXPECT_FLOAT_EQ(VectorToTurn(0, -10), 0.0f);
  EXPECT_FLOAT_EQ(VectorToTurn(5, 0), 0.25f);
  EXPECT_FLOAT_EQ(VectorToTurn(-5, 0), 0.75f);
  // acos(1/sqrt 2) / (2 x 3.1415) + 0.25, with the rough pi.
  EXPECT_NEAR(VectorToTurn(1, 1), 0.785398163 / (2 * static_cast<double>(3.1415f)) + 0.25, 1e-6);

  struct Angle {
    int x, y;
    float want;
  } angles[] = {{1, 0, 0}, {-1, 0, 180}, {0, 0, 0}, {0, 5, 90}, {0, -5, 270}, {-1, 1, 135.0f}, {-1, -1, 225.0f},
                {1, -1, 315.0f}};
  for (const auto& c : angles) {
    float a = -1, e = -1;
    VectorToAngles(c.x, c.y, &a, &e);
    EXPECT_NEAR(a, c.want, 0.01) << c.x << "," << c.y;
    EXPECT_EQ(e, 0.0f);
  }
  float a, e;
  VectorToAngles(1, 1, &a, &e);
  // The true 45 degrees is scaled by 3.14159 / 3.1415, about 1.00003, which gives 45.0013. A more
  // exact pi would break this check.
  EXPECT_NEAR(a, 45.0013, 1e-4);  // a little over 45: the divisor is 2 x 3.1415
  EXPECT_GT(a, 45.001f);
  VectorToAngles(0, 3, &a, &e);
  EXPECT_FALSE(std::isnan(e));
  EXPECT_FLOAT_EQ(PointDistance(0, 0, 3, 4), 5.0f);
  // The difference is 4,000,000,000, too large for a signed 32-bit integer, so the subtraction
  // must be done in a wider type.
  EXPECT_FLOAT_EQ(PointDistance(-2000000000, 0, 2000000000, 0), 4e9f);
  EXPECT_FLOAT_EQ(SinFloat(0.5f), std::sin(0.5f));
  EXPECT_FLOAT_EQ(CosFloat(0.5f), std::cos(0.5f));
}

TEST(Geometry, LineMeetsCircle) {
  LinePoint p[2];
  // Through the centre: two points 20 apart, the first nearer the line's first point.
  ASSERT_EQ(IntersectLineCircle(-50, 5, 50, 5, 0, 5, 10, p), 2);
  EXPECT_NEAR(p[0].x, -10, 1e-9);
  EXPECT_NEAR(p[1].x, 10, 1e-9);
  EXPECT_NEAR(p[0].y, 5, 1e-9);
  ASSERT_EQ(IntersectLineCircle(50, 5, -50, 5, 0, 5, 10, p), 2);
  EXPECT_NEAR(p[0].x, 10, 1e-9);
  // The line is 10 away from the centre, exactly the radius, so it touches at one point. At 11
  // away there is none, and a line whose two ends coincide is also answered with -1.
  ASSERT_EQ(IntersectLineCircle(-50, 15, 50, 15, 0, 5, 10, p), 1);
  EXPECT_NEAR(p[0].x, 0, 1e-9);
  EXPECT_NEAR(p[0].y, 15, 1e-9);
  EXPECT_EQ(IntersectLineCircle(-50, 16, 50, 16, 0, 5, 10, p), -1);
  EXPECT_EQ(IntersectLineCircle(3, 3, 3, 3, 0, 0, 10, p), -1);
  // A vertical line has no finite slope. The points still come in the line's direction, from y -30
  // upwards, so -4 is first.
  ASSERT_EQ(IntersectLineCircle(7, -30, 7, 30, 7, 0, 4, p), 2);  // a vertical line
  EXPECT_NEAR(p[0].y, -4, 1e-9);
  EXPECT_NEAR(p[1].y, 4, 1e-9);
}

TEST(Easing, CurvesAndFadeRates) {
  // The expected values fit t for type 0, 1 - (1 - t)² for type 1 and t² for type 2. Type 3 is
  // slow at both ends, 0.25 giving 2 x 0.0625 = 0.125, while type 4 is slow in the middle, 0.25
  // giving 0.375.
  struct Ease {
    int type;
    float t, want;
  } eases[] = {{0, 0.3f, 0.3f}, {1, 0.5f, 0.75f}, {2, 0.5f, 0.25f}, {3, 0.5f, 0.5f}, {4, 0.5f, 0.5f},
               {3, 0.25f, 0.125f}, {3, 0.75f, 0.875f}, {4, 0.25f, 0.375f}, {4, 0.75f, 0.625f}, {1, 0, 0},
               {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 0, 0}};
  for (const auto& c : eases) EXPECT_FLOAT_EQ(EaseCurve(c.type, c.t), c.want) << c.type << " " << c.t;
  EXPECT_NEAR(EaseInOut(0), 0, 1e-6);
  EXPECT_NEAR(EaseInOut(1), 1, 1e-6);
  EXPECT_NEAR(EaseInOut(0.5f), 0.5f, 1e-6);
  EXPECT_LT(EaseInOut(0.25f), 0.25f);

  // Direction 1 runs from 1 down to 0, and times outside the span are held at its ends. A length
  // of 0 gives 1 in both directions, and direction 7 counts upwards like 0.
  struct Fade {
    float now, start, len;
    int dir;
    float want;
  } fades[] = {{5, 0, 10, 0, 0.5f}, {5, 0, 10, 1, 0.5f}, {20, 0, 10, 0, 1}, {20, 0, 10, 1, 0}, {-5, 0, 10, 1, 1},
               {-5, 0, 10, 0, 0}, {3, 0, 0, 0, 1}, {3, 0, 0, 1, 1}, {2.5f, 0, 10, 7, 0.25f}};
  for (const auto& c : fades) EXPECT_FLOAT_EQ(GetFadeRate(c.now, c.start, c.len, c.dir), c.want) << c.now << " " << c.dir;
}

class Primitives : public tvos_test::D3DTest {
 protected:
  static std::vector<GrpDrawCommand*> Bucket(uint32_t b) {
    std::vector<GrpDrawCommand*> out;
    // The walk starts behind the bucket's head and ends at a null link or a node of kind 0, which
    // is not a command. The results point at the queue's own nodes, so the tests read them before
    // resetting the queue.
    for (GrpDrawNode* n = g_GrpQueue.heads[b].next; n && n->kind; n = n->next) out.push_back(static_cast<GrpDrawCommand*>(n));
    return out;
  }
};

TEST_F(Primitives, RotatedRectFanAndRingsQueueTheirShapes) {
  DrawRotatedRect(10, 5, nullptr, 100, 50, 0, 0, 0, 0, 0, 90, 0xFF112233);
  auto q = Bucket(kEffectPrimBucket);
  ASSERT_EQ(q.size(), 1u);
  // A quarter turn takes the corner (-10, -5) to (5, -10).
  EXPECT_NEAR(q[0]->v[0].x, 105, 1e-4);
  EXPECT_NEAR(q[0]->v[0].y, 40, 1e-4);
  EXPECT_EQ(q[0]->v[3].diffuse, 0xFF112233u);
  GrpResetQueue(nullptr);

  DrawPolygonFan(20, 0xFFFFFFFF, 0x00FFFFFF, 4, 0, 0, 0);
  q = Bucket(kEffectPrimBucket);
  ASSERT_EQ(q.size(), 4u);
  for (auto* c : q) {
    EXPECT_EQ(c->kind, kGrpKindTriangle);
    EXPECT_EQ(c->v[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(c->v[1].diffuse, 0x00FFFFFFu);
    EXPECT_NEAR(std::hypot(c->v[1].x, c->v[1].y), 20, 1e-4);
  }
  GrpResetQueue(nullptr);
  DrawPolygonFan(20, 0, 0, 7, 0, 0, 0);
  const size_t seven = Bucket(kEffectPrimBucket).size();
  EXPECT_TRUE(seven == 7 || seven == 8) << seven;  // an eighth when the sum stays below 360
  GrpResetQueue(nullptr);
  DrawPolygonFan(20, 0, 0, 0, 0, 0, 0);
  DrawPolygonFan(20, 0, 0, -3, 0, 0, 0);
  EXPECT_TRUE(Bucket(kEffectPrimBucket).empty());

  // Two segments enclose no area, and nothing is queued for them.
  DrawRingShape(2, 0, 0, 30, 20, 0, 0, 0, 0, 0xFF0000FF, 0xFF00FF00);
  EXPECT_TRUE(Bucket(kEffectPrimBucket).empty());
  DrawRing20(320, 240, 30, 20, 0, 0xFF0000FF, 0xFF00FF00);
  q = Bucket(kEffectPrimBucket);
  ASSERT_EQ(q.size(), 20u);
  for (auto* c : q) {
    EXPECT_NEAR(std::hypot(c->v[0].x - 320, c->v[0].y - 240), 30, 1e-3);
    EXPECT_NEAR(std::hypot(c->v[2].x - 320, c->v[2].y - 240), 20, 1e-3);
    EXPECT_EQ(c->v[0].diffuse, 0xFF0000FFu);
    EXPECT_EQ(c->v[3].diffuse, 0xFF00FF00u);
  }
  GrpResetQueue(nullptr);
  DrawTexturedRing(8, 0, 0, 30, 20, 0, 80, 0, 0, 0x80, 2);
  q = Bucket(kEffectPrimBucket);
  ASSERT_EQ(q.size(), 8u);
  // The alpha argument 0x80 goes into the top byte over white, which leaves the texture's colours
  // unchanged.
  EXPECT_EQ(q[0]->v[0].diffuse, 0x80FFFFFFu);
  EXPECT_NEAR(q[0]->v[0].u, 64.0f / 256 + TexCoordNudge[0], 1e-6);
  EXPECT_NEAR(q[0]->v[2].v, 1.0f + TexCoordNudge[3], 1e-6);
}

TEST_F(Primitives, ScreenFadeAlphaIsIntegerArithmetic) {
  CScreenFadeDrraw f;
  f.active = 1, f.red = 0x10, f.green = 0x20, f.blue = 0x30;
  // The product is formed before the division: -255 x 30 / 60 is -127.5, cut to -127, which gives
  // 128. Dividing first would give -4 x 30 = -120 and an alpha of 135.
  f.start_alpha = 255, f.alpha_change = -255, f.duration = 60, f.elapsed = 30;
  EXPECT_EQ(ScreenFadeAlpha(f), 128);  // 255 + (-7650 / 60), truncated toward zero
  f.elapsed = 1;
  EXPECT_EQ(ScreenFadeAlpha(f), 251);  // -255 / 60 = -4
  f.start_alpha = 0, f.alpha_change = 200, f.duration = 3;
  EXPECT_EQ(ScreenFadeAlpha(f), 66);
  f.duration = 0;
  EXPECT_EQ(ScreenFadeAlpha(f), 200);  // no duration: the fade stands at its end
  f.duration = 3;
  // The fade still stands at 200 x 1 / 3 = 66, the 0x42 in the queued colour. Argument 100 lands
  // in bucket 356 and 101 would land in 357, an offset of 256.
  DrawScreenFade(&f, 100);
  auto q = Bucket(356);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]->v[0].diffuse, 0x42102030u);
  EXPECT_EQ(q[0]->v[3].x, 640.0f);
  EXPECT_EQ(q[0]->v[3].y, 480.0f);
  f.active = 0;
  DrawScreenFade(&f, 101);
  EXPECT_TRUE(Bucket(357).empty());

  f.active = 1, f.elapsed = 0, f.duration = 2;
  EXPECT_FALSE(CounterIsDone(f));
  CounterStep(&f);
  CounterStep(&f);
  EXPECT_TRUE(CounterIsDone(f));
  // A third step must not pass the duration of 2. Once inactive, the counter does not report done
  // even though elapsed equals duration.
  CounterStep(&f);
  EXPECT_EQ(f.elapsed, 2);
  f.active = 0;
  EXPECT_FALSE(CounterIsDone(f));
  CounterStep(&f);
  EXPECT_EQ(f.elapsed, 2);
}

}  // namespace
