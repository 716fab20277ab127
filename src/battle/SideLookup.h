// Which battle slot plays for a side: the point character, or its partner.
#pragma once

#include <cstdint>

struct BattleObject;

// In tag mode the first in-use slot of the side's team, the second for a nonzero partner;
// otherwise the team's active slot, or with a nonzero partner the active character's
// partner, only in partner mode (GameMode bit 0x100). -1 when there is none.
int32_t GetCharaSlotIndex(int32_t side, int32_t partner);
// The object of that slot; null when the slot is not in use.
BattleObject* GetSideCharaObject(int32_t side, int32_t partner);
