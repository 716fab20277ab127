// The sound front: volume steps and the attract mute, the request flush, the sound lists,
// the voice slot and the music stream, over a null device in a scratch folder.
#include "Sound/soundproc.h"
#include "shell/SaveData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/SoundFixtures.h"
#include "support/NullSoundFront.h"
#include "support/TempDir.h"

namespace {

using fixtures::MakeOgg;
using fixtures::MakeWav;
using fixtures::SineS16;

// Drives the sound functions over a null device and checks the globals they share: the slots, the
// request flags, the stored levels and the music stream. Sounds are synthesized in memory, then
// either written to a scratch folder for the loaders or put straight into a slot. Except for the
// pure volume and list tests, InitSound comes first, since buffers are made on its device. Option
// steps in the record take effect on the stored levels and the buffers through
// ApplyVolumeSettings. Output is pulled by hand, which lets a test add up the playing sounds and
// move their positions.
std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class SoundFront : public ::testing::Test {
 protected:
  void Write(const std::string& path, const std::vector<uint8_t>& bytes) { tvos_test::WriteFile(path, Str(bytes)); }
  std::vector<uint8_t> ShortWav(int16_t level = 1000, size_t frames = 2000) {
    // Two samples per frame, all at one level, so a mix of such sounds is a plain sum. The default
    // 2000 frames last about 45 ms at 44100 Hz.
    return MakeWav(fixtures::Pcm(2, 44100, 16, fixtures::S16Bytes(std::vector<int16_t>(frames * 2, level))));
  }
  // A one-shot buffer put straight into a slot.
  void PutSlot(int slot) {
    std::vector<uint8_t> wav = ShortWav();
    SoundSlot[slot] = CreateSoundBufferFromWav(SoundDataBlock{wav.data(), 0, uint32_t(wav.size()), nullptr});
    ASSERT_NE(SoundSlot[slot], nullptr);
  }
  std::vector<int16_t> Pull(uint32_t frames) {
    // Stereo output is interleaved: element 0 is the first frame's left sample and element 1 its
    // right one.
    std::vector<int16_t> out(frames * 2);
    SoundDeviceObject->sound->Render(out.data(), frames);
    return out;
  }
  // Members are built in this order and destroyed in reverse, so the scratch folder exists before
  // the sound front and outlasts it. The reference to the record must follow front_, which holds
  // it.
  tvos_test::ScopedTempDir dir_;
  tvos_test::NullSoundFront front_;
  GameDataRecord& record_ = front_.record;
};

TEST_F(SoundFront, VolumeStepsAreHundredthsOfADecibelAndTwentyOneIsSilence) {
  // Up to step 20 the values fit step * -10000 / 60 cut toward zero: 1 gives -166, 3 gives -500,
  // 20 gives -3333. Step 21 would give -3500 by that rule but drops to -10000 instead.
  struct Case { int32_t step; int32_t volume; } cases[] = {
      {0, 0}, {1, -166}, {3, -500}, {20, -3333}, {21, -10000}, {22, -10000}, {100, -10000},
  };
  for (const Case& c : cases) EXPECT_EQ(VolumeOfStep(c.step), c.volume) << c.step;
  g_GameData = nullptr;
  EXPECT_EQ(VolumeOfStep(0), -10000) << "no option record: silence";
}

TEST_F(SoundFront, AttractModeWithTheAttractSoundOffSilencesMusicAndEffects) {
  ASSERT_EQ(InitSound(), 1);
  PutSlot(0);
  PutSlot(450);
  PutSlot(kVoiceSlot);
  // A level that neither option step produces, so any write to the voice slot would show.
  SoundSlot[kVoiceSlot]->SetVolume(-700);
  record_.BgmVolume = 3;
  record_.SeVolume = 20;

  AttractMode = 1;
  record_.AttractSound = 0;
  EXPECT_EQ(IsSoundMuted(), 1);
  // Muting is stored differently for the two kinds: the music's stored level itself becomes
  // -10000, while the effects keep -3333 and only their buffers are silenced.
  ApplyVolumeSettings();
  EXPECT_EQ(CurrentBgmVolume, -10000);
  EXPECT_EQ(CurrentSeVolume, -3333) << "the requested level is kept for later";
  EXPECT_EQ(SoundSlot[0]->volume, -10000);
  EXPECT_EQ(SoundSlot[450]->volume, -10000);
  EXPECT_EQ(SoundSlot[kVoiceSlot]->volume, -700) << "the voice keeps its level";

  // IsSoundMuted reads the flags at the time of the call, but levels already set change only with
  // the next ApplyVolumeSettings.
  record_.AttractSound = 1;
  EXPECT_EQ(IsSoundMuted(), 0) << "attract sound on";
  record_.AttractSound = 0;
  AttractMode = 0;
  ApplyVolumeSettings();
  EXPECT_EQ(CurrentBgmVolume, -500);
  EXPECT_EQ(CurrentSeVolume, -3333);
  EXPECT_EQ(SoundSlot[0]->volume, -3333);
  EXPECT_EQ(SoundSlot[450]->volume, -3333);

  AttractMode = 1;
  g_GameData = nullptr;
  EXPECT_EQ(IsSoundMuted(), 1) << "no record counts as the attract sound off";
}

TEST_F(SoundFront, FlushPlaysEveryRequestOfOneOnceAndClearsThemAll) {
  ASSERT_EQ(InitSound(), 1);
  for (int s : {3, 4, 5, 1499}) PutSlot(s);
  SeRequests[3] = 1;
  SeRequests[4] = 2;  // not exactly 1: cleared, not played
  SeRequests[5] = 1;
  // A request is a flag, not a counter, so asking twice within a frame still starts the sound
  // once. A second start would raise the sum below from 3000 to 4000.
  SeRequests[5] = 1;
  SeRequests[7] = 1;  // an empty slot
  SeRequests[1499] = 1;
  SeRequests[1550] = 1;  // beyond the requestable slots: left alone
  FlushSeRequests();
  EXPECT_EQ(IsSePlaying(3), 1);
  EXPECT_EQ(IsSePlaying(4), 0);
  EXPECT_EQ(IsSePlaying(5), 1);
  EXPECT_EQ(IsSePlaying(7), 0);
  EXPECT_EQ(IsSePlaying(1499), 1);
  for (int n = 0; n < kSeRequestCount; ++n) ASSERT_EQ(SeRequests[n], 0) << n;
  EXPECT_EQ(SeRequests[1550], 1);
  // The output is one copy of each playing sound: 3 + 5 + 1499 at level 1000.
  EXPECT_EQ(Pull(1)[0], 3000);

  // With the frame pulled above, 501 of 2000 frames are played, so the sound is still running when
  // it is requested again and the return to 0 can only be a restart.
  Pull(500);
  EXPECT_GT(SoundSlot[5]->copies[0]->CurrentPosition(), 0u);
  SeRequests[5] = 1;
  FlushSeRequests();
  EXPECT_EQ(SoundSlot[5]->copies[0]->CurrentPosition(), 0u) << "a new request restarts it";
  // Slot numbers just outside both ends of the table count as not playing.
  EXPECT_EQ(IsSePlaying(-1), 0);
  EXPECT_EQ(IsSePlaying(kSoundSlotCount), 0);
}

TEST_F(SoundFront, SystemEffectsLoadAsOggFirstThenWav) {
  Write("se/normal_se/SE000.ogg", MakeOgg(SineS16(44100, 1, 440, 0.5), 1, 44100));
  Write("se/normal_se/SE001.wav", ShortWav(1000, 44100));
  // This name exists in both formats; the Ogg is made at 22050 Hz and the WAV at 44100 Hz, so the
  // sample rate tells which one was loaded.
  Write("se/normal_se/SE002.ogg", MakeOgg(SineS16(22050, 2, 440, 0.1), 2, 22050));
  Write("se/normal_se/SE002.wav", ShortWav());
  Write("se/normal_se/SE003.wav", {'R', 'I', 'F', 'F', 0, 0});  // damaged: stays empty
  ASSERT_EQ(InitSound(), 1);
  // Set before the load because new buffers take over the current effect level, as slot 1 shows.
  CurrentSeVolume = -1200;
  // The result counts the slots filled: 0, 1 and 2. The damaged file is skipped without ending the
  // load.
  EXPECT_EQ(LoadSeList(), 3);
  ASSERT_NE(SoundSlot[0], nullptr);
  ASSERT_NE(SoundSlot[1], nullptr);
  ASSERT_NE(SoundSlot[2], nullptr);
  EXPECT_EQ(SoundSlot[3], nullptr);
  EXPECT_EQ(SoundSlot[4], nullptr);
  // Waiting first keeps the format check independent of how far the buffer has been filled.
  SoundSlot[2]->WaitFilled();
  EXPECT_EQ(SoundSlot[2]->copies[0]->Format().sampleRate, 22050u) << "the Ogg one";
  EXPECT_EQ(SoundSlot[1]->volume, -1200);
  // Lengths are in frames of 1/60 second: half a second gives 30 and 44100 samples at 44100 Hz
  // give 60. Empty slots and negative numbers give 0.
  EXPECT_EQ(GetSeSlotLengthFrames(0), 30u);
  EXPECT_EQ(GetSeSlotLengthFrames(1), 60u);
  EXPECT_EQ(GetSeSlotLengthFrames(4), 0u);
  EXPECT_EQ(GetSeSlotLengthFrames(-3), 0u);
}

TEST_F(SoundFront, BattleSlotsLoadButTheVoiceSlotIsNotASlotForLoadSeSlot) {
  Write("se/b/hit.wav", ShortWav(1000, 100));
  ASSERT_EQ(InitSound(), 1);
  PutSlot(kVoiceSlot);
  CDSoundBuffer* voice = SoundSlot[kVoiceSlot];
  // The name comes without an extension, and the result is the size of the sample data in bytes:
  // 100 frames * 2 channels * 2 bytes = 400. Zero means nothing was loaded.
  EXPECT_EQ(LoadSeSlot(".\\se\\b\\hit", 650), 400u);
  EXPECT_NE(SoundSlot[650], nullptr);
  EXPECT_EQ(LoadSeSlot(".\\se\\b\\hit", kVoiceSlot), 0u);
  EXPECT_EQ(SoundSlot[kVoiceSlot], voice);
  EXPECT_EQ(LoadSeSlot(".\\se\\b\\hit", -1), 0u);
  // A failed load is not neutral: the slot's former sound is lost, whereas the refused voice slot
  // above keeps its buffer.
  EXPECT_EQ(LoadSeSlot(".\\se\\b\\missing", 650), 0u);
  EXPECT_EQ(SoundSlot[650], nullptr) << "the old buffer went first";
}

TEST_F(SoundFront, VoiceLoadsAndStartsBeforePlayVoiceFileReturns) {
  Write("se/story_se/v01.wav", ShortWav(1000, 4410));
  ASSERT_EQ(InitSound(), 1);
  CurrentSeVolume = -300;
  EXPECT_EQ(PlayVoiceFile(nullptr), 0);
  EXPECT_EQ(PlayVoiceFile(".\\se\\story_se\\v01"), 1);
  EXPECT_EQ(VoiceState, 100);
  EXPECT_EQ(IsVoicePending(), 0);
  EXPECT_STREQ(VoiceFileName, ".\\se\\story_se\\v01");
  ASSERT_NE(SoundSlot[kVoiceSlot], nullptr);
  EXPECT_EQ(IsSePlaying(kVoiceSlot), 1);
  EXPECT_EQ(SoundSlot[kVoiceSlot]->volume, -300);

  // A voice started while muted gets -10000 at its start. This differs from ApplyVolumeSettings,
  // which leaves a loaded voice's level alone.
  AttractMode = 1;
  record_.AttractSound = 0;
  EXPECT_EQ(PlayVoiceFile(".\\se\\story_se\\v01"), 1);
  EXPECT_EQ(SoundSlot[kVoiceSlot]->volume, -10000);

  // The result 1 and state 100 are the same as for a voice that plays, so only the slot tells
  // whether anything was loaded.
  EXPECT_EQ(PlayVoiceFile(".\\se\\story_se\\none"), 1);
  EXPECT_EQ(SoundSlot[kVoiceSlot], nullptr) << "a voice that does not load leaves the slot empty";
  EXPECT_EQ(VoiceState, 100);
}

TEST_F(SoundFront, MusicListReadsItsThreeKeysPerSection) {
  std::string text =
      "// music list\r\n"
      "[BGM_000]\r\n"
      "IsLoop=1\r\n"
      "LoopPos = 12.345 // seconds\r\n"
      "File\t=\tbgm000   \r\n"
      "IsLoop=0\r\n"
      "\r\n"
      "[BGM_002]\r\n"
      "File=abcdefghijklmnopqrstuvwxyz0123456789ABCD\r\n"
      "[BGM_149]\r\n"
      "LoopPos=oops\r\n"
      "[BGM_150]\r\n"
      "File=past the end\r\n";
  tvos_test::WriteFile("bgm/bgm.txt", text);
  LoadBgmList();
  EXPECT_EQ(BgmList[0].present, 1u);
  EXPECT_EQ(BgmList[0].IsLoop, 1) << "the first line of a key wins";
  // The position is parsed in single precision and then widened, so comparing with the double
  // 12.345 would fail.
  EXPECT_EQ(BgmList[0].LoopPos, static_cast<double>(12.345f));
  // Blanks and tabs around the equals sign and at the end of the line are not part of the value.
  EXPECT_STREQ(BgmList[0].File, "bgm000");
  EXPECT_EQ(BgmList[1].present, 0u);
  EXPECT_EQ(BgmList[2].present, 1u);
  EXPECT_EQ(BgmList[2].IsLoop, 0);
  EXPECT_EQ(BgmList[2].LoopPos, 0.0);
  // The 40 characters in the file are cut to 31.
  EXPECT_EQ(std::string(BgmList[2].File), std::string("abcdefghijklmnopqrstuvwxyz01234"));
  // Section 149 is the last one the list takes; 150 is ignored. A number that cannot be read gives
  // 0.0, the same as a missing key.
  EXPECT_EQ(BgmList[149].present, 1u);
  EXPECT_EQ(BgmList[149].LoopPos, 0.0);
  EXPECT_STREQ(BgmList[149].File, "");

  std::filesystem::remove("bgm/bgm.txt");
  // Reloading without the file empties the list, so entries from an earlier load do not linger.
  LoadBgmList();
  for (const BgmListEntry& e : BgmList) ASSERT_EQ(e.present, 0u);
}

TEST_F(SoundFront, MusicOpensSilentPlaysAtItsVolumeAndStops) {
  tvos_test::WriteFile("bgm/bgm.txt", "[BGM_005]\r\nIsLoop=1\r\nLoopPos=0.5\r\nFile=track\r\n[BGM_006]\r\nFile=gone\r\n");
  Write("bgm/track.ogg", MakeOgg(SineS16(44100, 2, 330, 1.0), 2, 44100));
  ASSERT_EQ(InitSound(), 1);
  record_.BgmVolume = 3;
  ApplyVolumeSettings();

  EXPECT_EQ(OpenBgmStream(6), 0) << "listed, but the file is missing";
  EXPECT_EQ(OpenBgmStream(7), 0) << "not in the list";
  EXPECT_EQ(OpenBgmStream(150), 0);
  EXPECT_EQ(OpenBgmStream(-1), 0);
  // PlayBgm without an opened stream does nothing and leaves the playing flag off.
  PlayBgm();
  EXPECT_EQ(BgmPlaying, 0) << "nothing opened";

  ASSERT_EQ(OpenBgmStream(5), 1);
  ASSERT_NE(BgmStream, nullptr);
  EXPECT_EQ(BgmNumber, 5);
  EXPECT_EQ(BgmOpened, 1);
  EXPECT_EQ(BgmStream->loop, 1);
  EXPECT_DOUBLE_EQ(BgmStream->decoder->loopPosition, 0.5);
  // Opening and starting are separate steps; the stored level of -500 reaches the stream only when
  // PlayBgm runs.
  EXPECT_EQ(IsSoundBufferPlaying(BgmStream), 0) << "opened silent and stopped";

  PlayBgm();
  EXPECT_EQ(BgmPlaying, 1);
  EXPECT_EQ(IsSoundBufferPlaying(BgmStream), 1);
  EXPECT_EQ(BgmStream->volume, -500);

  // BgmPlaying therefore does not say whether sound is running: after a pause it is still 1 while
  // the buffer stands still. StopBgm clears both.
  PauseBgm();
  EXPECT_EQ(IsSoundBufferPlaying(BgmStream), 0);
  EXPECT_EQ(BgmPlaying, 1) << "pause leaves the flag on";
  PlayBgm();
  StopBgm();
  EXPECT_EQ(IsSoundBufferPlaying(BgmStream), 0);
  EXPECT_EQ(BgmPlaying, 0);

  // The temporary level goes to the stream alone, which is why the next PlayBgm can undo it.
  SetBgmVolumeTemp(-2000);
  EXPECT_EQ(BgmStream->volume, -2000);
  EXPECT_EQ(CurrentBgmVolume, -500);
  PlayBgm();
  EXPECT_EQ(BgmStream->volume, -500) << "play restores the stored level";

  // Opening the same music again replaces the stream and starts from the beginning.
  ASSERT_EQ(OpenBgmStream(5), 1);
  PlayBgm();
  EXPECT_EQ(BgmStream->copies[0]->CurrentPosition(), 0u);
}

TEST_F(SoundFront, MusicFadeMovesTheLevelFrameByFrame) {
  tvos_test::WriteFile("bgm/bgm.txt", "[BGM_001]\r\nIsLoop=1\r\nFile=track\r\n");
  Write("bgm/track.ogg", MakeOgg(SineS16(44100, 2, 330, 1.0), 2, 44100));
  ASSERT_EQ(InitSound(), 1);
  // Step 6 gives exactly -1000, which keeps the fade steps below whole numbers.
  record_.BgmVolume = 6;  // -1000
  ApplyVolumeSettings();
  ASSERT_EQ(OpenBgmStream(1), 1);
  PlayBgm();
  ASSERT_EQ(BgmStream->volume, -1000);

  // A fade-out over four frames: the level passes each quarter, the stored level stays,
  // and on arrival the music stops with its stored level back.
  StartBgmFade(-3000, 4, true);
  const int32_t levels[] = {-1500, -2000, -2500};
  for (int32_t level : levels) {
    StepBgmFade();
    EXPECT_EQ(BgmStream->volume, level);
    EXPECT_EQ(CurrentBgmVolume, -1000);
    EXPECT_EQ(BgmPlaying, 1);
  }
  StepBgmFade();
  EXPECT_FALSE(BgmFade.active);
  EXPECT_EQ(BgmPlaying, 0);
  EXPECT_EQ(IsSoundBufferPlaying(BgmStream), 0);
  EXPECT_EQ(BgmStream->volume, -1000);
  StepBgmFade();  // nothing runs any more
  EXPECT_EQ(BgmStream->volume, -1000);

  // A fade that keeps the music makes its target the stored level.
  PlayBgm();
  StartBgmFade(-2000, 2, false);
  StepBgmFade();
  EXPECT_EQ(BgmStream->volume, -1500);
  StepBgmFade();
  EXPECT_EQ(BgmStream->volume, -2000);
  EXPECT_EQ(CurrentBgmVolume, -2000);
  EXPECT_EQ(BgmPlaying, 1);

  // Ended early, a fade leaves the level where it stood; StopBgm ends one too and brings
  // the stored level back.
  StartBgmFade(-4000, 2, true);
  StepBgmFade();
  EndBgmFade();
  StepBgmFade();
  EXPECT_EQ(BgmStream->volume, -3000);
  EXPECT_EQ(BgmPlaying, 1);
  StartBgmFade(-4000, 10, false);
  StepBgmFade();
  // The fade was to keep its target, but it never arrived, so the stored level is still the -2000
  // left by the second fade and that is what returns.
  StopBgm();
  EXPECT_FALSE(BgmFade.active);
  EXPECT_EQ(BgmStream->volume, -2000);
}

TEST_F(SoundFront, WithoutADeviceTheGameGoesOnSilent) {
  Write("se/normal_se/SE000.wav", ShortWav());
  // The backend is switched off before InitSound, which is where the device would be opened. The
  // effect file above exists, so the empty results below come from the lack of a device.
  plat::SetAudioBackend(plat::AudioBackend::kNone);
  EXPECT_EQ(InitSound(), 0);
  EXPECT_NE(SoundDeviceObject, nullptr) << "the record stays, without an interface";
  EXPECT_EQ(LoadSeList(), 0);
  EXPECT_EQ(SoundSlot[0], nullptr);
  SeRequests[0] = 1;
  // Requests are cleared even with nothing to play them, so they do not pile up in a silent game.
  FlushSeRequests();
  EXPECT_EQ(SeRequests[0], 0);
  EXPECT_EQ(PlayVoiceFile(".\\se\\normal_se\\SE000"), 1);
  EXPECT_EQ(SoundSlot[kVoiceSlot], nullptr);
  EXPECT_EQ(OpenBgmStream(0), 0);
  // The record that a failed InitSound leaves behind still has to be released, and ShutdownSound
  // does so here too.
  ShutdownSound();
  EXPECT_EQ(SoundDeviceObject, nullptr);
}

}  // namespace
