// The stage background's drawing: the buckets and order of the queued objects, the screen
// effect layer, the front fade, the room, and golden pictures of a two-layer parallax stage
// at two camera positions and of the blur pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Quillkit/BmpparFiles.h"
#include "Quillkit/D3DTestEnv.h"
#include "Quillkit/Vdx6Draw.h"
#include "Quillkit/DxEffect.h"
#include "battle/BattleCamera.h"
#include "battle/BattleObjects.h"
#include "battle/BattleStage.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/ByteWriter.h"
#include "fixtures/CharaDataWriters.h"
#include "fixtures/ShaderFixtures.h"
#include "fixtures/StageWriters.h"
#include "platform/image/Image.h"
#include "shell/AppMain.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"
#include "support/Golden.h"
#include "support/TempDir.h"

namespace {

using fixture::StageDatSpec;
using fixture::StageDefinitionSpec;
using fixture::StageFrameSpec;
using fixture::StagePartSpec;
using tvos_test::WriteFile;

// Image k: a 64-pixel square of stripes in colour k, recorded whole as record k.
fixture::StageImageSpec Image(uint32_t colour) {
  fixture::StageImageSpec im{64, std::vector<uint32_t>(64 * 64)};
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) im.pixels[y * 64 + x] = ((x / 8 + y / 8) & 1) ? colour : 0xFF202020u;
  return im;
}

StageDefinitionSpec Layer(int number, uint16_t parallax, uint32_t priority, int16_t pattern, uint8_t front = 0) {
  StageDefinitionSpec d;
  d.number = number;
  d.parallax = parallax;
  d.priority = priority;
  d.front = front;
  StageFrameSpec f;
  f.picture = pattern;
  f.duration = 1000;
  d.frames = {f};
  return d;
}

class StageDraw : public tvos_test::D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    game_ = GameDataRecord();
    g_GameData = &game_;
    RandInitAllFromTime(5);
    for (int i = 0; i < 3; ++i) {
      FrameTextures[static_cast<size_t>(i)] = CreateRenderTargetTexture(640, 480, kFmtA8R8G8B8);
      g_pD3DDevice->SetRenderTarget(i, (*FrameTextures[static_cast<size_t>(i)])->surface);
    }
    BattleCamera = BattleCameraState();
  }
  void TearDown() override {
    GrpResetQueue(nullptr);
    ClearEffectInstances();
    ReleaseBgStage();
    ClearSpriteTextureCache();
    ReleaseBgList();
    ScreenEffectRequests = {};
    FrontObjectFade = FrontObjectFadeRecord();
    BattleCharas = {};
    BattleCamera = BattleCameraState();
    for (int i = 0; i < 3; ++i) g_pD3DDevice->SetRenderTarget(i, i == 0 ? g_pD3DDevice->back_buffer() : nullptr);
    for (auto& f : FrameTextures) {
      if (f) ReleaseTextureObject(f);
      f = nullptr;
    }
    g_GameData = nullptr;
    D3DTest::TearDown();
  }
  // A stage of the layers, drawing pattern p with image p (three images: red, green, blue).
  void Open(const std::vector<StageDefinitionSpec>& layers, const std::string& info = "",
            const std::string& sprites = "") {
    std::vector<fixture::StageImageSpec> images = {Image(0xFFE03030u), Image(0xFF30E030u), Image(0xFF3030E0u)};
    std::vector<fixture::StageImageRecordSpec> records;
    std::vector<fixture::StagePatternSpec> patterns;
    for (uint32_t k = 0; k < 3; ++k) {
      records.push_back({k, {0, 0, 64, 64}, {-64, -128, 64, 0}});
      StagePartSpec part;
      part.record = static_cast<int32_t>(k);
      patterns.push_back({{part}});
    }
    StageDatSpec spec;
    spec.definitions = layers;
    spec.part_block = fixture::WriteStagePartBlock(images, records, patterns);
    spec.sprite_block = sprites;
    WriteFile("Bg/BgList.ini", fixture::WriteIniText({{"Bg_001", {{"DataFile", "s"}, {"StageColorVal", "0.5"}}}}));
    WriteFile("Bg/s.dat", fixture::WriteStageDat(spec));
    if (!info.empty()) WriteFile("Bg/sInfo.txt", info);
    ASSERT_EQ(LoadBgList(), 1);
    ASSERT_EQ(LoadBgDataFile(1, 1), 1);
    LoadBgStage();
    ASSERT_EQ(StageData.textures.size(), 3u);
  }
  // The textures of a bucket's commands in drawing order (the list runs on into the next
  // bucket's head, a node of kind 0).
  static std::vector<int> BucketPictures(uint32_t bucket) {
    std::vector<int> out;
    for (GrpDrawNode* n = g_GrpQueue.heads[bucket].next; n && n->kind != 0; n = n->next) {
      auto* c = static_cast<GrpDrawCommand*>(n);
      int found = -1;
      for (size_t k = 0; k < StageData.textures.size(); ++k) {
        if (c->texture && HandleTexture(StageData.textures[k]) == c->texture) found = static_cast<int>(k);
      }
      out.push_back(found);
    }
    return out;
  }
  static size_t BucketSize(uint32_t bucket) {
    size_t n = 0;
    for (GrpDrawNode* c = g_GrpQueue.heads[bucket].next; c && c->kind != 0; c = c->next) ++n;
    return n;
  }
  // One drawn frame into the back buffer.
  static std::vector<uint32_t> Render() {
    GrpResetQueue(nullptr);
    ClearRenderTarget(gpu::kClearTarget, 0xFF000000u);
    UpdateAndDrawBg(1);
    GrpExecuteQueue(nullptr);
    GrpResetQueue(nullptr);
    ClearEffectInstances();
    std::vector<uint32_t> out(640 * 480);
    (*FrameTextures[0])->surface->ReadArgb(gpu::Rect{0, 0, 640, 480}, out.data(), 640);
    return out;
  }
  static void ExpectGolden(const std::string& name, const std::vector<uint32_t>& picture) {
    const std::string path = tvos_test::GoldenPath("battle", name);
    if (tvos_test::UpdateGoldenRequested()) {
      ASSERT_TRUE(tvos_test::WriteGoldenPicture(path, picture.data(), 640, 480)) << path;
      GTEST_SKIP() << "wrote " << path;
    }
    plat::image::Image golden;
    ASSERT_TRUE(tvos_test::ReadGoldenPicture(path, &golden)) << path << " is missing: run with --update-golden";
    ASSERT_EQ(golden.pixels.size(), picture.size());
    int wrong = 0;
    for (size_t i = 0; i < picture.size(); ++i) {
      if (picture[i] != golden.pixels[i] && wrong++ < 5) {
        ADD_FAILURE() << name << " pixel " << i % 640 << "," << i / 640 << std::hex << " is " << picture[i] << " not "
                      << golden.pixels[i];
      }
    }
    EXPECT_EQ(wrong, 0) << name;
  }
  GameDataRecord game_{};
  tvos_test::ScopedTempDir dir_;
};

TEST_F(StageDraw, BucketsAndOrder) {
  // Back: definition 0 at priority 5 (red), 1 at 7 (green), 2 at 5 (blue, added later);
  // 3 with priority 255 goes to list 279; front: 4 (green) at priority 1.
  Open({Layer(0, 256, 5, 0), Layer(1, 256, 7, 1), Layer(2, 256, 5, 2), Layer(3, 256, 255, 0), Layer(4, 256, 1, 1, 1),
        Layer(5, 256, 300, 2), Layer(6, 256, 0x1FFFF, 2)});
  UpdateAndDrawBg(1);
  // Queued from the highest list down, the last added first; the queue draws the command
  // queued last first, so the drawing order is the reverse.
  const std::vector<int> back = BucketPictures(kStageBucketBack);
  // Definition 6's priority keeps its low 16 bits (0xFFFF = -1): outside the lists, like 300.
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back, (std::vector<int>{0, 2, 1, 0}));  // 5 (red, first added), 5 (blue), 7, then 279
  EXPECT_EQ(BucketPictures(kStageBucketFront), (std::vector<int>{1}));
  GrpResetQueue(nullptr);
  // Covered by a screen effect: only the priority-255 back object stays; the front stays.
  ScreenEffectRequests[0].levels[1] = 1;
  UpdateAndDrawBg(1);
  EXPECT_EQ(BucketPictures(kStageBucketBack), (std::vector<int>{0}));
  EXPECT_EQ(BucketSize(kStageBucketScreenEffect), 1u);
  EXPECT_EQ(BucketPictures(kStageBucketFront), (std::vector<int>{1}));
}

TEST_F(StageDraw, DarkeningEffectSetsTheLightAndFrontAlpha) {
  Open({Layer(0, 256, 1, 0, 1)});
  ScreenEffectRequests[2].levels[0] = 1;
  ScreenEffectRequests[2].values[0] = 15;
  UpdateAndDrawBg(1);
  EXPECT_FLOAT_EQ(StageEffect.light, 0.0f);
  ASSERT_EQ(BucketSize(kStageBucketScreenEffect), 1u);
  auto* c = static_cast<GrpDrawCommand*>(g_GrpQueue.heads[kStageBucketScreenEffect].next);
  EXPECT_EQ(c->v[0].diffuse >> 24, 120u);
}

TEST_F(StageDraw, FrontFadeMovesItsOwnLevel) {
  Open({Layer(0, 256, 1, 0, 1)});
  FrontObjectFade.state = 3;
  FrontObjectFade.level = 255;
  for (int i = 0; i < 50; ++i) UpdateAndDrawBg(1);
  EXPECT_EQ(StageEffect.fade_level, 0);
  EXPECT_EQ(FrontObjectFade.level, 255);  // the simulation's record is not written
  FrontObjectFade.state = 2;
  FrontObjectFade.level = 0;
  for (int i = 0; i < 50; ++i) UpdateAndDrawBg(1);
  EXPECT_EQ(StageEffect.fade_level, 255);
  EXPECT_EQ(StageEffect.fade_running, 0);
}

TEST_F(StageDraw, RoomWithoutAFallingObjectType) {
  Open({Layer(0, 256, 1, 0)}, fixture::WriteIniText({{"Data", {{"DropObj", "1"}}}}));
  EXPECT_EQ(StageData.info.DropObj_Type, -1);
  UpdateAndDrawBg(1);
  const size_t tiles = BucketSize(kStageBucketDrop);
  EXPECT_GT(tiles, 0u);
  EXPECT_LT(tiles, static_cast<size_t>(kStageRoomTiles));  // the front wall lies behind the eye
}

TEST_F(StageDraw, SpriteCutPicturesDrawThroughTheSpriteDrawer) {
  fixture::BmpParSpec sprites;
  fixture::BmpParImageSpec img;
  img.id = 3;
  fixture::BmpParChipSpec chip;
  chip.pixels.assign(16 * 16, 1);
  img.chips = {chip};
  sprites.images = {img};
  sprites.palette[1] = 0xFF00FFFFu;
  StageDefinitionSpec shown = Layer(0, 256, 1, kStageFramePictureSprite + 3);
  StageDefinitionSpec missing = Layer(1, 256, 2, kStageFramePictureSprite + 9);  // no such image
  Open({shown, missing}, "", fixture::WriteBmpParFile(sprites));
  ASSERT_NE(StageData.sprites, nullptr);
  UpdateAndDrawBg(1);
  EXPECT_EQ(BucketSize(kStageBucketBack), 1u);
  ReleaseBgStage();
  EXPECT_EQ(StageData.sprites, nullptr);
  EXPECT_EQ(CurrentBmpParSet, nullptr);
}

// Damaged whole stage files: header offsets, definitions, patterns and image records, read,
// unpacked, animated and drawn without reading outside what the file holds.
TEST_F(StageDraw, DamagedStageFilesLoadAndDraw) {
  StageDefinitionSpec a = Layer(0, 128, 3, 1);
  a.frames[0].duration = 2;
  a.frames[0].commands[0] = 0;
  a.frames[0].conditions[0] = 0;
  a.commands = {fixture::StageCommandSpec{2, 1, {-5, -5, 5, 5}, 3}};
  a.conditions = {fixture::StageConditionSpec{1, 0, 100, 0, 1}};
  Open({a, Layer(1, 256, 255, 2), Layer(2, 256, 1, 0, 1)});
  const std::string good = tvos_test::ReadFile("Bg/s.dat");
  std::mt19937 rng(2024);
  for (int round = 0; round < 120; ++round) {
    std::string bad = good;
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < flips; ++k) {
      // Half of the damage goes to the header and the definition table.
      const size_t at = rng() % 2 ? rng() % 1108 : rng() % bad.size();
      bad[at] = static_cast<char>(rng());
    }
    if (round % 5 == 0) bad.resize(rng() % bad.size());
    WriteFile("Bg/s.dat", bad);
    ReleaseBgStage();
    ASSERT_EQ(LoadBgDataFile(1, 1), 1);
    EXPECT_EQ(LoadBgStage(), 1);
    for (int f = 0; f < 3; ++f) Render();
  }
}

TEST_F(StageDraw, ResetRestartsTheObjects) {
  StageDefinitionSpec d = Layer(0, 256, 1, 0);
  d.frames[0].move_flags = {0, 0, 1, 0};
  d.frames[0].vx = 100;
  Open({d});
  for (int i = 0; i < 5; ++i) UpdateAndDrawBg(1);
  EXPECT_NE(StageObjects[0].x, 0);
  ResetStageObjects();
  EXPECT_EQ(StageObjects[0].x, 0);
  EXPECT_EQ(StageObjects[0].state, 1);
}

TEST_F(StageDraw, ParallaxLayersAtTwoCameraPositions) {
  // A far layer that keeps a quarter of the camera's movement, and a near one that moves
  // with the world; both wide enough to show how far each moved.
  StageDefinitionSpec far = Layer(0, 64, 1, 0);
  StageDefinitionSpec near = Layer(1, 256, 2, 1);
  far.frames[0].y = -120;
  near.frames[0].x = 100;
  near.frames[0].y = 30;
  Open({far, near});
  BattleCamera.camera[0] = 0;
  const std::vector<uint32_t> a = Render();
  ExpectGolden("stage_parallax_0.png", a);
  BattleCamera.camera[0] = 160 * 128;
  BattleCamera.drawn_zoom = 0.75f;
  const std::vector<uint32_t> b = Render();
  ExpectGolden("stage_parallax_160.png", b);
  EXPECT_NE(a, b);
}

// A 2 x 2 BMP of full mask strength for the blur.
std::string MaskBmp() {
  fixture::ByteWriter w;
  w.Bytes("BM", 2).U32(54 + 16).U32(0).U32(54).U32(40).U32(2).U32(2).U16(1).U16(24).U32(0).U32(16);
  w.Zeros(16);
  for (int row = 0; row < 2; ++row) w.Bytes(std::string(6, '\xFF')).Zeros(2);
  return w.Str();
}

TEST_F(StageDraw, BlurPass) {
  tvos_fixtures::WriteShaderSet(std::filesystem::current_path(), ".txt");
  WriteFile("grp/_NewFx/EXFADE08.bmp", MaskBmp());
  LoadShaders();
  Open({Layer(0, 256, 1, 0), Layer(1, 256, 2, 1, 1)});
  const std::vector<uint32_t> plain = Render();
  BattleCharas[0].in_use = 1;
  BattleCharas[0].object.gauge_mode = 1;
  std::vector<uint32_t> picture;
  for (int i = 0; i < 40; ++i) picture = Render();
  EXPECT_EQ(StageEffect.blur_state, 100);
  EXPECT_NE(picture, plain);
  ExpectGolden("stage_blur.png", picture);
  BattleCharas[0].object.gauge_mode = 0;
  for (int i = 0; i < 40; ++i) Render();
  EXPECT_EQ(StageEffect.blur_state, 0);
  ReleaseAllEffects();
}

}  // namespace
