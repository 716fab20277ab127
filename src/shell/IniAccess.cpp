// One ini section read whole, and integer keys written back, through the base library's
// ini reader.
#include "shell/IniAccess.h"

#include <set>

#include "Quillkit/IniFile.h"

bool ReadIniSection(const char* path, const char* section, std::map<std::string, std::string>* keys) {
  CIniFile ini;
  if (!ini.Open(path)) return false;
  if (!ini.SelectSection(section)) return true;
  char key[kIniKeyMax + 1];
  char value[1024];
  // The first line of a key decides, and one without "=" has no value: the key then reads
  // as missing, as a direct look-up of it would.
  std::set<std::string> seen;
  while (ini.NextKey(key, sizeof key)) {
    if (!seen.insert(key).second || !IniValuePointer(ini.CursorLine())) continue;
    ini.GetString(value, sizeof value);
    keys->emplace(key, value);
  }
  return true;
}

bool WriteIniSectionInts(const char* path, const char* section,
                         const std::vector<std::pair<const char*, int>>& values) {
  CIniFile ini;
  if (!ini.OpenForWrite(path)) return false;
  ProfileWriteBatch batch(path);
  bool ok = true;
  for (const auto& [key, v] : values) ok = ini.WriteInt(section, key, v) && ok;
  return batch.Commit() && ok;
}
