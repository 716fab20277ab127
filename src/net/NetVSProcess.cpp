// The flow base and its shared checks.
#include "net/NetVSProcess.h"

#include "net/MatchingClient.h"
#include "net/NetVSInfoPanel.h"
#include "net/WSServerClient.h"
#include "shell/AppJoystick.h"

namespace {

bool LocalPressed(int button) {
  const PadKeyState* s = GetPadKeyStateBlock(LocalPlayerSide, kPadKindSystem);
  return s && (s->buttons[button] & kKeyPressed) != 0;
}

}  // namespace

void CNetVSProcessBase::StopNetwork() {
  CloseSocketsAndInit();
  matching->StopMatching();
}

bool CNetVSProcessBase::MatchingRunning() const { return matching->running != 0; }

void CNetVSProcessBase::CloseSocketsAndInit() {
  transport->CloseListenSocket();
  transport->CloseGameSockets();
  transport->Init();
}

int CNetVSProcessBase::IsNetCancelPressed() {
  if (!LocalPressed(kButtonCancel)) return 0;
  CloseSocketsAndInit();
  return 1;
}

int CNetVSProcessBase::IsNetDecidePressed() { return LocalPressed(kButtonDecide) ? 1 : 0; }

int CNetVSProcessBase::IsNetDecideOrCancelPressed() {
  if (!LocalPressed(kButtonDecide) && !LocalPressed(kButtonCancel)) return 0;
  CloseSocketsAndInit();
  return 1;
}

int CNetVSProcessBase::IsInfoBoxDoneClose(NetVSInfoPanel& panel, int close_sockets) {
  const bool none_decided = panel.message_box.result == kMenuResultNone && panel.code_box.result == kMenuResultNone;
  // A box shown since (after a flow was left before its panel had closed) is a new one.
  if (box_confirmed_ && none_decided &&
      (panel.message_box.state == kMenuOpen || panel.code_box.state == kMenuOpen)) {
    box_confirmed_ = 0;
  }
  if (!box_confirmed_) {
    // The result is read before AllClosed acknowledges the closed box and clears it.
    if (none_decided) return 0;
    box_confirmed_ = 1;
    if (close_sockets == 1) CloseSocketsAndInit();
    panel.status_window.Close();
  }
  if (!panel.AllClosed()) return 0;
  box_confirmed_ = 0;
  return 1;
}

void ReleaseNetVSResources(CWSServerClient& transport, CAppMatchingClient& matching) {
  transport.CloseTransport();
  transport.Init();
  matching.running = 0;
  matching.Stop();
}
