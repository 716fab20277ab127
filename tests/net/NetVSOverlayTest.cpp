// The message overlay: the players' questions answered on their own pads, the waiting
// message, the closing message with its button delay, play time and fade, and what each
// machine draws.
#include "net/NetVSOverlay.h"

#include <gtest/gtest.h>

#include "NetVSTestSupport.h"
#include "net/NetRole.h"

namespace {

using tvos_test::Key;

// Runs one overlay frame by frame with pad keys for both players and compares its state, its
// captions and the code each update returns. A test opens a message, then Step or Idle moves it
// on, and results_ keeps the code of every such frame so that a test can count how often, and from
// which frame, a code was reported. Network versus is switched on before the overlay is created.
// The play time and slot tests at the end need no fixture.
class NetVSOverlayTest : public tvos_test::NetVSScreenTest {
 protected:
  void SetUp() override {
    NetVSScreenTest::SetUp();
    // Updates depend on this flag: with active at 0 UpdateNetVSOverlay returns kOverlayNothing and
    // leaves the state as it was.
    NetVSMode.active = 1;
    CreateNetVSOverlay(&overlay_);
  }
  void TearDown() override {
    DestroyNetVSOverlay(&overlay_);
    NetVSScreenTest::TearDown();
  }
  // One frame of the overlay with the two players' keys.
  uint32_t Step(Key p1 = Key::kNone, Key p2 = Key::kNone) {
    uint32_t r = 0;
    // The update runs inside Frame so that it sees this frame's keys; its result comes out through
    // the captured r.
    Frame([&] { r = UpdateNetVSOverlay(&overlay_); }, p1, p2);
    results_.push_back(r);
    return r;
  }
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) Step();
  }
  CMenuManageYesNoMessageReturn& Box(int side) { return overlay_.panels[side].box; }

  NetVSOverlay overlay_;
  std::vector<uint32_t> results_;
};

TEST_F(NetVSOverlayTest, QuestionOpensOnNoForItsOwnPad) {
  OpenNetVSPlayerMessage(&overlay_, 1, 0);
  EXPECT_EQ(overlay_.state, kOverlayQuestions);
  EXPECT_EQ(Box(1).cursor, kMessageChoiceB);
  // Side 1 gives the value 2, bit 1 alone, which ties the box to the second pad.
  EXPECT_EQ(Box(1).player_mask, 2u);
  // The test word table holds K plus the index for each word, so a caption such as K11 shows which
  // word was picked.
  EXPECT_EQ(Box(1).frame.caption, "K0");
  EXPECT_EQ(Box(1).line[0].caption, "K11");
  EXPECT_EQ(Box(1).line[kMessageChoiceA].caption, "YES");
  EXPECT_EQ(Box(1).line[kMessageChoiceB].caption, "NO");
  // Gives the box time to reach kMenuOpen, so that the keys below are not ignored merely because
  // it is still opening.
  Idle(20);
  // Player 1's keys do not answer player 2's question.
  Step(Key::kUp);
  Step(Key::kDecide);
  EXPECT_EQ(Box(1).state, kMenuOpen);
  EXPECT_EQ(Box(1).cursor, kMessageChoiceB);
  // Kinds: 1 asks word 12, any other kind asks nothing.
  OpenNetVSPlayerMessage(&overlay_, 0, 1);
  EXPECT_EQ(Box(0).line[0].caption, "K12");
  // Opening the same side again replaces its text: K12 must be gone, not left over from the call
  // before.
  OpenNetVSPlayerMessage(&overlay_, 0, 7);
  EXPECT_EQ(Box(0).line[0].caption, "");
}

TEST_F(NetVSOverlayTest, FirstYesClosesBothQuestions) {
  OpenNetVSPlayerMessage(&overlay_, 0, 0);
  OpenNetVSPlayerMessage(&overlay_, 1, 0);
  Idle(20);
  // The cursor starts on NO, so one step up is needed before the decide key means yes.
  Step(Key::kNone, Key::kUp);
  EXPECT_EQ(Step(Key::kNone, Key::kDecide), kOverlayYesKind0);
  EXPECT_EQ(overlay_.localYes, 0u);  // the remote player said yes
  EXPECT_EQ(Box(0).state, kMenuClosing);
  EXPECT_EQ(Box(1).state, kMenuClosing);
  Idle(30);
  EXPECT_EQ(overlay_.state, kOverlayIdle);
  // A yes to kind 0 is reported in a single frame; the 30 frames in which the boxes close must not
  // repeat it.
  EXPECT_EQ(std::count(results_.begin(), results_.end(), kOverlayYesKind0), 1);
}

TEST_F(NetVSOverlayTest, NoClosesOnlyItsOwnBoxAndTwoNoesGiveIdle) {
  OpenNetVSPlayerMessage(&overlay_, 0, 0);
  OpenNetVSPlayerMessage(&overlay_, 1, 0);
  Idle(20);
  // With the cursor still on NO, the decide key alone is a no, and a no gives the caller no code
  // of its own.
  EXPECT_EQ(Step(Key::kDecide), kOverlayNothing);
  Idle(30);
  EXPECT_EQ(Box(0).state, kMenuClosed);
  EXPECT_EQ(Box(1).state, kMenuOpen);
  EXPECT_EQ(overlay_.state, kOverlayQuestions);
  // Cancel counts as a no as well; with both boxes closed the overlay goes back to idle.
  Step(Key::kNone, Key::kCancel);
  Idle(30);
  EXPECT_EQ(overlay_.state, kOverlayIdle);
  // Not one recorded frame may carry a yes. The cast matches the signed type that std::count
  // returns.
  EXPECT_EQ(std::count(results_.begin(), results_.end(), kOverlayNothing), static_cast<long>(results_.size()));
}

TEST_F(NetVSOverlayTest, YesToAnotherKindKeepsReportingUntilReset) {
  OpenNetVSPlayerMessage(&overlay_, 0, 1);
  Idle(20);
  Step(Key::kUp);
  EXPECT_EQ(Step(Key::kDecide), kOverlayYesOtherKind);
  EXPECT_EQ(overlay_.localYes, 1u);
  EXPECT_EQ(overlay_.state, kOverlayOtherYes);
  // Unlike a yes to kind 0, this answer is a lasting state, so a caller that misses a frame still
  // gets it until the reset.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Step(), kOverlayYesOtherKind);
  ResetNetVSOverlay(&overlay_);
  EXPECT_EQ(Step(), kOverlayNothing);
}

TEST_F(NetVSOverlayTest, WaitingMessageReportsShortThenLong) {
  OpenNetVSWaitMessage(&overlay_);
  EXPECT_EQ(overlay_.waitBox.line[0].caption, "K6");
  EXPECT_EQ(overlay_.waitBox.frame.caption, "K7");
  EXPECT_EQ(overlay_.dim.alpha_change, 168);
  Idle(100);
  // Results 0 to 89 are the short wait and 90 to 99 the long one, so the change comes with the
  // 91st update.
  EXPECT_EQ(std::count(results_.begin(), results_.begin() + 90, kOverlayWaitingShort), 90);
  EXPECT_EQ(std::count(results_.begin() + 90, results_.end(), kOverlayWaitingLong), 10);
  EXPECT_EQ(ScreenFadeAlpha(overlay_.dim), 168);
}

TEST_F(NetVSOverlayTest, ClosingMessageIgnoresItsButtonFor120FramesThenFades) {
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The caption below is word K2 followed
  // directly by 01:02'05, hence K201:02'05.
  overlay_.playSeconds = 3725;
  overlay_.localYes = 1;
  OpenNetVSPanelMessage(&overlay_);
  EXPECT_EQ(overlay_.messageBox.frame.caption, "K1");
  EXPECT_EQ(overlay_.messageBox.line[0].caption, "K8");
  EXPECT_EQ(overlay_.messageBox.line[1].caption, "K201:02'05");
  EXPECT_EQ(overlay_.messageBox.line[kMessageButtonLine].caption, "K4");
  EXPECT_EQ(overlay_.messageBox.frame.dim_max, 0);
  // Decide is down on even frames and up on odd ones, which makes 60 separate presses; a key held
  // down would test only one.
  for (int i = 0; i < 120; ++i) EXPECT_EQ(Step(i % 2 ? Key::kNone : Key::kDecide), kOverlayMessageRunning) << i;
  EXPECT_EQ(overlay_.messageBox.line[kMessageButtonLine].GetState(), kItemHidden);
  EXPECT_EQ(overlay_.messageBox.state, kMenuOpen);
  Idle(20);
  EXPECT_EQ(overlay_.messageBox.line[kMessageButtonLine].GetState(), kItemShown);
  Step(Key::kDecide);
  // The limit of 200 keeps a message that never ends from hanging the test; the state check after
  // the loop then fails.
  int frames = 0;
  while (Step() == kOverlayMessageRunning && frames < 200) ++frames;
  EXPECT_EQ(overlay_.state, kOverlayFadingOut);
  EXPECT_EQ(overlay_.result, 1u);
  // The end is reported only when the fade covers the screen fully, and it is reported again on
  // each later update.
  EXPECT_EQ(ScreenFadeAlpha(overlay_.fadeOut), 255);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Step(), kOverlayMessageDone);
}

TEST_F(NetVSOverlayTest, ClosingMessageWithoutFadeOrTimeEndsAtOnce) {
  overlay_.showTime = 0;
  OpenNetVSMessage(&overlay_, 7, 9, 1);
  EXPECT_EQ(overlay_.messageBox.line[0].caption, "K9");
  EXPECT_EQ(overlay_.messageBox.line[1].caption, "");
  EXPECT_EQ(overlay_.messageBox.line[kMessageButtonLine].caption, "K4");
  EXPECT_EQ(overlay_.messageBox.frame.dim_mode, 1);
  // Goes past the 120 frames in which the button is ignored, so that the cancel key can close the
  // message.
  Idle(140);
  Step(Key::kCancel);
  int frames = 0;
  while (Step() == kOverlayMessageRunning && frames < 200) ++frames;
  EXPECT_EQ(overlay_.state, kOverlayClosed);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Step(), kOverlayMessageDone);
}

// The largest case is 99 * 3600 + 59 * 60 + 59 = 359999, the last value whose hours fit in two
// digits.
TEST(NetVSOverlayPlayTime, HoursMinutesSeconds) {
  struct Case {
    uint32_t seconds;
    const char* shown;
  } cases[] = {{0, "T00:00'00"}, {59, "T00:00'59"}, {3725, "T01:02'05"}, {359999, "T99:59'59"}};
  NetVSOverlay o;
  for (const Case& c : cases) {
    o.playSeconds = c.seconds;
    EXPECT_EQ(FormatPlayTime(&o, "T"), c.shown);
  }
}

// The open question belongs to side 1. Without a link LocalPlayerSide decides whether it is drawn;
// with a link NetIsClient decides, and the two linked rows set LocalPlayerSide to the opposite
// side to prove it.
TEST_F(NetVSOverlayTest, OnlyTheLocalQuestionIsDrawnAndNothingWhileInactive) {
  OpenNetVSPlayerMessage(&overlay_, 1, 0);
  Idle(20);
  struct Case {
    uint8_t active, linkUp, local_side;
    int32_t role;
    bool drawn;
  } cases[] = {{1, 0, 0, -1, false}, {1, 0, 1, -1, true}, {1, 1, 0, 1, true}, {1, 1, 1, 0, false},
               {0, 0, 1, -1, false}};
  const int32_t saved_role = NetIsClient;
  for (const Case& c : cases) {
    NetVSMode.active = c.active;
    NetVSMode.linkUp = c.linkUp;
    LocalPlayerSide = c.local_side;
    NetIsClient = c.role;
    // Empties the queue so that any command found afterwards comes from this draw alone.
    GrpResetQueue(nullptr);
    DrawNetVSOverlay(&overlay_, 1);
    EXPECT_EQ(!tvos_test::QueuedCommands().empty(), c.drawn) << int(c.local_side) << " " << c.role;
  }
  NetIsClient = saved_role;
  NetVSMode.active = 0;
  EXPECT_EQ(UpdateNetVSOverlay(&overlay_), kOverlayNothing);
  EXPECT_EQ(overlay_.state, kOverlayQuestions);
}

TEST_F(NetVSOverlayTest, DestroyFreesTheKillWordsOnlyInNetworkVersus) {
  // Looking up a word shows that the table is loaded; otherwise the count of 0 at the end would
  // prove nothing.
  EXPECT_EQ(KillInfoWord(0), "K0");
  NetVSMode.active = 0;
  DestroyNetVSOverlay(&overlay_);
  EXPECT_GT(NetVSKillInfoTextInfo.EntryCount(), 0u);
  NetVSMode.active = 1;
  // This is the second destroy of the same overlay and TearDown adds a third, so the call has to
  // bear repetition.
  DestroyNetVSOverlay(&overlay_);
  EXPECT_EQ(NetVSKillInfoTextInfo.EntryCount(), 0u);
}

TEST(NetPlayerSlots, ClearedWhole) {
  NetSyncStats.on = 1;
  NetSyncStats.sample_sum = 77;
  // A slot is marked as well as the statistics, so a clear that reaches only one of the two fails.
  NetPlayerSlots[1].words[12] = 5;
  EXPECT_EQ(ClearNetPlayerSlots(), &NetSyncStats);
  EXPECT_EQ(NetSyncStats.on, 0u);
  EXPECT_EQ(NetSyncStats.sample_sum, 0u);
  EXPECT_EQ(NetPlayerSlots[1].words[12], 0u);
}

}  // namespace
