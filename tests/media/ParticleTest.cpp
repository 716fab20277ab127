// The particle list and the two particle kinds: motion, lifetime, removal in one update,
// the sprite's size, alpha and sheet cell, the ring's envelope and its queued segments.
#include "media/Particle.h"

#include <gtest/gtest.h>

#include <vector>

#include "../Quillkit/D3DTestEnv.h"
#include "Quillkit/GrpManager.h"

namespace {

// Particles are stepped by UpdateParticles and turned into draw commands by DrawParticles, and the
// tests check both the particle fields and the commands found in the queue's buckets. Added
// particles are left to the shared ParticleList and never deleted by a test; TearDown clears it
// before the device goes.
class Particles : public tvos_test::D3DTest {
 protected:
  void TearDown() override {
    ClearParticles(&ParticleList);
    D3DTest::TearDown();
  }
  // The head is only an anchor, so the walk starts at its next node and ends at null or at a node
  // of kind 0. The pointers lead into the queue itself and are of use only until it is reset.
  static std::vector<GrpDrawCommand*> Bucket(uint32_t b) {
    std::vector<GrpDrawCommand*> out;
    for (GrpDrawNode* n = g_GrpQueue.heads[b].next; n && n->kind; n = n->next) out.push_back(static_cast<GrpDrawCommand*>(n));
    return out;
  }
};

TEST_F(Particles, MotionUsesTheVelocityBeforeTheStepAndEndsAtTheLifetime) {
  auto* p = new CParticlePrim();
  // Each update has s = 2 * 0.5 = 1. The offset goes 0, 2, 5 because the old velocity (2, then 3)
  // is added before the acceleration raises it. The third update takes p off the list, so only the
  // count is checked after it.
  p->velocity_x = 2, p->accel_x = 1, p->lifetime = 3, p->time_scale = 0.5f;
  ASSERT_TRUE(AddParticle(p));
  UpdateParticles(2);  // s = 1
  EXPECT_FLOAT_EQ(p->offset_x, 2);
  EXPECT_FLOAT_EQ(p->velocity_x, 3);
  EXPECT_FLOAT_EQ(p->age, 1);
  UpdateParticles(2);
  EXPECT_FLOAT_EQ(p->offset_x, 5);
  EXPECT_EQ(ParticleList.count, 1u);
  UpdateParticles(2);  // age 3: no longer below the lifetime
  EXPECT_EQ(ParticleList.count, 0u);

  AddParticle(new CParticlePrim());  // lifetime 0 ends in its first update
  UpdateParticles(0);
  EXPECT_EQ(ParticleList.count, 0u);
}

TEST_F(Particles, ConsecutiveDeadParticlesAreAllRemovedInOneUpdate) {
  std::vector<CParticlePrim*> keep;
  for (int i = 0; i < 6; ++i) {
    auto* p = new CParticlePrim();
    // Particles 1 and 2 are neighbours and 5 is the last: a removal that closes the gap and then
    // steps on would miss number 2. origin_x serves as a tag to show that the survivors keep their
    // order.
    p->lifetime = (i == 1 || i == 2 || i == 5) ? 0.5f : 10.0f;
    p->origin_x = static_cast<float>(i);
    AddParticle(p);
  }
  UpdateParticles(1);
  ASSERT_EQ(ParticleList.count, 3u);
  const float want[3] = {0, 3, 4};
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(ArrayPtrAt<CParticlePrim>(ParticleList, i)->origin_x, want[i]);
  EXPECT_EQ(DrawParticles(), 3);
  auto bars = Bucket(2);
  ASSERT_EQ(bars.size(), 2u);
  ClearParticles(&ParticleList);
  EXPECT_EQ(ParticleList.count, 0u);
  EXPECT_EQ(ParticleList.data, nullptr);
}

TEST_F(Particles, DirectionIsBroughtIntoOneTurn) {
  CParticlePrim p;
  SetParticleDirection(&p, 450, 2);
  EXPECT_NEAR(p.velocity_x, 2, 1e-5);
  EXPECT_NEAR(p.velocity_y, 0, 1e-5);
  SetParticleDirection(&p, -90, 2);
  EXPECT_NEAR(p.velocity_x, -2, 1e-5);
  EXPECT_NEAR(p.velocity_y, 0, 1e-5);
  SetParticleDirection(&p, 0, 3);
  EXPECT_NEAR(p.velocity_y, -3, 1e-5);  // 0 degrees points up the screen
  // Taking 360 from 1e30f leaves the float unchanged, so bringing it into range by repeated
  // subtraction would never end. Only the bound set by the speed is checked, as the angle itself
  // has no useful precision.
  SetParticleDirection(&p, 1e30f, 1);   // no endless walk
  EXPECT_LE(std::abs(p.velocity_x), 1.0f);
}

TEST_F(Particles, SpriteHalfWayIsNinetySixPixelsAtHalfAlphaOnCellSixteen) {
  TextureHandle sheet = CreateManagedTexture(512, 256, kFmtA8R8G8B8);
  auto* p = new CParticle_Normal();
  ArrayAppend(&p->textures, sheet);
  p->origin_x = 300, p->origin_y = 200, p->offset_x = 10;
  // Age 5 of 10 is half way: alpha is 255 / 2 cut to 127 (0x7F) and replaces the colour's own
  // 0xFF. The sheet has 512 / 64 = 8 columns, so cell 16 begins at texel row 128; the half texel
  // added puts the corner at 128.5.
  p->lifetime = 10, p->age = 5, p->colour = 0xFF336699;
  AddParticle(p);
  DrawParticles();
  auto q = Bucket(1);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]->v[0].x, 262.0f);  // 310 - 48
  EXPECT_EQ(q[0]->v[0].y, 152.0f);
  EXPECT_EQ(q[0]->v[3].x - q[0]->v[0].x, 96.0f);
  EXPECT_EQ(q[0]->v[0].diffuse, 0x7F336699u);
  EXPECT_EQ(q[0]->filter, 2);
  EXPECT_EQ(FilterMode, 1);
  // Cell 16: column 0, row 2 of 64-texel cells.
  EXPECT_FLOAT_EQ(q[0]->v[0].u, 0.5f / 512);
  EXPECT_FLOAT_EQ(q[0]->v[0].v, 128.5f / 256);
  EXPECT_EQ(p->half_width, 48);
  GrpResetQueue(nullptr);
  // The particle's texture list holds the sheet, so the particle goes before the sheet is
  // released.
  ClearParticles(&ParticleList);
  ReleaseTextureObject(sheet);
}

TEST_F(Particles, RingFadesInHoldsAndFadesOutAndDrawsThirtySegments) {
  RingParticleParams r;
  r.x = 320, r.y = 240, r.half_width = 0.1f, r.radius = 1;
  auto* p = new CParticle_RingTex(r);
  EXPECT_EQ(p->time_scale, 1.0f);
  p->lifetime = 10, p->growth = 0.5f;
  AddParticle(p);
  // Alpha is at half after a tenth of the life and full at its middle. The radius has grown by 0.5
  // * 1 from 1 to 1.5.
  UpdateParticles(1);  // t = 0.1
  EXPECT_EQ(p->ring.colour >> 24, 127u);
  EXPECT_FLOAT_EQ(p->ring.radius, 1.5f);
  EXPECT_FLOAT_EQ(p->ring.world[0], 0.5f);
  for (int i = 0; i < 4; ++i) UpdateParticles(1);
  EXPECT_EQ(p->ring.colour, 0xFFFFFFFFu);
  // Nine updates leave the age below the lifetime of 10, so p may still be read. Rounding in t can
  // tip the alpha to a neighbouring value, hence the tolerance of 1.
  for (int i = 0; i < 4; ++i) UpdateParticles(1);  // t = 0.9
  EXPECT_NEAR(static_cast<double>(p->ring.colour >> 24), 127, 1);
  DrawParticles();
  auto q = Bucket(10);
  ASSERT_EQ(q.size(), 30u);
  for (auto* c : q) {
    EXPECT_EQ(c->blend, 2);
    EXPECT_EQ(c->filter, 2);
  }
  // The commands carry mode 2, but the global modes must be back at 1 for whatever is drawn next.
  EXPECT_EQ(BlendMode, 1);
  EXPECT_EQ(FilterMode, 1);
  // The ring lies around the screen position.
  float minx = 1e9f, maxx = -1e9f;
  for (auto* c : q)
    for (auto& v : c->v) minx = std::min(minx, v.x), maxx = std::max(maxx, v.x);
  EXPECT_LT(minx, 320.0f);
  EXPECT_GT(maxx, 320.0f);
  EXPECT_NEAR((minx + maxx) / 2, 320.0f, 1.0f);
}

}  // namespace
