// The battle sound lists of the four battle slots.
#include "battle/BattleSeList.h"

#include <cstdio>
#include <cstdlib>

#include "Quillkit/IniFile.h"
#include "Sound/soundproc.h"
#include "battle/BattleSetup.h"
#include "scenes/CharaList.h"

namespace {

// Fills and empties the block of sound slots that each battle slot owns, from a list file whose
// keys are sound numbers and whose values are file names. Loading empties the block first, so
// numbers missing from the new list do not keep the previous character's sounds.
constexpr size_t kSeFileNameMax = 64;

bool IsBattleSlot(int32_t slot) { return slot >= 0 && slot < kBattleSlotCount; }

// A decimal key 0..249, or -1.
int32_t SoundNumber(const char* key) {
  char* end = nullptr;
  const long n = std::strtol(key, &end, 10);
  // Text with no digits, trailing characters as in "12a", and numbers past 249 are refused, which
  // keeps a bad key out of the next battle slot's block.
  if (end == key || *end != '\0' || n < 0 || n >= kCharaSeSlotsEach) return -1;
  return static_cast<int32_t>(n);
}

}  // namespace

// Sound 10 of battle slot 2 lies 2 * 250 + 10 = 510 past the first slot. Neither argument is
// checked.
int SeListSoundSlot(int32_t battle_slot, int32_t n) {
  return kCharaSeFirstSlot + kCharaSeSlotsEach * battle_slot + n;
}

void ReleaseCharaSeList(int32_t battle_slot) {
  if (!IsBattleSlot(battle_slot)) return;
  for (int32_t n = 0; n < kCharaSeSlotsEach; ++n) ReleaseSeSlot(SeListSoundSlot(battle_slot, n));
}

void ReleaseBattleSeLists() {
  for (int32_t slot = 0; slot < kBattleSlotCount; ++slot) ReleaseCharaSeList(slot);
}

// Returns 1 on failure too, so the result does not tell whether anything was loaded.
int LoadBattleSeList(int32_t battle_slot, int32_t chara_no, int32_t variant) {
  ReleaseCharaSeList(battle_slot);
  const CharaListEntry* entry = GetCharaListEntry(chara_no);
  if (!IsBattleSlot(battle_slot) || !entry) return 1;
  char path[128];
  std::snprintf(path, sizeof path, "%s%s_SeList.txt", ".\\data\\", variant == 1 ? entry->File2 : entry->File1);
  CIniFile ini;
  if (!ini.Open(path) || !ini.SelectSection("SeList")) return 1;
  char key[32];
  while (ini.NextKey(key, sizeof key)) {
    const int32_t n = SoundNumber(key);
    if (n < 0) continue;
    char name[kSeFileNameMax + 1] = {};
    if (ini.GetString(name, sizeof name) == 0) continue;
    char file[128];
    std::snprintf(file, sizeof file, "%s%s", ".\\se\\battle_se\\", name);
    LoadSeSlot(file, SeListSoundSlot(battle_slot, n));
  }
  ini.Delete();
  return 1;
}
