// The menu window: its fade gating input, closing by back, the yes/no and digit boxes, the
// highlight bar, the value arrows and the buckets and order of what it queues.
#include "MenuWindow/PauseMenuDefault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "MenuTestSupport.h"

namespace {

using tvos_test::MenuTest;
using tvos_test::QueuedCommands;

// A window with one root page: A, B, C.
struct Window : CPauseMenu_Default {
  // Made with new and handed to the window through AddSet. The tests only read through this
  // pointer and never delete it.
  CGameMenuSet* page;
  Window() {
    page = new CGameMenuSet("ROOT", this);
    for (const char* k : {"A", "B", "C"}) page->AddElement(new CPauseMenu_NormalElement(k, k));
    AddSet(page);
  }
};

// Brings a new or restarted menu to the open state at the default fade step. The first call only
// leaves the start state with the level at 0 and the next 16 add 1/16 each, hence 17 neutral
// calls. A failed ASSERT returns from this helper alone, so the calling test would carry on.
void OpenFully(CPauseMenu_Default* m) {
  for (int i = 0; i < 17; ++i) m->Input(0, 0);
  ASSERT_EQ(m->fade_state, kMenuFadeOpen);
}

// After call n the fade level is (n - 1) / 16: 0 after the first, 0.5 after the ninth, 1 after the
// 17th. The call that reaches 1 also turns accepting_input on, yet the direction passed in that
// same call is still dropped.
TEST_F(MenuTest, FadeGatesInputAndBackClosesAtOnce) {
  Window w;
  EXPECT_EQ(w.x, 0);
  EXPECT_EQ(w.centre_y, 240);
  EXPECT_EQ(w.row_step, 16);
  EXPECT_EQ(w.centre_x, 320);
  EXPECT_EQ(w.draw_layer, 752);
  // Down every frame: ignored until the fade-in is complete.
  for (int frame = 1; frame <= 17; ++frame) {
    SCOPED_TRACE(frame);
    // Directions follow a numeric keypad: 2 is down, 8 up, 4 left, 6 right and 0 none.
    w.Input(2, 0);
    EXPECT_EQ(w.page->cursor, 0);
    EXPECT_EQ(w.fade_state, frame < 17 ? kMenuFadingIn : kMenuFadeOpen);
    EXPECT_FLOAT_EQ(w.fade_level, static_cast<float>(frame - 1) / 16);
    EXPECT_EQ(w.accepting_input, frame == 17 ? 1 : 0);
    EXPECT_EQ(w.frame_counter, frame);
  }
  // frames_in_state begins again when the state changes, so it is 1 here while frame_counter
  // stands at 17.
  EXPECT_EQ(w.frames_in_state, 1);
  EXPECT_EQ(w.Input(2, 0), 1);  // the 18th frame takes it
  EXPECT_EQ(w.page->cursor, 1);
  EXPECT_EQ(w.IsClosed(), 0);
  // Back settles the answer within this call: IsClosed is 1 although the whole fade-out is still
  // to come. Code that must wait until the window has vanished has to look for kMenuFadeClosed
  // instead.
  w.Input(0, kMenuActionBack);
  EXPECT_EQ(w.finished, kMenuEndedByBack);
  EXPECT_EQ(w.declined, 1);
  EXPECT_EQ(w.IsClosed(), 1);
  EXPECT_EQ(w.fade_state, kMenuFadingOut);
  // Fading out takes 16 calls, not 17, because the back call has already left the open state. The
  // downs passed meanwhile must not move the cursor from 1.
  for (int frame = 1; frame <= 16; ++frame) {
    w.Input(2, 0);
    EXPECT_EQ(w.fade_state, frame < 16 ? kMenuFadingOut : kMenuFadeClosed) << frame;
  }
  EXPECT_FLOAT_EQ(w.fade_level, 0.0f);
  EXPECT_EQ(w.page->cursor, 1);
}

TEST_F(MenuTest, FadeStepsClampAndOnlyAClampChangesTheState) {
  Window w;
  w.fade_in_step = 0.3f;
  w.Update();
  for (float expected : {0.3f, 0.6f}) {
    w.Update();
    EXPECT_FLOAT_EQ(w.fade_level, expected);
    EXPECT_EQ(w.fade_state, kMenuFadingIn);
  }
  w.Update();
  w.Update();
  EXPECT_FLOAT_EQ(w.fade_level, 1.0f);
  EXPECT_EQ(w.fade_state, kMenuFadeOpen);
  // A subclass may close the window itself; the fade then runs out.
  w.fade_state = kMenuFadingOut;
  // The step is signed, negative for fading out. From 1 the level goes to 0.25, still fading, and
  // then to -0.5, which is clamped to 0 and closes the window.
  w.fade_out_step = -0.75f;
  w.Update();
  EXPECT_EQ(w.fade_state, kMenuFadingOut);
  w.Update();
  EXPECT_FLOAT_EQ(w.fade_level, 0.0f);
  EXPECT_EQ(w.fade_state, kMenuFadeClosed);
  // Writing the state directly runs the fade but gives no answer, so declined stays 0, where back
  // would have set it to 1.
  EXPECT_EQ(w.declined, 0);
}

TEST_F(MenuTest, PauseTitleNamesThePlayer) {
  Window w;
  // The player number counts from zero, so 1 is shown as 2P.
  w.player = 1;
  MakePauseMenuTitle(&w);
  EXPECT_EQ(w.title, "2P PAUSE MENU");
  w.MakeTitle();  // the plain window leaves its title
  EXPECT_EQ(w.title, "2P PAUSE MENU");
}

TEST_F(MenuTest, YesNoBox) {
  struct Case {
    const char* what;
    // One pair per Input call, direction then action: 1 decides, 2 is back, 3 is cancel. The loop
    // below requires the box to be open before each pair, so just the last one may close it.
    std::vector<std::pair<int32_t, int32_t>> frames;
    int32_t declined;
  } cases[] = {
      {"NO", {{0, 1}}, 1},
      {"YES", {{8, 0}, {0, 1}}, 0},
      {"YES by wrapping down", {{2, 0}, {0, 1}}, 0},
      {"back", {{0, 2}}, 1},
      {"cancel", {{8, 0}, {0, 3}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGameMenu_YESNO box;
    EXPECT_EQ(box.title, "Information");
    EXPECT_EQ(box.backdrop_blur, 0);
    EXPECT_EQ(box.info_offset, -6);
    ASSERT_EQ(box.sets.size(), 1u);
    EXPECT_EQ(box.sets[0]->key, "COMMON_YESNO_MENU");
    // The cursor starts on NO, the last row. That is why a bare decide declines, while both one
    // step up and one step down, which wraps, reach YES.
    EXPECT_EQ(box.sets[0]->elements[box.sets[0]->cursor]->key, "MENU_NO");
    OpenFully(&box);
    for (auto [d, a] : c.frames) {
      EXPECT_EQ(box.IsClosed(), 0);
      box.Input(d, a);
    }
    EXPECT_EQ(box.IsClosed(), 1);
    EXPECT_EQ(box.accepting_input, 0);
    EXPECT_EQ(box.declined, c.declined);
    // The answer has to outlive the fade-out, since a caller may read declined only after the box
    // has gone.
    for (int i = 0; i < 16; ++i) box.Input(0, 0);
    EXPECT_EQ(box.fade_state, kMenuFadeClosed);
    EXPECT_EQ(box.declined, c.declined);
  }
}

TEST_F(MenuTest, CommonPages) {
  CGameMenuManager m;
  // These pages join the manager from their constructor, with no AddSet call, unlike the plain
  // CGameMenuSet used above. The key picks the contents, and an unknown key gives an empty page.
  auto* ok = new CGameCommonMenuSet("COMMON_OK_MENU", &m);
  auto* ip = new CGameCommonMenuSet("COMMON_INPUTIP_MENU", &m);
  auto* other = new CGameCommonMenuSet("ELSE", &m);
  ASSERT_EQ(m.sets.size(), 3u);
  ASSERT_EQ(ok->elements.size(), 2u);
  EXPECT_EQ(ok->elements[0]->GetRowHeight(), 24);
  EXPECT_EQ(ok->elements[1]->label, "  OK  ");
  // The cursor skips the 24-high first element and starts on the OK row.
  EXPECT_EQ(ok->cursor, 1);
  ASSERT_EQ(ip->elements.size(), 1u);
  EXPECT_EQ(ip->elements[0]->GetRowHeight(), 48);
  EXPECT_TRUE(other->elements.empty());
  EXPECT_EQ(other->deciding_keys, (std::vector<std::string>{"MENU_YES", "MENU_NO", "MENU_OK"}));
}

struct DigitCase {
  const char* what;
  // Sets the number of digits: 12 for an address, 5 for a port.
  int32_t mode;
  const char* text;
  std::vector<int32_t> directions;
  const char* expected;
};

// Each digit turns by itself without a carry: up on 9 gives 0 and leaves its neighbours alone. For
// "port edits", right and down make 65535 into 64535, two lefts wrap to the last digit, and up
// gives 64536. When text is read, dots are skipped, other non-digits count as 0 and missing digits
// are filled with 0, so "192.16" becomes 192.160.000.000.
TEST_F(MenuTest, DigitBoxEditsAndRoundTrips) {
  const DigitCase cases[] = {
      {"up on 9", kInputIPAddress, "900.000.000.000", {8}, "000.000.000.000"},
      {"down on 0", kInputIPAddress, "000.000.000.000", {2}, "900.000.000.000"},
      {"left wraps to the last digit", kInputIPAddress, "000.000.000.000", {4, 8}, "000.000.000.001"},
      {"right wraps to the first", kInputIPAddress, "000.000.000.000", {4, 6, 8, 8}, "200.000.000.000"},
      {"all nines unchanged", kInputIPAddress, "999.999.999.999", {}, "999.999.999.999"},
      {"port unchanged", kInputIPPort, "65535", {}, "65535"},
      {"port edits", kInputIPPort, "65535", {6, 2, 4, 4, 8}, "64536"},
      {"short text", kInputIPAddress, "192.16", {}, "192.160.000.000"},
      {"non-digits", kInputIPAddress, "1a2.b.c", {}, "102.000.000.000"},
      {"empty", kInputIPPort, "", {}, "00000"},
  };
  for (const DigitCase& c : cases) {
    SCOPED_TRACE(c.what);
    CGameMenu_InputIP box;
    EXPECT_EQ(box.info_offset, -18);
    EXPECT_EQ(box.title, "");
    box.SetMode(c.mode);
    box.SetAddressText(c.text);
    box.SetCaption("ADDRESS");
    box.Start();
    OpenFully(&box);
    for (int32_t d : c.directions) box.Input(d, 0);
    // Exactly enough for an address: 12 digits, 3 dots and the terminator.
    char out[16];
    box.GetAddressText(out, sizeof out);
    EXPECT_STREQ(out, c.expected);
    EXPECT_EQ(box.IsClosed(), 0);
  }
}

TEST_F(MenuTest, DigitBoxDecideAndCancel) {
  CGameMenu_InputIP box;
  EXPECT_EQ(box.digit_count, 12);
  // A mode that is neither address nor port leaves no digits, so the text read back is empty. The
  // buffer is filled with "x" beforehand to show that it really is written.
  box.SetMode(7);
  EXPECT_EQ(box.digit_count, 0);
  char out[16] = "x";
  box.GetAddressText(out, sizeof out);
  EXPECT_STREQ(out, "");
  box.SetMode(kInputIPPort);
  EXPECT_EQ(box.digit_count, 5);
  char small[4];
  box.SetAddressText("12345");
  box.GetAddressText(small, sizeof small);  // cut to the buffer
  EXPECT_STREQ(small, "123");

  box.Start();
  box.Input(8, 1);  // still fading in: nothing
  EXPECT_EQ(box.entry_state, kInputIPEditing);
  OpenFully(&box);
  box.Input(0, 1);
  EXPECT_EQ(box.entry_state, kInputIPClosing);
  EXPECT_EQ(box.IsClosed(), 1);
  EXPECT_EQ(box.declined, 0);
  for (int i = 0; i < 16; ++i) box.Input(0, 0);
  EXPECT_EQ(box.fade_state, kMenuFadeClosed);

  // Started again, it opens anew; cancel declines.
  box.Start();
  EXPECT_EQ(box.fade_state, kMenuFadeStart);
  EXPECT_EQ(box.entry_state, kInputIPEditing);
  OpenFully(&box);
  // Cancel closes the box without touching entry_state, which stays at editing, whereas deciding
  // moved it to closing. IsClosed covers both ways out; entry_state alone does not.
  box.Input(0, kMenuActionCancel);
  EXPECT_EQ(box.IsClosed(), 1);
  EXPECT_EQ(box.declined, 1);
  EXPECT_EQ(box.entry_state, kInputIPEditing);
}

// Every command of a window goes to its layer + 256, and so does the help of a box.
TEST_F(MenuTest, EverythingGoesToTheLayerBucket) {
  if (!LoadFonts()) GTEST_SKIP() << "IPAGothic is not installed";
  Window w;
  OpenFully(&w);
  w.title = "TITLE";
  w.Draw();
  auto commands = QueuedCommands();
  ASSERT_FALSE(commands.empty());
  // The default layer 752 plus 256 gives 1008; the layer of 100 set further down gives 356.
  for (const auto& c : commands) EXPECT_EQ(c.bucket, 1008u);
  // Drawing order: the dark band (queued after the rows) first, the label text last.
  const GrpDrawCommand* first = commands.front().command;
  EXPECT_EQ(first->texture, nullptr);
  EXPECT_EQ(first->v[0].diffuse, 180u << 24);
  EXPECT_NE(commands.back().command->texture, nullptr);
  EXPECT_EQ(FilterMode, 1);
  // Without this the commands of the first Draw would still be queued in bucket 1008 and fail the
  // check for 356.
  GrpResetQueue(nullptr);

  w.draw_layer = 100;
  w.Draw();
  for (const auto& c : QueuedCommands()) EXPECT_EQ(c.bucket, 356u);
}

// The dim of a box is queued last, so it lies under everything of the box.
TEST_F(MenuTest, BoxDimLiesUnderTheBox) {
  CGameMenu_YESNO box;
  box.backdrop_dim = 200;
  OpenFully(&box);
  box.Draw();
  auto q = QueuedCommands();
  // With two or more commands, coming first in drawing order really means lying under something.
  ASSERT_GE(q.size(), 2u);
  const GrpDrawCommand* dim = q.front().command;
  EXPECT_EQ(dim->v[0].diffuse, 200u << 24);
  EXPECT_FLOAT_EQ(dim->v[3].x, 640);
  EXPECT_FLOAT_EQ(dim->v[3].y, 480);
  for (const auto& c : q) EXPECT_EQ(c.bucket, 1008u);
}

TEST_F(MenuTest, NothingIsDrawnBeforeTheFadeBegins) {
  Window w;
  w.Draw();
  EXPECT_TRUE(QueuedCommands().empty());
}

TEST_F(MenuTest, HighlightBarShakesFadesAndFadesAcross) {
  Window w;
  CGameMenu_Element* e = w.page->elements[0].get();
  struct Case {
    int32_t highlighted, frames_highlighted, frames_not_highlighted;
    int y;             // the bar's top for row y 100 (text height 16: 12 high, 2 down)
    uint32_t colour;   // the left corners
  } cases[] = {
      {1, 0, 0, 105, 0xC8E6323C},   // + 3
      {1, 1, 0, 100, 0xC8E6323C},   // - int(15/16 x 3) = -2
      {1, 2, 0, 102, 0xC8E6323C},
      {1, 5, 0, 100, 0xC8E6323C},   // - int(11/16 x 3) = -2
      {1, 9, 0, 101, 0xC8E6323C},   // - int(7/16 x 3) = -1
      {1, 16, 0, 102, 0xC8E6323C},  // still after 16 frames
      {0, 0, 0, 102, 0xC873191E},
      {0, 0, 8, 102, 0x6473191E},
      {0, 0, 16, 102, 0x0073191E},
      {0, 0, 999999, 102, 0x0073191E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.highlighted << " " << c.frames_highlighted << " " << c.frames_not_highlighted);
    // The counters are written directly, so any moment of the shake or fade can be tested without
    // running frames. Unhighlighted bars have half the colour (E6323C becomes 73191E), and their
    // alpha is 200 x (16 - n) / 16: 100, or 0x64, after 8 frames, and held at 0 from 16 on.
    e->highlighted = c.highlighted;
    e->frames_highlighted = c.frames_highlighted;
    e->frames_not_highlighted = c.frames_not_highlighted;
    // Called directly, this queues a bar even though the window has not begun to fade in, when
    // Draw would queue nothing.
    w.DrawElementBar(0, 100, 0xC8FFFFFF, e);
    auto q = QueuedCommands();
    ASSERT_EQ(q.size(), 1u);
    const GrpDrawCommand* bar = q[0].command;
    EXPECT_EQ(q[0].bucket, 1008u);
    EXPECT_FLOAT_EQ(bar->v[0].x, 0);
    EXPECT_FLOAT_EQ(bar->v[1].x, 640);
    EXPECT_FLOAT_EQ(bar->v[0].y, static_cast<float>(c.y));
    EXPECT_FLOAT_EQ(bar->v[2].y - bar->v[0].y, 12);
    EXPECT_EQ(bar->v[0].diffuse, c.colour);
    EXPECT_EQ(bar->v[2].diffuse, c.colour);
    EXPECT_EQ(bar->v[1].diffuse, c.colour & 0xFFFFFF);  // alpha 0 on the right
    EXPECT_EQ(bar->v[3].diffuse, c.colour & 0xFFFFFF);
    // Each case expects exactly one command, so the bar just checked has to leave the queue.
    GrpResetQueue(nullptr);
  }
}

// Quads of the text "<" and ">" (five each: the text and its four outline copies).
int ArrowQuads(CPauseMenu_Default* w, CGameMenu_SelectElement* e, int32_t index) {
  // The index is set without going through input, so a value beyond the list can be tried too. The
  // window must already be open, or Draw queues nothing to count.
  e->SetValueIndex(index);
  GrpResetQueue(nullptr);
  w->Draw();
  const TextureHandle font = SysFonts[2].texture;
  int n = 0;
  const int centre = w->centre_x + e->GetValueOffsetX();
  for (const auto& c : QueuedCommands()) {
    if (c.command->texture != HandleTexture(font)) continue;
    const float x = c.command->v[0].x;
    if (x < centre - 60 || x > centre + 60) continue;  // the value and its arrows only
    // v[0] is the left edge of a quad, so a glyph centred on the column starts left of the centre.
    // The band of the value itself therefore reaches 10 to the left but only 5 to the right; what
    // starts outside it is an arrow.
    if (x < centre - 10 || x > centre + 5) ++n;
  }
  return n;
}

// The first value shows only the right arrow (5 quads), the middle one both (10) and the last only
// the left one (5).
TEST_F(MenuTest, ValueArrowsHideAtTheEnds) {
  if (!LoadFonts()) GTEST_SKIP() << "IPAGothic is not installed";
  CPauseMenu_Default w;
  auto* page = new CGameMenuSet("ROOT", &w);
  auto* e = new CPauseMenu_SelectElement("LEVEL", "LEVEL", 150);
  for (const char* v : {"1", "2", "3"}) e->AddValue(new GameMenuValue{v, v, 0});
  page->AddElement(e);
  w.AddSet(page);
  w.backdrop_blur = 0;
  OpenFully(&w);
  EXPECT_EQ(ArrowQuads(&w, e, 0), 5);
  EXPECT_EQ(ArrowQuads(&w, e, 1), 10);
  EXPECT_EQ(ArrowQuads(&w, e, 2), 5);
  EXPECT_EQ(ArrowQuads(&w, e, 3), 0);  // outside the list: no value column at all
}

}  // namespace
