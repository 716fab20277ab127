// The log writers. Every entry opens, appends and closes, so it is on disk when the call
// returns and other programs may read the file at any time.
#include "lib/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "lib/CFile.h"
#include "platform/libsys/LibSys.h"
#include "platform/sys/Charset.h"
#include "platform/sys/File.h"
#include "platform/ui/MessageBox.h"

namespace lib {

CLogging LibLogging;

namespace {

// The second byte of a Shift-JIS pair. The range includes 0x5C, the backslash, so path scans must
// step over whole pairs.
bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// vsnprintf into buf, cut at a character boundary; the length of the text kept.
size_t FormatInto(char* buf, size_t size, const char* format, va_list args) {
  // vsnprintf returns the full length even when it cut the text: 5000 for a 4096-byte buffer,
  // where at most 4095 bytes are kept.
  int n = std::vsnprintf(buf, size, format, args);
  if (n < 0) {
    buf[0] = 0;
    return 0;
  }
  size_t len = static_cast<size_t>(n);
  if (len >= size) len = CutAtCharBoundary(buf, size - 1);
  return len;
}

// The folder part of a game path ("a\b\c.log" -> "a\b"), empty when it has none.
std::string FolderOf(const char* path) {
  std::string_view p(path);
  size_t cut = std::string_view::npos;
  for (size_t i = 0; i < p.size();) {
    auto c = static_cast<unsigned char>(p[i]);
    // A pair such as 0x95 0x5C is skipped whole; otherwise its second byte would be taken for a
    // separator and the folder cut in mid-character.
    if (plat::IsSjisLeadByte(c) && i + 1 < p.size() && IsTrailByte(static_cast<unsigned char>(p[i + 1]))) {
      i += 2;
      continue;
    }
    if (c == '\\' || c == '/') cut = i;
    ++i;
  }
  return cut == std::string_view::npos ? std::string() : std::string(p.substr(0, cut));
}

}  // namespace

// Scans from the start because a byte looked at alone may be either half of a pair. The zero goes
// in at or before text[len], so that byte must be writable. A lead byte without a valid second
// byte counts as a single character.
size_t CutAtCharBoundary(char* text, size_t len) {
  size_t i = 0;
  while (i < len) {
    auto c = static_cast<unsigned char>(text[i]);
    if (plat::IsSjisLeadByte(c)) {
      if (i + 1 >= len) break;  // its second byte was cut off
      if (IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
        i += 2;
        continue;
      }
    }
    ++i;
  }
  text[i] = 0;
  return i;
}

void WriteTextToAccess(CAccess* access, const char* text) {
  if (!access || !text) return;
  // Written in runs between line feeds rather than byte by byte; the bytes are the same.
  const char* run = text;
  for (const char* p = text;; ++p) {
    if (*p == '\n' || *p == 0) {
      // "a\n\nb" is written as "a", CR LF, CR LF, "b"; the test avoids an empty write between the
      // two line feeds.
      if (p > run) access->Write(run, static_cast<uint32_t>(p - run));
      if (*p == 0) break;
      access->Write("\r\n", 2);
      run = p + 1;
    }
  }
}

void PrintfToAccess(CAccess* access, const char* format, ...) {
  char buf[4096];
  va_list args;
  va_start(args, format);
  FormatInto(buf, sizeof buf, format, args);
  va_end(args);
  WriteTextToAccess(access, buf);
}

void CLog::SetPath(const char* path, bool remove_existing) {
  // A path cut to the field would name another file: too long a path disables the log.
  if (!path || std::strlen(path) >= sizeof path_) {
    // An empty path_ is the off state, which the writers, Clear and OpenInShell test before doing
    // anything.
    path_[0] = 0;
  } else {
    std::snprintf(path_, sizeof path_, "%s", path);
  }
  // Runs after the new path is stored, so it deletes the new log's old file and not the one used
  // before.
  RemoveFile(remove_existing);
}

void CLog::RemoveFile(bool flag) {
  if (flag && path_[0] && plat::FileExists(path_)) plat::DeleteFile(path_);
}

bool CLog::OpenAppend(CFile& file) {
  // The folder is created only after a first open has failed, so the usual entry costs a single
  // open.
  if (file.OpenWrite(path_, false) || (plat::CreateDirectories(FolderOf(path_)) && file.OpenWrite(path_, false))) {
    // OpenWrite without truncation starts at position 0; without this move the entry would
    // overwrite the start of the log.
    file.Seek(0, 2);
    return true;
  }
  return false;
}

void CLog::WriteEntry(uint32_t flags, const char* format, va_list args) {
  // A disabled log shows no box either, whatever the flags.
  if (!path_[0]) return;
  char text[1024];
  size_t len = FormatInto(text, sizeof text, format ? format : "", args);
  CFile file;
  // If the file cannot be opened, only the writing is skipped; the box below still appears.
  if (OpenAppend(file)) {
    if (flags & kLogStamp) {
      plat::DateTime now = plat::LocalNow();
      char stamp[256];
      std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d.%02d ", now.year % 100, now.month,
                    now.day, now.hour, now.minute, now.second);
      file.Write(stamp, static_cast<uint32_t>(std::strlen(stamp)));
    }
    WriteTextToAccess(&file, text);
    // Testing len first keeps text[len - 1] inside the buffer for an empty text.
    if (len == 0 || text[len - 1] != '\n') file.Write("\r\n", 2);
    file.Close();
  }
  // With both box flags set, only the information box is shown.
  if (flags & kLogInfoBox) {
    plat::ShowMessageBox(text, "Information", plat::MessageBoxButtons::kOk);
  } else if (flags & kLogErrorBox) {
    AskContinue(text);
  }
}

void CLog::AskContinue(const char* text) {
  char message[256];
  std::snprintf(message, sizeof message, "%s\n\n続行しますか？", text ? text : "");
  // snprintf may have stopped between the two bytes of a character. A message that fitted passes
  // through unchanged.
  CutAtCharBoundary(message, std::strlen(message));
  if (plat::ShowMessageBox(message, "エラー", plat::MessageBoxButtons::kYesNo) == plat::MessageBoxResult::kNo) {
    // _Exit runs no destructors or exit handlers. WriteEntry has closed the log file before
    // asking, so the entry is not lost.
    std::_Exit(1);
  }
}

// A macro because va_start must run in the variadic function itself; it relies on the last named
// parameter being called format.
#define TVOS_LOG_ENTRY(flags)     \
  va_list args;                   \
  va_start(args, format);         \
  WriteEntry(flags, format, args); \
  va_end(args)

void CLog::PrintStamped(const char* format, ...) { TVOS_LOG_ENTRY(kLogStamp); }
void CLog::Print(const char* format, ...) { TVOS_LOG_ENTRY(0); }
void CLog::PrintStampedError(const char* format, ...) { TVOS_LOG_ENTRY(kLogStamp | kLogErrorBox); }
void CLog::PrintStampedInfo(const char* format, ...) { TVOS_LOG_ENTRY(kLogStamp | kLogInfoBox); }

#undef TVOS_LOG_ENTRY

void CLog::AppendRaw(const char* bytes, size_t size) {
  if (!path_[0]) return;
  CFile file;
  if (!OpenAppend(file)) return;
  // With size 0 nothing is written, but the open above has already created a missing file.
  if (size) file.Write(bytes, static_cast<uint32_t>(size));
  file.Close();
}

void CLog::WriteRaw(const char* text) {
  if (text) AppendRaw(text, std::strlen(text));
}

void CLog::PrintRaw(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  size_t len = FormatInto(text, sizeof text, format, args);
  va_end(args);
  AppendRaw(text, len);
}

bool CLog::OpenInShell() {
  if (!path_[0] || !plat::FileExists(path_)) return false;
  plat::OpenWithDefaultApp(path_);
  return true;
}

void CLog::Clear() {
  if (!path_[0]) return;
  CFile file;
  if (file.OpenWrite(path_, true) || (plat::CreateDirectories(FolderOf(path_)) && file.OpenWrite(path_, true))) {
    file.Close();
  }
}

CLockLog::~CLockLog() { CloseLock(); }

void CLockLog::Open(const char* path, bool remove_existing) {
  CloseLock();
  // One slot, initially free, makes the semaphore a mutex: the path change and the optional
  // deletion do not overlap a write that holds the same lock.
  if (semaphore_.Create("LockLog", 1, 1)) semaphore_.Wait();
  log_.SetPath(path, remove_existing);
  semaphore_.Release();
}

void CLockLog::CloseLock() { semaphore_.Close(); }

void CLockLog::Write(const char* text) {
  // If the wait fails, the text is still written, but without the lock. Release is then skipped,
  // as it would give back a slot that was not taken.
  bool locked = semaphore_.Wait() == 0;
  log_.WriteRaw(text);
  if (locked) semaphore_.Release();
}

void CLockLog::Printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Formatting is done before Write takes the lock, so the lock is held only for the file access.
  FormatInto(text, sizeof text, format, args);
  va_end(args);
  Write(text);
}

CLogging::CLogging() {
  level_names_[0] = "debug";
  level_names_[1] = "info";
  level_names_[2] = "warning";
  level_names_[3] = "error";
  level_names_[4] = "critical";
}

const char* CLogging::GetLevelName(int level) const {
  // find leaves the map unchanged, whereas indexing would add an empty name for an unknown level.
  auto it = level_names_.find(level);
  return it == level_names_.end() ? nullptr : it->second.c_str();
}

// Adds or replaces a name. Null is stored as an empty name, so GetLevelName then returns "" and
// not null. A pointer it returned earlier for this level may no longer be valid.
void CLogging::SetLevelName(int level, const char* text) { level_names_[level] = text ? text : ""; }

}  // namespace lib
