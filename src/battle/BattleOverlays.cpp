// The overlays' states; the round call is in RoundCallOverlay.cpp, the KO call in
// KoOverlay.cpp, the winner panel in WinnerPanel.cpp (the notices are in BattleNotices.cpp).
#include "battle/BattleOverlays.h"

RoundCallState RoundCall;
RoundCallLineState RoundCallLine;
StartWordState StartWord;
KoOverlayState KoOverlay;
WinnerPanelRecord WinnerPanel;
WinnerPanelState WinnerPanelClock;
