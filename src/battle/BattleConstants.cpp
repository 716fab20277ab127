// Readers of the battle constant files and the lookups the battle makes in their tables.
#include "battle/BattleConstants.h"

#include <cstddef>

float FloatLimit = 0.0f;
int32_t FloatLimitHit = 0;
float UkemiTime_StartVal = 0.0f;
int32_t UkemiTime_MinusVal = 16;
int32_t UkemiTime_LimitVal = 4;
float MC_PlusHoseiStart = 0.0f;
float MC_PlusHoseiMax = 2.0f;
int32_t MC_ChargeCntPlus = 30;
int32_t MC_ChargePlus = 10;
int32_t MC_ChargePlusMax = 999;

std::array<BattleTypeParam, kBattleTypeCount> BattleTypeParams{};

const BattleTypeParam* GetBattleTypeParam(int32_t type_index) {
  if (type_index < 0 || type_index >= kBattleTypeCount) return nullptr;
  return &BattleTypeParams[static_cast<size_t>(type_index)];
}

int LoadTypeFile() { return 0; }
void FreeTypeData() {}
int32_t GetTypeValue(int32_t) { return 0; }
void LoadFinishList() {}
void FreeFinishList() {}
int32_t GetFinishKind(int32_t, int32_t) { return kFinishKindNormal; }

int LoadVectorFile() { return 1; }
void LoadVectorText(const char*) {}
void FreeVectorTables() {}
int32_t VectorEntryCount() { return 0; }
int32_t ReactionEntryCount() { return 0; }
int GetVectorEntry(int32_t, VectorEntry*) { return 0; }
void GetReactionVector(int32_t, int32_t, VectorEntry* out) {
  if (out) *out = VectorEntry{};
}
int32_t ChooseReactionEntry(int32_t, int32_t b) { return b; }
int32_t GetReactionStepWord(int32_t, int32_t, int32_t) { return 0; }
int32_t GetReactionStepExtra(int32_t, int32_t) { return 0; }
int32_t GetReactionStepStun(int32_t, int32_t) { return 0; }
uint32_t GetReactionStepFlags(int32_t, int32_t) { return 0; }
const ReactionEntry* FindReactionEntry(int32_t) { return nullptr; }
int32_t VectorLevelCount(int32_t) { return 0; }
uint32_t GetReactionRecoveryStep(int32_t) { return 0; }
uint32_t GetReactionRecoveryTime(int32_t) { return 0; }
bool UsesKnockoutReaction(int32_t) { return false; }
uint8_t GetDefaultHitStop(int32_t) { return 0; }
int32_t GetCornerPushValue(int32_t) { return 0; }
