// The winner panel over the round end: the round-call screen as its background, two curtains,
// the running title, underline, player label, name plate, information strips and, after an
// arcade win, the score table.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>

#include "Quillkit/D3D_Tools.h"
#include "Quillkit/GrpManager.h"
#include "battle/BattleOverlays.h"
#include "battle/OverlayDraw.h"
#include "media/EffectPrim.h"

using namespace overlay;

namespace {

// Runs the winner panel off a clock counted in frames. StartWinnerPanel resets the round-call
// screen and the clock, UpdateWinnerPanel moves both on by one frame, and DrawWinnerPanel works
// out from the seconds in T where each piece stands, so the pieces need no state of their own. The
// draw does change one thing: it marks the sound as requested. Textures live in G between
// LoadWinnerPanelGraphics and ReleaseWinnerPanelGraphics, and the starting times are staggered so
// that the pieces follow one another in.
constexpr const char* kNameFolder = ".\\grp\\RoundCall_KV\\Ko\\ko_name\\";
constexpr const char* kKoFolder = ".\\grp\\RoundCall_KV\\Ko\\";
constexpr const char* kRoundFolder = ".\\grp\\RoundCall_KV\\round\\";
constexpr int kNamePlateCount = 100;
constexpr uint32_t kCodeArcadeWin = 0x10;
constexpr uint32_t kCodeArcadeLoss = 0x110;
constexpr int32_t kGap = -1;

struct WinnerPanelGraphicsSet {
  std::array<TextureHandle, kNamePlateCount> name_plates{};
  TextureHandle info = nullptr;
  TextureHandle sheet = nullptr;
  TextureHandle player = nullptr;
  TextureHandle curtain_edge = nullptr;
};
WinnerPanelGraphicsSet G;

struct TitleSequence {
  std::array<int32_t, 8> cells;
  int32_t count;
};
// count includes the gaps, since a gap takes up a slot like a glyph. The array is padded with
// zeros and 0 is itself a glyph cell, so readers must stop at count: code 1 uses 6 of the 8
// places.
TitleSequence TitleCells(uint32_t code) {
  switch (code) {
    case 1: return {{11, 12, kGap, 3, 4, 5}, 6};
    case kCodeArcadeWin: return {{0, 1, 2, kGap, 3, 4, 5}, 7};
    case kCodeArcadeLoss: return {{0, 1, 2, kGap, 6, 1, 7, 8}, 8};
    default: return {{10, 12, kGap, 3, 4, 5}, 6};
  }
}

// The sheet holds ten 48x40 cells to a row, so cell 12 is read from u 96, v 40.
void DrawCell(int32_t cell, int32_t x) {
  GrpDrawTexQuad(nullptr, G.sheet, x, 48, 48, 40, (cell % 10) * 48, (cell / 10) * 40, 48, 40, White(255), 0,
                 kBucket + 1);
}

// The glyphs run in from the left as a stack that drops each glyph at its slot.
void DrawTitle(float T, uint32_t code) {
  const float g = GetFadeRate(T, 0.3f, 0.5f, 1);
  if (g == 1.0f) return;
  const TitleSequence title = TitleCells(code);
  const int32_t n = title.count;
  // The front runs from -48, just off the left edge, to 30 * n as the eased value goes from 0 to
  // 1. With n = 6 it ends at 180, which is the slot of the last glyph (30 + 30 * 5), so all of
  // them have settled by then.
  const int32_t front = Trunc(static_cast<float>(30 * n + 48) * EaseCurve(1, 1.0f - g) - 48.0f);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t cell = title.cells[static_cast<size_t>(i)];
    if (cell == kGap) continue;
    const int32_t slot = 30 + 30 * i;
    if (slot > front) {
      // A glyph still travelling uses the cell two rows further down the sheet: cell 12 is drawn
      // from cell 32 until the front reaches its slot.
      DrawCell(cell + 20, front);
    } else {
      DrawCell(cell, slot);
    }
  }
}

// x of a piece that slides in from the left to `offset`, starting at `start`.
int32_t SlideX(float T, float start, float offset) {
  return Trunc(-320.0f * EaseCurve(2, GetFadeRate(T, start, 0.5f, 1)) + offset);
}
// True while the rate still stands at 1, before the piece has begun to move. Callers draw only
// when this is false.
bool Slid(float T, float start) { return GetFadeRate(T, start, 0.5f, 1) == 1.0f; }

void DrawScoreValue(uint32_t value, int32_t x, int32_t y) {
  char text[32];
  // Blanks are skipped, and so would be a minus sign.
  std::snprintf(text, sizeof(text), "%8d", static_cast<int32_t>(value * 100u));
  // The column j counts the skipped blanks too, which keeps the numbers right-aligned: a value of
  // 1234 prints as "  123400", and its first digit lands at x + 180 + 24.
  for (int32_t j = 0; text[j] != '\0'; ++j) {
    const char ch = text[j];
    if (ch < '0' || ch > '9') continue;
    GrpDrawTexQuad(nullptr, G.sheet, x + 180 + 12 * j, y, 16, 16, 16 * (ch - '0'), 160, 16, 16, White(255), 0,
                   kBucket + 1);
  }
}

void DrawScoreTable(float T, const WinnerPanelRecord& r) {
  struct Row {
    int32_t label_v;  // -1 the separator
    int32_t y;
    uint32_t value;
    bool always;
  };
  const std::array<Row, 6> rows = {{{176, 336, r.life_bonus, true},
                                    {192, 358, r.time_bonus, true},
                                    {208, 380, r.combo_bonus, true},
                                    {224, 402, r.perfect_bonus, false},
                                    {-1, 424, 0, true},
                                    {240, 434, r.total, false}}};
  for (size_t k = 0; k < rows.size(); ++k) {
    const Row& row = rows[k];
    // Each row starts 0.05 s after the one above and takes half a second to slide in from x 640 to
    // 320. Row 2 starts at 0.45 s, is at fade 0.5 at 0.70 s and stands still from 0.95 s.
    const float g = T - (0.35f + 0.05f * static_cast<float>(k));
    const float fade = std::clamp(g < 0.0f ? 1.0f : 1.0f - 2.0f * g, 0.0f, 1.0f);
    const int32_t x = Trunc(320.0f + 320.0f * EaseCurve(2, fade));
    if (row.label_v < 0) {
      GrpDrawColorRect(nullptr, x, row.y, 320, 2, White(255), White(255), White(255), White(255), kBucket + 1);
      continue;
    }
    // A row left out keeps its y and its turn in the timing, so the others do not close up.
    if (!row.always && row.value == 0) continue;
    GrpDrawTexQuad(nullptr, G.sheet, x, row.y, 160, 16, 0, row.label_v, 160, 16, White(255), 0, kBucket + 1);
    DrawScoreValue(row.value, x, row.y);
  }
}

}  // namespace

void LoadWinnerPanelGraphics() {
  // Only null handles are loaded, so a repeated call keeps what is there and tries the empty ones
  // again.
  for (int i = 0; i < kNamePlateCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "ko_name%02d", i);
    TextureHandle& h = G.name_plates[static_cast<size_t>(i)];
    if (!h) h = LoadSheet(kNameFolder, name);
  }
  if (!G.info) G.info = LoadSheet(kKoFolder, "ko_winf00");
  if (!G.sheet) G.sheet = LoadSheet(kKoFolder, "ko_winner00");
  if (!G.player) G.player = LoadSheet(kKoFolder, "Ko_player00");
  if (!G.curtain_edge) G.curtain_edge = LoadSheet(kRoundFolder, "rd_black00");
}

void ReleaseWinnerPanelGraphics() {
  for (TextureHandle& h : G.name_plates) ReleaseSheet(h);
  ReleaseSheet(G.info);
  ReleaseSheet(G.sheet);
  ReleaseSheet(G.player);
  ReleaseSheet(G.curtain_edge);
}

void StartWinnerPanel() {
  RoundCall.round_value = -1;
  ResetRoundCallScreen();
  WinnerPanelClock = WinnerPanelState{};
}

void UpdateWinnerPanel() {
  WinnerPanelState& p = WinnerPanelClock;
  UpdateRoundCallScreen();
  // The curtain rates are taken before T moves on, so they trail the T that the next draw uses by
  // one frame.
  p.curtain_rate = GetFadeRate(p.T, 0.0f, 0.2f, 0);
  p.curtain_fade = GetFadeRate(p.T, 0.2f, 16.0f / 60.0f, 1);
  ++p.frame_counter;
  // T is derived from the counter instead of being summed up, so rounding errors do not build up:
  // frame 30 gives 0.5.
  p.T = static_cast<float>(p.frame_counter) / 60.0f;
}

void DrawWinnerPanel() {
  WinnerPanelState& p = WinnerPanelClock;
  const WinnerPanelRecord& r = WinnerPanel;
  const float T = p.T;
  DrawRoundCallScreen();
  if (p.curtain_fade != 0.0f) {
    const uint32_t c = Black(static_cast<uint32_t>(std::clamp(Trunc(255.0f * p.curtain_fade), 0, 255)));
    // 1152 is the 640 of the screen plus the 512 of the edge piece. The upper curtain's edge goes
    // from -512 to 640, trailing a solid block that then covers 0 to 640; the lower one mirrors
    // this from right to left.
    const int32_t x1 = Trunc(1152.0f * p.curtain_rate - 512.0f);
    // The negative source width flips the edge texture, as this curtain leads with its right side
    // and the lower one with its left.
    GrpDrawTexQuad(nullptr, G.curtain_edge, x1, 0, 512, 160, 300, 0, -300, 128, c, 0, kBucket);
    GrpDrawColorRect(nullptr, x1 - 640, 0, 640, 160, c, c, c, c, kBucket);
    const int32_t x2 = Trunc(640.0f - 1152.0f * p.curtain_rate);
    GrpDrawTexQuad(nullptr, G.curtain_edge, x2, 320, 512, 160, 0, 0, 300, 128, c, 0, kBucket);
    GrpDrawColorRect(nullptr, x2 + 512, 320, 640, 160, c, c, c, c, kBucket);
  }
  // The mark limits the request to one per clock reset, however many draws follow.
  if (p.sound_played == 0 && T > 0.4f) {
    p.sound_played = 1;
    RequestSound(r.code == kCodeArcadeLoss ? 97 : 96);
  }
  DrawTitle(T, r.code);
  if (!Slid(T, 0.35f)) {
    GrpDrawColorRect(nullptr, SlideX(T, 0.35f, 0.0f), 92, 320, 2, White(255), White(255), White(255), White(255),
                     kBucket + 1);
  }
  if (!Slid(T, 0.4f)) {
    GrpDrawTexQuad(nullptr, G.player, SlideX(T, 0.4f, 64.0f) - 16, 104, 128, 32, 0, 0, 128, 32, White(255), 0,
                   kBucket + 1);
  }
  if (!Slid(T, 0.45f)) {
    // A character id without a plate slot shows nothing; a slot whose file is missing shows
    // the plate untextured.
    if (r.chara < static_cast<uint32_t>(kNamePlateCount)) {
      GrpDrawTexQuad(nullptr, G.name_plates[r.chara], SlideX(T, 0.45f, 64.0f), 128, 256, 24, 0, 0, 256, 24,
                     White(255), 0, kBucket + 1);
    }
  }
  if (T > 0.5f) {
    for (int32_t j = 0; j < 4; ++j) {
      // The strips start 0.2 s apart and take half a second each. At T = 0.75 the first has q =
      // 0.5 and is 128 wide, while the second has q = 0.1 and is 25 wide.
      const float q = std::clamp(2.0f * (T - 0.5f - 0.2f * static_cast<float>(j)), 0.0f, 1.0f);
      const int32_t w = Trunc(256.0f * q);
      // Source and target widths are both w, so a strip is uncovered from the left and not
      // stretched.
      if (w > 0) GrpDrawTexQuad(nullptr, G.info, 370, 28 + 12 * j, w, 12, 0, 12 * j, w, 12, White(255), 0, kBucket + 1);
    }
  }
  if (r.code == kCodeArcadeWin) DrawScoreTable(T, r);
}
