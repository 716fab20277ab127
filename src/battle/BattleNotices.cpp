// The side notices, the reduce-damage banner, the event plates and the combo records of each
// team, stepped once per battle frame. The combo bookkeeping is simulation: it closes a combo
// when the opponents are free again and moves the build index that the damage reads, so it
// runs in every battle frame and is part of the state.
#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleHud.h"
#include "battle/BattleDraw.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/FrameControl.h"
#include "battle/GaugeGraphics.h"
#include "battle/RoundFlow.h"
#include "battle/SimMath.h"

// Keeps each team's combo records, hit statistics and on-screen notices, and moves them through
// timed phases. StepBattleNotices first lets UpdateComboRecords close finished combos and pick the
// record to build, then advances the animations unless the battle is paused, then draws. Damage,
// statistics, event plates and notices come in through the small entry functions, which write to
// BattleTeams or NoticeLists for the next step to pick up. The combo records form a ring in which
// combo_build marks the one being filled and combo_display the one on show.
std::array<NoticeList, kNoticeTeamCount> NoticeLists;

namespace {

// An entry goes through these phases in order and returns to free. The new phase lasts for one
// step, which sets the starting place and alpha.
constexpr uint16_t kNoticeFree = 0;
constexpr uint16_t kNoticeNew = 1;
constexpr uint16_t kNoticeSliding = 2;
constexpr uint16_t kNoticeShown = 10;
constexpr uint16_t kNoticeFading = 50;
constexpr uint16_t kNoticeSlideFrames = 8;
// Eight frames at 20 pixels cover 160, the width of the notice plate, so a notice stops flush with
// the screen edge.
constexpr uint16_t kNoticeSlideInFrames = 8;
constexpr uint16_t kNoticeShowFrames = 60;
constexpr int32_t kNoticeRowHeight = 24;
constexpr int32_t kNoticeBaseY = 392;
constexpr int32_t kNoticeSlideSpeed = 20;
constexpr int32_t kFadeStep = 16;
constexpr uint16_t kBannerShowFrames = 20;
constexpr uint32_t kBannerEntranceFrames = 16;
constexpr uint8_t kBannerJuggleLimit = 2;
constexpr uint8_t kKoFlagOutOfPlay = 0x10;

// A record runs from idle to done in this order and then stays done until UpdateComboRecords
// overwrites it with a fresh one.
constexpr int32_t kComboIdle = 0;
constexpr int32_t kComboSliding = 10;
constexpr int32_t kComboShown = 100;
constexpr int32_t kComboHolding = 110;
constexpr int32_t kComboLeaving = 255;
constexpr int32_t kComboDone = -1;
constexpr int32_t kComboWidth = 276;
constexpr uint32_t kComboSlideFrames = 12;
constexpr int32_t kComboY = 108;
constexpr uint32_t kComboHoldLong = 120;
constexpr uint32_t kComboHoldShort = 30;
constexpr uint32_t kEventPlateFrames = 60;

uint32_t NextRing(uint32_t index) { return (index + 1) % kComboRecordCount; }

// A character that keeps its team from being free: held in a throw, or in the hit stun of a
// reaction, so that a combo spans the stun between its hits. A hit stops the victim in the
// frame it was hit in until its hit freeze is over and the reaction pattern starts: it is held
// from the hit on, also when that frame is a free one.
bool IsHeld(const BattleObject& o) {
  // A character out of play never holds its team, even with hit stun left, so the combo against it
  // can close.
  if (o.ko_flags & kKoFlagOutOfPlay) return false;
  if (o.thrown != 0) return true;
  return o.hit_stun != 0 && (!IsNeutralState(&o) || o.guard_bits != 0 || o.hit_freeze != 0);
}

// With others false this looks at the team's own members, with others true at everyone else. A
// team without members in use counts as free.
int TeamsFree(int32_t team, bool others) {
  // While the gate is closed nobody counts as free, so no combo can close in such a frame.
  if (SlowMotionGateOpen == 0) return 0;
  for (const BattleChara& c : BattleCharas) {
    if (!c.in_use) continue;
    const bool mine = c.object.team == team;
    if (mine != others && IsHeld(c.object)) return 0;
  }
  return 1;
}

void StepComboDisplays() {
  for (int32_t t = 0; t < kNoticeTeamCount; ++t) {
    BattleTeam& team = BattleTeams[static_cast<size_t>(t)];
    // Team 0 slides right from -276 to 0, team 1 left from 640 to 364.
    const int32_t d = t == 0 ? 1 : -1;
    const int32_t base = t == 0 ? -kComboWidth : 640;
    for (uint32_t i = 0; i < kComboRecordCount; ++i) {
      ComboDisplay& r = team.combos[i];
      // The counters run in every record and state; AddComboDamage sets damage_frames back to 0 to
      // light the damage digits again.
      ++r.damage_frames;
      ++r.frames;
      const uint32_t c = ++r.state_counter;
      switch (r.state) {
        case kComboIdle:
          // Only the record whose turn it is may appear, and only from the second hit on, so a
          // single hit is never shown.
          if (i == team.combo_display % kComboRecordCount && r.hits > 1) {
            r.x = base;
            r.y = kComboY;
            r.alpha = 255;
            r.visible = 1;
            r.state = kComboSliding;
            r.state_counter = 0;
          }
          break;
        case kComboSliding:
          // The counter was raised before the switch, so the first sliding step already has c at 1
          // and puts team 0 at -253.
          r.x = base + d * (static_cast<int32_t>(c) * kComboWidth / static_cast<int32_t>(kComboSlideFrames));
          if (c >= kComboSlideFrames) {
            r.x = base + d * kComboWidth;
            r.state = kComboShown;
            r.state_counter = 0;
          }
          break;
        case kComboShown:
          // UpdateComboRecords sets this flag when the opponents are free; until then the combo
          // stays on show.
          if (r.finished) {
            r.state = kComboHolding;
            r.state_counter = 0;
          }
          break;
        case kComboHolding: {
          // A finished combo waits longer while the combo after it is not yet on show.
          const ComboDisplay& next = team.combos[NextRing(team.combo_display)];
          const uint32_t hold = next.hits <= 1 ? kComboHoldLong : kComboHoldShort;
          if (c > hold) {
            r.state = kComboLeaving;
            r.state_counter = 0;
            // The turn moves on only if a later record is being built. Otherwise combo_display
            // would run ahead of combo_build.
            if (team.combo_display != team.combo_build) team.combo_display = NextRing(team.combo_display);
          }
          break;
        }
        case kComboLeaving:
          // From 255 the alpha takes 16 steps to pass zero. Meanwhile the fall speeds up, as c / 4
          // adds nothing for three frames and then one more pixel per step every four frames.
          r.alpha -= kFadeStep;
          r.y += static_cast<int32_t>(c / 4);
          if (r.alpha <= 0) {
            r.state = kComboDone;
            r.visible = 0;
          }
          break;
        default:
          break;
      }
    }
  }
}

void StepNoticeLists() {
  for (int32_t t = 0; t < kNoticeTeamCount; ++t) {
    NoticeList& list = NoticeLists[static_cast<size_t>(t)];
    for (int32_t k = 0; k < kNoticeEntryCount; ++k) {
      NoticeEntry& e = list.entries[static_cast<size_t>(k)];
      ++e.timer;
      if (e.slide > 0) --e.slide;
      // Row k lies 24 pixels above the row before it, and 3 * slide makes up for exactly one row
      // at a slide of 8. A pushed entry thus starts from its old place and glides up in eight
      // frames.
      e.y = static_cast<int16_t>(kNoticeBaseY + 3 * e.slide - kNoticeRowHeight * k);
      switch (e.phase) {
        case kNoticeFree:
          e.slide = 0;
          break;
        case kNoticeNew:
          // Starts just outside the screen: the plate is 160 wide, so team 0 begins at -160 and
          // team 1 at 640.
          e.x = static_cast<int16_t>(t == 0 ? -160 : 640);
          e.alpha = 255;
          e.phase = kNoticeSliding;
          e.timer = 0;
          break;
        case kNoticeSliding:
          e.x = static_cast<int16_t>(t == 0 ? -160 + kNoticeSlideSpeed * e.timer : 640 - kNoticeSlideSpeed * e.timer);
          if (e.timer >= kNoticeSlideInFrames) {
            e.phase = kNoticeShown;
            e.timer = 0;
          }
          break;
        case kNoticeShown:
          if (e.timer >= kNoticeShowFrames) {
            e.phase = kNoticeFading;
            e.timer = 0;
          }
          break;
        case kNoticeFading:
          // The comparison keeps the unsigned alpha from wrapping below zero; from 255 the last
          // step goes from 15 to 0 and frees the entry.
          e.alpha = e.alpha > static_cast<uint32_t>(kFadeStep) ? e.alpha - kFadeStep : 0;
          if (e.alpha == 0) e.phase = kNoticeFree;
          break;
        default:
          break;
      }
    }
  }
}

// UpdateComboRecords keeps renewing show_timer, so a banner counts down to its end only once its
// condition is over.
void StepNoticeBanners() {
  for (NoticeList& list : NoticeLists) {
    ReduceBanner& b = list.banner;
    if (b.show_timer == 0) continue;
    ++b.entrance;
    --b.show_timer;
    // Kind 0 is the plain banner, so a special kind lasts at most until its entrance is finished.
    if (b.entrance >= kBannerEntranceFrames || b.show_timer == 0) b.kind = 0;
  }
}

// ---- drawing

// Game layers: the notices share bucket 706 with the side frames, their marks 707.
constexpr int kNoticeLayer = kHudLayerFrames;
constexpr int kNoticeMarkLayer = kHudLayerGauges;
// The caps match the fields of FormatComboNumber: three digits for hits, five for damage.
constexpr int32_t kHitCountCap = 999;
constexpr int32_t kDamageCap = 30000;
constexpr int32_t kHighlightGrades = 6;

// Our texel rectangles in the first combo texture; the sample-data builder draws its combo
// texture to the same table. The notice images are those of kNoticeImages.
struct Texel {
  int u, v, w, h;
};
constexpr Texel kLargeDigit = {0, 0, 24, 32};     // digits 0..9 side by side; +32 highlighted
constexpr Texel kSmallDigit = {0, 64, 12, 16};    // digits 0..9 side by side; +16 highlighted
constexpr Texel kHitLabel = {240, 0, 64, 24};
constexpr Texel kDamageLabel = {240, 64, 56, 16};
constexpr Texel kMarkPlate = {384, 0, 64, 16};
constexpr Texel kUnderline = {0, 208, 276, 8};
constexpr Texel kNoticePlate = {0, 216, 160, 8};
constexpr Texel kBannerImages[4] = {{0, 224, 128, 32}, {128, 224, 128, 32}, {256, 224, 128, 32}, {384, 224, 128, 32}};
constexpr Texel kBannerEntrance = {0, 256, 128, 32};
constexpr Texel kEventPlate = {0, 0, 256, 56};  // second texture, rows of 56
constexpr int32_t kEventPlateRows = 8;
constexpr int32_t kNoticeImageHeight = 24;
struct NoticeImage {
  int u, v, w;
};
// Indexed by the notice number, so the order of the entries must stay as it is.
constexpr NoticeImage kNoticeImages[kNoticeImageCount] = {
    {208, 160, 88}, {88, 112, 64},  {152, 112, 88}, {272, 96, 96},   {240, 112, 80},  {320, 112, 64},
    {384, 112, 128}, {56, 136, 120}, {208, 160, 176}, {280, 136, 120}, {296, 160, 104}, {104, 160, 104},
    {176, 136, 104}, {400, 136, 104}, {0, 160, 104}, {0, 112, 88},    {0, 136, 56},    {352, 184, 128}};

// The cap matters because an alpha of 256 would be shifted out of the 32 bits and come out
// transparent.
uint32_t Colour(uint32_t alpha) { return (std::min<uint32_t>(alpha, 255) << 24) | 0xFFFFFFu; }

// The offsets du and dv move only the source rectangle, which picks a digit or an animation row.
// Without its texture nothing is drawn.
void Quad(int texture, const Texel& t, int x, int y, uint32_t alpha, int layer, int du = 0, int dv = 0) {
  const TextureHandle handle = GaugeGraphics.combo[static_cast<size_t>(texture)];
  if (!handle) return;
  GameDrawTexQuad(handle, x, y, t.w, t.h, t.u + du, t.v + dv, t.w, t.h, Colour(alpha), 0, layer);
}

void DrawComboDisplays() {
  for (int32_t t = 0; t < kNoticeTeamCount; ++t) {
    for (const ComboDisplay& r : BattleTeams[static_cast<size_t>(t)].combos) {
      if (!r.visible) continue;
      // Clamped while still signed: a negative alpha cast to unsigned would become huge, and
      // Colour would make it opaque.
      const uint32_t alpha = static_cast<uint32_t>(std::clamp(r.alpha, 0, 255));
      DrawComboDigits(0, r.hits, r.frames_since_hit, r.x + 30, r.y, alpha);
      if (r.mark) Quad(0, kMarkPlate, r.x + 168, r.y + 20, alpha, kNoticeMarkLayer);
      DrawComboDigits(1, std::min(r.damage, kDamageCap), r.damage_frames, r.x + 113, r.y + 38, alpha);
      Quad(0, kUnderline, r.x, r.y + 40, alpha, kNoticeLayer);
    }
  }
}

void DrawEventPlates() {
  for (int32_t t = 0; t < kNoticeTeamCount; ++t) {
    const uint32_t v = BattleTeams[static_cast<size_t>(t)].event_plate_timer;
    if (v == 0) continue;
    // A new row every two frames: a timer of 60 gives row 0, 58 row 1, and from 44 down it stays
    // at row 8. A timer above 60 gives a negative row, which the draw call below raises to 0.
    const int32_t row = std::min<int32_t>(kEventPlateRows, (60 - static_cast<int32_t>(v)) / 2);
    // Fades over the last 15 frames; a timer of 8 gives 127.
    const uint32_t alpha = v < 16 ? v * 255 / 16 : 255;
    Quad(1, kEventPlate, t == 0 ? 0 : 384, 172, alpha, kNoticeLayer, 0, std::max(row, 0) * kEventPlate.h);
  }
}

void DrawNoticeLists() {
  for (int32_t t = 0; t < kNoticeTeamCount; ++t) {
    const auto& entries = NoticeLists[static_cast<size_t>(t)].entries;
    for (size_t k = 0; k < entries.size(); ++k) {
      const NoticeEntry& e = entries[k];
      if (e.phase == kNoticeFree) continue;
      uint32_t alpha = e.alpha;
      // The last row is only the way out for the oldest notice. Its alpha follows the slide, 223
      // of 255 at a slide of 7, and is 0 when the slide ends.
      if (k + 1 == entries.size()) alpha = alpha * e.slide / kNoticeSlideFrames;
      if (e.notice < kNoticeImageCount) {
        const NoticeImage& img = kNoticeImages[e.notice];
        // Team 0's images are aligned right, ending 144 pixels into the plate, and team 1's start
        // 16 pixels in, so both keep the same distance from the plate's inner end.
        const int x = t == 0 ? e.x - img.w + 144 : e.x + 16;
        Quad(0, {img.u, img.v, img.w, kNoticeImageHeight}, x, e.y, alpha, kNoticeLayer);
      }
      Quad(0, kNoticePlate, e.x, e.y + 16, alpha, kNoticeLayer);
    }
  }
}

void DrawNoticeBanners() {
  for (int32_t t = 0; t < kNoticeTeamCount; ++t) {
    const ReduceBanner& b = NoticeLists[static_cast<size_t>(t)].banner;
    if (b.show_timer == 0) continue;
    const int x = t == 0 ? 16 : 640 - 16 - kBannerImages[0].w;
    const int y = 432;
    if (b.kind == 2 && b.entrance < kBannerEntranceFrames) {
      // Grows about the banner's centre. At entrance 8 the scale is 0.75, giving 96 by 24 pixels;
      // at 15 it is 1.1875 and overshoots the full size with 152 by 38.
      const float scale = 0.25f + static_cast<float>(b.entrance) / static_cast<float>(kBannerEntranceFrames);
      const int w = static_cast<int>(static_cast<float>(kBannerEntrance.w) * scale);
      const int h = static_cast<int>(static_cast<float>(kBannerEntrance.h) * scale);
      if (GaugeGraphics.combo[0]) {
        GameDrawTexQuad(GaugeGraphics.combo[0], x + (kBannerEntrance.w - w) / 2, y + (kBannerEntrance.h - h) / 2, w, h,
                        kBannerEntrance.u, kBannerEntrance.v, kBannerEntrance.w, kBannerEntrance.h, Colour(255), 0,
                        kNoticeLayer);
      }
    }
    // Kind 0 swaps images 0 and 1 every eight counts of RoundTimer; kind 1 uses image 2 and higher
    // kinds image 3.
    const size_t image = b.kind == 0 ? static_cast<size_t>((RoundTimer / 8) & 1) : std::min<size_t>(b.kind + 1, 3);
    Quad(0, kBannerImages[image], x, y, 255, kNoticeMarkLayer);
  }
}

}  // namespace

// Pads with blanks on the left to a fixed width, so 7 hits give two blanks and a 7. Negative
// numbers read as 0.
std::string FormatComboNumber(int32_t mode, int32_t number) {
  char text[16];
  if (mode == 0) {
    std::snprintf(text, sizeof text, "%3d", std::clamp(number, 0, kHitCountCap));
  } else {
    std::snprintf(text, sizeof text, "%5d", std::clamp(number, 0, kDamageCap));
  }
  return text;
}

void DrawComboDigits(int32_t mode, int32_t number, int32_t grade, int32_t x, int32_t y, uint32_t alpha) {
  const std::string text = FormatComboNumber(mode, number);
  const Texel& digit = mode == 0 ? kLargeDigit : kSmallDigit;
  const int step = mode == 0 ? 25 : 12;
  // The highlighted digits lie one digit height below the plain ones and are used while the grade
  // is under 6.
  const int row = grade < kHighlightGrades ? digit.h : 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Blanks are skipped but still take their column, so the last digit stays in place: a single
    // hit digit is drawn at x + 50.
    if (text[i] < '0' || text[i] > '9') continue;
    Quad(0, digit, x + step * static_cast<int>(i), y, alpha, kNoticeLayer, (text[i] - '0') * digit.w, row);
  }
  if (mode == 0) {
    Quad(0, kHitLabel, x + 84, y + 22, alpha, kNoticeLayer);
  } else {
    Quad(0, kDamageLabel, x + 62, y + 6, alpha, kNoticeLayer);
  }
}

int IsTeamFree(int32_t team) { return TeamsFree(team, false); }
int IsOtherTeamFree(int32_t team) { return TeamsFree(team, true); }

void UpdateComboRecords() {
  for (BattleChara& chara : BattleCharas) {
    if (!chara.in_use || chara.object.team >= kBattleTeamCount) continue;
    BattleObject& o = chara.object;
    BattleTeam& team = BattleTeams[o.team];
    // Valid only until the index moves: after combo_build advances below, this still refers to the
    // closed record, which is why the new one is looked up again.
    ComboDisplay& combo = team.combos[team.combo_build % kComboRecordCount];
    TeamStatistics& fill = team.stats[team.stats_fill & 1u];
    if (combo.hits != 0) {
      fill.hits = static_cast<uint32_t>(combo.hits);
      // Stops following the hits once the combo is marked, so it keeps the count from before the
      // mark.
      if (combo.mark == 0) fill.unbroken_hits = static_cast<uint32_t>(combo.hits);
    }
    // The maxima are taken before the record can be cleared below. Negative damage becomes 0
    // first, as the unsigned cast would otherwise make it an enormous maximum.
    team.max_damage = std::max(team.max_damage, static_cast<uint32_t>(std::max(combo.damage, 0)));
    team.max_hits = std::max(team.max_hits, static_cast<uint32_t>(std::max<int16_t>(combo.hits, 0)));
    team.max_stat_hits = std::max(team.max_stat_hits, fill.hits);
    team.max_unbroken_hits = std::max(team.max_unbroken_hits, fill.unbroken_hits);

    const bool over = IsOtherTeamFree(o.team) != 0;
    if (over) {
      // The record is kept for display only if the next place in the ring is not the one on show.
      // Otherwise, or with fewer than two hits, it is cleared in place and used again.
      if (combo.hits > 1 && NextRing(team.combo_build) != team.combo_display % kComboRecordCount) {
        combo.finished = 1;
        team.combo_build = NextRing(team.combo_build);
      }
      team.combos[team.combo_build % kComboRecordCount] = ComboDisplay{};
      o.special_move = 0;
    }
    // A pause holds the banner and the statistics' turn like the rest of the battle, so that
    // a paused match and its replay, which has no pause, agree.
    if (!BattlePaused && RoundEndState == 0 && o.cancel_window == 0 && (o.hit_stun != 0 || o.thrown != 0) &&
        o.juggle_count <= kBannerJuggleLimit && o.team < kNoticeTeamCount) {
      // This character is the one being hit, so the banner belongs to the victim's team. Each such
      // frame renews the 20 frames instead of adding to them.
      NoticeLists[o.team].banner.show_timer = kBannerShowFrames;
    }
    const uint32_t shown = team.stats_shown & 1u;
    const uint32_t filling = team.stats_fill & 1u;
    // The old statistics stay on show until the filling set has something in it; then the old set
    // is emptied and the display changes over.
    if ((fill.hits != 0 || fill.damage != 0 || fill.versus_damage != 0) && shown != filling) {
      team.stats[shown] = TeamStatistics{};
      team.stats_shown = filling;
    }
    // The set changes only in frames in which the opponents are free, so the hits of one running
    // combo gather in the same set.
    if (over && !BattlePaused) team.stats_fill = filling ^ 1u;
  }
}

void AddComboDamage(int32_t team, int32_t damage) {
  if (team < 0 || team >= kBattleTeamCount) return;
  ComboDisplay& combo = CurrentCombo(team);
  combo.damage = WrapAdd32(combo.damage, damage);
  combo.damage_frames = 0;
}

// Clamped before it is narrowed to 16 bits, where 70000 would otherwise turn into 4464.
void SetComboGainPercent(int32_t team, int32_t percent) {
  if (team < 0 || team >= kBattleTeamCount) return;
  CurrentCombo(team).gain_percent = static_cast<uint16_t>(std::clamp(percent, 0, 0xFFFF));
}

// Writes to the set now being filled. Damage or versus_damage that is not zero is enough for
// UpdateComboRecords to bring that set on show.
void AddHitStatistics(int32_t team, int32_t damage, int32_t recoverable, int32_t base) {
  if (team < 0 || team >= kBattleTeamCount) return;
  BattleTeam& t = BattleTeams[static_cast<size_t>(team)];
  TeamStatistics& s = t.stats[t.stats_fill & 1u];
  s.damage += static_cast<uint32_t>(damage);
  s.recoverable_damage += static_cast<uint32_t>(recoverable);
  s.versus_damage += static_cast<uint32_t>(base);
}

// A call while a plate is running starts it again from its first row.
void StartEventPlate(int32_t team) {
  if (team >= 0 && team < kBattleTeamCount) BattleTeams[static_cast<size_t>(team)].event_plate_timer = kEventPlateFrames;
}

void StepBattleNotices() {
  // Comes before the animation, so a combo closed in this frame can begin its hold in the same
  // frame.
  UpdateComboRecords();
  if (!BattlePaused) {
    StepComboDisplays();
    for (BattleTeam& team : BattleTeams) {
      if (team.event_plate_timer > 0) --team.event_plate_timer;
    }
    StepNoticeLists();
    StepNoticeBanners();
  }
  DrawBattleNotices();
}

void DrawBattleNotices() {
  // Hides only the pictures; the stepping has already been done, so the battle state does not
  // depend on this switch.
  if (HudOffByte) return;
  DrawComboDisplays();
  DrawEventPlates();
  DrawNoticeLists();
  DrawNoticeBanners();
}

// Leaves the combo records and statistics in BattleTeams untouched.
void ResetBattleNotices() {
  NoticeLists = {};
  for (BattleTeam& team : BattleTeams) team.event_plate_timer = 0;
}

void PushBattleNotice(int32_t team, int32_t notice) {
  if (team < 0 || team >= kNoticeTeamCount) return;
  auto& entries = NoticeLists[static_cast<size_t>(team)].entries;
  // Copies from the end so that no entry is overwritten before it has moved; the oldest one drops
  // out. Each moved entry keeps its phase and timer and only starts a new slide.
  for (size_t k = entries.size() - 1; k > 0; --k) {
    entries[k] = entries[k - 1];
    entries[k].slide = kNoticeSlideFrames;
  }
  entries[0].notice = static_cast<uint8_t>(notice);
  // Position, alpha and timer still hold the previous entry's values here; the next
  // StepNoticeLists sets them when it meets the new phase.
  entries[0].phase = kNoticeNew;
}
