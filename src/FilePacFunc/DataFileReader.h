// The one reader of every data file: a disk file (read in chunks, on a worker thread for a
// started read), a memory block, or an entry of a registered pack archive.
#pragma once

#include <atomic>
#include <cstdint>

#include "FilePacFunc/FilePac.h"
#include "platform/sys/File.h"
#include "platform/sys/Sync.h"

enum DataFileSource : uint32_t {
  kDataFileDisk = 0,
  kDataFileMemory = 2,
  kDataFilePack = 3,
  kDataFileNone = 4,
};

constexpr uint32_t kDataFileChunkSize = 2 * 1024 * 1024;

struct DataFileReader {
  DataFileReader() = default;
  ~DataFileReader();  // closes whatever is open
  DataFileReader(const DataFileReader&) = delete;
  DataFileReader& operator=(const DataFileReader&) = delete;

  plat::FileHandle file;
  const uint8_t* memory = nullptr;
  uint32_t position = 0;  // bytes from the start of the source
  uint32_t kind = kDataFileNone;
  std::atomic<uint32_t> bytes_read{0};
  uint32_t request = 0;
  uint32_t total = 0;  // 0 until first asked (disk)
  uint32_t buffer_size = 0;
  uint8_t* buffer = nullptr;  // malloc'd when own; free with FreeBuffer once taken
  uint32_t caller_capacity = 0;
  uint8_t* caller_buffer = nullptr;
  plat::Thread worker;  // one per started disk read
  bool worker_started = false;
  bool buffer_taken = false;
  std::atomic<bool> stop{false};
  uint32_t chunk_size = kDataFileChunkSize;
  uint32_t chunk_pause_ms = 0;
  // Pack source: the pack and this reader's own copy of its entry.
  CFilePac_File* pack = nullptr;
  FilePacEntry entry;
  int64_t entry_index = -1;
};

void DataFileReaderInit(DataFileReader* reader);
void DataFileReaderDestroy(DataFileReader* reader);
// Pack first (unless disk_only), then disk; the position starts at 0.
bool FileReaderOpen(DataFileReader* reader, const char* path, bool disk_only = false);
// The block stays the caller's; it must outlive the reader's use of it.
bool FileReaderOpenMemory(DataFileReader* reader, const void* base, uint32_t size);
uint32_t FileReaderGetSize(DataFileReader* reader);
// origin 1: from the position, 2: from the end, other: from the start. A result below 0
// becomes 0; a position past the end reads nothing.
uint32_t FileReaderSeek(DataFileReader* reader, int32_t offset, int32_t origin);
// size 0: the whole rest. Without a caller buffer the reader reads into its own buffer
// (whole 4096-byte pages plus 8 bytes, zero bytes behind the data).
bool FileReaderStartRead(DataFileReader* reader, uint32_t size, void* caller_buffer,
                         uint32_t capacity);
// The same read, ended when this returns: a disk file's chunks are read on this thread.
bool FileReaderRead(DataFileReader* reader, void* caller_buffer, uint32_t capacity,
                    uint32_t size);
// Waits for the worker of a started read (none for pack and memory sources).
bool FileReaderWait(DataFileReader* reader);
// The buffer of the last read becomes the caller's; the reader no longer frees it.
uint8_t* FileReaderTakeBuffer(DataFileReader* reader);
void FileReaderClose(DataFileReader* reader);
