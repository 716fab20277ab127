// The installer's registry entries (the key store here): the application key with the
// install folder and the uninstall entry.
#pragma once

#include <cstdint>
#include <string>

struct RegistryKeyPaths {
  std::string maker;
  std::string title;
  // An empty title adds no level: the keys are then the maker's and the uninstall list's.
  std::string applicationPath;  // maker + "\" + title
  std::string uninstallPath;    // "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\" + title
  int32_t mode = 2;             // 2 application keys, 3 uninstall key

  // The full key name of a level (1 to 3) in the current mode.
  std::string KeyName(int level) const;
  // 1 or 0; existed tells whether the key was there before.
  int CreateKeyAt(int level, bool* existed);
  // Level 3 of the current mode; the key is created when missing.
  int WriteStringValue(const char* name, const std::string& text);
  // 1 with the text (at most 512 bytes with its end), or 0.
  int ReadStringValue(const char* name, std::string& text) const;
};

struct InstallRegistryKeys : RegistryKeyPaths {
  void InitInstallRegistryKeys(const std::string& app_title);
  int CreateAppKeys(bool* existed);
  int CreateUninstallKey();
  int WriteDisplayName(const std::string& name);
  int WriteDisplayIcon(const std::string& path);
  int WriteUninstallString(const std::string& command);
};

// The text written as "ShortcutName" (set by the shortcut step).
extern std::string ShortcutNameValue;

// 1 or 0, stopping at the first failure. The uninstall entry is written only when the
// install folder holds the uninstaller it names.
int WriteInstallRegistry(const std::string& install_folder);
