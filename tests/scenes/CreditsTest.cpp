// Credits and continue through the real pads: a scripted keyboard, the input manager, the
// key states, then the credit step of the frame; the prompts read back from the queue.
#include "scenes/Credits.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "CreditTestSupport.h"
#include "OverlayTestSupport.h"
#include "platform/input/KeyCodes.h"
#include "battle/BattleDraw.h"
#include "battle/BattleObjects.h"
#include "scenes/GameMode.h"
#include "scenes/NameEntry.h"
#include "scenes/SideProgress.h"
#include "shell/AppMain.h"
#include "shell/SceneManager.h"

namespace {

using tvos_test::kDecideKey;
using tvos_test::kStartKey;

// Plants credit records and countdowns, runs single frames of the pads and the credit step, and
// checks the records, flags, sound requests and saved file. Countdowns are in frames, 60 to the
// second, and a key acts on the frame it goes down, so pressing it again needs a frame without it
// between. CreditPrompts builds on the same fixture but calls the drawing directly, without
// stepping the credits, and reads the queued glyphs back as lines. CreditFrameCounter times the
// blinking texts, so their tests set it by hand.
class Credits : public tvos_test::CreditFrameTest {};

TEST_F(Credits, DecidePressCutsTheCountdownToTheEndOfTheShownSecond) {
  struct Case {
    int32_t countdown;  // before the frame
    int32_t after;      // after the frame with the press
  };
  // The frame's own step comes first, so 360 is judged as 359: 5 s shown, cut to 5 * 60 - 1 = 299.
  // The same sum for 59 would give -1, and 1 is the least the cut leaves.
  const Case cases[] = {
      {360, 299},  // 359 after the step: 5 shown, cut to 4 s and 59 frames
      {421, 420},  // 420: 7 s, too early to cut
      {599, 598},
      {60, 1},     // 59: under a second, cut to the last frame
  };
  for (const Case c : cases) {
    Frame();
    StartContinue(0, c.countdown);
    Frame({kDecideKey[0]});
    EXPECT_EQ(Countdown(0), c.after) << c.countdown;
    EXPECT_EQ(GetContinueCountdown(0), c.after);
  }
  // The cut to 1 ends the continue on the next frame.
  Frame();
  EXPECT_EQ(Countdown(0), 0);
  EXPECT_EQ(CreditRecords[0].continue_active, kContinueNone);
}

// A winner-demo continue counts down but ignores the press: 360 gives 359, not 299. With both
// records waiting, neither countdown moves for 31 frames, press included.
TEST_F(Credits, OnlyTheFirstContinueKindIsSpedUpAndWaitingNeverCounts) {
  StartContinue(1, 360, kContinueWinnerDemo);
  Frame({kDecideKey[1]});
  EXPECT_EQ(Countdown(1), 359);
  for (CreditRecord& r : CreditRecords) r.status = kCreditStatusWaiting;
  StartContinue(0, 300);
  Frames(30);
  Frame({kDecideKey[0]});
  EXPECT_EQ(Countdown(0), 300);
  EXPECT_EQ(Countdown(1), 359);
}

TEST_F(Credits, TimeOutEndsTheContinueAndSavesOnlyAfterAGame) {
  struct Case {
    int32_t after_game;
    bool saved;
  };
  for (const Case c : {Case{1, true}, Case{0, false}}) {
    std::filesystem::remove("System/_KVPlayData.dat");
    // after_game decides the save and the stop of the play timer; the side's score and character
    // are reset in both cases.
    CreditRecords[1].after_game = c.after_game;
    StartContinue(1, 3);
    g_PlayTimers[kSide1PlayTimer].running = 1;
    BattleTeams[1].score = 77;
    SideProgress[1].character = 4;
    Frames(2);
    EXPECT_EQ(Countdown(1), 1);
    EXPECT_FALSE(PlayDataSaved());
    Frame();
    EXPECT_EQ(CreditRecords[1].continue_active, kContinueNone);
    EXPECT_EQ(Countdown(1), 0);
    EXPECT_EQ(BattleTeams[1].score, 0u) << "the side's records are reset";
    EXPECT_EQ(SideProgress[1].character, -1);
    EXPECT_EQ(PlayDataSaved(), c.saved) << c.after_game;
    EXPECT_EQ(g_PlayTimers[kSide1PlayTimer].running, c.saved ? 0u : 1u) << "the side's play timer";
    // With the file removed again, three more frames show that the time-out acts once and not on
    // every frame spent at 0.
    std::filesystem::remove("System/_KVPlayData.dat");
    Frames(3);
    EXPECT_FALSE(PlayDataSaved()) << "once";
  }
  // The second case leaves this global timer running, so it is stopped here for later tests.
  g_PlayTimers[kSide1PlayTimer].running = 0;
}

TEST_F(Credits, CoinAddsACreditRestartsTheCountdownAndSoundsOnce) {
  tvos_test::ScopedSoundFront sound(kCreditCoinSe);
  ASSERT_TRUE(sound.ok());
  AttractMode = 1;  // muted attract mode: the coin sound plays all the same
  StartContinue(0, 200);
  CreditFrameCounter = 500;
  Frame({}, true);
  EXPECT_EQ(CreditRecords[0].credits, 1);
  EXPECT_EQ(CreditCoinFlags[0], 1);
  EXPECT_EQ(CreditStartFlags[0], 1) << "a coin counts as a start";
  // The full value, not one less, shows that the coin refills the countdown after the frame's
  // step.
  EXPECT_EQ(Countdown(0), kContinueFrames);
  EXPECT_EQ(CreditFrameCounter, 1u) << "restarted, then advanced";
  EXPECT_EQ(SeRequests[kCreditCoinSe], 1);
  EXPECT_EQ(SoundSlot[kCreditCoinSe]->volume, VolumeOfStep(6));
  SeRequests.fill(0);
  Frame();
  EXPECT_EQ(CreditCoinFlags[0], 0);
  EXPECT_EQ(SeRequests[kCreditCoinSe], 0);

  // Waiting: the countdown does not run, but a coin still fills it.
  for (CreditRecord& r : CreditRecords) r.status = kCreditStatusWaiting;
  StartContinue(0, 100);
  Frame({}, true);
  EXPECT_EQ(Countdown(0), kContinueFrames);
  EXPECT_EQ(CreditRecords[0].credits, 2);

  // The first frame after start-up stays silent.
  SeRequests.fill(0);
  // A nonzero start-up word mutes one frame and is cleared by it; the credit still counts.
  CreditStartUpWord = 1;
  Frame({}, true);
  EXPECT_EQ(CreditStartUpWord, 0u);
  EXPECT_EQ(SeRequests[kCreditCoinSe], 0);
  EXPECT_EQ(CreditRecords[0].credits, 3);
  // A slot that stays on adds a credit each frame, so 120 frames reach the maximum and the total
  // holds there.
  for (int i = 0; i < 120; ++i) Frame({}, true);
  EXPECT_EQ(CreditRecords[0].credits, kCreditsMax);
}

TEST_F(Credits, StartPressSetsTheStartFlagAndCountsAsCreditInput) {
  // The empty frame gives the key states a released key to compare with, so the next frame's start
  // is a new press.
  Frame();
  EXPECT_FALSE(IsAnyCreditInput());
  Frame({kStartKey[1]});
  EXPECT_EQ(CreditStartFlags[1], 1);
  EXPECT_EQ(CreditStartFlags[0], 0);
  EXPECT_TRUE(IsAnyCreditInput());
  Frame({kStartKey[1]});
  EXPECT_EQ(CreditStartFlags[1], 0) << "held, not pressed again";
  EXPECT_FALSE(IsAnyCreditInput());
  Frame({kDecideKey[0]});
  EXPECT_TRUE(IsAnyCreditInput()) << "any new button of pad 0 or 1";
}

TEST_F(Credits, JoiningDependsOnStatusBlockAndTheLocalSide) {
  struct Case {
    int32_t status;
    int local_side;
    bool player0, player1;
  };
  // Status 1 shuts out both players, 2 admits the local side alone, and the other values listed
  // admit both.
  const Case cases[] = {
      {0, 0, true, true},   {0, 1, true, true},   {1, 0, false, false}, {1, 1, false, false},
      {2, 0, true, false},  {2, 1, false, true},  {3, 0, true, true},   {7, 1, true, true},
  };
  for (const Case c : cases) {
    for (CreditRecord& r : CreditRecords) r.status = c.status;
    LocalPlayerSide = static_cast<uint8_t>(c.local_side);
    EXPECT_EQ(CanPlayerJoin(0), c.player0) << c.status << " " << c.local_side;
    EXPECT_EQ(CanPlayerJoin(1), c.player1) << c.status << " " << c.local_side;
  }
  for (CreditRecord& r : CreditRecords) r.status = kCreditStatusNormal;
  CreditRecords[1].join_blocked = 1;
  EXPECT_TRUE(CanPlayerJoin(0));
  EXPECT_FALSE(CanPlayerJoin(1));
  EXPECT_FALSE(CanPlayerJoin(2));
  EXPECT_FALSE(CanPlayerJoin(-1));
}

TEST_F(Credits, SettersWriteTheirWordsAndIgnoreOtherPlayers) {
  SetPlayerCreditState(1, 1, kContinueWinnerDemo);
  CreditRecords[1].continue_countdown = 50;
  // Clearing the state drops the leftover countdown of 50 as well.
  SetPlayerCreditState(1, 0, kContinueNone);
  EXPECT_EQ(CreditRecords[1].after_game, 0);
  EXPECT_EQ(CreditRecords[1].continue_countdown, 0);
  SetPlayerCreditState(2, 1, 1);
  CancelContinue(5);
  EXPECT_EQ(CreditRecords[0].continue_active, kContinueNone);

  CreditRecords[0].join_blocked = 1;
  CreditRecords[1].after_game = 1;
  // A countdown of 1 is one counted frame from its end, but the waiting status holds it there.
  // With after_game cleared, that end would save nothing.
  StartContinueForBoth();
  for (const CreditRecord& r : CreditRecords) {
    EXPECT_EQ(r.join_blocked, 0);
    EXPECT_EQ(r.continue_active, kContinuePrompt);
    EXPECT_EQ(r.continue_countdown, 1);
    EXPECT_EQ(r.after_game, 0);
    EXPECT_EQ(r.status, kCreditStatusWaiting);
  }
  for (CreditRecord& r : CreditRecords) r = CreditRecord{};
  CreditRecords[1].join_blocked = 1;
  // Cancelling does not clear the continue on the spot: it leaves a countdown of 1, so the next
  // counted frame ends it through the ordinary time-out.
  CancelContinue(1);
  EXPECT_EQ(CreditRecords[1].join_blocked, 0);
  EXPECT_EQ(CreditRecords[1].continue_countdown, 1);
  EXPECT_EQ(CreditRecords[0].continue_active, kContinueNone) << "only the named player";
  // -1 is not ignored as 5 was: it reaches player 0, whom the call for player 1 left alone.
  CancelContinue(-1);
  EXPECT_EQ(CreditRecords[0].continue_active, kContinuePrompt);
}

TEST_F(Credits, ArcadeScoreWithoutARankingPlaceChangesNothing) {
  BattleTeams[0].score = 1;  // 100 is below the tenth default score
  SideProgress[0].character = 2;
  // A continue already running at 100 makes a change to the countdown visible.
  StartContinue(0, 100);
  EXPECT_NE(RecordArcadeScore(0), 2);
  EXPECT_EQ(CreditRecords[0].status, kCreditStatusNormal);
  EXPECT_EQ(Countdown(0), 100);
  EXPECT_NE(RecordArcadeScore(3), 2);
}

TEST_F(Credits, ContinuePromptAlternatesWithPressStartEverySecond) {
  struct Case {
    uint32_t frame_counter;
    int32_t countdown;
    const char* text;
  };
  // The counter divided by 60 picks the text: an even second shows the countdown in whole seconds,
  // an odd one the start prompt. So 130 is second 2, and 59 frames left read as 0.
  const Case cases[] = {
      {0, 599, "CONTINUE? 9"},         {59, 120, "CONTINUE? 2"},       {60, 599, "PRESS START BUTTON"},
      {130, 59, "CONTINUE? 0"},        {180, 599, "PRESS START BUTTON"}, {240, 360, "CONTINUE? 6"},
  };
  for (const Case c : cases) {
    CreditFrameCounter = c.frame_counter;
    char text[32];
    FormatContinuePrompt(text, sizeof text, c.countdown);
    EXPECT_STREQ(text, c.text) << c.frame_counter;
  }
}

class CreditPrompts : public Credits {
 protected:
  void SetUp() override {
    Credits::SetUp();
    // GTEST_SKIP returns from SetUp, so the test body does not run and the glyph map is not built;
    // tear-down still follows.
    if (!LoadFonts()) GTEST_SKIP() << "IPAGothic is not installed";
    glyphs_ = tvos_test::MapFontGlyphs();
    SceneId = kSceneMainMenu;
  }
  // The two lines drawn this frame (empty letters: none), by player.
  std::array<tvos_test::DrawnLine, 2> Draw() {
    GrpResetQueue(nullptr);
    DrawCreditPrompts();
    std::array<tvos_test::DrawnLine, 2> out;
    // Letters come back without spaces, and the line's centre decides the player: left of 320 is
    // player 0.
    for (const tvos_test::DrawnLine& line : tvos_test::ReadFontLines(glyphs_, kGameLayerBucketBase + kCreditPromptBucket)) {
      EXPECT_EQ(line.y, -2);
      out[line.middle < 320 ? 0 : 1] = line;
    }
    GrpResetQueue(nullptr);
    return out;
  }
  tvos_test::GlyphMap glyphs_;
};

TEST_F(CreditPrompts, TextByStatusCentredOnEachPlayer) {
  struct Case {
    int32_t status;
    int local_side;
    int32_t countdown0, countdown1;
    const char* line0;
    const char* line1;
  };
  // Status comes before the countdown: with 2, the side that is not local waits even at 300. Under
  // a status that shows it, 300 reads as 300 / 60 = 5, while 1 already reads as the start prompt.
  const Case cases[] = {
      {0, 0, 0, 0, "PRESSSTARTBUTTON", "PRESSSTARTBUTTON"},
      {0, 0, 300, 1, "CONTINUE?5", "PRESSSTARTBUTTON"},
      {1, 0, 300, 0, "PLEASEWAIT", "PLEASEWAIT"},
      {2, 1, 300, 300, "PLEASEWAIT", "CONTINUE?5"},
      {2, 0, 300, 300, "CONTINUE?5", "PLEASEWAIT"},
      {3, 0, 300, 0, "", ""},
      {9, 0, 0, 0, "UNKNOWNSTATUS", "UNKNOWNSTATUS"},
  };
  for (const Case c : cases) {
    for (CreditRecord& r : CreditRecords) r.status = c.status;
    LocalPlayerSide = static_cast<uint8_t>(c.local_side);
    StartContinue(0, c.countdown0);
    StartContinue(1, c.countdown1);
    CreditFrameCounter = 0;
    const auto lines = Draw();
    EXPECT_EQ(lines[0].letters, c.line0) << c.status;
    EXPECT_EQ(lines[1].letters, c.line1) << c.status;
    if (*c.line0) {
      EXPECT_NEAR(lines[0].middle, 160, 8);
    }
    if (*c.line1) {
      EXPECT_NEAR(lines[1].middle, 472, 8);
    }
  }
  // A second later the continue line reads as the start prompt.
  for (CreditRecord& r : CreditRecords) r.status = kCreditStatusNormal;
  StartContinue(0, 300);
  CreditFrameCounter = 60;
  EXPECT_EQ(Draw()[0].letters, "PRESSSTARTBUTTON");
  CreditFrameCounter = 120;
  EXPECT_EQ(Draw()[0].letters, "CONTINUE?5");
}

TEST_F(CreditPrompts, NoneInTheTitleInTestModeUnderTheHideFlagOrForABlockedPlayer) {
  CreditRecords[1].join_blocked = 1;
  auto lines = Draw();
  EXPECT_EQ(lines[0].letters, "PRESSSTARTBUTTON");
  EXPECT_EQ(lines[1].letters, "");
  SceneId = kSceneTitle;
  EXPECT_EQ(DrawCreditPrompts(), 0);
  EXPECT_EQ(Draw()[0].letters, "");
  SceneId = kSceneMainMenu;
  TestStartFlag = 1;
  EXPECT_EQ(Draw()[0].letters, "");
  TestStartFlag = 0;
  // The draw that finds the flag set leaves out its prompts and clears it, so the next draw shows
  // them again.
  CreditPromptHideFlag = 1;
  EXPECT_EQ(Draw()[0].letters, "");
  EXPECT_EQ(CreditPromptHideFlag, 0) << "one frame only";
  EXPECT_EQ(Draw()[0].letters, "PRESSSTARTBUTTON");
}

TEST_F(CreditPrompts, TitleLineBlinksEverySecondAndHidesThePrompts) {
  for (uint32_t counter : {0u, 59u, 60u, 119u, 120u, 180u}) {
    CreditFrameCounter = counter;
    GrpResetQueue(nullptr);
    DrawTitlePressPrompt();
    const auto lines = tvos_test::ReadFontLines(glyphs_, kGameLayerBucketBase + kTitlePromptBucket);
    // The line shows in odd seconds, such as 60 to 119, but the flag is raised in the blank ones
    // too, so the prompts stay hidden throughout.
    const bool shown = (counter / 60) % 2 == 1;
    ASSERT_EQ(lines.size(), shown ? 1u : 0u) << counter;
    if (shown) {
      EXPECT_EQ(lines[0].y, 320);
      EXPECT_EQ(lines[0].letters, "PRESS1Por2PANYBUTTON");
      EXPECT_NEAR(lines[0].middle, 320, 8);
    }
    EXPECT_EQ(CreditPromptHideFlag, 1);
    CreditPromptHideFlag = 0;
  }
}

}  // namespace
