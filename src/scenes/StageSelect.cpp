// The stage chooser's cursor rules, pictures and drawing.
#include "scenes/StageSelect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Quillkit/GrpManager.h"
#include "Sound/soundproc.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageList.h"
#include "media/EffectPrim.h"
#include "scenes/CharaSelectLayers.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"

// Lets either participating side move one shared cursor, BattleStageNumber, through the stages the
// mode allows. StepStageSelect reads the pads and sets scroll to a full row; DrawStageSelect
// brings scroll and hide back towards rest a little per call and draws everything from them, so it
// must run each frame even while the chooser is closed. StepStageCursor serves both, which keeps
// the drawn rows in step with the moves. LoadStageSelect fills the picture table that the drawing
// reads.
StageSelectState StageSelect;

namespace {

constexpr int32_t kTrainingExcluded[] = {55, 57, 58, 99};
constexpr int32_t kOtherExcluded[] = {3, 4, 18, 20, 21, 23, 31, 32, 43, 44, 47, 49, 50, 51, 52, 54, 55, 57, 58, 99};
constexpr uint32_t kStagePriority = 487;

template <size_t N>
bool Listed(const int32_t (&list)[N], int32_t stage) {
  return std::find(std::begin(list), std::end(list), stage) != std::end(list);
}

TextureHandle LoadStagePicture(const char* kind, uint32_t stage) {
  char path[96];
  std::snprintf(path, sizeof path, ".\\grp\\BgSelect\\stsel_%s\\chr_stsel_%s%02u", kind, kind, stage);
  return LoadTexture(path);
}

// Null for a number outside the table, which is every number until LoadStageSelect has filled it,
// so callers test the result.
const StagePictures* PicturesOf(int32_t stage) {
  if (stage < 0 || static_cast<size_t>(stage) >= StageSelect.pictures.size()) return nullptr;
  return &StageSelect.pictures[static_cast<size_t>(stage)];
}

uint32_t Argb(float alpha, uint32_t rgb) {
  return (static_cast<uint32_t>(std::clamp(alpha, 0.0f, 255.0f)) << 24) | (rgb & 0xFFFFFF);
}

void DrawName(TextureHandle t, int x, int y, uint32_t colour) {
  CselDrawQuad(t, x, y, 256, 32, 0, 0, 256, 32, colour, 0, kStagePriority);
}

}  // namespace

// Stage 0 passes before a list is consulted, so the cursor has at least one place to stop in every
// mode.
bool IsStageSelectable(int32_t stage) {
  if (stage == 0) return true;
  const bool excluded = GameMode == kGameModeTraining ? Listed(kTrainingExcluded, stage) : Listed(kOtherExcluded, stage);
  return !excluded && GetStageListEntry(stage) != nullptr;
}

// Counts selectable stages, not numbers, and wraps at both ends. Outside training a step of 1 from
// stage 2 passes 3 and 4, which are excluded, and stops at 5 if the stage list holds it. A delta
// of 0 returns the stage untested.
int32_t StepStageCursor(int32_t stage, int32_t delta) {
  const int32_t step = delta >= 0 ? 1 : -1;
  int32_t left = std::abs(delta), s = stage;
  // The bound shrinks as left does; for a single step it is one full lap of 100. A walk that runs
  // out returns the starting stage.
  for (int tries = 0; left > 0 && tries < kStageSelectCount * std::max(1, left); ++tries) {
    s += step;
    if (s < 0) s = kStageSelectCount - 1;
    if (s >= kStageSelectCount) s = 0;
    if (IsStageSelectable(s)) --left;
  }
  return left > 0 ? stage : s;
}

void LoadStageSelect() {
  // Resizing and loading over a filled table would lose its texture handles, so they are freed
  // first.
  ReleaseStageSelect();
  StageSelect.pictures.resize(kStageSelectCount);
  for (uint32_t n = 0; n < kStageSelectCount; ++n) {
    StagePictures& p = StageSelect.pictures[n];
    p.view = LoadStagePicture("view", n);
    p.en = LoadStagePicture("en", n);
    p.jp = LoadStagePicture("jp", n);
  }
}

void ReleaseStageSelect() {
  for (StagePictures& p : StageSelect.pictures) {
    CselFreeTexture(&p.jp);
    CselFreeTexture(&p.en);
    CselFreeTexture(&p.view);
  }
  StageSelect.pictures.clear();
}

void InitStageSelect() {
  StageSelect.hide = 1.0f;
  StageSelect.scroll = 0.0f;
  StageSelect.previous = static_cast<int32_t>(BattleStageNumber);
}

int32_t StepStageSelect() {
  int32_t stage = static_cast<int32_t>(BattleStageNumber);
  int32_t result = 0;
  // A result from side 0 ends the loop, so side 1's pad is not read in that call.
  for (int side = 0; side < kCselSides && result == 0; ++side) {
    if (!CharaSelectParticipation[static_cast<size_t>(side)]) continue;
    const PadKeyState* pad = GetPadKeyStateBlock(side, kPadKindSystem);
    if (!pad) continue;
    const uint8_t dir = (pad->repeat_direction & kDirChanged) ? (pad->repeat_direction & 0x0F) : 0;
    if (dir == 2 || dir == 8) {
      StageSelect.previous = stage;
      stage = StepStageCursor(stage, dir == 2 ? 1 : -1);
      // The cursor has already moved, so the list starts one row off and slides into place. After
      // a step of +1, scroll -1 puts the new stage 22 pixels below the centre row.
      StageSelect.scroll = dir == 2 ? -1.0f : 1.0f;
      SeRequests[150] = 1;
    }
    if (GameMode == kGameModeCpuVersusCpu && CpuVsCpuAutoFlag && StageSelect.hide == 0.0f) {
      SeRequests[151] = 1;
      result = 255;
    } else if ((pad->buttons[kButtonDecide] & kKeyPressed) && StageSelect.hide == 0.0f) {
      SeRequests[151] = 1;
      result = 255;
    } else if (pad->buttons[kButtonCancel] & kKeyPressed) {
      result = -1;
    }
  }
  // A moved cursor is kept even when the same call cancels.
  BattleStageNumber = static_cast<uint32_t>(stage);
  return result;
}

void DrawStageSelect(bool shown) {
  StageSelectState& s = StageSelect;
  // The step is an eighth of what is left plus 0.01. Without the 0.01, hide would not reach 0 and
  // could not leave it again; with it, opening takes 20 draws.
  const float step = s.hide * 0.125f + 0.01f;
  s.hide = shown ? std::max(0.0f, s.hide - step) : std::min(1.0f, s.hide + step);
  if (s.scroll > 0.0f) s.scroll = std::max(0.0f, s.scroll - 0.125f);
  if (s.scroll < 0.0f) s.scroll = std::min(0.0f, s.scroll + 0.125f);
  if (s.hide == 1.0f) return;
  const float f = 1.0f - s.hide, as = std::fabs(s.scroll);
  const uint32_t bucket = kStagePriority + 256;
  const uint32_t edge = Argb(255.0f * f, 0), mid = Argb(128.0f * f, 0);
  GrpDrawColorRect(nullptr, 0, 0, 640, 100, edge, edge, mid, mid, bucket);
  GrpDrawColorRect(nullptr, 0, 100, 640, 280, mid, mid, mid, mid, bucket);
  GrpDrawColorRect(nullptr, 0, 380, 640, 100, mid, mid, edge, edge, bucket);
  const int band = static_cast<int>(512.0f * EaseCurve(2, 1.0f - as));
  const uint32_t red = Argb(128.0f * f, 0xE64040), red0 = Argb(0.0f, 0xE64040);
  GrpDrawColorRect(nullptr, 0, 224, band, 24, red, red0, red, red0, bucket);
  const uint32_t light = Argb(255.0f * f, 0xE6E6E6), light0 = Argb(0.0f, 0xE6E6E6);
  GrpDrawColorRect(nullptr, 50, 248, 540, 1, light, light, light, light, bucket);
  GrpDrawColorRect(nullptr, 18, 248, 32, 1, light0, light, light0, light, bucket);
  GrpDrawColorRect(nullptr, 590, 248, 32, 1, light, light0, light, light0, bucket);

  const int32_t current = static_cast<int32_t>(BattleStageNumber);
  const StagePictures* now = PicturesOf(current);
  FilterMode = 2;
  if (now && now->en) {
    DrawName(now->en, 80 - static_cast<int>(16.0f * EaseCurve(1, 1.0f - as)), 220, Argb(255.0f * f, 0xFFFFFF));
    DrawName(now->jp, 340 - static_cast<int>(64.0f * EaseCurve(2, as)), 220, Argb(255.0f * f * (1.0f - as), 0xFFFFFF));
    const float e = EaseCurve(1, as);
    // At e = 1 the view is drawn 307 by 115 at (335, 243), growing about its centre from 256 by 96
    // at (360, 252).
    const int g = static_cast<int>(51.2f * e), k = static_cast<int>(19.2f * e);
    CselDrawQuad(now->view, 360 - g / 2, 252 - k / 2, 256 + g, 96 + k, 0, 0, 256, 96,
                 Argb(255.0f * f * (1.0f - as), 0xFFFFFF), 0, kStagePriority);
    // The outgoing view is weighted by as and the new one by 1 - as, so one fades into the other.
    if (const StagePictures* before = PicturesOf(s.previous))
      CselDrawQuad(before->view, 360, 252, 256, 96, 0, 0, 256, 96, Argb(255.0f * f * as, 0xFFFFFF), 0, kStagePriority);
  }
  const int shift = static_cast<int>(22.0f * s.scroll);
  for (int r = -9; r <= 9; ++r) {
    // At rest the centre row belongs to the bright name drawn above.
    if (r == 0 && s.scroll == 0.0f) continue;
    const int32_t stage = StepStageCursor(current, r);
    const StagePictures* p = PicturesOf(stage);
    if (!p || !p->en) continue;
    const int offset = 22 * r - shift;
    const float d = static_cast<float>(std::abs(offset));
    // The weight falls with distance: a row 100 pixels away passes 0.5 to the curve, and one at
    // 200 or more gets 0.
    float weight = EaseCurve(1, std::max(0.0f, 1.0f - d / 200.0f));
    if (r == 0) weight *= as;
    // The row just left was under the bright name, so its grey copy fades in while the grey copy
    // of the new centre row fades out.
    if ((r == -1 && s.scroll < 0.0f) || (r == 1 && s.scroll > 0.0f)) weight *= 1.0f - as;
    DrawName(p->en, 80, 220 + offset, Argb(255.0f * f * weight, 0xA0A0A0));
  }
  FilterMode = 1;
}
