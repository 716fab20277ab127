// The item-list menus driven by the scripted keyboard through the pad layer: the parts'
// counters, the cursor over selectable items, results, closing, the layout, and the
// message boxes with their buttons, codes and error lines.
#include "MenuWindow/MenuManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MenuTestSupport.h"
#include "MenuWindow/InformationWindow.h"
#include "MenuWindow/MenuItem.h"
#include "MenuWindow/MenuMessage.h"
#include "net/NetVSSelectTextInfo.h"
#include "platform/input/Input.h"
#include "platform/input/KeyCodes.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "shell/InputManager.h"

namespace {

using tvos_test::MenuTest;
using tvos_test::ScriptedKeyboardMenuTest;
using tvos_test::QueuedCommands;

// The values index the key code table in ItemMenuTest::Frame, so both must keep the same order.
enum class Key { kNone, kUp, kDown, kDecide, kCancel };

// Player 1's keyboard (W up, S down, C decide, V cancel) through the input manager, the
// pads and their key states, one frame per call.
class ItemMenuTest : public ScriptedKeyboardMenuTest {
 protected:
  // The mask lets only player 1 drive the menus, and MenuInputUsed starts at 0 because tests read
  // it to see whether a key was marked as used. The word index is freed so that words loaded by an
  // earlier test do not carry over.
  void SetUp() override {
    ScriptedKeyboardMenuTest::SetUp();
    saved_mask_ = MenuPlayerMask;
    MenuPlayerMask = 1;
    MenuInputUsed = 0;
    NetVSSelectTextInfo.FreeTextInfoIndex();
  }
  void TearDown() override {
    NetVSSelectTextInfo.FreeTextInfoIndex();
    MenuPlayerMask = saved_mask_;
    ScriptedKeyboardMenuTest::TearDown();
  }
  // One frame with the key held (a fresh press when it was up the frame before).
  void Frame(CMenuManagerBase* menu, Key key = Key::kNone) {
    // The keyboard is cleared on every call, so a key is held only while successive calls name it;
    // naming it twice in a row gives one press, not two.
    script_->keys.fill(0);
    const uint8_t codes[] = {0, plat::kKeyW, plat::kKeyS, plat::kKeyC, plat::kKeyV};
    if (key != Key::kNone) script_->SetKey(codes[static_cast<int>(key)], true);
    // The order carries a key through in a single frame: the keyboard is polled, the pads read it,
    // the key states tell a fresh press from a held one, and only then does the menu look.
    manager_.Poll();
    PollPads();
    UpdateKeyStates();
    menu->Update();
  }
  // A press and a release.
  void Tap(CMenuManagerBase* menu, Key key) {
    // The second, empty frame releases the key, so the next Tap of the same key counts as a new
    // press. A Tap therefore costs two frames of animation.
    Frame(menu, key);
    Frame(menu);
  }
  void Frames(CMenuManagerBase* menu, int n) {
    for (int i = 0; i < n; ++i) Frame(menu);
  }

  uint32_t saved_mask_ = 0;
};

// Items 0 A, 1 spacer, 2 B, 3 spacer, 4 C; the spacers are not selectable.
struct ListMenu : CMenuManagerBase {
  // The menu is given pointers to these members, so the items live exactly as long as the list
  // that uses them.
  CMenuItem item[5];
  std::vector<int32_t> moved;
  // Bit i stands for item i: 0b10101 has bits 0, 2 and 4 set, which are A, B and C. Tests change
  // it to take items out of the cursor's reach.
  uint32_t selectable = 0b10101;
  ListMenu() {
    const char* texts[] = {"A", "", "B", "", "C"};
    for (int i = 0; i < 5; ++i) {
      item[i].Init();
      // Only B carries a help key, so a test can see the key arrive in the help window when the
      // cursor reaches it.
      item[i].SetText(texts[i], i == 2 ? "HELP_B" : nullptr);
      AddItem(&item[i]);
    }
  }
  int32_t IsSelectable(int32_t i) override { return (selectable >> i) & 1; }
  // Records each cursor position reported, including the one set by opening the menu.
  void OnCursorMoved(int32_t i) override { moved.push_back(i); }
};

// Steps the counter that the parts' animations run on, with its default length of 16, with a loop,
// and with lengths that leave nothing to count.
TEST(MenuItemCounter, StepsLoopsAndLengthZero) {
  CMenuItemCounter c;
  c.StartOpening();
  for (int i = 0; i < 15; ++i) c.Step();
  EXPECT_EQ(c.state, kCounterOpening);
  c.Step();
  EXPECT_EQ(c.state, kCounterOpen);
  EXPECT_FLOAT_EQ(c.Progress(), 1.0f);
  c.StartClosing();
  for (int i = 0; i < 16; ++i) c.Step();
  EXPECT_EQ(c.state, kCounterClosed);
  EXPECT_EQ(c.count, 0);
  c.StartClosing();  // already closed: stays
  EXPECT_EQ(c.state, kCounterClosed);
  // With loop set it swings and never rests: a period of p takes 2p frames.
  CMenuItemCounter blink;
  blink.loop = 1;
  blink.length = 4;
  blink.StartOpening();
  std::vector<int32_t> counts;
  for (int i = 0; i < 9; ++i) {
    blink.Step();
    counts.push_back(blink.count);
    // Even at the turning points 4 and 0 a looping counter stays in a moving state; code that
    // waits for a rest state would never see one.
    EXPECT_FALSE(blink.state == kCounterOpen || blink.state == kCounterClosed);
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 3, 4, 3, 2, 1, 0, 1}));
  // A counter of no length is complete and still steps.
  for (int32_t length : {0, -3}) {
    CMenuItemCounter z;
    z.length = length;
    EXPECT_FLOAT_EQ(z.Progress(), 1.0f);
    z.loop = 1;
    z.StartOpening();
    for (int i = 0; i < 4; ++i) z.Step();
    EXPECT_FLOAT_EQ(z.Progress(), 1.0f);
  }
}

TEST_F(MenuTest, ItemsOpenDeselectedAndHiddenItemsAnimate) {
  CMenuItem item;
  item.Init();
  item.SetText("X", nullptr);
  item.end_x = 100;
  item.end_y = 50;
  // The start row differs from the end row, so the bar's position at the end shows whether the
  // item moved while it was hidden.
  item.start_y = 240;
  item.Open();
  EXPECT_EQ(item.selection, kItemDeselected);
  EXPECT_EQ(item.selection_counter.state, kCounterOpen);  // at full length: no bar
  item.SetState(kItemHidden);
  // A hidden item still runs its counters, so it comes to rest after 16 updates like a shown one,
  // and a menu waiting for its parts is not held up by it.
  for (int i = 0; i < 16; ++i) item.Update();
  EXPECT_EQ(item.IsIdle(), 1);
  item.Draw(10);
  EXPECT_TRUE(QueuedCommands().empty());
  item.SetState(kItemShown);
  item.Select(1, 0);
  item.Draw(10);
  auto q = QueuedCommands();
  ASSERT_EQ(q.size(), 1u);  // the bar (no font is loaded for the caption)
  // The item adds 256 to the layer it is drawn with: 10 + 256 = 266.
  EXPECT_EQ(q[0].bucket, 266u);
  EXPECT_FLOAT_EQ(q[0].command->v[0].y, 53);  // at the end row, shaken down 3
  EXPECT_EQ(q[0].command->v[0].diffuse, 0xFFE6323Cu);
}

TEST_F(MenuTest, BlinkOfPeriodZeroStaysFullyVisible) {
  CMenuItem item;
  item.Init();
  item.StartBlink(0);
  item.Open();
  EXPECT_EQ(item.blink.state, kCounterOpening);
  for (int i = 0; i < 20; ++i) item.Update();
  item.Select(1, 1);
  item.Draw(0);
  auto q = QueuedCommands();
  ASSERT_EQ(q.size(), 1u);
  // The top byte of the colour is its alpha. A blink of length 0 has progress 1, so the bar keeps
  // the full 255 instead of vanishing.
  EXPECT_EQ(q[0].command->v[0].diffuse >> 24, 255u);
  item.StopBlink();
  EXPECT_EQ(item.blink.loop, 0);
}

TEST_F(MenuTest, EmptyExLinesDrawNothingAndHaveNoHeight) {
  struct Case {
    int32_t size, height;
    const char* text;
    int32_t expect_height;
  } cases[] = {{22, 22, "", 0}, {0, 22, "TEXT", 0}, {22, 0, "TEXT", 0}, {0, 0, "", 0}};
  for (const Case& c : cases) {
    CMenuItemEx line;
    line.Init();
    line.SetFontSize(c.size, c.height);
    line.SetText(c.text, nullptr);
    EXPECT_EQ(line.GetHeight(), c.expect_height);
    EXPECT_EQ(line.caption_texture, nullptr);
    line.Open();
    // A selected, fully opened line would normally draw its bar, so the empty queue below is due
    // to the missing content and not to the animation.
    line.Select(1, 0);
    for (int i = 0; i < 16; ++i) line.Update();
    line.Draw(0);
    EXPECT_TRUE(QueuedCommands().empty());
  }
}

// Checks the dim and the band at chosen steps. The band is 132 high when open, the window's 100
// plus 32, and grows by 1 - (1 - t)^2. After 4 of 16 steps t is 0.25, so 132 * 0.4375 = 57.75 is
// cut to 57. Halfway through closing, t is 0.5 and 132 * 0.75 = 99.
TEST_F(MenuTest, FrameWindowGrowsFromItsMiddleAndDims) {
  struct Case {
    int32_t dim_mode;
    bool closing;
    int steps;
    uint32_t dim_alpha;  // of the full-screen quad
    int band_height;
  } cases[] = {
      {0, false, 4, 40, 57},   // e0 = 0.25 of 160; e1(0.25) = 0.4375 of 100 + 32
      {1, false, 4, 160, 57},  // full while opening
      {1, false, 16, 160, 132},
      {1, true, 8, 80, 99},
      {2, false, 16, 0, 132},  // another mode: queued, but clear
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dim_mode << " " << c.closing << " " << c.steps);
    CMenuWindow w;
    w.x = 0;
    w.y = 190;
    w.width = 640;
    w.height = 100;
    w.dim_mode = c.dim_mode;
    w.dim_max = 160;
    w.Open();
    // The window is opened fully first, so that the closing steps count down from a complete band.
    if (c.closing) {
      for (int i = 0; i < 16; ++i) w.Update();
      w.Close();
    }
    for (int i = 0; i < c.steps; ++i) w.Update();
    w.Draw(0);
    auto q = QueuedCommands();
    ASSERT_GE(q.size(), 2u);
    EXPECT_EQ(q[0].command->v[0].diffuse, c.dim_alpha << 24);  // queued last: under the band
    EXPECT_FLOAT_EQ(q[0].command->v[3].y, 480);
    const GrpDrawCommand* first = q[1].command;
    EXPECT_EQ(first->v[0].diffuse, 180u << 24);  // the band
    EXPECT_FLOAT_EQ(first->v[2].y - first->v[0].y, static_cast<float>(c.band_height));
    // The middle stays at 190 + 50 = 240. For a height of 57 the integer half is 28, so the top is
    // at 212; at the full 132 it is at 174, 16 above the window.
    EXPECT_FLOAT_EQ(first->v[0].y, static_cast<float>(190 + 50 - c.band_height / 2));
    // Emptied for each case, since q[0] and q[1] are taken to be this window's dim and band.
    GrpResetQueue(nullptr);
  }
  CMenuWindow closed;
  closed.Draw(0);  // never opened
  EXPECT_TRUE(QueuedCommands().empty());
}

TEST_F(MenuTest, ArrowsSwingWhileSelected) {
  if (!LoadFonts()) GTEST_SKIP() << "IPAGothic is not installed";
  CMenuItemArrowLR arrows;
  arrows.Init();
  arrows.size = 16;
  arrows.left_offset = -20;
  arrows.right_offset = 20;
  // Equal start and end columns keep the opening slide out of the positions measured below.
  arrows.end_x = arrows.start_x = 300;
  arrows.Open();
  arrows.arrow_selection = kItemUnselected;
  for (int i = 0; i < 16; ++i) arrows.Update();
  arrows.Draw(0);
  EXPECT_TRUE(QueuedCommands().empty());
  EXPECT_EQ(arrows.arrow_counter.count, 0);  // held at 0 while not selected
  arrows.Select(1, 0);
  std::vector<int32_t> counts;
  for (int i = 0; i < 18; ++i) {
    arrows.Update();
    counts.push_back(arrows.arrow_counter.count);
  }
  EXPECT_EQ(counts[14], 15);
  // The sixteenth update would rest at 16; the counter is started again at once, so 16 is never
  // seen from outside. The two updates after it give 1 and 2.
  EXPECT_EQ(counts[15], 0);  // came to rest: opens again in the same frame
  EXPECT_EQ(counts[17], 2);
  arrows.Draw(0);
  float left = 1e9f, right = -1e9f;
  for (const auto& c : QueuedCommands()) {
    // Each arrow is queued with its outline, so the extremes over all commands find the outermost
    // copy on either side.
    left = std::min(left, c.command->v[0].x);
    right = std::max(right, c.command->v[0].x);
  }
  // This is 262. The arrow's own width of 16 counts on the left because v[0] is a left edge; the
  // right arrow's v[0] is already its inner side, so there the sum is 322 without it.
  EXPECT_FLOAT_EQ(left, 300 - 20 - 1 - 16 - 1);  // count 2: 1 out; the outline 1 further
  EXPECT_FLOAT_EQ(right, 300 + 20 + 1 + 1);
  EXPECT_EQ(FilterMode, 1);
  // The switch hides the arrows even though they are still selected.
  arrows.arrows_off = 1;
  GrpResetQueue(nullptr);
  arrows.Draw(0);
  EXPECT_TRUE(QueuedCommands().empty());
}

TEST_F(ItemMenuTest, InputWaitsForThePartsAndTheCursorWraps) {
  ListMenu m;
  CInformationWindow help;
  m.information_window = &help;
  m.OpenAt(0);
  EXPECT_EQ(m.state, kMenuOpening);
  EXPECT_EQ(m.item[0].selection, kItemSelected);
  EXPECT_EQ(m.result, kMenuResultNone);
  // The help window rests one frame after the items (it is updated after the test).
  for (int frame = 1; frame <= 17; ++frame) Frame(&m, frame % 2 ? Key::kNone : Key::kDown);
  EXPECT_EQ(m.state, kMenuOpen);
  EXPECT_EQ(m.cursor, 0);
  EXPECT_EQ(MenuInputUsed, 0);
  Frame(&m, Key::kDown);  // the frame after everything came to rest
  EXPECT_EQ(m.cursor, 2);
  EXPECT_EQ(MenuInputUsed, 1);
  // The help window is fed from the item under the cursor: moving to B hands over its help key.
  EXPECT_EQ(help.first_key, "HELP_B");
  EXPECT_EQ(m.item[0].selection, kItemDeselected);
  EXPECT_EQ(m.item[2].selection, kItemSelected);
  Frame(&m);
  Tap(&m, Key::kDown);
  EXPECT_EQ(m.cursor, 4);
  Tap(&m, Key::kDown);
  EXPECT_EQ(m.cursor, 0);  // wraps over the spacers
  Tap(&m, Key::kUp);
  EXPECT_EQ(m.cursor, 4);
  // The first 0 comes from opening; the rest are the four accepted moves. The presses dropped
  // during opening leave no entry.
  EXPECT_EQ(m.moved, (std::vector<int32_t>{0, 2, 4, 0, 4}));
  EXPECT_EQ(m.result, kMenuResultNone);
}

TEST_F(ItemMenuTest, ResultsAndClosing) {
  struct Case {
    Key key;
    // Deciding gives the index of the item under the cursor, here 0, so a result of 0 is a real
    // choice and not the lack of one.
    int32_t result;
  } cases[] = {{Key::kDecide, 0}, {Key::kCancel, kMenuResultCancel}};
  for (const Case& c : cases) {
    ListMenu m;
    m.OpenAt(0);
    // Without a help window the items alone are waited for, so the seventeenth frame already takes
    // a key.
    Frames(&m, 16);
    Frame(&m, c.key);
    EXPECT_EQ(m.state, kMenuClosing);
    EXPECT_EQ(m.result, c.result);
    // Down is held during the closing and must not move the cursor, which is checked at the end.
    for (int i = 0; i < 15; ++i) {
      Frame(&m, Key::kDown);
      EXPECT_EQ(m.IsClosed(), 0) << i;
    }
    Frame(&m);
    EXPECT_EQ(m.state, kMenuClosedUnacknowledged);
    EXPECT_EQ(m.result, c.result);  // read before asking
    // The first call that returns 1 also acknowledges the closing: it sets the state to closed and
    // clears the result. A caller has to read the result before this call, or the choice is lost.
    EXPECT_EQ(m.IsClosed(), 1);
    EXPECT_EQ(m.state, kMenuClosed);
    EXPECT_EQ(m.result, kMenuResultNone);
    EXPECT_EQ(m.IsClosed(), 1);
    EXPECT_EQ(m.cursor, 0);
  }
}

TEST_F(ItemMenuTest, MarkFlagsOffLeaveTheInputUnmarked) {
  ListMenu m;
  // The two flags only decide whether an accepted key is reported in MenuInputUsed; the cursor
  // still moves and the choice is still made.
  m.direction_mark = 0;
  m.button_mark = 0;
  m.OpenAt(0);
  Frames(&m, 16);
  Frame(&m, Key::kDown);
  EXPECT_EQ(m.cursor, 2);
  Frame(&m, Key::kDecide);
  EXPECT_EQ(m.result, 2);
  EXPECT_EQ(MenuInputUsed, 0);
}

TEST_F(ItemMenuTest, OpeningOnASpacerMovesForwardAndNothingSelectableGivesUp) {
  ListMenu m;
  m.OpenAt(3);
  EXPECT_EQ(m.cursor, 4);
  m.selectable = 0;
  // With no selectable item the search has to end by itself. The cursor stays at the index asked
  // for, 1, and no item is highlighted.
  m.OpenAt(1);
  EXPECT_EQ(m.cursor, 1);
  for (const CMenuItem& i : m.item) EXPECT_NE(i.selection, kItemSelected);
  MoveMenuCursor(&m, -1);
  EXPECT_EQ(m.cursor, 1);
  // A list without items: nothing at all.
  CMenuManagerBase empty;
  // An empty list has no index to search from or wrap around to, so opening and moving must both
  // leave the cursor at 0.
  empty.OpenAt(0);
  MoveMenuCursor(&empty, 1);
  EXPECT_EQ(empty.cursor, 0);
}

TEST_F(ItemMenuTest, CloseFromOutsideAndTheCapacity) {
  ListMenu m;
  m.Close();  // closed: nothing
  EXPECT_EQ(m.state, kMenuClosed);
  m.OpenAt(0);
  // A menu can be closed while it is still opening. No key was pressed, so the result stays at
  // none.
  m.Close();
  EXPECT_EQ(m.state, kMenuClosing);
  EXPECT_EQ(m.result, kMenuResultNone);
  CMenuManagerBase big;
  CMenuItem many[33];
  int added = 0;
  // AddItem refuses an item when the list is full: of the 33 offered, 32 are taken.
  for (CMenuItem& i : many) added += big.AddItem(&i) ? 1 : 0;
  EXPECT_EQ(added, 32);
}

// Gives the layout a fixed extra height and one gap, after item 0, so that the two can be told
// apart in the sums.
struct SpacedMenu : ListMenu {
  int32_t GetExtraHeight() override { return 6; }
  int32_t GetItemSpacing(int32_t i) override { return i == 0 ? 10 : 0; }
};

TEST_F(ItemMenuTest, LayoutCentresAndSlidesFromTheMiddle) {
  SpacedMenu m;
  // Five rows of 16 and the extra 6 make 86. The gap of 10 after item 0 is not part of this
  // height; it only pushes the later rows down.
  EXPECT_EQ(m.GetContentHeight(), 5 * 16 + 6);
  for (int32_t mode : {0, 1}) {
    m.Layout(mode);
    const int32_t top = (480 - 86) / 2;
    // The top is (480 - 86) / 2 = 197, and the rows end at 197, 223, 239, 255 and 271; the first
    // step is 16 + 10, the others 16.
    const int32_t ends[] = {top, top + 26, top + 42, top + 58, top + 74};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(m.item[i].end_x, 320);  // no font: width 0
      EXPECT_EQ(m.item[i].end_y, ends[i]);
      // Mode 0 starts each row where it ends, so nothing slides. Mode 1 starts them all at (480 -
      // 16) / 2 = 232, the middle of the screen.
      EXPECT_EQ(m.item[i].start_y, mode == 0 ? ends[i] : (480 - 16) / 2);
    }
  }
}

// ---- message boxes ----

void WriteWordFile() {
  std::string text;
  // Each word holds its own index, so a caption tells which entry was looked up.
  for (int i = 0; i < 28; ++i) text += "\"word " + std::to_string(i) + "\"\r\n";
  // After the escapes are resolved, the closing line has four backslashes on each side of END,
  // inside quotes.
  text += "\"\\\\\\\\END\\\\\\\\\"\r\n";
  tvos_test::WriteFile("InformationNet/NetVSSelectWord.ini", text);
}

TEST_F(ItemMenuTest, PushButtonTakesNothingBeforeItIsEnabled) {
  CMenuManageMessagePushButton box;
  box.Start("CAPTION", "Waiting for the other player.", "OK");
  box.Open();
  EXPECT_EQ(box.cursor, kMessageButtonLine);
  EXPECT_EQ(box.frame.dim_max, 168);
  EXPECT_EQ(box.frame.caption, "CAPTION");
  EXPECT_EQ(box.line[kMessageButtonLine].GetState(), kItemHidden);
  Frames(&box, 16);
  // None of these keys may close the box or move the cursor while the button is hidden, not even
  // cancel.
  for (Key k : {Key::kDecide, Key::kCancel, Key::kDown}) Tap(&box, k);
  EXPECT_EQ(box.state, kMenuOpen);
  EXPECT_EQ(box.result, kMenuResultNone);
  box.EnableButton(1);
  EXPECT_EQ(box.line[kMessageButtonLine].GetState(), kItemShown);
  Frame(&box, Key::kDecide);  // the button is still fading in
  EXPECT_EQ(box.result, kMenuResultNone);
  // Enabling the button starts its fade. The refused press took one frame of it and these take 15
  // more, so the next press finds all parts at rest.
  Frames(&box, 15);
  Frame(&box, Key::kDecide);
  EXPECT_EQ(box.result, kMessageButtonLine);
  EXPECT_EQ(box.state, kMenuClosing);
}

TEST_F(ItemMenuTest, ReturnCodeButtonsAndCodeNine) {
  WriteWordFile();
  struct Case {
    int32_t code;
    const char* button;
    Key key;
    int32_t result;
  } cases[] = {
      {0, "word 19", Key::kDecide, 5},
      {8, "word 27", Key::kCancel, kMenuResultCancel},
      {9, "", Key::kDecide, 5},
      {-1, "", Key::kCancel, kMenuResultCancel},
      {1000, "", Key::kDecide, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CMenuManageMessageReturn box;
    box.StartByCode("NETWORK", "Connection lost.", c.code);
    EXPECT_EQ(box.line[kMessageButtonLine].caption, c.button);
    const bool visible = *c.button != 0;
    EXPECT_EQ(box.line[kMessageButtonLine].GetHeight(), visible ? 22 : 0);
    EXPECT_EQ(box.line[kMessageButtonLine].caption_texture != nullptr, visible);
    box.OpenAt(kMessageButtonLine);
    Frames(&box, 16);
    // This is needed for a button without a caption too: the box takes no key until the button has
    // been enabled.
    box.EnableButton(1);
    Frames(&box, 16);
    Frame(&box, c.key);
    EXPECT_EQ(box.result, c.result);
  }
}

TEST_F(ItemMenuTest, ErrorLineShowsBothCodes) {
  CMenuManageMessageReturnCode box;
  box.StartByCode("X", "Y", 0);  // does nothing in this box
  EXPECT_EQ(box.line[0].caption, "");
  box.StartWithError("ERROR", "The match could not start.", 0x00020001, 0x0000FFF0, 9);
  EXPECT_EQ(box.line[0].caption, "The match could not start.");
  // Each 32-bit code is printed as two groups of four hex digits, high half first: 0x00020001
  // becomes 0002-0001 and 0x0000FFF0 becomes 0000-FFF0.
  EXPECT_EQ(box.line[1].caption, "(ERROR：0002-0001-0000-FFF0)");
  EXPECT_EQ(box.line[1].GetFontSize(), 22);
  EXPECT_EQ(box.frame.dim_max, 168);
  // The frame takes its height from the lines, and its top is centred from that height, so added
  // lines keep the box in the middle.
  EXPECT_EQ(box.frame.height, box.GetContentHeight());
  EXPECT_EQ(box.frame.y, (480 - box.frame.height) / 2);
}

TEST_F(ItemMenuTest, TwoChoicesWrapAndCancel) {
  CMenuManageYesNoMessageReturn box;
  box.Start("QUESTION", "Leave the match?", "YES", "HELP_YES", "NO", "HELP_NO", 1);
  EXPECT_EQ(box.frame.dim_max, 168);
  EXPECT_EQ(box.line[1].GetFontSize(), 18);
  // The first choice sits one line advance plus a gap of 10 below the message.
  EXPECT_EQ(box.line[1].end_y - box.line[0].end_y, box.line[0].GetAdvance() + 10);
  box.OpenAt(kMessageChoiceA);
  Frames(&box, 17);  // the frame rests one frame after the lines (it is updated after the test)
  // With only two choices, Up from the first and Down from the second both wrap, so either key
  // reaches the other choice.
  Tap(&box, Key::kUp);
  EXPECT_EQ(box.cursor, kMessageChoiceB);
  Tap(&box, Key::kDown);
  EXPECT_EQ(box.cursor, kMessageChoiceA);
  Tap(&box, Key::kDown);
  EXPECT_EQ(box.cursor, kMessageChoiceB);
  Frame(&box, Key::kDecide);
  EXPECT_EQ(box.result, kMessageChoiceB);
  // The frame starts closing in the same update that took the key, so 16 more are enough here,
  // unlike a Close from outside, which takes 17.
  Frames(&box, 16);
  EXPECT_EQ(box.IsClosed(), 1);
  // A closed box can be opened again without another Start.
  box.OpenAt(kMessageChoiceA);
  Frames(&box, 17);
  Frame(&box, Key::kCancel);
  EXPECT_EQ(box.result, kMenuResultCancel);
  // Without the dim flag the dim stays as it was.
  CMenuManageSelectABMessageReturn plain;
  plain.frame.dim_max = 40;
  plain.Start("Q", "M", "A", nullptr, "B", nullptr, 0);
  EXPECT_EQ(plain.frame.dim_max, 40);
}

TEST_F(ItemMenuTest, PlainMessageIgnoresThePad) {
  CMenuManageMessage box;
  box.line[0].SetText("Please wait.", nullptr);
  // Only Start opens this box; OpenAt is made to do nothing, so the state stays closed.
  box.OpenAt(0);  // from outside: nothing
  EXPECT_EQ(box.state, kMenuClosed);
  box.Start("NOTICE", 1);
  EXPECT_EQ(box.state, kMenuOpening);
  EXPECT_EQ(box.cursor, kMessageButtonLine);
  EXPECT_EQ(box.frame.dim_max, 168);
  Frames(&box, 16);
  for (Key k : {Key::kDecide, Key::kCancel, Key::kDown, Key::kUp}) Tap(&box, k);
  EXPECT_EQ(box.state, kMenuOpen);
  EXPECT_EQ(box.result, kMenuResultNone);
  // As the pad is ignored, the box stays until its owner calls Close.
  box.Close();
  Frames(&box, 16);
  EXPECT_EQ(box.IsClosed(), 0);  // the frame is updated after the test that would close
  Frame(&box);
  EXPECT_EQ(box.IsClosed(), 1);
  CMenuManageMessage dark;
  dark.Start("NOTICE", 0);
  EXPECT_EQ(dark.frame.dim_max, 0);
}

}  // namespace
