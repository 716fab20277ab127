// The command file reader (entries, flag digits, ini values, the lines it must skip) and
// the matcher against scripted input histories.
#include "battle/CommandFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/BattleFixture.h"
#include "battle/BattleObjects.h"
#include "battle/PlayerInput.h"
#include "fixtures/BattleTextWriters.h"

namespace {

using fixture::CommandFileSpec;
using fixture::CommandLineSpec;
using fixture::IniSectionSpec;

// Texts built from specs or written by hand go through the parser or the file loader, and the
// resulting command set is compared field by field; a second fixture plays frames into the first
// character's input history and matches one notation at a time. Lines the reader reports land in
// this vector through the log sink. The reader tests share it, so it must be emptied before a
// count is taken.
std::vector<std::string> g_logged;
void CaptureLog(const char* line) { g_logged.emplace_back(line); }

class CommandFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_logged.clear();
    SetCommandFileLogSink(CaptureLog);
  }
  void TearDown() override { SetCommandFileLogSink(nullptr); }

  // The temporary string lives until the full expression ends, which covers the parse. The
  // returned set is read after that text is gone, so it must not point into it.
  static std::unique_ptr<CommandSet> Parse(const CommandFileSpec& spec) {
    return ParseCommandText(fixture::WriteCommandFile(spec).c_str());
  }
};

// Numbers index the set directly, so a highest number of 3 gives four slots. Of the two lines
// numbered 3 the earlier one stays: pattern 300 is kept and 999 dropped.
TEST_F(CommandFileTest, FirstLineOfANumberWins) {
  CommandFileSpec spec;
  spec.commands = {{.number = 3, .pattern = 300}, {.number = 1, .pattern = 100}, {.number = 3, .pattern = 999}};
  auto set = Parse(spec);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->entries.size(), 4u);
  EXPECT_EQ(set->Entry(3)->pattern, 300u);
  EXPECT_EQ(set->Entry(1)->pattern, 100u);
  // Gaps in the numbering, the slot past the end and a negative number read as null, so a lookup
  // needs no range check by the caller.
  EXPECT_EQ(set->Entry(0), nullptr);
  EXPECT_EQ(set->Entry(2), nullptr);
  EXPECT_EQ(set->Entry(4), nullptr);
  EXPECT_EQ(set->Entry(-1), nullptr);
}

// The first flag field is read from the right: seven digits set bits 0 to 6 and the eighth is the
// level. In 10000101 the leading 1 is level 1, and the ones and hundreds digits give 0x1 and 0x4.
// The second field starts at 0x100 with its ones digit, so 1011 gives 0x100, 0x200 and 0x800.
TEST_F(CommandFileTest, FieldsAndFlagDigits) {
  struct Case {
    const char* first;
    const char* second;
    uint8_t level;
    uint32_t flags;
  } cases[] = {
      {"10000101", "0", 1, 0x1 | 0x4},
      {"90000000", "0", 9, 0},
      {"1111111", "0", 0, 0x7F},
      {"0", "1", 0, 0x100},
      {"0", "100000", 0, 0x2808},  // the hundred-thousands digit
      {"0", "1000000", 0, 0x4000},
      {"0", "1011", 0, 0x100 | 0x200 | 0x800},
      {"0", "3005", 0, 0x100 | 0x800},  // any digit but 0 sets its bit
      {"abc", "x", 0, 0},               // no number reads as 0
  };
  for (const Case& c : cases) {
    CommandFileSpec spec;
    spec.commands = {{.number = 2, .notation = "236A", .first_flags = c.first, .second_flags = c.second,
                      .pattern = 250, .gauge_cost = 1000, .target = 1, .use_limit = 23, .air_limit = 2}};
    auto set = Parse(spec);
    const CommandEntry* e = set->Entry(2);
    ASSERT_NE(e, nullptr) << c.first;
    EXPECT_EQ(e->level, c.level) << c.first << " " << c.second;
    EXPECT_EQ(e->flags, c.flags) << c.first << " " << c.second;
    EXPECT_EQ(e->pattern, 250u);
    EXPECT_EQ(e->gauge_cost, 1000u);
    EXPECT_EQ(e->target, 1);
    EXPECT_EQ(e->use_limit, 23);
    EXPECT_EQ(e->air_limit, 2);
    // Digits are stored as their values and letters as character codes. Comparing five bytes
    // covers the end mark behind the last element too.
    const uint8_t expected[] = {2, 3, 6, 'A', kCommandElementEnd};
    EXPECT_EQ(0, std::memcmp(e->elements.data(), expected, sizeof expected));
  }
}

TEST_F(CommandFileTest, IniValuesAndDefaults) {
  CommandFileSpec empty;
  auto d = Parse(empty);
  EXPECT_EQ(d->gravity_add_y, 150);
  EXPECT_EQ(d->gravity_max_x, 1000);
  for (float g : d->guard) EXPECT_EQ(g, 1.0f);
  EXPECT_EQ(d->throw_ground.enabled, 0);
  EXPECT_EQ(d->throw_air.first, 0);
  EXPECT_TRUE(d->excom_checks.empty());
  EXPECT_TRUE(d->entries.empty());

  CommandFileSpec spec;
  spec.sections = {
      {"ThrowParam", {{"Ground", "60,12"}, {"Air", "0,7"}}},
      {"ShieldCounter", {{"Ground", "400"}, {"Air", "401"}, {"Crouch", "402"}}},
      {"Status",
       {{"CancelDash_Ground", "410"}, {"CancelDash_Air", "411"}, {"CancelSparkPat_Ground", "412"},
        {"CancelSparkPat_Air", "413"}, {"CancelHighJumpPat", "414"}, {"AirJumpNum", "2"},
        {"DestroyNum", "1"}, {"CharaGravity_AddY", "120"}, {"SPCritical", "1"}, {"TagHeart", "3"},
        {"KoAniEff", "55"}, {"Guard", "0.5,0.75"}, {"Flags", "64"}, {"KoRareVoice", "1"}}},
      {"ExComCheck", {{"Num", "2"}, {"000_CheckNum", "5"}, {"000_Type", "1"}, {"000_P0", "640"},
                      {"001_CheckNum", "6"}, {"001_P4", "9"}}},
  };
  auto s = Parse(spec);
  // The enabled field has no key of its own; it follows from the first value being non-zero, so
  // "60,12" turns the throw on.
  EXPECT_EQ(s->throw_ground.enabled, 1);
  EXPECT_EQ(s->throw_ground.first, 60);
  EXPECT_EQ(s->throw_ground.second, 12);
  EXPECT_EQ(s->throw_air.enabled, 0);  // a first value of 0 disables it
  EXPECT_EQ(s->throw_air.second, 7);
  EXPECT_EQ(s->shield_counter_ground, 400);
  EXPECT_EQ(s->shield_counter_air, 401);
  EXPECT_EQ(s->shield_counter_crouch, 402);
  EXPECT_EQ(s->cancel_dash_ground, 410);
  EXPECT_EQ(s->cancel_dash_air, 411);
  EXPECT_EQ(s->cancel_spark_pat_ground, 412);
  EXPECT_EQ(s->cancel_spark_pat_air, 413);
  EXPECT_EQ(s->cancel_high_jump_pat, 414);
  EXPECT_EQ(s->air_jump_num, 2);
  EXPECT_EQ(s->destroy_num, 1);
  EXPECT_EQ(s->gravity_add_y, 120);
  EXPECT_EQ(s->gravity_max_x, 1000);
  EXPECT_EQ(s->sp_critical, 1);
  EXPECT_EQ(s->tag_heart, 3);
  EXPECT_EQ(s->ko_ani_eff, 55);
  EXPECT_EQ(s->guard[0], 0.5f);
  EXPECT_EQ(s->guard[1], 0.75f);
  EXPECT_EQ(s->guard[2], 1.0f);  // missing factors keep the default
  EXPECT_EQ(s->flags, 64);
  EXPECT_EQ(s->ko_rare_voice, 1);
  // Num sets how many records there are, and the three-digit prefix of a key picks the record. P0
  // and P4 land at indexes 0 and 4 of p.
  ASSERT_EQ(s->excom_checks.size(), 2u);
  EXPECT_EQ(s->excom_checks[0].check_num, 5);
  EXPECT_EQ(s->excom_checks[0].type, 1);
  EXPECT_EQ(s->excom_checks[0].p[0], 640);
  EXPECT_EQ(s->excom_checks[1].check_num, 6);
  EXPECT_EQ(s->excom_checks[1].p[4], 9);
}

// A refused line costs only itself: one report and no slot in the set. The good line numbered 1
// gives two slots; had a line numbered 4 been taken, there would be five.
TEST_F(CommandFileTest, UnsafeLinesAreSkippedWithOneLogLineEach) {
  struct Case {
    const char* line;
    const char* reason;
  } cases[] = {
      {"4 12345678901234567890 111 0 200 0 0 0 0", "longer than 19"},
      {"4 236A 111 0 200 0 0 0", "fewer than nine"},
      {"4 236A", "fewer than nine"},
      {"-4 236A 111 0 200 0 0 0 0", "negative"},
      {"5000 236A 111 0 200 0 0 0 0", "above 4999"},
      {"99999999999999999999 A 111 0 200 0 0 0 0", "above 4999"},
  };
  // The number of twenty nines does not fit even 64 bits, and must still be reported as above 4999
  // instead of wrapping into the range.
  for (const Case& c : cases) {
    g_logged.clear();
    CommandFileSpec spec;
    spec.commands = {{.number = 1}};
    spec.raw_lines = {c.line};
    auto set = Parse(spec);
    // The array is sized from the lines that were taken.
    EXPECT_EQ(set->entries.size(), 2u) << c.line;
    ASSERT_EQ(g_logged.size(), 1u) << c.line;
    EXPECT_NE(g_logged[0].find(c.reason), std::string::npos) << g_logged[0];
  }
  // 19 bytes and 4999 are still taken.
  g_logged.clear();
  CommandFileSpec edge;
  edge.commands = {{.number = 4999, .notation = "1234567890123456789"}};
  auto set = Parse(edge);
  EXPECT_TRUE(g_logged.empty());
  ASSERT_EQ(set->entries.size(), 5000u);
  // Nineteen elements fill indexes 0 to 18, so the end mark needs a twentieth place.
  EXPECT_EQ(set->Entry(4999)->elements[19], kCommandElementEnd);
}

// Num sizes the list even when no keys follow for the records, so it is held to a range: a huge
// count falls to the cap and a negative one to none.
TEST_F(CommandFileTest, ExComCheckCountIsCapped) {
  CommandFileSpec spec;
  spec.sections = {{"ExComCheck", {{"Num", "100000"}}}};
  EXPECT_EQ(Parse(spec)->excom_checks.size(), static_cast<size_t>(kExComCheckMax));
  spec.sections = {{"ExComCheck", {{"Num", "-3"}}}};
  EXPECT_TRUE(Parse(spec)->excom_checks.empty());
}

// Blank lines and comment lines, indented or not, are passed over. The second command would make
// three slots, so a size of two shows that reading stopped at END.
TEST_F(CommandFileTest, CommandLinesEndAtEnd) {
  const std::string text = "// comment\r\n\r\n  // indented comment\r\n1 A 111 0 10 0 0 0 0\r\nEND\r\n"
                           "2 B 111 0 20 0 0 0 0\r\n";
  auto set = ParseCommandText(text.c_str());
  ASSERT_EQ(set->entries.size(), 2u);
  EXPECT_EQ(set->Entry(1)->pattern, 10u);
}

// File texts as an editor may leave them, each written to disk and read by the loader.
TEST_F(CommandFileTest, FileTextsThroughTheLoader) {
  struct Case {
    const char* what;
    std::string text;
    // Cases look at different fields, so each brings its own check. A failed ASSERT inside it
    // leaves only that function, and the following cases still run.
    std::function<void(const CommandSet&)> check;
  };
  const std::string command = "1 236A 10000001 0 100 0 0 0 0";
  const std::string ini = "[Status]\nAirJumpNum=3\n[ThrowParam]\nGround=12, 34\n";
  const Case cases[] = {
      {"LF line ends read as CR LF",
       "// moves\n" + command + "\nEND\n// the rest\n" + ini,
       [](const CommandSet& s) {
         ASSERT_NE(s.Entry(1), nullptr);
         EXPECT_EQ(s.Entry(1)->pattern, 100u);
         EXPECT_EQ(s.air_jump_num, 3);
         EXPECT_EQ(s.throw_ground.first, 12);
         EXPECT_EQ(s.throw_ground.second, 34);  // "%d" skips the blank after the comma
       }},
      {"an indented END ends the command lines",
       command + "\r\n  END\r\n2 B 1 0 200 0 0 0 0\r\n",
       [](const CommandSet& s) {
         EXPECT_EQ(s.entries.size(), 2u);
         EXPECT_EQ(s.Entry(2), nullptr);
       }},
      {"a comment after the fields is no field",
       command + " // fireball\r\n2 B 1 0 200 0 0 0 // eight fields and a comment\r\n3 C 1 0 300 0 0 0 0//x\r\n",
       [](const CommandSet& s) {
         ASSERT_NE(s.Entry(1), nullptr);
         EXPECT_EQ(s.Entry(1)->air_limit, 0);
         EXPECT_EQ(s.Entry(2), nullptr);
         ASSERT_NE(s.Entry(3), nullptr);
         EXPECT_EQ(s.Entry(3)->pattern, 300u);
         EXPECT_EQ(g_logged.size(), 1u);  // the line of eight fields
       }},
      {"a throw value stops where \"%d,%d\" stops", "[ThrowParam]\r\nGround=5x,6\r\nAir=-7,8 // air\r\n",
       [](const CommandSet& s) {
         // The x ends the scan before the comma, so the 6 is not reached and the second value
         // stays 0.
         EXPECT_EQ(s.throw_ground.first, 5);
         EXPECT_EQ(s.throw_ground.second, 0);
         EXPECT_EQ(s.throw_air.first, -7);
         EXPECT_EQ(s.throw_air.second, 8);
         EXPECT_EQ(s.throw_air.enabled, 1);
       }},
      {"a throw value that is no number", "[ThrowParam]\r\nGround=x,6\r\nAir=,9\r\n",
       [](const CommandSet& s) {
         EXPECT_EQ(s.throw_ground.enabled, 0);
         EXPECT_EQ(s.throw_ground.second, 0);
         EXPECT_EQ(s.throw_air.second, 0);
       }},
  };
  fixture::ResetBattleStateToStart();
  BattleChara& chara = BattleCharas[0];
  const std::string path = ::testing::TempDir() + "cmd_texts_0_c.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_logged.clear();
    {
      // Binary mode keeps the line ends as the case wrote them. The inner block closes the stream,
      // so the text is on disk before the loader opens the file.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    ASSERT_EQ(LoadCommandFile(path.c_str(), &chara), 1);
    ASSERT_NE(chara.commands, nullptr);
    c.check(*chara.commands);
  }
  // The character holds the loaded set by raw pointer, so it is freed by hand and the pointer
  // cleared before a later test can meet it.
  FreeCommandSet(chara.commands);
  chara.commands = nullptr;
  std::remove(path.c_str());
}

// A missing file makes the loader return 0 and leave the character's set in place; the pointer
// comparison shows that it was not swapped for another.
TEST_F(CommandFileTest, LoadReplacesTheSetAndAMissingFileKeepsIt) {
  fixture::ResetBattleStateToStart();
  BattleChara& chara = BattleCharas[0];
  const std::string path = ::testing::TempDir() + "cmd_test_0_c.txt";
  CommandFileSpec spec;
  spec.commands = {{.number = 0, .pattern = 77}};
  {
    std::ofstream out(path, std::ios::binary);
    out << fixture::WriteCommandFile(spec);
  }
  ASSERT_EQ(LoadCommandFile(path.c_str(), &chara), 1);
  ASSERT_NE(chara.commands, nullptr);
  const CommandSet* loaded = chara.commands;
  EXPECT_EQ(loaded->Entry(0)->pattern, 77u);
  EXPECT_EQ(LoadCommandFile((path + ".missing").c_str(), &chara), 0);
  EXPECT_EQ(chara.commands, loaded);
  FreeCommandSet(chara.commands);
  chara.commands = nullptr;
  std::remove(path.c_str());
}

// Damaged files never read past the text and never produce an entry outside the bounds.
TEST_F(CommandFileTest, MutatedFilesStayInsideTheirBounds) {
  CommandFileSpec spec;
  spec.commands = {{.number = 0, .notation = "236A"},
                   {.number = 12, .notation = "2+A+B", .first_flags = "10000111", .second_flags = "100000"},
                   {.number = 400, .notation = "-+A+D"}};
  spec.sections = {{"ThrowParam", {{"Ground", "1,2"}}},
                   {"Status", {{"Guard", "0.5,0.5,0.5,0.5"}}},
                   {"ExComCheck", {{"Num", "3"}, {"001_Type", "1"}}}};
  const std::string base = fixture::WriteCommandFile(spec);
  // The fixed seed makes each run of a build produce the same texts, so a failing round comes up
  // again.
  std::mt19937 rng(23);
  // Mostly bytes that mean something to the format, plus two above 0x7F, which are negative where
  // char is signed. The "- 1" below leaves out the closing zero, which would cut the text short.
  const char kBytes[] = "0123456789 +-ENDA[]=,\r\n/\x81\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < edits; ++i) {
      const size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = kBytes[rng() % (sizeof kBytes - 1)]; break;
        case 1: text.erase(at, 1 + rng() % 5); break;
        default: text.insert(at, std::string(1 + rng() % 30, kBytes[rng() % (sizeof kBytes - 1)])); break;
      }
      // An erase can take the whole text, and the next edit would then divide by a size of zero.
      if (text.empty()) text = "1";
    }
    // About a quarter of the texts are cut at a random point, possibly down to nothing; the parser
    // must still return a set.
    if (rng() % 4 == 0) text.resize(rng() % text.size());
    auto set = ParseCommandText(text.c_str());
    ASSERT_NE(set, nullptr);
    EXPECT_LE(set->entries.size(), static_cast<size_t>(kCommandNumberMax) + 1);
    EXPECT_LE(set->excom_checks.size(), static_cast<size_t>(kExComCheckMax));
    for (size_t n = 0; n < set->entries.size(); ++n) {
      const CommandEntry* e = set->entries[n].get();
      if (!e) continue;
      EXPECT_EQ(e->number, n);
      EXPECT_LE(e->level, 9);
      bool terminated = false;
      // The matcher gets only a pointer to the elements and no length, so the end mark is what
      // bounds them.
      for (uint8_t b : e->elements) terminated = terminated || b == kCommandElementEnd;
      EXPECT_TRUE(terminated);
    }
  }
}

// ---- matching ----

struct Frame {
  uint8_t direction;
  uint32_t held;  // bit 0 A, 1 B, 2 C, 3 D, 4 E, 5 the sixth bit
};
constexpr uint32_t A = 0x1, B = 0x2, D = 0x8;

// Works on the global first character, so the battle state is reset both before and after a test.
class CommandMatchTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture::ResetBattleStateToStart(); }
  void TearDown() override { fixture::ResetBattleStateToStart(); }
  BattleChara& Chara() { return BattleCharas[0]; }
  // Frames go in oldest first, so the last one becomes the newest. Buttons are given as held: one
  // that is kept down must appear in each of its frames.
  void Play(const std::vector<Frame>& frames) {
    for (const Frame& f : frames) AppendInputHistoryFrame(&Chara().input_history, f.direction, f.held);
  }
  void Repeat(Frame f, int n) { Play(std::vector<Frame>(static_cast<size_t>(n), f)); }
  int Match(const char* text) {
    CommandEntry e;
    SetCommandElements(&e, text);
    return MatchCommandString(&Chara(), e.elements.data());
  }
};

// Each earlier element of 236A may lie up to 8 frames before the frame where the next one
// was found; 9 is too far.
TEST_F(CommandMatchTest, GapsBetweenElements) {
  for (int gap_at = 0; gap_at < 3; ++gap_at) {
    // A gap counts from one element to the next: 8 means seven neutral frames and then the next
    // element. The gap is tried in all three places, the last of them before the button.
    for (int gap : {1, 8, 9}) {
      Chara().input_history = InputHistory{};
      // 2, 3, 6 one frame each, then A at neutral; the gap of neutral frames goes after
      // element gap_at.
      const std::vector<Frame> steps = {{2, 0}, {3, 0}, {6, 0}};
      for (int i = 0; i < 3; ++i) {
        Play({steps[static_cast<size_t>(i)]});
        if (i == gap_at) Repeat({0, 0}, gap - 1);
      }
      Play({{0, A}});
      EXPECT_EQ(Match("236A"), gap <= 8 ? 1 : 0) << "gap " << gap << " after element " << gap_at;
    }
  }
}

// Frames are listed oldest first. The cases cover how long a press stays fresh, elements in
// sequence against a joined element, and texts that cannot match. 6A finds the 6 one frame before
// the press, while 6+A needs both on the same frame.
TEST_F(CommandMatchTest, AButtonElementNeedsAFreshUnconsumedPress) {
  struct Case {
    std::vector<Frame> frames;
    const char* text;
    int expected;
  } cases[] = {
      {{{0, 0}, {0, A}}, "A", 1},
      {{{0, 0}, {0, A}, {0, A}}, "A", 1},
      {{{0, 0}, {0, A}, {0, A}, {0, A}}, "A", 0},  // held three frames: no longer fresh
      {{{0, 0}, {0, A}, {0, 0}}, "A", 0},        // let go: a single character holds on the newest frame
      {{{0, 0}, {6, A}}, "6+A", 1},
      {{{0, 0}, {3, A}}, "6+A", 0},
      {{{6, 0}, {0, A}}, "6+A", 0},  // 6+A needs the direction on the frame of the press
      {{{6, 0}, {0, A}}, "6A", 1},
      {{{0, 0}, {6, A}, {0, A}}, "6+A", 1},  // searched on the newest three frames
      {{{0, 0}, {0, A | B}}, "A+B", 1},
      {{{0, 0}, {0, A | D}}, "-+A+D", 0},
      {{{0, 0}, {4, A | D}}, "-+A+D", 1},
      {{{0, 0}, {0, A}}, "A+", 0},   // "+" with nothing taken
      {{{0, 0}, {0, A}}, "A?", 0},   // a character that is no notation
      {{{0, 0}, {5, A}}, "5+A", 0},  // 5 never matches
      {{{0, 0}, {0, A}}, "", 0},
      {{{0, 0}, {6, 0}}, "06", 1},
      {{{6, 0}, {0, 0}}, "06", 1},  // the zeroed start of the history reads as neutral
      {{{0, 0}, {6, 0}, {0, 0}, {0, 0}, {0, 0}}, "06", 0},
      // In a joined element the direction further left replaces the one on its right.
      {{{0, 0}, {2, A}}, "2+6+A", 1},
      {{{0, 0}, {6, A}}, "2+6+A", 0},
  };
  for (const Case& c : cases) {
    Chara().input_history = InputHistory{};
    Play(c.frames);
    EXPECT_EQ(Match(c.text), c.expected) << "\"" << c.text << "\" after " << c.frames.size() << " frames";
  }
}

// The symbol is joined to A, so direction and press must fall on one frame. '-' takes 4 and 6 and
// refuses the other digits, including 0 and 5, which belong to no class.
TEST_F(CommandMatchTest, DirectionClasses) {
  struct Case {
    char symbol;
    const char* matching;
  } cases[] = {{'-', "46"}, {'|', "28"}, {'>', "369"}, {'<', "147"}, {'V', "123"}, {'^', "789"}};
  for (const Case& c : cases) {
    for (uint8_t d = 0; d <= 9; ++d) {
      Chara().input_history = InputHistory{};
      Play({{0, 0}, {d, A}});
      const char text[] = {c.symbol, '+', 'A', 0};
      const bool expected = d != 0 && std::strchr(c.matching, '0' + d) != nullptr;
      EXPECT_EQ(Match(text), expected ? 1 : 0) << c.symbol << " with " << int{d};
    }
  }
}

// A consumed press is lost to the full motion as well as to the button alone. Holding A for one
// more frame makes no new press, so the last match fails too.
TEST_F(CommandMatchTest, AConsumedPressNeverMatches) {
  Play({{0, 0}, {2, 0}, {3, 0}, {6, A}});
  ASSERT_EQ(Match("236A"), 1);
  ConsumeInputHistory(&Chara().input_history);
  EXPECT_EQ(Match("236A"), 0);
  EXPECT_EQ(Match("A"), 0);
  Play({{6, A}});
  EXPECT_EQ(Match("A"), 0);
}

// The newest frame is a 6, which command 1 accepts and command 3 does not. Mirroring turns the 6
// into a 4, and command 3 then matches without new input.
TEST_F(CommandMatchTest, BuiltinCommandsAndAPendingTurn) {
  Play({{0, 0}, {6, 0}});
  EXPECT_EQ(MatchBuiltinCommand(1, &Chara()), 1);
  EXPECT_EQ(MatchBuiltinCommand(3, &Chara()), 0);
  EXPECT_EQ(MatchBuiltinCommand(4, &Chara()), 0);
  // A turn that is due mirrors the history before it is matched.
  BattleObject& o = Chara().object;
  o.facing = 0;
  o.draw_facing = 1;
  o.turn_request = 1;
  EXPECT_EQ(MatchBuiltinCommand(3, &Chara()), 1);
  // The match clears the request itself, so the call changes the object and is more than a query.
  EXPECT_EQ(o.turn_request, 0);
}

}  // namespace
