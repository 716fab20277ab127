// Whole frames of the challenger, continue and game-over screens and the credit prompts,
// drawn from the fixture pictures over a test card and compared with reviewed golden
// pictures (--update-golden writes them).
#include <gtest/gtest.h>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "ModeGlobals.h"
#include "Sound/soundproc.h"
#include "fixtures/OverlayScreenWriters.h"
#include "scenes/ChallengerScreen.h"
#include "scenes/ContinueScreen.h"
#include "scenes/Credits.h"
#include "shell/RandomStreams.h"
#include "shell/SceneManager.h"

namespace {

class OverlayScreensGolden : public tvos_test::MenuGoldenTest {
 protected:
  void SetUp() override {
    MenuGoldenTest::SetUp();
    if (IsSkipped()) return;
    saved_streams_ = g_RandomStreams;
    // Tests run before these (a whole match, the title) may leave the credit words and the
    // title's one-frame prompt hide set.
    tvos_test::ResetModeGlobals();
    CreditPromptHideFlag = 0;
    ASSERT_TRUE(fixture::WriteChallengerPictures("."));
    ASSERT_TRUE(fixture::WriteContinuePictures("."));
  }
  void TearDown() override {
    ReleaseChallengerGraphics();
    ReleaseContinueGraphics();
    g_RandomStreams = saved_streams_;
    SeRequests.fill(0);
    for (CreditRecord& r : CreditRecords) r = CreditRecord{};
    SceneId = kSceneNone;
    MenuGoldenTest::TearDown();
  }
  // A scene behind the overlay: colour bars and a grey ramp.
  static void QueueTestCard() {
    const uint32_t bars[] = {0xFFC0C0C0, 0xFFC0C000, 0xFF00C0C0, 0xFF00C000, 0xFFC000C0, 0xFFC00000, 0xFF0000C0};
    for (int i = 0; i < 7; ++i) GrpDrawColorRect(nullptr, i * 92, 0, 92, 360, bars[i], bars[i], bars[i], bars[i], 1);
    GrpDrawColorRect(nullptr, 0, 360, 640, 120, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 1);
  }
  RandomStreams saved_streams_;
};

TEST_F(OverlayScreensGolden, ChallengerAlongItsTimeline) {
  ASSERT_EQ(LoadChallengerGraphics(), 1);
  ASSERT_NE(ChallengerPictures.composite, nullptr);
  struct Shot {
    int frames;
    const char* name;
  };
  for (const Shot s : {Shot{18, "challenger-0.3s.png"}, Shot{48, "challenger-0.8s.png"},
                       Shot{90, "challenger-1.5s.png"}, Shot{180, "challenger-3.0s.png"}}) {
    SCOPED_TRACE(s.name);
    RandSeedStream(1, 40);
    InitChallengerScreen();
    for (int i = 0; i < s.frames; ++i) UpdateChallengerScreen();
    GrpResetQueue(nullptr);
    QueueTestCard();
    DrawChallenger();
    Compare(RenderQueued(), "scenes", s.name);
  }
}

TEST_F(OverlayScreensGolden, ContinueCountShowingSevenWithItsCrack) {
  ASSERT_EQ(LoadContinueGraphics(), 1);
  RandSeedStream(1, 41);
  InitContinueScreen();
  while (ContinueScreen.clock < 1.0f || ContinueScreen.count > 750) UpdateContinueScreen();
  ASSERT_EQ(ContinueScreen.count / 100, 7);
  GrpResetQueue(nullptr);
  QueueTestCard();
  DrawContinueScreen();
  Compare(RenderQueued(), "scenes", "continue-count-7.png");
}

TEST_F(OverlayScreensGolden, GameOverOneSecondIn) {
  ASSERT_EQ(LoadContinueGraphics(), 1);
  InitContinueScreen(2);
  for (int i = 0; i < 61; ++i) UpdateContinueScreen();
  ASSERT_NEAR(ContinueScreen.gameover, 1.0f, 0.02f);
  GrpResetQueue(nullptr);
  QueueTestCard();
  DrawContinueScreen();
  Compare(RenderQueued(), "scenes", "game-over-1s.png");
}

TEST_F(OverlayScreensGolden, BothPlayersPrompts) {
  SceneId = kSceneMainMenu;
  CreditRecords[0].continue_active = kContinuePrompt;
  CreditRecords[0].continue_countdown = 300;
  CreditFrameCounter = 0;
  GrpResetQueue(nullptr);
  QueueTestCard();
  ASSERT_EQ(DrawCreditPrompts(), 1);
  Compare(RenderQueued(), "scenes", "credit-prompts.png");
}

}  // namespace
