// The frame driver and the frame pacer.
#include "shell/SceneProcess.h"

#include <cstdio>

#include "Windows/StartUpDialog.h"
#include "media/SysFont.h"
#include "net/NetVersus.h"
#include "platform/sys/Clock.h"
#include "scenes/Credits.h"
#include "platform/input/KeyCodes.h"
#include "shell/AppMain.h"
#include "shell/InputManager.h"
#include "shell/MainWindow.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "shell/SpineLinks.h"

// Drives one frame from input to Present. UpdateFrame reads the keys and runs the scene step,
// RenderFrame executes the queued draws into the frame textures and copies the picture to the back
// buffer, and PaceFrame waits out the frame and presents it. The result turns from 1 to 0 on a
// quit or exit and does not turn back, yet the frame still runs to its end. FastForwardFrames
// skips rendering and pacing; a hold set during the scene step skips the wait and the Present.
CSceneProcess SceneProcess;
uint32_t ScreenShotRequest = 0;
uint32_t ContinuousCapture = 0;
uint32_t FrameCaptureRequest = 0;
uint32_t FastForwardFrames = 0;
uint32_t FastForwardJustEnded = 0;
// 0xFFFF equals no listed scene id, so the wait loop leaves the network session alone. UpdateFrame
// restores it after rendering, so a scene that wants the session ticked must set it again for the
// next frame.
uint32_t NetGateSceneId = 0xFFFF;
uint32_t FrameParityCounter = 0;
uint32_t DebugDisplayOn = 0;
uint32_t PlaySecondsBase = 0;

namespace {

float SecondsSince(Stopwatch* sw) {
  StopFrameTimer(sw);
  return sw->elapsed;
}

}  // namespace

CSceneProcess::CSceneProcess() {
  FrameTimerStart(&debug.main_timer);
  FrameTimerStart(&debug.render_timer);
  StopwatchInit(&pacer.watch);
}

void ResetFrameDriver() {
  SceneProcess.fps = FpsBlock{};
  SceneProcess.pacer = FramePacer{};
  StopwatchInit(&SceneProcess.pacer.watch);
  FrameTimerStart(&SceneProcess.debug.main_timer);
  FrameTimerStart(&SceneProcess.debug.render_timer);
  SceneProcess.debug.frame_counter = 0;
  SceneProcess.presented_frames = 0;
  SceneProcess.screenshots_taken = 0;
}

void SetFrameHoldFlag() { SceneProcess.pacer.FrameHoldFlag = 1; }

int UpdateFrame() {
  int result = 1;
  if (InputManager) InputManager->Poll();
  if (InputManager && InputManager->IsQuitKeyDown()) {
    if (AppRunState) {
      AppRunState->quit_key = 1;
      AppRunState->quit_code = 1000;
    }
    result = 0;
  }
  // Print Screen goes first and also ends a continuous capture. Request 1 is cleared after one
  // shot, while 2 stays until one of these keys ends it.
  if (InputManagerDirectInput.Key(plat::kKeyPrintScreen) & 0x40) {
    ScreenShotRequest = 1;
    ContinuousCapture = 0;
  } else if (InputManagerDirectInput.Key(plat::kKeyScrollLock) & 0x40) {
    if (ContinuousCapture == 0) {
      ScreenShotRequest = 2;
      ContinuousCapture = 2;
    } else {
      ScreenShotRequest = 0;
      ContinuousCapture = 0;
    }
  }
  UpdateCredits();
  EmptyMainQueue();
  DevMessageWindow.EmptyQueue();

  result = SceneFrame(result);

  StartFrameTimer(&SceneProcess.debug.render_timer);
  RenderFrame();
  PaceFrame();
  StopFrameTimer(&SceneProcess.debug.render_timer);
  DrawDebugFps(&SceneProcess.debug, static_cast<float>(SceneProcess.fps.frames_last_second));
  EmptyDebugTextQueue();

  ++SceneProcess.debug.frame_counter;
  // (The draw queues free their records at once: no queue waits here to be released.)
  NetGateSceneId = 0xFFFF;
  AgeSpriteTextureCache();
  DeleteEffectInstances();
  HandleDeviceReset();
  return result;
}

int SceneFrame(int result) {
  StartFrameTimer(&SceneProcess.debug.main_timer);
  if (TestStartFlag) {
    SetFrameRenderTargets(true);
  } else {
    result = RunSceneFrame(result);
  }
  StopFrameTimer(&SceneProcess.debug.main_timer);
  if (AppRunState && AppRunState->quit_key) result = 0;
  return result;
}

int RunSceneFrame(int result) {
  if (HasDevice()) SetFrameRenderTargets(false);
  if (RunScenes() != 1) result = 0;
  // Cleared after the scenes because their queued draws are executed later, in RenderFrame;
  // anything drawn straight into these targets during the scene step is lost.
  SetFrameRenderTargets(true);
  if (AppRunState) {
    if (InputManager && InputManager->IsExitRequested()) AppRunState->exit_request = 1;
    if (AppRunState->exit_request) {
      AppRunState->loop_ended = 1;
      result = 0;
    }
  }
  if (g_PlayData) {
    // Recomputed from the loaded base, not incremented: with 3600 loaded and 125 on the timer the
    // record gets 3725, however often this runs.
    uint32_t total = PlaySecondsBase + PlayTimerSeconds(&g_PlayTimers[kTotalPlayTimer]);
    if (g_PlayData->TotalPlaySeconds != total) g_PlayData->TotalPlaySeconds = total;
  }
  return result;
}

// Must be entered with the device locked, and returns with it locked. RenderFrame calls it before
// the credit prompts and the FPS figure are drawn, so screenshots do not show them.
void YieldDeviceLock() {
  UnlockDevice();
  if (ScreenShotRequest) {
    SaveFrameScreenShot();
    ++SceneProcess.screenshots_taken;
    if (ScreenShotRequest != 2) ScreenShotRequest = 0;
  }
  LockDevice();
}

void RenderFrame() {
  if (FastForwardFrames) {
    EmptyMainQueue();
    return;
  }
  LockDevice();
  SetFrameRenderTargets(false);
  ExecuteMainQueue();
  YieldDeviceLock();
  if (FrameCaptureRequest) {
    CaptureFrameTexture();
    FrameCaptureRequest = 0;
  }
  SetFrameRenderTargets(false);
  EmptyMainQueue();
  DrawCreditPrompts();
  DrawFpsCounter();
  ExecuteMainQueue();
  PresentFrameTexture();
  UnlockDevice();
}

void DrawFpsCounter() {
  if (!g_GameData || g_GameData->ViewFPS == 0) return;
  char text[16];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(SceneProcess.fps.frames_last_second));
  DrawSysFontText(0, 2, text, 12, 2, 255, 255, 16, 999);
}

void AspectOfOption(int option, int* a, int* b) {
  *a = 4;
  *b = 3;
  switch (option) {
    case 1:
      if (AppSettings.Windowed && MainWindow) {
        MainWindow->ClientSize(*a, *b);
      } else {
        *a = AppSettings.ScreenW;
        *b = AppSettings.ScreenH;
      }
      break;
    case 3: *a = 16; *b = 9; break;
    case 4: *a = 16; *b = 10; break;
    case 5: *a = 5; *b = 4; break;
    case 6: *a = 15; *b = 9; break;
    default: break;
  }
}

FrameRect ComputeFrameRect(int w, int h, int a, int b) {
  // A minimised window has a client area of 0 x 0: its shape says nothing.
  if (a <= 0 || b <= 0) {
    a = 4;
    b = 3;
  }
  FrameRect r{0, 0, w, h};
  // Cross-multiplied in 64 bits to avoid rounding and overflow. A 640 x 480 back buffer shown at
  // 16:9 gives 48 > 36, so the width becomes 640 * 36 / 48 = 480 at x 80. At 5:4, 15 > 16 fails
  // and the height becomes 480 * 15 / 16 = 450 at y 15. Exactly 4:3 takes the else branch and
  // keeps the full height.
  if (static_cast<int64_t>(a) * 3 > static_cast<int64_t>(b) * 4) {
    r.width = static_cast<int>(static_cast<double>(w) * (4.0 * b) / (3.0 * a));
    r.x = (w - r.width) / 2;
  } else {
    r.height = static_cast<int>(static_cast<double>(h) * (3.0 * a) / (4.0 * b));
    r.y = (h - r.height) / 2;
  }
  return r;
}

void PresentFrameTexture() {
  RestoreBackBufferTarget();
  int w = 0, h = 0;
  BackBufferSize(&w, &h);
  if (TestStartFlag) {
    QueueFrameTexture(0, 0, w, h, false, true);
  } else {
    int option = g_GameData ? g_GameData->ASPECT_RATIO : 0;
    FrameRect r{0, 0, w, h};
    if (option != 0) {
      QueueBackBufferBlack();
      int a = 4, b = 3;
      AspectOfOption(option, &a, &b);
      r = ComputeFrameRect(w, h, a, b);
    }
    bool linear = g_GameData && g_GameData->SCREEN_FILTER == 1;
    QueueFrameTexture(r.x, r.y, r.width, r.height, linear, false);
  }
  ExecuteMainQueue();
  EndFramePass();
}

int FpsAccumulate(FpsBlock* fps, float frame_time, float work_time) {
  fps->frames += 1;
  fps->accumulated_time += frame_time;
  fps->accumulated_work += work_time;
  fps->instantaneous = frame_time > 0.0f ? 1.0f / frame_time : 0.0f;
  if (fps->accumulated_time >= 1.0f) {
    fps->frames_last_second = fps->frames;
    fps->work_last_second = fps->accumulated_work;
    fps->frames = 0;
    fps->accumulated_work = 0.0f;
    // Subtracting keeps the excess: 1.01 leaves 0.01 for the next second. A stall of 3 s from an
    // empty sum leaves 2.0, so the next two calls also close a second, with one frame each.
    fps->accumulated_time -= 1.0f;
    return 1;
  }
  return 0;
}

int FrameStepBusyWait(FramePacer* pacer, float step) {
  if (pacer->FrameHoldFlag) return 0;
  float elapsed = SecondsSince(&pacer->watch);
  pacer->last_frame_time = elapsed;
  if (elapsed >= step) return 1;
  for (;;) {
    elapsed = SecondsSince(&pacer->watch);
    pacer->last_frame_time = elapsed;
    // A 0 from the session cuts the wait short but still returns 1, so the frame is presented and
    // the watch restarted.
    if (NetGateSceneId == SceneId && TickNetVSSession() == 0) return 1;
    if (elapsed >= step) break;
  }
  return 1;
}

int FrameStepWait(FramePacer* pacer, float step) {
  pacer->work_time = SecondsSince(&pacer->watch);
  // The sleep gives up the processor and the busy wait covers the rest: after 5 ms of work and a 2
  // ms sleep, about 9.7 of the 16.7 ms remain. The work time is taken before the sleep so that it
  // excludes the waiting.
  if (!pacer->FrameHoldFlag) plat::Sleep(IsMoviePlaying() ? 8 : 2);
  int r = FrameStepBusyWait(pacer, step);
  // The next frame is measured from now: a late frame does not shorten the next one.
  if (r == 1) StartFrameTimer(&pacer->watch);
  // A hold lasts for one paced frame. Its watch is not restarted, so the next frame is measured
  // from the old start.
  pacer->FrameHoldFlag = 0;
  return r;
}

void PaceFrame() {
  if (FastForwardFrames == 0) {
    int r = FrameStepWait(&SceneProcess.pacer, kFrameStep);
    FpsAccumulate(&SceneProcess.fps, SceneProcess.pacer.last_frame_time, SceneProcess.pacer.work_time);
    // Frames with an even parity count are still paced but not presented, so the scenes keep their
    // speed with half the presents.
    bool skipped = g_GameData && g_GameData->FrameSkip != 0 && FrameParityCounter % 2 == 0;
    if (!skipped && r == 1) {
      LockDevice();
      if (HasDevice()) {
        PresentGameFrame();
        ++SceneProcess.presented_frames;
      }
      UnlockDevice();
    }
  }
  if (FastForwardJustEnded) {
    // Set to 8 in a scene step, the counter skips that frame and the seven after it; this flag
    // then stays up through the next normal frame and drops here.
    FastForwardJustEnded = 0;
  } else if (FastForwardFrames > 0) {
    if (--FastForwardFrames == 0) FastForwardJustEnded = 1;
  }
  ++FrameParityCounter;
}
