// The training hit log: which hits it keeps, how its rows stack per team, its texts, its
// glyph walk; and the direct damage added to the combo in progress.
#include <gtest/gtest.h>

#include "../MenuWindow/MenuTestSupport.h"
#include "Quillkit/Vdx6Files.h"
#include "Windows/StartUpDialog.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "training/PauseMenu.h"
#include "training/TrainingHitLog.h"
#include "training/TrainingSettings.h"

namespace {

// Feeds hits made by hand into the global TrainingHitLog and reads back its entries, their rows
// and their finished texts. Logging fills an entry and builds its text at once, ticking ages it,
// and an entry whose timer is 0 counts as empty, so Live and Newest skip it. The settings have to
// be in place before a hit is logged, since they decide whether it is kept and which layout its
// text gets. Two further parts check the combo total on its own and the places of the glyphs that
// drawing queues.
class HitLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearTrainingHitLog();
    AppSettings.DebWindow = 1;
    ATTACK_DISPLAY = 1;
    BattlePaused = 0;
    BattleTeams = {};
  }
  // The log, the settings and the teams are globals, so they are put back for the tests that run
  // afterwards.
  void TearDown() override {
    ClearTrainingHitLog();
    AppSettings.DebWindow = 0;
    ATTACK_DISPLAY = 0;
    BattleTeams = {};
  }
  static BattleObject Hitter(uint8_t team, uint32_t pattern = 10, uint32_t frame = 2) {
    BattleObject o;
    o.team = team;
    o.pattern = pattern;
    o.frame = frame;
    return o;
  }
  static int Live() {
    int n = 0;
    for (const TrainingHitLogEntry& e : TrainingHitLog) n += e.timer != 0;
    return n;
  }
  // A team's newest hit has row 0. The pointer leads into the log itself, and the team's next hit
  // takes row 0 over, so look the entry up again after logging.
  static const TrainingHitLogEntry* Newest(uint32_t team) {
    for (const TrainingHitLogEntry& e : TrainingHitLog)
      if (e.timer != 0 && e.team == team && e.row == 0) return &e;
    return nullptr;
  }
};

TEST_F(HitLogTest, KeepsNothingWithoutTheDeveloperWindow) {
  AppSettings.DebWindow = 0;
  BattleObject o = Hitter(0);
  // A null attack is accepted: the next test fills the log with such hits, so the window setting
  // alone keeps this one out.
  LogTrainingHit(nullptr, &o);
  LogTrainingActionHit(&o, 100, 50);
  EXPECT_EQ(Live(), 0);
}

TEST_F(HitLogTest, AFullLogDropsTheNextHitUntilAnEntryExpires) {
  BattleObject o = Hitter(0);
  for (int i = 0; i < kTrainingHitLogSize; ++i) LogTrainingHit(nullptr, &o);
  ASSERT_EQ(Live(), kTrainingHitLogSize);
  // Team 1 has no other entry, so Newest(1) tells whether this hit got in.
  BattleObject late = Hitter(1);
  LogTrainingHit(nullptr, &late);
  EXPECT_EQ(Newest(1), nullptr) << "the 501st live hit is dropped";

  BattlePaused = 1;
  TickTrainingHitLog();
  EXPECT_EQ(TrainingHitLog[0].timer, kHitLogEntryFrames) << "no ageing while paused";
  BattlePaused = 0;
  // A new entry starts at kHitLogEntryFrames and has run out after that many unpaused ticks.
  for (int i = 0; i < kHitLogEntryFrames; ++i) TickTrainingHitLog();
  EXPECT_EQ(Live(), 0);
  LogTrainingHit(nullptr, &late);
  EXPECT_NE(Newest(1), nullptr);
}

// The first hit has aged 60 + 60 = 120 ticks at the first comparison and 180 at the second, so the
// test needs a lifetime above 120 and no longer than 180.
TEST_F(HitLogTest, EachTeamStacksItsOwnRowsAndCloseTheGapOnExpiry) {
  BattleObject a = Hitter(0, 1), b = Hitter(1, 2);
  LogTrainingHit(nullptr, &a);  // team 0, row 2 at the end
  for (int i = 0; i < 60; ++i) TickTrainingHitLog();
  LogTrainingHit(nullptr, &b);  // team 1, row 0
  LogTrainingHit(nullptr, &a);  // team 0, row 1
  for (int i = 0; i < 60; ++i) TickTrainingHitLog();
  LogTrainingHit(nullptr, &a);  // team 0, row 0
  std::vector<std::pair<uint32_t, int32_t>> rows;
  for (const TrainingHitLogEntry& e : TrainingHitLog)
    if (e.timer != 0) rows.push_back({e.team, e.row});
  EXPECT_EQ(rows, (std::vector<std::pair<uint32_t, int32_t>>{{0, 2}, {1, 0}, {0, 1}, {0, 0}}));

  for (int i = 0; i < 60; ++i) TickTrainingHitLog();  // the oldest runs out
  rows.clear();
  for (const TrainingHitLogEntry& e : TrainingHitLog)
    if (e.timer != 0) rows.push_back({e.team, e.row});
  // The expired hit held team 0's highest row, so the rows below it keep their numbers.
  EXPECT_EQ(rows, (std::vector<std::pair<uint32_t, int32_t>>{{1, 0}, {0, 1}, {0, 0}}));
}

TEST_F(HitLogTest, TakesTheAttackValuesAsSignedAndTheTeamsHitFrame) {
  VdxAttack attack{};
  attack.ATAT = 1200;
  // The 16-bit field holds -30 as 65506; the entry has to give -30 back.
  attack.ATGS = static_cast<uint16_t>(-30);
  attack.ATCA = 1550;
  attack.ATKZ = 400;
  attack.ATHS = 80;
  attack.ATHT = 1;
  attack.ATGD = 4;  // crouching guard only: a low
  BattleTeams[1].neutral_counter = 17;
  BattleObject o = Hitter(1, 200, 5);
  LogTrainingHit(&attack, &o);
  const TrainingHitLogEntry* e = Newest(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->at, 1200);
  EXPECT_EQ(e->vs, -30);
  EXPECT_EQ(e->mp, 1550);
  EXPECT_EQ(e->gg, 400);
  EXPECT_EQ(e->correction, 80);
  EXPECT_EQ(e->correction_kind, 1);
  EXPECT_EQ(e->attribute, 4);
  EXPECT_EQ(e->hit_frame, 17);
  EXPECT_EQ(e->text, "空× 立× 屈○【下段】【200-5】");

  ATTACK_DISPLAY = 2;
  // Direct damage comes without an attack, so MP, GG and the correction show nothing, while the
  // hit frame is still team 1's 17.
  LogTrainingActionHit(&o, 300, 120);
  e = Newest(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->attribute, kDirectDamageAttribute);
  EXPECT_EQ(e->text,
            "⇒ AT:300 VS:120 MP: 0.0% GG:0 直接ダメージ■【200-5】　　補整値：なし  ヒットフレーム 17F");
}

TEST_F(HitLogTest, SecondLayoutCorrectionTexts) {
  ATTACK_DISPLAY = 2;
  struct Case {
    int32_t value, kind;
    const char* tail;
  };
  // A value of 0 reads as no correction for kinds 0, 2 and 7 alike. Otherwise kind 0 overwrites, 1
  // multiplies, 2 subtracts, and 3 leaves just the two wide spaces.
  const Case cases[] = {
      {0, 0, "　　補整値：なし"},  {0, 2, "　　補整値：なし"},     {0, 7, "　　補整値：なし"},
      {90, 0, "　　補整値：上書き90%"}, {75, 1, "　　補整値：乗算75%"}, {5, 2, "　　補整値：減算5%"},
      {50, 3, "　　"},
  };
  for (const Case& c : cases) {
    TrainingHitLogEntry e;
    e.attribute = 8;
    // Counted in hundredths of a percent: 1234 shows as 12.3%.
    e.mp = 1234;
    e.correction = c.value;
    e.correction_kind = c.kind;
    BuildHitLogText(e);
    EXPECT_EQ(e.text, std::string("⇒ AT:0 VS:0 MP:12.3% GG:0 空○ 立○ 屈○■【0-0】") + c.tail) << c.value << " " << c.kind;
  }
}

TEST(ComboEntry, DirectDamageAddsToTheComboInProgressAndZeroChangesNothing) {
  BattleTeams = {};
  // A reference, so the changes made by the calls below show through it.
  ComboDisplay& combo = CurrentCombo(1);
  combo.damage = 100;
  combo.damage_frames = 9;
  AddDamageToComboEntry(1, 0);
  EXPECT_EQ(combo.damage, 100);
  EXPECT_EQ(combo.damage_frames, 9) << "no damage keeps the idle count";
  // 100 + 250 = 350, and damage other than 0 sets the idle count back from 9.
  AddDamageToComboEntry(1, 250);
  EXPECT_EQ(combo.damage, 350);
  EXPECT_EQ(combo.damage_frames, 0);
  EXPECT_EQ(CurrentCombo(0).damage, 0);
  BattleTeams = {};
}

class HitLogGlyphs : public tvos_test::MenuTest {
 protected:
  void TearDown() override {
    entry_.text.clear();
    // The texture is null when its creation failed and the test stopped at its assert.
    if (entry_.texture) ReleaseTextureObject(entry_.texture);
    MenuTest::TearDown();
  }
  // The glyph quads of the text (every glyph queues itself and its shadow), with their places.
  std::vector<std::pair<float, float>> Glyphs(const char* text) {
    // Without this, glyphs of an earlier call would be counted again.
    GrpResetQueue(nullptr);
    entry_.text = text;
    DrawHitLogText(entry_, 100, 0xFFFFFFFFu);
    std::vector<std::pair<float, float>> out;
    // The colour test leaves the shadows out. The last glyph of the text comes first in the list.
    for (const tvos_test::QueuedCommand& q : tvos_test::QueuedCommands())
      if (q.bucket == 768 && q.command->v[0].diffuse == 0xFFFFFFFFu) out.push_back({q.command->v[0].x, q.command->v[0].y});
    return out;
  }
  TrainingHitLogEntry entry_;
};

TEST_F(HitLogGlyphs, WalksTheTextAndStopsAtItsEnd) {
  entry_.texture = CreateManagedTexture(64, 64, kFmtA8R8G8B8);
  ASSERT_NE(entry_.texture, nullptr);
  using Places = std::vector<std::pair<float, float>>;
  // ASCII moves on by 10, a two-byte character by 15, and the black square starts a line.
  EXPECT_EQ(Glyphs("AB"), (Places{{20, 100}, {10, 100}}));
  // The wide character stands at 10, A at 10 + 15 = 25, and B is back at 10, one line of 16 lower.
  EXPECT_EQ(Glyphs("空A■B"), (Places{{10, 116}, {25, 100}, {10, 100}}));
  EXPECT_EQ(Glyphs("A\x88"), (Places{{10, 100}})) << "a lone lead byte ends the text";
}

}  // namespace
