// Which battle slot plays for a side, in the normal, partner and tag modes.
#include "battle/SideLookup.h"

#include <gtest/gtest.h>

#include "battle/BattleFixture.h"
#include "scenes/GameMode.h"

namespace {

// Checks which slot, and which object in it, answers for a side and a partner number. Slots 0 and
// 2 belong to side 0, slots 1 and 3 to side 1, and -1 stands for no slot, for which the object
// lookup gives null.
class SideLookupTest : public fixture::BattleFixture {};

TEST_F(SideLookupTest, SlotOfASide) {
  struct Case {
    const char* name;
    uint32_t mode;
    int in_use;  // slots 0..in_use-1 are in use
    uint32_t active0, active1;
    int32_t side, partner;
    int32_t slot;
  };
  const Case cases[] = {
      {"point character", kGameModeVersus, 4, 0, 1, 0, 0, 0},
      {"point character of side 1", kGameModeVersus, 4, 0, 1, 1, 0, 1},
      {"swapped point", kGameModeVersus, 4, 2, 1, 0, 0, 2},
      // Outside tag mode a partner needs the partner bit.
      {"partner without the partner bit", kGameModeVersus, 4, 0, 1, 0, 1, -1},
      {"partner in partner mode", kGameModeVersus | kGameModePartnerBit, 4, 0, 1, 1, 1, 3},
      {"partner of a swapped point", kGameModeVersus | kGameModePartnerBit, 4, 2, 1, 0, 1, 0},
      {"partner mode without a partner", kGameModeVersus | kGameModePartnerBit, 2, 0, 1, 0, 1,
       -1},
      {"active slot out of range", kGameModeVersus, 4, 7, 1, 0, 0, -1},
      {"tag mode, first of the team", kGameModeVersus | kGameModeTagBit, 4, 2, 3, 1, 0, 1},
      {"tag mode, second of the team", kGameModeVersus | kGameModeTagBit, 4, 2, 3, 1, 1, 3},
      {"tag mode, no second", kGameModeVersus | kGameModeTagBit, 2, 0, 1, 0, 1, -1},
      {"no such side", kGameModeVersus, 4, 0, 1, 2, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the slots first, so a case with two characters does not still find the four of the
    // case before.
    fixture::ResetBattleStateToStart();
    PlaceCharacters(c.in_use);
    GameMode = c.mode;
    // The point character is the active slot and the partner is the team's other one: active 1
    // gives partner 3, active 2 gives partner 0. Tag mode ignores the active slot.
    BattleTeams[0].active_slot = c.active0;
    BattleTeams[1].active_slot = c.active1;
    EXPECT_EQ(GetCharaSlotIndex(c.side, c.partner), c.slot);
    BattleObject* object = GetSideCharaObject(c.side, c.partner);
    if (c.slot < 0) {
      EXPECT_EQ(object, nullptr);
    } else {
      EXPECT_EQ(object, &Chara(c.slot));
    }
  }
}

TEST_F(SideLookupTest, ASlotNotInUseGivesNoObject) {
  PlaceCharacters(2);
  GameMode = kGameModeVersus;
  BattleTeams[0].active_slot = 2;  // a slot, but nobody in it
  // The index of a point character is returned without asking whether the slot is in use; only the
  // object lookup checks that.
  EXPECT_EQ(GetCharaSlotIndex(0, 0), 2);
  EXPECT_EQ(GetSideCharaObject(0, 0), nullptr);
}

}  // namespace
