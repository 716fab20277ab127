// The character list read from ".\charaselect.txt".
#include "scenes/CharaList.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Quillkit/IniFile.h"
#include "lib/TextUtil.h"

std::unique_ptr<CharaSelectSlots> CharaSelectList;

namespace {

constexpr size_t kCharaNumNameMax = 256;

// The value of the line under the reader's cursor, cut to whole characters within max bytes.
template <size_t N>
void CopyValue(CIniFile& ini, char (&out)[N], size_t max) {
  const char* v = IniValuePointer(ini.CursorLine());
  const size_t n = v ? WholeCharPrefix(v, IniValueLength(v), max < N ? max : N - 1) : 0;
  if (n) std::memcpy(out, v, n);
  out[n] = 0;
}

// The texts of the two partner keys until the names are resolved; absent stays absent.
struct PartnerNames {
  bool has1 = false, has2 = false;
  std::string name1, name2;
};

std::string ValueText(CIniFile& ini) {
  const char* v = IniValuePointer(ini.CursorLine());
  if (!v) return std::string();
  return std::string(v, WholeCharPrefix(v, IniValueLength(v), kCharaNumNameMax));
}

// Reads the keys of the selected section; the first line of a key wins.
void ReadEntryKeys(CIniFile& ini, CharaListEntry* e, PartnerNames* partners) {
  bool seen_name = false, seen_file1 = false, seen_file2 = false, seen_giant = false,
       seen_tag = false;
  char key[kIniKeyMax + 1];
  while (ini.NextKey(key, sizeof key)) {
    if (!IniValuePointer(ini.CursorLine())) continue;
    auto first = [&key](const char* name, bool& seen) {
      if (seen || std::strcmp(key, name) != 0) return false;
      seen = true;
      return true;
    };
    if (first("Name", seen_name)) {
      CopyValue(ini, e->Name, kCharaNameMax);
    } else if (first("File1", seen_file1)) {
      CopyValue(ini, e->File1, kCharaNameMax);
    } else if (first("File2", seen_file2)) {
      CopyValue(ini, e->File2, kCharaNameMax);
    } else if (first("GiantFlag", seen_giant)) {
      e->GiantFlag = ini.GetInt(0);
    } else if (first("TagType", seen_tag)) {
      e->TagType = ini.GetInt(0);
    } else if (first("CharaNum1", partners->has1)) {
      partners->name1 = ValueText(ini);
    } else if (first("CharaNum2", partners->has2)) {
      partners->name2 = ValueText(ini);
    }
  }
}

// A named partner: its number, the entry's own number when no entry has that name, -1
// when the key is absent or empty.
int32_t ResolvePartner(bool present, const std::string& name, int32_t own) {
  if (!present || name.empty()) return -1;
  const int32_t found = FindCharaNoByName(name.c_str());
  return found >= 0 ? found : own;
}

}  // namespace

int LoadCharaSelectList(CIniFile* ini) {
  if (!ini || !ini->IsOpen()) return 0;
  FreeCharaSelectList();
  auto list = std::make_unique<CharaSelectSlots>();
  std::array<PartnerNames, kCharaSelectSlotCount> partners;
  for (int32_t n = 0; n < kCharaSelectSlotCount; ++n) {
    char section[16];
    std::snprintf(section, sizeof section, "CharaNo_%03d", static_cast<int>(n));
    if (!ini->SelectSection(section)) continue;
    auto e = std::make_unique<CharaListEntry>();
    e->number = n;
    ReadEntryKeys(*ini, e.get(), &partners[static_cast<size_t>(n)]);
    e->CharaNum1 = -1;
    e->CharaNum2 = -1;
    list->slots[static_cast<size_t>(n)] = std::move(e);
    ++list->entry_count;
  }
  // Partners are named, so they can only be resolved once every entry is in.
  CharaSelectList = std::move(list);
  for (int32_t n = 0; n < kCharaSelectSlotCount; ++n) {
    CharaListEntry* e = CharaSelectList->slots[static_cast<size_t>(n)].get();
    if (!e) continue;
    const PartnerNames& p = partners[static_cast<size_t>(n)];
    e->CharaNum1 = ResolvePartner(p.has1, p.name1, n);
    e->CharaNum2 = ResolvePartner(p.has2, p.name2, n);
  }
  return 1;
}

void FreeCharaSelectList() { CharaSelectList.reset(); }

const CharaListEntry* GetCharaListEntry(int32_t number) {
  if (!CharaSelectList || number < 0 || number >= kCharaSelectSlotCount) return nullptr;
  return CharaSelectList->slots[static_cast<size_t>(number)].get();
}

int32_t FindCharaNoByName(const char* name) {
  if (!CharaSelectList || !name) return -1;
  for (const auto& e : CharaSelectList->slots) {
    if (e && std::strcmp(e->Name, name) == 0) return e->number;
  }
  return -1;
}

int32_t GetCharaGiantFlag(int32_t chara_id) {
  const CharaListEntry* e = GetCharaListEntry(chara_id);
  return e ? e->GiantFlag : 0;
}

int32_t GetCharaTagType(int32_t number) {
  const CharaListEntry* e = GetCharaListEntry(number);
  return e ? e->TagType : 0;
}
