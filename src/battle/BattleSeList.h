// The battle sound lists: per battle slot the character's ".\data\<name>_SeList.txt" loaded
// into its 250 sound slots.
#pragma once

#include <cstdint>

// Sound slot of sound n of a battle slot.
int SeListSoundSlot(int32_t battle_slot, int32_t n);
// Empties the slot's sound slots, then loads the list of the character's first (variant 0)
// or second (variant 1) file name; 1.
int LoadBattleSeList(int32_t battle_slot, int32_t chara_no, int32_t variant);
// Stops and deletes every sound of the battle slot.
void ReleaseCharaSeList(int32_t battle_slot);
// The lists of battle slots 0 to 3.
void ReleaseBattleSeLists();
