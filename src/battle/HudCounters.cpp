// The HUD's faces, win marks, character counters, win text, score and timer.
#include "battle/HudCounters.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Quillkit/GrpManager.h"
#include "battle/BattleCommands.h"
#include "battle/BattleDraw.h"
#include "battle/BattleFrame.h"
#include "battle/BattleHud.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/EffectObjects.h"
#include "battle/GaugeGraphics.h"
#include "battle/RoundFlow.h"
#include "battle/SimMath.h"
#include "scenes/CharaList.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"

// DrawHudTimer owns both values and carries them from one call to the next. HudHeatActive holds
// the last call's heat result, so that the start of a heat is seen once, and HudDialFade runs from
// 0 to 1 and sets the size and opacity of the two dials.
uint8_t HudHeatActive = 0;
float HudDialFade = 0.0f;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int kTimerLayer = 450;
constexpr int kTextLayer = 460;
constexpr int kCharaCounterY = 88;

bool IsVersusMode() {
  return GameMode == kGameModeVersus || GameMode == kGameModeVersusCpu || GameMode == kGameModeCpuVersusCpu;
}
bool IsArcadeMode() { return GameMode == kGameModeArcade || GameMode == kGameModeRoute2; }

// An index outside the slot table reads as 0, so a counter with a bad slot number draws as empty
// instead of reading past the array.
int32_t ValueSlot(const BattleObject& o, int32_t k) {
  return k >= 0 && k < kValueSlotCount ? o.value_slots[static_cast<size_t>(k)] : 0;
}

// The shared vertical slide of the marks and counters: trunc(-256 × HudSlide).
int32_t MarkSlide() { return TruncToInt32(-256.0 * HudSlide); }

// A 16 × 16 digit of gauge04.
void DrawSmallDigit(int x, int y, int d, int layer) {
  GameDrawPicture(GaugeSheet(4), x, y, 16, 16, 16 * (d % 8), 16 * (d / 8), 16, 16, kWhite, 0, layer);
}
// Each digit of `text` 11 pixels after the last, from x; blanks are skipped.
void DrawSmallNumber(int x, int y, const char* text, int layer) {
  for (int i = 0; text[i]; ++i)
    if (text[i] >= '0' && text[i] <= '9') DrawSmallDigit(x + 11 * i, y, text[i] - '0', layer);
}

// The 16 bytes are just enough for the longest result, ten digits with " WINS" and the terminator;
// a longer wording needs a larger buffer here and in the caller.
void WinText(uint32_t wins, char (&out)[16]) {
  if (wins == 0)
    std::snprintf(out, sizeof out, "CHALLENGER");
  else if (wins == 1)
    std::snprintf(out, sizeof out, "1 WIN");
  else
    std::snprintf(out, sizeof out, "%u WINS", wins);
}

// Half the text's width, at 12 pixels a character, is taken off the side's centre: "10 WINS" has 7
// characters, so on side 0 it starts at 168 - 42 = 126.
void DrawCentredText(int32_t side, int32_t y, const char* text) {
  const int32_t len = static_cast<int32_t>(std::strlen(text));
  DrawFixedFontText((side ? 470 : 168) - 12 * len / 2, y, text, 12, kTextLayer);
}

// The effect goes to the character in slot 0 whichever character's gauge raised the heat, and
// nothing spawns while that slot is unused.
void SpawnHeatEffect() {
  BattleChara& c = BattleCharas[0];
  if (!c.in_use) return;
  // A spawn item of the common set: type 8, pattern 98, placement flags A 0x50 and B 0x1CC0.
  SpawnItem item;
  item.type = 8;
  item.pattern = 98;
  item.flags_a = 0x50;
  item.flags_b = 0x1CC0;
  SpawnCommonEffect(&c.object, item);
}

}  // namespace

// Returns -1 for no limit, 0 once the time is up, and otherwise the units left plus 1. With
// setting 1 a RoundTimer of 600 gives 600 / 60 + 1 = 11, and the last running frame still
// truncates to 1, so 0 shows only when the timer has really run out.
float GetTimerDisplay() {
  static constexpr int32_t kDivisor[] = {60, 48, 36, 27};
  const int32_t setting = g_BattleRules.timer_speed;
  // A setting outside 1..4 counts as no limit, as 0 does.
  if (setting < 1 || setting > 4 || GameMode == kGameModeTraining) return -1.0f;
  if (RoundTimer <= 0) return 0.0f;
  return static_cast<float>(RoundTimer) / static_cast<float>(kDivisor[setting - 1]) + 1.0f;
}

// The mode is read from the gauge owner's object, which need not be the character itself. Only
// modes 1 and 3, heat and crimson heat, count, and nothing counts once the round end has begun.
int IsAnyHeatActive(int32_t skip_type_one) {
  if (RoundEndState != 0) return 0;
  for (BattleChara& c : BattleCharas) {
    if (!c.in_use || (skip_type_one == 1 && c.object.type_index == 1)) continue;
    const uint8_t mode = HudGaugeOwner(&c.object)->gauge_mode;
    if (mode == 1 || mode == 3) return 1;
  }
  return 0;
}

void DrawTimerDigits(int32_t y, int32_t grey, int32_t layer) {
  const ScopedFilterMode linear(kFilterLinear);
  const uint32_t g = static_cast<uint32_t>(std::clamp(grey, 0, 255));
  const uint32_t colour = 0xFF000000 | g << 16 | g << 8 | g;
  TextureHandle sheet = GaugeSheet(5);
  const float timer = GetTimerDisplay();
  // The negative value means no limit, and one wide picture takes the place of both digits.
  if (timer < 0.0f) {
    GameDrawPicture(sheet, 296, y, 48, 40, 64, 80, 48, 40, colour, 0, layer);
    return;
  }
  char text[8];
  // The clamp to 99 keeps the text at exactly two characters, which the loop below relies on; a
  // full timer can come in above 99.
  std::snprintf(text, sizeof text, "%02d", TruncToInt32(std::clamp(timer, 0.0f, 99.0f)));
  for (int i = 0; i < 2; ++i) {
    const int d = text[i] - '0';
    GameDrawPicture(sheet, i ? 317 : 291, y, 32, 40, 32 * (d % 4), 40 * (d / 4), 32, 40, colour, 0, layer);
  }
}

// Draws the value divided by 10 with one digit after the point. The whole part is padded to three
// places, so 57 puts its 5 at x + 30 and its 7 at x + 53. From 10000 on, a fourth whole digit
// would land at x + 45, on top of the picture at x + 43.
void DrawTenthsNumber(int32_t x, int32_t y, int32_t value, int32_t layer) {
  TextureHandle sheet = GaugeSheet(3);
  char text[16];
  std::snprintf(text, sizeof text, "%3d", value / 10);
  for (int i = 0; text[i]; ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    const int d = text[i] - '0';
    GameDrawPicture(sheet, x + 15 * i, y, 16, 24, 16 * (d % 20), 48 + 24 * (d / 20), 16, 24, kWhite, 0, layer);
  }
  GameDrawPicture(sheet, x + 43, y, 20, 24, 160, 48, 20, 24, kWhite, 0, layer);
  // The remainder of a negative value is negative in C++, so the sign is dropped before it picks a
  // digit cell.
  const int last = std::abs(value % 10);
  GameDrawPicture(sheet, x + 53, y, 16, 24, 16 * (last % 20), 72 + 24 * (last / 20), 16, 24, kWhite, 0, layer);
  GameDrawPicture(sheet, x + 68, y, 16, 24, 160, 72, 16, 24, kWhite, 0, layer);
}

void DrawFixedFontText(int32_t x, int32_t y, const char* text, int32_t advance, int32_t layer) {
  if (!text) return;
  TextureHandle sheet = GaugeSheet(1);
  for (int i = 0; text[i]; ++i) {
    // The cast keeps bytes above 127 from turning negative. The glyphs start at the sheet's second
    // row, as the first holds the score labels of DrawHudWinText: 'A' gives 33, so column 1 and
    // source (16, 32).
    const int c = static_cast<unsigned char>(text[i]) - 32;
    if (c < 0) continue;
    GameDrawPicture(sheet, x + i * advance, y, 16, 16, 16 * (c % 32), 16 * (c / 32 + 1), 16, 16, kWhite, 0, layer);
  }
}

void DrawScoreCounter(int32_t x, int32_t y, uint32_t score, int32_t side) {
  char text[16];
  // The cap leaves the first of the eight digits at 0. Eight digits of 10 pixels end at x + 80,
  // where the two-digit count follows without a gap.
  std::snprintf(text, sizeof text, "%08u", std::min(score, 9999999u));
  DrawFixedFontText(x, y, text, 10, kTextLayer);
  const size_t s = static_cast<size_t>(side & 1);
  const uint32_t plays = std::min(BattleTeams[s].team_counter + BattleTeams[s + 2].team_counter, 99u);
  std::snprintf(text, sizeof text, "%02u", plays);
  DrawFixedFontText(x + 80, y, text, 10, kTextLayer);
}

void DrawHudSideIcons(int32_t side) {
  if (side < 0 || side > 1) return;
  const HudSideState& h = HudSideStates[static_cast<size_t>(side)];
  const HudFaceSet& faces = HudFaceSets[static_cast<size_t>(side)];
  const int d = HudSideSlide(side);

  // Types 8 and 9 share cell 3, while the others take the type modulo 4; the absolute value keeps
  // a negative type inside the sheet.
  const int cell = h.TypeIndex == 8 || h.TypeIndex == 9 ? 3 : std::abs(h.TypeIndex % 4);
  GameDrawPicture(GaugeSheet(6), (side ? 565 : 27) + d, 60, 48, 48, 48 * cell, 0, 48, 48, kWhite, 0,
                  kHudLayerGauges);

  // The setup record may come from a network peer: keep the palette inside the chip sheet.
  const int p = std::clamp(h.Palette, 0, static_cast<int>(kPaletteCount) - 1);
  const int x = (side ? 541 : 72) + d;
  // Eight palette chips to a row, each cut from inside its 32 × 16 cell: p = 10 reads from (66,
  // 19) and is labelled 11, as the label counts from 1.
  GameDrawPicture(faces.palette, x, 70, 28, 10, 32 * (p % 8) + 2, 16 * (p / 8) + 3, 28, 10, kWhite, 0,
                  kHudLayerGauges);
  GameDrawColorRect(x - 1, 69, 30, 12, 0xFF000000, kHudLayerGauges);
  char text[16];
  std::snprintf(text, sizeof text, "%02d", p + 1);
  DrawFixedFontText((side ? 516 : 100) + d, 67, text, 11, kHudLayerGauges);

  GameDrawPicture(faces.face, (side ? 384 : 0) + d, 0, 256, 96, 0, 0, 256, 96, kWhite, 0, kHudLayerFaces);
}

void DrawHudWinMarks(int32_t side) {
  if (side < 0 || side > 1) return;
  const SideWinRecord& r = SideWinRecords[static_cast<size_t>(side)];
  const int y = 76 + MarkSlide();
  // The clamp keeps the loop inside the marks array whatever number of rounds the rules ask for.
  const int n = std::clamp(r.rounds_needed, 0, kWinMarkCount);
  for (int i = 0; i < n; ++i) {
    const int32_t state = r.marks[static_cast<size_t>(i)];
    // A mark that is still flying, or whose state is out of range, keeps the empty cell at 96
    // although its round is already counted as won.
    const bool won = i < r.rounds_won && state >= 0 && state < kWinMarkFlying && GameMode != kGameModeTraining;
    GameDrawPicture(GaugeSheet(7), side ? 362 + 26 * i : 250 - 26 * i, y, 32, 32, won ? state * 32 : 96, 0, 32, 32,
                    kWhite, 0, kTextLayer);
  }
}

void DrawHudCharaCountersOf(int32_t side) {
  if (side < 0 || side > 1) return;
  BattleChara* c = CharaFromLinkIndex(static_cast<int32_t>(BattleTeams[static_cast<size_t>(side)].active_slot));
  if (!c || !c->in_use) return;
  DrawHudCharaCounters(side, c->object, GetCounterStyle(c->commands), GetPipCounterIndex(c->commands));
}

void DrawHudCharaCounters(int32_t side, const BattleObject& chara, int32_t style, int32_t pip_slot) {
  if (side < 0 || side > 1) return;
  // The slide is 0 or negative while HudSlide is 0 or more, and here it moves x instead of y: side
  // 0 adds it and leaves to the left, side 1 subtracts it and leaves to the right.
  const int t = MarkSlide();
  TextureHandle sheet = GaugeSheet(4);
  char text[16];
  if (style == 1) {
    // Slot 1 counts upwards and the display shows what is left of 13: a slot value of 4 prints 09
    // and leaves nine pips bright and four dark.
    const int v = std::max(0, 13 - ValueSlot(chara, 1));
    std::snprintf(text, sizeof text, "%02d", v);
    DrawFixedFontText(side ? 532 - t : 82 + t, kCharaCounterY, text, 9, kTextLayer);
    for (int i = 0; i < 13; ++i) {
      const int x = side ? 522 - t - 6 * i : 104 + t + 6 * i;
      GameDrawPicture(sheet, x, kCharaCounterY, 16, 16, 0, 96, 16, 16, i < v ? kWhite : 0xFF646464, 0, kTextLayer);
    }
  } else if (style == 2) {
    const int x = side ? 520 - t : 86 + t;
    GameDrawPicture(sheet, x, kCharaCounterY, 16, 16, 16, 96, 16, 16, kWhite, 0, kTextLayer);
    std::snprintf(text, sizeof text, "%02d", ValueSlot(chara, 7));
    DrawFixedFontText(x + 12, kCharaCounterY, text, 11, kTextLayer);
  }
  // Slot 0 stands for no pip counter here.
  if (pip_slot != 0 && GetCharaTagType(chara.chara_no) != 0) {
    const int k = ValueSlot(chara, pip_slot);
    for (int i = 0; i < 5; ++i) {
      const int x = side ? 544 - t - 16 * i : 80 + t + 16 * i;
      // The pips light from the far end of the row: with k = 2 only i = 3 and 4 take the lit cell
      // at 48.
      GameDrawPicture(sheet, x, kCharaCounterY, 16, 16, i >= 5 - k ? 48 : 32, 96, 16, 16, kWhite, 0, kTextLayer);
    }
  }
}

void DrawHudWinText(int32_t side) {
  if (side < 0 || side > 1 || (GameMode & (kGameModePartnerBit | kGameModeTagBit))) return;
  const int y = 16 - TruncToInt32(256.0 * HudSlide);
  const ScopedFilterMode linear(kFilterLinear);
  const uint32_t wins = static_cast<uint32_t>(SideProgress[static_cast<size_t>(side)].progress[kProgressWinCounter]);
  char text[16];
  WinText(wins, text);
  if (IsVersusMode()) {
    DrawCentredText(side, y, text);
  } else if (IsArcadeMode()) {
    const BattleChara& c = BattleCharas[static_cast<size_t>(side)];
    // In the arcade modes only the local side draws, and only while its character is not run by
    // the CPU.
    if (side != LocalPlayerSide || !c.in_use || c.object.cpu != 0) return;
    const int x = side ? 380 : 80;
    GameDrawPicture(GaugeSheet(1), x, y, 80, 16, 80 * side, 0, 80, 16, kWhite, 0, kTextLayer);
    DrawScoreCounter(x + 80, y, BattleTeams[static_cast<size_t>(side)].score, side);
    if (wins != 0) DrawCentredText(side, y - 14, text);
  }
}

void DrawHudTimer() {
  const int o = TruncToInt32(128.0 * HudSlide);
  const bool heat = IsAnyHeatActive(1) != 0;
  // Must be worked out before HudHeatActive is overwritten, or the start of a heat would never be
  // noticed.
  const bool turned_on = heat && !HudHeatActive;
  HudHeatActive = heat ? 1 : 0;
  DrawTimerDigits(32 - o, heat ? 128 : 255, kTimerLayer);
  if (turned_on) {
    if (BattlePhase == 0) return;
    SpawnHeatEffect();
  }
  // Counted in calls, the dials take about 30 to fade out in heat and about 20 to come back.
  HudDialFade = std::clamp(HudDialFade + (heat ? 1.0f / 30.0f : -0.05f), 0.0f, 1.0f);

  TextureHandle labels = GaugeSheet(4);
  if (IsVersusMode()) {
    GameDrawPicture(labels, 292, 16 - o, 56, 16, 0, 80, 56, 16, kWhite, 0, kHudLayerFrames);
  } else if (IsArcadeMode()) {
    const int32_t position = SideProgress[LocalPlayerSide & 1].route_position;
    // From position 9 on the number has two digits, so the label moves 8 pixels left to keep the
    // pair centred.
    const int x = position > 8 ? 280 : 288;
    GameDrawPicture(labels, x, 16 - o, 48, 16, 0, 32, 48, 16, kWhite, 0, kHudLayerFrames);
    char text[16];
    std::snprintf(text, sizeof text, "%2u", static_cast<uint32_t>(position) + 1u);
    DrawSmallNumber(x + 48, 16 - o, text, kHudLayerFrames);
  }
  if (GameMode != kGameModeTraining) {
    if (FinalRoundMarker == 255) {
      GameDrawPicture(labels, 282, 70 - o, 80, 16, 0, 64, 80, 16, kWhite, 0, kHudLayerGauges);
    } else {
      GameDrawPicture(labels, 292, 70 - o, 48, 16, 0, 48, 48, 16, kWhite, 0, kHudLayerGauges);
      char text[16];
      std::snprintf(text, sizeof text, "%1u", RoundIndex + 1);
      DrawSmallNumber(336, 70 - o, text, kHudLayerGauges);
    }
  }

  const ScopedFilterMode linear(kFilterLinear);
  const float f = HudDialFade;
  const uint32_t alpha = static_cast<uint32_t>(TruncToInt32((1.0 - static_cast<double>(f)) * 180.0));
  const uint32_t colour = alpha << 24 | 0xFFFFFF;
  const float timer = GetTimerDisplay();
  // c counts the units gone, from a base of 101, and r is the part of the current ten. Without a
  // limit the timer stays at -1, so both dials stand still.
  const int32_t c = TruncToInt32(101.0f - timer);
  const float r = (101.0f - timer) - static_cast<float>(10 * (c / 10));
  // The large dial rests until the last half unit of each ten, then eases through a quarter turn.
  // At a timer of 71.2, c = 29 and r = 9.8, so q = 0.36 and the angle is 180 + 32.4 = 212.4. At
  // the next ten q drops to 0 as c / 10 rises, so the angle does not jump.
  const float q = r > 9.5f ? (2.0f * (r - 9.5f)) * (2.0f * (r - 9.5f)) : 0.0f;
  const float large = static_cast<float>(TruncToInt32(112.0f + 320.0f * f));
  const float small = static_cast<float>(TruncToInt32(80.0f + 240.0f * f));
  const float y = static_cast<float>(48 - o);
  TextureHandle dials = GaugeSheet(8);
  GameDrawTurnedPicture(dials, 320, y, large, large, 0, 0, 112, 112, 0, 90.0f * static_cast<float>(c / 10) + 90.0f * q,
                        colour, kHudLayerFrames);
  // The small dial makes one even turn every ten units. Its fraction goes from 0.8 to -0.2 when c
  // / 10 steps, which is the same angle a full turn apart, so the step can't be seen.
  GameDrawTurnedPicture(dials, 320, y, small, small, 112, 0, 80, 80, 0,
                        ((99.0f - timer) - static_cast<float>(10 * (c / 10))) / 10.0f * 360.0f, colour,
                        kHudLayerFrames);
}
