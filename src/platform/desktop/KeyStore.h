// The installer's registry: keys and string values kept in one text file under the XDG
// config folder, each change read, made and written back whole under a file lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

class KeyStore {
 public:
  // A value is held with its terminating NUL in at most this many bytes (CP932).
  static constexpr size_t kMaxValueBytes = 512;

  // $XDG_CONFIG_HOME/tvos/keystore (UTF-8).
  static std::string DefaultPath();
  explicit KeyStore(std::string utf8_path = DefaultPath()) : path_(std::move(utf8_path)) {}

  // Key names are CP932 with "\" between levels ("SOFTWARE\maker\title"); ASCII case is
  // ignored, as the registry does. A key exists when it or a key below it was created.
  // Creates the key (the levels above it exist with it); existed tells whether it did.
  bool CreateKey(std::string_view key, bool* existed = nullptr);
  bool KeyExists(std::string_view key) const;
  // Creates the key when missing. False when the value does not fit or nothing could be
  // written; the stored file then stays as it was.
  bool SetString(std::string_view key, std::string_view name, std::string_view value);
  // False when the key or value is missing or the value does not fit.
  bool GetString(std::string_view key, std::string_view name, std::string& value) const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace plat
