// The movie textures on the software device: a small movie fills the screen, its volume
// follows the music option and the attract mute, and a device reset resumes it.
#include <gtest/gtest.h>

#include "Quillkit/D3DTestEnv.h"
#include "Quillkit/Dshowtool.h"
#include "Sound/soundproc.h"
#include "media/MovieTexture.h"
#include "platform/sys/Clock.h"
#include "shell/SaveData.h"

namespace {

using plat::FakeMovieDecoder;

// Tests run a scripted movie on a virtual clock, so the picture on screen can be worked out from
// the milliseconds that have passed. Start opens the movie and makes the texture pair, Advance
// moves the time, UpdateMovieTexture queues the current picture, and Draw puts it into the back
// buffer, where PictureAt reads the frame number. The player, the game record and the attract mode
// are globals, so SetUp gives them known values and TearDown takes back what points into the
// fixture.
class MovieTextureTest : public tvos_test::D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    plat::SetClock(&clock);
    plat::SetMovieWorkerDefault(false);
    Script({.width = 320, .height = 240, .frames = 90});
    record_ = GameDataRecord{};
    record_.BgmVolume = 3;
    record_.AttractSound = 1;
    g_GameData = &record_;
    AttractMode = 0;
  }
  // The movie goes first, while its clock and device are still in place. The factory captures this
  // and the clock is a member, so both must be unhooked before the fixture is destroyed.
  void TearDown() override {
    ReleaseMovieTexture(&pair);
    g_GameData = nullptr;
    AttractMode = 0;
    plat::SetMovieDecoderFactory(nullptr);
    plat::SetMovieWorkerDefault(true);
    plat::SetClock(nullptr);
    D3DTest::TearDown();
  }
  // The script is captured by value, so it outlives this call. The count in opens shows whether a
  // reset opened the movie again.
  void Script(FakeMovieDecoder::Script s) {
    plat::SetMovieDecoderFactory([this, s] {
      ++opens;
      return std::make_unique<FakeMovieDecoder>(s);
    });
  }
  void Start(int with_audio = 1) {
    // A failed ASSERT leaves only Start, before any texture is made; the calling test goes on.
    ASSERT_EQ(OpenMovie(".\\dat\\dat_m_ttl.d", with_audio), 1);
    CreateMovieTextures(&pair);
  }
  // Draws the queue into the 640x480 back buffer.
  void Draw() {
    SetRenderTargetD3D(nullptr);
    ClearRenderTarget(gpu::kClearTarget, 0xFF000000u);
    ASSERT_EQ(GrpExecuteQueue(nullptr), 1);
    GrpResetQueue(&g_GrpQueue);
  }
  // The scripted picture carries its frame number in the low 16 bits (green and blue) and its row
  // in red.
  static int PictureAt(int x, int y) { return static_cast<int>(Pixel(x, y) & 0xFFFF); }

  // Time passes in steps of a few frames, the player looked at after each, as the game's
  // frames would.
  void Advance(int ms) {
    for (int left = ms; left > 0; left -= 50) {
      clock.AdvanceMs(std::min(left, 50));
      GetMoviePosition();
    }
  }

  plat::VirtualClock clock{1000000};
  MovieTexturePair pair;
  GameDataRecord record_{};
  int opens = 0;
};

TEST_F(MovieTextureTest, ASmallMovieFillsTheScreen) {
  Start();
  ASSERT_NE(pair.target, nullptr);
  ASSERT_NE(pair.sysmem, nullptr);
  EXPECT_EQ((*pair.target)->desc.format, kFmtX8R8G8B8);
  EXPECT_EQ((*pair.sysmem)->desc.pool, kPoolSystemMem);
  EXPECT_EQ(MovieActive, 1);
  // At 30 pictures a second, 40 ms is past the 33 ms of picture 0, so picture 1 is due.
  Advance(40);
  UpdateMovieTexture(&pair, 1);
  EXPECT_EQ(FilterMode, 1);
  Draw();
  EXPECT_EQ(PictureAt(0, 0), 1);
  EXPECT_EQ(PictureAt(639, 479), 1);
  EXPECT_EQ(PictureAt(320, 240), 1);
  EXPECT_EQ(Pixel(639, 479) >> 24, 0xFFu);
  // The picture is stretched twice: screen row 2y shows movie row y.
  EXPECT_EQ(Pixel(5, 200) >> 16 & 0xFF, 100u);
}

TEST_F(MovieTextureTest, TheLastPictureStaysAfterTheEnd) {
  Start();
  // 90 pictures last 3 s, so the movie ends inside the loop. The update after it must still queue
  // picture 89, the last one counting from 0.
  for (int frame = 0; frame < 200; ++frame) {  // 3.2 s of game frames
    clock.AdvanceMs(16);
    UpdateMovieTexture(&pair, 1);
    GrpResetQueue(&g_GrpQueue);
  }
  EXPECT_EQ(IsMoviePlaying(), 0);
  UpdateMovieTexture(&pair, 1);
  Draw();
  EXPECT_EQ(PictureAt(100, 100), 89);
}

TEST_F(MovieTextureTest, VolumeFollowsTheMusicOptionAndTheAttractMute) {
  Script({.width = 320, .height = 240, .frames = 90, .audio = true});
  struct Case {
    int32_t attract, attract_sound, bgm_step;
    bool record;
    int32_t volume;
  } cases[] = {
      {0, 0, 3, true, -500},        {0, 0, 0, true, 0},       {0, 1, 21, true, -10000},
      {1, 0, 3, true, -10000},      {1, 1, 3, true, -500},    {0, 1, 3, false, -10000},
  };
  // AttractSound counts only in attract mode: {0, 0, 3} plays at -500, while {1, 0, 3} is mute at
  // -10000. Without a record the movie is mute too.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.attract << c.attract_sound << c.bgm_step << c.record);
    AttractMode = c.attract;
    record_.AttractSound = c.attract_sound;
    record_.BgmVolume = c.bgm_step;
    g_GameData = c.record ? &record_ : nullptr;
    ReleaseMovieTexture(&pair);
    Start();
    EXPECT_EQ(g_MoviePlayer->volume, c.volume);
  }
}

TEST_F(MovieTextureTest, AfterADeviceResetTheMovieGoesOnFromWhereItWas) {
  Start();
  Advance(1500);
  UpdateMovieTexture(&pair, 1);
  Draw();
  EXPECT_EQ(PictureAt(10, 10), 45);
  RebuildMovieTexture();
  // 1540 ms * 30 / 1000 = 46.2, so picture 46 is due; a movie begun anew would show 1. Another 500
  // ms gives 61.2, hence 61 below.
  Advance(40);
  UpdateMovieTexture(&pair, 1);
  EXPECT_EQ(opens, 2);
  Draw();
  EXPECT_EQ(PictureAt(10, 10), 46);
  EXPECT_EQ(IsMoviePlaying(), 1);
  Advance(500);
  UpdateMovieTexture(&pair, 1);
  Draw();
  EXPECT_EQ(PictureAt(10, 10), 61);
}

TEST_F(MovieTextureTest, AResetOfAStoppedMovieKeepsItsPicturePosition) {
  Start();
  Advance(1000);
  UpdateMovieTexture(&pair, 1);
  StopMovie();
  MovieActive = 0;
  RebuildMovieTexture();
  UpdateMovieTexture(&pair, 1);
  // The position is in seconds: the 1000 ms played before the stop must survive the rebuild.
  EXPECT_NEAR(GetMoviePosition(), 1.0, 1e-3);
}

TEST_F(MovieTextureTest, AMovieThatDoesNotOpenDrawsNothing) {
  Script({.openFails = true});
  EXPECT_EQ(OpenMovie(".\\Movie\\TVOS_OP.mpeg", 1), 0);
  UpdateMovieTexture(&pair, 1);
  Draw();
  EXPECT_EQ(Pixel(320, 240), 0xFF000000u);
  EXPECT_EQ(IsMoviePlaying(), 0);
}

TEST_F(MovieTextureTest, ReleaseFreesBothTexturesAndThePlayer) {
  uint32_t live = LiveTextureCount;
  uint32_t targets = RenderTargetRegistry.count;
  Start();
  EXPECT_EQ(LiveTextureCount, live + 2);
  EXPECT_EQ(RenderTargetRegistry.count, targets + 1);
  ReleaseMovieTexture(&pair);
  EXPECT_EQ(pair.target, nullptr);
  EXPECT_EQ(pair.sysmem, nullptr);
  EXPECT_EQ(g_MoviePlayer, nullptr);
  EXPECT_EQ(LiveTextureCount, live);
  EXPECT_EQ(RenderTargetRegistry.count, targets);
  ReleaseMovieTexture(&pair);  // harmless twice
}

}  // namespace
