// The continue count and the game over: the count's ramp, skips, joins, a continue decision
// and the way into game over with its music and sound.
#include "scenes/ContinueScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OverlayTestSupport.h"
#include "media/EffectPrim.h"
#include "scenes/Credits.h"
#include "shell/AppJoystick.h"

namespace {

// Steps the continue count one update at a time and checks what each stage leaves in the global
// ContinueScreen. The state goes from intro through counting and a one-update entry step into game
// over. Update writes the frame's input before stepping, and the UpdateUntil helpers repeat it
// without input up to a count or a time. The credit records and the local side are globals too, so
// they are put back around each test. ContinuePicturesTest checks the drawing, on a device and
// without picture files.
class ContinueScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (CreditRecord& r : CreditRecords) r = CreditRecord{};
    saved_local_side_ = LocalPlayerSide;
    LocalPlayerSide = 0;
    InitContinueScreen();
  }
  void TearDown() override {
    for (CreditRecord& r : CreditRecords) r = CreditRecord{};
    LocalPlayerSide = saved_local_side_;
  }
  static void Update(uint32_t input = 0, bool decided = false) {
    ContinueScreen.input_word = input;
    ContinueScreen.continue_decided = decided ? 1 : 0;
    UpdateContinueScreen();
  }
  // Until the count first reaches `count` or below.
  static void UpdateUntilCount(int32_t count) {
    // The guard keeps the loop going for the first second even if the count already qualifies.
    // After 2000 updates it stops without failing, so a test that depends on the count has to
    // check it.
    for (int i = 0; i < 2000 && !(ContinueScreen.clock >= 1.0f && ContinueScreen.count <= count); ++i) Update();
  }
  static void UpdateUntilClock(float seconds) {
    while (ContinueScreen.clock < seconds) Update();
  }

  uint8_t saved_local_side_ = 0;
  tvos_test::ScopedTempDir dir_;
};

// The ramp starts at 1.1333 s and loses 100 counts a second: half is left at 6.1333 s, and it ends
// at 11.1333 s, between the last two times. An update works from the clock before it moves, hence
// the extra Update.
TEST_F(ContinueScreenTest, CountRunsFromAThousandToZeroOverTenSeconds) {
  EXPECT_EQ(ContinueScreen.count, 1000);
  EXPECT_EQ(ContinueScreen.state, kContinueStateIntro);
  UpdateUntilClock(1.1f);
  Update();
  EXPECT_EQ(ContinueScreen.count, 1000) << "still full before 1.1333 s";
  EXPECT_EQ(ContinueScreen.state, kContinueStateCounting);
  UpdateUntilClock(6.1333f);
  Update();
  EXPECT_NEAR(ContinueScreen.count, 500, 2);
  UpdateUntilClock(11.0f);
  EXPECT_GT(ContinueScreen.count, 0);
  UpdateUntilClock(11.2f);
  Update();
  EXPECT_EQ(ContinueScreen.count, 0);
  EXPECT_EQ(ContinueScreen.state, kContinueStateGameOver);
}

TEST_F(ContinueScreenTest, CountZeroEntersGameOverWithItsMusicAndSound) {
  tvos_test::ScopedSoundFront sound(kGameOverSe);
  ASSERT_TRUE(sound.ok());
  Update();
  EXPECT_EQ(BgmNumber, kContinueBgm) << "the count's music from the first update";
  UpdateUntilCount(0);
  ASSERT_EQ(ContinueScreen.count, 0);
  // Counting may already have ended in the update that brought the count to zero; if not, one more
  // step ends it.
  if (ContinueScreen.state == kContinueStateCounting) Update();
  EXPECT_EQ(ContinueScreen.state, kContinueStateEnterGameOver);
  EXPECT_EQ(SeRequests[kGameOverSe], 0);
  Update();
  EXPECT_EQ(ContinueScreen.state, kContinueStateGameOver);
  EXPECT_EQ(ContinueScreen.continue_shown, 0);
  EXPECT_EQ(BgmNumber, kGameOverBgm);
  EXPECT_EQ(BgmPlaying, 1);
  EXPECT_EQ(SeRequests[kGameOverSe], 1);
  const float start = ContinueScreen.gameover_clock;
  for (int i = 0; i < 30; ++i) Update();
  EXPECT_NEAR(ContinueScreen.gameover, ContinueScreen.clock - start + 0.001f - 1.0f / 60, 0.02f);
}

TEST_F(ContinueScreenTest, DecidePressSkipsToTheNextSecondBelowEightHundred) {
  UpdateUntilCount(470);
  // Lands the press on a count of exactly 456: the next update's ramp less the offset.
  const float r = GetFadeRate(ContinueScreen.clock, 1.1333f, 10.0f, 1);
  // skip is subtracted from the ramp, so a ramp of 470 would need an offset of 14 to give 456.
  ContinueScreen.skip = static_cast<int32_t>(std::trunc(1000.0f * r)) - 456;
  const int32_t skip = ContinueScreen.skip;
  Update(kContinueInputDecide);
  ASSERT_EQ(ContinueScreen.count, 456);
  // 456 less 57 is 399, the top of the next lower second. The press acts after the count is worked
  // out, so the drop appears one update later.
  EXPECT_EQ(ContinueScreen.skip, skip + 57);
  Update();
  EXPECT_LT(ContinueScreen.count, 400);

  InitContinueScreen();
  UpdateUntilCount(820);
  // Five updates cost about 8 counts, so from 820 the count stays above 800 throughout.
  for (int i = 0; i < 5; ++i) Update(kContinueInputDecide);
  EXPECT_EQ(ContinueScreen.skip, 0) << "no skip at 800 or more";
  EXPECT_GE(ContinueScreen.count, 800);
}

// Joining needs a count below 970 and a player who may join. A refused press changes nothing, so a
// later one can still succeed.
TEST_F(ContinueScreenTest, StartJoinsBelowNineHundredSeventyWhenThePlayerMayJoin) {
  UpdateUntilCount(985);
  Update(kContinueInputStart);
  EXPECT_EQ(ContinueScreen.joined, 0) << "too early";
  UpdateUntilCount(900);
  for (CreditRecord& r : CreditRecords) r.status = kCreditStatusWaiting;
  Update(kContinueInputStart);
  EXPECT_EQ(ContinueScreen.joined, 0) << "the player may not join";
  for (CreditRecord& r : CreditRecords) r.status = kCreditStatusNormal;
  Update(kContinueInputStart | kContinueInputDecide);
  EXPECT_EQ(ContinueScreen.joined, 1);
  const int32_t skip = ContinueScreen.skip;
  Update(kContinueInputDecide);
  EXPECT_EQ(ContinueScreen.skip, skip) << "nothing more once joined";
  UpdateUntilCount(0);
  Update();
  EXPECT_EQ(ContinueScreen.state, kContinueStateCounting) << "a joined player never sees game over";
}

// Start and decide in one frame below 800 do both, the join and then the skip.
TEST_F(ContinueScreenTest, StartAndDecideInOneFrameJoinAndSkip) {
  UpdateUntilCount(750);
  Update(kContinueInputStart | kContinueInputDecide);
  EXPECT_EQ(ContinueScreen.joined, 1);
  EXPECT_GT(ContinueScreen.skip, 0) << "the shown second dropped as well";
  EXPECT_LE(ContinueScreen.skip, 100);
}

// The saved frame has stopped moving by a count of 990. The deciding update returns to it and then
// advances, giving saved + 1, and clears the offset of 40, which would keep the count at 960 or
// less.
TEST_F(ContinueScreenTest, ContinueDecisionRestartsTheCountFromItsSavedFrame) {
  UpdateUntilCount(990);
  const uint32_t saved = ContinueScreen.saved_frame;
  EXPECT_GT(saved, 60u);
  UpdateUntilCount(600);
  ContinueScreen.skip = 40;
  Update(0, true);
  EXPECT_EQ(ContinueScreen.frame, saved + 1);
  EXPECT_EQ(ContinueScreen.skip, 0);
  EXPECT_EQ(ContinueScreen.continue_decided, 0) << "cleared by every update";
  Update();
  EXPECT_GE(ContinueScreen.count, 990);
}

TEST_F(ContinueScreenTest, ModeTwoGoesStraightToGameOver) {
  InitContinueScreen(2);
  EXPECT_EQ(ContinueScreen.state, kContinueStateEnterGameOver);
  Update();
  EXPECT_EQ(ContinueScreen.state, kContinueStateGameOver);
  EXPECT_GT(ContinueScreen.gameover, 0.0f);
  EXPECT_EQ(ContinueScreen.continue_shown, 0);
}

class ContinuePicturesTest : public tvos_test::D3DTest {
 protected:
  void TearDown() override {
    // Queued commands point at textures, so the queue is emptied before the pictures are released,
    // and the device goes last.
    GrpResetQueue(nullptr);
    ReleaseContinueGraphics();
    D3DTest::TearDown();
  }
  tvos_test::ScopedTempDir dir_;
};

TEST_F(ContinuePicturesTest, MissingPicturesDrawNothingButTheFills) {
  EXPECT_EQ(LoadContinueGraphics(), 0);
  InitContinueScreen();
  // Near the end of the count: the flash fills in, the last crack would fade in.
  while (ContinueScreen.count > 10 || ContinueScreen.clock < 1.0f) UpdateContinueScreen();
  // Two passes: the count near its end, then game over 20 updates in. Buckets 800 and 806 hold the
  // untextured fills.
  for (bool game_over : {false, true}) {
    if (game_over) {
      InitContinueScreen(2);
      for (int i = 0; i < 20; ++i) UpdateContinueScreen();
    }
    GrpResetQueue(nullptr);
    DrawContinueScreen();
    const std::vector<tvos_test::QueuedCommand> queued = tvos_test::QueuedCommands();
    EXPECT_FALSE(queued.empty()) << game_over;
    for (const tvos_test::QueuedCommand& q : queued) {
      EXPECT_EQ(q.command->texture, nullptr) << q.bucket;
      EXPECT_TRUE(q.bucket == 800 || q.bucket == 806) << q.bucket;
    }
  }
}

}  // namespace
