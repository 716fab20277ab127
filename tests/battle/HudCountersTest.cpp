// The HUD's number and text drawers, the timer value, the heat test and the per-slot face
// pictures: what each queues, from which sheet rectangle, and which cut-ins a slot shows.
#include "battle/HudCounters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "HudTestEnv.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/RoundFlow.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"

namespace {

using tvos_test::HudTest;
using tvos_test::QuadTrace;

// White with full alpha, the colour expected of a quad that is drawn untinted; tinted quads are
// given as grey values such as 0xFF808080 below.
constexpr uint32_t kWhite = 0xFFFFFFFF;

// One value and the quads expected for it in drawing order, each written as x, y, width, height,
// then the sheet rectangle's u, v, width and height, the sheet number and the colour.
struct TenthsCase {
  int32_t value;
  std::vector<QuadTrace> quads;
};

// The value counts tenths: 57 reads 5.7 and 3000 reads 300.0. A digit d comes from u = 16 × d, in
// the row at v = 48 before the point and in the one at v = 72 after it. So the 5 of 57 is at u =
// 80 and its 7 at u = 112. The last quad is the sign, at u = 160 in the lower row.
TEST_F(HudTest, TenthsNumberQueuesDigitsPointLastDigitAndSign) {
  const TenthsCase cases[] = {
      {3000,
       {{100, 200, 16, 24, 48, 48, 16, 24, 3, kWhite},
        {115, 200, 16, 24, 0, 48, 16, 24, 3, kWhite},
        {130, 200, 16, 24, 0, 48, 16, 24, 3, kWhite},
        {143, 200, 20, 24, 160, 48, 20, 24, 3, kWhite},
        {153, 200, 16, 24, 0, 72, 16, 24, 3, kWhite},
        {168, 200, 16, 24, 160, 72, 16, 24, 3, kWhite}}},
      // "%3d" of 5 is two blanks and a 5: the blanks draw nothing.
      {57,
       {{130, 200, 16, 24, 80, 48, 16, 24, 3, kWhite},
        {143, 200, 20, 24, 160, 48, 20, 24, 3, kWhite},
        {153, 200, 16, 24, 112, 72, 16, 24, 3, kWhite},
        {168, 200, 16, 24, 160, 72, 16, 24, 3, kWhite}}},
      {0,
       {{130, 200, 16, 24, 0, 48, 16, 24, 3, kWhite},
        {143, 200, 20, 24, 160, 48, 20, 24, 3, kWhite},
        {153, 200, 16, 24, 0, 72, 16, 24, 3, kWhite},
        {168, 200, 16, 24, 160, 72, 16, 24, 3, kWhite}}},
  };
  for (const TenthsCase& c : cases) {
    // The layer given here, 455, shows up in bucket 711, which is 256 higher. The same offset
    // links 451 to 707 and 450 to 706 in the tests below.
    DrawTenthsNumber(100, 200, c.value, 455);
    EXPECT_EQ(BucketTrace(711), c.quads) << c.value;
    // Emptying the queue keeps this case's quads out of the next case's trace, which reads the
    // same bucket.
    GrpResetQueue(nullptr);
  }
}

// A cell follows from the character code minus 32: column is that number modulo 32, row is the
// quotient plus 1. For '~', 126 - 32 = 94 = 2 × 32 + 30, so u = 16 × 30 and v = 16 × 3.
TEST_F(HudTest, FixedFontTextTakesSixteenPixelCellsFromTheCharacterCodes) {
  // The step of 11 is smaller than the 16-pixel cell, so neighbouring cells overlap by 5 pixels.
  // The blank still queues a quad, unlike the leading blanks of the tenths number.
  DrawFixedFontText(40, 67, "AB 1~", 11, 451);
  const std::vector<QuadTrace> want = {
      {40, 67, 16, 16, 16, 32, 16, 16, 1, kWhite},      // 'A' = 33: column 1, row 1 + 1
      {51, 67, 16, 16, 32, 32, 16, 16, 1, kWhite},      // 'B'
      {62, 67, 16, 16, 0, 16, 16, 16, 1, kWhite},       // ' ' is cell 0 of the first row
      {73, 67, 16, 16, 272, 16, 16, 16, 1, kWhite},     // '1' = 17
      {84, 67, 16, 16, 16 * 30, 48, 16, 16, 1, kWhite}  // '~' = 94: column 30, row 2 + 1
  };
  EXPECT_EQ(BucketTrace(707), want);
}

TEST_F(HudTest, ScoreCounterClampsTheScoreAndAddsTheSidesPlayCounters) {
  // Side 1 counts teams 1 and 3 together. Neither counter reaches the cap of 99 alone, so the "99"
  // proves that both were added before the cap was applied.
  BattleTeams[1].team_counter = 70;
  BattleTeams[3].team_counter = 50;
  // The score is far above the limit of 9999999. It has seven digits once clamped, hence the
  // leading zero in the eight cells.
  DrawScoreCounter(460, 16, 123456789, 1);
  const std::vector<QuadTrace> q = BucketTrace(716);
  ASSERT_EQ(q.size(), 10u);
  // "09999999": the first cell is '0', the others '9'; then "99" from 70 + 50 capped.
  EXPECT_EQ(q[0], (QuadTrace{460, 16, 16, 16, 16 * 16, 16, 16, 16, 1, kWhite}));
  // '9' is code 57, so its cell is 57 - 32 = 25 and u = 400. Cells are 10 pixels apart, and the
  // two play digits follow at 540 and 550 without a gap.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(q[i], (QuadTrace{460 + 10 * i, 16, 16, 16, 16 * 25, 16, 16, 16, 1, kWhite}));
  EXPECT_EQ(q[8], (QuadTrace{540, 16, 16, 16, 16 * 25, 16, 16, 16, 1, kWhite}));
  EXPECT_EQ(q[9], (QuadTrace{550, 16, 16, 16, 16 * 25, 16, 16, 16, 1, kWhite}));
}

TEST_F(HudTest, TimerDisplayPerSetting) {
  struct Case {
    uint32_t mode;
    int32_t setting;
    int32_t frames;
    // -1 means no limit. Otherwise the result is the count still to run plus 1, or 0 once no
    // frames are left.
    float shown;
  };
  // One count lasts 60, 48, 36 or 27 frames for settings 1 to 4. With setting 3, 36 × 10 + 18 =
  // 378 frames make 10.5 counts, shown as 11.5. The added 1 is dropped at zero and below, so the
  // value jumps from just above 1 to 0 when time runs out.
  const Case cases[] = {
      {kGameModeVersus, 0, 99 * 99, -1.0f},         // no limit
      {kGameModeTraining, 2, 48 * 99, -1.0f},       // training is always infinite
      {kGameModeVersus, 1, 60 * 99, 100.0f},        // shown as 99 by the digits
      {kGameModeVersus, 2, 48 * 50, 51.0f},
      {kGameModeVersus, 3, 36 * 10 + 18, 11.5f},
      {kGameModeVersus, 4, 27 * 2, 3.0f},
      {kGameModeVersus, 4, 0, 0.0f},                // time is up
      {kGameModeVersus, 2, -5, 0.0f},
      {kGameModeVersus, 9, 100, -1.0f},             // no such setting: no limit
  };
  for (const Case& c : cases) {
    GameMode = c.mode;
    g_BattleRules.timer_speed = c.setting;
    RoundTimer = c.frames;
    EXPECT_FLOAT_EQ(GetTimerDisplay(), c.shown) << c.mode << " " << c.setting << " " << c.frames;
  }
}

// Digit cells are 32 by 40, four to a row: 7 is column 3 of row 1 (96, 40) and 9 is column 1 of
// row 2 (32, 80). The infinity picture is the wider cell after the 9.
TEST_F(HudTest, TimerDigitsShowInfinityOrTheValueUpToNinetyNine) {
  GameMode = kGameModeVersus;
  struct Case {
    int32_t setting, frames;
    std::vector<QuadTrace> quads;
  };
  const uint32_t grey = 0xFF808080;
  // The fraction is cut off, not rounded: 390 frames at 60 a count give 6.5 + 1 = 7.5, drawn as
  // "07" with its leading zero. The value 100 is held at 99 because there are just two digit
  // places.
  const Case cases[] = {
      {0, 0, {{296, 30, 48, 40, 64, 80, 48, 40, 5, grey}}},
      {1, 60 * 99, {{291, 30, 32, 40, 32, 80, 32, 40, 5, grey}, {317, 30, 32, 40, 32, 80, 32, 40, 5, grey}}},
      {1, 60 * 6 + 30, {{291, 30, 32, 40, 0, 0, 32, 40, 5, grey}, {317, 30, 32, 40, 96, 40, 32, 40, 5, grey}}},
  };
  for (const Case& c : cases) {
    g_BattleRules.timer_speed = c.setting;
    RoundTimer = c.frames;
    // The second argument is the brightness: 128 is 0x80 in each colour channel, hence the grey
    // 0xFF808080 in the expected quads.
    DrawTimerDigits(30, 128, 450);
    EXPECT_EQ(BucketTrace(706), c.quads) << c.setting << " " << c.frames;
    GrpResetQueue(nullptr);
  }
  // FilterMode is shared drawing state, so it has to be 1 again for whatever is drawn after the
  // digits.
  EXPECT_EQ(FilterMode, 1);
}

TEST_F(HudTest, HeatIsAGaugeOwnerInModeOneOrThreeOutsideTheRoundEnd) {
  PlaceCharacters(2);
  EXPECT_EQ(IsAnyHeatActive(1), 0);
  // A non-zero gauge mode alone is not heat; 2 and 5 have to be told apart from 3. Mode 1 is tried
  // in the dial fade test below.
  for (uint8_t mode : {2, 5}) {
    Chara(1).gauge_mode = mode;
    EXPECT_EQ(IsAnyHeatActive(0), 0) << int(mode);
  }
  Chara(1).gauge_mode = 3;
  EXPECT_EQ(IsAnyHeatActive(1), 1);
  Chara(1).type_index = 1;
  EXPECT_EQ(IsAnyHeatActive(1), 0);  // type index 1 is skipped when asked
  EXPECT_EQ(IsAnyHeatActive(0), 1);
  // The character is still in mode 3 here, so the 0 comes from the round-end state alone.
  RoundEndState = 1;
  EXPECT_EQ(IsAnyHeatActive(0), 0);
}

TEST_F(HudTest, CharacterCountersByStyle) {
  PlaceCharacters(2);
  CharaSelectList = std::make_unique<CharaSelectSlots>();
  auto e = std::make_unique<CharaListEntry>();
  *e = CharaListEntry{};
  e->number = 1;
  // The five pips picked by the last argument depend on the TagType of the character's list entry,
  // so an entry with TagType 2 is needed for the side 1 case.
  e->TagType = 2;
  CharaSelectList->slots[1] = std::move(e);
  const uint32_t grey = 0xFF646464;
  HudSlide = 0.5f;  // t = -128
  // Style 1 on side 0: 13 - counter 1 = 9 as "09", then 13 pips, nine lit.
  Chara(0).value_slots[1] = 4;
  DrawHudCharaCounters(0, Chara(0), 1, 0);
  std::vector<QuadTrace> q = BucketTrace(716);
  // Two digits and 13 pips. Lit and unlit pips share one sheet cell and differ in colour alone, so
  // the count of 15 stays the same for any counter value.
  ASSERT_EQ(q.size(), 15u);
  EXPECT_EQ(q[0], (QuadTrace{-46, 88, 16, 16, 256, 16, 16, 16, 1, kWhite}));
  EXPECT_EQ(q[1], (QuadTrace{-37, 88, 16, 16, 400, 16, 16, 16, 1, kWhite}));
  for (int i = 0; i < 13; ++i)
    EXPECT_EQ(q[2 + i], (QuadTrace{-24 + 6 * i, 88, 16, 16, 0, 96, 16, 16, 4, i < 9 ? kWhite : grey})) << i;
  GrpResetQueue(nullptr);
  // A counter beyond 13 shows "00" and no lit pip.
  Chara(0).value_slots[1] = 20;
  // 13 - 20 is negative and is held at 0, which keeps both the digits and the number of lit pips
  // in range.
  DrawHudCharaCounters(0, Chara(0), 1, 0);
  q = BucketTrace(716);
  EXPECT_EQ(q[1].u, 256);
  EXPECT_EQ(q[2].colour, grey);
  GrpResetQueue(nullptr);
  // Style 2 on side 1: the icon, counter 7 twelve pixels on; pips of counter 3 (TagType 2).
  Chara(1).value_slots[7] = 5;
  Chara(1).value_slots[3] = 2;
  DrawHudCharaCounters(1, Chara(1), 2, 3);
  q = BucketTrace(716);
  // One icon, two digits and five pips. The digits read "05": '5' is cell 53 - 32 = 21, so u =
  // 336.
  ASSERT_EQ(q.size(), 8u);
  EXPECT_EQ(q[0], (QuadTrace{648, 88, 16, 16, 16, 96, 16, 16, 4, kWhite}));
  EXPECT_EQ(q[1], (QuadTrace{660, 88, 16, 16, 256, 16, 16, 16, 1, kWhite}));
  EXPECT_EQ(q[2], (QuadTrace{671, 88, 16, 16, 336, 16, 16, 16, 1, kWhite}));
  // These pips run leftwards from x = 672. A counter of 2 fills the last two drawn, i = 3 and 4,
  // which are the leftmost; u = 48 is a filled pip and u = 32 an empty one.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(q[3 + i], (QuadTrace{672 - 16 * i, 88, 16, 16, i >= 3 ? 48 : 32, 96, 16, 16, 4, kWhite})) << i;
  GrpResetQueue(nullptr);
  // No pips for a character whose TagType is 0, nor for a slot number outside the table.
  Chara(0).chara_no = 0;
  // Style 0 draws no digits, so pips are all these two calls could queue. They share one trace:
  // five quads in total mean that the first call added none.
  DrawHudCharaCounters(0, Chara(0), 0, 3);
  DrawHudCharaCounters(1, Chara(1), 0, 40);
  q = BucketTrace(716);
  ASSERT_EQ(q.size(), 5u);
  for (const QuadTrace& pip : q) EXPECT_EQ(pip.u, 32);  // slot 40 reads as 0: every pip empty
  // The list is global and would otherwise outlive this test with its entry in place.
  FreeCharaSelectList();
}

TEST_F(HudTest, WinTextAndScoreByMode) {
  PlaceCharacters(2);
  struct Case {
    uint32_t mode;
    int32_t side, wins;
    int8_t cpu;
    uint8_t player_side;
    size_t quads;
    int first_x;  // x of the first quad; 0 when nothing is drawn
  };
  // Letters are 12 pixels apart and blanks count as quads. "CHALLENGER" is 120 wide, so it starts
  // at 168 - 60 = 108, and "1 WIN" is 60 wide, so it starts at 470 - 30 = 440. The challenger text
  // stands for zero wins in versus; in arcade, zero wins leave just the score.
  const Case cases[] = {
      {kGameModeVersus, 0, 0, 0, 0, 10, 108},        // "CHALLENGER", centred on 168
      {kGameModeVersusCpu, 1, 1, 0, 0, 5, 440},      // "1 WIN", centred on 470
      {kGameModeCpuVersusCpu, 0, 5, 1, 0, 6, 132},   // "5 WINS"
      {kGameModeArcade, 0, 0, 0, 0, 11, 80},         // score label, 8 digits, 2 play digits
      {kGameModeArcade, 0, 3, 0, 0, 17, 80},         // and "3 WINS" above
      {kGameModeArcade, 0, 3, 1, 0, 0, 0},           // a CPU-controlled player side: no score
      {kGameModeArcade, 1, 3, 0, 0, 0, 0},           // not the player side
      {kGameModeRoute2, 1, 0, 0, 1, 11, 380},
      {kGameModeVersus | kGameModeTagBit, 0, 0, 0, 0, 0, 0},
      {kGameModeVersus | kGameModePartnerBit, 0, 0, 0, 0, 0, 0},
      {kGameModeTraining, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    GameMode = c.mode;
    // Side, wins and CPU flag are written afresh for each case because the fixture's state carries
    // over from one pass of the loop to the next.
    LocalPlayerSide = c.player_side;
    SideProgress[static_cast<size_t>(c.side)].progress[kProgressWinCounter] = c.wins;
    Chara(c.side).cpu = c.cpu;
    DrawHudWinText(c.side);
    const std::vector<QuadTrace> q = BucketTrace(716);
    EXPECT_EQ(q.size(), c.quads) << c.mode << " side " << c.side << " wins " << c.wins;
    if (!q.empty()) {
      EXPECT_EQ(q[0].x, c.first_x) << c.mode << " side " << c.side;
      EXPECT_EQ(q[0].y, 16);
    }
    if (c.quads == 17) {
      // The score takes quads 0 to 10, so quad 11 is the first letter of the win text: 16 - 14 =
      // 2.
      EXPECT_EQ(q[11].y, 2);  // the win text 14 pixels above the score
    }
    GrpResetQueue(nullptr);
  }
  EXPECT_EQ(FilterMode, 1);
}

TEST_F(HudTest, TimerModeAndRoundLabels) {
  // Without a limit the timer is the single infinity quad. The labels therefore start at index 1
  // of the bucket, which the slice below relies on.
  g_BattleRules.timer_speed = 0;
  struct Case {
    uint32_t mode;
    int32_t position, final_marker;
    uint32_t round;
    std::vector<QuadTrace> labels;  // bucket 706 after the timer picture
    std::vector<QuadTrace> round_label;
  };
  // Positions and rounds count from 0 and are shown from 1, with digit d at u = 16 × d: position 3
  // shows 4 at u = 64, and position 9 shows "10" with its label moved 8 pixels left to make room.
  // A final marker of 255 replaces the round label and its digit with one wide picture. Training
  // has no labels but keeps the timer and both dials.
  const Case cases[] = {
      {kGameModeVersus, 0, 0, 0, {{292, 16, 56, 16, 0, 80, 56, 16, 4, kWhite}},
       {{292, 70, 48, 16, 0, 48, 48, 16, 4, kWhite}, {336, 70, 16, 16, 16, 0, 16, 16, 4, kWhite}}},
      {kGameModeArcade, 3, 255, 1,
       {{288, 16, 48, 16, 0, 32, 48, 16, 4, kWhite}, {347, 16, 16, 16, 64, 0, 16, 16, 4, kWhite}},
       {{282, 70, 80, 16, 0, 64, 80, 16, 4, kWhite}}},
      {kGameModeRoute2, 9, 0, 2,
       {{280, 16, 48, 16, 0, 32, 48, 16, 4, kWhite},
        {328, 16, 16, 16, 16, 0, 16, 16, 4, kWhite},
        {339, 16, 16, 16, 0, 0, 16, 16, 4, kWhite}},
       {{292, 70, 48, 16, 0, 48, 48, 16, 4, kWhite}, {336, 70, 16, 16, 48, 0, 16, 16, 4, kWhite}}},
      {kGameModeTraining, 0, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    GameMode = c.mode;
    SideProgress[0].route_position = c.position;
    FinalRoundMarker = c.final_marker;
    RoundIndex = c.round;
    DrawHudTimer();
    std::vector<QuadTrace> q = BucketTrace(706);
    ASSERT_EQ(q.size(), 1 + c.labels.size() + 2) << c.mode;  // timer, labels, two dials
    EXPECT_EQ(std::vector<QuadTrace>(q.begin() + 1, q.end() - 2), c.labels) << c.mode;
    EXPECT_EQ(BucketTrace(707), c.round_label) << c.mode;
    GrpResetQueue(nullptr);
  }
}

// The angle in degrees of a queued quad's top edge.
float QuadAngle(uint32_t bucket, int index) {
  // The walk ends at a null link or at a node of kind 0.
  const GrpDrawNode* n = g_GrpQueue.heads[bucket].next;
  std::vector<const GrpDrawCommand*> all;
  // Inserting at the front reverses the list, so that index 0 is the node furthest from the head
  // and the last two indices are the two dials.
  for (; n && n->kind != 0; n = n->next) all.insert(all.begin(), static_cast<const GrpDrawCommand*>(n));
  const GrpDrawCommand* c = all.at(static_cast<size_t>(index));
  // The top edge runs from corner 0 to corner 1; 57.29578 turns radians into degrees. The result
  // lies within half a turn either way, so callers must bring their expected angle into that range
  // too.
  return std::atan2(c->v[1].y - c->v[0].y, c->v[1].x - c->v[0].x) * 57.29578f;
}

TEST_F(HudTest, LargeDialSnapsAQuarterTurnInTheLastHalfCountOfEveryTen) {
  GameMode = kGameModeVersus;
  g_BattleRules.timer_speed = 1;
  struct Case {
    int32_t frames;  // timer = frames / 60 + 1
    float large, small;
  };
  // Here r is 100 - frames / 60. The large dial turns 90 degrees for each full ten of r, and eases
  // into the turn from r = 9.5: at 9.75 half the time has passed but just a quarter of the angle.
  // The small dial turns steadily by 36 × r - 72, so r = 9.4 gives 338.4 - 72 = 266.4.
  const Case cases[] = {
      {60 * 99, 0.0f, -36.0f},           // 100: nothing turned yet
      {5436, 0.0f, 266.4f},              // 91.6: r = 9.4, below the snap
      {5415, 22.5f, 279.0f},             // 91.25: r = 9.75, a quarter of the snap
      {5397, 90.0f, -70.2f},             // 90.95: the next ten, snapped
      {60 * 50, 90.0f * 5, -72.0f},      // 51: five quarter turns
  };
  // Brings both angles into the range above -180 up to 180, where 450 becomes 90 and 266.4 becomes
  // -93.6. Without it, equal directions would compare as different numbers.
  auto wrap = [](float a) {
    while (a > 180.0f) a -= 360.0f;
    while (a <= -180.0f) a += 360.0f;
    return a;
  };
  for (const Case& c : cases) {
    RoundTimer = c.frames;
    DrawHudTimer();
    const size_t n = BucketTrace(706).size();
    // The dials are queued last, the large one before the small one, so they are counted back from
    // the end whatever stands before them.
    EXPECT_NEAR(wrap(QuadAngle(706, static_cast<int>(n) - 2)), wrap(c.large), 0.05f) << c.frames;
    EXPECT_NEAR(wrap(QuadAngle(706, static_cast<int>(n) - 1)), wrap(c.small), 0.05f) << c.frames;
    GrpResetQueue(nullptr);
  }
}

TEST_F(HudTest, HeatFadesTheDialsAndItsStartInPhaseZeroDrawsNothingMore) {
  PlaceCharacters(2);
  GameMode = kGameModeVersus;
  BattlePhase = 0;
  Chara(1).gauge_mode = 1;
  // The first call that sees heat in phase 0 leaves out labels and dials and does not advance the
  // fade, which is why the fade is still exactly 0 below.
  DrawHudTimer();
  EXPECT_EQ(HudHeatActive, 1);
  EXPECT_EQ(BucketTrace(706).size(), 2u);  // the timer digits only, in grey
  EXPECT_EQ(BucketTrace(706)[0].colour, 0xFF808080u);
  EXPECT_EQ(HudDialFade, 0.0f);
  GrpResetQueue(nullptr);
  // The fade rises by 1/30 a call, so three calls give 0.1. The 40 calls after that are more than
  // the 27 still needed and show that it stops at 1.
  for (int i = 0; i < 3; ++i) DrawHudTimer();
  EXPECT_FLOAT_EQ(HudDialFade, 3.0f / 30);
  for (int i = 0; i < 40; ++i) DrawHudTimer();
  EXPECT_FLOAT_EQ(HudDialFade, 1.0f);
  Chara(1).gauge_mode = 0;
  DrawHudTimer();
  EXPECT_EQ(HudHeatActive, 0);
  // Once heat is over, the fade falls by 0.05 a call, faster than it rose. From 0.95 it takes 19
  // calls to reach the bottom; the remaining ones of the 30 check that it is held at exactly 0.
  EXPECT_FLOAT_EQ(HudDialFade, 0.95f);
  for (int i = 0; i < 30; ++i) DrawHudTimer();
  EXPECT_EQ(HudDialFade, 0.0f);
}

class FaceTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    CharaSelectList = std::make_unique<CharaSelectSlots>();
    // The entries cover TagTypes 0 to 3 and one other value, 9. Beta alone names other characters,
    // a different one in each field, so a mix-up of File1 and File2 shows in the owner.
    Add(3, "Alpha", 0, "", "");
    Add(4, "Beta", 1, "Alpha", "Gamma");
    Add(5, "Gamma", 2, "", "");
    Add(6, "Delta", 3, "", "");
    Add(7, "Omega", 9, "", "");
    for (int n : {3, 4, 5, 6, 7})
      for (int side : {0, 1}) ASSERT_TRUE(fixture::WriteFaceGraphics(dir_.path(), n, side));
  }
  void TearDown() override {
    FreeCharaSelectList();
    HudTest::TearDown();
  }
  static void Add(int number, const char* name, int tag, const char* file1, const char* file2) {
    auto e = std::make_unique<CharaListEntry>();
    *e = CharaListEntry{};
    e->number = number;
    std::snprintf(e->Name, sizeof e->Name, "%s", name);
    std::snprintf(e->File1, sizeof e->File1, "%s", file1);
    std::snprintf(e->File2, sizeof e->File2, "%s", file2);
    e->TagType = tag;
    // An entry is stored at the index equal to its number, as the loader is given that number to
    // find it.
    CharaSelectList->slots[static_cast<size_t>(number)] = std::move(e);
  }
  // The character number a cut-in picture was made for (its red channel is number × 40).
  static int CutInOwner(TextureHandle h) {
    if (!h) return -1;
    const uint32_t red = ((*h)->surface->Row32(0)[0] >> 16) & 0xFF;
    // The product wraps at 256, yet the ten values stay distinct: 6 gives 240 and 7 gives 280 -
    // 256 = 24. A red that matches none returns -2, which keeps a wrong picture apart from the -1
    // of a missing one.
    for (int n = 0; n < 10; ++n)
      if (static_cast<uint32_t>(n * 40 % 256) == red) return n;
    return -2;
  }
};

TEST_F(FaceTest, CutInsFollowTheTagType) {
  struct Case {
    int32_t slot, chara;
    int owner;  // whose cut-ins were loaded; -1 none
  };
  const Case cases[] = {
      {0, 3, 3},   // TagType 0: its own
      {0, 4, 3},   // TagType 1, main slot: the character named by File1
      {2, 4, 5},   // TagType 1, partner slot: the one named by File2
      {1, 5, 5},   // TagType 2, main slot: its own
      {3, 5, -1},  // TagType 2, partner slot: none of its own
      {2, 6, -1},  // TagType 3 likewise
      {0, 7, -1},  // any other TagType: none
      {0, 99, -1}, // no list entry: nothing at all
  };
  for (const Case& c : cases) {
    // Slots 0 and 1 are the main slots and 2 and 3 the partners, with the side in the lowest bit.
    // Slot 0 is loaded again and again without being freed, so a load must also clear what the
    // last one left: character 7 after 4 must end without cut-ins, and 99 after 7 without a face
    // or palette.
    LoadCharaFaceGraphics(c.slot, c.chara, c.slot & 1);
    const HudFaceSet& set = HudFaceSets[static_cast<size_t>(c.slot)];
    for (int i = 0; i < kCutInCount; ++i)
      EXPECT_EQ(CutInOwner(set.cut_in[static_cast<size_t>(i)]), c.owner) << c.slot << " " << c.chara << " " << i;
    EXPECT_EQ(set.face != nullptr, c.chara != 99) << c.chara;
    EXPECT_EQ(set.palette != nullptr, c.chara != 99) << c.chara;
  }
}

TEST_F(FaceTest, PartnersOfTagTypeTwoAndThreeShowTheMainSlotsCutIns) {
  PlaceCharacters(4);
  struct Case {
    int32_t tag_chara;
    int32_t partner_owner;  // whose picture GetCutInTexture(partner slot) gives
  };
  const Case cases[] = {{5, 5}, {6, 6}, {3, 3}};
  for (const Case& c : cases) {
    for (int32_t slot = 0; slot < 4; ++slot) {
      Chara(slot).chara_no = static_cast<uint8_t>(c.tag_chara);
      LoadCharaFaceGraphics(slot, c.tag_chara, slot & 1);
    }
    for (int32_t slot = 2; slot < 4; ++slot)
      for (int i = 0; i < kCutInCount; ++i)
        EXPECT_EQ(CutInOwner(GetCutInTexture(slot, i)), c.partner_owner) << c.tag_chara << " " << slot;
    // All four slots hold the same character, so the owner number cannot tell a partner's own
    // picture from the main slot's. The empty handle in slot 2 and the equal handles for slots 3
    // and 1 show that the picture is borrowed from the main slot of the same side.
    if (c.tag_chara != 3) {
      EXPECT_EQ(HudFaceSets[2].cut_in[0], nullptr);
      EXPECT_EQ(GetCutInTexture(3, 4), HudFaceSets[1].cut_in[4]);
    }
  }
  // Slot 4 and picture 5 are each one past the last valid index and give null instead of a read
  // beyond the tables.
  EXPECT_EQ(GetCutInTexture(4, 0), nullptr);
  EXPECT_EQ(GetCutInTexture(0, 5), nullptr);
}

TEST_F(FaceTest, MissingPicturesLeaveEmptyHandlesThatDrawNothing) {
  // The face picture alone is lost with this folder, so one load has to cope with a missing face
  // and still bring in the palette.
  std::filesystem::remove_all(dir_.path() / "grp" / "Gauge_KV" / "Face");
  LoadCharaFaceGraphics(0, 3, 0);
  EXPECT_EQ(HudFaceSets[0].face, nullptr);
  EXPECT_NE(HudFaceSets[0].palette, nullptr);
  DrawHudSideIcons(0);
  EXPECT_TRUE(BucketTrace(705).empty());
  FreeCharaFaceGraphics(0);
  EXPECT_EQ(HudFaceSets[0].palette, nullptr);
  for (TextureHandle h : HudFaceSets[0].cut_in) EXPECT_EQ(h, nullptr);
}

TEST_F(HudTest, GaugeGraphicsLoadEveryPictureAndReleaseEmptiesTheHandles) {
  // Starts from empty handles, so that what is found after the load was put there by it.
  ReleaseGaugeGraphics();
  ASSERT_TRUE(fixture::WritePicture(dir_.path() / "grp" / "system" / "monitor.png", fixture::Picture(32, 32, kWhite)));
  ASSERT_TRUE(fixture::WritePicture(dir_.path() / "grp" / "Combo" / "sys_combo01.png", fixture::Picture(16, 16, kWhite)));
  std::filesystem::remove(dir_.path() / "grp" / "Gauge_KV" / "gauge04.png");
  // The load still returns 1 with sheet 4 gone: a missing picture leaves its own handle null and
  // does not stop the others.
  EXPECT_EQ(LoadGaugeGraphics(), 1);
  for (int n = 0; n < kGaugeSheetCount; ++n) EXPECT_EQ(GaugeSheet(n) == nullptr, n == 4) << n;
  EXPECT_NE(GaugeGraphics.monitor, nullptr);
  // The index matches the number in the file name, so sys_combo01 fills entry 1 and entry 0 stays
  // null for want of a file.
  EXPECT_NE(GaugeGraphics.combo[1], nullptr);
  EXPECT_EQ(GaugeGraphics.combo[0], nullptr);
  EXPECT_EQ(GaugeGraphics.flare, nullptr);
  // The missing sheet draws nothing: no "VERSUS" label and no round digit.
  GameMode = kGameModeVersus;
  DrawHudTimer();
  for (const QuadTrace& q : BucketTrace(706)) EXPECT_NE(q.sheet, -1);
  // The round label and its digit both come from sheet 4, so without that sheet the whole bucket
  // stays empty.
  EXPECT_EQ(BucketTrace(707).size(), 0u);
  ReleaseGaugeGraphics();
  for (int n = 0; n < kGaugeSheetCount; ++n) EXPECT_EQ(GaugeSheet(n), nullptr);
  EXPECT_EQ(GaugeGraphics.monitor, nullptr);
  EXPECT_EQ(GaugeGraphics.combo[1], nullptr);
}

}  // namespace
