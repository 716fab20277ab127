// The battle's resets before a battle and at every round start, the two forms of character
// object initialisation, the character start positions and the story battle scripts.
#pragma once

#include <cstddef>
#include <cstdint>

struct BattleChara;
struct BattleObject;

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

// The roster number of the opponent that makes a route row the boss stage.
constexpr int32_t kBossStageOpponent = 32;
constexpr int32_t kBossStageOffsetY = -50;
constexpr int32_t kBossStageSize = 130;
constexpr float kBossStageZoom = 0.742459f;

// The start-of-battle presentation; runs every frame while the start factor is below 1.0.
void StepBattleStartPresentation();

// A mode starts: the pools, the pause, the sides' records and the time scale.
void ResetBattleState();
// A new game or a credit: the side's counters and progress words (the route stays); -1 both.
void ResetSideRecords(int32_t side);
// The VS screen before the battle scene: the end code, the round words and the boss stage.
void ResetBattleDisplayState();
// The battle's counters, flags and per-slot countdowns (the elapsed words and the stop
// companions stay).
void ResetBattleGlobals();
// What the last round left on screen and in its end words: the round and KO calls, the
// last finish, the round's winner and kind of knockout, the trails and the HUD's records.
// A replay round starts from it cleared, so a round played again from the pause menu runs
// as it ran after the round before it.
void ResetRoundPresentation();
// The first round of a battle: the round presentation and the start presentation again,
// and the winner panel and the sound model that the last battle's end left behind.
void ResetBattleCarryOver();
// Six silent simulation frames at the start of a round.
void PrerollBattle();
// A character object at load or at the round start of a point character: cleared, with its
// life, gauges, data and identity carried over.
void InitCharaObject(BattleChara* chara, int32_t side, int32_t x, uint8_t facing);
// The battle-start form: full life, draw priority 120, standing by.
void InitCharaObjectAt(BattleChara* chara, uint8_t facing);
// x = -16384, 16384, -29184, 29184 for slots 0..3; y = 0.
void SetCharaStartX(int32_t slot);
// Clears the round-start words; in arcade the boss-stage zoom.
void SetBossStageZoom();
// Zeroes the input history and the round counters of the character (its last command too);
// its proration ratio is back to 1.0 and no longer held.
void ClearCharaRoundState(BattleChara* chara);
bool HasStoryBattleScript();
// False when the current route row has no script; the path is cut to the buffer's size.
bool BuildStoryBattleScriptPath(char* buffer, size_t size);
