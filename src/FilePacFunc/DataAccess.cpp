// CDataAccess: lib::CAccess over a DataFileReader.
#include "FilePacFunc/DataAccess.h"

CDataAccess::~CDataAccess() { FileReaderClose(&reader_); }

bool CDataAccess::Open(const char* path) {
  Close();
  return FileReaderOpen(&reader_, path);
}

int32_t CDataAccess::Read(void* buffer, uint32_t size) {
  // size is both capacity and request, so 0 with a real buffer fails instead of meaning the whole
  // rest.
  return FileReaderRead(&reader_, buffer, size, size) ? 1 : 0;
}

int32_t CDataAccess::Write(const void*, uint32_t) { return 0; }

uint32_t CDataAccess::GetSize() { return FileReaderGetSize(&reader_); }

int32_t CDataAccess::Seek(int32_t offset, int32_t origin) {
  return static_cast<int32_t>(FileReaderSeek(&reader_, offset, origin));
}

void CDataAccess::Close() { FileReaderClose(&reader_); }

// A seek by 0 from the current position changes nothing and returns that position, or 0 when
// nothing is open.
int32_t CDataAccess::Tell() { return Seek(0, 1); }

CDataAccess* CreateDataAccess(const char* path) {
  auto* access = new CDataAccess;
  if (!access->Open(path)) {
    // On success the caller owns the object and deletes it.
    delete access;
    return nullptr;
  }
  return access;
}
