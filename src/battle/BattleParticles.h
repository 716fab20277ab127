// The battle's built-in visual effects: one fixed pool of small records (rings, sparks,
// flashes, debris, trails, the super-move cut-in, the win marks, the overlay drivers), the
// three spawners that create them by number, and the one per-frame pass that draws and ages
// them. Every spawn happens inside the simulation and draws from the counted main stream, so
// replays and network peers repeat every record.
#pragma once

#include <array>
#include <cstdint>

#include "Quillkit/D3D_Tools.h"

struct BattleObject;
struct VdxEffect;

constexpr int kBattleParticleCount = 4000;
constexpr int32_t kSparkCountCap = 500;

struct BattleParticle {
  uint8_t InUse = 0;
  uint8_t Facing = 0;           // 1 mirrors the effect
  uint8_t RunsWhileFrozen = 0;  // ages also during a freeze and on skipped slow-motion frames
  BattleObject* Anchor = nullptr;  // X and Y are relative to it when set
  int16_t Kind = 0;
  int16_t Life = 0;       // freed when it drops below 1
  int16_t LifeTotal = 0;  // the life at spawn
  int32_t X = 0, Y = 0, Z = 0;  // 1/128 pixel
  int16_t VX = 0, VY = 0, VZ = 0;
  int16_t AX = 0, AY = 0, AZ = 0;
  std::array<int32_t, 9> P{};
  BattleObject* Owner = nullptr;
};

extern std::array<BattleParticle, kBattleParticleCount> BattleParticles;
// Live spark records of kinds 257 and 1257 counted at spawn.
extern int32_t SparkCount;

template <class V>
void VisitFields(V& v, BattleParticle& p) {
  v("InUse", p.InUse);
  v("Facing", p.Facing);
  v("RunsWhileFrozen", p.RunsWhileFrozen);
  v("Anchor", p.Anchor);
  v("Kind", p.Kind);
  v("Life", p.Life);
  v("LifeTotal", p.LifeTotal);
  v("X", p.X);
  v("Y", p.Y);
  v("Z", p.Z);
  v("VX", p.VX);
  v("VY", p.VY);
  v("VZ", p.VZ);
  v("AX", p.AX);
  v("AY", p.AY);
  v("AZ", p.AZ);
  v("P", p.P);
  v("Owner", p.Owner);
}

// Every record zero and SparkCount 0 (the battle resets).
void ClearParticlePool();
// The first free record in pool order, zero-filled; null when all are live. The caller sets
// InUse.
BattleParticle* AllocParticle();

// The parameter block of a spawner: x and y world positions, then the item's parameter
// words, numbered from 2 as the tables number them (block[2] is p2).
using ParticleBlock = std::array<int32_t, 12>;

// World position of an offset in the object's frame (pixels; x mirrored when facing left;
// x 256 instead of x 128 when the frame's scale word is 0).
void ObjectOffsetToWorld(const BattleObject* object, int32_t dx, int32_t dy, int32_t* x, int32_t* y);
// The offset (in the object's half-pixel frame units) of a world point.
void WorldToObjectOffset(const BattleObject* object, int32_t x, int32_t y, int32_t* dx, int32_t* dy);

// The three spawners; each returns 1 (a full pool drops records silently).
int SpawnObjectParticle(BattleObject* object, int32_t number, const ParticleBlock& block, int32_t facing);
int SpawnParticleEffect(const ParticleBlock& block, int32_t number, int32_t facing, BattleObject* object);
int SpawnSparkBurst(const ParticleBlock& block, int32_t x, int32_t y);
int SpawnScreenEffect(const ParticleBlock& block, int32_t number, int32_t facing);

// Frame-effect types 2, 3 and 7: number at the item's number word, then an x offset, a y
// offset and ten parameter words. Each returns 1.
int RunEfObjectParticle(BattleObject* object, const VdxEffect* item);
int RunEfSystemParticle(BattleObject* object, const VdxEffect* item);
int RunEfScreenEffect(BattleObject* object, const VdxEffect* item);
// A data item of type 10002 spawns as type 2; any other type returns 0.
int RunParticleDataItem(BattleObject* object, const VdxEffect* item);

// The ageing and motion of one live record after it was drawn.
void AgeParticle(BattleParticle* p);

// A line between two world points through the battle view; bucket = the layer's low byte +
// 256.
void DrawWorldLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t layer);
// Up to eight sprites of the texture, size x size, from the second point toward the first.
void DrawWorldTrail(TextureHandle texture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t size,
                    uint32_t colour);

// The per-frame pass: draws every live record by kind, then ages it. Returns 1.
int StepAndDrawParticles();
