// The steps before a linked game on loopback and virtual time: the UDP probes with lost
// datagrams, the ping test's key delay from the measured round trip and its retries, the
// start barrier, and the close classes.
#include "net/NetVSPingTest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "net/NetTestPeers.h"
#include "net/NetVSConnectionClose.h"
#include "net/WSServerClient.h"

namespace {

using net_test::Bytes;
using net_test::LinkedPair;

// Plays the steps before a linked game between a host and a client on real loopback sockets, while
// the time they measure is virtual. Frames delivers the socket events, calls the test's step and
// then advances the clock, until the step reports its end. The ping tests feed the host made-up
// answers with exact round trips, the probe and barrier tests run both sides against each other,
// and the close tests move the clock by hand to reach the time-out. Each test starts from a TCP
// link made in SetUp; the UDP link is added where needed.
class NetVSPreGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sets the tick rate that InjectAnswer later uses to turn a round trip into ticks.
    InitQpcTicksPerMs();
    ASSERT_TRUE(p.Link());
  }
  // One frame: both sides' socket events, the step, then time moves on.
  void Frames(const std::function<bool()>& step, int64_t ms, int max_frames = 2000) {
    for (int i = 0; i < max_frames; ++i) {
      p.host.Pump();
      p.client.Pump();
      if (step()) return;
      // Only this call moves the time the code under test sees; the short real sleep after it lets
      // the loopback deliver what was sent.
      vc.clock.AdvanceMs(ms);
      ::usleep(300);
    }
    // Records a failure but does not stop the test, so the caller's own checks still run and show
    // the last results.
    ADD_FAILURE() << "no end within " << max_frames << " frames";
  }

  // Declared before the pair, so it is built first and destroyed last: the pair lives wholly on
  // virtual time.
  net_test::ScopedVirtualClock vc;
  LinkedPair p;
};

// The host pings a port nobody answers; the test answers in its place with a chosen
// round trip (hundredths of a millisecond) for each ping id of each series.
class NetVSPingTest : public NetVSPreGame {
 protected:
  using Answer = std::function<std::optional<uint32_t>(int32_t series, uint32_t id)>;

  // Returns the ping test's final result. Each update may send pings, and the loop below it
  // answers those sent since the last frame, asking the callback for a round trip; an empty
  // optional stands for a lost datagram.
  int RunPingTest(const Answer& answer) {
    CWSServerClient& t = *p.host.t;
    EXPECT_EQ(t.StartUDPLink("0", "0"), 0u);
    // The real pings go to the sink, which never replies, so the injected answers are the only
    // ones.
    t.peer_udp_port = sink.Port();
    ping.Start(t);
    int result = 0;
    int32_t sent = 0, series = 0;
    Frames([&] {
      result = ping.Update(t);
      // The ids begin at 1 again in each extra series, so the count of pings already handled must
      // go back to 0.
      if (ping.extra_series != series) {
        series = ping.extra_series;
        sent = 0;
      }
      for (; sent < ping.pings; ++sent) {
        const uint32_t id = static_cast<uint32_t>(sent + 1);
        if (std::optional<uint32_t> rtt = answer(series, id)) InjectAnswer(id, *rtt);
      }
      return result != kNetTestRunning;
    }, 34);
    return result;
  }
  // Works backwards from the wanted result: the answer carries a start time that lies rtt in the
  // past. For 1600 that is 1600 * ticks_per_ms / 100, or 16 ms of ticks. The widening to 64 bits
  // comes before the multiplication, which could overflow in 32.
  void InjectAnswer(uint32_t id, uint32_t rtt) {
    const int64_t start = QueryQpc() - static_cast<int64_t>(rtt) * g_Qpc.ticks_per_ms / 100;
    Bytes d;
    d.U32(1).U32(net::kUdpPingAnswer).U32(id).U32(0).U32(0).U32(0);
    // The 64-bit start time travels as two words, the low one first.
    d.U32(static_cast<uint32_t>(start)).U32(static_cast<uint32_t>(static_cast<uint64_t>(start) >> 32));
    // Handed straight to the receive function, so no socket delay adds to the chosen round trip.
    p.host.t->ReceiveDatagram(d.b.data(), d.b.size(), net_test::Ip("127.0.0.1"), 1);
  }

  net_test::RawUdp sink;
  CUDPPingTestSend ping;
};

// Each ping of a case gets the same round trip, so the average is exact. 1700 halves to 850, which
// lies past the threshold 805 and gives delay 2; 28980 halves to 14490, where the table ends and
// the test fails.
TEST_F(NetVSPingTest, TheKeyDelayFollowsHalfTheRoundTrip) {
  struct Case {
    uint32_t rtt;
    int result;
    uint32_t one_way, rounded, key_delay;
  } cases[] = {
      {1600, kNetTestPassed, 800, 800, 1},
      {1700, kNetTestPassed, 850, 850, 2},
      {1608, kNetTestPassed, 804, 805, 2},  // the rounding up crosses 805
      {28960, kNetTestPassed, 14480, 14480, 18},
      {28980, kNetTestFailed, 0, 0, 0},  // 145 ms one way is beyond the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtt);
    // The case before left both transports linked and with measured values, so both start afresh
    // and link again.
    p.host.t->Init();
    p.client.t->Init();
    ASSERT_TRUE(p.Link());
    int r = RunPingTest([&](int32_t, uint32_t) { return c.rtt; });
    ASSERT_EQ(r, c.result);
    // The client learns the outcome from the host as event 25 or 26, which has to arrive over the
    // link first.
    ASSERT_TRUE(p.PumpUntil([&] { return p.client.t->last_event == (c.result == kNetTestPassed ? 25u : 26u); }));
    if (c.result != kNetTestPassed) continue;
    EXPECT_EQ(ping.extra_series, 0);
    // Only the host measured, yet both sides must hold the same values, since they have to play
    // with one common key delay.
    for (CWSServerClient* t : {p.host.t.get(), p.client.t.get()}) {
      EXPECT_EQ(t->game_adjust[0], c.one_way);
      EXPECT_EQ(t->game_adjust[1], c.rounded);
      EXPECT_EQ(t->game_adjust[2], c.key_delay);
      EXPECT_EQ(t->key_delay, c.key_delay);
      EXPECT_EQ(t->game_adjust[3], c.rtt);
    }
  }
}

TEST_F(NetVSPingTest, ALaterSeriesFillsOnlyTheMissingAnswers) {
  // Seven answers, then the eighth id in the second series.
  int r = RunPingTest([](int32_t series, uint32_t id) -> std::optional<uint32_t> {
    if (series == 0 && id <= 7) return 1600;
    if (series == 1 && id == 8) return 1600;
    if (series == 1 && id == 1) return 9000;  // already answered: stays 1600
    return std::nullopt;
  });
  EXPECT_EQ(r, kNetTestPassed);
  // Counts the series after the first, so 1 means that two were run.
  EXPECT_EQ(ping.extra_series, 1);
  // Had the late 9000 replaced the first sample, the average would be (7 * 1600 + 9000) / 8 =
  // 2525, half of it beyond 805, and the delay at least 2.
  EXPECT_EQ(p.host.t->game_adjust[2], 1u);
  // The samples start at index 3 with ping 1, the ping that was answered twice.
  EXPECT_EQ(p.host.t->game_adjust[3], 1600u);
}

TEST_F(NetVSPingTest, SevenAnswersInEverySeriesFailAfterSixSeries) {
  int r = RunPingTest([](int32_t, uint32_t id) -> std::optional<uint32_t> {
    // The same seven ids are answered each time, so the samples never reach the eight that a pass
    // needs.
    if (id <= 7) return 1600;
    return std::nullopt;
  });
  EXPECT_EQ(r, kNetTestFailed);
  // Five extra series and the first one make the six.
  EXPECT_EQ(ping.extra_series, 5);
  EXPECT_TRUE(p.PumpUntil([&] { return p.client.t->last_event == 26; }));
}

TEST_F(NetVSPingTest, ForgedHugeAnswersAreNoSamples) {
  // Round trips far beyond a ping's wait (summed in 32 bits, two near 2^31 with eight of
  // 16 ms would also wrap the average back to 16 ms): only the eight true answers count.
  int r = RunPingTest([](int32_t, uint32_t id) -> std::optional<uint32_t> {
    return id <= 8 ? 1600u : 0x80000000u + 1600u;
  });
  EXPECT_EQ(r, kNetTestPassed);
  EXPECT_EQ(ping.extra_series, 0);
  EXPECT_EQ(p.host.t->game_adjust[0], 800u);
  // Ping 1 has index 3, so ping 9 has index 11; all bits set marks a ping without a sample.
  EXPECT_EQ(p.host.t->game_adjust[11], 0xFFFFFFFFu) << "no sample for ping 9";
}

TEST_F(NetVSPreGame, TheProbesPassBothWaysAndTheHostLearnsThePort) {
  ASSERT_TRUE(p.LinkUdp());
  // Clears the port the link had set, so that the host can only have it from the probes that
  // arrive.
  p.host.t->peer_udp_port = 0;
  CUDPTestRecv recv;
  CUDPTestSend send;
  recv.state = 0;
  send.state = 0;
  int rr = 0, rs = 0;
  Frames([&] {
    rr = recv.Update(*p.host.t);
    rs = send.Update(*p.client.t);
    // Waits for both. The side that ends first is still updated, so it has to keep returning its
    // final result.
    return rr != kNetTestRunning && rs != kNetTestRunning;
  }, 16);
  EXPECT_EQ(rr, kNetTestPassed);
  EXPECT_EQ(rs, kNetTestPassed);
  EXPECT_EQ(p.host.t->probe_passed, 1u);
  EXPECT_EQ(p.host.t->peer_udp_port, p.client.t->UdpLocalPort());
}

TEST_F(NetVSPreGame, LostProbesAreAskedForFourTimesThenTheTestFails) {
  ASSERT_TRUE(p.LinkUdp());
  net_test::RawUdp sink;
  // Sends every probe to a socket nobody reads, while the TCP link stays up and still carries the
  // requests to repeat.
  p.client.t->peer_udp_port = sink.Port();
  CUDPTestRecv recv;
  CUDPTestSend send;
  recv.state = 0;
  send.state = 0;
  int rr = 0, rs = 0, asked_again = 0;
  uint32_t last = 0;
  Frames([&] {
    rr = recv.Update(*p.host.t);
    rs = send.Update(*p.client.t);
    // Counts changes to event 19, not frames in which it stands, so each request counts once.
    if (p.client.t->last_event != last && p.client.t->last_event == 19) ++asked_again;
    last = p.client.t->last_event;
    return rr != kNetTestRunning && rs != kNetTestRunning;
  }, 100);
  EXPECT_EQ(rr, kNetTestFailed);
  EXPECT_EQ(rs, kNetTestFailed);
  EXPECT_EQ(asked_again, 4);
  // The first try and the four repeats.
  EXPECT_EQ(recv.attempts, 5);
}

TEST_F(NetVSPreGame, TheBarrierPassesOnBothSides) {
  CNetVSStartGameAdjustManager host, client;
  host.step = client.step = 0;
  // The host enters with an event standing, so the 0 checked at the end shows that the barrier
  // cleared it.
  p.host.t->last_event = 14;
  int rh = 0, rc = 0;
  Frames([&] {
    rh = host.Update(*p.host.t);
    rc = client.Update(*p.client.t);
    return rh != 0 && rc != 0;
  }, 16);
  EXPECT_EQ(rh, 1);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(p.host.t->last_event, 0u);
  // Both counts must be back at 0, or a later barrier could pass on values left from this one.
  EXPECT_EQ(p.host.t->sync_values[0].count, 0u);
  EXPECT_EQ(p.host.t->sync_values[1].count, 0u);
}

TEST(NetVSBarrier, AFailedSendFailsTheBarrier) {
  // This transport was never linked, so the barrier's first send has to fail.
  auto t = std::make_unique<CWSServerClient>();
  CNetVSStartGameAdjustManager barrier;
  EXPECT_EQ(barrier.Update(*t), 0);  // idle
  // Step 0 starts the barrier; a newly built one does nothing when updated.
  barrier.step = 0;
  EXPECT_EQ(barrier.Update(*t), -1);
  EXPECT_EQ(barrier.step, -2);
}

TEST(NetVSKeyDelay, ThresholdRows) {
  EXPECT_EQ(KeyDelayThresholds[0][0], -65535);
  EXPECT_EQ(KeyDelayThresholds[0][1], 805);
  EXPECT_EQ(KeyDelayThresholds[0][18], 14490);
  EXPECT_EQ(KeyDelayThresholds[0][19], -1);
  EXPECT_EQ(KeyDelayThresholds[1][1], 720);
  // Delay n runs from entry n - 1 up to, but not including, entry n: 804 gives 1, 805 gives 2,
  // 14489 gives 18. From 14490 on no delay fits and the answer is 0. The last case would be -1 if
  // read as signed and wrongly land in the first range.
  struct Case {
    uint32_t rounded, key_delay;
  } cases[] = {{0, 1}, {804, 1}, {805, 2}, {14489, 18}, {14490, 0}, {0xFFFFFFFFu, 0}};
  for (const Case& c : cases) EXPECT_EQ(KeyDelayForOneWay(c.rounded), c.key_delay) << c.rounded;
}

class NetVSClose : public NetVSPreGame {
 protected:
  void SetUp() override {
    NetVSPreGame::SetUp();
    ASSERT_TRUE(p.LinkUdp());
  }
};

TEST_F(NetVSClose, BothSidesClosingAtOnceFinishWithoutTheTimeOut) {
  CKillGameSessionCloseExHost host(p.host.t.get());
  CKillGameSessionCloseExClient client(p.client.t.get());
  ASSERT_EQ(host.Begin(), 1);
  ASSERT_EQ(client.Begin(), 1);
  EXPECT_EQ(p.host.t->end_handshake, 1u);
  // Pumps events without advancing the clock, so only the messages of the two sides can bring the
  // closes to their end.
  ASSERT_TRUE(p.PumpUntil([&] {
    StepNetVSConnectionClose(host);
    StepNetVSConnectionClose(client);
    return host.step == CNetVSConntctionClose::kClosed && client.step == CNetVSConntctionClose::kClosed;
  }));
  // Virtual time never moved: each finished on the other's kill, not on the time-out.
  // The host still listens; the client's transport is back to its start.
  EXPECT_NE(p.host.t->listen_socket(), plat::net::kInvalidSocket);
  EXPECT_EQ(p.client.t->role, -1);
}

TEST_F(NetVSClose, APeerAlreadyGoneFinishesAtTheFirstStep) {
  p.client.t->CloseGameSockets();
  // The host must have noticed the loss before the close begins; only then is there no answer to
  // wait for.
  ASSERT_TRUE(p.PumpUntil([&] { return p.host.t->link_status == CWSServerClient::kLinkLost; }));
  CKillGameSessionClose close(p.host.t.get());
  close.Begin();
  StepNetVSConnectionClose(close);
  EXPECT_EQ(close.step, CNetVSConntctionClose::kClosed);
}

TEST_F(NetVSClose, ASilentPeerIsGivenUpAfterTenSeconds) {
  CKillGameSessionCloseExHost close(p.host.t.get());
  ASSERT_EQ(close.Begin(), 1);
  // Stops one millisecond short of the limit, and the close must still wait; the millisecond added
  // below reaches the limit exactly, which is enough to give up.
  vc.clock.AdvanceMs(kKillGiveUpMs - 1);
  p.host.Pump();  // the client never reads, so nothing comes back
  StepNetVSConnectionClose(close);
  EXPECT_EQ(close.step, CNetVSConntctionClose::kClosing);
  vc.clock.AdvanceMs(1);
  StepNetVSConnectionClose(close);
  EXPECT_EQ(close.step, CNetVSConntctionClose::kClosed);
  EXPECT_EQ(p.host.t->game_socket(), plat::net::kInvalidSocket);
}

TEST_F(NetVSClose, TheHostAcceptsANewClientAfterItsClose) {
  CKillGameSessionCloseExHost close(p.host.t.get());
  close.Begin();
  // Takes the time-out path, as the first client never answers here.
  vc.clock.AdvanceMs(kKillGiveUpMs);
  StepNetVSConnectionClose(close);
  ASSERT_EQ(close.step, CNetVSConntctionClose::kClosed);
  // Has to hold before going on, because the second client's port is read from this listening
  // socket.
  ASSERT_NE(p.host.t->listen_socket(), plat::net::kInvalidSocket);
  // The flows accept again once the close has finished.
  p.host.t->accepted_once = 0;
  net_test::Peer second;
  second.t->Init();
  ASSERT_EQ(second.t->OpenClientSocket(second.window.get()), 0u);
  std::string port = std::to_string(net_test::ListenPort(*p.host.t));
  second.t->ConnectToHost("127.0.0.1", port.c_str());
  // Both peers are pumped, since the accept and the connect are each finished by events at their
  // own window.
  EXPECT_TRUE(net_test::PumpUntil({&p.host, &second}, [&] {
    return p.host.t->link_status == CWSServerClient::kLinkUp && second.t->link_status == CWSServerClient::kLinkUp;
  }));
}

}  // namespace
