// Install flow of the installer program.
#include "installer/InstallFlow.h"

#include <cinttypes>
#include <cstdio>

#include "installer/CopyEngine.h"
#include "installer/InstallPaths.h"
#include "installer/SetupData.h"
#include "installer/SetupPicture.h"
#include "installer/SetupRegistry.h"
#include "installer/SetupShortcuts.h"
#include "platform/desktop/Folders.h"
#include "platform/setupui/SetupUi.h"
#include "platform/sys/Clock.h"
#include "platform/sys/File.h"
#include "platform/window/SingleInstance.h"

// Runs the installer as a state machine fed by one message loop. InstallerMain prepares everything
// and polls for messages; when none is waiting, OnInstallIdle runs InstallStateStep at up to 60
// steps a second. A good install goes through the states 0, 8, 9, 3 and 4, while 5 ends it with
// the error box and 6 with the interrupt box. The settings dialog leaves its results in the
// variables below, from which RunInstallSettingsDialog forms InstallFolder for the copy.
int32_t InstallState = 0;
// 1 until the first idle step has looked for an earlier install, then 0, so the question comes
// once per run.
int32_t ExistingInstallCheckPending = 1;
uint64_t RequiredSizeMiB = 0;
uint64_t FreeSizeMiB = 0;
int32_t DesktopShortcutFlag = 0;
std::string InstallFolder;
std::string ProgramFilesFolder;
std::string ExistingInstallPath;
std::string BrowsedFolder;

namespace {

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;
constexpr size_t kMaxFolderText = 196;
constexpr size_t kMaxEditText = 259;

// Set for the length of InstallerMain's loop. The copy worker uses it too, through
// UpdateProgressWindow.
plat::SetupUi* Ui = nullptr;
bool ProgressOpen = false;

// All three are in performance counter units: the length of a step, what is left of the current
// one, and the last reading.
struct IdleClock {
  int64_t tick = 0;
  int64_t countdown = 0;
  int64_t last = 0;
} Idle;

// Dialog 101, the progress window.
plat::DialogTemplate ProgressDialog() {
  using plat::ControlKind;
  plat::DialogTemplate t;
  t.id = 101;
  t.title = "インストール中";
  t.width = 186;
  t.height = 63;
  t.controls = {
      {1003, ControlKind::kStaticCentred, "0％", 10, 6, 166, 10},
      {1002, ControlKind::kProgressBar, "", 10, 19, 166, 9},
      {1001, ControlKind::kButton, "中止", 63, 38, 60, 16},
  };
  return t;
}

// Dialog 105, the install settings.
plat::DialogTemplate SettingsDialog() {
  using plat::ControlKind;
  plat::DialogTemplate t;
  t.id = 105;
  t.title = "インストール設定";
  t.width = 300;
  t.height = 95;
  t.controls = {
      {0, ControlKind::kStaticCentred, "インストールフォルダを選択して下さい", 10, 5, 280, 10},
      {1010, ControlKind::kReadOnlyEdit, "", 10, 18, 226, 13},
      {1001, ControlKind::kButton, "参照", 242, 17, 48, 15},
      {1008, ControlKind::kStatic, "必要HD容量　：　", 10, 36, 140, 10},
      {1009, ControlKind::kStatic, "空きHD容量　：　", 155, 36, 135, 10},
      {1007, ControlKind::kCheckBox, "デスクトップにショートカットを作る", 10, 50, 200, 12},
      {1, ControlKind::kDefaultButton, "インストール開始", 120, 72, 90, 16},
      {2, ControlKind::kButton, "キャンセル", 215, 72, 75, 16},
  };
  return t;
}

void Box(const std::string& text, const std::string& caption) {
  Ui->ShowBox(text, caption, plat::SetupBoxButtons::kOk, true);
}

// Gives 0 when the query fails, which the settings dialog treats as a full disk. Part of a MiB is
// dropped: 1,572,864 bytes count as 1.
uint64_t FreeMiBOf(const std::string& folder) {
  uint64_t bytes = 0;
  if (!plat::FreeDiskBytes(folder, bytes)) return 0;
  return bytes >> 20;
}

std::string SizeText(const char* label, uint64_t mib) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s%" PRIu64 "　Mbyte", label, mib);
  return buf;
}

// An empty title leaves the folder itself, ending in a separator.
std::string WithTitle(std::string folder) {
  if (!EndsWithSeparator(folder)) folder += "/";
  return folder + InstallSettings.title;
}

std::string ExistingPathFromKeys() {
  InstallRegistryKeys keys;
  keys.InitInstallRegistryKeys(InstallSettings.title);
  bool existed = false;
  std::string path;
  // A recorded path counts only if the keys were there before, the value is not empty and the path
  // still exists on the disk. In all other cases the caller gets an empty string and proposes the
  // default folder.
  if (keys.CreateAppKeys(&existed) && existed && keys.ReadStringValue("Path", path) &&
      !path.empty() && plat::FileExists(path))
    return path;
  return {};
}

void InstallSettingsDlgProc(plat::SetupDialog& d, int id) {
  const InstallSettingsRecord& s = InstallSettings;
  switch (id) {
    case plat::kDialogInit: {
      // Later steps compare against this value and build on it, so it is set as the dialog opens,
      // before any browsing.
      ProgramFilesFolder = plat::ProgramFilesFolder();
      plat::CreateDirectories(ProgramFilesFolder);
      ExistingInstallPath = ExistingPathFromKeys();
      std::string proposed = !ExistingInstallPath.empty()
                                 ? ExistingInstallPath
                                 : ProgramFilesFolder + "/" + s.maker + "/" + s.title;
      d.SetText(1010, proposed);
      d.SetCheck(1007, true);
      // With a required size of 0 the labels keep their first text and FreeSizeMiB is not updated;
      // the check on OK then passes, as any free size is at least 0.
      if (RequiredSizeMiB != 0) {
        FreeSizeMiB = FreeMiBOf(proposed);
        d.SetText(1009, SizeText("空きHD容量　：　", FreeSizeMiB));
        d.SetText(1008, SizeText("必要HD容量　：　", RequiredSizeMiB));
      }
      break;
    }
    case 1001: {
      if (!BrowseInstallFolder()) break;
      std::string folder = BrowsedFolder;
      // Picking the program folder itself puts the maker level in between, giving program
      // folder/maker/title. Any other choice gets only the title: D:\Games becomes D:\Games/title.
      if (folder == ProgramFilesFolder) folder += "/" + s.maker;
      folder = WithTitle(folder);
      d.SetText(1010, folder);
      std::string text = d.GetText(1010);
      if (RequiredSizeMiB != 0 && !text.empty()) {
        // Only a warning at this point; the start button is what refuses a path that is too long.
        if (text.size() > kMaxFolderText) Box(s.depthText, s.depthCaption);
        FreeSizeMiB = FreeMiBOf(text);
        d.SetText(1009, SizeText("空きHD容量　：　", FreeSizeMiB));
      }
      break;
    }
    case 1: {
      std::string text = d.GetText(1010);
      if (text.size() > kMaxEditText) text.resize(kMaxEditText);
      if (text.empty()) break;
      if (text.size() > kMaxFolderText) {
        Box(s.depthText, s.depthCaption);
        break;
      }
      // Both sizes are whole MiB. With 700 required and 699 free the box appears and the dialog
      // stays open for another choice.
      if (FreeSizeMiB >= RequiredSizeMiB) {
        DesktopShortcutFlag = d.GetCheck(1007) ? 1 : 0;
        d.End(1);
      } else {
        Box(s.diskSpaceText, s.diskSpaceCaption);
      }
      break;
    }
    case 2:
      d.End(2);
      break;
    default:
      break;
  }
}

void OnMainWindowClose() {
  // The worker is stopped and waited for before anything else: it must not go on
  // writing while the program ends.
  RequestCopyCancel();
  // The window is closed before the wait, and ProgressOpen is cleared with it, so the cleanup at
  // the end of InstallerMain does not close it a second time.
  CloseProgressWindow();
  StopCopyTask();
  Box(InstallSettings.interruptText, InstallSettings.interruptCaption);
  Ui->DestroyMainWindow();
  Ui->PostQuit(0);
}

void ResetFlow() {
  InstallState = 0;
  ExistingInstallCheckPending = 1;
  RequiredSizeMiB = 0;
  FreeSizeMiB = 0;
  DesktopShortcutFlag = 0;
  InstallFolder.clear();
  ProgramFilesFolder.clear();
  ExistingInstallPath.clear();
  BrowsedFolder.clear();
  ShortcutNameValue = "NULL";
  InstallSettings = InstallSettingsRecord();
  ProgressOpen = false;
  // Creates the task record that StartCopyJob and CopyTaskStep use without a null check, so the
  // flow must be reset before it runs.
  ResetCopyTask();
}

}  // namespace

bool OpenProgressWindow() {
  ProgressOpen = Ui->OpenModelessDialog(ProgressDialog(), [](plat::SetupDialog& d, int id) {
    if (id == plat::kDialogInit) {
      d.SetBar(1002, 0);
      d.SetText(1003, "0％");
    } else if (id == 1001 || id == plat::kDialogCloseId) {
      // The button and the close box only ask for a cancel. The window stays until CopyTaskStep
      // has seen the worker end, or until the main window is closed.
      RequestCopyCancel();
    }
  });
  return ProgressOpen;
}

void CloseProgressWindow() {
  if (ProgressOpen) Ui->CloseModelessDialog();
  ProgressOpen = false;
}

// Called from the copy worker by way of UpdateCopyProgress, so it must not rely on running in the
// message loop's thread.
void UpdateProgressWindow(int32_t percent, const char* text) {
  Ui->UpdateModelessDialog(1002, percent, 1003, text);
}

void ShowOwnerlessBox(const char* text, const char* caption) {
  Ui->ShowBox(text, caption, plat::SetupBoxButtons::kOk, false);
}

int BrowseInstallFolder() {
  std::string picked;
  // When the picker is dismissed, an earlier choice in BrowsedFolder stays in force.
  if (!Ui->BrowseFolder("インストールフォルダ選択", ProgramFilesFolder, picked)) return 0;
  BrowsedFolder = picked;
  return 1;
}

// Returns 1 to go on. 0 means that the user declined or that the registry keys could not be made,
// and OnInstallIdle turns both into the interrupt state.
int CheckExistingInstall() {
  InstallSettingsRecord& s = InstallSettings;
  InstallRegistryKeys keys;
  keys.InitInstallRegistryKeys(s.title);
  bool existed = false;
  if (!keys.CreateAppKeys(&existed)) return 0;
  std::string path;
  if (existed && keys.ReadStringValue("Path", path) && !path.empty() && plat::FileExists(path)) {
    // A text from the settings is kept; the built-in one with the found path is only for when
    // there is none.
    if (s.existingText.empty()) {
      s.existingText = "\n\" " + path + " \"に　　\n\n　　既にインストールされているデータを確認しました。作業をこのまま続行しますか？　";
    }
    if (Ui->ShowBox(s.existingText, s.existingCaption, plat::SetupBoxButtons::kOkCancel, true) ==
        plat::SetupBoxResult::kCancel)
      return 0;
  }
  return 1;
}

// Forms the final path from the stored choices, not from the text in the dialog. Returns 0 after
// any end other than the start button.
int RunInstallSettingsDialog() {
  const InstallSettingsRecord& s = InstallSettings;
  int r = Ui->RunModalDialog(SettingsDialog(), InstallSettingsDlgProc);
  if (r != 1) {
    Box(s.interruptText, s.interruptCaption);
    return 0;
  }
  std::string folder;
  if (BrowsedFolder.empty()) {
    if (!ExistingInstallPath.empty()) {
      // An earlier install is reused exactly as recorded, with no maker or title added, but only
      // if the user did not browse.
      InstallFolder = ExistingInstallPath;
      return 1;
    }
    folder = ProgramFilesFolder + "/" + s.maker;
    plat::CreateDirectory(folder);
  } else {
    folder = BrowsedFolder;
    // The same rule as in the dialog, applied again because BrowsedFolder holds the folder as
    // picked. The two must agree, or the files would go somewhere other than the path shown.
    if (folder == ProgramFilesFolder) {
      folder += "/" + s.maker;
      plat::CreateDirectory(folder);
    }
  }
  InstallFolder = WithTitle(folder);
  plat::CreateDirectories(InstallFolder);
  return 1;
}

// Does one step and returns 1 to be called again or 0 to end the message loop. The end states show
// their box and return 0.
int InstallStateStep() {
  const InstallSettingsRecord& s = InstallSettings;
  switch (InstallState) {
    case 0: {
      // Maker and title name folders, keys and entries: each must be one name (an empty
      // title is a level left out, which leaves nothing).
      uint64_t bytes = 0;
      if (!IsSinglePathComponent(s.maker) || !IsSingleOrEmptyPathComponent(s.title) ||
          !MeasureInstallFolder(s.sourceFolder, bytes)) {
        InstallState = 5;
        return 1;
      }
      // Rounds down, so a source under 1 MiB gives 0.
      RequiredSizeMiB = bytes / 1024 / 1024;
      if (!RunInstallSettingsDialog()) return 0;
      InstallState = 8;
      return 1;
    }
    case 8:
      StartCopyJob(s.sourceFolder, InstallFolder);
      InstallState = 9;
      return 1;
    case 9:
      if (!CopyTaskStep()) InstallState = 3;
      return 1;
    case 3:
      // The cancel is tested first, so a cancelled copy ends as interrupted even if files failed
      // as well. FinishInstall runs only when neither happened, which keeps an incomplete copy
      // from being recorded.
      if (IsCopyCancelled()) {
        InstallState = 6;
      } else if (CopyFailedFlag || !FinishInstall()) {
        // What could not be copied, linked or recorded is an install that failed.
        InstallState = 5;
      } else {
        InstallState = 4;
      }
      return 1;
    case 4:
      Box(s.finishText, s.finishCaption);
      return 0;
    case 6:
      Box(s.interruptText, s.interruptCaption);
      return 0;
    case 5:
    default:
      Box(s.errorText, s.errorCaption);
      return 0;
  }
}

int OnInstallIdle() {
  int64_t now = plat::QueryPerformanceCounter();
  Idle.countdown -= now - Idle.last;
  Idle.last = now;
  if (Idle.countdown > 0) {
    plat::Sleep(1);  // nothing to do until the next step: give the processor back
    return 1;
  }
  // The overrun is carried into the next step to hold the rate. With a tick of 166,666, a step
  // late by 33,334 leaves 133,332 until the next.
  Idle.countdown += Idle.tick;
  // After a delay of more than a whole tick the missed steps are dropped, not made up in a burst.
  if (Idle.countdown <= 0) Idle.countdown = Idle.tick;
  if (ExistingInstallCheckPending == 1) {
    // State 6 is acted on by the InstallStateStep call below, so the interrupt box appears in this
    // same step.
    if (!CheckExistingInstall()) InstallState = 6;
    ExistingInstallCheckPending = 0;
  }
  return InstallStateStep();
}

int InstallerMain(plat::SetupUi& ui, const InstallerOptions& options) {
  Ui = &ui;
  ResetFlow();
  if (!ReadInstallSettings()) return 0;
  std::string title = " " + InstallSettings.title + " インストーラー";
  // A local of InstallerMain, so the guard lives until the function returns and covers the whole
  // run.
  plat::SingleInstanceGuard guard;
  if (!guard.Acquire(options.instanceName)) return 0;
  if (!ui.CreateMainWindow(title, kClientWidth, kClientHeight)) return 0;
  int64_t freq = plat::QueryPerformanceFrequency();
  Idle.tick = freq / 60;
  // A counter slower than 60 per second would give a step of no length, so the program ends here.
  if (Idle.tick <= 0) {
    ui.DestroyMainWindow();
    return 0;
  }
  Idle.countdown = Idle.tick;
  Idle.last = plat::QueryPerformanceCounter();
  SetupPicture picture;
  // The picture is optional: the install goes on without it.
  if (LoadSetupPicture(".\\setup.bmp", picture)) ui.SetPicture(std::move(picture.pixels), picture.width, picture.height);

  int exit_code = 0;
  for (;;) {
    plat::SetupMessage msg;
    if (ui.Poll(msg)) {
      if (msg.kind == plat::SetupMessage::kQuit) {
        exit_code = msg.code;
        break;
      }
      if (msg.kind == plat::SetupMessage::kClose) OnMainWindowClose();
      if (msg.kind == plat::SetupMessage::kEscape) ui.PostQuit(0);
      // Goes back for the next message, so an idle step runs only when the queue is empty.
      continue;
    }
    if (!OnInstallIdle()) break;
  }
  // Reached by a quit message and by the end of the install alike. The worker must be joined
  // before Ui is cleared, because its progress reports go through that pointer.
  RequestCopyCancel();
  CloseProgressWindow();
  StopCopyTask();
  ui.DestroyMainWindow();
  Ui = nullptr;
  return exit_code;
}
