// The challenger screen's clock, tile order, sound and music, and its pictures' loading.
#include "scenes/ChallengerScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include <filesystem>

#include "OverlayTestSupport.h"
#include "fixtures/OverlayScreenWriters.h"
#include "scenes/ScreenPictures.h"
#include "shell/RandomStreams.h"

namespace {

// Starting the screen shuffles with the global random streams, so they are saved before each test
// and put back after it, which keeps one test's draws from changing the next.
class ChallengerScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_streams_ = g_RandomStreams; }
  void TearDown() override {
    ReleaseChallengerGraphics();
    g_RandomStreams = saved_streams_;
  }
  RandomStreams saved_streams_;
  tvos_test::ScopedTempDir dir_;
};

// The limit itself does not count as over: 300 updates bring the clock to exactly 5.0, and update
// 301 is the first to pass it.
TEST_F(ChallengerScreenTest, OverOnlyOnceFiveSecondsHavePassed) {
  InitChallengerScreen();
  for (int i = 0; i < 300; ++i) {
    EXPECT_FALSE(IsChallengerScreenOver()) << i;
    UpdateChallengerScreen();
  }
  EXPECT_EQ(ChallengerScreen.frame, 300u);
  EXPECT_EQ(ChallengerScreen.clock, 5.0f);
  EXPECT_FALSE(IsChallengerScreenOver());
  UpdateChallengerScreen();
  EXPECT_TRUE(IsChallengerScreenOver());
}

// Steps the screen by its own clock and looks at the values on both sides of a phase's start. At
// about 0.45 s the flare has not grown; six updates later, 0.1 s on, flare and ripple have begun
// while noise and title still rest at 0.
TEST_F(ChallengerScreenTest, PhasesStartOnTheirTimeline) {
  InitChallengerScreen();
  EXPECT_EQ(ChallengerScreen.flare_alpha, 1.0f);
  EXPECT_EQ(ChallengerScreen.background, 1.0f);
  UpdateChallengerScreen();
  EXPECT_GT(ChallengerScreen.emblem_frame, 0.0f) << "nothing loaded: past the last frame";
  while (ChallengerScreen.clock < 0.45f) UpdateChallengerScreen();
  EXPECT_EQ(ChallengerScreen.flare_scale, 0.0f);
  for (int i = 0; i < 6; ++i) UpdateChallengerScreen();  // 0.55 s
  EXPECT_GT(ChallengerScreen.flare_scale, 0.0f);
  EXPECT_LT(ChallengerScreen.flare_alpha, 1.0f);
  EXPECT_GT(ChallengerScreen.ripple, 0.0f);
  EXPECT_EQ(ChallengerScreen.noise, 0.0f);
  EXPECT_EQ(ChallengerScreen.title, 0.0f);
  while (ChallengerScreen.clock < 2.0f) UpdateChallengerScreen();
  UpdateChallengerScreen();
  EXPECT_EQ(ChallengerScreen.flare_alpha, 0.0f) << "gone after two thirds of a second";
  // The background has dimmed by its full 0.35 at this time, to 0.65.
  EXPECT_NEAR(ChallengerScreen.background, 1.0f - 0.35f * 1.0f, 0.01f);
  EXPECT_NEAR(ChallengerScreen.font, 1.0f, 0.01f);
  EXPECT_NEAR(ChallengerScreen.emblem_frame, 60.0f, 0.5f);
}

// The shuffle must use a stream of its own and a fixed number of draws, or it would shift the
// results of later draws. The test shuffles twice from one seed, then repeats the first start's
// draws by hand and compares the state of the stream.
TEST_F(ChallengerScreenTest, EachStartShufflesTheTilesWithTwentyFourDrawsOfStreamOne) {
  RandSeedStream(1, 99);
  const uint32_t counted = g_RandomStreams.draw_count;
  InitChallengerScreen();
  const auto first = ChallengerScreen.tile_order;
  // Copied between the two starts, so it holds the stream after one shuffle only.
  RandomStreams after_first = g_RandomStreams;
  InitChallengerScreen();
  const auto second = ChallengerScreen.tile_order;
  EXPECT_NE(first, second);
  for (const auto& order : {first, second}) {
    // Sorting a permutation of the tile numbers gives 0, 1, 2 and so on; a doubled or lost tile
    // would leave a gap.
    auto sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::array<int32_t, kChallengerTiles> all{};
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all) << "a permutation";
  }
  EXPECT_EQ(g_RandomStreams.draw_count, counted) << "the main stream is not touched";
  // Stream 1 moved by exactly 24 draws per start.
  RandSeedStream(1, 99);
  for (int i = 0; i < 24; ++i) RandNextStream(1);
  // Index and table together are compared, since equal indexes alone would not show that the same
  // numbers were drawn.
  EXPECT_EQ(g_RandomStreams.streams[1].index, after_first.streams[1].index);
  EXPECT_EQ(g_RandomStreams.streams[1].table, after_first.streams[1].table);
}

TEST_F(ChallengerScreenTest, StartRequestsItsSoundAndPlaysItsMusic) {
  tvos_test::ScopedSoundFront sound(kChallengerSe);
  ASSERT_TRUE(sound.ok());
  // Set by hand, so that the start has a fade to end.
  BgmFade.active = 1;
  InitChallengerScreen();
  EXPECT_EQ(SeRequests[kChallengerSe], 1);
  EXPECT_EQ(BgmFade.active, 0) << "a running fade is ended";
  EXPECT_EQ(BgmNumber, kChallengerBgm);
  EXPECT_EQ(BgmPlaying, 1);
}

class ChallengerPicturesTest : public tvos_test::D3DTest {
 protected:
  void TearDown() override {
    // The pictures go before the base class tears down what its own set-up made.
    ReleaseChallengerGraphics();
    D3DTest::TearDown();
  }
  tvos_test::ScopedTempDir dir_;
};

TEST_F(ChallengerPicturesTest, LoadCountsTheEmblemRunAndMissingPicturesStayNull) {
  // The load reports 0 without its files but still makes the composite, which the drawing below
  // relies on.
  EXPECT_EQ(LoadChallengerGraphics(), 0);
  EXPECT_EQ(ChallengerPictures.emblem_count, 0);
  InitChallengerScreen();
  for (int i = 0; i < 120; ++i) UpdateChallengerScreen();
  // Without pictures only the composite is queued: from its render target, or without
  // one from the device's default texture.
  ASSERT_NE(ChallengerPictures.composite, nullptr);
  // The first pass draws with the render target in place; the second releases it and must still
  // queue the one command, with a null texture.
  for (bool with_target : {true, false}) {
    if (!with_target) ReleasePicture(&ChallengerPictures.composite);
    GrpResetQueue(nullptr);
    DrawChallenger();
    const std::vector<tvos_test::QueuedCommand> queued = tvos_test::QueuedCommands();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].bucket, kChallengerCompositeBucket);
    EXPECT_EQ(queued[0].command->texture, with_target ? HandleTexture(ChallengerPictures.composite) : nullptr);
    GrpResetQueue(nullptr);
  }
  ASSERT_TRUE(fixture::WriteChallengerPictures(".", 12));
  // Twelve frames are written and number 05 is taken out, so the run is 00 to 04 and counts 5.
  // Later files exist but are not loaded, which is why emblem[6] stays null.
  std::filesystem::remove("grp/challenger_KV/Emblem/cha_Emb05.png");
  EXPECT_EQ(LoadChallengerGraphics(), 1);
  EXPECT_EQ(ChallengerPictures.emblem_count, 5) << "frames up to the first gap";
  EXPECT_EQ(ChallengerPictures.emblem[6], nullptr);
  EXPECT_NE(ChallengerPictures.silhouettes[23], nullptr);
  EXPECT_NE(ChallengerPictures.titles[3], nullptr);
  EXPECT_NE(ChallengerPictures.composite, nullptr);
  const GrpDrawHead* queue = ChallengerPictures.queue.heads;
  EXPECT_NE(queue, nullptr);
  EXPECT_EQ(LoadChallengerGraphics(), 1);
  EXPECT_EQ(ChallengerPictures.queue.heads, queue) << "the private queue is made once";
  const uint32_t live = LiveTextureCount;
  ReleaseChallengerGraphics();
  EXPECT_EQ(ChallengerPictures.flare, nullptr);
  EXPECT_EQ(ChallengerPictures.emblem_count, 0);
  // The sum is 43 textures, with 5 for the shortened emblem run; a full run of 12 would make it
  // 50.
  EXPECT_EQ(LiveTextureCount, live - (5 + 3 + 24 + 4 + 2 + 4 + 1));
}

}  // namespace
