// Patterns and frames of battle objects; nothing moves until the frame engine lands.
#include "battle/FrameControl.h"

#include "battle/BattleObjects.h"

void ResolveFramePointers(BattleObject*) {}
void RunFrameEffects(BattleObject*) {}
void SetPattern(BattleObject*) {}
int EnterFrame(BattleObject*) { return 1; }
int AdvanceFrame(BattleObject*) { return -1; }
void SetFrame(BattleObject*, uint32_t) {}
int RequestPattern(BattleObject*, uint32_t, int16_t, int) { return 0; }
int CheckPatternFrame(const BattleObject*) { return -1; }
void StepCharacter(BattleObject*) {}
void MoveObject(BattleObject*) {}
bool IsCharaRunning(const BattleObject*) { return true; }
bool HasPattern(const BattleObject*, uint32_t) { return false; }
int FrameHoldCheck(const BattleObject*) { return 0; }
int FrameHasCondition51(const BattleObject*) { return 0; }
void FollowTurn(BattleObject*) {}
void TurnToTarget(BattleObject*, int32_t) {}

BattleObject* GetRootOwner(BattleObject* object) {
  if (object && object->kind >= kObjectKindOwnedFirst && object->owner) return object->owner;
  return object;
}
int32_t RandomPick(int32_t, int32_t) { return 0; }
int32_t WallLimit(const BattleObject*, int32_t) { return 0; }
int32_t WallSide(const BattleObject*) { return 0; }
int32_t ScreenEdge(int32_t) { return 0; }
void SavePreviousPosition(BattleObject*) {}
BattleObject* NearestTarget(BattleObject*, int32_t* distance) {
  if (distance) *distance = 0;
  return nullptr;
}
BattleObject* FindThrowTarget(BattleObject*, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
void ApplyReactionVector(BattleObject*, int32_t) {}
