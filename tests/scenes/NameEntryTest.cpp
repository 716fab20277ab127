// The name entry through the real pads: a scripted keyboard, the key states and the credit
// step, which drives each player's entry and stores a finished name.
#include "scenes/NameEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CreditTestSupport.h"

namespace {

using tvos_test::kDecideKey;
using tvos_test::kStartKey;

constexpr uint8_t kLeftKey[2] = {plat::kKeyA, plat::kKeyJ};
constexpr uint8_t kRightKey[2] = {plat::kKeyD, plat::kKeyL};

class NameEntry : public tvos_test::CreditFrameTest {
 protected:
  void SetUp() override {
    CreditFrameTest::SetUp();
    GameMode = kGameModeArcade;
    std::filesystem::remove("System/_KVPlayData.dat");
  }

  void Tick(std::initializer_list<uint8_t> keys = {}) {
    Frame(keys);
    ++frame_;
  }
  // The player's score ends its continue this frame: the entry starts (frame 0).
  void StartEntry(int p, uint32_t points, int32_t character = 5) {
    const size_t i = static_cast<size_t>(p);
    BattleTeams[i].score = points;
    SideProgress[i].character = character;
    SideProgress[i].style = 2;
    SideProgress[i].colour = 4;
    for (CreditRecord& r : CreditRecords) r.status = kCreditStatusNameEntry;
    StartContinue(p, 1);
    CreditRecords[i].after_game = 1;
    Tick();
    frame_ = 0;
  }
  // One token a frame, each followed by a frame without keys: L left, R right, D decide,
  // S start, "." nothing.
  void Play(int p, const std::string& script) {
    for (char c : script) {
      switch (c) {
        case 'L': Tick({kLeftKey[p]}); break;
        case 'R': Tick({kRightKey[p]}); break;
        case 'D': Tick({kDecideKey[p]}); break;
        case 'S': Tick({kStartKey[p]}); break;
        case '.': break;
        default: continue;
      }
      Tick();
    }
  }
  // Frames until the player's record is idle again; the frame of storing, or -1.
  int WaitStored(int p) {
    for (int i = 0; i < 5000; ++i) {
      if (NameEntryRecords[static_cast<size_t>(p)].state == kNameEntryIdle) return frame_;
      Tick();
    }
    return -1;
  }
  const ScoreRankingEntry& Place(int place) const { return play_data_.Ranking.entries[static_cast<size_t>(place)]; }

  int frame_ = 0;
};

}  // namespace

TEST_F(NameEntry, KeySequencesGiveTheStoredName) {
  struct Case {
    const char* keys;
    const char* name;
    int stored_frame;  // -1: not checked
  };
  const Case cases[] = {
      {"S", "KRV", 123},                       // start at once: the default name
      {"DDD", "KRV", 128},                     // three letters, slot 3, done the next frame; "AAA" is rejected
      {"RDRDRRD", "BCE", 136},                 // each new slot starts on the letter before
      {"LD", "KRV", -1},                       // decide on "@" in slot 0
      {"LRRDS", "B", -1},                      // left from "A" is "@", right from "@" is "A"
      {"RRRRRRRRRRDS", "K", -1},               // "K", then start on slot 1
      {"LLDS", "KRV", -1},                     // decide on the back mark in slot 0, then start
      {"RDDLLLDRD", "B", -1},                  // the back mark in slot 2 empties it and steps back
      {"RRRRRRRRRRDRRRRRR", "KQ", 3599 + 122},  // the minute runs out on slot 1 showing "Q"
      {"RRRDRRRRRRRRRRRRRDLLLD", "KRV", -1},   // "DQN" is rejected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    play_data_ = PlayDataRecord{};
    ResetPlayData(&play_data_);
    std::filesystem::remove("System/_KVPlayData.dat");
    StartEntry(0, 2000);  // 200000: place 7, between 210000 and 195000
    ASSERT_EQ(NameEntryRecords[0].state, kNameEntryEntering);
    EXPECT_EQ(NameEntryRecords[0].rank, 8);
    Play(0, c.keys);
    const int stored = WaitStored(0);
    if (c.stored_frame >= 0) {
      EXPECT_EQ(stored, c.stored_frame);
    }
    EXPECT_EQ(std::string(Place(7).name.data(), strnlen(Place(7).name.data(), 4)), c.name);
    EXPECT_EQ(ScoreOf(Place(7)), 200000);
    EXPECT_EQ(Place(7).character, 5u);
    EXPECT_EQ(Place(7).style, 2u);
    EXPECT_EQ(Place(7).colour, 4u);
    EXPECT_EQ(ScoreOf(Place(8)), 195000);
    EXPECT_TRUE(PlayDataSaved());
    EXPECT_EQ(CreditRecords[0].join_blocked, 0);
  }
}

TEST_F(NameEntry, TheBackMarkStepsBackOneSlot) {
  struct Case {
    const char* keys;
    int32_t cursor;
    int32_t letters[4];
  };
  const Case cases[] = {
      {"LLD", 0, {kNameEntryBackMark, -1, -1, -1}},  // slot 0: stays, showing the back mark
      {"RDDLLLD", 1, {1, kNameEntryBackMark, -1, -1}},
      {"L", 0, {kNameEntryEndMark, -1, -1, -1}},
      {"LR", 0, {0, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    NameEntryRecords[0].state = kNameEntryIdle;
    StartEntry(0, 2000);
    Play(0, c.keys);
    const NameEntryRecord& r = NameEntryRecords[0];
    EXPECT_EQ(r.state, kNameEntryEntering);
    EXPECT_EQ(r.cursor, c.cursor);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.letters[i], c.letters[i]) << i;
  }
}

TEST_F(NameEntry, FinishingBlinksThenTheStepStoresAndAnswers120) {
  StartEntry(0, 2000);
  Play(0, "S");  // frames 1 and 2
  EXPECT_EQ(NameEntryRecords[0].state, kNameEntryFinishing);
  while (frame_ < 121) Tick();
  EXPECT_EQ(NameEntryRecords[0].state, kNameEntryFinishing);
  EXPECT_EQ(NameEntryRecords[0].blink, 120);
  Tick();
  EXPECT_EQ(NameEntryRecords[0].state, kNameEntryFinished);
  EXPECT_FALSE(PlayDataSaved());
  EXPECT_EQ(FeedPadToNameEntry(0, true), 120);
  EXPECT_EQ(NameEntryRecords[0].state, kNameEntryIdle);
  EXPECT_TRUE(PlayDataSaved());
  EXPECT_EQ(FeedPadToNameEntry(0, true), 0);
}

TEST_F(NameEntry, AScorePushedOutMeanwhileIsNotStoredButTheDataIsSaved) {
  StartEntry(0, 1700);  // 170000: place 9
  EXPECT_EQ(NameEntryRecords[0].rank, 10);
  for (ScoreRankingEntry& e : play_data_.Ranking.entries) e.score_lo = 900000;
  Play(0, "RS");
  EXPECT_GE(WaitStored(0), 0);
  for (const ScoreRankingEntry& e : play_data_.Ranking.entries) EXPECT_EQ(e.score_lo, 900000u);
  EXPECT_TRUE(PlayDataSaved());
}

TEST_F(NameEntry, BothPlayersEnterAtOnceEachWithItsOwnTimer) {
  StartEntry(0, 3000);  // 300000: place 2
  Tick();
  Play(1, "R");
  for (CreditRecord& r : CreditRecords) r.status = kCreditStatusNameEntry;
  BattleTeams[1].score = 2600;  // 260000: place 3 for now
  SideProgress[1].character = 9;
  StartContinue(1, 1);
  Tick();
  EXPECT_EQ(NameEntryRecords[1].state, kNameEntryEntering);
  EXPECT_EQ(NameEntryRecords[1].timer - NameEntryRecords[0].timer, 4);
  Play(0, "RDS");
  Play(1, "RRDS");
  EXPECT_GE(WaitStored(0), 0);
  EXPECT_GE(WaitStored(1), 0);
  EXPECT_EQ(std::string(Place(2).name.data()), "B");
  EXPECT_EQ(std::string(Place(4).name.data()), "C");  // below the first player's new place
  EXPECT_EQ(Place(4).character, 9u);
}

TEST_F(NameEntry, ButtonsAreIgnoredWhileTheContinueCounts) {
  StartEntry(0, 2000);
  StartContinue(0, 300);
  Play(0, "SDS");
  EXPECT_EQ(NameEntryRecords[0].state, kNameEntryEntering);
  EXPECT_EQ(NameEntryRecords[0].cursor, 0);
  EXPECT_EQ(NameEntryRecords[0].timer, kNameEntryFrames - 1 - 6);
}

TEST_F(NameEntry, NothingStartsForAScoreWithoutAPlaceOrACharacter) {
  struct Case {
    uint32_t points;
    int32_t character;
    uint32_t mode;
  };
  const Case cases[] = {{1650, 5, kGameModeArcade}, {2000, -1, kGameModeArcade}, {900000, 5, kGameModeRoute2}};
  for (const Case& c : cases) {
    GameMode = c.mode;
    BattleTeams[0].score = c.points;
    SideProgress[0].character = c.character;
    EXPECT_EQ(StartNameEntry(0), 0) << c.points;
    EXPECT_EQ(NameEntryRecords[0].state, kNameEntryIdle);
  }
  GameMode = kGameModeArcade;
  BattleTeams[0].score = 2000;
  BattleTeams[0].team_counter = 80;
  BattleTeams[2].team_counter = 30;
  SideProgress[0].character = 1;
  EXPECT_EQ(StartNameEntry(0), 1);
  EXPECT_EQ(NameEntryRecords[0].score, 200099u);
  NameEntryRecords[0].letters[0] = 7;
  EXPECT_EQ(StartNameEntry(0), 1) << "an entry under way is left alone";
  EXPECT_EQ(NameEntryRecords[0].letters[0], 7);
}

TEST(NameEntryRules, RejectedNames) {
  for (const char* n : {"", " ", "  ", "   ", "AAA", "XXX", "XX ", "XX.", "XX_", "X X", "X.X", "X_X", "SEX", "DQN",
                        "DOQ", "ABCD"})
    EXPECT_TRUE(IsRejectedName(n)) << '"' << n << '"';
  for (const char* n : {"KRV", "A", "AA", "aaa", "SE", "XX&", " A"}) EXPECT_FALSE(IsRejectedName(n)) << n;
}

TEST(NameEntryRules, SlotVisibility) {
  struct Case {
    int32_t state, blink, slot;
    bool visible;
  };
  const Case cases[] = {
      {kNameEntryEntering, 0, 1, true},   {kNameEntryEntering, 19, 1, true},  {kNameEntryEntering, 20, 1, false},
      {kNameEntryEntering, 39, 1, false}, {kNameEntryEntering, 40, 1, true},  {kNameEntryEntering, 25, 0, true},
      {kNameEntryFinishing, 7, 0, true},  {kNameEntryFinishing, 8, 2, false}, {kNameEntryFinishing, 16, 3, true},
      {kNameEntryFinished, 8, 0, true},
  };
  for (const Case& c : cases) {
    NameEntryRecord r;
    r.state = c.state;
    r.blink = c.blink;
    r.cursor = 1;
    EXPECT_EQ(IsNameEntrySlotVisible(r, c.slot), c.visible) << c.state << " " << c.blink << " " << c.slot;
  }
}
