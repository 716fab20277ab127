// The UDP key-data channel: malformed datagrams against a live receive thread, resend
// answers, in-order delivery, the per-frame exchange of two pads over a loopback pair,
// and a lossy relay that drops, duplicates, reorders and delays.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <random>
#include <thread>

#include "net/NetTestPeers.h"
#include "net/NetVersus.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"

namespace {

using net_test::Bytes;
using net_test::KeyDatagram;
using net_test::Peer;
using net_test::RawTcp;
using net_test::RawUdp;

// A host transport whose peer is this test: TCP from 127.0.0.1, raw UDP both ways.
struct UdpRig {
  Peer host;
  RawTcp tcp;
  RawUdp udp;
  uint16_t host_port = 0;
  uint32_t next_seq = 0;
  uint32_t delivered = 0;

  bool Open() {
    if (!net_test::StartHost(host) || !tcp.Connect(net_test::ListenPort(*host.t))) return false;
    if (!net_test::PumpUntil({&host}, [&] { return host.t->link_status == CWSServerClient::kLinkUp; })) {
      return false;
    }
    if (host.t->StartUDPLink("0", "0") != 0) return false;
    host.t->peer_udp_port = udp.Port();
    host_port = host.t->UdpLocalPort();
    return true;
  }
  // A good packet of one entry; true once the host delivered it.
  bool SendGood() {
    udp.SendTo(KeyDatagram(1, 0, next_seq, 1, 0x100 + next_seq), host_port);
    ++next_seq;
    ++delivered;
    return net_test::WaitFor([&] { return host.t->QueuedEntries(1) == delivered; });
  }
  // The peer's end marker, the one entry of its end packet; true once delivered.
  bool SendEnd() {
    Bytes d;
    d.U32(1).U32(0).U32(next_seq).U32(net::kKeySubEnd).U32(8 + 24).U32(1).U32(1);
    d.Zeros(20).U32(net::kKeyFlagEndMarker);
    udp.SendTo(d.b, host_port);
    ++next_seq;
    ++delivered;
    return net_test::WaitFor([&] { return host.t->QueuedEntries(1) == delivered; });
  }
  // The scene's end handshake emptied the queues.
  void ClearQueues() {
    host.t->ClearKeyQueues();
    delivered = 0;
  }
};

TEST(KeyData, MalformedDatagramsAreDroppedAndTheThreadGoesOn) {
  UdpRig r;
  ASSERT_TRUE(r.Open());
  ASSERT_TRUE(r.SendGood());
  RawUdp stranger("127.0.0.2");
  struct Case {
    const char* name;
    std::function<void()> send;
  };
  auto to_host = [&](const std::vector<uint8_t>& d) { r.udp.SendTo(d, r.host_port); };
  auto packet_with = [&](uint32_t n_word, uint32_t length_word, size_t entries) {
    Bytes d;
    d.U32(1).U32(0).U32(r.next_seq).U32(0).U32(length_word).U32(1).U32(n_word).Zeros(24 * entries);
    return d.b;
  };
  std::vector<Case> cases = {
      {"size 0", [&] { to_host({}); }},
      {"size 7", [&] { to_host({1, 0, 0, 0, 0, 0, 0}); }},
      {"size 1025", [&] { auto d = KeyDatagram(1, 0, r.next_seq, 2); d.resize(1025); to_host(d); }},
      {"sender side 0", [&] { to_host(KeyDatagram(0, 0, r.next_seq, 2)); }},
      {"from 127.0.0.2", [&] { stranger.SendTo(KeyDatagram(1, 0, r.next_seq, 2), r.host_port); }},
      {"n 42", [&] { to_host(packet_with(42, 8 + 24 * 42, 41)); }},
      {"n wrapping 24n", [&] { to_host(packet_with(0x0AAAAAABu, 16, 2)); }},
      {"length word + 1", [&] { to_host(packet_with(2, 8 + 48 + 1, 2)); }},
      {"length word - 1", [&] { to_host(packet_with(2, 8 + 48 - 1, 2)); }},
      {"entries cut short", [&] { auto d = KeyDatagram(1, 0, r.next_seq, 2); d.resize(d.size() - 1); to_host(d); }},
      {"packet side 0", [&] { auto d = KeyDatagram(1, 0, r.next_seq, 2); d[20] = 0; to_host(d); }},
      {"sequence base + 50", [&] { to_host(KeyDatagram(1, 0, r.next_seq + 50, 2)); }},
      {"sequence base - 51", [&] { to_host(KeyDatagram(1, 0, r.next_seq - 51, 2)); }},
      {"kind 9", [&] { to_host(KeyDatagram(1, 9, r.next_seq, 2)); }},
      {"resend behind the base", [&] { to_host(KeyDatagram(1, 2, r.next_seq - 1, 2)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.send();
    // The good packet after it is delivered alone: the bad one added nothing.
    ASSERT_TRUE(r.SendGood());
    EXPECT_EQ(r.host.t->QueuedEntries(1), r.delivered);
  }
  EXPECT_TRUE(r.host.t->UdpRunning());
}

TEST(KeyData, PacketsAreDeliveredOnceAndInOrder) {
  UdpRig r;
  ASSERT_TRUE(r.Open());
  CWSServerClient& h = *r.host.t;
  // Sequence 1 before 0: held, then both in order.
  r.udp.SendTo(KeyDatagram(1, 0, 1, 1, 0xB), r.host_port);
  r.udp.SendTo(KeyDatagram(1, 0, 1, 1, 0xB), r.host_port);
  net_test::WaitFor([] { return false; }, 30);
  EXPECT_EQ(h.QueuedEntries(1), 0u);
  r.udp.SendTo(KeyDatagram(1, 0, 0, 1, 0xA), r.host_port);
  ASSERT_TRUE(net_test::WaitFor([&] { return h.QueuedEntries(1) == 2; }));
  // A resend of a delivered packet is a late copy.
  r.udp.SendTo(KeyDatagram(1, 2, 0, 1, 0xA), r.host_port);
  net_test::WaitFor([] { return false; }, 30);
  EXPECT_EQ(h.QueuedEntries(1), 2u);
  PadWireInput a, b;
  uint32_t extra, flags;
  h.PopKeyData(1, &a, &b, &extra, &flags);
  EXPECT_EQ(a.buttons, 0xAu);
  h.PopKeyData(1, &a, &b, &extra, &flags);
  EXPECT_EQ(a.buttons, 0xBu);
}

// Every scene of a linked game ends with both key streams' end markers; a scene whose end
// took the previous scene's marker for its own emptied its queues while its peer's last
// frames were still on the way, and they became the next scene's first inputs.
TEST(KeyData, EachSceneEndWaitsForThePeersOwnEndMarker) {
  UdpRig r;
  ASSERT_TRUE(r.Open());
  CWSServerClient& h = *r.host.t;
  for (int scene = 0; scene < 3; ++scene) {
    SCOPED_TRACE(testing::Message() << "scene " << scene);
    ASSERT_TRUE(r.SendGood());
    ASSERT_EQ(h.SendKeyDataEnd(), 0u);
    EXPECT_EQ(h.WaitKeyDataIdle(), 0);
    ASSERT_TRUE(r.SendGood());  // the peer's last frame, still ahead of its end
    EXPECT_EQ(h.WaitKeyDataIdle(), 0);
    ASSERT_TRUE(r.SendEnd());
    EXPECT_EQ(h.WaitKeyDataIdle(), 1);
    r.ClearQueues();
    h.key_data_ended = 0;
  }
}

TEST(KeyData, ResendRequestsAreAnsweredFromTheLastFiftyPackets) {
  UdpRig r;
  ASSERT_TRUE(r.Open());
  CWSServerClient& h = *r.host.t;
  PadWireInput pad;
  for (int i = 0; i < 60; ++i) {
    pad.buttons = static_cast<uint32_t>(i);
    h.PushLocalKeyData(pad, pad, 0, 0);
  }
  while (!r.udp.Recv().empty()) {
  }
  struct Case {
    uint32_t seq;
    int kind;  // -1: no answer
  } cases[] = {{59, 2}, {10, 2}, {9, -1}, {60, 3}, {109, 3}, {110, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seq);
    r.udp.SendTo(Bytes().U32(1).U32(1).U32(c.seq).b, r.host_port);
    std::vector<uint8_t> answer = r.udp.Recv();
    if (c.kind < 0) {
      EXPECT_TRUE(answer.empty());
      continue;
    }
    ASSERT_GE(answer.size(), 12u);
    EXPECT_EQ(LoadU32(answer.data()), 0u);  // the host's side
    EXPECT_EQ(LoadU32(answer.data() + 4), static_cast<uint32_t>(c.kind));
    EXPECT_EQ(LoadU32(answer.data() + 8), c.seq);
    if (c.kind == 2) {
      EXPECT_EQ(answer.size(), 8u + 20 + 24);
    }
  }
}

TEST(KeyData, PingRequestsAreEchoedAndProbesTeachThePort) {
  UdpRig r;
  ASSERT_TRUE(r.Open());
  std::vector<uint8_t> record = Bytes().U32(3).U32(0).U32(1).U32(0).U32(1234).U32(0).b;
  r.udp.SendTo(Bytes().U32(1).U32(5).Raw(record).b, r.host_port);
  std::vector<uint8_t> answer = r.udp.Recv();
  ASSERT_EQ(answer.size(), 32u);
  EXPECT_EQ(LoadU32(answer.data() + 4), 6u);
  EXPECT_EQ(0, std::memcmp(answer.data() + 8, record.data(), 24));
  // The host's own ping test: the answer fills the sample of its id, once.
  ASSERT_EQ(r.host.t->SendPingRequest(3), 0u);
  std::vector<uint8_t> request = r.udp.Recv();
  ASSERT_EQ(request.size(), 32u);
  EXPECT_EQ(LoadU32(request.data() + 4), 5u);
  std::vector<uint8_t> echo = Bytes().U32(1).U32(6).b;
  echo.insert(echo.end(), request.begin() + 8, request.end());
  r.udp.SendTo(echo, r.host_port);
  ASSERT_TRUE(net_test::WaitFor([&] { return r.host.t->CountPingSamples() == 1; }));
  EXPECT_NE(r.host.t->PingSample(2), 0xFFFFFFFFu);
  RawUdp other;
  other.SendTo(Bytes().U32(1).U32(4).U32(0).b, r.host_port);
  ASSERT_TRUE(net_test::WaitFor([&] { return r.host.t->probe_received == 1; }));
  EXPECT_EQ(r.host.t->peer_udp_port.load(), other.Port());
}

TEST(KeyData, AFullKeyQueueEndsTheLink) {
  UdpRig r;
  ASSERT_TRUE(r.Open());
  // Three packets of 41 entries cannot all fit the queue of 108.
  for (uint32_t s = 0; s < 3; ++s) r.udp.SendTo(KeyDatagram(1, 0, s, 41), r.host_port);
  ASSERT_TRUE(net_test::WaitFor([&] { return r.host.t->link_status == CWSServerClient::kLinkLost; }));
  EXPECT_EQ(r.host.t->QueuedEntries(1), 82u);
  EXPECT_EQ(r.host.t->IsNetLinkClosed(), 1);
}

// Runs the per-frame exchange of both sides of a linked pair, each with its own pads.
struct SyncRig {
  net_test::LinkedPair pair;
  CAppJoystickWindows pads[2];
  uint32_t received[2][2] = {};
  uint32_t ready[2][2] = {};
  NetSyncStatsRecord stats[2];
  CAppJoystick* saved_pads = AppJoystick;
  uint8_t saved_side = LocalPlayerSide;

  ~SyncRig() {
    AppJoystick = saved_pads;
    LocalPlayerSide = saved_side;
  }
  CWSServerClient& T(int side) { return side == 0 ? *pair.host.t : *pair.client.t; }
  // One frame of one side with the given raw state; true when it ran.
  bool Frame(int side, const RawPadState& raw) {
    AppJoystick = &pads[side];
    LocalPlayerSide = static_cast<uint8_t>(side);
    std::memcpy(NetReceivedFlags, received[side], sizeof received[side]);
    std::memcpy(NetReadyCounts, ready[side], sizeof ready[side]);
    pads[side].raw[side] = raw;
    int r = SyncNetInput(T(side), stats[side]);
    std::memcpy(received[side], NetReceivedFlags, sizeof received[side]);
    std::memcpy(ready[side], NetReadyCounts, sizeof ready[side]);
    T(side).TickUDPLink();
    return r == 1;
  }
};

RawPadState Script(int side, int frame) {
  RawPadState raw;
  raw.direction = 1 + static_cast<uint32_t>((frame * (side + 2)) % 9);
  raw.buttons = (frame + side) % 3 == 0 ? 0x10u : 0;  // button A of the battle map
  return raw;
}

TEST(SyncNetInput, BothPadsCrossAndArriveOnTheSameFrameOnBothSides) {
  for (uint32_t delay : {0u, 3u}) {
    SCOPED_TRACE(delay);
    SyncRig rig;
    ASSERT_TRUE(rig.pair.Link());
    ASSERT_TRUE(rig.pair.LinkUdp());
    for (int s = 0; s < 2; ++s) {
      rig.pads[s].UpdateKeyMaps();
      rig.T(s).key_delay = delay;
      rig.stats[s].on = 1;
      rig.T(s).QueueKeyDelayEntries(PadWireInput{}, PadWireInput{});
    }
    constexpr int kFrames = 120;
    int frame[2] = {0, 0};
    uint8_t seen[2][kFrames][2] = {};
    for (int pass = 0; pass < 20000 && (frame[0] < kFrames || frame[1] < kFrames); ++pass) {
      for (int s = 0; s < 2; ++s) {
        if (frame[s] >= kFrames) continue;
        if (!rig.Frame(s, Script(s, frame[s]))) continue;
        for (int pad = 0; pad < 2; ++pad) seen[s][frame[s]][pad] = rig.pads[s].battle[pad].direction & 0x0F;
        ++frame[s];
      }
      if (pass % 8 == 7) ::usleep(200);
    }
    ASSERT_EQ(frame[0], kFrames);
    ASSERT_EQ(frame[1], kFrames);
    for (int f = 0; f < kFrames; ++f) {
      for (int pad = 0; pad < 2; ++pad) {
        uint8_t want = f < static_cast<int>(delay) ? 0 : static_cast<uint8_t>(Script(pad, f - delay).direction);
        ASSERT_EQ(seen[0][f][pad], want) << "host, frame " << f << ", pad " << pad;
        ASSERT_EQ(seen[1][f][pad], want) << "client, frame " << f << ", pad " << pad;
      }
    }
    EXPECT_EQ(rig.stats[0].passed_frames, static_cast<uint32_t>(kFrames));
    EXPECT_EQ(rig.stats[0].samples, static_cast<uint32_t>(2 * kFrames));
  }
}

// The host waits on key data that never comes while its peer goes; the close of the
// connection alone must end the wait, in however few frames the events take.
TEST(SyncNetInput, APeerThatGoesEndsTheHeldFramesForTheSelectScene) {
  enum class Going { kSocketsClosed, kKilledThenClosed, kProgramEnded };
  for (Going going : {Going::kSocketsClosed, Going::kKilledThenClosed, Going::kProgramEnded}) {
    SCOPED_TRACE(static_cast<int>(going));
    SyncRig rig;
    ASSERT_TRUE(rig.pair.Link());
    ASSERT_TRUE(rig.pair.LinkUdp());
    rig.pads[0].UpdateKeyMaps();
    SceneId = 1;
    SceneInitRequest = 0;
    EXPECT_FALSE(rig.Frame(0, RawPadState{})) << "no key data from the client yet";
    switch (going) {
      case Going::kSocketsClosed: rig.pair.client.t->CloseGameSockets(); break;
      case Going::kKilledThenClosed:
        ASSERT_EQ(rig.T(1).SendKillGameSession(), 0u);
        rig.T(1).CloseGameSockets();
        break;
      case Going::kProgramEnded: rig.pair.client.t->Shutdown(); break;
    }
    int held = 0;
    for (; held < 3000 && SceneId != kSceneNetVSSelect; ++held) {
      rig.pair.host.Pump();
      rig.Frame(0, RawPadState{});  // the killed peer's end marker may still pass one
      ::usleep(1000);
    }
    EXPECT_EQ(SceneId, static_cast<uint32_t>(kSceneNetVSSelect)) << "still held after " << held << " frames";
    EXPECT_EQ(rig.T(0).game_socket(), plat::net::kInvalidSocket);
  }
}

// After this side's own kill the peer's close is no loss (the close class waits for it), so
// nothing leaves for the select scene; but the frames are not held either, and the local pad
// still reaches the menus through its local state: the player can leave the screen.
TEST(SyncNetInput, AfterItsOwnKillThePlayerStillHasThePadWhenThePeerIsGone) {
  SyncRig rig;
  ASSERT_TRUE(rig.pair.Link());
  ASSERT_TRUE(rig.pair.LinkUdp());
  rig.pads[0].UpdateKeyMaps();
  ASSERT_EQ(rig.T(0).SendKillGameSession(), 0u);
  rig.pair.client.t->Shutdown();
  ASSERT_TRUE(rig.pair.PumpUntil([&] { return rig.T(0).link_status == CWSServerClient::kLinkLost; }));
  rig.T(0).CloseGameSockets();
  SceneId = 5;
  SceneInitRequest = 0;
  RawPadState raw;
  raw.direction = 2;
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(rig.Frame(0, raw)) << frame;
    EXPECT_EQ(rig.pads[0].local_system[0].direction & 0x0F, 2);
    EXPECT_EQ(rig.pads[0].system[1].direction & 0x0F, 0) << "nothing more from the peer";
  }
  EXPECT_EQ(SceneId, 5u);
}

// Forwards datagrams between two transports with seeded loss, copies, reordering and
// delay; the first end marker each way is always lost.
class LossyRelay {
 public:
  LossyRelay(uint16_t host_port, uint16_t client_port, uint32_t seed)
      : host_port_(host_port), client_port_(client_port), rng_(seed) {
    thread_ = std::thread([this] { Run(); });
  }
  ~LossyRelay() {
    stop_ = true;
    thread_.join();
  }
  uint16_t host_side_port() const { return to_host_.Port(); }
  uint16_t client_side_port() const { return to_client_.Port(); }

 private:
  struct Held {
    int due;  // relay passes until sent
    bool to_host;
    std::vector<uint8_t> bytes;
  };

  bool IsEndMarker(const std::vector<uint8_t>& d) {
    return d.size() >= 16 && LoadU32(d.data() + 4) == 0 && LoadU32(d.data() + 12) == 2;
  }

  void Take(std::vector<uint8_t> d, bool to_host) {
    if (d.empty()) return;
    if (IsEndMarker(d) && !end_dropped_[to_host]) {
      end_dropped_[to_host] = true;
      return;
    }
    std::uniform_int_distribution<int> pct(0, 99);
    if (pct(rng_) < 10) return;
    int copies = pct(rng_) < 5 ? 2 : 1;
    for (int i = 0; i < copies; ++i) held_.push_back({std::uniform_int_distribution<int>(0, 6)(rng_), to_host, d});
  }

  void Run() {
    while (!stop_) {
      pollfd fds[2] = {{to_host_.fd, POLLIN, 0}, {to_client_.fd, POLLIN, 0}};
      ::poll(fds, 2, 1);
      if (fds[0].revents) Take(to_host_.Recv(), false);   // from the host, for the client
      if (fds[1].revents) Take(to_client_.Recv(), true);  // from the client, for the host
      for (size_t i = 0; i < held_.size();) {
        if (held_[i].due-- > 0) {
          ++i;
          continue;
        }
        if (held_[i].to_host) {
          to_client_.SendTo(held_[i].bytes, host_port_);
        } else {
          to_host_.SendTo(held_[i].bytes, client_port_);
        }
        held_.erase(held_.begin() + static_cast<long>(i));
      }
    }
  }

  // to_host_ faces the host (the host sends to it); to_client_ faces the client.
  RawUdp to_host_, to_client_;
  uint16_t host_port_, client_port_;
  std::mt19937 rng_;
  std::deque<Held> held_;
  bool end_dropped_[2] = {false, false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(KeyData, ALossyRelayStillGivesBothPeersTheSameInputs) {
  struct Case {
    uint32_t delay, batch, adjust_to;
  } cases[] = {{0, 1, 0}, {3, 3, 3}, {18, 18, 18}, {18, 18, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << c.delay << " batch " << c.batch << " adjust " << c.adjust_to);
    net_test::LinkedPair pair;
    ASSERT_TRUE(pair.Link());
    ASSERT_TRUE(pair.LinkUdp());
    CWSServerClient* t[2] = {pair.host.t.get(), pair.client.t.get()};
    LossyRelay relay(t[0]->UdpLocalPort(), t[1]->UdpLocalPort(), 1000 + c.delay * 7 + c.adjust_to);
    t[0]->peer_udp_port = relay.host_side_port();
    t[1]->peer_udp_port = relay.client_side_port();
    for (CWSServerClient* x : t) {
      x->key_delay = c.delay;
      x->key_batch_size = c.batch;
    }
    // The game adjust of the ping test sets the delay on both sides.
    t[0]->SendGameAdjust(0, 0, c.adjust_to);
    ASSERT_TRUE(pair.PumpUntil([&] { return t[1]->last_event == 25; }));
    ASSERT_EQ(t[1]->key_delay, c.adjust_to);
    ASSERT_EQ(t[0]->key_batch_size, t[1]->key_batch_size);
    uint32_t k = c.adjust_to;
    for (CWSServerClient* x : t) x->QueueKeyDelayEntries(PadWireInput{}, PadWireInput{});

    constexpr int kFrames = 300;
    std::vector<uint32_t> seen[2];
    int frame[2] = {0, 0};
    for (int pass = 0; pass < 200000 && (frame[0] < kFrames || frame[1] < kFrames); ++pass) {
      for (int s = 0; s < 2; ++s) {
        t[s]->TickUDPLink();
        if (frame[s] >= kFrames) continue;
        PadWireInput pad;
        pad.buttons = 0x1000u * static_cast<uint32_t>(s + 1) + static_cast<uint32_t>(frame[s]);
        if (t[s]->WaitBothKeyData(pad, pad, 0) != 1) continue;
        for (int side = 0; side < 2; ++side) {
          PadWireInput a, b;
          uint32_t extra, flags;
          t[s]->PopKeyData(side, &a, &b, &extra, &flags);
          seen[s].push_back(a.buttons);
        }
        ++frame[s];
      }
      if (pass % 16 == 15) ::usleep(300);
    }
    ASSERT_EQ(frame[0], kFrames);
    ASSERT_EQ(frame[1], kFrames);
    ASSERT_EQ(seen[0], seen[1]);
    for (int f = 0; f < kFrames; ++f) {
      for (int side = 0; side < 2; ++side) {
        uint32_t want = f < static_cast<int>(k) ? 0 : 0x1000u * (side + 1) + static_cast<uint32_t>(f - k);
        ASSERT_EQ(seen[0][2 * f + side], want) << "frame " << f << " side " << side;
      }
    }

    // The end handshake: each side's first end marker is lost on the way.
    for (CWSServerClient* x : t) x->SendKeyDataEnd();
    bool idle = false;
    for (int pass = 0; pass < 20000 && !idle; ++pass) {
      idle = true;
      for (CWSServerClient* x : t) {
        x->TickUDPLink();
        idle = x->WaitKeyDataIdle() != 0 && idle;
      }
      ::usleep(200);
    }
    ASSERT_TRUE(idle);
    // The scene empties the queues; nothing late arrives after that.
    for (CWSServerClient* x : t) x->ClearKeyQueues();
    net_test::WaitFor([] { return false; }, 60);
    EXPECT_EQ(t[0]->QueuedEntries(1), 0u);
    EXPECT_EQ(t[1]->QueuedEntries(0), 0u);
  }
}

}  // namespace
