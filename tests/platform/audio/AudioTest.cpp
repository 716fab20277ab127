// The mixer through a null device: conversion, gains, cursor, looping and notifications.
#include "platform/audio/Audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Drives the mixer through the null backend, so the test decides when output is made. Constructing
// this selects that backend and then opens the device, in that order, and destroying it selects
// SDL again. A typical test creates a buffer, fills it through Lock and Unlock, starts it, and
// pulls frames of interleaved 16-bit stereo. Each pull moves playback on, so status, cursor and
// events are checked between pulls. The last test needs no device and exercises the event group
// alone.
struct NullDevice {
  NullDevice() {
    plat::SetAudioBackend(plat::AudioBackend::kNull);
    dev = plat::OpenAudioDevice();
  }
  ~NullDevice() { plat::SetAudioBackend(plat::AudioBackend::kSdl); }
  std::vector<int16_t> Pull(uint32_t frames) {
    std::vector<int16_t> out(frames * 2);
    dev->Render(out.data(), frames);
    return out;
  }
  std::unique_ptr<plat::AudioDevice> dev;
};

// The lock starts at 0, so data that fits the buffer comes back as one region and copying n1 bytes
// is enough. A failed ASSERT_TRUE leaves only this function; the calling test goes on with the
// buffer unfilled.
void Fill(plat::AudioBuffer& b, const std::vector<uint8_t>& bytes) {
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_TRUE(b.Lock(0, static_cast<uint32_t>(bytes.size()), &p1, &n1, &p2, &n2));
  std::memcpy(p1, bytes.data(), n1);
  b.Unlock();
}

// Low byte first, as the 16-bit buffers expect: 1234 is 0x04D2 and becomes D2 04.
std::vector<uint8_t> S16(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b;
  for (int16_t v : s) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return b;
}

TEST(AudioMixer, NoneBackendGivesNoDevice) {
  plat::SetAudioBackend(plat::AudioBackend::kNone);
  // EXPECT rather than ASSERT, so that a failure still reaches the next line and the none backend
  // does not stay selected.
  EXPECT_EQ(plat::OpenAudioDevice(), nullptr);
  plat::SetAudioBackend(plat::AudioBackend::kSdl);
}

TEST(AudioMixer, RefusesFormatsItCannotPlay) {
  NullDevice d;
  struct Case { plat::AudioFormat f; bool ok; } cases[] = {
      {{2, 44100, 16, false}, true},  {{1, 8000, 8, false}, true},   {{2, 96000, 24, false}, true},
      {{2, 48000, 32, false}, true},  {{2, 48000, 32, true}, true},  {{0, 44100, 16, false}, false},
      {{3, 44100, 16, false}, false}, {{2, 0, 16, false}, false},    {{2, 44100, 12, false}, false},
      {{2, 44100, 16, true}, false},
  };
  for (const Case& c : cases) {
    // 64 bytes are not a whole number of 6-byte frames for 24-bit stereo, yet that case must
    // succeed: the size need not be a multiple of the frame.
    EXPECT_EQ(d.dev->CreateBuffer(c.f, 64) != nullptr, c.ok)
        << c.f.channels << " ch " << c.f.sampleRate << " Hz " << c.f.bitsPerSample << " bits";
  }
  EXPECT_EQ(d.dev->CreateBuffer({2, 44100, 16, false}, 0), nullptr);
}

TEST(AudioMixer, SixteenBitStereoAtMixRatePassesThroughExactly) {
  NullDevice d;
  std::vector<int16_t> s = {1, -1, 32767, -32768, 1234, -4321, 0, 7};
  auto b = d.dev->CreateBuffer({2, 44100, 16, false}, static_cast<uint32_t>(s.size() * 2));
  Fill(*b, S16(s));
  b->Play(false);
  // Eight samples are four frames, so pulling six shows the end of the sound and two frames of
  // silence after it.
  auto out = d.Pull(6);
  for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(out[i], s[i]) << i;
  for (size_t i = s.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0);
  EXPECT_EQ(b->Status(), 0u) << "a one-shot stops at its end";
}

TEST(AudioMixer, ConvertsSampleWidthsAndMonoToStereo) {
  NullDevice d;
  // Each buffer holds one frame of half scale positive and one of quarter scale negative.
  struct Case { plat::AudioFormat f; std::vector<uint8_t> bytes; } cases[] = {
      {{1, 44100, 8, false}, {0xC0, 0x60}},
      {{1, 44100, 16, false}, {0x00, 0x40, 0x00, 0xE0}},
      {{1, 44100, 24, false}, {0x00, 0x00, 0x40, 0x00, 0x00, 0xE0}},
      {{1, 44100, 32, false}, {0, 0, 0, 0x40, 0, 0, 0, 0xE0}},
      {{1, 44100, 32, true}, {0, 0, 0, 0x3F, 0, 0, 0x80, 0xBE}},
  };
  // Half scale is 0.5 x 32768 = 16384 and minus a quarter is -8192. Eight-bit samples are unsigned
  // around 0x80: 0xC0 is 64 above it, and 64 / 128 = 0.5.
  for (const Case& c : cases) {
    auto b = d.dev->CreateBuffer(c.f, static_cast<uint32_t>(c.bytes.size()));
    Fill(*b, c.bytes);
    b->Play(false);
    auto out = d.Pull(2);
    EXPECT_EQ(out[0], 16384) << c.f.bitsPerSample;
    EXPECT_EQ(out[1], 16384) << "mono goes to both sides";
    EXPECT_EQ(out[2], -8192) << c.f.bitsPerSample;
    EXPECT_EQ(out[3], -8192);
  }
}

TEST(AudioMixer, VolumeAndPanAttenuateInHundredthsOfADecibel) {
  EXPECT_EQ(plat::AttenuationGain(0), 1.0f);
  // The curve 10^(v / 2000) would still give 0.00001 here; the bottom of the range must be exact
  // silence.
  EXPECT_EQ(plat::AttenuationGain(-10000), 0.0f);
  EXPECT_NEAR(plat::AttenuationGain(-2000), 0.1f, 1e-6);
  EXPECT_NEAR(plat::AttenuationGain(-600), 0.501187f, 1e-5);

  NullDevice d;
  std::vector<int16_t> s(200, 20000);
  auto b = d.dev->CreateBuffer({2, 44100, 16, false}, 400);
  Fill(*b, S16(s));
  EXPECT_TRUE(b->SetVolume(-2000));
  EXPECT_FALSE(b->SetVolume(-10001)) << "out of range keeps the old volume";
  EXPECT_FALSE(b->SetVolume(1));
  EXPECT_EQ(b->Volume(), -2000);
  // A positive pan lowers the left side only: 20000 x 0.1 for the volume x 0.1 for the pan = 200.
  EXPECT_TRUE(b->SetPan(2000));
  b->Play(true);
  auto out = d.Pull(4);
  EXPECT_EQ(out[0], 200) << "left: volume and pan";
  EXPECT_EQ(out[1], 2000) << "right: volume only";
  ASSERT_TRUE(b->SetVolume(-10000));
  out = d.Pull(4);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
}

TEST(AudioMixer, LowerRatesAndFrequencyStretchTheSound) {
  NullDevice d;
  std::vector<int16_t> s(100, 1000);
  auto b = d.dev->CreateBuffer({1, 22050, 16, false}, 200);
  Fill(*b, S16(s));
  b->Play(false);
  d.Pull(199);
  EXPECT_NE(b->Status(), 0u) << "100 frames at 22050 Hz last 200 output frames";
  d.Pull(1);
  EXPECT_EQ(b->Status(), 0u);

  ASSERT_TRUE(b->SetFrequency(44100));
  EXPECT_FALSE(b->SetFrequency(50));
  // Rewinding makes the second run cover all 100 frames, which at 44100 Hz last 100 output frames
  // instead of 200. The refused 50 Hz must not have changed the rate.
  ASSERT_TRUE(b->SetCurrentPosition(0));
  b->Play(false);
  d.Pull(99);
  EXPECT_NE(b->Status(), 0u);
  d.Pull(1);
  EXPECT_EQ(b->Status(), 0u);
}

TEST(AudioMixer, LoopingWrapsAndNotificationsFireAsTheCursorEntersEachOffset) {
  NullDevice d;
  plat::EventGroup events(4);
  // 300 stereo 16-bit frames; offsets at frames 0, 100, 200.
  auto b = d.dev->CreateBuffer({2, 44100, 16, false}, 1200);
  ASSERT_TRUE(b->SetNotifications({{0, &events, 0}, {400, &events, 1}, {800, &events, 2},
                                   {plat::kNotifyStop, &events, 3}}));
  b->Play(true);
  EXPECT_FALSE(b->SetNotifications({})) << "not while playing";
  std::vector<int> order;
  // Blocks of 75 frames are shorter than the 100 between offsets, so no block enters two of them;
  // WaitAny gives the lowest index first and would hide their order. The blocks end at frames 75,
  // 150, 225 and 300, giving 0, 1, 2 and then 0 on the wrap.
  for (int block = 0; block < 8; ++block) {
    d.Pull(75);
    for (int e; (e = events.WaitAny(0)) >= 0;) order.push_back(e);
  }
  // 600 frames: twice round the ring, and the cursor stands on offset 0 again.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(b->CurrentPosition(), 0u);
  b->Stop();
  EXPECT_EQ(events.WaitAny(0), 3);
  b->Stop();
  EXPECT_EQ(events.WaitAny(0), -1) << "stopping a stopped buffer notifies nothing";
}

TEST(AudioMixer, OneShotEndFiresTheStopNotification) {
  NullDevice d;
  plat::EventGroup events(1);
  auto b = d.dev->CreateBuffer({2, 44100, 16, false}, 40);
  ASSERT_TRUE(b->SetNotifications({{plat::kNotifyStop, &events, 0}}));
  b->Play(false);
  // 40 bytes are ten frames, so this pull ends halfway and the next one exactly at the end.
  d.Pull(5);
  EXPECT_EQ(events.WaitAny(0), -1);
  d.Pull(5);
  EXPECT_EQ(events.WaitAny(0), 0);
}

TEST(AudioMixer, LockAcrossTheEndGivesTwoRegions) {
  NullDevice d;
  auto b = d.dev->CreateBuffer({1, 44100, 16, false}, 10);
  void *p1, *p2;
  uint32_t n1, n2;
  // Eight bytes from offset 6 of 10 split into bytes 6 to 9 and bytes 0 to 3. Bytes 4 and 5 stay
  // untouched and must read as zero later.
  ASSERT_TRUE(b->Lock(6, 8, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 4u);
  void* q1;
  uint32_t m1;
  EXPECT_FALSE(b->Lock(0, 2, &q1, &m1, nullptr, nullptr)) << "one lock at a time";
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  b->Unlock();
  ASSERT_TRUE(b->Lock(0, 10, &p1, &n1, &p2, &n2));
  const auto* bytes = static_cast<const uint8_t*>(p1);
  EXPECT_EQ(bytes[0], 0x22);
  EXPECT_EQ(bytes[3], 0x22);
  EXPECT_EQ(bytes[4], 0x00);
  EXPECT_EQ(bytes[6], 0x11);
  EXPECT_EQ(bytes[9], 0x11);
  EXPECT_EQ(n2, 0u);
  b->Unlock();
  EXPECT_FALSE(b->Lock(10, 1, &p1, &n1, &p2, &n2));
  EXPECT_FALSE(b->Lock(0, 11, &p1, &n1, &p2, &n2));
}

TEST(AudioMixer, SeveralBuffersAddUpAndClip) {
  NullDevice d;
  auto a = d.dev->CreateBuffer({1, 44100, 16, false}, 2);
  auto b = d.dev->CreateBuffer({1, 44100, 16, false}, 2);
  Fill(*a, S16({30000}));
  Fill(*b, S16({30000}));
  a->Play(false);
  b->Play(false);
  // The sum of 60000 must be held at 32767; wrapping to 16 bits would give -5536.
  auto out = d.Pull(1);
  EXPECT_EQ(out[0], 32767);
}

TEST(EventGroup, WaitGivesTheLowestSetIndexAndResetsIt) {
  plat::EventGroup g(4);
  EXPECT_EQ(g.WaitAny(0), -1);
  g.Set(2);
  g.Set(1);
  g.Set(9);  // out of range: ignored
  EXPECT_EQ(g.WaitAny(0), 1);
  EXPECT_EQ(g.WaitAny(0), 2);
  EXPECT_EQ(g.WaitAny(0), -1);
  // The event stays set until a wait takes it, so it does not matter whether the thread runs
  // before or after WaitAny begins. The join must come before g goes out of scope, as the thread
  // uses it by reference.
  std::thread t([&] { g.Set(3); });
  EXPECT_EQ(g.WaitAny(), 3);
  t.join();
}

}  // namespace
