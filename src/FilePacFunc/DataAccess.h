// The library's file access over the data file reader: pack archives first, then the disk.
#pragma once

#include <cstdint>

#include "FilePacFunc/DataFileReader.h"
#include "lib/Access.h"

class CDataAccess : public lib::CAccess {
 public:
  CDataAccess() = default;
  ~CDataAccess() override;
  bool Open(const char* path);
  // A success flag: true when the read could be made (the bytes read may be fewer).
  int32_t Read(void* buffer, uint32_t size) override;
  // Writing is not supported.
  int32_t Write(const void* buffer, uint32_t size) override;
  uint32_t GetSize() override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  void Close() override;
  int32_t Tell() override;
  // Bytes transferred by the last Read.
  uint32_t LastReadCount() const { return reader_.bytes_read.load(); }

 private:
  DataFileReader reader_;
};

// Null when the path exists nowhere.
CDataAccess* CreateDataAccess(const char* path);
