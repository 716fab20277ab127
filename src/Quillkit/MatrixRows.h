// A row-vector 4x4 matrix held as four rows of four lanes, and the render maths' products on
// it. The out-of-line helpers of D3D_Math.cpp are these functions on a stored matrix; a chain
// of products written with them keeps its matrix in registers from step to step (a stored
// matrix read back a row at a time straight after it was written makes every step of a
// sprite's chain wait for the one before), with the bits of the stored helpers.
#pragma once

#include <xmmintrin.h>

#include <cmath>

#include "Quillkit/D3D_Tools.h"

// Four named rows and no loops over them: the compiler keeps named vectors in registers, where
// it left an array of them in memory.
struct MatrixRows {
  __m128 r0, r1, r2, r3;
};

// f applied to each row.
template <class F>
inline MatrixRows MapRows(const MatrixRows& a, F f) {
  return {f(a.r0), f(a.r1), f(a.r2), f(a.r3)};
}

inline MatrixRows RowsOf(const Matrix4& m) {
  return {_mm_loadu_ps(m.m[0]), _mm_loadu_ps(m.m[1]), _mm_loadu_ps(m.m[2]), _mm_loadu_ps(m.m[3])};
}

inline Matrix4* StoreRows(const MatrixRows& a, Matrix4* o) {
  _mm_storeu_ps(o->m[0], a.r0);
  _mm_storeu_ps(o->m[1], a.r1);
  _mm_storeu_ps(o->m[2], a.r2);
  _mm_storeu_ps(o->m[3], a.r3);
  return o;
}

inline MatrixRows IdentityRows() {
  return {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0), _mm_setr_ps(0, 0, 0, 1)};
}
inline MatrixRows TranslationRows(float x, float y, float z) {
  return {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0), _mm_setr_ps(x, y, z, 1)};
}
inline MatrixRows ScalingRows(float x, float y, float z) {
  return {_mm_setr_ps(x, 0, 0, 0), _mm_setr_ps(0, y, 0, 0), _mm_setr_ps(0, 0, z, 0), _mm_setr_ps(0, 0, 0, 1)};
}
inline MatrixRows RotationXRows(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, c, s, 0), _mm_setr_ps(0, -s, c, 0), _mm_setr_ps(0, 0, 0, 1)};
}
inline MatrixRows RotationYRows(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {_mm_setr_ps(c, 0, -s, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(s, 0, c, 0), _mm_setr_ps(0, 0, 0, 1)};
}
inline MatrixRows RotationZRows(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {_mm_setr_ps(c, s, 0, 0), _mm_setr_ps(-s, c, 0, 0), _mm_setr_ps(0, 0, 1, 0), _mm_setr_ps(0, 0, 0, 1)};
}

// Lane k of v in every lane.
template <int k>
inline __m128 Broadcast(__m128 v) {
  return _mm_shuffle_ps(v, v, k * 0x55);
}

// Element (i, j) is ((((+0 + a_i0 b_0j) + a_i1 b_1j) + a_i2 b_2j) + a_i3 b_3j), summed in that
// order; a row of the product is the same sums four lanes wide, so the bits do not depend on
// whether a machine runs them one element or one row at a time.
inline MatrixRows RowsProduct(const MatrixRows& a, const MatrixRows& b) {
  return MapRows(a, [&b](__m128 r) {
    __m128 s = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(Broadcast<0>(r), b.r0));
    s = _mm_add_ps(s, _mm_mul_ps(Broadcast<1>(r), b.r1));
    s = _mm_add_ps(s, _mm_mul_ps(Broadcast<2>(r), b.r2));
    return _mm_add_ps(s, _mm_mul_ps(Broadcast<3>(r), b.r3));
  });
}

// The products with a scaling, a translation, the identity and a turn by zero, without the
// full product. Each element of a full product is ((((+0 + a0 b0) + a1 b1) + a2 b2) + a3 b3):
// the terms whose factor of b is a constant 0 are zeros of either sign when a is finite, and
// adding a zero leaves such a sum as it is (it can never be -0, for it starts from +0). So the
// short forms below give the full product's bits, +0 for -0 included, for a finite a; any
// other a takes the full product (infinity times 0 is NaN there).

// Every element finite: x - x is then exactly 0, and NaN for an infinity or a NaN.
inline bool AllFinite(const MatrixRows& a) {
  const MatrixRows zero_when_finite = MapRows(a, [](__m128 r) { return _mm_sub_ps(r, r); });
  const __m128 ok = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(zero_when_finite.r0, _mm_setzero_ps()),
                                          _mm_cmpeq_ps(zero_when_finite.r1, _mm_setzero_ps())),
                               _mm_and_ps(_mm_cmpeq_ps(zero_when_finite.r2, _mm_setzero_ps()),
                                          _mm_cmpeq_ps(zero_when_finite.r3, _mm_setzero_ps())));
  return _mm_movemask_ps(ok) == 0xF;
}

inline MatrixRows RowsTimesScaling(const MatrixRows& a, float sx, float sy, float sz) {
  if (!AllFinite(a)) return RowsProduct(a, ScalingRows(sx, sy, sz));
  const __m128 s = _mm_setr_ps(sx, sy, sz, 1.0f);
  return MapRows(a, [s](__m128 r) { return _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(r, s)); });
}

// Element j < 3 of a row is (+0 + m_ij) + m_i3 t_j; element 3 is +0 + m_i3, to which adding
// m_i3 x 0 (a zero) changes nothing.
inline MatrixRows RowsTimesTranslation(const MatrixRows& a, float x, float y, float z) {
  if (!AllFinite(a)) return RowsProduct(a, TranslationRows(x, y, z));
  const __m128 t = _mm_setr_ps(x, y, z, 0.0f);
  return MapRows(a, [t](__m128 r) { return _mm_add_ps(_mm_add_ps(_mm_setzero_ps(), r), _mm_mul_ps(Broadcast<3>(r), t)); });
}

inline MatrixRows RowsTimesIdentity(const MatrixRows& a) {
  if (!AllFinite(a)) return RowsProduct(a, IdentityRows());
  return MapRows(a, [](__m128 r) { return _mm_add_ps(_mm_setzero_ps(), r); });
}

// A turn by +0 or -0 is the identity up to the signs of its zeros.
inline MatrixRows RowsTimesRotationX(const MatrixRows& a, float radians) {
  return radians == 0.0f ? RowsTimesIdentity(a) : RowsProduct(a, RotationXRows(radians));
}
inline MatrixRows RowsTimesRotationY(const MatrixRows& a, float radians) {
  return radians == 0.0f ? RowsTimesIdentity(a) : RowsProduct(a, RotationYRows(radians));
}
inline MatrixRows RowsTimesRotationZ(const MatrixRows& a, float radians) {
  return radians == 0.0f ? RowsTimesIdentity(a) : RowsProduct(a, RotationZRows(radians));
}

static_assert(sizeof(Vec4) == 4 * sizeof(float), "a Vec4 is stored as one row of four lanes");

// Each coordinate is ((x m_0j + y m_1j) + z m_2j) + m_3j, a point's four at once.
inline __m128 TransformPointRows(const Vec3& p, const MatrixRows& m) {
  const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.x), m.r0), _mm_mul_ps(_mm_set1_ps(p.y), m.r1));
  return _mm_add_ps(_mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(p.z), m.r2)), m.r3);
}
inline void TransformQuadRows(Vec4 out[4], const Vec3 in[4], const MatrixRows& m) {
  _mm_storeu_ps(&out[0].x, TransformPointRows(in[0], m));
  _mm_storeu_ps(&out[1].x, TransformPointRows(in[1], m));
  _mm_storeu_ps(&out[2].x, TransformPointRows(in[2], m));
  _mm_storeu_ps(&out[3].x, TransformPointRows(in[3], m));
}
