// The effect registry and the screen passes: which files are read, ids and shared effects,
// the indices that queued commands carry, parameter values from the rectangle rules, the
// references instances hold, the fallbacks without effect files, and what the passes do to
// the frame.
#include "Quillkit/DxEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <vector>

#include "D3DTestEnv.h"
#include "fixtures/ShaderFixtures.h"
#include "platform/image/Image.h"
#include "shell/AppMain.h"
#include "support/TempDir.h"

namespace {

using tvos_test::D3DTest;

// Walks the queue's single linked list from its start, which is also the order of drawing. The
// list threads through nodes whose kind is zero; these are not commands, so the cast to
// GrpDrawCommand is valid only after the kind test.
std::vector<GrpDrawCommand*> Commands() {
  std::vector<GrpDrawCommand*> out;
  for (GrpDrawNode* n = g_GrpQueue.heads; n; n = n->next)
    if (n->kind) out.push_back(static_cast<GrpDrawCommand*>(n));
  return out;
}

// A 24-bit BMP of `rows` equal rows of grey values.
std::string GreyRowBmp(const std::vector<uint8_t>& grey, uint32_t rows = 1) {
  // BMP rows are padded to a multiple of four bytes. Two grey values need 6 bytes and get 8, so a
  // one-row picture is 54 + 8 = 62 bytes long.
  const uint32_t w = static_cast<uint32_t>(grey.size()), row = (w * 3 + 3) & ~3u, size = 54 + row * rows;
  std::string b(size, '\0');
  // Stores a number byte by byte, lowest first, so the header comes out the same on a host of any
  // byte order and needs no aligned address.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  // A positive height means the rows are stored bottom-up. That makes no difference here because
  // the rows are equal.
  put32(2, size), put32(10, 54), put32(14, 40), put32(18, w), put32(22, rows);
  // Planes and bits per pixel are 16-bit fields. Setting the low byte is enough, as the string was
  // filled with zeros.
  b[26] = 1, b[28] = 24;
  put32(34, row * rows);
  // The three bytes of a pixel get the same value, so the blue, green, red order of the format
  // does not matter. The padding bytes keep their zeros.
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < w; ++x)
      b[54 + y * row + 3 * x] = b[55 + y * row + 3 * x] = b[56 + y * row + 3 * x] = static_cast<char>(grey[x]);
  return b;
}

// Fixture with the frame targets set up and a folder for effect files and masks. dir_ is a member,
// so it exists before SetUp runs and outlives TearDown.
class Effects : public D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    tvos_test::SetUpFrameTargets();
  }
  // Undoes SetUp from the inside out. Instance values can hold references to the frame textures,
  // so they go before the frame targets, and the base class with its device comes last.
  void TearDown() override {
    ClearEffectInstances();
    ReleaseEffectTextures();
    tvos_test::TearDownFrameTargets();
    D3DTest::TearDown();
  }
  // Writes the effect files and then loads them. LoadShaders reads the mask and noise pictures as
  // well, so a test that needs those must write them before calling this, or load again
  // afterwards.
  void WithShaders(const char* ext = ".txt") {
    tvos_fixtures::WriteShaderSet(dir_.path(), ext);
    LoadShaders();
  }
  static gpu::Surface* Frame(int i = 0) { return (*FrameTextures[i])->surface; }
  static uint32_t FramePx(int x, int y, int i = 0) { return Frame(i)->Row32(y)[x]; }
  // Sets the visible 640x480 part of frame 0 from a function of the position. Touch follows once
  // after the direct writes through Row32, as it does wherever this file changes pixels that way.
  static void FillFrame(uint32_t (*f)(int x, int y)) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) Frame()->Row32(y)[x] = f(x, y);
    Frame()->Touch();
  }
  // Buffer, rectangle and row length all come from the texture's desc instead of w and h, so the
  // three agree even if creation settled on another size. The caller owns the handle and has to
  // release it.
  static TextureHandle Solid(int w, int h, uint32_t argb) {
    TextureHandle t = CreateManagedTexture(w, h, kFmtA8R8G8B8);
    std::vector<uint32_t> px(static_cast<size_t>((*t)->desc.width) * (*t)->desc.height, argb);
    (*t)->surface->WriteArgb(gpu::Rect{0, 0, static_cast<int>((*t)->desc.width), static_cast<int>((*t)->desc.height)},
                             px.data(), static_cast<int>((*t)->desc.width));
    return t;
  }
  // Draws what is queued and empties both lists. The order matters: commands name their instance
  // by index, so the instances must still be there while the queue executes. Clearing them
  // afterwards also restarts the indices for the next pass.
  static void Execute() {
    GrpExecuteQueue(nullptr);
    GrpResetQueue(nullptr);
    ClearEffectInstances();
  }
  // The value an instance holds for a parameter, as floats.
  static std::vector<float> Value(CDxEffTag* tag, const char* name) {
    // The name is turned into a handle by the instance's own effect, then looked for among the
    // values set on the instance. A parameter that was not set gives an empty vector, so a
    // comparison fails cleanly instead of reading stray memory.
    const int h = tag->record->effect->FindParameter(name);
    for (uint32_t i = 0; i < tag->params.count; ++i) {
      auto* p = ArrayPtrAt<CDxEffParam>(tag->params, i);
      if (p->handle != h) continue;
      std::vector<float> v(p->size / 4);
      std::memcpy(v.data(), p->value, v.size() * 4);
      return v;
    }
    return {};
  }
  // Like Value, but the stored bytes are a texture pointer. A null result means the parameter is
  // set to no texture; address 1 stands for a missing parameter, so the two cannot be confused.
  // The pointer is borrowed: no reference is added.
  static gpu::Texture* TextureValue(CDxEffTag* tag, const char* name) {
    const int h = tag->record->effect->FindParameter(name);
    for (uint32_t i = 0; i < tag->params.count; ++i) {
      auto* p = ArrayPtrAt<CDxEffParam>(tag->params, i);
      if (p->handle != h || p->kind != kEffectParamTexture) continue;
      gpu::Texture* t;
      std::memcpy(&t, p->value, sizeof t);
      return t;
    }
    return reinterpret_cast<gpu::Texture*>(uintptr_t{1});  // "no such parameter"
  }
  // The newest instance is the last in the list. Slot 0 is a placeholder once something has been
  // queued, so this is meant for use right after a pass that succeeded.
  static CDxEffTag* LastInstance() {
    return EffectInstanceList.count ? ArrayPtrAt<CDxEffTag>(EffectInstanceList, EffectInstanceList.count - 1) : nullptr;
  }
  tvos_test::ScopedTempDir dir_;
};

TEST_F(Effects, FilesAreTxtWhenTheCharacterFileIsTxtElseCfx) {
  // The same call is made before and after sh_chara.txt appears, so the choice must be made at
  // call time. No sh_mono.txt exists at either moment: the character file alone decides the
  // extension for the others.
  EXPECT_EQ(BuildShaderPath(".\\Shader\\sh_mono"), ".\\Shader\\sh_mono.cfx");
  tvos_test::WriteFile(dir_.path() / "Shader" / "sh_chara.txt", "technique TecCharaDraw {}");
  EXPECT_EQ(BuildShaderPath(".\\Shader\\sh_mono"), ".\\Shader\\sh_mono.txt");
}

TEST_F(Effects, EveryTechniqueRegistersUnderItsIdFromEitherForm) {
  // The position in this table gives the expected id, one higher than the index: TecMono stands at
  // index 12 and must register as 13. A new name in the middle would shift the ids after it.
  const char* names[] = {"TecCharaDraw", "TecCharaDrawEx", "TecCharaDraw_Edge", "TecMagicCircuitDraw", "BgPointBlur",
                         "TecBloom", "TecBloom_Make", "TecBloom_Blt", "TecBloom_Fill", "TecSakuraBloom",
                         "TecSakuraBloom_Update", "TecSakuraBloom_Ready", "TecMono", "TecMonoFill",
                         "TecFade_ExFade0", "TecFade_ExFade1", "TecNormal", "TecNormalAngle", "TecNoise"};
  for (const char* ext : {".txt", ".cfx"}) {
    // The second round needs a clean folder. If sh_chara.txt stayed from the first, the ".txt"
    // form would be chosen again and the ".cfx" files would go untested. Emptying the registry
    // keeps old entries from passing for new ones.
    std::filesystem::remove_all(dir_.path() / "Shader");
    ReleaseAllEffects();
    InitEffectRegistry();
    WithShaders(ext);
    for (uint32_t id = 1; id <= 19; ++id) {
      EffectTechniqueEntry* e = FindEffectTechnique(names[id - 1]);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->id, id) << ext << " " << names[id - 1];
      EXPECT_NE(e->technique, 0);
    }
  }
  // Every entry compiled its own effect from its file: the three mono entries do not share.
  EXPECT_NE(FindEffectTechnique("TecMono")->record->effect, FindEffectTechnique("TecBloom")->record->effect);
}

TEST_F(Effects, MissingFilesLeaveEntriesWithoutTechnique) {
  // With no files on disk the names can still be looked up, but their entries carry id 0. That is
  // why the result is dereferenced here without a null check.
  LoadShaders();
  EXPECT_EQ(FindEffectTechnique("TecMono")->id, 0u);
  // Three different reasons for no instance: 13 belongs to TecMono, whose file was not found, 0 is
  // the id of entries that failed to load, and 500 is far above the ids in use.
  EXPECT_EQ(CreateEffectInstance(13), nullptr);
  EXPECT_EQ(CreateEffectInstance(0), nullptr);
  EXPECT_EQ(CreateEffectInstance(500), nullptr);
  EXPECT_EQ(QueueEffectByName("TecMono"), nullptr);
  // A failed lookup must leave the index at 0, or the commands queued next would point at an
  // instance that does not exist.
  EXPECT_EQ(CurrentEffectIndex, 0);
  // The sakura file is only ever the ".txt" one.
  tvos_fixtures::WriteShaderSet(dir_.path(), ".cfx");
  // After this the sakura technique exists on disk only in a ".cfx" file, which must be ignored.
  // TecMono getting its id 13 from the same load shows that the other files were read in that
  // form.
  std::filesystem::remove(dir_.path() / "Shader" / "sh_bloom_sakura.txt");
  tvos_test::WriteFile(dir_.path() / "Shader" / "sh_bloom_sakura.cfx", "technique TecSakuraBloom {}");
  LoadShaders();
  EXPECT_EQ(FindEffectTechnique("TecSakuraBloom")->id, 0u);
  EXPECT_EQ(FindEffectTechnique("TecMono")->id, 13u);
}

TEST_F(Effects, ARepeatedTechniqueNameSharesTheEffect) {
  WithShaders();
  // A borrowed pointer. It stays valid through the test because the registry's own TecMono entry
  // keeps its reference.
  plat::fx::Effect* fx = FindEffectTechnique("TecMono")->record->effect;
  const uint32_t refs = fx->refs();
  // Slot 30 is given a name that is already registered, so it takes one more reference on the
  // existing effect instead of compiling a second one.
  RegisterEffectTechnique(nullptr, 30, "TecMono");
  EXPECT_EQ(fx->refs(), refs + 1);
  EXPECT_EQ(ArrayPtrAt<EffectTechniqueEntry>(EffectTechniqueRegistry, 30)->record->effect, fx);
  RegisterEffectTechnique(nullptr, 30, nullptr);  // replaces the slot, dropping its reference
  EXPECT_EQ(fx->refs(), refs);
  // Registering without a name leaves the slot in the registry with technique 0, which marks it as
  // unusable.
  EXPECT_EQ(ArrayPtrAt<EffectTechniqueEntry>(EffectTechniqueRegistry, 30)->technique, 0);
}

TEST_F(Effects, CommandsCarryTheIndexOfTheInstanceQueuedBeforeThem) {
  WithShaders();
  // The four rectangles go into rising buckets, 10 to 13, so the list gives them back in the order
  // they were queued and c[0] to c[3] match the calls below. Within one bucket the order would be
  // reversed.
  EXPECT_NE(QueueEffectByName("TecMono"), nullptr);
  GrpDrawColorRect(nullptr, 0, 0, 1, 1, 0, 0, 0, 0, 10);
  EXPECT_NE(QueueEffectByName("TecNoise"), nullptr);
  GrpDrawColorRect(nullptr, 0, 0, 1, 1, 0, 0, 0, 0, 11);
  QueueEffectInstance(nullptr);
  GrpDrawColorRect(nullptr, 0, 0, 1, 1, 0, 0, 0, 0, 12);
  // An unknown name has the same effect on the following commands as queueing null: they carry
  // index 0, not the index of the last instance that worked.
  EXPECT_EQ(QueueEffectByName("NoSuchTechnique"), nullptr);
  GrpDrawColorRect(nullptr, 0, 0, 1, 1, 0, 0, 0, 0, 13);
  const auto c = Commands();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0]->effect, 1);
  EXPECT_EQ(c[1]->effect, 2);
  EXPECT_EQ(c[2]->effect, 0);
  EXPECT_EQ(c[3]->effect, 0);
  EXPECT_EQ(EffectInstanceList.count, 3u);  // the placeholder and two instances
  // With three entries in the list the usable indices are 1 and 2. Index 0 is the placeholder and
  // 3 is one past the end; both give null.
  EXPECT_EQ(ApplyEffectInstance(0), nullptr);
  EXPECT_EQ(ApplyEffectInstance(3), nullptr);
  EXPECT_NE(ApplyEffectInstance(2), nullptr);
  ClearEffectInstances();
  // Clearing removes the placeholder too, so the count drops to 0 and not to 1.
  EXPECT_EQ(EffectInstanceList.count, 0u);
  EXPECT_EQ(CurrentEffectIndex, 0);
}

TEST_F(Effects, QueuedInstancesOutliveTheShadersBeingLoadedAgain) {
  WithShaders();
  ASSERT_NE(QueueEffectByName("TecMono"), nullptr);
  GrpDrawColorRect(nullptr, 0, 0, 4, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 10);
  QueueEffectInstance(nullptr);
  // The queued command still names instance 1 while the registry is rebuilt underneath it.
  LoadShaders();  // every entry replaced
  CDxEffTag* tag = ApplyEffectInstance(1);
  ASSERT_NE(tag, nullptr);
  // The instance goes on using the record it was made from. As that one is still in use, its
  // address cannot have been given to the new record, so comparing the pointers is meaningful.
  EXPECT_NE(tag->record, FindEffectTechnique("TecMono")->record);
  // Draws through the old record after its registry entry is gone, which would fail if the
  // instance did not keep it alive.
  Execute();
}

TEST_F(Effects, BloomParametersFollowTheRectangleRulesAndClamp) {
  WithShaders();
  TextureHandle src = CreateManagedTexture(200, 100, kFmtA8R8G8B8);  // real 256 x 128
  BloomEffectParams p;
  // The shift of -1 lies below the allowed range and must arrive as 0, while the value 0.5 passes
  // unchanged.
  p.mode = 3, p.x = 10, p.y = 20, p.w = 100, p.h = 50, p.shift = -1, p.value = 0.5f;
  p.source = src, p.source_x = 4, p.source_y = 8, p.source_w = 64, p.source_h = 32;
  p.bucket = 300;
  EXPECT_EQ(DrawBloomEffect(&p), 1);
  CDxEffTag* tag = LastInstance();
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->technique, FindEffectTechnique("TecBloom_Fill")->technique);
  EXPECT_EQ(Value(tag, "fShift"), std::vector<float>{0.0f});
  EXPECT_EQ(Value(tag, "fValue"), std::vector<float>{0.5f});
  // Positions move in by half a texel and sizes shrink by half a texel, both divided by the real
  // texture size: x = 4 becomes 4.5 / 256 and a width of 64 becomes 63.5 / 256. Dividing by the
  // logical 200 x 100 would be wrong.
  EXPECT_EQ(Value(tag, "src_uv"), (std::vector<float>{4.5f / 256, 8.5f / 128}));
  EXPECT_EQ(Value(tag, "src_wh"), (std::vector<float>{63.5f / 256, 31.5f / 128}));
  EXPECT_EQ(Value(tag, "src_texel"), (std::vector<float>{1.0f / 256, 1.0f / 128}));
  // The same rule applied to the frame, whose real size is 1024 x 512: x = 10 gives 10.5 / 1024
  // and y = 20 gives 20.5 / 512.
  EXPECT_EQ(Value(tag, "diff_uv"), (std::vector<float>{10.5f / 1024, 20.5f / 512}));
  EXPECT_EQ(Value(tag, "diff_wh"), (std::vector<float>{99.5f / 1024, 49.5f / 512}));
  EXPECT_EQ(TextureValue(tag, "src_texture"), HandleTexture(src));
  EXPECT_EQ(TextureValue(tag, "diffuse_texture"), HandleTexture(FrameTextures[0]));
  EXPECT_EQ(TextureValue(tag, "temp_textureA"), HandleTexture(FrameTextures[1]));
  EXPECT_EQ(TextureValue(tag, "temp_textureB"), HandleTexture(FrameTextures[2]));
  const auto c = Commands();
  ASSERT_EQ(c.size(), 1u);
  // A command's effect number is the position of its instance in the list, so for the newest
  // instance it is the count less one.
  EXPECT_EQ(c[0]->effect, EffectInstanceList.count - 1);
  EXPECT_EQ(CurrentEffectIndex, 0);  // the pass ends with no instance current
  ClearEffectInstances();
  ReleaseTextureObject(src);
}

TEST_F(Effects, FadeBlurAndNormalAngleParameters) {
  WithShaders();
  TextureHandle pic = Solid(640, 480, 0xFFFF0000);
  // A negative fade is clamped to 0 before it reaches the effect.
  EXPECT_EQ(DrawFadeEffect(pic, -0.5f, 271), 1);
  EXPECT_EQ(Value(LastInstance(), "fPower"), std::vector<float>{0.0f});

  // The point blur queues nothing without this picture. It is written after the first load, so
  // LoadShaders has to run a second time to pick it up.
  tvos_test::WriteFile(dir_.path() / "grp" / "_NewFx" / "EXFADE08.bmp", GreyRowBmp({0, 255}));
  LoadShaders();
  PointBlurParams b;
  b.w = 640, b.h = 480, b.centre_x = 320, b.centre_y = 240, b.power = 0.02f, b.value = 1, b.colour_correction = 0.25f;
  b.bucket = 11;
  EXPECT_EQ(DrawPointBlurEffect(&b), 1);
  // The centre is a point and not a texel corner, so no half texel is added: 320 / 1024 and 240 /
  // 512.
  EXPECT_EQ(Value(LastInstance(), "diff_centeruv"), (std::vector<float>{320.0f / 1024, 240.0f / 512}));
  EXPECT_EQ(Value(LastInstance(), "fColorHosei"), std::vector<float>{0.25f});

  NormalAngleParams n;
  // The angle is counted in whole turns, so 0.25 is 90 degrees.
  n.centre_x = 320, n.centre_y = 240, n.w = 100, n.h = 50, n.power = 4, n.angle = 0.25f, n.bucket = 456;
  EXPECT_EQ(DrawNormalAngleEffect(&n), 1);
  const auto uv = Value(LastInstance(), "diff_uv"), m = Value(LastInstance(), "diff_texel_matrix");
  const auto size = Value(LastInstance(), "diff_size");
  ASSERT_EQ(uv.size(), 2u);
  ASSERT_EQ(m.size(), 4u);
  // A quarter turn takes the corner (-50, -25) to (25, -50) about the centre.
  EXPECT_NEAR(uv[0], 345.5f / 1024, 1e-5);
  // The turned corner lies at 320 + 25 = 345 and 240 - 50 = 190 on the screen; the texture
  // coordinates add the half texel to both.
  EXPECT_NEAR(uv[1], 190.5f / 512, 1e-5);
  // The matrix holds the two turned edges of the rectangle in texture units. The width edge (100,
  // 0) becomes (0, 100), giving 0 and 100 / 512; the height edge (0, 50) becomes (-50, 0), giving
  // -50 / 1024 and 0.
  EXPECT_NEAR(m[0], 0.0f, 1e-5);
  EXPECT_NEAR(m[1], 100.0f / 512, 1e-5);
  EXPECT_NEAR(m[2], -50.0f / 1024, 1e-5);
  EXPECT_NEAR(m[3], 0.0f, 1e-5);
  EXPECT_EQ(size, (std::vector<float>{639.5f / 1024, 479.5f / 512}));
  const auto c = Commands();
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c.back()->texture, HandleTexture(FrameTextures[1]));  // bucket 456, the last
  // The vertex is at the same turned corner as diff_uv, but without the half texel, because it is
  // a screen position.
  EXPECT_NEAR(c.back()->v[0].x, 345.0f, 1e-3);
  EXPECT_NEAR(c.back()->v[0].y, 190.0f, 1e-3);
  ClearEffectInstances();
  ReleaseTextureObject(pic);
}

TEST_F(Effects, ClearingInstancesReleasesTheTexturesTheirValuesHold) {
  WithShaders();
  gpu::Texture* frame = HandleTexture(FrameTextures[0]);
  // Counts are compared with this starting value, since the frame targets hold references of their
  // own.
  const uint32_t before = frame->refs();
  TextureHandle pic = Solid(640, 480, 0xFFFFFFFF);
  DrawMonoEffect(pic, 0xFFFFFFFF, 1);
  EXPECT_EQ(frame->refs(), before + 1);  // tex_r
  Execute();                              // the values were applied to the effect and dropped again
  EXPECT_EQ(frame->refs(), before);
  // The temporary lives until the end of this statement, so the pass may read the parameters
  // during the call but must not keep the pointer.
  DrawBloomEffect(std::make_unique<BloomEffectParams>().get());
  EXPECT_GT(frame->refs(), before);
  ClearEffectInstances();
  // The queue has not been reset at this point. The count returning to its start therefore shows
  // that the instance values held the extra references, not the queued command.
  EXPECT_EQ(frame->refs(), before);
  GrpResetQueue(nullptr);
  ReleaseTextureObject(pic);
}

TEST_F(Effects, WithoutEffectFilesMonoAndFadeDrawPlainlyAndTheRestQueueNothing) {
  LoadShaders();
  TextureHandle pic = Solid(640, 480, 0xFF00FF00);
  EXPECT_EQ(DrawMonoEffect(pic, 0xFFFFFFFF, 1), 1);
  EXPECT_EQ(DrawFadeEffect(pic, 0.5f, 300), 1);
  BloomEffectParams bl;
  PointBlurParams pb;
  NoiseEffectParams nz;
  NormalAngleParams na;
  // These four passes have no plain form to fall back on, so they report 0 and queue no command.
  EXPECT_EQ(DrawBloomEffect(&bl), 0);
  EXPECT_EQ(DrawPointBlurEffect(&pb), 0);
  EXPECT_EQ(DrawNoiseEffect(&nz), 0);
  EXPECT_EQ(DrawNormalAngleEffect(&na), 0);
  const auto c = Commands();
  ASSERT_EQ(c.size(), 2u);
  for (auto* cmd : c) {
    // Index 0 means the fallback commands draw without an effect, using just the picture they were
    // given.
    EXPECT_EQ(cmd->effect, 0);
    EXPECT_EQ(cmd->texture, HandleTexture(pic));
  }
  Execute();
  EXPECT_EQ(FramePx(100, 100), 0xFF00FF00u);
  ReleaseTextureObject(pic);
}

TEST_F(Effects, PassesWithoutTheirTexturesQueueNothing) {
  WithShaders();  // no EXFADE08 and no noise texture
  PointBlurParams pb;
  NoiseEffectParams nz;
  // The effects are loaded here but their pictures are missing. The passes must find that out
  // before queueing anything, so that neither a command nor a current instance is left behind.
  EXPECT_EQ(DrawPointBlurEffect(&pb), 0);
  EXPECT_EQ(DrawNoiseEffect(&nz), 0);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(CurrentEffectIndex, 0);
}

uint32_t Stripes(int x, int) { return x % 3 == 0 ? 0xFFFF0000 : x % 3 == 1 ? 0xFF00FF00 : 0xFF0000FF; }

TEST_F(Effects, MonoTurnsTheFrameGreyAndZeroPowerLeavesIt) {
  WithShaders();
  TextureHandle pic = Solid(640, 480, 0xFFFFFFFF);
  FillFrame(Stripes);
  // At power 0 the pass still draws, so this checks that it gives back each stripe exactly. The
  // second pass below then starts from an unchanged frame.
  DrawMonoEffect(pic, 0xFFFFFFFF, 0);
  Execute();
  for (int x = 0; x < 6; ++x) EXPECT_EQ(FramePx(x, 7), Stripes(x, 7)) << x;
  DrawMonoEffect(pic, 0xFFFFFFFF, 1);
  Execute();
  // The usual luma weights: red 0.299 x 255 is 76 or 4C, green 0.587 x 255 is 150 or 96, blue
  // 0.114 x 255 is 29 or 1D.
  EXPECT_EQ(FramePx(0, 7), 0xFF4C4C4Cu);
  EXPECT_EQ(FramePx(1, 7), 0xFF969696u);
  EXPECT_EQ(FramePx(2, 7), 0xFF1D1D1Du);
  EXPECT_EQ(FramePx(639, 479), 0xFF4C4C4Cu);  // 639 = 3 x 213
  ReleaseTextureObject(pic);
}

TEST_F(Effects, FadeShowsNothingAtZeroAllAtOneAndWipesAlongTheMask) {
  // The mask lies over the screen texel for pixel: dark on the left half, bright on the right.
  std::vector<uint8_t> mask(640, 0);
  // Column 320 is the first bright one, which is why it is checked again at the end.
  std::fill(mask.begin() + 320, mask.end(), 255);
  tvos_test::WriteFile(dir_.path() / "grp" / "EXFADE.bmp", GreyRowBmp(mask, 16));  // a texture of 16 rows
  WithShaders();
  ASSERT_NE(HandleTexture(EffectFadeTexture), nullptr);
  TextureHandle pic = Solid(640, 480, 0xFFFF0000);
  FillFrame([](int, int) { return 0xFF0000FFu; });
  // Pixel (0, 0) lies under the darkest part of the mask. Even there a fade of 0 must show
  // nothing.
  DrawFadeEffect(pic, 0, 300);
  Execute();
  EXPECT_EQ(FramePx(0, 0), 0xFF0000FFu);
  EXPECT_EQ(FramePx(639, 479), 0xFF0000FFu);
  DrawFadeEffect(pic, 0.5f, 300);
  Execute();
  EXPECT_EQ(FramePx(0, 0), 0xFFFF0000u);      // the dark end of the mask goes first
  EXPECT_EQ(FramePx(639, 240), 0xFF0000FFu);  // the bright end still waits
  // At full power the brightest part of the mask must be covered as well, including its first
  // column.
  DrawFadeEffect(pic, 1, 300);
  Execute();
  EXPECT_EQ(FramePx(639, 479), 0xFFFF0000u);
  EXPECT_EQ(FramePx(320, 240), 0xFFFF0000u);
  ReleaseTextureObject(pic);
}

TEST_F(Effects, BloomMakeAndFillBlurTheRectangleOnly) {
  WithShaders();
  FillFrame([](int x, int) { return x < 320 ? 0xFF000000u : 0xFFFFFFFFu; });
  BloomEffectParams p;
  // The rectangle covers x 200 to 439 and y 100 to 299, with the black and white border at x = 320
  // running through it.
  p.x = 200, p.y = 100, p.w = 240, p.h = 200, p.shift = 1, p.value = 1, p.bucket = 300;
  p.mode = 3;
  DrawBloomEffect(&p);
  p.mode = 1;
  DrawBloomEffect(&p);  // queued last in the bucket: drawn first
  Execute();
  // This pixel was pure black next to white. A value well between the two shows that the blur
  // mixed both sides; one channel is enough because the picture is grey.
  const uint32_t edge = FramePx(319, 150) & 0xFF;
  EXPECT_GT(edge, 0x20u);
  EXPECT_LT(edge, 0xE0u);
  EXPECT_EQ(FramePx(250, 150), 0xFF000000u);  // far from the edge the blur changes nothing
  EXPECT_EQ(FramePx(319, 50), 0xFF000000u);   // outside the rectangle
  // White next to the border but below the rectangle, so it must stay pure white.
  EXPECT_EQ(FramePx(320, 350), 0xFFFFFFFFu);
}

TEST_F(Effects, QuietPassesLeaveTheFrameAsItWas) {
  tvos_test::WriteFile(dir_.path() / "grp" / "_NewFx" / "EXFADE08.bmp", GreyRowBmp({128, 128}));
  tvos_test::WriteFile(dir_.path() / "grp" / "_NewFx" / "cha_noise00.bmp", GreyRowBmp({0, 255, 64, 200}));
  WithShaders();
  // Neighbouring pixels in a row differ by 7 x 0x010203, so a pass that samples even one texel to
  // the side would change the picture. The remainder keeps the sum out of the alpha byte.
  FillFrame([](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 7 + y * 13) * 0x010203u % 0x1000000u; });
  std::vector<uint32_t> before(640 * 480);
  Frame()->ReadArgb(gpu::Rect{0, 0, 640, 480}, before.data(), 640);
  PointBlurParams b;
  // Each of the three passes is made quiet in its own way: the blur and the noise by power 0, the
  // normal map by being flat although its power is 8.
  b.w = 640, b.h = 480, b.centre_x = 320, b.centre_y = 240, b.power = 0, b.value = 0, b.bucket = 11;
  EXPECT_EQ(DrawPointBlurEffect(&b), 1);
  NoiseEffectParams n;
  n.x = 100, n.y = 100, n.w = 200, n.h = 100, n.power = 0, n.value = 0.3f, n.bucket = 12;
  EXPECT_EQ(DrawNoiseEffect(&n), 1);
  TextureHandle flat = Solid(32, 32, 0xFF808000);  // no deflection
  NormalAngleParams na;
  na.centre_x = 320, na.centre_y = 240, na.w = 64, na.h = 64, na.power = 8, na.normal_map = flat, na.bucket = 13;
  EXPECT_EQ(DrawNormalAngleEffect(&na), 1);
  // The three passes run in one frame, by bucket 11, 12 and 13, and their combined result has to
  // match the start bit for bit.
  Execute();
  std::vector<uint32_t> after(640 * 480);
  Frame()->ReadArgb(gpu::Rect{0, 0, 640, 480}, after.data(), 640);
  int differ = 0;
  for (size_t i = 0; i < after.size(); ++i) differ += after[i] != before[i];
  EXPECT_EQ(differ, 0);
  b.power = 0.05f, b.value = 1;
  DrawPointBlurEffect(&b);
  Execute();
  Frame()->ReadArgb(gpu::Rect{0, 0, 640, 480}, after.data(), 640);
  differ = 0;
  for (size_t i = 0; i < after.size(); ++i) differ += after[i] != before[i];
  // The counterpart to the quiet case: with real power about a third of the 307200 pixels must
  // change, so the equality above cannot come from a pass that does nothing.
  EXPECT_GT(differ, 100000);
  ReleaseTextureObject(flat);
}

TEST_F(Effects, EdgeTechniqueOutlinesASpriteInTheEdgeColour) {
  WithShaders();
  TextureHandle spr = Solid(16, 16, 0);
  const uint32_t red = 0xFFFF0000;
  // The figure is a 4x4 block in the middle of transparent texels. Drawn one to one at (100, 100),
  // it covers the pixels 104 to 107 in both directions.
  for (int y = 4; y < 8; ++y)
    for (int x = 4; x < 8; ++x) (*spr)->surface->Row32(y)[x] = red;
  (*spr)->surface->Touch();
  FillFrame([](int, int) { return 0xFF000000u; });
  CDxEffTag* tag = QueueEffectByName("TecCharaDraw_Edge");
  ASSERT_NE(tag, nullptr);
  const float texel[2] = {1.0f / 16, 1.0f / 16}, edge[4] = {0, 1, 0, 1};
  // Sizes are given in bytes: two floats are 8 and a colour of four floats is 16. The edge colour
  // is ordered red, green, blue, alpha, so this one is opaque green.
  CreateEffParam(tag, "fTexelN", texel, 8, kEffectParamData);
  CreateEffParam(tag, "fTexelX", texel, 8, kEffectParamData);
  CreateEffParam(tag, "fEdgeColor", edge, 16, kEffectParamData);
  CreateEffParam(tag, "NotAParameter", edge, 16, kEffectParamData);
  // The unknown name was dropped without adding an entry, so the instance holds just the three
  // real parameters.
  EXPECT_EQ(tag->params.count, 3u);
  GrpDrawTexQuad(nullptr, spr, 100, 100, 16, 16, 0, 0, 16, 16, 0xFFFFFFFF, 0, 300);
  QueueEffectInstance(nullptr);
  Execute();
  EXPECT_EQ(FramePx(105, 105), red);
  EXPECT_EQ(FramePx(103, 105), 0xFF00FF00u);  // one texel outside the figure
  EXPECT_EQ(FramePx(108, 106), 0xFF00FF00u);
  EXPECT_EQ(FramePx(102, 105), 0xFF000000u);  // two texels out: untouched
  EXPECT_EQ(FramePx(103, 103), 0xFF000000u);  // diagonal neighbours are no edge
  ReleaseTextureObject(spr);
}

TEST_F(Effects, HalfSizeSpritesAreSmoothedByTheCharacterTechniques) {
  WithShaders();
  // A 16x16 checkerboard of single black and white texels drawn at half size.
  TextureHandle spr = Solid(16, 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) (*spr)->surface->Row32(y)[x] = (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000;
  (*spr)->surface->Touch();
  // The second pair is two texels wide because at half size one screen pixel spans two texels in
  // each direction.
  const float texel[2] = {1.0f / 16, 1.0f / 16}, texel_x[2] = {2.0f / 16, 2.0f / 16};
  GrpDrawTexQuad(nullptr, spr, 0, 0, 8, 8, 0, 0, 16, 16, 0xFFFFFFFF, 0, 300);  // plain: point sampled
  for (const char* name : {"TecCharaDraw", "TecCharaDrawEx"}) {
    CDxEffTag* tag = QueueEffectByName(name);
    ASSERT_NE(tag, nullptr) << name;
    CreateEffParam(tag, "fTexelN", texel, 8, kEffectParamData);
    CreateEffParam(tag, "fTexelX", texel_x, 8, kEffectParamData);
    // "TecCharaDraw" has twelve letters, so name[12] is its terminating zero, while for the longer
    // name it is 'E'. The two sprites therefore land at x = 20 and x = 40.
    GrpDrawTexQuad(nullptr, spr, name[12] ? 40 : 20, 0, 8, 8, 0, 0, 16, 16, 0xFFFFFFFF, 0, 300);
    QueueEffectInstance(nullptr);
  }
  Execute();
  // Point sampling picks one texel, so the plain sprite can show black or white but no grey.
  const uint32_t plain = FramePx(3, 3) & 0xFF;
  EXPECT_TRUE(plain == 0 || plain == 0xFF) << plain;
  // Pixel 3 of each smoothed sprite, at 20 + 3 and 40 + 3, to compare with pixel 3 of the plain
  // one.
  for (int x : {23, 43}) {
    const uint32_t c = FramePx(x, 3) & 0xFF;
    EXPECT_GT(c, 0x60u) << x;  // the 2x2 texels under the pixel averaged to grey
    EXPECT_LT(c, 0xA0u) << x;
  }
  ReleaseTextureObject(spr);
}

TEST_F(Effects, GaugeFillScrollsInsideItsPattern) {
  WithShaders();
  // A 16-texel pattern (one white texel at 0) repeated in a 64-wide sheet.
  TextureHandle g = Solid(64, 16, 0xFF000000);
  for (int y = 0; y < 16; ++y) (*g)->surface->Row32(y)[0] = 0xFFFFFFFF;
  (*g)->surface->Touch();
  auto draw = [&](float shift, float colour, int y) {
    CDxEffTag* tag = QueueEffectByName("TecMagicCircuitDraw");
    // The assertion returns from this lambda only; the test itself goes on.
    ASSERT_NE(tag, nullptr);
    const float su = 0, width = 16.0f / 64;
    // Parameters are passed by address, yet these locals are gone when the queue executes after
    // the lambda has returned. The test depends on the values being copied into the instance.
    CreateEffParam(tag, "fValue", &shift, 4, kEffectParamData);
    CreateEffParam(tag, "fColor", &colour, 4, kEffectParamData);
    CreateEffParam(tag, "fWidth", &width, 4, kEffectParamData);
    CreateEffParam(tag, "fSU", &su, 4, kEffectParamData);
    GrpDrawTexQuad(nullptr, g, 0, y, 32, 1, 0, 0, 32, 1, 0xFFFFFFFF, 0, 300);
    QueueEffectInstance(nullptr);
  };
  draw(0, 1, 0);
  draw(0.25f, 1, 1);
  draw(0, 0.1f, 2);
  Execute();
  EXPECT_EQ(FramePx(0, 0), 0xFFFFFFFFu);
  // Texel 16 of the sheet is black, so white here can come only from the effect wrapping back to
  // texel 0.
  EXPECT_EQ(FramePx(16, 0), 0xFFFFFFFFu);  // the pattern repeats within the 32 pixels
  EXPECT_EQ(FramePx(0, 1), 0xFF000000u);
  // A quarter of 16 texels is 4, so pixel x shows texel (x + 4) mod 16. Pixel 12 reaches texel 0,
  // and pixel 0 shows the black texel 4.
  EXPECT_EQ(FramePx(12, 1), 0xFFFFFFFFu);  // moved by a quarter of the pattern
  EXPECT_EQ(FramePx(0, 2), 0xFF1A1A1Au);   // an empty gauge is dimmed to a tenth
  ReleaseTextureObject(g);
}

TEST_F(Effects, FallingObjectGlowGoesThroughTheGlowBuffer) {
  WithShaders();
  FillFrame([](int, int) { return 0xFF000000u; });
  Frame(1)->Fill(0xFF404040);  // last frame's leftovers in the glow buffer
  Frame(1)->Touch();
  TextureHandle petal = Solid(8, 8, 0xFFE0E0E0);
  const uint32_t bucket = 300;
  // Queued in this order into one bucket, drawn the other way round: ready, objects,
  // update, then the glow buffer added over the frame.
  BlendMode = 2;
  GrpDrawTexQuad(nullptr, FrameTextures[1], 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0, bucket);
  // Commands take the blend mode when they are queued, so it can go back to 1 straight after the
  // adding quad.
  BlendMode = 1;
  CDxEffTag* up = QueueEffectByName("TecSakuraBloom_Update");
  ASSERT_NE(up, nullptr);
  // Two offsets of one and a half texels along opposite diagonals, in units of the real 1024 x 512
  // size.
  const float a[2] = {1.5f / 1024, 1.5f / 512}, b[2] = {-1.5f / 1024, 1.5f / 512};
  CreateEffParam(up, "bloom_texelA", a, 8, kEffectParamData);
  CreateEffParam(up, "bloom_texelB", b, 8, kEffectParamData);
  gpu::Texture* t1 = HandleTexture(FrameTextures[1]);
  gpu::Texture* t2 = HandleTexture(FrameTextures[2]);
  // For a texture parameter the value is the pointer itself, so the address of the pointer and its
  // size are passed.
  CreateEffParam(up, "targetTex0", &t1, sizeof t1, kEffectParamTexture);
  CreateEffParam(up, "targetTex1", &t2, sizeof t2, kEffectParamTexture);
  GrpDrawTexQuad(nullptr, FrameTextures[1], 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0, bucket);
  QueueEffectInstance(nullptr);
  ASSERT_NE(QueueEffectByName("TecSakuraBloom"), nullptr);
  GrpDrawTexQuad(nullptr, petal, 100, 100, 8, 8, 0, 0, 8, 8, 0xFFFFFFFF, 0, bucket);
  QueueEffectInstance(nullptr);
  ASSERT_NE(QueueEffectByName("TecSakuraBloom_Ready"), nullptr);
  GrpDrawColorRect(nullptr, 0, 0, 640, 480, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, bucket);
  QueueEffectInstance(nullptr);
  Execute();
  // The leftover grey 40 would show up here on the black frame if the ready step had not run
  // before the glow was added.
  EXPECT_EQ(FramePx(300, 300), 0xFF000000u);  // the old glow was emptied first
  EXPECT_GE(FramePx(104, 104) & 0xFF, 0xE0u);  // the object itself, plus its glow
  const uint32_t halo = FramePx(99, 104) & 0xFF;  // just outside it: only the blurred glow
  EXPECT_GT(halo, 0x10u);
  EXPECT_LT(halo, 0xE0u);
  ReleaseTextureObject(petal);
}

// For looking at the passes: TVOS_EFFECT_PICTURES=folder writes each pass over a test card
// as a PNG there.
TEST_F(Effects, PicturesOfThePassesForReview) {
  const char* out = std::getenv("TVOS_EFFECT_PICTURES");
  if (!out) GTEST_SKIP() << "set TVOS_EFFECT_PICTURES to a folder to write the pictures";
  std::vector<uint8_t> mask(640);
  // A ramp over the full width: x = 0 gives 0 and x = 639 gives 255.
  for (int x = 0; x < 640; ++x) mask[x] = static_cast<uint8_t>(x * 255 / 639);
  tvos_test::WriteFile(dir_.path() / "grp" / "EXFADE.bmp", GreyRowBmp(mask, 16));
  tvos_test::WriteFile(dir_.path() / "grp" / "_NewFx" / "EXFADE08.bmp", GreyRowBmp(mask, 16));
  std::vector<uint8_t> nz(256);
  // 97 is odd, so the 256 steps produce each byte value once. The result looks irregular but is
  // the same on each run.
  for (int i = 0; i < 256; ++i) nz[i] = static_cast<uint8_t>((i * 97 + 13) % 256);
  tvos_test::WriteFile(dir_.path() / "grp" / "_NewFx" / "cha_noise00.bmp", GreyRowBmp(nz, 256));
  WithShaders();
  // Eight colour bars of 80 pixels above, a 20-pixel checkerboard below and a white ring between
  // radius 90 and 100 for judging distortion. The bar index is valid for x below 640 only.
  auto card = [](int x, int y) {
    const int bar = x / 80;
    static const uint32_t bars[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                                     0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
    const int dx = x - 320, dy = y - 240;
    if (dx * dx + dy * dy < 100 * 100 && dx * dx + dy * dy > 90 * 90) return 0xFFFFFFFFu;
    return y < 240 ? bars[bar] : ((x / 20 + y / 20) % 2 ? 0xFF303030u : 0xFFC0C0C0u);
  };
  TextureHandle pic = Solid(640, 480, 0xFFFFFFFF);
  TextureHandle bump = Solid(64, 64, 0xFF808000);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Inside the unit circle red and green slope away from the centre; outside they stay at the
      // flat value 128. At x = 48, y = 32 the slope is 0.5 and red becomes 191.
      const float dx = (x - 32) / 32.0f, dy = (y - 32) / 32.0f;
      const float d = std::sqrt(dx * dx + dy * dy);
      const uint32_t r = static_cast<uint32_t>(128 + 127 * (d < 1 ? dx : 0)), g = static_cast<uint32_t>(128 + 127 * (d < 1 ? dy : 0));
      (*bump)->surface->Row32(y)[x] = 0xFF000000u | r << 16 | g << 8;
    }
  (*bump)->surface->Touch();
  // The queue functions capture pic and bump by reference, so the loop has to run before the two
  // are released. The fade picture may be released at once, because its queued use keeps its own
  // reference.
  struct Shot {
    const char* name;
    std::function<void()> queue;
  } shots[] = {
      {"card", [] {}},
      {"mono", [&] { DrawMonoEffect(pic, 0xFFFFFFFF, 1); }},
      {"fade", [&] { TextureHandle red = Solid(640, 480, 0xFFFF0000); DrawFadeEffect(red, 0.5f, 300); ReleaseTextureObject(red); }},
      {"backdrop", [] {
         // The combining pass is queued before mode 1 because a bucket draws its newest command
         // first.
         BloomEffectParams b; b.w = 640, b.h = 480, b.shift = 0.75f, b.value = 1, b.bucket = 300;
         b.mode = 3; DrawBloomEffect(&b); b.mode = 1; DrawBloomEffect(&b); }},
      {"glow", [] {
         BloomEffectParams b; b.w = 640, b.h = 480, b.shift = 0.5f, b.value = 1, b.bucket = 300;
         b.mode = 0; DrawBloomEffect(&b); b.mode = 1; DrawBloomEffect(&b); }},
      {"pointblur", [] {
         PointBlurParams b; b.w = 640, b.h = 480, b.centre_x = 320, b.centre_y = 240, b.power = 0.1f, b.value = 1, b.bucket = 11;
         DrawPointBlurEffect(&b); }},
      {"noise", [] { NoiseEffectParams n; n.w = 640, n.h = 480, n.power = 0.4f, n.value = 0.3f, n.bucket = 12; DrawNoiseEffect(&n); }},
      {"normalangle", [&] {
         NormalAngleParams n; n.centre_x = 320, n.centre_y = 240, n.w = 200, n.h = 200, n.power = 24, n.angle = 0.1f;
         n.normal_map = bump, n.bucket = 456; DrawNormalAngleEffect(&n); }},
  };
  // The card is drawn afresh for each shot, so no pass sees the result of another. The first shot
  // queues nothing and gives the plain card for comparison.
  for (const Shot& shot : shots) {
    FillFrame(card);
    shot.queue();
    Execute();
    std::vector<uint32_t> px(640 * 480);
    Frame()->ReadArgb(gpu::Rect{0, 0, 640, 480}, px.data(), 640);
    const std::string path = std::string(out) + "/" + shot.name + ".png";
    plat::image::SaveImageFile(path.c_str(), plat::image::FileFormat::kPng, px.data(), 640, 480, 640, false);
  }
  ReleaseTextureObject(pic);
  ReleaseTextureObject(bump);
}

}  // namespace
