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

void LoadWinnerPanelGraphics() {}
void ReleaseWinnerPanelGraphics() {}
void ResetKoOverlay() { KoOverlay.done = 0; }
void UpdateKoOverlay() { KoOverlay.done = 1; }
void DrawKoOverlay() {}
void StartWinnerPanel() {}
void UpdateWinnerPanel() {}
void DrawWinnerPanel() {}

int LoadKoEffectGraphics() { return 1; }
void ReleaseKoEffectGraphics() {}
