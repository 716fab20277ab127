// The character list read from ".\charaselect.txt".
#include "scenes/CharaList.h"

#include "Quillkit/IniFile.h"

std::unique_ptr<CharaSelectSlots> CharaSelectList;

int LoadCharaSelectList(CIniFile*) { return 0; }
void FreeCharaSelectList() { CharaSelectList.reset(); }
const CharaListEntry* GetCharaListEntry(int32_t) { return nullptr; }
int32_t FindCharaNoByName(const char*) { return -1; }
int32_t GetCharaGiantFlag(int32_t) { return 0; }
int32_t GetCharaTagType(int32_t) { return 0; }
