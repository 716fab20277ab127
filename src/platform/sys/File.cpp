// POSIX file access under the game's paths.
#include "platform/sys/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/sys/Charset.h"
#include "platform/sys/Path.h"

namespace plat {
namespace {

std::mutex g_hook_mutex;
std::function<bool(const std::string&)> g_write_fault;

bool WriteFaults(const std::string& disk_path) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  // The hook runs under the lock, so it must not set a hook or write through this layer itself, or
  // it would deadlock. With no hook set, no write faults.
  return g_write_fault && g_write_fault(disk_path);
}

std::string Disk(std::string_view cp932) {
  auto p = ResolvePath(cp932);
  // Empty marks a path that cannot be resolved, which every caller tests for. An empty input is no
  // such case: it resolves to ".".
  return p ? *p : std::string();
}

// write() may take fewer bytes than asked, so this goes on until all are out and retries after a
// signal. On false, part of the data may already be written.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t w = write(fd, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

// "a/b.dat" gives "a", "/b.dat" gives "/" and "b.dat" gives ".".
std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void SetWriteFaultHook(std::function<bool(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_write_fault = std::move(hook);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The own descriptor is closed before it is overwritten, or it would leak; other then gets -1
    // so that its destructor does not close the moved one.
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

bool FileHandle::Open(std::string_view cp932_path, Mode mode) {
  // A file already open is closed even if the new open fails.
  Close();
  path_ = Disk(cp932_path);
  if (path_.empty()) return false;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead: flags |= O_RDONLY; break;
    case Mode::kWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case Mode::kReadWrite: flags |= O_RDWR | O_CREAT; break;
  }
  fd_ = open(path_.c_str(), flags, 0644);
  if (fd_ < 0) return false;
  struct stat st;
  // Linux lets a folder be opened for reading, so the type is checked here and folders are
  // refused.
  if (fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    Close();
    return false;
  }
  return true;
}

void FileHandle::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// Loops over short reads, so a result below n means the end of the file was reached. An error
// gives -1 even after some bytes arrived, with the position already moved.
int64_t FileHandle::Read(void* dst, size_t n) {
  if (fd_ < 0) return -1;
  size_t done = 0;
  char* p = static_cast<char*>(dst);
  while (done < n) {
    ssize_t r = read(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

int64_t FileHandle::ReadAt(void* dst, size_t n, int64_t offset) {
  if (fd_ < 0 || offset < 0) return -1;
  size_t done = 0;
  char* p = static_cast<char*>(dst);
  while (done < n) {
    ssize_t r = pread(fd_, p + done, n - done, offset + static_cast<int64_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

int64_t FileHandle::Write(const void* src, size_t n) {
  if (fd_ < 0) return -1;
  // Asked before any byte goes out, with the errno of a full disk. Open does not ask the hook, so
  // kWrite has truncated the file by then.
  if (WriteFaults(path_)) {
    errno = ENOSPC;
    return -1;
  }
  return WriteAll(fd_, src, n) ? static_cast<int64_t>(n) : -1;
}

int64_t FileHandle::Seek(int64_t offset, int whence) {
  if (fd_ < 0) return -1;
  // Any whence other than 0 or 1 counts as the end.
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  off_t r = lseek(fd_, offset, w);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t FileHandle::Tell() { return Seek(0, 1); }

int64_t FileHandle::Size() {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileHandle::Flush() { return fd_ >= 0 && fsync(fd_) == 0; }

bool FileExists(std::string_view cp932_path) {
  std::string p = Disk(cp932_path);
  struct stat st;
  // stat follows links, so a dangling link counts as missing; a folder counts as existing.
  return !p.empty() && stat(p.c_str(), &st) == 0;
}

bool IsDirectory(std::string_view cp932_path) {
  std::string p = Disk(cp932_path);
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectory(std::string_view cp932_path) {
  std::string p = Disk(cp932_path);
  if (p.empty()) return false;
  if (mkdir(p.c_str(), 0755) == 0) return true;
  struct stat st;
  // errno is compared before stat can overwrite it. An existing plain file of that name gives
  // false.
  return errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(std::string_view cp932_path) {
  std::string p = Disk(cp932_path);
  if (p.empty()) return false;
  // Starts at 1 to pass over a leading slash; "a/b" makes "a", then "a/b".
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string part = p.substr(0, i);
      // EEXIST may also mean a plain file is in the way; the next level or the final stat then
      // fails.
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(std::string_view cp932_path) {
  std::string p = Disk(cp932_path);
  return !p.empty() && unlink(p.c_str()) == 0;
}

int64_t FileSize(std::string_view cp932_path) {
  std::string p = Disk(cp932_path);
  struct stat st;
  if (p.empty() || stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool ReadWholeFile(std::string_view cp932_path, std::vector<uint8_t>& out) {
  FileHandle f;
  if (!f.Open(cp932_path, FileHandle::Mode::kRead)) return false;
  int64_t size = f.Size();
  if (size < 0) return false;
  out.resize(static_cast<size_t>(size));
  // A file that shrank since Size() gives false. out has been resized by then; only a failed open
  // or size query leaves it untouched.
  return f.Read(out.data(), out.size()) == size;
}

namespace {

// Whether the regular file at the path holds exactly these bytes.
bool HoldsBytes(const std::string& path, const void* data, size_t size) {
  struct stat st;
  // A different length settles it without reading.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != size) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto* want = static_cast<const uint8_t*>(data);
  uint8_t buf[65536];
  size_t at = 0;
  bool same = true;
  while (same && at < size) {
    const ssize_t n = read(fd, buf, std::min(sizeof buf, size - at));
    // An error or early end counts as different, which costs the caller no more than a rewrite.
    if (n <= 0) {
      same = false;
      break;
    }
    same = std::memcmp(buf, want + at, static_cast<size_t>(n)) == 0;
    at += static_cast<size_t>(n);
  }
  close(fd);
  return same;
}

}  // namespace

bool AtomicReplaceFile(std::string_view cp932_path, const void* data, size_t size) {
  std::string target = Disk(cp932_path);
  if (target.empty() || target.back() == '/') return false;
  // Asked before the comparison, so an injected fault shows even when the contents would not
  // change.
  if (WriteFaults(target)) return false;
  // A file that holds these bytes already stays as it is: no write and no sync, so that
  // a start that changes nothing costs the disk nothing.
  if (HoldsBytes(target, data, size)) return true;
  // Kept in the target's folder because rename works only within one file system; mkstemp fills in
  // the X's in place.
  std::string tmpl = target + ".tmpXXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return false;
  // Synced before the rename, or a crash could leave the target's name on data that never reached
  // the disk.
  bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
  // mkstemp creates the file with mode 0600, so the old file's permissions are carried over, or
  // 0644 set for a new one.
  struct stat old;
  if (ok && stat(target.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  else if (ok) fchmod(fd, 0644);
  // close() stands first so that it runs even when ok is already false.
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(tmpl.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(tmpl.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself durable. The target is already replaced, so a
  // failure here does not change the result.
  int dfd = open(DirOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

std::vector<FoundFile> FindFiles(std::string_view cp932_pattern) {
  std::vector<FoundFile> out;
  FindFiles(cp932_pattern, &out);
  return out;
}

bool FindFiles(std::string_view cp932_pattern, std::vector<FoundFile>* found) {
  std::vector<FoundFile>& out = *found;
  out.clear();
  // Separators are converted first: a raw search for a backslash could hit the second byte of a
  // Shift-JIS character.
  std::string slashed = SlashPath(cp932_pattern);
  size_t slash = slashed.rfind('/');
  std::string dir_part = slash == std::string::npos ? "." : slashed.substr(0, slash);
  // Disk names are matched as UTF-8, while dir_part stays CP932 because Disk() converts it.
  std::string pattern = Cp932ToUtf8(slash == std::string::npos ? slashed : slashed.substr(slash + 1));
  // As on Windows, "*.*" also matches names without a dot.
  if (pattern == "*.*") pattern = "*";
  if (dir_part.empty()) dir_part = "/";
  std::string dir = Disk(dir_part);
  if (dir.empty()) return false;
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    std::string cp932 = Utf8ToCp932(name);
    // A name that does not survive the round trip holds characters CP932 lacks, now turned to "?".
    if (Cp932ToUtf8(cp932) != name) continue;
    struct stat st;
    std::string full = dir + "/" + name;
    // Skips entries deleted meanwhile and dangling links.
    if (stat(full.c_str(), &st) != 0) continue;
    out.push_back({std::move(cp932), S_ISDIR(st.st_mode), static_cast<int64_t>(st.st_size)});
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return true;
}

}  // namespace plat
