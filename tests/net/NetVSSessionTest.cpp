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
#include "support/TempDir.h"

namespace {

using netmatch::CMatchingClient;

constexpr uint32_t kMatch = 4242;

// A port free for TCP and UDP in the registered range that the port rules accept.
uint16_t FreePort() {
  static uint32_t next = 20000 + static_cast<uint32_t>(::getpid()) % 9000;
  for (int tries = 0; tries < 2000; ++tries) {
    uint16_t port = static_cast<uint16_t>(20000 + (next++ % 12000));
    bool free = true;
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
      int fd = ::socket(AF_INET, type, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      free = free && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
    }
    if (free) return port;
  }
  return 0;
}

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
 protected:
  void SetUp() override {
    saved_mode_ = NetVSMode;
    NetVSMode = NetVSModeFlags{1, 1, 0};
    host.m->port_a = FreePort();
    host.m->port_b = FreePort();
  }
  void TearDown() override { NetVSMode = saved_mode_; }

  // Rounds of every side until the condition holds; each round moves virtual time on.
  bool Run(const std::vector<Side*>& sides, const std::function<bool()>& done, int64_t ms_per_round = 16,
           int max_rounds = 4000) {
    for (int i = 0; i < max_rounds; ++i) {
      for (Side* s : sides) s->Round();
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

}  // namespace
