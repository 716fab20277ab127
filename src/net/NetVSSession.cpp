// The session manager's states: the matching phase, the host and client link, the ping
// test and the start barrier; and the session operations the scenes call.
#include "net/NetVSSession.h"

#include "battle/BattleStageList.h"
#include "net/MatchingClient.h"
#include "net/NetVSMode.h"
#include "net/NetVersus.h"
#include "net/WSServerClient.h"
#include "shell/MainWindow.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"

using netmatch::CMatchingClient;

// Construction only binds references and the address of the window pointer, so it does not depend
// on the other globals being initialised first. The window itself is read in Start.
CNetVSMatiukeManage NetVSMatiukeManage(WSServerClient, AppMatchingClient, &MainWindow);

CNetVSMatiukeManage::CNetVSMatiukeManage(CWSServerClient& transport, CAppMatchingClient& matching,
                                         plat::Window* const* main_window)
    : t_(transport), m_(matching), main_window_(main_window) {}

// The first error wins: once the session has ended, later codes are dropped. Tick sees kEnded
// afterwards and does the closing.
void CNetVSMatiukeManage::SetError(uint32_t code) {
  if (state == kEnded) return;
  state = kEnded;
  result_code = code;
}

// Ends the session for a failure of the game link: the matching client reports it and the sockets
// close before the code is recorded. Failures of the matching phase use SetError alone, since no
// game link has been started yet.
void CNetVSMatiukeManage::Fail(uint32_t code) {
  m_.ReportVSBootError();
  t_.CloseListenSocket();
  t_.CloseGameSockets();
  SetError(code);
}

// There is one stopwatch for all waits, so starting a new wait replaces the previous one.
void CNetVSMatiukeManage::StartWait(uint32_t ms) {
  StartStopwatch(&stopwatch);
  time_out = ms;
}

bool CNetVSMatiukeManage::WaitedPast() const { return GetElapsedMs(&stopwatch) >= time_out; }

// Returns 0 once the session has ended and 1 otherwise, also when the mode is not active. The
// matching client runs first, so RunState sees its phase and step from this same tick.
int CNetVSMatiukeManage::Tick() {
  if (NetVSMode.active == 0) return 1;
  if (m_.running) m_.Update();
  if (session_ended == 1) return 0;
  if (NetVSMode.linkUp == 1) {
    t_.TickUDPLink();
    t_.TickKeepAlive();
    t_.TickPing();
  }
  RunState();
  if (state == kEnded) {
    // SetError closes nothing itself, so the game sockets are closed here for every way of ending.
    t_.CloseGameSockets();
    session_ended = 1;
    return 0;
  }
  return 1;
}

// sub_state uses one numbering across the states: 1 to 11 host link, 12 to 24 client link, 25 and
// 26 the ping tests, 27 to 29 the barrier.
void CNetVSMatiukeManage::RunState() {
  switch (state) {
    case kIdle:
      return;
    case kMatching:
    case kStopping:
    case kWaiting:
      RunMatchingPhase();
      break;
    case kHostLink:
      RunHostLink();
      break;
    case kClientLink:
      RunClientLink();
      break;
    case kHostPing:
    case kClientPing:
    case kBarrier:
      RunPingAndStart();
      break;
    default:
      break;
  }
  // States without a handler, such as kFound, reach this check too; only kIdle returns before it.
  // Once the game link is up, losing the matching server no longer ends the session. If a handler
  // has just failed, SetError keeps that handler's code.
  if (NetVSMode.matching == 1 && NetVSMode.active == 1 && NetVSMode.linkUp == 0) {
    if (m_.login.end_code != 0) {
      SetError(kNetVSCodeServerLost);
    } else if (t_.IsNetLinkClosed()) {
      SetError(0x2001F);
    }
  }
}

// Follows the matching client by its phase and step pair. The same pair can mean different things:
// a finished stop request (12) asks for a new match in kMatching but completes an abort in
// kStopping.
void CNetVSMatiukeManage::RunMatchingPhase() {
  int32_t phase = m_.phase();
  uint32_t step = m_.step();
  auto is = [&](int32_t p, uint32_t s) { return phase == p && step == s; };
  switch (state) {
    case kMatching:
      if (is(CMatchingClient::kUserInfo, 5) || is(CMatchingClient::kStopRequest, 12)) {
        m_.RequestVSBoot();
      } else if (is(CMatchingClient::kUserInfo, 6)) {
        SetError(0x10000);
      } else if (is(CMatchingClient::kMatchRequest, 8)) {
        // Moves the matching client on to its versus start; kWaiting then watches for step 15 or
        // 16.
        m_.SetPhase(CMatchingClient::kVSStart, 14);
        state = kWaiting;
      } else if (is(CMatchingClient::kMatchRequest, 9)) {
        SetError(0x10001);
      } else if (is(CMatchingClient::kStopRequest, 13)) {
        SetError(0x10002);
      }
      break;
    case kStopping:
      if (is(CMatchingClient::kStopRequest, 12)) {
        state = kStopped;
      } else if (is(CMatchingClient::kStopRequest, 13)) {
        SetError(0x10004);
      }
      break;
    case kWaiting:
      if (is(CMatchingClient::kVSStart, 15) || is(CMatchingClient::kVSStart, 16)) {
        // Step 15 makes this side the host (role 0) and step 16 the client (role 1). The session
        // then rests in kFound until BeginGameLink is called.
        role = step == 15 ? 0 : 1;
        state = kFound;
      } else if (is(CMatchingClient::kVSStart, 21)) {
        SetError(0x10003);
      }
      break;
    default:
      break;
  }
}

void CNetVSMatiukeManage::BeginGameLink() {
  if (state != kFound) return;
  // Drawn here, before any key is exchanged; the hello carries it to the peer.
  int32_t stage = 0, stage_copy = 0;
  PickRandomStage(&stage, &stage_copy);
  t_.own_vs_data.words[5] = static_cast<uint32_t>(stage);
  t_.own_vs_data.words[6] = static_cast<uint32_t>(stage_copy);
  // One counter serves both roles: refused hellos on the host, busy answers on the client.
  retry_counter = 0;
  t_.link_kind = 1;
  t_.match_number = m_.vs_boot.match_number;
  if (role == 0) {
    sub_state = 1;
    state = kHostLink;
    SetHostConnectInput(&input, m_.port_a, m_.port_b);
  } else if (role == 1) {
    state = kClientLink;
    sub_state = 12;
    char address[16];
    m_.GetMatchedPeerAddressText(address);
    SetClientConnectInput(&input, address, m_.vs_boot.opponent_port_a, m_.vs_boot.opponent_port_b);
  }
}

// Both sides call this once the link is up and before sending their own hello. The transport's
// role picks the slot: 1 for the client, 0 otherwise. The host check is armed again so that
// nothing resolved on an earlier link carries over.
void FillNetHelloCounters(CWSServerClient& transport, const CAppMatchingClient& matching) {
  PeerResultCounters& own = transport.result_counters[transport.role == 1 ? 1 : 0];
  own.counts[0] = matching.statistics[0];
  own.counts[1] = matching.statistics[1];
  own.counts[2] = matching.statistics[3];
  transport.host_check.armed = 1;
  transport.host_check.done = 0;
  transport.host_check.resolved = 0;
}

// The port in the input is the host's own on the host and the opponent's on the client, and it
// goes into a different argument for each. Any other role gives an error, which the callers turn
// into 0x20008.
uint32_t CNetVSMatiukeManage::StartSessionUDPLink() {
  if (t_.role == 0) return t_.StartUDPLink("0", input.udp_port.text);
  if (t_.role == 1) return t_.StartUDPLink(input.udp_port.text, "0");
  return net::kNetErrUdpBind;
}

// Drops the present client and goes back to accepting, leaving the listen socket open. The count
// goes up before the test, so refusal number kNetVSHelloTries is the one that ends the session.
// The stopwatch is not restarted.
void CNetVSMatiukeManage::RetryHostAccept() {
  if (++retry_counter >= kNetVSHelloTries) {
    Fail(0x20003);
    return;
  }
  t_.CloseGameSockets();
  t_.ResetNetLink();
  t_.accepted_once = 0;
  sub_state = 3;
}

// The host's side of the handshake: listen, accept, exchange hellos, compare versions, send the
// battle settings, then test UDP in both directions. Each tick handles one sub-state, and a
// sub-state that waits for a message stays put until last_event shows it.
void CNetVSMatiukeManage::RunHostLink() {
  const uint32_t event = t_.last_event;
  switch (sub_state) {
    case 1:
      t_.SetKeyExchangeSettings(input.key_settings.send_key_size_text, input.key_settings.key_delay_text);
      if (t_.OpenListenSocket(input.window, input.tcp_port.text) != 0) return Fail(0x20000);
      if (t_.StartListening() != 0) return Fail(0x20001);
      t_.sync_values[0].count = t_.sync_values[1].count = 0;
      // The matching server is answered only after the socket listens, so a peer that acts on the
      // answer can already connect.
      m_.AnswerVSBoot();
      sub_state = 4;
      StartWait(kNetVSPeerWaitMs);
      return;
    case 2:
    case 3:
      // Waiting again for a client, on the same stopwatch.
      sub_state = 4;
      [[fallthrough]];
    case 4:
      // The link is tested first, so a client that has arrived is served even if the time has just
      // run out. After a retry the old time still counts: if it has passed and no client is there,
      // the session fails at once.
      if (t_.link_status.load() != CWSServerClient::kLinkUp) {
        if (m_.vs_boot.dissolved) return Fail(0x2001E);
        if (WaitedPast()) return Fail(0x20002);
        return;
      }
      t_.StartKeepAlive();
      FillNetHelloCounters(t_, m_);
      if (StartSessionUDPLink() != 0) return Fail(0x20008);
      sub_state = 5;
      if (t_.SendHelloMessage() != 0) Fail(0x2000B);
      return;
    case 5:
      if (event == CWSServerClient::kHelloAccepted) {
        sub_state = 6;
        if (t_.SendNetMessage(1) != 0) Fail(0x2000B);
      } else if (event == CWSServerClient::kHelloMismatch) {
        // The peer is told of the mismatch before its sockets close. A 5 received from the peer
        // leads to the same retry without an answer.
        if (t_.SendNetMessage(5) != 0) return Fail(0x2000B);
        RetryHostAccept();
      } else if (event == 5) {
        RetryHostAccept();
      } else if (event == CWSServerClient::kHelloBadBlock) {
        t_.SendNetMessage(13);
        Fail(0x2000C);
      } else if (event == 12 || event == 13) {
        Fail(0x2000C);
      }
      return;
    case 6:
      if (event != 2) return;
      // Message 2 brought the client's version. A different version is refused with message 3 and
      // the host accepts again; this does not touch retry_counter, so only the stopwatch limits
      // it.
      if (t_.peer_version == input.game_version) {
        sub_state = 7;
        t_.SendNetMessage(14);
      } else {
        if (t_.SendNetMessage(3) != 0) return Fail(0x2000B);
        t_.CloseGameSockets();
        t_.ResetNetLink();
        t_.accepted_once = 0;
        sub_state = 2;
      }
      return;
    case 7:
      // The host sent 14 and waits for the client to return it before sending the settings (16).
      // The client confirms them with 17, which the host answers with 18.
      if (event != 14) return;
      t_.BuildBattleSettingsBlock(input.wins, input.timer_speed, input.damage_level);
      if (t_.SendNetMessage(16) != 0) return Fail(0x2000D);
      sub_state = 8;
      return;
    case 8:
      if (event != 17) return;
      if (t_.SendNetMessage(18) != 0) return Fail(0x2000F);
      sub_state = 9;
      // The host receives first while the client sends, then the two swap. Both sides must keep
      // this order, or each would wait for the other.
      udp_recv.state = 0;
      udp_recv.attempts = 0;
      return;
    case 9:
      switch (udp_recv.Update(t_)) {
        case kNetTestError: return Fail(0x2000F);
        case kNetTestPassed:
          udp_send.state = 0;
          sub_state = 10;
          return;
        case kNetTestFailed: return Fail(0x20010);
        default: return;
      }
    case 10:
      switch (udp_send.Update(t_)) {
        case kNetTestError: return Fail(0x20011);
        case kNetTestPassed:
          sub_state = 11;
          return;
        case kNetTestFailed: return Fail(0x20012);
        default: return;
      }
    case 11:
      // Message 24 releases the client into its receiving ping test, so it goes out before the
      // host starts pinging.
      if (t_.SendNetMessage(24) != 0) return Fail(0x20013);
      ping_send.Start(t_);
      state = kHostPing;
      sub_state = 25;
      return;
    default:
      return;
  }
}

// On true the session has already been failed with 0x2001D, so callers only need to return.
bool CNetVSMatiukeManage::CheckDissolved() {
  if (!m_.vs_boot.dissolved) return false;
  Fail(0x2001D);
  return true;
}

// The client's side of the handshake, mirroring RunHostLink. It first waits for the matching
// client to reach step 19, then connects. A busy host sends it round sub-states 17, 18 and 14
// again; a refused hello or version ends the session, with no retry as on the host.
void CNetVSMatiukeManage::RunClientLink() {
  const uint32_t event = t_.last_event;
  switch (sub_state) {
    case 12:
      m_.AnswerVSBoot();
      sub_state = 13;
      StartWait(kNetVSPeerWaitMs);
      [[fallthrough]];
    case 13: {
      if (m_.login.end_code != 0) return Fail(0x2001C);
      if (CheckDissolved()) return;
      {
        // Phase and step are read under the matching client's lock so that the two belong
        // together.
        std::lock_guard<plat::CriticalSection> lock(m_.process_lock());
        if (m_.phase() == CMatchingClient::kVSStart && m_.step() == 19) sub_state = 14;
      }
      // The time-out counts only if this tick did not already move on to 14.
      if (sub_state == 13 && WaitedPast()) Fail(0x20004);
      return;
    }
    case 14:
      t_.SetKeyExchangeSettings(input.key_settings.send_key_size_text, input.key_settings.key_delay_text);
      if (t_.OpenClientSocket(input.window) != 0) return Fail(0x20005);
      m_.AnswerVSBoot();
      t_.sync_values[0].count = t_.sync_values[1].count = 0;
      sub_state = 15;
      return;
    case 15: {
      if (CheckDissolved()) return;
      uint32_t r = t_.ConnectToHost(input.address.text, input.tcp_port.text);
      // A pending connect is not a failure; sub-state 16 watches the link status for its result.
      if (r != 0 && r != net::kNetErrConnectPending) return Fail(0x20006);
      sub_state = 16;
      return;
    }
    case 16: {
      if (t_.GetLastSocketError() != 0) return Fail(0x20006);
      int32_t link = t_.link_status.load();
      // A busy link skips the keep-alive and UDP setup and goes on to 17, where message 15 starts
      // the wait for another attempt.
      if (link == CWSServerClient::kLinkBusy) {
        sub_state = 17;
      } else if (link == CWSServerClient::kLinkUp) {
        t_.StartKeepAlive();
        FillNetHelloCounters(t_, m_);
        if (StartSessionUDPLink() != 0) return Fail(0x20008);
        sub_state = 17;
      } else {
        CheckDissolved();
      }
      return;
    }
    case 17:
      if (event == CWSServerClient::kHelloAccepted) {
        // The client sends its hello only after accepting the host's, so the host always speaks
        // first.
        if (t_.SendHelloMessage() != 0) return Fail(0x2000B);
        sub_state = 19;
      } else if (event == CWSServerClient::kHelloMismatch) {
        if (t_.SendNetMessage(5) != 0) return Fail(0x2000B);
        Fail(0x20009);
      } else if (event == CWSServerClient::kHelloBadBlock) {
        t_.SendNetMessage(12);
        Fail(0x2000C);
      } else if (event == 15) {
        if (CheckDissolved()) return;
        // Busy answer number kNetVSBusyTries gives up; earlier ones reset the transport and wait
        // kNetVSBusyRetryMs.
        if (++retry_counter >= kNetVSBusyTries) return Fail(0x20007);
        t_.ResetTransportForRetry();
        sub_state = 18;
        StartWait(kNetVSBusyRetryMs);
      }
      return;
    case 18:
      if (CheckDissolved()) return;
      // Back to 14 rather than 15, because the retry needs a new client socket and a fresh answer
      // to the matching server.
      if (WaitedPast()) sub_state = 14;
      return;
    case 19:
      if (event == 1) {
        sub_state = 20;
        t_.SendNetMessageValue(2, input.game_version);
      } else if (event == 5) {
        Fail(0x20009);
      } else if (event == 12 || event == 13) {
        Fail(0x2000C);
      }
      return;
    case 20:
      if (event == 3) {
        Fail(0x2000A);
      } else if (event == 14) {
        sub_state = 21;
        t_.SendNetMessage(14);
      }
      return;
    case 21:
      if (event != 16) return;
      if (t_.SendNetMessage(17) != 0) return Fail(0x2000E);
      sub_state = 22;
      // The client sends first here, matching the host's receiving test in sub-state 9.
      udp_send.state = 0;
      return;
    case 22:
      switch (udp_send.Update(t_)) {
        case kNetTestError: return Fail(0x20014);
        case kNetTestPassed:
          udp_recv.state = 0;
          udp_recv.attempts = 0;
          sub_state = 23;
          return;
        case kNetTestFailed: return Fail(0x20015);
        default: return;
      }
    case 23:
      switch (udp_recv.Update(t_)) {
        case kNetTestError: return Fail(0x20016);
        case kNetTestPassed:
          sub_state = 24;
          return;
        case kNetTestFailed: return Fail(0x20017);
        default: return;
      }
    case 24:
      if (event != 24) return;
      ping_recv.state = 0;
      state = kClientPing;
      sub_state = 26;
      return;
    default:
      return;
  }
}

// A passed ping test breaks out of the switch and falls to the end, where the barrier starts;
// every other path returns before that.
void CNetVSMatiukeManage::RunPingAndStart() {
  switch (state) {
    case kHostPing:
      switch (ping_send.Update(t_)) {
        case kNetTestError: return Fail(0x20018);
        case kNetTestFailed: return Fail(0x20019);
        case kNetTestPassed: break;
        default: return;
      }
      break;
    case kClientPing:
      switch (ping_recv.Update(t_)) {
        case kNetTestFailed: return Fail(0x2001A);
        case kNetTestPassed: break;
        default: return;
      }
      break;
    case kBarrier:
      if (sub_state == 27) {
        int r = barrier.Update(t_);
        if (r == 1) {
          sub_state = 28;
          // Nothing waits on this time-out; it is set as the program always set it.
          StartWait(1000);
        } else if (r == -1) {
          Fail(0x2001B);
        }
      } else if (sub_state == 28) {
        // Sub-states 28 and 29 take one tick each, so if the barrier passes on tick n, the session
        // is kReady on tick n+2.
        sub_state = 29;
      } else if (sub_state == 29) {
        state = kReady;
      }
      return;
    default:
      return;
  }
  barrier.step = 0;
  state = kBarrier;
  sub_state = 27;
}

// The role is -1 until the matching client reports host or client. The battle settings are filled
// in after the reset, from the saved game data; without that data the reset values stay.
void CNetVSMatiukeManage::Start() {
  if (state == kEnded) return;
  state = kMatching;
  role = -1;
  ResetNetConnectInput(&input);
  input.window = *main_window_;
  if (g_GameData) {
    input.timer_speed = static_cast<uint32_t>(g_GameData->TimeSpeed);
    input.wins = static_cast<uint32_t>(g_GameData->WinCountVS);
    input.damage_level = static_cast<uint32_t>(g_GameData->DamageLevel);
  }
}

// Only begins the stop. kStopping then waits for the matching client: its step 12 leads to
// kStopped, 13 to an error.
void CNetVSMatiukeManage::Abort() {
  if (state == kEnded) return;
  state = kStopping;
  m_.StopMatching();
}

namespace {

// Stays at the highest value instead of wrapping to 0.
uint32_t SaturatingIncrement(uint32_t v) { return v == 0xFFFFFFFFu ? v : v + 1; }

}  // namespace

// Returns 0 when there is no linked match to count, 1 when this result was already recorded and 2
// when it is recorded now. The flag makes repeated calls for one result harmless.
uint32_t CNetVSMatiukeManage::CountResult(uint32_t winner_side) {
  if (NetVSMode.linkUp != 1 || !m_.running) return 0;
  if (m_.result_recorded == 1) return 1;
  const uint32_t local = t_.role == 0 ? 0 : 1;
  uint32_t& own_streak = t_.own_vs_data.words[net::kVsWinStreak];
  uint32_t& peer_streak = t_.peer_vs_data.words[net::kVsWinStreak];
  m_.result_recorded = 1;
  if (winner_side == local) {
    m_.statistics[0] = SaturatingIncrement(m_.statistics[0]);
    m_.last_result = 0;
    own_streak = SaturatingIncrement(own_streak);
    peer_streak = 0;
  } else if (winner_side == 1 - local) {
    // The peer's streak is kept here as well as the own one. On the client local is 1, so winner
    // side 0 lands here: a loss is counted, the peer's streak grows and the own streak drops to 0.
    m_.statistics[1] = SaturatingIncrement(m_.statistics[1]);
    m_.last_result = 1;
    peer_streak = SaturatingIncrement(peer_streak);
    own_streak = 0;
  } else {
    // Any winner other than 0 or 1 counts as a draw and ends both streaks.
    m_.statistics[2] = SaturatingIncrement(m_.statistics[2]);
    m_.last_result = 2;
    own_streak = peer_streak = 0;
  }
  return 2;
}

int TickNetVSSession() { return NetVSMatiukeManage.Tick(); }

int PollNetVSSession() {
  // Taken before SceneId is changed below, so it holds the scene that was running when the session
  // ended.
  NetGateSceneId = SceneId;
  if (TickNetVSSession() != 0) return 1;
  CNetVSMatiukeManage& s = NetVSMatiukeManage;
  // Tick left this flag set; clearing it here makes the end lead to one scene change only.
  s.session_ended = 0;
  SceneInitRequest = 1;
  SceneId = 100;
  // A failure of the link phase returns to the select scene in start mode 4, any other ending in
  // mode 6.
  NetVSSelectStartMode = (s.result_code & kNetVSCodePhaseMask) == kNetVSCodeLink ? 4 : 6;
  return 0;
}

void StartNetVSSession() { NetVSMatiukeManage.Start(); }
void AbortNetVSSession() { NetVSMatiukeManage.Abort(); }
void BeginNetVSGameLink() { NetVSMatiukeManage.BeginGameLink(); }
void SetNetVSSessionError(uint32_t code) { NetVSMatiukeManage.SetError(code); }
uint32_t CountNetVSResult(uint32_t winner_side) { return NetVSMatiukeManage.CountResult(winner_side); }
// Clears the win streaks of both sides, and with them the stage words that BeginGameLink writes,
// so it must not be called between that and the hello.
void ResetNetVSRecords(CWSServerClient& transport) {
  transport.own_vs_data = CMatchingMatiukeVSData{};
  transport.peer_vs_data = CMatchingMatiukeVSData{};
}
// Stops the matching client without changing the session's state; AbortNetVSSession does both.
void StopMatching() { AppMatchingClient.StopMatching(); }
