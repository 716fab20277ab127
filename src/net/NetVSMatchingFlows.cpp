// The matching start, end and error flows of the network select scene.
#include "net/NetVSMatchingFlows.h"

#include <cstring>
#include <string>

#include "battle/BattleReset.h"
#include "battle/BattleSetup.h"
#include "lib/TextScan.h"
#include "net/MatchingClient.h"
#include "net/NetSocket.h"
#include "net/NetVSInfoPanel.h"
#include "net/NetVSOverlay.h"
#include "net/NetVSSession.h"
#include "net/NetVSWords.h"
#include "net/WSServerClient.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"

namespace {

constexpr int32_t kMessageFrames = 180, kErrorButtonFrames = 120, kReturnCodeFrames = 300;
constexpr int32_t kFadeFrames = 30;
constexpr int32_t kButtonMatchingLogout = 9;  // no button: the message leaves by itself

// Counts down; true in the frame it reaches 0 and whenever it is already out.
bool TimerOut(int32_t& timer) {
  if (timer > 0) --timer;
  return timer <= 0;
}

// A box that begins to close in this frame.
bool BeginsClosing(const CMenuManagerBase& box) { return box.state == kMenuClosing && box.frames_in_state == 0; }

}  // namespace

// ---- shared ----

void CNetVSSessionFlowBase::FadeFromBlack(CScreenFadeDrraw& fade) {
  fade = CScreenFadeDrraw{};
  fade.active = 1;
  fade.start_alpha = 255;
  fade.alpha_change = -255;
  fade.duration = kFadeFrames;
}

void CNetVSSessionFlowBase::FadeToBlack(CScreenFadeDrraw& fade) {
  fade = CScreenFadeDrraw{};
  fade.active = 1;
  fade.alpha_change = 255;
  fade.duration = kFadeFrames;
}

void CNetVSSessionFlowBase::FadeFinished(CScreenFadeDrraw& fade) {
  fade = CScreenFadeDrraw{};
  fade.active = 1;
  fade.duration = fade.elapsed = 1;
}

void CNetVSSessionFlowBase::FadeReset(CScreenFadeDrraw& fade) {
  fade = CScreenFadeDrraw{};
  fade.duration = fade.elapsed = 1;
}

bool CNetVSSessionFlowBase::FadeDone(CScreenFadeDrraw& fade) {
  CounterStep(&fade);
  return CounterIsDone(fade);
}

void CNetVSSessionFlowBase::ChallengerUndo() {
  if (ChallengerState == 0) return;
  GameMode = kGameModeArcade;
  ChallengerState = 0;
  RestoreNetBattleSettings();
}

void CNetVSSessionFlowBase::ResetSession() {
  session->state = CNetVSMatiukeManage::kIdle;
  session->sub_state = 0;
  session->role = -1;
  session->result_code = 0;
}

// ---- the three matching menus ----

void CNetVSSelectMatching::Begin() {
  step = 1;
  outcome = 0;
  menu.Start();
}

void CNetVSSelectMatching::Update() {
  if (step != 1 || menu.result == kMenuResultNone) return;
  switch (menu.result) {
    case 0: outcome = 1; break;
    case 1: outcome = 2; break;
    default: outcome = 3; break;  // RETURN or cancel
  }
  step = 2;
}

void CNetVSSelectMatchingHost::Begin(NetConnectInput* in) {
  step = 1;
  outcome = 0;
  input = in;
  menu.Start(in->tcp_port.text, in->udp_port.text);
}

void CNetVSSelectMatchingHost::Update() {
  if (step != 1) return;
  outcome = SettingsMenuOutcome(menu.result, 2, input,
                                [&] { StoreHostConnectSettings(input, menu.tcp_text, menu.udp_text); });
  if (outcome != 0) step = 2;
}

void CNetVSSelectMatchingClient::Begin(NetConnectInput* in) {
  step = 1;
  outcome = 0;
  input = in;
  menu.connect_input = in;
  menu.Start();
}

void CNetVSSelectMatchingClient::Update() {
  if (step != 1) return;
  outcome = SettingsMenuOutcome(menu.result, 0, input, [&] { StoreSendKeySettings(input); });
  if (outcome != 0) step = 2;
}

// ---- login and logout ----

void CNetVSStartMatching::Reset() {
  step = 0;
  resume_value = -1;
  FadeReset(fade);
  error_code = 0;
}

void CNetVSStartMatching::Begin(NetVSInfoPanel* p, int host, NetConnectInput* in) {
  panel = p;
  FadeReset(fade);
  ResetNetVSRecords(*transport);
  std::string address, port;
  if (!matching->ReadMatchingServer(&address, &port) || address.empty() ||
      port.empty()) {
    error_code = 0x50801;
    step = 8;
    return;
  }
  panel->ShowMatchingWait();
  step = 1;
  resume_value = -1;
  int32_t tcp = 0, udp = 0;
  if (host == 1) {
    if (!lib::ParseInt(in->tcp_port.text, &tcp)) tcp = 0;
    if (!lib::ParseInt(in->udp_port.text, &udp)) udp = 0;
  }
  net::CWinSockLib& sockets = net::WinSockLib;
  char normal[16];
  if (!net::NormalizeAddressText(sockets.global_address, normal, sizeof normal) || std::strcmp(normal, "0.0.0.0") == 0) {
    sockets.LookupPublicIP();
  }
  if (std::strcmp(sockets.local_address, "0.0.0.0") == 0) sockets.GetLocalIP();
  ResetSession();
  matching->running = 1;
  matching->global_address = sockets.GetGlobalAddressValue();
  matching->local_address = sockets.GetLocalAddressValue();
  matching->port_a = static_cast<uint16_t>(tcp);
  matching->port_b = static_cast<uint16_t>(udp);
  matching->LogIn(address.c_str(), port.c_str());
  std::snprintf(transport->host_check.address, sizeof transport->host_check.address, "%s", address.c_str());
}

void CNetVSStartMatching::BeginQuit(NetVSInfoPanel* p) {
  panel = p;
  FadeFromBlack(fade);
  step = 7;
  StopNetwork();
}

void CNetVSStartMatching::Cancel(uint32_t reason) {
  cancel_reason = reason;
  CNetVSSelectInfoMenu& status = panel->status_window;
  const bool closed = status.state == kMenuClosed;
  if (closed) status.Init();
  panel->SetTitle(kWordLogoutTitle);
  panel->SetLine(0, kWordLoggingOut);
  panel->HideLine(1);
  if (closed) status.Start();
  step = 2;
  matching->StartLogOut();
}

int CNetVSStartMatching::Update() {
  switch (step) {
    case 0:
      return 0;
    case 1: {
      if (matching->login.end_code != 0) return 8;
      panel->UpdateMatchingStatus();
      std::lock_guard<plat::CriticalSection> lock(matching->process_lock());
      const int32_t phase = matching->phase();
      const uint32_t s = matching->step();
      if (phase == netmatch::CMatchingClient::kUserInfo && s == 5 && GameMode == kGameModeArcade) {
        session->state = CNetVSMatiukeManage::kBetweenGames;
        session->result_code = 0;
        return 4;
      }
      if (phase == netmatch::CMatchingClient::kStopRequest && s == 12 && GameMode == kGameModeArcade) {
        return resume_value < 0 ? 0 : resume_value;
      }
      if (phase == netmatch::CMatchingClient::kVSStart && s == 15) return 1;
      if (phase == netmatch::CMatchingClient::kVSStart && s == 16) return 2;
      return 0;
    }
    case 2:
      // 23 logged out, 24 unanswered: both go on alike.
      if (matching->step() == 22) return 0;
      matching->Shutdown();
      step = 3;
      timer = kMessageFrames;
      return 0;
    case 3:
      if (!TimerOut(timer)) return 0;
      panel->status_window.Close();
      if (cancel_reason == 0) {
        panel->ShowMessage(kWordLoggedOut, 4);
        step = 4;
      } else {
        panel->ShowMessage(kWordLoggedOut, kButtonMatchingLogout);
        step = 5;
      }
      timer = kMessageFrames;
      return 0;
    case 4:
      if (timer > 0 && --timer == 0) panel->message_box.EnableButton(1);
      if (BeginsClosing(panel->message_box)) panel->status_window.Close();
      if (!panel->AllClosed()) return 0;
      matching->running = 0;
      matching->Shutdown();
      matching->ResetMatchingSession();
      return 6;
    case 5:
      if (!TimerOut(timer)) return 0;
      panel->message_box.Close();
      transport->CloseTransport();
      transport->Init();
      matching->running = 0;
      matching->Stop();
      FadeToBlack(fade);
      step = 6;
      return 0;
    case 6:
      return FadeDone(fade) ? 7 : 0;
    case 7:
      if (FadeDone(fade)) Cancel(0);
      return 0;
    case 8:
      return 9;
    default:
      error_code = 0x50001;
      return 9;
  }
}

// ---- the end of a matching session ----

void CNetVSMatchingEndReturn::Reset() {
  step = 0;
  choice = -1;
  panel = nullptr;
  leave_flag = 1;
  FadeReset(fade);
  error_code = 0;
}

void CNetVSMatchingEndReturn::BeginCloseStatus(NetVSInfoPanel* p, int fade_in) {
  panel = p;
  const uint32_t end_code = matching->login.end_code;
  uint32_t category = 0, status = 0;
  GetCloseStatusCategory(&category, &status, end_code);
  const uint32_t word = GetCloseStatusWord(status);
  if (category == 4) matching->log.Write("Error:Invalidate Kill Status MainProcess\r\n");
  switch (category) {
    case 1:
      matching->Shutdown();
      step = 1;
      break;
    case 3:
      step = 3;
      matching->StopMatching();
      break;
    default:  // 0, 2 and 4
      matching->Shutdown();
      CloseSocketsAndInit();
      step = 2;
      break;
  }
  timer = kMessageFrames;
  if (fade_in == 1) {
    FadeFromBlack(fade);
  } else {
    FadeFinished(fade);
  }
  panel->status_window.Close();
  panel->ShowMessageWithCode(word, 0x61000, end_code, step == 3 ? 3 : 4);
}

void CNetVSMatchingEndReturn::BeginSessionFailure(NetVSInfoPanel* p) {
  panel = p;
  FadeFromBlack(fade);
  StopNetwork();
  matching->Shutdown();
  timer = kMessageFrames;
  step = 4;
  const int32_t role = session->role;
  const uint32_t word = role == 0 ? kWordHostSessionFailed : role == 1 ? kWordClientSessionFailed : kWordSessionFailed;
  panel->status_window.Close();
  panel->ShowMessageWithCode(word, 0x62000, session->result_code, 4);
}

void CNetVSMatchingEndReturn::BeginLinkFailure(NetVSInfoPanel* p) {
  panel = p;
  StopNetwork();
  FadeFromBlack(fade);
  timer = kMessageFrames;
  step = 5;
  panel->status_window.Close();
  panel->ShowMessageWithCode(kWordLinkFailed, 0x63000, session->result_code, 8);
}

void CNetVSMatchingEndReturn::BeginAfterArcade(NetVSInfoPanel* p) {
  panel = p;
  StopNetwork();
  FadeFromBlack(fade);
  step = 6;
}

void CNetVSMatchingEndReturn::BeginChoice(NetVSInfoPanel* p, int fade_in) {
  panel = p;
  StopNetwork();
  step = 8;
  panel->status_window.Close();
  if (fade_in) {
    FadeFromBlack(fade);
  } else {
    FadeFinished(fade);
  }
}

bool CNetVSMatchingEndReturn::WaitForMessage() {
  if (!FadeDone(fade)) return false;
  if (timer > 0 && --timer == 0) panel->code_box.EnableButton(1);
  if (timer > 0) return false;
  return IsInfoBoxDone(*panel) == 1;
}

void CNetVSMatchingEndReturn::AskChoice(int32_t which, uint32_t leave) {
  choice = which;
  leave_flag = leave;
  step = 9;
  panel->ShowChoice();
}

void CNetVSMatchingEndReturn::CloseStatusWhenChoiceCloses() {
  if (BeginsClosing(panel->choice_box)) panel->status_window.Close();
}

int CNetVSMatchingEndReturn::Update() {
  switch (step) {
    case 1:
    case 2:
    case 4:
      if (!WaitForMessage()) return 0;
      matching->running = 0;
      matching->Shutdown();
      matching->ResetMatchingSession();
      return 1;
    case 3:
      return WaitForMessage() ? 3 : 0;
    case 5:
      if (!WaitForMessage()) return 0;
      session->state = CNetVSMatiukeManage::kBetweenGames;
      session->result_code = 0;
      ChallengerUndo();
      AskChoice(1, 1);
      return 0;
    case 6:
      if (FadeDone(fade)) AskChoice(0, 1);
      return 0;
    case 8:
      if (FadeDone(fade) && panel->AllClosed()) AskChoice(3, 0);
      return 0;
    case 9:
      CloseStatusWhenChoiceCloses();
      if (panel->choice_box.result == kMessageChoiceA) step = 10;
      if (panel->choice_box.result == kMessageChoiceB) step = 11;
      return 0;
    case 10:
      CloseStatusWhenChoiceCloses();
      if (!panel->AllClosed()) return 0;
      switch (choice) {
        case 0:
          panel->ShowMatchingWait();
          panel->SetStatus(kWordWaitingForOpponent);
          ResetBattleState();
          ResetGameSettingsForNetVersus();
          return 6;
        case 1:
          RestoreNetBattleSettings();
          return 4;
        case 3:
          session->state = CNetVSMatiukeManage::kBetweenGames;
          session->result_code = 0;
          ChallengerUndo();
          RestoreNetBattleSettings();
          return 4;
        default:
          return 2;
      }
    case 11:
      CloseStatusWhenChoiceCloses();
      if (!panel->AllClosed()) return 0;
      return leave_flag == 1 ? 2 : 3;
    default:
      return 0;
  }
}

// ---- error messages ----

void CNetVSEtcError::Begin(uint32_t kind, NetVSInfoPanel* p, uint32_t word, uint32_t code, uint32_t second_code) {
  step = kind;
  panel = p;
  panel->status_window.Close();
  panel->ShowMessageWithCode(word, code, second_code, MatchingRunning() ? 0 : 4);
  CloseSocketsAndInit();
  timer = kErrorButtonFrames;
}

void CNetVSEtcError::BeginError(NetVSInfoPanel* p, uint32_t code) { Begin(1, p, kWordError, code, 0); }
void CNetVSEtcError::BeginSocketError(NetVSInfoPanel* p, uint32_t code, uint32_t second_code) {
  Begin(2, p, kWordSocketError, code, second_code);
}
void CNetVSEtcError::BeginHostBusy(NetVSInfoPanel* p, uint32_t code) { Begin(3, p, kWordHostBusy, code, 0); }

bool CNetVSEtcError::Confirmed() {
  if (timer > 0 && --timer == 0) panel->code_box.EnableButton(0);
  return IsInfoBoxDoneClose(*panel, 1) == 1;
}

int CNetVSEtcError::UpdateNotice() {
  if (!Confirmed()) return 0;
  return MatchingRunning() ? 2 : 1;
}

int CNetVSEtcError::UpdateClose() {
  if (!Confirmed()) return 0;
  transport->CloseGameSockets();
  return MatchingRunning() ? 2 : 3;
}

void CNetVSErrorReturn::Reset() {
  step = 0;
  panel = nullptr;
  overlay = nullptr;
  FadeReset(fade);
  error_code = 0;
}

void CNetVSErrorReturn::Draw() {
  DrawScreenFade(&fade, 5);
  if (overlay) DrawNetVSOverlay(overlay, 1);
}

void CNetVSErrorReturn::BeginLinkLost(NetVSOverlay* o, NetVSInfoPanel* p) {
  overlay = o;
  panel = p;
  uint32_t side;
  if (MatchingRunning()) {
    overlay->showTime = 0;
    side = 2;
  } else {
    overlay->playSeconds = transport->GetNetSessionSeconds();
    side = transport->role == 0 ? 0 : 1;
  }
  panel->status_window.Close();
  panel->message_box.Close();
  panel->code_box.Close();
  OpenNetVSMessage(overlay, 2, side, 1);
  step = 1;
  FadeFromBlack(fade);
}

void CNetVSErrorReturn::BeginReturnCode(NetVSInfoPanel* p, uint32_t code) {
  overlay = nullptr;
  panel = p;
  panel->ShowMessageWithCode(kWordReturnCode, code, 0, 4);
  matching->Shutdown();
  transport->key_data_ended = 0;
  transport->close_requested = 0;
  transport->CloseGameSockets();
  transport->CloseListenSocket();
  transport->CloseGameSockets();
  transport->Init();
  ResetSession();
  step = 2;
  timer = kReturnCodeFrames;
  FadeFromBlack(fade);
}

int CNetVSErrorReturn::UpdateLinkLost() {
  if (!FadeDone(fade)) return 0;
  if (UpdateNetVSOverlay(overlay) != 3 || !panel->AllClosed()) return 0;
  return MatchingRunning() ? 1 : 2;
}

int CNetVSErrorReturn::UpdateNotice() {
  if (!FadeDone(fade)) return 0;
  if (timer > 0 && --timer == 0) panel->code_box.EnableButton(0);
  return IsInfoBoxDoneClose(*panel, 1) ? 3 : 0;
}
