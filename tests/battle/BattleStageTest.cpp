// The stage: the stage list, the stage data files and the background runtime, from files
// made by our writers and one made by hand.
#include "battle/BattleStage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Quillkit/D3DTestEnv.h"
#include "Quillkit/Vdx6Draw.h"
#include "battle/BattleFrame.h"
#include "battle/BattleState.h"
#include "battle/CharaSprites.h"
#include "fixtures/BattleTextWriters.h"
#include "fixtures/StageWriters.h"
#include "lib/DataCursor.h"
#include "shell/RandomStreams.h"
#include "shell/SaveData.h"
#include "support/TempDir.h"

namespace {

using fixture::IniSectionSpec;
using fixture::StageCommandSpec;
using fixture::StageConditionSpec;
using fixture::StageDatSpec;
using fixture::StageDefinitionSpec;
using fixture::StageFrameSpec;
using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

// Shared ground for the tests of the list, the data files and the background runtime. The code
// under test keeps its state in globals, so a test writes its files, loads them, steps the
// background and then reads those globals directly. TearDown has to clear them again, or one
// test's stage would still be loaded in the next.
class Stage : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = GameDataRecord();
    g_GameData = &game_;
    // A fixed seed makes the random draws repeat from run to run.
    RandInitAllFromTime(12345);
  }
  void TearDown() override {
    ReleaseBgStage();
    ClearSpriteTextureCache();
    ReleaseBgList();
    // game_ dies with the fixture, so the global pointer must not outlive it.
    g_GameData = nullptr;
    ScreenEffectRequests = {};
  }
  // A list with the given stages, each with a .dat written from its description.
  void WriteStage(int n, const std::string& name, const StageDatSpec& spec) {
    // Sections pile up in sections_, and the whole list file is rewritten on each call, so a test
    // can add several stages. A test that reuses a stage number in a loop clears sections_ first,
    // otherwise the list would hold two sections with the same name.
    sections_.push_back({"Bg_" + Number(n), {{"DataFile", name}, {"IsSelectAble", "1"}, {"StageColorVal", "0.5"}}});
    WriteFile("Bg/" + name + ".dat", fixture::WriteStageDat(spec));
    WriteFile("Bg/BgList.ini", fixture::WriteIniText(sections_));
  }
  // Loads stage n and unpacks it.
  void Open(int n) {
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    ASSERT_EQ(LoadBgList(), 1);
    // The second argument forces a read, so a file rewritten under the same stage number is picked
    // up instead of the copy already in memory.
    ASSERT_EQ(LoadBgDataFile(n, 1), 1);
    LoadBgStage();
  }
  static std::string Number(int n) {
    char b[8];
    // Three digits with leading zeros match the section names, so 7 gives "007".
    std::snprintf(b, sizeof b, "%03d", n);
    return b;
  }
  static void Animate(int frames) {
    for (int i = 0; i < frames; ++i) UpdateAndDrawBg(1);
  }
  GameDataRecord game_{};
  std::vector<IniSectionSpec> sections_;
  ScopedTempDir dir_;
};

// Builds a definition with a single frame. With end type 1 its object ends after that frame, since
// no frame follows. With end type 2 it jumps to the frame's jump target.
StageDefinitionSpec OneFrame(int number, uint8_t end_type, uint16_t duration = 1) {
  StageDefinitionSpec d;
  d.number = number;
  StageFrameSpec f;
  f.end_type = end_type;
  f.duration = duration;
  d.frames = {f};
  return d;
}

TEST_F(Stage, ListKeepsStagesWithFilesAndEmptyNames) {
  WriteFile("Bg/a.dat", "x");
  // Four ways to name a file: one that exists, one that does not, an empty name and no DataFile
  // key at all. Only the second drops its stage.
  WriteFile("Bg/BgList.ini", fixture::WriteIniText({
                                 {"Bg_001", {{"DataFile", "a"}, {"IsGiantStage", "1"}, {"StageColorVal", "0.25"}}},
                                 {"Bg_002", {{"DataFile", "missing"}}},
                                 {"Bg_003", {{"DataFile", ""}}},
                                 {"Bg_004", {{"InfoFile", "7"}}},
                             }));
  ASSERT_EQ(LoadBgList(), 1);
  // Entry 0 is filled although the list has no section for it, and it is selectable.
  ASSERT_NE(StageList[0], nullptr);
  EXPECT_EQ(StageList[0]->IsSelectAble, 1);
  ASSERT_NE(StageList[1], nullptr);
  EXPECT_EQ(StageList[1]->IsGiantStage, 1);
  EXPECT_FLOAT_EQ(StageList[1]->StageColorVal, 0.25f);
  EXPECT_EQ(StageList[2], nullptr);
  ASSERT_NE(StageList[3], nullptr);
  ASSERT_NE(StageList[4], nullptr);
  EXPECT_EQ(StageList[4]->InfoFile, 7);
  EXPECT_EQ(StageList[5], nullptr);
}

TEST_F(Stage, MissingListKeepsTheCurrentOne) {
  WriteFile("Bg/BgList.ini", fixture::WriteIniText({{"Bg_003", {{"DataFile", ""}}}}));
  ASSERT_EQ(LoadBgList(), 1);
  std::filesystem::remove("Bg/BgList.ini");
  // A failed load returns 0 before it touches the entries, so stage 3 from the first load is still
  // there.
  EXPECT_EQ(LoadBgList(), 0);
  EXPECT_NE(StageList[3], nullptr);
}

// The draw count is part of the contract: one draw per pick when there is a candidate, even a
// single one, and none otherwise. Code that shares the random streams would drift if that number
// changed.
TEST_F(Stage, RandomPickSkipsExclusionsWithOneCountedDraw) {
  struct Case {
    std::vector<int> stages;
    std::vector<int> allowed;  // empty: the answer is 1 without a draw
  };
  // Stages 55, 57, 58 and 99 are not picked. In the last case that leaves 2 and 60 out of four
  // entries. With no candidate the answer is 1, even though the list has no stage 1, and the entry
  // at 0 does not count as a candidate.
  const Case cases[] = {
      {{}, {}},
      {{55, 57, 58, 99}, {}},
      {{3}, {3}},
      {{2, 55, 60, 99}, {2, 60}},
  };
  for (const Case& c : cases) {
    std::vector<IniSectionSpec> s;
    for (int n : c.stages) s.push_back({"Bg_" + Number(n), {{"DataFile", ""}}});
    WriteFile("Bg/BgList.ini", fixture::WriteIniText(s));
    ASSERT_EQ(LoadBgList(), 1);
    // One round could miss an excluded stage by luck. If 55 and 99 could come up in an even draw,
    // twenty clean rounds would happen about once in a million.
    for (int round = 0; round < 20; ++round) {
      const uint32_t before = g_RandomStreams.draw_count;
      int32_t a = 0, b = 0;
      PickRandomStage(&a, &b);
      EXPECT_EQ(a, b);
      if (c.allowed.empty()) {
        EXPECT_EQ(a, 1);
        EXPECT_EQ(g_RandomStreams.draw_count, before);
      } else {
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), a), c.allowed.end()) << a;
        EXPECT_EQ(g_RandomStreams.draw_count, before + 1);
      }
    }
  }
}

TEST_F(Stage, DataFileIsReadOnceUnlessForced) {
  WriteStage(1, "one", StageDatSpec{{OneFrame(0, 1)}, {}, {}});
  ASSERT_EQ(LoadBgList(), 1);
  EXPECT_EQ(LoadBgDataFile(7, 0), 0);  // no entry
  EXPECT_EQ(LoadBgDataFile(100, 0), 0);
  EXPECT_EQ(CurrentStage.index, -1);
  ASSERT_EQ(LoadBgDataFile(1, 0), 1);
  const uint32_t size = CurrentStage.size;
  EXPECT_GT(size, 0u);
  // The file grows by a second definition, so its size shows which version is in memory: the
  // unforced load keeps the old size and the forced one reports a larger size.
  WriteFile("Bg/one.dat", fixture::WriteStageDat(StageDatSpec{{OneFrame(0, 1), OneFrame(1, 1)}, {}, {}}));
  ASSERT_EQ(LoadBgDataFile(1, 0), 1);
  EXPECT_EQ(CurrentStage.size, size);
  ASSERT_EQ(LoadBgDataFile(1, 1), 1);
  EXPECT_GT(CurrentStage.size, size);
  // A load that fails leaves the current stage in place, so the index stays 1.
  EXPECT_EQ(LoadBgDataFile(5, 0), 0);
  EXPECT_EQ(CurrentStage.index, 1);
  EXPECT_EQ(IsStageName(1), 1);
  EXPECT_EQ(IsStageName(0), 0);
  EXPECT_EQ(IsStageName(-3), 0);
}

TEST_F(Stage, HandMadeFileUnpacksItsOneObject) {
  // Header, table with definition 3 at 1108, one definition of one frame, a 4-byte block.
  std::vector<uint8_t> b(1108 + 60 + 132 + 4, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  // An offset of 0xFFFFFFFF marks a definition as absent. Zeros would not do here, as they would
  // read as offsets.
  for (size_t n = 0; n < 256; ++n) put32(84 + 4 * n, 0xFFFFFFFF);
  put32(84 + 4 * 3, 1108);
  // Position and size of the trailing block; the position must agree with the lengths added up
  // above.
  put32(20, 1108 + 60 + 132);
  put32(24, 4);
  put32(1108, 1);        // one frame
  b[1108 + 4] = 0x80;    // parallax 128
  // The set bit above the low half shows that the reader takes 16 bits: a 32-bit read would give
  // 65541 instead of 5.
  put32(1108 + 8, 0x10005);  // priority: low 16 bits 5
  b[1108 + 21] = 1;      // front
  b[1108 + 60 + 6] = 9;  // duration
  b[1108 + 60 + 11] = 2; // end type: jump
  WriteFile("Bg/hand.dat", std::string(b.begin(), b.end()));
  WriteFile("Bg/BgList.ini", fixture::WriteIniText({{"Bg_002", {{"DataFile", "hand"}}}}));
  Open(2);
  const StageDefinition& d = StageData.definitions[3];
  ASSERT_TRUE(d.present);
  EXPECT_EQ(d.parallax, 128);
  EXPECT_EQ(d.priority, 5);
  EXPECT_EQ(d.front, 1);
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.frames[0].duration, 9);
  // At the start an object sits in the record with its definition's number, so record 3 is in use
  // and record 0 stays free.
  EXPECT_EQ(StageObjects[3].state, 1);
  EXPECT_EQ(StageObjects[0].state, 0);
  EXPECT_EQ(CurrentStage.loaded, 1);
  // Once unpacked, the raw file bytes are gone and the parsed definitions are what remains to
  // read.
  EXPECT_EQ(CurrentStage.data, nullptr);
}

TEST_F(Stage, EndTypesAndLoopCounters) {
  // Frame 0 runs 2 frames, then its end type; frame 1 (end 1) and frame 2 (end 1) follow.
  struct Case {
    uint8_t end_type;
    uint8_t loops;
    int frames;
    uint8_t state;
    uint8_t frame;
  };
  // With a duration of 2, updates 1 and 2 stay in frame 0 and update 3 applies the end type. In
  // the last case three frames of 2 use up six updates, and the seventh finds no next frame and
  // frees the object. Types 3 and 4 behave here like 1 and 2.
  const Case cases[] = {
      {0, 0, 3, 0, 0},  // ends
      {1, 0, 3, 2, 1},  // next frame
      {3, 0, 3, 2, 1},
      {2, 0, 3, 2, 2},  // jump to frame 2
      {4, 0, 3, 2, 2},
      {5, 2, 3, 2, 2},  // loops 2 -> 1: jump target
      {5, 1, 3, 2, 1},  // loops 1 -> 0: exit target
      {1, 0, 7, 0, 0},  // past the last frame the object ends
  };
  for (const Case& c : cases) {
    StageDefinitionSpec d;
    d.number = 0;
    StageFrameSpec f0, f1, f2;
    f0.duration = 2;
    f0.end_type = c.end_type;
    // Jump and exit lead to different frames, so the frame number alone tells which way a loop
    // counter went.
    f0.jump = 2;
    f0.exit = 1;
    f0.loops = c.loops;
    f1.duration = 2;
    f2.duration = 2;
    d.frames = {f0, f1, f2};
    sections_.clear();
    WriteStage(1, "ends", StageDatSpec{{d}, {}, {}});
    Open(1);
    Animate(c.frames);
    EXPECT_EQ(StageObjects[0].state, c.state) << int(c.end_type) << " loops " << int(c.loops);
    // A freed record has no meaningful frame, so the 0 in the table is not compared.
    if (c.state) {
      EXPECT_EQ(StageObjects[0].frame, c.frame) << int(c.end_type) << " loops " << int(c.loops);
    }
    ReleaseBgStage();
  }
}

TEST_F(Stage, MovementConditionsAndCommands) {
  StageDefinitionSpec mover;
  mover.number = 0;
  StageFrameSpec f;
  f.duration = 100;
  f.end_type = 1;
  f.move_flags = {0, 0, 1, 0};
  f.vx = 128;
  f.conditions[0] = 0;
  f.commands[0] = 0;
  mover.frames = {f};
  // Positions count 128 units to a pixel, so the limit is 384. Compare mode 0 holds when the limit
  // is less than x, and target -1 removes the object.
  mover.conditions = {StageConditionSpec{1, -1, 128 * 3, 0, 0}};  // ends once x > 3 px
  mover.commands = {StageCommandSpec{1, 1, {10, 0, 0, 0}, 0}};
  StageDefinitionSpec child = OneFrame(1, 1, 50);
  // Without this flag the child would start with the stage and take record 1 itself, and the
  // command's object would land elsewhere.
  child.created_by_command = 1;
  WriteStage(1, "move", StageDatSpec{{mover, child}, {}, {}});
  Open(1);
  EXPECT_EQ(StageObjects[1].state, 0);  // created only by a command
  Animate(1);                           // movement set, command run
  EXPECT_EQ(StageObjects[0].x, 0);
  ASSERT_EQ(StageObjects[1].state, 1);  // the first free record
  EXPECT_EQ(StageObjects[1].definition, 1);
  EXPECT_EQ(StageObjects[1].x, 10 * 128);
  // Updates 2 to 4 move 128 each and reach exactly 384, which is not above the limit, so the
  // object lives. Update 5 moves to 512 before the condition is tested, and the object goes.
  Animate(3);
  EXPECT_EQ(StageObjects[0].x, 3 * 128);
  EXPECT_EQ(StageObjects[0].state, 2);
  Animate(1);
  EXPECT_EQ(StageObjects[0].state, 0);
}

TEST_F(Stage, ConditionTargets) {
  struct Case {
    int32_t target;
    int32_t compare;
    uint8_t state, frame;
  };
  // The object does not move, so the tested value is 0 against a limit of 5. Compare mode 1 asks
  // whether the value is below the limit, mode 0 whether the limit is below the value.
  const Case cases[] = {
      {1, 1, 2, 1},   // 0 < 5: jumps to frame 1
      {1, 0, 2, 0},   // 5 < 0 does not hold
      {9, 1, 2, 0},   // a frame the definition lacks: nothing happens
      {-1, 1, 0, 0},  // removes the object
  };
  for (const Case& c : cases) {
    StageDefinitionSpec d;
    d.number = 0;
    StageFrameSpec f0, f1;
    // Long enough that the frame's own end cannot interfere in two updates.
    f0.duration = 100;
    f0.conditions[0] = 0;
    f1.duration = 100;
    d.frames = {f0, f1};
    d.conditions = {StageConditionSpec{1, c.target, 5, 1, c.compare}};
    sections_.clear();
    WriteStage(1, "cond", StageDatSpec{{d}, {}, {}});
    Open(1);
    Animate(2);
    EXPECT_EQ(StageObjects[0].state, c.state) << c.target << " " << c.compare;
    EXPECT_EQ(StageObjects[0].frame, c.frame) << c.target << " " << c.compare;
    ReleaseBgStage();
  }
}

TEST_F(Stage, CreationStopsAtTheObjectCap) {
  StageDefinitionSpec spawner;
  spawner.number = 0;
  StageFrameSpec f;
  f.duration = 1;
  f.end_type = 2;  // re-enters itself, so its command runs every frame
  f.jump = 0;
  f.commands = {0, 0, 0, 0, 0, 0, 0, 0};
  spawner.frames = {f};
  // This command takes its definition from a range given by a first number and a count. Here that
  // is 1 and 1, so it can only be the child.
  spawner.commands = {StageCommandSpec{2, 1, {0, 0, 0, 0}, 1},
                      StageCommandSpec{2, 255, {0, 0, 0, 0}, 40}};  // 255..294: beyond 255 nothing
  // Four of the eight slots create a child and four reach for definitions the file does not have,
  // all on the same frame.
  spawner.frames[0].commands = {0, 1, 0, 1, 0, 1, 0, 1};
  // The child outlives the test, so records fill up and are not handed back. 60000 still fits the
  // 16-bit duration.
  StageDefinitionSpec child = OneFrame(1, 1, 60000);
  child.created_by_command = 1;
  WriteStage(1, "cap", StageDatSpec{{spawner, child}, {}, {}});
  Open(1);
  // 600 updates with four creating slots ask for about 2400 children, and what finds no free
  // record has to be dropped.
  Animate(600);
  int alive = 0;
  for (const StageObject& o : StageObjects) alive += o.state != 0;
  EXPECT_EQ(alive, kStageObjectCount);
  for (const StageObject& o : StageObjects) {
    if (o.state) {
      EXPECT_LE(o.definition, 1);
    }
  }
}

TEST_F(Stage, AnimationOffStandsStillAfterTwoFrames) {
  StageDefinitionSpec d;
  d.number = 0;
  StageFrameSpec f;
  f.duration = 1000;
  f.move_flags = {0, 0, 1, 0};
  f.vx = 5;
  d.frames = {f};
  WriteStage(1, "still", StageDatSpec{{d}, {}, {}});
  for (int32_t off : {0, 1}) {
    // The setting reads the other way round: 1 turns the animation off.
    game_.StageAnimation = off;
    ReleaseBgStage();
    Open(1);
    Animate(10);
    // Frame 1 sets the speed, frame 2 moves; with animation off nothing moves after that.
    EXPECT_EQ(StageObjects[0].x, off ? 5 : 5 * 9) << off;
    EXPECT_EQ(StageObjects[0].timer, off ? 2u : 10u);
  }
}

// Runs the same busy stage with animation on and off and compares the battle hash. The setting is
// a display choice, so anything the background added to hashed state would make two otherwise
// equal battles differ.
TEST_F(Stage, StageAnimationLeavesTheBattleHashAlone) {
  StageDefinitionSpec spawner;
  spawner.number = 0;
  StageFrameSpec f;
  f.duration = 1;
  f.end_type = 2;
  f.commands[0] = 0;
  spawner.frames = {f};
  spawner.commands = {StageCommandSpec{2, 1, {-50, -50, 50, 50}, 1}};
  StageDefinitionSpec child = OneFrame(1, 1, 20);
  child.created_by_command = 1;
  WriteStage(1, "hash", StageDatSpec{{spawner, child}, {}, {}});
  WriteFile("Bg/hashInfo.txt", fixture::WriteIniText({{"Data", {{"DropObj", "1"}, {"DropObj_Type", "1"}}}}));
  uint64_t hashes[2] = {};
  for (int32_t off : {0, 1}) {
    // Both passes must start from the same random state, or the hashes could differ for reasons
    // unrelated to the stage.
    RandInitAllFromTime(777);
    game_.StageAnimation = off;
    ReleaseBgStage();
    Open(1);
    Animate(30);
    hashes[off] = HashBattleState();
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}

TEST_F(Stage, InfoReadsAtMostTenLights) {
  // The file claims and describes twelve lights; the reader has to stop at its capacity, and the
  // last light kept is number 9 with position 109.
  std::vector<std::pair<std::string, std::string>> keys = {{"LightNum", "12"}};
  for (int i = 0; i < 12; ++i) {
    char k[32];
    std::snprintf(k, sizeof k, "Light%02dPos", i);
    keys.push_back({k, std::to_string(100 + i)});
  }
  keys.push_back({"DropObj", "1"});
  keys.push_back({"DropObj_Type", "1"});
  keys.push_back({"DropObj_Max", "250"});
  WriteFile("Bg/litInfo.txt", fixture::WriteIniText({{"Data", keys}}));
  ReadStageInfo("lit");
  EXPECT_EQ(StageLights.count, kStageLightCapacity);
  EXPECT_EQ(StageLights.lights[9].x, 109);
  EXPECT_EQ(StageData.info.DropObj_Max, kStageMaxDropObjects);
  // The file has no such key, so this is the default.
  EXPECT_EQ(StageData.info.DropObj_H, 150);
  EXPECT_EQ(StageData.info.DropObj, 1);
  // With stage animation off the drop objects are switched off as well, whatever the file says.
  game_.StageAnimation = 1;
  ReadStageInfo("lit");
  EXPECT_EQ(StageData.info.DropObj, 0);
}

TEST_F(Stage, DropObjectsWithoutWaitOrFramesStandInTheirFrame) {
  // The info file switches drop objects on but gives neither a wait nor a frame count, so twenty
  // updates must not step any of them on.
  WriteStage(1, "drop", StageDatSpec{{OneFrame(0, 1)}, {}, {}});
  WriteFile("Bg/dropInfo.txt", fixture::WriteIniText({{"Data", {{"DropObj", "1"}, {"DropObj_Type", "0"}}}}));
  Open(1);
  Animate(20);
  for (const DropObject& d : DropObjects) {
    EXPECT_EQ(d.frame, 0);
    EXPECT_EQ(d.pattern, 0);
  }
}

TEST_F(Stage, StrongestScreenEffectWins) {
  struct Request {
    int source, effect, level, value;
  };
  struct Case {
    std::vector<Request> requests;
    int32_t effect, value;
  };
  // The effect number decides first, so effect 4 at level 1 beats effect 1 at level 5. Level
  // decides between sources asking for the same effect, and a tie goes to the lower source. Effect
  // 20 is passed over despite its high number.
  const Case cases[] = {
      {{}, -1, 0},
      {{{0, 1, 5, 3}}, 1, 3},
      {{{0, 1, 5, 3}, {2, 1, 9, 4}}, 1, 4},  // the higher level
      {{{0, 1, 5, 3}, {2, 1, 5, 4}}, 1, 3},  // ties: the first source
      {{{0, 1, 5, 3}, {1, 4, 1, 7}}, 4, 7},  // the higher effect number
      {{{0, 2, 5, 3}, {1, 20, 1, 7}}, 2, 3},  // 20 has no rule
  };
  for (const Case& c : cases) {
    ScreenEffectRequests = {};
    for (const Request& r : c.requests) {
      ScreenEffectRequests[static_cast<size_t>(r.source)].levels[static_cast<size_t>(r.effect)] = r.level;
      ScreenEffectRequests[static_cast<size_t>(r.source)].values[static_cast<size_t>(r.effect)] = r.value;
    }
    // A start value no case expects, which shows that the function writes the result even when it
    // finds no effect and returns -1.
    int32_t value = -5;
    EXPECT_EQ(SelectScreenEffect(&value), c.effect);
    EXPECT_EQ(value, c.value);
  }
}

// Each channel goes from 8 bits to 4 by dropping its low half, but a nonzero channel becomes at
// least 1. Red 0x01 would otherwise turn into 0 and a faint colour into black.
TEST(StagePixels, NonzeroChannelsStayNonzero) {
  EXPECT_EQ(StagePixelToA4R4G4B4(0xFF011000u), 0xF110);  // a 0xFF, r 1, g 0x10, b 0
  EXPECT_EQ(StagePixelToA4R4G4B4(0xFF010010u), 0xF101);  // (R 1, G 0, B 0x10, A 0xFF)
  EXPECT_EQ(StagePixelToA4R4G4B4(0x00000000u), 0x0000);
  EXPECT_EQ(StagePixelToA4R4G4B4(0x80FF2001u), 0x8F21);
}

// These tests create real textures and so run on the device environment, without the list and file
// setup of the stage tests.
class StageTextures : public tvos_test::D3DTest {};

TEST_F(StageTextures, LargeImagesScaleTheirRecordsAndPagesConvert) {
  std::vector<fixture::StageImageSpec> images(3);
  images[0] = {256, std::vector<uint32_t>(256 * 256, 0xFF010010u)};
  images[1] = {512, std::vector<uint32_t>(512 * 512, 0x80808080u)};
  images[2] = {16, std::vector<uint32_t>(16 * 16, 0xFFFFFFFFu)};
  // One record per image with the same four numbers, so any difference afterwards comes from the
  // image size.
  std::vector<fixture::StageImageRecordSpec> records = {
      {0, {1, 2, 3, 4}, {}}, {1, {1, 2, 3, 4}, {}}, {2, {1, 2, 3, 4}, {}}};
  const std::string part = fixture::WriteStagePartBlock(images, records);
  std::vector<uint8_t> block(part.begin(), part.end());
  std::vector<TextureHandle> list;
  ASSERT_EQ(CreateStageTextures(&block, &list), 1);
  ASSERT_EQ(list.size(), 3u);
  for (TextureHandle t : list) EXPECT_NE(t, nullptr);
  auto word = [&](size_t at) { return LoadU32(block.data() + at); };
  // The word at 0xFC8 gives the offset of the first record. Records are 40 bytes apart and their
  // four numbers start at +8, so +20 is the last one. For the 512 image 1, 2, 3, 4 become 2, 4, 6,
  // 8, written back into the block itself.
  const size_t first = word(0xFC8);
  EXPECT_EQ(word(first + 8), 1u);               // 256: unchanged
  EXPECT_EQ(word(first + 40 + 8), 2u);          // 512: doubled
  EXPECT_EQ(word(first + 40 + 20), 8u);
  EXPECT_EQ(word(first + 80 + 12), 2u);         // 16: unchanged
  EXPECT_EQ(TexturePixel(list[0], 3, 3), 0xFF010010u);
  ReleaseStageTextures(&list);
  EXPECT_TRUE(list.empty());
  std::vector<uint8_t> empty;
  EXPECT_EQ(CreateStageTextures(&empty, &list), 0);
}

TEST_F(StageTextures, SixteenBitPagesKeepNonzeroChannels) {
  TextureHandle t = CreateManagedTexture(2, 1, kPageFormatA4R4G4B4);
  ASSERT_NE(t, nullptr);
  const uint32_t pixels[2] = {0xFF010010u, 0x00000000u};  // (R 1, G 0, B 0x10, A 0xFF), black
  uint8_t bytes[8];
  std::memcpy(bytes, pixels, sizeof bytes);
  ASSERT_EQ(ConvertStagePixels(t, bytes, 2, 1), 1);
  const auto* row = static_cast<const uint8_t*>(LockTexture(*t, nullptr));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(LoadU16(row), 0xF101);
  // Two bytes per pixel on this page, so the second pixel is at +2. Black with zero alpha must
  // stay 0, as the minimum of 1 applies to nonzero channels.
  EXPECT_EQ(LoadU16(row + 2), 0x0000);
  UnlockTexture(*t);
  ReleaseTextureObject(t);
  EXPECT_EQ(ConvertStagePixels(nullptr, bytes, 2, 1), 0);
}

TEST_F(StageTextures, ImagesOutsideTheBlockMakeNoPage) {
  std::vector<fixture::StageImageSpec> images = {{64, std::vector<uint32_t>(64 * 64, 0xFFFFFFFFu)}};
  const std::string part = fixture::WriteStagePartBlock(images, {});
  // The image now claims four bytes more than the block holds.
  std::vector<uint8_t> block(part.begin(), part.end() - 4);  // the last pixel cut off
  std::vector<TextureHandle> list;
  ASSERT_EQ(CreateStageTextures(&block, &list), 1);
  // The call succeeds and the image keeps a null entry in the list, so the positions of other
  // pages would still match their images.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], nullptr);
}

// Damaged stage files: every cut and flipped byte still parses within bounds.
TEST(StageMutation, DamagedFilesStayInBounds) {
  StageDefinitionSpec d;
  d.number = 0;
  StageFrameSpec f;
  f.conditions[0] = 0;
  f.commands[0] = 0;
  d.frames = {f, f};
  d.conditions = {StageConditionSpec{}};
  d.commands = {StageCommandSpec{}};
  const std::string good = fixture::WriteStageDat(StageDatSpec{{d, OneFrame(7, 2)}, {}, {}});
  // A fixed seed, so a failing round can be repeated.
  std::mt19937 rng(99);
  std::array<StageDefinition, kStageDefinitionCount> out;
  // Steps of 7 also cut inside 4-byte fields, not just between them.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    ParseStageDefinitions(reinterpret_cast<const uint8_t*>(good.data()), cut, &out);
  }
  for (int round = 0; round < 400; ++round) {
    std::string bad = good;
    for (int k = 0; k < 6; ++k) bad[rng() % bad.size()] = static_cast<char>(rng());
    ParseStageDefinitions(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), &out);
    // Frame counts come from the damaged bytes, so the parser has to cap them instead of sizing
    // the list from whatever it reads.
    for (const StageDefinition& def : out) EXPECT_LE(def.frames.size(), 256u);
  }
  const std::string part = fixture::WriteStagePartBlock({{16, std::vector<uint32_t>(256, 1)}}, {{0, {1, 2, 3, 4}, {}}});
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> block(part.begin(), part.end());
    for (int k = 0; k < 4; ++k) {
      // About one change in sixteen goes to the four bytes at 0x9C68. The block is over 40000
      // bytes long, so an even pick would hardly hit them in 800 changes.
      const size_t at = rng() % 16 == 0 ? 0x9C68 + rng() % 4 : rng() % block.size();
      block[at] = static_cast<uint8_t>(rng());
    }
    std::vector<TextureHandle> list;
    // The result is ignored because a damaged block may be accepted or refused; what counts is
    // that the call returns without reading outside the block.
    CreateStageTextures(&block, &list);  // no device: pages are null, checks still run
    ReleaseStageTextures(&list);
  }
}

}  // namespace
