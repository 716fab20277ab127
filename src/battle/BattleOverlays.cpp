// The overlays; nothing is shown until the round flow lands. The notices are in
// BattleNotices.cpp.
#include "battle/BattleOverlays.h"

void StartRoundCallOverlay(int32_t, int32_t, int32_t) {}
void StepRoundCallOverlay() {}
void DrawRoundCallOverlay() {}
void StartFightCallOverlay() {}
void StepFightCallOverlay() {}
void DrawFightCallOverlay() {}
void StartKoOverlay(int32_t, int32_t) {}
void StepKoOverlay() {}
void DrawKoOverlay() {}
int LoadKoEffectGraphics() { return 1; }
void ReleaseKoEffectGraphics() {}
void AddHitStatistics(int32_t, int32_t, int32_t, int32_t) {}
