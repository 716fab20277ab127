// The window settings of ".\System\_App.ini", the start-up dialog that edits them before
// the device exists, and the system-information report written beside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/SpineLinks.h"

struct AppRunContext;

struct AppSettingsRecord {
  int32_t Windowed = 1;
  int32_t ScreenW = 640;
  int32_t ScreenH = 480;
  int32_t Bpp = 32;
  int32_t PosX = 0;
  int32_t PosY = 0;
  int32_t DebWindow = 0;
  int32_t AspectRatio = 0;
};
extern AppSettingsRecord AppSettings;

extern const char kAppIniPath[];      // ".\System\_App.ini"
extern const char kSysinfoPath[];     // ".\System\_Sysinfo.txt"

// Missing file: the defaults. Missing keys: windowed, 640x480 (a 0x0 back buffer is no
// setting), 32 bits, at 0,0. "Bpp" other than 16 reads as 32; negative positions as 0.
void LoadAppIni();
// "DebWindow" takes the developer window's visibility. False when the file could not be
// written (the old one stays).
bool SaveAppIni();
// Width and height units of the display aspect: 16:9, 16:10 or 4:3.
void GetAspectRatio(int* width_units, int* height_units);

struct DisplayModeRecord {
  uint32_t width = 0, height = 0, refresh_rate = 0, format = 0;
};
// One entry per distinct width x height, "%d x %d" (" (default)" for 640 x 480); the
// selection is the stored size when listed, else 640 x 480, else the first entry.
struct DisplayModeList {
  std::vector<DisplayModeRecord> modes;
  std::vector<std::string> texts;
  int selection = 0;
};
// With desktop_when_windowed, sizes larger than that desktop are left out: a window of
// such a size would not fit on the screen.
void FillDisplayModeList(const std::vector<AdapterMode>& adapter_modes, DisplayModeList* list,
                         const AdapterMode* desktop_when_windowed = nullptr);
// The list the page offers for the current "Windowed" setting. A windowed size larger than
// the desktop that is still stored gives way to the list's selection.
void OfferDisplayModes(const std::vector<AdapterMode>& adapter_modes, const AdapterMode& desktop,
                       DisplayModeList* list);

// What the main settings page does when it is created: a desktop that is neither 16 nor 32
// bits (24 counts as 32) forces full screen; Bpp 32; AspectRatio 0.
void SetUpMainSettings(const AdapterMode& desktop);
void SelectDisplayMode(const DisplayModeList& list, int index);
// The list the start-up dialog offered last; it stays for the option menu's RESOLUTION.
extern DisplayModeList StartUpDisplayModes;
void CopyDisplayModeList(std::vector<DisplayModeRecord>* destination);
void SetFullScreenChecked(bool checked);

// The report; *shown receives the part the page shows. Written to ".\System\_Sysinfo.txt"
// when not empty.
std::string BuildSystemInfoText(std::string* shown);

// Loads the settings, runs the dialog, and on OK writes the settings and places the window.
bool RunStartUpDialog(AppRunContext* context);
