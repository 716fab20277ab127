// What the battle shows over the fight: the side notices and combo display, the round-call,
// start-word and KO overlays with their graphics, and the winner panel. The overlays are
// hosted by built-in effect records of the particle pool, which read and write the host
// words below; the round end drives the winner panel itself.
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
// plates, the notices and the banners. The battle's draw step runs it every frame.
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

// The notices draw from the two combo sheets of the gauge graphics (GaugeGraphics.combo:
// notices, digits, labels, banners and plates; the event plate); nothing from an empty one.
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

// The overlays' states. Their updates gate the fight (the start word releases the clock,
// the KO call's done flag holds the round end), so they are battle state: every clock is
// a float accumulated exactly as below, every random value comes from stream 1.
struct RoundCallState {
  float t = 0.0f;  // seconds, += 1/60 per update
  float dim = 1.0f;
  float slit_height = 0.0f;
  float slit_opacity = 1.0f;
  float disk_x = 1024.0f;  // the large disks' offset
  float large_disk_alpha = 1.0f;
  float band_height = 0.0f;
  float band_flicker = 0.0f;
  float flare_alpha = 0.0f;
  float flare_scale = 2.0f;
  float shock_height = 0.0f;
  float shock_width = 0.0f;
  float glyph_progress = 0.0f;
  float typed = 0.0f;
  float disk_alpha = 0.0f;
  float disk_clock = 0.0f;
  float listing_y = 0.0f;
  float slit_start = 0.5f;
  float glyph_start = 0.5f;
  float flare_start = 0.25f;
  float listing_start = 0.5f;
  float disk_start = 0.5f;  // 0.4 behind the winner panel
  uint32_t finished = 0;
  uint32_t call_sound = 0;
  uint32_t number_sound = 0;
  int32_t round_value = 0;  // -1 the winner panel's background, 0 the deciding round, 1..9
  uint32_t deciding = 0;
  uint32_t wins_needed = 0;
  uint32_t bucket = 0;
};
struct RoundCallLineState {
  float T = 0.0f;
  float S = 0.0f;  // the typing clock
  uint32_t glyph_count = 0;  // at most 12
  uint32_t glitch_phase = 3;
  float phase_timer = 0.0f;
  float phase_hold = 0.5f;
  uint32_t cursor_on = 0;
  uint32_t start_word_request = 0;  // 0 none, 1 requested, 2 spawned
};
struct StartWordState {
  float T = 0.0f;
  uint32_t frame_count = 0;
  float hold_end = 1.0f;
  float noise_alpha = 1.0f;
  float flash_alpha = 1.0f;
  float band_alpha = 0.5f;
  float letter_alpha = 0.0f;
  float letter_spread = 0.0f;
  uint32_t letter_row = 1;
  uint32_t sound_played = 0;
  uint32_t clock_release = 0;  // the fight has begun
  uint32_t finished = 0;
  uint32_t bucket = 0;
};
struct KoOverlayState {
  int32_t kind = 0;  // 0..6, from the KO type
  uint32_t effect_set = 0;
  int32_t message_code = 0;
  int32_t frame_index = 0;  // -1 once the frames are over
  float backdrop = 1.0f;
  float overall_fade = 1.0f;
  float logo_in = 0.0f;
  float logo_out = 0.0f;
  float message_in = 0.0f;
  float message_out = 0.0f;
  uint32_t done = 0;
  uint32_t frame_counter = 0;
  float T = 0.0f;  // frame counter / 60
  uint32_t kind_sound = 0;
  uint32_t message_sound = 0;
  uint32_t bucket = 0;
};
// The seven words the round end fills for the winner panel, and the panel's clocks.
struct WinnerPanelRecord {
  uint32_t code = 0;  // 0 / 1 the side (versus), 0x10 arcade win, 0x110 arcade loss
  uint32_t chara = 0;
  uint32_t life_bonus = 0;
  uint32_t time_bonus = 0;
  uint32_t combo_bonus = 0;
  uint32_t perfect_bonus = 0;
  uint32_t total = 0;
};
struct WinnerPanelState {
  float T = 0.0f;
  uint32_t frame_counter = 0;
  float curtain_rate = 0.0f;
  float curtain_fade = 1.0f;
  uint32_t sound_played = 0;
};
extern RoundCallState RoundCall;
extern RoundCallLineState RoundCallLine;
extern StartWordState StartWord;
extern KoOverlayState KoOverlay;
extern WinnerPanelRecord WinnerPanel;
extern WinnerPanelState WinnerPanelClock;

template <class V>
void VisitFields(V& v, RoundCallState& s) {
  v("t", s.t);
  v("dim", s.dim);
  v("slit_height", s.slit_height);
  v("slit_opacity", s.slit_opacity);
  v("disk_x", s.disk_x);
  v("large_disk_alpha", s.large_disk_alpha);
  v("band_height", s.band_height);
  v("band_flicker", s.band_flicker);
  v("flare_alpha", s.flare_alpha);
  v("flare_scale", s.flare_scale);
  v("shock_height", s.shock_height);
  v("shock_width", s.shock_width);
  v("glyph_progress", s.glyph_progress);
  v("typed", s.typed);
  v("disk_alpha", s.disk_alpha);
  v("disk_clock", s.disk_clock);
  v("listing_y", s.listing_y);
  v("slit_start", s.slit_start);
  v("glyph_start", s.glyph_start);
  v("flare_start", s.flare_start);
  v("listing_start", s.listing_start);
  v("disk_start", s.disk_start);
  v("finished", s.finished);
  v("call_sound", s.call_sound);
  v("number_sound", s.number_sound);
  v("round_value", s.round_value);
  v("deciding", s.deciding);
  v("wins_needed", s.wins_needed);
  v("bucket", s.bucket);
}
template <class V>
void VisitFields(V& v, RoundCallLineState& s) {
  v("T", s.T);
  v("S", s.S);
  v("glyph_count", s.glyph_count);
  v("glitch_phase", s.glitch_phase);
  v("phase_timer", s.phase_timer);
  v("phase_hold", s.phase_hold);
  v("cursor_on", s.cursor_on);
  v("start_word_request", s.start_word_request);
}
template <class V>
void VisitFields(V& v, StartWordState& s) {
  v("T", s.T);
  v("frame_count", s.frame_count);
  v("hold_end", s.hold_end);
  v("noise_alpha", s.noise_alpha);
  v("flash_alpha", s.flash_alpha);
  v("band_alpha", s.band_alpha);
  v("letter_alpha", s.letter_alpha);
  v("letter_spread", s.letter_spread);
  v("letter_row", s.letter_row);
  v("sound_played", s.sound_played);
  v("clock_release", s.clock_release);
  v("finished", s.finished);
  v("bucket", s.bucket);
}
template <class V>
void VisitFields(V& v, KoOverlayState& s) {
  v("kind", s.kind);
  v("effect_set", s.effect_set);
  v("message_code", s.message_code);
  v("frame_index", s.frame_index);
  v("backdrop", s.backdrop);
  v("overall_fade", s.overall_fade);
  v("logo_in", s.logo_in);
  v("logo_out", s.logo_out);
  v("message_in", s.message_in);
  v("message_out", s.message_out);
  v("done", s.done);
  v("frame_counter", s.frame_counter);
  v("T", s.T);
  v("kind_sound", s.kind_sound);
  v("message_sound", s.message_sound);
  v("bucket", s.bucket);
}
template <class V>
void VisitFields(V& v, WinnerPanelRecord& r) {
  v("code", r.code);
  v("chara", r.chara);
  v("life_bonus", r.life_bonus);
  v("time_bonus", r.time_bonus);
  v("combo_bonus", r.combo_bonus);
  v("perfect_bonus", r.perfect_bonus);
  v("total", r.total);
}
template <class V>
void VisitFields(V& v, WinnerPanelState& s) {
  v("T", s.T);
  v("frame_counter", s.frame_counter);
  v("curtain_rate", s.curtain_rate);
  v("curtain_fade", s.curtain_fade);
  v("sound_played", s.sound_played);
}

void ResetRoundCall();
// The screen alone (the winner panel's background, with round value -1).
void ResetRoundCallScreen();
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
// The winner panel: started by the round end, then updated and drawn by it every step.
void StartWinnerPanel();
void UpdateWinnerPanel();
void DrawWinnerPanel();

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
