// The effect layer on its own: which techniques a file names, the parameter storage and
// its texture references, and passes drawn straight into a small device.
#include "platform/effects/Effect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fx = plat::fx;
namespace gpu = plat::gpu;

// Compiles short technique texts into effects and checks what they offer, then draws with them
// into a 4x2 device and reads the pixels back. Names turn into integer handles through the find
// calls, with 0 for no match, and the handles go on to SetValue or DrawBatch. This helper passes
// the byte length along, so the data may contain zero bytes, and it gives null when the data is
// refused. The caller owns the effect and ends it with Release.
fx::Effect* Compile(const std::string& s) {
  return fx::Effect::Create(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(EffectFile, TechniquesAreThoseTheTextDeclares) {
  fx::Effect* e = Compile("// mono\r\ntechnique TecMono { pass P0 {} }\r\ntechnique  TecBloom_Make\r\n{ }\r\n");
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->FindTechnique("TecMono"), 0);
  EXPECT_NE(e->FindTechnique("TecBloom_Make"), 0);
  // A prefix of a declared name is another technique.
  EXPECT_EQ(e->FindTechnique("TecBloom"), 0);
  EXPECT_EQ(e->FindTechnique("TecNoise"), 0);
  EXPECT_EQ(e->FindTechnique(nullptr), 0);
  EXPECT_EQ(e->PassCount(e->FindTechnique("TecBloom_Make")), 2);
  e->Release();
}

TEST(EffectFile, EmptyOrUndeclaredDataIsRejected) {
  EXPECT_EQ(fx::Effect::Create(nullptr, 0), nullptr);
  EXPECT_EQ(Compile(""), nullptr);
  // The technique's name alone is not enough: without the keyword before it nothing is declared
  // and the data is refused.
  EXPECT_EQ(Compile("float fPower; // TecMono without the keyword"), nullptr);
  // A file that declares only techniques this layer has no program for compiles, but
  // offers nothing.
  fx::Effect* e = Compile("technique SomethingElse { }");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->FindTechnique("SomethingElse"), 0);
  EXPECT_EQ(e->FindParameter("fPower"), 0);
  e->Release();
}

TEST(EffectFile, CompiledImageNamesTechniquesInItsStringTable) {
  static const char kImage[] = "\x01\x09\xFF\xFE\x00\x00\x00\x08TecNoise\x00\x00\x00\x00Tec";
  // The length is given because the data has zero bytes inside, where a plain C string would end;
  // the minus one drops the literal's own terminator.
  std::string bin(kImage, sizeof kImage - 1);
  fx::Effect* e = Compile(bin);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->FindTechnique("TecNoise"), 0);
  EXPECT_EQ(e->FindTechnique("TecMono"), 0);
  e->Release();
}

TEST(EffectFile, ParametersAreThoseOfItsTechniques) {
  fx::Effect* e = Compile("technique TecFade_ExFade0 {}");
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->FindParameter("fPower"), 0);
  EXPECT_NE(e->FindParameter("tex_Fade"), 0);
  EXPECT_EQ(e->FindParameter("diff_uv"), 0);
  EXPECT_EQ(e->FindParameter("nonsense"), 0);
  const float v[4] = {0.25f, 1, 2, 3};
  // Only four bytes are passed, so just the first float is stored and the second stays 0 although
  // v[1] is 1.
  EXPECT_TRUE(e->SetValue(e->FindParameter("fPower"), v, 4));
  EXPECT_FLOAT_EQ(e->Floats(fx::Param::fPower)[0], 0.25f);
  EXPECT_FLOAT_EQ(e->Floats(fx::Param::fPower)[1], 0.0f);
  // 20 bytes are more than the four floats of v, so the call has to refuse by size before it reads
  // them.
  EXPECT_FALSE(e->SetValue(e->FindParameter("fPower"), v, 20));
  EXPECT_FALSE(e->SetValue(0, v, 4));
  e->Release();
}

TEST(EffectFile, BoundTexturesAreHeldUntilUnbound) {
  fx::Effect* e = Compile("technique TecMono {}");
  ASSERT_NE(e, nullptr);
  gpu::Texture* t = gpu::Texture::Create(16, 16, 0, gpu::Format::kA8R8G8B8, gpu::Pool::kManaged);
  const int h = e->FindParameter("tex_r");
  ASSERT_NE(h, 0);
  EXPECT_FALSE(e->SetValue(h, &t, 4));  // not a pointer's size
  EXPECT_TRUE(e->SetValue(h, &t, sizeof t));
  EXPECT_EQ(t->refs(), 2u);
  // Binding the same texture again must leave the count at two, one reference for the test and one
  // for the effect.
  EXPECT_TRUE(e->SetValue(h, &t, sizeof t));
  EXPECT_EQ(t->refs(), 2u);
  e->UnbindTextures();
  EXPECT_EQ(t->refs(), 1u);
  EXPECT_EQ(e->BoundTexture(fx::Param::tex_r), nullptr);
  // Bound once more so that Release has a reference to give back.
  EXPECT_TRUE(e->SetValue(h, &t, sizeof t));
  e->Release();  // the effect's own reference goes with it
  EXPECT_EQ(t->refs(), 1u);
  t->Release();
}

TEST(EffectFile, EveryNativeTechniqueHasAProgram) {
  const char* names[] = {"TecCharaDraw", "TecCharaDrawEx", "TecCharaDraw_Edge", "TecMagicCircuitDraw", "BgPointBlur",
                         "TecBloom", "TecBloom_Make", "TecBloom_Blt", "TecBloom_Fill", "TecSakuraBloom",
                         "TecSakuraBloom_Update", "TecSakuraBloom_Ready", "TecMono", "TecMonoFill",
                         "TecFade_ExFade0", "TecFade_ExFade1", "TecNormal", "TecNormalAngle", "TecNoise"};
  // The count matches the list above, so a technique added to the table without a name here fails
  // the test.
  EXPECT_EQ(fx::NativeTechniqueCount(), 19);
  for (const char* n : names) {
    const int i = fx::FindNativeTechnique(n);
    ASSERT_GE(i, 0) << n;
    EXPECT_GE(fx::NativeTechniquePassCount(i), 1) << n;
  }
}

// A 4x2 device target drawn into directly.
class EffectDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::PresentConfig c;
    c.width = 4, c.height = 2;
    c.format = gpu::Format::kA8R8G8B8;
    dev_ = gpu::GpuDevice::Create(nullptr, c);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use dev_ without
    // checking it.
    ASSERT_TRUE(dev_);
    dev_->SetViewport(gpu::Rect{0, 0, 4, 2});
    dev_->SetVertexFormat(0x1C4);
  }
  uint32_t Px(int x, int y) { return dev_->back_buffer()->Row32(y)[x]; }
  void Fill(const std::vector<uint32_t>& px) {
    dev_->back_buffer()->WriteArgb(gpu::Rect{0, 0, 4, 2}, px.data(), 4);
  }
  // Covers the whole target with two triangles that share the edge between corners 1 and 2, with
  // texture coordinates from 0 to 1. The result is 1 when a one-pass technique has drawn and 0
  // when nothing was. An unknown name goes through as handle 0.
  int Quad(fx::Effect* e, const char* tech, uint32_t colour = 0xFFFFFFFF) {
    gpu::Vertex v[4] = {{0, 0, 0, 1, colour, 0, 0, 0}, {4, 0, 0, 1, colour, 0, 1, 0},
                        {0, 2, 0, 1, colour, 0, 0, 1}, {4, 2, 0, 1, colour, 0, 1, 1}};
    const uint32_t ix[6] = {0, 1, 2, 3, 2, 1};
    return e->DrawBatch(dev_.get(), e->FindTechnique(tech), gpu::PrimitiveType::kTriangleList, 4, 2, ix, v, 32);
  }
  std::unique_ptr<gpu::GpuDevice> dev_;
};

TEST_F(EffectDraw, MonoGreysWhatIsOnTheScreenAndZeroPowerKeepsIt) {
  Fill({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFFFF00FF, 0xFF204060});
  fx::Effect* e = Compile("technique TecMono {}");
  gpu::Texture* screen = gpu::Texture::Create(4, 2, 0, gpu::Format::kA8R8G8B8, gpu::Pool::kManaged);
  std::vector<uint32_t> before(8);
  for (int i = 0; i < 8; ++i) before[i] = Px(i % 4, i / 4);
  gpu::Texture* target_tex = screen;
  // The pass reads the screen from this copy, so its source does not change while it writes the
  // target.
  screen->level0()->WriteArgb(gpu::Rect{0, 0, 4, 2}, before.data(), 4);
  ASSERT_TRUE(e->SetValue(e->FindParameter("tex_r"), &target_tex, sizeof target_tex));
  const float zero[4] = {0, 0, 0, 0};
  e->SetValue(e->FindParameter("fPower"), zero, 16);
  EXPECT_EQ(Quad(e, "TecMono"), 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Px(i % 4, i / 4), before[i]) << i;
  // At full power each pixel becomes its weighted grey: red gives 76.2, which is 0x4C, and green
  // 149.7, which rounds to 0x96. The weights add up to one, so white and mid grey stay as they
  // are.
  const float full[4] = {1, 1, 1, 0};
  e->SetValue(e->FindParameter("fPower"), full, 16);
  EXPECT_EQ(Quad(e, "TecMono"), 1);
  EXPECT_EQ(Px(0, 0), 0xFF4C4C4Cu);  // 0.299 x 255
  EXPECT_EQ(Px(1, 0), 0xFF969696u);  // 0.587 x 255
  EXPECT_EQ(Px(3, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Px(1, 1), 0xFF808080u);
  e->Release();
  screen->Release();
}

TEST_F(EffectDraw, ReadyEmptiesTheGlowTargetsAndLeavesTheFrame) {
  Fill(std::vector<uint32_t>(8, 0xFF112233));
  gpu::Surface* glow = gpu::Surface::Create(4, 2, gpu::Format::kA8R8G8B8, gpu::Pool::kDefault, gpu::kUsageRenderTarget);
  // Starts white, so that the zero read back later can only come from the draw.
  glow->Fill(0xFFFFFFFF);
  dev_->SetRenderTarget(1, glow);
  fx::Effect* e = Compile("technique TecSakuraBloom_Ready {}");
  EXPECT_EQ(Quad(e, "TecSakuraBloom_Ready"), 1);
  EXPECT_EQ(glow->Row32(1)[3], 0u);
  EXPECT_EQ(Px(2, 1), 0xFF112233u);
  // Unbound before the test drops its reference, so the device is not left with glow as a target.
  dev_->SetRenderTarget(1, nullptr);
  glow->Release();
  e->Release();
}

TEST_F(EffectDraw, NothingIsDrawnWithATechniqueTheFileLacksOrWhileLost) {
  Fill(std::vector<uint32_t>(8, 0xFF112233));
  fx::Effect* e = Compile("technique TecMono {}");
  // The layer has a program for TecNoise, but this file does not declare it, so the handle is 0
  // and nothing is drawn.
  EXPECT_EQ(Quad(e, "TecNoise"), 0);
  // From here even the declared technique must draw nothing; the pixel check below covers both
  // attempts.
  dev_->MarkLost(false);
  EXPECT_EQ(Quad(e, "TecMono"), 0);
  EXPECT_EQ(Px(0, 0), 0xFF112233u);
  e->Release();
}

}  // namespace
