// Shortcuts of an install, as freedesktop entries.
#include "installer/SetupShortcuts.h"

#include <sstream>

#include "installer/InstallFlow.h"
#include "installer/InstallPaths.h"
#include "installer/SetupRegistry.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/Folders.h"
#include "platform/sys/File.h"

namespace {

constexpr size_t kMaxLinkPath = 259;

// A folder that exists already is fine.
bool MakeFolder(const std::string& path) { return plat::CreateDirectory(path); }

// The entry file of a shortcut name in a folder; empty when the name, which comes from
// the setup data, is no single file name. An empty name (the default main shortcut name
// of an empty title) is the extension alone, as a shortcut's would be.
std::string EntryPath(const std::string& folder, const std::string& name, const char* ext) {
  if (!IsSingleOrEmptyPathComponent(name)) return {};
  return folder + "/" + name + ext;
}

// The shown name of an entry is its file name, as a shortcut's is.
std::string EntryName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string ext = ".desktop";
  if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
    name.resize(name.size() - ext.size());
  return name;
}

}  // namespace

int CreateShellLink(const std::string& link_path, const std::string& target,
                    const std::string&, const std::string& working_folder,
                    const std::string& arguments, const std::string&, int, int) {
  if (link_path.empty() || link_path.size() > kMaxLinkPath) return 0;
  std::vector<std::string> args;
  std::istringstream words(arguments);
  for (std::string a; words >> a;) args.push_back(a);
  return plat::WriteApplicationEntry(link_path, EntryName(link_path), target, args, working_folder) ? 1 : 0;
}

int CreateInternetShortcut(const std::string& file_path, const std::string& address) {
  if (file_path.empty() || file_path.size() > kMaxLinkPath) return 0;
  return plat::WriteLinkEntry(file_path, EntryName(file_path), address) ? 1 : 0;
}

int CreateStartMenuShortcuts(ShortcutSet& set) {
  set.programsFolder = plat::ApplicationsFolder();
  if (set.programsFolder.empty() || !plat::CreateDirectories(set.programsFolder)) return 0;
  if (!IsSinglePathComponent(set.maker) || !IsSingleOrEmptyPathComponent(set.menuFolderName)) return 0;
  std::string maker_folder = set.programsFolder + "/" + set.maker;
  std::string f = set.menuFolderName.empty() ? maker_folder : maker_folder + "/" + set.menuFolderName;
  if (!MakeFolder(maker_folder) || !MakeFolder(f)) return 0;

  const std::string& d = set.installFolder;
  if (!IsRelativeBelow(set.mainProgram)) return 0;
  if (!CreateShellLink(EntryPath(f, set.mainShortcutName, ".desktop"), JoinInstallPath(d, set.mainProgram),
                       "", d, "", "", 0, 1))
    return 0;

  if (!IsRelativeBelow(set.uninstallerSubfolder) || !IsRelativeBelow(set.uninstaller)) return 0;
  std::string u = set.uninstallerSubfolder.empty() ? d : JoinInstallPath(d, set.uninstallerSubfolder);
  // The installed tree need not hold an uninstaller: an entry that starts nothing is left
  // out rather than put in the menu.
  const std::string uninstaller = JoinInstallPath(u, set.uninstaller);
  if (IsInstalledFile(uninstaller) &&
      !CreateShellLink(EntryPath(f, set.uninstallShortcutName, ".desktop"), uninstaller, "", u, " -s", "", 0, 1))
    return 0;

  if (!set.webLinkAddress.empty()) {
    if (!CreateInternetShortcut(EntryPath(f, set.webLinkShortcutName, ".desktop"), set.webLinkAddress)) return 0;
  }

  if (!set.manualFile.empty()) {
    if (!IsRelativeBelow(set.manualSubfolder) || !IsRelativeBelow(set.manualFile)) return 0;
    std::string m = set.manualSubfolder.empty() ? d : JoinInstallPath(d, set.manualSubfolder);
    // A document opens through a link to its file, as the desktop opens any URL.
    std::string path = EntryPath(f, set.manualShortcutName, ".desktop");
    if (path.empty() || path.size() > kMaxLinkPath) return 0;
    if (!plat::WriteLinkEntry(path, set.manualShortcutName, plat::FileUrl(JoinInstallPath(m, set.manualFile))))
      return 0;
  }
  return 1;
}

int CreateDesktopShortcut(ShortcutSet& set) {
  if (!set.desktopFlag) return 1;
  set.desktopFolder = plat::DesktopFolder();
  if (set.desktopFolder.empty() || !plat::CreateDirectories(set.desktopFolder)) return 0;
  if (!IsRelativeBelow(set.mainProgram)) return 0;
  return CreateShellLink(EntryPath(set.desktopFolder, set.mainShortcutName, ".desktop"),
                         JoinInstallPath(set.installFolder, set.mainProgram), "", set.installFolder, "",
                         "", 0, 1);
}

int CreateInstallShortcuts(const std::string& install_folder) {
  ShortcutSet set(InstallSettings.maker, InstallSettings.title);
  ReadShortcutSettings(set);
  set.installFolder = install_folder;
  set.desktopFlag = DesktopShortcutFlag;
  int menu = CreateStartMenuShortcuts(set);
  int desktop = CreateDesktopShortcut(set);
  ShortcutNameValue = set.desktopFlag ? set.mainShortcutName : "NULL";
  return menu && desktop ? 1 : 0;
}

int FinishInstall() {
  if (!CreateInstallShortcuts(InstallFolder)) return 0;
  return WriteInstallRegistry(InstallFolder);
}
