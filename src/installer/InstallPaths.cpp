// Installer path texts (Shift-JIS aware).
#include "installer/InstallPaths.h"

#include <vector>

#include "platform/sys/File.h"

namespace {

// Splits, joins and checks paths as raw Shift-JIS bytes. A double-byte character can end in 0x5C,
// the code of a backslash, so the splitter and the end test step over such pairs whole. The name
// and folder checks judge the components the splitter returns; only the last function asks the
// disk.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Components split at "\" and "/" outside double-byte characters.
std::vector<std::string> Components(const std::string& path) {
  // Starting with one empty component means an empty path still gives one, and "a/" gives "a" and
  // "".
  std::vector<std::string> out(1);
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLead(c) && i + 1 < path.size()) {
      out.back() += path[i];
      out.back() += path[++i];
    } else if (c == '\\' || c == '/') {
      out.emplace_back();
    } else {
      out.back() += path[i];
    }
  }
  return out;
}

}  // namespace

bool EndsWithSeparator(const std::string& path) {
  bool last_sep = false;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLead(c) && i + 1 < path.size()) {
      ++i;
      last_sep = false;
    } else {
      last_sep = c == '\\' || c == '/';
    }
  }
  return last_sep;
}

std::string JoinInstallPath(const std::string& folder, const std::string& name) {
  size_t start = 0;
  while (start < name.size() && (name[start] == '\\' || name[start] == '/')) ++start;
  std::string out = folder;
  // An empty folder has no separator at its end, so the result is then "/" + name.
  if (!EndsWithSeparator(out)) out += '/';
  return out + name.substr(start);
}

bool IsSinglePathComponent(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('\0') != std::string::npos) return false;
  // A trailing separator fails too, as "a/" splits in two.
  return Components(name).size() == 1;
}

bool IsSingleOrEmptyPathComponent(const std::string& name) { return name.empty() || IsSinglePathComponent(name); }

bool IsRelativeBelow(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  // Whole components are compared: "a/../b" fails, "..a" passes.
  for (const std::string& c : Components(path)) {
    if (c == "..") return false;
  }
  return true;
}

bool IsInstalledFile(const std::string& path) { return plat::FileExists(path) && !plat::IsDirectory(path); }
