// The transport's UDP side: key queues, key-data packets through the two sequence
// windows with resends, the input delay, port learning and pings. The receive thread
// runs UDPRecvLoop; the main thread runs everything else.
#include <cstring>

#include "lib/TextScan.h"
#include "net/WSServerClient.h"
#include "platform/sys/Clock.h"
#include "shell/SceneManager.h"

namespace {

// The fields sit at fixed offsets from p: a at 0, b at 8, extra at 16 and flags at 20. ReadEntry
// uses the same offsets, so the two must change together, or the peers read each other's input
// wrongly.
void WriteEntry(uint8_t* p, const KeyDataEntry& e) {
  uint8_t wire[kPadWireBytes];
  WritePadWireInput(e.a, wire);
  std::memcpy(p, wire, kPadWireBytes);
  WritePadWireInput(e.b, wire);
  std::memcpy(p + 8, wire, kPadWireBytes);
  net::PutU32(p + 16, e.extra);
  net::PutU32(p + 20, e.flags);
}

KeyDataEntry ReadEntry(const uint8_t* p) {
  KeyDataEntry e;
  uint8_t wire[kPadWireBytes];
  std::memcpy(wire, p, kPadWireBytes);
  e.a = ReadPadWireInput(wire);
  std::memcpy(wire, p + 8, kPadWireBytes);
  e.b = ReadPadWireInput(wire);
  e.extra = LoadU32(p + 16);
  e.flags = LoadU32(p + 20);
  return e;
}

// Ping record layout.
constexpr size_t kPingId = 0, kPingClockKind = 8, kPingStart = 16;

}  // namespace

void PingListData::Reset() {
  std::lock_guard<std::mutex> lock(lock_);
  timer_.Init(1, 1, 1);
  // Both counts restart with the timer, so a new link does not average in the pings of the last
  // one.
  current_ = completed_ = 0;
  buckets_.fill(Bucket{});
}

void PingListData::AddSample(uint32_t t) {
  std::lock_guard<std::mutex> lock(lock_);
  Bucket& b = buckets_[current_];
  b.sum += t;
  ++b.count;
  // An empty bucket has min 0xFFFFFFFF and max 0, so its first sample sets both.
  if (t < b.min) b.min = t;
  if (t > b.max) b.max = t;
}

void PingListData::NextBucket() {
  std::lock_guard<std::mutex> lock(lock_);
  current_ = (current_ + 1) % kBuckets;
  // The bucket moved into holds the oldest samples and is emptied before new ones are added.
  buckets_[current_] = Bucket{};
  // Stops at 5, because one of the six buckets is still being filled. After the sixth call
  // current_ is back at 0 and completed_ is still 5.
  if (completed_ < kBuckets - 1) ++completed_;
}

bool PingListData::TimerElapsed() {
  std::lock_guard<std::mutex> lock(lock_);
  return timer_.Elapsed();
}

PingListData::Bucket PingListData::GetBucket(int i) {
  std::lock_guard<std::mutex> lock(lock_);
  // The index is a slot number and not an age: 7 reads slot 1, whichever second that slot holds
  // now. The copy is made under the lock, so its sum and count belong together.
  return buckets_[static_cast<size_t>(i) % kBuckets];
}

uint32_t PingListData::completed() {
  std::lock_guard<std::mutex> lock(lock_);
  return completed_;
}

uint32_t CUDPSocket2Ex::ThreadBody() { return owner ? owner->UDPRecvLoop() : 0; }

void CWSServerClient::ClearKeyQueues() {
  std::lock_guard<std::mutex> lock(key_lock_);
  // Only the counts are reset; old entries stay in the arrays, and readers go by the count. The
  // sequence windows are left alone, so packet numbers run on from scene to scene.
  queues_[0].count = queues_[1].count = 0;
  batch_count_ = 0;
  // The peer's end marker went with its queue: the next scene's end waits for the next one,
  // or that scene's last packets, still in flight, would land in the scene after it.
  peer_end_received_ = false;
  frame_hold_.Stop();
  end_wait_.Stop();
}

void CWSServerClient::ClearKeyDataForGame() {
  // While this is set WaitBothKeyData answers 2 at once, so a new game must clear it;
  // ClearKeyQueues alone leaves it set.
  key_data_ended = 0;
  ClearKeyQueues();
}

uint32_t CWSServerClient::QueuedEntries(int side) {
  std::lock_guard<std::mutex> lock(key_lock_);
  return queues_[side == 1 ? 1 : 0].count;
}

uint32_t CWSServerClient::PingSample(int i) {
  std::lock_guard<std::mutex> lock(udp_lock_);
  return ping_samples_[static_cast<size_t>(i) % net::kPingSampleCount];
}

uint32_t CWSServerClient::StartUDPLink(const char* peer_port_text, const char* own_port_text) {
  udp_.Close();
  {
    std::lock_guard<std::mutex> lock(udp_lock_);
    resend_armed_ = 0;
    // The numbering and both windows start over together. The peer has to restart its link as
    // well, since packets numbered from 0 again would count as already delivered in a window that
    // has moved on.
    send_sequence_ = 0;
    send_window_.Reset();
    recv_window_.Reset();
    // Filling with 0xFF bytes makes each sample 0xFFFFFFFF, the "no answer" value that
    // CountPingSamples and OnPingAnswer test for.
    std::memset(ping_samples_, 0xFF, sizeof ping_samples_);
  }
  peer_udp_port = net::PortFromText(peer_port_text);
  own_udp_port = net::PortFromText(own_port_text);
  local_entry_pushed = 0;
  key_data_ended = 0;
  peer_end_received_ = false;
  frame_hold_.Stop();
  end_wait_.Stop();
  probe_passed = 0;
  probe_received = 0;
  ping_.Reset();
  if (uint32_t r = net::OpenUDPSocket(own_udp_port, &udp_.socket())) return r;
  // The owner must be set before the thread starts, because ThreadBody returns at once without
  // one. The thread comes last, when all the state it works on has been reset.
  udp_.owner = this;
  if (udp_.StartThread() != 0) {
    udp_.Close();
    return net::kNetErrUdpBind;
  }
  return 0;
}

// Appends this side's input to its own queue and to the batch, and sends the batch once it is
// full. With key_batch_size 2 the first call only stores and returns 0, and the second sends both
// entries in one packet.
uint32_t CWSServerClient::PushLocalKeyData(const PadWireInput& a, const PadWireInput& b,
                                           uint32_t extra, uint32_t flags) {
  KeyDataEntry e{a, b, extra, flags};
  KeyDataEntry batch[net::kKeyBatchEntries];
  uint32_t n = 0;
  {
    std::lock_guard<std::mutex> lock(key_lock_);
    KeyQueue& q = queues_[role == 1 ? 1 : 0];
    if (q.count >= net::kKeyQueueEntries) {
      // Nothing in normal play gets here; a queue this long means the peers no longer
      // agree on frames, so the link ends rather than losing an input.
      link_status = kLinkLost;
      return 0;
    }
    q.entries[q.count++] = e;
    batch_[batch_count_++] = e;
    if (batch_count_ >= key_batch_size || batch_count_ >= net::kKeyBatchEntries) {
      n = batch_count_;
      // The batch is copied out so that SendKeyData runs after key_lock_ is released. It takes
      // udp_lock_, which comes before key_lock_ in the lock order; the receive thread holds them
      // in that order in DeliverBase, and taking them the other way round here could deadlock.
      std::memcpy(batch, batch_.data(), n * sizeof batch[0]);
      batch_count_ = 0;
    }
  }
  return n ? SendKeyData(n, net::kKeySubFrames, batch) : 0;
}

int CWSServerClient::IsKeyDataReady() {
  std::lock_guard<std::mutex> lock(key_lock_);
  return queues_[0].count > 0 && queues_[1].count > 0;
}

// Called again for the same frame until the result is not 0: 0 means keep waiting, 1 means both
// sides have an entry to pop, 2 means the key data has ended.
int CWSServerClient::WaitBothKeyData(const PadWireInput& a, const PadWireInput& b, uint32_t extra) {
  if (key_data_ended) {
    frame_hold_.Stop();
    return 2;
  }
  // The input of a frame is pushed once, on its first call; a, b and extra of the repeated calls
  // are ignored. The pending flags leave with that one entry and are cleared, so they are not sent
  // twice.
  if (!local_entry_pushed) {
    uint32_t flags = pending_flags;
    pending_flags = 0;
    local_entry_pushed = 1;
    PushLocalKeyData(a, b, extra, flags);
  }
  if (IsKeyDataReady()) {
    // The entries are still queued here. The caller has to take one from each side with PopKeyData
    // before the next frame, or the same entries would count as ready again.
    local_entry_pushed = 0;
    frame_hold_.Stop();
    return 1;
  }
  // Key data that stopped while the connection stays up (or a network that drops every
  // datagram) would hold this frame for ever.
  if (frame_hold_.Outlasted(PeerWaitLimitMs())) GiveUpLink();
  // This only arms the wait; the request itself goes out from TickUDPLink, which must keep being
  // called while a frame is held.
  StartResendWait();
  return 0;
}

// Takes the oldest entry of one side. An empty queue gives a default entry with extra and flags 0,
// with no sign to the caller, so readiness is checked first. Null outputs are skipped.
void CWSServerClient::PopKeyData(int side, PadWireInput* a, PadWireInput* b, uint32_t* extra,
                                 uint32_t* flags) {
  KeyDataEntry e;
  {
    std::lock_guard<std::mutex> lock(key_lock_);
    KeyQueue& q = queues_[side == 1 ? 1 : 0];
    if (q.count > 0) {
      e = q.entries[0];
      // Source and destination overlap, hence memmove; the count is above 0 here, so the
      // subtraction cannot wrap.
      std::memmove(q.entries.data(), q.entries.data() + 1, (q.count - 1) * sizeof q.entries[0]);
      --q.count;
    }
  }
  if (a) *a = e.a;
  if (b) *b = e.b;
  if (extra) *extra = e.extra;
  if (flags) *flags = e.flags;
}

int CWSServerClient::WaitKeyDataIdle() {
  // Idle means the peer's end marker has come through the receive window: until then a
  // late packet could still land in the next scene's queue.
  { std::lock_guard<std::mutex> lock(key_lock_); }
  if (peer_end_received_) {
    end_wait_.Stop();
    return 1;
  }
  // An end marker lost for good (the peer no longer holds it) or never sent.
  if (end_wait_.Outlasted(PeerWaitLimitMs())) GiveUpLink();
  // A lost end marker is asked for again like any other missing packet.
  StartResendWait();
  return 0;
}

// Puts the same input n times at the head of this side's stream, here and at the peer, which
// creates the input delay: with a delay of 3, the input pushed on the first frame is popped on the
// fourth. The entries bypass the batch, so the batch must be empty, or the peer would get them out
// of order.
uint32_t CWSServerClient::QueueKeyDelayEntries(const PadWireInput& a, const PadWireInput& b) {
  if (key_delay == 0) return 0;
  uint32_t n = key_delay <= net::kMaxKeyDelay ? key_delay : net::kMaxKeyDelay;
  KeyDataEntry entries[net::kMaxKeyDelay];
  {
    std::lock_guard<std::mutex> lock(key_lock_);
    KeyQueue& q = queues_[role == 1 ? 1 : 0];
    for (uint32_t i = 0; i < n; ++i) {
      entries[i] = KeyDataEntry{a, b, 0, 0};
      if (q.count < net::kKeyQueueEntries) q.entries[q.count++] = entries[i];
    }
  }
  return SendKeyData(n, net::kKeySubDelay, entries);
}

uint32_t CWSServerClient::SendKeyDataEnd() {
  // From here on WaitBothKeyData returns 2 and pushes nothing more.
  key_data_ended = 1;
  KeyDataEntry end;
  end.flags = net::kKeyFlagEndMarker;
  {
    std::lock_guard<std::mutex> lock(key_lock_);
    KeyQueue& q = queues_[role == 1 ? 1 : 0];
    if (q.count < net::kKeyQueueEntries) q.entries[q.count++] = end;
  }
  // The marker is an ordinary numbered packet, so it can be resent, and the peer delivers it only
  // after all packets numbered before it.
  return SendKeyData(1, net::kKeySubEnd, &end);
}

uint32_t CWSServerClient::SendKeyData(uint32_t n, uint32_t sub_kind, const KeyDataEntry* entries) {
  // Checked first, because the entries are written into a fixed buffer below.
  if (n > net::kKeyPacketMaxEntries) return net::kNetErrSend;
  uint8_t dgram[net::kUdpMaxBytes];
  uint8_t* packet = dgram + net::kUdpHeaderBytes;
  size_t packet_size = net::kKeyPacketHeaderBytes + net::kKeyEntryBytes * n;
  uint32_t side = role == 1 ? 1 : 0;
  net::PutU32(dgram, side);
  net::PutU32(dgram + 4, net::kUdpKeyData);
  for (uint32_t i = 0; i < n; ++i) WriteEntry(packet + net::kKeyPacketHeaderBytes + net::kKeyEntryBytes * i, entries[i]);
  {
    // Numbering, storing and advancing happen under one hold of the lock, so no two packets share
    // a number and a resend request never finds a half-written slot.
    std::lock_guard<std::mutex> lock(udp_lock_);
    net::PutU32(packet, send_sequence_);
    net::PutU32(packet + 4, sub_kind);
    // The length leaves out the first 12 bytes (sequence, sub kind and the length itself): a
    // packet of 44 bytes states 32. Readers of a stored packet add the 12 back.
    net::PutU32(packet + 8, static_cast<uint32_t>(packet_size - 12));
    net::PutU32(packet + 12, side);
    net::PutU32(packet + 16, n);
    // The next sequence is always the send window's base, so its slot exists.
    uint8_t* slot = send_window_.Slot(send_sequence_);
    if (slot) {
      std::memcpy(slot, packet, packet_size);
      send_window_.Mark(send_sequence_);
    }
    send_window_.Advance(1);
    ++send_sequence_;
  }
  // The copy is already in the send window, so the peer can still ask for a packet whose sending
  // failed or that got lost. Packets may leave out of order, since the receive window sorts them.
  return udp_.SendTo(dgram, net::kUdpHeaderBytes + packet_size, peer_ip, peer_udp_port);
}

// Takes no lock itself: TickUDPLink and ReceiveDatagram call it with udp_lock_ held, and that
// mutex cannot be taken twice by one thread.
uint32_t CWSServerClient::SendDatagram(uint32_t kind, const uint8_t* payload, size_t size) {
  uint8_t dgram[net::kUdpMaxBytes];
  if (size > sizeof dgram - net::kUdpHeaderBytes) return net::kNetErrSend;
  net::PutU32(dgram, role == 1 ? 1 : 0);
  net::PutU32(dgram + 4, kind);
  if (size) std::memcpy(dgram + net::kUdpHeaderBytes, payload, size);
  return udp_.SendTo(dgram, net::kUdpHeaderBytes + size, peer_ip, peer_udp_port);
}

// The caller holds udp_lock_. A wait already running is replaced.
void CWSServerClient::ArmResendWait(int n) {
  resend_timer_.Init(n, 120, 1);
  resend_armed_ = 1;
}

void CWSServerClient::StartResendWait() {
  std::lock_guard<std::mutex> lock(udp_lock_);
  // A running wait is left alone. WaitBothKeyData calls this on every held frame, and restarting
  // the timer each time could keep it from ever running out.
  if (!resend_armed_) ArmResendWait(1);
}

void CWSServerClient::TickUDPLink() {
  std::lock_guard<std::mutex> lock(udp_lock_);
  if (!resend_armed_ || !resend_timer_.Elapsed()) return;
  uint32_t base = recv_window_.base();
  // Only the base is asked for, since nothing behind it can be delivered first: with 8 and 9 held
  // and 7 missing, the request names 7. If 7 has arrived meanwhile, nothing is sent.
  if (!recv_window_.Has(base)) {
    uint8_t seq[4];
    net::PutU32(seq, base);
    SendDatagram(net::kUdpResendRequest, seq, sizeof seq);
  }
  // One wait gives at most one request; a frame still held or the next packet beyond the gap arms
  // it again.
  resend_armed_ = 0;
}

uint32_t CWSServerClient::TickPing() {
  if (!udp_.IsOpen() || !ping_.TimerElapsed()) return 0;
  // The bucket changes before the request goes out, so the answer is normally counted in the new
  // second.
  ping_.NextBucket();
  return SendPingRequest(0);
}

// The record carries the start time and the clock it was read from, and the peer sends it back
// unchanged, so nothing about a ping in flight is kept here. Id 0 feeds the running statistics;
// ids from 1 up name a slot in ping_samples_.
uint32_t CWSServerClient::SendPingRequest(uint32_t id) {
  InitQpcTicksPerMs();
  uint8_t record[net::kPingRecordBytes] = {};
  uint32_t clock_kind = g_Qpc.qpf_result ? 0 : 1;
  uint64_t start = clock_kind == 0 ? static_cast<uint64_t>(QueryQpc()) : plat::TimeGetTime();
  net::PutU32(record + kPingId, id);
  net::PutU32(record + kPingClockKind, clock_kind);
  net::PutU64(record + kPingStart, start);
  return SendDatagram(net::kUdpPingRequest, record, sizeof record);
}

uint32_t CWSServerClient::CountPingSamples() {
  std::lock_guard<std::mutex> lock(udp_lock_);
  uint32_t n = 0;
  for (uint32_t s : ping_samples_) n += s != 0xFFFFFFFFu;
  return n;
}

void CWSServerClient::ClearPingSamples() {
  std::lock_guard<std::mutex> lock(udp_lock_);
  std::memset(ping_samples_, 0xFF, sizeof ping_samples_);
}

uint32_t CWSServerClient::SendPortProbe() {
  // The content does not matter: the receiver takes the port from the datagram's source address.
  const uint8_t zero[4] = {};
  return SendDatagram(net::kUdpProbe, zero, sizeof zero);
}

uint32_t CWSServerClient::UDPRecvLoop() {
  for (;;) {
    size_t length = 0;
    uint32_t ip = 0;
    uint16_t port = 0;
    int error = 0;
    int r = udp_.RecvFrom(udp_rx_, sizeof udp_rx_, &length, &ip, &port, &error);
    if (r == net::CUDPSocket::kRecvInterrupted) return 0;
    if (r == net::CUDPSocket::kRecvError) return 1;
    // Any other outcome without data just leads to the next receive; only an interruption or an
    // error ends the thread.
    if (r != net::CUDPSocket::kRecvData) continue;
    ReceiveDatagram(udp_rx_, length, ip, port);
  }
}

void CWSServerClient::ReceiveDatagram(const uint8_t* data, size_t length, uint32_t ip, uint16_t port) {
  // Oversized, short, foreign or wrong-side datagrams are dropped before any field is
  // trusted.
  if (length > net::kUdpMaxBytes || length < net::kUdpHeaderBytes) return;
  if (ip != peer_ip.load()) return;
  if (static_cast<int>(LoadU32(data)) != PeerSide()) return;
  uint32_t kind = LoadU32(data + 4);
  if (kind > net::kUdpMaxKind) return;
  // Held for the whole switch. The helpers called below rely on it and must not lock it again.
  std::lock_guard<std::mutex> lock(udp_lock_);
  const uint8_t* payload = data + net::kUdpHeaderBytes;
  size_t size = length - net::kUdpHeaderBytes;
  switch (kind) {
    case net::kUdpKeyData:
    case net::kUdpResend:
      StoreReceivedKeyData(payload, size);
      break;
    case net::kUdpResendRequest:
      if (size >= 4) AnswerResendRequest(LoadU32(payload));
      break;
    case net::kUdpNotHeld:
      // The peer does not have the packet to send, so the next request waits longer than the usual
      // 1.
      ArmResendWait(20);
      break;
    case net::kUdpProbe:
      // The counter stops at its maximum, so it cannot wrap to 0 and look as if no probe had come.
      if (probe_received != 0xFFFFFFFFu) ++probe_received;
      // Later sends go to the port the probe really came from, which an address translator may
      // have made different from the configured one.
      peer_udp_port = port;
      break;
    case net::kUdpPingRequest:
      if (size >= net::kPingRecordBytes) SendDatagram(net::kUdpPingAnswer, payload, net::kPingRecordBytes);
      break;
    case net::kUdpPingAnswer:
      if (size >= net::kPingRecordBytes) OnPingAnswer(payload);
      break;
    default:
      break;
  }
}

size_t CWSServerClient::SentKeyDatagram(uint32_t seq, uint8_t (&out)[net::kUdpMaxBytes]) {
  std::lock_guard<std::mutex> lock(udp_lock_);
  uint8_t* p = nullptr;
  if (send_window_.Get(seq, &p) != 1) return 0;
  size_t size = LoadU32(p + 8) + 12;
  if (size > net::kUdpMaxBytes - net::kUdpHeaderBytes) return 0;
  net::PutU32(out, role == 1 ? 1 : 0);
  net::PutU32(out + 4, net::kUdpKeyData);
  std::memcpy(out + net::kUdpHeaderBytes, p, size);
  return size + net::kUdpHeaderBytes;
}

uint32_t CWSServerClient::SendSequence() {
  std::lock_guard<std::mutex> lock(udp_lock_);
  return send_sequence_;
}

// Runs with udp_lock_ held. A packet is first stored under its number, then handed on only when
// the base is there: with base 5, packet 6 is kept and arms a resend wait, and when 5 arrives both
// are delivered in order.
void CWSServerClient::StoreReceivedKeyData(const uint8_t* packet, size_t size) {
  if (size < net::kKeyPacketHeaderBytes) return;
  uint32_t n = LoadU32(packet + 16);
  // The count is bounded before it is multiplied, so no wrapped size can pass.
  if (n > net::kKeyPacketMaxEntries) return;
  size_t packet_size = net::kKeyPacketHeaderBytes + net::kKeyEntryBytes * n;
  // The stated length must match the entry count exactly, as SentKeyDatagram and the resend path
  // take a packet's size from this field. Extra bytes at the end of the datagram are ignored.
  if (LoadU32(packet + 8) != packet_size - 12 || size < packet_size) return;
  if (static_cast<int>(LoadU32(packet + 12)) != PeerSide()) return;
  uint32_t seq = LoadU32(packet);
  int c = recv_window_.Classify(seq);
  // Behind the base means delivered already: a late resend, or a duplicate of either
  // kind. A copy of a packet already held is a duplicate too.
  if (c == net::SeqWindow::kOutside || c == net::SeqWindow::kBehind) return;
  if (recv_window_.Has(seq)) return;
  uint8_t* slot = recv_window_.Slot(seq);
  if (!slot) return;
  std::memcpy(slot, packet, packet_size);
  recv_window_.Mark(seq);
  if (!recv_window_.Has(recv_window_.base())) {
    if (!resend_armed_) ArmResendWait(1);
    return;
  }
  // The missing base has come. If another gap lies further on, the next packet or a waiting frame
  // arms the wait again.
  resend_armed_ = 0;
  DeliverBase();
}

void CWSServerClient::DeliverBase() {
  for (;;) {
    uint8_t* p = nullptr;
    uint32_t base = recv_window_.base();
    if (recv_window_.Get(base, &p) != 1) return;
    uint32_t sub = LoadU32(p + 4);
    uint32_t n = LoadU32(p + 16);
    // A packet with a higher sub kind adds no entries but still moves the window on, so it cannot
    // block those after it.
    if (sub <= net::kKeySubEnd) {
      std::lock_guard<std::mutex> lock(key_lock_);
      KeyQueue& q = queues_[PeerSide()];
      // A packet is queued whole or not at all. The return also skips the advance, so nothing
      // behind it is delivered either.
      if (q.count + n > net::kKeyQueueEntries) {
        // The peer is further ahead than any delay allows: the packet is dropped and
        // the link ends.
        link_status = kLinkLost;
        return;
      }
      for (uint32_t i = 0; i < n; ++i) {
        KeyDataEntry e = ReadEntry(p + net::kKeyPacketHeaderBytes + net::kKeyEntryBytes * i);
        if (e.flags & net::kKeyFlagEndMarker) peer_end_received_ = true;
        q.entries[q.count++] = e;
      }
    }
    // Advanced only after the entries are read, because p points into the slot being given up.
    recv_window_.Advance(1);
  }
}

void CWSServerClient::AnswerResendRequest(uint32_t seq) {
  uint8_t* p = nullptr;
  int g = send_window_.Get(seq, &p);
  if (g == 1) {
    size_t size = LoadU32(p + 8) + 12;
    if (size <= net::SeqWindow::kSlotBytes) SendDatagram(net::kUdpResend, p, size);
  } else if (g == 0) {
    uint8_t s[4];
    net::PutU32(s, seq);
    SendDatagram(net::kUdpNotHeld, s, sizeof s);
  }
}

void CWSServerClient::OnPingAnswer(const uint8_t* record) {
  uint32_t id = LoadU32(record + kPingId);
  uint32_t clock_kind = LoadU32(record + kPingClockKind);
  uint64_t start = net::LoadU64(record + kPingStart);
  // The start time comes back from the peer, so it may be anything: the elapsed time is an
  // unsigned difference (a start "after now" wraps to a huge one), and a round trip longer
  // than a ping waits for its answer is no sample.
  uint32_t t = 0;
  if (clock_kind == 0) {
    const auto ticks_per_ms = static_cast<uint64_t>(g_Qpc.ticks_per_ms);
    const uint64_t ticks = static_cast<uint64_t>(QueryQpc()) - start;
    if (ticks > ticks_per_ms * net::kPingWaitMs) return;
    // Samples are in hundredths of a millisecond: at 10000 ticks per millisecond, 123400 ticks
    // give 1234, which is 12.34 ms.
    t = static_cast<uint32_t>(ticks * 100 / ticks_per_ms);
  } else if (clock_kind == 1) {
    // The 32-bit difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    const uint32_t ms = plat::TimeGetTime() - static_cast<uint32_t>(start);
    if (ms > net::kPingWaitMs) return;
    t = ms * 100;
  }
  if (id == 0) {
    ping_.AddSample(t);
  } else if (id <= net::kPingSampleCount && ping_samples_[id - 1] == 0xFFFFFFFFu) {
    ping_samples_[id - 1] = t;
  }
}

// Free functions over the program's transport.
int WaitBothKeyData(const PadWireInput& a, const PadWireInput& b, uint32_t extra) {
  return WSServerClient.WaitBothKeyData(a, b, extra);
}
void PopKeyData(int side, PadWireInput* a, PadWireInput* b, uint32_t* extra, uint32_t* flags) {
  WSServerClient.PopKeyData(side, a, b, extra, flags);
}
uint32_t QueueKeyDelayEntries(const PadWireInput& a, const PadWireInput& b) {
  return WSServerClient.QueueKeyDelayEntries(a, b);
}
uint32_t SendKeyDataEnd() { return WSServerClient.SendKeyDataEnd(); }
int WaitKeyDataIdle() { return WSServerClient.WaitKeyDataIdle(); }
void StartResendWait() { WSServerClient.StartResendWait(); }
void ClearKeyQueues() { WSServerClient.ClearKeyQueues(); }
void TickUDPLink() { WSServerClient.TickUDPLink(); }

int PopPairedInputMarks() {
  // Takes one mark from both sides or none, so an unpaired mark stays for a later call: counts 2
  // and 1 become 1 and 0, and the next call returns 0.
  if (NetReadyCounts[0] == 0 || NetReadyCounts[1] == 0) return 0;
  --NetReadyCounts[0];
  --NetReadyCounts[1];
  return 1;
}
