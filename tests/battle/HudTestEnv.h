// A battle HUD under test: the battle state at its start values, a software device with its
// draw queue, the generated gauge sheets loaded from a temporary folder, and helpers that
// read back what the HUD queued or drew.
#pragma once

#include <gtest/gtest.h>

#include "../Quillkit/D3DTestEnv.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/DxEffect.h"
#include "Quillkit/GrpManager.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFrame.h"
#include "battle/BattleFixture.h"
#include "battle/BattleHud.h"
#include "battle/GaugeGraphics.h"
#include "battle/HudCounters.h"
#include "battle/SceneBattle.h"
#include "fixtures/HudSheetWriters.h"
#include "fixtures/ShaderFixtures.h"
#include "platform/image/Image.h"
#include "support/Golden.h"
#include "support/TempDir.h"

namespace tvos_test {

// One queued quad as the HUD asked for it: screen rectangle, texel rectangle, sheet.
struct QuadTrace {
  int x = 0, y = 0, w = 0, h = 0;
  int u = 0, v = 0, tw = 0, th = 0;
  int sheet = -1;  // gauge sheet number; -1 another texture, -2 untextured
  uint32_t colour = 0;
  bool operator==(const QuadTrace&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const QuadTrace& q) {
  return os << "{(" << q.x << "," << q.y << " " << q.w << "x" << q.h << ") texels (" << q.u << "," << q.v << " "
            << q.tw << "x" << q.th << ") sheet " << q.sheet << " colour " << std::hex << q.colour << std::dec << "}";
}

class HudTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    fixture::BattleFixture::SetUp();
    tvos_test::StartSoftwareDevice();
    ASSERT_TRUE(fixture::WriteGaugeSheets(dir_.path()));
    LoadGaugeGraphics();
    for (int n = 0; n < kGaugeSheetCount; ++n) ASSERT_NE(GaugeSheet(n), nullptr) << n;
    saved_types_ = BattleTypeParams;
    BattleMaxVitality = 11400;
    // The HUD is drawn after a simulated battle step, which opened the slow-motion gate.
    SlowMotionGateOpen = 1;
    FilterMode = 1;
    BlendMode = 1;
  }
  void TearDown() override {
    GrpResetQueue(nullptr);
    ReleaseAllEffects();
    for (int32_t slot = 0; slot < kHudFaceSetCount; ++slot) FreeCharaFaceGraphics(slot);
    ReleaseGaugeGraphics();
    BattleTypeParams = saved_types_;
    ShutdownGrpManager();
    ShutdownD3DSystem();
    fixture::BattleFixture::TearDown();
  }

  void WithShaders() {
    tvos_fixtures::WriteShaderSet(dir_.path(), ".txt");
    LoadShaders();
  }

  // The quads of one bucket in the order they were queued.
  static std::vector<QuadTrace> BucketTrace(uint32_t bucket) {
    std::vector<QuadTrace> out;
    // The buckets are one chain: this bucket's commands end at the next bucket's head.
    for (GrpDrawNode* n = g_GrpQueue.heads[bucket].next; n && n->kind != 0; n = n->next) {
      if (n->kind != kGrpKindQuad) continue;
      const auto* c = static_cast<const GrpDrawCommand*>(n);
      QuadTrace q;
      q.x = static_cast<int>(std::lround(c->v[0].x));
      q.y = static_cast<int>(std::lround(c->v[0].y));
      q.w = static_cast<int>(std::lround(c->v[3].x - c->v[0].x));
      q.h = static_cast<int>(std::lround(c->v[3].y - c->v[0].y));
      q.colour = c->v[0].diffuse;
      q.sheet = c->texture ? -1 : -2;
      for (int s = 0; s < kGaugeSheetCount; ++s)
        if (c->texture && c->texture == HandleTexture(GaugeSheet(s))) q.sheet = s;
      if (c->texture) {
        const float W = static_cast<float>(c->texture->width()), H = static_cast<float>(c->texture->height());
        q.u = static_cast<int>(std::lround(c->v[0].u * W - 0.5f));
        q.v = static_cast<int>(std::lround(c->v[0].v * H - 0.5f));
        q.tw = static_cast<int>(std::lround(c->v[3].u * W)) - q.u;
        q.th = static_cast<int>(std::lround(c->v[3].v * H)) - q.v;
      }
      out.insert(out.begin(), q);
    }
    return out;
  }

  // Executes the queue over a dark background and reads the frame back.
  static std::vector<uint32_t> RenderQueued() {
    ClearRenderTarget(gpu::kClearTarget, 0xFF202830);
    GrpExecuteQueue(nullptr);
    GrpResetQueue(nullptr);
    ClearEffectInstances();
    std::vector<uint32_t> out(640 * 480);
    g_pBackBuffer->ReadArgb(gpu::Rect{0, 0, 640, 480}, out.data(), 640);
    return out;
  }

  static void ExpectGolden(const std::string& name, const std::vector<uint32_t>& frame) {
    const std::string path = GoldenPath("battle", name);
    if (UpdateGoldenRequested()) {
      std::vector<uint8_t> png;
      ASSERT_TRUE(plat::image::EncodeImage(plat::image::FileFormat::kPng, frame.data(), 640, 480, 640, false, &png));
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                  static_cast<std::streamsize>(png.size()));
      GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing: run with --update-golden";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plat::image::Image golden;
    ASSERT_TRUE(plat::image::DecodeImage(bytes.data(), bytes.size(), &golden)) << path;
    ASSERT_EQ(golden.pixels.size(), frame.size());
    int wrong = 0;
    for (size_t i = 0; i < frame.size(); ++i)
      if ((frame[i] | 0xFF000000) != (golden.pixels[i] | 0xFF000000) && wrong++ < 5)
        ADD_FAILURE() << name << " pixel " << i % 640 << "," << i / 640 << std::hex << " is " << frame[i] << " not "
                      << golden.pixels[i];
    EXPECT_EQ(wrong, 0) << name;
  }

  ScopedTempDir dir_;
  std::array<BattleTypeParam, kBattleTypeCount> saved_types_{};
};

}  // namespace tvos_test
