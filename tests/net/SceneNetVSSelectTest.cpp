// Scene 100 run by the dispatcher on the scripted keyboard: the root and connect-type
// choices, the settings menus and what they store, the clipboard and history messages, and
// how a return into the scene picks its flow.
#include "net/SceneNetVSSelect.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "NetTestPeers.h"
#include "NetVSTestSupport.h"
#include "lib/Clipboard.h"
#include "net/MatchingClient.h"
#include "net/NetVSSession.h"
#include "net/WSServerClient.h"
#include "shell/MainWindow.h"
#include "platform/clipboard/Clipboard.h"

namespace {

using tvos_test::Key;
using Scene = CSceneNetVSSelect;

class SceneNetVSSelectTest : public tvos_test::NetVSScreenTest {
 protected:
  void SetUp() override {
    NetVSScreenTest::SetUp();
    std::filesystem::create_directories("System");
    saved_settings_ = NetConnectSettings;
    saved_game_mode_ = GameMode;
    saved_scene_ = SceneId;
    NetConnectSettings = NetConnectSettingsRecord{};
    ResetSceneDispatcher();
  }
  void TearDown() override {
    ResetSceneDispatcher();
    AppMatchingClient.Stop();
    AppMatchingClient.running = 0;
    WSServerClient.ClearSessionLatches();
    WSServerClient.role = -1;
    NetVSReturnCode = 0;
    NetVSSelectStartMode = 0;
    NetConnectSettings = saved_settings_;
    GameMode = saved_game_mode_;
    SceneId = saved_scene_;
    NetVSScreenTest::TearDown();
  }

  // Enters scene 100 with this game mode (-1: fresh from the main menu).
  void Enter(uint32_t game_mode = kGameModeNetworkTest) {
    GameMode = game_mode;
    SceneId = kSceneNetVSSelect;
    SceneInitRequest = 1;
  }
  Scene* scene() { return dynamic_cast<Scene*>(HeapScene()); }
  // One dispatched frame with these keys held; the scene polls the pads itself.
  void Step(Key p1 = Key::kNone) {
    script_->keys.fill(0);
    static constexpr uint8_t kPad1[] = {0, plat::kKeyW, plat::kKeyS, plat::kKeyA, plat::kKeyD, plat::kKeyC, plat::kKeyV};
    if (p1 != Key::kNone) script_->SetKey(kPad1[static_cast<int>(p1)], true);
    manager_.Poll();
    DispatchScene();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  void Press(Key k) {
    Step(k);
    Step();
  }
  // The root menu open and settled, fresh from the main menu.
  void OpenRootSettled() {
    Enter();
    Steps(40);
    ASSERT_NE(scene(), nullptr);
    ASSERT_EQ(scene()->state, Scene::kRoot);
    ASSERT_EQ(scene()->root.step, 2u);
  }
  // From the root: VS DIRECT CONNECT, then the connect-type item `downs` rows down.
  void ChooseConnectType(int downs) {
    OpenRootSettled();
    Press(Key::kDecide);
    Steps(60);
    ASSERT_EQ(scene()->state, Scene::kConnectType);
    for (int i = 0; i < downs; ++i) Press(Key::kDown);
    Press(Key::kDecide);
    Steps(60);
  }

  NetConnectSettingsRecord saved_settings_;
  uint32_t saved_game_mode_ = 0;
  uint32_t saved_scene_ = 0;
};

TEST_F(SceneNetVSSelectTest, RootLeavesForTheMainMenuAfterItsFade) {
  for (Key leave : {Key::kCancel, Key::kDecide}) {
    SCOPED_TRACE(leave == Key::kCancel ? "cancel" : "RETURN MAIN MENU");
    ResetSceneDispatcher();
    NetVSSelectStartMode = 5;
    OpenRootSettled();
    if (leave == Key::kDecide) {
      Press(Key::kDown);
      Press(Key::kDown);  // VS ROOM is skipped
      EXPECT_EQ(scene()->root.menu.cursor, 3);
    }
    AppMatchingClient.running = 1;
    Step(leave);
    // The network is let go at once; the scene changes once the fade has ended.
    EXPECT_EQ(AppMatchingClient.running, 0u);
    EXPECT_EQ(scene()->root.step, 4u);
    int frames = 1;
    while (SceneId == kSceneNetVSSelect && frames < 100) {
      Step();
      ++frames;
    }
    EXPECT_EQ(frames, 31);
    EXPECT_EQ(SceneId, static_cast<uint32_t>(kSceneMainMenu));
    EXPECT_EQ(HeapScene(), nullptr);
    EXPECT_EQ(NetVSSelectStartMode, 0u);
  }
}

TEST_F(SceneNetVSSelectTest, AChoiceDuringTheFadeInCountsAfterIt) {
  Enter();
  Steps(20);
  ASSERT_EQ(scene()->root.step, 1u);
  Step(Key::kDecide);
  Steps(5);
  EXPECT_EQ(scene()->state, Scene::kRoot);
  Steps(60);
  EXPECT_EQ(scene()->state, Scene::kConnectType);
}

TEST_F(SceneNetVSSelectTest, ConnectTypeChoicesLeadToTheirFlows) {
  struct Case {
    int downs;
    uint32_t state;
  };
  for (const Case& c : {Case{0, Scene::kHostSettings}, Case{1, Scene::kTypedAddress}, Case{2, Scene::kClipboard},
                        Case{3, Scene::kHistory}, Case{4, Scene::kRoot}}) {
    SCOPED_TRACE(c.downs);
    ResetSceneDispatcher();
    lib::CClipboard().SetText("not an address");
    ChooseConnectType(c.downs);
    EXPECT_EQ(scene()->state, c.state);
    EXPECT_EQ(scene()->p2p.step, 0u);
  }
}

// The matching road's menus take keys: its type menu leads to the host ports or the client
// confirmation, and each of those returns to it.
TEST_F(SceneNetVSSelectTest, MatchingMenusLeadToTheirFlowsAndBack) {
  struct Case {
    int downs;         // rows down in the matching type menu
    uint32_t state;    // where its decide leads
    int return_downs;  // rows down to that menu's RETURN, or -1 when it leads elsewhere
  };
  for (const Case& c : {Case{0, Scene::kMatchingHostSettings, 1}, Case{1, Scene::kMatchingClient, 1},
                        Case{2, Scene::kRoot, -1}}) {
    SCOPED_TRACE(c.downs);
    ResetSceneDispatcher();
    OpenRootSettled();
    Press(Key::kDown);  // VS AUTO MATCHING
    Press(Key::kDecide);
    Steps(60);
    ASSERT_EQ(scene()->state, Scene::kMatchingType);
    for (int i = 0; i < c.downs; ++i) Press(Key::kDown);
    Press(Key::kDecide);
    Steps(60);
    ASSERT_EQ(scene()->state, c.state);
    if (c.return_downs < 0) continue;
    for (int i = 0; i < c.return_downs; ++i) Press(Key::kDown);
    Press(Key::kDecide);
    Steps(60);
    EXPECT_EQ(scene()->state, Scene::kMatchingType);
  }
}

TEST_F(SceneNetVSSelectTest, HostSettingsStoreThePortsOnReturnOnly) {
  struct Case {
    Key leave;
    int32_t stored;
  };
  for (const Case& c : {Case{Key::kDecide, 22222}, Case{Key::kCancel, kDefaultNetPort}}) {
    ResetSceneDispatcher();
    std::filesystem::remove("System/NetConnect.dat");
    NetConnectSettings = NetConnectSettingsRecord{};
    NetConnectSettings.Version = 1;  // as read from a file
    ChooseConnectType(0);
    ASSERT_EQ(scene()->state, Scene::kHostSettings);
    CNetVSSelectP2PHostMenu& menu = scene()->p2p_host.menu;
    EXPECT_EQ(menu.cursor, 2);
    std::snprintf(menu.tcp_text, sizeof menu.tcp_text, "%s", "80");  // outside the allowed range
    if (c.leave == Key::kDecide) Press(Key::kDown);  // RETURN
    Press(c.leave);
    Steps(60);
    EXPECT_EQ(scene()->state, Scene::kConnectType);
    // Back to the root, out of the scene, and read what it saved.
    Press(Key::kCancel);
    Steps(60);
    ASSERT_EQ(scene()->state, Scene::kRoot);
    Press(Key::kCancel);
    Steps(40);
    ASSERT_NE(SceneId, static_cast<uint32_t>(kSceneNetVSSelect));
    NetConnectSettings = NetConnectSettingsRecord{};
    ASSERT_EQ(LoadNetConnectSettings(), 1);
    EXPECT_EQ(NetConnectSettings.UseServerTCPPort, c.stored);
  }
}

TEST_F(SceneNetVSSelectTest, EmptyClipboardAndHistoryShowTheirMessage) {
  struct Case {
    int downs;
    uint32_t state;
    int button_frames;
    const char* message;
  };
  for (const Case& c : {Case{2, Scene::kClipboard, kClipboardMessageFrames, "S18"},
                        Case{3, Scene::kHistory, kHistoryMessageFrames, "S16"}}) {
    SCOPED_TRACE(c.message);
    ResetSceneDispatcher();
    lib::CClipboard().SetText("not an address");
    NetConnectSettings = NetConnectSettingsRecord{};
    NetConnectSettings.History.entries[1].date = 20240101;  // only entry 0 counts
    ChooseConnectType(c.downs);
    ASSERT_EQ(scene()->state, c.state);
    CMenuManageMessageReturn& box =
        c.state == Scene::kClipboard ? scene()->client_clipboard.message_box : scene()->client_history.message_box;
    bool found = false;
    for (const CMenuItemEx& l : box.line) found |= l.caption == c.message;
    EXPECT_TRUE(found);
    // The box cannot be dismissed before its button shows.
    Press(Key::kDecide);
    EXPECT_EQ(scene()->state, c.state);
    Steps(c.button_frames);
    Press(Key::kDecide);
    Steps(30);
    EXPECT_EQ(scene()->state, Scene::kConnectType);
  }
}

TEST_F(SceneNetVSSelectTest, AClipboardWithNoTextAtAllShowsItsMessage) {
  plat::ClearClipboardText();
  ChooseConnectType(2);
  ASSERT_EQ(scene()->state, Scene::kClipboard);
  EXPECT_EQ(scene()->client_clipboard.step, 2u);
  Steps(kClipboardMessageFrames);
  Press(Key::kDecide);
  Steps(30);
  EXPECT_EQ(scene()->state, Scene::kConnectType);
  EXPECT_EQ(NetVSConnectKind, kNetConnectNone);
}

TEST_F(SceneNetVSSelectTest, ATypedAddressOutOfRangeFailsToConnect) {
  AdoptMainWindow(plat::Window::CreateHeadless({}));  // the socket's events go to it
  ChooseConnectType(1);
  ASSERT_EQ(scene()->state, Scene::kTypedAddress);
  CNetVSSelectP2PClientDirectMenu& menu = scene()->client_direct.menu;
  std::snprintf(menu.address_text, sizeof menu.address_text, "%s", "999.999.999.999");
  for (int i = 0; i < 3; ++i) Press(Key::kDown);  // START CONNECT HOST
  Press(Key::kDecide);
  for (int i = 0; i < 300 && scene()->state != Scene::kEtcError; ++i) Step();
  ASSERT_EQ(scene()->state, Scene::kEtcError);
  EXPECT_STREQ(scene()->connect_input.address.text, "000.000.000.000");
  EXPECT_EQ(scene()->info_panel.code_box.line[1].caption, "(ERROR：0002-0004-0000-0000)");
  ResetSceneDispatcher();
  AdoptMainWindow(nullptr);
}

// A direct game is a versus game on a link, not a matched one: the winner demo offers
// rematches and character select runs both sides from the exchanged keys.
TEST_F(SceneNetVSSelectTest, ADirectHostStartsAVersusGameOnTheLinkNotAMatchedOne) {
  AdoptMainWindow(plat::Window::CreateHeadless({}));  // the socket's events go to it
  NetConnectSettings.UseServerTCPPort = net_test::FreeRegisteredPort();
  NetConnectSettings.UseServerUDPPort = net_test::FreeRegisteredPort();
  ChooseConnectType(0);
  ASSERT_EQ(scene()->state, Scene::kHostSettings);
  NetVSMode = NetVSModeFlags{1, 1, 0};  // what an earlier matching visit left
  Press(Key::kDecide);                  // START ACCEPT CLIENT
  for (int i = 0; i < 60 && scene()->state == Scene::kHostSettings; ++i) Step();
  ASSERT_EQ(scene()->state, Scene::kHostStart);
  EXPECT_EQ(NetVSMode.matching, 0u);
  EXPECT_EQ(NetVSMode.active, 1u);
  EXPECT_EQ(NetVSMode.linkUp, 1u);
  EXPECT_EQ(GameMode, kGameModeVersus);
  ResetSceneDispatcher();
  AdoptMainWindow(nullptr);
  NetVSMode = NetVSModeFlags{};
}

TEST_F(SceneNetVSSelectTest, TheHostFlowsClipboardTextFillsTheLines) {
  lib::CClipboard().SetText("192.168.001.002:12345,23456");
  ChooseConnectType(2);
  ASSERT_EQ(scene()->state, Scene::kClipboard);
  const CNetVSSelectP2PClientClipBoardMenu& menu = scene()->client_clipboard.menu;
  EXPECT_EQ(menu.rows[1].caption, "IP:192.168.001.002");
  EXPECT_EQ(menu.rows[2].caption, "TCP:12345");
  EXPECT_EQ(menu.rows[3].caption, "UDP:23456");
}

TEST_F(SceneNetVSSelectTest, TheHistoryShowsTheLastEntryAgainInTheSameVisit) {
  NetConnectSettings.History.entries[0] = NetHistoryEntry{20240102, 101500, "010.000.000.001", 2000, 2001};
  NetConnectSettings.History.entries[1] = NetHistoryEntry{20240103, 101600, "010.000.000.002", 3000, 3001};
  CountNetHistory();
  ChooseConnectType(3);
  ASSERT_EQ(scene()->state, Scene::kHistory);
  CNetVSSelectP2PClientHistoryMenu& menu = scene()->client_history.menu;
  EXPECT_EQ(menu.entry, 0);
  Press(Key::kRight);
  EXPECT_EQ(menu.entry, 1);
  Press(Key::kUp);  // RETURN
  Press(Key::kDecide);
  Steps(60);
  ASSERT_EQ(scene()->state, Scene::kConnectType);
  EXPECT_EQ(scene()->p2p.menu.cursor, 3);  // reopened where it was left
  Press(Key::kDecide);
  Steps(60);
  ASSERT_EQ(scene()->state, Scene::kHistory);
  EXPECT_EQ(menu.entry, 1);
  EXPECT_STREQ(scene()->connect_input.address.text, "010.000.000.002");
}

TEST_F(SceneNetVSSelectTest, AReturnPicksItsFlow) {
  struct Case {
    const char* name;
    uint32_t return_code;
    int32_t role;
    uint32_t state;
  };
  for (const Case& c : {Case{"code pending", 0x1038001, 0, Scene::kErrorReturn},
                        Case{"former host", 0, 0, Scene::kHostStart},
                        Case{"former client", 0, 1, Scene::kRoot}}) {
    SCOPED_TRACE(c.name);
    ResetSceneDispatcher();
    NetVSReturnCode = c.return_code;
    WSServerClient.role = c.role;
    Enter(kGameModeVersus);
    Step();
    ASSERT_NE(scene(), nullptr);
    EXPECT_EQ(scene()->state, c.state);
    EXPECT_EQ(NetVSReturnCode, 0u);
  }
}

TEST_F(SceneNetVSSelectTest, AReturnInMatchingModeReadsTheMatchingClient) {
  struct Case {
    const char* name;
    uint32_t return_code;
    uint32_t start_mode;
    uint32_t end_code;
    uint32_t close_latched;
    uint32_t host_check_resolved;
    uint32_t state;
    uint32_t report_code;
    uint32_t end_code_after;
  };
  for (const Case& c : {
           Case{"code first, even while matching", 0x1048001, 4, 0, 0, 0, Scene::kErrorReturn, 0, 0},
           Case{"end code with mode 4", 0, 4, 5, 0, 0, Scene::kMatchingEnd, 0, 5},
           Case{"end code with mode 6", 0, 6, 5, 0, 0, Scene::kMatchingEnd, 0, 5},
           Case{"lost link, check resolved", 0, 4, 0, 1, 1, Scene::kErrorReturn, 3, 0},
           // The own side no longer reaches the outside: the login ends and says so.
           Case{"lost link, check unresolved", 0, 4, 0, 1, 0, Scene::kMatchingEnd, 0, 14},
       }) {
    SCOPED_TRACE(c.name);
    ResetSceneDispatcher();
    AppMatchingClient.running = 1;
    AppMatchingClient.login.login_state = 0;
    AppMatchingClient.login.end_code = c.end_code;
    AppMatchingClient.vs_boot.report_flag = 0;
    AppMatchingClient.vs_boot.report_code = 0;
    NetVSMode = NetVSModeFlags{1, 1, 1};
    NetVSReturnCode = c.return_code;
    NetVSSelectStartMode = c.start_mode;
    WSServerClient.close_latched = c.close_latched;
    WSServerClient.close_latched_requested = 0;
    WSServerClient.host_check.done = 1;
    WSServerClient.host_check.resolved = c.host_check_resolved;
    Enter(kGameModeArcade);
    Step();
    ASSERT_NE(scene(), nullptr);
    EXPECT_EQ(scene()->state, c.state);
    EXPECT_EQ(NetVSReturnCode, 0u);
    EXPECT_EQ(WSServerClient.close_latched, 0u);
    EXPECT_EQ(AppMatchingClient.vs_boot.report_code, c.report_code);
    EXPECT_EQ(AppMatchingClient.login.end_code, c.end_code_after);
    if (c.state == Scene::kMatchingEnd) {
      EXPECT_NE(scene()->end_return.step, 0u);
    }
  }
  WSServerClient.host_check.done = 0;
  WSServerClient.host_check.resolved = 0;
  AppMatchingClient.login.end_code = 0;
}

// A name server that answers a reverse lookup once it is let through.
class GatedResolver final : public plat::net::Resolver {
 public:
  std::atomic<bool> open{true};
  bool entry = false;
  bool Resolve(const std::string&, uint32_t*) override { return false; }
  bool ReverseLookup(uint32_t) override {
    while (!open.load()) ::usleep(1000);
    return entry;
  }
};

// The program's transport linked to a peer, the check of the own connection armed as a
// matched link arms it with the server's dotted address; then the peer leaves and the
// scene that ran the game sees the link closed.
void LoseMatchedLink(plat::Window& window) {
  CWSServerClient& t = WSServerClient;
  t.Init();
  ASSERT_EQ(t.OpenListenSocket(&window, "0"), 0u);
  ASSERT_EQ(t.StartListening(), 0u);
  net_test::RawTcp peer;
  ASSERT_TRUE(peer.Connect(net_test::ListenPort(t)));
  auto pump = [&] {
    plat::WindowMessage m;
    while (window.PollMessage(m)) {
      if (m.id == CWSServerClient::kSocketMessage) t.OnNetSocketEvent(m.wparam, m.lparam);
    }
  };
  ASSERT_TRUE(net_test::WaitFor([&] { pump(); return t.link_status == CWSServerClient::kLinkUp; }));
  std::snprintf(t.host_check.address, sizeof t.host_check.address, "%s", "198.51.100.20");
  FillNetHelloCounters(t, AppMatchingClient);
  ::close(peer.fd);
  peer.fd = -1;
  ASSERT_TRUE(net_test::WaitFor([&] { pump(); return t.link_status == CWSServerClient::kLinkLost; }));
  ASSERT_EQ(t.IsNetLinkClosed(), 1);
}

// A matched link lost: the scene waits for the check of the own connection, which looks
// the server's address up on a worker, and chooses by its answer; a lookup that does not
// answer in time is a network that is down.
TEST_F(SceneNetVSSelectTest, ALostMatchedLinkWaitsForTheCheckOfTheOwnConnection) {
  struct Case {
    const char* name;
    bool entry;
    bool slow;        // the lookup answers only after a few frames
    bool never;       // the lookup has not answered when the time is up
    uint32_t state;
    uint32_t report_code;
    uint32_t end_code;
  } cases[] = {
      {"the address has an entry", true, false, false, Scene::kErrorReturn, 3, 0},
      {"the address has none", false, false, false, Scene::kMatchingEnd, 0, 14},
      {"a slow answer with an entry", true, true, false, Scene::kErrorReturn, 3, 0},
      {"no answer in time", true, true, true, Scene::kMatchingEnd, 0, 14},
  };
  net_test::ScopedVirtualClock vc;
  std::unique_ptr<plat::Window> window = plat::Window::CreateHeadless({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GatedResolver names;
    plat::net::SetResolver(&names);
    names.entry = c.entry;
    names.open = !c.slow;
    ResetSceneDispatcher();
    AppMatchingClient.running = 1;
    AppMatchingClient.login.login_state = 0;
    AppMatchingClient.login.end_code = 0;
    AppMatchingClient.vs_boot.report_flag = 0;
    AppMatchingClient.vs_boot.report_code = 0;
    LoseMatchedLink(*window);
    if (HasFatalFailure()) break;
    NetVSMode = NetVSModeFlags{1, 1, 1};
    NetVSSelectStartMode = 4;
    Enter(kGameModeArcade);
    Step();
    ASSERT_NE(scene(), nullptr);
    if (c.slow) {
      Steps(5);
      EXPECT_EQ(scene()->state, Scene::kHostCheckWait);
      if (c.never) {
        vc.clock.AdvanceMs(20000);
      } else {
        names.open = true;
      }
    }
    for (int i = 0; i < 3000 && scene()->state == Scene::kHostCheckWait; ++i) {
      Step();
      ::usleep(200);
    }
    EXPECT_EQ(scene()->state, c.state);
    EXPECT_EQ(AppMatchingClient.vs_boot.report_code, c.report_code);
    EXPECT_EQ(AppMatchingClient.login.end_code, c.end_code);
    EXPECT_EQ(WSServerClient.close_latched, 0u);
    names.open = true;
    ASSERT_TRUE(net_test::WaitFor([] { return !WSServerClient.HostCheckPending(); }));
    ResetSceneDispatcher();
    WSServerClient.CloseTransport();
    WSServerClient.ResetNetLink();
    plat::net::SetResolver(nullptr);
  }
  AppMatchingClient.login.end_code = 0;
}

// A typed port is held to the range rule as the number typed, not as 16 bits of it.
TEST_F(SceneNetVSSelectTest, ATypedClientPortBeyondSixteenBitsTakesTheFallback) {
  AdoptMainWindow(plat::Window::CreateHeadless({}));  // the socket's events go to it
  for (const char* typed : {"99999", "66560"}) {
    SCOPED_TRACE(typed);
    ResetSceneDispatcher();
    ChooseConnectType(1);
    ASSERT_EQ(scene()->state, Scene::kTypedAddress);
    CNetVSSelectP2PClientDirectMenu& menu = scene()->client_direct.menu;
    std::snprintf(menu.address_text, sizeof menu.address_text, "%s", "127.0.0.1");
    std::snprintf(menu.tcp_text, sizeof menu.tcp_text, "%s", typed);
    std::snprintf(menu.udp_text, sizeof menu.udp_text, "%s", typed);
    for (int i = 0; i < 3; ++i) Press(Key::kDown);  // START CONNECT HOST
    Press(Key::kDecide);
    for (int i = 0; i < 60 && scene()->state == Scene::kTypedAddress; ++i) Step();
    ASSERT_EQ(scene()->state, Scene::kClientStart);
    EXPECT_STREQ(scene()->connect_input.tcp_port.text, "22222");
    EXPECT_STREQ(scene()->connect_input.udp_port.text, "22222");
    EXPECT_EQ(NetConnectSettings.UseClientTCPPort, 22222);
    EXPECT_EQ(NetConnectSettings.UseClientUDPPort, 22222);
  }
  ResetSceneDispatcher();
  AdoptMainWindow(nullptr);
}

// The address lines of the host fade in over their 16 frames, one step a frame.
TEST_F(SceneNetVSSelectTest, TheHostsAddressLinesStepOnceAFrame) {
  AdoptMainWindow(plat::Window::CreateHeadless({}));  // the socket's events go to it
  NetConnectSettings.UseServerTCPPort = net_test::FreeRegisteredPort();
  NetConnectSettings.UseServerUDPPort = net_test::FreeRegisteredPort();
  ChooseConnectType(0);
  ASSERT_EQ(scene()->state, Scene::kHostSettings);
  Press(Key::kDecide);  // START ACCEPT CLIENT
  for (int i = 0; i < 60 && scene()->state == Scene::kHostSettings; ++i) Step();
  ASSERT_EQ(scene()->state, Scene::kHostStart);
  const CMenuItemCounter& lines = scene()->start_host.lines;
  ASSERT_EQ(lines.state, kCounterOpening);
  const int32_t first = lines.count;
  Steps(5);
  EXPECT_EQ(lines.count, first + 5);
  Steps(kHostAddressLineFrames);
  EXPECT_EQ(lines.state, kCounterOpen);
  ResetSceneDispatcher();
  AdoptMainWindow(nullptr);
  NetVSMode = NetVSModeFlags{};
}

// Playing offline while a match is sought: the start mode left by the scene that came back
// names the flow.
TEST_F(SceneNetVSSelectTest, AReturnWhileWaitingForAMatchResumesByStartMode) {
  struct Case {
    uint32_t start_mode;
    uint32_t state;
    uint32_t flow_step;
  };
  for (const Case& c : {Case{0, Scene::kMatchingEnd, 8}, Case{1, Scene::kMatchingStart, 7},
                        Case{2, Scene::kMatchingStart, 7}, Case{3, Scene::kMatchingEnd, 6},
                        Case{5, Scene::kRoot, 1}}) {
    SCOPED_TRACE(c.start_mode);
    ResetSceneDispatcher();
    AppMatchingClient.running = 1;
    AppMatchingClient.login.end_code = 0;
    NetVSMode = NetVSModeFlags{1, 1, 0};
    NetVSSelectStartMode = c.start_mode;
    Enter(kGameModeArcade);
    Step();
    ASSERT_NE(scene(), nullptr);
    EXPECT_EQ(scene()->state, c.state);
    const uint32_t step = c.state == Scene::kMatchingEnd     ? scene()->end_return.step
                          : c.state == Scene::kMatchingStart ? scene()->start_matching.step
                                                             : scene()->root.step;
    EXPECT_EQ(step, c.flow_step);
  }
}

// A seeker who is in the arcade route goes on playing once the server has taken the user
// information: the scene's own tick must not ask for the match before the flow has seen it.
TEST_F(SceneNetVSSelectTest, AnArcadeSeekerGoesOnPlayingOnceTheServerKnowsIt) {
  OpenRootSettled();
  GameMode = kGameModeArcade;
  Scene& s = *scene();
  s.state = Scene::kMatchingStart;
  s.start_matching.panel = &s.info_panel;
  s.start_matching.step = 1;
  // As the server's acceptance of the user information leaves the client.
  AppMatchingClient.send_info.step = 3;
  AppMatchingClient.send_info.result = 1;
  AppMatchingClient.SetPhase(netmatch::CMatchingClient::kUserInfo, 5);
  Step();
  EXPECT_EQ(s.state, Scene::kGameAdjust);
  EXPECT_EQ(AppMatchingClient.phase(), netmatch::CMatchingClient::kUserInfo);
  EXPECT_EQ(NetVSMatiukeManage.state, CNetVSMatiukeManage::kBetweenGames);
  NetVSMatiukeManage.state = CNetVSMatiukeManage::kIdle;
  AppMatchingClient.send_info = {};
  AppMatchingClient.SetPhase(netmatch::CMatchingClient::kLogin, 0);
}

TEST_F(SceneNetVSSelectTest, ALinkClosingInASettingsMenuGivesTheErrorReturn) {
  ChooseConnectType(0);
  ASSERT_EQ(scene()->state, Scene::kHostSettings);
  WSServerClient.close_latched = 1;
  WSServerClient.link_status = CWSServerClient::kLinkLost;
  Step();
  EXPECT_EQ(scene()->state, Scene::kErrorReturn);
  WSServerClient.link_status = CWSServerClient::kLinkNone;
}

}  // namespace
