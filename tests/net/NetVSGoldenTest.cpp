// Whole frames of the network versus screens over a stand-in background, compared with
// reviewed golden pictures: the root menu with its help window, the host settings with
// the digit box open, the history menu, the error-code box, the overlay's closing message
// with the play time, and the host's ready screen with its address lines. --update-golden (or TVOS_UPDATE_GOLDEN=1) writes them.
#include <gtest/gtest.h>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "MenuWindow/InformationWindow.h"
#include "NetVSTestSupport.h"
#include "net/NetVSInfoPanel.h"
#include "net/NetVSMenus.h"
#include "net/NetSocket.h"
#include "net/NetVSOverlay.h"
#include "net/NetVSStartP2P.h"

namespace {

// The tests draw their menus into this layer while QueueBackground passes 0, which keeps the
// backdrop and the menus in separate buckets.
constexpr int32_t kMenuLayer = 1;

// Each test steps a menu or panel through a fixed number of updates, asserts the state it reached,
// queues the background, draws, and hands the rendered frame to Compare. The asserts come first so
// that a menu in the wrong state fails there and not as an unexplained picture difference. The
// update counts decide how far the animations have run, so changing one can change the picture.
class NetVSGolden : public tvos_test::MenuGoldenTest {
 protected:
  void SetUp() override {
    MenuGoldenTest::SetUp();
    // A skip raised in the base SetUp returns from that function alone, so it has to be tested
    // here before the globals are saved and the word files are written.
    if (IsSkipped()) return;
    saved_settings_ = NetConnectSettings;
    saved_mode_ = NetVSMode;
    // The index is the number by which the code asks for a word: ShowMessageWithCode(64, ...)
    // shows entry 64, and entry 28 becomes the title of the host's ready screen. Captions that end
    // in a space have their value appended directly.
    tvos_test::WriteSelectWords(tvos_test::TestSelectWords({{0, "IP ADDRESS : "},
                                                            {1, "TCP PORT : "},
                                                            {2, "UDP PORT : "},
                                                            {3, "DATE : "},
                                                            {4, "HISTORY"},
                                                            {10, "Enter the TCP port to accept clients on."},
                                                            {23, "RETURN"},
                                                            {5, "HOST ADDRESS"},
                                                            {6, "GLOBAL IP : "},
                                                            {7, "LOCAL IP  : "},
                                                            {8, "TCP PORT  : "},
                                                            {9, "UDP PORT  : "},
                                                            {21, "Press the button to wait for a client."},
                                                            {28, "HOST"},
                                                            {31, "MESSAGE"},
                                                            {33, "Ready to accept a client."},
                                                            {64, "The network game ended with an error."}}));
    // Word 2 needs its two trailing spaces because the time follows it directly, as in "PLAY TIME
    // 01:02'05".
    tvos_test::WriteKillInfoWords(tvos_test::NumberedWords(
        "K", 13,
        {{1, "NETWORK VERSUS"},
         {2, "PLAY TIME  "},
         {4, "RETURN TO NETWORK MENU"},
         {9, "The other player ended the network game."}}));
    // The file has to exist before LoadInformationWindowIni reads it below. Its keys are the names
    // the menus ask for: the root menu test expects first_key to equal NET_VS_ROOT__P2P_DIRECT.
    tvos_test::WriteFile("InformationNet/NetVSSelect.ini",
                         "[Font]\r\nHeight = 20\r\n[Information]\r\n"
                         "NET_VS_ROOT__P2P_DIRECT = Play against a friend: host a game or connect to one.\r\n"
                         "NET_VS_P2P_ACCEPT_CLIENT_TCP_PORT = The TCP port that clients connect to.\r\n"
                         "NET_VS_P2P_CONNECT_TO_HOST_FROM_HISTORY_SELECT = Connect to this host.\r\n");
    LoadInformationWindowIni(&help_, ".\\InformationNet\\NetVSSelect.ini");
    help_.centre_y = 420;
    help_.height = 80;
    help_.horizontal_scale = 0.7f;
    help_.vertical_scale = 0.9f;
  }
  void TearDown() override {
    // The tests write to these globals (history, ports, the active flag), so the values saved in
    // SetUp go back before the next test runs.
    NetConnectSettings = saved_settings_;
    NetVSMode = saved_mode_;
    NetVSKillInfoTextInfo.FreeTextInfoIndex();
    MenuGoldenTest::TearDown();
  }

  // The scene's backdrop: the background quad of bucket 0 and the caption.
  static void QueueBackground() {
    // This quad is opaque (alpha FF) and covers the whole screen. The next one lies over it with
    // alpha 40, which is 64 of 255 or about a quarter, so the picture also covers blending.
    GrpDrawColorRect(nullptr, 0, 0, 640, 480, 0xFF0C1430, 0xFF0C1430, 0xFF101C60, 0xFF101C60, 0);
    GrpDrawColorRect(nullptr, 0, 60, 640, 200, 0x401E50A0, 0x401E50A0, 0x401E50A0, 0x401E50A0, 0);
    DrawSysFontText(0, 32, "VS NETWORK MODE", 16, 16, 255, 255, 16, 0);
  }
  static void Run(CMenuManagerBase& m, int frames) {
    for (int i = 0; i < frames; ++i) m.Update();
  }

  // The menus keep a pointer to this window. They are locals of the test bodies, so the fixture's
  // member outlives them.
  CInformationWindow help_;
  NetConnectSettingsRecord saved_settings_;
  NetVSModeFlags saved_mode_;
};

TEST_F(NetVSGolden, RootMenuWithHelp) {
  CNetVSSelectRootMenu m;
  m.information_window = &help_;
  m.Start();
  // No key is pressed during these updates. They take the menu through its opening, and the help
  // window picks up the key of the first item.
  Run(m, 40);
  ASSERT_EQ(m.state, kMenuOpen);
  ASSERT_EQ(help_.first_key, "NET_VS_ROOT__P2P_DIRECT");
  QueueBackground();
  m.Draw(kMenuLayer);
  Compare(RenderQueued(), "net", "netvs-root-menu.png");
}

TEST_F(NetVSGolden, HostSettingsWithTheDigitBoxOpen) {
  CNetVSSelectP2PHostMenu m;
  m.information_window = &help_;
  // The two ports differ by one so that a swap of the TCP and UDP lines would show in the picture.
  m.Start("46318", "46319");
  Run(m, 30);
  // The cursor starts on item 2, the start item, so two moves up bring it to item 0, the TCP port.
  m.OnDirection(8);
  m.OnDirection(8);
  Run(m, 20);
  ASSERT_EQ(m.cursor, 0);
  m.OnButtons(kMenuButtonDecide);
  Run(m, 40);
  // While the digit box is open the menu itself waits, so both states are checked: the menu
  // waiting and the box fully faded in.
  ASSERT_EQ(m.state, kMenuWaiting);
  ASSERT_EQ(m.entry_box->fade_state, kMenuFadeOpen);
  QueueBackground();
  m.Draw(kMenuLayer);
  Compare(RenderQueued(), "net", "netvs-host-settings-entry.png");
}

TEST_F(NetVSGolden, HistoryMenu) {
  NetConnectSettings.History = NetHistoryList{};
  // Date and time are decimal digit groups: 214500 is 21:45:00, and 90000 in the next entry is
  // 09:00:00 without its leading zero.
  NetConnectSettings.History.entries[0] = {20261219, 214500, "192.168.001.020", 46318, 46318};
  NetConnectSettings.History.entries[1] = {20261218, 90000, "010.000.000.007", 40000, 40001};
  // The entries were written straight into the array, so the history has to be counted again
  // before the menu shows its total.
  CountNetHistory();
  NetConnectInput input;
  InitNetConnectInput(&input);
  CNetVSSelectP2PClientHistoryMenu m;
  m.information_window = &help_;
  m.connect_input = &input;
  m.Start();
  Run(m, 40);
  // The page text is the entry index plus one over the count, two digits each: entry 0 of 2 gives
  // 01/02.
  ASSERT_EQ(m.rows[5].caption, "HISTORY 01/02");
  QueueBackground();
  m.Draw(kMenuLayer);
  Compare(RenderQueued(), "net", "netvs-history-menu.png");
}

TEST_F(NetVSGolden, ErrorCodeBox) {
  NetVSInfoPanel panel;
  panel.Init();
  // The two values appear as four groups of four hex digits: 0x00063000 gives 0006-3000 and
  // 0x0002001F gives 0002-001F. Button code 4 takes word 23, RETURN.
  panel.ShowMessageWithCode(64, 0x00063000, 0x0002001F, 4);
  for (int i = 0; i < 20; ++i) panel.Update();
  // The button is enabled after the box has had 20 updates, and 40 more follow so that it is part
  // of the picture.
  panel.code_box.EnableButton(1);
  for (int i = 0; i < 40; ++i) panel.Update();
  ASSERT_EQ(panel.code_box.line[1].caption, "(ERROR：0006-3000-0002-001F)");
  QueueBackground();
  panel.Draw(kMenuLayer);
  Compare(RenderQueued(), "net", "netvs-error-code-box.png");
}

TEST_F(NetVSGolden, OverlayClosingMessageWithPlayTime) {
  NetVSMode.active = 1;
  NetVSOverlay overlay;
  CreateNetVSOverlay(&overlay);
  // 3725 seconds are 3600 + 120 + 5, one hour, two minutes and five seconds, which the message
  // shows as 01:02'05.
  overlay.playSeconds = 3725;
  OpenNetVSMessage(&overlay, 1, 1, 1);
  // The button comes later than the text, so the loop runs long enough for the button line to
  // reach kItemShown, which is asserted below.
  for (int i = 0; i < 160; ++i) UpdateNetVSOverlay(&overlay);
  ASSERT_EQ(overlay.messageBox.line[1].caption, "PLAY TIME  01:02'05");
  ASSERT_EQ(overlay.messageBox.line[kMessageButtonLine].GetState(), kItemShown);
  QueueBackground();
  DrawNetVSOverlay(&overlay, kMenuLayer);
  Compare(RenderQueued(), "net", "netvs-overlay-closing.png");
  DestroyNetVSOverlay(&overlay);
}

TEST_F(NetVSGolden, HostReadyScreenWithItsAddressLines) {
  net::CWinSockLib& sockets = net::WinSockLib;
  // The socket library object is a global, so its two address texts are kept here and written back
  // at the end of the test.
  const net::CWinSockLib saved = sockets;
  std::snprintf(sockets.global_address, sizeof sockets.global_address, "0.0.0.0");  // not found
  std::snprintf(sockets.local_address, sizeof sockets.local_address, "192.168.1.20");
  NetConnectSettings.UseServerTCPPort = 46318;
  NetConnectSettings.UseServerUDPPort = 46319;
  NetConnectInput input;
  InitNetConnectInput(&input);
  NetVSInfoPanel panel;
  panel.Init();
  CNetVSStartP2PHost host;
  host.Reset();
  host.BeginWaiting(&panel, &input, 0);
  // The panel and the host's address lines animate separately. Both are stepped once per frame
  // here, and both are drawn below.
  for (int i = 0; i < 40; ++i) {
    panel.Update();
    host.lines.Step();
  }
  ASSERT_EQ(host.lines.state, kCounterOpen);
  ASSERT_EQ(panel.status_window.line[kStatusTitle].caption, "HOST");
  QueueBackground();
  panel.Draw(kMenuLayer);
  host.Draw();
  Compare(RenderQueued(), "net", "netvs-host-ready.png");
  std::snprintf(sockets.global_address, sizeof sockets.global_address, "%s", saved.global_address);
  std::snprintf(sockets.local_address, sizeof sockets.local_address, "%s", saved.local_address);
}

}  // namespace
