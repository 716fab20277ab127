// Whole-file ini readers of the base library: section lines in square brackets, key = value
// lines, "//" comments, CR LF line ends, the first occurrence of a name wins.
#pragma once

#include <cstdint>
#include <vector>

// The reduced reader of the data-file loaders: open, find a value, copy a value. Created with
// new and destroyed with Delete.
class CIniFile2 {
 public:
  CIniFile2() = default;
  CIniFile2(const CIniFile2&) = delete;
  CIniFile2& operator=(const CIniFile2&) = delete;

  // Reads the whole file (packs first, then disk); false when it exists nowhere.
  bool Open(const char* path);
  // The "[" of the section, or null.
  const char* SelectSection(const char* name);
  // The first character of the value of key in section, or null.
  const char* FindValue(const char* section, const char* key);
  // Copies at most size characters of the value and a zero (buffer holds size + 1 bytes);
  // the number copied, 0 when missing.
  int GetValueString(const char* section, const char* key, char* buffer, int size);
  void Delete();

 private:
  ~CIniFile2();
  struct Section {
    char name[32];
    const char* pos;
  };
  void Clear();
  void IndexSections();

  char* text_ = nullptr;
  char path_[256] = {};
  std::vector<Section> sections_;
};
