// The host and client start flows of a direct or matched link.
#include "net/NetVSStartP2P.h"

#include <string>

#include "media/SysFont.h"
#include "net/MatchingClient.h"
#include "net/NetSocket.h"
#include "net/NetVSInfoPanel.h"
#include "net/NetVSSession.h"
#include "net/NetVSWords.h"
#include "net/WSServerClient.h"

namespace {

// Walks two peers through one handshake with two step machines, one for the host and one for the
// client. Update runs once per frame, reads the transport's last_event and link_status, acts on
// the current step and returns 0 until there is an outcome. The steps answer each other: the
// host's hello, the client's hello, the version, the battle settings, then a UDP test in each
// direction before message 24 completes the link. A refused check or failed test moves to a
// closing step, which deals with the message box before any result is returned.
constexpr int32_t kRefusalFrames = 240, kMessageFrames = 180, kRetryFrames = 120, kCancelFrames = 90;
constexpr int32_t kHostReadyFrames = 300, kFadeFrames = 30;

bool StatusWindowClosed(NetVSInfoPanel& panel) { return panel.status_window.IsClosed() != 0; }

void OpenStatusWindow(NetVSInfoPanel& panel) {
  if (StatusWindowClosed(panel)) panel.status_window.Start();
}

}  // namespace

// The settings are kept by pointer, not copied, so they must outlive the flow.
void CNetVSStartP2PBase::SetInput(NetConnectInput* in) {
  input = in;
  wait_counter = retry_counter = 0;
  transport->link_kind = 0;
  transport->match_number = 0;
}

int32_t CNetVSStartP2PBase::CancelHint() const {
  return MatchingRunning() ? -1 : static_cast<int32_t>(kWordCancelHint);
}

// The second argument is used only when the window is already up. A first connect therefore reads
// kWordConnecting, while a client retry with the window open reads kWordReconnecting.
void CNetVSStartP2PBase::ShowConnectStatus(uint32_t title, uint32_t line_when_open) {
  const int32_t hint = CancelHint();
  if (StatusWindowClosed(*panel)) {
    panel->ShowInfo(title, kWordConnecting, hint);
    return;
  }
  panel->SetLine(0, line_when_open);
  if (hint < 0) {
    panel->HideLine(1);
  } else {
    panel->SetLine(1, kWordCancelHint);
  }
}

void CNetVSStartP2PBase::ShowBox(uint32_t word) {
  panel->ShowMessage(word, MatchingRunning() ? kNetBoxButtonMatching : kNetBoxButtonDirect);
}

// message_shown is also the gate the closing steps check before they return a result, so whoever
// opens a new box must clear it first.
void CNetVSStartP2PBase::ShowBoxButton() {
  if (message_shown) return;
  message_shown = 1;
  panel->message_box.EnableButton(0);
}

// The timer stops at 0, so this keeps returning true on later calls. A timer of 180 first gives
// true on the 180th call.
bool CNetVSStartP2PBase::CountDown() {
  if (timer > 0) --timer;
  return timer <= 0;
}

// Type 12 is the client's refusal and 13 the host's, so the same type means opposite things on the
// two sides. Example: the host calls Refuse(true, 13), gets category 1 and close_reason 6, and a
// direct host then goes on hosting in step 13.
void CNetVSStartP2PBase::Refuse(bool send, uint32_t type) {
  if (send && type >= 1 && type <= 31) transport->SendNetMessage(type);
  const bool host = transport->role == 0;
  // 1: our own check failed, 0: the peer refused us, 2: anything else.
  uint32_t category = 2;
  if (type == 12) category = host ? 0 : 1;
  if (type == 13) category = host ? 1 : 0;
  timer = type == 12 || type == 13 ? kRefusalFrames : kMessageFrames;
  static constexpr uint32_t kWords[3] = {kWordPeerRefused, kWordLocalCheckFailed, kWordRefused};
  static constexpr uint32_t kHostReasons[3] = {7, 6, 8}, kClientReasons[3] = {4, 5, 3};
  ShowBox(kWords[category]);
  CloseObject().Reset();
  CloseObject().Begin();
  message_shown = 0;
  // These are the closing steps of the two Update methods, 13 for the host and 16 for the client;
  // renumbering either switch means changing this line too.
  step = host ? 13 : 16;
  close_reason = host ? kHostReasons[category] : kClientReasons[category];
}

void CNetVSStartP2PBase::FillHelloCounters() {
  if (MatchingRunning()) FillNetHelloCounters(*transport, *matching);
}

void CNetVSStartP2PBase::ClearAgreedValues() {
  transport->sync_values[0].count = transport->sync_values[1].count = 0;
}

void CNetVSStartP2PBase::ApplyKeySettings() {
  transport->SetKeyExchangeSettings(input->key_settings.send_key_size_text, input->key_settings.key_delay_text);
}

// ---- client ----

void CNetVSStartP2PClient::Reset() {
  step = 0;
  error_code = 0;
}

// Goes straight to opening the socket. The panel must be set before EnterConnect, which draws on
// it.
void CNetVSStartP2PClient::BeginDirect(NetVSInfoPanel* p, NetConnectInput* in) {
  panel = p;
  input = in;
  ResetNetVSRecords(*transport);
  retry_counter = wait_counter = 0;
  transport->link_kind = transport->match_number = 0;
  EnterConnect();
}

// Starts at step 1 instead of connecting, because a matched client must first wait for the
// matching client to reach its start point.
void CNetVSStartP2PClient::BeginMatched(NetVSInfoPanel* p, NetConnectInput* in) {
  step = 1;
  panel = p;
  input = in;
  wait_counter = 0;
  panel->ShowInfo(kWordClientTitle, kWordConnecting, CancelHint());
  retry_counter = wait_counter = 0;
  transport->link_kind = transport->match_number = 0;
}

// Also the way back in after a busy host. retry_counter is left alone here, since clearing it
// would let the busy retries go on without end.
void CNetVSStartP2PClient::EnterConnect() {
  step = 3;
  wait_counter = 0;
  ShowConnectStatus(kWordClientTitle, kWordReconnecting);
}

// When this returns true it has already set step 17 and closed the sockets, so the caller must
// return at once and not set another step.
bool CNetVSStartP2PClient::CheckDissolved() {
  if (!MatchingRunning() || !matching->vs_boot.dissolved) return false;
  step = 17;
  CloseSocketsAndInit();
  timer = kRetryFrames;
  ShowBox(kWordMatchDissolved);
  message_shown = 0;
  return true;
}

void CNetVSStartP2PClient::CloseWithBox(uint32_t reason, uint32_t word, int32_t frames, bool begin_close) {
  close_reason = reason;
  step = 16;
  timer = frames;
  if (begin_close) {
    close.Reset();
    close.Begin();
  }
  message_shown = 0;
  ShowBox(word);
}

// The host as it was connected: a connect from the history or the clipboard leaves the
// typed address of the settings as it was, so only the input names this host.
void CNetVSStartP2PClient::RememberHost() {
  AddNetHistory(input->address.text, net::PortFromText(input->tcp_port.text), net::PortFromText(input->udp_port.text));
}

// The step is left unchanged, so the caller has to act on the outcome instead of calling Update
// again. Codes from the client start at 0x20000, those from the host at 0x10000.
int CNetVSStartP2PClient::Fail(uint32_t code, int outcome) {
  error_code = code;
  return outcome;
}

int CNetVSStartP2PClient::Update() {
  CWSServerClient& t = *transport;
  const uint32_t event = t.last_event;
  const bool running = MatchingRunning();
  switch (step) {
    case 0:
      return 0;
    case 1:
      // The step moves on before the answer, so this answer is given once although step 2 runs on
      // many frames.
      step = 2;
      matching->AnswerVSBoot();
      [[fallthrough]];
    case 2: {
      if (matching->login.end_code != 0) return 8;
      if (CheckDissolved()) return 0;
      {
        // Phase and step are read under the matching client's process lock so that the two values
        // belong to the same moment.
        std::lock_guard<plat::CriticalSection> lock(matching->process_lock());
        if (matching->phase() == netmatch::CMatchingClient::kVSStart && matching->step() == 19) {
          EnterConnect();
          return 0;
        }
      }
      // Gives up on the 1800th waiting frame; EnterConnect clears the counter when the wait
      // succeeds.
      if (++wait_counter >= kNetPeerWaitFrames) {
        CloseWithBox(7, kWordNoPeer, kMessageFrames, true);
      }
      return 0;
    }
    case 3:
      ApplyKeySettings();
      if (t.OpenClientSocket(input->window) != 0) {
        if (running) matching->ReportVSBootError();
        return Fail(0x20003, 6);
      }
      // Answered again only after the socket has opened; a failed open is reported to the server
      // as a boot error instead.
      if (running) matching->AnswerVSBoot();
      ClearAgreedValues();
      step = 4;
      return 0;
    case 4: {
      if (CheckDissolved()) return 0;
      uint32_t r = t.ConnectToHost(input->address.text, input->tcp_port.text);
      // A pending connect is the normal case for a socket that does not block; step 5 then watches
      // for the result.
      if (r != 0 && r != net::kNetErrConnectPending) {
        if (running) matching->ReportVSBootError();
        return Fail(0x20004, 6);
      }
      step = 5;
      return 0;
    }
    case 5: {
      if (t.GetLastSocketError() != 0) {
        if (running) matching->ReportVSBootError();
        return Fail(0x20701, 7);
      }
      const int32_t link = t.link_status.load();
      // A busy host gives no usable link, so keep-alive and UDP are not started. Step 6 handles
      // the refusal when event 15 arrives.
      if (link == CWSServerClient::kLinkBusy) {
        step = 6;
        panel->SetLine(0, kWordHelloExchange);
        OpenStatusWindow(*panel);
      } else if (link != CWSServerClient::kLinkUp) {
        if (CheckDissolved()) return 0;
        // Only a direct connect can be cancelled by the user; a matched one ends through the
        // dissolved check.
        if (!running && IsNetDecideOrCancelPressed()) {
          step = 14;
          ShowBox(kWordCancelled);
          message_shown = 0;
          cancel_countdown = kCancelFrames;
        }
      } else {
        t.StartKeepAlive();
        FillHelloCounters();
        // The host passes the same two arguments the other way round, with its own UDP port
        // second.
        if (t.StartUDPLink(input->udp_port.text, "0") != 0) return Fail(0x20102, 6);
        step = 6;
        panel->SetLine(0, kWordHelloExchange);
      }
      return 0;
    }
    case 6:
      if (event == CWSServerClient::kHelloAccepted) {
        // The host has already sent its hello when the link came up, so the client's hello is the
        // reply to it.
        if (t.SendHelloMessage() != 0) return Fail(0x20201, 6);
        // A direct host enters the history once it has answered, here or as busy below, so an
        // address that never connected is not stored.
        if (!running) RememberHost();
        step = 7;
      } else if (event == CWSServerClient::kHelloMismatch) {
        if (t.SendNetMessage(5) != 0) return Fail(0x20202, 6);
        CloseWithBox(6, kWordHelloMismatch, kRetryFrames, true);
      } else if (event == CWSServerClient::kHelloBadBlock) {
        Refuse(true, 12);
      } else if (event == 15) {
        if (CheckDissolved()) return 0;
        if (!running) {
          RememberHost();
          return Fail(0x20005, 5);
        }
        // The first two busy answers (counter 1 and 2) wait 120 frames and reconnect from step 3;
        // the third gives up in step 18.
        if (++retry_counter < 3) {
          t.ResetTransportForRetry();
          step = 13;
          panel->SetLine(0, kWordHostBusyRetry);
          timer = kRetryFrames;
        } else {
          step = 18;
          CloseSocketsAndInit();
          timer = kRetryFrames;
          message_shown = 0;
          ShowBox(kWordHostBusyThrice);
        }
      }
      return 0;
    case 7:
      if (event == 1) {
        step = 8;
        // Message 2 carries the client's version, which the host compares with its own before it
        // answers 14 or 3.
        t.SendNetMessageValue(2, input->game_version);
      } else if (event == 5) {
        CloseWithBox(6, kWordHelloMismatch, kRetryFrames, true);
      } else if (event == 12 || event == 13) {
        Refuse(false, event);
      }
      return 0;
    case 8:
      if (event == 3) {
        step = 15;
        close.Reset();
        close.Begin();
        message_shown = 0;
        ShowBox(kWordVersionDiffersClient);
        timer = kMessageFrames;
      } else if (event == 14) {
        step = 9;
        t.SendNetMessage(14);
      }
      return 0;
    case 9:
      if (event != 16) return 0;
      // Message 17 confirms the settings that came with 16. The host begins listening for probes
      // when it receives 17, so it must go out before the send test starts.
      if (t.SendNetMessage(17) != 0) return Fail(0x20205, 6);
      step = 10;
      udp_send.state = 0;
      return 0;
    case 10:
      // The client sends while the host receives in its step 7, then both swap. The order here
      // must stay the mirror of the host's steps 7 and 8.
      switch (udp_send.Update(t)) {
        case kNetTestError: return Fail(0x20302, 6);
        case kNetTestPassed:
          udp_recv.state = 0;
          udp_recv.attempts = 0;
          step = 11;
          return 0;
        case kNetTestFailed:
          CloseWithBox(1, kWordProbeToHostFailed, kMessageFrames, true);
          return 0;
        default: return 0;
      }
    case 11:
      switch (udp_recv.Update(t)) {
        case kNetTestError: return Fail(0x20301, 6);
        case kNetTestPassed:
          step = 12;
          return 0;
        case kNetTestFailed:
          CloseWithBox(2, kWordProbeToClientFailed, kMessageFrames, false);
          return 0;
        default: return 0;
      }
    case 12:
      // The host sends 24 after both of its UDP tests have passed, so the client reports the link
      // no earlier than that.
      return event == 24 ? 1 : 0;
    case 13:
      if (CheckDissolved()) return 0;
      if (timer > 0) {
        --timer;
      } else {
        EnterConnect();
      }
      return 0;
    case 14:
      // Counts 90 frames and shows the button on the frame the count reaches 0; the first test
      // keeps it from running below zero.
      if (cancel_countdown > 0 && --cancel_countdown == 0) ShowBoxButton();
      return IsInfoBoxDoneClose(*panel, 1) ? 4 : 0;
    case 15:
      StepNetVSConnectionClose(close);
      // The kill gives up after its own 10000 ms, so the button always comes.
      if (CountDown() && close.step == CNetVSConntctionClose::kClosed) ShowBoxButton();
      return message_shown && IsInfoBoxDoneClose(*panel, 1) ? Ended() : 0;
    case 16:
      StepNetVSConnectionClose(close);
      // Unlike step 15, this does not insist on kClosed, because a failed receive test comes here
      // without starting the kill sequence.
      if (CountDown() && close.step != CNetVSConntctionClose::kClosing) ShowBoxButton();
      return message_shown && IsInfoBoxDoneClose(*panel, 1) ? Ended() : 0;
    case 17:
    case 18:
      // Both steps are entered with the sockets already closed, so there is no kill sequence to
      // advance, just the countdown.
      if (CountDown()) ShowBoxButton();
      return message_shown && IsInfoBoxDoneClose(*panel, 1) ? Ended() : 0;
    default:
      return Fail(0x20001, 6);
  }
}

// ---- host ----

void CNetVSStartP2PHost::Reset() {
  step = 0;
  panel = nullptr;
  lines.SetIdle();
  fade = CScreenFadeDrraw{};
  fade.duration = 1;
  close.Reset();
  close_reason = message_shown = 0;
  error_code = 0;
}

// Setting the lines idle first makes Exit skip its closing animation, so the address lines vanish
// at once instead of fading.
void CNetVSStartP2PHost::Stop() {
  lines.SetIdle();
  Exit();
}

void CNetVSStartP2PHost::Exit() {
  step = 0;
  // The check keeps a second Exit from restarting a closing animation that is already running or
  // finished.
  if (lines.state != kCounterIdle && lines.state != kCounterClosing && lines.state != kCounterClosed) {
    lines.StartClosing();
  }
}

// Common to the three ways of starting; each caller then picks its own first step.
void CNetVSStartP2PHost::Begin(NetVSInfoPanel* p, NetConnectInput* in) {
  panel = p;
  input = in;
  retry_counter = wait_counter = 0;
  transport->link_kind = transport->match_number = 0;
  lines.length = kHostAddressLineFrames;
  lines.StartOpening();
  ResetNetVSRecords(*transport);
}

void CNetVSStartP2PHost::BeginDirect(NetVSInfoPanel* p, NetConnectInput* in) {
  Begin(p, in);
  CopyHostAddressToClipboard(input, net::WinSockLib.global_address);
  step = 1;
}

// Enters at step 10 and later goes to step 2, so it never passes step 1, the one step here that
// opens the listening socket.
void CNetVSStartP2PHost::BeginWaiting(NetVSInfoPanel* p, NetConnectInput* in, int fade_in) {
  Begin(p, in);
  step = 10;
  if (StatusWindowClosed(*panel)) {
    panel->ShowInfo(kWordHostTitle, kWordHostReady, kWordHostReadyHint);
  } else {
    panel->SetTitle(kWordHostTitle);
    panel->SetLine(0, kWordHostReady);
    panel->SetLine(1, kWordHostReadyHint);
  }
  fade = CScreenFadeDrraw{};
  fade.active = 1;
  if (fade_in) {
    fade.start_alpha = 255;
    fade.alpha_change = -255;
    fade.duration = kFadeFrames;
  } else {
    // With elapsed equal to duration, step 10 sees the fade as finished on its first call.
    fade.duration = fade.elapsed = 1;
  }
  timer = kHostReadyFrames;
  LoadHostConnectInput(input);
}

void CNetVSStartP2PHost::BeginAccepting(NetVSInfoPanel* p, NetConnectInput* in) {
  Begin(p, in);
  EnterAccepting();
}

void CNetVSStartP2PHost::EnterAccepting() {
  ShowConnectStatus(kWordHostTitle, kWordConnecting);
  step = 2;
  timer = 0;
  ClearAgreedValues();
}

void CNetVSStartP2PHost::AcceptAgain() {
  transport->accepted_once = 0;
  EnterAccepting();
}

// The close is reset even when it is not begun, so step 13 does not wait on one left over from an
// earlier client.
void CNetVSStartP2PHost::CloseWithBox(uint32_t reason, uint32_t word, bool begin_close) {
  step = 13;
  close_reason = reason;
  message_shown = 0;
  close.Reset();
  if (begin_close) close.Begin();
  ShowBox(word);
  timer = kMessageFrames;
}

int CNetVSStartP2PHost::Fail(uint32_t code) {
  error_code = code;
  return 4;
}

// Returns 0 both while nobody has connected and after a client was taken; the change to step 3 is
// what tells them apart. The time limit applies only while matching, and a direct host waits until
// the user cancels.
int CNetVSStartP2PHost::WaitForClient() {
  CWSServerClient& t = *transport;
  if (t.link_status.load() != CWSServerClient::kLinkUp) {
    if (MatchingRunning()) {
      if (matching->vs_boot.dissolved) {
        CloseWithBox(1, kWordMatchDissolved, false);
        CloseSocketsAndInit();
      } else if (++wait_counter >= kNetPeerWaitFrames) {
        CloseWithBox(2, kWordNoPeer, false);
        CloseSocketsAndInit();
      }
    } else if (IsNetDecideOrCancelPressed()) {
      step = 14;
      panel->status_window.Close();
      lines.StartClosing();
    }
    return 0;
  }
  t.StartKeepAlive();
  FillHelloCounters();
  if (t.StartUDPLink("0", input->udp_port.text) != 0) return Fail(0x10102);
  step = 3;
  panel->SetLine(0, kWordHelloExchange);
  OpenStatusWindow(*panel);
  // The host speaks first; the client's step 6 waits for this hello before it sends its own.
  if (t.SendHelloMessage() != 0) return Fail(0x10201);
  return 0;
}

int CNetVSStartP2PHost::Update() {
  CWSServerClient& t = *transport;
  const uint32_t event = t.last_event;
  const bool running = MatchingRunning();
  // A client that refuses where the set-up has no answer for it (before its hello, or
  // after the versions were compared) is dropped and the next one taken: it would
  // otherwise hold the host's one connection for ever, and every later client be refused
  // as busy.
  const bool answered = step == 3 && (event == 5 || event == 12 || event == 13);
  if (step >= 2 && step <= 6 && t.link_status.load() == CWSServerClient::kLinkRefused && !answered) {
    t.CloseGameSockets();
    t.ResetNetLink();
    AcceptAgain();
    return 0;
  }
  switch (step) {
    case 0:
      return 0;
    case 1:
      ApplyKeySettings();
      if (t.OpenListenSocket(input->window, input->tcp_port.text) != 0) {
        if (running) matching->ReportVSBootError();
        return Fail(0x10101);
      }
      if (t.StartListening() != 0) return Fail(0x10002);
      EnterAccepting();
      // The server gets the answer only once the port is listening, so the opponent is not sent to
      // a host that cannot accept yet.
      if (running) matching->AnswerVSBoot();
      return 0;
    case 2:
      return WaitForClient();
    case 3:
      if (event == CWSServerClient::kHelloAccepted) {
        step = 4;
        t.SendNetMessage(1);
      } else if (event == CWSServerClient::kHelloMismatch || event == 5) {
        // Message 5 goes out only when this side found the mismatch; an incoming 5 means the
        // client already knows.
        if (event == CWSServerClient::kHelloMismatch && t.SendNetMessage(5) != 0) return Fail(0x10202);
        // The count rises only while matching, where the third mismatch ends the session. A direct
        // host drops the client and accepts the next one without limit.
        if (running && ++retry_counter >= 3) {
          CloseWithBox(3, kWordThirdMismatch, false);
          t.ResetTransport();
        } else {
          step = 11;
          panel->SetLine(0, kWordHelloMismatch);
          close.Reset();
          close.Begin();
          timer = kMessageFrames;
        }
      } else if (event == CWSServerClient::kHelloBadBlock) {
        Refuse(true, 13);
      } else if (event == 12 || event == 13) {
        Refuse(false, event);
      }
      return 0;
    case 4:
      if (event != 2) return 0;
      if (t.peer_version == input->game_version) {
        step = 5;
        t.SendNetMessage(14);
      } else {
        if (t.SendNetMessage(3) != 0) return Fail(0x10203);
        step = 12;
        panel->SetLine(0, kWordVersionDiffersHost);
        close.Reset();
        close.Begin();
        timer = kMessageFrames;
      }
      return 0;
    case 5:
      if (event != 14) return 0;
      // The block must be built before message 16 is sent, as that message delivers the wins,
      // timer speed and damage level to the client.
      t.BuildBattleSettingsBlock(input->wins, input->timer_speed, input->damage_level);
      if (t.SendNetMessage(16) != 0) return Fail(0x10204);
      step = 6;
      return 0;
    case 6:
      if (event != 17) return 0;
      if (t.SendNetMessage(18) != 0) return Fail(0x10206);
      step = 7;
      udp_recv.state = 0;
      udp_recv.attempts = 0;
      return 0;
    case 7:
      switch (udp_recv.Update(t)) {
        case kNetTestError: return Fail(0x10301);
        case kNetTestPassed:
          udp_send.state = 0;
          step = 8;
          return 0;
        case kNetTestFailed:
          // Reasons 4 and 5 mark failed UDP tests; step 13 reads them to decide that a direct host
          // goes on hosting.
          CloseWithBox(4, kWordProbeToHostFailed, true);
          return 0;
        default: return 0;
      }
    case 8:
      switch (udp_send.Update(t)) {
        case kNetTestError: return Fail(0x10302);
        case kNetTestPassed:
          step = 9;
          return 0;
        case kNetTestFailed:
          CloseWithBox(5, kWordProbeToClientFailed, true);
          return 0;
        default: return 0;
      }
    case 9:
      // The step stays at 9, so the caller must stop calling Update after the 1, or message 24
      // would be sent again.
      if (t.SendNetMessage(24) != 0) return Fail(0x10601);
      return 1;
    case 10:
      // The 300-frame wait and the buttons take effect only after the fade has finished.
      if (fade.active && fade.elapsed < fade.duration) {
        CounterStep(&fade);
        return 0;
      }
      if (IsNetCancelPressed()) {
        step = 14;
        panel->status_window.Close();
      } else if (IsNetDecidePressed() || CountDown()) {
        AcceptAgain();
      }
      return 0;
    case 11:
    case 12:
      // A dropped client: the host accepts again once the kill is over.
      StepNetVSConnectionClose(close);
      if (close.step == CNetVSConntctionClose::kClosed) {
        close.Reset();
        t.CloseGameSockets();
        t.ResetNetLink();
        t.accepted_once = 0;
      }
      // The countdown runs alongside the kill, so the message time and the closing time overlap
      // instead of adding up.
      CountDown();
      if (close.step != CNetVSConntctionClose::kIdle) return 0;
      if (timer <= 0) {
        EnterAccepting();
        return 0;
      }
      // The message is still showing but the old client is gone, so a new one can already be taken
      // here; that moves straight on to step 3.
      return WaitForClient();
    case 13: {
      StepNetVSConnectionClose(close);
      // The host keeps hosting after a failed test or its own failed check.
      const bool keep_hosting = !running && (close_reason == 4 || close_reason == 5 || close_reason == 6);
      // message_shown doubles as a latch here, so the panel is told to close once and not on every
      // frame.
      if (CountDown() && close.step != CNetVSConntctionClose::kClosing && !message_shown) {
        if (keep_hosting) {
          message_shown = 1;
          panel->CloseAll();
        } else {
          ShowBoxButton();
        }
      }
      if (!message_shown) return 0;
      if (keep_hosting) {
        // Accepting waits for the panel to finish closing, so that ShowConnectStatus opens the
        // status window afresh.
        if (panel->AllClosed()) AcceptAgain();
        return 0;
      }
      return IsInfoBoxDoneClose(*panel, 1) ? (running ? 3 : 2) : 0;
    }
    case 14:
      return panel->AllClosed() ? 2 : 0;
    default:
      return Fail(0x10001);
  }
}

// The scene steps the line counter once a frame, also after this flow has been left.
void CNetVSStartP2PHost::Draw() {
  if (lines.state == kCounterIdle) return;
  const float progress = lines.Progress();
  // Progress is clamped to 0..1 so the product stays within a byte: 0.5 gives 127, anything above
  // 1 gives 255.
  const uint8_t alpha = static_cast<uint8_t>(255.0f * (progress < 0.0f ? 0.0f : progress > 1.0f ? 1.0f : progress));
  auto shown = [](const char* address) {
    char padded[16];
    // An address that cannot be formatted or is all zeros is shown as question marks. The buffer
    // holds 15 characters and the terminator.
    if (!net::FormatAddressText3(address, padded, sizeof padded) || std::string(padded) == "000.000.000.000") {
      return std::string("???.???.???.???");
    }
    return std::string(padded);
  };
  // The first line is a word with nothing after it. The ports stay blank while no settings have
  // been given.
  const std::string tails[5] = {"", shown(net::WinSockLib.global_address), shown(net::WinSockLib.local_address),
                                input ? input->tcp_port.text : "", input ? input->udp_port.text : ""};
  for (int i = 0; i < 5; ++i) {
    const std::string text = SelectWord(kWordHostAddressLines + static_cast<uint32_t>(i)) + tails[i];
    // Lines are 12 pixels apart, from 308 down to 356.
    DrawSysFontText(0, 368, text.c_str(), 12, 308 + 12 * i, 255, alpha, 12, 1);
  }
}
