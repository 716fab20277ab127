// The libav decoder and the player on real files: a short MPEG-1 movie made by ffmpeg
// from a test pattern and a tone, and files that are not movies.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "platform/audio/Audio.h"
#include "platform/movie/Movie.h"
#include "platform/sys/Clock.h"
#include "support/TempDir.h"

namespace {

// The shell returns 0 only when it finds the program, so tests that need it can skip instead of
// failing.
bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// A 2-second 320x240 MPEG-1 programme stream with an MP2 tone, named as the game names it.
bool MakeMovie(const std::string& out, bool with_sound) {
  // The output path goes into the shell command without quotes, so callers pass plain names
  // without spaces.
  std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=30:duration=2";
  if (with_sound) cmd += " -f lavfi -i sine=frequency=440:duration=2 -c:a mp2 -b:a 128k";
  cmd += " -c:v mpeg1video -q:v 4 -f mpeg " + out + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

TEST(LibavMovie, RealMovieGivesPicturesAndEnds) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  // The silent round matters because without a sound track there are no played samples to take the
  // time from.
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound);
    tvos_test::ScopedTempDir dir;
    // Writing a dummy file first creates the dat folder, since ffmpeg does not create folders for
    // its output.
    tvos_test::WriteFile("dat/dummy", "");
    ASSERT_TRUE(MakeMovie("dat/dat_m_ttl.d", sound));

    auto dec = plat::CreateLibavMovieDecoder();
    ASSERT_TRUE(dec->Open("dat/dat_m_ttl.d", true));
    EXPECT_EQ(dec->Info().width, 320);
    EXPECT_EQ(dec->Info().height, 240);
    EXPECT_NEAR(dec->Info().frameTime, 1.0 / 30, 1e-6);
    EXPECT_NEAR(dec->Info().duration, 2.0, 0.2);
    EXPECT_EQ(dec->Info().hasAudio, sound);

    plat::SetAudioBackend(plat::AudioBackend::kSdl);
    // The last argument 0 keeps a driver already chosen in the environment. This has to come
    // before the device is opened.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto dev = plat::OpenAudioDevice();
    plat::MoviePlayer::Options o;
    o.audio = dev.get();
    // The decoder above got a path with forward slashes; the player gets the same file with
    // backslashes and a leading dot.
    auto p = plat::MoviePlayer::Open(".\\dat\\dat_m_ttl.d", true, o);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Width(), 320);
    p->SetVolume(-10000);
    ASSERT_TRUE(p->Run());
    int event = plat::kMovieEventNone;
    uint64_t serials = 0;
    // This test runs on real time with a 2-second movie, so 20 seconds is a generous limit that
    // turns a hang into a failed check.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (event == plat::kMovieEventNone && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      serials = p->FrameSerial();
      event = p->TakeEvent();
    }
    EXPECT_EQ(event, plat::kMovieEventComplete);
    // Two seconds at 30 pictures a second make 60. Asking for more than 20 leaves room for
    // pictures skipped on a slow machine.
    EXPECT_GT(serials, 20u);
    EXPECT_EQ(p->Position(), p->Duration());
    // Four bytes for each pixel without row padding: 320 * 240 * 4 = 307200.
    ASSERT_EQ(p->FrameBytes(), 320u * 240 * 4);
    std::vector<uint32_t> px(320 * 240);
    ASSERT_TRUE(p->CopyFrame(px.data(), px.size() * 4));
    // The top byte of each pixel is alpha and has to be opaque, whatever the decoder left there.
    for (uint32_t v : px) ASSERT_EQ(v >> 24, 0xFFu);
    // The test pattern is not one colour.
    EXPECT_NE(px[0], px[160 + 120 * 320]);

    // Seek back and cue the picture without playing.
    p->Stop();
    ASSERT_TRUE(p->SetPosition(1.0));
    // The serial is read after the seek, so the increase checked below has to come from the pause
    // and stop that cue the picture.
    uint64_t before = p->FrameSerial();
    p->Pause();
    p->Stop();
    EXPECT_GT(p->FrameSerial(), before);
    EXPECT_NEAR(p->Position(), 1.0, 1e-9);
  }
}

TEST(LibavMovie, FilesThatAreNotMoviesDoNotOpen) {
  tvos_test::ScopedTempDir dir;
  // This file has the right kind of name and some length, but 4096 equal bytes hold no stream to
  // play.
  tvos_test::WriteFile("Movie/TVOS_OP.mpeg", std::string(4096, '\x47'));
  tvos_test::WriteFile("Movie/empty.mpeg", "");
  tvos_test::WriteFile("Movie/text.mpeg", "this is not a movie at all\r\n");
  // The last path is never written, so a missing file is covered by the same check as the
  // unreadable ones.
  for (const char* path : {"Movie/TVOS_OP.mpeg", "Movie/empty.mpeg", "Movie/text.mpeg", "Movie/missing.mpeg"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(plat::CreateLibavMovieDecoder()->Open(path, true));
  }
  EXPECT_FALSE(plat::MoviePlayer::Open(".\\Movie\\TVOS_OP.mpeg", true, {}));
}

TEST(LibavMovie, CutOffMovieStillEnds) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  tvos_test::ScopedTempDir dir;
  ASSERT_TRUE(MakeMovie("whole.mpeg", true));
  // The cut falls at a byte count, not at a packet or picture border, so the last unit may be
  // incomplete.
  std::string cut = "head -c 60000 whole.mpeg > cut.mpeg";
  ASSERT_EQ(std::system(cut.c_str()), 0);
  auto p = plat::MoviePlayer::Open("cut.mpeg", false, {});
  ASSERT_TRUE(p);
  p->Run();
  int event = plat::kMovieEventNone;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (event == plat::kMovieEventNone && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    event = p->TakeEvent();
  }
  // Both a normal end and an abort are accepted; what counts is that a waiting caller gets some
  // event.
  EXPECT_NE(event, plat::kMovieEventNone);
}

}  // namespace

namespace {

// Corrupted movies: every mutant either fails to open or plays to an end or an abort, on
// virtual time, without reading out of bounds (the sanitizer build watches that).
TEST(LibavMovie, MutatedMoviesOpenNotOrEnd) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  tvos_test::ScopedTempDir dir;
  ASSERT_EQ(std::system("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=30:duration=1 "
                        "-f lavfi -i sine=frequency=440:duration=1 -c:a mp2 -c:v mpeg1video -f mpeg "
                        "base.mpeg >/dev/null 2>&1"),
            0);
  std::ifstream in("base.mpeg", std::ios::binary);
  std::string base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(base.size(), 1000u);
  plat::VirtualClock clock(1000000);
  plat::SetClock(&clock);
  // The backend setting is global and is read when a device is opened, so it is switched for this
  // one device and then set back.
  plat::SetAudioBackend(plat::AudioBackend::kNull);
  auto sound = plat::OpenAudioDevice();
  plat::SetAudioBackend(plat::AudioBackend::kSdl);
  // The fixed seed gives the same 60 mutants on every run, so a failing mutant number can be
  // reproduced.
  std::mt19937 rng(1234);
  int opened = 0;
  for (int mutant = 0; mutant < 60; ++mutant) {
    SCOPED_TRACE(mutant);
    std::string bytes = base;
    // The count of changed bytes cycles from 1 to 8: mutant 0 gets 1, mutant 7 gets 8, mutant 8
    // gets 1 again.
    int flips = 1 + mutant % 8;
    for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    // Mutants 9, 19 and so on up to 59 are also cut to a random length, which may be 0.
    if (mutant % 10 == 9) bytes.resize(rng() % bytes.size());
    tvos_test::WriteFile("m.mpeg", bytes);
    plat::MoviePlayer::Options o;
    // Without a worker thread the player moves only inside calls made here, so stepping the
    // virtual clock decides all timing.
    o.worker = false;
    o.audio = sound.get();  // nobody pulls the mix: the sound also stalls and is left
    auto p = plat::MoviePlayer::Open("m.mpeg", mutant % 2 == 0, o);
    if (!p) continue;
    ++opened;
    EXPECT_GT(p->Width(), 0);
    p->Run();
    int event = plat::kMovieEventNone;
    // 200 steps of 50 ms give 10 virtual seconds for a 1-second movie, enough for a stalled sound
    // to be given up as well.
    for (int step = 0; step < 200 && event == plat::kMovieEventNone; ++step) {
      clock.AdvanceMs(50);
      event = p->TakeEvent();
    }
    EXPECT_NE(event, plat::kMovieEventNone);
  }
  plat::SetClock(nullptr);
  // Mutants that do not open are skipped above, so this makes sure that enough of them really were
  // played.
  EXPECT_GT(opened, 10);
}

}  // namespace
