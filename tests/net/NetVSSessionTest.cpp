// The session manager on loopback and virtual time: two managers, each with its own
// transport, matching client and fake server, from the login to the ready state, and every
// way a link ends early with the code each side reports; the frame gate; the result count.
#include "net/NetVSSession.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "net/FakeMatchingServer.h"
#include "net/MatchingClient.h"
#include "net/NetTestPeers.h"
#include "net/NetVSMode.h"
#include "net/NetVersus.h"
#include "net/WSServerClient.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"
#include "support/TempDir.h"

namespace {

using netmatch::CMatchingClient;

constexpr uint32_t kMatch = 4242;

struct Side {
  std::unique_ptr<plat::Window> window = plat::Window::CreateHeadless({});
  plat::Window* window_ptr = window.get();
  std::unique_ptr<CWSServerClient> t = std::make_unique<CWSServerClient>();
  std::unique_ptr<CAppMatchingClient> m = std::make_unique<CAppMatchingClient>();
  net_test::FakeMatchingServer server{*m};
  CNetVSMatiukeManage s{*t, *m, &window_ptr};

  ~Side() {
    m->Stop();
    t->CloseTransport();
  }
  void LogIn() {
    m->InitMatchingClient();
    m->client_word = kNetGameVersion;
    m->LogIn("127.0.0.1", server.PortText().c_str());
    m->running = 1;
  }
  void Round() {
    plat::WindowMessage msg;
    while (window->PollMessage(msg)) {
      if (msg.id == CWSServerClient::kSocketMessage) t->OnNetSocketEvent(msg.wparam, msg.lparam);
    }
    server.Serve();
    // The flow that logs in sends the user information once the login is accepted.
    if (m->running && m->phase() == CMatchingClient::kLogin && m->step() == 2) m->StartSendUserInfo();
    s.Tick();
  }
};

class NetVSSession : public ::testing::Test {
 public:
  void SetUp() override {
    saved_mode_ = NetVSMode;
    NetVSMode = NetVSModeFlags{1, 1, 0};
    host.m->port_a = net_test::FreeRegisteredPort();
    host.m->port_b = net_test::FreeRegisteredPort();
  }
  void TearDown() override { NetVSMode = saved_mode_; }

  // Rounds of every side until the condition holds; each round moves virtual time on.
  // The ping test measures round trips in virtual time: short rounds keep a slow loaded
  // machine's delay well inside the key-delay table.
  bool Run(const std::vector<Side*>& sides, const std::function<bool()>& done, int64_t ms_per_round = 4,
           int max_rounds = 8000) {
    for (int i = 0; i < max_rounds; ++i) {
      for (Side* s : sides) s->Round();
      if (each_round) each_round();
      if (done()) return true;
      vc.clock.AdvanceMs(ms_per_round);
      ::usleep(200);
    }
    return false;
  }
  bool Ended(Side& s) { return s.s.state == CNetVSMatiukeManage::kEnded; }

  // Both sides logged in and waiting; the server names the host first, then the client.
  void Matched(bool with_client = true) {
    std::vector<Side*> sides = {&host};
    if (with_client) sides.push_back(&client);
    for (Side* s : sides) {
      s->LogIn();
      s->s.Start();
    }
    ASSERT_TRUE(Run(sides, [&] {
      for (Side* s : sides) {
        if (s->s.state != CNetVSMatiukeManage::kWaiting) return false;
      }
      return true;
    }));
    host.server.SendBoot(0, kMatch, net_test::Ip("127.0.0.1"));
    if (with_client) {
      client.server.SendBoot(1, kMatch, net_test::Ip("127.0.0.1"), host.m->port_a, host.m->port_b);
    }
    ASSERT_TRUE(Run(sides, [&] {
      for (Side* s : sides) {
        if (s->s.state != CNetVSMatiukeManage::kFound) return false;
      }
      return true;
    }));
    for (Side* s : sides) s->s.BeginGameLink();
  }
  // The host-ready notice once the client has answered its VS start.
  void HostReady() {
    ASSERT_TRUE(Run({&host, &client}, [&] { return client.server.boot_answers.size() >= 1; }));
    client.server.SendBoot(2, kMatch, net_test::Ip("127.0.0.1"));
  }

  bool RunToEnd(bool with_client, int64_t ms_per_round) {
    return Run(with_client ? std::vector<Side*>{&host, &client} : std::vector<Side*>{&host},
               [&] { return Ended(host) && (!with_client || Ended(client)); }, ms_per_round);
  }

  std::function<void()> each_round;
  tvos_test::ScopedTempDir dir;
  net_test::ScopedVirtualClock vc;
  NetVSModeFlags saved_mode_;
  Side host, client;
};

TEST_F(NetVSSession, TwoManagersLinkAndPassTheBarrier) {
  Matched();
  EXPECT_EQ(host.s.role, 0);
  EXPECT_EQ(client.s.role, 1);
  EXPECT_EQ(host.s.state, CNetVSMatiukeManage::kHostLink);
  EXPECT_EQ(client.s.state, CNetVSMatiukeManage::kClientLink);
  EXPECT_STREQ(client.s.input.address.text, "127.000.000.001");
  HostReady();
  ASSERT_TRUE(Run({&host, &client}, [&] {
    return (host.s.state == CNetVSMatiukeManage::kReady && client.s.state == CNetVSMatiukeManage::kReady) ||
           Ended(host) || Ended(client);
  })) << host.s.state << "/" << host.s.sub_state << " " << client.s.state << "/" << client.s.sub_state;
  EXPECT_EQ(host.s.state, CNetVSMatiukeManage::kReady) << std::hex << host.s.result_code;
  EXPECT_EQ(client.s.state, CNetVSMatiukeManage::kReady) << std::hex << client.s.result_code;
  // Both answered the server as the role it gave them, and agree on the delay and the seed.
  EXPECT_EQ(host.server.boot_answers.front(), 0);
  EXPECT_EQ(client.server.boot_answers.front(), 1);
  EXPECT_EQ(host.t->key_delay, client.t->key_delay);
  EXPECT_GE(host.t->key_delay, 1u);
  EXPECT_EQ(host.t->battle_settings[0], client.t->battle_settings[0]);
  EXPECT_EQ(client.t->peer_vs_data.words[5], host.t->own_vs_data.words[5]);
  // The hello carried the matching statistics (wins, losses, fourth counter).
  EXPECT_EQ(client.t->result_counters[0].counts[0], 3u);
  EXPECT_EQ(client.t->result_counters[0].counts[2], 6u);
}

struct FaultCase {
  const char* name;
  // Brings the sides that run to the fault.
  std::function<void(class NetVSSessionFault&)> start;
  bool host_runs, client_runs;
  int64_t ms_per_round;
  // The code each side must end with; 0: that side need not end.
  uint32_t host_code, client_code;
};

class NetVSSessionFault : public NetVSSession, public ::testing::WithParamInterface<FaultCase> {
 public:
  std::unique_ptr<net_test::Peer> busy_host;
};

TEST_P(NetVSSessionFault, EndsWithTheCodeOfEachSide) {
  const FaultCase& c = GetParam();
  c.start(*this);
  std::vector<Side*> sides, checked;
  if (c.host_runs) sides.push_back(&host);
  if (c.client_runs) sides.push_back(&client);
  if (c.host_code) checked.push_back(&host);
  if (c.client_code) checked.push_back(&client);
  ASSERT_TRUE(Run(sides, [&] {
    for (Side* s : checked) {
      if (!Ended(*s)) return false;
    }
    return true;
  }, c.ms_per_round, 6000)) << host.s.state << "/" << host.s.sub_state << " " << client.s.state << "/"
                             << client.s.sub_state;
  if (c.host_code) {
    EXPECT_EQ(host.s.result_code, c.host_code) << std::hex << host.s.result_code;
  }
  if (c.client_code) {
    EXPECT_EQ(client.s.result_code, c.client_code) << std::hex << client.s.result_code;
  }
  // The tick closed the game link of an ended session and reports the end from then on.
  for (Side* s : checked) {
    EXPECT_EQ(s->s.session_ended, 1u);
    EXPECT_EQ(s->t->game_socket(), plat::net::kInvalidSocket);
    EXPECT_EQ(s->s.Tick(), 0);
  }
}

// Runs the link until the host has started its ping test.
void UntilHostPing(NetVSSessionFault& f) {
  f.Matched();
  f.HostReady();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NetVSSessionFault,
    ::testing::Values(
        FaultCase{"NoClient", [](NetVSSessionFault& f) { f.Matched(false); }, true, false, 500, 0x20002, 0},
        FaultCase{"HostNeverReady", [](NetVSSessionFault& f) { f.Matched(); }, true, true, 500, 0x20002, 0x20004},
        FaultCase{"BusyThreeTimes",
                  [](NetVSSessionFault& f) {
                    // A host that already has its client answers every other one busy.
                    f.busy_host = std::make_unique<net_test::Peer>();
                    f.busy_host->t->Init();
                    std::string port = std::to_string(f.host.m->port_a);
                    f.busy_host->t->OpenListenSocket(f.busy_host->window.get(), port.c_str());
                    f.busy_host->t->StartListening();
                    f.busy_host->t->accepted_once = 1;
                    f.each_round = [&f] { f.busy_host->Pump(); };
                    f.client.LogIn();
                    f.client.s.Start();
                    f.Run({&f.client}, [&] { return f.client.s.state == CNetVSMatiukeManage::kWaiting; });
                    f.client.server.SendBoot(1, kMatch, net_test::Ip("127.0.0.1"), f.host.m->port_a, f.host.m->port_b);
                    f.Run({&f.client}, [&] { return f.client.s.state == CNetVSMatiukeManage::kFound; });
                    f.client.s.BeginGameLink();
                    f.Run({&f.client}, [&] { return !f.client.server.boot_answers.empty(); });
                    f.client.server.SendBoot(2, kMatch, net_test::Ip("127.0.0.1"));
                  },
                  false, true, 100, 0, 0x20007},
        FaultCase{"OtherGameVersion",
                  [](NetVSSessionFault& f) {
                    f.Matched();
                    f.client.s.input.game_version = kNetGameVersion + 1;
                    f.HostReady();
                  },
                  true, true, 100, 0x20002, 0x2000A},
        FaultCase{"OtherMatchNumber",
                  [](NetVSSessionFault& f) {
                    f.Matched();
                    f.client.t->match_number = kMatch + 1;
                    f.HostReady();
                  },
                  true, true, 16, 0, 0x20009},
        FaultCase{"PingsUnanswered",
                  [](NetVSSessionFault& f) {
                    UntilHostPing(f);
                    f.each_round = [&f] {
                      // From the ping test on, the host's datagrams go to a port nobody reads.
                      static uint16_t dead = net_test::FreeRegisteredPort();
                      if (f.host.s.state == CNetVSMatiukeManage::kHostPing) f.host.t->peer_udp_port = dead;
                    };
                  },
                  true, true, 16, 0x20019, 0x2001A},
        FaultCase{"ServerEndsTheLogin",
                  [](NetVSSessionFault& f) {
                    f.Matched();
                    f.host.server.SendEndNotice(0);
                    f.client.server.SendEndNotice(0);
                  },
                  true, true, 16, 0x30000, 0x2001C},
        FaultCase{"MatchDissolved",
                  [](NetVSSessionFault& f) {
                    f.Matched();
                    f.host.server.SendDissolve(kMatch);
                    f.client.server.SendDissolve(kMatch);
                  },
                  true, true, 16, 0x2001E, 0x2001D},
        FaultCase{"TcpClosedDuringThePingTest",
                  [](NetVSSessionFault& f) {
                    UntilHostPing(f);
                    f.each_round = [&f] {
                      if (f.host.s.state == CNetVSMatiukeManage::kHostPing) f.client.t->CloseGameSockets();
                    };
                  },
                  true, true, 16, 0x2001F, 0}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// A client that met a busy host tries again with the same match: the reset between the
// tries keeps the link kind, match number and stage words that the hello must carry.
TEST_F(NetVSSession, AClientRetriesABusyHostWithTheSameMatch) {
  auto busy = std::make_unique<net_test::Peer>();
  busy->t->Init();
  const std::string port = std::to_string(host.m->port_a);
  ASSERT_EQ(busy->t->OpenListenSocket(busy->window.get(), port.c_str()), 0u);
  ASSERT_EQ(busy->t->StartListening(), 0u);
  busy->t->accepted_once = 1;
  each_round = [&] {
    if (busy) busy->Pump();
  };
  Matched();
  // The host manager waits until the busy one has gone from its port.
  ASSERT_TRUE(Run({&client}, [&] { return !client.server.boot_answers.empty(); }));
  client.server.SendBoot(2, kMatch, net_test::Ip("127.0.0.1"));
  ASSERT_TRUE(Run({&client}, [&] { return client.s.retry_counter == 1 || Ended(client); }));
  ASSERT_FALSE(Ended(client)) << std::hex << client.s.result_code;
  EXPECT_EQ(client.t->link_kind, 1u);
  EXPECT_EQ(client.t->match_number, kMatch);
  busy.reset();
  ASSERT_TRUE(Run({&host, &client}, [&] {
    return (host.s.state == CNetVSMatiukeManage::kReady && client.s.state == CNetVSMatiukeManage::kReady) ||
           Ended(host) || Ended(client);
  }));
  EXPECT_EQ(client.s.state, CNetVSMatiukeManage::kReady) << std::hex << client.s.result_code;
  EXPECT_EQ(host.s.state, CNetVSMatiukeManage::kReady) << std::hex << host.s.result_code;
  EXPECT_EQ(client.t->peer_vs_data.words[5], host.t->own_vs_data.words[5]);
}

// Three clients in turn whose hello names another match: each ends at once, and the
// host gives up on the third.
TEST_F(NetVSSession, TheHostGivesUpAfterThreeMismatchedHellos) {
  Matched();
  HostReady();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    if (attempt > 1) {
      // The next client comes straight to its connect step.
      client.s.state = CNetVSMatiukeManage::kClientLink;
      client.s.sub_state = 14;
      client.s.session_ended = 0;
      client.s.result_code = 0;
    }
    client.t->match_number = kMatch + 1;
    ASSERT_TRUE(Run({&host, &client}, [&] { return Ended(client); }));
    EXPECT_EQ(client.s.result_code, 0x20009u);
    if (attempt < 3) {
      ASSERT_TRUE(Run({&host}, [&] { return host.s.sub_state == 4 || Ended(host); }));
      EXPECT_FALSE(Ended(host));
      EXPECT_EQ(host.s.retry_counter, static_cast<uint32_t>(attempt));
    }
  }
  ASSERT_TRUE(Run({&host}, [&] { return Ended(host); }));
  EXPECT_EQ(host.s.result_code, 0x20003u);
}

// The program's session as the scenes see it.
class NetVSSessionGate : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = NetVSMode;
    saved_scene_ = SceneId;
    NetVSMode = NetVSModeFlags{1, 1, 0};
  }
  void TearDown() override {
    CNetVSMatiukeManage& s = NetVSMatiukeManage;
    s.state = CNetVSMatiukeManage::kIdle;
    s.result_code = 0;
    s.session_ended = 0;
    NetVSMode = saved_mode_;
    SceneId = saved_scene_;
    SceneInitRequest = 0;
  }
  NetVSModeFlags saved_mode_;
  uint32_t saved_scene_ = 0;
};

TEST_F(NetVSSessionGate, AnEndedSessionSendsTheSceneToTheSelectScene) {
  struct Case {
    uint32_t code, start_mode;
  } cases[] = {{0x20002, 4}, {0x2001F, 4}, {0x30000, 6}, {0x10003, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CNetVSMatiukeManage& s = NetVSMatiukeManage;
    s.state = CNetVSMatiukeManage::kWaiting;
    s.session_ended = 0;
    SceneId = 20;
    EXPECT_EQ(PollNetVSSession(), 1);
    EXPECT_EQ(NetGateSceneId, 20u);
    SetNetVSSessionError(c.code);
    SetNetVSSessionError(0x12345);  // the first code stays
    EXPECT_EQ(PollNetVSSession(), 0);
    EXPECT_EQ(SceneId, 100u);
    EXPECT_EQ(SceneInitRequest, 1);
    EXPECT_EQ(NetVSSelectStartMode, c.start_mode);
    EXPECT_EQ(s.result_code, c.code);
    // Nothing restarts or stops an ended session but the select scene's flows.
    StartNetVSSession();
    AbortNetVSSession();
    EXPECT_EQ(s.state, CNetVSMatiukeManage::kEnded);
    EXPECT_EQ(PollNetVSSession(), 0);
  }
}

TEST_F(NetVSSessionGate, AnInactiveSessionNeverHoldsAFrame) {
  NetVSMode.active = 0;
  SetNetVSSessionError(0x20002);
  EXPECT_EQ(PollNetVSSession(), 1);
}

TEST(NetVSSessionCount, EachGameCountsOnceForTheLocalSide) {
  struct Case {
    const char* name;
    uint32_t link_up, running;
    int32_t role;
    std::vector<uint32_t> winners;  // one call each
    std::vector<uint32_t> answers;
    uint32_t wins, losses, draws, last_result, own_streak, peer_streak;
  } cases[] = {
      {"host wins", 1, 1, 0, {0}, {2}, 1, 0, 0, 0, 3, 0},
      {"client loses", 1, 1, 1, {0}, {2}, 0, 1, 0, 1, 0, 3},
      {"client wins", 1, 1, 1, {1}, {2}, 1, 0, 0, 0, 3, 0},
      {"draw", 1, 1, 0, {255}, {2}, 0, 0, 1, 2, 0, 0},
      {"twice", 1, 1, 0, {0, 1}, {2, 1}, 1, 0, 0, 0, 3, 0},
      {"unlinked", 0, 1, 0, {0}, {0}, 0, 0, 0, 0, 2, 2},
      {"not matching", 1, 0, 0, {0}, {0}, 0, 0, 0, 0, 2, 2},
  };
  NetVSModeFlags saved = NetVSMode;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = std::make_unique<CWSServerClient>();
    auto m = std::make_unique<CAppMatchingClient>();
    plat::Window* none = nullptr;
    CNetVSMatiukeManage s(*t, *m, &none);
    NetVSMode = NetVSModeFlags{1, 1, c.link_up};
    m->running = c.running;
    t->role = c.role;
    t->own_vs_data.words[3] = 2;
    t->peer_vs_data.words[3] = 2;
    std::vector<uint32_t> answers;
    for (uint32_t w : c.winners) answers.push_back(s.CountResult(w));
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(m->statistics[0], c.wins);
    EXPECT_EQ(m->statistics[1], c.losses);
    EXPECT_EQ(m->statistics[2], c.draws);
    EXPECT_EQ(m->last_result, c.last_result);
    EXPECT_EQ(t->own_vs_data.words[3], c.own_streak);
    EXPECT_EQ(t->peer_vs_data.words[3], c.peer_streak);
  }
  NetVSMode = saved;
}

TEST(NetVSSessionCount, CountersStopAtTheTop) {
  NetVSModeFlags saved = NetVSMode;
  NetVSMode = NetVSModeFlags{1, 1, 1};
  auto t = std::make_unique<CWSServerClient>();
  auto m = std::make_unique<CAppMatchingClient>();
  plat::Window* none = nullptr;
  CNetVSMatiukeManage s(*t, *m, &none);
  m->running = 1;
  t->role = 0;
  m->statistics[0] = 0xFFFFFFFFu;
  t->own_vs_data.words[3] = 0xFFFFFFFFu;
  EXPECT_EQ(s.CountResult(0), 2u);
  EXPECT_EQ(m->statistics[0], 0xFFFFFFFFu);
  EXPECT_EQ(t->own_vs_data.words[3], 0xFFFFFFFFu);
  NetVSMode = saved;
}

}  // namespace
