// A small particle system apart from the battle's pooled effects: point motion with a
// lifetime, a growing and fading sprite on a 32-frame sheet, a textured ring in
// perspective, and the one global list they live in.
#pragma once

#include <cstdint>

#include "Quillkit/AppUtil.h"
#include "Quillkit/D3D_Tools.h"

class CParticlePrim {
 public:
  virtual ~CParticlePrim();
  virtual void Draw() {}
  // 1 while the particle lives, 0 when it has ended.
  virtual int Update(float step);

  float origin_x = 0, origin_y = 0, origin_z = 0;
  float offset_x = 0, offset_y = 0, offset_z = 0;
  float velocity_x = 0, velocity_y = 0, velocity_z = 0;
  float accel_x = 0, accel_y = 0, accel_z = 0;
  float lifetime = 0;
  float age = 0;
  float time_scale = 1.0f;
  void* owned = nullptr;  // malloc'd block freed with the particle

 protected:
  // The motion step; true while lifetime > age.
  bool Step(float step);
};

class CParticle_Normal : public CParticlePrim {
 public:
  ~CParticle_Normal() override;
  void Draw() override;

  AppArray textures = {kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};  // TextureObject** (handles)
  AppArray owned_list = {kAppArrayPointerMode, nullptr, sizeof(void*), 0, 0};
  int32_t half_width = 0, half_height = 0;
  uint32_t colour = 0xFFFFFFFF;
};

struct RingParticleParams {
  int32_t x = 0, y = 0;
  float half_width = 0;
  float radius = 0;
  float world[16] = {};
  TextureHandle texture = nullptr;
  int32_t u = 0, v = 0, du = 0, dv = 0;
  uint32_t colour = 0;
  uint32_t rest[5] = {};
};

class CParticle_RingTex : public CParticlePrim {
 public:
  explicit CParticle_RingTex(const RingParticleParams& params);
  void Draw() override;
  int Update(float step) override;

  RingParticleParams ring;
  float spin = 0, spin_speed = 0, tilt_x = 0, tilt_y = 0, growth = 0;
};

// The particles, in the order they were added (CParticlePrim*).
extern AppArray ParticleList;

void SetParticleDirection(CParticlePrim* particle, float degrees, float speed);
// Appends a particle to the list; false (and the particle deleted) when there is no room.
bool AddParticle(CParticlePrim* particle);
void UpdateParticles(float step);
// The number of particles drawn.
int DrawParticles();
void ClearParticles(AppArray* list);
