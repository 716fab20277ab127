// The overlays (the notices are in BattleNotices.cpp). Until the round flow brings their
// drawing, each overlay ends on its first update (the start word releasing the clock first),
// so a round still begins and ends.
#include "battle/BattleOverlays.h"

RoundCallState RoundCall;
RoundCallLineState RoundCallLine;
StartWordState StartWord;
KoOverlayState KoOverlay;
WinnerPanelRecord WinnerPanel;
WinnerPanelState WinnerPanelClock;

void ResetRoundCall() {
  RoundCall.finished = 0;
  RoundCallLine = RoundCallLineState{};
}
void UpdateRoundCallScreen() { RoundCall.finished = 1; }
void UpdateRoundCallLine() {
  if (RoundCallLine.start_word_request == 0) RoundCallLine.start_word_request = 1;
}
void DrawRoundCallScreen() {}
void DrawRoundCallLine() {}
void ResetStartWord() {
  StartWord.clock_release = 0;
  StartWord.finished = 0;
}
void UpdateStartWord() {
  StartWord.clock_release = 1;
  StartWord.finished = 1;
}
void DrawStartWord() {}
void ResetKoOverlay() { KoOverlay.done = 0; }
void UpdateKoOverlay() { KoOverlay.done = 1; }
void DrawKoOverlay() {}
void ResetRoundCallScreen() {}
void StartWinnerPanel() {}
void UpdateWinnerPanel() {}
void DrawWinnerPanel() {}

void LoadStartWordGraphics() {}
void LoadRoundCallLineGraphics() {}
void LoadRoundCallGraphics() {}
void LoadWinnerPanelGraphics() {}
void ReleaseStartWordGraphics() {}
void ReleaseRoundCallLineGraphics() {}
void ReleaseRoundCallGraphics() {}
void ReleaseWinnerPanelGraphics() {}

int LoadKoEffectGraphics() { return 1; }
void ReleaseKoEffectGraphics() {}
