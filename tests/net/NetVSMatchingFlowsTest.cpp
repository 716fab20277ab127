// The matching start, end and error flows with the fake matchmaking server on 127.0.0.1:
// the login into the arcade route, both logouts with their message times, a missing server
// list, the end-code messages, the session and link failure words and the lost link.
#include "net/NetVSMatchingFlows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "net/FakeMatchingServer.h"
#include "net/MatchingClient.h"
#include "net/NetTestPeers.h"
#include "net/NetVSInfoPanel.h"
#include "net/NetVSOverlay.h"
#include "net/NetVSSession.h"
#include "net/NetVSTestSupport.h"
#include "net/WSServerClient.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"

namespace {

using tvos_test::Key;

// The fixture joins a matching client, a game link and a session with a fake server in the same
// process. The tests begin a flow and hand its Update to RunFlow, which plays the scene's part
// frame by frame until the flow reports an outcome. They use the fixture's own client m, not the
// global AppMatchingClient.
class NetVSMatchingFlows : public tvos_test::NetVSScreenTest {
 protected:
  void SetUp() override {
    NetVSScreenTest::SetUp();
    saved_game_mode_ = GameMode;
    // The flows run as from the arcade mode. GameMode is a global, so TearDown puts the saved
    // value back.
    GameMode = kGameModeArcade;
    InitNetConnectInput(&input);
    m->InitMatchingClient();
    m->client_word = kNetGameVersion;
    // The panel is built here and not in its member initialiser so that it comes after the base
    // SetUp.
    panel = std::make_unique<NetVSInfoPanel>();
  }
  void TearDown() override {
    // The client is stopped while the fake server, a member of the fixture, still exists.
    m->Stop();
    GameMode = saved_game_mode_;
    NetVSScreenTest::TearDown();
  }
  // A usable line holds an address, a space and a port. The tests write it before Begin, because a
  // flow without a usable list ends at its first Update.
  void WriteServerList(const std::string& text) { tvos_test::WriteFile("net/_MatchingServer.txt", text); }
  // One frame of the scene: the session tick's matching update, the server, the flow.
  bool RunFlow(const std::function<bool()>& step, int max_frames = 2000) {
    for (int i = 0; i < max_frames; ++i) {
      Key decide = Key::kNone;
      // Looks for a message or code box that is open with its button shown. The choice box is not
      // in the list, so tests have to answer that one themselves.
      const bool button_up = [&] {
        for (CMenuMessageBoxBase* b : {static_cast<CMenuMessageBoxBase*>(&panel->message_box),
                                       static_cast<CMenuMessageBoxBase*>(&panel->code_box)}) {
          if (b->state == kMenuOpen && b->line[kMessageButtonLine].GetState() == kItemShown) return true;
        }
        return false;
      }();
      // Decide is pressed on even frames only, so that the key is released between two presses. A
      // test sets confirm to false to press its own keys.
      if (confirm && button_up && i % 2 == 0) decide = Key::kDecide;
      bool done = false;
      Frame([&] {
        if (m->running) m->Update();
        server.Serve();
        // At step 2 of the login the loop calls StartSendUserInfo itself, after the server's turn
        // and before the flow's step.
        if (m->running && m->phase() == netmatch::CMatchingClient::kLogin && m->step() == 2) m->StartSendUserInfo();
        done = step();
        panel->Update();
      }, decide);
      if (done) return true;
      // The virtual clock moves one frame of 16 ms, while the short real sleep gives the loopback
      // sockets time to deliver.
      vc.clock.AdvanceMs(16);
      ::usleep(300);
    }
    return false;
  }

  // The order of these members matters: session and server are built with references to t and m,
  // so those must be constructed before them and destroyed after them.
  net_test::ScopedVirtualClock vc;
  std::unique_ptr<CWSServerClient> t = std::make_unique<CWSServerClient>();
  std::unique_ptr<CAppMatchingClient> m = std::make_unique<CAppMatchingClient>();
  plat::Window* no_window = nullptr;
  CNetVSMatiukeManage session{*t, *m, &no_window};
  net_test::FakeMatchingServer server{*m};
  std::unique_ptr<NetVSInfoPanel> panel;
  NetConnectInput input;
  bool confirm = true;
  uint32_t saved_game_mode_ = 0;
};

TEST_F(NetVSMatchingFlows, TheLoginLeadsIntoTheArcadeRoute) {
  WriteServerList("127.0.0.1 " + server.PortText() + "\r\n");
  SetPortNoText(&input.tcp_port, 30001);
  SetPortNoText(&input.udp_port, 30002);
  CNetVSStartMatching flow(t.get(), m.get(), &session);
  flow.Reset();
  // Starting from kEnded makes it visible that Begin puts the session back to kIdle.
  session.state = CNetVSMatiukeManage::kEnded;
  flow.Begin(panel.get(), 1, &input);
  EXPECT_EQ(m->running, 1u);
  EXPECT_EQ(session.state, CNetVSMatiukeManage::kIdle);
  EXPECT_EQ(m->port_a, 30001);
  EXPECT_EQ(m->port_b, 30002);
  int outcome = 0;
  // The lambda stores the outcome and ends the loop on the first value that is not 0, so the
  // checks below see the value that ended the flow.
  ASSERT_TRUE(RunFlow([&] { return (outcome = flow.Update()) != 0; }));
  EXPECT_EQ(outcome, 4);
  EXPECT_EQ(session.state, CNetVSMatiukeManage::kBetweenGames);
  EXPECT_STREQ(t->host_check.address, "127.0.0.1");
}

TEST_F(NetVSMatchingFlows, WithoutAServerListTheFlowEndsAtOnce) {
  struct Case {
    const char* list;  // null: no file
  } cases[] = {{nullptr}, {"127.0.0.1\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list ? c.list : "none");
    if (c.list) WriteServerList(c.list);
    CNetVSStartMatching flow(t.get(), m.get(), &session);
    flow.Reset();
    flow.Begin(panel.get(), 0, &input);
    EXPECT_EQ(flow.Update(), 9);
    EXPECT_EQ(flow.error_code, 0x50801u);
    EXPECT_EQ(m->running, 0u);
    // The status window is still closed, because the flow failed before showing it.
    EXPECT_EQ(panel->status_window.state, kMenuClosed);
  }
}

TEST_F(NetVSMatchingFlows, LoggingOutShowsItsMessageThenLeaves) {
  struct Case {
    uint32_t reason;
    int outcome;
  } cases[] = {{0, 6}, {1, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    WriteServerList("127.0.0.1 " + server.PortText() + "\r\n");
    CNetVSStartMatching flow(t.get(), m.get(), &session);
    flow.Reset();
    flow.Begin(panel.get(), 0, &input);
    // The flow first logs in completely (outcome 4), so that Cancel has a real login to end.
    ASSERT_TRUE(RunFlow([&] { return flow.Update() == 4; }));
    // The server counts logouts across both cases, so the check compares with the count before
    // this one.
    const uint32_t logouts = server.logouts;
    flow.Cancel(c.reason);
    int outcome = 0, frames = 0, shown_at = -1, button_at = -1;
    ASSERT_TRUE(RunFlow([&] {
      outcome = flow.Update();
      // Counting starts when the flow reaches step 3, which makes shown_at and button_at frame
      // numbers relative to the end of the logout exchange.
      if (flow.step >= 3) ++frames;
      if (shown_at < 0 && panel->message_box.state != kMenuClosed) shown_at = frames;
      if (button_at < 0 && panel->message_box.line[kMessageButtonLine].GetState() == kItemShown) button_at = frames;
      return outcome != 0;
    }));
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(server.logouts, logouts + 1);
    EXPECT_EQ(m->running, 0u);
    EXPECT_EQ(panel->message_box.line[0].caption, "S45");
    // Frame 1 is the one in which the logout exchange ended.
    EXPECT_EQ(shown_at, 1 + 180);
    if (c.reason == 0) {
      // The button follows the message by another 180 frames, in frame 361. RunFlow then presses
      // it, which leads to outcome 6.
      EXPECT_EQ(button_at, 1 + 180 + 180);
    } else {
      // No button: 180 frames of the message, then the 30-frame fade to black.
      EXPECT_EQ(button_at, -1);
      // The sum is 391 frames: 180 before the message, 180 with it, one to change over and 30 for
      // the fade, which ends at full alpha, 255.
      EXPECT_EQ(frames, 180 + 180 + 1 + 30);
      EXPECT_EQ(ScreenFadeAlpha(flow.fade), 255);
    }
  }
}

TEST_F(NetVSMatchingFlows, EndCodesPickTheirMessageAndOutcome) {
  struct Case {
    uint32_t end_code;
    int outcome;
    int32_t button_code;
  } cases[] = {{8, 3, 3}, {9, 1, 4}, {5, 1, 4}, {0, 1, 4}, {20, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end_code);
    // The flag and the end code are set by hand, so the flow meets a client that has ended without
    // a login having taken place.
    m->running = 1;
    m->login.end_code = c.end_code;
    CNetVSMatchingEndReturn flow(t.get(), m.get(), &session);
    flow.Reset();
    flow.BeginCloseStatus(panel.get(), 1);
    int outcome = 0;
    ASSERT_TRUE(RunFlow([&] { return (outcome = flow.Update()) != 0; }));
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(panel->code_box.line[1].caption.substr(0, 17), "(ERROR：0006-1000");
    // Outcome 1 leaves matching, so the client must have been stopped. End code 8 gives outcome 3
    // and keeps it running.
    EXPECT_EQ(m->running, c.outcome == 1 ? 0u : 1u);
  }
}

TEST_F(NetVSMatchingFlows, SessionAndLinkFailuresNameTheSide) {
  struct Case {
    int32_t role;
    bool link;
    const char* word;
    const char* first_code;
  } cases[] = {{0, false, "S75", "0006-2000"},
               {1, false, "S76", "0006-2000"},
               {-1, false, "S77", "0006-2000"},
               {7, false, "S77", "0006-2000"},
               {0, true, "S78", "0006-3000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    session.role = c.role;
    // This value forms the second half of the error line: 0x20019 is shown as 0002-0019.
    session.result_code = 0x20019;
    CNetVSMatchingEndReturn flow(t.get(), m.get(), &session);
    flow.Reset();
    if (c.link) {
      flow.BeginLinkFailure(panel.get());
    } else {
      flow.BeginSessionFailure(panel.get());
    }
    EXPECT_EQ(panel->code_box.line[0].caption, c.word);
    EXPECT_EQ(panel->code_box.line[1].caption, std::string("(ERROR：") + c.first_code + "-0002-0019)");
    int outcome = 0;
    // The loop also stops at step 9, where the two-choice box is asked. RunFlow does not answer
    // that box, so waiting for an outcome would use up the frames.
    ASSERT_TRUE(RunFlow([&] { return (outcome = flow.Update()) != 0 || flow.step == 9; }));
    if (c.link) {
      // Acknowledged, the session waits between games and the choice is asked.
      EXPECT_EQ(flow.step, 9u);
      EXPECT_EQ(session.state, CNetVSMatiukeManage::kBetweenGames);
      EXPECT_EQ(session.result_code, 0u);
      EXPECT_EQ(panel->choice_box.line[0].caption, "S46");
    } else {
      EXPECT_EQ(outcome, 1);
    }
    // The panel is shared by the cases, so its boxes are closed completely before the next one
    // begins.
    panel->choice_box.Close();
    RunFlow([&] { return panel->AllClosed() == 1; });
  }
}

TEST_F(NetVSMatchingFlows, ChoiceBLeavesForTheMainMenuAfterAGame) {
  CNetVSMatchingEndReturn flow(t.get(), m.get(), &session);
  flow.Reset();
  flow.BeginAfterArcade(panel.get());
  confirm = false;
  ASSERT_TRUE(RunFlow([&] { return flow.Update() != 0 || flow.step == 9; }));
  // Waits for the box to finish opening before the keys are tapped.
  ASSERT_TRUE(RunFlow([&] { return panel->choice_box.state == kMenuOpen; }));
  // Down to choice B, then decide.
  Tap([&] { panel->Update(); }, Key::kDown);
  Tap([&] { panel->Update(); }, Key::kDecide);
  int outcome = 0;
  ASSERT_TRUE(RunFlow([&] { return (outcome = flow.Update()) != 0; }));
  EXPECT_EQ(outcome, 2);
}

TEST_F(NetVSMatchingFlows, ErrorMessagesReturnByMode) {
  struct Case {
    uint32_t running;
    int notice, close;
  } cases[] = {{0, 1, 3}, {1, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running);
    m->running = c.running;
    CNetVSEtcError notice(t.get(), m.get());
    notice.BeginError(panel.get(), 0x10101);
    EXPECT_EQ(panel->code_box.line[0].caption, "S62");
    int outcome = 0;
    ASSERT_TRUE(RunFlow([&] { return (outcome = notice.UpdateNotice()) != 0; }));
    EXPECT_EQ(outcome, c.notice);
    CNetVSEtcError close(t.get(), m.get());
    // The third argument is the socket error in decimal. The box shows it in hex, so 111 becomes
    // 006F, and 0x20701 becomes 0002-0701.
    close.BeginSocketError(panel.get(), 0x20701, 111);
    EXPECT_EQ(panel->code_box.line[0].caption, "S61");
    EXPECT_EQ(panel->code_box.line[1].caption, "(ERROR：0002-0701-0000-006F)");
    ASSERT_TRUE(RunFlow([&] { return (outcome = close.UpdateClose()) != 0; }));
    EXPECT_EQ(outcome, c.close);
  }
  m->running = 0;
}

// The same call chooses its message by whether matching runs: with it there is no play time and
// the line kind is 2, without it the time is shown and the kind is 1.
TEST_F(NetVSMatchingFlows, ALostLinkWhileMatchingShowsNoPlayTime) {
  NetVSOverlay overlay;
  CreateNetVSOverlay(&overlay);
  m->running = 1;
  CNetVSErrorReturn flow(t.get(), m.get(), &session);
  flow.Reset();
  flow.BeginLinkLost(&overlay, panel.get());
  EXPECT_EQ(overlay.showTime, 0u);
  EXPECT_EQ(overlay.lineKind, 2u);
  EXPECT_EQ(overlay.messageKind, 2u);
  m->running = 0;
  CNetVSErrorReturn direct(t.get(), m.get(), &session);
  // The overlay is created again so that the second check does not read values left by the first
  // flow.
  CreateNetVSOverlay(&overlay);
  t->role = 1;
  direct.BeginLinkLost(&overlay, panel.get());
  EXPECT_EQ(overlay.showTime, 1u);
  EXPECT_EQ(overlay.lineKind, 1u);
}

TEST_F(NetVSMatchingFlows, AReturnCodeResetsTheSession) {
  // State, result and role start from values they do not have after a reset, so the checks show
  // that BeginReturnCode itself resets the session.
  session.state = CNetVSMatiukeManage::kEnded;
  session.result_code = 0x2001F;
  session.role = 1;
  CNetVSErrorReturn flow(t.get(), m.get(), &session);
  flow.Reset();
  flow.BeginReturnCode(panel.get(), 3);
  EXPECT_EQ(session.state, CNetVSMatiukeManage::kIdle);
  EXPECT_EQ(session.role, -1);
  EXPECT_EQ(panel->code_box.line[0].caption, "S64");
  int outcome = 0, frames = 0;
  ASSERT_TRUE(RunFlow([&] {
    ++frames;
    return (outcome = flow.UpdateNotice()) != 0;
  }));
  EXPECT_EQ(outcome, 3);
  // RunFlow presses Decide as soon as the button is up, and the message still lasts more than 300
  // frames, 4.8 seconds at 16 ms.
  EXPECT_GT(frames, 300);
}

TEST_F(NetVSMatchingFlows, TheMatchingMenusStoreWhatWasChosen) {
  // Each case puts a result into the menu by hand, as if the player had chosen it, and calls
  // Update once. The starting value of 40000 shows whether a port was stored: it remains for
  // Cancel and for a line still being edited.
  struct Case {
    int32_t result;
    uint32_t outcome;
    int32_t stored_port;  // UseServerTCPPort afterwards
    const char* input_port;
  } cases[] = {
      {2, 1, 22222, "22222"},         // a port below 1024 typed in becomes 22222
      {3, 2, 22222, "46318"},         // stored, then the input is reset
      {kMenuResultCancel, 2, 40000, "46318"},  // nothing stored
      {0, 0, 40000, "22222"},         // a port line being edited: nothing happens yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    NetConnectSettings.UseServerTCPPort = 40000;
    CNetVSSelectMatchingHost flow(t.get(), m.get());
    flow.Reset();
    flow.Begin(&input);
    // The text "00080" reads as port 80, which is below 1024, so 22222 is stored.
    std::snprintf(flow.menu.tcp_text, sizeof flow.menu.tcp_text, "00080");
    SetPortNoText(&input.tcp_port, 80);
    flow.menu.result = c.result;
    flow.Update();
    EXPECT_EQ(flow.outcome, c.outcome);
    // The flow moves to step 2 once it has an outcome and otherwise stays at step 1 with the menu.
    EXPECT_EQ(flow.step, c.outcome ? 2u : 1u);
    EXPECT_EQ(NetConnectSettings.UseServerTCPPort, c.stored_port);
    if (c.outcome != 1) {
      EXPECT_STREQ(input.tcp_port.text, c.input_port);
    }
    flow.Exit();
  }
  struct TypeCase {
    int32_t result;
    uint32_t outcome;
  } types[] = {{0, 1}, {1, 2}, {2, 3}, {kMenuResultCancel, 3}};
  for (const TypeCase& c : types) {
    CNetVSSelectMatching flow(t.get(), m.get());
    flow.Reset();
    flow.Begin();
    flow.menu.result = c.result;
    flow.Update();
    EXPECT_EQ(flow.outcome, c.outcome) << c.result;
  }
}

}  // namespace
