// The close classes of a linked game.
#include "net/NetVSConnectionClose.h"

#include "net/WSServerClient.h"

int CNetVSConntctionClose::Begin() {
  step = kClosing;
  return 1;
}

int CKillGameSessionClose::Begin() {
  if (transport->SendKillGameSession() != 0) return 0;
  step = kClosing;
  return 1;
}

int CKillGameSessionClose::Close() {
  CWSServerClient& t = *transport;
  // A kill that never went out leaves nothing to wait for.
  if (t.end_handshake != 1) return 1;
  int32_t link = t.link_status.load();
  if (t.last_event == 31 || link == CWSServerClient::kLinkLost || link == CWSServerClient::kLinkBusy ||
      link == CWSServerClient::kLinkRefused || t.close_latched) {
    t.CloseGameSockets();
    t.end_handshake = 2;
    return 1;
  }
  return 0;
}

int CKillGameSessionCloseEx::Begin() {
  StartStopwatch(&stopwatch);
  return CKillGameSessionClose::Begin();
}

int CKillGameSessionCloseEx::Close() {
  if (GetElapsedMs(&stopwatch) >= kKillGiveUpMs) return 1;
  return CKillGameSessionClose::Close();
}

void CKillGameSessionCloseExHost::Finish() {
  transport->CloseGameSockets();
  transport->ResetNetLink();
}

void CKillGameSessionCloseExClient::Finish() {
  transport->CloseListenSocket();
  transport->CloseGameSockets();
  transport->Init();
}

void StepNetVSConnectionClose(CNetVSConntctionClose& close) {
  if (close.step == CNetVSConntctionClose::kClosing && close.Close() == 1) {
    close.step = CNetVSConntctionClose::kClosed;
    close.Finish();
  }
}
