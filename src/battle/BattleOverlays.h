// What the battle shows over the fight: the side notices and combo display, the round-call,
// start-word and KO overlays with their graphics. The overlays are hosted by built-in effect
// records of the particle pool, which read and write the host words below; the overlays'
// own drawing arrives with the round flow, until then they show nothing and end at once.
#pragma once

#include <cstdint>

// Notices of both teams.
void StepBattleNotices();
void ResetBattleNotices();
void PushBattleNotice(int32_t team, int32_t notice);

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
