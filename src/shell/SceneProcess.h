// The frame driver: one frame per idle pass of the message loop (input, the quit and
// screenshot keys, the scene step, rendering, the copy to the back buffer in the chosen
// aspect, pacing to 1/60 s and Present), with fast-forward, frame skip and held frames.
#pragma once

#include <cstdint>

#include "lib/Stopwatch.h"
#include "shell/DevMessageWindow.h"

struct FpsBlock {
  float accumulated_time = 0.0f;
  float accumulated_work = 0.0f;
  uint32_t frames = 0;
  float instantaneous = 0.0f;
  uint32_t frames_last_second = 60;  // the shown value
  float work_last_second = 0.0f;
};

struct FramePacer {
  Stopwatch watch;  // its start is the frame start
  float carry = 0.0f;
  float last_frame_time = 0.0f;
  float work_time = 0.0f;
  uint32_t FrameHoldFlag = 0;
};

class CSceneProcess {
 public:
  CSceneProcess();
  virtual ~CSceneProcess() = default;

  CDbgDrawInfo debug;
  FpsBlock fps;
  FramePacer pacer;
  // Frames handed to Present and screenshots asked of the device, for tests.
  uint64_t presented_frames = 0;
  uint64_t screenshots_taken = 0;
};
extern CSceneProcess SceneProcess;

extern uint32_t ScreenShotRequest;  // 0 none, 1 one, 2 every frame
extern uint32_t ContinuousCapture;  // 0 off, 2 on
extern uint32_t FrameCaptureRequest;
extern uint32_t FastForwardFrames;
extern uint32_t FastForwardJustEnded;
extern uint32_t NetGateSceneId;
extern uint32_t FrameParityCounter;
// Developer overlays of the screens are drawn while set.
extern uint32_t DebugDisplayOn;
// Total play seconds loaded at start-up; the running total adds the play timer to it.
extern uint32_t PlaySecondsBase;

constexpr uint32_t kFastForwardRun = 8;
constexpr float kFrameStep = 1.0f / 60.0f;

// Timers and figures as game init leaves them (both debug timers started, the pacer's
// stopwatch on the current clock, 60 shown).
void ResetFrameDriver();
void SetFrameHoldFlag();

int UpdateFrame();
int SceneFrame(int result);
int RunSceneFrame(int result);
void RenderFrame();
void PaceFrame();
void PresentFrameTexture();
void DrawFpsCounter();
void YieldDeviceLock();
int FrameStepWait(FramePacer* pacer, float step);
int FrameStepBusyWait(FramePacer* pacer, float step);
int FpsAccumulate(FpsBlock* fps, float frame_time, float work_time);

// The 4:3 frame on a back buffer of W x H for a display of shape a:b (a or b not above 0
// keeps 4:3).
struct FrameRect {
  int x = 0, y = 0, width = 0, height = 0;
};
FrameRect ComputeFrameRect(int back_width, int back_height, int a, int b);
// a:b of the ASPECT_RATIO option: 1 the window's (windowed: its client size; full screen:
// ScreenW x ScreenH), 2 4:3, 3 16:9, 4 16:10, 5 5:4, 6 15:9, others 4:3.
void AspectOfOption(int option, int* a, int* b);
