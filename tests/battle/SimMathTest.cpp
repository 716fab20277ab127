// The simulation's arithmetic: wrapping and truncating integer operations, and the sine,
// cosine and arc tangent against a golden table of bit patterns (what replays rely on) and
// against the maths library (that the values are right).
#include "battle/SimMath.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Copies the representation with memcpy, since reading a double through an integer pointer is
// undefined behaviour. Comparing bits is stricter than ==, because it also tells -0.0 from 0.0.
uint64_t Bits(double d) {
  uint64_t u = 0;
  std::memcpy(&u, &d, sizeof d);
  return u;
}

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(SimMath, DataArithmeticWrapsAsTwosComplement) {
  // A static_assert needs a constant expression, where signed overflow is an error, so the build
  // breaks if a helper overflows a plain int32_t on the way.
  static_assert(WrapAdd32(kMax, 1) == kMin);
  static_assert(WrapSub32(kMin, 1) == kMax);
  static_assert(WrapMul32(65536, 65536) == 0);
  static_assert(WrapMul32(kMin, -1) == kMin);
  static_assert(WrapNeg32(kMin) == kMin);
  static_assert(WrapAdd32(-5, 3) == -2);
  // 123456789000 less 29 * 2^32 (124554051584) leaves -1097262584.
  EXPECT_EQ(WrapMul32(123456789, 1000), -1097262584);
}

TEST(SimMath, DivisionTruncatesAndRefusesZero) {
  struct Case {
    int32_t a, b;
    bool ok;
    int32_t quotient, remainder;
  };
  // The 99 expected for a zero divisor is the value q and r start with, so a refused call must
  // leave its output alone. The remainder takes the dividend's sign: -7 / 2 gives -3 and -1, and
  // -3 * 2 - 1 is -7 again. kMin / -1 wraps to kMin, where the plain operator would overflow.
  const Case cases[] = {
      {7, 2, true, 3, 1},       {-7, 2, true, -3, -1},   {7, -2, true, -3, 1},
      {-7, -2, true, 3, -1},    {kMin, -1, true, kMin, 0}, {kMin, 1, true, kMin, 0},
      {5, 0, false, 99, 99},    {0, 0, false, 99, 99},
  };
  for (const Case& c : cases) {
    int32_t q = 99, r = 99;
    EXPECT_EQ(TruncDiv32(c.a, c.b, &q), c.ok) << c.a << " / " << c.b;
    EXPECT_EQ(TruncMod32(c.a, c.b, &r), c.ok);
    EXPECT_EQ(q, c.quotient) << c.a << " / " << c.b;
    EXPECT_EQ(r, c.remainder) << c.a << " % " << c.b;
  }
}

TEST(SimMath, FloatToIntegerTruncatesTowardZero) {
  struct Case {
    double value;
    int32_t result;
  };
  // The fraction is dropped before the range is judged, so 2147483647.9 is still kMax while
  // 2147483648.0 is out of range. NaN gives kMin as well, so the result alone does not tell a bad
  // input from a true kMin.
  const Case cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {0.0, 0},
      {2147483647.9, kMax},
      {-2147483648.9, kMin},
      {2147483648.0, kMin},  // out of range
      {-1e300, kMin},
      {std::numeric_limits<double>::quiet_NaN(), kMin},
      {std::numeric_limits<double>::infinity(), kMin},
  };
  for (const Case& c : cases) EXPECT_EQ(TruncToInt32(c.value), c.result) << c.value;
}

TEST(SimMath, SineAndCosineMatchTheGoldenBits) {
  struct Case {
    double x;
    uint64_t sin_bits, cos_bits;
  };
  // The sine at the double nearest pi is a tiny non-zero number because that double is not exactly
  // pi. At a quarter of pi the sine and cosine differ in their last bit, so neither can be copied
  // from the other.
  const Case cases[] = {
    {0, 0x0000000000000000ull, 0x3ff0000000000000ull},
    {0.5, 0x3fdeaee8744b05f0ull, 0x3fec1528065b7d50ull},
    {-0.5, 0xbfdeaee8744b05f0ull, 0x3fec1528065b7d50ull},
    {0.78539816339744828, 0x3fe6a09e667f3bccull, 0x3fe6a09e667f3bcdull},
    {1, 0x3feaed548f090ceeull, 0x3fe14a280fb5068cull},
    {1.5707963267948966, 0x3ff0000000000000ull, 0x3c91a62633145c07ull},
    {2, 0x3fed18f6ead1b446ull, 0xbfdaa22657537205ull},
    {3.1415926535897931, 0x3ca1a62633145c07ull, 0xbff0000000000000ull},
    {-3, 0xbfc210386db6d55bull, 0xbfefae04be85e5d2ull},
    {4.7123889803846897, 0xbff0000000000000ull, 0xbcaa79394c9e8a0aull},
    {6.2831853071795862, 0xbcb1a62633145c07ull, 0x3ff0000000000000ull},
    {10, 0xbfe1689ef5f34f53ull, 0xbfead9ac890c6b1full},
    {-100.25, 0x3fd1bf00980dc35dull, 0x3feebec72ba6b0ecull},
    {1000, 0x3fea75cc150a206cull, 0x3fe1ff026793f1bbull},
    {123456.789, 0xbfeff50e60ab4b39ull, 0x3faa74d27c4c43acull},
    {0.017453292400000001, 0x3f91df0b297a6d8bull, 0x3feffec097f5f930ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bits(SimSin(c.x)), c.sin_bits) << c.x;
    EXPECT_EQ(Bits(SimCos(c.x)), c.cos_bits) << c.x;
  }
}

TEST(SimMath, ArcTangentMatchesTheGoldenBits) {
  struct Case {
    double y, x;
    uint64_t bits;
  };
  // The order is y, then x, as in std::atan2. The unit rows go round the quadrants, and (0, -1)
  // gives +pi.
  const Case cases[] = {
    {0, 1, 0x0000000000000000ull},
    {1, 1, 0x3fe921fb54442d18ull},
    {1, 0, 0x3ff921fb54442d18ull},
    {1, -1, 0x4002d97c7f3321d2ull},
    {0, -1, 0x400921fb54442d18ull},
    {-1, -1, 0xc002d97c7f3321d2ull},
    {-1, 0, 0xbff921fb54442d18ull},
    {-1, 1, 0xbfe921fb54442d18ull},
    {0.29999999999999999, 2, 0x3fc30ed367d7cd04ull},
    {-5, 0.01, 0xbff919ca2e11f4a5ull},
    {0.001, -7, 0x400921b06e4e282full},
    {2.5, 0.41420000000000001, 0x3ff681772eeefdeeull},
  };
  for (const Case& c : cases) EXPECT_EQ(Bits(SimAtan2(c.y, c.x)), c.bits) << c.y << " " << c.x;
}

TEST(SimMath, ValuesAgreeWithTheMathsLibrary) {
  // Runs from -49.2 to 49.2, several turns each way, so the reduction of the argument is tested
  // too.
  for (int i = -4000; i <= 4000; ++i) {
    const double x = i * 0.0123;
    EXPECT_NEAR(SimSin(x), std::sin(x), 4e-16) << x;
    EXPECT_NEAR(SimCos(x), std::cos(x), 4e-16) << x;
  }
  for (int i = -40; i <= 40; ++i) {
    for (int j = -40; j <= 40; ++j) {
      const double y = i * 0.37, x = j * 0.41;
      // Drops just the row i = 0. The column x = 0 stays in, so both quarter turns are compared.
      if (y == 0.0) continue;  // the sign of a zero is not told apart
      EXPECT_NEAR(SimAtan2(y, x), std::atan2(y, x), 1e-15) << y << " " << x;
    }
  }
  EXPECT_NEAR(SimSin(1e7), std::sin(1e7), 1e-9);  // far arguments lose only a little
  EXPECT_TRUE(std::isnan(SimSin(std::numeric_limits<double>::infinity())));
  EXPECT_EQ(SimAtan2(0.0, 0.0), 0.0);
  // 3/4 pi and 1/4 pi add up to the double pi without rounding, so exact equality holds.
  EXPECT_EQ(SimAtan2(0.0, -2.0), SimAtan2(1.0, -1.0) + SimAtan2(1.0, 1.0));
}

TEST(SimMath, SinglePrecisionIsTheDoubleRoundedOnce) {
  const float degrees = 0.0174532924f;
  for (int a = 0; a < 360; a += 7) {
    const float r = static_cast<float>(a) * degrees;
    // Widening r is exact, so the right-hand side rounds once, at the cast back to float.
    // Arithmetic done in float throughout could miss it by a bit.
    EXPECT_EQ(SimSin(r), static_cast<float>(SimSin(static_cast<double>(r))));
    EXPECT_EQ(SimCos(r), static_cast<float>(SimCos(static_cast<double>(r))));
  }
  EXPECT_EQ(SimAtan2(1.0f, 1.0f), static_cast<float>(SimAtan2(1.0, 1.0)));
}

}  // namespace
