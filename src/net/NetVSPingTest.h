// The steps between the TCP handshake and the first frame of a linked game: the UDP
// reachability probes both ways, the host's ping test that agrees the key delay, and the
// three-step start barrier over message 28. Each is a small step object that its owner
// (the session manager or a select-scene flow) advances once per frame on one transport.
#pragma once

#include <array>
#include <cstdint>

#include "lib/Stopwatch.h"

class CWSServerClient;

// The common answer of the four testers' updates.
enum : int { kNetTestIdle = -2, kNetTestError = -1, kNetTestRunning = 0, kNetTestPassed = 1, kNetTestFailed = 2 };

constexpr uint32_t kProbeRetryMs = 2000;
constexpr int32_t kProbeAttempts = 5;
constexpr uint32_t kPingSpacingMs = 33;
constexpr int32_t kPingsPerSeries = 10;
constexpr int32_t kPingExtraSeries = 5;
constexpr uint32_t kPingAnswersNeeded = 8;

// Upper bounds of the one-way delay (hundredths of a millisecond) per key delay; row 0 is
// the one in use, the fifth word of the battle settings would select another.
constexpr int kKeyDelayThresholdRows = 2;
constexpr int kKeyDelayThresholdWords = 20;
extern const std::array<std::array<int32_t, kKeyDelayThresholdWords>, kKeyDelayThresholdRows> KeyDelayThresholds;

// The key delay for a rounded one-way delay: the index of the first row-0 value above it,
// or 0 when the delay is beyond the table.
uint32_t KeyDelayForOneWay(uint32_t rounded);

// Sends the probe that lets the peer learn this side's UDP port.
class CUDPTestSend {
 public:
  virtual ~CUDPTestSend() = default;
  int Update(CWSServerClient& t);
  // -1 idle, 0 waiting for TCP 18, 1 sending, 2 waiting for the verdict, 3 passed,
  // 4 failed, -2 error.
  int32_t state = -1;
};

// Waits for the peer's probe, asking for it again every 2000 ms, five times at most.
class CUDPTestRecv {
 public:
  virtual ~CUDPTestRecv() = default;
  int Update(CWSServerClient& t);
  int32_t attempts = 0;
  TickTimer stopwatch;
  // -1 idle, 0 start, 1 waiting for TCP 21, 2 waiting for the probe, 3 waiting for TCP 22,
  // 4 passed, 5 failed, -2 error.
  int32_t state = -1;
};

// The host's ping test: series of ten pings until eight have answers, then the key delay
// from half the average round trip, sent to the client in TCP 25.
class CUDPPingTestSend {
 public:
  virtual ~CUDPPingTestSend() = default;
  // Clears the transport's samples; the first ping goes out in the first update.
  void Start(CWSServerClient& t);
  int Update(CWSServerClient& t);
  // -1 idle, 0 sending pings, 1 waiting for answers, 2 judging the series, 3 computing,
  // 4 passed, 5 failed, -2 error.
  int32_t state = -1;
  int32_t pings = 0;
  int32_t extra_series = 0;
  TickTimer stopwatch;
};

// The client's side of the ping test: the host's verdict.
class CUDPPingTestRecv {
 public:
  virtual ~CUDPPingTestRecv() = default;
  int Update(CWSServerClient& t);
  // -1 idle, 0 waiting, 1 passed (TCP 25), 2 failed (TCP 26).
  int32_t state = -1;
};

// The three-step start barrier, run alike on both machines.
class CNetVSStartGameAdjustManager {
 public:
  virtual ~CNetVSStartGameAdjustManager() = default;
  // 1 done, -1 failed, 0 running.
  int Update(CWSServerClient& t);
  // -1 idle, 0 to 3 the steps, 4 done, -2 failed.
  int32_t step = -1;
};
