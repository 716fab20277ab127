// What the installer's copy needs of the file system beyond plain files: a folder listing
// that does not follow symbolic links, read-only mapped views, file modes and links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class EntryKind { kFile, kFolder, kLink, kOther };

struct FolderEntry {
  std::string name;  // CP932
  EntryKind kind = EntryKind::kOther;
  uint64_t size = 0;  // files only
  uint32_t mode = 0;  // permission bits
};

// The entries of one folder ("." and ".." left out), sorted by name; the entries
// themselves, links not followed. nullopt when the folder cannot be listed.
std::optional<std::vector<FolderEntry>> ListFolderEntries(std::string_view cp932_folder);

// A whole file mapped read-only. An empty file cannot be mapped.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Close(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool Open(std::string_view cp932_path);
  void Close();
  const uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

// Gives dst the read, write and run bits of src (set-id bits are not carried over).
bool CopyFileMode(std::string_view cp932_src, std::string_view cp932_dst);
// Makes dst a symbolic link with the same target as the link src, replacing a file or
// link already there.
bool CopySymlink(std::string_view cp932_src, std::string_view cp932_dst);

}  // namespace plat
