// The information panel: the status window's lines and the matching-wait count line, the
// three message boxes and what they show.
#include "net/NetVSInfoPanel.h"

#include <gtest/gtest.h>

#include "NetVSTestSupport.h"
#include "net/MatchingClient.h"

namespace {

// The panel reads the global AppMatchingClient for its status and user count. The fixture
// therefore puts the client's phase, end code, count and running flag into a known state before
// each test. In the test words, number n reads "Sn", so a caption of "S28" proves that word 28 was
// chosen.
class NetVSInfoPanelTest : public tvos_test::NetVSScreenTest {
 protected:
  void SetUp() override {
    NetVSScreenTest::SetUp();
    AppMatchingClient.SetPhase(netmatch::CMatchingClient::kIdle, 0);
    AppMatchingClient.login.end_code = 0;
    AppMatchingClient.server_value = 0;
    AppMatchingClient.running = 0;
    // Init comes last, after the base SetUp and after the client has been reset.
    panel_.Init();
  }
  void TearDown() override {
    AppMatchingClient.SetPhase(netmatch::CMatchingClient::kIdle, 0);
    AppMatchingClient.server_value = 0;
    NetVSScreenTest::TearDown();
  }
  CMenuItemEx& Line(int n) { return panel_.status_window.line[kStatusLine1 + n]; }
  // A line counts as shown when it is visible and has text, so it may be taken away by hiding it
  // or by emptying it.
  bool Shown(int n) { return Line(n).IsVisible() && !Line(n).caption.empty(); }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) panel_.Update();
  }

  NetVSInfoPanel panel_;
};

TEST_F(NetVSInfoPanelTest, ShowInfoPlacesTitleAndLinesAndHidesANegativeSecondWord) {
  panel_.ShowInfo(28, 30, 20);
  const CMenuItemEx& title = panel_.status_window.line[kStatusTitle];
  EXPECT_EQ(title.caption, "S28");
  EXPECT_EQ(title.font_size, 28);
  EXPECT_EQ(title.end_y, 200);
  // The title is centred on x = 320, half of the 640-pixel screen: a caption 100 pixels wide would
  // end at 270.
  EXPECT_EQ(title.end_x, 320 - title.caption_width / 2);
  EXPECT_EQ(title.blink.length, 60);
  EXPECT_EQ(Line(0).caption, "S30");
  EXPECT_EQ(Line(0).end_y, 240);
  EXPECT_EQ(Line(1).caption, "S20");
  // The second line sits 18 pixels below the first (240 + 18), which is also its font size.
  EXPECT_EQ(Line(1).end_y, 258);
  EXPECT_EQ(Line(1).font_size, 18);
  EXPECT_EQ(panel_.status_window.state, kMenuOpening);
  EXPECT_EQ(panel_.status_window.cursor, kStatusAnchor);
  Run(20);
  EXPECT_TRUE(Shown(0));
  EXPECT_TRUE(Shown(1));

  panel_.ShowInfo(29, 30, -1);
  Run(20);
  EXPECT_TRUE(Shown(0));
  EXPECT_FALSE(Shown(1));
  // The window takes no input: only the flows close it.
  Tap([&] { panel_.Update(); }, tvos_test::Key::kDecide);
  EXPECT_EQ(panel_.status_window.state, kMenuOpen);
  EXPECT_EQ(panel_.AllClosed(), 0);
  panel_.CloseAll();
  // Closing is animated, so AllClosed turns to 1 only after some updates and not in the call to
  // CloseAll.
  Run(20);
  EXPECT_EQ(panel_.AllClosed(), 1);
}

TEST_F(NetVSInfoPanelTest, StatusLinesFollowTheUserCount) {
  panel_.ShowMatchingWait();
  EXPECT_EQ(panel_.status_word, 40);
  EXPECT_EQ(Line(0).caption, "S40");
  EXPECT_EQ(Line(1).caption, "S39");
  Run(20);

  // Waiting for an opponent: the count line comes in the same call, also for no users.
  panel_.SetStatus(41);
  EXPECT_EQ(Line(0).caption, "S41");
  EXPECT_EQ(Line(1).caption, "USERS 0");
  EXPECT_TRUE(Line(1).IsVisible());

  // The same status again: only a changed count rewrites the count line.
  Line(0).caption = "first line untouched";
  const TextureHandle before = Line(1).caption_texture;
  panel_.RefreshCount(1, 0);
  panel_.SetStatus(41);
  // An unchanged texture handle shows that the caption was not rendered again for the same count.
  EXPECT_EQ(Line(1).caption_texture, before);
  AppMatchingClient.server_value = 12;
  panel_.SetStatus(41);
  EXPECT_EQ(Line(1).caption, "USERS 12");
  EXPECT_EQ(panel_.shown_count, 12);
  EXPECT_EQ(Line(0).caption, "first line untouched");

  // Back to logging in: the count line goes.
  panel_.SetStatus(40);
  EXPECT_EQ(Line(0).caption, "S40");
  EXPECT_FALSE(Shown(1));
  // The remembered count goes back to 0 together with the line.
  EXPECT_EQ(panel_.shown_count, 0);
}

// Word 42 is the pattern for the user count. Used as a format with a single integer, "%s" would
// read the number as a pointer, "%n" would write through it and "%d%d" would lack an argument, so
// such words must appear unformatted.
TEST_F(NetVSInfoPanelTest, CountWordsWithOtherConversionsAreShownAsText) {
  for (const char* word : {"%s", "%n", "%d%d"}) {
    tvos_test::WriteSelectWords(tvos_test::TestSelectWords({{42, word}}));
    // The panel is initialised again after the words have been rewritten, before it shows them.
    panel_.Init();
    panel_.ShowMatchingWait();
    AppMatchingClient.server_value = 5;
    panel_.SetStatus(41);
    EXPECT_EQ(Line(1).caption, word);
  }
}

TEST_F(NetVSInfoPanelTest, MatchingStatusFollowsPhaseAndStepUnlessEnded) {
  struct Case {
    int32_t phase;
    uint32_t step;
    int32_t status;
  } cases[] = {{0, 1, 40}, {0, 2, 40}, {1, 4, 40}, {1, 5, 41}, {0, 3, 80}, {1, 6, 80}, {2, 5, 80}};
  for (const Case& c : cases) {
    panel_.Init();
    AppMatchingClient.SetPhase(c.phase, c.step);
    panel_.UpdateMatchingStatus();
    EXPECT_EQ(panel_.status_word, c.status) << c.phase << "/" << c.step;
  }
  panel_.Init();
  AppMatchingClient.SetPhase(1, 5);
  // Phase 1 with step 5 gave 41 in the table above. An end code that is not zero takes precedence
  // and gives 80.
  AppMatchingClient.login.end_code = 3;
  panel_.UpdateMatchingStatus();
  EXPECT_EQ(panel_.status_word, 80);
  AppMatchingClient.login.end_code = 0;
}

TEST_F(NetVSInfoPanelTest, MessageBoxesShowTheirWordsButtonsAndErrorLine) {
  // The second argument is a button code. Codes 3, 4 and 8 give words 22, 23 and 27, each 19
  // higher, while code 9 further down leaves the button without a caption.
  panel_.ShowMessage(49, 3);
  EXPECT_EQ(panel_.message_box.frame.caption, "S31");
  EXPECT_EQ(panel_.message_box.line[0].caption, "S49");
  EXPECT_EQ(panel_.message_box.line[kMessageButtonLine].caption, "S22");
  EXPECT_EQ(panel_.AllClosed(), 0);

  // While matching runs the automatic button is code 8, otherwise code 4.
  AppMatchingClient.running = 1;
  panel_.ShowMessageAuto(36);
  EXPECT_EQ(panel_.message_box.line[kMessageButtonLine].caption, "S27");
  AppMatchingClient.running = 0;
  panel_.ShowMessageAuto(36);
  EXPECT_EQ(panel_.message_box.line[kMessageButtonLine].caption, "S23");

  panel_.ShowMessageWithCode(64, 0x00063000, 0x0002001F, 9);
  EXPECT_EQ(panel_.code_box.line[0].caption, "S64");
  EXPECT_EQ(panel_.code_box.line[1].caption, "(ERROR：0006-3000-0002-001F)");
  EXPECT_EQ(panel_.code_box.line[kMessageButtonLine].caption, "");

  panel_.ShowChoice();
  EXPECT_EQ(panel_.choice_box.line[0].caption, "S46");
  EXPECT_EQ(panel_.choice_box.line[kMessageChoiceA].caption, "S47");
  EXPECT_EQ(panel_.choice_box.line[kMessageChoiceB].caption, "S48");
  EXPECT_EQ(panel_.choice_box.cursor, kMessageChoiceA);

  // CloseAll leaves the two-choice box to its owner.
  panel_.CloseAll();
  Run(40);
  EXPECT_EQ(panel_.message_box.IsClosed(), 1);
  EXPECT_EQ(panel_.code_box.IsClosed(), 1);
  // The message and code boxes are closed by now, but the open choice box still counts, so
  // AllClosed stays 0 until it is closed directly.
  EXPECT_EQ(panel_.AllClosed(), 0);
  panel_.choice_box.Close();
  Run(40);
  EXPECT_EQ(panel_.AllClosed(), 1);
}

}  // namespace
