// The installer's places on a freedesktop system: where programs go, the menu and desktop
// folders for its entries, the config folder of the key store, and the free disk space.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// All results are CP932 texts of absolute disk paths without a trailing "/".
// The folder programs are installed under: $XDG_DATA_HOME (default ~/.local/share), or
// /opt when run as root without XDG_DATA_HOME set.
std::string ProgramFilesFolder();
// The menu's entries: $XDG_DATA_HOME/applications, or /usr/local/share/applications when
// run as root without XDG_DATA_HOME.
std::string ApplicationsFolder();
// XDG_DESKTOP_DIR of ~/.config/user-dirs.dirs, else ~/Desktop.
std::string DesktopFolder();
// $XDG_CONFIG_HOME (default ~/.config), UTF-8.
std::string ConfigFolderUtf8();

// Bytes free for this user on the file system that holds the path (its nearest existing
// folder when it does not exist yet). False when nothing of it can be found.
bool FreeDiskBytes(std::string_view cp932_path, uint64_t& bytes);
// Tests: every file system has this much free (a negative value: the real answers again).
void SetFreeDiskBytesForTests(int64_t bytes);

}  // namespace plat
