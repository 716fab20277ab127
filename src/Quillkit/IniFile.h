// Whole-file ini readers of the base library: section lines in square brackets, key = value
// lines, "//" comments, CR LF line ends, the first occurrence of a name wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The reduced reader of the data-file loaders: open, find a value, copy a value.
class CIniFile2 {
 public:
  CIniFile2() = default;
  ~CIniFile2();
  CIniFile2(const CIniFile2&) = delete;
  CIniFile2& operator=(const CIniFile2&) = delete;

  // Reads the whole file (packs first, then disk) and indexes its sections; false, and the
  // object empty, when the file exists nowhere.
  bool Open(const char* path);
  // Frees the owned text and the section entries.
  void Clear();
  // Clear, and frees the section list. The object itself stays its owner's.
  void Delete();
  // The "[" line of the section, or null when the section exists nowhere.
  const char* SelectSection(const char* name);
  // The value of key in section, or null. A null key gives the section's "[" line.
  const char* FindValue(const char* section, const char* key);
  // Copies at most size - 1 bytes of the value and a zero into a buffer of `size` bytes;
  // returns the bytes copied (0 when missing).
  size_t GetValueString(const char* section, const char* key, char* buffer, size_t size);

 private:
  struct Section {
    char name[32];
    const char* pos;
  };
  void IndexSections();

  char* text_ = nullptr;
  char path_[256] = {};
  std::vector<Section> sections_;
};
