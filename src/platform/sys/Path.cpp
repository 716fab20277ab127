// Path translation: separators, Shift-JIS to UTF-8, folding and case-insensitive lookup.
#include "platform/sys/Path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

#include "platform/sys/Charset.h"

namespace plat {

std::string SlashPath(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    // The second byte of a pair may be 0x5C, the backslash: 0x83 0x5C is one character and is
    // copied whole. A lead byte at the very end is copied alone.
    if (IsSjisLeadByte(c) && i + 1 < in.size()) {
      out += in[i];
      out += in[++i];
      continue;
    }
    out += c == '\\' ? '/' : in[i];
  }
  return out;
}

namespace {

bool Exists(const std::string& p) {
  struct stat st;
  // lstat does not follow links, so a dangling link keeps its exact spelling.
  return lstat(p.c_str(), &st) == 0;
}

// The entry of folder `dir` whose name equals `name` ignoring ASCII case; the
// alphabetically first when several do, so the choice does not depend on the disk order.
std::optional<std::string> FindCaseless(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      if (!best || *best > e->d_name) best = e->d_name;
    }
  }
  closedir(d);
  return best;
}

}  // namespace

// Splits the path and settles "." and ".." by text alone, then walks the disk part by part to
// adopt the spelling found there.
std::optional<std::string> ResolveUtf8Path(std::string_view path) {
  bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view comp = path.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      // "a/../b" becomes "b"; "/../b" stays at the root as "/b"; a relative "../b" has no result.
      if (!parts.empty()) {
        parts.pop_back();
      } else if (!absolute) {
        return std::nullopt;
      }
      continue;
    }
    parts.emplace_back(comp);
  }
  std::string out = absolute ? "/" : "";
  bool searching = true;
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string base = out;
    std::string candidate = out + (out.empty() || out == "/" ? "" : "/") + parts[k];
    // An exact match wins over one that differs in case.
    if (searching && !Exists(candidate)) {
      if (auto found = FindCaseless(base.empty() ? "." : base, parts[k])) {
        candidate = base + (base.empty() || base == "/" ? "" : "/") + *found;
      } else {
        // Nothing can exist below a missing part, so the rest keeps the caller's spelling, as a
        // file about to be created needs.
        searching = false;
      }
    }
    out = candidate;
  }
  if (out.empty()) out = ".";
  bool trailing = !path.empty() && path.back() == '/';
  // Splitting dropped the final slash; AtomicReplaceFile relies on it to refuse folder paths.
  if (trailing && out != "/" && out != ".") out += '/';
  return out;
}

std::optional<std::string> ResolvePath(std::string_view cp932) {
  // Separators go first, as the lead byte test only holds for CP932 bytes.
  return ResolveUtf8Path(Cp932ToUtf8(SlashPath(cp932)));
}

}  // namespace plat
