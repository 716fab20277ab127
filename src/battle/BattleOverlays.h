// What the battle shows over the fight: the side notices and combo display, the round-call,
// fight-call and KO overlays with their graphics. These arrive with the round flow and the
// notices; until then nothing is shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Quillkit/D3D_Tools.h"

constexpr int kNoticeTeamCount = 2;
constexpr int kNoticeEntryCount = 6;
// Notice numbers with an image; a larger one is kept in the list and draws nothing.
constexpr int kNoticeImageCount = 18;

// One side message; phase 0 free, 1 new, 2 sliding in, 10 shown, 50 fading.
struct NoticeEntry {
  uint8_t notice = 0;
  uint16_t phase = 0;
  uint16_t timer = 0;
  int16_t x = 0;
  int16_t y = 0;
  uint16_t slide = 0;
  uint32_t alpha = 0;
};
// The reduce-damage banner; kind is the defender's window state (0 idle, 1 cool-down, 2 open).
struct ReduceBanner {
  uint32_t kind = 0;
  uint32_t entrance = 0;
  uint16_t show_timer = 0;
};
// Per team the six notices, newest first, and the banner.
struct NoticeList {
  std::array<NoticeEntry, kNoticeEntryCount> entries{};
  ReduceBanner banner;
};
extern std::array<NoticeList, kNoticeTeamCount> NoticeLists;

// The per-frame notices and combo records: the combo bookkeeping (simulation: it closes
// combos and moves the build index that the damage reads), the combo displays, the event
// plates, the notices and the banners.
void StepBattleNotices();
void ResetBattleNotices();
void PushBattleNotice(int32_t team, int32_t notice);
// The team's statistics record of the hits it lands.
void AddHitStatistics(int32_t team, int32_t damage, int32_t recoverable, int32_t base);
// The combo bookkeeping of every character in use (the first step of StepBattleNotices).
void UpdateComboRecords();

// The two combo textures (notices, digits, labels, banners and plates; the event plate), set
// by the loader of the gauge graphics; nothing is drawn from an empty one.
constexpr int kComboTextureCount = 2;
extern std::array<TextureHandle, kComboTextureCount> ComboTextures;
// The text of a combo number: mode 0 the hit count ("%3d", at most 999), mode 1 the damage
// ("%5d", at most 30000 for the display).
std::string FormatComboNumber(int32_t mode, int32_t number);
// Digits of a combo number with their label; a grade below 6 takes the highlighted row.
// The combo displays, event plates, notices and banners of both teams (not while the HUD is
// off); the last step of StepBattleNotices.
void DrawBattleNotices();
void DrawComboDigits(int32_t mode, int32_t number, int32_t grade, int32_t x, int32_t y, uint32_t alpha);

template <class V>
void VisitFields(V& v, NoticeEntry& e) {
  v("notice", e.notice);
  v("phase", e.phase);
  v("timer", e.timer);
  v("x", e.x);
  v("y", e.y);
  v("slide", e.slide);
  v("alpha", e.alpha);
}
template <class V>
void VisitFields(V& v, ReduceBanner& b) {
  v("kind", b.kind);
  v("entrance", b.entrance);
  v("show_timer", b.show_timer);
}
template <class V>
void VisitFields(V& v, NoticeList& l) {
  v("entries", l.entries);
  v.Record("banner", l.banner);
}

// The overlays, driven by the built-in effects.
void StartRoundCallOverlay(int32_t round, int32_t deciding, int32_t wins_needed);
void StepRoundCallOverlay();
void DrawRoundCallOverlay();
void StartFightCallOverlay();
void StepFightCallOverlay();
void DrawFightCallOverlay();
void StartKoOverlay(int32_t cause, int32_t value);
void StepKoOverlay();
void DrawKoOverlay();

// The KO graphics of the shared resources; the load always returns 1.
int LoadKoEffectGraphics();
void ReleaseKoEffectGraphics();
