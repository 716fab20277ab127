// The key store file: UTF-8 text, a "[key]" line and then "name=value" lines per key;
// "%", "=", brackets and control bytes are written as %XX so any text survives a line.
#include "platform/desktop/KeyStore.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/desktop/Folders.h"
#include "platform/sys/Charset.h"
#include "platform/sys/File.h"

namespace plat {
namespace {

// Keeps keys and their string values in one text file, read whole into a vector and, for a change,
// written back whole. The key methods take the lock first, then load, look the key up and, for a
// write, save before the lock ends with the scope; loading before locking could lose another
// process's change. Texts are CP932 in memory and UTF-8 in the file, converted in Load and Save.
struct Value {
  std::string name, text;  // CP932
};
struct Key {
  std::string name;  // CP932
  std::vector<Value> values;
};
using Store = std::vector<Key>;

// Load splits a line at its first "=", so "=" is escaped in names alone: the name "a=b" is stored
// as "a%3Db", while a value keeps "a=b". Escaped brackets stop a value line from passing for a
// "[key]" line.
std::string Escape(std::string_view utf8, bool is_name) {
  std::string out;
  for (unsigned char c : utf8) {
    bool esc = c < 0x20 || c == 0x7F || c == '%' || (is_name && (c == '=' || c == '[' || c == ']'));
    if (esc) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A "%" without two hex digits after it is kept as it stands. "%3D" gives 3 * 16 + 13 = 61,
    // the "=" sign.
    if (s[i] == '%' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
      out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// An unreadable or missing file is an empty store; lines that fit no form are dropped.
Store Load(const std::string& path) {
  Store store;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Save writes a carriage return inside a text as %0D, so a bare one here is taken as part of a
    // CRLF line ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      store.push_back({Utf8ToCp932(Unescape(line.substr(1, line.size() - 2))), {}});
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || store.empty()) continue;
    store.back().values.push_back({Utf8ToCp932(Unescape(line.substr(0, eq))),
                                   Utf8ToCp932(Unescape(line.substr(eq + 1)))});
  }
  return store;
}

bool Save(const std::string& path, const Store& store) {
  // Load skips "#" lines, so this header is written anew by each save and other comment lines do
  // not survive one.
  std::string text = "# TVOS installer key store\n";
  for (const Key& k : store) {
    text += "[" + Escape(Cp932ToUtf8(k.name), true) + "]\n";
    for (const Value& v : k.values) {
      text += Escape(Cp932ToUtf8(v.name), true) + "=" + Escape(Cp932ToUtf8(v.text), false) + "\n";
    }
  }
  return AtomicReplaceFile(Utf8ToCp932(path), text.data(), text.size());
}

Key* FindKey(Store& store, std::string_view key) {
  for (Key& k : store)
    if (SameName(k.name, key)) return &k;
  return nullptr;
}

bool HasKey(const Store& store, std::string_view key) {
  for (const Key& k : store) {
    if (SameName(k.name, key)) return true;
    // The "\" test keeps "SOFT" from matching "SOFTWARE\maker", while "SOFTWARE" does match it.
    if (k.name.size() > key.size() && k.name[key.size()] == '\\' &&
        SameName(std::string_view(k.name).substr(0, key.size()), key))
      return true;
  }
  return false;
}

bool ValidName(std::string_view name) { return !name.empty(); }

// One exclusive lock per store, on a file beside it (the store itself is replaced by
// rename, so its own inode cannot carry the lock).
class StoreLock {
 public:
  explicit StoreLock(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
      CreateDirectories(Utf8ToCp932(path.substr(0, slash)));
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Waits until the other holder is done. The lock belongs to this one open of the file, so a
    // second StoreLock on the same path waits even within one thread: code holding one must not
    // call another method that locks the same store.
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

std::string KeyStore::DefaultPath() { return ConfigFolderUtf8() + "/tvos/keystore"; }

bool KeyStore::CreateKey(std::string_view key, bool* existed) {
  if (!ValidName(key)) return false;
  StoreLock lock(path_);
  if (!lock.ok()) return false;
  Store store = Load(path_);
  bool had = HasKey(store, key);
  if (existed) *existed = had;
  // had can be true through a key below this one; the key then still gets its own entry. Only an
  // exact match needs no write.
  if (FindKey(store, key)) return true;
  store.push_back({std::string(key), {}});
  return Save(path_, store);
}

bool KeyStore::KeyExists(std::string_view key) const {
  StoreLock lock(path_);
  return lock.ok() && HasKey(Load(path_), key);
}

bool KeyStore::SetString(std::string_view key, std::string_view name, std::string_view value) {
  // One byte is kept for the NUL, so 511 bytes is the longest text accepted.
  if (!ValidName(key) || value.size() + 1 > kMaxValueBytes) return false;
  StoreLock lock(path_);
  if (!lock.ok()) return false;
  Store store = Load(path_);
  Key* k = FindKey(store, key);
  if (!k) {
    store.push_back({std::string(key), {}});
    // Taken after push_back, which may move the whole vector.
    k = &store.back();
  }
  bool found = false;
  for (Value& v : k->values) {
    if (SameName(v.name, name)) {
      v.text = std::string(value);
      found = true;
      break;
    }
  }
  if (!found) k->values.push_back({std::string(name), std::string(value)});
  return Save(path_, store);
}

bool KeyStore::GetString(std::string_view key, std::string_view name, std::string& value) const {
  StoreLock lock(path_);
  if (!lock.ok()) return false;
  Store store = Load(path_);
  Key* k = FindKey(store, key);
  if (!k) return false;
  for (const Value& v : k->values) {
    if (SameName(v.name, name)) {
      // The file can hold a longer text than SetString accepts, for instance after an edit by
      // hand. The caller's value is left untouched on failure.
      if (v.text.size() + 1 > kMaxValueBytes) return false;
      value = v.text;
      return true;
    }
  }
  return false;
}

}  // namespace plat
