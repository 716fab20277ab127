// The transport's TCP side: sockets, the accept policy, the control messages and their
// reader, the hello, keep-alive, agreed values and the session clock.
#include "net/WSServerClient.h"

#include <cstring>
#include <iterator>

#include "lib/TextScan.h"
#include "net/RandCodeProtect.h"
#include "platform/sys/Clock.h"

// Carries one game link over TCP, from opening a socket to latching its end. Socket events enter
// through OnNetSocketEvent under message_lock_; a complete message passes from OnReadEvent to
// HandleMessage, which leaves its result in last_event, link_status or the received fields. A host
// calls OpenListenSocket and then StartListening, a client OpenClientSocket and then
// ConnectToHost; the role set there picks the own entry of the per-side arrays. A lost link sets
// kLinkLost or the close latch, and IsNetLinkClosed reports both.
CWSServerClient WSServerClient;

namespace {

using plat::net::kInvalidSocket;
using plat::net::SocketHandle;

// Whole seconds of the performance counter. A frequency of 0 or less gives 0, which avoids the
// division.
int64_t NowSeconds() {
  plat::Clock& c = plat::CurrentClock();
  int64_t f = c.PerfFrequency();
  return f > 0 ? c.PerfCounter() / f : 0;
}

// Copies a received text field up to its first zero, never more than the target's size
// minus one: the peer's texts are not trusted to be terminated.
template <size_t N>
void StoreText(char (&dst)[N], const uint8_t* src, size_t field) {
  std::memset(dst, 0, N);
  size_t n = 0;
  while (n < field && n < N - 1 && src[n] != 0) ++n;
  std::memcpy(dst, src, n);
}

// Writes no terminator: the hello block is zeroed first, so the rest of the field already ends the
// text.
template <size_t N>
void PutText(uint8_t* dst, const char (&src)[N]) {
  size_t n = strnlen(src, N - 1);
  std::memcpy(dst, src, n);
}

// Hello block layout.
constexpr size_t kBlockText1 = 12, kBlockText2 = 37, kBlockText3 = 54, kBlockText4 = 71;
// Three 32-bit counters start here and take bytes 104 to 115 of the block.
constexpr size_t kBlockCounters = 104;
// Hello message layout.
constexpr size_t kHelloSeed = 4, kHelloCheck = 8, kHelloBlock = 12, kHelloMarker = 128,
                 kHelloKind = 132, kHelloMatch = 136, kHelloVsData = 140;

// What a peer sends is held to the ranges this program plays with, where it is received:
// nothing downstream (the battle set-up, the select screen, the round call) checks again.
struct WordRange {
  // Index of the checked word in the received array; both bounds below are allowed values.
  size_t word;
  int32_t lowest, highest, fallback;
};
// -1 is the "not chosen" of a fresh record, which a direct link's hello carries.
constexpr WordRange kVsDataRanges[] = {
    {net::kVsCharacter, -1, 36, -1}, {net::kVsPalette, 0, 35, 0}, {net::kVsStyle, -1, 2, -1},
    {net::kVsStage, -1, 99, -1},     {net::kVsMusic, -1, 99, -1},
};
// The battle options: rounds to win 1..3, timer speed and damage level 0..4, each 2 by default.
constexpr WordRange kBattleSettingsRanges[] = {
    {net::kSettingsWins, 1, 3, 2}, {net::kSettingsTimerSpeed, 0, 4, 2}, {net::kSettingsDamageLevel, 0, 4, 2}};

// Words are compared as signed, so 0xFFFFFFFF counts as -1. A character of 40 becomes -1, a
// palette of 40 becomes 0, and words without a range pass unchanged.
template <size_t N>
void HoldToRanges(uint32_t* words, const WordRange (&ranges)[N]) {
  for (const WordRange& r : ranges) {
    const int32_t v = static_cast<int32_t>(words[r.word]);
    if (v < r.lowest || v > r.highest) words[r.word] = static_cast<uint32_t>(r.fallback);
  }
}

}  // namespace

// The first call only starts the wait and returns false. The unsigned difference stays right when
// the millisecond counter wraps, and a wait of exactly limit_ms is not yet too long.
bool PeerWait::Outlasted(uint32_t limit_ms) {
  const uint32_t now = plat::TimeGetTime();
  if (!waiting) {
    waiting = 1;
    start_ms = now;
    return false;
  }
  return now - start_ms > limit_ms;
}

CWSServerClient::CWSServerClient() {
  resend_timer_.Init(1, 120, 1);
  ResetTransportState();
  udp_.owner = this;
}

CWSServerClient::~CWSServerClient() { Shutdown(); }

void CWSServerClient::Shutdown() {
  udp_.Close();
  CloseTransport();
  // The check thread writes into this object, so it must end before the object goes; destroying a
  // std::thread that is still joinable would also terminate the program.
  if (host_check_thread_.joinable()) host_check_thread_.join();
}

void CWSServerClient::Init() {
  CloseTransport();
  ResetTransportState();
}

void CWSServerClient::Release() { CloseTransport(); }

// Resets values only and closes no socket, so callers close first. The own texts, counters and
// versus data are cleared as well and must be filled in again before the next hello.
void CWSServerClient::ResetTransportState() {
  role = -1;
  last_socket_error = 0;
  link_status = kLinkNone;
  last_event = 0;
  peer_version = 0;
  close_requested = close_latched = close_latched_requested = 0;
  link_kind = match_number = accepted_once = 0;
  peer_ip = 0;
  peer_tcp_port = 0;
  peer_udp_port = 0;
  own_udp_port = 0;
  std::memset(battle_settings, 0, sizeof battle_settings);
  std::memset(game_adjust, 0, sizeof game_adjust);
  sync_marks_sent = sync_marks_received = 0;
  own_vs_data = peer_vs_data = CMatchingMatiukeVSData{};
  player_texts[0] = player_texts[1] = NetPlayerTexts{};
  result_counters[0] = result_counters[1] = PeerResultCounters{};
  sync_values[0] = sync_values[1] = SyncList{};
  host_check.armed = 0;
  host_check.done = 0;
  host_check.resolved = 0;
  keep_alive.active = 0;
  keep_alive.expired = keep_alive.unanswered = keep_alive.frame_counter = 0;
  keep_alive.stalled = keep_alive.stall_count = 0;
  // A value the frame counter does not hold at the start, so the first probe counts as progress
  // and not as a stall.
  keep_alive.last_seen_frame = 0xFFFFFFFFu;
  keep_alive.unanswered_limit = keep_alive.stall_limit = 30;
  end_handshake = 0;
  key_data_ended = local_entry_pushed = pending_flags = 0;
  key_batch_size = 1;
  key_delay = 6;
  probe_received = 0;
  probe_passed = 0;
  clock_started_ = clock_end_latched_ = 0;
  clock_start_ = clock_end_ = 0;
  rx_have_ = 0;
  rx_skip_ = 0;
  agree_wait_.Stop();
  ClearKeyQueues();
  std::lock_guard<std::mutex> lock(udp_lock_);
  std::memset(ping_samples_, 0xFF, sizeof ping_samples_);
  resend_armed_ = 0;
}

// The handle is cleared after closing, so a second call does nothing.
void CWSServerClient::CloseSocketQuietly(SocketHandle* s) {
  if (*s == kInvalidSocket) return;
  plat::net::Shutdown(*s);
  plat::net::CloseSocket(*s);
  *s = kInvalidSocket;
}

void CWSServerClient::CloseTransport() {
  CloseListenSocket();
  CloseGameSockets();
  // Nobody may still be inside a lock when the transport is reset.
  { std::lock_guard<std::mutex> a(udp_lock_); }
  { std::lock_guard<std::mutex> b(key_lock_); }
}

void CWSServerClient::ResetTransport() {
  CloseListenSocket();
  CloseGameSockets();
  Init();
}

// The link kind, match number and own versus data survive the reset because the next hello sends
// them again; the peer rejects a hello whose kind or match differs.
void CWSServerClient::ResetTransportForRetry() {
  const uint32_t kind = link_kind, match = match_number;
  const CMatchingMatiukeVSData own = own_vs_data;
  ResetTransport();
  link_kind = kind;
  match_number = match;
  own_vs_data = own;
}

// The socket is stored only after every step has succeeded, so a failure closes it here and leaves
// listen_socket_ invalid. No connection arrives before StartListening.
uint32_t CWSServerClient::OpenListenSocket(plat::Window* window, const char* port_text) {
  CloseSocketQuietly(&listen_socket_);
  window_ = window;
  SocketHandle s = plat::net::CreateTcpSocket();
  if (s == kInvalidSocket) return net::kNetErrTcpSocket;
  if (!plat::net::AsyncSelect(s, window, kSocketMessage, plat::net::kEventAccept)) {
    plat::net::CloseSocket(s);
    return net::kNetErrAsyncSelect;
  }
  if (!plat::net::BindTcp(s, net::PortFromText(port_text))) {
    plat::net::CloseSocket(s);
    return net::kNetErrBind;
  }
  listen_socket_ = s;
  role = 0;
  return 0;
}

uint32_t CWSServerClient::StartListening() {
  return plat::net::Listen(listen_socket_, 0) ? 0 : net::kNetErrListen;
}

// Any earlier game link is closed first. The role becomes 1 only once the new socket is in place,
// which makes this side use the client entries.
uint32_t CWSServerClient::OpenClientSocket(plat::Window* window) {
  CloseGameSockets();
  window_ = window;
  SocketHandle s = plat::net::CreateTcpSocket();
  if (s == kInvalidSocket) return net::kNetErrTcpSocket;
  using plat::net::kEventClose, plat::net::kEventConnect, plat::net::kEventRead;
  if (!plat::net::AsyncSelect(s, window, kSocketMessage, kEventRead | kEventConnect | kEventClose)) {
    plat::net::CloseSocket(s);
    return net::kNetErrAsyncSelect;
  }
  game_socket_ = s;
  // Bytes left from a half-read message of the old connection would otherwise be taken as the
  // start of the first new one.
  rx_have_ = 0;
  rx_skip_ = 0;
  role = 1;
  // An error of the socket before it (a reset link) is no outcome of this connect.
  last_socket_error = 0;
  return 0;
}

uint32_t CWSServerClient::ConnectToHost(const char* address_text, const char* port_text) {
  uint32_t ip = 0;
  if (uint32_t r = net::ResolveAddress(address_text, &ip)) return r;
  peer_ip = ip;
  peer_tcp_port = net::PortFromText(port_text);
  switch (plat::net::Connect(game_socket_, ip, peer_tcp_port)) {
    case plat::net::ConnectResult::kDone:
      return 0;
    // The connection is still being made and this is no failure: the connect event later sets
    // link_status to kLinkUp or stores the socket error.
    case plat::net::ConnectResult::kInProgress:
      return net::kNetErrConnectPending;
    default:
      return net::kNetErrConnect;
  }
}

// Taking message_lock_ after the close waits until a running socket event has finished. That lock
// is not recursive, so this must not be called from inside an event handler; CloseGameSockets does
// not take it and may be.
void CWSServerClient::CloseListenSocket() {
  CloseSocketQuietly(&listen_socket_);
  std::lock_guard<std::mutex> wait_for_handler(message_lock_);
}

void CWSServerClient::CloseGameSockets() {
  // The receive thread goes first: it takes the UDP and key-data locks itself.
  udp_.Close();
  {
    std::lock_guard<std::mutex> lock(udp_lock_);
    resend_armed_ = 0;
  }
  if (game_socket_ != kInvalidSocket) {
    // Closing wipes a kLinkLost too, so a caller that needs the loss reported afterwards must
    // latch it, as TickKeepAlive does.
    link_status = kLinkNone;
    CloseSocketQuietly(&game_socket_);
    rx_have_ = 0;
    rx_skip_ = 0;
  }
  std::lock_guard<std::mutex> a(udp_lock_);
  std::lock_guard<std::mutex> b(key_lock_);
}

// close_latched stays as it is: with close_requested cleared, IsNetLinkClosed again reports a loss
// that was latched earlier.
void CWSServerClient::CloseGameSocketsAndReset() {
  key_data_ended = 0;
  close_requested = 0;
  CloseGameSockets();
}

// Prepares the link's counters, latest event and sync lists for another round while the sockets,
// link_status and hello data stay. The close latch and session clock are cleared separately by
// ClearSessionLatches.
void CWSServerClient::ResetNetLink() {
  end_handshake = 0;
  host_check.armed = 0;
  host_check.done = 0;
  host_check.resolved = 0;
  keep_alive.active = 0;
  keep_alive.expired = keep_alive.unanswered = keep_alive.frame_counter = 0;
  keep_alive.stalled = keep_alive.stall_count = 0;
  keep_alive.unanswered_limit = keep_alive.stall_limit = 30;
  keep_alive.last_seen_frame = 0xFFFFFFFFu;
  keep_alive.timer.Init(1, 1, 1);
  last_event = 0;
  sync_values[0].count = sync_values[1].count = 0;
  agree_wait_.Stop();
  close_requested = 0;
  sync_marks_sent = sync_marks_received = 0;
}

uint32_t CWSServerClient::SendRawOn(SocketHandle s, const uint8_t* data, size_t size) {
  if (s == kInvalidSocket) return net::kNetErrSend;
  // A message is always sent whole in one send; a short send would desynchronise the
  // peer's reader, so it counts as a failure.
  return plat::net::Send(s, data, size) == static_cast<int64_t>(size) ? 0 : net::kNetErrSend;
}

uint32_t CWSServerClient::SendRaw(const uint8_t* data, size_t size) {
  return SendRawOn(game_socket_, data, size);
}

// Types in the list below return 0 although nothing is sent; 4, 25 and 28 carry data and have
// their own senders. Most others are the bare 4-byte type, while 17 adds the UDP port and comes to
// 6 bytes.
uint32_t CWSServerClient::SendNetMessageOn(uint32_t type, SocketHandle s) {
  if (type < 1 || type > 31) return 0;
  switch (type) {
    case 2: case 4: case 6: case 7: case 8: case 9: case 10: case 25: case 28: case 29: case 30:
      return 0;
    default:
      break;
  }
  uint8_t msg[4 + 4 * net::kBattleSettingsWords];
  net::PutU32(msg, type);
  size_t size = 4;
  if (type == 16) {
    for (size_t i = 0; i < net::kBattleSettingsWords; ++i) net::PutU32(msg + 4 + 4 * i, battle_settings[i]);
    size += 4 * net::kBattleSettingsWords;
  } else if (type == 17) {
    net::PutU16(msg + 4, own_udp_port);
    size += 2;
  }
  uint32_t r = SendRawOn(s, msg, size);
  // Counted only after a successful send, since ConsumeSyncMarkPair sets each sent mark against a
  // received one.
  if (r == 0 && type == 27) ++sync_marks_sent;
  return r;
}

// Returns 1 only when both sides have marked. With 2 sent and 1 received, the first call returns 1
// and the second 0, leaving one sent mark for the peer's next.
int CWSServerClient::ConsumeSyncMarkPair() {
  std::lock_guard<std::mutex> lock(message_lock_);
  if (sync_marks_sent == 0 || sync_marks_received == 0) return 0;
  --sync_marks_sent;
  --sync_marks_received;
  return 1;
}

uint32_t CWSServerClient::SendNetMessage(uint32_t type) {
  if (type < 1 || type > 31) return 0;
  return SendNetMessageOn(type, game_socket_);
}

uint32_t CWSServerClient::SendNetMessageValue(uint32_t type, uint32_t value) {
  // Without a game socket this counts as success, whereas SendRaw would return kNetErrSend.
  if (game_socket_ == kInvalidSocket) return 0;
  uint8_t msg[8];
  net::PutU32(msg, type);
  net::PutU32(msg + 4, value);
  return SendRaw(msg, sizeof msg);
}

void CWSServerClient::AdoptKeyDelay(uint32_t delay) {
  key_delay = delay;
  // A batch larger than the delay never fills while frames are held for it: both peers
  // would wait for ever.
  if (key_batch_size > key_delay) key_batch_size = 1;
}

uint32_t CWSServerClient::SendGameAdjust(uint32_t one_way, uint32_t rounded, uint32_t delay) {
  // Clamped before it is stored or sent, because the receiver drops the whole message when the
  // delay is above this bound.
  if (delay > net::kMaxKeyDelay) delay = net::kMaxKeyDelay;
  game_adjust[0] = one_way;
  game_adjust[1] = rounded;
  game_adjust[2] = delay;
  {
    // The samples are copied under the lock, which is released before the send.
    std::lock_guard<std::mutex> lock(udp_lock_);
    for (size_t i = 0; i < net::kPingSampleCount; ++i) game_adjust[3 + i] = ping_samples_[i];
  }
  // This side takes the delay it is about to send, and the peer takes the same one on receiving
  // message 25, so both play with equal delays.
  AdoptKeyDelay(delay);
  uint8_t msg[4 + 4 * net::kGameAdjustWords];
  net::PutU32(msg, 25);
  for (size_t i = 0; i < net::kGameAdjustWords; ++i) net::PutU32(msg + 4 + 4 * i, game_adjust[i]);
  return SendRaw(msg, sizeof msg);
}

// The message names the sender's side, which the receiver checks before storing the value. The own
// copy is kept for GetAgreedSyncValue whatever the send returned.
uint32_t CWSServerClient::SendSyncValue(int32_t value) {
  int side = role == 1 ? 1 : 0;
  uint8_t msg[12];
  net::PutU32(msg, 28);
  net::PutU32(msg + 4, static_cast<uint32_t>(side));
  net::PutU32(msg + 8, static_cast<uint32_t>(value));
  uint32_t r = SendRaw(msg, sizeof msg);
  SyncList& own = sync_values[side];
  if (own.count < 32) own.values[own.count++] = value;
  return r;
}

namespace {

// Needs a count of at least 1, which the callers check: with 0 the length of the move would wrap
// to a huge size.
void DropFirstValue(CWSServerClient::SyncList& l) {
  std::memmove(l.values, l.values + 1, (l.count - 1) * sizeof l.values[0]);
  --l.count;
}

}  // namespace

// Removes the agreed value once it has been used. GetAgreedSyncValue leaves it in place and
// returns it again on each call until this runs.
void CWSServerClient::ShiftSyncValues() {
  for (SyncList& l : sync_values) {
    if (l.count) DropFirstValue(l);
  }
}

// Returns the first value both lists share, or -100 while there is none, so -100 itself cannot
// serve as a sync value. With 4 in the own list and 7, 4 in the peer's, the 7 is dropped and 4
// returned.
int32_t CWSServerClient::GetAgreedSyncValue() {
  SyncList& own = sync_values[role == 1 ? 1 : 0];
  SyncList& peer = sync_values[PeerSide()];
  // Both sides send the same values in the same order, so a first value of the peer's that
  // differs from ours can never be agreed (a stray or forged one): it is dropped, and the
  // peer's next value is compared.
  while (own.count && peer.count && peer.values[0] != own.values[0]) DropFirstValue(peer);
  if (own.count && peer.count) {
    agree_wait_.Stop();
    return own.values[0];
  }
  // The wait is timed only while an own value stands unanswered. Once it passes the limit the link
  // is given up, so a silent peer cannot hold this side for ever.
  if (!own.count) {
    agree_wait_.Stop();
  } else if (agree_wait_.Outlasted(PeerWaitLimitMs())) {
    GiveUpLink();
  }
  return -100;
}

// Returns 0 even when a send fails; end_handshake tells whether both messages went out.
// close_requested is set before sending, so IsNetLinkClosed does not report the end this side
// asked for as a loss.
uint32_t CWSServerClient::SendKillGameSession() {
  end_handshake = 0;
  LatchSessionEnd();
  close_requested = 1;
  if (SendKeyDataEnd() == 0 && SendNetMessage(31) == 0) end_handshake = 1;
  return 0;
}

// Stops at the first step that fails and returns its error. end_handshake is set only when both
// the end of the key data and the sync value 4 were sent.
uint32_t CWSServerClient::SendNetGameEnd() {
  end_handshake = 0;
  uint32_t r = SendKeyDataEnd();
  if (r == 0) r = SendSyncValue(4);
  if (r == 0) end_handshake = 1;
  return r;
}

void CWSServerClient::GiveUpLink() {
  keep_alive.active = 0;
  // Set here and not left to the close event, so IsNetLinkClosed sees the loss at once.
  link_status = kLinkLost;
  RunHostCheck();
  // The socket itself stays for CloseGameSockets; the peer gets the end of the connection.
  if (game_socket_ != kInvalidSocket) plat::net::Shutdown(game_socket_);
}

// A lost link is never turned back into a refused or busy one. If another thread changes the
// status in between, the exchange fails, reloads seen and the loop checks again.
void CWSServerClient::SetRefusedStatus(int32_t status) {
  int32_t seen = link_status.load();
  while (seen != kLinkLost && !link_status.compare_exchange_weak(seen, status)) {
  }
}

void CWSServerClient::LatchClose() {
  close_latched = 1;
  // Keeps whether this side had asked for the close, since close_requested may be cleared later.
  close_latched_requested = close_requested;
}

// Only the first call counts, so the several paths that end a session cannot lengthen its time.
void CWSServerClient::LatchSessionEnd() {
  if (clock_end_latched_) return;
  clock_end_latched_ = 1;
  clock_end_ = NowSeconds();
}

// Once latched, the loss is still reported after link_status has changed, until the latch is
// cleared. While close_requested is set the answer is 0.
int CWSServerClient::IsNetLinkClosed() {
  if (close_requested) return 0;
  if (!close_latched) {
    if (link_status != kLinkLost) return 0;
    close_latched = 1;
    close_latched_requested = 0;
  }
  LatchSessionEnd();
  return 1;
}

void CWSServerClient::StartNetStopwatch() {
  if (clock_started_) return;
  clock_started_ = 1;
  // Start and end begin equal, so the session reads 0 seconds until its end is latched.
  clock_start_ = clock_end_ = NowSeconds();
}

void CWSServerClient::ClearSessionLatches() {
  clock_started_ = clock_end_latched_ = 0;
  close_latched = close_latched_requested = 0;
}

uint32_t CWSServerClient::GetNetSessionSeconds() {
  if (!clock_started_) return 0;
  int64_t d = clock_end_ - clock_start_;
  // 359999 seconds is 99:59:59; a longer or negative span is shown as that.
  if (d < 0 || d >= 360000) return 359999;
  return static_cast<uint32_t>(d);
}

// Text that does not parse gives a batch of 1 and a delay of 6. A batch out of bounds falls back
// to 1, while a delay is moved to the nearer bound.
void CWSServerClient::SetKeyExchangeSettings(const char* send_key_size, const char* delay_text) {
  int32_t size = 1, delay = 6;
  if (!net::ParseDecimal(send_key_size, &size)) size = 1;
  if (!net::ParseDecimal(delay_text, &delay)) delay = 6;
  // The queues and packets are sized for these bounds.
  if (size < 1 || size > static_cast<int32_t>(net::kMaxKeyDelay)) size = 1;
  if (delay < 0) delay = 0;
  if (delay > static_cast<int32_t>(net::kMaxKeyDelay)) delay = net::kMaxKeyDelay;
  key_batch_size = static_cast<uint32_t>(size);
  key_delay = static_cast<uint32_t>(delay);
}

void CWSServerClient::BuildBattleSettingsBlock(uint32_t wins, uint32_t timer_speed, uint32_t damage_level) {
  std::memset(battle_settings, 0, sizeof battle_settings);
  // Message 16 takes this block to the peer, which gives both sides the same seed.
  battle_settings[net::kSettingsSeed] = static_cast<uint32_t>(plat::QueryPerformanceCounter());
  battle_settings[net::kSettingsWins] = wins;
  battle_settings[net::kSettingsTimerSpeed] = timer_speed;
  battle_settings[net::kSettingsDamageLevel] = damage_level;
}

// The limits are left alone, so they keep the 30 of the last reset or whatever was set since.
void CWSServerClient::StartKeepAlive() {
  keep_alive.active = 1;
  keep_alive.timer.Init(1, 1, 1);
  keep_alive.expired = keep_alive.unanswered = keep_alive.frame_counter = 0;
  keep_alive.stalled = keep_alive.stall_count = 0;
  keep_alive.last_seen_frame = 0xFFFFFFFFu;
}

uint32_t CWSServerClient::TickKeepAlive() {
  KeepAlive& k = keep_alive;
  if (!k.active) return 0;
  // Counted on every call, before the timer is asked: AnswerKeepAliveProbe compares this number to
  // see whether this side's frames still advance.
  ++k.frame_counter;
  if (!k.timer.Elapsed()) return 0;
  // With the limit of 30, the 31st timer step without an answer ends the link.
  if (++k.unanswered > k.unanswered_limit) {
    k.expired = 1;
    CloseGameSockets();
    RunHostCheck();
    k.active = 0;
    // CloseGameSockets has already set link_status to kLinkNone, so the latch is what still tells
    // IsNetLinkClosed of the loss.
    LatchClose();
    LatchSessionEnd();
    return net::kNetErrKeepAliveLost;
  }
  return SendNetMessageValue(33, k.unanswered);
}

// Runs from the socket event, so a probe is answered even when the frames of this side stand
// still. That case is caught here: with the limit of 30, the 31st probe in a row that finds the
// same frame_counter ends the link.
void CWSServerClient::AnswerKeepAliveProbe(uint32_t count) {
  KeepAlive& k = keep_alive;
  if (SendNetMessageValue(34, count) != 0 || !k.active) return;
  bool end = k.stalled != 0;
  if (!end && k.frame_counter == k.last_seen_frame && ++k.stall_count > k.stall_limit) {
    k.stalled = 1;
    end = true;
  }
  if (end) {
    // A check still open is closed as unresolved, the same result as a failed lookup, and
    // RunHostCheck will not start another.
    if (host_check.armed && !host_check.done) {
      host_check.done = 1;
      host_check.resolved = 0;
    }
    k.active = 0;
    link_status = kLinkLost;
    LatchClose();
    LatchSessionEnd();
    // The socket is still open at this point, so the peer can be told with message 35 that the
    // link has ended.
    uint8_t msg[4];
    net::PutU32(msg, 35);
    SendRaw(msg, sizeof msg);
    return;
  }
  if (k.frame_counter != k.last_seen_frame) {
    k.last_seen_frame = k.frame_counter;
    k.stall_count = 0;
  }
}

// Runs only when armed, and not again while one is running or already done.
void CWSServerClient::RunHostCheck() {
  if (!host_check.armed || host_check.done || host_check_running_) return;
  if (host_check_thread_.joinable()) host_check_thread_.join();  // an earlier one, ended
  // The thread gets its own copy, so later changes to host_check.address do not reach it.
  std::string address(host_check.address, strnlen(host_check.address, sizeof host_check.address));
  host_check_running_ = true;
  // The lookup may wait long on a network that is down; the main thread must not.
  host_check_thread_ = std::thread([this, address] {
    // The result is stored before done is set, so a reader that waits for done finds it ready.
    host_check.resolved = net::LookUpHostCheckAddress(address.c_str()) ? 1 : 0;
    host_check.done = 1;
    host_check_running_ = false;
  });
}

void CWSServerClient::SendBusyNotice(SocketHandle s) { SendNetMessageOn(15, s); }

void CWSServerClient::OnAcceptEvent(int error) {
  if (error) {
    SetLastSocketError(static_cast<uint32_t>(error));
    return;
  }
  uint32_t ip = 0;
  uint16_t port = 0;
  // One connection is taken per transport reset. Later callers get the busy message and are
  // closed, even when the first has already left.
  if (accepted_once) {
    SocketHandle s = plat::net::Accept(listen_socket_, &ip, &port);
    if (s == kInvalidSocket) return;
    SendBusyNotice(s);
    plat::net::Shutdown(s);
    plat::net::CloseSocket(s);
    return;
  }
  accepted_once = 1;
  SocketHandle s = plat::net::Accept(listen_socket_, &ip, &port);
  if (s == kInvalidSocket) return;
  using plat::net::kEventClose, plat::net::kEventRead;
  if (!plat::net::AsyncSelect(s, window_, kSocketMessage, kEventRead | kEventClose)) {
    plat::net::Shutdown(s);
    plat::net::CloseSocket(s);
    return;
  }
  OnAcceptedConnection(s);
  // The new socket becomes game_socket_ only after this call, which would otherwise close it.
  CloseGameSockets();
  game_socket_ = s;
  rx_have_ = 0;
  rx_skip_ = 0;
  peer_ip = ip;
  peer_tcp_port = port;
  link_status = kLinkUp;
}

// The low 16 bits hold the event and the next 16 the error: 0x27460001 splits into event 1 and
// error 0x2746. The lock is held for the whole handling of the event.
int64_t CWSServerClient::OnNetSocketEvent(uint64_t socket, int64_t lparam) {
  std::lock_guard<std::mutex> lock(message_lock_);
  auto s = static_cast<SocketHandle>(socket);
  uint32_t event = static_cast<uint32_t>(lparam) & 0xFFFF;
  int error = static_cast<int>((static_cast<uint32_t>(lparam) >> 16) & 0xFFFF);
  switch (event) {
    case plat::net::kEventRead:
      if (error) {
        SetLastSocketError(static_cast<uint32_t>(error));
      } else if (s == game_socket_ && s != kInvalidSocket) {
        // Events of any other descriptor are stale (that socket is closed, and its
        // number may belong to another socket by now), so nothing is read from it.
        OnReadEvent();
      }
      break;
    case plat::net::kEventAccept:
      if (s == listen_socket_ && s != kInvalidSocket) OnAcceptEvent(error);
      break;
    case plat::net::kEventConnect:
      if (s != game_socket_ || s == kInvalidSocket) break;
      if (error) {
        SetLastSocketError(static_cast<uint32_t>(error));
      } else {
        link_status = kLinkUp;
      }
      break;
    case plat::net::kEventClose:
      if (s != game_socket_ || s == kInvalidSocket) break;
      // A closed connection ends the link whatever was answered on it before: only the busy
      // answer stays, for the connect flows that retry on it (a host sends it on a
      // connection it never took, and closes that at once).
      if (link_status != kLinkBusy) {
        RunHostCheck();
        keep_alive.active = 0;
        link_status = kLinkLost;
      }
      if (error) SetLastSocketError(static_cast<uint32_t>(error));
      break;
    default:
      break;
  }
  return 0;
}

// Reads the type, then exactly the payload that type calls for, and handles one message before
// returning. A message 28 of 12 bytes arriving as 3 and 9 leaves rx_have_ at 3 after the first
// event and is completed by the second.
void CWSServerClient::OnReadEvent() {
  uint8_t scratch[1024];
  for (;;) {
    // The text of a message 32 is dropped as it comes, whatever length it claims.
    while (rx_skip_ > 0) {
      size_t want = rx_skip_ < sizeof scratch ? static_cast<size_t>(rx_skip_) : sizeof scratch;
      int64_t n = plat::net::Recv(game_socket_, scratch, want);
      if (n <= 0) return;
      rx_skip_ -= static_cast<uint64_t>(n);
      if (rx_skip_ == 0) return;
    }
    size_t need = net::kTcpTypeBytes;
    if (rx_have_ >= net::kTcpTypeBytes) need += net::TcpPayloadBytes(LoadU32(rx_));
    while (rx_have_ < need) {
      int64_t n = plat::net::Recv(game_socket_, rx_ + rx_have_, need - rx_have_);
      if (n <= 0) return;  // the rest of a partial message comes with a later event
      rx_have_ += static_cast<size_t>(n);
      if (rx_have_ == net::kTcpTypeBytes) need += net::TcpPayloadBytes(LoadU32(rx_));
    }
    size_t size = rx_have_;
    rx_have_ = 0;
    uint32_t type = LoadU32(rx_);
    if (type == 32) {
      rx_skip_ = LoadU32(rx_ + 4);
      // A length of 0 leaves nothing to drop and goes on to HandleMessage, which ignores type 32.
      if (rx_skip_ > 0) continue;
    }
    HandleMessage(rx_, size);
    return;
  }
}

// Called with message_lock_ held, so nothing here may take it again, as ConsumeSyncMarkPair and
// CloseListenSocket do. last_event keeps only the latest message.
void CWSServerClient::HandleMessage(const uint8_t* msg, size_t size) {
  uint32_t type = LoadU32(msg);
  const uint8_t* p = msg + 4;
  (void)size;
  switch (type) {
    case 1: case 14: case 18: case 19: case 20: case 21: case 22: case 24: case 31:
      last_event = type;
      break;
    case 2:
      last_event = type;
      peer_version = LoadU32(p);
      break;
    case 3: case 5: case 11: case 12: case 13: case 23: case 26:
      last_event = type;
      SetRefusedStatus(kLinkRefused);
      break;
    case 4:
      RecvHelloMessage(msg);
      break;
    case 15:
      last_event = type;
      // Only a host sends it: a host that receives one keeps its client's link as it is.
      if (role == 1) SetRefusedStatus(kLinkBusy);
      break;
    case 16:
      last_event = type;
      for (size_t i = 0; i < net::kBattleSettingsWords; ++i) battle_settings[i] = LoadU32(p + 4 * i);
      // 9 rounds to win would become 2. The seed has no range and stays as sent.
      HoldToRanges(battle_settings, kBattleSettingsRanges);
      break;
    case 17:
      last_event = type;
      peer_udp_port = LoadU16(p);
      break;
    case 25: {
      // A delay beyond the queues' bound would overrun the key queue and the packet.
      uint32_t delay = LoadU32(p + 8);
      // The whole message is dropped and last_event stays unchanged, so nothing waiting for 25
      // goes on with a refused delay.
      if (delay > net::kMaxKeyDelay) break;
      last_event = type;
      for (size_t i = 0; i < net::kGameAdjustWords; ++i) game_adjust[i] = LoadU32(p + 4 * i);
      AdoptKeyDelay(delay);
      break;
    }
    case 27:
      ++sync_marks_received;
      break;
    case 28: {
      // Only the peer's own list: a value for our side would forge our agreement.
      uint32_t side = LoadU32(p);
      if (static_cast<int>(side) != PeerSide() || role < 0) break;
      SyncList& l = sync_values[side];
      // A full list has values that were never agreed: the oldest of them goes.
      if (l.count == std::size(l.values)) DropFirstValue(l);
      l.values[l.count++] = static_cast<int32_t>(LoadU32(p + 4));
      break;
    }
    case 33:
      AnswerKeepAliveProbe(LoadU32(p));
      break;
    case 34:
      // The number echoed back is not compared: one answer clears the whole count.
      keep_alive.unanswered = 0;
      break;
    case 35:
      // The peer sends 35 when its own frames stood still, or on a probe after that. The check is
      // started before the status shows the loss.
      RunHostCheck();
      keep_alive.active = 0;
      link_status = kLinkLost;
      break;
    default:
      break;  // 0, 6 to 10, 29, 30, 32 and unknown types
  }
}

// Only the texts and counters are scrambled; the link kind, match number and versus data follow in
// plain form. The seed is new for each hello and travels with it, so the receiver can set up its
// decoder.
uint32_t CWSServerClient::SendHelloMessage() {
  uint32_t seed = static_cast<uint32_t>(plat::QueryPerformanceCounter());
  uint8_t block[net::kHelloBlockBytes] = {};
  int side = role == 1 ? 1 : 0;
  const NetPlayerTexts& t = player_texts[side];
  PutText(block + kBlockText1, t.text1);
  PutText(block + kBlockText2, t.text2);
  PutText(block + kBlockText3, t.text3);
  PutText(block + kBlockText4, t.text4);
  for (int i = 0; i < 3; ++i) net::PutU32(block + kBlockCounters + 4 * i, result_counters[side].counts[i]);
  CRandEncodeDataProtect encoder;
  encoder.SetSeed(seed, 0);
  encoder.ScrambleEncode(block, sizeof block);

  uint8_t msg[net::kHelloBytes] = {};
  net::PutU32(msg, 4);
  net::PutU32(msg + kHelloSeed, seed);
  // Must be read after ScrambleEncode, which builds it up. The receiver's decoder starts from this
  // sum and has to end at 0.
  net::PutU32(msg + kHelloCheck, encoder.running_sum);
  std::memcpy(msg + kHelloBlock, block, sizeof block);
  net::PutU32(msg + kHelloMarker, 1);
  net::PutU32(msg + kHelloKind, link_kind);
  net::PutU32(msg + kHelloMatch, match_number);
  for (int i = 0; i < 7; ++i) net::PutU32(msg + kHelloVsData + 4 * i, own_vs_data.words[i]);
  return SendRaw(msg, sizeof msg);
}

// Checks the marker, then the link, then the block, and reports the outcome in last_event alone.
// The peer's texts and counters are stored only after all three pass, while its versus data is
// stored before the link is compared.
void CWSServerClient::RecvHelloMessage(const uint8_t* msg) {
  uint32_t seed = LoadU32(msg + kHelloSeed);
  uint32_t check = LoadU32(msg + kHelloCheck);
  if (LoadU32(msg + kHelloMarker) != 1) {
    // Every sender writes 1; the link fields were read with the message and are not used.
    last_event = kHelloBadBlock;
    return;
  }
  uint32_t kind = LoadU32(msg + kHelloKind);
  uint32_t match = LoadU32(msg + kHelloMatch);
  for (int i = 0; i < 7; ++i) peer_vs_data.words[i] = LoadU32(msg + kHelloVsData + 4 * i);
  HoldToRanges(peer_vs_data.words, kVsDataRanges);
  // The match number counts only for kind 1: there, 5 against 7 is a mismatch, while other kinds
  // ignore it.
  if (kind != link_kind || (kind == 1 && match != match_number)) {
    last_event = kHelloMismatch;
    return;
  }
  uint8_t block[net::kHelloBlockBytes];
  std::memcpy(block, msg + kHelloBlock, sizeof block);
  CRandDecodeDataProtect decoder;
  decoder.SetSeed(seed, check);
  decoder.ScrambleDecode(block, sizeof block);
  if (decoder.running_sum != 0) {
    last_event = kHelloBadBlock;
    return;
  }
  int peer = PeerSide();
  NetPlayerTexts& t = player_texts[peer];
  StoreText(t.text1, block + kBlockText1, sizeof t.text1);
  StoreText(t.text2, block + kBlockText2, sizeof t.text2);
  StoreText(t.text3, block + kBlockText3, sizeof t.text3);
  StoreText(t.text4, block + kBlockText4, sizeof t.text4);
  for (int i = 0; i < 3; ++i) result_counters[peer].counts[i] = LoadU32(block + kBlockCounters + 4 * i);
  last_event = kHelloAccepted;
}

// Free functions over the program's transport.
int IsNetLinkClosed() { return WSServerClient.IsNetLinkClosed(); }
void CloseGameSockets() { WSServerClient.CloseGameSockets(); }
uint32_t SendSyncValue(int32_t value) { return WSServerClient.SendSyncValue(value); }
int32_t GetAgreedSyncValue() { return WSServerClient.GetAgreedSyncValue(); }
void ShiftSyncValues() { WSServerClient.ShiftSyncValues(); }
// The result is 0 whatever the event did; outcomes are read from link_status, last_event and
// last_socket_error.
int64_t OnNetSocketEvent(uint64_t socket, int64_t lparam) {
  return WSServerClient.OnNetSocketEvent(socket, lparam);
}
