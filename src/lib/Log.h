// The library's log writers: lib::CLog appends entries to a text file, opening and closing
// it on every call; lib::CLockLog serialises raw appends under the named semaphore
// "LockLog"; lib::CLogging holds the library's logging settings. Also the text writers
// over any lib::CAccess (Shift-JIS text, LF written as CR LF).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>

#include "lib/Access.h"
#include "lib/Thread.h"

namespace lib {

class CFile;

void WriteTextToAccess(CAccess* access, const char* text);
// Formats into 4096 bytes (longer texts are cut at a character boundary).
void PrintfToAccess(CAccess* access, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Entry flags of CLog::WriteEntry.
constexpr uint32_t kLogInfoBox = 1;
constexpr uint32_t kLogErrorBox = 2;
constexpr uint32_t kLogStamp = 4;

class CLog {
 public:
  CLog() = default;
  virtual ~CLog() = default;

  virtual void SetPath(const char* path, bool remove_existing);
  virtual void RemoveFile(bool flag);
  virtual void PrintStamped(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The bytes unchanged: no stamp, no conversion, no line end.
  virtual void WriteRaw(const char* text);
  virtual void PrintRaw(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void PrintStampedError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void PrintStampedInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual bool OpenInShell();
  // Makes the file empty.
  virtual void Clear();

  // One entry: optional stamp "%y/%m/%d %H:%M.%S" and a blank, the text formatted into
  // 1024 bytes with LF written as CR LF, CR LF when it does not end with LF; then the
  // information box (flag 1) or the error question (flag 2).
  void WriteEntry(uint32_t flags, const char* format, va_list args);
  // "%s\n\n続行しますか？" with Yes and No; No ends the program with exit code 1.
  static void AskContinue(const char* text);

  const char* GetPath() const { return path_; }

 private:
  // Opens the file for appending, creating a missing folder first.
  bool OpenAppend(CFile& file);
  void AppendRaw(const char* bytes, size_t size);

  char path_[264] = {};
};

class CLockLog {
 public:
  CLockLog() = default;
  virtual ~CLockLog();

  virtual void Open(const char* path, bool remove_existing);
  virtual void CloseLock();
  void Write(const char* text);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  CLog& Log() { return log_; }

 private:
  CSemaphore semaphore_;
  CLog log_;
};

class CLogging {
 public:
  CLogging();
  virtual ~CLogging() = default;

  virtual const char* GetCategory() const { return category_; }
  virtual int GetLevel() const { return level_; }
  virtual void SetLevel(int level) { level_ = level; }
  virtual const char* GetTimeFormat() const { return time_format_.c_str(); }
  virtual void SetTimeFormat(const char* text) { time_format_ = text ? text : ""; }
  // Null for a level without a name.
  virtual const char* GetLevelName(int level) const;
  virtual void SetLevelName(int level, const char* text);

 private:
  char category_[256] = "qz_lib";
  std::map<int, std::string> level_names_;
  std::string time_format_ = "%y/%m/%d %H:%M.%S";
  int level_ = 0;
};

// The library's one settings object, built before the program entry.
extern CLogging LibLogging;

// Bytes of a formatted text cut to fit `size` with its zero, without splitting a
// double-byte character.
size_t CutAtCharBoundary(char* text, size_t len);

}  // namespace lib
