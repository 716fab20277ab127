// The battle's resets before a battle and at every round start, the character start
// positions and the story battle scripts. These arrive with the character step; until then
// a reset leaves the records as they are.
#pragma once

#include <cstddef>
#include <cstdint>

struct BattleChara;

// The boss-stage display words, set by the display reset and read by the drawing.
struct BossStageDisplayRecord {
  int32_t boss = 0;
  int32_t offset_y = 0;
  int32_t size = 0;
};
extern BossStageDisplayRecord BossStageDisplay;

template <class V>
void VisitFields(V& v, BossStageDisplayRecord& r) {
  v("boss", r.boss);
  v("offset_y", r.offset_y);
  v("size", r.size);
}

// The start-of-battle presentation; runs every frame while the start factor is below 1.0.
void StepBattleStartPresentation();

// The battle's counters, flags and per-slot tables.
void ResetBattleGlobals();
// Six silent simulation frames at the start of a round.
void PrerollBattle();
// x = -16384, 16384, -29184, 29184 for slots 0..3; y = 0.
void SetCharaStartX(int32_t slot);
// The character object's set-up from its data: side (255 for the effect owner), start x in
// 1/128 pixel and facing.
void InitCharaObject(BattleChara* chara, uint32_t side, int32_t x, uint32_t facing);
// Clears the round-start words; in arcade the boss-stage zoom.
void SetBossStageZoom();
// Zeroes the input history and the round counters; proration ratio 1.0.
void ClearCharaRoundState(BattleChara* chara);
bool HasStoryBattleScript();
// False when the current route row has no script.
bool BuildStoryBattleScriptPath(char* buffer, size_t size);
