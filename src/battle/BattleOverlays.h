// What the battle shows over the fight: the side notices and combo display, the round-call,
// start-word and KO overlays with their graphics. The overlays are hosted by built-in effect
// records of the particle pool, which read and write the host words below; the overlays'
// own drawing arrives with the round flow, until then they show nothing and end at once.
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
// The team's combo in progress: a damaging hit, and the circuit-gain percent of a hit.
void AddComboDamage(int32_t team, int32_t damage);
void SetComboGainPercent(int32_t team, int32_t percent);
// The team's statistics record of the hits it lands: damage, recoverable damage and the
// attack's own damage value.
void AddHitStatistics(int32_t team, int32_t damage, int32_t recoverable, int32_t base);
// Shows the team's event plate for 60 frames.
void StartEventPlate(int32_t team);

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

// The words of the overlays that their host records read and write.
struct RoundCallState {
  int32_t round_value = 0;  // 0 the deciding round, 1..9 the round number
  uint32_t deciding = 0;
  uint32_t wins_needed = 0;
  uint32_t finished = 0;
  uint32_t bucket = 0;
};
struct RoundCallLineState {
  uint32_t start_word_request = 0;  // 0 none, 1 requested, 2 spawned
};
struct StartWordState {
  uint32_t clock_release = 0;  // the fight has begun
  uint32_t finished = 0;
  uint32_t bucket = 0;
};
struct KoOverlayState {
  int32_t kind = 0;
  int32_t message_code = 0;
  uint32_t done = 0;
  uint32_t bucket = 0;
};
extern RoundCallState RoundCall;
extern RoundCallLineState RoundCallLine;
extern StartWordState StartWord;
extern KoOverlayState KoOverlay;

template <class V>
void VisitFields(V& v, RoundCallState& s) {
  v("round_value", s.round_value);
  v("deciding", s.deciding);
  v("wins_needed", s.wins_needed);
  v("finished", s.finished);
  v("bucket", s.bucket);
}
template <class V>
void VisitFields(V& v, RoundCallLineState& s) {
  v("start_word_request", s.start_word_request);
}
template <class V>
void VisitFields(V& v, StartWordState& s) {
  v("clock_release", s.clock_release);
  v("finished", s.finished);
  v("bucket", s.bucket);
}
template <class V>
void VisitFields(V& v, KoOverlayState& s) {
  v("kind", s.kind);
  v("message_code", s.message_code);
  v("done", s.done);
  v("bucket", s.bucket);
}

void ResetRoundCall();
void UpdateRoundCallScreen();
void UpdateRoundCallLine();
void DrawRoundCallScreen();
void DrawRoundCallLine();
void ResetStartWord();
void UpdateStartWord();
void DrawStartWord();
void ResetKoOverlay();
void UpdateKoOverlay();
void DrawKoOverlay();

// The overlay graphics, loaded and released with the battle effect textures.
void LoadStartWordGraphics();
void LoadRoundCallLineGraphics();
void LoadRoundCallGraphics();
void LoadWinnerPanelGraphics();
void ReleaseStartWordGraphics();
void ReleaseRoundCallLineGraphics();
void ReleaseRoundCallGraphics();
void ReleaseWinnerPanelGraphics();

// The KO graphics of the shared resources; the load always returns 1.
int LoadKoEffectGraphics();
void ReleaseKoEffectGraphics();
