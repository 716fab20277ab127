// The library's plain file class: lib::CAccess over one file on disk, opened by game path
// (CP932, Windows separators). The installer links it too.
#pragma once

#include <cstdint>
#include <string>

#include "lib/Access.h"
#include "lib/SystemTime.h"
#include "platform/sys/File.h"

namespace lib {

class CFile : public CAccess {
 public:
  CFile() = default;
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Bytes read; 0 when nothing could be read.
  int32_t Read(void* buffer, uint32_t size) override;
  // Bytes written when the whole write succeeded, else 0.
  int32_t Write(const void* buffer, uint32_t size) override;
  // Size in bytes (low 32 bits); 0 when no file is open.
  uint32_t GetSize() override;
  // origin 1: from the current position, 2: from the end, else from the start. The new
  // position (low 32 bits), or -1 when it cannot be moved there.
  int32_t Seek(int32_t offset, int32_t origin) override;
  void Close() override;
  int32_t Tell() override;

  // An existing file for reading.
  virtual bool OpenRead(const char* path);
  virtual bool Open(const char* path);
  // For writing, created when missing; truncate empties an existing file, otherwise its
  // contents stay and writing starts at the beginning.
  virtual bool OpenWrite(const char* path, bool truncate);
  virtual bool OpenReadWrite(const char* path, bool truncate);
  virtual bool IsOpen();
  // Local times of the open file; null outputs are skipped.
  virtual bool GetFileTimes(SystemTime* creation, SystemTime* last_access, SystemTime* last_write);

 private:
  bool OpenMode(const char* path, plat::FileHandle::Mode mode);

  plat::FileHandle file_;
  std::string path_;
};

}  // namespace lib
