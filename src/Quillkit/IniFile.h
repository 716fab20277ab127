// The base library's ini readers: the whole file is read once and searched in place
// (sections in brackets, "key = value" lines, "//" comments, CR line ends), and the
// profile writer through which CIniFile writes integer values back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Quillkit/AppUtil.h"

// Text rules shared by both readers. A "line" pointer is the first byte of a line inside a
// zero-terminated text; a line ends at CR (an LF right after it belongs to the line end).
constexpr size_t kIniSectionNameMax = 31;  // longer "[...]" lines are not indexed
constexpr size_t kIniKeyMax = 64;          // longer keys match nothing

struct IniSectionEntry {
  char name[kIniSectionNameMax + 1];
  uint32_t position;  // offset of the "[" in the text
};

// Skips empty lines, blanks and tabs at line starts and whole "//" comment lines.
const char* IniSkipBlankLines(const char* p);
// Offset of the first byte of `delimiters` in the line; 0 ("none") at CR or the end of the
// text, and also when the delimiter is the line's first byte. A "//" ends the search with
// the offset of its "/".
size_t IniFindDelimiter(const char* line, const char* delimiters);
// Length of a value: up to CR, the end of the text or "//", trailing blanks and tabs cut.
size_t IniValueLength(const char* value);
// The line's key (before the first tab, "=" or "//", trailing blanks cut) into a buffer of
// `size` bytes, always zero-terminated; returns the key's full length.
size_t IniCopyKeyName(char* key, size_t size, const char* line);
// True when the line's key is exactly `name` (at most kIniKeyMax bytes, case matters).
bool IniKeyEquals(const char* line, const char* name);
// The value of a key line: after the first "=" with blanks and tabs skipped; null when the
// line has no "=" before its end or its comment.
const char* IniValuePointer(const char* line);
// The first line of the text that begins with "[name]" (blank lines skipped), or null.
const char* IniFindSectionText(const char* text, const char* name);

// Replaces the first line of `key` in `section` of the ini file at `path` with
// "key=value", or adds the key at the end of the section, or the section and the key at
// the end of the file, keeping every other byte as it was. The file is replaced whole
// (temporary file and rename); false when it cannot be written or the names could not be
// read back (empty, line ends, a "]" in the section, "=" or "//" in the key).
bool WriteProfileValue(const char* section, const char* key, const char* value,
                       const char* path);

// Gathers the profile writes to one file made while it lives: each edits the text in
// memory exactly as it would edit the file, and the file is saved once, by Commit or at the
// end of the scope, and not at all when the bytes are those already on disk. Writes to
// other files go straight through. One batch at a time, on the thread that writes settings.
class ProfileWriteBatch {
 public:
  explicit ProfileWriteBatch(const char* path);
  ~ProfileWriteBatch();
  ProfileWriteBatch(const ProfileWriteBatch&) = delete;
  ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;

  // Saves what the writes so far changed; false when the save failed (the old file stays).
  bool Commit();

 private:
  friend bool WriteProfileValue(const char*, const char*, const char*, const char*);
  bool Load();

  std::string path_;
  std::string text_;      // the file as the writes left it
  std::string on_disk_;   // the file as it was read
  bool loaded_ = false;
  bool existed_ = false;
  ProfileWriteBatch* outer_ = nullptr;
};

// Common state of both readers; the two differ in the growth of their section list.
class IniReaderBase {
 public:
  IniReaderBase(const IniReaderBase&) = delete;
  IniReaderBase& operator=(const IniReaderBase&) = delete;

  // Reads the whole file (packs first, then disk) and indexes its sections; false, and the
  // object empty, when the file exists nowhere.
  bool Open(const char* path);
  // Uses a zero-terminated text that the caller keeps alive until Clear (not copied).
  bool OpenText(const char* text);
  // Frees the owned text and the section entries; mode and path stay.
  void Clear();
  // Clear, and frees the section list. The object itself stays its owner's.
  void Delete();

  // The "[" line of the section, which becomes current with the line cursor on it; null
  // when the section exists nowhere (the cursor then stays where it was).
  const char* SelectSection(const char* name);
  // The value of key in section, or null. A null key gives the section's "[" line.
  const char* FindValue(const char* section, const char* key);
  // Copies at most size - 1 bytes of the value and a zero into a buffer of `size` bytes;
  // returns the bytes copied (0 when missing or in write mode).
  size_t GetValueString(const char* section, const char* key, char* buffer, size_t size);

  bool IsOpen() const { return text_ != nullptr; }
  const char* Text() const { return text_; }
  const char* Path() const { return path_; }
  uint32_t SectionCount() const { return section_count_; }
  // Entry i of the section index (in file order), or null past the end.
  const IniSectionEntry* SectionAt(uint32_t i) const;

 protected:
  enum class Growth { kDouble, kTimes13 };
  explicit IniReaderBase(Growth growth) : growth_(growth) {}
  ~IniReaderBase();

  void SetCurrentSection(const char* name, const char* position);
  const IniSectionEntry* FindSectionInList(const char* name) const;
  void IndexSections();
  HRESULT AddSection(const IniSectionEntry& entry);

  uint32_t mode_ = 0;  // 0 reading, 1 writing
  const char* text_ = nullptr;
  bool text_borrowed_ = false;
  char path_[256] = {};
  IniSectionEntry* sections_ = nullptr;
  uint32_t section_count_ = 0;
  uint32_t section_capacity_ = 0;
  char current_name_[32] = {};
  const char* current_pos_ = nullptr;
  const char* cursor_ = nullptr;
  Growth growth_;
};

class CIniFile : public IniReaderBase {
 public:
  CIniFile() : IniReaderBase(Growth::kDouble) {}

  // Clears the object and makes `path` the file that WriteInt writes to.
  bool OpenForWrite(const char* path);

  // Makes section i of the index current (cursor on its "[" line); null past the end.
  const char* SelectSectionAt(uint32_t i);
  // Moves the cursor to the next key line of the current section and copies its key into
  // a buffer of `size` bytes; false at the end of the section or of the text.
  bool NextKey(char* key, size_t size);
  // Values of the line under the cursor; the default when it has no "=", 0 in write mode.
  int GetInt(int def);
  float GetFloat(float def);
  // As GetValueString, for the line under the cursor.
  size_t GetString(char* buffer, size_t size);
  // The line under the cursor (null before any SelectSection).
  const char* CursorLine() const { return cursor_; }

  // Write mode only: writes " %d" as the key's value into the file at once.
  bool WriteInt(const char* section, const char* key, int value);
};

class CIniFile2 : public IniReaderBase {
 public:
  CIniFile2() : IniReaderBase(Growth::kTimes13) {}
};
