// lstat-based listing, mmap views, chmod and symlink copies.
#include "platform/desktop/TreeCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/sys/Charset.h"
#include "platform/sys/Path.h"

namespace plat {
namespace {

// Lists folders, maps files and copies modes and links, taking CP932 paths and working on the disk
// paths they resolve to. Each operation resolves its paths here first and treats an empty result
// as failure. Links are examined as links, so a tree walk built on this does not wander out
// through one.
std::string Disk(std::string_view cp932) {
  auto p = ResolvePath(cp932);
  return p ? *p : std::string();
}

}  // namespace

std::optional<std::vector<FolderEntry>> ListFolderEntries(std::string_view cp932_folder) {
  std::string dir = Disk(cp932_folder);
  if (dir.empty()) return std::nullopt;
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<FolderEntry> out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    FolderEntry fe;
    fe.name = Utf8ToCp932(name);
    // The disk name goes into the path as read; the CP932 form is only for the caller.
    if (lstat((dir + "/" + name).c_str(), &st) != 0) {
      fe.kind = EntryKind::kOther;
    } else if (S_ISLNK(st.st_mode)) {
      fe.kind = EntryKind::kLink;
    } else if (S_ISDIR(st.st_mode)) {
      fe.kind = EntryKind::kFolder;
    } else if (S_ISREG(st.st_mode)) {
      fe.kind = EntryKind::kFile;
      fe.size = static_cast<uint64_t>(st.st_size);
    }
    fe.mode = st.st_mode & 0777;
    out.push_back(std::move(fe));
  }
  closedir(d);
  // readdir gives no fixed order; sorting by the CP932 bytes makes the listing repeatable.
  std::sort(out.begin(), out.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return out;
}

bool MappedFile::Open(std::string_view cp932_path) {
  // The old view goes first, so a failed Open leaves the object empty instead of showing the
  // previous file.
  Close();
  std::string p = Disk(cp932_path);
  if (p.empty()) return false;
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    close(fd);
    return false;
  }
  void* m = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid without the descriptor.
  close(fd);
  if (m == MAP_FAILED) return false;
  data_ = static_cast<const uint8_t*>(m);
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

void MappedFile::Close() {
  if (data_) munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
  data_ = nullptr;
  size_ = 0;
}

bool CopyFileMode(std::string_view cp932_src, std::string_view cp932_dst) {
  std::string s = Disk(cp932_src), d = Disk(cp932_dst);
  struct stat st;
  if (s.empty() || d.empty() || lstat(s.c_str(), &st) != 0) return false;
  // The mask drops the set-id and sticky bits: 04755 becomes 0755.
  return chmod(d.c_str(), st.st_mode & 0777) == 0;
}

bool CopySymlink(std::string_view cp932_src, std::string_view cp932_dst) {
  std::string s = Disk(cp932_src), d = Disk(cp932_dst);
  if (s.empty() || d.empty()) return false;
  std::string target(4096, '\0');
  ssize_t n = readlink(s.c_str(), target.data(), target.size());
  // readlink cuts a long target without an error, so a full buffer counts as failure; 4095 bytes
  // is the longest target copied.
  if (n < 0 || static_cast<size_t>(n) >= target.size()) return false;
  target.resize(static_cast<size_t>(n));
  struct stat st;
  if (lstat(d.c_str(), &st) == 0) {
    // symlink does not replace an existing name, so it is removed first; a folder is refused. The
    // source was read before this, so an unreadable link costs nothing at dst.
    if (S_ISDIR(st.st_mode) || unlink(d.c_str()) != 0) return false;
  }
  return symlink(target.c_str(), d.c_str()) == 0;
}

}  // namespace plat
