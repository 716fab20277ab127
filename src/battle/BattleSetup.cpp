// Storage of the battle setup records; the battle engine fills and reads them.
#include "battle/BattleSetup.h"

std::array<PlayerSetupRecord, kBattleSlotCount> g_PlayerSetup;
BattleRules g_BattleRules;
