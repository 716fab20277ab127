// The matchmaking client's datagrams, timers and state machines.
#include "net/MatchingClient.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "lib/TextScan.h"
#include "net/NetWire.h"
#include "platform/sys/Clock.h"
#include "platform/sys/File.h"

// The client logs in to a matchmaking server over UDP, sends the user's details, asks for an
// opponent, answers the match offered and logs out. Public calls such as LogIn and RequestVSBoot
// mostly just set a phase and step fields; Update has to be called repeatedly to send the
// datagrams and repeat them by timer. Replies arrive on the socket's own thread, where RecvThread
// passes them to the On handlers, and these move the same fields on. Both sides take lock_ for
// that state. The progress is condensed into step_, and a non-zero login.end_code ends the
// session.
CAppMatchingClient AppMatchingClient;

namespace netmatch {

const char kMatchingLogPath[] = ".\\log\\MatchingClient.log";
const char kMatchingServerList[] = "./net/_MatchingServer.txt";

namespace {

using Lock = std::lock_guard<plat::CriticalSection>;

uint32_t NewRandomId() {
  // The session id comes from the clock, never from the game's random streams.
  return static_cast<uint32_t>(plat::QueryPerformanceCounter());
}

void Restart(TickTimer* t) { StartStopwatch(t); }
uint32_t Elapsed(const TickTimer* t) { return GetElapsedMs(t); }

}  // namespace

// Assigning a fresh object puts the fields back to their defaults but would wipe the back pointer
// as well, so it is carried across. The two Reset methods below do the same.
void CMatchingClientLogIn::Reset() {
  CMatchingClient* o = owner;
  *this = CMatchingClientLogIn{};
  owner = o;
}

void CMatchingClientSendInfo::Reset() {
  CMatchingClient* o = owner;
  *this = CMatchingClientSendInfo{};
  owner = o;
}

void CMatchingVSBoot::Reset() {
  CMatchingClient* o = owner;
  *this = CMatchingVSBoot{};
  owner = o;
}

// With the flag at 0 the shutdown and status datagrams are sent in their short form, without the
// report.
void CMatchingVSBoot::ClearReport() {
  report_flag = 0;
  report_code = 0;
  report_word1 = report_word2 = 0xFFFFFFFFu;
}

uint32_t CMatchingClientUDOSocket::ThreadBody() { return owner ? owner->RecvThread() : 0; }

// The parts reach the client through these pointers: the socket to run the receive loop, vs_boot
// to send its datagrams.
CMatchingClient::CMatchingClient() {
  login.owner = this;
  send_info.owner = this;
  vs_boot.owner = this;
  socket_.owner = this;
  read_.Reset();
}

// The receive thread works on this object's members, so the socket is closed before they are
// destroyed.
CMatchingClient::~CMatchingClient() { socket_.Close(); }

int32_t CMatchingClient::phase() {
  Lock l(lock_);
  return phase_;
}

uint32_t CMatchingClient::step() {
  Lock l(lock_);
  return step_;
}

int CMatchingClient::InitMatchingClient() {
  static std::once_flag raised;
  // The timer set-up is done once per process, however often a client is initialised.
  std::call_once(raised, [] {
    InitQpcTicksPerMs();
    RaiseMsTimerResolution();
  });
  // Stopping first allows a repeated call: a logout still owed is sent, and the log is closed
  // before it is opened again. Without the log directory the client goes on with no log.
  Stop();
  if (plat::CreateDirectory(".\\log")) log.Open(kMatchingLogPath, false);
  return 1;
}

void CMatchingClient::Stop() {
  // The message leaves through the socket, so it has to come before the close. Shutdown and Reset
  // keep the same order.
  SendShutDownMessageOnce(true);
  socket_.Close();
  log.CloseLock();
}

void CMatchingClient::Shutdown() {
  SendShutDownMessageOnce(true);
  socket_.Close();
}

void CMatchingClient::Reset() {
  SendShutDownMessageOnce(true);
  socket_.Close();
  ResetMatchingSession();
}

void CMatchingClient::ResetMatchingSession() {
  Lock l(lock_);
  phase_ = kIdle;
  login.Reset();
  send_info.Reset();
  vs_boot.Reset();
  std::memset(statistics, 0, sizeof statistics);
  server_value = 0;
  server_id = 0xFFFFFFFFu;
  // A new id cuts off the old session: late replies to it echo the old id and are dropped by
  // EchoesOwnId.
  own_id = NewRandomId();
}

int CMatchingClient::Start() {
  SendShutDownMessageOnce(false);
  socket_.Close();
  if (net::OpenUDPSocket(0, &socket_.socket()) != 0) {
    log.Printf("Error:Sart() -> UDPSocketCraete\r\n");
    return 0;
  }
  if (socket_.StartThread() != 0) {
    log.Printf("Error:Sart() -> StartUDPRecvThread\r\n");
    // The socket is closed again so that a failed start leaves nothing open.
    socket_.Close();
    return 0;
  }
  return 1;
}

// Both texts are checked before anything changes, so a bad address or a port such as 70000 leaves
// a running session alone. Success means only that the login is under way; the first datagram is
// sent by the next Update.
int CMatchingClient::LogIn(const char* address_text, const char* port_text) {
  uint32_t ip = 0;
  int32_t port = 0;
  if (net::ResolveAddress(address_text, &ip) != 0 || !lib::ParseInt(port_text, &port) || port < 1 ||
      port > 0xFFFF) {
    log.Printf("Error:LogIn() -> SetSockAddrData \"%s\",\"%s\"\r\n", address_text ? address_text : "",
               port_text ? port_text : "");
    return 0;
  }
  // The server address must be in place before Start, because the receive thread compares each
  // datagram's source with it from the beginning.
  server_ip = ip;
  server_port = static_cast<uint16_t>(port);
  if (!Start()) {
    log.Printf("Error:LogIn() -> Start\r\n");
    return 0;
  }
  // The receive thread is already running, and holding the lock keeps it from handling a datagram
  // between the reset and the new phase. ResetMatchingSession locks again inside, so the lock has
  // to be one that its holder can take twice.
  Lock l(lock_);
  ResetMatchingSession();
  login.step = 1;
  login.send_count = 1;
  phase_ = kLogin;
  step_ = 1;
  return 1;
}

// The given step lasts until SetStepWord next runs, which works it out afresh for the phases it
// knows.
void CMatchingClient::SetPhase(int32_t phase, uint32_t step) {
  Lock l(lock_);
  phase_ = phase;
  step_ = step;
}

// The datagram carries server_id, so the login reply must have come first.
void CMatchingClient::StartSendUserInfo() {
  Lock l(lock_);
  send_info.step = 1;
  send_info.result = 0;
  send_info.send_count = 1;
  phase_ = kUserInfo;
  step_ = 4;
}

void CMatchingClient::RequestVSBoot() {
  Lock l(lock_);
  CMatchingVSBoot& b = vs_boot;
  // A new sequence number lets OnVSStatusChangeReturn tell the answer to this request from answers
  // to older ones.
  ++b.status_seq;
  b.ClearReport();
  b.boot_step = 1;
  b.boot_state = 1;
  b.boot_result = 0;
  b.status_step = 1;
  b.status_result = 0;
  b.requested_status = 1;
  b.send_count = 1;
  b.dissolved = 0;
  phase_ = kMatchRequest;
  step_ = 7;
}

// Withdraws from matching with the same status request that RequestVSBoot uses, but with the value
// 0. A boot_state of 0 makes further match offers be ignored. A pending report is kept, because it
// travels with this request and is cleared once the server confirms.
void CMatchingClient::StopMatching() {
  Lock l(lock_);
  // A second call must not restart the sequence number and the count of sends.
  if (phase_ == kStopRequest) return;
  // AnswerVSBoot switched this check off; back in contact with the server, the client needs it
  // again.
  login.exist_check_on = 1;
  ResetExistCounters();
  CMatchingVSBoot& b = vs_boot;
  ++b.status_seq;
  b.boot_step = b.boot_state = b.boot_result = 0;
  b.status_step = 1;
  b.status_result = 0;
  b.requested_status = 0;
  b.send_count = 1;
  b.dissolved = 0;
  phase_ = kStopRequest;
  step_ = 11;
}

void CMatchingClient::StartLogOut() {
  Lock l(lock_);
  login.step = 3;
  login.login_state = 2;
  login.result = 0;
  // Update does nothing while an end code is set, so clearing it is what lets a logout go out even
  // after an error.
  login.end_code = 0;
  login.exist_check_on = 0;
  login.send_count = 1;
  phase_ = kLogout;
  step_ = 22;
}

// Results 1, 2 and 5 are offers awaiting an answer. They are answered with 0, 1 and 2 and become
// 3, 4 and 6, the values by which OnVSBootRequest later recognises an offer already answered. With
// another result nothing is sent, though the call still returns 1.
int CMatchingClient::AnswerVSBoot() {
  Lock l(lock_);
  if (phase_ != kVSStart) return 0;
  login.exist_check_on = 0;
  CMatchingVSBoot& b = vs_boot;
  switch (b.boot_result) {
    case 1:
      SendVSBootRequestReturn(0);
      b.boot_result = 3;
      b.boot_state = 5;
      break;
    case 2:
      SendVSBootRequestReturn(1);
      b.boot_result = 4;
      b.boot_state = 5;
      break;
    case 5:
      SendVSBootRequestReturn(2);
      b.boot_result = 6;
      b.boot_state = 5;
      break;
    default:
      break;
  }
  // The step is brought up to date at once instead of at the next Update: result 1 turning into 3
  // moves it from 15 to 17.
  SetStepWord();
  return 1;
}

void CMatchingClient::ReportVSBootError() {
  Lock l(lock_);
  CMatchingVSBoot& b = vs_boot;
  // A match must have been taken, which is boot_step 2 or 3. Setting it to 4 below makes a
  // repeated call do nothing.
  if (phase_ != kVSStart || (b.boot_step != 2 && b.boot_step != 3)) return;
  b.boot_state = 5;
  b.boot_step = 4;
  b.boot_result = 7;
  // The flag adds the match number and the code to later status requests and to the shutdown sent
  // by StartLogOut.
  b.report_flag = 1;
  b.report_code = 3;
  SendVSBootErrorMessage();
}

void CMatchingClient::GetMatchedPeerAddressText(char (&out)[16]) {
  Lock l(lock_);
  // An opponent with our own global address is on the same network behind it, so the local address
  // is the one to use.
  uint32_t a = vs_boot.opponent_global == global_address ? vs_boot.opponent_local : vs_boot.opponent_global;
  std::snprintf(out, sizeof out, "%03u.%03u.%03u.%03u", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF, a >> 24);
}

void CMatchingClient::EndLogIn(uint32_t code) {
  Lock l(lock_);
  // This comes first because it may set login_state to 3, which the final state 4 then replaces.
  // The debt is kept, so a later Stop or Reset sends the message once more.
  SendShutDownMessageOnce(false);
  if (login.login_state != 4) {
    login.login_state = 4;
    login.end_code = code;
  }
  login.exist_check_on = 0;
}

// Does nothing unless the server may still hold us as logged in, which logout_owed records. With
// forget_debt false the debt remains and the next call sends again, which helps if a datagram is
// lost.
void CMatchingClient::SendShutDownMessageOnce(bool forget_debt) {
  Lock l(lock_);
  if (!login.logout_owed) return;
  SendShutDown(false);
  login.step = 5;
  login.login_state = 3;
  login.result = 6;
  if (forget_debt) login.logout_owed = 0;
}

void CMatchingClient::ResetExistCounters() {
  login.exist_count = 0;
  login.exist_limit = 5;
  login.escalations = 0;
}

// Sends a sign of life every interval while logged in or logging out, and counts how many pass
// without word from the server. With no word at all, the limits 5, 3 and 2 put the value 2 in the
// 5th, 8th and 10th message, and the 12th interval ends the session with code 8.
void CMatchingClient::TickExistCheck() {
  Lock l(lock_);
  CMatchingClientLogIn& g = login;
  if (g.login_state != 1 && g.login_state != 2) return;
  if (Elapsed(&g.exist_timer) < kExistIntervalMs) return;
  uint16_t value = 0;
  if (g.exist_check_on) {
    if (++g.exist_count >= g.exist_limit) {
      if (g.escalations >= 3) {
        EndLogIn(8);
        return;
      }
      value = 2;
      ++g.escalations;
      g.exist_count = 0;
      g.exist_limit = g.exist_limit > 4 ? g.exist_limit - 2 : 2;
    }
  }
  SendReactionToExist(value);
  Restart(&g.exist_timer);
}

// Returns 0 once the session has ended and 1 while it goes on.
int CMatchingClient::Update() {
  {
    Lock l(lock_);
    if (login.end_code != 0) return 0;
  }
  TickExistCheck();
  Lock l(lock_);
  // Checked again because the tick above, or the receive thread while the lock was free, may have
  // ended the session.
  if (login.end_code != 0) return 0;
  switch (phase_) {
    case kLogin:
    case kLogout:
      StepLogin();
      break;
    case kUserInfo:
      StepUserInfo();
      break;
    case kMatchRequest:
    case kStopRequest:
    case kVSStart:
      vs_boot.Step();
      break;
    default:
      break;
  }
  SetStepWord();
  return 1;
}

// Steps 1 and 2 send the login and wait for its reply; 3 and 4 do the same for the logout. A reply
// moves the step to 5, which stops the repeats. As send_count starts at 1, there are three sends
// in all before giving up.
void CMatchingClient::StepLogin() {
  CMatchingClientLogIn& g = login;
  switch (g.step) {
    case 1:
      SendLogInMessage();
      Restart(&g.timer);
      g.step = 2;
      break;
    case 2:
      if (Elapsed(&g.timer) < kLogInResendMs) break;
      if (g.send_count < 3) {
        ++g.send_count;
        SendLogInMessage();
        Restart(&g.timer);
        break;
      }
      g.step = 5;
      g.result = 5;
      // The server may have accepted a login whose reply was lost, so a logout is owed. It is set
      // before EndLogIn, which sends it.
      g.logout_owed = 2;
      EndLogIn(9);
      break;
    case 3:
      SendShutDown(true);
      Restart(&g.timer);
      g.step = 4;
      break;
    case 4:
      if (Elapsed(&g.timer) < kLogInResendMs) break;
      if (g.send_count < 3) {
        ++g.send_count;
        SendShutDown(true);
        Restart(&g.timer);
        break;
      }
      g.step = 5;
      g.result = 5;
      // Cleared before EndLogIn, which would otherwise send a fourth shutdown message.
      g.logout_owed = 0;
      EndLogIn(13);
      break;
    default:
      break;
  }
}

void CMatchingClient::StepUserInfo() {
  CMatchingClientSendInfo& s = send_info;
  if (s.step == 1) {
    SendLogInUserInfo();
    Restart(&s.timer);
    s.step = 2;
  } else if (s.step == 2 && Elapsed(&s.timer) >= kUserInfoResendMs) {
    if (s.send_count < 3) {
      ++s.send_count;
      SendLogInUserInfo();
      Restart(&s.timer);
    } else {
      // After three sends without a usable reply the session ends with code 10.
      s.step = 3;
      s.result = 3;
      EndLogIn(10);
    }
  }
}

// Repeats the status request up to ten times, then turns what the receive thread left in
// boot_state into a result for the caller.
void CMatchingVSBoot::Step() {
  CMatchingClient& c = *owner;
  if (status_step == 1) {
    c.SendVSStatusChangeRequest();
    status_step = 2;
    Restart(&timer);
  } else if (status_step == 2 && Elapsed(&timer) >= kStatusResendMs) {
    if (send_count < 10) {
      ++send_count;
      c.SendVSStatusChangeRequest();
      Restart(&timer);
    } else {
      status_step = 3;
      status_result = 2;
      c.EndLogIn(11);
    }
  }
  // The timer is restarted by each send and by each stamp taken in ReadStatusStamp, so this is the
  // time since the later of them, held at 65535 seconds.
  uint32_t seconds = Elapsed(&timer) / 1000;
  status_age = static_cast<uint16_t>(seconds > 0xFFFF ? 0xFFFF : seconds);
  // States 2, 3 and 4 are set by OnVSBootRequest. Moving on to 5 makes each count once, so an
  // answer already given is not overwritten.
  switch (boot_state) {
    case 2: boot_result = 1; boot_state = 5; break;
    case 3: boot_result = 2; boot_state = 5; break;
    case 4: boot_result = 5; boot_state = 5; break;
    default: break;
  }
}

// Gives each phase its own range of numbers, so that a caller can follow everything through step()
// alone. A match request runs from 7 (waiting) to 8 (confirmed) or 9 (given up).
void CMatchingClient::SetStepWord() {
  switch (phase_) {
    case kLogin:
      step_ = login.result == 0 ? 1 : login.result == 1 ? 2 : 3;
      break;
    case kUserInfo:
      step_ = send_info.result == 0 ? 4 : send_info.result == 1 ? 5 : 6;
      break;
    case kMatchRequest:
      step_ = 7 + vs_boot.status_result;
      break;
    case kStopRequest:
      step_ = 11 + vs_boot.status_result;
      break;
    case kVSStart:
      // The cap keeps this phase within 14 to 21, below the logout's 22.
      step_ = 14 + (vs_boot.boot_result <= 7 ? vs_boot.boot_result : 7);
      break;
    case kLogout:
      // Result 6 comes from a shutdown sent without waiting for a reply, and counts as logged out
      // just as a confirmed one does.
      step_ = login.result == 0 ? 22 : (login.result == 1 || login.result == 6) ? 23 : 24;
      break;
    default:
      break;
  }
}

// Sending.

bool CMatchingClient::SendDatagram(const uint8_t* data, size_t size, const char* error_line) {
  // The state machine goes on after a failed send: the timers send again.
  if (socket_.SendTo(data, size, server_ip, server_port) == 0) return true;
  // The text is passed as an argument, so a percent sign in it would not be read as a format.
  log.Printf("%s", error_line);
  return false;
}

void CMatchingClient::SendLogInMessage() {
  uint8_t d[22];
  net::PutU16(d, 0);
  net::PutU32(d + 2, kIdentificationWord);
  net::PutU32(d + 6, global_address);
  net::PutU32(d + 10, local_address);
  // The server's replies must repeat this id, or the handlers drop them.
  net::PutU32(d + 14, own_id);
  net::PutU32(d + 18, GetClientWord());
  SendDatagram(d, sizeof d, "Error:SendLogInMessage() -> SendMessage\r\n");
}

void CMatchingClient::SendLogInUserInfo() {
  uint8_t d[18];
  net::PutU16(d, 1);
  net::PutU32(d + 2, server_id);
  net::PutU32(d + 6, kIdentificationWord);
  net::PutU32(d + 10, own_id);
  net::PutU16(d + 14, port_a);
  net::PutU16(d + 16, port_b);
  SendDatagram(d, sizeof d, "Error:SendLogInUserInfo() -> SendMessage\r\n");
}

void CMatchingClient::SendShutDown(bool with_report) {
  uint8_t d[34];
  const CMatchingVSBoot& b = vs_boot;
  uint32_t flag = with_report ? b.report_flag : 0;
  net::PutU16(d, 2);
  net::PutU32(d + 2, server_id);
  net::PutU32(d + 6, kIdentificationWord);
  net::PutU32(d + 10, own_id);
  net::PutU32(d + 14, flag);
  net::PutU32(d + 18, b.match_number);
  net::PutU32(d + 22, b.report_code);
  net::PutU32(d + 26, b.report_word1);
  net::PutU32(d + 30, b.report_word2);
  // The datagram is built whole but cut after the flag unless there is a report: 18 bytes without,
  // 34 with.
  SendDatagram(d, flag == 1 ? 34 : 18, "Error:SendShutDownMessageOnce() -> SendMessage\r\n");
}

// The value is 0 for the regular sign of life, 1 in reply to the server's query, and 2 when the
// server has been silent too long.
void CMatchingClient::SendReactionToExist(uint16_t value) {
  uint8_t d[16];
  net::PutU16(d, 3);
  net::PutU16(d + 2, value);
  net::PutU32(d + 4, server_id);
  net::PutU32(d + 8, kIdentificationWord);
  net::PutU32(d + 12, own_id);
  SendDatagram(d, sizeof d, "Error:SendReactionToExist() -> SendMessage\r\n");
}

void CMatchingClient::SendVSBootRequestReturn(uint16_t answer) {
  uint8_t d[24];
  net::PutU16(d, 4);
  net::PutU32(d + 2, vs_boot.opponent_id);
  net::PutU32(d + 6, vs_boot.match_number);
  net::PutU32(d + 10, server_id);
  net::PutU32(d + 14, kIdentificationWord);
  net::PutU32(d + 18, own_id);
  net::PutU16(d + 22, answer);
  SendDatagram(d, sizeof d, "Error:SenVSBootRequestReturn() -> SendMessage\r\n");
}

void CMatchingClient::SendVSStatusChangeRequest() {
  uint8_t d[38];
  const CMatchingVSBoot& b = vs_boot;
  net::PutU16(d, 5);
  net::PutU32(d + 2, server_id);
  net::PutU32(d + 6, kIdentificationWord);
  net::PutU32(d + 10, own_id);
  net::PutU16(d + 14, b.requested_status);
  net::PutU16(d + 16, b.status_seq);
  net::PutU32(d + 18, b.report_flag);
  net::PutU32(d + 22, b.match_number);
  net::PutU32(d + 26, b.report_code);
  net::PutU32(d + 30, b.report_word1);
  net::PutU32(d + 34, b.report_word2);
  // Without a report the datagram ends after the flag, at 22 bytes.
  SendDatagram(d, b.report_flag == 1 ? 38 : 22, "Error:SendVSStatusChangeRequest() -> SendMessage\r\n");
}

void CMatchingClient::SendVSBootErrorMessage() {
  uint8_t d[22];
  net::PutU16(d, 6);
  net::PutU32(d + 2, vs_boot.opponent_id);
  net::PutU32(d + 6, vs_boot.match_number);
  net::PutU32(d + 10, server_id);
  net::PutU32(d + 14, kIdentificationWord);
  net::PutU32(d + 18, own_id);
  SendDatagram(d, sizeof d, "Error:SendVSBootErrorMessage() -> SendMessage\r\n");
}

// The match number is the one the server asked about, which need not be our own.
void CMatchingClient::SendDissolveReturn(uint32_t match, uint32_t answer) {
  uint8_t d[22];
  net::PutU16(d, 7);
  net::PutU32(d + 2, server_id);
  net::PutU32(d + 6, kIdentificationWord);
  net::PutU32(d + 10, own_id);
  net::PutU32(d + 14, match);
  net::PutU32(d + 18, answer);
  SendDatagram(d, sizeof d, "Error:SendDissolveVSMatchingRequestReturn() -> SendMessage\r\n");
}

// Receiving.

uint32_t CMatchingClient::RecvThread() {
  read_.Reset();
  for (;;) {
    int r = read_.Read(socket_);
    if (r == net::CUDPSocket::kRecvInterrupted) return 0;
    // Neither result brings a datagram, and neither is a reason to end the thread.
    if (r == net::CUDPSocket::kRecvReset || r == net::CUDPSocket::kRecvEmpty) continue;
    if (r != net::CUDPSocket::kRecvData) {
      log.Printf("Error:RecvThread() -> recv Unknown Error:%X\r\n", static_cast<unsigned>(read_.error));
      return 1;
    }
    // Only the server speaks to this socket; an oversized datagram is nobody's message.
    if (read_.source_ip != server_ip || read_.datagram_length > read_.length) continue;
    // Dispatch reads a two-byte type without checking the length itself.
    if (read_.length < 2) continue;
    // The lock is taken only once a datagram is there. Held during the wait, it would block Update
    // and the public calls.
    Lock l(lock_);
    Dispatch(read_.buffer.data(), read_.length);
  }
}

bool CMatchingClient::EchoesOwnId(const uint8_t* d, size_t n, size_t offset) const {
  // The length is tested first, so a short datagram is refused without reading past its end.
  return n >= offset + 4 && LoadU32(d + offset) == own_id;
}

// Received types are numbered apart from sent ones: 2 goes out as a shutdown but comes in as the
// user info reply. The caller holds the lock.
void CMatchingClient::Dispatch(const uint8_t* d, size_t n) {
  uint16_t type = LoadU16(d);
  switch (type) {
    case 0: OnLogInReply(d, n); break;
    case 1: OnShutDownReply(d, n); break;
    case 2: OnUserInfoReply(d, n); break;
    case 3: OnServerNotice(d, n); break;
    case 4: OnExistQuery(d, n); break;
    case 5: OnVSBootRequest(d, n); break;
    case 6: OnDissolveRequest(d, n); break;
    case 7: OnVSStatusChangeReturn(d, n); break;
    case 8: OnExistAck(d, n); break;
    case 9: OnStampNotice(d, n); break;
    default:
      log.Printf("Error:RecvThread() -> Unknown MessageType:%X\r\n", type);
      break;
  }
}

void CMatchingClient::OnLogInReply(const uint8_t* d, size_t n) {
  if (!EchoesOwnId(d, n, 2) || n < 16) return;
  CMatchingClientLogIn& g = login;
  // A repeated reply is dropped here, since the first one has already moved the step to 5.
  if (g.login_state != 0 || (g.step != 1 && g.step != 2)) return;
  uint16_t status = LoadU16(d + 14);
  // Acceptance carries one more word than a refusal, so it needs 20 bytes where 16 are otherwise
  // enough.
  if (status == 0 && n < 20) return;
  g.step = 5;
  switch (status) {
    case 0:
      server_value = LoadU32(d + 16);
      server_id = LoadU32(d + 6);
      global_address = LoadU32(d + 10);
      g.result = 1;
      g.logout_owed = 1;
      g.login_state = 1;
      g.exist_check_on = 1;
      ResetExistCounters();
      Restart(&g.exist_timer);
      break;
    case 1: case 2: case 3:
      // The refusal status becomes the end code as it is, and the result is one higher: status 2
      // gives end code 2 and result 3.
      g.end_code = status;
      g.login_state = 4;
      g.result = 1u + status;
      break;
    default:
      g.result = 3;
      break;
  }
}

void CMatchingClient::OnShutDownReply(const uint8_t* d, size_t n) {
  if (!EchoesOwnId(d, n, 2)) return;
  CMatchingClientLogIn& g = login;
  // Only a logout begun by StartLogOut waits for this reply. It also settles the debt, so closing
  // afterwards sends nothing more.
  if (g.login_state != 2 || (g.step != 3 && g.step != 4)) return;
  vs_boot.ClearReport();
  g.step = 5;
  g.result = 1;
  g.logout_owed = 0;
  g.login_state = 3;
}

void CMatchingClient::OnUserInfoReply(const uint8_t* d, size_t n) {
  if (!EchoesOwnId(d, n, 2) || n < 10) return;
  if (!LoggedInNoEnd() || send_info.step != 2) return;
  uint32_t flag = LoadU32(d + 6);
  if (flag == 1) {
    // Four statistics words follow the first 10 bytes. A shorter reply is dropped with the step
    // unchanged, so the request is sent again.
    if (n < 26) return;
    for (int i = 0; i < 4; ++i) statistics[i] = LoadU32(d + 10 + 4 * i);
    send_info.result = 1;
  } else {
    send_info.result = 2;
    EndLogIn(12);
  }
  send_info.step = 3;
}

void CMatchingClient::OnServerNotice(const uint8_t* d, size_t n) {
  // Without the own id the notice may be anybody's: it is dropped, not taken as an end.
  if (!EchoesOwnId(d, n, 4) || login.login_state != 1) return;
  uint16_t reason = LoadU16(d + 2);
  // The server has ended the session itself, so no logout is owed.
  login.logout_owed = 0;
  login.login_state = 4;
  // Reasons 0, 1 and 2 become end codes 5, 6 and 7, and anything higher becomes 4.
  login.end_code = reason <= 2 ? 5u + reason : 4u;
  login.exist_check_on = 0;
}

void CMatchingClient::OnExistQuery(const uint8_t* d, size_t n) {
  if (!EchoesOwnId(d, n, 2)) return;
  if (login.exist_check_on) ResetExistCounters();
  if (login.login_state == 1) SendReactionToExist(1);
}

// Returns 0 for a repeat of the last number, 1 for the next one, which it also records, and 2 for
// anything else. The cast makes 0 follow 65535.
int CMatchingClient::CheckBootSeq(uint16_t seq) {
  if (seq == vs_boot.boot_seq) return 0;
  if (seq == static_cast<uint16_t>(vs_boot.boot_seq + 1)) {
    vs_boot.boot_seq = seq;
    return 1;
  }
  return 2;
}

// Handles the offer of a match, in which role 0 and role 1 open it and role 2 follows an answered
// role 1. A repeat of an offer already answered is answered again, because the first answer may
// have been lost.
void CMatchingClient::OnVSBootRequest(const uint8_t* d, size_t n) {
  if (!EchoesOwnId(d, n, 2) || n < 26) return;
  if (login.exist_check_on) ResetExistCounters();
  if (!LoggedInNoEnd()) return;
  CMatchingVSBoot& b = vs_boot;
  // Offers count only after the server has confirmed the status request, and no longer once the
  // match is dissolved.
  if (b.boot_state == 0 || b.dissolved || b.status_step == 1 || b.status_step == 2) return;
  uint32_t opponent = LoadU32(d + 6);
  uint32_t match = LoadU32(d + 10);
  uint16_t seq = LoadU16(d + 14);
  uint16_t role = LoadU16(d + 16);
  // Role 1 also brings the opponent's two ports, at bytes 26 to 29.
  if (role > 2 || (role == 1 && n < 30)) return;
  bool ours = match == b.match_number;
  auto take = [&](uint16_t port_a_value, uint16_t port_b_value) {
    b.opponent_id = opponent;
    b.match_number = match;
    b.opponent_global = LoadU32(d + 18);
    b.opponent_local = LoadU32(d + 22);
    b.opponent_port_a = port_a_value;
    b.opponent_port_b = port_b_value;
  };
  if (role == 0) {
    if (b.boot_result == 3 && ours) {
      SendVSBootRequestReturn(0);
    } else if (b.boot_state == 1 && b.boot_step == 1 && CheckBootSeq(seq) == 1) {
      // This role carries no ports, so they are zeroed. CheckBootSeq stands last in the condition
      // so that the number advances only when the offer can be taken.
      take(0, 0);
      b.boot_step = 2;
      b.boot_state = 2;
    }
  } else if (role == 1) {
    if (b.boot_result == 4 && ours) {
      SendVSBootRequestReturn(1);
    } else if (b.boot_state == 1 && b.boot_step == 1 && CheckBootSeq(seq) == 1) {
      take(LoadU16(d + 26), LoadU16(d + 28));
      b.boot_step = 3;
      b.boot_state = 3;
    }
  } else if (ours) {
    // The follow-up is accepted only for the match already held and after role 1 was answered. It
    // leads through state 4 to result 5, which AnswerVSBoot then answers.
    if (b.boot_result == 6) {
      SendVSBootRequestReturn(2);
    } else if (b.boot_result == 4 && b.boot_state == 5) {
      b.boot_state = 4;
    }
  }
}

void CMatchingClient::OnDissolveRequest(const uint8_t* d, size_t n) {
  if (!EchoesOwnId(d, n, 2) || n < 18) return;
  if (login.exist_check_on) ResetExistCounters();
  if (!LoggedInNoEnd()) return;
  CMatchingVSBoot& b = vs_boot;
  uint32_t match = LoadU32(d + 6);
  uint16_t seq = LoadU16(d + 10);
  uint32_t stamp = LoadU32(d + 12);
  uint16_t value = LoadU16(d + 16);
  uint32_t answer = 0;
  bool take = false;
  // Still waiting without a match, the client agrees. A repeated number is accepted too, so that a
  // lost answer can be given again.
  if (b.boot_step == 1 && b.status_step != 1 && b.status_step != 2 && CheckBootSeq(seq) != 2) {
    answer = 1;
    take = true;
  } else if ((b.boot_step == 2 || b.boot_step == 3) && match == b.match_number) {
    // A match already taken is marked as dissolved and reported, but the answer stays 0.
    b.dissolved = 1;
    b.report_flag = 1;
    b.report_code = 3;
  }
  ReadStatusStamp(stamp, value, take);
  SendDissolveReturn(match, answer);
}

void CMatchingClient::OnVSStatusChangeReturn(const uint8_t* d, size_t n) {
  if (!EchoesOwnId(d, n, 2) || n < 20) return;
  if (login.exist_check_on) ResetExistCounters();
  if (!LoggedInNoEnd()) return;
  CMatchingVSBoot& b = vs_boot;
  uint16_t echo = LoadU16(d + 6);
  uint16_t status = LoadU16(d + 8);
  // The 16-bit difference wraps for older numbers: echo 4 against 5 gives 65535 and is dropped, as
  // is an answer already handled.
  if (static_cast<uint16_t>(echo - b.status_seq) > 2000 || echo == b.last_ack_seq ||
      status != b.requested_status) {
    return;
  }
  // The report went out with the stop request, and the confirmation shows that it arrived.
  if (b.requested_status == 0) b.ClearReport();
  b.last_ack_seq = b.status_seq;
  // This ends the repeats in Step and opens the way for match offers.
  b.status_step = 3;
  b.status_result = 1;
  server_value = LoadU32(d + 10);
  ReadStatusStamp(LoadU32(d + 14), LoadU16(d + 18), b.requested_status == 1);
}

void CMatchingClient::OnExistAck(const uint8_t* d, size_t n) {
  if (!EchoesOwnId(d, n, 2) || n < 10 || !LoggedInNoEnd()) return;
  // With the check off there are no counters to keep, and the value is not taken either.
  if (!login.exist_check_on) return;
  server_value = LoadU32(d + 6);
  ResetExistCounters();
}

void CMatchingClient::OnStampNotice(const uint8_t* d, size_t n) {
  if (!EchoesOwnId(d, n, 2) || n < 12 || !LoggedInNoEnd()) return;
  ReadStatusStamp(LoadU32(d + 6), LoadU16(d + 10), true);
}

void CMatchingClient::ReadStatusStamp(uint32_t stamp, uint16_t value, bool take) {
  CMatchingVSBoot& b = vs_boot;
  // Unsigned subtraction drops stamps that are older, or more than 2000 ahead: 99 after 100 gives
  // 4294967295. An equal stamp still passes.
  if (stamp - b.last_stamp > 2000) return;
  b.last_stamp = stamp;
  // Without take the stamp only moves forward, and the value and its age stay as they were.
  if (!take) return;
  b.status_value = value;
  b.status_age = 0;
  Restart(&b.timer);
}

}  // namespace netmatch

CAppMatchingClient::~CAppMatchingClient() { Stop(); }

void CAppMatchingClient::Stop() {
  running = 0;
  // The base class must be named, or this would call itself.
  netmatch::CMatchingClient::Stop();
}

void CAppMatchingClient::Reset() {
  running = 0;
  netmatch::CMatchingClient::Reset();
}

// Returns 1 when both texts were read, ready to be passed to LogIn.
int CAppMatchingClient::ReadMatchingServer(std::string* address, std::string* port) {
  return net::ReadFirstTwoTokens(netmatch::kMatchingServerList, address, port) ? 1 : 0;
}
