// The session manager of a matched network game: it waits for the matchmaking server to
// name an opponent while the player is busy elsewhere, links the two machines as host or
// client, tests UDP both ways, runs the ping test and the start barrier, and reports itself
// ready (state 12) or ended with a result code (state 13). It has no screen: the scenes
// poll it once per frame and the frame pacer ticks it while it waits.
#pragma once

#include <cstdint>

#include "lib/Stopwatch.h"
#include "net/NetConnectSettings.h"
#include "net/NetVSMode.h"
#include "net/NetVSPingTest.h"

class CWSServerClient;
class CAppMatchingClient;
namespace plat {
class Window;
}

// Where a session result code arose (bits 16 to 19).
constexpr uint32_t kNetVSCodeMatching = 0x10000, kNetVSCodeLink = 0x20000, kNetVSCodeServerLost = 0x30000;
constexpr uint32_t kNetVSCodePhaseMask = 0xF0000;
constexpr uint32_t kNetVSPeerWaitMs = 15000;
constexpr uint32_t kNetVSBusyRetryMs = 2000;
constexpr uint32_t kNetVSHelloTries = 3;
constexpr uint32_t kNetVSBusyTries = 3;

class CNetVSMatiukeManage {
 public:
  // The manager links over the transport and matching client it is given; socket events
  // go to the window that *main_window holds when a session starts.
  CNetVSMatiukeManage(CWSServerClient& transport, CAppMatchingClient& matching, plat::Window* const* main_window);
  virtual ~CNetVSMatiukeManage() = default;

  enum : uint32_t {
    kIdle = 0, kBetweenGames = 1, kMatching = 2, kStopping = 3, kWaiting = 4, kFound = 5, kStopped = 6,
    kHostLink = 7, kClientLink = 8, kHostPing = 9, kClientPing = 10, kBarrier = 11, kReady = 12, kEnded = 13,
  };

  // 1 continue, 0 ended.
  int Tick();
  void Start();
  void Abort();
  void BeginGameLink();
  void SetError(uint32_t code);
  // 0 nothing counted, 1 already counted, 2 counted.
  uint32_t CountResult(uint32_t winner_side);

  uint32_t state = kIdle;
  uint32_t sub_state = 0;
  int32_t role = -1;
  uint32_t result_code = 0;
  uint32_t retry_counter = 0;
  TickTimer stopwatch;
  uint32_t time_out = 0;
  NetConnectInput input;
  CUDPTestSend udp_send;
  CUDPTestRecv udp_recv;
  CUDPPingTestSend ping_send;
  CUDPPingTestRecv ping_recv;
  CNetVSStartGameAdjustManager barrier;
  // Set once the tick has seen state 13; the tick then only reports the end.
  uint32_t session_ended = 0;

  CWSServerClient& transport() { return t_; }
  CAppMatchingClient& matching() { return m_; }

 private:
  void RunState();
  void RunMatchingPhase();
  void RunHostLink();
  void RunClientLink();
  void RunPingAndStart();
  // Reports the boot error to the server, closes every socket and ends with the code.
  void Fail(uint32_t code);
  void RetryHostAccept();
  bool CheckDissolved();
  uint32_t StartSessionUDPLink();
  bool WaitedPast() const;
  void StartWait(uint32_t ms);

  CWSServerClient& t_;
  CAppMatchingClient& m_;
  plat::Window* const* main_window_;
};

// The program's one session, on its transport and matching client.
extern CNetVSMatiukeManage NetVSMatiukeManage;

// The session operations the scenes and the battle call on the program's session are
// declared with the mode flags (NetVSMode.h).
// Both versus records of the transport back to their initial words.
void ResetNetVSRecords(CWSServerClient& transport);
// The hello's own counters from the matching statistics (wins, losses, the fourth
// counter), and the host check armed afresh.
void FillNetHelloCounters(CWSServerClient& transport, const CAppMatchingClient& matching);
