// The help window: its ini files, lookups, the keys formed from a page menu, its fade
// states, and that a line is rendered only when its text changes.
#include "MenuWindow/InformationWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "MenuWindow/GameMenu.h"

namespace {

using tvos_test::MenuTest;
using tvos_test::QueuedCommands;
using tvos_test::WriteFile;

// Every font the renderer opens is a fake, and each one opened is one line rendered.
class InfoWindowTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // The factory records each request in this fixture, so requests.size() counts renders and each
    // entry tells which face and weight were asked for.
    plat::SetGlyphFontFactory([this](const plat::FontRequest& r) {
      requests.push_back(r);
      auto f = std::make_unique<plat::FakeGlyphFont>(plat::FontMetrics{16, 12, 4, 0, 0, 8, 16});
      f->SetDefaultGlyph(4, 4, 0, 12, 8, 64);
      return f;
    });
  }
  void TearDown() override {
    // The factory holds a pointer to this fixture, so it is removed before the rest is torn down;
    // left in place, a later font request would write into a dead object.
    plat::SetGlyphFontFactory(nullptr);
    MenuTest::TearDown();
  }
  static void Frames(CInformationWindow* w, int n) {
    for (int i = 0; i < n; ++i) UpdateInformationWindow(w);
  }
  std::vector<plat::FontRequest> requests;
};

// The entries cover the cases the tests need: a height below zero, a key given twice, a key with
// no text, and a comment line between two entries.
const char kHelp[] =
    "// help texts\r\n"
    "[Font]\r\n"
    "Name = Sample Gothic\r\n"
    "Antialias = 0\r\n"
    "Height = -5\r\n"
    "Weight = 700\r\n"
    "[Information]\r\n"
    "Difficulty = How strong the CPU plays.\r\n"
    "Difficulty_2 = Normal.\r\n"
    "Twice = first\r\n"
    "Twice = second\r\n"
    "// a comment between entries\r\n"
    "Empty =\r\n";

TEST_F(InfoWindowTest, IniFontAndEntries) {
  WriteFile("Information/Help.ini", kHelp);
  CInformationWindow w;
  EXPECT_EQ(w.title, "Information");
  EXPECT_EQ(w.draw_layer, 512);
  LoadInformationWindowIni(&w, ".\\Information\\Help.ini");
  EXPECT_EQ(w.font.face, "Sample Gothic");
  EXPECT_EQ(w.font.antialias, 0);
  EXPECT_EQ(w.font.height, 24);  // negative: kept
  EXPECT_EQ(w.font.weight, 700);
  // Difficulty, Difficulty_2, Twice two times and Empty make five; the comment line adds none.
  ASSERT_EQ(w.table.size(), 5u);
  EXPECT_EQ(w.table[2].key, "Twice");
  EXPECT_EQ(w.table[3].text, "second");  // duplicates kept, in file order
  struct Case {
    const char* key;
    const char* text;  // null: no entry
  } cases[] = {
      {"Difficulty", "How strong the CPU plays."},
      {"difficulty", nullptr},  // case matters
      {"Difficult", nullptr},
      {"Difficulty_2", "Normal."},
      {"Twice", "first"},  // the first one wins
      {"Empty", ""},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::string* t = LookupInformationText(&w, c.key);
    // A miss may come back as null or as an empty string, and both pass. The key Empty is held to
    // more: it must be found, with an empty text.
    if (!c.text) {
      EXPECT_TRUE(!t || t->empty()) << c.key;
    } else {
      ASSERT_NE(t, nullptr) << c.key;
      EXPECT_EQ(*t, c.text) << c.key;
    }
  }
  // A file that is missing empties the table and keeps the font.
  LoadInformationWindowIni(&w, ".\\Information\\Missing.ini");
  EXPECT_TRUE(w.table.empty());
  EXPECT_EQ(w.font.face, "Sample Gothic");
  EXPECT_EQ(LookupInformationText(&w, "Difficulty"), nullptr);
}

TEST_F(InfoWindowTest, LongTextsAreCutAtACharacterBoundary) {
  const std::string key(62, 'k');
  const std::string kanji = "\x8A\xBF";  // one double-byte character
  std::string text(510, 't');
  // Each long field ends in a double-byte character that crosses its limit: the name is 254 + 2 =
  // 256 bytes, the key 62 + 2 = 64, the text 510 + 2 = 512. The whole character has to go, since
  // half of it would leave a stray lead byte. The 70 single-byte x show the plain limit for a key,
  // 63 bytes.
  WriteFile("Information/Long.ini", "[Font]\r\nName = " + std::string(254, 'f') + kanji +
                                        "\r\n[Information]\r\n" + key + kanji + " = " + text + kanji + "\r\n" +
                                        std::string(70, 'x') + " = short\r\n");
  CInformationWindow w;
  LoadInformationWindowIni(&w, ".\\Information\\Long.ini");
  EXPECT_EQ(w.font.face, std::string(254, 'f'));
  ASSERT_EQ(w.table.size(), 2u);
  EXPECT_EQ(w.table[0].key, key);  // 64 bytes would split the character
  EXPECT_EQ(w.table[0].text, text);
  EXPECT_EQ(w.table[1].key, std::string(63, 'x'));
  EXPECT_EQ(w.table[1].text, "short");
}

TEST_F(InfoWindowTest, HelpKeysOfAPageMenu) {
  CGameMenuManager m;
  auto* page = new CGameMenuSet("ROOT", &m);
  auto* difficulty = new CGameMenu_SelectElement("DIFFICULTY", "Difficulty", 100);
  for (int32_t code : {0, 1, 2}) difficulty->AddValue(new GameMenuValue{"", "", code});
  // The second key is the element's name, an underscore and the number of the chosen value. Index
  // 2 and code 2 agree here, so either gives Difficulty_2.
  difficulty->SetValueIndex(2);
  page->AddElement(difficulty);
  page->AddElement(new CGameMenu_NormalElement("EXIT", "Exit"));
  m.AddSet(page);
  std::string first, second;
  GetMenuHelpKeys(nullptr, &first, &second, &m);  // no page is current yet
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "");
  EXPECT_EQ(GetHighlightedElement(&m), nullptr);
  // The first Input makes the added page current, with the cursor on its first element.
  m.Input(0, 0);
  GetMenuHelpKeys(nullptr, &first, &second, &m);
  EXPECT_EQ(first, "Difficulty");
  EXPECT_EQ(second, "Difficulty_2");
  GetMenuHelpKeys("PS_", &first, &second, &m);
  EXPECT_EQ(first, "PS_Difficulty");
  EXPECT_EQ(second, "PS_Difficulty_2");
  // The 2 moves the cursor one row down, to an element that has no values and so gives no second
  // key.
  m.Input(2, 0);
  GetMenuHelpKeys(nullptr, &first, &second, &m);
  EXPECT_EQ(first, "Exit");
  EXPECT_EQ(second, "");
  page->cursor = 7;  // no element there
  EXPECT_EQ(GetHighlightedElement(&m), nullptr);
}

TEST_F(InfoWindowTest, FadeStates) {
  CInformationWindow w;
  // A new window starts out fading in, and it is the sixteenth update, not the fifteenth, that
  // ends the fade.
  Frames(&w, 15);
  EXPECT_EQ(w.state, kInfoFadingIn);
  Frames(&w, 1);
  EXPECT_EQ(w.state, kInfoShown);
  EXPECT_FLOAT_EQ(w.fade_level, 1.0f);
  // The counter does not run on from the fade: after 16 updates it reads 1.
  EXPECT_EQ(w.frame_counter, 1);
  w.state = kInfoHiding;
  // Hiding rests at level 0 and keeps its state however long it runs, while fading out, below,
  // ends in the closed state after 16 updates.
  Frames(&w, 20);
  EXPECT_EQ(w.state, kInfoHiding);
  EXPECT_FLOAT_EQ(w.fade_level, 0.0f);
  w.state = kInfoFadingIn;
  Frames(&w, 16);
  w.state = kInfoFadingOut;
  Frames(&w, 16);
  EXPECT_EQ(w.state, kInfoClosed);
  ResetInformationWindow(&w);
  EXPECT_EQ(w.state, kInfoInactive);
  Frames(&w, 5);
  EXPECT_EQ(w.frame_counter, 0);  // an inactive window does not count
}

TEST_F(InfoWindowTest, LinesRenderOnlyWhenTheirTextChanges) {
  WriteFile("Information/Help.ini", kHelp);
  CInformationWindow w;
  LoadInformationWindowIni(&w, ".\\Information\\Help.ini");
  w.first_key = "Difficulty";
  w.second_key = "Difficulty_2";
  Frames(&w, 1);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].face, "Sample Gothic");
  EXPECT_EQ(requests[0].weight, 700u);
  EXPECT_EQ(w.first_line.ready, 1);
  Frames(&w, 30);
  EXPECT_EQ(requests.size(), 2u);  // unchanged keys render nothing
  // A key without an entry clears its line and opens no font, so the count stays at 2.
  w.second_key = "Nothing";
  Frames(&w, 3);
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(w.second_line.ready, 0);
  EXPECT_EQ(w.second_line.text, "");
  w.second_key = "Difficulty";
  Frames(&w, 3);
  // The first line already shows this same text, yet the second renders its own picture: 2 + 1 =
  // 3.
  EXPECT_EQ(requests.size(), 3u);
  w.first_key = "Twice";
  w.second_key = "Twice";
  Frames(&w, 2);
  EXPECT_EQ(requests.size(), 5u);
}

TEST_F(InfoWindowTest, LinesShowOnlyWhenFullyOpen) {
  WriteFile("Information/Help.ini", kHelp);
  CInformationWindow w;
  LoadInformationWindowIni(&w, ".\\Information\\Help.ini");
  w.first_key = "Difficulty";
  // This key has no entry, so only the first line gets a texture for textured() to count.
  w.second_key = "Nothing";
  DrawInformationWindow(&w);
  EXPECT_TRUE(QueuedCommands().empty());  // level 0: nothing at all
  auto textured = [&] {
    GrpResetQueue(nullptr);
    DrawInformationWindow(&w);
    int n = 0;
    for (const auto& c : QueuedCommands()) {
      // The window's layer of 512 is raised by 256 in the queue, which gives 768.
      EXPECT_EQ(c.bucket, 768u);
      if (c.command->texture && c.command->texture == HandleTexture(w.first_line.texture)) ++n;
    }
    return n;
  };
  // The line's text is rendered by now, but drawing holds it back until the sixteenth update
  // completes the fade.
  Frames(&w, 15);
  EXPECT_EQ(textured(), 0);
  Frames(&w, 1);
  EXPECT_EQ(textured(), 1);
  w.state = kInfoFadingOut;
  Frames(&w, 1);
  EXPECT_EQ(textured(), 0);
}

TEST_F(InfoWindowTest, FreeThenDestroy) {
  WriteFile("Information/Help.ini", kHelp);
  auto* w = new CInformationWindow;
  LoadInformationWindowIni(w, ".\\Information\\Help.ini");
  w->first_key = "Difficulty";
  Frames(w, 1);
  // Without a texture here, the check after freeing would pass without proving anything.
  ASSERT_NE(w->first_line.texture, nullptr);
  // Freeing must leave the window in a state that a second free and then the destructor can both
  // go over again.
  FreeInformationWindow(w);
  EXPECT_EQ(w->first_line.texture, nullptr);
  EXPECT_TRUE(w->table.empty());
  FreeInformationWindow(w);
  delete w;
}

}  // namespace
