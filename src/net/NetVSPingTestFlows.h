// The select scene's flows around the ping test and the start barrier: the host's and the
// client's ping test with their failure message, and the game-start adjustment that passes
// the barrier, pauses and fades out before character select.
#pragma once

#include <cstdint>

#include "media/EffectPrim.h"
#include "net/NetVSProcess.h"

class CNetVSSPingTestHost : public CNetVSProcessBase {
 public:
  using CNetVSProcessBase::CNetVSProcessBase;
  void Reset() override;
  void Exit() override { step = 0; }
  void Draw() override {}
  void Begin(NetVSInfoPanel* p);
  // 0 running, 1 passed, 2 ended while matching, 3 ended in a direct link, 4 error.
  int Update();
  int UpdateClosing();

  enum : uint32_t { kIdle = 0, kTesting = 1, kClosing = 2 };
  uint32_t step = kIdle;
  NetVSInfoPanel* panel = nullptr;
  CUDPPingTestSend ping;
  int32_t message_timer = 0;
  CKillGameSessionCloseExHost close{transport};

 private:
  uint32_t button_shown_ = 0;
};

class CNetVSSPingTestClient : public CNetVSProcessBase {
 public:
  using CNetVSProcessBase::CNetVSProcessBase;
  void Reset() override;
  void Exit() override { step = 0; }
  void Draw() override {}
  void Begin(NetVSInfoPanel* p);
  // 0 running, 1 passed, 2 ended while matching, 3 ended in a direct link, 4 error.
  int Update();

  uint32_t step = 0;
  NetVSInfoPanel* panel = nullptr;
  int32_t message_timer = 0;
  CUDPPingTestRecv ping;
  CKillGameSessionCloseExClient close{transport};

 private:
  uint32_t button_shown_ = 0;
};

constexpr int32_t kAdjustPauseFrames = 60;
constexpr int32_t kAdjustFadeFrames = 30;

class CNetVSStartGameAdjust : public CNetVSProcessBase {
 public:
  using CNetVSProcessBase::CNetVSProcessBase;
  void Reset() override;
  void Exit() override { step = 0; }
  // The fade, on layer 5.
  void Draw() override;
  // After a ping test: step 1 and mode 0, the barrier from its start. The matching flows
  // skip the barrier: step 4 with mode 1 or 2 and their own pause.
  void Begin(uint32_t mode, uint32_t first_step, int32_t pause_frames = kAdjustPauseFrames);
  // 0 running, 1 finished (mode 0 or 1), 2 finished (mode 2), 3 error.
  int Update();

  // 0 idle, 1 to 3 barrier, 4 pause, 5 fade, 6 invalid.
  uint32_t step = 0;
  uint32_t mode = 0;
  int32_t frame_counter = 0;
  CScreenFadeDrraw fade;
  CNetVSStartGameAdjustManager barrier;
};
