// The battle camera: zoom out and back, following, the stage clamp, the walls, the pause,
// the space conversions and the screen shatter.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Quillkit/D3DTestEnv.h"
#include "battle/BattleCamera.h"
#include "battle/BattleFixture.h"
#include "battle/BattleFrame.h"
#include "battle/BattleSound.h"
#include "battle/BattleState.h"
#include "battle/FrameControl.h"
#include "shell/AppMain.h"
#include "shell/RandomStreams.h"
#include "support/Golden.h"

namespace {

// World units per screen pixel at zoom 1.
constexpr int32_t kPx = 128;

class BattleCameraTest : public fixture::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    PlaceCharacters(2);
    BattleCamera.follow = {1, 1, 1, 1};
  }
  // The characters are placed evenly around x 0, so their distance changes while their middle
  // stays put.
  void Apart(int32_t pixels) {
    Chara(0).x = -pixels * kPx / 2;
    Chara(1).x = pixels * kPx / 2;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) UpdateBattleCamera();
  }
  // Takes the second character out of play, so the camera has a single one to keep in view.
  void OnlyChara0() { BattleCharas[1].in_use = 0; }
};

TEST_F(BattleCameraTest, FarApartTheZoomStepsOutAndComesBackAfterThirtyOneSettledFrames) {
  // 500 pixels are 64000 units, 6400 beyond the 57600 (450 pixels) at which zooming out begins.
  // The wanted zoom is 1 - 6400 * 0.16010499 / 35840, about 0.9714, less than one full step of
  // 0.03 away.
  Apart(500);
  UpdateBattleCamera();
  EXPECT_NEAR(BattleCamera.zoom, 0.9714f, 0.0001f) << "0.03 down would pass the wanted zoom";
  EXPECT_EQ(BattleCamera.zoom_target, BattleCamera.zoom);

  Apart(700);
  // 700 pixels are 32000 units beyond the start, which gives about 0.857. From 0.9714 three steps
  // of 0.03 reach about 0.8814; a fourth would pass the target, so that frame stops on it.
  const float wanted = 1.0f - static_cast<float>(700 * kPx - 57600) * 0.16010499f / 35840.0f;
  const float first = BattleCamera.zoom;
  std::vector<float> zooms;
  for (int i = 0; i < 5; ++i) {
    UpdateBattleCamera();
    zooms.push_back(BattleCamera.zoom);
  }
  EXPECT_FLOAT_EQ(zooms[0], first - 0.03f);
  EXPECT_FLOAT_EQ(zooms[1], first - 0.06f);
  EXPECT_FLOAT_EQ(zooms[2], first - 0.09f);
  EXPECT_FLOAT_EQ(zooms[3], wanted);
  EXPECT_FLOAT_EQ(zooms[4], wanted);
  EXPECT_FLOAT_EQ(BattleCamera.zoom_target, wanted);

  const float settled = BattleCamera.zoom;
  Apart(200);
  // The characters are close again, but the zoom waits 30 frames before it goes back, so a short
  // approach does not make the picture pump.
  for (int i = 1; i <= 30; ++i) {
    UpdateBattleCamera();
    ASSERT_EQ(BattleCamera.zoom, settled) << "frame " << i;
  }
  UpdateBattleCamera();
  // Each step back is a sixteenth of what remains, here about 0.0089, but at least 0.002. Without
  // that lower limit the zoom would creep towards 1 and the exact comparison after 200 frames
  // would be in doubt.
  EXPECT_FLOAT_EQ(BattleCamera.zoom, settled + std::max((1.0f - settled) / 16.0f, 0.002f));
  Frames(200);
  EXPECT_EQ(BattleCamera.zoom, 1.0f);
}

TEST_F(BattleCameraTest, TheCameraMovesJustEnoughToKeepACharacterWithin180Pixels) {
  OnlyChara0();
  Chara(0).x = 0;
  BattleCamera.camera[0] = BattleCamera.saved[0] = 300 * kPx;
  UpdateBattleCamera();
  // The character is 300 pixels left of the camera, 120 more than allowed, so the camera moves 120
  // pixels left and stops at 180. That is inside the 208 pixel stage clamp, which therefore has no
  // part in this result.
  EXPECT_EQ(BattleCamera.target[0], 180 * kPx);
  EXPECT_EQ(BattleCamera.camera[0], 180 * kPx);
  EXPECT_EQ(BattleCamera.delta[0], -120 * kPx);
}

TEST_F(BattleCameraTest, TheStageClampHoldsTheCameraWithin208PixelsAtFullZoom) {
  OnlyChara0();
  for (int32_t side : {1, -1}) {
    SCOPED_TRACE(side);
    // Position and edge memory are reset so that the left side starts under the same conditions as
    // the right.
    BattleCamera.camera = BattleCamera.saved = {};
    BattleCamera.edge_memory = 0;
    Chara(0).x = side * 480 * kPx;
    UpdateBattleCamera();
    // Keeping the character within 180 pixels would ask for 480 - 180 = 300. The clamp allows 208,
    // because half the view is 320 pixels and the stage picture ends at 528.
    EXPECT_EQ(BattleCamera.target[0], side * 208 * kPx);
    EXPECT_EQ(BattleCamera.camera[0], side * 32 * kPx) << "it eases, at most 32 pixels a frame";
    UpdateBattleCamera();
    EXPECT_EQ(BattleCamera.camera[0], side * 64 * kPx);
    Frames(40);
    EXPECT_EQ(BattleCamera.camera[0], side * 208 * kPx);
    // The right edge is remembered as 2 and the left as 1, the opposite of the wall byte tested
    // below, where the right wall is 1.
    EXPECT_EQ(BattleCamera.edge_memory, side > 0 ? 2 : 1);
  }
}

TEST_F(BattleCameraTest, ACharacterBeyondTheWallIsPutBackAndItsWallByteSet) {
  // The walls stand at 0x10000 units, 512 pixels, on either side. A character exactly on the wall
  // has not crossed it, so its position stays and its byte remains 0.
  struct Case {
    int32_t x;
    int32_t x_after;
    uint8_t wall;
  } cases[] = {{0x10000 + 500, 0x10000, 1}, {-0x10000 - 9, -0x10000, 2}, {0x10000, 0x10000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Chara(0).x = c.x;
    Chara(0).wall_contact = 0;
    UpdateBattleCamera();
    EXPECT_EQ(Chara(0).x, c.x_after);
    EXPECT_EQ(Chara(0).wall_contact, c.wall);
  }
  Chara(0).x = 0x10000 - 100;
  Chara(0).held_object = &Chara(1);
  Chara(0).held_flag = 1;
  Chara(1).thrown_offset_x = 300;
  Chara(1).x = 5;
  UpdateBattleCamera();
  // The character is at 65436, inside the wall, but the held one reaches 300 further, so the limit
  // becomes 65236. It moves back by 200, and the held character must move by the same amount to
  // stay in its grip.
  EXPECT_EQ(Chara(0).x, 0x10000 - 300) << "what it holds widens it";
  EXPECT_EQ(Chara(1).x, 5 - 200);
}

TEST_F(BattleCameraTest, WhilePausedTheCameraStaysButTheTransformIsRebuilt) {
  Apart(600);
  BattleCamera.camera = BattleCamera.saved = {1280, -640, 0};
  BattlePaused = 1;
  UpdateBattleCamera();
  EXPECT_EQ(BattleCamera.camera, (std::array<int32_t, 3>{1280, -640, 0}));
  EXPECT_EQ(BattleCamera.zoom, 1.0f);
  // The view centre is 320 across, with the ground line at 432 down. A camera at 10 pixels right
  // and 5 up shifts the picture by -10 and +5.
  EXPECT_FLOAT_EQ(BattleView.battle_view.m[3][0], -10.0f + 320.0f);
  EXPECT_FLOAT_EQ(BattleView.battle_view.m[3][1], 5.0f + 432.0f);
  BattlePaused = 0;
  UpdateBattleCamera();
  // The characters were 600 pixels apart all along, enough to zoom out, so it was the pause that
  // held the zoom at 1.
  EXPECT_NE(BattleCamera.zoom, 1.0f);
}

TEST_F(BattleCameraTest, WorldObjectAndScreenSpacesConvert) {
  BattleCamera.camera = {1280, -640, 0};
  // A point 10 pixels right of the camera and 3 above it lands at 320 + 10 and 432 - 3.
  int32_t x = 1280 + 10 * kPx, y = -640 - 3 * kPx;
  WorldToScreen(&x, &y);
  EXPECT_EQ(x, 330);
  EXPECT_EQ(y, 429);

  BattleObject& o = Chara(0);
  o.x = 2560;
  o.y = 0;
  o.facing = 1;
  ResolveFramePointers(&o);  // a sprite-cut frame: scale word 0, offsets count double
  int32_t x1 = -10, y1 = -90, x2 = 20, y2 = 0;
  BoxToWorld(&o, &x1, &y1, &x2, &y2);
  // The box from -10 to 20 doubles to -20 to 40. Facing 1 mirrors it to -40 to 20, and the ends
  // change places so that x1 stays the smaller one.
  EXPECT_EQ(x1, 2560 - 40 * kPx);
  EXPECT_EQ(x2, 2560 + 20 * kPx);
  EXPECT_EQ(y1, -180 * kPx);
  EXPECT_EQ(y2, 0);

  x1 = -10, y1 = -90, x2 = 20, y2 = 0;
  BoxToScreen(&o, &x1, &y1, &x2, &y2);
  // The object is at 20 pixels and the camera at 10, so the box is placed 10 right of the centre.
  EXPECT_EQ(x1, 320 + 10 - 40);
  EXPECT_EQ(x2, 320 + 10 + 20);
  EXPECT_EQ(y1, 432 + 5 - 180);

  int32_t sx = 330, sy = 429;  // back from the screen, into the object's own pixels
  ScreenToObjectOffset(&o, &sx, &sy);
  // The shift by 8 divides by 128 for pixels and by 2 for the doubled offsets. Across, the point
  // lies on the object and gives 0. Down, it is -1024 units away, which gives -4.
  EXPECT_EQ(sx, -((10 * kPx - 1280) >> 8));
  EXPECT_EQ(sy, (-3 * kPx - 640) >> 8);

  BattleCamera.zoom = 0.5f;
  // At zoom 0.5 the half width doubles to 0xA000 * 2. The edge used lies 0x800 units, 16 pixels,
  // inside the left border of the view.
  EXPECT_EQ(ScreenEdge(0), 1280 - 0xA000 * 2 + 0x800);
  EXPECT_EQ(ScreenEdge(4), 0);
  EXPECT_EQ(WallSide(&o), 0);
}

TEST_F(BattleCameraTest, ASnapJumpsToTheTargetAtTheSnappedZoomOnce) {
  OnlyChara0();
  Chara(0).x = 480 * kPx;
  SetCameraSnap(1);
  EXPECT_EQ(BattleCamera.zoom, kZoomWide);
  UpdateBattleCamera();
  EXPECT_EQ(BattleCamera.camera[0], BattleCamera.target[0]) << "no easing on a snap";
  // The snap is used up by one update, after which normal easing applies again.
  EXPECT_EQ(BattleCamera.snap_mode, 0);
  // Half the view width in world units: 40960 (320 pixels) at zoom 1, more when the zoom is
  // smaller. The stage ends at 0x10800, so the camera can go no further than that minus h.
  const int32_t h = static_cast<int32_t>((1.0f / kZoomWide) * 40960.0f);
  EXPECT_EQ(BattleCamera.target[0], 0x10800 - h) << "the wider view reaches the wall sooner";

  SetCameraSnap(7);  // keep the last target this once
  Chara(0).x = 0;
  UpdateBattleCamera();
  EXPECT_EQ(BattleCamera.camera[0], 0x10800 - h);
}

TEST_F(BattleCameraTest, TheCameraAndTheSoundModelAreBattleState) {
  uint64_t start = HashBattleState();
  BattleCamera.zoom = 0.9f;
  uint64_t zoomed = HashBattleState();
  // Fields are changed one after another, and the hash must notice each. A field left out of it
  // could drift apart unseen when two runs are compared.
  EXPECT_NE(zoomed, start);
  BattleSeState.start_frame[3] = 1;
  EXPECT_NE(HashBattleState(), zoomed);
  BattleSnapshot a = SaveBattleState();
  BattleCamera.edge_memory = 2;
  EXPECT_EQ(FirstStateDifference(a, SaveBattleState()), "BattleCamera.edge_memory");
}

TEST_F(BattleCameraTest, TheShatterGridDrawsFromTheMainStreamWithoutCountingIt) {
  RandSeedStream(kMainRandStream, 31);
  // The copy is taken after seeding and before the grid is built, so it can repeat the same draws
  // on its own.
  RandStream copy = g_RandomStreams.streams[kMainRandStream];
  uint32_t count = g_RandomStreams.draw_count;
  BuildShatterGrid();
  EXPECT_EQ(g_RandomStreams.draw_count, count);
  float vx = static_cast<float>(NextRandValue(&copy)) / 2147483648.0f * 100.0f;
  // The speed across takes the first draw and runs from 0 to 100. The speed down takes the second
  // and runs from -30 to 30. Exchanging the two draws would change the scatter.
  float vy = static_cast<float>(NextRandValue(&copy)) / 2147483648.0f * 60.0f - 30.0f;
  EXPECT_EQ(Shatter.tiles[0].vx, vx);
  EXPECT_EQ(Shatter.tiles[0].vy, vy);
  // Tiles are 16 pixels wide and high, 40 to a row, so tile 41 is the second tile of the second
  // row.
  EXPECT_EQ(Shatter.tiles[41].x, 16);
  EXPECT_EQ(Shatter.tiles[41].y, 16);
  // Starts at 2 because the two draws for tile 0 were already made above.
  for (int i = 2; i < 2 * kShatterRows * kShatterColumns; ++i) NextRandValue(&copy);
  EXPECT_EQ(copy.index, g_RandomStreams.streams[kMainRandStream].index) << "2400 draws";
  EXPECT_EQ(copy.table, g_RandomStreams.streams[kMainRandStream].table);
}

class ShatterPictureTest : public tvos_test::D3DTest {};

TEST_F(ShatterPictureTest, HalfWayTheShatterMatchesItsGoldenPicture) {
  // This class does not derive from the battle fixture, so the battle state is reset by hand
  // before and after.
  fixture::ResetBattleStateToStart();
  TextureHandle picture = CreateManagedTexture(640, 480, 0);
  // Red rises to the right and green downwards, so a tile drawn from the wrong part of the picture
  // shows in its colour.
  std::vector<uint32_t> px(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) px[static_cast<size_t>(y * 640 + x)] = 0xFF000000u | (x * 255 / 639) << 16 | (y * 255 / 479) << 8 | 0x40;
  (*picture)->surface->WriteArgb(gpu::Rect{0, 0, 640, 480}, px.data(), 640);
  TextureHandle kept = FrameTextures[3];
  FrameTextures[3] = picture;
  // A fixed seed makes the tiles fly the same way in each run, without which no stored picture
  // could match.
  RandSeedStream(kMainRandStream, 20261219);
  BuildShatterGrid();
  Shatter.clock = 0.25f;  // column 0 half way
  ClearRenderTarget(gpu::kClearTarget, 0xFF000000);
  DrawShatter();
  // DrawShatter puts its work into the queue, and this call carries it out. The picture has to
  // stay in its slot until then, so the old texture is put back and the picture released only
  // afterwards.
  GrpExecuteQueue(nullptr);
  GrpResetQueue(nullptr);
  FrameTextures[3] = kept;
  ReleaseTextureObject(picture);
  fixture::ResetBattleStateToStart();
  std::vector<uint32_t> frame(640 * 480);
  g_pBackBuffer->ReadArgb(gpu::Rect{0, 0, 640, 480}, frame.data(), 640);

  tvos_test::ExpectFrameMatchesGolden(tvos_test::GoldenPath("battle", "shatter_half.png"), frame);
}

}  // namespace
