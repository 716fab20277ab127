// The battle's frame-counted sound model: when a requested slot counts as playing, restarts
// and stops, with and without a sound device, and for a missing sound file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Quillkit/DirectSoundApp.h"
#include "Sound/soundproc.h"
#include "battle/BattleFixture.h"
#include "battle/BattleSound.h"
#include "battle/FrameEffects.h"
#include "fixtures/SoundFixtures.h"
#include "platform/audio/Audio.h"
#include "support/TempDir.h"

namespace {

constexpr int32_t kSlot = kCharaSeFirstSlot;  // battle slot 0's first sound
constexpr uint32_t kLength = 10;              // frames of the test sound

// A battle sound of `frames` frames at 60 per second.
std::string Wav(uint32_t frames) {
  size_t samples = 44100u * frames / 60u;
  std::vector<uint8_t> b = fixtures::MakeWav(
      fixtures::Pcm(2, 44100, 16, fixtures::S16Bytes(std::vector<int16_t>(samples * 2, 1000))));
  return std::string(b.begin(), b.end());
}

class BattleSoundTest : public fixture::BattleFixture, public ::testing::WithParamInterface<plat::AudioBackend> {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    plat::SetAudioBackend(GetParam());
    SeRequests.fill(0);
    tvos_test::WriteFile("a.wav", Wav(kLength));
    tvos_test::WriteFile("long.wav", Wav(200));
    InitSound();  // fails without a device; the slots still learn their lengths
    LoadSeSlot("a", kSlot);
    LoadSeSlot("long", kSlot + 1);
    LoadSeSlot("missing", kSlot + 2);
  }
  void TearDown() override {
    ShutdownSound();
    plat::SetAudioBackend(plat::AudioBackend::kSdl);
    SeRequests.fill(0);
    BattleFixture::TearDown();
  }
  // One battle update: what the simulation does, the model's step, the real flush.
  void Update(int32_t request = -1) {
    if (request >= 0) RequestBattleSe(request);
    StepBattleSeModel();
    FlushSeRequests();
  }
  // Whether the slot plays in each of the next `frames` updates, asked before their flush.
  std::vector<int> Playing(int32_t slot, int frames) {
    std::vector<int> out;
    for (int i = 0; i < frames; ++i) {
      out.push_back(IsBattleSePlaying(slot));
      Update();
    }
    return out;
  }
  tvos_test::ScopedTempDir dir_;
};

TEST_P(BattleSoundTest, ARequestPlaysFromTheNextFrameForItsLength) {
  EXPECT_EQ(GetSeSlotLengthFrames(kSlot), kLength) << "from the file, device or not";
  Update();
  RequestBattleSe(kSlot);
  EXPECT_EQ(IsBattleSePlaying(kSlot), 0) << "not yet in the frame of the request";
  Update();
  std::vector<int> seen = Playing(kSlot, kLength + 1);
  // Frames F + 1 .. F + L - 1 play, F + L does not.
  std::vector<int> expected(kLength - 1, 1);
  expected.push_back(0);
  expected.push_back(0);
  EXPECT_EQ(seen, expected);
}

TEST_P(BattleSoundTest, ARequestWhilePlayingRestartsAndRequestsOfOneFrameCountOnce) {
  RequestBattleSe(kSlot);
  RequestBattleSe(kSlot);
  Update();
  for (int i = 0; i < 5; ++i) Update();
  Update(kSlot);
  std::vector<int> seen = Playing(kSlot, kLength);
  std::vector<int> expected(kLength, 1);
  expected.back() = 0;
  EXPECT_EQ(seen, expected);
}

TEST_P(BattleSoundTest, EveryStopEndsIt) {
  VdxEffect stop_all{};
  stop_all.type = 9;
  stop_all.number = 4;
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    Update(kSlot + 1);
    Update();
    ASSERT_EQ(IsBattleSePlaying(kSlot + 1), 1);
    if (how == 0) PlaySoundEffect(&stop_all, &Chara(0));
    if (how == 1) StopCharaSounds(0);
    if (how == 2) StopAllBattleSe();
    EXPECT_EQ(IsBattleSePlaying(kSlot + 1), 0);
    Update();
    EXPECT_EQ(IsBattleSePlaying(kSlot + 1), 0);
  }
}

TEST_P(BattleSoundTest, AStopThatComesWithANewRequestLetsTheNewOnePlay) {
  Update(kSlot + 1);
  VdxEffect play{};
  play.type = 9;
  play.number = 1;
  play.params[0] = 0;  // the character's sound 0
  play.params[3] = 1;  // stop its other sounds first
  PlaySoundEffect(&play, &Chara(0));
  EXPECT_EQ(IsBattleSePlaying(kSlot + 1), 0);
  Update();
  EXPECT_EQ(IsBattleSePlaying(kSlot), 1);
}

TEST_P(BattleSoundTest, ALoopingSoundPlaysUntilItIsStopped) {
  if (!SoundSlot[kSlot]) GTEST_SKIP() << "no buffer to loop without a device";
  SoundSlot[kSlot]->playFlags = DSBPLAY_LOOPING;
  Update(kSlot);
  std::vector<int> seen = Playing(kSlot, 3 * kLength);
  EXPECT_EQ(seen, std::vector<int>(3 * kLength, 1));
  StopBattleSe(kSlot);
  EXPECT_EQ(IsBattleSePlaying(kSlot), 0);
}

TEST_P(BattleSoundTest, AMissingFileNeverPlays) {
  EXPECT_EQ(GetSeSlotLengthFrames(kSlot + 2), 0u);
  Update(kSlot + 2);
  EXPECT_EQ(Playing(kSlot + 2, 3), (std::vector<int>{0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Devices, BattleSoundTest,
                         ::testing::Values(plat::AudioBackend::kNull, plat::AudioBackend::kNone),
                         [](const auto& info) { return info.param == plat::AudioBackend::kNull ? "NullDevice" : "NoDevice"; });

}  // namespace
