// The character list of ".\charaselect.txt": which character numbers exist, their names and
// data file base names, and the two per-character values the battle reads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class CIniFile;

constexpr const char kCharaSelectListPath[] = ".\\charaselect.txt";
constexpr int32_t kCharaSelectSlotCount = 200;
constexpr int32_t kCharaNameMax = 32;  // Name, File1 and File2 keep at most this many bytes

struct CharaListEntry {
  int32_t number;  // n of the section "CharaNo_%03d"
  char Name[48];
  char File1[33];
  char File2[33];
  int32_t CharaNum1;  // the number named by key CharaNum1; own number when unknown, -1 absent
  int32_t CharaNum2;
  int32_t GiantFlag;
  int32_t TagType;
};

// 200 slots; slot n holds the entry of section n or nothing. Readers never keep entry
// pointers across a reload.
struct CharaSelectSlots {
  std::array<std::unique_ptr<CharaListEntry>, kCharaSelectSlotCount> slots;
  uint32_t entry_count = 0;
};
// Null before the first load and after FreeCharaSelectList.
extern std::unique_ptr<CharaSelectSlots> CharaSelectList;

// Builds the list from an ini reader that the caller opened on ".\charaselect.txt" (callers
// skip the reload when the file cannot be opened, so the old list stays). Returns 1, or 0
// for a reader that is not open.
int LoadCharaSelectList(CIniFile* ini);
void FreeCharaSelectList();

// The entry of character `number`, or null (out of range, empty slot, no list).
const CharaListEntry* GetCharaListEntry(int32_t number);
// Number of the first entry whose Name is exactly `name`; -1 when none is.
int32_t FindCharaNoByName(const char* name);
// GiantFlag of the character with this character id (a battle object's character id);
// 0 out of range or without an entry.
int32_t GetCharaGiantFlag(int32_t chara_id);
// TagType of that character; 0 out of range or without an entry.
int32_t GetCharaTagType(int32_t number);
