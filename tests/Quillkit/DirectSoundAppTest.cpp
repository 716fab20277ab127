// Sound buffers, the WAV chunk finder, the Ogg Vorbis reader and streamed buffers, played
// through a null device that the tests pull samples from.
#include "Quillkit/DirectSoundApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fixtures/SoundFixtures.h"
#include "platform/sys/Clock.h"

namespace {

using fixtures::MakeOgg;
using fixtures::MakeWav;
using fixtures::S16Bytes;
using fixtures::SineS16;
using fixtures::WavParts;

// Gives each test a sound device without hardware. Playback moves on only when a test pulls frames
// from it, so the play position is known exactly, while the streams' worker still runs on its own
// and has to be waited for with WaitEvents.
class SoundTest : public ::testing::Test {
 protected:
  // The backend has to be chosen before CreateSoundDevice, which opens whichever is set.
  // SoundDeviceObject is how the buffers and streams under test find the device.
  void SetUp() override {
    plat::SetAudioBackend(plat::AudioBackend::kNull);
    ASSERT_EQ(CreateSoundDevice(&device_, nullptr), 1);
    SoundDeviceObject = &device_;
  }
  // The global points into the fixture, so it is cleared before device_ goes away. The backend
  // setting outlives the test and is put back for whatever runs next.
  void TearDown() override {
    SoundDeviceObject = nullptr;
    plat::SetAudioBackend(plat::AudioBackend::kSdl);
  }
  // The output is interleaved stereo whatever the sound's own channel count, so n frames need 2 *
  // n samples.
  std::vector<int16_t> Pull(uint32_t frames) {
    std::vector<int16_t> out(frames * 2);
    device_.sound->Render(out.data(), frames);
    return out;
  }
  // Left channel of pulled stereo.
  std::vector<int16_t> PullMono(uint32_t frames) {
    auto st = Pull(frames);
    std::vector<int16_t> m(frames);
    for (uint32_t i = 0; i < frames; ++i) m[i] = st[2 * i];
    return m;
  }
  // Waits until the worker has handled n position events (bounded, so a broken worker
  // fails the test instead of hanging it).
  static bool WaitEvents(const CDSoundStreamBuffer& s, uint32_t n) {
    // The loop ends at n events or more, but the result demands exactly n, so a worker that
    // handles too many events fails as well as one that is slow.
    for (int i = 0; i < 5000 && s.positionEvents < n; ++i) plat::Sleep(1);
    return s.positionEvents == n;
  }
  // Lends the vector's bytes with no release function, so the vector must outlive whatever uses
  // the block. The non-const reference keeps a temporary from being passed.
  static SoundDataBlock Block(std::vector<uint8_t>& bytes) {
    return SoundDataBlock{bytes.data(), 0, static_cast<uint32_t>(bytes.size()), nullptr};
  }
  // A malloc'ed copy for the blocks that a stream takes over.
  static SoundDataBlock OwnedBlock(const std::vector<uint8_t>& bytes) {
    // The release function has to match this malloc. CreateSoundStream takes the block over and
    // frees it on failure too, so callers never free it themselves.
    auto* p = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
    return SoundDataBlock{p, 0, static_cast<uint32_t>(bytes.size()), &std::free};
  }
  // Decodes the sound in a single read, as the reference that buffers and streams are compared
  // with. Comparing with the original sine would not do, because Vorbis does not keep samples
  // exactly.
  static std::vector<int16_t> DecodeAll(std::vector<uint8_t>& ogg) {
    COggDecoder d;
    EXPECT_EQ(d.OpenMemory(Block(ogg)), 1);
    std::vector<uint8_t> pcm(d.GetPcmSize());
    EXPECT_EQ(d.Read(static_cast<uint32_t>(pcm.size()), pcm.data(), false), pcm.size());
    std::vector<int16_t> s(pcm.size() / 2);
    // The decoder writes 16-bit samples low byte first; the shift binds tighter than the or, so
    // the high byte is moved up before the two are joined.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
    return s;
  }
  SoundDevice device_;
};


TEST(SoundFormat, IsToldApartByContent) {
  std::vector<uint8_t> wav = MakeWav(WavParts{});
  std::vector<uint8_t> ogg = {'O', 'g', 'g', 'S', 0};
  // Fifteen bytes, just enough for the check, with RIFF in front but another type after it. It
  // must give 0, unknown, which is distinct from the -1 for no data at all.
  std::vector<uint8_t> riff_only = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ', 'f', 'm', 't'};
  EXPECT_EQ(DetectSoundFormat(nullptr, 10), -1);
  EXPECT_EQ(DetectSoundFormat(wav.data(), 0), -1);
  EXPECT_EQ(DetectSoundFormat(wav.data(), static_cast<uint32_t>(wav.size())), 1);
  EXPECT_EQ(DetectSoundFormat(ogg.data(), 4), 2);
  EXPECT_EQ(DetectSoundFormat(riff_only.data(), static_cast<uint32_t>(riff_only.size())), 0);
  // WAVEfmt starts at byte 8 and has seven characters, so 15 bytes are needed and 14 fall one
  // short.
  EXPECT_EQ(DetectSoundFormat(wav.data(), 14), 0) << "too short for WAVEfmt";
}

TEST(WavChunkFinder, FindsTagsByTheirCharactersAndChecksTheDataSize) {
  std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6, 7, 8};
  // Each case starts from a fresh good file and changes one thing, so a wrong result points at
  // that change.
  auto with = [&](auto change) {
    WavParts p = fixtures::Pcm(2, 44100, 16, samples);
    change(p);
    return p;
  };
  // The sound has 8 bytes, so a stated size of 9 is one too many, while 4 is accepted and just
  // plays less. 0xFFFFFFF0 is there for the bounds check: added to an offset in 32 bits it would
  // wrap round to a small number and seem to fit.
  struct Case {
    const char* name;
    WavParts parts;
    int result;
  } cases[] = {
      {"plain", with([](WavParts&) {}), 1},
      {"junk before WAVE", with([](WavParts& p) { p.junkBeforeWave = {'x', 'y', 'z'}; }), 1},
      {"extra chunk between fmt and data",
       with([](WavParts& p) { p.extraChunk = {'L', 'I', 'S', 'T', 2, 0, 0, 0, 'a', 'b'}; }), 1},
      {"data before fmt", with([](WavParts& p) { p.dataBeforeFmt = true; }), 0},
      {"data size past the end", with([](WavParts& p) { p.dataSizeOverride = 9; }), 0},
      {"data size far past the end", with([](WavParts& p) { p.dataSizeOverride = 0xFFFFFFF0; }), 0},
      {"data size shorter than the file", with([](WavParts& p) { p.dataSizeOverride = 4; }), 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> img = MakeWav(c.parts);
    WavSource src;
    EXPECT_EQ(ParseWavData(img.data(), static_cast<uint32_t>(img.size()), &src), c.result) << c.name;
    if (c.result) {
      EXPECT_EQ(src.format.channels, 2) << c.name;
      EXPECT_EQ(src.format.samplesPerSec, 44100u) << c.name;
      EXPECT_EQ(src.format.blockAlign, 4) << c.name;
      // A negative override means that none was set, and then the size is that of the 8 sample
      // bytes. Otherwise the stated size is used, also where the file holds more.
      EXPECT_EQ(src.sampleBytes, c.parts.dataSizeOverride >= 0 ? uint32_t(c.parts.dataSizeOverride) : 8u);
      // The first sample is 1, so the pointer has to be past the tag and the size of the data
      // chunk, whatever came before it.
      EXPECT_EQ(src.samples[0], 1) << c.name;
    }
  }
  std::vector<uint8_t> no_riff = MakeWav(WavParts{});
  no_riff[0] = 'X';
  WavSource src;
  EXPECT_EQ(ParseWavData(no_riff.data(), static_cast<uint32_t>(no_riff.size()), &src), 0);
}

TEST(WavChunkFinder, EveryTruncationIsRejectedWithoutReadingPastTheImage) {
  std::vector<uint8_t> img = MakeWav(fixtures::Pcm(1, 8000, 16, {9, 9, 9, 9}));
  // The data is the last chunk, so each shorter prefix lacks either part of a header or part of
  // the samples, and must give 0, the empty one included.
  for (size_t n = 0; n < img.size(); ++n) {
    // An exact-size copy, so that a read past it is caught by the sanitizer.
    std::vector<uint8_t> cut(img.begin(), img.begin() + static_cast<long>(n));
    WavSource src;
    EXPECT_EQ(ParseWavData(cut.data(), static_cast<uint32_t>(n), &src), 0) << n;
  }
  // Every single byte changed to each tag's first letter or to 0xFF must not crash.
  for (size_t i = 0; i < img.size(); ++i) {
    for (uint8_t v : {uint8_t{'d'}, uint8_t{'f'}, uint8_t{0xFF}}) {
      std::vector<uint8_t> m = img;
      m[i] = v;
      WavSource src;
      // A changed byte may still leave a valid file, so either result is accepted. What has to
      // hold on success is that the samples end within the image.
      if (ParseWavData(m.data(), static_cast<uint32_t>(m.size()), &src)) {
        EXPECT_LE(src.samples + src.sampleBytes, m.data() + m.size());
      }
    }
  }
}

TEST(WavSourceRead, FillsSilenceAfterTheEndOrWrapsWhenLooping) {
  std::vector<uint8_t> img = MakeWav(fixtures::Pcm(1, 8000, 16, {1, 2, 3, 4, 5, 6}));
  WavSource src;
  ASSERT_EQ(ParseWavData(img.data(), static_cast<uint32_t>(img.size()), &src), 1);
  uint8_t out[8];
  // Position moves on with each read: 0, 4, then the end at 6. The result stays 1 when the sound
  // runs out, so it does not signal the end.
  EXPECT_EQ(ReadWavSource(&src, out, 4, false), 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(ReadWavSource(&src, out, 4, false), 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{5, 6, 0, 0}));
  // The buffer is filled with another value first, so the zeros must come from the read and not be
  // left over from the one before.
  std::memset(out, 0xAA, sizeof out);
  EXPECT_EQ(ReadWavSource(&src, out, 4, false), 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

  // From position 4 two bytes remain; the other two come from the start, which leaves the position
  // at 2.
  src.position = 4;
  EXPECT_EQ(ReadWavSource(&src, out, 4, true), 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{5, 6, 1, 2}));
  EXPECT_EQ(src.position, 2u);
  // A read longer than the whole sound wraps more than once.
  EXPECT_EQ(ReadWavSource(&src, out, 8, true), 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{3, 4, 5, 6, 1, 2, 3, 4}));
  EXPECT_EQ(src.position, 4u);

  WavSource empty;
  // A source without samples gives 0 even when looping: wrapping round over no bytes would never
  // fill the buffer.
  EXPECT_EQ(ReadWavSource(&empty, out, 4, true), 0);
}

TEST(SoundLength, CountsFramesAtSixtyPerSecondRoundedUp) {
  // The length is in sixtieths of a second, and a part counts as a whole one: 44100 sample frames
  // are exactly 60, one more makes 61. 735 is 44100 / 60, hence exactly 1.
  EXPECT_EQ(SoundLengthFrames(44100 * 4, 4, 44100), 60u);
  EXPECT_EQ(SoundLengthFrames(44100 * 4 + 4, 4, 44100), 61u);
  EXPECT_EQ(SoundLengthFrames(735 * 2, 2, 44100), 1u);
  EXPECT_EQ(SoundLengthFrames(0, 4, 44100), 0u);
  // A block size of 0 gives length 0 instead of a division by zero.
  EXPECT_EQ(SoundLengthFrames(100, 0, 44100), 0u);
}

TEST_F(SoundTest, WavBufferPlaysFromTheStartAtItsStoredVolumeAndPan) {
  std::vector<int16_t> s = {100, -100, 200, -200, 300, -300, 400, -400};
  std::vector<uint8_t> img = MakeWav(fixtures::Pcm(2, 44100, 16, S16Bytes(s)));
  // The eight samples are four stereo frames of 4 bytes, so 16 bytes in all, and even this tiny
  // sound has a length of 1 because lengths are rounded up.
  std::unique_ptr<CDSoundBuffer> b(CreateSoundBufferFromWav(Block(img)));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->totalBytes, 16u);
  EXPECT_EQ(b->lengthFrames, 1u);
  EXPECT_EQ(IsSoundBufferPlaying(b.get()), 0);
  ASSERT_EQ(b->Play(), S_OK);
  EXPECT_EQ(IsSoundBufferPlaying(b.get()), 1);
  auto out = Pull(2);
  EXPECT_EQ(out, (std::vector<int16_t>{100, -100, 200, -200}));
  // A volume set while it plays is stored; playing again restarts from the beginning.
  b->SetVolume(-10000);
  EXPECT_EQ(b->Play(), S_OK);
  // At volume -10000 the output is pure zeros, although the buffer is playing and moves on.
  EXPECT_EQ(Pull(1), (std::vector<int16_t>{0, 0}));
  b->SetVolume(0);
  b->SetPan(-10000);
  // Play starts over even though the sound was already under way. With the pan at -10000 the right
  // channel is silent and the left keeps its full level.
  b->Play();
  EXPECT_EQ(Pull(4), (std::vector<int16_t>{100, 0, 200, 0, 300, 0, 400, 0}));
  // Exactly four frames were pulled, the whole sound, so the buffer has come to its end by itself.
  EXPECT_EQ(IsSoundBufferPlaying(b.get()), 0);
}

TEST_F(SoundTest, WithoutADeviceEveryCreationGivesNull) {
  std::vector<uint8_t> wav = MakeWav(fixtures::Pcm(2, 44100, 16, {1, 2, 3, 4}));
  std::vector<uint8_t> ogg = MakeOgg(SineS16(8000, 1, 440, 0.2), 1, 8000);
  // Only the global is cleared; the fixture's device still exists. Creation must go by
  // SoundDeviceObject and give null for each kind of sound.
  SoundDeviceObject = nullptr;
  EXPECT_EQ(CreateSoundBufferFromWav(Block(wav)), nullptr);
  EXPECT_EQ(CreateSoundBufferFromOgg(Block(ogg)), nullptr);
  EXPECT_EQ(CreateSoundStream(OwnedBlock(ogg)), nullptr);  // frees the block (the leak check sees it)
  // A buffer without a sound behind it answers Play and Stop with an error code rather than
  // failing on a missing copy.
  CDSoundBuffer none;
  EXPECT_EQ(none.Play(), CO_E_NOTINITIALIZED);
  EXPECT_EQ(none.Stop(), CO_E_NOTINITIALIZED);
  EXPECT_EQ(IsSoundBufferPlaying(nullptr), 0);

  // With no backend at all the device call itself gives 0 and leaves the sound pointer null.
  // TearDown sets the backend again, so this choice does not leak out.
  plat::SetAudioBackend(plat::AudioBackend::kNone);
  SoundDevice d;
  EXPECT_EQ(CreateSoundDevice(&d, nullptr), 0);
  EXPECT_EQ(d.sound, nullptr);
}

TEST_F(SoundTest, WavFormatsTheMixerCannotPlayGiveNoBuffer) {
  std::vector<uint8_t> adpcm = MakeWav(fixtures::Pcm(2, 44100, 4, {1, 2, 3, 4}, 2));
  // 24 bytes are two whole frames of six 16-bit channels, so the data is complete and the channel
  // count is what stands in the way.
  std::vector<uint8_t> six_channels = MakeWav(fixtures::Pcm(6, 44100, 16, std::vector<uint8_t>(24)));
  EXPECT_EQ(CreateSoundBufferFromWav(Block(adpcm)), nullptr);
  EXPECT_EQ(CreateSoundBufferFromWav(Block(six_channels)), nullptr);
}

TEST_F(SoundTest, OggBufferHoldsTheWholeDecodedSound) {
  std::vector<int16_t> s = SineS16(8000, 1, 440, 0.5);
  std::vector<uint8_t> ogg = MakeOgg(s, 1, 8000);
  std::vector<int16_t> ref = DecodeAll(ogg);
  ASSERT_EQ(ref.size(), s.size());
  std::unique_ptr<CDSoundBuffer> b(CreateSoundBufferFromOgg(Block(ogg)));
  ASSERT_NE(b, nullptr);
  // Half a second at 8000 mono frames of 2 bytes is 8000 bytes, and 30 sixtieths. Sizes follow the
  // sound's own rate, although the device mixes at 44100.
  EXPECT_EQ(b->totalBytes, 8000u);
  EXPECT_EQ(b->lengthFrames, 30u);
  ASSERT_EQ(device_.sound->OutputFormat().sampleRate, 44100u);
  EXPECT_EQ(ogg.size() > 0, true);

  std::vector<int16_t> empty_ogg_samples;
  // This is a well-formed file with no samples in it, so it passes as Ogg and is refused only for
  // its length.
  std::vector<uint8_t> empty = MakeOgg(empty_ogg_samples, 1, 8000);
  ASSERT_FALSE(empty.empty());
  EXPECT_EQ(CreateSoundBufferFromOgg(Block(empty)), nullptr) << "0 PCM bytes make no buffer";
}

TEST_F(SoundTest, OggDecodedLaterPlaysTheSameSamplesAsOggDecodedAtOnce) {
  // Several sounds queued at once; each is played (the last one first, before the worker
  // can have reached it) and must sound exactly as its at-once twin; one is dropped
  // while its decode may still be queued.
  struct Sound {
    // Members are destroyed in reverse order, so the Ogg bytes outlive both buffers made from
    // them, even if a decode is still under way.
    std::vector<uint8_t> ogg;
    std::unique_ptr<CDSoundBuffer> now, later;
  };
  // The vector gets its full size at once, so no element moves after its bytes have been handed
  // out.
  std::vector<Sound> sounds(6);
  for (size_t i = 0; i < sounds.size(); ++i) {
    const uint32_t rate = i % 2 ? 22050 : 8000;
    // The sounds vary in rate, channel count, pitch and length, so a mix-up between queued decodes
    // would be heard. The factor of 1 to 3 on the rate passed to the sine makes the sound longer:
    // the third lasts 1.2 s at 8000.
    sounds[i].ogg = MakeOgg(SineS16(rate * (1 + static_cast<int>(i % 3)), 1 + static_cast<int>(i % 2), 300 + 70 * static_cast<int>(i), 0.4), 1 + static_cast<int>(i % 2), rate);
  }
  for (Sound& k : sounds) k.later.reset(CreateSoundBufferFromOggLater(Block(k.ogg)));
  std::unique_ptr<CDSoundBuffer> dropped(CreateSoundBufferFromOggLater(Block(sounds[0].ogg)));
  // This buffer was made from the bytes of the first sound, whose own later buffer must still come
  // out right after the drop.
  dropped.reset();
  for (Sound& k : sounds) {
    k.now.reset(CreateSoundBufferFromOgg(Block(k.ogg)));
    ASSERT_NE(k.now, nullptr);
    ASSERT_NE(k.later, nullptr);
  }
  // Counts down from the last sound, which was queued last and is the least likely to be decoded
  // yet, so its Play has to cope with an unfinished one.
  for (size_t n = sounds.size(); n-- > 0;) {
    std::vector<int16_t> out[2];
    // The buffer to be decoded later goes first, so playing its twin does not give the worker
    // extra time.
    for (int which = 0; which < 2; ++which) {
      CDSoundBuffer& b = which == 0 ? *sounds[n].later : *sounds[n].now;
      // Set before the sound is made: the made buffer takes them over.
      b.SetVolume(-300);
      b.SetPan(200);
      // Stop succeeds on a buffer that has not been played, even while its samples may be missing.
      EXPECT_EQ(b.Stop(), S_OK);
      ASSERT_EQ(b.Play(), S_OK);
      out[which] = Pull(3000);
      b.Stop();
    }
    // Sizes are compared after Play, when the decode must be complete; before that they need not
    // be known.
    EXPECT_EQ(sounds[n].later->totalBytes, sounds[n].now->totalBytes);
    EXPECT_EQ(sounds[n].later->lengthFrames, sounds[n].now->lengthFrames);
    EXPECT_EQ(sounds[n].later->copies[0]->Volume(), -300);
    EXPECT_EQ(sounds[n].later->copies[0]->Pan(), 200);
    EXPECT_EQ(out[0], out[1]) << "sound " << n;
    // Two silent outputs would also be equal, so the sound must be shown to be heard.
    EXPECT_NE(out[0], std::vector<int16_t>(out[0].size(), 0)) << "sound " << n << " is heard";
  }
  // A stream that holds no samples is found out only when it is made: then it has no
  // buffer and does not play, as the one made at once is not there at all.
  std::vector<int16_t> none;
  std::vector<uint8_t> empty = MakeOgg(none, 1, 8000);
  // The at-once call gives null for this same kind of file. Here the caller gets a buffer and must
  // be ready for a Play that fails.
  std::unique_ptr<CDSoundBuffer> hollow(CreateSoundBufferFromOggLater(Block(empty)));
  ASSERT_NE(hollow, nullptr);
  hollow->SetVolume(-500);
  // WaitFilled returns once the decode has been dealt with, so the zero sizes below are final and
  // not just not yet set.
  hollow->WaitFilled();
  EXPECT_EQ(hollow->totalBytes, 0u);
  EXPECT_EQ(hollow->lengthFrames, 0u);
  EXPECT_EQ(hollow->volume, -500);
  EXPECT_NE(hollow->Play(), S_OK);
  EXPECT_EQ(IsSoundBufferPlaying(hollow.get()), 0);
  std::vector<uint8_t> junk(100, 7);
  // Data that is no Ogg stream is still refused at creation. Only the question whether it holds
  // samples is put off.
  EXPECT_EQ(CreateSoundBufferFromOggLater(Block(junk)), nullptr) << "no Ogg stream";
  std::vector<uint8_t> cut = {'O', 'g', 'g'};
  EXPECT_EQ(CreateSoundBufferFromOggLater(Block(cut)), nullptr) << "too short";
}

TEST_F(SoundTest, OggReadInPiecesGivesTheBytesOfOneRead) {
  // Whole sounds are decoded in pieces of whole frames; the bytes must be those of one read.
  struct Case {
    int channels;
    uint32_t rate, frames;
    // Sizes are in bytes and each is a multiple of the frame size; the last case goes down to one
    // mono frame of 2 bytes at a time.
    uint32_t piece;
  } cases[] = {{1, 44100, 70001, 65536}, {2, 22050, 50000, 65536}, {2, 44100, 3000, 4096}, {1, 8000, 9001, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> ogg = MakeOgg(SineS16(c.frames, c.channels, 500, 0.4), c.channels, c.rate);
    COggDecoder one, pieces;
    ASSERT_EQ(one.OpenMemory(Block(ogg)), 1);
    ASSERT_EQ(pieces.OpenMemory(Block(ogg)), 1);
    const uint32_t size = one.GetPcmSize() + 7;  // a tail past the end stays silent too
    // The two buffers start with different fill values, so a byte that either side leaves
    // unwritten shows up as a difference.
    std::vector<uint8_t> a(size, 0xAA), b(size, 0x55);
    one.Read(size, a.data(), false);
    // The last piece is cut to what is left, which also takes the reads into the 7 bytes past the
    // end of the sound.
    for (uint32_t at = 0; at < size; at += c.piece) pieces.Read(std::min(c.piece, size - at), b.data() + at, false);
    EXPECT_EQ(a, b) << c.channels << " channels, " << c.frames << " frames";
  }
}

TEST_F(SoundTest, OggDecoderReadsTheTailThenSilence) {
  std::vector<int16_t> s = SineS16(8000, 1, 300, 0.25);  // 2000 frames, 4000 bytes
  std::vector<uint8_t> ogg = MakeOgg(s, 1, 8000);
  std::vector<int16_t> ref = DecodeAll(ogg);
  COggDecoder d;
  ASSERT_EQ(d.OpenMemory(Block(ogg)), 1);
  EXPECT_EQ(d.pcmSize, 4000u);
  EXPECT_EQ(d.format.formatTag, kWaveFormatPcm);
  EXPECT_EQ(d.format.blockAlign, 2);
  EXPECT_EQ(d.format.avgBytesPerSec, 16000u);
  std::vector<uint8_t> out(3000, 0xAA);
  // Of 4000 bytes the first read takes 3000, the second the last 1000 and the third none.
  EXPECT_EQ(d.Read(3000, out.data(), false), 3000u);
  std::fill(out.begin(), out.end(), 0xAA);
  // The result counts decoded bytes, while the whole buffer is written: the 2000 bytes after the
  // sound are zeroed.
  EXPECT_EQ(d.Read(3000, out.data(), false), 1000u);
  // The last sample is number 1999, and it sits at bytes 998 and 999 of the second read.
  EXPECT_EQ(static_cast<int16_t>(out[998] | out[999] << 8), ref[1999]);
  for (size_t i = 1000; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  std::fill(out.begin(), out.end(), 0xAA);
  EXPECT_EQ(d.Read(3000, out.data(), false), 0u);
  for (uint8_t v : out) ASSERT_EQ(v, 0);
  // The silence added to fill the buffers is not counted, so this stops at the sound's own size.
  EXPECT_EQ(d.decodedBytes, 4000u);
  EXPECT_EQ(d.Close(), 1);
  EXPECT_EQ(d.Read(10, out.data(), false), 0u) << "closed";
}

TEST_F(SoundTest, OggLoopJoinsTheTailToTheLoopPositionWithoutAGap) {
  std::vector<int16_t> s = SineS16(8000, 2, 523.25, 1.0);
  std::vector<uint8_t> ogg = MakeOgg(s, 2, 8000);
  std::vector<int16_t> ref = DecodeAll(ogg);
  ASSERT_EQ(ref.size(), s.size());
  for (double loop_at : {0.0, 0.25}) {
    COggDecoder d;
    ASSERT_EQ(d.OpenMemory(Block(ogg)), 1);
    // The loop position is in seconds: 0.25 at 8000 is frame 2000, which is index 4000 in the
    // interleaved stereo samples.
    d.loopPosition = loop_at;
    std::vector<int16_t> got;
    std::vector<uint8_t> chunk(3000);
    // The sound is 32000 bytes, no multiple of the 3000 of a read, so the joins fall inside reads
    // and not between them, where a gap would be easier to hide.
    while (got.size() < ref.size() * 3) {
      ASSERT_EQ(d.Read(3000, chunk.data(), true), 3000u) << "a looping read is always full";
      for (size_t i = 0; i < chunk.size(); i += 2) got.push_back(static_cast<int16_t>(chunk[i] | chunk[i + 1] << 8));
    }
    // The expected sound is one full pass, then repeats from the loop position on. The part before
    // that position is heard once.
    std::vector<int16_t> want(ref);
    size_t from = static_cast<size_t>(loop_at * 8000) * 2;
    while (want.size() < got.size()) want.insert(want.end(), ref.begin() + static_cast<long>(from), ref.end());
    want.resize(got.size());
    size_t worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max<size_t>(worst, std::abs(got[i] - want[i]));
    // One step of a 16-bit sample is allowed as a difference; a gap or a doubled piece at the join
    // would be far larger.
    EXPECT_LE(worst, 1u) << "loop at " << loop_at;
  }
}

TEST_F(SoundTest, OggLoopThatCannotSeekEndsTheReadInsteadOfSpinning) {
  std::vector<int16_t> s = SineS16(8000, 1, 300, 0.25);  // 4000 bytes
  std::vector<uint8_t> ogg = MakeOgg(s, 1, 8000);
  // The sound lasts exactly 0.25 s. Looping from its end would deliver nothing each time, so the
  // read has to give up after 4000 bytes and fill the rest with silence. For -1.0 the test asks
  // only that the read returns.
  for (double loop_at : {100.0, 0.25, -1.0}) {  // past the end, at the end, before the start
    COggDecoder d;
    ASSERT_EQ(d.OpenMemory(Block(ogg)), 1);
    d.loopPosition = loop_at;
    std::vector<uint8_t> out(6000, 0xAA);
    uint32_t got = d.Read(6000, out.data(), true);
    if (loop_at == 0.25 || loop_at == 100.0) {
      EXPECT_EQ(got, 4000u) << loop_at;
      for (size_t i = 4000; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << loop_at;
      EXPECT_EQ(d.Read(6000, out.data(), true), 0u) << "and stays ended";
    }
  }
}

TEST_F(SoundTest, OggDecoderRefusesOtherDataAndClosesQuietly) {
  COggDecoder d;
  EXPECT_EQ(d.Close(), 1) << "never opened: nothing to release";
  std::vector<uint8_t> wav = MakeWav(WavParts{});
  EXPECT_EQ(d.OpenMemory(Block(wav)), 0);
  // The first four bytes pass for Ogg, but no stream follows, so opening has to look further than
  // the tag.
  std::vector<uint8_t> fake = {'O', 'g', 'g', 'S', 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(d.OpenMemory(Block(fake)), 0);
  // The same decoder has been refused twice by now, and a refusal leaves it marked as having no
  // source.
  EXPECT_EQ(d.sourceKind, -1);
  std::vector<uint8_t> ogg = MakeOgg(SineS16(8000, 1, 440, 0.2), 1, 8000);
  // Every truncation of a real stream either opens or is refused, never crashes.
  for (size_t n = 4; n < ogg.size(); n += 97) {
    std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + static_cast<long>(n));
    COggDecoder c;
    // A cut stream that still opens is read with looping on, so the decoder runs into the cut end
    // and has to go back to the start from there.
    if (c.OpenMemory(Block(cut))) {
      std::vector<uint8_t> out(4096);
      c.Read(4096, out.data(), true);
    }
  }
}

TEST_F(SoundTest, LongOggStreamRingIsSixSecondsInThreePartsAndLoopsSeamlessly) {
  // At the mix rate, so that the output frames are the decoded frames.
  std::vector<int16_t> s = SineS16(44100, 1, 200, 8.0);
  std::vector<uint8_t> ogg = MakeOgg(s, 1, 44100);
  std::vector<int16_t> ref = DecodeAll(ogg);
  // The stream gets a copy of its own, which leaves ogg intact for the test.
  std::unique_ptr<CDSoundStreamBuffer> st(CreateSoundStream(OwnedBlock(ogg)));
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->ringBytes, 529200u) << "6 s of 88200 bytes per second";
  EXPECT_EQ(st->totalBytes, 529200u);
  // A third of the ring is 176400 bytes, or 2 s, and the worker refills one such part while
  // another is heard.
  EXPECT_EQ(st->partSize, 176400u);
  EXPECT_EQ(st->kind, 2);
  // The ring buffer itself always goes round, which says nothing about the sound: whether that
  // repeats is decided by loop when a part is refilled.
  EXPECT_EQ(st->playFlags, DSBPLAY_LOOPING);
  // The length is that of the whole 8 s sound, 8 * 60 = 480, and not of the 6 s ring.
  EXPECT_EQ(st->lengthFrames, 480u);
  ASSERT_EQ(st->Play(), S_OK);
  // Pull one part at a time and let the worker refill before the cursor gets there.
  const uint32_t part_frames = 88200;
  std::vector<int16_t> got;
  uint32_t events = 0;
  for (int k = 0; k < 10; ++k) {
    auto m = PullMono(part_frames);
    got.insert(got.end(), m.begin(), m.end());
    events += k == 0 ? 2 : 1;  // the first block also enters offset 0
    // Pulling runs much faster than real time, so without this wait the cursor could pass a part
    // that the worker has not refilled, and old samples would be heard again.
    ASSERT_TRUE(WaitEvents(*st, events)) << "block " << k;
  }
  // Ten parts are 20 s, so both the 8 s sound and the 6 s ring go round more than once, and their
  // seams fall at different places.
  std::vector<int16_t> want;
  while (want.size() < got.size()) want.insert(want.end(), ref.begin(), ref.end());
  want.resize(got.size());
  size_t worst = 0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max<size_t>(worst, std::abs(got[i] - want[i]));
  EXPECT_LE(worst, 1u);
  EXPECT_EQ(IsSoundBufferPlaying(st.get()), 1);
}

TEST_F(SoundTest, ShortNonLoopingOggStreamPlaysOnceAndStopsItself) {
  std::vector<int16_t> s = SineS16(44100, 1, 250, 1.5);  // 66150 frames, 132300 bytes
  std::vector<uint8_t> ogg = MakeOgg(s, 1, 44100);
  std::vector<int16_t> ref = DecodeAll(ogg);
  std::unique_ptr<CDSoundStreamBuffer> st(CreateSoundStream(OwnedBlock(ogg)));
  ASSERT_NE(st, nullptr);
  // A sound under 6 s gets a ring of its own size: 66150 * 2 = 132300 bytes, in three parts of
  // 44100, half a second each.
  EXPECT_EQ(st->ringBytes, 132300u) << "the whole sound";
  EXPECT_EQ(st->partSize, 44100u);
  // loop is cleared before Play, because the refills that start with playback read it to decide
  // what follows the end.
  st->loop = 0;
  st->Play();
  std::vector<int16_t> got;
  // The first pull brings two events, one for offset 0 and one for entering the second part. Each
  // later pull enters one more part.
  const uint32_t expected_events[] = {2, 3, 4};
  for (uint32_t n : expected_events) {
    auto m = PullMono(22050);
    got.insert(got.end(), m.begin(), m.end());
    ASSERT_TRUE(WaitEvents(*st, n));
  }
  // Part 0 got no sound on the third refill (the end marker), the fourth stopped it.
  EXPECT_EQ(st->endMarker, 0);
  EXPECT_EQ(IsSoundBufferPlaying(st.get()), 0);
  size_t worst = 0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max<size_t>(worst, std::abs(got[i] - ref[i]));
  EXPECT_LE(worst, 1u);
  // Once stopped the stream gives silence, and the part of the ring that still holds sound is not
  // played again.
  auto after = PullMono(100);
  for (int16_t v : after) ASSERT_EQ(v, 0);
}

TEST_F(SoundTest, ShortWavStreamIsWrittenWholeAndRepeatsEvenWithoutLoop) {
  std::vector<int16_t> s = SineS16(44100, 1, 100, 0.3);  // 13230 frames
  std::vector<uint8_t> wav = MakeWav(fixtures::Pcm(1, 44100, 16, S16Bytes(s)));
  std::unique_ptr<CDSoundStreamBuffer> st(CreateSoundStream(OwnedBlock(wav)));
  ASSERT_NE(st, nullptr);
  // 13230 frames of 2 bytes are 26460, so the whole sound fits in the ring and needs no refill to
  // go round.
  EXPECT_EQ(st->ringBytes, 26460u);
  EXPECT_EQ(st->kind, 1);
  st->loop = 0;
  st->Play();
  // Three full rounds are pulled without waiting for the worker, as what is heard here is already
  // in the ring.
  auto got = PullMono(13230 * 3);
  for (size_t i = 0; i < got.size(); ++i) {
    // Equality is exact here, since WAV samples are copied and not decoded.
    ASSERT_EQ(got[i], s[i % s.size()]) << i;
  }
  EXPECT_EQ(IsSoundBufferPlaying(st.get()), 1);
}

TEST_F(SoundTest, LongNonLoopingWavStreamPlaysSilenceAfterItsEndAndStillPlays) {
  std::vector<int16_t> s = SineS16(44100, 1, 100, 7.0, 0.8);  // 308700 frames; ring 264600
  std::vector<uint8_t> wav = MakeWav(fixtures::Pcm(1, 44100, 16, S16Bytes(s)));
  std::unique_ptr<CDSoundStreamBuffer> st(CreateSoundStream(OwnedBlock(wav)));
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->ringBytes, 529200u);
  EXPECT_EQ(st->partSize, 176400u);
  st->loop = 0;
  st->Play();
  std::vector<int16_t> got;
  uint32_t events = 0;
  // Six parts are 12 s for a 7 s sound: the ring is filled once with 6 s, then a refill brings the
  // last second followed by silence.
  for (int k = 0; k < 6; ++k) {
    auto m = PullMono(88200);
    got.insert(got.end(), m.begin(), m.end());
    events += k == 0 ? 2 : 1;
    ASSERT_TRUE(WaitEvents(*st, events));
  }
  for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(got[i], s[i]) << i;
  for (size_t i = s.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
  // A WAV stream keeps its ring running after the end, unlike the Ogg stream above, which stops
  // itself. Code that waits for the sound to finish cannot go by IsSoundBufferPlaying here.
  EXPECT_EQ(IsSoundBufferPlaying(st.get()), 1);
}

TEST_F(SoundTest, TwentyFourBitWavStreamGetsTheExtensibleFormat) {
  // 100 frames of two 3-byte samples, so the block size must come out as 6.
  std::vector<uint8_t> samples(3 * 2 * 100);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> wav = MakeWav(fixtures::Pcm(2, 44100, 24, samples));
  std::unique_ptr<CDSoundStreamBuffer> st(CreateSoundStream(OwnedBlock(wav)));
  ASSERT_NE(st, nullptr);
  // 24-bit samples get the longer format, whose 22 extra bytes are stated in cbSize. The 16-bit
  // file below keeps the plain one.
  EXPECT_EQ(st->format.formatTag, kWaveFormatExtensible);
  EXPECT_EQ(st->format.cbSize, 22);
  EXPECT_EQ(st->format.validBitsPerSample, 0);
  EXPECT_EQ(st->format.channelMask, 0u);
  EXPECT_EQ(std::memcmp(st->format.subFormat, kSubFormatPcm, 16), 0);
  EXPECT_EQ(st->format.bitsPerSample, 24);
  EXPECT_EQ(st->format.blockAlign, 6);

  std::vector<uint8_t> wav16 = MakeWav(fixtures::Pcm(2, 44100, 16, {1, 2, 3, 4}));
  std::unique_ptr<CDSoundStreamBuffer> st16(CreateSoundStream(OwnedBlock(wav16)));
  ASSERT_NE(st16, nullptr);
  EXPECT_EQ(st16->format.formatTag, kWaveFormatPcm);
}

TEST_F(SoundTest, StreamCreationFailuresReleaseTheDataOnce) {
  // The counter is static because the lambda may not capture if it is to serve as a plain release
  // function. It is set to 0 by hand so that a repeated run starts afresh.
  static int releases = 0;
  releases = 0;
  auto count = [](void* p) {
    ++releases;
    std::free(p);
  };
  WavParts data_first = fixtures::Pcm(2, 44100, 16, {1, 2, 3, 4});
  data_first.dataBeforeFmt = true;
  std::vector<std::vector<uint8_t>> bad = {
      {'n', 'o', 'n', 'e'},
      {'O', 'g', 'g', 'S', 0, 0, 0, 0},
      MakeWav(fixtures::Pcm(2, 44100, 16, {})),  // a ring of 0 bytes
      MakeWav(data_first),
  };
  for (auto& b : bad) {
    SoundDataBlock blk = OwnedBlock(b);
    // The counting function still frees the memory, so it replaces the block's own release without
    // a leak.
    blk.release = count;
    EXPECT_EQ(CreateSoundStream(blk), nullptr);
  }
  // Four streams fail, each at a different stage, and four releases are expected: a data block
  // that is freed twice or kept would change the sum.
  EXPECT_EQ(releases, 4);
}

TEST_F(SoundTest, DestroyingAPlayingStreamEndsItsWorkerWithinOneWait) {
  std::vector<uint8_t> ogg = MakeOgg(SineS16(8000, 1, 200, 7.0), 1, 8000);
  // The rounds pull 0, 1000 and 2000 frames, so the first stream is deleted straight after Play.
  // The sound is longer than the 6 s ring, so its worker still has refills ahead.
  for (int k = 0; k < 3; ++k) {
    auto* st = CreateSoundStream(OwnedBlock(ogg));
    ASSERT_NE(st, nullptr);
    st->Play();
    Pull(1000 * k);
    delete st;
    // The count is a static member, so it can be read after the delete. A value of 1 means that
    // the worker ended within the first wait for it.
    EXPECT_EQ(CDSoundStreamBuffer::LastJoinWaits, 1u);
  }
}

}  // namespace
