// What the battle shows over the fight: the side notices and combo display, the round-call,
// fight-call and KO overlays with their graphics. These arrive with the round flow and the
// notices; until then nothing is shown.
#pragma once

#include <cstdint>

// Notices of both teams.
void StepBattleNotices();
void ResetBattleNotices();
void PushBattleNotice(int32_t team, int32_t notice);
// The team's combo in progress: a damaging hit, and the circuit-gain percent of a hit.
void AddComboDamage(int32_t team, int32_t damage);
void SetComboGainPercent(int32_t team, int32_t percent);
// The team's statistics record of the hits it lands.
void AddHitStatistics(int32_t team, int32_t damage, int32_t recoverable, int32_t base);
// Set to 60 to show the team's event plate.
void StartEventPlate(int32_t team);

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
