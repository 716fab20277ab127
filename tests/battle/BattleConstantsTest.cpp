// The battle constant files: the type file, the finish list and the reaction vector file,
// read from texts made by our writers, and the lookups over their tables.
#include "battle/BattleConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "FilePacFunc/FilePac.h"
#include "FilePacFunc/PackTestUtil.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/PackWriter.h"
#include "shell/SaveData.h"
#include "support/TempDir.h"

namespace {

using fixture::IniSectionSpec;
using fixture::ReactionEntrySpec;
using fixture::ReactionStepSpec;
using fixture::VectorFileSpec;
using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

// Every test starts from the state of a fresh start: constants at their defaults, no data.
class BattleConstants : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }
  // The constants are globals that outlive a test, so they are put back both before and after it.
  // A value that FreeTypeData does not restore, such as the 3 written to UkemiTime_MinusVal below,
  // would otherwise reach the next test. A constant added to the type file and changed by a test
  // needs a line here too.
  static void ResetAll() {
    FreeTypeData();
    FreeVectorTables();
    FloatLimit = 0.0f;
    FloatLimitHit = 0;
    UkemiTime_StartVal = 0.0f;
    UkemiTime_MinusVal = 16;
    UkemiTime_LimitVal = 4;
    MC_PlusHoseiStart = 0.0f;
    MC_PlusHoseiMax = 2.0f;
    MC_ChargeCntPlus = 30;
    MC_ChargePlus = 10;
    MC_ChargePlusMax = 999;
  }
  // gtest builds a new fixture object for each test, so the directory exists before SetUp runs and
  // goes after TearDown. Files written by one test are therefore not found by the next.
  ScopedTempDir dir_;
};

void WriteTypeFile(const std::vector<IniSectionSpec>& sections) {
  WriteFile("data/_Type.txt", fixture::WriteIniText(sections));
}

// The FinishList section goes in front because the loader takes a file without it as no list at
// all. The Count of 1 does not limit the characters: FinishKinds writes three character sections
// under it and still finds number 199.
void WriteFinishList(const std::vector<IniSectionSpec>& charas) {
  std::vector<IniSectionSpec> sections = {{"FinishList", {{"Count", "1"}}}};
  sections.insert(sections.end(), charas.begin(), charas.end());
  WriteFile("_FinishList.txt", fixture::WriteIniText(sections));
}

// ---- type file

TEST_F(BattleConstants, TypeFileGivesKeysDefaultsAndZeroRecords) {
  WriteTypeFile({
      {"System",
       {{"FloatLimit", "1.5"},
        {"UkemiTime_MinusVal", " 20 // frames"},
        {"MC_ChargePlusMax", "500abc"},
        {"Value_000", "-7"},
        {"Value_099", "99"},
        {"Value_5", "5"}}},
      {"Type_0",
       {{"SparkType", "2"},
        {"MagicCircuitMax", "25000"},
        {"DamageVal_Air", "0.5"},
        {"GG_StopVal", "400"},
        {"GG_StopVal", "1"}}},  // the first line of a key wins
      {"Type_9", {}},
  });
  // 1 says that the file was read, whatever keys it held. A missing file gives 0.
  EXPECT_EQ(LoadTypeFile(), 1);

  EXPECT_FLOAT_EQ(FloatLimit, 1.5f);
  // The text is " 20 // frames": the leading blank is skipped and the number ends before the
  // comment. "500abc" below ends in the same way at the first character that is no digit.
  EXPECT_EQ(UkemiTime_MinusVal, 20);
  EXPECT_EQ(MC_ChargePlusMax, 500);
  // UkemiTime_LimitVal and MC_PlusHoseiMax are not in the System section, so they show the
  // defaults that a read file gives to missing keys.
  EXPECT_EQ(UkemiTime_LimitVal, 4);
  EXPECT_FLOAT_EQ(MC_PlusHoseiMax, 2.0f);

  // The index is turned into a key of three digits, so 0 looks at Value_000 and 99 at Value_099.
  // Indexes outside 0 to 99 give 0, the same answer as a key that is absent.
  EXPECT_EQ(GetTypeValue(0), -7);
  EXPECT_EQ(GetTypeValue(99), 99);
  EXPECT_EQ(GetTypeValue(5), 0);  // "Value_5" is not "Value_005"
  EXPECT_EQ(GetTypeValue(100), 0);
  EXPECT_EQ(GetTypeValue(-1), 0);

  const BattleTypeParam* t0 = GetBattleTypeParam(0);
  ASSERT_NE(t0, nullptr);
  EXPECT_EQ(t0->SparkType, 2);
  EXPECT_EQ(t0->MagicCircuitMax, 25000);
  EXPECT_FLOAT_EQ(t0->DamageVal_Air, 0.5f);
  EXPECT_EQ(t0->GG_StopVal, 400);
  // DamageVal_Crouch and CrimsonHeat_HpPlus were not written, so a section that exists fills its
  // gaps from the defaults, key by key.
  EXPECT_FLOAT_EQ(t0->DamageVal_Crouch, 1.08f);
  EXPECT_EQ(t0->CrimsonHeat_HpPlus, 20);

  // An empty section gives the defaults, a missing one a zero record.
  const BattleTypeParam* t9 = GetBattleTypeParam(9);
  EXPECT_EQ(t9->MagicCircuitMax, 30000);
  EXPECT_FLOAT_EQ(t9->GQ_RecoverVal, 0.002f);
  EXPECT_EQ(t9->GG_RecoverVal, 180);
  const BattleTypeParam* t3 = GetBattleTypeParam(3);
  EXPECT_EQ(t3->MagicCircuitMax, 0);
  EXPECT_EQ(t3->DamageVal_Ground, 0.0f);

  // Type numbers run from 0 to 9. Outside them the answer is a null pointer and not a zero record,
  // so a caller with an unchecked number has to test it before reading a field.
  EXPECT_EQ(GetBattleTypeParam(-1), nullptr);
  EXPECT_EQ(GetBattleTypeParam(10), nullptr);
}

TEST_F(BattleConstants, MissingTypeFileKeepsConstantsAndStillLoadsTheFinishList) {
  // 3 is neither the default 16 nor a value in the file, so it tells a constant that was set to
  // its default from one that was left alone.
  UkemiTime_MinusVal = 3;
  WriteTypeFile({{"System", {{"Value_001", "11"}}}, {"Type_0", {}}});
  ASSERT_EQ(LoadTypeFile(), 1);
  EXPECT_EQ(UkemiTime_MinusVal, 16);  // read: the key is missing, so its default

  std::filesystem::remove("data/_Type.txt");
  UkemiTime_MinusVal = 3;
  WriteFinishList({{"CharaNo_004", {{"AD", "7"}}}});
  // A missing file returns 0 and leaves the constants, yet it empties the tables: Value_001 was 11
  // and the record of type 0 had the default 30000, and both read 0 afterwards. The finish list is
  // loaded in the same call in spite of the failure.
  EXPECT_EQ(LoadTypeFile(), 0);
  EXPECT_EQ(UkemiTime_MinusVal, 3);
  EXPECT_EQ(GetTypeValue(1), 0);
  EXPECT_EQ(GetBattleTypeParam(0)->MagicCircuitMax, 0);
  EXPECT_EQ(GetFinishKind(4, 7), kFinishKindAD);
}

// ---- finish list

TEST_F(BattleConstants, FinishKinds) {
  // Move 12 stands in both lists of character 0 and counts as AD, so AD is asked first. In the LA
  // list the blanks around 30 are skipped, and the x does not stop 31 from being read.
  WriteFinishList({
      {"CharaNo_000", {{"AD", "12,0,-3,14"}, {"LA", "12, 30 ,x,31"}}},
      {"CharaNo_199", {{"LA", "5"}}},
      {"CharaNo_200", {{"AD", "5"}}},  // past the list
  });
  LoadFinishList();
  struct Case {
    int32_t chara, move, kind;
  };
  // The moves 0 and -3 are written in the AD list and still give the normal kind, so move numbers
  // start at 1. Characters run from 0 to 199: section 200 is ignored, and asking for 200 or -1
  // gives the normal kind.
  const Case cases[] = {
      {0, 12, kFinishKindAD},  {0, 14, kFinishKindAD},  {0, 0, kFinishKindNormal},
      {0, -3, kFinishKindNormal}, {0, 30, kFinishKindLA}, {0, 31, kFinishKindLA},
      {0, 99, kFinishKindNormal}, {199, 5, kFinishKindLA}, {1, 12, kFinishKindNormal},
      {200, 5, kFinishKindNormal}, {-1, 12, kFinishKindNormal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFinishKind(c.chara, c.move), c.kind) << c.chara << " " << c.move;
  }
}

TEST_F(BattleConstants, FinishListWithoutItsSectionLeavesTheOldList) {
  WriteFinishList({{"CharaNo_002", {{"AD", "8"}}}});
  LoadFinishList();
  // Written without WriteFinishList, which would add the FinishList section. The file names move 8
  // as LA, so the AD found afterwards can come only from the first load.
  WriteFile("_FinishList.txt", fixture::WriteIniText({{"CharaNo_002", {{"LA", "8"}}}}));
  LoadFinishList();
  EXPECT_EQ(GetFinishKind(2, 8), kFinishKindAD);
  FreeFinishList();
  EXPECT_EQ(GetFinishKind(2, 8), kFinishKindNormal);
}

// ---- vector file

std::string SampleText() { return fixture::WriteVectorFile(fixture::SampleVectorFile()); }

TEST_F(BattleConstants, SampleVectorFileLookups) {
  LoadVectorText(SampleText().c_str());
  // A count is the highest number given plus one, not the number of lines: vectors end at 4 and
  // reactions at 98. Numbers skipped between them exist as zero entries.
  EXPECT_EQ(VectorEntryCount(), 5);
  EXPECT_EQ(ReactionEntryCount(), 99);

  VectorEntry v{};
  ASSERT_EQ(GetVectorEntry(3, &v), 1);
  EXPECT_EQ(v.vx, 700);
  EXPECT_EQ(v.vy, -900);
  EXPECT_EQ(v.ay, 60);
  ASSERT_EQ(GetVectorEntry(2, &v), 1);  // never given: zero
  EXPECT_EQ(v.vx, 0);
  // 55 marks the record, to show that a failed GetVectorEntry returns 0 and writes nothing to it.
  // GetReactionVector differs: it writes zeros when it finds no vector.
  v.vx = 55;
  EXPECT_EQ(GetVectorEntry(5, &v), 0);
  EXPECT_EQ(v.vx, 55);

  // The step is followed to the vector it names, and that vector is copied out: step 1 of entry 90
  // gives 700, the vx of vector 3 above.
  GetReactionVector(90, 1, &v);
  EXPECT_EQ(v.vx, 700);
  GetReactionVector(98, 0, &v);
  EXPECT_EQ(v.vx, -1);
  EXPECT_EQ(v.ay, 4);

  const ReactionEntry* e = FindReactionEntry(98);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->name, "knockout");
  EXPECT_EQ(VectorLevelCount(98), 3);
  EXPECT_EQ(GetReactionRecoveryStep(98), 2u);
  EXPECT_EQ(GetReactionRecoveryTime(98), 60u);
  EXPECT_EQ(GetReactionStepWord(98, 1, 0), 42);
  EXPECT_EQ(GetReactionStepWord(98, 1, 1), 43);
  // A word index past the end does not give 0 but the word at index 0, here 42. An entry or a step
  // outside the table does give 0.
  EXPECT_EQ(GetReactionStepWord(98, 1, 7), 42);
  EXPECT_EQ(GetReactionStepStun(98, 1), 50);
  EXPECT_EQ(GetReactionStepExtra(98, 1), 2);
  EXPECT_EQ(GetReactionStepStun(91, 0), -1);

  // Flag digits 10110 set bits 1, 2 and 4; only eight digits count.
  EXPECT_EQ(GetReactionStepFlags(91, 0), 0x16u);
  EXPECT_EQ(GetReactionStepFlags(98, 2), 0xFFu);
  EXPECT_EQ(GetReactionStepFlags(90, 1), kReactionStepEndsOnLanding);
  EXPECT_TRUE(UsesKnockoutReaction(98));
  // The knockout reaction is not tied to the number 98, since 91 counts as one too. Entry 50 was
  // not given in the file, so it is a zero entry and does not count.
  EXPECT_TRUE(UsesKnockoutReaction(91));
  EXPECT_FALSE(UsesKnockoutReaction(90));
  EXPECT_FALSE(UsesKnockoutReaction(50));

  // 98 (level 5) meeting 90 (level 2) stays 98; 90 meeting 98 is replaced by 91.
  EXPECT_EQ(ChooseReactionEntry(90, 98), 98);
  EXPECT_EQ(ChooseReactionEntry(98, 90), 90);
  EXPECT_EQ(ChooseReactionEntry(98, 91), 91);
  // 99 is one past the highest entry, so there is nothing to compare, and the entry that exists is
  // returned.
  EXPECT_EQ(ChooseReactionEntry(99, 98), 98);

  // The hit stop line holds one value for each of the levels 0 to 6, here 1 to 7. Level 7 is
  // outside and gives 0.
  for (int32_t level = 0; level < 7; ++level) {
    EXPECT_EQ(GetDefaultHitStop(level), level + 1);
  }
  EXPECT_EQ(GetDefaultHitStop(7), 0);
  EXPECT_EQ(GetCornerPushValue(0), 640);
  EXPECT_EQ(GetCornerPushValue(1), 640);  // 0 takes the first value
  EXPECT_EQ(GetCornerPushValue(2), 0);
}

// A vector file saved with LF line ends, comments and all, gives the tables of the CR LF one.
TEST_F(BattleConstants, AVectorFileWithLFLineEndsReadsAsWithCRLF) {
  std::string lf = SampleText();
  // A comment runs to the end of its line. If only CR LF ended it, the first comment of an LF file
  // would swallow everything behind it, and a sample without a comment could not show that.
  ASSERT_NE(lf.find("//"), std::string::npos) << "the sample has no comment to end";
  // std::remove moves the kept characters to the front and returns the new end; erase then cuts
  // the rest off, so the string really gets shorter.
  lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
  LoadVectorText(lf.c_str());
  EXPECT_EQ(VectorEntryCount(), 5);
  EXPECT_EQ(ReactionEntryCount(), 99);
  VectorEntry v{};
  ASSERT_EQ(GetVectorEntry(3, &v), 1);
  EXPECT_EQ(v.vx, 700);
  EXPECT_EQ(v.vy, -900);
  const ReactionEntry* e = FindReactionEntry(98);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->name, "knockout");
  EXPECT_EQ(GetReactionRecoveryTime(98), 60u);
}

TEST_F(BattleConstants, LookupsOutsideTheTablesGiveNothing) {
  LoadVectorText(SampleText().c_str());
  struct Case {
    int32_t entry, step;
  };
  // Unknown entries, steps outside 0..4, a step whose vector is below 0 (98 step 2), and a
  // step beyond the entry's count, which is zero and so names vector 0.
  const Case none[] = {{-1, 0}, {99, 0}, {10000, 0}, {90, -1}, {90, 5}, {98, 2}};
  for (const Case& c : none) {
    // Filled with 9 so that the zeros checked below must have been written by GetReactionVector.
    VectorEntry v{9, 9, 9, 9};
    GetReactionVector(c.entry, c.step, &v);
    EXPECT_EQ(v.vx, 0) << c.entry << " " << c.step;
    EXPECT_EQ(v.ay, 0) << c.entry << " " << c.step;
    // Step 2 of entry 98 is a real step and only its vector number is unusable. Its words and
    // flags can therefore be other than 0, and its flags are 0xFF in the sample.
    if (c.entry == 98) continue;
    EXPECT_EQ(GetReactionStepWord(c.entry, c.step, 0), 0);
    EXPECT_EQ(GetReactionStepExtra(c.entry, c.step), 0);
    EXPECT_EQ(GetReactionStepFlags(c.entry, c.step), 0u);
  }
  VectorEntry v{};
  GetReactionVector(90, 4, &v);
  EXPECT_EQ(v.vx, 100);
  EXPECT_EQ(VectorLevelCount(0), 0);  // an entry never given exists, with no steps

  // After the tables are freed the lookups still answer, with null or 0, and this must hold
  // because the fixture frees them before any file is loaded.
  FreeVectorTables();
  EXPECT_EQ(VectorEntryCount(), 0);
  EXPECT_EQ(FindReactionEntry(90), nullptr);
  EXPECT_EQ(GetDefaultHitStop(0), 0);
  EXPECT_EQ(GetCornerPushValue(0), 0);
}

// A file from the writer, changed by `edit`, and what it must give.
struct VectorCase {
  // The label goes into SCOPED_TRACE, so a failure inside check, which does not know its own case,
  // is reported with it.
  const char* label;
  std::function<void(VectorFileSpec&)> edit;
  // Runs after the changed file was loaded and takes no argument, since the lookups read the
  // global tables.
  std::function<void()> check;
};

// The hit pattern is the first word of the step, the one GetReactionStepWord returns for index 0.
// The tests use it as a mark to tell which step line ended up where.
ReactionStepSpec Step(int32_t vector, int32_t hit_pattern) {
  return ReactionStepSpec{vector, {hit_pattern, 0, 0, 0}, 0};
}

TEST_F(BattleConstants, VectorFileVariants) {
  const VectorCase cases[] = {
      {"missing END after the vectors: the reactions are read as vector lines",
       [](VectorFileSpec& s) { s.end_after_vectors = false; },
       [] {
         // With the first END gone, the vector part runs on to the END behind the reactions. The
         // highest number that starts a line there is 98, which makes the count 99.
         EXPECT_EQ(VectorEntryCount(), 99);  // "98 knockout ..." reads as vector 98
         // The hit stop line then reads as reaction 1 with the push lines as its steps.
         EXPECT_EQ(ReactionEntryCount(), 2);
         // The hit stop line "1 2 3 4 5 6 7" is taken as number 1, name "2" and step count 3. Two
         // push lines follow before the text ends, so the entry gets two steps, and no line is
         // left for the hit stops.
         EXPECT_EQ(VectorLevelCount(1), 2);
         EXPECT_EQ(GetDefaultHitStop(0), 0);
       }},
      {"missing END after the reactions: they run to the end of the text",
       [](VectorFileSpec& s) { s.end_after_reactions = false; },
       [] {
         // Entry 98 has read its own three step lines before the missing END matters. The hit stop
         // line behind it becomes entry 1, which lies below 98, so the count stays 99.
         EXPECT_EQ(VectorLevelCount(98), 3);
         EXPECT_EQ(ReactionEntryCount(), 99);
         EXPECT_EQ(VectorLevelCount(1), 2);  // the hit stop line and the push lines
         EXPECT_EQ(GetDefaultHitStop(0), 0);
         EXPECT_EQ(GetCornerPushValue(0), 0);
       }},
      {"vector numbers below 0 or above 9999 drop their line",
       [](VectorFileSpec& s) {
         s.vectors.push_back({-1, {1, 1, 1, 1}});
         s.vectors.push_back({10000, {2, 2, 2, 2}});
         s.vectors.push_back({9999, {3, 3, 3, 3}});
       },
       [] {
         // 9999 is the highest number allowed, so the table can reach 10000 entries. Had the line
         // with 10000 been kept, the count would be 10001.
         EXPECT_EQ(VectorEntryCount(), 10000);
         VectorEntry v{};
         ASSERT_EQ(GetVectorEntry(9999, &v), 1);
         EXPECT_EQ(v.vx, 3);
       }},
      {"a dropped reaction still passes over its step lines",
       [](VectorFileSpec& s) {
         // Both extra entries end up before entry 90, so a wrong number of skipped lines would
         // upset all that follows. Their step lines start with vector number 1 and would read as
         // reaction 1 if they were not passed over.
         s.reactions.insert(s.reactions.begin(),
                            ReactionEntrySpec{10000, "far", {}, {Step(1, 7), Step(1, 8)}, {}});
         s.reactions.insert(s.reactions.begin(),
                            ReactionEntrySpec{-5, "neg", {}, {Step(1, 9)}, {}});
       },
       [] {
         EXPECT_EQ(ReactionEntryCount(), 99);
         EXPECT_EQ(GetReactionStepWord(90, 0, 0), 10);
         EXPECT_STREQ(FindReactionEntry(1)->name, "");  // no step line became an entry
       }},
      {"names of 32 bytes or more are cut to 31, never inside a character",
       [](VectorFileSpec& s) {
         s.reactions[0].name = std::string(40, 'n');
         // The name has 33 bytes, and \x83 leads a two-byte character. A plain cut to 31 would
         // keep that lead byte without its partner, so the cut moves back to 30.
         s.reactions[1].name = std::string(30, 'm') + "\x83\x41" + "z";
       },
       [] {
         EXPECT_EQ(std::string(FindReactionEntry(90)->name), std::string(31, 'n'));
         EXPECT_EQ(std::string(FindReactionEntry(91)->name), std::string(30, 'm'));
         // The cut affects the stored name only. The rest of the line and the step line behind it
         // are read as usual.
         EXPECT_EQ(GetReactionStepWord(91, 0, 0), 14);
       }},
      {"six step lines: five are kept, the sixth is read and dropped",
       [](VectorFileSpec& s) {
         s.reactions[0].steps = {Step(0, 1), Step(0, 2), Step(0, 3),
                                 Step(0, 4), Step(0, 5), Step(0, 6)};
       },
       [] {
         EXPECT_EQ(VectorLevelCount(90), 5);
         // The fifth step carries the mark 5 and is the last one stored. Entry 91 and the hit
         // stops are still right, so the sixth line was consumed and not taken for a new entry.
         EXPECT_EQ(GetReactionStepWord(90, 4, 0), 5);
         EXPECT_EQ(GetReactionStepWord(91, 0, 0), 14);
         EXPECT_EQ(GetDefaultHitStop(6), 7);
       }},
      {"a step count beyond the step lines stops at END",
       [](VectorFileSpec& s) { s.reactions[2].step_count = 4000; },
       [] {
         // END closes the step lines and the whole reaction part at once. The hit stop and push
         // lines are therefore still found in their places, although 4000 steps were announced.
         EXPECT_EQ(VectorLevelCount(98), 3);
         EXPECT_EQ(GetDefaultHitStop(0), 1);
         EXPECT_EQ(GetCornerPushValue(0), 640);
       }},
      {"a negative step count reads no step lines",
       [](VectorFileSpec& s) {
         s.reactions[1].step_count = -2;
         // The step lines have to go as well: a count of -2 reads none of them, so any that were
         // left in the text would be taken for entries.
         s.reactions[1].steps.clear();
       },
       [] {
         EXPECT_EQ(VectorLevelCount(91), 0);
         EXPECT_EQ(VectorLevelCount(98), 3);
       }},
      {"a later entry of one number replaces the earlier one",
       [](VectorFileSpec& s) {
         s.reactions.push_back(ReactionEntrySpec{90, "again", {0, 9, 0, 0}, {Step(4, 77)}, {}});
       },
       [] {
         EXPECT_STREQ(FindReactionEntry(90)->name, "again");
         EXPECT_EQ(VectorLevelCount(90), 1);
         // The new entry 90 has one step where the old one had more. Step 1 reads 0, so nothing of
         // the old steps stays behind.
         EXPECT_EQ(GetReactionStepWord(90, 1, 0), 0);
       }},
      {"a second push value that is given is kept",
       [](VectorFileSpec& s) { s.push = {-3, 12}; },
       [] {
         // Negative push values are valid. A second value of 0 is the only one that falls back to
         // the first.
         EXPECT_EQ(GetCornerPushValue(0), -3);
         EXPECT_EQ(GetCornerPushValue(1), 12);
       }},
  };
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case edits a new copy of the sample. The tables are not freed in between, so a load
    // also has to replace all that the previous case left.
    VectorFileSpec spec = fixture::SampleVectorFile();
    c.edit(spec);
    LoadVectorText(fixture::WriteVectorFile(spec).c_str());
    c.check();
  }
}

TEST_F(BattleConstants, VectorTextEdges) {
  struct Case {
    const char* text;
    int32_t vectors, reactions;
    int hit_stop0;
  };
  // The traced edges: a hit stop is kept as a byte, so 300 becomes 300 - 256 = 44. In the row with
  // "q name 1" the entry is dropped together with its one step line; if that line were read as an
  // entry, the count would be 8 and not 4. A vector line that is too short, such as "3 1 2", still
  // makes its entry.
  const Case cases[] = {
      {"", 0, 0, 0},
      {"END\r\nEND\r\n", 0, 0, 0},
      {"// only a comment", 0, 0, 0},
      {"2 1 1 1 1\nEND\n5 five 0 0 0 0 0\nEND\n9 8 7 6 5 4 3\n1\n2\n", 3, 6, 9},
      {"  \t 1 5 5 5 5 // trailing\r\n\r\n\r\nEND\r\nEND\r\n 300 1\r\n4", 2, 0, 44},
      // Numbers that are no numbers: the line is dropped, a reaction's step lines passed.
      {"x 1 1 1 1\r\n2 5 5 5 5\r\nEND\r\n", 3, 0, 0},
      {"END\r\nq name 1 0 0 0 0\r\n 7 7 7 7 7 7\r\n3 ok 0 0 0 0 0\r\nEND", 0, 4, 0},
      {"3 1 2\r\nEND\r\n0 a 1 0 0 0 0\r\nEND", 4, 1, 0},
  };
  for (const Case& c : cases) {
    LoadVectorText(c.text);
    EXPECT_EQ(VectorEntryCount(), c.vectors) << c.text;
    EXPECT_EQ(ReactionEntryCount(), c.reactions) << c.text;
    EXPECT_EQ(GetDefaultHitStop(0), c.hit_stop0) << c.text;
  }
  // A null text is accepted and empties the tables, which still held the four vectors of the last
  // case.
  LoadVectorText(nullptr);
  EXPECT_EQ(VectorEntryCount(), 0);
}

TEST_F(BattleConstants, VectorFileFollowsTheOldVectorOption) {
  VectorFileSpec old_spec = fixture::SampleVectorFile();
  // 44 against the usual 1 shows which of the two files was read.
  old_spec.hit_stops[0] = 44;
  WriteFile("data/vector.txt", SampleText());
  WriteFile("data/old/vector.txt", fixture::WriteVectorFile(old_spec));
  GameDataRecord options{};
  g_GameData = &options;
  EXPECT_EQ(LoadVectorFile(), 1);
  EXPECT_EQ(GetDefaultHitStop(0), 1);
  options.OldVector = 1;
  LoadVectorFile();
  EXPECT_EQ(GetDefaultHitStop(0), 44);
  options.OldVector = 0;
  std::filesystem::remove("data/vector.txt");
  // A missing file still returns 1 and leaves empty tables, so the result does not tell whether a
  // file was found. The old file is still on disk here, and it is not used in its place.
  EXPECT_EQ(LoadVectorFile(), 1);
  EXPECT_EQ(VectorEntryCount(), 0);
  EXPECT_EQ(ReactionEntryCount(), 0);
  EXPECT_EQ(GetDefaultHitStop(0), 0);
  // The options live on this test's stack, so the global pointer must be cleared before the test
  // returns. The checks above are EXPECT, which carry on after a failure and so reach this line.
  g_GameData = nullptr;
}

TEST_F(BattleConstants, PackedFilesComeBeforeLooseOnes) {
  VectorFileSpec packed = fixture::SampleVectorFile();
  // 77 differs from the 640 of the loose file, and 22 from its 33 in the type file, so the values
  // show the source of each.
  packed.push = {77, 0};
  std::string pack;
  // The pack names its files with a leading dot and backslashes, while the loose ones use forward
  // slashes. Both forms have to lead to the same file.
  ASSERT_TRUE(tvos_fixtures::WritePack(
      {{".\\data\\vector.txt", fixture::WriteVectorFile(packed)},
       {".\\data\\_Type.txt", fixture::WriteIniText({{"System", {{"Value_002", "22"}}}})}},
      {}, &pack));
  WriteFile("0.p", pack);
  WriteFile("data/vector.txt", SampleText());
  WriteTypeFile({{"System", {{"Value_002", "33"}}}});
  {
    // The packs live for this block only. The values are checked behind it, so the tables do not
    // depend on a pack that is still open.
    tvos_test::GamePacks packs;
    ASSERT_TRUE(AddFilePac(&GameFilePacs, "./0.p"));
    LoadVectorFile();
    EXPECT_EQ(LoadTypeFile(), 1);
  }
  EXPECT_EQ(GetCornerPushValue(0), 77);
  EXPECT_EQ(GetTypeValue(2), 22);
}

// Damaged vector files: nothing may be read outside the text or the tables (the sanitizer
// build catches it), and every table stays within the format's bounds.
std::string MutateLines(const std::string& seed, std::mt19937& rng) {
  // Pieces that matter to the reader: section ends, comment starts, line ends, the limits of a
  // vector number and of 32 bits, a number too large for 32 bits, and a lead byte that may lose
  // its partner.
  static const char* const kPieces[] = {"END",  "-1",         "10000", "9999", "2147483647",
                                        "-2147483648", "99999999999", "//",   "\r\n", "\n",
                                        " ",    "\t",         "\x83",  "\0",   "6"};
  std::string s = seed;
  const int edits = 1 + static_cast<int>(rng() % 6);
  for (int e = 0; e < edits; ++e) {
    // The position may equal the size, which insert and erase accept as the end of the string. An
    // earlier cut can leave the string empty, hence the test for it.
    const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 4) {
      case 0: {
        const char* piece = kPieces[rng() % std::size(kPieces)];
        // The piece "\0" has a strlen of 0, so its length is given as 1 to insert the zero byte
        // itself.
        s.insert(at, piece, *piece ? std::strlen(piece) : 1);
        break;
      }
      case 1:
        s.erase(at, rng() % 12);
        break;
      case 2:
        // At the position of the terminator a std::string may not be given another character, so
        // the end is left out.
        if (at < s.size()) s[at] = static_cast<char>(rng());
        break;
      case 3:
        s.resize(at);
        break;
    }
  }
  return s;
}

TEST_F(BattleConstants, DamagedVectorFilesStayInBounds) {
  // The fixed seed makes std::mt19937 give the same 2000 texts in every run, so a variant that
  // fails can be repeated.
  std::mt19937 rng(0x19C0FFEE);
  const std::string seed = SampleText();
  for (int variant = 0; variant < 2000; ++variant) {
    const std::string text = MutateLines(seed, rng);
    // An exact-size copy with its terminator, so a read past the text is caught.
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    LoadVectorText(bytes.data());
    ASSERT_LE(VectorEntryCount(), kVectorNumberMax + 1);
    ASSERT_LE(ReactionEntryCount(), kVectorNumberMax + 1);
    // The range goes past both ends of the sample's entries, to try missing numbers along with
    // real ones.
    for (int32_t entry = -1; entry <= 100; ++entry) {
      ASSERT_LE(VectorLevelCount(entry), kReactionStepMax);
      const ReactionEntry* e = FindReactionEntry(entry);
      if (e) {
        // The name must end inside its own array, with room for the terminator.
        ASSERT_LT(std::strlen(e->name), sizeof e->name);
      }
      for (int32_t step = -1; step <= kReactionStepMax; ++step) {
        VectorEntry v{};
        // The results are not looked at. These calls are made for the memory they read, with steps
        // from -1 to one past the last.
        GetReactionVector(entry, step, &v);
        GetReactionStepWord(entry, step, 1);
        GetReactionStepExtra(entry, step);
      }
      ChooseReactionEntry(entry, 98);
    }
  }
}

}  // namespace
