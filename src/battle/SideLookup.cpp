// The side lookup of the battle slots.
#include "battle/SideLookup.h"

#include <cstddef>

#include "battle/BattleObjects.h"
#include "scenes/GameMode.h"

// The index comes back without a check that its object still plays; outside tag mode in_use is not
// tested here.
int32_t GetCharaSlotIndex(int32_t side, int32_t partner) {
  if (side < 0 || side > 1) return -1;
  if (GameMode & kGameModeTagBit) {
    int32_t wanted = partner != 0 ? 1 : 0;
    for (int32_t slot = 0; slot < kBattleCharaCount; ++slot) {
      const BattleChara& c = BattleCharas[static_cast<size_t>(slot)];
      if (!c.in_use || c.object.team != side) continue;
      // The test reads the count before lowering it. With a nonzero partner it starts at 1, so the
      // first match is passed over and the second returned.
      if (wanted-- == 0) return slot;
    }
    return -1;
  }
  uint32_t active = BattleTeams[static_cast<size_t>(side)].active_slot;
  // Must come before BattleCharas is indexed with it below.
  if (active >= static_cast<uint32_t>(kBattleCharaCount)) return -1;
  if (partner == 0) return static_cast<int32_t>(active);
  if (!(GameMode & kGameModePartnerBit)) return -1;
  int32_t mate = ObjectLinkIndex(BattleCharas[active].object.teammate);
  return mate >= 0 && mate < kBattleCharaCount ? mate : -1;
}

BattleObject* GetSideCharaObject(int32_t side, int32_t partner) {
  BattleChara* c = CharaFromLinkIndex(GetCharaSlotIndex(side, partner));
  return c && c->in_use ? &c->object : nullptr;
}
