// The installer's shortcuts: a menu folder with the program, the uninstaller, the web
// link and the manual, and optionally a desktop entry for the program.
#pragma once

#include <string>
#include <vector>

#include "installer/SetupData.h"

// 1 when the menu and the desktop step both succeeded. The uninstaller's entry is made
// only when the installed tree holds the uninstaller.
int CreateInstallShortcuts(const std::string& install_folder);
// Shortcuts, then (only when they succeeded) the registry entries; 1 when both did.
int FinishInstall();
// An entry that starts target in working_folder; link_path names the entry file
// (".../name.desktop", the name is what the menu shows). 1 or 0.
int CreateShellLink(const std::string& link_path, const std::string& target,
                    const std::string& description, const std::string& working_folder,
                    const std::string& arguments, const std::string& icon_path, int icon_index,
                    int show_command);
int CreateInternetShortcut(const std::string& file_path, const std::string& address);

// The two steps, for tests.
int CreateStartMenuShortcuts(ShortcutSet& set);
int CreateDesktopShortcut(ShortcutSet& set);
