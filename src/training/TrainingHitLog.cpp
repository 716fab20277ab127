// The training hit log: entries made by the hit hooks, aged by the training frames and drawn
// glyph by glyph from one text texture each; and the combo panel of the player's team.
#include "training/TrainingHitLog.h"

#include <algorithm>
#include <cstdio>

#include "Quillkit/GrpManager.h"
#include "Quillkit/Vdx6Files.h"
#include "Windows/StartUpDialog.h"
#include "battle/BattleDraw.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "media/FontFile.h"
#include "media/SysFont.h"
#include "shell/AppJoystick.h"
#include "training/PauseMenu.h"
#include "training/TrainingControl.h"
#include "training/TrainingHud.h"
#include "training/TrainingSettings.h"

// A fixed pool in which a timer of 0 marks a free entry. Each entry owns its text texture, so
// entries are emptied through FreeEntry rather than overwritten. Rows count per team, with 0 the
// newest.
std::array<TrainingHitLogEntry, kTrainingHitLogSize> TrainingHitLog;

namespace {

constexpr uint32_t kHitLogLayer = 768;
// At 24 texels a cell, 1024 holds 42 whole characters across and 64 holds two lines, which is what
// the two-line layout needs.
constexpr int kHitLogTextureWidth = 1024;
constexpr int kHitLogTextureHeight = 64;
constexpr int kGlyphCell = 24;  // texels of one character in the text texture
constexpr int kTextLeft = 10;
constexpr int kLineHeight = 16;
constexpr int32_t kFadeFrames = 30;
constexpr uint32_t kComboPanelLayer = 254;

// The battle's glyph font, whose cells the log walks: ".\fonts.fnt".
const GlyphFontImage& BattleGlyphFont() { return FontImageSmall; }

int Int(uint32_t v) { return static_cast<int>(v); }

// Gates both new entries and drawing, but not the ageing, so live entries still run out while this
// is off.
bool HitLogEnabled() { return AppSettings.DebWindow != 0; }

uint32_t Argb(uint32_t alpha, uint32_t r, uint32_t g, uint32_t b) { return alpha << 24 | r << 16 | g << 8 | b; }

// The texture goes first, because the assignment wipes the only handle the entry has to it.
void FreeEntry(TrainingHitLogEntry& e) {
  if (e.texture) ReleaseTextureObject(e.texture);
  e = TrainingHitLogEntry{};
}

// The first free entry with what the hitting object gives; null when all are live.
TrainingHitLogEntry* NewEntry(const BattleObject* object) {
  if (!HitLogEnabled() || !object) return nullptr;
  // When the pool is full the new hit is dropped; a live entry is not pushed out early.
  for (TrainingHitLogEntry& e : TrainingHitLog) {
    if (e.timer != 0) continue;
    // Resets the entry to its defaults, so values an action hit does not set cannot carry over
    // from an earlier hit.
    FreeEntry(e);
    e.team = object->team;
    e.pattern = static_cast<int32_t>(object->pattern);
    e.frame = static_cast<int32_t>(object->frame);
    e.hit_frame = static_cast<int32_t>(BattleTeams[object->team % kBattleTeamCount].neutral_counter);
    return &e;
  }
  return nullptr;
}

void Publish(TrainingHitLogEntry& e) {
  // Runs while the new entry's timer is still 0, so only the older entries of the team move down
  // and row 0 is left for this one.
  LowerHitLogRows(e.team);
  e.row = 0;
  e.timer = kHitLogEntryFrames;
  BuildHitLogText(e);
}

void AppendF(std::string& out, const char* format, auto... args) {
  char buffer[160];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  // snprintf returns the length it wanted, not what it stored, so the count is capped at 159
  // bytes. A negative result appends nothing.
  if (n > 0) out.append(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)));
}

void AppendCorrection(std::string& out, int32_t value, int32_t kind) {
  // Zero means no correction, whatever the kind. Otherwise kinds 0 to 2 pick the wording, and any
  // other kind adds no text.
  if (value == 0) {
    out += "補整値：なし";
    return;
  }
  static const char* const kTexts[] = {"補整値：上書き%d%%", "補整値：乗算%d%%", "補整値：減算%d%%"};
  if (kind >= 0 && kind <= 2) AppendF(out, kTexts[kind], value);
}

void DrawGlyph(TextureHandle t, int x, int y, int w, int h, int u, int v, uint32_t colour) {
  // Queued before its shadow: the later command of a bucket is drawn first, so the shadow
  // lies under the glyph.
  GrpDrawTexQuad(nullptr, t, x, y, w, h, u, v, kGlyphCell, kGlyphCell, colour, 0, kHitLogLayer);
  // The mask keeps the glyph's alpha and drops its colour, so the black shadow fades together with
  // the glyph.
  GrpDrawTexQuad(nullptr, t, x + 2, y + 2, w, h, u, v, kGlyphCell, kGlyphCell, colour & 0xFF000000u, 0,
                 kHitLogLayer);
}

uint32_t LayoutOneColour(const TrainingHitLogEntry& e) {
  // Full opacity until the last 30 ticks, then a linear fade: timer 30 gives 255, 15 gives 127 and
  // 1 gives 8.
  const uint32_t alpha = e.timer < kFadeFrames ? static_cast<uint32_t>(e.timer * 255 / kFadeFrames) : 255u;
  switch (e.attribute) {
    case 1:
    case 2:
      // The timer's parity swaps white and red on every tick, so the line flickers and holds still
      // during a pause.
      return e.timer % 2 != 0 ? Argb(alpha, 255, 255, 255) : Argb(alpha, 255, 100, 100);
    case 3:
    case 5:
      return Argb(alpha, 255, 180, 180);
    default:
      return Argb(alpha, 255, 255, 255);
  }
}

void DrawComboPanelLine(int x, int y, const char* label, const char* value) {
  DrawSysFontText(0, x, label, 14, y, 255, 255, 10, kComboPanelLayer);
  // Right-aligned to x + 200: a value 60 wide starts at x + 140.
  DrawSysFontText(0, x + 200 - GetSysFontTextWidth(value, 14), value, 14, y, 255, 255, 10, kComboPanelLayer);
}

}  // namespace

void LogTrainingHit(const VdxAttack* attack, BattleObject* attacker) {
  TrainingHitLogEntry* e = NewEntry(attacker);
  if (!e) return;
  // Without attack data the hit is still logged, with its pattern and frame and the entry's
  // default values. The casts wrap to signed 16 bits, so 65535 would come out as -1.
  if (attack) {
    e->at = static_cast<int16_t>(attack->ATAT);
    e->vs = static_cast<int16_t>(attack->ATGS);
    e->gg = static_cast<int16_t>(attack->ATKZ);
    e->mp = static_cast<int16_t>(attack->ATCA);
    e->correction = attack->ATHS;
    e->correction_kind = attack->ATHT;
    e->attribute = GuardBitsToAttributeCode(attack->ATGD);
  }
  Publish(*e);
}

void LogTrainingActionHit(BattleObject* object, int32_t amount1, int32_t amount2) {
  TrainingHitLogEntry* e = NewEntry(object);
  if (!e) return;
  e->at = amount1;
  e->vs = amount2;
  e->attribute = kDirectDamageAttribute;
  Publish(*e);
}

void AddDamageToComboEntry(int32_t team, int32_t damage) {
  if (damage != 0) AddComboDamage(team, damage);
}

// Lays the text out for the ATTACK_DISPLAY of this moment. A later change of layout does not alter
// an entry's text until it is built again.
void BuildHitLogText(TrainingHitLogEntry& e) {
  e.text.clear();
  if (ATTACK_DISPLAY == 1) {
    AppendF(e.text, "%s【%d-%d】", GetGuardAttributeLabel(e.attribute), e.pattern, e.frame);
  } else if (ATTACK_DISPLAY == 2) {
    // mp is kept in hundredths of a percent: 1250 prints as 12.5%.
    AppendF(e.text, "⇒ AT:%0d VS:%0d MP:%4.1f%% GG:%0d ", e.at, e.vs, e.mp / 100.0, e.gg);
    e.text += GetGuardAttributeShortLabel(e.attribute);
    // The "■" is not shown; DrawHitLogText takes it as the line break, so the second line starts
    // at the pattern and frame.
    AppendF(e.text, "■【%d-%d】", e.pattern, e.frame);
    e.text += "　　";
    AppendCorrection(e.text, e.correction, e.correction_kind);
    if (e.hit_frame != 0) AppendF(e.text, "  ヒットフレーム %0dF", e.hit_frame);
  }
  if (e.texture) ReleaseTextureObject(e.texture);
  e.texture = MakeTextTexture(&BattleGlyphFont(), e.text.c_str(), kHitLogTextureWidth, 0, kHitLogTextureHeight,
                              nullptr);
}

void LowerHitLogRows(uint32_t team) {
  for (TrainingHitLogEntry& e : TrainingHitLog)
    if (e.timer != 0 && e.team == team) ++e.row;
}

// Closes the gap an expired entry leaves: with rows 0 to 3 live and row 2 gone, row 3 becomes 2
// while 0 and 1 stay.
void RaiseHitLogRows(uint32_t team, int32_t row) {
  for (TrainingHitLogEntry& e : TrainingHitLog)
    if (e.timer != 0 && e.team == team && e.row >= row) --e.row;
}

void TickTrainingHitLog() {
  if (BattlePaused) return;
  for (TrainingHitLogEntry& e : TrainingHitLog) {
    // Passes on only at the tick that brings a live timer to 0; free entries are not decremented,
    // so the timer cannot go below 0.
    if (e.timer == 0 || --e.timer != 0) continue;
    // Must come before FreeEntry, which wipes the team and row used here.
    RaiseHitLogRows(e.team, e.row);
    FreeEntry(e);
  }
}

// Walks the text and the texture in step. Each character takes one 24-texel cell, whether one byte
// or two, while the screen advances by 10 or 15, one pixel less than the drawn width. Every byte
// outside 0x20 to 0x7E is taken as the first of a Shift-JIS pair, so the text must hold no control
// characters or single-byte kana.
void DrawHitLogText(const TrainingHitLogEntry& e, int y, uint32_t colour) {
  if (!e.texture) return;
  const auto* p = reinterpret_cast<const uint8_t*>(e.text.c_str());
  int x = kTextLeft, u = 0, v = 0;
  while (*p) {
    if (*p >= 0x20 && *p <= 0x7E) {
      DrawGlyph(e.texture, x, y, 11, 16, u, v, colour);
      x += 10;
      u += kGlyphCell;
      ++p;
      continue;
    }
    if (p[1] == 0) break;  // a lead byte without its second byte ends the text
    // 0x81 0xA1 is the Shift-JIS code of the mark. The texture moves down a 24-texel line while
    // the screen moves 16 pixels.
    if (p[0] == 0x81 && p[1] == 0xA1) {  // "■" breaks the line
      y += kLineHeight;
      v += kGlyphCell;
      x = kTextLeft;
      u = 0;
    } else {
      DrawGlyph(e.texture, x, y, 16, 16, u, v, colour);
      x += 15;
      u += kGlyphCell;
    }
    p += 2;
  }
}

void DrawTrainingHitLog() {
  if (!HitLogEnabled()) return;
  ScopedFilterMode linear(kFilterLinear);
  for (const TrainingHitLogEntry& e : TrainingHitLog) {
    if (e.timer == 0) continue;
    if (ATTACK_DISPLAY == 1) {
      // The newest line sits at y 400 and older ones climb by 16: row 25 is at 0, and row 26, at
      // -16, is wholly off the screen.
      const int y = (25 - e.row) * 16;
      if (y <= -16) continue;
      DrawHitLogText(e, y, LayoutOneColour(e));
    } else if (ATTACK_DISPLAY == 2) {
      // Two-line entries climb by 32: row 13, at -16, still shows its lower line, while row 14, at
      // -48, is skipped.
      const int y = 400 - e.row * 32;
      if (y <= -32) continue;
      DrawHitLogText(e, y, 0xFFFFFFFFu);
      const uint32_t back = 128u << 24;
      // Queued after the text in the same layer, so this half-transparent black lies behind it, by
      // the same order as the glyph shadows.
      GrpDrawColorRect(nullptr, 10, y, 600, 32, back, back, back, back, kHitLogLayer);
    }
  }
}

void ClearTrainingHitLog() {
  for (TrainingHitLogEntry& e : TrainingHitLog) FreeEntry(e);
}

void DrawComboPanel() {
  if (ATTACK_DISPLAY != 1) return;
  const int32_t side = LocalPlayerSide & 1;
  const BattleTeam& team = BattleTeams[static_cast<size_t>(side)];
  const TeamStatistics& shown = team.stats[team.stats_shown & 1u];
  const BattleObject& active = ActiveCharacterOfSide(side);
  // Side 0's panel goes on the right and side 1's on the left; each is 200 wide.
  const int x = side == 0 ? 420 : 10;
  ScopedFilterMode linear(kFilterLinear);
  char value[48];
  std::snprintf(value, sizeof value, "%5d(%5d)", Int(shown.hits), Int(shown.unbroken_hits));
  DrawComboPanelLine(x, 136, "COMBO", value);
  std::snprintf(value, sizeof value, "%5d(%5d)", Int(shown.damage), Int(shown.recoverable_damage));
  DrawComboPanelLine(x, 150, "DAMAGE", value);
  std::snprintf(value, sizeof value, "%5d", Int(shown.versus_damage));
  DrawComboPanelLine(x, 164, "VS DAMAGE", value);
  // A stored 0 stands for no correction and is shown as 100%.
  if (team.shown_correction == 0) std::snprintf(value, sizeof value, "100%%");
  else std::snprintf(value, sizeof value, "%5d%%", team.shown_correction);
  DrawComboPanelLine(x, 182, "CORRECTION VALUE", value);
  // Scales the raw penalty so that 10000 shows as 55.0% and 1000 as 5.5%.
  std::snprintf(value, sizeof value, "%3.1f%%", static_cast<float>(active.reverse_beat_penalty) * 55.0f / 10000.0f);
  DrawComboPanelLine(x, 200, "REVERSE PENALTY", value);
  std::snprintf(value, sizeof value, "%5d(%5d)", Int(team.max_stat_hits), Int(team.max_unbroken_hits));
  DrawComboPanelLine(x, 218, "MAX COMBO", value);
  std::snprintf(value, sizeof value, "%5d", Int(team.max_damage));
  DrawComboPanelLine(x, 232, "MAX DAMAGE", value);
}
