// The transport on loopback: the control-message flow of a link, the accept policy, the
// end of a link from either side, keep-alive, and the message reader against malformed
// and split input; plus the scrambler and the sequence window.
#include <gtest/gtest.h>

#include <cstring>

#include "net/NetTestPeers.h"
#include "net/NetVersus.h"
#include "net/RandCodeProtect.h"
#include "net/SeqWindow.h"
#include "net/WSServerClient.h"

namespace {

using net_test::Bytes;
using net_test::LinkedPair;
using net_test::Peer;
using net_test::RawTcp;

TEST(RandCodeProtect, GoldenVectorAndRoundTrip) {
  uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  CRandEncodeDataProtect enc;
  enc.SetSeed(0x12345678, 0);
  enc.ScrambleEncode(data, sizeof data);
  const uint8_t golden[10] = {0xA6, 0xCA, 0x6F, 0x64, 0x02, 0xE4, 0x79, 0x12, 0x70, 0xC2};
  EXPECT_EQ(0, std::memcmp(data, golden, sizeof data));
  EXPECT_EQ(enc.running_sum, 0x76E9AFDAu);

  CRandDecodeDataProtect dec;
  dec.SetSeed(0x12345678, enc.running_sum);
  dec.ScrambleDecode(data, sizeof data);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(data[i], i + 1);
  EXPECT_EQ(dec.running_sum, 0u);
}

TEST(RandCodeProtect, AFlippedBitLeavesANonZeroSum) {
  uint8_t block[116] = {};
  CRandEncodeDataProtect enc;
  enc.SetSeed(99, 0);
  enc.ScrambleEncode(block, sizeof block);
  block[40] ^= 0x10;
  CRandDecodeDataProtect dec;
  dec.SetSeed(99, enc.running_sum);
  dec.ScrambleDecode(block, sizeof block);
  EXPECT_NE(dec.running_sum, 0u);
}

TEST(SeqWindow, ClassifyGetAndAdvanceAcrossTheWrap) {
  struct Case {
    uint32_t base;
  } cases[] = {{0}, {0x7FFFFFF0u}, {0xFFFFFFF0u}};
  for (const Case& c : cases) {
    auto w = std::make_unique<net::SeqWindow>();
    w->Reset();
    w->Advance(static_cast<int32_t>(c.base));
    ASSERT_EQ(w->base(), c.base);
    EXPECT_EQ(w->Classify(c.base), net::SeqWindow::kAtBase);
    EXPECT_EQ(w->Classify(c.base + 49), net::SeqWindow::kAhead);
    EXPECT_EQ(w->Classify(c.base + 50), net::SeqWindow::kOutside);
    EXPECT_EQ(w->Classify(c.base - 50), net::SeqWindow::kBehind);
    EXPECT_EQ(w->Classify(c.base - 51), net::SeqWindow::kOutside);
    EXPECT_EQ(w->Get(c.base + 50, nullptr), -1);
    EXPECT_EQ(w->Get(c.base + 3, nullptr), 0);
    w->Slot(c.base + 3)[0] = 7;
    w->Mark(c.base + 3);
    uint8_t* p = nullptr;
    EXPECT_EQ(w->Get(c.base + 3, &p), 1);
    EXPECT_EQ(p[0], 7);
    // Three steps on, the slot is at offset 0; 47 more and it is behind; 50 more and its
    // slot has come round again as a fresh one.
    w->Advance(3);
    EXPECT_TRUE(w->Has(c.base + 3));
    w->Advance(47);
    EXPECT_TRUE(w->Has(c.base + 3));
    w->Advance(4);
    EXPECT_FALSE(w->Has(c.base + 3));
    EXPECT_EQ(w->Classify(c.base + 3), net::SeqWindow::kOutside);
  }
}

// A raw peer linked to a host transport: the host reads exact bytes.
struct RawLink {
  Peer host;
  RawTcp raw;
  bool Open() {
    if (!net_test::StartHost(host) || !raw.Connect(net_test::ListenPort(*host.t))) return false;
    return net_test::PumpUntil({&host}, [&] { return host.t->link_status == CWSServerClient::kLinkUp; });
  }
  void Settle(int ms = 60) {
    net_test::PumpUntil({&host}, [] { return false; }, ms);
  }
  // Sends a marker message (24) and waits until the host has read it: all before is done.
  bool Sync() {
    host.t->last_event = 0;
    if (!raw.Send(Bytes().U32(24).b)) return false;
    return net_test::PumpUntil({&host}, [&] { return host.t->last_event == 24; });
  }
};

TEST(Transport, LinkFlowCarriesEveryControlMessage) {
  net_test::ScopedVirtualClock vc;
  LinkedPair p;
  ASSERT_TRUE(p.Link());
  CWSServerClient& h = *p.host.t;
  CWSServerClient& c = *p.client.t;
  EXPECT_EQ(h.role, 0);
  EXPECT_EQ(c.role, 1);

  // Hellos both ways, then the version handshake.
  std::strcpy(h.player_texts[0].text1, "HOSTNAME");
  h.result_counters[0].counts[1] = 77;
  h.own_vs_data.words[0] = 5;
  ASSERT_EQ(h.SendHelloMessage(), 0u);
  ASSERT_TRUE(p.PumpUntil([&] { return c.last_event == CWSServerClient::kHelloAccepted; }));
  EXPECT_STREQ(c.player_texts[0].text1, "HOSTNAME");
  EXPECT_EQ(c.result_counters[0].counts[1], 77u);
  EXPECT_EQ(c.peer_vs_data.words[0], 5u);
  ASSERT_EQ(c.SendHelloMessage(), 0u);
  ASSERT_TRUE(p.PumpUntil([&] { return h.last_event == CWSServerClient::kHelloAccepted; }));
  ASSERT_EQ(h.SendNetMessage(1), 0u);
  ASSERT_TRUE(p.PumpUntil([&] { return c.last_event == 1; }));
  ASSERT_EQ(c.SendNetMessageValue(2, 10700), 0u);
  ASSERT_TRUE(p.PumpUntil([&] { return h.last_event == 2; }));
  EXPECT_EQ(h.peer_version, 10700u);
  ASSERT_EQ(h.SendNetMessage(14), 0u);
  ASSERT_TRUE(p.PumpUntil([&] { return c.last_event == 14; }));

  // Battle settings and the client's port.
  h.BuildBattleSettingsBlock(3, 1, 2);
  ASSERT_EQ(h.SendNetMessage(16), 0u);
  ASSERT_TRUE(p.PumpUntil([&] { return c.last_event == 16; }));
  EXPECT_EQ(0, std::memcmp(c.battle_settings, h.battle_settings, sizeof h.battle_settings));
  EXPECT_EQ(c.battle_settings[1], 3u);
  c.own_udp_port = 40001;
  ASSERT_EQ(c.SendNetMessage(17), 0u);
  ASSERT_TRUE(p.PumpUntil([&] { return h.last_event == 17; }));
  EXPECT_EQ(h.peer_udp_port.load(), 40001);

  // Keep-alive probes are answered and reset the unanswered count.
  h.StartKeepAlive();
  c.StartKeepAlive();
  vc.clock.AdvanceMs(1000);
  EXPECT_EQ(h.TickKeepAlive(), 0u);
  EXPECT_EQ(h.keep_alive.unanswered, 1u);
  ASSERT_TRUE(p.PumpUntil([&] { return h.keep_alive.unanswered == 0; }));

  // Game adjust: a batch larger than the new delay falls back to 1.
  c.key_batch_size = 6;
  ASSERT_EQ(h.SendGameAdjust(10, 12, 4), 0u);
  ASSERT_TRUE(p.PumpUntil([&] { return c.last_event == 25; }));
  EXPECT_EQ(c.key_delay, 4u);
  EXPECT_EQ(c.key_batch_size, 1u);
  EXPECT_EQ(c.game_adjust[0], 10u);

  // The agreed-value barrier.
  EXPECT_EQ(h.GetAgreedSyncValue(), -100);
  h.SendSyncValue(7);
  EXPECT_EQ(h.GetAgreedSyncValue(), -100);
  c.SendSyncValue(7);
  ASSERT_TRUE(p.PumpUntil([&] { return h.GetAgreedSyncValue() == 7 && c.GetAgreedSyncValue() == 7; }));
  h.ShiftSyncValues();
  EXPECT_EQ(h.GetAgreedSyncValue(), -100);

  // Ready marks pair up one sent with one received.
  EXPECT_EQ(h.ConsumeSyncMarkPair(), 0);
  ASSERT_EQ(h.SendNetMessage(27), 0u);
  ASSERT_EQ(c.SendNetMessage(27), 0u);
  ASSERT_TRUE(p.PumpUntil([&] { return h.sync_marks_received == 1; }));
  EXPECT_EQ(h.ConsumeSyncMarkPair(), 1);
  EXPECT_EQ(h.ConsumeSyncMarkPair(), 0);

  // Sends that have their own senders, or no type, send nothing.
  EXPECT_EQ(h.SendNetMessage(32), 0u);
  EXPECT_EQ(h.SendNetMessageOn(25, h.game_socket()), 0u);
}

TEST(Transport, ASecondClientIsRefusedAsBusyAndTheFirstLinkGoesOn) {
  LinkedPair p;
  ASSERT_TRUE(p.Link());
  Peer second;
  second.t->Init();
  ASSERT_EQ(second.t->OpenClientSocket(second.window.get()), 0u);
  std::string port = std::to_string(net_test::ListenPort(*p.host.t));
  second.t->ConnectToHost("127.0.0.1", port.c_str());
  ASSERT_TRUE(net_test::PumpUntil({&p.host, &p.client, &second},
                                  [&] { return second.t->link_status == CWSServerClient::kLinkBusy; }));
  // Its close after the refusal keeps the status.
  net_test::PumpUntil({&p.host, &second}, [] { return false; }, 50);
  EXPECT_EQ(second.t->link_status, CWSServerClient::kLinkBusy);
  EXPECT_EQ(second.t->last_event, 15u);
  ASSERT_EQ(p.host.t->SendNetMessage(24), 0u);
  ASSERT_TRUE(p.PumpUntil([&] { return p.client.t->last_event == 24; }));
  EXPECT_EQ(p.host.t->link_status, CWSServerClient::kLinkUp);
}

TEST(Transport, PeerCloseIsALostLinkButAKillIsNot) {
  LinkedPair p;
  ASSERT_TRUE(p.Link());
  ASSERT_TRUE(p.LinkUdp());
  CWSServerClient& h = *p.host.t;
  CWSServerClient& c = *p.client.t;
  EXPECT_EQ(h.IsNetLinkClosed(), 0);
  ASSERT_EQ(c.SendKillGameSession(), 0u);
  EXPECT_EQ(c.end_handshake, 1u);
  ASSERT_TRUE(p.PumpUntil([&] { return h.last_event == 31; }));
  h.CloseGameSockets();
  // The client asked for the end itself: the peer's close is no loss to it.
  net_test::PumpUntil({&p.client}, [&] { return c.link_status == CWSServerClient::kLinkLost; });
  EXPECT_EQ(c.IsNetLinkClosed(), 0);

  LinkedPair q;
  ASSERT_TRUE(q.Link());
  q.client.t->CloseGameSockets();
  ASSERT_TRUE(q.PumpUntil([&] { return q.host.t->link_status == CWSServerClient::kLinkLost; }));
  EXPECT_EQ(q.host.t->IsNetLinkClosed(), 1);
  EXPECT_EQ(q.host.t->IsNetLinkClosed(), 1);
}

TEST(Transport, Message35AndAKeepAliveTimeOutEndTheLink) {
  net_test::ScopedVirtualClock vc;
  RawLink l;
  ASSERT_TRUE(l.Open());
  ASSERT_TRUE(l.raw.Send(Bytes().U32(35).b));
  ASSERT_TRUE(net_test::PumpUntil({&l.host}, [&] { return l.host.t->link_status == CWSServerClient::kLinkLost; }));
  EXPECT_EQ(l.host.t->IsNetLinkClosed(), 1);

  // A peer that never answers: lost on the 31st unanswered second, reported once.
  LinkedPair q;
  ASSERT_TRUE(q.Link());
  CWSServerClient& h = *q.host.t;
  h.StartKeepAlive();
  int lost = 0;
  for (int second = 1; second <= 40; ++second) {
    vc.clock.AdvanceMs(1000);
    uint32_t r = h.TickKeepAlive();
    // The client's probe answers never get read: its window is not pumped.
    if (r == net::kNetErrKeepAliveLost) {
      ++lost;
      EXPECT_EQ(second, 31);
    }
  }
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(h.IsNetLinkClosed(), 1);
}

TEST(Transport, AGameLoopThatStopsIsEndedByThePeersProbes) {
  net_test::ScopedVirtualClock vc;
  LinkedPair p;
  ASSERT_TRUE(p.Link());
  CWSServerClient& h = *p.host.t;
  CWSServerClient& c = *p.client.t;
  h.StartKeepAlive();
  c.StartKeepAlive();
  // The client's window still runs, but its frames (TickKeepAlive) do not.
  for (int second = 0; second < 40 && c.link_status == CWSServerClient::kLinkUp; ++second) {
    vc.clock.AdvanceMs(1000);
    h.TickKeepAlive();
    uint32_t before = h.keep_alive.unanswered;
    p.PumpUntil([&] { return h.keep_alive.unanswered < before || c.link_status != CWSServerClient::kLinkUp; });
  }
  EXPECT_EQ(c.keep_alive.stalled, 1u);
  EXPECT_EQ(c.IsNetLinkClosed(), 1);
  ASSERT_TRUE(p.PumpUntil([&] { return h.link_status == CWSServerClient::kLinkLost; }));
  EXPECT_EQ(h.IsNetLinkClosed(), 1);
}

TEST(Transport, ALostLinkChecksTheServerAddressOnAWorker) {
  // A dotted address is looked up backwards: a network that is down has no entry for it.
  struct Case {
    const char* address;
    uint32_t resolved;
  } cases[] = {{"127.0.0.1", 1}, {"198.51.100.20", 0}, {"server.test", 1}, {"nowhere.test", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    net_test::ScopedResolver names;
    names.resolver.reverse.insert("127.0.0.1");
    names.resolver.table["server.test"] = "127.0.0.1";
    LinkedPair p;
    ASSERT_TRUE(p.Link());
    CWSServerClient& h = *p.host.t;
    h.host_check.armed = 1;
    std::snprintf(h.host_check.address, sizeof h.host_check.address, "%s", c.address);
    p.client.t->CloseGameSockets();
    ASSERT_TRUE(p.PumpUntil([&] { return h.host_check.done == 1; }));
    EXPECT_EQ(h.host_check.resolved.load(), c.resolved);
  }
}

// At exit the main window is freed right after the network shut-down: by then no socket of
// the program's transport may be left to post an event to it, nor a receive thread running.
TEST(Transport, CleanupWinSockClosesEverySocketOfTheProgramsTransport) {
  std::unique_ptr<plat::Window> window = plat::Window::CreateHeadless({});
  CWSServerClient& h = WSServerClient;
  h.Init();
  ASSERT_EQ(h.OpenListenSocket(window.get(), "0"), 0u);
  ASSERT_EQ(h.StartListening(), 0u);
  Peer client;
  client.t->Init();
  ASSERT_EQ(client.t->OpenClientSocket(client.window.get()), 0u);
  const std::string port = std::to_string(net_test::ListenPort(h));
  const uint32_t r = client.t->ConnectToHost("127.0.0.1", port.c_str());
  ASSERT_TRUE(r == 0 || r == net::kNetErrConnectPending);
  ASSERT_TRUE(net_test::PumpUntil({&client}, [&] {
    plat::WindowMessage m;
    while (window->PollMessage(m)) {
      if (m.id == CWSServerClient::kSocketMessage) h.OnNetSocketEvent(m.wparam, m.lparam);
    }
    return h.link_status == CWSServerClient::kLinkUp && client.t->link_status == CWSServerClient::kLinkUp;
  }));
  ASSERT_EQ(h.StartUDPLink("0", "0"), 0u);
  ASSERT_TRUE(h.UdpRunning());

  CleanupWinSock();
  EXPECT_EQ(h.listen_socket(), plat::net::kInvalidSocket);
  EXPECT_EQ(h.game_socket(), plat::net::kInvalidSocket);
  EXPECT_FALSE(h.UdpRunning());
}

TEST(Transport, ConnectFailures) {
  net_test::ScopedResolver names;
  Peer p;
  p.t->Init();
  ASSERT_EQ(p.t->OpenClientSocket(p.window.get()), 0u);
  EXPECT_EQ(p.t->role, 1);
  // The all-zero address is no host, as on Windows.
  EXPECT_EQ(p.t->ConnectToHost("0.0.0.0", "46318"), net::kNetErrConnect);
  EXPECT_EQ(p.t->ConnectToHost("nowhere.test", "46318"), net::kNetErrResolve);
  // A refused connect comes back as the connect event's error.
  net_test::RawUdp no_listener;
  uint32_t r = p.t->ConnectToHost("127.0.0.1", std::to_string(no_listener.Port()).c_str());
  ASSERT_TRUE(r == 0 || r == net::kNetErrConnectPending);
  ASSERT_TRUE(net_test::PumpUntil({&p}, [&] { return p.t->GetLastSocketError() != 0; }));
  EXPECT_EQ(p.t->link_status, CWSServerClient::kLinkNone);
  Peer q;
  q.t->Init();
  EXPECT_EQ(q.t->SendNetMessageValue(2, 1), 0u);  // no game socket: nothing sent
  EXPECT_EQ(q.t->SendNetMessage(1), net::kNetErrSend);
}

TEST(Transport, GameSessionClock) {
  net_test::ScopedVirtualClock vc;
  CWSServerClient t;
  EXPECT_EQ(t.GetNetSessionSeconds(), 0u);
  t.StartNetStopwatch();
  vc.clock.AdvanceMs(125500);
  t.SendKillGameSession();
  EXPECT_EQ(t.GetNetSessionSeconds(), 125u);
  CWSServerClient u;
  u.StartNetStopwatch();
  vc.clock.AdvanceMs(int64_t{360000} * 1000);
  u.SendKillGameSession();
  EXPECT_EQ(u.GetNetSessionSeconds(), 359999u);
}

std::vector<uint8_t> HelloBytes(uint32_t marker, uint32_t kind, uint32_t match, bool flip) {
  uint8_t block[116] = {};
  std::memcpy(block + 12, "PEERNAME", 8);
  CRandEncodeDataProtect enc;
  enc.SetSeed(1234, 0);
  enc.ScrambleEncode(block, sizeof block);
  if (flip) block[60] ^= 1;
  Bytes b;
  b.U32(4).U32(1234).U32(enc.running_sum);
  b.b.insert(b.b.end(), block, block + 116);
  b.U32(marker).U32(kind).U32(match);
  for (int i = 0; i < 7; ++i) b.U32(100 + i);
  return b.b;
}

TEST(Transport, SplitMessagesAreReadWholeAndInOrder) {
  RawLink l;
  ASSERT_TRUE(l.Open());
  CWSServerClient& h = *l.host.t;
  std::vector<uint8_t> m16 = Bytes().U32(16).U32(11).U32(3).U32(1).U32(4).U32(0).U32(0).b;
  for (size_t i = 0; i < m16.size(); ++i) {
    ASSERT_TRUE(l.raw.Send({m16[i]}));
    l.Settle(5);
    if (i + 1 < m16.size()) {
      ASSERT_NE(h.last_event, 16u);
    }
  }
  ASSERT_TRUE(net_test::PumpUntil({&l.host}, [&] { return h.last_event == 16; }));
  EXPECT_EQ(h.battle_settings[0], 11u);
  EXPECT_EQ(h.battle_settings[3], 4u);
  // Two messages in one segment: both handled, in order.
  ASSERT_TRUE(l.raw.Send(Bytes().U32(2).U32(555).U32(17).U16(4321).b));
  ASSERT_TRUE(net_test::PumpUntil({&l.host}, [&] { return h.last_event == 17; }));
  EXPECT_EQ(h.peer_version, 555u);
  EXPECT_EQ(h.peer_udp_port.load(), 4321);
}

TEST(Transport, MalformedMessagesAreDropped) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::function<void(CWSServerClient&)> check;
  };
  std::vector<Case> cases = {
      {"type 0", Bytes().U32(0).b, [](CWSServerClient& h) { EXPECT_EQ(h.link_status, 0); }},
      {"type 36", Bytes().U32(36).b, [](CWSServerClient& h) { EXPECT_EQ(h.link_status, 0); }},
      {"delay 1000", Bytes().U32(25).U32(1).U32(2).U32(1000).Zeros(40).b,
       [](CWSServerClient& h) { EXPECT_EQ(h.key_delay, 6u); EXPECT_EQ(h.game_adjust[0], 0u); }},
      {"28 for our side", Bytes().U32(28).U32(0).U32(9).b,
       [](CWSServerClient& h) { EXPECT_EQ(h.sync_values[0].count, 0u); EXPECT_EQ(h.sync_values[1].count, 0u); }},
      {"28 for the peer", Bytes().U32(28).U32(1).U32(9).b,
       [](CWSServerClient& h) { EXPECT_EQ(h.sync_values[1].count, 1u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawLink l;
    ASSERT_TRUE(l.Open());
    ASSERT_TRUE(l.raw.Send(c.bytes));
    ASSERT_TRUE(l.Sync());
    c.check(*l.host.t);
  }
}

TEST(Transport, Message32TextIsSkippedWhateverItsLength) {
  RawLink l;
  ASSERT_TRUE(l.Open());
  // A short text, then a message: the message is read.
  ASSERT_TRUE(l.raw.Send(Bytes().U32(32).U32(5).Zeros(5).b));
  ASSERT_TRUE(l.Sync());
  l.host.t->last_event = 0;
  // A text claiming 2^31 bytes swallows what follows, without a buffer of that size.
  ASSERT_TRUE(l.raw.Send(Bytes().U32(32).U32(0x80000000u).Zeros(3000).b));
  l.raw.Send(Bytes().U32(24).b);
  l.Settle(100);
  EXPECT_NE(l.host.t->last_event, 24u);
  EXPECT_EQ(l.host.t->link_status, 0);
}

TEST(Transport, HelloOutcomes) {
  struct Case {
    const char* name;
    uint32_t marker, kind, match, local_kind, local_match;
    bool flip;
    uint32_t outcome;
    bool texts_stored;
  } cases[] = {
      {"accepted", 1, 0, 5, 0, 9, false, 10, true},
      {"matched, same number", 1, 1, 5, 1, 5, false, 10, true},
      {"matched, other number", 1, 1, 5, 1, 6, false, 9, false},
      {"kinds 1 and 0", 1, 1, 5, 0, 5, false, 9, false},
      {"flipped bit", 1, 0, 0, 0, 0, true, 6, false},
      {"marker 0", 0, 0, 0, 0, 0, false, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawLink l;
    ASSERT_TRUE(l.Open());
    CWSServerClient& h = *l.host.t;
    h.link_kind = c.local_kind;
    h.match_number = c.local_match;
    ASSERT_TRUE(l.raw.Send(HelloBytes(c.marker, c.kind, c.match, c.flip)));
    ASSERT_TRUE(net_test::PumpUntil({&l.host}, [&] { return h.last_event != 0; }));
    EXPECT_EQ(h.last_event, c.outcome);
    EXPECT_EQ(std::strcmp(h.player_texts[1].text1, "PEERNAME") == 0, c.texts_stored);
    // The fields after a bad marker were read with the message: the stream stays in step.
    ASSERT_TRUE(l.Sync());
  }
}

TEST(Transport, ALongPeerTextIsCutToItsField) {
  RawLink l;
  ASSERT_TRUE(l.Open());
  uint8_t block[116] = {};
  std::memset(block + 12, 'A', 25);
  CRandEncodeDataProtect enc;
  enc.SetSeed(5, 0);
  enc.ScrambleEncode(block, sizeof block);
  Bytes b;
  b.U32(4).U32(5).U32(enc.running_sum);
  b.b.insert(b.b.end(), block, block + 116);
  b.U32(1).U32(0).U32(0).Zeros(28);
  ASSERT_TRUE(l.raw.Send(b.b));
  ASSERT_TRUE(net_test::PumpUntil({&l.host}, [&] { return l.host.t->last_event == 10; }));
  EXPECT_EQ(std::strlen(l.host.t->player_texts[1].text1), 24u);
}

}  // namespace
