// The frame driver on virtual time: 1/60 s between frame starts without catching up, held
// frames, frame skip, the fast-forward run, Escape, the screenshot keys, the aspect
// rectangle and the frame-rate figures.
#include "shell/SceneProcess.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/input/Input.h"
#include "platform/input/KeyCodes.h"
#include "platform/sys/Clock.h"
#include "shell/AppMain.h"
#include "shell/InputManager.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"
#include "FrameDriverSupport.h"

namespace {

// Integer division drops the fraction, giving 16,666,666 ns, so the lower bound is never stricter
// than a true sixtieth of a second.
constexpr int64_t kFrameTicks = 1'000'000'000 / 60;  // 16.67 ms at 1 GHz
constexpr int64_t kSlack = 200'000;                  // what the busy wait may overshoot

using FrameDriver = tvos_test::FrameDriverTest;

TEST_F(FrameDriver, FramesStartOneSixtiethOfASecondApart) {
  // The first frame only provides a start time to measure the next gap from.
  UpdateFrame();
  for (int i = 0; i < 5; ++i) {
    int64_t before = FrameStart();
    EXPECT_EQ(UpdateFrame(), 1);
    int64_t gap = FrameStart() - before;
    EXPECT_GE(gap, kFrameTicks);
    EXPECT_LT(gap, kFrameTicks + kSlack);
  }
  // Each frame slept 2 ms before the busy wait.
  EXPECT_EQ(clock.slept_ms(), 2 * 6);
}

TEST_F(FrameDriver, ASlowFrameIsNotCaughtUp) {
  UpdateFrame();
  UpdateFrame();
  int64_t before = FrameStart();
  clock.AdvanceMs(50);  // the scene took far too long
  UpdateFrame();
  int64_t slow_gap = FrameStart() - before;
  // The 50 ms of work and the frame's 2 ms sleep already exceed 16.67 ms, so the busy wait has
  // nothing left to add.
  EXPECT_GE(slow_gap, 52'000'000);
  EXPECT_LT(slow_gap, 52'000'000 + kSlack);
  before = FrameStart();
  UpdateFrame();
  int64_t next_gap = FrameStart() - before;
  EXPECT_GE(next_gap, kFrameTicks);  // a whole frame again, not shortened
  EXPECT_LT(next_gap, kFrameTicks + kSlack);
}

TEST_F(FrameDriver, AHeldFrameIsNeitherSleptWaitedNorPresented) {
  UpdateFrame();
  int64_t start = FrameStart();
  uint64_t presented = Presented();
  int64_t sleeps = clock.sleeps();
  SetFrameHoldFlag();
  EXPECT_EQ(UpdateFrame(), 1);
  EXPECT_EQ(FrameStart(), start);
  EXPECT_EQ(Presented(), presented);
  EXPECT_EQ(clock.sleeps(), sleeps);
  // The frame clears the flag itself, so one request holds one frame and the next is paced and
  // presented again.
  EXPECT_EQ(SceneProcess.pacer.FrameHoldFlag, 0u);
  UpdateFrame();
  EXPECT_EQ(Presented(), presented + 1);
  EXPECT_GT(FrameStart(), start);
}

TEST_F(FrameDriver, FrameSkipPresentsEverySecondFrame) {
  options.FrameSkip = 1;
  for (int i = 0; i < 10; ++i) UpdateFrame();
  EXPECT_EQ(Presented(), 5u);
  options.FrameSkip = 0;
  for (int i = 0; i < 4; ++i) UpdateFrame();
  // The four frames without skipping are all presented, which takes the count from 5 to 9.
  EXPECT_EQ(Presented(), 9u);
}

TEST_F(FrameDriver, FastForwardRunsEightFramesWithoutWaitOrPresent) {
  UpdateFrame();
  uint64_t presented = Presented();
  int64_t sleeps = clock.sleeps();
  FastForwardFrames = kFastForwardRun;
  for (int i = 0; i < 8; ++i) {
    // Checked before each update, so the flag must stay 0 until the eighth frame, which uses up
    // the run and sets it.
    EXPECT_EQ(FastForwardJustEnded, 0u);
    UpdateFrame();
  }
  EXPECT_EQ(Presented(), presented);
  EXPECT_EQ(clock.sleeps(), sleeps);
  EXPECT_EQ(FastForwardFrames, 0u);
  EXPECT_EQ(FastForwardJustEnded, 1u);  // the frame after the run cannot start another
  UpdateFrame();
  EXPECT_EQ(FastForwardJustEnded, 0u);
  EXPECT_EQ(Presented(), presented + 1);
}

TEST_F(FrameDriver, HoldingEscapeEndsTheProgramAfterTheFrame) {
  UpdateFrame();
  uint64_t presented = Presented();
  Press(plat::kKeyEscape);
  EXPECT_EQ(UpdateFrame(), 0);
  EXPECT_EQ(Presented(), presented + 1);  // the frame still completes
  EXPECT_EQ(run_state.quit_key, 1);
  EXPECT_EQ(run_state.quit_code, 1000u);
}

TEST_F(FrameDriver, PrintScreenTakesOneShotAndScrollLockTogglesContinuousCapture) {
  Press(plat::kKeyPrintScreen);
  UpdateFrame();
  // The shot is triggered by the key going down, not by its being held, so two frames with the key
  // down count once.
  UpdateFrame();  // still held: no new press
  Release(plat::kKeyPrintScreen);
  EXPECT_EQ(SceneProcess.screenshots_taken, 1u);
  EXPECT_EQ(ScreenShotRequest, 0u);

  Press(plat::kKeyScrollLock);
  UpdateFrame();
  Release(plat::kKeyScrollLock);
  UpdateFrame();
  UpdateFrame();
  // The frame of the press takes a shot and so do the two after it: 1 + 3 = 4.
  EXPECT_EQ(SceneProcess.screenshots_taken, 4u);
  EXPECT_EQ(ScreenShotRequest, 2u);

  // PrintScreen during continuous capture: one shot, and capture stops.
  Press(plat::kKeyPrintScreen);
  // This frame takes the fifth shot and ends the capture; the next one adds none.
  UpdateFrame();
  Release(plat::kKeyPrintScreen);
  UpdateFrame();
  EXPECT_EQ(SceneProcess.screenshots_taken, 5u);
  EXPECT_EQ(ContinuousCapture, 0u);

  Press(plat::kKeyScrollLock);
  UpdateFrame();
  Release(plat::kKeyScrollLock);
  UpdateFrame();
  Press(plat::kKeyScrollLock);
  UpdateFrame();  // the second press stops it before the render
  Release(plat::kKeyScrollLock);
  UpdateFrame();
  // Capture adds a shot in the frame of the first press and one in the frame after it, 5 + 2 = 7.
  // The frame of the second press adds none.
  EXPECT_EQ(SceneProcess.screenshots_taken, 7u);
  EXPECT_EQ(ScreenShotRequest, 0u);
}

TEST_F(FrameDriver, TestModeRunsNoScene) {
  // Static, so that the lambda can count without a capture; it is set to 0 below because it keeps
  // its value if the test is repeated in one process.
  static int runs;
  runs = 0;
  SetSceneProcForTest(kSceneOpening, [] { return ++runs; });
  RequestScene(kSceneOpening);
  TestStartFlag = 1;
  UpdateFrame();
  EXPECT_EQ(runs, 0);
  // The frame is still presented although no scene ran.
  EXPECT_EQ(Presented(), 1u);
  TestStartFlag = 0;
  UpdateFrame();
  EXPECT_EQ(runs, 1);
  SetSceneProcForTest(kSceneOpening, nullptr);
}

TEST_F(FrameDriver, ExitSceneEndsTheProgramAfterRenderingAndPresent) {
  RequestScene(kSceneExit);
  EXPECT_EQ(UpdateFrame(), 0);
  EXPECT_EQ(Presented(), 1u);
}

TEST(FrameRectTest, FourByThreeFrameOnDisplaysOfOtherShapes) {
  struct Case {
    int w, h, a, b;
    // Expected x, y, width and height. On 1280 x 720 the full height gives a width of 720 * 4 / 3
    // = 960 and a left edge of (1280 - 960) / 2 = 160. On 1280 x 1024 the width is the limit, so
    // the height is 960 with 32 above. At 1280 x 800 the width of 1066.67 is cut to 1066, which
    // leaves 107.
    FrameRect expect;
  } cases[] = {
      {1280, 720, 16, 9, {160, 0, 960, 720}},
      {1280, 1024, 5, 4, {0, 32, 1280, 960}},
      {640, 480, 4, 3, {0, 0, 640, 480}},
      {1280, 800, 16, 10, {107, 0, 1066, 800}},
      {800, 600, 0, 0, {0, 0, 800, 600}},  // minimised window: its 0 x 0 shape keeps 4:3
      {800, 600, 640, 0, {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    FrameRect r = ComputeFrameRect(c.w, c.h, c.a, c.b);
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.a << ":" << c.b);
    EXPECT_EQ(r.x, c.expect.x);
    EXPECT_EQ(r.y, c.expect.y);
    EXPECT_EQ(r.width, c.expect.width);
    EXPECT_EQ(r.height, c.expect.height);
  }
}

TEST(FpsFigures, ShowSixtyUntilTheFirstSecondAndKeepTheOvershoot) {
  FpsBlock fps;
  EXPECT_EQ(fps.frames_last_second, 60u);
  EXPECT_EQ(FpsAccumulate(&fps, 0.3f, 0.1f), 0);
  EXPECT_EQ(FpsAccumulate(&fps, 0.3f, 0.1f), 0);
  EXPECT_EQ(FpsAccumulate(&fps, 0.3f, 0.1f), 0);
  EXPECT_EQ(fps.frames_last_second, 60u);
  // The times add up to 0.3, 0.6, 0.9 and then 1.2, so the fourth call completes the second. It
  // publishes 4 frames and 0.4 of work, sets the frame count to 0 and carries the 0.2 over into
  // the next second.
  EXPECT_EQ(FpsAccumulate(&fps, 0.3f, 0.1f), 1);
  EXPECT_EQ(fps.frames_last_second, 4u);
  EXPECT_NEAR(fps.work_last_second, 0.4f, 1e-5);
  EXPECT_NEAR(fps.accumulated_time, 0.2f, 1e-5);
  EXPECT_EQ(fps.frames, 0u);
  EXPECT_EQ(FpsAccumulate(&fps, 0.0f, 0.0f), 0);  // no division by a zero frame time
}

}  // namespace
