// The two start flows of the network select scene: the host accepts a client, the client
// connects to a host, both run the link's message exchange and the UDP probes with every
// step shown in the information panel, let the user cancel, retry where a retry makes
// sense, and close a failed link with the kill sequence.
#pragma once

#include <cstdint>

#include "MenuWindow/MenuItem.h"
#include "media/EffectPrim.h"
#include "net/NetVSProcess.h"

// Message-box button codes: while matching, and otherwise.
constexpr int32_t kNetBoxButtonMatching = 8, kNetBoxButtonDirect = 4;
constexpr int32_t kNetPeerWaitFrames = 1800;
constexpr int32_t kHostAddressLineFrames = 16;

class CNetVSStartP2PBase : public CNetVSProcessBase {
 public:
  using CNetVSProcessBase::CNetVSProcessBase;
  virtual void SetInput(NetConnectInput* in);

  int32_t wait_counter = 0;
  int32_t retry_counter = 0;
  NetConnectInput* input = nullptr;
  CUDPTestSend udp_send;
  CUDPTestRecv udp_recv;
  uint32_t step = 0;
  uint32_t close_reason = 0;
  uint32_t message_shown = 0;
  NetVSInfoPanel* panel = nullptr;

 protected:
  virtual CNetVSConntctionClose& CloseObject() = 0;
  // The second status line: the cancel hint, hidden while matching.
  int32_t CancelHint() const;
  // The status window with the title, or only its lines when it is already up.
  void ShowConnectStatus(uint32_t title, uint32_t line_when_open);
  // A box word, with the button code of the current mode; its button shows later.
  void ShowBox(uint32_t word);
  // Shows the button once.
  void ShowBoxButton();
  // The refusal of a hello check: sent when asked, then the message and the close.
  void Refuse(bool send, uint32_t type);
  // Counters of the hello and a fresh host check, while matching.
  void FillHelloCounters();
  void ClearAgreedValues();
  void ApplyKeySettings();
  // The timer counts down by one; true once it is out.
  bool CountDown();
};

class CNetVSStartP2PClient : public CNetVSStartP2PBase {
 public:
  using CNetVSStartP2PBase::CNetVSStartP2PBase;
  void Reset() override;
  void Exit() override { step = 0; }
  void Draw() override {}
  void BeginDirect(NetVSInfoPanel* p, NetConnectInput* in);
  void BeginMatched(NetVSInfoPanel* p, NetConnectInput* in);
  // 0 running, 1 linked, 2 ended (direct), 3 ended (matching), 4 cancelled, 5 host busy,
  // 6 error, 7 socket error, 8 matching server lost.
  int Update();

  CKillGameSessionCloseExClient close{transport};
  int32_t cancel_countdown = 0;

 protected:
  CNetVSConntctionClose& CloseObject() override { return close; }

 private:
  void EnterConnect();
  bool CheckDissolved();
  void CloseWithBox(uint32_t reason, uint32_t word, int32_t frames, bool begin_close);
  int Ended() const { return MatchingRunning() ? 3 : 2; }
  int Fail(uint32_t code, int outcome);
  void RememberHost();
};

class CNetVSStartP2PHost : public CNetVSStartP2PBase {
 public:
  using CNetVSStartP2PBase::CNetVSStartP2PBase;
  void Reset() override;
  void Stop() override;
  void Exit() override;
  // The five address lines.
  void Draw() override;
  void BeginDirect(NetVSInfoPanel* p, NetConnectInput* in);
  void BeginWaiting(NetVSInfoPanel* p, NetConnectInput* in, int fade);
  // Accepting again at once, after a failed ping test.
  void BeginAccepting(NetVSInfoPanel* p, NetConnectInput* in);
  // 0 running, 1 linked, 2 ended, 3 ended while matching, 4 error.
  int Update();

  CScreenFadeDrraw fade;
  CKillGameSessionCloseExHost close{transport};
  CMenuItemCounter lines;

 protected:
  CNetVSConntctionClose& CloseObject() override { return close; }

 private:
  void Begin(NetVSInfoPanel* p, NetConnectInput* in);
  void EnterAccepting();
  // Step 2: waiting for a client; also run while a dropped client's close ends.
  int WaitForClient();
  void CloseWithBox(uint32_t reason, uint32_t word, bool begin_close);
  void AcceptAgain();
  int Fail(uint32_t code);
};
