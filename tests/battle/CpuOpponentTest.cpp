// The CPU opponent's scripts: loading ".cpf" files, the difficulty tables, row selection with
// its weighted race, the target search and the cell player.
#include "battle/CpuOpponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>
#include <memory>
#include <string>

#include "Quillkit/Vdx6Files.h"
#include "battle/BattleConstants.h"
#include "battle/BattleFixture.h"
#include "battle/CpuTestSupport.h"
#include "battle/BattleFrame.h"
#include "battle/BattleSetup.h"
#include "battle/SceneBattle.h"
#include "fixtures/CpuScriptWriter.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/RandomStreams.h"
#include "support/TempDir.h"
#include "training/BattleMenuHooks.h"

namespace {

using fixture::CpfCell;
using fixture::CpfRow;
using fixture::CpfWriter;
using tvos_test::PeekDraws;
using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

// Bits 12 to 17 of the button word say which of the six buttons are held, and bits 0 to 5 carry
// the new presses, so a fresh press of A reads as 0x1000 | 0x1.
constexpr uint32_t kHeldA = 0x1000, kHeldB = 0x2000, kHeldD = 0x8000;

// Draws that a call is about to take, predicted on a copy of the streams.
class CpuScriptTest : public tvos_test::CpuFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    StartCpuTest(12345);
    for (int s = 0; s < 2; ++s) {
      // Own and target stance and the neutral flag are read through this chain from character to
      // frame to state, so a test changes them by writing to State(slot). The records are members
      // of the fixture, and the pointers are good only as long as it lives.
      Chara(s).frame_record = &frames_[static_cast<size_t>(s)];
      frames_[static_cast<size_t>(s)].state = &states_[static_cast<size_t>(s)];
    }
    ResetCpuAi();
  }
  VdxState& State(int slot) { return states_[static_cast<size_t>(slot)]; }
  // The cell player takes a BattleChara, while row selection, the guard roll and the target search
  // are called with what Chara returns.
  BattleChara& C(int slot) { return BattleCharas[static_cast<size_t>(slot)]; }

  std::array<VdxFrame, 2> frames_{};
  std::array<VdxState, 2> states_{};
};

// A row that passes anywhere with this chance and weight.
CpfRow& Candidate(CpfWriter& w, int r, int32_t chance, int32_t weight) {
  // The row is returned by reference so that a caller can set one more field in the same
  // statement. Row 0 is no use as a candidate, because SelectScriptRow returns 0 for "no row".
  CpfRow& row = w.Row(r);
  row.chance = chance;
  row.weight = weight;
  return row;
}

// ---- loading ----

TEST_F(CpuScriptTest, LoadsAFileIntoItsBufferAndClearsItsState) {
  ScopedTempDir dir;
  CpfWriter w;
  w.GuardSkill(73);
  // The last cell of the last row is used because an error in the row or cell stride adds up to
  // its largest offset there. Four different flag bytes also expose a wrong byte order.
  Candidate(w, 99, 50, 7).cells[39].flags = 0x12345678;
  WriteFile("data/a.cpf", w.Bytes());
  // These leftovers must be gone after the load, otherwise the new script would start under the
  // old script's wait and cooldowns.
  CpuAiStates[1].wait = 9;
  CpuAiStates[1].cooldowns[4] = 3;
  EXPECT_EQ(LoadCpuAiFile(1, ".\\data\\a.cpf"), 1);
  EXPECT_EQ(CpuGuardSkill(1), 73);
  EXPECT_EQ(ReadCpuRowCondition(1, 99).weight, 7);
  EXPECT_EQ(ReadCpuRowCondition(1, 99).chance, 50);
  EXPECT_EQ(ReadCpuCell(1, 99, 39).flags, 0x12345678u);
  EXPECT_EQ(CpuAiStates[1].wait, 0);
  EXPECT_EQ(CpuAiStates[1].cooldowns[4], 0);
}

TEST_F(CpuScriptTest, HandMadeShortFileLeavesTheRestZero) {
  ScopedTempDir dir;
  // Guard skill 40, the header, then row 0 cell 0: action 7, hold 5, spread 0, flags 0x10.
  std::string bytes(188 + 28, '\0');
  bytes[0] = 40;
  // The offsets are written out by hand so that the layout is checked without CpfWriter: 188 bytes
  // come before the first cell, a cell is 28 bytes, and inside it the action is at 0, the hold at
  // 2 and the flags at 24.
  bytes[188] = 7;
  bytes[188 + 2] = 5;
  bytes[188 + 24] = 0x10;
  WriteFile("data/short.cpf", bytes);
  // Filling with 0xEE first proves that the zeros behind the file's 216 bytes are written by the
  // loader and were not there already.
  CpuScriptBuffers[0].fill(0xEE);
  EXPECT_EQ(LoadCpuAiFile(0, ".\\data\\short.cpf"), 1);
  EXPECT_EQ(CpuGuardSkill(0), 40);
  CpuCell c = ReadCpuCell(0, 0, 0);
  EXPECT_EQ(c.action, 7);
  EXPECT_EQ(c.hold, 5);
  EXPECT_EQ(c.flags, 0x10u);
  for (size_t i = bytes.size(); i < kCpuScriptSize; ++i) ASSERT_EQ(CpuScriptBuffers[0][i], 0) << i;
}

TEST_F(CpuScriptTest, LongerFileIsCutAtTheBufferSize) {
  ScopedTempDir dir;
  CpfWriter w;
  Candidate(w, 99, 1, 2);
  WriteFile("data/long.cpf", w.Bytes() + std::string(5000, '\x7F'));
  EXPECT_EQ(LoadCpuAiFile(2, ".\\data\\long.cpf"), 1);
  EXPECT_EQ(ReadCpuRowCondition(2, 99).weight, 2);
  // The appended bytes are all 0x7F, so a 0 in the last place shows that the buffer ends with the
  // script's own data and took nothing from the tail.
  EXPECT_EQ(CpuScriptBuffers[2][kCpuScriptSize - 1], 0);
}

TEST_F(CpuScriptTest, MissingFileLeavesTheBufferZeroSoTheCpuNeverGuardsOrRuns) {
  ScopedTempDir dir;
  CpuScriptBuffers[0].fill(0x55);
  EXPECT_EQ(LoadCpuAiFile(0, ".\\data\\none.cpf"), 0);
  for (uint8_t b : CpuScriptBuffers[0]) ASSERT_EQ(b, 0);
  // A guard skill of 0 and a script without candidates must both answer before they touch the
  // random stream. One extra draw here would shift the results of later draws.
  uint32_t before = Draws();
  EXPECT_FALSE(CpuGuardDecision(&Chara(0)));
  EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 0), 0);
  EXPECT_EQ(Draws(), before);
  // Only slots 0 to 3 have a buffer, so the numbers on either side of that range are refused with
  // 0.
  EXPECT_EQ(LoadCpuAiFile(4, ".\\data\\none.cpf"), 0);
  EXPECT_EQ(LoadCpuAiFile(-1, ".\\data\\none.cpf"), 0);
}

TEST_F(CpuScriptTest, LoadingPicksTheStyleFileThenThePlainNameAndTheSecondScript) {
  struct Case {
    const char* name;
    int slot;
    const char* file2;
    std::vector<std::string> files;  // on disk, each holding a distinct guard skill
    // All four buffers are listed, so a script that lands in the wrong slot fails the case as well
    // as one that is not loaded.
    std::array<int32_t, 4> skills;   // guard skill of each buffer afterwards (0 untouched)
  };
  // The guard skill written into a file is its position in `files` + 1.
  const Case cases[] = {
      {"style file first", 0, "0", {"data/hero_1.cpf", "data/hero.cpf"}, {1, 0, 0, 0}},
      {"plain name when the style file is missing", 0, "0", {"data/hero.cpf"}, {1, 0, 0, 0}},
      {"second name into slot + 2", 1, "pal", {"data/hero.cpf", "data/pal_1.cpf"}, {0, 1, 0, 2}},
      {"empty second name counts as a name", 0, "", {"data/hero.cpf", "data/.cpf"}, {1, 0, 2, 0}},
      {"second name starting with 0 counts as none", 0, "0pal", {"data/hero.cpf", "data/0pal.cpf"},
       {1, 0, 0, 0}},
      {"partner slot with a second name loads nothing", 2, "pal", {"data/hero.cpf"}, {0, 0, 0, 0}},
      {"partner slot without one loads its own", 3, "0", {"data/hero.cpf"}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own directory. The second case, for example, relies on the first case's
    // data/hero_1.cpf not being there.
    ScopedTempDir dir;
    for (size_t i = 0; i < c.files.size(); ++i) {
      CpfWriter w;
      // Counting from 1 keeps 0 free to mean that a buffer was not loaded.
      w.GuardSkill(static_cast<int32_t>(i + 1));
      WriteFile(c.files[i], w.Bytes());
    }
    // The buffers are globals and would otherwise carry the guard skills of the previous case into
    // this one.
    for (CpuScriptBuffer& b : CpuScriptBuffers) b.fill(0);
    CharaSelectList = std::make_unique<CharaSelectSlots>();
    auto entry = std::make_unique<CharaListEntry>();
    std::memset(entry.get(), 0, sizeof(CharaListEntry));
    std::strcpy(entry->File1, "hero");
    std::strcpy(entry->File2, c.file2);
    CharaSelectList->slots[7] = std::move(entry);
    BattleCharas[static_cast<size_t>(c.slot)].object.data_chara = 7;  // the files it plays
    // The type index forms the style suffix: 1 turns "hero" into hero_1.cpf, which is tried before
    // hero.cpf. The second name goes through the same two steps, as pal_1.cpf shows.
    BattleCharas[static_cast<size_t>(c.slot)].object.type_index = 1;
    // The result is 1 in all cases, also for the partner slot that loads nothing, so it cannot be
    // used to tell whether a buffer was filled.
    EXPECT_EQ(LoadCpuAiFiles(c.slot), 1);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(CpuGuardSkill(b), c.skills[static_cast<size_t>(b)]) << b;
  }
}

// Damaged and extreme scripts: every prefix length and scattered byte changes must load and
// play without reading outside the buffer, and the race must always end.
TEST_F(CpuScriptTest, MutatedScriptsLoadAndPlaySafely) {
  ScopedTempDir dir;
  CpfWriter w;
  w.GuardSkill(60);
  for (int r = 1; r < 100; ++r) {
    // Row 1 sets the winning mark at the largest int32 while the other weights are only 0 to 4.
    // Rows 7, 14 and so on have chance 0. If row 1 drops out after a mutation or a cooldown, the
    // race may be left with weights that grow very slowly.
    CpfRow& row = Candidate(w, r, r % 7 == 0 ? 0 : 60, r == 1 ? 0x7FFFFFFF : r % 5);
    for (int c = 0; c < 40; ++c) {
      CpfCell& cell = row.cells[static_cast<size_t>(c)];
      // The remainder by 21 runs through actions 0 to 20, so the branch, the latches and the codes
      // without input all occur.
      cell.action = static_cast<uint8_t>((r + c) % 21);
      cell.hold = static_cast<int16_t>(c % 3);
      cell.spread = static_cast<int16_t>(c % 4 - 1);
      // For a branch the fields hold, spread, command and busy are four row numbers. Command names
      // the row itself here, which makes jumps in a circle possible, and busy lies far outside the
      // 100 rows.
      cell.command = static_cast<int16_t>(r);  // branch rows for action 19
      cell.field8 = 150;
      cell.busy = static_cast<uint16_t>(0xFFFF - c);
      cell.flags = c == 39 ? 0 : 0x10;
    }
  }
  const std::string good = w.Bytes();
  uint32_t seed = 1;
  // A small generator of its own, with 32-bit wraparound, makes the same damage in each run and
  // leaves the game's random streams alone, so a failing trial can be repeated.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int trial = 0; trial < 60; ++trial) {
    std::string bytes = good;
    // One trial in three is cut to a random length. The length may come out as 0, which is why the
    // loop below tests for an empty string before it takes a remainder by the size.
    if (trial % 3 == 0) bytes.resize(next() % good.size());
    for (int k = 0; k < 200 && !bytes.empty(); ++k) {
      // The shift takes the byte from the upper half of the number, because the low bits of such a
      // generator repeat after short periods.
      bytes[next() % bytes.size()] = static_cast<char>(next() >> 16);
    }
    WriteFile("data/m.cpf", bytes);
    ASSERT_EQ(LoadCpuAiFile(0, ".\\data\\m.cpf"), 1);
    // The script that ran in the previous trial must not go on inside the new buffer.
    ResetCpuAi();
    for (int frame = 0; frame < 120; ++frame) {
      // One frame of CPU play: cooldowns run down first, then the running cell advances, and the
      // selection gets the hold counter left by that step. A chosen row starts at cell 0 and
      // replaces the running one.
      TickRowCooldowns(0);
      StepCpuCell(&C(0));
      int32_t row = SelectScriptRow(&Chara(0), 0, Chara(0).cpu_hold_counter);
      ASSERT_GE(row, 0);
      ASSERT_LT(row, kCpuScriptRowCount);
      if (row != 0) StartCpuCell(&C(0), row, 0, 0);
      // The row and cell are used to address the script buffer, so they must stay in range even
      // when a damaged branch names a row that does not exist.
      ASSERT_GE(Chara(0).cpu_script_row, 0);
      ASSERT_LT(Chara(0).cpu_script_row, kCpuScriptRowCount);
      ASSERT_LT(Chara(0).cpu_script_cell, kCpuRowCellCount);
      ASSERT_LE(Chara(0).cpu_command_request, 3);
    }
  }
}

// Each call compared with the draw it takes, over many draws, so a wrong threshold shows.
void ExpectRollsAgainst(const std::function<bool()>& roll, int32_t value, int draws_per_call) {
  for (int i = 0; i < 300; ++i) {
    // The next draw is read from a copy of the stream, so the call under test still receives it.
    std::vector<int32_t> next = PeekDraws(1);
    uint32_t before = g_RandomStreams.draw_count;
    bool got = roll();
    ASSERT_EQ(g_RandomStreams.draw_count - before, static_cast<uint32_t>(draws_per_call));
    // A roll that can never succeed must say no without drawing, so that case is told apart from a
    // roll that drew and failed.
    if (draws_per_call == 0) {
      ASSERT_FALSE(got);
    } else {
      // The comparison includes the limit: value 15 succeeds on remainders 0 to 15, which is 16 of
      // 100. A limit wrong by one changes a single remainder, and 300 draws should meet it about
      // three times.
      ASSERT_EQ(got, next[0] % 100 <= value) << next[0];
    }
  }
}

// Values at the ends of the 32-bit range: the guard roll caps, the chance sum and the race's
// accumulators do not overflow, and a race among rows of very unequal weights still ends.
TEST_F(CpuScriptTest, ExtremeFieldValuesStaySafe) {
  CpfWriter w;
  // Only the exact skill 100 means "always". A skill above it goes through the normal formula and
  // ends at the cap of 80, and adding the formula's bonus to this value in 32 bits would overflow.
  w.GuardSkill(0x7FFFFFFF);
  Candidate(w, 1, 0, 0x7FFFFFFF);            // sets the winning mark, never picked
  Candidate(w, 2, 0x7FFFFFFF, 0x7FFFFFFE);   // wins on its second pick
  Candidate(w, 3, 0x7FFFFFFF, 1);            // would need about 2^31 picks
  Use(w);
  ExpectRollsAgainst([&] { return CpuGuardDecision(&Chara(0)); }, 80, 1);
  for (int i = 0; i < 20; ++i) {
    // Clears the cooldowns and the wait left by the previous selection, which could keep the rows
    // out of this one.
    CpuAiStates[0] = {};
    int32_t row = SelectScriptRow(&Chara(0), 0, 0);
    // Row 2 adds 0x7FFFFFFE per hit. One hit is 1 short of the mark, and the second takes the sum
    // past the int32 range, so the accumulator must not wrap. Row 0 is accepted because a race may
    // also end without a winner.
    EXPECT_TRUE(row == 0 || row == 2 || row == 3) << row;
  }
  // Chances that add up to 0 in 32 bits keep every row out.
  CpfWriter zero;
  Candidate(zero, 4, static_cast<int32_t>(0x80000000u), 1);
  Candidate(zero, 5, static_cast<int32_t>(0x80000000u), 1);
  Use(zero);
  CpuAiStates[0] = {};
  uint32_t before = Draws();
  EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 0), 0);
  EXPECT_EQ(Draws(), before);
}

// ---- difficulty ----

TEST_F(CpuScriptTest, EffectiveDifficultyAndWaitFrames) {
  struct Case {
    uint32_t mode;
    int32_t difficulty, position;
    int32_t effective, wait;
  };
  // In arcade mode the route position lowers the setting: by 2 at position 0, by 1 at positions 1
  // and 2, and by nothing from 3 on. Difficulty 2 at position 0 therefore plays as 0 and waits 60
  // frames. Versus and training ignore the position. The waits for -2 to 4 are 125, 90, 60, 40,
  // 15, 8 and 0.
  const Case cases[] = {
      {kGameModeVersus, 2, 0, 2, 15},   {kGameModeVersus, 4, 0, 4, 0},
      {kGameModeVersus, 0, 0, 0, 60},   {kGameModeArcade, 2, 0, 0, 60},
      {kGameModeArcade, 2, 1, 1, 40},   {kGameModeArcade, 2, 2, 1, 40},
      {kGameModeArcade, 2, 3, 2, 15},   {kGameModeArcade, 3, 5, 3, 8},
      {kGameModeArcade, 0, 0, -2, 125}, {kGameModeArcade, 0, 1, -1, 90},
      {kGameModeTraining, 0, 0, 0, 60},
  };
  LocalPlayerSide = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " d" << c.difficulty << " p" << c.position);
    GameMode = c.mode;
    g_BattleRules.difficulty = c.difficulty;
    SideProgress[1].route_position = c.position;
    // The other side gets position 7, which lowers nothing. Reading the wrong side would give 2
    // instead of 0 for arcade difficulty 2 at position 0.
    SideProgress[0].route_position = 7;
    EXPECT_EQ(EffectiveDifficulty(), c.effective);
    EXPECT_EQ(CpuWaitFrames(), c.wait);
  }
  // These globals outlive the fixture, so they are put back for the tests that follow.
  LocalPlayerSide = 0;
  SideProgress = {};
}

TEST_F(CpuScriptTest, ThreatChanceByDifficulty) {
  struct Case {
    int32_t which, difficulty;  // versus mode, so the effective difficulty
    int32_t value;              // -1 never, without a draw
  };
  // The two kinds of chance start at different levels: kind 0 can succeed from difficulty 1 and
  // kind 1 only from difficulty 2.
  const Case cases[] = {{0, 0, -1}, {0, 1, 10}, {0, 2, 15}, {0, 3, 30}, {0, 4, 40},
                        {1, 0, -1}, {1, 1, -1}, {1, 2, 35}, {1, 3, 40}, {1, 4, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.which << " d" << c.difficulty);
    g_BattleRules.difficulty = c.difficulty;
    ExpectRollsAgainst([&] { return CpuChance(c.which); }, c.value, c.value < 0 ? 0 : 1);
  }
  GameMode = kGameModeArcade;
  // Arcade position 0 brings the setting down to -2. Negative levels must be refused like level 0,
  // without a draw.
  g_BattleRules.difficulty = 0;  // effective -2
  ExpectRollsAgainst([] { return CpuChance(0); }, -1, 0);
}

TEST_F(CpuScriptTest, GuardRollBySkillAndDifficulty) {
  struct Case {
    int32_t skill;
    uint32_t mode;
    int32_t difficulty;
    int32_t value;  // -1: never, without a draw
  };
  // With d as the effective difficulty, the limit is max(0, skill + 8 * d - 24) + 8, at most 80.
  // Skill 50 at d = 4 gives 50 + 32 - 24 + 8 = 66, and skill 90 gives 106, which is cut to 80.
  // Skills 0 and 100 bypass the formula and mean never and always.
  const Case cases[] = {
      {0, kGameModeVersus, 4, -1},
      {100, kGameModeVersus, 0, 100},
      {100, kGameModeArcade, 0, 100},   // effective -2: still always, one draw
      {50, kGameModeVersus, 2, 50},     // 50 + 16 - 24 + 8
      {50, kGameModeVersus, 4, 66},
      {90, kGameModeVersus, 4, 80},     // capped
      {10, kGameModeVersus, 0, 8},      // max(0, -14) + 8
      {60, kGameModeArcade, 0, 28},     // -2: max(0, 60 - 40) + 8
      {30, kGameModeArcade, 0, 8},      // -2: max(0, -10) + 8
      {99, kGameModeArcade, 1, 75},     // -1: 99 - 32 + 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "skill " << c.skill << " mode " << c.mode << " d"
                                    << c.difficulty);
    GameMode = c.mode;
    g_BattleRules.difficulty = c.difficulty;
    SideProgress[0].route_position = 0;
    CpfWriter w;
    w.GuardSkill(c.skill);
    Use(w);
    ExpectRollsAgainst([&] { return CpuGuardDecision(&Chara(0)); }, c.value, c.value < 0 ? 0 : 1);
  }
}

// ---- selection ----

TEST_F(CpuScriptTest, MaximumWeightWinsOnItsFirstPick) {
  CpfWriter w;
  // As the only candidate the row sets the winning mark with its own weight of 40, so one hit is
  // enough. The race still spends a draw on choosing among one row.
  Candidate(w, 5, 100, 40);
  Use(w);
  uint32_t before = Draws();
  EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 0), 5);
  EXPECT_EQ(Draws() - before, 2u);  // one race round, the chance roll
}

TEST_F(CpuScriptTest, HalfWeightNeedsTwoPicksAndAChanceZeroRowNeverWins) {
  CpfWriter w;
  // The count of 2 decides the remainder taken in each round, but a row with chance 0 is skipped
  // when the hit row is looked up. Even draws therefore land on row 8 and odd draws on nobody, and
  // those rounds are lost.
  Candidate(w, 3, 0, 20);   // raises the count and the maximum weight, never counted
  Candidate(w, 8, 100, 10);
  Use(w);
  for (int trial = 0; trial < 40; ++trial) {
    // Rounds with k = 1 hit row 8; it wins on the second such round.
    std::vector<int32_t> draws = PeekDraws(200);
    uint32_t expected = 0;
    // Works out the number of rounds in advance. Row 8 adds 10 per hit towards the mark of 20, so
    // remainders 1, 0, 1, 0 make four rounds. The chance roll after the race brings the total to
    // five draws.
    for (int hits = 0; hits < 2; ++expected) hits += draws[expected] % 2 == 0 ? 1 : 0;
    CpuAiStates[0] = {};
    uint32_t before = Draws();
    EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 0), 8);
    EXPECT_EQ(Draws() - before, expected + 1);
  }
}

TEST_F(CpuScriptTest, WinnerCooldownAndTheRefusedRoll) {
  struct Case {
    const char* name;
    int32_t chance, cooldown;
    int32_t row, wait;
  };
  // Chance -1 is not 0, so the row takes part in the race and wins it, but no remainder is at or
  // below -1 and the roll refuses it. Chance 0 would keep it out of the race and never reach this
  // path.
  const Case cases[] = {
      {"accepted", 100, 30, 6, 0},
      {"refused without cooldown: no wait", -1, 0, 0, 0},
      {"refused with cooldown: the wait of the difficulty", -1, 30, 0, 15},
      // Only the low 16 bits count down, but the whole field decides the wait.
      {"refused with a cooldown above 16 bits", -1, 0x10000, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CpfWriter w;
    Candidate(w, 6, c.chance, 1).cooldown = c.cooldown;
    Use(w);
    CpuAiStates[0] = {};
    EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 0), c.row);
    // The cooldown is set as soon as the row wins, also when the chance roll then refuses it. Only
    // 16 bits are stored, so 0x10000 becomes 0.
    EXPECT_EQ(CpuAiStates[0].cooldowns[6], c.cooldown & 0xFFFF);
    EXPECT_EQ(CpuAiStates[0].wait, c.wait);
  }
  // A cooling row is skipped until its cooldown has run down.
  CpfWriter w;
  Candidate(w, 6, 100, 1).cooldown = 2;
  Use(w);
  CpuAiStates[0] = {};
  EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 0), 6);
  EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 0), 0);
  // The cooldown goes from 2 to 1 here, which still blocks the row. The second tick brings it to 0
  // and frees it.
  TickRowCooldowns(0);
  EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 0), 0);
  TickRowCooldowns(0);
  EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 0), 6);
}

TEST_F(CpuScriptTest, InterruptibleRows) {
  CpfWriter w;
  // The field acts in two ways: while this row runs it may be replaced, and while another row runs
  // this one may not come in as the replacement.
  Candidate(w, 2, 100, 1).interruptible = 1;
  Candidate(w, 4, 100, 1);
  Use(w);
  // Nothing runs: both are candidates.
  std::set<int32_t> seen;
  for (int i = 0; i < 30; ++i) seen.insert(SelectScriptRow(&Chara(0), 0, 0));
  EXPECT_EQ(seen, (std::set<int32_t>{2, 4}));
  // Row 4 runs: it may not be replaced, and no draw is taken.
  Chara(0).cpu_script_row = 4;
  uint32_t before = Draws();
  // The third argument is the hold counter of the running cell. A value above 0 together with a
  // script row means that something is running.
  EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 5), 0);
  EXPECT_EQ(Draws(), before);
  // Row 2 runs: another row may replace it, but never an interruptible one.
  Chara(0).cpu_script_row = 2;
  for (int i = 0; i < 30; ++i) EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 5), 4);
}

TEST_F(CpuScriptTest, RowConditions) {
  struct Case {
    const char* name;
    std::function<void(CpfRow&)> row;
    // Changes the battle after the script is in place. The arguments are slot 0 and its target in
    // slot 1, followed by their two states.
    std::function<void(BattleObject& self, BattleObject& target, VdxState& own,
                       VdxState& other)> world;
    bool passes;
  };
  auto none = [](BattleObject&, BattleObject&, VdxState&, VdxState&) {};
  // Target fields count only once a distance band is given, so the target cases set distance_max
  // to 500 to switch them on. The life cases rest on a full life of 11400: half is 5700, and a
  // sixteenth is 712.5, cut to 712. Codes 1 and 4 include their limit, and code 5 asks for exactly
  // full life.
  const Case cases[] = {
      {"no conditions", [](CpfRow&) {}, none, true},
      {"no target fields without a distance band",
       [](CpfRow& r) { r.target_stance = 2; r.target_neutral = 1; r.target_juggle = 1; },
       [](BattleObject&, BattleObject& t, VdxState&, VdxState&) { t.hit_stun = -1; }, true},
      {"distance band met", [](CpfRow& r) { r.distance_min = 100; r.distance_max = 200; }, none,
       true},  // 32768 >> 8 = 128
      {"distance band missed", [](CpfRow& r) { r.distance_min = 129; r.distance_max = 200; },
       none, false},
      {"max below min never finds a target",
       [](CpfRow& r) { r.distance_min = 200; r.distance_max = 100; }, none, false},
      {"target stance airborne",
       [](CpfRow& r) { r.distance_max = 500; r.target_stance = 2; },
       [](BattleObject&, BattleObject&, VdxState&, VdxState& o) { o.stance = 1; }, true},
      {"target stance crouching fails on a standing target",
       [](CpfRow& r) { r.distance_max = 500; r.target_stance = 4; }, none, false},
      {"target neutral 1", [](CpfRow& r) { r.distance_max = 500; r.target_neutral = 1; },
       [](BattleObject&, BattleObject&, VdxState&, VdxState& o) { o.neutral = 1; }, true},
      {"target neutral 2 on a neutral target",
       [](CpfRow& r) { r.distance_max = 500; r.target_neutral = 2; },
       [](BattleObject&, BattleObject&, VdxState&, VdxState& o) { o.neutral = 1; }, false},
      {"target juggle with bounce 2",
       [](CpfRow& r) { r.distance_max = 500; r.target_juggle = 1; },
       [](BattleObject&, BattleObject& t, VdxState&, VdxState&) { t.juggle_count = 2; }, true},
      {"target juggle with bounce 3",
       [](CpfRow& r) { r.distance_max = 500; r.target_juggle = 1; },
       [](BattleObject&, BattleObject& t, VdxState&, VdxState&) { t.juggle_count = 3; }, false},
      {"target juggle in a knock-down",
       [](CpfRow& r) { r.distance_max = 500; r.target_juggle = 1; },
       [](BattleObject&, BattleObject& t, VdxState&, VdxState&) { t.hit_stun = -1; }, false},
      {"own stance not airborne", [](CpfRow& r) { r.own_stance = 1; },
       [](BattleObject&, BattleObject&, VdxState& s, VdxState&) { s.stance = 2; }, true},
      {"own stance standing while crouching", [](CpfRow& r) { r.own_stance = 3; },
       [](BattleObject&, BattleObject&, VdxState& s, VdxState&) { s.stance = 2; }, false},
      {"unknown own stance code is any", [](CpfRow& r) { r.own_stance = 9; }, none, true},
      {"attack nearby without an attack", [](CpfRow& r) { r.attack_nearby = 1; }, none, false},
      {"pattern and any frame", [](CpfRow& r) { r.pattern_test = 1; r.pattern = 7; r.frame = 255; },
       [](BattleObject& s, BattleObject&, VdxState&, VdxState&) { s.pattern = 7; s.frame = 3; },
       true},
      {"pattern with the wrong frame",
       [](CpfRow& r) { r.pattern_test = 1; r.pattern = 7; r.frame = 2; },
       [](BattleObject& s, BattleObject&, VdxState&, VdxState&) { s.pattern = 7; s.frame = 3; },
       false},
      {"life at half", [](CpfRow& r) { r.own_life = 1; },
       [](BattleObject& s, BattleObject&, VdxState&, VdxState&) { s.life = 5700; }, true},
      {"life above half", [](CpfRow& r) { r.own_life = 1; },
       [](BattleObject& s, BattleObject&, VdxState&, VdxState&) { s.life = 5701; }, false},
      {"life at a sixteenth", [](CpfRow& r) { r.own_life = 4; },
       [](BattleObject& s, BattleObject&, VdxState&, VdxState&) { s.life = 712; }, true},
      {"life full", [](CpfRow& r) { r.own_life = 5; }, none, true},
      {"life not full", [](CpfRow& r) { r.own_life = 5; },
       [](BattleObject& s, BattleObject&, VdxState&, VdxState&) { s.life = 11399; }, false},
      {"minimum difficulty above the rules", [](CpfRow& r) { r.minimum_difficulty = 3; }, none,
       false},
      {"minimum difficulty uses the rules, not the effective value",
       [](CpfRow& r) { r.minimum_difficulty = 2; },
       [](BattleObject&, BattleObject&, VdxState&, VdxState&) {
         GameMode = kGameModeArcade;  // position 0 lowers the effective difficulty to 0
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs the set-up again for each case, so that the seed and the CPU state start over and no
    // cooldown or running script is carried along.
    SetUp();
    CpfWriter w;
    // The base row passes anywhere with chance 100, so a result of 0 can only come from the
    // condition that the case adds.
    c.row(Candidate(w, 9, 100, 1));
    Use(w);
    c.world(Chara(0), Chara(1), State(0), State(1));
    EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 0), c.passes ? 9 : 0);
  }
}

TEST_F(CpuScriptTest, GaugeConditions) {
  struct Case {
    int32_t condition;
    uint8_t mode;
    int32_t circuit;  // third = 10000
    bool passes;
  };
  // In mode 0 the circuit decides: condition 1 wants less than a third, 2 at least one third and 3
  // at least two thirds. A mode such as 1 or 2 meets 2 or 3 even with an empty circuit. Condition
  // 4 passes in mode 3 but not in mode 0 with a full circuit, 5 does the reverse, and 6 accepts
  // mode 255, which the other conditions tested with it refuse.
  const Case cases[] = {
      {1, 0, 9999, true},   {1, 0, 10000, false}, {1, 1, 0, false},
      {2, 0, 9999, false},  {2, 0, 10000, true},  {2, 2, 0, true},
      {3, 0, 19999, false}, {3, 0, 20000, true},  {3, 1, 0, true},
      {4, 0, 30000, false}, {4, 3, 0, true},      {5, 3, 0, false},
      {5, 0, 0, true},      {6, 255, 0, true},    {1, 255, 0, false},
      {2, 255, 30000, false}, {4, 255, 0, false}, {5, 255, 0, false},
  };
  // The thirds come from this maximum, so the pairs 9999 and 10000, and 19999 and 20000, lie on
  // either side of a limit.
  BattleTypeParams[0].MagicCircuitMax = 30000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.condition << " mode " << int{c.mode} << " circuit "
                                    << c.circuit);
    CpfWriter w;
    Candidate(w, 9, 100, 1).gauge_condition = c.condition;
    Use(w);
    CpuAiStates[0] = {};
    Chara(0).gauge_mode = c.mode;
    Chara(0).magic_circuit = c.circuit;
    EXPECT_EQ(SelectScriptRow(&Chara(0), 0, 0), c.passes ? 9 : 0);
  }
}

// ---- target search ----

TEST_F(CpuScriptTest, TargetSearch) {
  PlaceCharacters(4);  // slots 1 and 3 are the other side of slot 0
  BattleObject& self = Chara(0);
  self.x = 0;
  self.y = 0;
  Chara(1).x = 256 * 50;
  Chara(3).x = -256 * 50;  // equal distance: the lower slot wins
  // A band of 0 to 0 means no limit, so only the distance decides. Positions carry 256 steps per
  // distance unit.
  EXPECT_EQ(FindTargetInBox(&self, 0, 0, 0, 0), &Chara(1));
  Chara(3).x = -256 * 49;
  EXPECT_EQ(FindTargetInBox(&self, 0, 0, 0, 0), &Chara(3));
  Chara(3).standby = 1;  // standing by: out of the search
  EXPECT_EQ(FindTargetInBox(&self, 0, 0, 0, 0), &Chara(1));
  // Slot 1 stands 50 units away, just short of the lower limit of 51. A distance band with its
  // ends reversed, as in the next check, also finds nobody.
  EXPECT_EQ(FindTargetInBox(&self, 51, 100, 0, 0), nullptr);
  EXPECT_EQ(FindTargetInBox(&self, 60, 10, 0, 0), nullptr);
  // The height band: own y minus the target's, positive for a target above.
  Chara(1).y = -256 * 10;
  // The difference is 0 - (-10) = 10 units, inside 5 to 15. Unlike the distance band, a reversed
  // height band is ignored and does not exclude the target.
  EXPECT_EQ(FindTargetInBox(&self, 0, 100, 5, 15), &Chara(1));
  EXPECT_EQ(FindTargetInBox(&self, 0, 100, -15, -5), nullptr);
  EXPECT_EQ(FindTargetInBox(&self, 0, 100, 15, 5), &Chara(1));  // reversed band: none given
  // Only the other side.
  Chara(1).team = 0;
  // Slot 1 now shares the searcher's team and slot 3 is still standing by, so nobody is left.
  EXPECT_EQ(FindTargetInBox(&self, 0, 0, 0, 0), nullptr);
}

// ---- cells ----

// A row from the given cells; the rest of the row is empty.
void PutRow(CpfWriter& w, int r, std::initializer_list<CpfCell> cells) {
  // Cells are stored from cell 0 on in the order given, which is the order in which the cell
  // player runs them.
  size_t i = 0;
  for (const CpfCell& c : cells) w.Row(r).cells[i++] = c;
}

TEST_F(CpuScriptTest, HoldsLastTheirFramesThenTheNextCellStarts) {
  struct Case {
    int16_t hold;
    int steps_in_cell;  // steps after the start that stay in cell 0
  };
  // The frame that starts a cell counts as the first frame of its hold. Hold 5 is the start plus
  // four steps, and the fifth step moves on. Hold 0 lasts one frame, the same as hold 1.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hold);
    CpfWriter w;
    CpfCell first;
    first.action = 1;  // forward
    first.hold = c.hold;
    first.direction = 1;
    CpfCell second;
    second.hold = 3;
    PutRow(w, 4, {first, second});
    Use(w);
    ResetCpuAi();
    StartCpuCell(&C(0), 4, 0, 0);
    EXPECT_EQ(Chara(0).raw_direction, 6);
    for (int i = 0; i < c.steps_in_cell; ++i) {
      // Cleared before each step, so the 6 checked below must have been written by that step and
      // is not left from the start.
      Chara(0).raw_direction = 0;
      StepCpuCell(&C(0));
      ASSERT_EQ(Chara(0).cpu_script_cell, 0);
      EXPECT_EQ(Chara(0).raw_direction, 6);  // the held direction
    }
    StepCpuCell(&C(0));
    EXPECT_EQ(Chara(0).cpu_script_cell, 1);
    EXPECT_EQ(Chara(0).cpu_hold_counter, 3);
  }
}

TEST_F(CpuScriptTest, HoldSpreadDrawsOnlyWhenPositive) {
  struct Case {
    int16_t spread;
    int draws;
  };
  for (const Case& c : {Case{0, 0}, Case{-3, 0}, Case{7, 1}}) {
    SCOPED_TRACE(c.spread);
    CpfWriter w;
    CpfCell cell;
    cell.hold = 4;
    cell.spread = c.spread;
    PutRow(w, 4, {cell});
    Use(w);
    std::vector<int32_t> next = PeekDraws(1);
    uint32_t before = Draws();
    StartCpuCell(&C(0), 4, 0, 0);
    EXPECT_EQ(Draws() - before, static_cast<uint32_t>(c.draws));
    // The extra time is the draw's remainder by the spread, so hold 4 with spread 7 lasts 4 to 10
    // frames. A spread of 0 or below must skip the draw, since a remainder by 0 is undefined.
    EXPECT_EQ(Chara(0).cpu_hold_counter, 4 + (c.draws ? next[0] % c.spread : 0));
  }
}

TEST_F(CpuScriptTest, BranchCells) {
  // No branch rows: a neutral input for 10 frames, then the next cell.
  CpfWriter w;
  CpfCell branch;
  branch.action = kCpuActionBranch;
  CpfCell after;
  after.action = 3;  // down
  after.hold = 2;
  PutRow(w, 4, {branch, after});
  // Branches to rows 6 and 8 (and 0 and 150, which are left out).
  CpfCell jump;
  jump.action = kCpuActionBranch;
  jump.hold = 6;
  jump.spread = 0;
  jump.command = 150;
  // A branch reads its targets from hold, spread, command and busy. This one lists 6, 0, 150 and
  // 8, of which 6 and 8 can be used.
  jump.busy = 8;
  PutRow(w, 5, {jump});
  CpfCell six, eight;
  six.action = 7;
  six.hold = 4;
  eight.action = 8;
  eight.hold = 4;
  PutRow(w, 6, {six});
  PutRow(w, 8, {eight});
  // A row that branches to itself.
  CpfCell self_jump;
  self_jump.action = kCpuActionBranch;
  self_jump.hold = 9;
  PutRow(w, 9, {self_jump});
  Use(w);

  Chara(0).raw_direction = 4;
  uint32_t before = Draws();
  StartCpuCell(&C(0), 4, 0, 0);
  EXPECT_EQ(Draws(), before);
  EXPECT_EQ(Chara(0).raw_direction, 0);
  EXPECT_EQ(Chara(0).cpu_hold_counter, 10);
  // The start used the first of the 10 frames, so nine steps stay in the cell and the tenth leaves
  // it.
  for (int i = 0; i < 9; ++i) StepCpuCell(&C(0));
  EXPECT_EQ(Chara(0).cpu_script_cell, 0);
  StepCpuCell(&C(0));
  EXPECT_EQ(Chara(0).cpu_script_cell, 1);
  EXPECT_EQ(Chara(0).raw_direction, 2);

  std::set<int32_t> rows;
  for (int i = 0; i < 40; ++i) {
    std::vector<int32_t> next = PeekDraws(1);
    StartCpuCell(&C(0), 5, 0, 0);
    // The remainder is taken by the number of usable rows, 2, and not by the four fields. Dropping
    // 0 and 150 must keep the order, so remainder 0 is row 6 and remainder 1 is row 8.
    int32_t expected = next[0] % 2 == 0 ? 6 : 8;
    ASSERT_EQ(Chara(0).cpu_script_row, expected);
    EXPECT_EQ(Chara(0).cpu_script_cell, 0);
    EXPECT_EQ(Chara(0).cpu_hold_counter, 4);
    // The mask leaves only the new presses of A and B. Action 7 in row 6 presses A and action 8 in
    // row 8 presses B, which proves that the target's first cell ran within the same call.
    EXPECT_EQ(Chara(0).buttons & 0x3, expected == 6 ? 0x1u : 0x2u);
    rows.insert(expected);
  }
  EXPECT_EQ(rows.size(), 2u);

  // Jumping without end is cut off: the cell then holds a neutral input.
  before = Draws();
  StartCpuCell(&C(0), 9, 0, 0);
  // Each jump draws even with a single target, so the number of draws equals the number of jumps
  // before the limit. Without that limit the call would never return.
  EXPECT_EQ(Draws() - before, static_cast<uint32_t>(kCpuScriptRowCount));
  EXPECT_EQ(Chara(0).cpu_script_row, 9);
  EXPECT_EQ(Chara(0).cpu_hold_counter, 10);
}

TEST_F(CpuScriptTest, ContactEndsTheCell) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint8_t contact_flag;
    uint16_t contact_word;
    int row_after, cell_after;  // after one step
  };
  // Flag 0x4 makes the cell watch for contact. The contact word must then be non-zero, or have its
  // bit 0x2 set if 0x8 is given as well. Flag 0x1 turns the move to the next cell into a stop. The
  // hold of 20 is long enough that one step cannot end the cell by time.
  const Case cases[] = {
      {"no contact: the hold goes on", 0x4, 0, 0, 4, 0},
      {"contact flag, word 0: waits", 0x4, 1, 0, 4, 0},
      {"contact word set: next cell", 0x4, 1, 0x1, 4, 1},
      {"contact word set with 0x1: stop", 0x5, 1, 0x1, 0, 0},
      {"with 0x8 the word needs bit 2", 0xC, 1, 0x1, 4, 0},
      {"with 0x8 and bit 2", 0xC, 1, 0x2, 4, 1},
      {"without 0x4 contact is ignored", 0x0, 1, 0x3, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CpfWriter w;
    CpfCell cell;
    cell.action = 2;
    cell.hold = 20;
    cell.flags = c.flags;
    cell.direction = 2;
    CpfCell next;
    next.hold = 5;
    PutRow(w, 4, {cell, next});
    Use(w);
    ResetCpuAi();
    StartCpuCell(&C(0), 4, 0, 0);
    // The start must leave the contact flag clear, otherwise an earlier contact would count for
    // the new cell.
    EXPECT_EQ(Chara(0).contact_flag, 0);
    Chara(0).contact_flag = c.contact_flag;
    Chara(0).contact_word = c.contact_word;
    Chara(0).raw_direction = 0;
    StepCpuCell(&C(0));
    EXPECT_EQ(Chara(0).cpu_script_row, c.row_after);
    EXPECT_EQ(Chara(0).cpu_script_cell, c.cell_after);
    // Once contact is made under 0x4 the held input is no longer written.
    bool holds = !(c.flags & 0x4) || c.contact_flag == 0;
    if (c.row_after == 4 && c.cell_after == 0) {
      // Direction code 2 holds 4. The word was set to 0 before the step, so it stays 0 when the
      // hold is no longer written.
      EXPECT_EQ(Chara(0).raw_direction, holds ? 4 : 0);
    }
  }
}

TEST_F(CpuScriptTest, StopFlagsAndTheEndOfTheRow) {
  for (uint32_t flag : {0x1u, 0x2u}) {
    SCOPED_TRACE(flag);
    CpfWriter w;
    CpfCell cell;
    cell.hold = 1;
    cell.flags = flag;
    // The second, identical cell gives the row somewhere to go, so ending up in row 0 is the work
    // of the flag.
    PutRow(w, 4, {cell, cell});
    Use(w);
    StartCpuCell(&C(0), 4, 0, 0);
    Chara(0).raw_direction = 6;
    Chara(0).buttons = 0x1001;
    StepCpuCell(&C(0));
    EXPECT_EQ(Chara(0).cpu_script_row, 0);
    // The stop must also drop what is held, otherwise the character would go on walking or
    // pressing with no script running.
    EXPECT_EQ(Chara(0).raw_direction, 0);
    EXPECT_EQ(Chara(0).buttons, 0u);
  }
  // Forty cells without a stop: the row ends after its last cell.
  CpfWriter w;
  for (CpfCell& c : w.Row(4).cells) c.hold = 1;
  Use(w);
  StartCpuCell(&C(0), 4, 0, 0);
  for (int i = 0; i < 39; ++i) {
    // With a hold of 1 each step advances one cell: 39 steps lead to cell 39, and the fortieth
    // ends the row.
    StepCpuCell(&C(0));
    ASSERT_EQ(Chara(0).cpu_script_cell, i + 1);
  }
  StepCpuCell(&C(0));
  EXPECT_EQ(Chara(0).cpu_script_row, 0);
  EXPECT_EQ(Chara(0).cpu_script_cell, 0);
  // While no row runs the step works through row 0, which the loader left empty, and ends at
  // its end without drawing.
  uint32_t before = Draws();
  for (int i = 0; i < 100; ++i) StepCpuCell(&C(0));
  EXPECT_EQ(Draws(), before);
  EXPECT_EQ(Chara(0).cpu_script_row, 0);
  EXPECT_LT(Chara(0).cpu_script_cell, kCpuRowCellCount);
}

TEST_F(CpuScriptTest, ProximityStopsTheRow) {
  CpfWriter w;
  CpfCell cell;
  cell.hold = 30;
  cell.flags = kCpuCellProximityStop;
  PutRow(w, 4, {cell});
  Use(w);
  struct Case {
    int32_t distance_units;
    uint8_t standby;
    bool stops;
  };
  // The limit is included: 45 units stops the row and 46 does not. A target that is standing by
  // does not count, even at 10 units. The hold of 30 rules out an end by time.
  for (const Case& c : {Case{46, 0, false}, Case{45, 0, true}, Case{10, 1, false}}) {
    SCOPED_TRACE(c.distance_units);
    Chara(0).x = 0;
    Chara(1).x = c.distance_units * 256;
    Chara(1).standby = c.standby;
    StartCpuCell(&C(0), 4, 0, 0);
    StepCpuCell(&C(0));
    EXPECT_EQ(Chara(0).cpu_script_row, c.stops ? 0 : 4);
  }
}

TEST_F(CpuScriptTest, BusyOnlyCellsStartOnlyWhileBusy) {
  CpfWriter w;
  CpfCell cell;
  cell.action = 7;
  cell.hold = 3;
  cell.busy = 1;
  PutRow(w, 4, {cell});
  Use(w);
  State(0).neutral = 1;
  StartCpuCell(&C(0), 4, 0, 0);
  // A refused start drops the whole row and does not wait for the character to become busy.
  EXPECT_EQ(Chara(0).cpu_script_row, 0);
  EXPECT_EQ(Chara(0).buttons, 0u);
  State(0).neutral = 0;
  StartCpuCell(&C(0), 4, 0, 0);
  EXPECT_EQ(Chara(0).cpu_script_row, 4);
  EXPECT_EQ(Chara(0).buttons, kHeldA | 0x1u);
}

TEST_F(CpuScriptTest, CellActions) {
  struct Case {
    uint8_t action;
    uint8_t direction;
    uint32_t buttons;  // from no buttons held
  };
  // Actions 1 to 6 are directions, 7 to 10 single buttons, and 11 to 14 the same buttons with
  // down. The others write a neutral input, with 17 and 18 each setting a latch. The branch, 19,
  // has its own test.
  const Case cases[] = {
      {0, 0, 0},  {1, 6, 0},  {2, 4, 0},  {3, 2, 0},  {4, 8, 0},  {5, 9, 0},
      {6, 7, 0},  {7, 0, kHeldA | 0x1}, {8, 0, kHeldB | 0x2}, {9, 0, 0x4000 | 0x4},
      {10, 0, kHeldD | 0x8}, {11, 2, kHeldA | 0x1}, {14, 2, kHeldD | 0x8},
      {15, 0, 0}, {16, 0, 0}, {17, 0, 0}, {18, 0, 0}, {20, 0, 0}, {255, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.action});
    CpfWriter w;
    CpfCell cell;
    cell.action = c.action;
    cell.hold = 2;
    cell.command = 3;
    cell.direction = 1;
    PutRow(w, 4, {cell});
    Use(w);
    // Buttons and latches from the previous case must be cleared, because a button that is still
    // held gives no new press.
    ResetCpuAi();
    // No case expects 5, so even the neutral actions must write the direction to pass.
    Chara(0).raw_direction = 5;
    StartCpuCell(&C(0), 4, 0, 0);
    EXPECT_EQ(Chara(0).raw_direction, c.direction);
    EXPECT_EQ(Chara(0).buttons, c.buttons);
    EXPECT_EQ(Chara(0).cpu_mad_latch, c.action == 17 ? 1 : 0);
    EXPECT_EQ(Chara(0).cpu_abc_latch, c.action == 18 ? 1 : 0);
  }
}

TEST_F(CpuScriptTest, CommandRequestAndRepress) {
  struct Case {
    uint8_t value;
    uint8_t request;
  };
  // The request is the cell's value plus 1, at most 3. Computed in 8 bits, 255 + 1 would wrap to 0
  // and the request would be lost, so the limit has to be applied to the wider sum.
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{200, 3}, Case{255, 3}}) {
    SCOPED_TRACE(int{c.value});
    CpfWriter w;
    CpfCell cell;
    cell.hold = 2;
    cell.flags = kCpuCellCommandRequest;
    cell.request = c.value;
    PutRow(w, 4, {cell});
    Use(w);
    Chara(0).cpu_command_request = 0;
    StartCpuCell(&C(0), 4, 0, 0);
    EXPECT_EQ(Chara(0).cpu_command_request, c.request);
  }
  // Flag 0x10 adds the cell's new press again in every frame of the hold.
  CpfWriter w;
  CpfCell cell;
  cell.action = 12;  // down + B
  cell.hold = 5;
  cell.flags = kCpuCellRepress;
  cell.direction = 4;
  PutRow(w, 4, {cell});
  Use(w);
  StartCpuCell(&C(0), 4, 0, 0);
  for (int i = 0; i < 3; ++i) {
    Chara(0).buttons = 0;
    Chara(0).raw_direction = 0;
    StepCpuCell(&C(0));
    // Only the new press of B comes back and its held bit 0x2000 does not, because the step
    // repeats the press without going through PressCpuButtons again.
    EXPECT_EQ(Chara(0).buttons, 0x2u);
    EXPECT_EQ(Chara(0).raw_direction, 2);
  }
}

TEST_F(CpuScriptTest, PressCpuButtonsSetsNewPressesOnlyForNewlyHeldBits) {
  struct Case {
    uint32_t before, mask, after;
  };
  // The mask replaces the six held bits, and a new press is added only where a bit was not held
  // before. From 0x20000 with mask 0x30, bit 5 was already held and bit 4 is new, which gives
  // 0x30000 | 0x10. Old press bits are never removed.
  const Case cases[] = {
      {0, 0x1, 0x1001},
      {0x1000, 0x1, 0x1000},             // already held: no new press
      {0x1001, 0x1, 0x1001},             // a new press already there stays
      {0x3003, 0x1, 0x1003},             // B released, its new press kept
      {0x0, 0x3F, 0x3F03F},
      {0x3F000, 0x0, 0x0},
      {0x20000, 0x30, 0x30010},
      {0x40000, 0x0, 0x40000},           // bits beyond the six are left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.before << " " << c.mask);
    Chara(0).buttons = c.before;
    PressCpuButtons(&Chara(0), c.mask);
    EXPECT_EQ(Chara(0).buttons, c.after);
  }
}

TEST_F(CpuScriptTest, HeldDirectionCodes) {
  // The results follow the numeric keypad, with 6 as forward. The codes are not the action
  // numbers: action 3 is down, while code 3 gives 8, which is up. Codes above 8 hold nothing.
  const uint8_t expected[] = {0, 6, 4, 8, 2, 3, 1, 9, 7, 0, 0};
  for (uint8_t code = 0; code < 11; ++code) EXPECT_EQ(CellHeldDirection(code), expected[code]);
  EXPECT_EQ(CellHeldDirection(255), 0);
}

TEST_F(CpuScriptTest, TheDummyOutsideCpuStatusWritesNoInput) {
  GameMode = kGameModeTraining;
  TrainingSettings.ENEMY_STATUS = 0;
  CpfWriter w;
  CpfCell cell;
  cell.action = 11;
  cell.hold = 3;
  cell.flags = kCpuCellRepress | kCpuCellCommandRequest;
  cell.direction = 1;
  CpfCell latch;
  latch.action = kCpuActionAbcLatch;
  latch.hold = 1;
  latch.flags = kCpuCellStopAtEnd;
  PutRow(w, 4, {cell, latch});
  Use(w);
  Chara(0).raw_direction = 5;
  Chara(0).buttons = 0x2000;
  StartCpuCell(&C(0), 4, 0, 0);
  EXPECT_EQ(Chara(0).raw_direction, 5);
  EXPECT_EQ(Chara(0).buttons, 0x2000u);
  EXPECT_EQ(Chara(0).cpu_command_request, 1);  // everything else still takes effect
  // Neither the held direction nor the repeated press may reach the input words here, although the
  // cell asks for both.
  StepCpuCell(&C(0));
  EXPECT_EQ(Chara(0).raw_direction, 5);
  EXPECT_EQ(Chara(0).buttons, 0x2000u);
  StepCpuCell(&C(0));
  // The third step after the start ends the hold of 3 and starts the latch cell, so the script
  // itself runs at normal speed.
  StepCpuCell(&C(0));
  EXPECT_EQ(Chara(0).cpu_abc_latch, 1);
  StepCpuCell(&C(0));
  EXPECT_EQ(Chara(0).cpu_script_row, 0);
  // In CPU status a stop would clear the buttons. Here they must survive it, because they do not
  // belong to the script.
  EXPECT_EQ(Chara(0).buttons, 0x2000u);
  // In CPU status the dummy plays like any CPU.
  TrainingSettings.ENEMY_STATUS = 3;
  StartCpuCell(&C(0), 4, 0, 0);
  EXPECT_EQ(Chara(0).raw_direction, 2);
  // The B that was held until now is gone, since the press of A replaces the whole set of held
  // buttons.
  EXPECT_EQ(Chara(0).buttons, kHeldA | 0x1u);
}

TEST_F(CpuScriptTest, ResetClearsStatesFieldsAndInputWords) {
  // Different slots are used on purpose, so a reset that reaches only the first character or the
  // first state fails.
  CpuAiStates[3].wait = 5;
  CpuAiStates[2].cooldowns[9] = 4;
  Chara(1).cpu_script_row = 3;
  Chara(1).cpu_hold_counter = 2;
  Chara(1).cpu_defence = 2;
  Chara(1).cpu_abc_latch = 1;
  Chara(1).buttons = 0x1001;
  Chara(1).raw_direction = 6;
  ResetCpuAi();
  EXPECT_EQ(CpuAiStates[3].wait, 0);
  EXPECT_EQ(CpuAiStates[2].cooldowns[9], 0);
  EXPECT_EQ(Chara(1).cpu_script_row, 0);
  EXPECT_EQ(Chara(1).cpu_hold_counter, 0);
  EXPECT_EQ(Chara(1).cpu_defence, 0);
  EXPECT_EQ(Chara(1).cpu_abc_latch, 0);
  // Leftover held bits would swallow the first press of the next script, so the input words are
  // part of the reset.
  EXPECT_EQ(Chara(1).buttons, 0u);
  EXPECT_EQ(Chara(1).raw_direction, 0);
}

}  // namespace
