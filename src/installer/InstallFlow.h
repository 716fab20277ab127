// The installer program: its main window and picture, the install state machine stepped
// at most 60 times a second, the install-settings dialog, the progress window and the
// message boxes whose texts come from the setup data.
#pragma once

#include <cstdint>
#include <string>

namespace plat {
class SetupUi;
}

extern int32_t InstallState;
extern int32_t ExistingInstallCheckPending;
extern uint64_t RequiredSizeMiB;
extern uint64_t FreeSizeMiB;
extern int32_t DesktopShortcutFlag;
extern std::string InstallFolder;
extern std::string ProgramFilesFolder;
extern std::string ExistingInstallPath;
extern std::string BrowsedFolder;

struct InstallerOptions {
  // The single-instance name (tests give each run its own).
  std::string instanceName = "m_installer";
};

// The program: returns its exit code. Reads ".\setup.dat" from the current folder.
int InstallerMain(plat::SetupUi& ui, const InstallerOptions& options = {});

int OnInstallIdle();
int InstallStateStep();
int CheckExistingInstall();
int RunInstallSettingsDialog();
int BrowseInstallFolder();

// The windows the copy engine uses.
bool OpenProgressWindow();
void CloseProgressWindow();
void UpdateProgressWindow(int32_t percent, const char* text);
void ShowOwnerlessBox(const char* text, const char* caption);
