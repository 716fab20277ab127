// The second half of the battle HUD: each side's style icon, palette chip and face, the win
// marks, the character's own counters, the win text and score, and the timer with its
// dials; and the small text and number drawers of the HUD.
#pragma once

#include <cstdint>

struct BattleObject;

// The heat flag of the timer and the fade of its dials, kept from frame to frame (the fade
// also from round to round).
extern uint8_t HudHeatActive;
extern float HudDialFade;

// -1 for the infinite timer (setting 0, or training), 0 when no time is left, else the
// remaining frames / the setting's divisor + 1.
float GetTimerDisplay();
// 0 during the round end; else 1 when an in-use character (not of type index 1 when
// skip_type_one is 1) has a gauge owner in gauge mode 1 or 3.
int IsAnyHeatActive(int32_t skip_type_one);

void DrawTimerDigits(int32_t y, int32_t grey, int32_t layer);
// "%3d" of value / 10, a point and the last digit, then the percent sign.
void DrawTenthsNumber(int32_t x, int32_t y, int32_t value, int32_t layer);
// 16 × 16 cells of gauge01 from the character codes, one every `advance` pixels.
void DrawFixedFontText(int32_t x, int32_t y, const char* text, int32_t advance, int32_t layer);
void DrawScoreCounter(int32_t x, int32_t y, uint32_t score, int32_t side);

// Per side: style icon, palette chip and face.
void DrawHudSideIcons(int32_t side);
void DrawHudWinMarks(int32_t side);
// The counters of the side's active character as its command data asks for them.
void DrawHudCharaCountersOf(int32_t side);
// The counters of `chara` in the given counter style (0, 1, 2) and pip value slot (0 none).
void DrawHudCharaCounters(int32_t side, const BattleObject& chara, int32_t style, int32_t pip_slot);
void DrawHudWinText(int32_t side);
// The timer, the heat effect, the mode and round labels and the two dials.
void DrawHudTimer();
