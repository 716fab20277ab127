// The matchmaking client against a fake server on 127.0.0.1, on virtual time: the whole
// session from login to logout, the VS start as host and as client, cancel and dissolve,
// every give-up of a silent server, and datagrams that must change nothing.
#include "net/MatchingClient.h"

#include <gtest/gtest.h>

#include "net/NetTestPeers.h"
#include "support/TempDir.h"

namespace {

using net_test::Bytes;
using netmatch::CMatchingClient;

struct MatchRig {
  tvos_test::ScopedTempDir dir;
  net_test::ScopedVirtualClock vc;
  net_test::RawUdp server;
  CAppMatchingClient c;
  uint16_t client_port = 0;

  MatchRig() {
    c.InitMatchingClient();
    c.client_word = 10700;
  }
  // The next datagram of that type from the client (others are skipped), or empty.
  std::vector<uint8_t> Next(uint16_t type) {
    for (int i = 0; i < 20; ++i) {
      std::vector<uint8_t> d = server.Recv(&client_port);
      if (d.empty()) return d;
      if (d.size() >= 2 && LoadU16(d.data()) == type) return d;
    }
    return {};
  }
  void Reply(const Bytes& b) { server.SendTo(b.b, client_port); }
  // Updates until the step word is reached (the reply is handled on the client's thread).
  bool StepIs(uint32_t step) {
    return net_test::WaitFor([&] {
      c.Update();
      return c.step() == step;
    });
  }
  bool LogInOk() {
    if (!c.LogIn("127.0.0.1", std::to_string(server.Port()).c_str())) return false;
    c.Update();
    std::vector<uint8_t> d = Next(0);
    if (d.size() != 22) return false;
    Reply(Bytes().U16(0).U32(c.own_id).U32(77).U32(0x0100A8C0).U16(0).U32(5));
    return StepIs(2);
  }
  bool Matching() {
    c.RequestVSBoot();
    c.Update();
    std::vector<uint8_t> d = Next(5);
    if (d.size() != 22) return false;
    Reply(Bytes().U16(7).U32(c.own_id).U16(LoadU16(d.data() + 16)).U16(1).U32(9).U32(1).U16(3));
    if (!StepIs(8)) return false;
    c.SetPhase(CMatchingClient::kVSStart, 14);
    return true;
  }
  Bytes BootRequest(uint16_t seq, uint16_t role, uint32_t match = 4242) {
    Bytes b;
    b.U16(5).U32(c.own_id).U32(555).U32(match).U16(seq).U16(role).U32(0x0200A8C0).U32(0x0300A8C0);
    if (role == 1) b.U16(40000).U16(40001);
    return b;
  }
};

TEST(MatchingClient, LoginUserInfoAndLogout) {
  MatchRig r;
  ASSERT_TRUE(r.LogInOk());
  EXPECT_EQ(r.c.server_id, 77u);
  EXPECT_EQ(r.c.server_value, 5u);
  r.c.port_a = 1111;
  r.c.StartSendUserInfo();
  r.c.Update();
  std::vector<uint8_t> info = r.Next(1);
  ASSERT_EQ(info.size(), 18u);
  EXPECT_EQ(LoadU32(info.data() + 2), 77u);
  EXPECT_EQ(LoadU32(info.data() + 6), netmatch::kIdentificationWord);
  EXPECT_EQ(LoadU16(info.data() + 14), 1111);
  r.Reply(Bytes().U16(2).U32(r.c.own_id).U32(1).U32(10).U32(20).U32(30).U32(40));
  ASSERT_TRUE(r.StepIs(5));
  EXPECT_EQ(r.c.statistics[3], 40u);
  r.c.StartLogOut();
  r.c.Update();
  ASSERT_EQ(r.Next(2).size(), 18u);
  r.Reply(Bytes().U16(1).U32(r.c.own_id));
  ASSERT_TRUE(r.StepIs(23));
}

TEST(MatchingClient, VSStartAsHostAndAsClient) {
  struct Case {
    uint16_t role;
    uint32_t chosen, answered;
  } cases[] = {{0, 15, 17}, {1, 16, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    MatchRig r;
    ASSERT_TRUE(r.LogInOk());
    ASSERT_TRUE(r.Matching());
    // A sequence other than the next one is not taken.
    r.Reply(r.BootRequest(5, c.role));
    r.Reply(r.BootRequest(1, c.role));
    ASSERT_TRUE(r.StepIs(c.chosen));
    EXPECT_EQ(r.c.vs_boot.match_number, 4242u);
    EXPECT_EQ(r.c.vs_boot.opponent_port_a, c.role == 1 ? 40000 : 0);
    ASSERT_EQ(r.c.AnswerVSBoot(), 1);
    EXPECT_EQ(r.c.step(), c.answered);
    std::vector<uint8_t> answer = r.Next(4);
    ASSERT_EQ(answer.size(), 24u);
    EXPECT_EQ(LoadU16(answer.data() + 22), c.role);
    // A repeated request is answered again the same way.
    r.Reply(r.BootRequest(1, c.role));
    answer = r.Next(4);
    ASSERT_EQ(answer.size(), 24u);
    EXPECT_EQ(LoadU16(answer.data() + 22), c.role);
    char peer[16];
    r.c.global_address = 0x0200A8C0;  // the opponent is behind the same public address
    r.c.GetMatchedPeerAddressText(peer);
    EXPECT_STREQ(peer, "192.168.000.003");
  }
}

TEST(MatchingClient, CancelAfterTheClientAnswered) {
  MatchRig r;
  ASSERT_TRUE(r.LogInOk());
  ASSERT_TRUE(r.Matching());
  r.Reply(r.BootRequest(1, 1));
  ASSERT_TRUE(r.StepIs(16));
  r.c.AnswerVSBoot();
  r.Next(4);
  r.Reply(r.BootRequest(2, 2));
  ASSERT_TRUE(r.StepIs(19));
  r.c.AnswerVSBoot();
  EXPECT_EQ(r.c.step(), 20u);
  std::vector<uint8_t> answer = r.Next(4);
  ASSERT_EQ(answer.size(), 24u);
  EXPECT_EQ(LoadU16(answer.data() + 22), 2);
}

TEST(MatchingClient, DissolveWhileWaitingAndAfterTheChoice) {
  MatchRig r;
  ASSERT_TRUE(r.LogInOk());
  ASSERT_TRUE(r.Matching());
  r.Reply(Bytes().U16(6).U32(r.c.own_id).U32(999).U16(1).U32(3).U16(8));
  std::vector<uint8_t> ret = r.Next(7);
  ASSERT_EQ(ret.size(), 22u);
  EXPECT_EQ(LoadU32(ret.data() + 14), 999u);
  EXPECT_EQ(LoadU32(ret.data() + 18), 1u);
  r.Reply(r.BootRequest(2, 0));
  ASSERT_TRUE(r.StepIs(15));
  r.Reply(Bytes().U16(6).U32(r.c.own_id).U32(4242).U16(2).U32(4).U16(8));
  ret = r.Next(7);
  ASSERT_EQ(ret.size(), 22u);
  EXPECT_EQ(LoadU32(ret.data() + 18), 0u);
  EXPECT_TRUE(net_test::WaitFor([&] {
    std::lock_guard<plat::CriticalSection> l(r.c.process_lock());
    return r.c.vs_boot.dissolved == 1;
  }));
}

TEST(MatchingClient, ASilentServerIsGivenUp) {
  struct Case {
    const char* name;
    std::function<void(MatchRig&)> start;  // after login, or the login itself
    bool needs_login;
    uint16_t resent_type;
    int sends;
    uint32_t interval_ms;
    uint32_t end_code;
  } cases[] = {
      {"login", [](MatchRig& r) { r.c.LogIn("127.0.0.1", std::to_string(r.server.Port()).c_str()); }, false, 0, 3, 6000, 9},
      {"user info", [](MatchRig& r) { r.c.StartSendUserInfo(); }, true, 1, 3, 8000, 10},
      {"status change", [](MatchRig& r) { r.c.RequestVSBoot(); }, true, 5, 10, 2000, 11},
      {"logout", [](MatchRig& r) { r.c.StartLogOut(); }, true, 2, 3, 6000, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchRig r;
    if (c.needs_login) {
      ASSERT_TRUE(r.LogInOk());
    }
    c.start(r);
    int sent = 0;
    for (int i = 0; i < 40 && r.c.Update(); ++i) {
      while (!r.Next(c.resent_type).empty()) ++sent;
      r.vc.clock.AdvanceMs(c.interval_ms);
    }
    EXPECT_EQ(sent, c.sends);
    EXPECT_EQ(r.c.login.end_code, c.end_code);
  }
}

TEST(MatchingClient, ExistenceProbesEscalateThenEndTheLogin) {
  MatchRig r;
  ASSERT_TRUE(r.LogInOk());
  std::vector<uint16_t> values;
  for (int mark = 0; mark < 20 && r.c.Update(); ++mark) {
    r.vc.clock.AdvanceMs(15000);
    r.c.Update();
    for (std::vector<uint8_t> d = r.Next(3); !d.empty(); d = r.Next(3)) values.push_back(LoadU16(d.data() + 2));
  }
  EXPECT_EQ(values, (std::vector<uint16_t>{0, 0, 0, 0, 2, 0, 0, 2, 0, 2, 0}));
  EXPECT_EQ(r.c.login.end_code, 8u);
}

TEST(MatchingClient, DatagramsThatChangeNothing) {
  MatchRig r;
  ASSERT_TRUE(r.c.LogIn("127.0.0.1", std::to_string(r.server.Port()).c_str()));
  r.c.Update();
  ASSERT_EQ(r.Next(0).size(), 22u);
  uint32_t own = r.c.own_id;
  r.server.SendTo({}, r.client_port);                                               // zero length
  r.Reply(Bytes().U16(0));                                                          // cut short
  r.Reply(Bytes().U16(0).U32(own + 1).U32(77).U32(1).U16(0).U32(5));                // foreign id
  r.Reply(Bytes().U16(0).U32(own).U32(77).U32(1).U16(0));                           // no server value
  r.Reply(Bytes().U16(3).U16(1));                                                   // notice without id
  r.Reply(Bytes().U16(42).U32(own));                                                // unknown type
  net_test::WaitFor([] { return false; }, 50);
  r.c.Update();
  EXPECT_EQ(r.c.step(), 1u);
  // The foreign reply did not count: the LogIn is sent again after 6000 ms, and the
  // thread still takes a good reply.
  r.vc.clock.AdvanceMs(6000);
  r.c.Update();
  ASSERT_EQ(r.Next(0).size(), 22u);
  r.Reply(Bytes().U16(0).U32(own).U32(77).U32(1).U16(0).U32(5));
  ASSERT_TRUE(r.StepIs(2));
  // Logged in: cut-short handlers of every type change nothing.
  for (uint16_t type = 1; type <= 9; ++type) r.Reply(Bytes().U16(type).U16(0));
  r.Reply(r.BootRequest(1, 7));  // a role above 2
  net_test::WaitFor([] { return false; }, 50);
  r.c.Update();
  EXPECT_EQ(r.c.step(), 2u);
  EXPECT_EQ(r.c.login.end_code, 0u);
  EXPECT_EQ(r.c.login.login_state, 1u);
}

}  // namespace
