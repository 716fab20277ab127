// The side notices, the reduce-damage banner, the event plates and the combo records of each
// team, stepped once per battle frame. The combo bookkeeping is simulation: it closes a combo
// when the opponents are free again and moves the build index that the damage reads, so it
// runs in every battle frame and is part of the state.
#include <algorithm>
#include <cstddef>

#include "battle/BattleFrame.h"
#include "battle/BattleHits.h"
#include "battle/BattleObjects.h"
#include "battle/BattleOverlays.h"
#include "battle/FrameControl.h"
#include "battle/RoundFlow.h"

std::array<NoticeList, kNoticeTeamCount> NoticeLists;

namespace {

constexpr uint16_t kNoticeFree = 0;
constexpr uint16_t kNoticeNew = 1;
constexpr uint16_t kNoticeSliding = 2;
constexpr uint16_t kNoticeShown = 10;
constexpr uint16_t kNoticeFading = 50;
constexpr uint16_t kNoticeSlideFrames = 8;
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

uint32_t NextRing(uint32_t index) { return (index + 1) % kComboRecordCount; }

// A character that keeps its team from being free.
bool IsHeld(const BattleObject& o) {
  if (o.ko_flags & kKoFlagOutOfPlay) return false;
  return o.thrown != 0 || (o.reaction_timer != 0 && (!IsFrameNeutral(&o) || o.guard_bits != 0));
}

int TeamsFree(int32_t team, bool others) {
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
    const int32_t d = t == 0 ? 1 : -1;
    const int32_t base = t == 0 ? -kComboWidth : 640;
    for (uint32_t i = 0; i < kComboRecordCount; ++i) {
      ComboDisplay& r = team.combos[i];
      ++r.damage_frames;
      ++r.frames;
      const uint32_t c = ++r.state_counter;
      switch (r.state) {
        case kComboIdle:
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
          r.x = base + d * (static_cast<int32_t>(c) * kComboWidth / static_cast<int32_t>(kComboSlideFrames));
          if (c >= kComboSlideFrames) {
            r.x = base + d * kComboWidth;
            r.state = kComboShown;
            r.state_counter = 0;
          }
          break;
        case kComboShown:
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
            if (team.combo_display != team.combo_build) team.combo_display = NextRing(team.combo_display);
          }
          break;
        }
        case kComboLeaving:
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
      e.y = static_cast<int16_t>(kNoticeBaseY + 3 * e.slide - kNoticeRowHeight * k);
      switch (e.phase) {
        case kNoticeFree:
          e.slide = 0;
          break;
        case kNoticeNew:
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
          e.alpha = e.alpha > static_cast<uint32_t>(kFadeStep) ? e.alpha - kFadeStep : 0;
          if (e.alpha == 0) e.phase = kNoticeFree;
          break;
        default:
          break;
      }
    }
  }
}

void StepNoticeBanners() {
  for (NoticeList& list : NoticeLists) {
    ReduceBanner& b = list.banner;
    if (b.show_timer == 0) continue;
    ++b.entrance;
    --b.show_timer;
    if (b.entrance >= kBannerEntranceFrames || b.show_timer == 0) b.kind = 0;
  }
}

}  // namespace

int IsTeamFree(int32_t team) { return TeamsFree(team, false); }
int IsOtherTeamFree(int32_t team) { return TeamsFree(team, true); }

void UpdateComboRecords() {
  for (BattleChara& chara : BattleCharas) {
    if (!chara.in_use || chara.object.team >= kBattleTeamCount) continue;
    BattleObject& o = chara.object;
    BattleTeam& team = BattleTeams[o.team];
    ComboDisplay& combo = team.combos[team.combo_build % kComboRecordCount];
    TeamStatistics& fill = team.stats[team.stats_fill & 1u];
    if (combo.hits != 0) {
      fill.hits = static_cast<uint32_t>(combo.hits);
      if (combo.mark == 0) fill.unbroken_hits = static_cast<uint32_t>(combo.hits);
    }
    team.max_damage = std::max(team.max_damage, static_cast<uint32_t>(std::max(combo.damage, 0)));
    team.max_hits = std::max(team.max_hits, static_cast<uint32_t>(std::max<int16_t>(combo.hits, 0)));
    team.max_stat_hits = std::max(team.max_stat_hits, fill.hits);
    team.max_unbroken_hits = std::max(team.max_unbroken_hits, fill.unbroken_hits);

    const bool over = IsOtherTeamFree(o.team) != 0;
    if (over) {
      if (combo.hits > 1 && NextRing(team.combo_build) != team.combo_display % kComboRecordCount) {
        combo.finished = 1;
        team.combo_build = NextRing(team.combo_build);
      }
      team.combos[team.combo_build % kComboRecordCount] = ComboDisplay{};
      o.special_move = 0;
    }
    if (RoundEndState == 0 && o.cancel_window == 0 && (o.reaction_timer != 0 || o.thrown != 0) &&
        o.juggle_count <= kBannerJuggleLimit && o.team < kNoticeTeamCount) {
      NoticeLists[o.team].banner.show_timer = kBannerShowFrames;
    }
    const uint32_t shown = team.stats_shown & 1u;
    const uint32_t filling = team.stats_fill & 1u;
    if ((fill.hits != 0 || fill.damage != 0 || fill.versus_damage != 0) && shown != filling) {
      team.stats[shown] = TeamStatistics{};
      team.stats_shown = filling;
    }
    if (over) team.stats_fill = filling ^ 1u;
  }
}

void StepBattleNotices() {
  UpdateComboRecords();
  if (BattlePaused) return;
  StepComboDisplays();
  for (BattleTeam& team : BattleTeams) {
    if (team.event_plate_timer > 0) --team.event_plate_timer;
  }
  StepNoticeLists();
  StepNoticeBanners();
}

void ResetBattleNotices() {
  NoticeLists = {};
  for (BattleTeam& team : BattleTeams) team.event_plate_timer = 0;
}

void PushBattleNotice(int32_t team, int32_t notice) {
  if (team < 0 || team >= kNoticeTeamCount) return;
  auto& entries = NoticeLists[static_cast<size_t>(team)].entries;
  for (size_t k = entries.size() - 1; k > 0; --k) {
    entries[k] = entries[k - 1];
    entries[k].slide = kNoticeSlideFrames;
  }
  entries[0].notice = static_cast<uint8_t>(notice);
  entries[0].phase = kNoticeNew;
}
