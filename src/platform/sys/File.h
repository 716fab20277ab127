// Files on disk by game path (CP932, Windows separators): open, read, write, seek, folder
// creation and search, and the atomic replace through which every saved file is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class FileHandle {
 public:
  enum class Mode { kRead, kWrite /* create or truncate */, kAppend, kReadWrite };

  FileHandle() = default;
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
  }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool Open(std::string_view cp932_path, Mode mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Bytes read or written, or -1 on failure.
  int64_t Read(void* dst, size_t n);
  int64_t Write(const void* src, size_t n);
  // Reads n bytes at an absolute offset without moving the file position.
  int64_t ReadAt(void* dst, size_t n, int64_t offset);
  // whence: 0 begin, 1 current, 2 end. Returns the new position or -1.
  int64_t Seek(int64_t offset, int whence);
  int64_t Tell();
  int64_t Size();
  bool Flush();

 private:
  int fd_ = -1;
  std::string path_;  // the disk path, for the fault hook
};

bool FileExists(std::string_view cp932_path);
bool IsDirectory(std::string_view cp932_path);
// One folder level, as CreateDirectory does; true when it exists afterwards as a folder.
bool CreateDirectory(std::string_view cp932_path);
// Every missing folder of the path.
bool CreateDirectories(std::string_view cp932_path);
bool DeleteFile(std::string_view cp932_path);
int64_t FileSize(std::string_view cp932_path);  // -1 when missing

bool ReadWholeFile(std::string_view cp932_path, std::vector<uint8_t>& out);

// Writes the bytes to a temporary file beside the target, syncs it and renames it over
// the target. On any failure the old file is left as it was and false is returned.
bool AtomicReplaceFile(std::string_view cp932_path, const void* data, size_t size);

struct FoundFile {
  std::string name;  // CP932
  bool is_directory = false;
  int64_t size = 0;
};
// Entries of one folder matching a pattern with "*" and "?" in its last component
// (".\ReplayVS\*.rep"); ASCII case is ignored, "." and ".." are left out, and the
// result is sorted by name so that lists do not depend on the disk order.
// A name that CP932 cannot spell is left out: the game could not open it by that name.
std::vector<FoundFile> FindFiles(std::string_view cp932_pattern);
// The same, telling a folder that cannot be listed (false) from an empty one (true).
bool FindFiles(std::string_view cp932_pattern, std::vector<FoundFile>* out);

// Fault injection for tests: when the hook returns true for a disk path, writes to it
// fail as a full disk would.
void SetWriteFaultHook(std::function<bool(const std::string& disk_path)> hook);

}  // namespace plat
