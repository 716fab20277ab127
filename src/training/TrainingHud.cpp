/*
 * Draws the combo panel, input history and hit log over a training battle and ages the log, one
 * DrawTrainingHud call per frame. The input history is recorded and drawn in the same call, so it
 * grows only on frames that show it; TrainingInputLog is the buffer both steps share, newest entry
 * first. DrawActionTime is not part of that call. The guard attribute functions work without
 * state: guard bits become a code from 1 to 8, and a code becomes a label.
 */
#include "training/TrainingHud.h"

#include <algorithm>
#include <cstdio>

#include "Quillkit/GrpManager.h"
#include "battle/BattleDraw.h"
#include "battle/BattleObjects.h"
#include "battle/CpuOpponent.h"
#include "battle/GaugeGraphics.h"
#include "media/SysFont.h"
#include "shell/AppJoystick.h"
#include "training/DummyRecorder.h"
#include "training/PauseMenu.h"
#include "training/TrainingControl.h"
#include "training/TrainingHitLog.h"
#include "training/TrainingSettings.h"

TrainingInputLogRecord TrainingInputLog;

namespace {

constexpr int32_t kActionTimeEnd = 241;
constexpr uint32_t kActionTimeLayer = 449;
// The newest row on top, the older ones below it.
constexpr int kInputRows = 24;
constexpr int kInputTopY = 124;
constexpr int kInputRowStep = 13;
constexpr int16_t kInputCountWidth = 13;
constexpr int16_t kInputCountHeight = 8;
constexpr uint32_t kInputTextLayer = 460;
constexpr uint32_t kInputBackLayer = 715;
constexpr uint32_t kInputIconLayer = 716;
constexpr int kInputIconCell = 25;  // texels of a cell of the input icon picture
constexpr int kInputIconSize = 12;

struct AttributeLabels {
  const char* long_label;
  const char* short_label;
};
// Index 0 is the direct damage of a frame effect (code -1).
constexpr AttributeLabels kAttributeLabels[] = {
    {"空○ 立○ 屈○", "直接ダメージ"},
    {"空× 立× 屈×【ガード不能】", "空× 立× 屈×"},
    {"空○ 立× 屈×【地上ガード不能】", "空○ 立× 屈×"},
    {"空× 立○ 屈×【中段】", "空× 立○ 屈×"},
    {"空× 立× 屈○【下段】", "空× 立× 屈○"},
    {"空○ 立○ 屈×【中段】", "空○ 立○ 屈×"},
    {"空○ 立× 屈○【下段】", "空○ 立× 屈○"},
    {"空× 立○ 屈○", "空× 立○ 屈○"},
    {"空○ 立○ 屈○", "空○ 立○ 屈○"},
};

// A code outside 1 to 8, which includes kDirectDamageAttribute (-1), falls to index 0, so the
// table is not read out of bounds.
const AttributeLabels& LabelsOf(int32_t code) {
  return kAttributeLabels[code >= 1 && code <= 8 ? code : 0];
}

}  // namespace

// Returns the 1-based place of the first mask whose bits are all clear, so each mask names guards
// that are impossible. Wider masks come first, since 0 matches all of them. Example: 2 (air only)
// fails mask 7, passes mask 5 and gives 2; 7 matches none and gives 8. The result indexes
// kAttributeLabels, so the two orders must agree.
int32_t GuardBitsToAttributeCode(uint32_t guard_bits) {
  constexpr uint32_t kMasks[] = {7, 5, 6, 3, 4, 1, 2};
  for (int32_t i = 0; i < 7; ++i)
    if ((guard_bits & kMasks[i]) == 0) return i + 1;
  return 8;
}

const char* GetGuardAttributeLabel(int32_t code) { return LabelsOf(code).long_label; }
const char* GetGuardAttributeShortLabel(int32_t code) { return LabelsOf(code).short_label; }

void DrawActionTime() {
  if (TrainingSettings.ENEMY_STATUS > kEnemyCrouch || TrainingSettings.ENEMY_ACTION < 1 ||
      TrainingSettings.ENEMY_ACTION > 4)
    return;
  // 150 frames left print as 2"50: 150 / 60 is 2, and 30 * 100 / 60 is 50. A counter beyond
  // kActionTimeEnd holds the display at zero.
  const int32_t left = std::max(0, kActionTimeEnd - TrainingActionCounter);
  char text[48];
  std::snprintf(text, sizeof text, "ACTIONTIME  %01d\"%02d", left / 60, left % 60 * 100 / 60);
  DrawSysFontText(0, 244, text, 14, 136, 255, 255, 12, kActionTimeLayer);
  DrawTrainingTimeBar(153, 180, static_cast<float>(left) / 240.0f);
}

void ResetInputHistoryDisplay() { TrainingInputLog = TrainingInputLogRecord{}; }

void PushInputHistory(uint32_t direction, uint32_t buttons) {
  TrainingInputLogRecord& log = TrainingInputLog;
  TrainingInputEntry& newest = log.entries[0];
  if (log.count > 0 && newest.direction == direction && newest.buttons == buttons) {
    ++newest.frames;
    return;
  }
  // A neutral input held for more than kInputLogNeutralReset frames ends the sequence: the next
  // input empties the log, the neutral entry included. Otherwise a full log gives up its oldest
  // entry, which leaves room for the shift below: 32 becomes 31, and those move to places 1 to 31.
  if (log.count > 0 && newest.direction == 0 && newest.buttons == 0 && newest.frames > kInputLogNeutralReset)
    log.count = 0;
  else if (log.count == kTrainingInputLogSize)
    --log.count;
  std::copy_backward(log.entries.begin(), log.entries.begin() + log.count, log.entries.begin() + log.count + 1);
  log.entries[0] = {direction, buttons, 1};
  ++log.count;
}

// Each row: its icons cut from the input icon picture (direction digits on the first cell
// row, button bits on the second), its frame count and a dark band behind it.
void DrawInputHistory() {
  const BattleObject& o = ActiveCharacterOfSide(LocalPlayerSide & 1);
  // Bits 12 to 15 of the buttons are folded onto bits 0 to 3, so either group lights the same four
  // icons.
  PushInputHistory(o.raw_direction & 0x0F, ((o.buttons >> 12) | o.buttons) & 0xFFF & 0x0F);
  ScopedFilterMode linear(kFilterLinear);
  const bool right = (LocalPlayerSide & 1) != 0;
  // The right side starts at x 618 and adds icons leftwards, mirroring the left side.
  const int step = right ? -kInputIconSize : kInputIconSize;
  const int rows = std::min(TrainingInputLog.count, kInputRows);
  for (int i = 0; i < rows; ++i) {
    const TrainingInputEntry& e = TrainingInputLog.entries[static_cast<size_t>(i)];
    const int y = kInputTopY + i * kInputRowStep;
    const int x = right ? 618 : 10;
    if (TextureHandle icons = GaugeGraphics.monitor) {
      int icon_x = x;
      const auto icon = [&](uint32_t column, int cell_row) {
        GrpDrawTexQuad(nullptr, icons, icon_x, y, kInputIconSize, kInputIconSize,
                       static_cast<int>(column) * kInputIconCell, cell_row * kInputIconCell, kInputIconCell,
                       kInputIconCell, 0xFFFFFFFFu, 0, kInputIconLayer);
        icon_x += step;
      };
      icon(e.direction, 0);
      for (uint32_t bit = 0; bit < 4; ++bit)
        if (e.buttons & (1u << bit)) icon(bit, 1);
    }
    char text[8];
    // The count itself is not capped in the log; the cap here keeps it within the three digits of
    // the format.
    std::snprintf(text, sizeof text, "%3d", static_cast<int>(std::min(e.frames, kInputLogFrameCap)));
    DrawFontText(right ? x - 76 : x + 64, kInputCountWidth, y - 1, text, 255, 255,
                 static_cast<int16_t>(kInputTextLayer), &SysFonts[2], kInputCountHeight, 0, 0);
    const uint32_t back = 160u << 24;
    GrpDrawColorRect(nullptr, right ? x - 80 : x, y, 92, 12, back, back, back, back, kInputBackLayer);
  }
}

void DrawTrainingHud() {
  if (PauseChangeFlag == 0) {
    if (ATTACK_DISPLAY != 0) DrawComboPanel();
    // Switching the display off empties the log, so old inputs do not reappear when it is switched
    // on again. A pause leaves the log as it was.
    if (INPUT_DISPLAY != 0) DrawInputHistory();
    else TrainingInputLog.count = 0;
  }
  // Runs before the drawing, so an entry that expires this frame is no longer drawn.
  TickTrainingHitLog();
  if (PauseChangeFlag == 0) DrawTrainingHitLog();
}
