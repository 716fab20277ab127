// The command list: its list files (and damaged ones), its colours, the layout rules of its
// rows, and the page driver as the pause menu calls it.
#include "training/CommandList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../MenuWindow/MenuTestSupport.h"
#include "RosterSupport.h"
#include "Quillkit/IniFile.h"
#include "battle/BattleSetup.h"
#include "fixtures/BattleTextWriters.h"
#include "scenes/CharaList.h"
#include "shell/AppJoystick.h"

namespace {

using tvos_test::WriteFile;

// Each case writes small list files into the current folder, loads them with LoadCommandList and
// checks the global CommandListState, which loading fills and drawing reads. The loader finds its
// file through the character's roster name and the style number, so a roster and both numbers must
// be in place before a load. Whole lists are compared as strings, one per entry, so that a wrong
// link or depth shows at once. Drawing is checked through return values alone, and what it queues
// is dropped. The page cases add a pad and a second character, and drive the same state one frame
// at a time.
constexpr int32_t kChara = 5;
// The loader reaches this path only for the roster name Tester with style 0.
constexpr char kListPath[] = "grp/command/com_txt/_cl_Tester_0.txt";

// One entry as text: name|type|notation|keywords|children|depth.
std::string Describe(const CommandListEntry& e) {
  // A move "a" with keyword 21 alone gives "a|0||21||0". The loops stop at the stored counts, so
  // unused array slots never show.
  std::string s = e.name + "|" + std::to_string(e.type) + "|" + e.notation + "|";
  for (size_t i = 0; i < e.keyword_count; ++i) s += (i ? "," : "") + std::to_string(e.keywords[i]);
  s += "|";
  for (size_t i = 0; i < e.child_count; ++i) s += (i ? "," : "") + std::to_string(e.children[i]);
  return s + "|" + std::to_string(e.depth);
}

std::vector<std::string> Described() {
  std::vector<std::string> out;
  for (const CommandListEntry& e : CommandListState.entries) out.push_back(Describe(e));
  return out;
}

class MoveListTest : public tvos_test::MenuTest {
 protected:
  void SetUp() override {
    tvos_test::MenuTest::SetUp();
    tvos_test::LoadRoster({{"CharaNo_005", {{"Name", "Tester"}}}});
    // A fresh record keeps the style, side and scroll position of an earlier test out of this one.
    CommandListState = CommandListStateRecord{};
    CommandListState.character = kChara;
    CommandListPageState = kCommandPageIdle;
  }
  void TearDown() override {
    ReleaseCommandList();
    FreeCharaSelectList();
    CommandListPageState = kCommandPageIdle;
    tvos_test::MenuTest::TearDown();
  }
  // Releases the old list before writing the new text, so that the result holds entries of this
  // text alone. It relies on the character and style from SetUp; with others, LoadCommandList
  // would look for another file.
  static std::vector<std::string> Parse(const std::string& text) {
    ReleaseCommandList();
    WriteFile(kListPath, text);
    LoadCommandList();
    return Described();
  }
};

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<std::string> entries;
};

TEST_F(MoveListTest, ListFiles) {
  const std::string head = "[CommandList]\r\n";
  std::string many_keywords = head + "[Move]\r\nName=m\r\n";
  // Nine keywords, one more than an entry keeps: the expected numbers follow the file's order and
  // the ninth, 空中, is missing from them.
  for (const char* k : {"HIT中", "空中可", "MH", "LA", "BEMAX", "HEAT", "100%", "150%", "空中"})
    many_keywords += std::string("CmdSub=") + k + "\r\n";
  std::string many_children = head + "[Move]\r\nName=m\r\n";
  for (int c = 1; c <= 11; ++c) many_children += "Child=" + std::to_string(c) + "\r\n";
  for (int c = 1; c <= 11; ++c) many_children += "[F" + std::to_string(c) + "]\r\nName=f\r\n";
  std::vector<std::string> many_children_entries = {"m|0|||1,2,3,4,5,6,7,8,9,10|0"};
  // Offsets 1 to 10 are kept, so those follow-ups get depth 1. Nothing links to the eleventh any
  // more, and it stays at depth 0.
  for (int c = 1; c <= 11; ++c) many_children_entries.push_back(c <= 10 ? "f|0||||1" : "f|0||||0");
  // Children are offsets counted from the entry itself: 1,3 on entry 0 means entries 1 and 3,
  // which get depth 1 while entry 2 stays at 0. The third case shows that the first section is
  // skipped whatever its name, while the second shows that nothing is listed unless some section
  // is called CommandList.
  const ParseCase cases[] = {
      {"moves after the CommandList section", head + "[A]\r\nName=Slash\r\nType=1\r\nCmd=236A\r\n[B]\r\nName=Kick\r\n",
       {"Slash|1|236A|||0", "Kick|0||||0"}},
      {"no CommandList section lists nothing", "[A]\r\nName=Slash\r\n[B]\r\nName=Kick\r\n", {}},
      {"a CommandList that is not first is an entry", "[A]\r\nName=a\r\n[CommandList]\r\nName=c\r\n[B]\r\nName=b\r\n",
       {"c|0||||0", "b|0||||0"}},
      {"an empty file", "", {}},
      {"the CommandList section alone", head, {}},
      {"unknown keys and keywords are ignored", head + "[A]\r\nName=a\r\nColour=9\r\nCmdSub=NOPE\r\nCmdSub=MH\r\n",
       {"a|0||21||0"}},
      {"keywords beyond eight are dropped", many_keywords, {"m|0||1,10,21,27,5,24,13,14||0"}},
      {"children beyond ten are dropped", many_children, many_children_entries},
      {"a child past the end is dropped", head + "[A]\r\nName=a\r\nChild=1\r\nChild=2\r\n[B]\r\nName=b\r\n",
       {"a|0|||1|0", "b|0||||1"}},
      {"offsets out of a byte and zero are dropped",
       head + "[A]\r\nName=a\r\nChild=0\r\nChild=256\r\nChild=-1\r\nChild=1\r\n[B]\r\nName=b\r\n", {"a|0|||1|0", "b|0||||1"}},
      {"offsets 3 then 1 are kept ascending, once each",
       head + "[A]\r\nName=a\r\nChild=3\r\nChild=1\r\nChild=3\r\n[B]\r\n[C]\r\n[D]\r\n",
       {"a|0|||1,3|0", "|0||||1", "|0||||0", "|0||||1"}},
      {"a chain of follow-ups goes deeper", head + "[A]\r\nChild=1\r\n[B]\r\nChild=1\r\n[C]\r\n",
       {"|0|||1|0", "|0|||1|1", "|0||||2"}},
      {"type 42 and blanks before a number", head + "[A]\r\nType=42\r\n[B]\r\nType = \t 11\r\n",
       {"|42||||0", "|11||||0"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.text), c.entries);
    EXPECT_EQ(CommandListState.line_count, static_cast<int32_t>(c.entries.size()));
    // An entry's index must equal its position in the list.
    for (size_t i = 0; i < CommandListState.entries.size(); ++i) EXPECT_EQ(CommandListState.entries[i].index, static_cast<int32_t>(i));
  }
}

TEST_F(MoveListTest, NameIsCutOnACharacterBoundary) {
  // 254 single bytes and a two-byte character would end one byte past the limit.
  const std::string name = std::string(254, 'a') + "技";
  Parse("[CommandList]\r\n[A]\r\nName=" + name + "\r\n");
  ASSERT_EQ(CommandListState.entries.size(), 1u);
  EXPECT_EQ(CommandListState.entries[0].name, std::string(254, 'a'));
  // 253 + 2 = 255 bytes just fit, so the character stays whole and only the x is cut.
  Parse("[CommandList]\r\n[A]\r\nName=" + std::string(253, 'a') + "技x\r\n");
  EXPECT_EQ(CommandListState.entries[0].name, std::string(253, 'a') + "技");
}

TEST_F(MoveListTest, FileNameFollowsNameAndStyle) {
  EXPECT_EQ(CommandListFileName("Tester", 2), ".\\grp\\command\\com_txt\\_cl_Tester_2.txt");
  // The character is still the one from SetUp, so the style alone selects the other file.
  CommandListState.style = 1;
  WriteFile("grp/command/com_txt/_cl_Tester_1.txt", "[CommandList]\r\n[A]\r\nName=styled\r\n");
  LoadCommandList();
  EXPECT_EQ(Described(), std::vector<std::string>{"styled|0||||0"});
  CommandListState.character = 6;  // no roster entry: nothing loads, the counts start over
  // A scroll position left from the earlier list would point past the end of an empty one, so a
  // load that finds nothing must clear it too.
  CommandListState.top_line = 3;
  LoadCommandList();
  EXPECT_EQ(CommandListState.line_count, 0);
  EXPECT_EQ(CommandListState.top_line, 0);
}

TEST_F(MoveListTest, ColoursComeFromTheConfigFileInItsOrder) {
  WriteFile(kListPath, "[CommandList]\r\n");
  LoadCommandList();
  // The built-in colours, before this test writes a config file. Each word is ARGB with alpha in
  // the top byte, and a type without a colour of its own, such as 42, gets opaque green.
  EXPECT_EQ(CommandTypeColour(kCommandTypeNormal), 0xFFFFFFFFu);
  EXPECT_EQ(CommandTypeColour(kCommandTypeEX), 0xFF6464FFu);
  EXPECT_EQ(CommandTypeColour(kCommandTypeEtc), 0xFF64FF64u);
  EXPECT_EQ(CommandTypeColour(kCommandTypeAD), 0xFFFF64FFu);
  EXPECT_EQ(CommandTypeColour(kCommandTypeKVD), 0xFFFF64FFu);
  EXPECT_EQ(CommandTypeColour(kCommandTypeLA), 0xFFFF6464u);
  EXPECT_EQ(CommandTypeColour(42), 0xFF00FF00u);
  // R, G, B, A in the file; Col_AD missing stops the reading there.
  WriteFile("grp/command/CommandCfg.ini",
            "[Col_Normal]\r\nData=1,2,3,4\r\n[Col_EX]\r\nData=16,32,48,128\r\n[Col_KVD]\r\nData=9,9,9,9\r\n");
  LoadCommandList();
  // Alpha moves from last place to the top byte: 1,2,3,4 becomes 0x04010203. Col_KVD is in the
  // file but keeps its built-in colour, as the reading ended before it.
  EXPECT_EQ(CommandTypeColour(kCommandTypeNormal), 0x04010203u);
  EXPECT_EQ(CommandTypeColour(kCommandTypeEX), 0x80102030u);
  EXPECT_EQ(CommandTypeColour(kCommandTypeKVD), 0xFFFF64FFu);
}

TEST_F(MoveListTest, KeywordTable) {
  EXPECT_EQ(FindCommandKeyword("HIT中"), 1);
  EXPECT_EQ(FindCommandKeyword("バックダッシュ中追"), 7);
  EXPECT_EQ(FindCommandKeyword("空中可"), 10);
  EXPECT_EQ(FindCommandKeyword("空中受身可能時"), 30);
  // Zero is the answer for no match, so no real keyword may have that number.
  EXPECT_EQ(FindCommandKeyword(""), 0);
  EXPECT_EQ(FindCommandKeyword("空"), 0) << "exact comparison";
  for (int empty : {8, 9, 17, 18, 19, 31}) EXPECT_EQ(GetCommandKeyword(empty).w, 0) << empty;
}

// The shift is the number of pixels by which the modifiers would pass x = 608, or zero when they
// fit.
struct IconCase {
  const char* name;
  std::string notation;
  std::vector<uint8_t> keywords;
  int32_t shift;
};

TEST_F(MoveListTest, ModifiersPastTheRightEdgePushTheRowLeft) {
  // With an empty notation the two wide modifiers end at 436 + 2 + 192 = 630, which is 22 past the
  // edge.
  const IconCase cases[] = {
      {"no keywords", "236A", {}, 0},
      {"a condition alone never shifts", "", {27, 28}, 0},
      {"a modifier that fits", "236A", {10}, 0},  // 336 + 72 + 2 + 48 = 458
      // 336 + 4 * 24 + 2 + 96 + 96 = 626: 18 past 608
      {"two wide modifiers", "236A", {13, 14}, 18},
      {"an empty notation starts at 436", "", {13, 14}, 436 + 2 + 192 - 608},
      {"state labels take no room", "236A", {1, 2, 13, 14}, 18},
  };
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommandListEntry e;
    e.notation = c.notation;
    // The count has to be set along with the array, since it tells how many slots are in use.
    e.keyword_count = static_cast<uint8_t>(c.keywords.size());
    for (size_t i = 0; i < c.keywords.size(); ++i) e.keywords[i] = c.keywords[i];
    EXPECT_EQ(DrawCommandIcons(32, 122, e), c.shift);
    GrpResetQueue(nullptr);
  }
  // Digits and capitals take 24, a space 8, plus and dot 16 and the small o 12, 180 in all.
  // Characters without an icon take no room.
  EXPECT_EQ(GetCommandTextWidth("2 3 6+A.Bo"), 24 + 8 + 24 + 8 + 24 + 16 + 24 + 16 + 24 + 12);
  EXPECT_EQ(GetCommandTextWidth("xyz"), 0);
}

TEST_F(MoveListTest, DeepTreesAndEmptyListsDrawWithinBounds) {
  // A depth past the bar's 18 steps and a tree whose children lie below the page.
  std::string text = "[CommandList]\r\n";
  // Each entry names the next as its child, so entry i has depth i. The last one's child would lie
  // past the end and is dropped.
  for (int i = 0; i < 24; ++i) text += "[E" + std::to_string(i) + "]\r\nName=e\r\nChild=1\r\n";
  Parse(text);
  ASSERT_EQ(CommandListState.entries.back().depth, 23);
  // From 17 the page shows the last seven of the 24 rows, with depths 17 to 23 on both sides of
  // the bar's limit.
  for (int32_t top : {0, 17}) {
    CommandListState.top_line = top;
    EXPECT_EQ(DrawCommandList(), 1);
    GrpResetQueue(nullptr);
  }
  Parse("");
  EXPECT_EQ(DrawCommandList(), 1);
  GrpResetQueue(nullptr);
}

// Damaged list files: whatever the bytes, the list keeps its own limits.
TEST_F(MoveListTest, MutatedFilesKeepTheListsLimits) {
  std::string base = "[CommandList]\r\n";
  for (int i = 0; i < 6; ++i)
    base += "[M" + std::to_string(i) + "]\r\nName=技" + std::to_string(i) +
            "\r\nType=1\r\nCmd=236A+B\r\nCmdSub=MH\r\nCmdSub=空中可\r\nChild=1\r\nChild=2\r\n";
  // The fixed seed repeats the same damage in every run of a build, so a failing round can be
  // reproduced.
  std::mt19937 rng(36);
  for (int round = 0; round < 300; ++round) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < edits; ++k) {
      const size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = static_cast<char>(rng() & 0xFF); break;
        case 1: text.erase(at, 1 + rng() % 5); break;
        // Copying a piece of the text into itself produces repeated keys and section heads, which
        // random bytes would hardly ever form.
        default: text.insert(at, text.substr(rng() % text.size(), 1 + rng() % 20)); break;
      }
      // The next edit takes a remainder by the text's size, which must not be zero.
      if (text.empty()) text = "[";
    }
    Parse(text);
    const auto& list = CommandListState.entries;
    for (size_t i = 0; i < list.size(); ++i) {
      const CommandListEntry& e = list[i];
      ASSERT_LE(e.keyword_count, kCommandKeywordMax);
      ASSERT_LE(e.child_count, kCommandChildMax);
      ASSERT_LE(e.name.size(), kCommandNameMax);
      for (size_t c = 0; c < e.child_count; ++c) {
        // Strictly rising from above zero rules out duplicates and an entry that is its own child.
        // Links therefore only point forward, and no loop can form.
        ASSERT_GT(e.children[c], c ? e.children[c - 1] : 0);
        ASSERT_LT(i + e.children[c], list.size());
      }
    }
    // The list may be shorter than this position, and drawing has to cope with a page that starts
    // past its end.
    CommandListState.top_line = static_cast<int32_t>(rng() % 8);
    DrawCommandList();
    GrpResetQueue(nullptr);
  }
}

// Runs the page with two sides: a list of 20 rows that scrolls for side 0, and a list of one row
// for side 1.
class CommandListPage : public MoveListTest {
 protected:
  void SetUp() override {
    MoveListTest::SetUp();
    saved_pads_ = AppJoystick;
    // The global pointer refers to a member of this fixture, so TearDown must put the old one back
    // before the fixture is destroyed.
    AppJoystick = &pads_;
    tvos_test::LoadRoster({{"CharaNo_005", {{"Name", "Tester"}}}, {"CharaNo_006", {{"Name", "Other"}}}});
    std::string text = "[CommandList]\r\n";
    for (int i = 0; i < 20; ++i) text += "[M" + std::to_string(i) + "]\r\nName=m\r\n";
    WriteFile(kListPath, text);
    WriteFile("grp/command/com_txt/_cl_Other_1.txt", "[CommandList]\r\n[A]\r\nName=other\r\n");
    // The page takes each side's character and style from here, and both must match the names of
    // the files written above.
    g_PlayerSetup[0].character = 5;
    g_PlayerSetup[0].style = 0;
    g_PlayerSetup[1].character = 6;
    g_PlayerSetup[1].style = 1;
  }
  void TearDown() override {
    AppJoystick = saved_pads_;
    g_PlayerSetup = {};
    MoveListTest::TearDown();
  }
  // Runs the page for one frame with only the given input. All pads are cleared first, so a press
  // lasts a single call, and hold_decide marks the button as held but not as newly pressed.
  int32_t Frame(int pad, uint8_t direction = 0, int pressed = -1, bool hold_decide = false) {
    for (PadKeyState& s : pads_.system) s = PadKeyState{};
    if (direction) pads_.system[pad].repeat_direction = static_cast<uint8_t>(kDirChanged | direction);
    if (pressed >= 0) pads_.system[pad].buttons[pressed] = kKeyPressed | kKeyHeld;
    if (hold_decide) pads_.system[pad].buttons[kButtonDecide] |= kKeyHeld;
    const int32_t r = UpdateCommandListPage(pad);
    GrpResetQueue(nullptr);
    return r;
  }
  CAppJoystickWindows pads_;

 private:
  CAppJoystick* saved_pads_ = nullptr;
};

TEST_F(CommandListPage, ScrollsSwitchesSidesAndCloses) {
  // This state asks for opening; the next call loads the list and is already back in the idle
  // state when it returns.
  CommandListPageState = kCommandPageOpen;
  EXPECT_EQ(Frame(0), 1);
  EXPECT_EQ(CommandListPageState, kCommandPageIdle);
  EXPECT_EQ(CommandListState.line_count, 20);
  EXPECT_EQ(CommandListState.draw_layer, kCommandListLayer);
  Frame(0, 2);
  EXPECT_EQ(CommandListState.top_line, 1);
  // With decide held, a step is seven rows instead of one: 1 + 7 = 8.
  Frame(0, 3, -1, true);
  EXPECT_EQ(CommandListState.top_line, 8);
  // 8 + 7 = 15 is cut to 20 - 7 = 13, and the second step changes nothing.
  Frame(0, 2, -1, true);
  Frame(0, 1, -1, true);
  EXPECT_EQ(CommandListState.top_line, 13) << "the last seven rows stay on the page";
  Frame(0, 9);
  EXPECT_EQ(CommandListState.top_line, 12);
  // 12 - 7 = 5, and the next step stops at 0 instead of going negative.
  Frame(0, 8, -1, true);
  Frame(0, 7, -1, true);
  EXPECT_EQ(CommandListState.top_line, 0);

  // Switching takes two frames: this one drops the list, and the next one loads the other side's.
  EXPECT_EQ(Frame(0, 6), 1);
  EXPECT_EQ(CommandListPageState, kCommandPageSwitchSide);
  EXPECT_TRUE(CommandListState.entries.empty()) << "released at the end of the switching frame";
  Frame(0);
  EXPECT_EQ(CommandListState.side, 1);
  EXPECT_EQ(Described(), std::vector<std::string>{"other|0||||0"});
  EXPECT_EQ(CommandListState.style, 1);
  Frame(0, 2);
  EXPECT_EQ(CommandListState.top_line, 0) << "a short list does not scroll";

  // The result tells the caller how the page goes on: 1 while it stays open, 0 after cancel and -1
  // after start.
  EXPECT_EQ(Frame(0, 0, kButtonCancel), 0);
  EXPECT_TRUE(CommandListState.entries.empty());
  CommandListPageState = kCommandPageOpen;
  EXPECT_EQ(Frame(1, 0, kButtonStart), -1);
  EXPECT_EQ(CommandListState.side, 1) << "the page opens on the caller's side";
}

}  // namespace
