// Keys and values of an install, written through the layer's key store.
#include "installer/SetupRegistry.h"

#include "installer/InstallPaths.h"
#include "installer/SetupData.h"
#include "platform/desktop/KeyStore.h"

std::string ShortcutNameValue = "NULL";

namespace {
constexpr char kUninstallRoot[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
}

std::string RegistryKeyPaths::KeyName(int level) const {
  if (mode == 3) return level < 3 ? std::string(kUninstallRoot) : uninstallPath;
  if (level <= 1) return "SOFTWARE";
  if (level == 2) return "SOFTWARE\\" + maker;
  return "SOFTWARE\\" + applicationPath;
}

int RegistryKeyPaths::CreateKeyAt(int level, bool* existed) {
  plat::KeyStore store;
  return store.CreateKey(KeyName(level), existed) ? 1 : 0;
}

int RegistryKeyPaths::WriteStringValue(const char* name, const std::string& text) {
  plat::KeyStore store;
  return store.SetString(KeyName(3), name, text) ? 1 : 0;
}

int RegistryKeyPaths::ReadStringValue(const char* name, std::string& text) const {
  plat::KeyStore store;
  return store.GetString(KeyName(3), name, text) ? 1 : 0;
}

void InstallRegistryKeys::InitInstallRegistryKeys(const std::string& app_title) {
  maker = InstallSettings.maker;
  title = app_title;
  // With an empty title the name would end in a separator, which names the key above.
  applicationPath = title.empty() ? maker : maker + "\\" + title;
  uninstallPath = title.empty() ? std::string(kUninstallRoot) : std::string(kUninstallRoot) + "\\" + title;
  mode = 2;
}

int InstallRegistryKeys::CreateAppKeys(bool* existed) {
  // The key names come from the setup data: each must stay one level of the tree.
  if (!IsSinglePathComponent(maker) || !IsSingleOrEmptyPathComponent(title)) return 0;
  if (!CreateKeyAt(2, nullptr)) return 0;
  return CreateKeyAt(3, existed);
}

int InstallRegistryKeys::CreateUninstallKey() {
  if (!IsSingleOrEmptyPathComponent(title)) return 0;
  mode = 3;
  int r = CreateKeyAt(3, nullptr);
  mode = 2;
  return r;
}

int InstallRegistryKeys::WriteDisplayName(const std::string& name) {
  mode = 3;
  int r = WriteStringValue("DisplayName", name == "default" ? title + " アンインストール" : name);
  mode = 2;
  return r;
}

int InstallRegistryKeys::WriteDisplayIcon(const std::string& path) {
  if (path.empty()) return 1;
  mode = 3;
  int r = WriteStringValue("DisplayIcon", path);
  mode = 2;
  return r;
}

int InstallRegistryKeys::WriteUninstallString(const std::string& command) {
  mode = 3;
  int r = WriteStringValue("UnInstallString", command);
  mode = 2;
  return r;
}

int WriteInstallRegistry(const std::string& install_folder) {
  const InstallSettingsRecord& s = InstallSettings;
  InstallRegistryKeys keys;
  keys.InitInstallRegistryKeys(s.title);
  if (!keys.CreateAppKeys(nullptr)) return 0;
  if (!keys.WriteStringValue("Path", install_folder)) return 0;
  if (!keys.WriteStringValue("ShortcutName", ShortcutNameValue)) return 0;
  // The system's list of installed programs gets an entry only for an uninstaller that
  // the installed tree holds: one that cannot run would be a dead entry.
  const std::string uninstaller = JoinInstallPath(install_folder, s.uninstaller);
  if (!IsInstalledFile(uninstaller)) return 1;
  if (!keys.CreateUninstallKey()) return 0;
  if (!keys.WriteDisplayName("default")) return 0;
  if (!keys.WriteDisplayIcon(JoinInstallPath(install_folder, s.mainProgram))) return 0;
  std::string command = uninstaller + " " + s.uninstallerSwitch +
                        "\"" + JoinInstallPath(install_folder, s.uninstallerData) + "\"";
  return keys.WriteUninstallString(command);
}
