// Render maths of the Direct3D layer: colour arithmetic, row-vector matrices, point
// transforms, the two sprite matrices, quad projection and the names of the formats; and
// the debug glyph texture with its 5x7 font.
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"

namespace {
inline uint32_t Ch(uint32_t c, int sh) { return (c >> sh) & 255; }
}  // namespace

uint32_t ModulateColor(uint32_t a, uint32_t b) {
  if (a == b) return a;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8)
    out |= static_cast<uint32_t>(static_cast<double>(Ch(b, sh)) / 255.0 * static_cast<double>(Ch(a, sh))) << sh;
  return out;
}

uint32_t ScaleColor(uint32_t c, float f) {
  if (f == 1.0f) return c;
  uint32_t out = c & 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8)
    out |= (static_cast<uint32_t>(static_cast<int64_t>(static_cast<float>(Ch(c, sh)) * f)) & 255) << sh;
  return out;
}

uint32_t LerpColor(uint32_t start, uint32_t end, float t) {
  if (t <= 0.0f) return start;
  if (t >= 1.0f) return end;
  uint32_t out = start & 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8) {
    int a = static_cast<int>(static_cast<float>(Ch(start, sh)) * (1.0f - t));
    int b = static_cast<int>(static_cast<float>(Ch(end, sh)) * t);
    out |= (static_cast<uint32_t>(a + b) & 255) << sh;
  }
  return out;
}

uint32_t LerpColorARGB(uint32_t end, uint32_t start, float t) {
  if (t <= 0.0f) return start;
  if (t >= 1.0f) return end;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    int v = static_cast<int>(static_cast<float>(Ch(start, sh)) * (1.0f - t) + static_cast<float>(Ch(end, sh)) * t);
    out |= (static_cast<uint32_t>(v) & 255) << sh;
  }
  return out;
}

// The matrices are written a whole row at a time: the products read them a row at a time
// straight after, and a row read back from four separate element writes waits for them.
namespace {
Matrix4* SetRows(Matrix4* o, __m128 r0, __m128 r1, __m128 r2, __m128 r3) {
  _mm_storeu_ps(o->m[0], r0);
  _mm_storeu_ps(o->m[1], r1);
  _mm_storeu_ps(o->m[2], r2);
  _mm_storeu_ps(o->m[3], r3);
  return o;
}
}  // namespace

Matrix4* MatrixIdentity(Matrix4* o) {
  return SetRows(o, _mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0), _mm_setr_ps(0, 0, 0, 1));
}

// Element (i, j) is ((((+0 + a_i0 b_0j) + a_i1 b_1j) + a_i2 b_2j) + a_i3 b_3j), summed in that
// order; a row of the product is the same sums four lanes wide, so the bits do not depend on
// whether a machine runs them one element or one row at a time.
Matrix4* MatrixMultiply(Matrix4* o, const Matrix4* a, const Matrix4* b) {
  const __m128 b0 = _mm_loadu_ps(b->m[0]), b1 = _mm_loadu_ps(b->m[1]);
  const __m128 b2 = _mm_loadu_ps(b->m[2]), b3 = _mm_loadu_ps(b->m[3]);
  __m128 rows[4];
  for (int i = 0; i < 4; ++i) {
    const float* r = a->m[i];
    __m128 s = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_set1_ps(r[0]), b0));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(r[1]), b1));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(r[2]), b2));
    rows[i] = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(r[3]), b3));
  }
  return SetRows(o, rows[0], rows[1], rows[2], rows[3]);
}

Matrix4* MatrixRotationX(Matrix4* o, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return SetRows(o, _mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, c, s, 0), _mm_setr_ps(0, -s, c, 0), _mm_setr_ps(0, 0, 0, 1));
}
Matrix4* MatrixRotationY(Matrix4* o, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return SetRows(o, _mm_setr_ps(c, 0, -s, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(s, 0, c, 0), _mm_setr_ps(0, 0, 0, 1));
}
Matrix4* MatrixRotationZ(Matrix4* o, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return SetRows(o, _mm_setr_ps(c, s, 0, 0), _mm_setr_ps(-s, c, 0, 0), _mm_setr_ps(0, 0, 1, 0), _mm_setr_ps(0, 0, 0, 1));
}
Matrix4* MatrixTranslation(Matrix4* o, float x, float y, float z) {
  return SetRows(o, _mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0), _mm_setr_ps(x, y, z, 1));
}
Matrix4* MatrixScaling(Matrix4* o, float x, float y, float z) {
  return SetRows(o, _mm_setr_ps(x, 0, 0, 0), _mm_setr_ps(0, y, 0, 0), _mm_setr_ps(0, 0, z, 0), _mm_setr_ps(0, 0, 0, 1));
}

namespace {
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Normalise(const Vec3& v) {
  float l = std::sqrt(Dot(v, v));
  if (l == 0) return v;
  return {v.x / l, v.y / l, v.z / l};
}
}  // namespace

Matrix4* MatrixLookAt(Matrix4* o, const Vec3* eye, const Vec3* target, const Vec3* up) {
  Vec3 z = Normalise(Sub(*target, *eye));
  Vec3 x = Normalise(Cross(*up, z));
  Vec3 y = Cross(z, x);
  *o = Matrix4{{{x.x, y.x, z.x, 0}, {x.y, y.y, z.y, 0}, {x.z, y.z, z.z, 0}, {-Dot(x, *eye), -Dot(y, *eye), -Dot(z, *eye), 1}}};
  return o;
}

Matrix4* MatrixPerspectiveFov(Matrix4* o, float fov, float xf, float zn, float zf) {
  *o = Matrix4{};
  float s = 1.0f / std::tan(fov / 2.0f);
  o->m[0][0] = s * xf;
  o->m[1][1] = s;
  o->m[2][2] = zf / (zf - zn);
  o->m[2][3] = 1.0f;
  o->m[3][2] = -zn * zf / (zf - zn);
  return o;
}

Matrix4* MatrixYawPitchRoll(Matrix4* o, float about_x, float about_y, float about_z) {
  // Roll about z first, then pitch about x, then yaw about y.
  Matrix4 r, p, y;
  MatrixRotationZ(&r, about_z);
  MatrixRotationX(&p, about_x);
  MatrixRotationY(&y, about_y);
  MatrixMultiply(o, &r, &p);
  return MatrixMultiply(o, o, &y);
}

// The products with a scaling, a translation, the identity and a turn by zero, without the
// full product. Each element of a full product is ((((+0 + a0 b0) + a1 b1) + a2 b2) + a3 b3):
// the terms whose factor of b is a constant 0 are zeros of either sign when a is finite, and
// adding a zero leaves such a sum as it is (it can never be -0, for it starts from +0). So the
// short forms below give the full product's bits, +0 for -0 included, for a finite a; any
// other a takes the full product (infinity times 0 is NaN there).
namespace {
// Every element finite: x - x is then exactly 0, and NaN for an infinity or a NaN.
bool AllFinite(const Matrix4& m) {
  __m128 ok = _mm_cmpeq_ps(_mm_setzero_ps(), _mm_setzero_ps());
  for (const auto& row : m.m) {
    const __m128 r = _mm_loadu_ps(row);
    ok = _mm_and_ps(ok, _mm_cmpeq_ps(_mm_sub_ps(r, r), _mm_setzero_ps()));
  }
  return _mm_movemask_ps(ok) == 0xF;
}

// row i of m = f(row i of m), a row at a time.
template <class F>
void MapRows(Matrix4* m, F f) {
  for (auto& row : m->m) _mm_storeu_ps(row, f(_mm_loadu_ps(row)));
}
}  // namespace

void MatrixMultiplyScaling(Matrix4* m, float sx, float sy, float sz) {
  if (!AllFinite(*m)) {
    Matrix4 s;
    MatrixMultiply(m, m, MatrixScaling(&s, sx, sy, sz));
    return;
  }
  const __m128 s = _mm_setr_ps(sx, sy, sz, 1.0f);
  MapRows(m, [&](__m128 r) { return _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(r, s)); });
}

// Element j < 3 of a row is (+0 + m_ij) + m_i3 t_j; element 3 is +0 + m_i3, to which adding
// m_i3 x 0 (a zero) changes nothing.
void MatrixMultiplyTranslation(Matrix4* m, float x, float y, float z) {
  if (!AllFinite(*m)) {
    Matrix4 t;
    MatrixMultiply(m, m, MatrixTranslation(&t, x, y, z));
    return;
  }
  const __m128 t = _mm_setr_ps(x, y, z, 0.0f);
  MapRows(m, [&](__m128 r) {
    return _mm_add_ps(_mm_add_ps(_mm_setzero_ps(), r), _mm_mul_ps(_mm_shuffle_ps(r, r, 0xFF), t));
  });
}

void MatrixMultiplyIdentity(Matrix4* m) {
  if (!AllFinite(*m)) {
    Matrix4 i;
    MatrixMultiply(m, m, MatrixIdentity(&i));
    return;
  }
  MapRows(m, [](__m128 r) { return _mm_add_ps(_mm_setzero_ps(), r); });
}

// A turn by +0 or -0 is the identity up to the signs of its zeros.
void MatrixMultiplyRotationX(Matrix4* m, float radians) {
  Matrix4 r;
  if (radians == 0.0f) MatrixMultiplyIdentity(m);
  else MatrixMultiply(m, m, MatrixRotationX(&r, radians));
}
void MatrixMultiplyRotationY(Matrix4* m, float radians) {
  Matrix4 r;
  if (radians == 0.0f) MatrixMultiplyIdentity(m);
  else MatrixMultiply(m, m, MatrixRotationY(&r, radians));
}
void MatrixMultiplyRotationZ(Matrix4* m, float radians) {
  Matrix4 r;
  if (radians == 0.0f) MatrixMultiplyIdentity(m);
  else MatrixMultiply(m, m, MatrixRotationZ(&r, radians));
}

void TransformCoord(Vec3* out, const Vec3* p, const Matrix4* m) {
  const float x = p->x, y = p->y, z = p->z;
  const float w = x * m->m[0][3] + y * m->m[1][3] + z * m->m[2][3] + m->m[3][3];
  out->x = (x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0] + m->m[3][0]) / w;
  out->y = (x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1] + m->m[3][1]) / w;
  out->z = (x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2] + m->m[3][2]) / w;
}

static_assert(sizeof(Vec4) == 4 * sizeof(float), "a Vec4 is stored as one row of four lanes");

// Each coordinate is ((x m_0j + y m_1j) + z m_2j) + m_3j, a point's four at once.
void TransformQuadPoints(Vec4 out[4], const Vec3 in[4], const Matrix4* m) {
  const __m128 r0 = _mm_loadu_ps(m->m[0]), r1 = _mm_loadu_ps(m->m[1]);
  const __m128 r2 = _mm_loadu_ps(m->m[2]), r3 = _mm_loadu_ps(m->m[3]);
  for (int i = 0; i < 4; ++i) {
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(in[i].x), r0), _mm_mul_ps(_mm_set1_ps(in[i].y), r1));
    s = _mm_add_ps(_mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(in[i].z), r2)), r3);
    _mm_storeu_ps(&out[i].x, s);
  }
}

Matrix4 TransformMatrix0 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
Matrix4 TransformMatrix1 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
void ResetTransformMatrix0() { MatrixIdentity(&TransformMatrix0); }
void ResetTransformMatrix1() { MatrixIdentity(&TransformMatrix1); }

void ProjectQuadVertices(GrpDrawCommand* q) {
  for (int i = 0; i < 4; ++i) {
    GrpVertex& v = q->v[i];
    const float w = v.rhw;
    if (w == 0.0f) {
      v.rhw = 1.0f;
    } else if (w != 1.0f) {
      v.x /= w, v.y /= w, v.z /= w;
      v.rhw = 1.0f / w;
    }
  }
}

const char* GetD3DFormatName(uint32_t f) {
  struct Name {
    uint32_t f;
    const char* name;
  };
  static const Name kNames[] = {
      {20, "D3DFMT_R8G8B8"}, {21, "D3DFMT_A8R8G8B8"}, {22, "D3DFMT_X8R8G8B8"}, {23, "D3DFMT_R5G6B5"},
      {24, "D3DFMT_X1R5G5B5"}, {25, "D3DFMT_A1R5G5B5"}, {26, "D3DFMT_A4R4G4B4"}, {27, "D3DFMT_R3G3B2"},
      {28, "D3DFMT_A8"}, {29, "D3DFMT_A8R3G3B2"}, {30, "D3DFMT_X4R4G4B4"}, {31, "D3DFMT_A2B10G10R10"},
      {34, "D3DFMT_G16R16"}, {40, "D3DFMT_A8P8"}, {41, "D3DFMT_P8"}, {50, "D3DFMT_L8"}, {51, "D3DFMT_A8L8"},
      {52, "D3DFMT_A4L4"}, {60, "D3DFMT_V8U8"}, {61, "D3DFMT_L6V5U5"}, {62, "D3DFMT_X8L8V8U8"},
      {63, "D3DFMT_Q8W8V8U8"}, {64, "D3DFMT_V16U16"}, {67, "D3DFMT_A2W10V10U10"}, {70, "D3DFMT_D16_LOCKABLE"},
      {71, "D3DFMT_D32"}, {73, "D3DFMT_D15S1"}, {75, "D3DFMT_D24S8"}, {77, "D3DFMT_D24X8"}, {79, "D3DFMT_D24X4S4"},
      {80, "D3DFMT_D16"}, {81, "D3DFMT_L16"}, {82, "D3DFMT_D32F_LOCKABLE"}, {83, "D3DFMT_D24FS8"},
      {100, "D3DFMT_VERTEXDATA"}, {101, "D3DFMT_INDEX16"}, {102, "D3DFMT_INDEX32"}, {110, "D3DFMT_Q16W16V16U16"},
      {111, "D3DFMT_R16F"}, {112, "D3DFMT_G16R16F"}, {113, "D3DFMT_A16B16G16R16F"}, {114, "D3DFMT_R32F"},
      {115, "D3DFMT_G32R32F"}, {116, "D3DFMT_A32B32G32R32F"}, {117, "D3DFMT_CxV8U8"},
      {gpu::FourCC('U', 'Y', 'V', 'Y'), "D3DFMT_UYVY"}, {gpu::FourCC('R', 'G', 'B', 'G'), "D3DFMT_R8G8_B8G8"},
      {gpu::FourCC('Y', 'U', 'Y', '2'), "D3DFMT_YUY2"}, {gpu::FourCC('G', 'R', 'G', 'B'), "D3DFMT_G8R8_G8B8"},
      {gpu::FourCC('D', 'X', 'T', '1'), "D3DFMT_DXT1"}, {gpu::FourCC('D', 'X', 'T', '2'), "D3DFMT_DXT2"},
      {gpu::FourCC('D', 'X', 'T', '3'), "D3DFMT_DXT3"}, {gpu::FourCC('D', 'X', 'T', '4'), "D3DFMT_DXT4"},
      {gpu::FourCC('D', 'X', 'T', '5'), "D3DFMT_DXT5"}, {gpu::FourCC('M', 'E', 'T', '1'), "D3DFMT_MULTI2_ARGB8"},
  };
  for (const Name& n : kNames)
    if (n.f == f) return n.name;
  return "D3DFMT_UNKNOWN";
}

// ---- debug glyphs: characters 0x20 to 0x7E, two blanks, two bars and three wedges ----

namespace {
const uint8_t kGlyphs[102][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10}, {0x10, 0x18, 0x1C, 0x1E, 0x1C, 0x18, 0x10},
    {0x01, 0x03, 0x07, 0x0F, 0x07, 0x03, 0x01}, {0x00, 0x1F, 0x1F, 0x0E, 0x04, 0x00, 0x00},
};
}  // namespace

TextureHandle DebugGlyphTexture = nullptr;

void DrawDebugGlyph(int glyph, int32_t pitch, uint8_t* dst) {
  if (glyph < 0 || glyph >= 102 || !dst) return;
  for (int r = 0; r < 7; ++r) {
    uint8_t* row = dst + static_cast<size_t>(r) * pitch;
    for (int k = 0; k < 5; ++k) {
      const uint32_t v = (kGlyphs[glyph][r] >> (4 - k)) & 1 ? 0xFFFFFFFFu : 0u;
      std::memcpy(row + 4 * k, &v, 4);
    }
  }
}

void CreateDebugGlyphTexture() {
  if (DebugGlyphTexture) {
    ReleaseTextureObject(DebugGlyphTexture);
    DebugGlyphTexture = nullptr;
  }
  if (!g_pD3DDevice) return;
  D3DLock lock;
  TextureHandle h = CreateManagedTexture(256, 256, kFmtA8R8G8B8);
  if (!h) return;
  auto* bits = static_cast<uint8_t*>(LockTexture(*h, nullptr));
  if (bits) {
    const int32_t pitch = (*h)->lock_pitch;
    for (int g = 0; g < 102; ++g) {
      const int x = (8 * g) % 256, y = (8 * g / 256) * 10;
      DrawDebugGlyph(g, pitch, bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4);
    }
  }
  UnlockTexture(*h);
  DebugGlyphTexture = h;
}
