// What each particle kind queues, as a reviewed trace of draw commands (one block per
// kind), and one reviewed picture of a spark burst and a flash ring through the software
// device. --update-golden (or TVOS_UPDATE_GOLDEN=1) rewrites both, to be looked at before
// they are committed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../Quillkit/D3DTestEnv.h"
#include "../support/Golden.h"
#include "Quillkit/GrpManager.h"
#include "battle/BattleCamera.h"
#include "battle/BattleFixture.h"
#include "battle/BattleParticles.h"
#include "battle/EffectTextures.h"
#include "platform/image/Image.h"
#include "shell/RandomStreams.h"

namespace {

// Runs particle records through StepAndDrawParticles and checks what they queue or paint against
// stored files. The fixture sets up what both tests share: the software device, the sheets in
// BattleEffectTextures, a fixed random seed and the screen transform. One test fills in each
// record by hand and writes the queue out as text; the other spawns through SpawnParticleEffect,
// executes the queue and reads the back buffer. The queue has to be reset after each pass, or the
// next one would carry the old commands along.
class ParticleGoldenTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    tvos_test::StartSoftwareDevice();
    // Sheets of our own: every 64-pixel cell a soft round spot, a tint per sheet.
    for (int k = 0; k < kBattleEffectTextureCount; ++k) {
      const int size = k == 4 ? 256 : 512;
      std::vector<uint32_t> px(static_cast<size_t>(size * size));
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const int cx = x % 64 - 32, cy = y % 64 - 32;
          const int d2 = cx * cx + cy * cy;
          // Alpha falls with the squared distance from the cell's centre: 255 at the centre, 192
          // at 16 pixels (255 - 63), 0 from 32 pixels on. The test for 1024 comes first because a
          // corner, with d2 at 2048, would give -255 and turn into a huge unsigned value.
          const uint32_t a = d2 >= 1024 ? 0 : static_cast<uint32_t>(255 - d2 * 255 / 1024);
          px[static_cast<size_t>(y * size + x)] = a << 24 | (0xFF - 0x20 * static_cast<uint32_t>(k)) << 16 | 0xC0FF;
        }
      }
      TextureHandle t = CreateManagedTexture(size, size, 0);
      (*t)->surface->WriteArgb(gpu::Rect{0, 0, size, size}, px.data(), size);
      BattleEffectTextures[k] = t;
    }
    // The seed is set once per test, not per row, so in the trace test a row that draws random
    // numbers shifts what the rows after it get. Adding or moving rows can therefore change later
    // blocks of the golden text.
    RandSeedStream(kMainRandStream, 12345);
    ResetBattleTimeScale();
    UpdateScreenTransform();
  }
  void TearDown() override {
    // Queued commands can hold textures, so the queue is emptied before the sheets are released,
    // and the sheets go before the manager and the device.
    GrpResetQueue(nullptr);
    for (TextureHandle& t : BattleEffectTextures) {
      if (t) ReleaseTextureObject(t);
      t = nullptr;
    }
    ShutdownGrpManager();
    ShutdownD3DSystem();
    BattleFixture::TearDown();
  }
};

// The commands of every bucket in queue order, one line each, positions to 0.1 pixel.
std::string TraceQueue() {
  std::ostringstream out;
  for (uint32_t b = 0; b < kMainQueueBuckets; ++b) {
    std::vector<const GrpDrawCommand*> cmds;
    for (GrpDrawNode* n = g_GrpQueue.heads[b].next; n && n->kind; n = n->next) {
      cmds.push_back(static_cast<const GrpDrawCommand*>(n));
    }
    // The list runs from the newest command to the oldest, so walking it backwards gives the order
    // of queueing.
    for (auto it = cmds.rbegin(); it != cmds.rend(); ++it) {
      const GrpDrawCommand* c = *it;
      const int vertices = c->kind == kGrpKindQuad ? 4 : c->kind == kGrpKindTriangle ? 3 : 2;
      char line[96];
      // The texture is written only as 1 or 0, since a pointer would differ from run to run and
      // break the comparison.
      std::snprintf(line, sizeof line, "  b%u k%u blend%u filter%u tex%d", b, c->kind, c->blend, c->filter,
                    c->texture ? 1 : 0);
      out << line;
      for (int v = 0; v < vertices; ++v) {
        std::snprintf(line, sizeof line, " (%.1f %.1f %08X)", static_cast<double>(c->v[v].x),
                      static_cast<double>(c->v[v].y), c->v[v].diffuse);
        out << line;
      }
      out << '\n';
    }
  }
  return out.str();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(ParticleGoldenTest, EachKindQueuesItsReviewedCommands) {
  struct Row {
    int16_t kind;
    uint8_t facing;
    std::vector<int32_t> p;
  } rows[] = {
      {2, 0, {}},           {4, 0, {}},        {4, 1, {}},          {7, 0, {}},
      {8, 0, {0}},          {8, 0, {1}},       {9, 0, {1}},         {10, 1, {2}},
      {11, 0, {30}},        {11, 1, {30}},     {12, 0, {0, 20, 30, 40}}, {13, 0, {130, 10, 20, 1, 25, 130}},
      {19, 0, {2, 0, 0, 0, 4}}, {20, 0, {1, 1, 0, 0, 4}}, {21, 0, {45, 30}}, {28, 0, {2, 2500, 30, 48, 48}},
      {256, 0, {}},         {257, 0, {300, -200}}, {258, 0, {1280, -640, 2560, -1280, 1}}, {259, 0, {}},
      {260, 0, {}},         {261, 0, {40, 40, -60, 80}}, {264, 0, {1, 1}}, {264, 0, {3, 4}},
      {270, 0, {30}},       {271, 0, {60}},    {272, 0, {90, 3, 20, 0, 0, 1}}, {273, 0, {30, 10}},
      {280, 0, {}},         {282, 0, {2560, -2560, 0, 0}}, {301, 0, {0, 2500, 0xF0F080, 320, 10}},
      {302, 0, {0, 1200, 0xF00000, 100, 8, 100, 30}}, {303, 0, {0, 0, 0xF00000, 192, 0, 0, 30}},
      {999, 0, {1, 2}},     {1257, 0, {30, 2, 0, 0, 0, 1}}, {1282, 0, {0, 0, 2560, -1280, 2, 0}},
      {1282, 0, {0, 0, 5120, -1280, 3, 1, 24}}, {2000, 1, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  std::ostringstream trace;
  for (const Row& r : rows) {
    // An empty pool keeps each block to one kind, and ensures that AllocParticle finds a free
    // slot; it returns null when there is none, and the result is used unchecked.
    ClearParticlePool();
    BattleParticle* p = AllocParticle();
    p->InUse = 1;
    p->Kind = r.kind;
    p->Facing = r.facing;
    p->Life = 8;
    p->LifeTotal = 20;
    p->X = 2560;
    p->Y = -6400;
    for (size_t k = 0; k < r.p.size() && k < p->P.size(); ++k) p->P[k] = r.p[k];
    // This row also sets P[8] to 1, the state the cut-in has after its set-up frame, which queues
    // nothing.
    if (r.kind == 2000) p->X = 672 * 128;
    StepAndDrawParticles();
    trace << "kind " << r.kind << " facing " << static_cast<int>(r.facing) << '\n' << TraceQueue();
    GrpResetQueue(nullptr);
  }
  tvos_test::ExpectTextMatchesGolden(tvos_test::GoldenPath("battle", "particle_kinds.txt"), trace.str());
}

TEST_F(ParticleGoldenTest, ASparkBurstAndAFlashRingMatchTheirReviewedPicture) {
  ParticleBlock burst{};
  burst[0] = -80 * 128;
  burst[1] = -120 * 128;
  burst[2] = 24;
  burst[4] = 2;
  SpawnParticleEffect(burst, 9, 0, nullptr);
  ParticleBlock ring{};
  ring[0] = 120 * 128;
  ring[1] = -160 * 128;
  ring[2] = 1;
  ring[3] = 24;
  SpawnParticleEffect(ring, 0, 0, nullptr);
  // Three passes age the records with their commands thrown away, so the picture shows the fourth
  // frame alone.
  for (int k = 0; k < 3; ++k) {
    StepAndDrawParticles();
    GrpResetQueue(nullptr);
  }
  ClearRenderTarget(gpu::kClearTarget, 0xFF101820);
  StepAndDrawParticles();
  GrpExecuteQueue(nullptr);
  GrpResetQueue(nullptr);
  std::vector<uint32_t> frame(640 * 480);
  g_pBackBuffer->ReadArgb(gpu::Rect{0, 0, 640, 480}, frame.data(), 640);
  const std::string path = tvos_test::GoldenPath("battle", "spark_burst_and_ring.png");
  // A run that rewrites the picture ends as skipped, so it can't be mistaken for a passing
  // comparison. Encoding is checked before the file is opened, which leaves the old picture in
  // place if it fails.
  if (tvos_test::UpdateGoldenRequested()) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(plat::image::EncodeImage(plat::image::FileFormat::kPng, frame.data(), 640, 480, 640, false, &png));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
    GTEST_SKIP() << "golden picture rewritten: " << path;
  }
  const std::string bytes = ReadFile(path);
  plat::image::Image golden;
  ASSERT_TRUE(plat::image::DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &golden)) << path;
  ASSERT_EQ(golden.pixels.size(), frame.size());
  int wrong = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    // Every differing pixel is counted, but only the first five are reported: with 8 wrong pixels
    // there are five messages and the final check shows 8.
    if (frame[i] != golden.pixels[i] && wrong++ < 5) {
      ADD_FAILURE() << "pixel " << i % 640 << "," << i / 640 << std::hex << " is " << frame[i] << " not "
                    << golden.pixels[i];
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
