// The in-house library's abstract file access; lib::CFile reads the disk, CDataAccess the
// packs first and the disk second.
#pragma once

#include <cstdint>

namespace lib {

class CAccess {
 public:
  virtual ~CAccess() = default;
  // CDataAccess: a success flag; lib::CFile: the bytes read.
  virtual int32_t Read(void* buffer, uint32_t size) = 0;
  virtual int32_t Write(const void* buffer, uint32_t size) = 0;
  virtual uint32_t GetSize() = 0;
  // origin: 0 begin, 1 current, 2 end. Returns the new position.
  virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
  virtual void Close() = 0;
  virtual int32_t Tell() = 0;
};

}  // namespace lib
