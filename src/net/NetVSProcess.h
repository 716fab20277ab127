// The base of the network select scene's flows: small step machines that the scene owns,
// starts with their own begin operation, updates once per frame until they report an
// outcome, and then exits. Also the input checks and message-box checks they share.
#pragma once

#include <cstdint>

#include "net/NetConnectSettings.h"
#include "net/NetVSConnectionClose.h"
#include "net/NetVSPingTest.h"

class CAppMatchingClient;
class CWSServerClient;
struct NetVSInfoPanel;
extern CAppMatchingClient AppMatchingClient;

class CNetVSProcessBase {
 public:
  explicit CNetVSProcessBase(CWSServerClient* transport = &WSServerClient,
                             CAppMatchingClient* matching = &AppMatchingClient)
      : transport(transport), matching(matching) {}
  virtual ~CNetVSProcessBase() = default;
  virtual void Reset() { error_code = 0; }
  virtual void Stop() { Exit(); }
  virtual void Spare() {}
  virtual void Exit() {}
  virtual void Draw() = 0;
  // Every connection down at once: sockets, transport, the matching request.
  virtual void StopNetwork();

  int32_t timer = 0;
  uint32_t error_code = 0;
  CWSServerClient* transport;
  CAppMatchingClient* matching;

 protected:
  bool MatchingRunning() const;
  // The listen and game sockets closed and the transport back to its start.
  void CloseSocketsAndInit();
  // Newly pressed this frame on the local player's pad; cancel (and decide-or-cancel)
  // also close the sockets.
  int IsNetCancelPressed();
  int IsNetDecidePressed();
  int IsNetDecideOrCancelPressed();
  // 1 once the panel's message box has been confirmed and every panel part has closed;
  // with the flag 1 the sockets are closed when the box is confirmed.
  int IsInfoBoxDone(NetVSInfoPanel& panel) { return IsInfoBoxDoneClose(panel, 0); }
  int IsInfoBoxDoneClose(NetVSInfoPanel& panel, int close_sockets);

 private:
  // The box was confirmed; the panel is still closing.
  uint32_t box_confirmed_ = 0;
};

// Leaving network versus: the transport closed whole and reset, matching stopped.
void ReleaseNetVSResources(CWSServerClient& transport, CAppMatchingClient& matching);
