// The particle list and the two particle kinds.
#include "media/Particle.h"

#include <cmath>
#include <cstdlib>

#include "Quillkit/GrpManager.h"
#include "media/EffectPrim.h"

// The list owns heap-allocated particles: AddParticle hands them over, UpdateParticles advances
// them and deletes the expired, DrawParticles draws the rest in list order and ClearParticles
// empties it. Both kinds share Step for motion and age, and derive their fade from age divided by
// lifetime. The ring prepares its matrix and colour in Update and only reads them in Draw, so an
// update has to come before the first draw.
AppArray ParticleList = {kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};

CParticlePrim::~CParticlePrim() { std::free(owned); }

// Offsets move by the old velocity before acceleration changes it: with velocity 10, acceleration
// 4 and s 0.5, the offset gains 5 and the velocity becomes 12. The result turns false once age
// reaches lifetime.
bool CParticlePrim::Step(float step) {
  const float s = step * time_scale;
  offset_x += velocity_x * s;
  offset_y += velocity_y * s;
  offset_z += velocity_z * s;
  velocity_x += accel_x * s;
  velocity_y += accel_y * s;
  velocity_z += accel_z * s;
  age += s;
  return lifetime > age;
}

int CParticlePrim::Update(float step) { return Step(step) ? 1 : 0; }

// The blocks in owned_list are freed before the array that holds them. For textures only the array
// goes; the handles in it are not released here.
CParticle_Normal::~CParticle_Normal() {
  FreeBuffer(textures.data);
  for (uint32_t i = 0; i < owned_list.count; ++i) std::free(static_cast<void**>(owned_list.data)[i]);
  FreeBuffer(owned_list.data);
}

void CParticle_Normal::Draw() {
  // At t = 0.5 the alpha is 127, the cell is 16 (column 0, row 2) and the size is 96. While t
  // stays below 1 the cell is at most 31, within four rows of eight.
  const float t = lifetime != 0 ? age / lifetime : 0.0f;
  const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>((1.0f - t) * 255.0f)) & 255;
  const uint32_t c = alpha << 24 | (colour & 0x00FFFFFFu);
  colour = c;
  const int32_t f = static_cast<int32_t>(t * 32.0f);
  const int32_t col = f % 8, row = f / 8;
  const int32_t size = static_cast<int32_t>(64.0f + 64.0f * t);
  half_width = half_height = size / 2;
  // Subtracting half the size keeps the centre in place while the quad grows.
  const int32_t x = static_cast<int32_t>(origin_x + offset_x - static_cast<float>(size) / 2.0f);
  const int32_t y = static_cast<int32_t>(origin_y + offset_y - static_cast<float>(size) / 2.0f);
  TextureHandle tex = textures.count ? static_cast<TextureHandle>(static_cast<void**>(textures.data)[0]) : nullptr;
  FilterMode = 2;
  GrpDrawTexQuad(nullptr, tex, x, y, size, size, col * 64, row * 64, 64, 64, c, 0, 1);
  FilterMode = 1;
}

CParticle_RingTex::CParticle_RingTex(const RingParticleParams& params) : ring(params) { time_scale = 1.0f; }

int CParticle_RingTex::Update(float step) {
  const bool alive = Step(step);
  // Spin and growth are amounts per call, not scaled by step.
  spin += spin_speed;
  ring.radius += growth;
  Matrix4 m, r;
  MatrixScaling(&m, 0.5f, 0.5f, 0.5f);
  // Spin comes before the tilts, so the ring turns about its own axis and the tilted plane stays
  // put.
  MatrixMultiply(&m, &m, MatrixRotationZ(&r, spin * kDegToRad));
  MatrixMultiply(&m, &m, MatrixRotationX(&r, tilt_x * kDegToRad));
  MatrixMultiply(&m, &m, MatrixRotationY(&r, tilt_y * kDegToRad));
  for (int i = 0; i < 16; ++i) ring.world[i] = m.m[i / 4][i % 4];
  float t = lifetime != 0 ? age / lifetime : 0.0f;
  // The step that expires the ring also gets here, with t at or past 1, hence the clamp. Alpha
  // rises over the first fifth, holds, then falls over the last: t = 0.1 gives 127.
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  int32_t a;
  if (t < 0.2f) a = static_cast<int32_t>(t / 0.2f * 255.0f);
  else if (t <= 0.8f) a = 255;
  else a = static_cast<int32_t>((1.0f - (t - 0.8f) / 0.2f) * 255.0f);
  ring.colour = static_cast<uint32_t>(a & 255) << 24 | 0x00FFFFFFu;
  return alive ? 1 : 0;
}

void CParticle_RingTex::Draw() {
  BlendMode = 2;
  FilterMode = 2;
  Matrix4 world, proj, view, m;
  for (int i = 0; i < 16; ++i) world.m[i / 4][i % 4] = ring.world[i];
  MatrixPerspectiveFov(&proj, 1.3089969f, 1.0f, 0.02f, 2000.0f);
  const float d = proj.m[1][1];
  // At this eye distance the perspective divide cancels the projection scale on the z = 0 plane.
  // An untilted radius of 1, halved in Update, therefore becomes 120 after the scaling by 240.
  const Vec3 eye{0, 0, d}, at{0, 0, 0}, up{0, 1, 0};
  MatrixLookAt(&view, &eye, &at, &up);
  MatrixMultiply(&m, &world, &view);
  MatrixMultiply(&m, &m, &proj);
  MatrixMultiplyScaling(&m, 240.0f, 240.0f, 1.0f);
  MatrixMultiplyTranslation(&m, static_cast<float>(ring.x), static_cast<float>(ring.y), 0);
  gpu::Texture* tex = HandleTexture(ring.texture);
  const float iw = tex ? 1.0f / static_cast<float>((*ring.texture)->desc.width) : 0.0f;
  const float ih = tex ? 1.0f / static_cast<float>((*ring.texture)->desc.height) : 0.0f;
  const float hw = ring.half_width;
  // Thirty segments of 12 degrees close the circle, each a quad reaching from -hw to hw along z.
  // The texture's dv is spread once around it: segment 15 starts at v + dv / 2.
  for (int k = 0; k < 30; ++k) {
    float sx, sy, ex, ey;
    const float a0 = static_cast<float>(k * 12) * kDegToRad, a1 = static_cast<float>((k + 1) * 12) * kDegToRad;
    // (0, -radius) turned about z.
    sx = ring.radius * std::sin(a0), sy = -ring.radius * std::cos(a0);
    ex = ring.radius * std::sin(a1), ey = -ring.radius * std::cos(a1);
    const Vec3 p[4] = {{sx, sy, -hw}, {sx, sy, hw}, {ex, ey, -hw}, {ex, ey, hw}};
    Vec4 hp[4];
    TransformQuadPoints(hp, p, &m);
    GrpDrawCommand q;
    GrpProjectVertices(hp, &q);
    const float u0 = static_cast<float>(ring.u) * iw, u1 = static_cast<float>(ring.u + ring.du) * iw;
    const float v0 = (static_cast<float>(ring.v) + static_cast<float>(ring.dv) * static_cast<float>(k) / 30.0f) * ih;
    const float v1 = (static_cast<float>(ring.v) + static_cast<float>(ring.dv) * static_cast<float>(k + 1) / 30.0f) * ih;
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
      q.v[i].diffuse = ring.colour;
      q.v[i].specular = 0;
      q.v[i].u = us[i];
      q.v[i].v = vs[i];
    }
    q.texture = tex;
    GrpDrawQuadVerts(nullptr, &q, 10);
  }
  BlendMode = 1;
  FilterMode = 1;
}

// Zero degrees points to negative y and 90 to positive x; -90 is first brought to 270. A
// non-finite angle leaves the velocity as it was.
void SetParticleDirection(CParticlePrim* p, float degrees, float speed) {
  if (!p) return;
  if (!std::isfinite(degrees)) return;
  // Repeated steps of 360 as the angle was always brought round; an angle so large that a
  // step no longer changes it is reduced at once.
  while (degrees >= 360.0f) {
    const float next = degrees - 360.0f;
    degrees = next == degrees ? std::fmod(degrees, 360.0f) : next;
  }
  while (degrees < 0.0f) {
    const float next = degrees + 360.0f;
    degrees = next == degrees ? std::fmod(degrees, 360.0f) + 360.0f : next;
  }
  const float a = degrees * kDegToRad;
  p->velocity_x = std::sin(a) * speed;
  p->velocity_y = -std::cos(a) * speed;
  p->velocity_z = 0;
}

// Ownership passes with the call even on failure: a particle that cannot be appended is deleted,
// so the caller must not use it after false.
bool AddParticle(CParticlePrim* p) {
  if (!p) return false;
  if (ArrayAppend(&ParticleList, p) != S_OK) {
    delete p;
    return false;
  }
  return true;
}

void UpdateParticles(float step) {
  for (uint32_t i = 0; i < ParticleList.count;) {
    auto** slots = static_cast<void**>(ParticleList.data);
    auto* p = static_cast<CParticlePrim*>(slots[i]);
    if (p->Update(step)) {
      ++i;
      continue;
    }
    // Closing the gap keeps the draw order. The next particle now sits in slot i, so i does not
    // advance.
    for (uint32_t j = i + 1; j < ParticleList.count; ++j) slots[j - 1] = slots[j];
    --ParticleList.count;
    delete p;
  }
}

int DrawParticles() {
  int drawn = 0;
  for (uint32_t i = 0; i < ParticleList.count; ++i) {
    ArrayPtrAt<CParticlePrim>(ParticleList, i)->Draw();
    ++drawn;
  }
  // Two bars show the list count and the number drawn, one unit of width per particle.
  GrpDrawColorRect(nullptr, 1, 1, static_cast<int>(ParticleList.count), 2, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00,
                   0xFF00FF00, 2);
  GrpDrawColorRect(nullptr, 1, 4, drawn, 2, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 2);
  return drawn;
}

// Particles are deleted before their pointer array, and the list is then reset to empty so it can
// be filled again.
void ClearParticles(AppArray* list) {
  if (!list) return;
  for (uint32_t i = 0; i < list->count; ++i) delete ArrayPtrAt<CParticlePrim>(*list, i);
  FreeBuffer(list->data);
  *list = AppArray{kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};
}
