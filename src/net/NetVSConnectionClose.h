// Leaving a linked game in order: the leaving side ends its key data and sends the kill
// message, waits until the peer has answered or the link is gone, and only then closes
// the game socket. A flow owns one as a member and advances it once per frame.
#pragma once

#include <cstdint>

#include "lib/Stopwatch.h"

class CWSServerClient;
extern CWSServerClient WSServerClient;

constexpr uint32_t kKillGiveUpMs = 10000;

// The class name keeps the program's own spelling.
class CNetVSConntctionClose {
 public:
  explicit CNetVSConntctionClose(CWSServerClient* transport = &WSServerClient) : transport(transport) {}
  virtual ~CNetVSConntctionClose() = default;
  virtual void Reset() { step = 0; }
  // 1 started, 0 failed (the step then stays).
  virtual int Begin();
  // 1 done, 0 keep waiting.
  virtual int Close() = 0;
  virtual void Finish() {}

  enum : uint32_t { kIdle = 0, kClosing = 1, kClosed = 2 };
  uint32_t step = kIdle;
  CWSServerClient* transport;
};

class CKillGameSessionClose : public CNetVSConntctionClose {
 public:
  using CNetVSConntctionClose::CNetVSConntctionClose;
  int Begin() override;
  int Close() override;
};

// Gives up waiting for the peer after 10000 ms; the derived Finish closes the socket.
class CKillGameSessionCloseEx : public CKillGameSessionClose {
 public:
  using CKillGameSessionClose::CKillGameSessionClose;
  int Begin() override;
  int Close() override;
  TickTimer stopwatch;
};

// Keeps the listening socket, so the host can accept the next client.
class CKillGameSessionCloseExHost : public CKillGameSessionCloseEx {
 public:
  using CKillGameSessionCloseEx::CKillGameSessionCloseEx;
  void Finish() override;
};

class CKillGameSessionCloseExClient : public CKillGameSessionCloseEx {
 public:
  using CKillGameSessionCloseEx::CKillGameSessionCloseEx;
  void Finish() override;
};

// One frame of a close: once Close reports done, the step is closed and Finish has run.
void StepNetVSConnectionClose(CNetVSConntctionClose& close);
