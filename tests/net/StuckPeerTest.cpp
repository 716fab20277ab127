// A peer that stops giving what this side waits for, or that sends what no peer should: a
// forged or corrupted ping answer, refusals after a loss, a closed connection after a
// refusal, forged agreed values, key data or an end marker that never come. Each is met
// over a loopback link as a peer would cause it; the waits run on a virtual clock.
#include <gtest/gtest.h>

#include <cstring>

#include "net/NetTestPeers.h"
#include "net/NetVersus.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"

namespace {

using net_test::Bytes;
using net_test::RawTcp;
using net_test::RawUdp;

constexpr uint32_t kSecondMs = 1000;

// A transport of either role whose peer is this test: a raw TCP connection and a raw UDP
// socket on 127.0.0.1 (the address the transport takes datagrams from).
struct RawPeerRig {
  net_test::ScopedVirtualClock vc;
  net_test::Peer host;
  RawTcp tcp;
  RawUdp udp;

  bool Open() {
    if (!net_test::StartHost(host) || !tcp.Connect(net_test::ListenPort(*host.t))) return false;
    if (!Pump([&] { return host.t->link_status == CWSServerClient::kLinkUp; })) return false;
    if (host.t->StartUDPLink("0", "0") != 0) return false;
    host.t->peer_udp_port = udp.Port();
    return true;
  }
  CWSServerClient& T() { return *host.t; }
  bool Pump(const std::function<bool()>& done) { return net_test::PumpUntil({&host}, done); }
  void Send(const Bytes& b) { ASSERT_TRUE(tcp.Send(b.b)); }
};

// Plays one side's frames through the per-frame exchange of every linked scene.
struct FramePlayer {
  CAppJoystickWindows pads;
  NetSyncStatsRecord stats;
  CAppJoystick* saved_pads = AppJoystick;
  uint8_t saved_side = LocalPlayerSide;
  FramePlayer() { pads.UpdateKeyMaps(); }
  ~FramePlayer() {
    AppJoystick = saved_pads;
    LocalPlayerSide = saved_side;
  }
  int Frame(CWSServerClient& t) {
    AppJoystick = &pads;
    LocalPlayerSide = static_cast<uint8_t>(t.role == 1 ? 1 : 0);
    int r = SyncNetInput(t, stats);
    t.TickUDPLink();
    return r;
  }
};

// True once the far end has shut the connection; what is still on the way is read first.
bool PeerClosed(RawTcp& tcp) {
  uint8_t b[256];
  for (;;) {
    ssize_t n = ::recv(tcp.fd, b, sizeof b, 0);
    if (n <= 0) return n == 0;
  }
}

// Frames of one side until the per-frame exchange leaves for the select scene, each a
// second of the clock apart; the number of seconds it took.
int SecondsUntilTheSelectScene(net_test::ScopedVirtualClock& vc, net_test::Peer& peer, FramePlayer& player,
                               int max_seconds) {
  SceneId = 1;
  for (int s = 0; s <= max_seconds; ++s) {
    peer.Pump();
    player.Frame(*peer.t);
    if (SceneId == kSceneNetVSSelect) return s;
    vc.clock.AdvanceMs(kSecondMs);
  }
  return -1;
}

// A round trip whose start time came back changed, or was forged outright, is no sample:
// not in the ping test's samples, not in the running ping's buckets (and no signed
// overflow on the way, which the sanitizer build would stop at).
TEST(StuckPeer, ACorruptedOrForgedPingStartIsNoSampleOnEitherSide) {
  struct Case {
    const char* name;
    uint32_t clock_kind;
    // From the start the transport sent to the start that comes back.
    uint64_t (*change)(uint64_t sent);
  };
  const Case cases[] = {
      {"top bit flipped", 0, [](uint64_t s) { return s ^ (uint64_t{1} << 63); }},
      {"bit 62 flipped", 0, [](uint64_t s) { return s ^ (uint64_t{1} << 62); }},
      {"bit 40 flipped", 0, [](uint64_t s) { return s ^ (uint64_t{1} << 40); }},
      {"a start after now", 0, [](uint64_t s) { return s + 1'000'000; }},
      {"the lowest start", 0, [](uint64_t) { return uint64_t{0x8000000000000000}; }},
      {"the highest start", 0, [](uint64_t) { return uint64_t{0x7FFFFFFFFFFFFFFF}; }},
      {"milliseconds after now", 1, [](uint64_t) { return uint64_t{5}; }},
      {"milliseconds two seconds back", 1, [](uint64_t) { return uint64_t{0xFFFFF830u}; }},
  };
  for (int side : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (side ? ", client" : ", host"));
      RawPeerRig rig;
      ASSERT_TRUE(rig.Open());
      CWSServerClient& t = rig.T();
      t.role = side;  // the raw peer then sends as the other side
      t.ping_data().Reset();
      for (uint32_t id : {0u, 3u}) {
        ASSERT_EQ(t.SendPingRequest(id), 0u);
        std::vector<uint8_t> request = rig.udp.Recv();
        ASSERT_EQ(request.size(), net::kUdpHeaderBytes + net::kPingRecordBytes);
        uint8_t* record = request.data() + net::kUdpHeaderBytes;
        uint64_t start = net::LoadU64(record + 16);
        net::PutU32(record + 8, c.clock_kind);
        net::PutU64(record + 16, c.change(start));
        Bytes answer;
        answer.U32(static_cast<uint32_t>(1 - side)).U32(net::kUdpPingAnswer);
        answer.b.insert(answer.b.end(), record, record + net::kPingRecordBytes);
        rig.udp.SendTo(answer.b, t.UdpLocalPort());
      }
      // A true echo after them shows that the answers were read, and in order.
      ASSERT_EQ(t.SendPingRequest(5), 0u);
      std::vector<uint8_t> good = rig.udp.Recv();
      ASSERT_FALSE(good.empty());
      net::PutU32(good.data(), static_cast<uint32_t>(1 - side));
      net::PutU32(good.data() + 4, net::kUdpPingAnswer);
      rig.udp.SendTo(good, t.UdpLocalPort());
      ASSERT_TRUE(net_test::WaitFor([&] { return t.CountPingSamples() == 1; }));
      EXPECT_EQ(t.PingSample(2), 0xFFFFFFFFu);
      EXPECT_EQ(t.PingSample(4), 0u) << "no virtual time passed";
      EXPECT_EQ(t.ping_data().GetBucket(0).count, 0u);
    }
  }
}

// A round trip longer than a ping waits for its answer is dropped too.
TEST(StuckPeer, AnAnswerLaterThanAPingWaitsIsNoSample) {
  for (uint32_t late_ms : {net::kPingWaitMs, net::kPingWaitMs + 1}) {
    SCOPED_TRACE(late_ms);
    RawPeerRig rig;
    ASSERT_TRUE(rig.Open());
    CWSServerClient& t = rig.T();
    ASSERT_EQ(t.SendPingRequest(1), 0u);
    std::vector<uint8_t> echo = rig.udp.Recv();
    ASSERT_FALSE(echo.empty());
    net::PutU32(echo.data(), 1);
    net::PutU32(echo.data() + 4, net::kUdpPingAnswer);
    rig.vc.clock.AdvanceMs(late_ms);
    rig.udp.SendTo(echo, t.UdpLocalPort());
    if (late_ms == net::kPingWaitMs) {
      ASSERT_TRUE(net_test::WaitFor([&] { return t.CountPingSamples() == 1; }));
      EXPECT_EQ(t.PingSample(0), late_ms * 100);
    } else {
      EXPECT_FALSE(net_test::WaitFor([&] { return t.CountPingSamples() != 0; }, 200));
    }
  }
}

// A loss is never hidden by what the peer sends after it, and a closed connection ends the
// link whatever was answered on it before.
TEST(StuckPeer, ALossStaysALossAndAClosedConnectionEndsTheLink) {
  struct Case {
    const char* name;
    std::vector<uint32_t> messages;
    bool close;
  };
  const Case cases[] = {
      {"stall, then refusal", {35, 26}, false},
      {"stall, then every refusal and busy", {35, 3, 5, 11, 12, 13, 15, 23, 26}, false},
      {"refusal, then close", {26}, true},
      {"version refusal, then close", {3}, true},
      {"probe failure, then close", {23}, true},
      {"busy, then close", {15}, true},
      {"stall, refusal, then close", {35, 26}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeerRig rig;
    ASSERT_TRUE(rig.Open());
    for (uint32_t m : c.messages) rig.Send(Bytes().U32(m));
    const uint32_t last = c.messages.back();
    ASSERT_TRUE(rig.Pump([&] { return rig.T().last_event == last || last == 35; }));
    if (c.close) ::shutdown(rig.tcp.fd, SHUT_RDWR);
    ASSERT_TRUE(rig.Pump([&] { return rig.T().IsNetLinkClosed() == 1; })) << "status " << rig.T().link_status;
    EXPECT_EQ(rig.T().link_status, CWSServerClient::kLinkLost);
    // The per-frame exchange of a linked scene leaves for the select scene.
    FramePlayer player;
    SceneId = 1;
    player.Frame(rig.T());
    EXPECT_EQ(SceneId, static_cast<uint32_t>(kSceneNetVSSelect));
  }
}

// The client's busy answer is the one the connect flows retry on: a host's close after it
// keeps it (and the host's own first link is not touched, see the transport's tests).
TEST(StuckPeer, ABusyAnswerAndItsCloseStayBusyForTheConnectFlows) {
  net_test::LinkedPair pair;
  ASSERT_TRUE(pair.Link());
  net_test::Peer second;
  second.t->Init();
  ASSERT_EQ(second.t->OpenClientSocket(second.window.get()), 0u);
  const std::string port = std::to_string(net_test::ListenPort(*pair.host.t));
  uint32_t r = second.t->ConnectToHost("127.0.0.1", port.c_str());
  ASSERT_TRUE(r == 0 || r == net::kNetErrConnectPending);
  ASSERT_TRUE(net_test::PumpUntil({&pair.host, &pair.client, &second}, [&] { return second.t->last_event == 15; }));
  net_test::PumpUntil({&pair.host, &pair.client, &second}, [] { return false; }, 100);
  EXPECT_EQ(second.t->link_status, CWSServerClient::kLinkBusy);
  EXPECT_EQ(second.t->IsNetLinkClosed(), 0);
}

// Forged agreed values fill the peer's list; the real one after them is still agreed, and
// a value the peer never sends gives the link up after the wait's limit.
TEST(StuckPeer, ForgedAgreedValuesGiveWayAndAMissingOneEndsTheWait) {
  for (uint32_t forged : {1u, 31u, 32u, 200u}) {
    SCOPED_TRACE(forged);
    RawPeerRig rig;
    ASSERT_TRUE(rig.Open());
    CWSServerClient& t = rig.T();
    for (uint32_t i = 0; i < forged; ++i) rig.Send(Bytes().U32(28).U32(1).U32(1000 + i));
    ASSERT_EQ(t.SendSyncValue(4), 0u);
    rig.Send(Bytes().U32(28).U32(1).U32(4));
    ASSERT_TRUE(rig.Pump([&] { return t.GetAgreedSyncValue() == 4; }));
    t.ShiftSyncValues();
    // The next value the peer never sends: the wait outlasts its limit only on the clock.
    ASSERT_EQ(t.SendSyncValue(1), 0u);
    for (uint32_t s = 0; s < t.PeerWaitLimitMs() / kSecondMs; ++s) {
      EXPECT_EQ(t.GetAgreedSyncValue(), -100);
      rig.vc.clock.AdvanceMs(kSecondMs);
      rig.host.Pump();
    }
    EXPECT_EQ(t.IsNetLinkClosed(), 0) << "not before the limit";
    rig.vc.clock.AdvanceMs(1);
    EXPECT_EQ(t.GetAgreedSyncValue(), -100);
    EXPECT_EQ(t.IsNetLinkClosed(), 1);
    // The peer sees the connection end.
    EXPECT_TRUE(PeerClosed(rig.tcp));
  }
}

// Key data that stop while the connection stays up, or a network that drops every datagram
// of one way: the held frame gives up after the limit, and both machines leave for the
// select scene (which shows the lost link).
TEST(StuckPeer, AHeldFrameGivesUpAndBothSidesLeaveForTheSelectScene) {
  enum class Stop { kKeyDataStop, kDatagramsDropped };
  for (Stop stop : {Stop::kKeyDataStop, Stop::kDatagramsDropped}) {
    SCOPED_TRACE(static_cast<int>(stop));
    net_test::ScopedVirtualClock vc;
    net_test::LinkedPair pair;
    ASSERT_TRUE(pair.Link());
    ASSERT_TRUE(pair.LinkUdp());
    FramePlayer players[2];
    CWSServerClient* t[2] = {pair.host.t.get(), pair.client.t.get()};
    SceneId = 1;
    int passed[2] = {0, 0};
    ASSERT_TRUE(pair.PumpUntil([&] {
      for (int s = 0; s < 2; ++s) passed[s] += players[s].Frame(*t[s]) == 1;
      return passed[0] >= 10 && passed[1] >= 10;
    }));
    RawUdp black_hole;
    if (stop == Stop::kDatagramsDropped) t[1]->peer_udp_port = black_hole.Port();
    // The client goes on with its frames (held too, once the host is), or stops sending. Each
    // side's limit counts from the first frame of its last hold, and whichever side outlasts its
    // limit first ends the link for both: the key data already on their way when the client
    // stopped still pass frames, more of them and later on a loaded machine, where a datagram
    // can come after a pump that found nothing yet.
    const int host_seconds = [&] {
      SceneId = 1;
      int held_from[2] = {-1, -1};
      auto note_frame = [&](int side, int s) {
        if (players[side].Frame(*t[side]) == 1) {
          held_from[side] = -1;
        } else if (held_from[side] < 0) {
          held_from[side] = s;
        }
      };
      for (int s = 0; s <= 80; ++s) {
        pair.host.Pump();
        note_frame(0, s);
        if (SceneId == kSceneNetVSSelect) {
          int first = held_from[0];
          if (held_from[1] >= 0 && (first < 0 || held_from[1] < first)) first = held_from[1];
          return first < 0 ? -1 : s - first;
        }
        if (stop == Stop::kDatagramsDropped) {
          pair.client.Pump();
          note_frame(1, s);
          SceneId = 1;
        }
        vc.clock.AdvanceMs(kSecondMs);
      }
      return -1;
    }();
    const int limit = static_cast<int>(t[0]->PeerWaitLimitMs() / kSecondMs);
    EXPECT_GT(host_seconds, limit) << "a held frame waits its limit";
    EXPECT_LE(host_seconds, limit + 3);
    EXPECT_EQ(t[0]->game_socket(), plat::net::kInvalidSocket);
    // The client learns it from the connection's end, whatever its own frames do.
    ASSERT_TRUE(pair.PumpUntil([&] { return t[1]->IsNetLinkClosed() == 1; }));
    EXPECT_EQ(SecondsUntilTheSelectScene(vc, pair.client, players[1], 2), 0);
  }
}

// The end handshake after a battle: the peer's agreed 4 came, its end marker never does.
TEST(StuckPeer, AnEndMarkerThatNeverComesEndsTheEndHandshakeOnBothSides) {
  net_test::ScopedVirtualClock vc;
  net_test::LinkedPair pair;
  ASSERT_TRUE(pair.Link());
  ASSERT_TRUE(pair.LinkUdp());
  CWSServerClient& host = *pair.host.t;
  ASSERT_EQ(host.SendNetGameEnd(), 0u);
  ASSERT_EQ(pair.client.t->SendSyncValue(4), 0u);
  ASSERT_TRUE(pair.PumpUntil([&] { return host.GetAgreedSyncValue() == 4; }));
  FramePlayer player;
  SceneId = 1;
  int seconds = 0;
  for (; seconds <= 40 && SceneId != kSceneNetVSSelect; ++seconds) {
    pair.host.Pump();
    // The battle's wait, then its frame.
    if (host.GetAgreedSyncValue() == 4) {
      EXPECT_EQ(host.WaitKeyDataIdle(), 0);
    }
    player.Frame(host);
    vc.clock.AdvanceMs(kSecondMs);
  }
  const int limit = static_cast<int>(host.PeerWaitLimitMs() / kSecondMs);
  EXPECT_GT(seconds, limit);
  EXPECT_LE(seconds, limit + 3);
  EXPECT_EQ(SceneId, static_cast<uint32_t>(kSceneNetVSSelect));
  ASSERT_TRUE(pair.PumpUntil([&] { return pair.client.t->IsNetLinkClosed() == 1; }));
  FramePlayer client_player;
  EXPECT_EQ(SecondsUntilTheSelectScene(vc, pair.client, client_player, 2), 0);
}

}  // namespace
