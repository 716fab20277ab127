// The simulation's arithmetic: 32-bit data arithmetic that wraps as two's complement (never
// undefined), truncating conversion and division, and our own sine, cosine and arc tangent,
// so that every machine computes the same battle whatever its maths library.
#pragma once

#include <cstdint>

constexpr int32_t WrapAdd32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t WrapNeg32(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// Division truncates toward zero; the one quotient that does not fit (INT32_MIN / -1) wraps
// to INT32_MIN. False, and *out untouched, for a divisor of 0: the caller's item does nothing.
bool TruncDiv32(int32_t a, int32_t b, int32_t* out);
// The remainder that goes with TruncDiv32 (the sign of the dividend); false for 0.
bool TruncMod32(int32_t a, int32_t b, int32_t* out);
// Float to integer by truncation toward zero. A value outside the 32-bit range, and NaN,
// give INT32_MIN, as the processor's own conversion does.
int32_t TruncToInt32(double value);

// Radians. The results depend only on the argument: the same bits on every machine.
double SimSin(double radians);
double SimCos(double radians);
// The angle of (x, y) in (-pi, pi]; 0 for (0, 0).
double SimAtan2(double y, double x);
// Single precision: computed in double and rounded once.
float SimSin(float radians);
float SimCos(float radians);
float SimAtan2(float y, float x);
