// The particle pool, its ageing, and the system and screen spawners. Every random value is a
// draw of the counted main stream taken in its own statement, in the order each record lists
// them (life, then velocity, then parameters): that order is what replays repeat.
#include "battle/BattleParticles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleCommands.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/BattleConstants.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStage.h"
#include "battle/CharaDraw.h"
#include "battle/EffectObjects.h"
#include "battle/FrameControl.h"
#include "battle/Gauges.h"
#include "battle/RoundFlow.h"
#include "battle/SideLookup.h"
#include "battle/SimMath.h"
#include "battle/SystemEffects.h"
#include "scenes/GameMode.h"
#include "shell/RandomStreams.h"

// Keeps a fixed array of particle records, fills free ones from numbered effect requests, and
// moves or frees them as they age. Frame-effect items enter through the RunEf functions, which
// build a parameter block with a world position and hand it to one of three switches on the effect
// number. The spawners take records through Spawn, which sits on AllocParticle, then write
// velocities and the P words. Some numbers change battle state as well: stops, gauge modes, stock
// words and overlay states. AgeParticle later advances one record and gives it back when its life
// runs out.
std::array<BattleParticle, kBattleParticleCount> BattleParticles{};
// Live records of kinds 257 and 1257. The spawners add what they really placed and AgeParticle
// takes one off per expiry. The cap is tested before a batch, not per spark, so a batch started
// just under it may end above it.
int32_t SparkCount = 0;

namespace {

constexpr int16_t kKindSpark = 257;
constexpr int16_t kKindBurstSpark = 1257;
constexpr uint32_t kWhiteOutStageStop = 180;  // frames the stage objects stand still after a white-out

// A draw modulo n. A range of 0 from data still takes its draw and gives 0, so the stream
// moves as it does for any other range.
int32_t RandMod(int32_t n) {
  // The draw comes before the zero test so that a zero range also moves the stream. Returning
  // first would shift later draws and break replays.
  const int32_t r = RandNext();
  if (n == 0) return 0;
  return r % n;
}
// A [0,1) value of the main stream, not counted.
float RandUnit() { return static_cast<float>(RandFloatStream(kMainRandStream)); }

// Keeps the low 16 bits. A life above 32767 would turn negative here and the record would be freed
// at its first ageing.
int16_t I16(int32_t v) { return static_cast<int16_t>(v); }

// A vector of the given length at an angle in degrees (0 points down the y axis).
void PolarVector(int32_t length, int32_t degrees, int32_t* x, int32_t* y) {
  // The remainder keeps the sign of its operand, so -90 stays -90 and the next line makes it 270.
  // A length of 1000 then points along negative x. Callers may therefore pass angles such as a
  // ring angle plus 90 without reducing them, and a negative length simply reverses the vector.
  degrees %= 360;
  if (degrees < 0) degrees += 360;
  const float a = static_cast<float>(degrees) * 0.017453292519943295f;
  const float s = SimSin(a);
  const float c = SimCos(a);
  *x = TruncToInt32(static_cast<float>(length) * s);
  *y = TruncToInt32(static_cast<float>(length) * c);
}

// Takes a free record and sets its kind, life, position and facing; the other fields keep the
// defaults AllocParticle gave them. Returns null when the pool is full. Many callers draw their
// random values after that check, so how full the pool is also decides how far the stream moves.
BattleParticle* Spawn(int16_t kind, int32_t life, int32_t x, int32_t y, int32_t facing) {
  BattleParticle* p = AllocParticle();
  if (!p) return nullptr;
  p->InUse = 1;
  p->Kind = kind;
  p->Life = I16(life);
  p->LifeTotal = I16(life);
  p->X = x;
  p->Y = y;
  p->Facing = static_cast<uint8_t>(facing != 0 ? 1 : 0);
  return p;
}

// The freeze request of the battle clocks (it becomes the global stop at the next tick).
void RequestFreeze(uint32_t frames) { PendingStopFrames = frames; }

// Reads the slot from b[2], the mode from b[3] and the length from b[4], where 0 means 30 frames.
// The facing argument is not a direction here: it picks the timer entry raised at the end.
void SpawnStop(const ParticleBlock& b, int32_t facing) {
  const int32_t slot = b[2];
  const int32_t mode = b[3];
  const int32_t frames = b[4] == 0 ? 30 : b[4];
  // A slot outside the four timer blocks has no stop to start.
  if (slot < 0 || slot >= static_cast<int32_t>(PlayerTimerBlocks.size())) return;
  PlayerTimerBlock& block = PlayerTimerBlocks[static_cast<size_t>(slot)];
  // Only the last two digits choose the stop, so modes 1 and 101 act alike. Kind 1 loads the
  // slot's own stop countdown, kind 0 asks for the freeze of the battle clocks, and other kinds
  // just raise the timer below.
  const int32_t kind = mode % 100;
  if (kind == 1) {
    block.stop_countdown = static_cast<uint32_t>(frames);
    // The stamp advances for a new stop; a b[7] of 1 starts the countdown without marking it as a
    // new one.
    if (b[7] != 1) ++block.stop_stamp;
    SuperStopRunAll = 1;
  } else if (kind == 0) {
    RequestFreeze(static_cast<uint32_t>(frames));
  }
  // The timer runs at least 60 frames: a stop of 30 gives 60, one of 90 gives 90.
  const uint32_t n = frames <= 60 ? 60u : static_cast<uint32_t>(frames);
  const int32_t entry = facing + 31;
  if (entry < 0 || entry >= kPlayerTimerCount) return;
  const size_t e = static_cast<size_t>(entry);
  // A running timer is lengthened but never cut short. Its elapsed count restarts only if it was
  // idle, so extending a timer keeps the time already counted.
  if (block.countdown[e] < n) {
    if (block.countdown[e] == 0) block.elapsed[e] = 0;
    block.countdown[e] = n;
    block.initial[e] = n;
  }
}

// Places up to count sparks, each with a drawn life, angle, length and P[1]. Records start with
// life 0 because the life is drawn only once a record has been obtained. The caller tests the
// spark cap.
void SpawnSparks(int16_t kind, int32_t count, const ParticleBlock& b, int32_t life_base, int32_t life_range,
                 int32_t length_range, int32_t p1_range) {
  int32_t spawned = 0;
  for (int32_t k = 0; k < count; ++k) {
    BattleParticle* p = Spawn(kind, 0, b[0], b[1], 0);
    if (!p) continue;
    const int32_t life = life_base + RandMod(life_range);
    p->Life = I16(life);
    p->LifeTotal = I16(life);
    p->RunsWhileFrozen = 1;
    p->P[5] = 1;
    p->P[0] = RandMod(360);
    const int32_t length = RandMod(length_range);
    int32_t vx = 0, vy = 0;
    PolarVector(length, p->P[0], &vx, &vy);
    // The x speed is mirrored against the angle stored in P[0]: at 90 degrees and length 500 the
    // spark moves by -500, not 500.
    p->VX = I16(WrapNeg32(vx));
    p->VY = I16(vy);
    p->P[1] = 1 + RandMod(p1_range);
    ++spawned;
  }
  // Adds the records really obtained, not the number asked for; otherwise a full pool would leave
  // the count too high, since ageing takes off one per real spark.
  SparkCount += spawned;
}

// The kind 257 sparks of a style 10 burst: vectors at a right angle to the ring, either way.
void SpawnCrossSparks(int32_t count, const ParticleBlock& b, int32_t angle) {
  int32_t spawned = 0;
  for (int32_t k = 0; k < count; ++k) {
    BattleParticle* p = Spawn(kKindSpark, 0, b[0], b[1], 0);
    if (!p) continue;
    const int32_t life = 24 + RandMod(16);
    p->Life = I16(life);
    p->LifeTotal = I16(life);
    p->RunsWhileFrozen = 1;
    p->P[5] = 1;
    p->P[0] = RandMod(360);
    const int32_t length = RandMod(1000);
    const int32_t sign = RandMod(2) == 0 ? 1 : -1;
    int32_t vx = 0, vy = 0;
    // The drawn sign reverses the length, which gives both directions from one angle. With a ring
    // angle of 0, length 400 and sign -1, the vector is about -400 in x and 0 in y.
    PolarVector(length * sign, angle + 90, &vx, &vy);
    // The vector goes into P words and the velocities stay 0, so AgeParticle leaves these sparks
    // at their spawn position.
    p->P[1] = vx;
    p->P[2] = vy;
    ++spawned;
  }
  SparkCount += spawned;
}

// Places a ring at the block's position with a random angle in P[0]. The record is returned so
// that style 10 can read that angle and replace it; null means the pool was full.
BattleParticle* SpawnBurstRing(int16_t kind, int32_t life, const ParticleBlock& b, int32_t p1, int32_t p2) {
  BattleParticle* p = Spawn(kind, life, b[0], b[1], 0);
  if (!p) return nullptr;
  p->RunsWhileFrozen = 1;
  p->P[5] = 1;
  p->P[0] = RandMod(360);
  p->P[1] = p1;
  p->P[2] = p2;
  return p;
}

// Modes 0 and 1 throw the droplet the way it faces, mode 2 to either side, and any other mode
// takes no x draw and leaves the x speed at 0. The vertical speed starts upward and gains 18 per
// step: from -400 it is -4 after 22 steps and 14 after 23.
void SpawnDroplet(const ParticleBlock& b, int32_t facing, int32_t vx_mode, int32_t colour) {
  BattleParticle* p = Spawn(258, 45, b[0], b[1], facing);
  if (!p) return;
  if (vx_mode == 0 || vx_mode == 1) {
    int32_t vx = 64 + RandMod(512);
    if (p->Facing == 0) vx = -vx;
    p->VX = I16(vx);
  } else if (vx_mode == 2) {
    p->VX = I16(RandMod(1024) - 512);
  }
  p->VY = I16(-64 - RandMod(768));
  p->AY = 18;
  p->VZ = I16(RandMod(3) - 1);
  p->P[4] = colour;
}

// Debris pieces of numbers 27, 28 and 29.
void SpawnDebris(const ParticleBlock& b, int32_t number, int32_t facing) {
  // These three zeros become 1 because the values serve as draw ranges and as the base life. A
  // spread of 1 gives a speed of 0 on that axis.
  const int32_t spread_x = b[2] == 0 ? 1 : b[2];
  const int32_t spread_y = b[3] == 0 ? 1 : b[3];
  const int32_t life_base = b[4] == 0 ? 1 : b[4];
  const int32_t scheme = b[5];
  const int32_t count = b[7];
  const int32_t sign = facing == 1 ? 1 : -1;
  for (int32_t k = 0; k < count; ++k) {
    BattleParticle* p = Spawn(28, 0, b[0], b[1], facing);
    if (!p) continue;
    const int32_t life = life_base + RandMod(life_base);
    p->Life = I16(life);
    p->LifeTotal = I16(life);
    int32_t vx = 0;
    // Bit 0 of b[6] chooses the sideways spread. Clear, it is centred: a spread of 300 gives -150
    // to 149. Set, the pieces fly to one side, chosen by the facing.
    if ((b[6] & 1) == 0) {
      vx = RandMod(spread_x) - spread_x / 2;
    } else {
      vx = RandMod(spread_x) * sign;
    }
    p->VX = I16(vx);
    p->VY = I16(-RandMod(spread_y));
    const int32_t divisor = life == 0 ? 1 : life;
    // Slows the piece toward rest over its life. The division drops the fraction: speed 100 over
    // 30 steps gives -3 per step and leaves 10 at the end, and a speed smaller than the life is
    // not slowed at all.
    p->AX = I16(-p->VX / divisor);
    // Number 29 brakes vertically too; numbers 27 and 28 keep their upward speed for the whole
    // life.
    if (number == 29) p->AY = I16(-p->VY / divisor);
    const bool even = k % 2 == 0;
    if (number == 29) {
      p->P[0] = scheme == 1 ? 1 : 2 + k % 2;
    } else if (scheme == 1) {
      p->P[0] = even ? 5 : 1;
    } else if (scheme == 2) {
      p->P[0] = even ? 4 : 0;
    } else {
      p->P[0] = 2 + k % 2;
    }
    p->P[1] = RandMod(10000);
    p->P[2] = number == 29 ? RandMod(200) - 100 : RandMod(100) - 50;
    const int32_t size = number == 27 ? 48 : 96;
    p->P[3] = size;
    p->P[4] = size;
  }
}

// One row of the shower table. The x speed is centred on 0, and vy_base counts only when rising is
// false. Lives are used as divisors, so life_base must stay above 0.
struct DebrisGroup {
  int32_t count, life_base, life_range, vx_range, vy_range, vy_base;
  bool rising;  // vertical speed drawn upward only, slowed to nothing over the life
};

void SpawnDebrisShower(const ParticleBlock& b, int32_t facing) {
  static constexpr DebrisGroup kGroups[] = {
      {80, 30, 30, 1800, 400, -200, false},
      {50, 45, 45, 600, 1400, 0, true},
      {50, 45, 45, 1000, 1000, 0, true},
  };
  int32_t k = 0;
  for (const DebrisGroup& g : kGroups) {
    // The piece number k runs on across the groups and also advances when no record is free, so
    // the alternation in P[0] follows the table, not the pieces placed.
    for (int32_t i = 0; i < g.count; ++i, ++k) {
      BattleParticle* p = Spawn(28, 0, b[0], b[1], facing);
      if (!p) continue;
      const int32_t life = g.life_base + RandMod(g.life_range);
      p->Life = I16(life);
      p->LifeTotal = I16(life);
      p->VX = I16(RandMod(g.vx_range) - g.vx_range / 2);
      if (g.rising) {
        p->VY = I16(-RandMod(g.vy_range));
        // A speed of -700 with a life of 50 gives 14 per step, which brings the piece to rest just
        // as it expires.
        p->AY = I16(-p->VY / life);
      } else {
        p->VY = I16(RandMod(g.vy_range) + g.vy_base);
      }
      p->AX = I16(-p->VX / life);
      p->P[0] = 2 + k % 2;
      p->P[1] = RandMod(360);
      p->P[2] = RandMod(8) - 4;
      p->P[3] = 128;
    }
  }
}

// The angle draw is taken only on request and only once a record was obtained; without it P[1]
// stays 0.
void SpawnSplash(const ParticleBlock& b, int32_t life, bool random_angle, int32_t map, int32_t size,
                 int32_t growth, int32_t power) {
  BattleParticle* p = Spawn(3000, life, b[0], b[1], 0);
  if (!p) return;
  if (random_angle) p->P[1] = TruncToInt32(RandUnit() * 10000.0f);
  p->P[2] = map;
  p->P[3] = size;
  p->P[4] = growth;
  p->P[5] = power;
}

// Ten petals around a full turn of 10000 units, then one ring. The five draws of a petal are taken
// before its null check, so a full pool moves the stream exactly as a free one does: 51 draws in
// either case.
void SpawnPetals(const ParticleBlock& b) {
  const float u0 = RandUnit();
  const int32_t base = TruncToInt32(u0 * 10000.0f);
  int32_t life = 0;
  for (int32_t i = 0; i < 10; ++i) {
    const float u_life = RandUnit();
    // Centres the life on 14 steps with up to 4 either way; a draw of 0.5 gives 14, a draw of 0
    // gives 10.
    life = TruncToInt32(14.0f + (2.0f * u_life - 1.0f) * 4.0f);
    BattleParticle* p = Spawn(302, life, b[0], b[1], 0);
    const float u_angle = RandUnit();
    const float u_height = RandUnit();
    const float u_width = RandUnit();
    const float u_rise = RandUnit();
    if (!p) continue;
    p->RunsWhileFrozen = 1;
    // Petals sit 1000 units apart, shifted by up to 500 either way and turned by the shared base.
    // For petal 3, a draw of 0.75 and a base of 8000, that is 3000 + 250 + 8000 = 11250, reduced
    // to 1250.
    int32_t angle = 1000 * i + TruncToInt32(500.0f * (2.0f * u_angle - 1.0f)) + base;
    angle %= 10000;
    if (angle < 0) angle += 10000;
    p->P[1] = angle;
    p->P[2] = 0xF00000;
    p->P[3] = TruncToInt32(80.0f + 32.0f * u_height);
    p->P[4] = TruncToInt32(6.0f + 4.0f * (2.0f * u_width - 1.0f));
    p->P[5] = TruncToInt32(80.0f + 64.0f * u_rise);
    p->P[6] = base;
  }
  // The ring takes the life drawn for the last petal, which is why that variable is declared
  // outside the loop.
  BattleParticle* ring = Spawn(303, life, b[0], b[1], 0);
  if (!ring) return;
  ring->P[2] = 0xF00000;
  ring->P[3] = 192;
  ring->P[6] = base;
  ring->RunsWhileFrozen = 1;
}

}  // namespace

// The pool and the count must be cleared together: a count left over from removed sparks would
// keep the cap closed to new ones.
void ClearParticlePool() {
  BattleParticles.fill(BattleParticle{});
  SparkCount = 0;
}

// Scans from the start and returns the first free record, reset to its defaults. The record is
// still marked free, so the caller must set InUse before the next call or the same record is
// handed out again.
BattleParticle* AllocParticle() {
  for (BattleParticle& p : BattleParticles) {
    if (p.InUse) continue;
    p = BattleParticle{};
    return &p;
  }
  return nullptr;
}

namespace {
// The scale of an object's frame offsets: the word that opens its current frame record.
int32_t FrameOffsetShift(const BattleObject* object) {
  const VdxFrame* frame = object->frame_record;
  // A shift of 8 makes one offset unit 256 world units, a shift of 7 makes it 128. An object
  // without a frame takes 7.
  return frame && frame->anim.graphic_kind == 0 ? 8 : 7;
}
}  // namespace

// Mirrors the x offset for facing 1, scales it and adds the object's position. An offset of 10 at
// shift 8 from x 5000 gives 7560, or 2440 when facing 1. The wrapping helpers keep overflow
// defined.
void ObjectOffsetToWorld(const BattleObject* object, int32_t dx, int32_t dy, int32_t* x, int32_t* y) {
  if (object->facing == 1) dx = WrapNeg32(dx);
  const int32_t shift = FrameOffsetShift(object);
  *x = WrapAdd32(WrapMul32(dx, 1 << shift), object->x);
  *y = WrapAdd32(WrapMul32(dy, 1 << shift), object->y);
}

// Divides by 256 whatever the scale of the object's frame, so it undoes ObjectOffsetToWorld for
// shift 8. The mirror is applied after the shift.
void WorldToObjectOffset(const BattleObject* object, int32_t x, int32_t y, int32_t* dx, int32_t* dy) {
  *dx = WrapSub32(x, object->x) >> 8;
  *dy = WrapSub32(y, object->y) >> 8;
  if (object->facing == 1) *dx = WrapNeg32(*dx);
}

// Spawns the system effect of the given number. b[0] and b[1] are the world position; what the
// later words mean depends on the number. The object is consulted only for debris and may be null.
// The result is 1 in every case, also when paused, when the pool is full or when the number is
// unknown.
int SpawnParticleEffect(const ParticleBlock& b, int32_t number, int32_t facing, BattleObject* object) {
  if (BattlePaused) return 1;
  const int32_t x = b[0];
  const int32_t y = b[1];
  switch (number) {
    case 0: {
      BattleParticle* p = Spawn(264, b[3] == 0 ? 30 : b[3], x, y, facing);
      if (!p) break;
      p->RunsWhileFrozen = 1;
      p->P[0] = b[2];
      p->P[1] = b[4];
      break;
    }
    case 1: {
      BattleParticle* p = Spawn(273, b[2] == 0 ? 15 : b[2], x, y, facing);
      if (!p) break;
      p->P[0] = b[3] == 0 ? 30 : b[3];
      p->P[1] = b[4] == 0 ? 10 : b[4];
      break;
    }
    case 2: {
      BattleParticle* p = Spawn(2, 30, x, y, facing);
      if (!p) break;
      // The record has to run through the freeze requested on the next line, or it would stand
      // still with the rest. With a full pool the case leaves earlier and neither the freeze nor
      // the stage stop happens.
      p->RunsWhileFrozen = 1;
      RequestFreeze(30);
      StageEffectCounter = kWhiteOutStageStop;
      break;
    }
    case 3: {
      const int32_t life = std::max(b[2], 5);
      BattleParticle* ring = Spawn(271, life, x, y, facing);
      if (ring) {
        ring->P[0] = RandMod(360);
        ring->P[6] = life;
        ring->RunsWhileFrozen = 1;
      }
      // Reaching the cap drops the sparks but keeps the ring, which has already been placed.
      if (SparkCount >= kSparkCountCap) break;
      int32_t spawned = 0;
      for (int32_t k = 0; k < b[3]; ++k) {
        BattleParticle* p = Spawn(kKindSpark, 0, x, y, facing);
        if (!p) continue;
        const int32_t spark_life = 10 + RandMod(10);
        p->Life = I16(spark_life);
        p->LifeTotal = I16(spark_life);
        const int32_t length = RandMod(2500);
        const int32_t angle = RandMod(360);
        PolarVector(length, angle, &p->P[1], &p->P[2]);
        p->RunsWhileFrozen = 1;
        ++spawned;
      }
      SparkCount += spawned;
      break;
    }
    case 4: {
      BattleParticle* wave = Spawn(4, 20, x, y, facing);
      if (wave) wave->AX = facing == 0 ? -15 : 15;
      for (int k = 0; k < 3; ++k) {
        BattleParticle* p = Spawn(256, 90, x, y, facing);
        if (!p) continue;
        int32_t vx = RandMod(768);
        if (facing == 0) vx = -vx;
        p->VX = I16(vx);
        p->VY = I16(-RandMod(512));
        p->AY = 10;
        p->VZ = I16(RandMod(3) - 1);
      }
      break;
    }
    case 5: {
      const int32_t count = b[4] == 0 ? 15 : b[4];
      // Any b[2] other than 0 turns the droplets around. The same word is also passed on as the x
      // speed mode, so 0 throws them forward, 1 backward and 2 to both sides.
      const int32_t record_facing = b[2] == 0 ? facing : (facing == 0 ? 1 : 0);
      for (int32_t k = 0; k < count; ++k) SpawnDroplet(b, record_facing, b[2], b[3]);
      break;
    }
    case 6: {
      BattleParticle* p = Spawn(259, 13, x, y, facing);
      if (!p) break;
      p->VX = I16(RandMod(256) - 256);
      p->VY = I16(-RandMod(512));
      p->AY = -5;
      p->P[0] = b[3];
      break;
    }
    case 7:
      for (int32_t k = 0; k < b[2]; ++k) {
        BattleParticle* p = Spawn(260, 45, x, y, facing);
        if (!p) continue;
        p->VX = I16(RandMod(256) - 128);
        p->VY = I16(-64 - RandMod(256));
        p->AY = 15;
      }
      break;
    case 8:
      for (int32_t k = 0; k < 9; ++k) {
        BattleParticle* p = Spawn(261, 8, x, y, facing);
        if (!p) continue;
        // Each piece gets its own 40-degree sector, so the nine cover the circle without large
        // gaps: piece 2 lands between 80 and 119.
        p->P[0] = 40 * k + RandMod(40);
        p->P[1] = 32 + RandMod(15);
        p->P[2] = -60 - RandMod(50);
        p->P[3] = 80;
      }
      for (int32_t k = 0; k < 10; ++k) {
        BattleParticle* p = Spawn(258, 45, x, y, 0);
        if (!p) continue;
        p->VX = I16(RandMod(1024) - 512);
        p->VY = I16(-RandMod(768));
        p->VZ = I16(RandMod(3) - 1);
        p->AY = 20;
        p->P[4] = 2;
      }
      break;
    case 9:
      SpawnSparkBurst(b, x, y);
      break;
    case 10:
      SpawnStop(b, facing);
      break;
    case 14: {
      BattleParticle* p = Spawn(8, 30, x, y, facing);
      if (p) p->P[0] = b[2];
      break;
    }
    case 15: {
      BattleParticle* p = Spawn(9, 30, x, y, facing);
      if (!p) break;
      p->RunsWhileFrozen = 1;
      RequestFreeze(10);
      break;
    }
    case 16: {
      BattleParticle* p = Spawn(10, 30, x, y, facing);
      if (p) p->P[0] = b[2];
      break;
    }
    case 19: {
      const int32_t record_facing = b[2] == 1 ? (facing == 0 ? 1 : 0) : facing;
      BattleParticle* p = Spawn(11, 12, x, y, record_facing);
      if (p) p->P[0] = b[3];
      break;
    }
    case 20:
      for (int k = 0; k < 3; ++k) {
        BattleParticle* p = Spawn(12, 30, x, y, facing);
        if (!p) continue;
        p->RunsWhileFrozen = 1;
        p->P[1] = RandMod(360);
        p->P[2] = RandMod(360);
        p->P[3] = RandMod(360);
      }
      break;
    case 21: {
      BattleParticle* p = Spawn(13, 25, x, y, facing);
      if (!p) break;
      p->P[0] = 130;
      p->P[1] = b[2];
      p->P[2] = b[3];
      p->P[3] = b[4];
      p->P[4] = 25;
      p->P[5] = 130;
      break;
    }
    case 22:
      for (int32_t k = 0; k < b[2]; ++k) {
        BattleParticle* p = Spawn(274, b[3], x, y, facing);
        if (!p) continue;
        p->P[0] = RandMod(360);
        p->P[1] = RandMod(360);
        p->P[2] = RandMod(360);
        p->P[3] = b[4];
      }
      break;
    case 23:
    case 24: {
      // b[5] overrides the life, while P[4] still carries b[2]. With b[2] 40 and b[5] 60 the
      // record lives 60 steps and holds 40; with b[5] 0 both are 40.
      BattleParticle* p = Spawn(number == 23 ? 19 : 20, b[5] == 0 ? b[2] : b[5], x, y, facing);
      if (!p) break;
      p->P[0] = b[3];
      p->P[1] = b[4];
      p->P[4] = b[2] == 0 ? 1 : b[2];
      break;
    }
    case 27:
    case 28:
    case 29: {
      // Debris from a character that is not its team's active one is dropped while the team's
      // partner is not visible. Without an object, or for one that has no character record, the
      // check does not apply.
      if (object && object->chara_record && object->team < kBattleTeamCount) {
        const BattleTeam& team = BattleTeams[object->team];
        const bool active = team.active_slot == object->slot;
        if (!active && TeamPartnerVisible[object->team] == 0) break;
      }
      SpawnDebris(b, number, facing);
      break;
    }
    case 30:
      SpawnDebrisShower(b, facing);
      break;
    case 100:
      SpawnSplash(b, 24, true, 1, 160, 1400, 80000);
      SpawnSplash(b, 30, false, 1, 160, 256, 90000);
      break;
    case 101:
      SpawnSplash(b, 16, true, 0, 96, 144, 80000);
      break;
    case 256: {
      BattleParticle* p = Spawn(7, 30, x, y, facing);
      if (!p) break;
      p->AY = I16(30 + RandMod(30));
      p->VX = I16(RandMod(128) - 64);
      p->VY = I16(-64 - RandMod(128));
      p->P[1] = 255;
      break;
    }
    case 265:
      for (int k = 0; k < 80; ++k) {
        BattleParticle* p = Spawn(280, 0, x, y, facing);
        if (!p) continue;
        const int32_t life = 10 + RandMod(21);
        p->Life = I16(life);
        p->LifeTotal = I16(life);
        const int32_t length = RandMod(3000);
        const int32_t angle = RandMod(360);
        int32_t vx = 0, vy = 0;
        PolarVector(length, angle, &vx, &vy);
        p->VX = I16(vx);
        p->VY = I16(vy);
        p->VZ = I16(RandMod(8) - 6);
      }
      break;
    case 300: {
      BattleParticle* p = Spawn(999, 13, x, y, facing);
      if (!p) break;
      p->P[0] = b[0];
      p->P[1] = b[1];
      break;
    }
    case 301: {
      // The value is thrown away, but the draw must stay: it moves the main stream, and removing
      // it would change what later effects draw.
      RandUnit();
      BattleParticle* p = Spawn(301, 20, x, y, facing);
      if (!p) break;
      p->P[1] = 2500;
      p->P[2] = 0xF0F080;
      p->P[3] = 320;
      p->P[4] = 10;
      break;
    }
    case 302:
      SpawnPetals(b);
      break;
    default:
      break;
  }
  return 1;
}

// Places the ring or rings of style b[4] and then b[2] sparks at the given position. It works on a
// copy of the block so that x and y can replace the block's own position. Rings appear even when
// the spark cap is reached.
int SpawnSparkBurst(const ParticleBlock& b, int32_t x, int32_t y) {
  ParticleBlock at = b;
  at[0] = x;
  at[1] = y;
  const int32_t n = b[2];
  switch (b[4]) {
    case 1:
      SpawnBurstRing(272, 10, at, 2, 10);
      if (SparkCount < kSparkCountCap) SpawnSparks(kKindBurstSpark, n, at, 7, 3, 1800, 3);
      break;
    case 2:
      SpawnBurstRing(272, 13, at, 3, 16);
      if (SparkCount < kSparkCountCap) SpawnSparks(kKindBurstSpark, n, at, 7, 6, 1800, 5);
      break;
    case 3:
      SpawnBurstRing(272, 16, at, 3, 20);
      if (SparkCount < kSparkCountCap) SpawnSparks(kKindBurstSpark, n, at, 7, 10, 1800, 7);
      break;
    case 10: {
      BattleParticle* first = SpawnBurstRing(272, 20, at, 3, 26);
      // The first cross sparks are laid at a right angle to this ring; without a ring they use
      // angle 0.
      const int32_t a = first ? first->P[0] : 0;
      // The cap is tested again before each of the three batches, as the earlier ones have raised
      // the count. With n 31 the batches are 15, 15 and 31.
      if (SparkCount < kSparkCountCap) SpawnCrossSparks(n / 2, at, a);
      BattleParticle* second = SpawnBurstRing(272, 14, at, 2, 18);
      int32_t a2 = a;
      if (second) {
        // Turns the second ring to within 45 degrees of the first. The angle SpawnBurstRing drew
        // for it is overwritten, but that draw still counts in the stream.
        a2 = a + RandMod(90) - 45;
        second->P[0] = a2;
      }
      if (SparkCount < kSparkCountCap) SpawnCrossSparks(n / 2, at, a2);
      if (SparkCount < kSparkCountCap) SpawnSparks(kKindBurstSpark, n, at, 14, 4, 1800, 3);
      break;
    }
    default:
      SpawnBurstRing(270, 14, at, 0, 0);
      // With no sparks asked for, a second, shorter ring takes their place.
      if (n == 0) {
        SpawnBurstRing(270, 12, at, 0, 0);
      } else if (SparkCount < kSparkCountCap) {
        SpawnSparks(kKindBurstSpark, n, at, 7, 10, 1800, 7);
      }
      break;
  }
  return 1;
}

// Unlike SpawnParticleEffect this does not test the pause. It also prepares the overlay state that
// belongs to a record, and does so only if the record was obtained. The result is 1 in every case.
int SpawnScreenEffect(const ParticleBlock& b, int32_t number, int32_t facing) {
  switch (number) {
    case 253: {
      BattleParticle* p = Spawn(1003, 600, b[0], b[1], facing);
      if (!p) break;
      p->Z = -300;
      ResetStartWord();
      break;
    }
    case 254:
      Spawn(1002, 800, b[0], b[1], facing);
      break;
    case 255: {
      BattleParticle* p = Spawn(1000, 600, b[0], b[1], facing);
      if (!p) break;
      p->Z = -400;
      p->RunsWhileFrozen = 1;
      p->P[0] = 1;
      p->P[1] = b[2];
      p->P[2] = b[3];
      break;
    }
    case 256: {
      BattleParticle* p = Spawn(1001, 500, -30, b[1], facing);
      if (!p) break;
      // Keeps the last digit, and 0 stands for the deciding round: 12 gives round 2, while 10
      // gives 0 and sets the deciding flag.
      p->P[0] = b[2] % 10;
      p->P[1] = 2000;
      RoundCall.round_value = p->P[0];
      RoundCall.deciding = p->P[0] == 0 ? 1 : 0;
      RoundCall.wins_needed = static_cast<uint32_t>(g_BattleRules.wins_needed);
      ResetRoundCall();
      break;
    }
    case 258: {
      BattleParticle* p = Spawn(1004, 600, b[0], b[1], facing);
      if (p) p->P[1] = b[2];
      break;
    }
    case 1000:
    case 1001:
    case 1002: {
      const int16_t kind = number == 1000 ? 1502 : number == 1001 ? 1504 : 1505;
      const int32_t life = number == 1000 ? 500 : number == 1001 ? 20000 : 1;
      BattleParticle* p = Spawn(kind, life, b[0], b[1], facing);
      // Number 1002 stops here with a life of 1 and no motion or draws, so its first effective
      // ageing step frees it.
      if (!p || number == 1002) break;
      p->Z = -150 + RandMod(350);
      if (number == 1000) {
        p->VX = I16(-500 - RandMod(1000));
        p->VY = 5000;
        p->P[0] = 500;
      } else {
        p->VX = I16(RandMod(100) - 50);
        p->VY = 250;
        p->P[3] = 250;
      }
      break;
    }
    default:
      break;
  }
  return 1;
}

namespace {
// The block of a frame-effect item: the offset turned into a world position, then the ten
// parameter words.
ParticleBlock ItemBlock(const BattleObject* object, const VdxEffect* item) {
  ParticleBlock b{};
  ObjectOffsetToWorld(object, item->params[0], item->params[1], &b[0], &b[1]);
  // The first two words are already replaced by the world position; the rest are copied as the
  // item holds them.
  for (size_t k = 2; k < b.size(); ++k) b[k] = item->params[k];
  return b;
}
// Going through the unsigned 16-bit type keeps the number from becoming negative: a stored -1
// reads as 65535 and matches no case.
int32_t ItemNumber(const VdxEffect* item) { return static_cast<int32_t>(static_cast<uint16_t>(item->number)); }
}  // namespace

int RunEfObjectParticle(BattleObject* object, const VdxEffect* item) {
  if (!object || !item) return 1;
  SpawnObjectParticle(object, ItemNumber(item), ItemBlock(object, item), object->facing);
  return 1;
}

// Hands over the object too, which the debris numbers need for their visibility check.
int RunEfSystemParticle(BattleObject* object, const VdxEffect* item) {
  if (!object || !item) return 1;
  SpawnParticleEffect(ItemBlock(object, item), ItemNumber(item), object->facing, object);
  return 1;
}

int RunEfScreenEffect(BattleObject* object, const VdxEffect* item) {
  if (!object || !item) return 1;
  SpawnScreenEffect(ItemBlock(object, item), ItemNumber(item), object->facing);
  return 1;
}

// Returns 0 for a missing item or one of another type, so the caller can tell that nothing was
// handled; only type 10002 is run as an object particle.
int RunParticleDataItem(BattleObject* object, const VdxEffect* item) {
  if (!item || item->type != 10002) return 0;
  return RunEfObjectParticle(object, item);
}

// Advances one record by a step. A battle pause stops every record; a global stop or a skipped
// slow-motion frame stops those without RunsWhileFrozen.
void AgeParticle(BattleParticle* p) {
  if (BattlePaused) return;
  const bool frozen = GlobalStopFrames != 0 || IsSlowFrameSkipped();
  if (!p->RunsWhileFrozen && frozen) return;
  p->Life = I16(p->Life - 1);
  // The life is counted down before the move, so a record with life 30 moves 29 times and is freed
  // on the 30th step.
  if (p->Life < 1) {
    p->InUse = 0;
    // Only these two kinds were added to the count, so only they are taken off; the test against 0
    // keeps it from going negative.
    if ((p->Kind == kKindSpark || p->Kind == kKindBurstSpark) && SparkCount > 0) --SparkCount;
    return;
  }
  // Position moves by the old speed before the acceleration is added: at speed 100 and
  // acceleration -3 the record moves 100 now and 97 next time.
  p->X = WrapAdd32(p->X, p->VX);
  p->Y = WrapAdd32(p->Y, p->VY);
  p->Z = WrapAdd32(p->Z, p->VZ);
  p->VX = I16(p->VX + p->AX);
  p->VY = I16(p->VY + p->AY);
  p->VZ = I16(p->VZ + p->AZ);
}

namespace {

// Degrees of a vector, 0 along +x, growing toward +y.
int32_t VectorDegrees(int32_t x, int32_t y) {
  // These degrees start at +x, whereas PolarVector starts at +y, so the two cannot be mixed. A
  // vector straight along -y gives -90, corrected to 270.
  const double radians = SimAtan2(static_cast<double>(y), static_cast<double>(x));
  int32_t d = TruncToInt32(radians * 57.29577951308232);
  if (d < 0) d += 360;
  return d;
}

// A value between a and b: a plus a draw modulo their difference, toward b.
// A point from a toward b: a draw modulo the distance, on b's side of a whichever side that is.
int32_t PointBetween(int32_t a, int32_t b) {
  const int32_t d = WrapSub32(b, a);
  const int32_t r = RandNext();
  if (d == 0) return a;
  // The distance is widened to 64 bits because the most negative 32-bit value has no positive
  // counterpart. The step is below the span, so b itself is never reached: from 100 toward 40 the
  // result lies between 41 and 100.
  const int64_t span = d < 0 ? -static_cast<int64_t>(d) : d;
  const auto step = static_cast<int32_t>(r % span);
  return d < 0 ? WrapSub32(a, step) : WrapAdd32(a, step);
}

void SpawnStreak(BattleObject* object, const ParticleBlock& b, int32_t facing) {
  int32_t far_x = 0, far_y = 0;
  // The opposite corner of the area takes its x offset from b[3] and its y offset from b[2]. The
  // streak is then moved to a random point between the block's position and this corner.
  ObjectOffsetToWorld(object, b[3], b[2], &far_x, &far_y);
  BattleParticle* p = Spawn(21, 20, b[0], b[1], facing);
  if (!p) return;
  p->X = PointBetween(b[0], far_x);
  p->Y = PointBetween(b[1], far_y);
  int32_t speed = object->vx;
  // Picks the angle in P[0]: 0 follows the object's movement, 1 its facing, 2 and 3 are fixed.
  // Mode 0 also uses the full length of the speed vector, while the others keep the x speed alone.
  switch (b[4]) {
    case 0:
      p->P[0] = VectorDegrees(object->vx, object->vy);
      if (object->vx != 0 && object->vy != 0) {
        const double sx = static_cast<double>(object->vx);
        const double sy = static_cast<double>(object->vy);
        speed = TruncToInt32(std::sqrt(sx * sx + sy * sy));
      } else if (object->vy != 0) {
        speed = object->vy;
      }
      break;
    case 1: p->P[0] = object->facing == 1 ? 180 : 0; break;
    case 2: p->P[0] = 90; break;
    case 3: p->P[0] = 270; break;
    default: break;
  }
  // A speed of 300 and 400 has length 500 and gives 33 + 16 = 49; an object at rest still gets 16.
  p->P[1] = (speed < 0 ? WrapNeg32(speed) : speed) / 15 + 16;
}

// Copies the object's current and previous positions at spawn time, so the trail's end points stay
// put when the object moves on.
void SpawnMotionTrail(BattleObject* object, const ParticleBlock& b, int16_t kind, int32_t facing) {
  BattleParticle* p = Spawn(kind, 20, b[0], b[1], facing);
  if (!p) return;
  p->P[0] = object->x;
  p->P[1] = object->y;
  p->P[2] = object->prev_x;
  p->P[3] = object->prev_y;
  p->P[4] = b[2];
  p->P[5] = b[3];
  p->P[6] = b[4];
  p->Owner = object;
}

// The gauge owner of an activation: the object, or in tag mode its team's in-use character.
BattleObject* GaugeOwner(BattleObject* object) {
  if (!(GameMode & kGameModeTagBit)) return object;
  const int32_t slot = GetCharaSlotIndex(object->team, 0);
  // A slot outside the character table falls back to the object itself, so the result is never
  // null for a valid object.
  if (slot < 0 || slot >= kBattleCharaCount) return object;
  return &BattleCharas[static_cast<size_t>(slot)].object;
}

int32_t SparkTypeOf(const BattleObject* o) {
  if (o->type_index < 0 || o->type_index >= kBattleTypeCount) return 0;
  return BattleTypeParams[static_cast<size_t>(o->type_index)].SparkType;
}

// A mode entered by an activation: its timer, and its length scaled by the owner's ratio.
void StartActivatedMode(BattleObject* g, int32_t value, uint8_t mode, int16_t min_delay) {
  const float own = GaugeRatio(g);
  // Dividing by the owner's ratio undoes the scaling the caller applied when both come from the
  // same object: at ratio 0.5 a base of 550 arrives as 275 and the length becomes 550 again. A
  // ratio of 0 is left out to avoid the division.
  const float k = own == 0.0f || g->special_word == 10001 ? 1.0f : 1.0f / own;
  g->gauge_mode_timer = value;
  const float length = static_cast<float>(value) * k;
  // The limit of 30000 keeps the length inside 16 bits.
  g->mode_length = static_cast<int16_t>(TruncToInt32(length < 30000.0f ? length : 30000.0f));
  g->frames_in_mode = 0;
  // The delay is only ever raised, so a longer one already running is kept.
  if (g->mode_delay < min_delay) g->mode_delay = min_delay;
  g->gauge_mode = mode;
  g->magic_circuit = 0;
}

void SpawnCommonAt(BattleObject* object, int32_t pattern, int32_t dx, int32_t dy, int32_t flags_a, int32_t flags_b) {
  SpawnItem item;
  item.type = 8;
  item.pattern = pattern;
  item.x = dx;
  item.y = dy;
  item.flags_a = flags_a;
  item.flags_b = flags_b;
  SpawnCommonEffect(object, item);
}

// Number 26: the circuit activation into crimson heat or heat.
void ActivateCircuit(BattleObject* object, const ParticleBlock& b) {
  BattleObject* g = GaugeOwner(object);
  const bool twin_type = object->type_index == 2 || object->type_index == 8;
  bool crimson = false;
  if (object->activation_lock == 0 && RoundEndState == 0) {
    const float r = GaugeRatio(object);
    const int32_t spark = SparkTypeOf(g);
    if (g->gauge_mode == 5 || g->gauge_mode == 2) {
      const int32_t base = spark == 1 ? 750 : 500;
      // An object already in mode 3 passes on its remaining time; otherwise the base is scaled by
      // the ratio, so 0.5 gives 250, or 375 for spark type 1.
      const int32_t value = object->gauge_mode == 3 ? object->gauge_mode_timer
                                                    : (r == 0.0f ? 0 : TruncToInt32(r * static_cast<float>(base)));
      if (spark == 1) g->life = g->recoverable_life;
      StartActivatedMode(g, value, 3, 60);
      ShowNotice(object->team, 6);
      crimson = true;
    } else if (g->gauge_mode == 0 && g->magic_circuit >= 10000) {
      const int32_t value = object->gauge_mode == 1 ? object->gauge_mode_timer
                                                    : (r == 0.0f ? 0 : TruncToInt32(r * 550.0f));
      SpawnMaxEffect(object);
      StartActivatedMode(g, value, 1, 10);
      ShowNotice(object->team, 5);
    }
    int32_t dx = 0, dy = 0;
    WorldToObjectOffset(object, b[0], b[1], &dx, &dy);
    SpawnCommonAt(object, 187, dx, 0, 0x40, 0x1000);
    SpawnCommonAt(object, 186, dx, dy, 0x40, 0x1000);
  } else if (RoundEndState == 0) {
    SetGaugeMode(g, 0, 0, 0);
    g->magic_circuit = 0;
  }
  object->flash_mode = 5;
  object->flash_timer = 30;
  object->flash_length = 30;
  ScreenShakeFrames = 16;
  ScreenShakeKind = 0;
  if (crimson) SpawnCommonAt(object, twin_type ? 302 : 102, 0, 0, 0x50, 0x1CC0);
}

// A super move that pays no stored cost may set the side's stock words instead.
void SetStockWords(BattleObject* g, int32_t spent, int32_t stock) {
  if (!StockReady(g)) {
    g->stock_spent = static_cast<uint16_t>(spent);
    g->stock_word = g->stock_reserve = static_cast<uint16_t>(stock);
  } else if (spent == 0) {
    g->stock_word = g->stock_reserve = std::max(g->stock_word, static_cast<uint16_t>(stock));
  }
}

// The cut-in record, the stored cost or the stock words, and the super stop of number 50.
void SpawnCutInAndStop(BattleObject* object, const ParticleBlock& b, int32_t facing) {
  // A b[4] of 255 means no cut-in picture; the cost and the stop below still apply.
  if (b[4] != 255) {
    BattleParticle* p = Spawn(2000, 41, 0, 0, facing);
    if (p) {
      p->RunsWhileFrozen = 1;
      p->P[0] = object->slot;
      p->P[1] = b[4];
      p->P[4] = b[5] == 1 ? 1 : 0;
    }
  }
  // The charge goes to the active member of the root owner, so a move released by an owned object
  // is paid by the character behind it. A non-zero b[8] skips the payment and, if b[10] is set,
  // writes the stock words.
  if (b[8] == 0) {
    PayStoredModeValue(GetActiveMember(GetRootOwner(object)));
  } else if (b[10] != 0) {
    SetStockWords(GaugeOwner(GetActiveMember(GetRootOwner(object))), b[9], b[10]);
  }
  // This exit comes after the cost on purpose of order: a b[2] of 3 skips the common effect and
  // the stop, but the move has been charged.
  if (b[2] == 3) return;
  SpawnCommonAt(object, 90, 0, 0, 0x40, 0x1040);
  // Rearranges the words into the layout SpawnStop reads: slot, mode, frames, and the stamp flag
  // in word 7.
  ParticleBlock stop{};
  stop[0] = b[0];
  stop[1] = b[1];
  stop[2] = GetRootOwner(object)->slot;
  stop[3] = b[2];
  stop[4] = b[3];
  stop[5] = b[6];
  stop[7] = b[7];
  SpawnParticleEffect(stop, 10, facing, object);
}

}  // namespace

// Spawns an effect tied to an object. Nothing happens while the battle is paused, without an
// object, or when IsCharaRunning refuses it; the result is 1 either way.
int SpawnObjectParticle(BattleObject* object, int32_t number, const ParticleBlock& b, int32_t facing) {
  if (BattlePaused || !object || !IsCharaRunning(object)) return 1;
  // Anchored records keep their place relative to the anchor.
  BattleObject* anchor = object->kind >= kObjectKindOwnedFirst && object->parent ? object->parent : object;
  switch (number) {
    case 0:
    case 1: {
      // The position is stored relative to the anchor, so code using X and Y must add the anchor's
      // position to get a world point.
      BattleParticle* p = Spawn(number == 0 ? 5 : 6, number == 0 ? 20 : 90, WrapSub32(b[0], anchor->x),
                                WrapSub32(b[1], anchor->y), facing);
      if (!p) break;
      p->Anchor = anchor;
      if (number == 1) {
        p->VX = -2000;
        p->VY = -100;
        p->AX = 300;
        p->P[1] = b[0];
      }
      break;
    }
    case 4:
      SpawnStreak(object, b, facing);
      break;
    case 26:
      ActivateCircuit(object, b);
      break;
    case 50:
      SpawnCutInAndStop(object, b, facing);
      break;
    case 256: {
      BattleParticle* p = Spawn(17, 10, b[0], b[1], facing);
      if (!p) break;
      p->P[0] = b[2];
      p->P[1] = b[3];
      p->P[2] = b[4];
      p->RunsWhileFrozen = 1;
      p->Owner = object;
      break;
    }
    case 257: {
      BattleParticle* p = Spawn(277, 20000, b[0], b[1], facing);
      if (!p) break;
      p->VX = I16(RandMod(600) - 300);
      p->VY = I16(-300 - RandMod(1000));
      p->VZ = I16(RandMod(512) - 256);
      p->AY = 70;
      p->P[0] = b[2];
      p->P[1] = b[3];
      // The root owner is recorded here, not the object itself as in the neighbouring cases.
      p->Owner = GetRootOwner(object);
      break;
    }
    case 258: {
      BattleParticle* p = Spawn(278, 20000, b[0], b[1], facing);
      if (!p) break;
      p->P[2] = b[0];
      p->P[3] = b[1];
      const VdxFrame* frame = object->frame_record;
      // Without a body box the two offsets stay 0 and no draws are taken.
      const VdxBox* box = frame && frame->body_box_count > 0 && frame->body_boxes ? frame->body_boxes[0] : nullptr;
      if (box) {
        // Picks a point inside the first body box, with y counted back from y2. For x1 -20, x2 20
        // and a draw giving 15, x is -5 and is stored as -1280. A box of zero width still takes
        // its draw.
        const int32_t bx = box->x1 + RandMod(box->x2 - box->x1);
        const int32_t by = box->y2 - RandMod(box->y2 - box->y1);
        p->P[0] = WrapMul32(bx, 256);
        p->P[1] = WrapMul32(by, 256);
      }
      break;
    }
    case 259: {
      BattleParticle* p = Spawn(279, static_cast<int16_t>(b[4]), b[0], b[1], facing);
      if (!p) break;
      p->P[0] = b[2];
      p->P[1] = b[3];
      p->Owner = object;
      break;
    }
    case 260:
      SpawnMotionTrail(object, b, 282, facing);
      break;
    case 261:
      SpawnMotionEffect(object, b.data());
      break;
    case 1260:
      SpawnMotionTrail(object, b, 1282, facing);
      break;
    default:
      break;
  }
  return 1;
}
