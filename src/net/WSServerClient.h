// The netplay transport of one network match: the TCP control connection (as host, a
// listening socket and the one accepted connection; as client, one connecting socket)
// with its control messages, hello and keep-alive, and the UDP key-data channel with its
// key queues, sequence windows, resends and pings. The program has one instance; tests
// make two and link them over loopback.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "lib/Stopwatch.h"
#include "net/NetErrors.h"
#include "net/NetSocket.h"
#include "net/NetWire.h"
#include "net/SeqWindow.h"
#include "shell/AppJoystick.h"

namespace plat {
class Window;
}

// A side's versus data for matched games: seven words of character selection.
struct CMatchingMatiukeVSData {
  uint32_t words[7] = {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

struct PeerResultCounters {
  uint32_t counts[3] = {};
};

// The four player texts a hello carries.
struct NetPlayerTexts {
  char text1[25] = {};
  char text2[17] = {};
  char text3[17] = {};
  char text4[33] = {};
};

// The input of one side for one frame.
struct KeyDataEntry {
  PadWireInput a;
  PadWireInput b;
  uint32_t extra = 0;
  uint32_t flags = 0;
};

struct KeyQueue {
  std::array<KeyDataEntry, net::kKeyQueueEntries> entries{};
  uint32_t count = 0;
};

struct HostCheck {
  uint32_t armed = 0;
  char address[64] = {};
  std::atomic<uint32_t> done{0};
  std::atomic<uint32_t> resolved{0};
};

struct KeepAlive {
  uint32_t active = 0;
  CWaitPerformanceCounter timer;
  uint32_t expired = 0;
  uint32_t unanswered = 0;
  uint32_t unanswered_limit = 30;
  uint32_t frame_counter = 0;
  uint32_t last_seen_frame = 0xFFFFFFFFu;
  uint32_t stalled = 0;
  uint32_t stall_count = 0;
  uint32_t stall_limit = 30;
};

// A wait on something only the peer can give (the key data of a held frame, its end
// marker, an agreed value), timed on the program's clock: a peer that never gives it must
// not hold this side for ever.
struct PeerWait {
  uint32_t waiting = 0;
  uint32_t start_ms = 0;
  void Stop() { waiting = 0; }
  // True once the wait has lasted longer than limit_ms; the first call starts it.
  bool Outlasted(uint32_t limit_ms);
};

// Running ping statistics in six one-second buckets.
class PingListData {
 public:
  struct Bucket {
    uint32_t sum = 0;
    uint32_t count = 0;
    uint32_t min = 0xFFFFFFFFu;
    uint32_t max = 0;
  };
  static constexpr int kBuckets = 6;

  void Reset();
  void AddSample(uint32_t t);
  void NextBucket();
  // The ping timer's second has run out.
  bool TimerElapsed();
  Bucket GetBucket(int i);
  uint32_t completed();

 private:
  std::mutex lock_;  // inner to the transport's UDP lock
  CWaitPerformanceCounter timer_;
  uint32_t current_ = 0;
  uint32_t completed_ = 0;
  std::array<Bucket, kBuckets> buckets_{};
};

class CWSServerClient;

class CUDPSocket2Ex : public net::CUDPSocket2 {
 public:
  ~CUDPSocket2Ex() override { Close(); }
  uint32_t ThreadBody() override;
  CWSServerClient* owner = nullptr;
};

class CWSServerClient {
 public:
  static constexpr uint32_t kSocketMessage = 0x8001;

  // Link status.
  enum : int32_t { kLinkNone = -1, kLinkUp = 0, kLinkLost = 1, kLinkBusy = 2, kLinkRefused = 3 };
  // Hello outcomes written into the last event.
  enum : uint32_t { kHelloBadBlock = 6, kHelloMismatch = 9, kHelloAccepted = 10 };

  CWSServerClient();
  virtual void SetLastSocketError(uint32_t e) { last_socket_error = e; }
  virtual uint32_t GetLastSocketError() { return last_socket_error; }
  virtual ~CWSServerClient();
  virtual void Init();
  virtual void Release();
  virtual void OnAcceptedConnection(plat::net::SocketHandle) {}
  virtual void SendBusyNotice(plat::net::SocketHandle s);
  virtual uint32_t Stub(uint32_t, uint32_t, uint32_t) { return 0; }

  // TCP side.
  void CloseTransport();
  // Closes every socket and waits for the receive and host-check threads: after it nothing
  // of the transport runs, so the window its events go to may be freed.
  void Shutdown();
  void ResetTransport();
  // The reset between the tries of a matched client that the host answered busy: the
  // link kind, match number and own versus record stay, since the next hello must name
  // the same match.
  void ResetTransportForRetry();
  uint32_t OpenListenSocket(plat::Window* window, const char* port_text);
  uint32_t StartListening();
  uint32_t OpenClientSocket(plat::Window* window);
  uint32_t ConnectToHost(const char* address_text, const char* port_text);
  void CloseListenSocket();
  void CloseGameSockets();
  void CloseGameSocketsAndReset();
  void ResetNetLink();
  uint32_t SendNetMessageOn(uint32_t type, plat::net::SocketHandle s);
  uint32_t SendNetMessage(uint32_t type);
  uint32_t SendNetMessageValue(uint32_t type, uint32_t value);
  uint32_t SendGameAdjust(uint32_t one_way, uint32_t rounded, uint32_t key_delay);
  uint32_t SendSyncValue(int32_t value);
  void ShiftSyncValues();
  int32_t GetAgreedSyncValue();
  uint32_t SendKillGameSession();
  uint32_t SendNetGameEnd();
  int IsNetLinkClosed();
  void StartNetStopwatch();
  uint32_t GetNetSessionSeconds();
  // Forgets the session clock and the latched close, with the latch's copy of the
  // close request.
  void ClearSessionLatches();
  void SetKeyExchangeSettings(const char* send_key_size, const char* key_delay);
  void BuildBattleSettingsBlock(uint32_t wins, uint32_t timer_speed, uint32_t damage_level);
  void StartKeepAlive();
  uint32_t TickKeepAlive();
  int64_t OnNetSocketEvent(uint64_t socket, int64_t lparam);
  void RunHostCheck();
  // A check armed and still looking the address up on its worker.
  bool HostCheckPending() const { return host_check_running_.load(); }
  // The VS screen's ready marks: one sent and one received are taken together, under the
  // message lock; 1 when both were there.
  int ConsumeSyncMarkPair();
  // Hello (the flows run the order).
  uint32_t SendHelloMessage();

  // UDP side.
  uint32_t StartUDPLink(const char* peer_port_text, const char* own_port_text);
  uint32_t PushLocalKeyData(const PadWireInput& a, const PadWireInput& b, uint32_t extra, uint32_t flags);
  int WaitBothKeyData(const PadWireInput& a, const PadWireInput& b, uint32_t extra);
  void PopKeyData(int side, PadWireInput* a, PadWireInput* b, uint32_t* extra, uint32_t* flags);
  int IsKeyDataReady();
  int WaitKeyDataIdle();
  uint32_t QueueKeyDelayEntries(const PadWireInput& a, const PadWireInput& b);
  uint32_t SendKeyDataEnd();
  uint32_t SendKeyData(uint32_t n, uint32_t sub_kind, const KeyDataEntry* entries);
  void StartResendWait();
  void TickUDPLink();
  uint32_t TickPing();
  uint32_t SendPingRequest(uint32_t id);
  uint32_t CountPingSamples();
  // Every ping sample back to "no answer".
  void ClearPingSamples();
  // How long a peer may keep this side waiting before the link is given up: the keep-alive's
  // stall limit, the time after which a game loop that no longer advances counts as lost.
  uint32_t PeerWaitLimitMs() const { return keep_alive.stall_limit * 1000; }
  // The 4-byte probe (UDP kind 4) from which the peer learns this side's UDP port.
  uint32_t SendPortProbe();
  // Empties both key queues and the batch (the scenes do it when their exchange ends).
  void ClearKeyQueues();
  // The key data of a game about to start: no end marker, nothing queued.
  void ClearKeyDataForGame();
  uint32_t QueuedEntries(int side);
  // The receive thread's loop.
  uint32_t UDPRecvLoop();
  // One received datagram, checked and handled as the receive thread does.
  void ReceiveDatagram(const uint8_t* data, size_t size, uint32_t source_ip, uint16_t source_port);
  // The datagram of a key-data packet still in the send window (0 when not held).
  size_t SentKeyDatagram(uint32_t seq, uint8_t (&out)[net::kUdpMaxBytes]);
  uint32_t SendSequence();

  // Fields the flows, scenes and battle read (single words written on the main thread,
  // or atomics where the receive thread writes them).
  int32_t role = -1;
  uint32_t last_socket_error = 0;
  std::atomic<int32_t> link_status{kLinkNone};
  uint32_t last_event = 0;
  uint32_t peer_version = 0;
  uint32_t close_requested = 0;
  uint32_t close_latched = 0;
  uint32_t close_latched_requested = 0;
  uint32_t link_kind = 0;
  uint32_t match_number = 0;
  uint32_t accepted_once = 0;
  std::atomic<uint32_t> peer_ip{0};
  uint16_t peer_tcp_port = 0;
  std::atomic<uint16_t> peer_udp_port{0};
  uint16_t own_udp_port = 0;
  uint32_t battle_settings[net::kBattleSettingsWords] = {};
  uint32_t game_adjust[net::kGameAdjustWords] = {};
  uint32_t sync_marks_sent = 0;
  uint32_t sync_marks_received = 0;
  CMatchingMatiukeVSData own_vs_data;
  CMatchingMatiukeVSData peer_vs_data;
  NetPlayerTexts player_texts[2];
  PeerResultCounters result_counters[2];
  HostCheck host_check;
  KeepAlive keep_alive;
  uint32_t end_handshake = 0;
  uint32_t key_data_ended = 0;
  uint32_t local_entry_pushed = 0;
  uint32_t pending_flags = 0;
  uint32_t key_batch_size = 1;
  uint32_t key_delay = 6;
  std::atomic<uint32_t> probe_received{0};
  uint32_t probe_passed = 0;

  // Agreed values of message 28, per side.
  struct SyncList {
    int32_t values[32] = {};
    uint32_t count = 0;
  };
  SyncList sync_values[2];

  plat::net::SocketHandle listen_socket() const { return listen_socket_; }
  plat::net::SocketHandle game_socket() const { return game_socket_; }
  uint16_t UdpLocalPort() { return udp_.socket().LocalPort(); }
  uint32_t PingSample(int i);
  PingListData& ping_data() { return ping_; }
  // The receive thread is running.
  bool UdpRunning() { return udp_.IsOpen(); }
  // The peer's end marker has been delivered since the key queues were last emptied.
  bool PeerEndReceived() { return peer_end_received_.load(); }

 private:
  void ResetTransportState();
  // Ends a link whose peer kept this side waiting too long: lost for this side, and the
  // connection shut down so that the peer sees the loss too.
  void GiveUpLink();
  // A refusal or busy answer names why a link did not come up; it never hides a loss.
  void SetRefusedStatus(int32_t status);
  void CloseSocketQuietly(plat::net::SocketHandle* s);
  void LatchClose();
  void LatchSessionEnd();
  int PeerSide() const { return role == 0 ? 1 : 0; }
  uint32_t SendRaw(const uint8_t* data, size_t size);
  uint32_t SendRawOn(plat::net::SocketHandle s, const uint8_t* data, size_t size);
  // TCP message reader.
  void OnReadEvent();
  void HandleMessage(const uint8_t* msg, size_t size);
  void RecvHelloMessage(const uint8_t* msg);
  void OnAcceptEvent(int error);
  void AnswerKeepAliveProbe(uint32_t count);
  void AdoptKeyDelay(uint32_t delay);
  // UDP.
  uint32_t SendDatagram(uint32_t kind, const uint8_t* payload, size_t size);
  void StoreReceivedKeyData(const uint8_t* packet, size_t size);
  void DeliverBase();
  void AnswerResendRequest(uint32_t seq);
  void OnPingAnswer(const uint8_t* record);
  void ArmResendWait(int n);

  plat::net::SocketHandle listen_socket_ = plat::net::kInvalidSocket;
  plat::net::SocketHandle game_socket_ = plat::net::kInvalidSocket;
  plat::Window* window_ = nullptr;
  std::thread host_check_thread_;
  std::atomic<bool> host_check_running_{false};

  // The partial TCP message and the text of a message 32 still being skipped.
  uint8_t rx_[net::kTcpMaxMessageBytes] = {};
  size_t rx_have_ = 0;
  uint64_t rx_skip_ = 0;

  // Session clock (calendar seconds).
  uint32_t clock_started_ = 0;
  int64_t clock_start_ = 0;
  uint32_t clock_end_latched_ = 0;
  int64_t clock_end_ = 0;

  // Locks, always taken in this order: message, then UDP, then key data, then ping.
  std::mutex message_lock_;
  std::mutex udp_lock_;
  std::mutex key_lock_;

  // Guarded by key_lock_.
  KeyQueue queues_[2];
  std::array<KeyDataEntry, net::kKeyBatchEntries> batch_{};
  uint32_t batch_count_ = 0;
  std::atomic<bool> peer_end_received_{false};

  // Main thread only.
  PeerWait frame_hold_;
  PeerWait end_wait_;
  PeerWait agree_wait_;

  // Guarded by udp_lock_.
  uint32_t send_sequence_ = 0;
  net::SeqWindow send_window_;
  net::SeqWindow recv_window_;
  uint32_t resend_armed_ = 0;
  CWaitPerformanceCounter resend_timer_;
  uint32_t ping_samples_[net::kPingSampleCount] = {};

  PingListData ping_;
  CUDPSocket2Ex udp_;
  // The receive thread's datagram buffer: one byte over the limit shows an oversized one.
  uint8_t udp_rx_[net::kUdpMaxBytes + 1] = {};
};

// The program's one transport.
extern CWSServerClient WSServerClient;

// The operations the rest of the program calls on it.
int IsNetLinkClosed();
void CloseGameSockets();
int WaitBothKeyData(const PadWireInput& a, const PadWireInput& b, uint32_t extra);
void PopKeyData(int side, PadWireInput* a, PadWireInput* b, uint32_t* extra, uint32_t* flags);
uint32_t QueueKeyDelayEntries(const PadWireInput& a, const PadWireInput& b);
uint32_t SendKeyDataEnd();
uint32_t SendSyncValue(int32_t value);
int32_t GetAgreedSyncValue();
int WaitKeyDataIdle();
void ShiftSyncValues();
void ClearKeyQueues();
void StartResendWait();
void TickUDPLink();
int64_t OnNetSocketEvent(uint64_t socket, int64_t lparam);
// Both sides' received side-mark counters above 0: one of each is taken.
int PopPairedInputMarks();
