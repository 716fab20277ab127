// Notices and overlays; nothing is shown until the round flow and the notices land.
#include "battle/BattleOverlays.h"

void StepBattleNotices() {}
void ResetBattleNotices() {}
void PushBattleNotice(int32_t, int32_t) {}
void AddComboDamage(int32_t, int32_t) {}
void SetComboGainPercent(int32_t, int32_t) {}
void AddHitStatistics(int32_t, int32_t, int32_t, int32_t) {}
void StartEventPlate(int32_t) {}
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
