// The character passes of a battle frame: control, the frame-condition passes, attack, push
// and hit, the character draw pass, the stuck-state recovery and the facing rules, with the
// draw-priority order they walk. The passes arrive with the character step and the hits;
// until then a pass leaves every character as it is.
#pragma once

#include <array>
#include <cstdint>

struct BattleChara;
struct BattleObject;

// The four character records in draw-priority order, highest first.
extern std::array<BattleChara*, 4> CharaPriorityOrder;
// Rebuilds CharaPriorityOrder from slot order by an exchange sort on the signed 16-bit draw
// priority (equal priorities do not keep slot order).
void SortCharactersByPriority();

void RunCharaControlPass();
void RunCharaInputPass();
void RunCharaConditionPassEarly();  // frame-condition pass 3
void RunCharaConditionPassMain();   // frame-condition pass 0
void RunCharaAttackPass();          // frame-condition pass 1 and the attack checks
void RunCharaHitPass();
void RunCharaPushPass();
void DrawCharas();
void RecoverStuckChara(BattleObject* object);
void TurnTowardOpponent(BattleObject* object, int32_t margin);
void TurnTowardPartner(BattleObject* object);
