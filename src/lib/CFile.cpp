// lib::CFile on the layer's file handle.
#include "lib/CFile.h"

#include <limits>

#include "platform/libsys/LibSys.h"

namespace lib {
namespace {

SystemTime ToSystemTime(const plat::DateTime& d) {
  SystemTime t;
  t.year = d.year;
  t.month = d.month;
  t.day_of_week = d.day_of_week;
  t.day = d.day;
  t.hour = d.hour;
  t.minute = d.minute;
  t.second = d.second;
  t.milliseconds = d.milliseconds;
  return t;
}

}  // namespace

CFile::~CFile() { Close(); }

int32_t CFile::Read(void* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  // The count goes back as an int32_t, so a larger request is shortened to 2147483647 bytes and
  // the caller sees a short read.
  if (size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    size = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  }
  int64_t n = file_.Read(buffer, size);
  return n > 0 ? static_cast<int32_t>(n) : 0;
}

int32_t CFile::Write(const void* buffer, uint32_t size) {
  // Unlike Read, an oversized request is refused rather than shortened, because a nonzero result
  // promises that the whole block was written.
  if (!buffer || size == 0 || size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return 0;
  int64_t n = file_.Write(buffer, size);
  return n == static_cast<int64_t>(size) ? static_cast<int32_t>(n) : 0;
}

uint32_t CFile::GetSize() {
  int64_t n = file_.Size();
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

int32_t CFile::Seek(int32_t offset, int32_t origin) {
  int whence = origin == 1 ? 1 : origin == 2 ? 2 : 0;
  int64_t pos = file_.Seek(offset, whence);
  // The cast through uint32_t keeps the low 32 bits: position 3000000000 comes back as
  // -1294967296, and casting that to uint32_t restores it.
  return pos < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(pos));
}

void CFile::Close() {
  file_.Close();
  path_.clear();
}

int32_t CFile::Tell() { return Seek(0, 1); }

// The previous file is closed first, so a failed open leaves the object closed with an empty
// path_. path_ is set only after success, since GetFileTimes looks the file up by it.
bool CFile::OpenMode(const char* path, plat::FileHandle::Mode mode) {
  Close();
  if (!path || !*path) return false;
  if (!file_.Open(path, mode)) return false;
  path_ = path;
  return true;
}

bool CFile::OpenRead(const char* path) { return OpenMode(path, plat::FileHandle::Mode::kRead); }

bool CFile::Open(const char* path) { return OpenRead(path); }

bool CFile::OpenWrite(const char* path, bool truncate) {
  // Without truncation the file is opened in place: its bytes stay and the position is 0.
  return OpenMode(path, truncate ? plat::FileHandle::Mode::kWrite : plat::FileHandle::Mode::kReadWrite);
}

bool CFile::OpenReadWrite(const char* path, bool truncate) {
  // The first open only empties or creates the file; the second OpenMode closes that handle and
  // reopens the file for both reading and writing.
  if (truncate && !OpenMode(path, plat::FileHandle::Mode::kWrite)) return false;
  return OpenMode(path, plat::FileHandle::Mode::kReadWrite);
}

bool CFile::IsOpen() { return file_.IsOpen(); }

bool CFile::GetFileTimes(SystemTime* creation, SystemTime* last_access, SystemTime* last_write) {
  if (!file_.IsOpen()) return false;
  plat::DateTime c, a, w;
  // The times come from the path, not the handle. On failure none of the outputs is touched.
  if (!plat::GetFileDateTimes(path_, &c, &a, &w)) return false;
  if (creation) *creation = ToSystemTime(c);
  if (last_access) *last_access = ToSystemTime(a);
  if (last_write) *last_write = ToSystemTime(w);
  return true;
}

}  // namespace lib
