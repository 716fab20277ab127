// The host and client start flows against each other on loopback and virtual time, with
// both panels on screen: each row is a fault and the outcome and message word on each
// side. The host plays on pad 1 and the client on pad 0, so a press reaches one side only.
#include "net/NetVSStartP2P.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "net/MatchingClient.h"
#include "net/NetTestPeers.h"
#include "net/NetVSInfoPanel.h"
#include "net/NetVSPingTestFlows.h"
#include "net/NetVSTestSupport.h"
#include "net/NetVSWords.h"
#include "net/WSServerClient.h"

namespace {

using tvos_test::Key;


template <class Flow>
struct FlowSide {
  std::unique_ptr<plat::Window> window = plat::Window::CreateHeadless({});
  std::unique_ptr<CWSServerClient> t = std::make_unique<CWSServerClient>();
  std::unique_ptr<CAppMatchingClient> m = std::make_unique<CAppMatchingClient>();
  std::unique_ptr<NetVSInfoPanel> panel;
  NetConnectInput input;
  Flow flow{t.get(), m.get()};
  uint8_t pad = 0;
  bool pump = true, active = false;
  int outcome = 0;
  std::function<void()> after_pump;

  void Make(uint8_t on_pad) {
    pad = on_pad;
    MenuPlayerMask = 1u << on_pad;
    panel = std::make_unique<NetVSInfoPanel>();
    InitNetConnectInput(&input);
    input.window = window.get();
    flow.Reset();
  }
  ~FlowSide() { t->CloseTransport(); }
  void Step() {
    if (pump) {
      plat::WindowMessage msg;
      while (window->PollMessage(msg)) {
        if (msg.id == CWSServerClient::kSocketMessage) t->OnNetSocketEvent(msg.wparam, msg.lparam);
      }
    }
    if (after_pump) after_pump();
    // The flow's own checks and the boxes it fills read this side's pad only.
    LocalPlayerSide = pad;
    MenuPlayerMask = 1u << pad;
    if (active) {
      if (int r = flow.Update()) {
        outcome = r;
        active = false;
        flow.Exit();
      }
    }
    panel->Update();
    flow.Draw();
  }
  // The box's button is up: time to confirm it.
  bool WantsConfirm() const {
    return panel->message_box.state == kMenuOpen &&
           panel->message_box.line[kMessageButtonLine].GetState() == kItemShown;
  }
  // Runs a later flow of this side under this side's pad.
  template <class F>
  void With(F&& f) {
    LocalPlayerSide = pad;
    MenuPlayerMask = 1u << pad;
    f();
  }
  std::string BoxWord() const { return panel->message_box.line[0].caption; }
};

class NetVSStartP2P : public tvos_test::NetVSScreenTest {
 protected:
  void SetUp() override {
    NetVSScreenTest::SetUp();
    host.Make(1);
    client.Make(0);
    const uint16_t tcp = net_test::FreeRegisteredPort(), udp = net_test::FreeRegisteredPort();
    SetPortNoText(&host.input.tcp_port, tcp);
    SetPortNoText(&host.input.udp_port, udp);
    SetClientConnectInput(&client.input, "127.0.0.1", tcp, udp);
    ResetNetHistoryList();
  }
  void TearDown() override {
    LocalPlayerSide = 0;
    MenuPlayerMask = 1;
    NetVSScreenTest::TearDown();
  }
  void StartBoth() {
    host.flow.BeginDirect(host.panel.get(), &host.input);
    host.active = true;
    client.flow.BeginDirect(client.panel.get(), &client.input);
    client.active = true;
  }
  // Frames until the condition holds; a shown button is confirmed by its own side.
  bool Run(const std::function<bool()>& done, int max_frames = 3000) {
    for (int i = 0; i < max_frames; ++i) {
      Key p1 = Key::kNone, p2 = Key::kNone;
      if (i % 2 == 0) {
        if (client.WantsConfirm()) p1 = Key::kDecide;
        if (host.WantsConfirm()) p2 = Key::kDecide;
      }
      if (press_p1 != Key::kNone) std::swap(p1, press_p1);
      if (press_p2 != Key::kNone) std::swap(p2, press_p2);
      Frame([&] {
        if (each_frame) each_frame();
        host.Step();
        client.Step();
      }, p1, p2);
      if (done()) return true;
      vc.clock.AdvanceMs(frame_ms);
      ::usleep(200);
    }
    return false;
  }
  bool BothEnded() { return host.outcome != 0 && client.outcome != 0; }

  net_test::ScopedVirtualClock vc;
  FlowSide<CNetVSStartP2PHost> host;
  FlowSide<CNetVSStartP2PClient> client;
  std::function<void()> each_frame;
  Key press_p1 = Key::kNone, press_p2 = Key::kNone;  // one press on the next frame
  // Virtual time per frame; the ping test measures round trips in it.
  int64_t frame_ms = 16;
};

TEST_F(NetVSStartP2P, BothSidesLinkAndTheHostIsRemembered) {
  StartBoth();
  ASSERT_TRUE(Run([&] { return BothEnded(); }));
  EXPECT_EQ(host.outcome, 1);
  EXPECT_EQ(client.outcome, 1);
  EXPECT_EQ(host.t->peer_version, kNetGameVersion);
  EXPECT_EQ(host.t->battle_settings[0], client.t->battle_settings[0]);
  EXPECT_EQ(CountNetHistory(), 1u);
  // The host's address lines were shown on its screen.
  EXPECT_NE(host.flow.lines.state, kCounterIdle);
}

TEST_F(NetVSStartP2P, TheClientCancelsWhileConnecting) {
  client.pump = false;  // the connect never completes
  client.flow.BeginDirect(client.panel.get(), &client.input);
  client.active = true;
  ASSERT_TRUE(Run([&] { return client.flow.step == 5; }));
  press_p1 = Key::kCancel;
  ASSERT_TRUE(Run([&] { return client.outcome != 0; }));
  EXPECT_EQ(client.outcome, 4);
  EXPECT_EQ(client.BoxWord(), "S36");
  EXPECT_EQ(client.t->game_socket(), plat::net::kInvalidSocket);
}

TEST_F(NetVSStartP2P, OtherVersionsEndTheClientAndTheHostAcceptsAgain) {
  client.input.game_version = kNetGameVersion + 1;
  StartBoth();
  ASSERT_TRUE(Run([&] { return client.outcome != 0; }));
  EXPECT_EQ(client.outcome, 2);
  EXPECT_EQ(client.BoxWord(), "S51");
  ASSERT_TRUE(Run([&] { return host.flow.step == 2; }));
  EXPECT_EQ(host.outcome, 0);
  EXPECT_EQ(host.t->accepted_once, 0u);
}

TEST_F(NetVSStartP2P, AFailedHelloCheckIsRefusedAndTheHostAcceptsAgain) {
  StartBoth();
  bool forced = false;
  host.after_pump = [&] {
    // The client's hello fails the host's check.
    if (!forced && host.flow.step == 3 && client.flow.step == 7) {
      host.t->last_event = CWSServerClient::kHelloBadBlock;
      forced = true;
    }
  };
  ASSERT_TRUE(Run([&] { return client.outcome != 0; }));
  EXPECT_EQ(client.outcome, 2);
  EXPECT_EQ(client.BoxWord(), "S58");
  EXPECT_EQ(host.BoxWord(), "S57");
  ASSERT_TRUE(Run([&] { return host.flow.step == 2; }));
  EXPECT_EQ(host.outcome, 0);
}

// A client that connects, refuses at once and keeps its connection open: the host drops it
// and links with the next client instead of refusing that one as busy.
TEST_F(NetVSStartP2P, AClientThatRefusesAtOnceIsDroppedAndTheNextOneLinks) {
  host.flow.BeginDirect(host.panel.get(), &host.input);
  host.active = true;
  ASSERT_TRUE(Run([&] { return host.flow.step == 2; }));
  net_test::RawTcp first;
  ASSERT_TRUE(first.Connect(net_test::ListenPort(*host.t)));
  ASSERT_TRUE(first.Send(net_test::Bytes().U32(26).b));
  int frames = 0;
  ASSERT_TRUE(Run([&] { return ++frames > 30; }));
  // The host took it (no busy answer) and let it go again.
  std::vector<uint8_t> got = first.Recv(net::kHelloBytes + 4);
  EXPECT_TRUE(got.empty() || LoadU32(got.data()) == 4) << got.size() << " bytes";
  EXPECT_EQ(host.t->accepted_once, 0u);
  EXPECT_EQ(host.flow.step, 2u);
  client.flow.BeginDirect(client.panel.get(), &client.input);
  client.active = true;
  ASSERT_TRUE(Run([&] { return BothEnded(); }));
  EXPECT_EQ(host.outcome, 1);
  EXPECT_EQ(client.outcome, 1);
}

TEST_F(NetVSStartP2P, TheReadyScreenAcceptsByItselfAndCancelsOnlyAfterItsFade) {
  // Cancel during the fade does nothing; 300 frames after it the host accepts.
  host.flow.BeginWaiting(host.panel.get(), &host.input, 1);
  host.active = true;
  int frames = 0;
  ASSERT_TRUE(Run([&] {
    ++frames;
    if (frames == 10) press_p2 = Key::kCancel;
    return host.flow.step != 10;
  }));
  EXPECT_EQ(host.flow.step, 2u);
  EXPECT_EQ(frames, 30 + 300);
  // After the fade, cancel leaves once the panel has closed.
  host.flow.BeginWaiting(host.panel.get(), &host.input, 0);
  press_p2 = Key::kCancel;
  ASSERT_TRUE(Run([&] { return host.outcome != 0; }));
  EXPECT_EQ(host.outcome, 2);
}

// A host that already has its client answers busy.
class NetVSStartP2PBusy : public NetVSStartP2P {
 protected:
  void SetUp() override {
    NetVSStartP2P::SetUp();
    busy.t->Init();
    ASSERT_EQ(busy.t->OpenListenSocket(busy.window.get(), host.input.tcp_port.text), 0u);
    ASSERT_EQ(busy.t->StartListening(), 0u);
    busy.t->accepted_once = 1;
    each_frame = [&] { busy.Pump(); };
  }
  net_test::Peer busy;
};

TEST_F(NetVSStartP2PBusy, ADirectClientStopsAtOnce) {
  client.flow.BeginDirect(client.panel.get(), &client.input);
  client.active = true;
  ASSERT_TRUE(Run([&] { return client.outcome != 0; }));
  EXPECT_EQ(client.outcome, 5);
  EXPECT_EQ(client.flow.error_code, 0x20005u);
  EXPECT_EQ(CountNetHistory(), 1u);
}

TEST_F(NetVSStartP2PBusy, AMatchedClientTriesThreeTimes) {
  client.m->running = 1;
  client.flow.BeginDirect(client.panel.get(), &client.input);
  client.active = true;
  int retries_seen = 0;
  uint32_t last_step = 0;
  auto counting = each_frame;
  each_frame = [&] {
    counting();
    if (client.flow.step == 13 && last_step != 13) ++retries_seen;
    last_step = client.flow.step;
  };
  ASSERT_TRUE(Run([&] { return client.outcome != 0; }));
  EXPECT_EQ(client.outcome, 3);
  EXPECT_EQ(retries_seen, 2);
  EXPECT_EQ(client.BoxWord(), "S68");
  EXPECT_EQ(CountNetHistory(), 0u);
}

// A matched client that the host answers busy once tries again for the same match: its
// hello still names the match and carries its own versus record, so the host takes it.
TEST_F(NetVSStartP2PBusy, AMatchedClientLinksOnceTheHostIsFree) {
  client.m->running = 1;
  client.flow.BeginDirect(client.panel.get(), &client.input);
  client.active = true;
  // After the begin, as the select scene names the match.
  client.t->link_kind = 1;
  client.t->match_number = 77;
  client.t->own_vs_data.words[net::kVsCharacter] = 5;
  auto pump_busy = each_frame;
  each_frame = [&] {
    if (busy.t->listen_socket() != plat::net::kInvalidSocket) pump_busy();
    // The first busy answer has come: the other client leaves and the host is free.
    if (client.flow.step == 13 && busy.t->listen_socket() != plat::net::kInvalidSocket) {
      busy.t->CloseTransport();
      host.flow.BeginDirect(host.panel.get(), &host.input);
      host.active = true;
      host.t->link_kind = 1;
      host.t->match_number = 77;
    }
  };
  ASSERT_TRUE(Run([&] { return BothEnded(); }));
  EXPECT_EQ(client.outcome, 1);
  EXPECT_EQ(host.outcome, 1);
  EXPECT_EQ(host.t->peer_vs_data.words[net::kVsCharacter], 5u);
  EXPECT_EQ(client.t->link_kind, 1u);
  EXPECT_EQ(client.t->match_number, 77u);
}

TEST_F(NetVSStartP2P, LostProbesEndTheClientAndKeepTheHostHosting) {
  struct Case {
    bool to_host;  // which direction loses its probes
    const char* word;
  } cases[] = {{true, "S55"}, {false, "S56"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    host.flow.Reset();
    client.flow.Reset();
    host.outcome = client.outcome = 0;
    host.t->Init();
    client.t->Init();
    StartBoth();
    net_test::RawUdp sink;
    each_frame = [&] {
      if (c.to_host && client.flow.step == 10) client.t->peer_udp_port = sink.Port();
      if (!c.to_host && host.flow.step == 8) host.t->peer_udp_port = sink.Port();
    };
    ASSERT_TRUE(Run([&] { return client.outcome != 0; }, 6000));
    EXPECT_EQ(client.outcome, 2);
    EXPECT_EQ(client.BoxWord(), c.word);
    EXPECT_EQ(host.BoxWord(), c.word);
    ASSERT_TRUE(Run([&] { return host.flow.step == 2; }, 6000));
    EXPECT_EQ(host.outcome, 0);
    each_frame = nullptr;
    host.t->CloseTransport();
    client.t->CloseTransport();
  }
}

TEST_F(NetVSStartP2P, AMatchingHostAloneGivesUpAfterHalfAMinute) {
  host.m->running = 1;
  host.flow.BeginDirect(host.panel.get(), &host.input);
  host.active = true;
  int frames = 0;
  ASSERT_TRUE(Run([&] {
    ++frames;
    return host.flow.step == 13;
  }));
  EXPECT_EQ(frames, 1 + kNetPeerWaitFrames);  // the first frame opens the listening socket
  EXPECT_EQ(host.BoxWord(), "S53");
  ASSERT_TRUE(Run([&] { return host.outcome != 0; }));
  EXPECT_EQ(host.outcome, 3);
}

TEST_F(NetVSStartP2P, ADissolvedMatchEndsBothSides) {
  host.m->running = 1;
  client.m->running = 1;
  host.m->vs_boot.dissolved = 1;
  client.m->vs_boot.dissolved = 1;
  StartBoth();
  ASSERT_TRUE(Run([&] { return BothEnded(); }));
  EXPECT_EQ(host.outcome, 3);
  EXPECT_EQ(client.outcome, 3);
  EXPECT_EQ(host.BoxWord(), "S52");
  EXPECT_EQ(client.BoxWord(), "S52");
}

// The key settings of the settings file reach both transports: their texts have a blank
// before a single digit.
TEST_F(NetVSStartP2P, TheFilesKeySettingsTakeEffectOnBothSides) {
  const NetConnectSettingsRecord saved = NetConnectSettings;
  tvos_test::WriteFile("System/NetConnect.dat", "KeyDelay 4\r\nSendKeySize 2\r\n");
  ASSERT_EQ(LoadNetConnectSettings(), 1);
  const CInputPortNoData tcp = host.input.tcp_port, udp = host.input.udp_port;
  LoadHostConnectInput(&host.input);
  host.input.tcp_port = tcp;
  host.input.udp_port = udp;
  ASSERT_STREQ(host.input.key_settings.key_delay_text, " 4");
  LoadClientConnectInput(&client.input);
  SetClientConnectInput(&client.input, "127.0.0.1", net::PortFromText(tcp.text), net::PortFromText(udp.text));
  StartBoth();
  ASSERT_TRUE(Run([&] { return BothEnded(); }));
  EXPECT_EQ(host.outcome, 1);
  EXPECT_EQ(client.outcome, 1);
  for (CWSServerClient* t : {host.t.get(), client.t.get()}) {
    EXPECT_EQ(t->key_delay, 4u);
    EXPECT_EQ(t->key_batch_size, 2u);
  }
  NetConnectSettings = saved;
}

// A connect from the history stores the host it reached, not the typed address of the
// settings, so the same entry connects again.
TEST_F(NetVSStartP2P, AConnectFromTheHistoryStoresTheHostItReached) {
  const uint16_t tcp = net::PortFromText(host.input.tcp_port.text), udp = net::PortFromText(host.input.udp_port.text);
  NetConnectSettings.History.entries[0] = NetHistoryEntry{20240102, 101500, "127.000.000.001", tcp, udp};
  NetConnectSettings.History.entries[1] = NetHistoryEntry{20240101, 101500, "010.000.000.002", 3000, 3001};
  CountNetHistory();
  std::snprintf(NetConnectSettings.ConnectIP, sizeof NetConnectSettings.ConnectIP, "%s", "000.000.000.000");
  InitNetConnectInput(&client.input);
  client.input.window = client.window.get();
  SelectNetHistoryEntry(&client.input, 0);
  StartBoth();
  ASSERT_TRUE(Run([&] { return BothEnded(); }));
  ASSERT_EQ(client.outcome, 1);
  ASSERT_EQ(CountNetHistory(), 2u);
  const NetHistoryEntry& first = NetConnectSettings.History.entries[0];
  EXPECT_STREQ(first.address, "127.000.000.001");
  EXPECT_EQ(first.tcp_port, tcp);
  EXPECT_EQ(first.udp_port, udp);
  EXPECT_STREQ(NetConnectSettings.History.entries[1].address, "010.000.000.002");
}

// A link that the peer reset leaves a socket error behind; the next connect is a new one.
TEST_F(NetVSStartP2P, AConnectAfterAResetLinkStartsClean) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = net_test::Ip("127.0.0.1");
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  CWSServerClient& t = *client.t;
  t.Init();
  ASSERT_EQ(t.OpenClientSocket(client.window.get()), 0u);
  const std::string port = std::to_string(ntohs(a.sin_port));
  const uint32_t r = t.ConnectToHost("127.0.0.1", port.c_str());
  ASSERT_TRUE(r == 0 || r == net::kNetErrConnectPending);
  const int accepted = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  ASSERT_TRUE(Run([&] { return t.link_status == CWSServerClient::kLinkUp; }));
  const linger reset{1, 0};
  ::setsockopt(accepted, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(accepted);
  ::close(listener);
  ASSERT_TRUE(Run([&] { return t.link_status == CWSServerClient::kLinkLost; }));
  ASSERT_NE(t.GetLastSocketError(), 0u);
  StartBoth();
  ASSERT_TRUE(Run([&] { return BothEnded(); }));
  EXPECT_EQ(client.outcome, 1);
  EXPECT_EQ(client.flow.error_code, 0u);
}

// After the link: the ping test flows, then the game-start adjustment on both sides.
class NetVSAfterLink : public NetVSStartP2P {
 protected:
  void SetUp() override {
    NetVSStartP2P::SetUp();
    // A loaded machine may take a few frames per round trip; short frames keep the
    // measured delay well inside the table.
    frame_ms = 2;
    StartBoth();
    ASSERT_TRUE(Run([&] { return BothEnded(); }));
    ASSERT_EQ(host.outcome, 1);
    ASSERT_EQ(client.outcome, 1);
    host.With([&] { host_ping.Begin(host.panel.get()); });
    client.With([&] { client_ping.Begin(client.panel.get()); });
  }
  // Both ping flows to their outcomes.
  void RunPingTests() {
    ASSERT_TRUE(Run([&] {
      if (host_result == 0) {
        host.With([&] {
          host_result = host_ping.step == CNetVSSPingTestHost::kClosing ? host_ping.UpdateClosing() : host_ping.Update();
        });
      }
      if (client_result == 0) client.With([&] { client_result = client_ping.Update(); });
      return host_result != 0 && client_result != 0;
    }, 12000));
  }

  CNetVSSPingTestHost host_ping{host.t.get(), host.m.get()};
  CNetVSSPingTestClient client_ping{client.t.get(), client.m.get()};
  CNetVSStartGameAdjust host_adjust{host.t.get(), host.m.get()};
  CNetVSStartGameAdjust client_adjust{client.t.get(), client.m.get()};
  int host_result = 0, client_result = 0;
};

TEST_F(NetVSAfterLink, ThePingTestAgreesADelayAndBothPassTheBarrier) {
  RunPingTests();
  EXPECT_EQ(host_result, 1);
  EXPECT_EQ(client_result, 1);
  EXPECT_EQ(host.t->key_delay, client.t->key_delay);
  host_adjust.Begin(0, 1);
  client_adjust.Begin(0, 1);
  int frames_after_barrier = 0;
  host_result = client_result = 0;
  ASSERT_TRUE(Run([&] {
    if (host_result == 0) host_result = host_adjust.Update();
    if (client_result == 0) client_result = client_adjust.Update();
    if (host_adjust.step >= 4) ++frames_after_barrier;
    host_adjust.Draw();
    return host_result != 0 && client_result != 0;
  }));
  EXPECT_EQ(host_result, 1);
  EXPECT_EQ(client_result, 1);
  // The pause and the fade to black: the screen is dark when character select comes.
  EXPECT_EQ(frames_after_barrier, kAdjustPauseFrames + kAdjustFadeFrames + 1);
  EXPECT_EQ(ScreenFadeAlpha(host_adjust.fade), 255);
}

// Nothing can be cancelled while the client's ping test runs: the connect's cancel hint
// goes from the second line.
TEST_F(NetVSAfterLink, TheClientsPingTestHidesTheCancelHint) {
  const auto& lines = client.panel->status_window.line;
  EXPECT_EQ(lines[kStatusLine1].caption, "S37");
  EXPECT_EQ(lines[kStatusLine1 + 1].caption, "");
  Run([] { return false; }, 40);
  EXPECT_EQ(lines[kStatusLine1 + 1].caption, "");
  EXPECT_EQ(host.panel->status_window.line[kStatusLine1].caption, "S37");
}

TEST_F(NetVSAfterLink, UnansweredPingsEndBothSidesWithTheirMessage) {
  net_test::RawUdp sink;
  host.t->peer_udp_port = sink.Port();
  RunPingTests();
  EXPECT_EQ(host_result, 3);
  EXPECT_EQ(client_result, 3);
  EXPECT_EQ(host.BoxWord(), "S67");
  EXPECT_EQ(client.BoxWord(), "S67");
  EXPECT_EQ(host.t->accepted_once, 0u);
}

TEST(NetVSStartGameAdjust, MatchingStartsSkipTheBarrierAndFailuresHaveTheirCodes) {
  auto t = std::make_unique<CWSServerClient>();
  struct Case {
    uint32_t mode, first_step;
    int outcome;
    uint32_t error;
  } cases[] = {{2, 4, 2, 0}, {1, 4, 1, 0}, {7, 4, 3, 0x40503}, {0, 1, 3, 0x40501}, {0, 6, 3, 0}, {0, 9, 3, 0x40001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.first_step);
    CNetVSStartGameAdjust adjust(t.get());
    adjust.Reset();
    adjust.Begin(c.mode, c.first_step, 120);
    int r = 0;
    for (int i = 0; i < 400 && r == 0; ++i) r = adjust.Update();  // no socket: the barrier fails
    EXPECT_EQ(r, c.outcome);
    EXPECT_EQ(adjust.error_code, c.error);
  }
}

}  // namespace
