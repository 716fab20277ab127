// The staff roll: its layout file, the scroll to the wait, the wait, the logo and the white
// fade, with fast forward and skips.
#include "scenes/StaffRoll.h"

#include <gtest/gtest.h>

#include <string>

#include "Quillkit/GrpManager.h"

namespace {

// Sections as the layout file holds them: [Data] first, then one per line.
std::string Layout(float speed, const std::string& lines) {
  // std::to_string writes six decimals, so a speed of 1.5 reaches the parser as "Speed=1.500000".
  return "[Data]\r\nSpeed=" + std::to_string(speed) + "\r\n" + lines;
}
// XShift is fixed at 3, the value the layout test expects back in x_shift.
std::string Line(int page, int top, int height, int next) {
  return "[Line]\r\nTPage=" + std::to_string(page) + "\r\nTexV=" + std::to_string(top) +
         "\r\nTexH=" + std::to_string(height) + "\r\nNextYPos=" + std::to_string(next) + "\r\nXShift=3\r\n";
}

// The roll's state, input and flags are globals, so each test starts from a reset roll and
// TearDown clears the held input and queued drawing for the next one.
class StaffRollTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStaffRoll(); }
  void TearDown() override {
    ResetStaffRoll();
    StaffRollInput = 0;
    GrpResetQueue(nullptr);
  }
  // One frame is an update followed by a draw. The input is written anew each time, so a key
  // counts as held only while the caller keeps passing it. Emptying the queue keeps long runs from
  // piling up draw commands.
  void Frame(uint32_t input = 0) {
    StaffRollInput = input;
    UpdateStaffRoll();
    DrawStaffRoll();
    GrpResetQueue(nullptr);
  }
  // Frames until `done` holds, at most `limit`; -1 when it never did.
  template <class F>
  int FramesUntil(F done, int limit = 5000, uint32_t input = 0) {
    // The condition is tested after the frame, so the count includes the frame that made it true,
    // and the result is at least 1 even if it held before the call.
    for (int i = 1; i <= limit; ++i) {
      Frame(input);
      if (done()) return i;
    }
    // No expected count is negative, so a timeout fails the comparison in the caller.
    return -1;
  }
  // Held by the fixture so that the pointer given to the reader stays valid after Read returns.
  std::string text_;
  void Read(const std::string& text) {
    text_ = text;
    ReadStaffRollLayout(text_.c_str());
  }
};

TEST_F(StaffRollTest, TheLayoutGivesTheSpeedAndOneLinePerSection) {
  Read(Layout(1.5f, Line(2, 16, 24, 40) + Line(12, 0, 8, 30)));
  EXPECT_EQ(StaffRoll.speed, 1.5f);
  EXPECT_EQ(StaffRoll.lines[0].page, 2);
  EXPECT_EQ(StaffRoll.lines[0].texel_top, 16);
  EXPECT_EQ(StaffRoll.lines[0].height, 24);
  EXPECT_EQ(StaffRoll.lines[0].next, 40);
  EXPECT_EQ(StaffRoll.lines[0].x_shift, 3);
  EXPECT_EQ(StaffRoll.lines[1].page, 12) << "kept; it is only not drawn";
  EXPECT_EQ(StaffRoll.lines[2].page, -1);
}

TEST_F(StaffRollTest, ALineWithoutAPageEndsTheRollThere) {
  // The second section has no TPage. If it and the third still counted, the roll would take 480 +
  // 30 + 128 = 638 frames instead of 618.
  Read(Layout(1.0f, Line(0, 0, 8, 10) + "[Line]\r\nTexH=8\r\nNextYPos=10\r\n" + Line(1, 0, 8, 10)));
  EXPECT_EQ(StaffRoll.lines[1].page, -1);
  StaffRollEndAllowed = 1;
  // Only the first line's distance counts: it has left when its end is 128 above the top.
  const int frames = FramesUntil([] { return StaffRoll.state == kStaffRollWaiting; });
  EXPECT_EQ(frames, 480 + 10 + 128);
}

TEST_F(StaffRollTest, AtSpeedTwoTheWaitBeginsOnceTheRollHasPassedTheTop) {
  Read(Layout(2.0f, Line(0, 0, 32, 100) + Line(1, 32, 16, 50) + Line(11, 0, 16, 30)));
  StaffRollEndAllowed = 1;
  const int frames = FramesUntil([] { return StaffRoll.state == kStaffRollWaiting; });
  // The three distances give 180, and 608 is 480 + 128. The heights add nothing, while the line on
  // page 11 still counts. At two per frame, 788 takes 394 frames.
  EXPECT_EQ(StaffRoll.offset, 100 + 50 + 30 + 608.0f);
  EXPECT_EQ(frames, (100 + 50 + 30 + 608) / 2);
  EXPECT_EQ(StaffRoll.overlay_target, 0.0f);
}

TEST_F(StaffRollTest, WithoutDataOrWithoutLeaveTheRollBehavesAsEmptyOrStays) {
  Read("[Other]\r\nSpeed=3.0\r\n" + Line(0, 0, 8, 10));
  EXPECT_EQ(StaffRoll.lines[0].page, -1) << "no [Data]: no line";
  Frame();
  EXPECT_EQ(StaffRoll.state, kStaffRollScrolling) << "the end is not allowed yet";
  // Far longer than the short rolls above need, so only the flag can be holding the state.
  for (int i = 0; i < 2000; ++i) Frame();
  EXPECT_EQ(StaffRoll.state, kStaffRollScrolling);
  StaffRollEndAllowed = 1;
  Frame();
  EXPECT_EQ(StaffRoll.state, kStaffRollWaiting);
}

TEST_F(StaffRollTest, FastForwardMakesTheWaitThirtyFrames) {
  StaffRollEndAllowed = 1;
  Frame();
  ASSERT_EQ(StaffRoll.state, kStaffRollWaiting);
  // Fast forward is passed on every frame here; without it the same wait lasts 480 frames.
  const int frames = FramesUntil([] { return StaffRoll.state == kStaffRollLogo; }, 1000, kStaffRollFastForward);
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(StaffRollLogoShown, 1u);
}

TEST_F(StaffRollTest, ASecondSkipStartsTheWhiteFadeAndTheRollEndsASecondLater) {
  Read(Layout(1.0f, Line(0, 0, 8, 10)));
  // StaffRollEndAllowed is still unset here, so a skip does not depend on it.
  Frame(kStaffRollSkip);
  EXPECT_EQ(StaffRoll.state, kStaffRollLogo) << "the first skip shows the logo wherever the roll is";
  // With the skip before and the one after, this makes 1 + 118 + 1 = 120 frames, at 60 a second.
  for (int i = 0; i < 118; ++i) Frame();
  Frame(kStaffRollSkip);  // at two seconds, where the clock's sums are exact
  EXPECT_EQ(StaffRollFinished, 0u);
  const int frames = FramesUntil([] { return StaffRollFinished == 1; });
  EXPECT_EQ(frames, 60);
}

TEST_F(StaffRollTest, WithoutSkipsTheLogoShowsEightSecondsAfterTheEndAndFinishesSevenLater) {
  StaffRollEndAllowed = 1;
  // One frame takes the empty roll into the wait, then 8 * 60 = 480 pass. The next count starts
  // from the logo's first frame.
  EXPECT_EQ(FramesUntil([] { return StaffRollLogoShown == 1; }), 1 + 480);
  EXPECT_EQ(FramesUntil([] { return StaffRollFinished == 1; }), 7 * 60);
}

}  // namespace
