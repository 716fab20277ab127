// The simulation's arithmetic. The trigonometric functions reduce the argument with a
// three-part pi/2 and sum fixed polynomials in a fixed order; with contraction off every
// operation is one IEEE double operation, so the results are the same everywhere.
#include "battle/SimMath.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kQuarterPi = 7.85398163397448279000e-01;
constexpr double kTwoPi = 6.28318530717958623200e+00;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// pi/2 in three parts whose products with small integers are exact.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;
constexpr double kTanEighthPi = 4.14213562373095145475e-01;
// Beyond this the argument is first brought into one turn (fmod is exact).
constexpr double kReduceLimit = 4096.0 * kTwoPi;

// sin r and cos r for |r| <= pi/4: Taylor series up to the 17th and 18th powers, whose
// remainders lie below the last bit.
double SinPoly(double r) {
  const double z = r * r;
  double p = 1.0 / 355687428096000.0;  // 1/17!
  p = p * z - 1.0 / 1307674368000.0;   // 1/15!
  p = p * z + 1.0 / 6227020800.0;      // 1/13!
  p = p * z - 1.0 / 39916800.0;        // 1/11!
  p = p * z + 1.0 / 362880.0;          // 1/9!
  p = p * z - 1.0 / 5040.0;            // 1/7!
  p = p * z + 1.0 / 120.0;             // 1/5!
  p = p * z - 1.0 / 6.0;               // 1/3!
  return r + r * z * p;
}
double CosPoly(double r) {
  const double z = r * r;
  double p = 1.0 / 6402373705728000.0;  // 1/18!
  p = p * z - 1.0 / 20922789888000.0;   // 1/16!
  p = p * z + 1.0 / 87178291200.0;      // 1/14!
  p = p * z - 1.0 / 479001600.0;        // 1/12!
  p = p * z + 1.0 / 3628800.0;          // 1/10!
  p = p * z - 1.0 / 40320.0;            // 1/8!
  p = p * z + 1.0 / 720.0;              // 1/6!
  p = p * z - 1.0 / 24.0;               // 1/4!
  p = p * z + 0.5;
  return 1.0 - z * p;
}

// r = x - k pi/2 with |r| <= pi/4 (a little more at the edges); the quadrant is k mod 4.
double Reduce(double x, int* quadrant) {
  if (std::fabs(x) > kReduceLimit) x = std::fmod(x, kTwoPi);
  const double k = std::floor(x * kTwoOverPi + 0.5);
  const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
  const int64_t n = static_cast<int64_t>(k);
  *quadrant = static_cast<int>(n & 3);
  return r;
}

// atan t for 0 <= t <= tan(pi/8): the series up to the 41st power.
double AtanPoly(double t) {
  const double z = t * t;
  double p = 0.0;
  for (int n = 20; n >= 1; --n) {
    const double term = 1.0 / static_cast<double>(2 * n + 1);
    p = (n % 2 == 0 ? term : -term) + z * p;
  }
  return t + t * z * p;
}

// atan t for t >= 0.
double AtanNonNegative(double t) {
  if (t > 1.0) return kHalfPi - AtanNonNegative(1.0 / t);
  if (t > kTanEighthPi) return kQuarterPi + AtanPoly((t - 1.0) / (t + 1.0));
  return AtanPoly(t);
}

}  // namespace

bool TruncDiv32(int32_t a, int32_t b, int32_t* out) {
  if (b == 0) return false;
  if (b == -1) {
    *out = WrapNeg32(a);
    return true;
  }
  *out = a / b;
  return true;
}

bool TruncMod32(int32_t a, int32_t b, int32_t* out) {
  if (b == 0) return false;
  *out = b == -1 ? 0 : a % b;
  return true;
}

int32_t TruncToInt32(double value) {
  // Both limits as doubles are exact; anything from -2^31 up to below 2^31 truncates in range.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

double SimSin(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  int q = 0;
  const double r = Reduce(x, &q);
  switch (q) {
    case 0: return SinPoly(r);
    case 1: return CosPoly(r);
    case 2: return -SinPoly(r);
    default: return -CosPoly(r);
  }
}

double SimCos(double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  int q = 0;
  const double r = Reduce(x, &q);
  switch (q) {
    case 0: return CosPoly(r);
    case 1: return -SinPoly(r);
    case 2: return -CosPoly(r);
    default: return SinPoly(r);
  }
}

double SimAtan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  if (y == 0.0) return x < 0.0 ? kPi : 0.0;
  if (x == 0.0) return y > 0.0 ? kHalfPi : -kHalfPi;
  const double a = AtanNonNegative(std::fabs(y) / std::fabs(x));
  const double angle = x > 0.0 ? a : kPi - a;
  return y > 0.0 ? angle : -angle;
}

float SimSin(float x) { return static_cast<float>(SimSin(static_cast<double>(x))); }
float SimCos(float x) { return static_cast<float>(SimCos(static_cast<double>(x))); }
float SimAtan2(float y, float x) {
  return static_cast<float>(SimAtan2(static_cast<double>(y), static_cast<double>(x)));
}
