// Whole-file reading of one ini section and writing of integer keys.
#include "shell/IniAccess.h"

#include <cstdint>
#include <cstdio>

#include "FilePacFunc/FilePacFunc.h"
#include "Quillkit/AppUtil.h"
#include "platform/sys/File.h"

bool ReadIniSection(const char* path, const char* section, std::map<std::string, std::string>* keys) {
  uint8_t* data = LoadWholeFile(path);
  if (!data) return false;
  std::string text(reinterpret_cast<const char*>(data));
  FreeBuffer(data);
  bool in_section = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    line.erase(0, b);
    if (line.compare(0, 2, "//") == 0) continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      in_section = close != std::string::npos && line.substr(1, close - 1) == section;
      continue;
    }
    if (!in_section) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    key.erase(key.find_last_not_of(" \t") + 1);
    std::string value = line.substr(eq + 1);
    size_t vb = value.find_first_not_of(" \t");
    value = vb == std::string::npos ? std::string() : value.substr(vb);
    if (size_t c = value.find("//"); c != std::string::npos) value.erase(c);
    value.erase(value.find_last_not_of(" \t") + 1);
    keys->emplace(key, value);
  }
  return true;
}

bool WriteIniSectionInts(const char* path, const char* section,
                         const std::vector<std::pair<const char*, int>>& values) {
  std::string text = std::string("[") + section + "]\r\n";
  char value[32];
  for (const auto& [key, v] : values) {
    std::snprintf(value, sizeof value, " %d", v);
    text += std::string(key) + "=" + value + "\r\n";
  }
  return plat::AtomicReplaceFile(path, text.data(), text.size());
}
