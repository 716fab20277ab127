// The page-based menu framework driven by (direction, action) pairs: cursors over spacers,
// folders and back, the end of the menu, deciding keys, value lists and the lookups.
#include "MenuWindow/GameMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A page that records how it was entered.
class RecordingSet : public CGameMenuSet {
 public:
  using CGameMenuSet::CGameMenuSet;
  // Records the argument and then runs the base behaviour, so the page still acts as a real one.
  // The argument is 1 when a folder opens the page and -1 when the player comes back to it.
  void Reset(int32_t how) override {
    resets.push_back(how);
    CGameMenuSet::Reset(how);
  }
  std::vector<int32_t> resets;
};

// Builds a value list whose key equals its label, with each value's key made from its own label:
// HARD gets "HARD_key". The caller receives a bare pointer and must hand it to a page or a smart
// pointer.
CGameMenu_SelectElement* Select(const char* key, std::vector<std::pair<const char*, int32_t>> values) {
  auto* e = new CGameMenu_SelectElement(key, key, 100);
  for (auto& [label, code] : values) e->AddValue(new GameMenuValue{label, std::string(label) + "_key", code});
  return e;
}

// ROOT: [space] PLAY [space] SUB(folder) [space] LEVEL(select) QUIT(exit) SECRET
// SUB (parent ROOT): A B
// EMPTY: spacers only
struct TestMenu {
  // Pages are numbered in the order they are added: ROOT is 0, SUB 1 and EMPTY 2. ROOT's elements
  // run from 0 to 7, with PLAY at 1, SUB at 3, LEVEL at 5, QUIT at 6 and SECRET at 7; the steps
  // below rely on these numbers.
  CGameMenuManager menu;
  RecordingSet* root;
  RecordingSet* sub;
  TestMenu() {
    root = new RecordingSet("ROOT", &menu);
    root->AddElement(new CGameMenu_SpaceElement());
    root->AddElement(new CGameMenu_NormalElement("PLAY", "PLAY"));
    root->AddElement(new CGameMenu_SpaceElement(30));
    root->AddElement(new CGameMenu_FolderElement("SUB", "SUB_KEY", "SUB"));
    root->AddElement(new CGameMenu_SpaceElement());
    root->AddElement(Select("LEVEL", {{"EASY", 0}, {"NORMAL", 1}, {"HARD", 2}}));
    root->AddElement(new CGameMenu_ExitElement("QUIT", "QUIT"));
    root->AddElement(new CGameMenu_NormalElement("SECRET", "SECRET"));
    // Element 0 is a spacer, so the cursor must be put on the first selectable element by hand.
    root->cursor = 1;
    // Registers PLAY as a deciding key of this page. SECRET is left out on purpose of the test, so
    // pressing the action key on it must not set decided.
    AddMenuKey("PLAY", root);
    menu.AddSet(root);
    sub = new RecordingSet("SUB", &menu);
    // The back action finds its target page by this name; a page without one ends the menu
    // instead.
    sub->parent_key = "ROOT";
    sub->AddElement(new CGameMenu_NormalElement("A", "A"));
    sub->AddElement(new CGameMenu_NormalElement("B", "B"));
    AddMenuKey("B", sub);
    menu.AddSet(sub);
    auto* empty = new CGameMenuSet("EMPTY", &menu);
    empty->AddElement(new CGameMenu_SpaceElement());
    empty->AddElement(new CGameMenu_SpaceElement());
    menu.AddSet(empty);
  }
};

// One frame of input and the state expected after it. Directions follow the number pad (8 up, 2
// down, 4 left, 6 right); action 1 decides, 2 goes back and 3 cancels. moved is Input's return
// value, 1 only when the cursor moved. finished becomes 1 after back or exit and 2 after cancel.
struct Step {
  int32_t direction, action;
  int32_t moved;
  int32_t page, cursor;
  const char* key;
  int32_t decided, finished;
};

// All steps run on the same menu, so each expectation depends on the ones before it. The step
// number in the trace tells which frame went wrong first.
void RunSteps(TestMenu& t, const std::vector<Step>& steps, const char* what) {
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(what) + " step " + std::to_string(i++));
    EXPECT_EQ(t.menu.Input(s.direction, s.action), s.moved);
    EXPECT_EQ(t.menu.current_set, s.page);
    EXPECT_EQ(t.menu.sets[static_cast<size_t>(t.menu.current_set)]->cursor, s.cursor);
    // The key follows the cursor only when a frame handles the page, so it lags behind a page
    // change: after going back from SUB it still reads "B" and becomes "SUB_KEY" one frame later.
    EXPECT_EQ(t.menu.key, s.key);
    EXPECT_EQ(t.menu.decided, s.decided);
    EXPECT_EQ(t.menu.finished, s.finished);
  }
}

TEST(GameMenu, KeyTable) {
  // Once finished is set the menu ignores further input: down plus cancel after a back neither
  // moves the cursor nor turns 1 into 2.
  struct Script {
    const char* what;
    std::vector<Step> steps;
  } scripts[] = {
      {"wrap over spacers",
       {{0, 0, 0, 0, 1, "PLAY", 0, 0},
        {8, 0, 1, 0, 7, "SECRET", 0, 0},  // up from the first selectable wraps to the last
        {2, 0, 1, 0, 1, "PLAY", 0, 0},    // and down wraps back, over the leading spacer
        {2, 0, 1, 0, 3, "SUB_KEY", 0, 0},
        {2, 0, 1, 0, 5, "LEVEL", 0, 0},
        {4, 0, 0, 0, 5, "LEVEL", 0, 0}}},
      {"folder in and back",
       {{2, 0, 1, 0, 3, "SUB_KEY", 0, 0},
        {0, 1, 0, 1, 0, "SUB_KEY", 0, 0},  // the new page takes input from the next frame
        {2, 0, 1, 1, 1, "B", 0, 0},
        {0, 2, 0, 0, 3, "B", 0, 0},        // back: the parent keeps its cursor
        {0, 0, 0, 0, 3, "SUB_KEY", 0, 0}}},
      {"deciding keys",
       {{0, 1, 0, 0, 1, "PLAY", 1, 0},
        {0, 0, 0, 0, 1, "PLAY", 0, 0},  // decided holds for one frame
        {8, 0, 1, 0, 7, "SECRET", 0, 0},
        {0, 1, 0, 0, 7, "SECRET", 0, 0}}},  // not a deciding key: nothing
      {"back on the root",
       {{0, 2, 0, 0, 1, "PLAY", 0, 1}, {2, 3, 0, 0, 1, "PLAY", 0, 1}}},
      {"cancel on the root", {{0, 3, 0, 0, 1, "PLAY", 0, 2}, {0, 2, 0, 0, 1, "PLAY", 0, 2}}},
      {"exit is back",
       {{8, 0, 1, 0, 7, "SECRET", 0, 0}, {8, 0, 1, 0, 6, "QUIT", 0, 0}, {0, 1, 0, 0, 6, "QUIT", 0, 1}}},
  };
  for (const Script& s : scripts) {
    // A fresh menu per script keeps cursor, page and finished from leaking into the next one.
    TestMenu t;
    RunSteps(t, s.steps, s.what);
  }
}

TEST(GameMenu, ParentResetGetsMinusOneAndFolderOne) {
  TestMenu t;
  // Element 3 is the folder that leads to SUB, so the action key opens that page.
  t.root->cursor = 3;
  t.menu.Input(0, 1);
  EXPECT_EQ(t.sub->resets, (std::vector<int32_t>{1}));
  EXPECT_EQ(t.menu.opened, 1);
  EXPECT_EQ(t.menu.previous_set, 0);
  // opened marks only the frame in which the page changed, so an idle frame clears it.
  t.menu.Input(0, 0);
  EXPECT_EQ(t.menu.opened, 0);
  t.menu.Input(0, 2);
  EXPECT_EQ(t.root->resets, (std::vector<int32_t>{-1}));
  EXPECT_EQ(t.menu.finished, 0);
}

TEST(GameMenu, AllSpacerPageKeepsItsCursor) {
  TestMenu t;
  t.menu.SetCurrentSet(2);
  // With nothing selectable, the search in either direction has to give up and report no move
  // instead of circling through the spacers.
  for (int d : {8, 2}) {
    EXPECT_EQ(t.menu.Input(d, 0), 0);
    EXPECT_EQ(t.menu.sets[2]->cursor, 0);
  }
  // A page without elements takes nothing, not even back.
  CGameMenuManager m;
  m.AddSet(new CGameMenuSet("NONE", &m));
  EXPECT_EQ(m.Input(2, 2), 0);
  EXPECT_EQ(m.finished, 0);
}

TEST(GameMenu, SelectValuesStopAtBothEnds) {
  TestMenu t;
  t.root->cursor = 5;
  CGameMenu_Element* level = FindMenuElement(t.root, "LEVEL");
  struct Case {
    int32_t direction, index;
  } cases[] = {{4, 0}, {6, 1}, {6, 2}, {6, 2}, {4, 1}, {4, 0}, {4, 0}};
  for (const Case& c : cases) {
    t.menu.Input(c.direction, 0);
    EXPECT_EQ(level->GetValueIndex(), c.index) << c.direction;
  }
  // Only directions 4 and 6 change a value; down is no step and reports 0.
  EXPECT_EQ(level->StepValue(2), 0);
  EXPECT_STREQ(level->GetValueLabel(0), "EASY");
  EXPECT_EQ(level->GetValueKey(2), "HARD_key");
  EXPECT_EQ(level->GetValueOffsetX(), 100);
  level->SetValueLabel(1, "MIDDLE");
  // Index 3 lies one past the last value, so the call is ignored and must not add a value.
  level->SetValueLabel(3, "NOWHERE");
  EXPECT_STREQ(level->GetValueLabel(1), "MIDDLE");
  EXPECT_EQ(level->GetValueCount(), 3);
}

TEST(GameMenu, IndexOutsideTheValuesAnswersAsNoValues) {
  // The codes 5 and 6 are chosen apart from 0, so the answer 0 for a bad index cannot be mistaken
  // for a real code.
  std::unique_ptr<CGameMenu_SelectElement> e(Select("S", {{"ONE", 5}, {"TWO", 6}}));
  for (int32_t bad : {2, -1, 1000}) {
    e->SetValueIndex(bad);
    EXPECT_EQ(e->value_index, bad);  // stored unchecked
    EXPECT_EQ(e->GetValueIndex(), -1);
    EXPECT_EQ(e->GetValueLabel(bad), nullptr);
    EXPECT_EQ(e->GetValueKey(bad), "");
    EXPECT_EQ(e->GetValueCode(bad), 0);
    EXPECT_EQ(e->StepValue(6), 0);
    EXPECT_EQ(e->StepValue(4), 0);
    // Stepping does not bring a bad index back into range; it stays until a valid one is set.
    EXPECT_EQ(e->value_index, bad);
  }
  std::unique_ptr<CGameMenu_SelectElement> none(Select("N", {}));
  EXPECT_EQ(none->GetValueIndex(), -1);
  EXPECT_EQ(none->StepValue(6), 0);
  // An element without values gives the same answers as an empty list, so callers need not ask for
  // its kind first.
  CGameMenu_NormalElement plain("P", "P");
  EXPECT_EQ(plain.GetValueIndex(), -1);
  EXPECT_EQ(plain.GetValueLabel(0), nullptr);
}

TEST(GameMenu, ElementKindsAndDefaults) {
  CGameMenu_SpaceElement space;
  EXPECT_EQ(space.kind, kMenuElementSpace);
  EXPECT_EQ(space.selectable, 0);
  EXPECT_EQ(space.IsSpacer(), 1);
  EXPECT_EQ(space.GetRowHeight(), 18);
  EXPECT_EQ(CGameMenu_SpaceElement(24).GetRowHeight(), 24);
  CPauseMenu_FolderElement folder("F", "FK", "TARGET");
  EXPECT_EQ(folder.kind, kMenuElementFolder);
  EXPECT_EQ(folder.GetFolderKey(), "TARGET");
  // A new element counts as long unhighlighted, not as one that has just lost the cursor.
  EXPECT_EQ(folder.frames_not_highlighted, 999999);
  EXPECT_EQ(CPauseMenu_ExitElement("X", "X").kind, kMenuElementExit);
  CPauseMenu_SelectElement select("S", "SK", 40);
  // A value list has no kind of its own and reports the normal one, so the kind cannot tell
  // whether an element has values.
  EXPECT_EQ(select.kind, kMenuElementNormal);
  EXPECT_EQ(select.selectable, 1);
  EXPECT_EQ(select.GetFolderKey(), "");
  EXPECT_FLOAT_EQ(select.GetBrightness(), 1.0f);
}

TEST(GameMenu, LookupsCompareWholeTexts) {
  TestMenu t;
  EXPECT_EQ(GetMenuSetCount(&t.menu), 3);
  EXPECT_EQ(FindMenuSetIndex(&t.menu, "SUB"), 1);
  EXPECT_EQ(FindMenuSetIndex(&t.menu, "SU"), -1);
  EXPECT_EQ(FindMenuSetIndex(&t.menu, "SUBX"), -1);
  EXPECT_EQ(FindMenuSetIndex(&t.menu, "sub"), -1);
  EXPECT_EQ(FindMenuElement(t.root, "PLA"), nullptr);
  EXPECT_EQ(FindMenuElement(t.root, "PLAYER"), nullptr);
  EXPECT_EQ(FindMenuElement(t.root, "PLAY"), t.root->elements[1].get());
  EXPECT_EQ(GetMenuElement(&t.menu, 1, 1), t.sub->elements[1].get());
  // Each pair breaks one bound: page 3 follows the last page, element 8 follows ROOT's last
  // element, and -1 is tried for both.
  for (auto [page, element] : {std::pair{3, 0}, {-1, 0}, {0, 8}, {1, -1}})
    EXPECT_EQ(GetMenuElement(&t.menu, page, element), nullptr) << page << "," << element;
  // Values by code and by key.
  SetMenuValueByCode(t.root, "LEVEL", 2);
  EXPECT_EQ(GetMenuValueCode(t.root, "LEVEL"), 2);
  // No value has code 7, so the choice stays on HARD.
  SetMenuValueByCode(t.root, "LEVEL", 7);
  EXPECT_EQ(GetMenuValueCode(t.root, "LEVEL"), 2);
  SetMenuValueByCode(t.root, "PLAY", 0);  // no values: nothing
  // An unknown key answers 0, which is also the code of EASY, so the result alone does not show
  // whether the element exists.
  EXPECT_EQ(GetMenuValueCode(t.root, "NONE"), 0);
  // Opening a page that does not exist changes nothing.
  t.menu.OpenSet("NOWHERE", 1);
  EXPECT_EQ(t.menu.current_set, 0);
  EXPECT_EQ(t.menu.opened, 0);
}

TEST(GameMenu, ResolutionByValueKeyAndSelectByKey) {
  CGameMenuManager m;
  auto* page = new CGameMenuSet("OPT", &m);
  m.AddSet(page);
  page->AddElement(new CGameMenu_NormalElement("X", "DUP"));
  auto* res = new CGameMenu_SelectElement("Resolution", "Resolution", 0);
  res->AddValue(new GameMenuValue{"640x480", "640x480", 0});
  res->AddValue(new GameMenuValue{"1280x960", "1280x960", 1});
  page->AddElement(res);
  page->AddElement(new CGameMenu_NormalElement("Y", "DUP"));
  SelectResolutionValue(page, "1280x960");
  EXPECT_EQ(res->GetValueIndex(), 1);
  // A mere prefix of a value key matches nothing and leaves the earlier choice in place.
  SelectResolutionValue(page, "1280x96");
  EXPECT_EQ(res->GetValueIndex(), 1);
  page->SelectByKey("DUP");  // the last of equal keys wins
  EXPECT_EQ(page->cursor, 2);
  // Selecting by key updates the manager's key at once, without waiting for the next Input.
  EXPECT_EQ(m.key, "DUP");
  page->SelectByKey("MISSING");
  EXPECT_EQ(page->cursor, 2);
  // A page without a manager has nowhere to store the key, so the selection must still work with a
  // null pointer.
  CGameMenuSet orphan("O", nullptr);
  orphan.AddElement(new CGameMenu_NormalElement("Z", "Z"));
  orphan.SelectByKey("Z");
  EXPECT_EQ(orphan.cursor, 0);
}

TEST(GameMenu, PagesCountFramesCurrentAndNot) {
  TestMenu t;
  EXPECT_EQ(t.sub->frames_not_current, 99999);
  t.menu.Input(0, 0);
  t.menu.Input(0, 0);
  EXPECT_EQ(t.root->frames_current, 2);
  EXPECT_EQ(t.root->frames_not_current, 0);
  EXPECT_EQ(t.sub->frames_current, 0);
  // The counters start high and go up by one per frame: 99999 + 2 = 100001 for the page, and
  // 999999 + 2 = 1000001 for the element below.
  EXPECT_EQ(t.sub->frames_not_current, 100001);
  CGameMenu_Element* play = t.root->elements[1].get();
  EXPECT_EQ(play->highlighted, 1);
  EXPECT_EQ(play->frames_highlighted, 2);
  EXPECT_EQ(t.root->elements[3]->frames_highlighted, 0);
  EXPECT_EQ(t.root->elements[3]->frames_not_highlighted, 1000001);
  // Without counting only the flags follow the cursor.
  t.root->cursor = 3;
  // A second argument of 0 moves the highlight to the new cursor but freezes the counters, so PLAY
  // keeps its 2 frames.
  UpdateMenuSetElements(t.root, 0);
  EXPECT_EQ(play->highlighted, 0);
  EXPECT_EQ(play->frames_highlighted, 2);
  EXPECT_EQ(t.root->elements[3]->highlighted, 1);
}

}  // namespace
