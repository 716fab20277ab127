// The network versus menus on the scripted keyboard: which items the cursor reaches, what
// each choice returns, where the title slides, editing ports and addresses in the digit
// box, and paging through the connection history.
#include "net/NetVSMenus.h"

#include <gtest/gtest.h>

#include "NetVSTestSupport.h"

namespace {

using tvos_test::Key;

// Shown in place of a date that cannot be decoded. It has the same 16 characters as a real one, so
// the line keeps its length.
constexpr char kUnknownDate[] = "?\?\?\?/?\?/?\?-?\?:?\?";  // escaped: no trigraphs

// The tests drive the real menus through key presses and read back the cursor, the result and the
// row captions. The connection settings are saved and restored because SetHistory writes to the
// global record.
class NetVSMenusTest : public tvos_test::NetVSScreenTest {
 protected:
  void SetUp() override {
    NetVSScreenTest::SetUp();
    saved_settings_ = NetConnectSettings;
    InitNetConnectInput(&input_);
  }
  void TearDown() override {
    NetConnectSettings = saved_settings_;
    NetVSScreenTest::TearDown();
  }
  void Run(CMenuManagerBase& m, int frames) { Frames([&] { m.Update(); }, frames); }
  void Press(CMenuManagerBase& m, Key key) {
    Tap([&] { m.Update(); }, key);
  }
  // Decides item `target` after moving the cursor down to it; the menu's result.
  int32_t Choose(CMenuManagerBase& m, int downs) {
    Run(m, 20);
    for (int i = 0; i < downs; ++i) Press(m, Key::kDown);
    Press(m, Key::kDecide);
    Run(m, 20);
    return m.result;
  }
  // Clears the history, fills it from slot 0 in the order given and counts it again, so list
  // positions are the indexes the tests expect.
  void SetHistory(std::initializer_list<NetHistoryEntry> entries) {
    NetConnectSettings.History = NetHistoryList{};
    int i = 0;
    for (const NetHistoryEntry& e : entries) NetConnectSettings.History.entries[i++] = e;
    CountNetHistory();
  }

  NetConnectSettingsRecord saved_settings_;
  NetConnectInput input_;
};

TEST_F(NetVSMenusTest, RootSkipsVSRoomAndSlidesItsTitle) {
  CNetVSSelectRootMenu m;
  ASSERT_EQ(m.items.size(), 5u);
  EXPECT_EQ(m.rows[2].caption, "VS ROOM");
  EXPECT_EQ(m.title.caption, "NET VS TYPE SELECT");
  EXPECT_EQ(m.frame.y, 76);
  EXPECT_EQ(m.frame.height, 2);
  m.Start();
  EXPECT_EQ(m.title.start_x, kNetVSTitleOutLeft);
  EXPECT_EQ(m.cursor, 0);
  Run(m, 20);
  Press(m, Key::kDown);
  Press(m, Key::kDown);
  // Item 2 is passed over in both directions: two presses down go 0, 1, 3, and one press up goes
  // from 3 back to 1.
  EXPECT_EQ(m.cursor, 3);
  Press(m, Key::kUp);
  EXPECT_EQ(m.cursor, 1);
  Press(m, Key::kDecide);
  EXPECT_EQ(m.result, 1);
  // Going on to item 1 sends the title out to the right. Item 3 and Cancel, further down, send it
  // out to the left.
  EXPECT_EQ(m.title.start_x, kNetVSTitleOutRight);
  Run(m, 20);
  EXPECT_EQ(m.IsClosed(), 1);

  // Open resumes the menu where it was left, with the cursor on 1 and the title coming back from
  // the right, while Start begins again at item 0 with the title from the left.
  m.Open();
  EXPECT_EQ(m.title.start_x, kNetVSTitleOutRight);
  EXPECT_EQ(m.cursor, 1);
  Run(m, 20);
  Press(m, Key::kDown);
  Press(m, Key::kDecide);
  EXPECT_EQ(m.result, 3);
  EXPECT_EQ(m.title.start_x, kNetVSTitleOutLeft);

  m.Start();
  Run(m, 20);
  Press(m, Key::kCancel);
  EXPECT_EQ(m.result, kMenuResultCancel);
  EXPECT_EQ(m.title.start_x, kNetVSTitleOutLeft);
}

TEST_F(NetVSMenusTest, EveryItemOfThePlainMenusIsItsOutcome) {
  for (int item = 0; item < 5; ++item) {
    CNetVSSelectP2PMenu p2p;
    p2p.Start();
    EXPECT_EQ(Choose(p2p, item), item);
    // Item 4 goes back, so its title leaves to the left. Items 0 to 3 lead on and leave to the
    // right.
    EXPECT_EQ(p2p.title.start_x, item == 4 ? kNetVSTitleOutLeft : kNetVSTitleOutRight);
  }
  for (int item = 0; item < 3; ++item) {
    CNetVSSelectMatchingMenu matching;
    matching.Start();
    EXPECT_EQ(Choose(matching, item), item);
  }
  CNetVSSelectMatchingClientMenu client;
  client.Start();
  // Start does nothing until connect_input has been set, so the menu stays closed.
  EXPECT_EQ(client.state, kMenuClosed);  // nothing to connect with
  client.connect_input = &input_;
  client.Start();
  EXPECT_EQ(Choose(client, 1), 1);
}

TEST_F(NetVSMenusTest, HostSettingsStartOnTheStartItemAndEditPorts) {
  CNetVSSelectP2PHostMenu m;
  m.Start("80", "46318");
  EXPECT_EQ(m.cursor, 2);
  EXPECT_EQ(m.rows[0].caption, "TCP:80");
  EXPECT_EQ(m.rows[1].caption, "UDP:46318");
  Run(m, 20);
  Press(m, Key::kUp);
  Press(m, Key::kUp);
  Press(m, Key::kDecide);
  ASSERT_EQ(m.state, kMenuWaiting);
  // Editing a port is not a choice: the menu waits for the box and its result stays
  // kMenuResultNone, so the calling flow does not go on.
  EXPECT_EQ(m.result, kMenuResultNone);
  EXPECT_EQ(m.entry_box->mode, kInputIPPort);
  Run(m, 30);
  // Deciding writes the box's five digits back even when none changed (the box read the
  // short text from its left).
  Press(m, Key::kDecide);
  EXPECT_STREQ(m.tcp_text, "80000");
  EXPECT_EQ(m.rows[0].caption, "TCP:80000");
  Run(m, 30);
  EXPECT_EQ(m.state, kMenuOpen);

  // A cancelled edit keeps the text.
  Press(m, Key::kDown);
  Press(m, Key::kDecide);
  ASSERT_EQ(m.state, kMenuWaiting);
  Run(m, 30);
  // The box would now hold 56318. Cancel drops it, and the text checked below is still 46318.
  Press(m, Key::kUp);  // the first digit goes up by one
  Press(m, Key::kCancel);
  Run(m, 30);
  EXPECT_EQ(m.state, kMenuOpen);
  EXPECT_STREQ(m.udp_text, "46318");
  Press(m, Key::kDown);
  EXPECT_EQ(m.cursor, 2);
  Press(m, Key::kDecide);
  EXPECT_EQ(m.result, 2);

  CNetVSSelectMatchingHostMenu matching;
  matching.Start("1", "2");
  EXPECT_EQ(matching.cursor, 2);
  EXPECT_EQ(matching.rows[2].caption, "CONNECT MATCHING SERVER");
}

TEST_F(NetVSMenusTest, DirectConnectEditsTheAddress) {
  CNetVSSelectP2PClientDirectMenu m;
  m.Start();
  EXPECT_EQ(m.state, kMenuClosed);
  SetIPAddressText(&input_.address, "192.168.1.20");
  m.connect_input = &input_;
  m.Start();
  // The address is kept with three digits per group, so that each digit has a fixed place in the
  // box.
  EXPECT_EQ(m.rows[0].caption, "IP:192.168.001.020");
  Run(m, 20);
  Press(m, Key::kDecide);
  ASSERT_EQ(m.state, kMenuWaiting);
  EXPECT_EQ(m.entry_box->mode, kInputIPAddress);
  Run(m, 30);
  Press(m, Key::kUp);  // 192 becomes 292
  Press(m, Key::kDecide);
  EXPECT_STREQ(m.address_text, "292.168.001.020");
  EXPECT_EQ(m.rows[0].caption, "IP:292.168.001.020");
}

TEST_F(NetVSMenusTest, ClipBoardMenuOffersOnlyStartAndReturn) {
  CNetVSSelectP2PClientClipBoardMenu m;
  m.SetLines("010.000.000.002", "12345", "23456");
  EXPECT_EQ(m.rows[1].caption, "IP:010.000.000.002");
  EXPECT_EQ(m.rows[2].caption, "TCP:12345");
  EXPECT_EQ(m.rows[3].caption, "UDP:23456");
  EXPECT_EQ(m.rows[3].end_x, 62);
  m.Start();
  // The rows above the start item only show the clipboard's values. The cursor moves between items
  // 4 and 5 and wraps from 5 back to 4.
  EXPECT_EQ(m.cursor, 4);
  Run(m, 20);
  Press(m, Key::kDown);
  EXPECT_EQ(m.cursor, 5);
  Press(m, Key::kDown);
  EXPECT_EQ(m.cursor, 4);
  // The menu is already open at this point, and Open must leave it in that state.
  m.Open();  // the flows reopen it with Start only
  EXPECT_EQ(m.state, kMenuOpen);
}

TEST_F(NetVSMenusTest, HistoryLookupTakesTheFirstUsedMatch) {
  // An entry is unused when both its date and its time are 0. The third one has date 0 but time 1,
  // so it counts and is found at index 2. The fourth repeats the first, and the lower index wins.
  SetHistory({{1, 0, "010.000.000.001", 40000, 40001},
              {0, 0, "010.000.000.002", 40000, 40001},  // unused: never found
              {0, 1, "010.000.000.002", 40000, 40001},
              {1, 1, "010.000.000.001", 40000, 40001}});
  struct Case {
    const char* address;
    int32_t tcp, udp, found;
  } cases[] = {{"010.000.000.001", 40000, 40001, 0},
               {"010.000.000.002", 40000, 40001, 2},
               {"010.000.000.001", 40001, 40000, -1},
               {"010.000.000.009", 40000, 40001, -1},
               {"", 40000, 40001, -1}};
  for (const Case& c : cases) EXPECT_EQ(FindNetHistory(c.address, c.tcp, c.udp), c.found) << c.address;
  EXPECT_EQ(FindNetHistory(nullptr, 40000, 40001), -1);
}

TEST(NetVSHistoryDate, DecodesOrMarks) {
  struct Case {
    uint32_t date, time;
    const char* shown;
  } cases[] = {{0, 0, "0000/00/00-00:00"},
               {20261219, 235959, "2026/12/19-23:59"},
               {99991231, 0, "9999/12/31-00:00"},
               {0xFFFFFFFF, 0xFFFFFFFF, kUnknownDate},
               {20261319, 0, kUnknownDate},
               {20261200, 240000, kUnknownDate},
               {20261200, 5960, kUnknownDate}};
  for (const Case& c : cases) EXPECT_EQ(FormatHistoryDate(c.date, c.time), c.shown) << c.date << " " << c.time;
}

TEST_F(NetVSMenusTest, HistoryPagesWithWrapOnlyOnItsFirstItemAndRemembersTheChoice) {
  SetHistory({{20261219, 101500, "010.000.000.001", 40000, 40001},
              {0, 30, "010.000.000.002", 80, 40002},
              {0xFFFFFFFF, 0xFFFFFFFF, "010.000.000.003", 40003, 40004}});
  CNetVSSelectP2PClientHistoryMenu m;
  m.Start();
  EXPECT_EQ(m.state, kMenuClosed);
  m.connect_input = &input_;
  m.Start();
  EXPECT_EQ(m.entry, 0);
  EXPECT_EQ(m.rows[1].caption, "IP:010.000.000.001");
  EXPECT_EQ(m.rows[4].caption, "DATE:2026/12/19-10:15");
  EXPECT_EQ(m.rows[5].caption, "PAGE 01/03");
  Run(m, 20);
  EXPECT_EQ(m.arrows.IsSelected(), 1);
  // Left from entry 0 wraps to entry 2, the last of the three. The two presses of Right then go
  // over 0 to 1.
  Press(m, Key::kLeft);
  EXPECT_EQ(m.entry, 2);
  EXPECT_EQ(m.rows[4].caption, std::string("DATE:") + kUnknownDate);
  EXPECT_EQ(m.rows[5].caption, "PAGE 03/03");
  Press(m, Key::kRight);
  Press(m, Key::kRight);
  EXPECT_EQ(m.entry, 1);
  EXPECT_EQ(m.rows[4].caption, "DATE:0000/00/00-00:00");
  EXPECT_EQ(m.rows[2].caption, "TCP:22222");  // a port outside the range
  // The connect input already follows the page being looked at, before anything has been decided.
  EXPECT_STREQ(input_.address.text, "010.000.000.002");
  // On RETURN left and right do nothing.
  Press(m, Key::kDown);
  EXPECT_EQ(m.cursor, 6);
  EXPECT_EQ(m.arrows.IsSelected(), 0);
  Press(m, Key::kRight);
  EXPECT_EQ(m.entry, 1);
  Press(m, Key::kUp);
  Press(m, Key::kLeft);
  EXPECT_EQ(m.entry, 0);
  // This wraps from entry 0 to entry 2, so the choice made next is not the entry a fresh menu
  // starts on.
  Press(m, Key::kLeft);
  Press(m, Key::kDecide);
  EXPECT_EQ(m.result, 0);
  EXPECT_EQ(m.title.start_x, kNetVSTitleOutRight);
  Run(m, 20);
  ASSERT_EQ(m.IsClosed(), 1);
  // The next visit of the menu shows the entry chosen.
  m.Start();
  EXPECT_EQ(m.entry, 2);
  EXPECT_EQ(m.rows[5].caption, "PAGE 03/03");
}

}  // namespace
