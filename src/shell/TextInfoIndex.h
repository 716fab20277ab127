// Numbered access to the entries of a word-list text: a sequence of double-quoted strings
// ended by the quoted marker "\\END\\". The derived class names the file; the index is
// built on first use and entry n is read back from the kept text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kTextInfoPathSize = 1024;
constexpr size_t kTextInfoEntrySize = 1024;

struct TextInfoIndex {
  std::string text;               // the whole file
  std::vector<uint32_t> offsets;  // where each entry's opening quote is
  bool ok = false;                // the last build succeeded
};

// Reads the file (packs first, then disk) and records every entry; false, with no
// entries, when the file is missing, an entry is malformed or longer than 1023 bytes, or
// the end marker is missing.
bool ParseTextInfoEntries(TextInfoIndex* index, const char* path);

class CTextInfoIndex {
 public:
  CTextInfoIndex() = default;
  virtual ~CTextInfoIndex();
  CTextInfoIndex(const CTextInfoIndex&) = delete;
  CTextInfoIndex& operator=(const CTextInfoIndex&) = delete;

  // Writes the file path into a buffer of `size` (kTextInfoPathSize) bytes.
  virtual void GetPath(char* buffer, size_t size) = 0;

  // True once the index is built. A failed build is not repeated and keeps answering
  // false, so a bad file is read once and its entries are never used.
  bool LoadTextInfoIndex();
  // Entry n into out (at most size - 1 bytes): what ScanQuotedString gives, with an empty
  // entry reading as -1. An entry number past the list, or no index, gives
  // lib::kScanSyntaxError and an empty out.
  int32_t GetTextInfo(uint32_t n, char* out, size_t size) const;
  uint32_t EntryCount() const;
  void FreeTextInfoIndex();

 private:
  TextInfoIndex* index_ = nullptr;
};
