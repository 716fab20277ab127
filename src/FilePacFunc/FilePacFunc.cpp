// Whole-file access. Until the pack archives are registered this reads the disk only.
#include "FilePacFunc/FilePacFunc.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sys/File.h"

bool FileExists(const char* path) {
  return path && plat::FileExists(path) && !plat::IsDirectory(path);
}

uint32_t GetFileSizeByName(const char* path) {
  if (!path) return 0;
  int64_t size = plat::FileSize(path);
  return size > 0 && size <= 0xFFFFFFFF ? static_cast<uint32_t>(size) : 0;
}

uint8_t* LoadWholeFile(const char* path) {
  if (!path) return nullptr;
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes)) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(bytes.size() + 2));
  if (!block) return nullptr;
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  block[bytes.size()] = 0;
  block[bytes.size() + 1] = 0;
  return block;
}

char* LoadFileToMemory(const char* path) {
  return reinterpret_cast<char*>(LoadWholeFile(path));
}
