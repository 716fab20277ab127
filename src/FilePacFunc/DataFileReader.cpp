// The data file reader: one object for disk files, memory blocks and pack entries. Disk
// reads go in chunks; a started read continues on a worker thread, while a read that is
// waited for at once runs its chunks on the caller's thread (the same bytes, without a
// thread start and wake-up per file, which a busy start-up pays hundreds of times).
#include "FilePacFunc/DataFileReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/sys/Clock.h"

namespace {

bool IsOpen(const DataFileReader* r) {
  switch (r->kind) {
    case kDataFileDisk: return r->file.IsOpen();
    case kDataFileMemory: return r->memory != nullptr;
    case kDataFilePack: return r->pack != nullptr;
    default: return false;
  }
}

void JoinWorker(DataFileReader* r) {
  if (!r->worker_started) return;
  r->worker.Join();
  r->worker_started = false;
}

void DiskWorker(DataFileReader* r) {
  for (;;) {
    uint32_t done = r->bytes_read.load();
    uint32_t n = std::min(r->chunk_size ? r->chunk_size : kDataFileChunkSize, r->request - done);
    int64_t got = r->file.ReadAt(r->buffer + done, n, r->position);
    // A read that transfers nothing (the file was shortened meanwhile) ends the worker:
    // the bytes read stay below the request and the caller sees a short read.
    if (got <= 0) return;
    r->position += static_cast<uint32_t>(got);
    r->bytes_read.store(done + static_cast<uint32_t>(got));
    if (r->bytes_read.load() >= r->request || r->stop.load()) return;
    if (r->chunk_pause_ms) plat::Sleep(r->chunk_pause_ms);
  }
}

}  // namespace

DataFileReader::~DataFileReader() { FileReaderClose(this); }

void DataFileReaderInit(DataFileReader* reader) {
  FileReaderClose(reader);
  reader->chunk_size = kDataFileChunkSize;
  reader->chunk_pause_ms = 0;
}

void DataFileReaderDestroy(DataFileReader* reader) { FileReaderClose(reader); }

bool FileReaderOpen(DataFileReader* reader, const char* path, bool disk_only) {
  FileReaderClose(reader);
  if (!path) return false;
  if (!disk_only) {
    if (CFilePac_File* pack = FindFileInPacks(&GameFilePacs, path)) {
      std::lock_guard<std::recursive_mutex> guard(pack->lock);
      if (pack->current >= 0) {
        reader->kind = kDataFilePack;
        reader->pack = pack;
        reader->entry_index = pack->current;
        reader->entry = pack->files[pack->current];
        reader->position = 0;
        return true;
      }
    }
  }
  if (!reader->file.Open(path, plat::FileHandle::Mode::kRead)) return false;
  // Sizes and positions are 32-bit; a larger file cannot be read correctly.
  if (reader->file.Size() > int64_t(0xFFFFFFFF)) {
    reader->file.Close();
    return false;
  }
  reader->kind = kDataFileDisk;
  reader->position = 0;
  return true;
}

bool FileReaderOpenMemory(DataFileReader* reader, const void* base, uint32_t size) {
  FileReaderClose(reader);
  reader->kind = kDataFileMemory;
  reader->memory = static_cast<const uint8_t*>(base);
  reader->total = size;
  reader->position = 0;
  return true;
}

uint32_t FileReaderGetSize(DataFileReader* reader) {
  switch (reader->kind) {
    case kDataFileMemory: return reader->total;
    case kDataFilePack: return reader->entry.size;
    case kDataFileDisk:
      if (reader->total == 0) {
        int64_t size = reader->file.Size();
        reader->total = size > 0 ? static_cast<uint32_t>(size) : 0;
      }
      return reader->total;
    default: return 0;
  }
}

uint32_t FileReaderSeek(DataFileReader* reader, int32_t offset, int32_t origin) {
  if (!IsOpen(reader)) return 0;
  int64_t base = origin == 1 ? reader->position : origin == 2 ? FileReaderGetSize(reader) : 0;
  int64_t to = std::clamp<int64_t>(base + offset, 0, 0xFFFFFFFF);
  reader->position = static_cast<uint32_t>(to);
  if (reader->kind == kDataFilePack) {
    std::lock_guard<std::recursive_mutex> guard(reader->pack->lock);
    if (reader->pack->current == reader->entry_index)
      SeekFilePacEntry(reader->pack, static_cast<int32_t>(to), 0);
  }
  return reader->position;
}

namespace {

enum class DiskRead { kOnWorker, kHere };

bool StartRead(DataFileReader* reader, uint32_t size, void* caller_buffer, uint32_t capacity, DiskRead disk) {
  if (!IsOpen(reader)) return false;
  // Every caller waits for its reads, so an earlier worker has ended; release it before
  // its buffer goes.
  JoinWorker(reader);
  reader->stop.store(false);
  uint32_t total = FileReaderGetSize(reader);
  uint32_t request = size ? std::min(size, total) : total;

  if (reader->buffer && !reader->buffer_taken) std::free(reader->buffer);
  reader->buffer = nullptr;
  reader->buffer_size = 0;
  if (!caller_buffer) {
    size_t bytes = ((size_t(total) + 4095) / 4096) * 4096 + 8;
    // Zeroed: the two zero bytes behind the data (and behind a short read) let text
    // parsers treat the block as a string.
    auto* own = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!own) return false;
    reader->buffer = own;
    reader->buffer_size = static_cast<uint32_t>(bytes);
    reader->buffer_taken = false;
    reader->caller_buffer = nullptr;
    reader->caller_capacity = 0;
  } else {
    if (capacity == 0) return false;
    request = std::min(request, capacity);
    reader->buffer = static_cast<uint8_t*>(caller_buffer);
    reader->caller_buffer = reader->buffer;
    reader->caller_capacity = capacity;
    reader->buffer_taken = true;
  }

  // A position at or past the end reads nothing.
  uint32_t rest = reader->position < total ? total - reader->position : 0;
  request = std::min(request, rest);
  reader->request = request;
  reader->bytes_read.store(0);

  switch (reader->kind) {
    case kDataFilePack: {
      uint32_t got =
          ReadFilePacData(reader->pack, reader->entry, reader->position, reader->buffer, request);
      reader->position += got;
      reader->bytes_read.store(got);
      std::lock_guard<std::recursive_mutex> guard(reader->pack->lock);
      if (reader->pack->current == reader->entry_index)
        reader->pack->position = reader->position;
      return true;
    }
    case kDataFileMemory:
      if (request) std::memcpy(reader->buffer, reader->memory + reader->position, request);
      reader->position += request;
      reader->bytes_read.store(request);
      return true;
    default:
      if (request == 0) return true;
      if (disk == DiskRead::kHere) {
        DiskWorker(reader);
        return true;
      }
      try {
        reader->worker_started = reader->worker.Start([reader] { DiskWorker(reader); });
      } catch (const std::system_error&) {
        reader->worker_started = false;
      }
      return reader->worker_started;
  }
}

}  // namespace

bool FileReaderStartRead(DataFileReader* reader, uint32_t size, void* caller_buffer,
                         uint32_t capacity) {
  return StartRead(reader, size, caller_buffer, capacity, DiskRead::kOnWorker);
}

bool FileReaderWait(DataFileReader* reader) {
  JoinWorker(reader);
  return true;
}

bool FileReaderRead(DataFileReader* reader, void* caller_buffer, uint32_t capacity,
                    uint32_t size) {
  return StartRead(reader, size, caller_buffer, capacity, DiskRead::kHere);
}

uint8_t* FileReaderTakeBuffer(DataFileReader* reader) {
  reader->buffer_taken = true;
  return reader->buffer;
}

void FileReaderClose(DataFileReader* reader) {
  if (reader->worker_started) {
    reader->stop.store(true);
    JoinWorker(reader);
  }
  reader->file.Close();
  if (reader->kind == kDataFilePack && reader->pack) {
    std::lock_guard<std::recursive_mutex> guard(reader->pack->lock);
    if (reader->pack->current == reader->entry_index) CloseFilePacEntry(reader->pack);
  }
  if (reader->buffer && !reader->buffer_taken) std::free(reader->buffer);
  reader->memory = nullptr;
  reader->position = 0;
  reader->kind = kDataFileNone;
  reader->bytes_read.store(0);
  reader->request = 0;
  reader->total = 0;
  reader->buffer_size = 0;
  reader->buffer = nullptr;
  reader->caller_capacity = 0;
  reader->caller_buffer = nullptr;
  reader->buffer_taken = false;
  reader->stop.store(false);
  reader->pack = nullptr;
  reader->entry = FilePacEntry{};
  reader->entry_index = -1;
}
