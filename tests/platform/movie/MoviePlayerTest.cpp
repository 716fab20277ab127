// The movie player on the fake decoder and a virtual clock: pictures follow the clock,
// seeks and cues land on the right picture, the sound drives the clock, events arrive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/audio/Audio.h"
#include "platform/movie/Movie.h"
#include "platform/sys/Clock.h"
#include "platform/window/Window.h"

namespace {

using plat::FakeMovieDecoder;
using plat::MoviePlayer;
using plat::MovieState;

// Plays whatever it is given at the rate the test says, by hand.
struct FakeSink final : plat::MovieAudioSink {
  // The player owns the sink, so the state lives outside it in the fixture, where the test can
  // read it and play frames by hand.
  struct Shared {
    size_t queued = 0;
    uint64_t played = 0;
    bool playing = false;
    int32_t volume = 0;
    uint64_t written = 0;
  };
  explicit FakeSink(Shared* s) : s(s) {}
  void Start() override { s->playing = true; }
  void Pause() override { s->playing = false; }
  // Only the queue and the played count restart. The total in written goes on, so a test can
  // compare it with the whole sound track.
  void Flush() override {
    s->queued = 0;
    s->played = 0;
  }
  size_t Write(const int16_t*, size_t frames) override {
    // The queue holds at most kMovieAudioRate frames, one second. With 0.75 seconds queued, a
    // write of half a second takes only 0.25, and the return value tells the player to offer the
    // rest later.
    size_t n = std::min(frames, plat::kMovieAudioRate - s->queued);
    s->queued += n;
    s->written += n;
    return n;
  }
  uint64_t PlayedFrames() override { return s->played; }
  size_t QueuedFrames() override { return s->queued; }
  void SetVolume(int32_t v) override { s->volume = v; }
  Shared* s;
};

// Each test gets its own virtual clock and sink state. The clock and decoder factory are global
// settings, so they are put in before a player opens and taken out after the test.
class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetClock(&clock); }
  void TearDown() override {
    plat::SetMovieDecoderFactory(nullptr);
    // The global pointer has to be cleared here, because the clock it points to is a member and is
    // destroyed with the fixture.
    plat::SetClock(nullptr);
  }

  std::unique_ptr<MoviePlayer> Open(FakeMovieDecoder::Script s, bool with_sink = false) {
    // The script is captured by value because the factory stays installed after this function
    // returns.
    plat::SetMovieDecoderFactory([s] { return std::make_unique<FakeMovieDecoder>(s); });
    MoviePlayer::Options o;
    // Decoding happens inside the player's own calls, so a test can move the clock and check the
    // result at once without waiting for a thread.
    o.worker = false;
    // The sink keeps a pointer to the fixture's state, so a player must not outlive the fixture.
    // Tests hold players in local variables for this.
    if (with_sink) o.makeSink = [this] { return std::make_unique<FakeSink>(&sink); };
    return MoviePlayer::Open(".\\Movie\\TEST.mpeg", with_sink, o);
  }

  // The number the fake decoder wrote into the current picture; -1 when there is none.
  static int PictureNumber(MoviePlayer& p) {
    size_t bytes = p.FrameBytes();
    if (bytes == 0) return -1;
    std::vector<uint32_t> px(bytes / 4);
    EXPECT_TRUE(p.CopyFrame(px.data(), bytes));
    // Only the low 16 bits of the first pixel are the number; the mask drops the alpha byte and
    // whatever else is above them.
    return static_cast<int>(px[0] & 0xFFFF);
  }

  // The sink plays `frames`, with the player topping it up as it goes.
  void Play(MoviePlayer& p, uint64_t frames) {
    while (frames > 0) {
      p.Pump();
      // Small steps of at most 441 frames let the player refill the queue and show pictures
      // between them, as a real device would.
      uint64_t n = std::min<uint64_t>({frames, sink.queued, 441});
      // If the queue is still empty after a pump, no more sound is coming. Without this return the
      // loop would never end.
      if (n == 0) return;
      // Frames move from queued to played by the same amount, so the two together stay equal to
      // what was written since the last flush.
      sink.played += n;
      sink.queued -= n;
      frames -= n;
    }
  }

  plat::VirtualClock clock{1000000};
  FakeSink::Shared sink;
};

TEST_F(MoviePlayerTest, PicturesFollowTheClockOneSerialEach) {
  auto p = Open({.frames = 30, .frameTime = 0.1});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width(), 32);
  EXPECT_EQ(p->Height(), 16);
  // No picture has been shown before the first run, so the serial still stands at 0.
  EXPECT_EQ(p->FrameSerial(), 0u);
  ASSERT_TRUE(p->Run());
  EXPECT_EQ(p->State(), MovieState::kRunning);
  EXPECT_EQ(PictureNumber(*p), 0);
  uint64_t serial = p->FrameSerial();
  clock.AdvanceMs(50);  // inside picture 0
  EXPECT_EQ(p->FrameSerial(), serial);
  // The clock is now at 110 ms, past the single border at 100 ms, so the serial goes up by exactly
  // one.
  clock.AdvanceMs(60);
  EXPECT_EQ(p->FrameSerial(), serial + 1);
  EXPECT_EQ(PictureNumber(*p), 1);
  clock.AdvanceMs(1000);  // ten pictures later, only the last is kept
  // At 1110 ms picture 11 is due, as it covers 1.1 to 1.2 seconds. Pictures 2 to 10 are passed
  // over.
  EXPECT_EQ(PictureNumber(*p), 11);
  // The position is the clock's time, not the start of the shown picture, which would be 1.1.
  EXPECT_NEAR(p->Position(), 1.11, 1e-9);
}

TEST_F(MoviePlayerTest, EndEventOnceAndPositionEqualsDuration) {
  auto win = plat::Window::CreateHeadless({});
  auto p = Open({.frames = 10, .frameTime = 0.1});
  ASSERT_TRUE(p);
  p->SetNotifyWindow(win.get(), 0x402);
  p->Run();
  // Ten pictures of 0.1 seconds end at 1.0. At 0.95 the last one is still showing, so the end is
  // not yet reported.
  clock.AdvanceMs(950);
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventNone);
  clock.AdvanceMs(100);
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventComplete);
  // Taking an event clears it, so each end is seen once.
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventNone);
  EXPECT_EQ(p->Position(), p->Duration());
  EXPECT_EQ(PictureNumber(*p), 9);  // the last picture stays
  clock.AdvanceMs(500);
  EXPECT_EQ(p->Position(), 1.0);
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventNone);

  int posted = 0;
  plat::WindowMessage m;
  while (win->PollMessage(m)) posted += m.id == 0x402;
  // The window is told once, although the player was asked for its state many times after the end.
  EXPECT_EQ(posted, 1);
}

TEST_F(MoviePlayerTest, UnknownDurationBecomesTheEndOfTheLastPicture) {
  auto p = Open({.frames = 5, .frameTime = 0.2, .reportDuration = false});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Duration(), 0.0);
  p->Run();
  // Five pictures of 0.2 seconds end at 1.0; the extra millisecond puts the clock clearly past
  // that.
  clock.AdvanceMs(1001);
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventComplete);
  EXPECT_NEAR(p->Duration(), 1.0, 1e-9);
}

TEST_F(MoviePlayerTest, DecodeErrorAbortsWithoutEnd) {
  auto p = Open({.frames = 30, .frameTime = 0.1, .errorAtFrame = 8});
  ASSERT_TRUE(p);
  p->Run();
  // The clock jumps far past the broken picture, so the player has to show what it decoded before
  // it reports the error.
  clock.AdvanceMs(3000);
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventErrorAbort);
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventNone);
  EXPECT_EQ(PictureNumber(*p), 7);  // everything before the break was shown
  EXPECT_EQ(p->State(), MovieState::kStopped);
  // The failure is lasting: running again is refused and raises the abort event a second time.
  EXPECT_FALSE(p->Run());
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventErrorAbort);
  // A seek clears the failure: the part before the break plays again.
  ASSERT_TRUE(p->SetPosition(0.2));
  EXPECT_TRUE(p->Run());
  EXPECT_EQ(p->State(), MovieState::kRunning);
  EXPECT_EQ(PictureNumber(*p), 2);
}

TEST_F(MoviePlayerTest, SeekLandsOnThePictureAtTheTarget) {
  // A target inside a picture picks the one that covers it: 1.25 lies in picture 12, from 1.2 to
  // 1.3. A target past the end, such as 99, gives the last picture, 29.
  struct Case {
    double to;
    int picture;
  } cases[] = {{1.0, 10}, {1.25, 12}, {0.0, 0}, {2.95, 29}, {99.0, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    // With a key frame on every fourth picture, picture 10 is not one. The player has to start
    // from picture 8 and decode forward to the target.
    auto p = Open({.frames = 30, .frameTime = 0.1, .keyFrameEvery = 4});
    ASSERT_TRUE(p);
    p->Run();
    clock.AdvanceMs(500);
    ASSERT_TRUE(p->SetPosition(c.to));
    EXPECT_EQ(PictureNumber(*p), c.picture);
  }
}

TEST_F(MoviePlayerTest, CueWhileStoppedPutsThePictureInWithoutPlaying) {
  auto p = Open({.frames = 30, .frameTime = 0.1});
  ASSERT_TRUE(p);
  EXPECT_EQ(PictureNumber(*p), -1);
  // Seek, pause and stop in this order are how a caller shows a still picture; the check comes
  // after all three.
  p->SetPosition(1.5);
  p->Pause();
  p->Stop();
  EXPECT_EQ(PictureNumber(*p), 15);
  clock.AdvanceMs(1000);
  EXPECT_EQ(PictureNumber(*p), 15);
  EXPECT_DOUBLE_EQ(p->Position(), 1.5);
  p->Run();  // runs on from the cued point
  // From the cued 1.5 seconds the clock reaches 1.71, which is inside picture 17.
  clock.AdvanceMs(210);
  EXPECT_EQ(PictureNumber(*p), 17);
}

TEST_F(MoviePlayerTest, StopKeepsThePositionAndPauseResumes) {
  auto p = Open({.frames = 30, .frameTime = 0.1});
  ASSERT_TRUE(p);
  p->Run();
  clock.AdvanceMs(520);
  p->Pause();
  clock.AdvanceMs(2000);
  // The 2 seconds spent in pause are not counted. The run below goes on from 0.52 and reaches
  // 0.62, picture 6.
  EXPECT_NEAR(p->Position(), 0.52, 1e-9);
  p->Run();
  clock.AdvanceMs(100);
  EXPECT_EQ(PictureNumber(*p), 6);
  p->Stop();
  EXPECT_EQ(p->State(), MovieState::kStopped);
  clock.AdvanceMs(2000);
  EXPECT_NEAR(p->Position(), 0.62, 1e-9);
  p->Run();
  clock.AdvanceMs(100);
  // Stopping does not rewind either: 0.62 plus 0.1 is 0.72, picture 7.
  EXPECT_EQ(PictureNumber(*p), 7);
}

TEST_F(MoviePlayerTest, RunAtTheEndReportsTheEndAgain) {
  auto p = Open({.frames = 3, .frameTime = 0.1});
  ASSERT_TRUE(p);
  p->Run();
  clock.AdvanceMs(400);
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventComplete);
  p->Stop();
  // Since a stop keeps the position, this run starts at the end and has nothing to play. It still
  // has to report the end, or a waiting caller would hang.
  p->Run();
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventComplete);
}

TEST_F(MoviePlayerTest, SoundDrivesTheClockUntilItEnds) {
  auto p = Open({.frames = 10, .frameTime = 0.1, .audio = true}, true);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->HasAudio());
  p->SetVolume(-1200);
  EXPECT_EQ(sink.volume, -1200);
  p->Run();
  EXPECT_TRUE(sink.playing);
  // The run fills the queue at once, so the device has sound before any time passes.
  EXPECT_GT(sink.queued, 0u);
  clock.AdvanceMs(500);  // time alone does not move a movie with sound
  EXPECT_EQ(p->Position(), 0.0);
  // The position comes from the frames played, so half a second's worth of frames gives 0.5
  // exactly.
  Play(*p, plat::kMovieAudioRate / 2);
  EXPECT_NEAR(p->Position(), 0.5, 1e-9);
  EXPECT_EQ(PictureNumber(*p), 5);
  // This stops 441 frames short of one second. The end is reported only after those last frames
  // are played, not when the last were written.
  Play(*p, plat::kMovieAudioRate / 2 - 441);
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventNone);
  Play(*p, 441);
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventComplete);
  // Equality shows that no frame was dropped when the queue was full and none was written twice.
  EXPECT_EQ(sink.written, plat::kMovieAudioRate);  // one second of sound, all of it
}

TEST_F(MoviePlayerTest, ASoundDeviceThatStopsPlayingDoesNotHoldTheMovie) {
  auto p = Open({.frames = 10, .frameTime = 0.1, .audio = true}, true);
  ASSERT_TRUE(p);
  p->Run();
  Play(*p, plat::kMovieAudioRate / 5);
  EXPECT_NEAR(p->Position(), 0.2, 1e-9);
  // From here the device takes nothing; after a second the movie goes on on time.
  for (int i = 0; i < 30; ++i) {
    clock.AdvanceMs(50);
    p->Pump();
  }
  // The 30 steps make 1.5 seconds. About one passes before the sound is given up and the rest
  // moves the movie from 0.2 to about 0.7.
  EXPECT_GT(p->Position(), 0.6);
  for (int i = 0; i < 30; ++i) {
    clock.AdvanceMs(50);
    p->Pump();
  }
  EXPECT_EQ(p->TakeEvent(), plat::kMovieEventComplete);
}

TEST_F(MoviePlayerTest, PausingPausesTheSound) {
  auto p = Open({.frames = 10, .frameTime = 0.1, .audio = true}, true);
  ASSERT_TRUE(p);
  p->Run();
  p->Pause();
  EXPECT_FALSE(sink.playing);
  p->Run();
  EXPECT_TRUE(sink.playing);
}

TEST_F(MoviePlayerTest, FilesThatCannotOpenGiveNoPlayer) {
  EXPECT_FALSE(Open({.openFails = true}));
  // Here the decoder opens but reports no width; that counts as a failure just like a decoder that
  // refuses.
  EXPECT_FALSE(Open({.width = 0}));
}

TEST(MovieMixerSink, SoundReachesTheMixerWithItsOwnVolume) {
  // A device of the null backend has no thread of its own in this test: the mix moves only when
  // Render is called. The global setting goes back to SDL at once for later tests.
  plat::SetAudioBackend(plat::AudioBackend::kNull);
  auto dev = plat::OpenAudioDevice();
  plat::SetAudioBackend(plat::AudioBackend::kSdl);
  ASSERT_TRUE(dev);
  auto sink = plat::CreateMixerMovieSink(dev.get());
  ASSERT_TRUE(sink);
  std::vector<int16_t> tone(2000 * 2, 12000);
  EXPECT_EQ(sink->Write(tone.data(), 2000), 2000u);
  EXPECT_EQ(sink->QueuedFrames(), 2000u);
  sink->Start();
  std::vector<int16_t> out(1000 * 2);
  dev->Render(out.data(), 1000);
  EXPECT_EQ(out[0], 12000);
  EXPECT_EQ(sink->PlayedFrames(), 1000u);
  sink->SetVolume(-10000);
  // Muted frames are still played: these 500 bring the count to 1500 and leave 500 in the queue.
  dev->Render(out.data(), 500);
  EXPECT_EQ(out[0], 0);
  sink->SetVolume(0);
  // Running dry plays silence, and the silence is not counted as played sound.
  dev->Render(out.data(), 1000);
  // Only 500 frames were left for a request of 1000, so the second half is silence. Index 1999 is
  // the last sample of the last stereo frame.
  EXPECT_EQ(out[1999], 0);
  EXPECT_EQ(sink->PlayedFrames(), 2000u);
  EXPECT_EQ(sink->QueuedFrames(), 0u);
  // Written again after running dry, it is heard again.
  EXPECT_EQ(sink->Write(tone.data(), 2000), 2000u);
  dev->Render(out.data(), 1000);
  bool heard = false;
  // The new sound need not start at the first frame of the block, so the whole block is searched
  // for it.
  for (int16_t s : out) heard |= s == 12000;
  EXPECT_TRUE(heard);
  sink->Flush();
  EXPECT_EQ(sink->PlayedFrames(), 0u);
  EXPECT_EQ(sink->QueuedFrames(), 0u);
}

TEST(MovieMixerSink, RefusesMoreThanTheRingHolds) {
  plat::SetAudioBackend(plat::AudioBackend::kNull);
  auto dev = plat::OpenAudioDevice();
  plat::SetAudioBackend(plat::AudioBackend::kSdl);
  ASSERT_TRUE(dev);
  auto sink = plat::CreateMixerMovieSink(dev.get());
  std::vector<int16_t> lots(plat::kMovieAudioRate * 2 * 2, 1);
  size_t took = sink->Write(lots.data(), plat::kMovieAudioRate * 2);
  // Two seconds are offered; the ring takes between half a second and one, and after that not even
  // 10 more frames.
  EXPECT_LT(took, plat::kMovieAudioRate);
  EXPECT_GT(took, plat::kMovieAudioRate / 2);
  EXPECT_EQ(sink->Write(lots.data(), 10), 0u);
  EXPECT_FALSE(plat::CreateMixerMovieSink(nullptr));
}

}  // namespace
