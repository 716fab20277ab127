// The start-up dialog's pages, the window settings file and the system report.
#include "Windows/StartUpDialog.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "Windows/KeyConfig.h"
#include "platform/startup/StartupDialog.h"
#include "platform/startup/SystemInfo.h"
#include "platform/sys/Charset.h"
#include "platform/sys/File.h"
#include "shell/AppMain.h"
#include "shell/DevMessageWindow.h"
#include "shell/IniAccess.h"
#include "shell/InputManager.h"
#include "shell/MainWindow.h"

// Runs the start-up dialog and keeps what it edits. RunStartUpDialog fills AppSettings from the
// ini file, fits it to the desktop, and gives the dialog callbacks that change the record in place
// while the user works; the file is written only after OK. The screen sizes live in
// StartUpDisplayModes, so the callbacks and later readers see the same entries. Key settings go
// another way: a KeyConfigPage local to the call holds them and stores them when its page closes.
// A text report on the machine is built before the dialog opens.
AppSettingsRecord AppSettings;
const char kAppIniPath[] = ".\\System\\_App.ini";
const char kSysinfoPath[] = ".\\System\\_Sysinfo.txt";

namespace {

constexpr char kSection[] = "System";

// Only an absent key gives the fallback. A key that is present but not numeric goes through atoi
// and reads as 0, so the range checks in LoadAppIni matter for such text too.
int KeyOr(const std::map<std::string, std::string>& keys, const char* key, int missing) {
  auto it = keys.find(key);
  return it == keys.end() ? missing : std::atoi(it->second.c_str());
}

}  // namespace

void LoadAppIni() {
  // Start from the defaults, so that an unreadable file does not leave values of an earlier load
  // behind.
  AppSettings = AppSettingsRecord{};
  std::map<std::string, std::string> keys;
  if (!ReadIniSection(kAppIniPath, kSection, &keys)) return;
  AppSettings.Windowed = KeyOr(keys, "Windowed", 1);
  AppSettings.ScreenW = KeyOr(keys, "ScreenW", 640);
  AppSettings.ScreenH = KeyOr(keys, "ScreenH", 480);
  // A zero or negative size cannot make a back buffer: both sides fall back together.
  if (AppSettings.ScreenW <= 0 || AppSettings.ScreenH <= 0) {
    AppSettings.ScreenW = 640;
    AppSettings.ScreenH = 480;
  }
  AppSettings.Bpp = KeyOr(keys, "Bpp", 32) == 16 ? 16 : 32;
  AppSettings.PosX = KeyOr(keys, "PosX", 0);
  AppSettings.PosY = KeyOr(keys, "PosY", 0);
  if (AppSettings.PosX < 0) AppSettings.PosX = 0;
  if (AppSettings.PosY < 0) AppSettings.PosY = 0;
  AppSettings.DebWindow = KeyOr(keys, "DebWindow", 0);
  AppSettings.AspectRatio = KeyOr(keys, "AspectRatio", 0);
}

bool SaveAppIni() {
  plat::CreateDirectory(".\\System");
  // The window's visibility is the setting once the window exists; before it is made (the
  // dialog's write, a start that ends early) the setting is written as it stands, or it
  // could never be switched on.
  if (DevMessageWindow.HasWindow()) AppSettings.DebWindow = DevMessageWindow.IsVisible() ? 1 : 0;
  return WriteIniSectionInts(kAppIniPath, kSection,
                         {{"Windowed", AppSettings.Windowed},
                          {"ScreenW", AppSettings.ScreenW},
                          {"ScreenH", AppSettings.ScreenH},
                          {"Bpp", AppSettings.Bpp},
                          {"PosX", AppSettings.PosX},
                          {"PosY", AppSettings.PosY},
                          {"DebWindow", AppSettings.DebWindow},
                          {"AspectRatio", AppSettings.AspectRatio}});
}

void GetAspectRatio(int* width_units, int* height_units) {
  // Only 1 and 2 pick a wide ratio; 0 and unknown numbers from the file fall to 4:3, so both
  // outputs are set in every case.
  switch (AppSettings.AspectRatio) {
    case 1: *width_units = 16; *height_units = 9; break;
    case 2: *width_units = 16; *height_units = 10; break;
    default: *width_units = 4; *height_units = 3; break;
  }
}

void FillDisplayModeList(const std::vector<AdapterMode>& adapter_modes, DisplayModeList* list,
                         const AdapterMode* desktop_when_windowed) {
  list->modes.clear();
  list->texts.clear();
  list->selection = 0;
  char text[64];
  for (const auto& m : adapter_modes) {
    const AdapterMode* d = desktop_when_windowed;
    // One side too large is enough: on a 1280 x 720 desktop a 1024 x 768 mode is left out for its
    // height.
    if (d && (m.width > d->width || m.height > d->height)) continue;
    bool seen = false;
    // A size may come several times with different refresh rates or depths. The first one met
    // stands for the size and gives the entry its refresh rate.
    for (const auto& r : list->modes) seen |= r.width == m.width && r.height == m.height;
    if (seen) continue;
    std::snprintf(text, sizeof text, "%d x %d", static_cast<int>(m.width), static_cast<int>(m.height));
    std::string t = text;
    if (m.width == 640 && m.height == 480) {
      t += " (default)";
      list->selection = static_cast<int>(list->modes.size());
    }
    list->texts.push_back(t);
    // The last field, named format, takes the bits per pixel here.
    list->modes.push_back({m.width, m.height, m.refresh_rate, m.bits_per_pixel});
  }
  // A second pass, so that the stored size wins over the 640 x 480 chosen above. Sizes are
  // distinct by now, so at most one entry matches; with no match the earlier choice stands.
  for (size_t i = 0; i < list->modes.size(); ++i) {
    if (static_cast<int32_t>(list->modes[i].width) == AppSettings.ScreenW &&
        static_cast<int32_t>(list->modes[i].height) == AppSettings.ScreenH) {
      list->selection = static_cast<int>(i);
    }
  }
}

void OfferDisplayModes(const std::vector<AdapterMode>& adapter_modes, const AdapterMode& desktop,
                       DisplayModeList* list) {
  const bool windowed = AppSettings.Windowed != 0;
  FillDisplayModeList(adapter_modes, list, windowed ? &desktop : nullptr);
  const bool too_large = AppSettings.ScreenW > static_cast<int32_t>(desktop.width) ||
                         AppSettings.ScreenH > static_cast<int32_t>(desktop.height);
  // Only a window too large for the desktop is changed. A stored 1920 x 1080 on a 1280 x 720
  // desktop becomes 640 x 480 if that is listed; a size that fits but is not listed stays stored,
  // although the list then marks another entry.
  if (windowed && too_large) SelectDisplayMode(*list, list->selection);
}

void SetUpMainSettings(const AdapterMode& desktop) {
  // A 24-bit desktop is 32 bits a pixel in memory: only a desktop of another depth
  // cannot show the windowed device.
  uint32_t bpp = desktop.bits_per_pixel == 24 ? 32 : desktop.bits_per_pixel;
  if (bpp != 16 && bpp != 32) AppSettings.Windowed = 0;
  // These two overwrite what LoadAppIni read, so the file's values do not outlast the page's
  // set-up.
  AppSettings.Bpp = 32;
  AppSettings.AspectRatio = 0;
}

DisplayModeList StartUpDisplayModes;

void CopyDisplayModeList(std::vector<DisplayModeRecord>* destination) {
  if (destination) *destination = StartUpDisplayModes.modes;
}

void SelectDisplayMode(const DisplayModeList& list, int index) {
  // Covers the empty list too, whose selection is 0 with no entry behind it: the stored size then
  // stays.
  if (index < 0 || index >= static_cast<int>(list.modes.size())) return;
  AppSettings.ScreenW = static_cast<int32_t>(list.modes[index].width);
  AppSettings.ScreenH = static_cast<int32_t>(list.modes[index].height);
}

void SetFullScreenChecked(bool checked) { AppSettings.Windowed = checked ? 0 : 1; }

std::string BuildSystemInfoText(std::string* shown) {
  auto sj = [](const std::string& utf8) { return plat::Utf8ToCp932(utf8); };
  std::string t;
  auto line = [&t](const std::string& s) { t += s + "\r\n"; };
  AdapterMode desk = DesktopDisplayMode();
  char buf[256];
  line("[ OS ]");
  line(sj(plat::OsDescription()));
  line("[ CPU ]");
  line(sj(plat::ProcessorName()));
  line("[ MEMORY ]");
  line(sj(plat::PhysicalMemoryText()));
  line("[ DISPLAY ]");
  std::snprintf(buf, sizeof buf, "%u x %u (%u bit) (%uHz)", desk.width, desk.height, desk.bits_per_pixel,
                desk.refresh_rate);
  line(buf);
  line("");
  line("[ DisplayAdapter ]");
  line(AdapterDescription());
  std::snprintf(buf, sizeof buf, "%s RAM", "");
  line(buf);
  line("DriverVersion : " + sj(plat::VideoDriverName()));
  line("");
  line("[ DirectX ]");
  line(sj(plat::MediaLibraryVersion()));
  // The page gets the text up to here; the sections below reach only the file and the return
  // value.
  if (shown) *shown = t;
  line("[ SystemManufacturer ]");
  line(sj(plat::SystemManufacturer()));
  line(sj(plat::SystemModel()));
  line("");
  line("[ DirectX Info ]");
  t += DeviceCapsLines();
  line("");
  line("[ TextureFormat  (F)ull,(T)exture,(D)epth,(R)ender ]");
  t += TextureFormatLines();
  line("");
  if (!t.empty()) plat::AtomicReplaceFile(kSysinfoPath, t.data(), t.size());
  return t;
}

bool RunStartUpDialog(AppRunContext*) {
  LoadAppIni();

  plat::StartupDialogSpec spec;
  spec.caption = std::string(kAppTitle) + " 起動メニュー";
  spec.ok_label = "OK";
  spec.cancel_label = "キャンセル";

  // "MainSetting"
  const AdapterMode desktop = DesktopDisplayMode();
  const std::vector<AdapterMode> adapter_modes = AdapterDisplayModes();
  // Must come after LoadAppIni, whose values it overrides, and before OfferDisplayModes, which
  // picks its filter by the Windowed flag that may change here.
  SetUpMainSettings(desktop);
  // A reference to the global list: the callbacks below refill and index this same object, so an
  // item number is looked up in the list last offered, and the list outlives the dialog.
  DisplayModeList& modes = StartUpDisplayModes;
  modes = DisplayModeList{};
  OfferDisplayModes(adapter_modes, desktop, &modes);
  spec.page1_name = "MainSetting";
  spec.group_label = "Setting";
  spec.list_label = "画面サイズ";
  spec.check_label = "フルスクリーンモードで起動する";
  spec.list_items = modes.texts;
  spec.list_selection = modes.selection;
  spec.checked = AppSettings.Windowed == 0;
  spec.on_list_changed = [&modes](int i) { SelectDisplayMode(modes, i); };
  // Full screen offers every size of the display, a window only those that fit on it.
  spec.on_check_changed = [&](bool on) {
    // The stored flag has to change first, since OfferDisplayModes reads it. The refill may also
    // move the selection, so texts and selection go back into the spec together.
    SetFullScreenChecked(on);
    OfferDisplayModes(adapter_modes, desktop, &modes);
    spec.list_items = modes.texts;
    spec.list_selection = modes.selection;
  };
  if (ShaderModelMajor() < 2) {
    char text[768];
    std::snprintf(text, sizeof text, "グラフィックカードが ShaderModel 2.0 以上に対応していません。\nDisplayAdapter : %s",
                  AdapterDescription().c_str());
    spec.warning_text = text;
    spec.warning_caption = "Error";
  }

  // "JoystickConfig": the key configuration page model, shown by the dialog's page 2.
  spec.page2_name = "JoystickConfig";
  // The callbacks below hold this object by reference, so it has to live until RunStartupDialog
  // returns.
  KeyConfigPage keys;
  keys.InitKeyConfigPage(&InputManagerDirectInput);
  plat::ControlPageSpec& page = spec.page2;
  page.choices = {{kKeyConfigIdPlayer1, "Player 1"}, {kKeyConfigIdPlayer2, "Player 2"}};
  page.chosen = [&keys] { return keys.current_player() == 0 ? kKeyConfigIdPlayer1 : kKeyConfigIdPlayer2; };
  page.buttons = {{kKeyConfigIdDefault, "Default"}};
  page.list_label = "Device";
  page.list_items = keys.device_items();
  for (const KeyConfigRow& row : KeyConfigControlTable) page.row_labels.push_back(row.label);
  page.row_choices.assign(InputCodeNames, InputCodeNames + kInputCodeCount);
  page.on_button = [&keys](int id) { keys.OnKeyConfigCommand(id); };
  page.on_list = [&keys](int item) { keys.ChooseDevice(item); };
  page.on_row_label = [&keys](int row) { keys.OnKeyConfigCommand(kKeyConfigIdRowLabel + row); };
  page.on_row_choice = [&keys](int row, int code) { keys.ChooseRowCode(row, code); };
  page.list_selection = [&keys] { return keys.device_selection(); };
  page.row_selection = [&keys](int row) { return keys.row_selection(row); };
  page.marked_row = [&keys] { return keys.GetArmedKeyConfigCombo(); };
  page.info_text = [&keys] { return keys.info_text(); };
  page.live_text = [&keys] { return keys.live_input_text(); };
  page.timer_ms = KeyConfigPage::kTimerMs;
  page.on_timer = [&keys] { keys.PollKeyConfigLearning(); };
  page.on_shown = [&keys](bool shown) { keys.set_visible(shown); };
  // Key changes are stored through this callback and do not wait for the OK test below, unlike the
  // window settings.
  spec.on_page2_closed = [&keys] { keys.DestroyKeyConfigPage(); };

  // "SystemInformation"
  spec.page3_name = "SystemInformation";
  BuildSystemInfoText(&spec.report_text);

  // A second start while the dialog is open brings the dialog forward: it is the popup
  // that the game window is waiting for.
  spec.front_requested = [] { return TakeBringToFrontRequest(); };

  // Without OK the ini file stays as it was, but AppSettings still holds what the pages changed.
  if (plat::RunStartupDialog(spec) != plat::StartupDialogResult::kOk) return false;
  SaveAppIni();
  SetWindowModeStyle();
  return true;
}
