// The side notices, the banner and the combo records of the teams over frames.
#include <gtest/gtest.h>

#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleOverlays.h"
#include "battle/GaugeTestSupport.h"
#include "battle/Gauges.h"
#include "battle/RoundFlow.h"

namespace {

// Steps the side notices, the banner and the combo records frame by frame and reads the results
// back from the globals NoticeLists and BattleTeams. A test writes the inputs itself, such as hits
// on the current combo or a held victim, then runs StepBattleNotices through Frames and checks the
// state reached. Slot 1 plays the victim of team 0, so whether it is held decides if team 0's
// combo stays open.
class Notices : public fixture::GaugeFixture {
 protected:
  void SetUp() override {
    GaugeFixture::SetUp();
    // With the gate at 0, IsTeamFree answers 0 and no combo would end, so tests that finish a
    // combo need it open.
    SlowMotionGateOpen = 1;
    for (int slot = 0; slot < 2; ++slot) Chara(slot).frame_record = nullptr;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) StepBattleNotices();
  }
  // The victim of team 0's combo is held in a reaction (the combo goes on) or free.
  void VictimHeld(bool held) { Chara(1).thrown = held ? 1 : 0; }
};

// A push goes in at index 0 and moves the older entries down. After notices 0 to 6 the list reads
// 6, 5, 4, 3, 2, 1, and notice 0 has dropped off the end.
TEST_F(Notices, SevenPushesKeepTheSixNewest) {
  for (int n = 0; n < 7; ++n) PushBattleNotice(0, n);
  const auto& e = NoticeLists[0].entries;
  for (int k = 0; k < kNoticeEntryCount; ++k) EXPECT_EQ(e[static_cast<size_t>(k)].notice, 6 - k) << k;
  EXPECT_EQ(e[0].phase, 1);
  EXPECT_EQ(e[1].slide, 8);
  PushBattleNotice(2, 3);  // no list for other teams
  PushBattleNotice(0, 200);  // kept, draws nothing
  EXPECT_EQ(e[0].notice, 200);
}

// The push leaves phase 1 and the first frame makes it 2 at x 640. Eight more frames bring x to
// 480, 20 a frame on average.
TEST_F(Notices, ANoticeSlidesInShowsAndFades) {
  PushBattleNotice(1, 16);
  const NoticeEntry& e = NoticeLists[1].entries[0];
  Frames(1);
  EXPECT_EQ(e.phase, 2);
  EXPECT_EQ(e.x, 640);
  EXPECT_EQ(e.y, 392);
  Frames(8);
  EXPECT_EQ(e.phase, 10);
  EXPECT_EQ(e.x, 640 - 160);
  Frames(60);
  // The phase is no plain frame count: counting on from 10 for 60 frames would give 70, not 50.
  EXPECT_EQ(e.phase, 50);
  Frames(16);
  EXPECT_EQ(e.phase, 0);
  EXPECT_EQ(e.alpha, 0u);
}

// The victim is held first, because a free victim would end the combo. The second hit starts the
// slide at x -276, and twelve frames later it rests at 0, 23 a frame on average.
TEST_F(Notices, OneHitComboShowsNothingAndTwoSlideIn) {
  VictimHeld(true);
  CurrentCombo(0).hits = 1;
  Frames(5);
  EXPECT_EQ(BattleTeams[0].combos[0].state, 0);
  CurrentCombo(0).hits = 2;
  Frames(1);
  const ComboDisplay& r = BattleTeams[0].combos[0];
  EXPECT_EQ(r.state, 10);
  EXPECT_EQ(r.x, -276);
  Frames(12);
  EXPECT_EQ(r.state, 100);
  EXPECT_EQ(r.x, 0);
  // A one-hit combo that ends leaves no record behind.
  VictimHeld(false);
  CurrentCombo(0).hits = 1;
  BattleTeams[0].combo_build = 3;
  BattleTeams[0].combo_display = 3;
  Frames(1);
  EXPECT_EQ(BattleTeams[0].combo_build, 3u);
  EXPECT_EQ(BattleTeams[0].combos[3].hits, 0);
}

// The finished record stays in state 110 for 120 frames if the next combo has at most one hit, and
// for 30 if it has two. One frame later it turns 255 and combo_display follows combo_build to 1.
TEST_F(Notices, FinishedComboHoldsLongWhileTheNextIsShort) {
  for (int next_hits : {1, 2}) {
    SCOPED_TRACE(next_hits);
    fixture::ResetBattleStateToStart();
    PlaceCharacters(2);
    // SetUp runs once for both passes, so the gate is opened again after the reset inside the
    // loop.
    SlowMotionGateOpen = 1;
    VictimHeld(true);
    CurrentCombo(0).hits = 3;
    CurrentCombo(0).damage = 900;
    // One frame starts the slide and twelve complete it, which leaves one to spare.
    Frames(14);  // slid in and shown
    VictimHeld(false);
    Frames(1);  // the combo ends: finished, the build index moves on
    BattleTeam& team = BattleTeams[0];
    EXPECT_EQ(team.combo_build, 1u);
    EXPECT_EQ(team.combos[0].finished, 1);
    EXPECT_EQ(team.max_hits, 3u);
    EXPECT_EQ(team.max_damage, 900u);
    ASSERT_EQ(team.combos[0].state, 110);  // in the same frame
    VictimHeld(true);
    // Written after record 0 has already reached state 110, so the hold length depends on the next
    // combo's hits and not on a value fixed when the first one ended.
    team.combos[1].hits = static_cast<int16_t>(next_hits);
    const int hold = next_hits <= 1 ? 120 : 30;
    Frames(hold);
    EXPECT_EQ(team.combos[0].state, 110);
    Frames(1);
    EXPECT_EQ(team.combos[0].state, 255);
    EXPECT_EQ(team.combo_display, 1u);
  }
}

// stats_fill moves on as soon as the combo ends, but stats_shown waits until the next combo has
// put hits into the new record. Only then is the old record cleared, while max_stat_hits keeps the
// 4.
TEST_F(Notices, StatisticsSwapWhenACombosEnds) {
  VictimHeld(true);
  CurrentCombo(0).hits = 4;
  Frames(1);
  BattleTeam& team = BattleTeams[0];
  EXPECT_EQ(team.stats[0].hits, 4u);
  EXPECT_EQ(team.stats[0].unbroken_hits, 4u);
  VictimHeld(false);
  Frames(1);
  EXPECT_EQ(team.stats_fill, 1u);
  EXPECT_EQ(team.stats_shown, 0u);
  VictimHeld(true);
  CurrentCombo(0).hits = 2;
  // A marked combo still counts its 2 hits but has no unbroken ones.
  CurrentCombo(0).mark = 1;
  Frames(1);
  EXPECT_EQ(team.stats[1].hits, 2u);
  EXPECT_EQ(team.stats[1].unbroken_hits, 0u);
  EXPECT_EQ(team.stats_shown, 1u);
  EXPECT_EQ(team.stats[0].hits, 0u);  // the shown record moved on and the old one is cleared
  EXPECT_EQ(team.max_stat_hits, 4u);
}

// The victim is free here, so only the closed gate keeps the two-hit combo from ending.
TEST_F(Notices, SlowMotionSkipKeepsTheComboOpen) {
  CurrentCombo(0).hits = 2;
  SlowMotionGateOpen = 0;
  Frames(1);
  EXPECT_EQ(BattleTeams[0].combo_build, 0u);
  EXPECT_EQ(IsTeamFree(1), 0);
  SlowMotionGateOpen = 1;
  EXPECT_EQ(IsTeamFree(1), 1);
  Chara(1).ko_flags = 0x10;  // out of play: never holds its team
  Chara(1).thrown = 1;
  EXPECT_EQ(IsTeamFree(1), 1);
}

TEST_F(Notices, BannerRunsWhileTheDefenderIsHeld) {
  Chara(1).hit_stun = 5;  // in a reaction
  NoticeLists[1].banner.kind = 2;
  Frames(1);
  EXPECT_EQ(NoticeLists[1].banner.show_timer, 19);
  EXPECT_EQ(NoticeLists[1].banner.entrance, 1u);
  // Letting the defender go does not stop a banner that has started: the remaining 19 frames still
  // run down and clear its kind.
  Chara(1).hit_stun = 0;
  Frames(19);
  EXPECT_EQ(NoticeLists[1].banner.show_timer, 0);
  EXPECT_EQ(NoticeLists[1].banner.kind, 0u);
}

// The victim is free, so the two-hit combo ends during the pause and combo_build goes to 1. The
// notice phase and the plate timer stand still until BattlePaused is 0 again.
TEST_F(Notices, PauseStopsAllButTheComboBookkeeping) {
  PushBattleNotice(0, 1);
  BattleTeams[0].event_plate_timer = 60;
  CurrentCombo(0).hits = 2;
  BattlePaused = 1;
  Frames(3);
  EXPECT_EQ(NoticeLists[0].entries[0].phase, 1);
  EXPECT_EQ(BattleTeams[0].event_plate_timer, 60u);
  EXPECT_EQ(BattleTeams[0].combo_build, 1u);  // the combo still ended
  BattlePaused = 0;
  Frames(1);
  EXPECT_EQ(BattleTeams[0].event_plate_timer, 59u);
  ResetBattleNotices();
  EXPECT_EQ(NoticeLists[0].entries[0].phase, 0);
  EXPECT_EQ(BattleTeams[0].event_plate_timer, 0u);
}

TEST_F(Notices, HitsFillTheComboAndTheStatistics) {
  // Starts above zero to show that adding damage restarts this count.
  CurrentCombo(0).damage_frames = 9;
  AddComboDamage(0, 300);
  AddComboDamage(0, 200);
  SetComboGainPercent(0, 80);
  AddHitStatistics(0, 300, 40, 350);
  StartEventPlate(0);
  AddComboDamage(7, 1);  // no such team
  EXPECT_EQ(CurrentCombo(0).damage, 500);
  EXPECT_EQ(CurrentCombo(0).damage_frames, 0);
  EXPECT_EQ(CurrentCombo(0).gain_percent, 80);
  const TeamStatistics& s = BattleTeams[0].stats[0];
  // Stays at 300 although the combo holds 500: AddComboDamage and AddHitStatistics fill separate
  // records.
  EXPECT_EQ(s.damage, 300u);
  EXPECT_EQ(s.recoverable_damage, 40u);
  EXPECT_EQ(s.versus_damage, 350u);
  EXPECT_EQ(BattleTeams[0].event_plate_timer, 60u);
}

// Mode 0 pads to three places and stops at 999. Mode 1 pads to five, stops at 30000 and raises
// negative numbers to 0.
TEST_F(Notices, ComboNumbersAreCapped) {
  const struct {
    int32_t mode, number;
    const char* text;
  } cases[] = {{0, 2, "  2"}, {0, 999, "999"}, {0, 1500, "999"}, {1, 420, "  420"}, {1, 30000, "30000"},
               {1, 99999, "30000"}, {1, -5, "    0"}};
  for (const auto& c : cases) EXPECT_EQ(FormatComboNumber(c.mode, c.number), c.text) << c.number;
}

}  // namespace
