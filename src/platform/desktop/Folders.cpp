// XDG base and user folders, and statvfs.
#include "platform/desktop/Folders.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "platform/sys/Charset.h"
#include "platform/sys/Path.h"

namespace plat {
namespace {

// Finds per-user or system-wide folders from the environment, with the password database as a
// fallback for the home folder, and measures free disk space. Paths are built in UTF-8 and
// converted to CP932 at the public functions, except ConfigFolderUtf8.
std::string Home() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (passwd* pw = getpwuid(getuid())) return pw->pw_dir ? pw->pw_dir : "/";
  return "/";
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  // Relative values are ignored, as XDG base folders must be absolute.
  return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string StripSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// A negative value means that the real disk is asked.
std::atomic<int64_t> g_free_for_tests{-1};

// Root installs system-wide unless an absolute XDG_DATA_HOME names another place.
bool RootWithoutXdgData() { return geteuid() == 0 && Env("XDG_DATA_HOME").empty(); }

std::string DataHome() {
  std::string d = Env("XDG_DATA_HOME");
  return StripSlash(d.empty() ? Home() + "/.local/share" : d);
}

}  // namespace

std::string ConfigFolderUtf8() {
  std::string d = Env("XDG_CONFIG_HOME");
  return StripSlash(d.empty() ? Home() + "/.config" : d);
}

std::string ProgramFilesFolder() {
  return Utf8ToCp932(RootWithoutXdgData() ? std::string("/opt") : DataHome());
}

std::string ApplicationsFolder() {
  return Utf8ToCp932(RootWithoutXdgData() ? std::string("/usr/local/share/applications")
                                          : DataHome() + "/applications");
}

std::string DesktopFolder() {
  // user-dirs.dirs lines read XDG_DESKTOP_DIR="$HOME/Desktop" (shell quoting, $HOME only).
  std::ifstream in(ConfigFolderUtf8() + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    // The match starts at column 0, so commented-out lines are passed over.
    if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
    std::string v = line.substr(key.size(), line.size() - key.size() - 1);
    // With a home of /home/u, $HOME/Desk becomes /home/u/Desk. A result that is not absolute is
    // skipped and the search goes on.
    if (v.compare(0, 5, "$HOME") == 0) v = Home() + v.substr(5);
    if (!v.empty() && v[0] == '/') return Utf8ToCp932(StripSlash(v));
  }
  return Utf8ToCp932(StripSlash(Home()) + "/Desktop");
}

void SetFreeDiskBytesForTests(int64_t bytes) { g_free_for_tests = bytes; }

bool FreeDiskBytes(std::string_view cp932_path, uint64_t& bytes) {
  if (int64_t forced = g_free_for_tests; forced >= 0) {
    bytes = static_cast<uint64_t>(forced);
    return true;
  }
  auto disk = ResolvePath(cp932_path);
  if (!disk) return false;
  std::string p = *disk;
  // The path need not exist yet: /a/b/c falls back to /a/b, then /a, then /, until one can be
  // measured.
  for (;;) {
    struct statvfs st;
    if (statvfs(p.c_str(), &st) == 0) {
      // Counts the blocks open to ordinary users, not those reserved for root.
      bytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
      return true;
    }
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) {
      if (p == ".") return false;
      p = ".";
    } else {
      p = slash == 0 ? "/" : p.substr(0, slash);
      // The root has no parent to try, so the climb must end here if it fails.
      if (p == "/" && statvfs("/", &st) != 0) return false;
    }
  }
}

}  // namespace plat
