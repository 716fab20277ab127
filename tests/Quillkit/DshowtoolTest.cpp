// The game's movie player on the fake decoder and a virtual clock: one copy per new frame
// number, the restart near the end, the cue, the end event and the reopen after a reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Quillkit/Dshowtool.h"
#include "platform/gpu/Surface.h"
#include "platform/sys/Clock.h"
#include "platform/window/Window.h"
#include "support/TempDir.h"

namespace {

using plat::FakeMovieDecoder;

// Each case runs against process-wide hooks for the clock, the worker default and the decoder
// factory. SetUp installs them and TearDown puts them back, since later tests in the same binary
// would otherwise inherit them.
class DshowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock);
    // With the worker off, the results depend only on how far the virtual clock has been moved, so
    // exact picture numbers can be expected.
    plat::SetMovieWorkerDefault(false);
    Script({});
    window = plat::Window::CreateHeadless({});
    surface = gpu::Surface::Create(64, 32, gpu::Format::kX8R8G8B8);
  }
  void TearDown() override {
    // The player goes first, while the window, the surface and the virtual clock it was used with
    // still exist.
    DestroyMoviePlayer();
    surface->Release();
    plat::SetMovieDecoderFactory(nullptr);
    plat::SetMovieWorkerDefault(true);
    plat::SetClock(nullptr);
  }
  // 30 pictures a second of 32x16, three seconds long unless the case says otherwise.
  void Script(FakeMovieDecoder::Script s) {
    // A script of 60 frames at 1/30 s counts as untouched and becomes 90 frames, 90 / 30 = 3.0 s.
    // Any other length or rate passes through unchanged.
    if (s.frames == 60 && s.frameTime == 1.0 / 30.0) s.frames = 90;
    // The script is captured by value and every open builds a new decoder from it. Calling Script
    // again therefore affects only later opens, not a movie already open.
    plat::SetMovieDecoderFactory([this, s] {
      ++opens;
      return std::make_unique<FakeMovieDecoder>(s);
    });
  }
  void Open(const char* path = ".\\Movie\\TVOS_OP.mpeg") {
    ASSERT_EQ(CreateMoviePlayer(window.get()), 1);
    ASSERT_EQ(OpenMovieFile(path), 1);
  }
  // The fake picture carries its number in the low 16 bits of a pixel and its row in bits 16 to
  // 23, so one pixel tells which picture and which line arrived.
  int PictureInSurface(int y = 0) { return static_cast<int>(surface->Row32(y)[0] & 0xFFFF); }
  int RowInSurface(int y) { return static_cast<int>(surface->Row32(y)[0] >> 16 & 0xFF); }
  // Drains the whole queue, dropping other messages too, so a second call counts only what was
  // posted since the first.
  int Posted() {
    int n = 0;
    plat::WindowMessage m;
    while (window->PollMessage(m)) n += m.id == kMovieNotifyMessage;
    return n;
  }

  // Time passes in steps of a few frames, the player looked at after each, as the game's
  // frames would.
  void Advance(int ms) {
    // The last step takes the remainder: 110 ms runs as 50, 50 and 10.
    for (int left = ms; left > 0; left -= 50) {
      clock.AdvanceMs(std::min(left, 50));
      GetMoviePosition();
    }
  }

  plat::VirtualClock clock{1000000};
  std::unique_ptr<plat::Window> window;
  gpu::Surface* surface = nullptr;
  int opens = 0;
};

TEST_F(DshowTest, OpenFillsTheFrameFields) {
  Open();
  ASSERT_NE(g_MoviePlayer, nullptr);
  EXPECT_EQ(MovieNotifyMessage, 0x402u);
  EXPECT_EQ(g_MoviePlayer->openState, kMovieOpen);
  EXPECT_EQ(g_MoviePlayer->graphState, kMovieGraphBuilt);
  EXPECT_EQ(g_MoviePlayer->frameWidth, 32);
  EXPECT_EQ(g_MoviePlayer->frameHeight, 16);
  EXPECT_EQ(g_MoviePlayer->frameFormat, kFmtX8R8G8B8);
  // 32 pixels of 4 bytes each.
  EXPECT_EQ(g_MoviePlayer->stride, 128u);
  EXPECT_EQ(g_MoviePlayer->fileName, ".\\Movie\\TVOS_OP.mpeg");
  EXPECT_DOUBLE_EQ(GetMovieDuration(), 3.0);
}

TEST_F(DshowTest, APictureIsCopiedOncePerFrameNumberTopRowFirst) {
  Open();
  EXPECT_EQ(CopyMovieFrame(surface), 1);  // S_FALSE: nothing has arrived yet
  StartMovie();
  EXPECT_EQ(g_MoviePlayer->graphState, kMovieGraphRunning);
  EXPECT_EQ(CopyMovieFrame(surface), E_FAIL);  // frame number 0 was already asked for
  // A picture lasts 33.3 ms, so 34 ms is just inside number 1, and the 5 ms added later, 39 in
  // all, stay below number 2 at 66.7.
  Advance(34);
  EXPECT_EQ(GetMovieFrameNumber(), 1);
  EXPECT_EQ(CopyMovieFrame(surface), S_OK);
  EXPECT_EQ(PictureInSurface(), 1);
  EXPECT_EQ(CopyMovieFrame(surface), E_FAIL);  // same frame number
  Advance(5);
  EXPECT_EQ(CopyMovieFrame(surface), E_FAIL);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(RowInSurface(y), y);
  EXPECT_EQ(surface->Row32(0)[0] >> 24, 0xFFu);
  EXPECT_EQ(surface->Row32(0)[32], 0u);  // nothing beyond the picture
  Advance(1000);
  EXPECT_EQ(CopyMovieFrame(surface), S_OK);
  // 34 + 5 + 1000 = 1039 ms, times 30 per second is 31.17, so picture 31. The ones skipped in
  // between are never copied.
  EXPECT_EQ(PictureInSurface(), 31);
  EXPECT_EQ(CopyMovieFrame(nullptr), E_FAIL);
}

TEST_F(DshowTest, RunRestartsNearTheEndAndContinuesInTheMiddle) {
  struct Case {
    int play_ms;
    // Of 3 seconds, stopping at 2.1 leaves 0.9 and restarts, while 1.9 leaves 1.1 and resumes, so
    // the limit lies between those two remainders.
    double resumes_at;
  } cases[] = {{2500, 0.0}, {2100, 0.0}, {1000, 1.0}, {1900, 1.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.play_ms);
    // The player of the previous round still exists here, so creating and opening must also
    // succeed on top of it.
    Open();
    StartMovie();
    Advance(c.play_ms);
    StopMovie();
    EXPECT_EQ(g_MoviePlayer->graphState, kMovieGraphStopped);
    EXPECT_EQ(IsMoviePlaying(), 0);
    ASSERT_EQ(RunMovie(), 1);
    EXPECT_NEAR(GetMoviePosition(), c.resumes_at, 1e-6);
  }
}

TEST_F(DshowTest, CueWhileStoppedShowsThePictureWithoutPlaying) {
  Open();
  ASSERT_EQ(SetMoviePosition(2.0, 1), 1);
  EXPECT_EQ(g_MoviePlayer->graphState, kMovieGraphStopped);
  EXPECT_EQ(CopyMovieFrame(surface), S_OK);
  // 2.0 s at 30 per second is picture 60; the seek to 0.5 s below gives 15 in the same way.
  EXPECT_EQ(PictureInSurface(), 60);
  Advance(500);
  EXPECT_DOUBLE_EQ(GetMoviePosition(), 2.0);
  SeekMovie(0.5);
  EXPECT_EQ(CopyMovieFrame(surface), S_OK);
  EXPECT_EQ(PictureInSurface(), 15);
}

TEST_F(DshowTest, TheEndPostsOneMessageAndStopsTheMovie) {
  Open();
  StartMovie();
  Advance(2990);
  EXPECT_EQ(IsMoviePlaying(), 1);
  EXPECT_EQ(Posted(), 0);
  Advance(20);
  // The end is seen by the state check alone, before the message is handled.
  EXPECT_EQ(IsMovieAtEnd(), 1);
  EXPECT_EQ(IsMoviePlaying(), 0);
  // This empties the window's queue only. The event itself stays pending in the player, which is
  // why HandleMovieEvents still finds it below.
  EXPECT_EQ(Posted(), 1);
  MovieActive = 1;
  // 0 reports that the movie ended; 1 covers both an empty queue and an aborted movie.
  EXPECT_EQ(HandleMovieEvents(0.0), 0);
  EXPECT_EQ(MovieActive, 0);
  EXPECT_EQ(g_MoviePlayer->graphState, kMovieGraphStopped);
  EXPECT_EQ(HandleMovieEvents(0.0), 1);  // nothing more pending
  // Run again: from the start.
  StartMovie();
  EXPECT_EQ(IsMoviePlaying(), 1);
  EXPECT_NEAR(GetMoviePosition(), 0.0, 1e-9);
}

TEST_F(DshowTest, ADecodeErrorAbortsTheMovie) {
  Script({.errorAtFrame = 10});
  Open();
  StartMovie();
  // Picture 10 is due at about 0.33 s, well within this second.
  Advance(1000);
  EXPECT_EQ(Posted(), 1);
  EXPECT_EQ(HandleMovieEvents(), 1);
  EXPECT_EQ(MovieActive, 0);
  EXPECT_EQ(IsMoviePlaying(), 0);
}

TEST_F(DshowTest, AMovieThatCannotOpenDoesNotPlay) {
  Script({.openFails = true});
  ASSERT_EQ(CreateMoviePlayer(window.get()), 1);
  EXPECT_EQ(OpenMovieFile(".\\dat\\dat_m_ttl.d"), 0);
  EXPECT_EQ(g_MoviePlayer->openState, kMovieClosed);
  EXPECT_EQ(g_MoviePlayer->graphState, kMovieGraphNone);
  EXPECT_TRUE(g_MoviePlayer->fileName.empty());
  EXPECT_EQ(RunMovie(), 0);
  StartMovie();
  EXPECT_EQ(IsMoviePlaying(), 0);
  EXPECT_EQ(CopyMovieFrame(surface), E_FAIL);
  EXPECT_EQ(GetMoviePosition(), 0.0);
  EXPECT_EQ(SetMoviePosition(1.0, 1), 0);
  EXPECT_EQ(HandleMovieEvents(), 1);
  EXPECT_EQ(g_MoviePlayer->Open(nullptr, true), E_POINTER);
}

TEST_F(DshowTest, WithoutAPlayerEverythingAnswersQuietly) {
  // Without a player the call still answers 1, yet no decoder is made, as the zero count of opens
  // shows.
  EXPECT_EQ(OpenMovieFile(".\\Movie\\TVOS_OP.mpeg"), 1);
  EXPECT_EQ(RunMovie(), 0);
  EXPECT_EQ(GetMovieTime(), 0.0f);
  EXPECT_EQ(IsMoviePlaying(), 0);
  EXPECT_EQ(HandleMovieEvents(), 1);
  EXPECT_EQ(ReopenMovieAfterReset(), 0);
  EXPECT_EQ(opens, 0);
}

TEST_F(DshowTest, ReopenAfterAResetContinuesWhereItWas) {
  Open();
  SetMovieVolume(-10000);
  StartMovie();
  Advance(1500);
  EXPECT_EQ(ReopenMovieAfterReset(), 0);  // nothing asked
  // This only records the request; the reopening happens in the next ReopenMovieAfterReset.
  RebuildMovieTexture();
  EXPECT_EQ(g_MoviePlayer->reopenRequest, 1);
  EXPECT_EQ(ReopenMovieAfterReset(), 1);
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(g_MoviePlayer->reopenRequest, 0);
  // No frame number equals -1, so the first picture after the reopen counts as new.
  EXPECT_EQ(g_MoviePlayer->lastFrame, -1);
  EXPECT_EQ(g_MoviePlayer->volume, -10000);
  EXPECT_NEAR(GetMoviePosition(), 1.5, 1e-6);
  EXPECT_EQ(IsMoviePlaying(), 1);
  Advance(110);
  EXPECT_EQ(CopyMovieFrame(surface), S_OK);
  // 1.5 s + 0.11 s = 1.61 s, times 30 is 48.3.
  EXPECT_EQ(PictureInSurface(), 48);
  // The reopened movie still reports to the window.
  Advance(2000);
  IsMoviePlaying();
  EXPECT_EQ(Posted(), 1);
}

TEST_F(DshowTest, AReopenThatFailsLeavesNoMovie) {
  Open();
  StartMovie();
  Advance(500);
  RebuildMovieTexture();
  // The replacement script is installed after the first open, so only the reopen meets the
  // failure.
  Script({.openFails = true});
  // 1 means the request was taken up, not that the movie opened. The request is used up as well,
  // so the next call answers 0 instead of trying again.
  EXPECT_EQ(ReopenMovieAfterReset(), 1);
  EXPECT_EQ(g_MoviePlayer->openState, kMovieClosed);
  EXPECT_EQ(IsMoviePlaying(), 0);
  EXPECT_EQ(ReopenMovieAfterReset(), 0);
}

TEST_F(DshowTest, DestroyClearsTheActiveFlag) {
  Open();
  StartMovie();
  EXPECT_EQ(MovieActive, 1);
  DestroyMoviePlayer();
  EXPECT_EQ(g_MoviePlayer, nullptr);
  EXPECT_EQ(MovieActive, 0);
  // A second destroy must do nothing, and TearDown adds a third.
  DestroyMoviePlayer();
}

}  // namespace

namespace {

// The whole road on a real file: ffmpeg's test pattern and tone, decoded on the worker, the
// end posted to the window and handled as the window procedure would.
TEST(DshowRealMovie, PlaysToTheEndAndTheWindowHearsOfIt) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is missing";
  tvos_test::ScopedTempDir dir;
  std::filesystem::create_directories("Movie");
  ASSERT_EQ(std::system("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=30:duration=2 "
                        "-f lavfi -i sine=frequency=440:duration=2 -c:a mp2 -c:v mpeg1video -f mpeg "
                        "Movie/TVOS_OP.mpeg >/dev/null 2>&1"),
            0);
  auto window = plat::Window::CreateHeadless({});
  gpu::Surface* surface = gpu::Surface::Create(512, 256, gpu::Format::kX8R8G8B8);
  ASSERT_EQ(CreateMoviePlayer(window.get()), 1);
  // The backslash path has to resolve to the file written above as Movie/TVOS_OP.mpeg.
  ASSERT_EQ(OpenMovieFile(".\\Movie\\TVOS_OP.mpeg"), 1);
  EXPECT_EQ(g_MoviePlayer->frameWidth, 320);
  EXPECT_EQ(g_MoviePlayer->frameHeight, 240);
  SetMovieVolume(-10000);
  StartMovie();
  int copies = 0, ended = 0;
  for (int frame = 0; frame < 1200 && !ended; ++frame) {  // at most about 20 s
    plat::Sleep(16);
    if (IsMoviePlaying() && CopyMovieFrame(surface) == S_OK) ++copies;
    plat::WindowMessage m;
    while (window->PollMessage(m)) {
      // An aborted movie makes the handler return 1, so it never sets ended and the test fails
      // after the loop.
      if (m.id == MovieNotifyMessage && HandleMovieEvents(0.0) == 0) ended = 1;
    }
  }
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(MovieActive, 0);
  // Two seconds hold 60 pictures; the low bound leaves room for those skipped on a slow machine.
  EXPECT_GT(copies, 20);
  // The centre of the 320x240 picture, checked for a filled top byte.
  EXPECT_EQ(surface->Row32(120)[160] >> 24, 0xFFu);
  DestroyMoviePlayer();
  surface->Release();
}

}  // namespace
