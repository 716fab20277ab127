// The key configuration file, its defaults and the model of the key-configuration page.
#include "Windows/KeyConfig.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Quillkit/IniFile.h"
#include "shell/InputManager.h"

// Holds each player's controller and input codes, moves them to and from the ini file, and drives
// the page that edits them. The page works on its own selections: FillKeyConfigControls copies a
// record into them and ReadKeyConfigControls writes them back, so every switch of player or device
// must read before it fills. InitKeyConfigPage comes first, commands and PollKeyConfigLearning
// follow, and DestroyKeyConfigPage alone writes the file.
KeyConfigRecord KeyConfigRecords[kKeyConfigRecords];

// The index is the input code that DetectInputCode returns and the file stores: 0 is none, 1 to 16
// are buttons, 17 to 20 the POV and 21 onward axis pairs, plus before minus. Reordering the names
// would change what saved settings mean.
const char* const InputCodeNames[35] = {
    "- None -",   "Button01",   "Button02",   "Button03",   "Button04",   "Button05",
    "Button06",   "Button07",   "Button08",   "Button09",   "Button10",   "Button11",
    "Button12",   "Button13",   "Button14",   "Button15",   "Button16",   "POV_0",
    "POV_180",    "POV_270",    "POV_90",     "Axis_X(+)",  "Axis_X(-)",  "Axis_Y(+)",
    "Axis_Y(-)",  "Axis_Z(+)",  "Axis_Z(-)",  "Axis_RX(+)", "Axis_RX(-)", "Axis_RY(+)",
    "Axis_RY(-)", "Axis_RZ(+)", "Axis_RZ(-)", "Slider(+)",  "Slider(-)",
};

// Each row gives its label, its index in the record's values, its default code and its help text.
// Rows stand in page order, not value order: the sixth row fills value 14 with code 1, Button01.
// Values 5 and 10 have no row.
const KeyConfigRow KeyConfigControlTable[kKeyConfigRows] = {
    {"↑", 0, 24, "レバー上方向として使用するボタンです。"},
    {"↓", 1, 23, "レバー下方向として使用するボタンです。"},
    {"←", 2, 22, "レバー左方向として使用するボタンです。"},
    {"→", 3, 21, "レバー右方向として使用するボタンです。"},
    {"Start", 4, 6, "メニューの呼び出しやポーズを行うボタンです。"},
    {"決定", 14, 1, "メニュー等の決定ボタンです。\r\n※Aボタンと同じボタンに設定することを推奨します。"},
    {"キャンセル", 15, 2,
     "メニュー等のキャンセルボタンです。\r\n※Bボタンと同じボタンに設定することを推奨します。"},
    {"A", 8, 1, "「弱攻撃」に使用するボタンです。"},
    {"B", 9, 2, "「中攻撃」に使用するボタンです。"},
    {"C", 7, 3, "「強攻撃」に使用するボタンです。"},
    {"D", 6, 4, "「シールド」に使用するボタンです。"},
    {"QA", 11, 5, "「クイックアクション」に使用するボタンです。"},
    {"FN 1", 12, 0,
     "ファンクションボタン１です。\r\n※設定をしなくてもプレイに影響はありません。\r\n"
     "※他のボタンと同じボタンに割り当てないようにしてください。"},
    {"FN 2", 13, 0,
     "ファンクションボタン２です。\r\n※設定をしなくてもプレイに影響はありません。\r\n"
     "※他のボタンと同じボタンに割り当てないようにしてください。"},
};

namespace {

// An ini value as an integer (optional sign, decimal digits up to the first other
// character; no digits give 0), or `missing` when the key is not there.
int32_t ReadInt(CIniFile* ini, const char* key, int32_t missing) {
  const char* v = ini->FindValue(kKeyConfigSection, key);
  if (!v) return missing;
  bool negative = false;
  if (*v == '+' || *v == '-') negative = *v++ == '-';
  int64_t n = 0;
  while (*v >= '0' && *v <= '9') {
    n = n * 10 + (*v++ - '0');
    // Capping inside the loop keeps a long digit string from overflowing, yet leaves the number
    // outside the 32-bit range, so the limits below still apply: "99999999999" ends as 2147483647.
    if (n > (int64_t{1} << 32)) n = int64_t{1} << 32;
  }
  if (negative) n = -n;
  if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(n);
}

void CopyName(char (&dst)[kKeyConfigNameSize], const std::string& src) {
  size_t n = src.size() < kKeyConfigNameSize - 1 ? src.size() : kKeyConfigNameSize - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

std::string TrimTrailingBlanks(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

}  // namespace

void LoadKeyConfig(CIniFile* ini) {
  if (!ini) return;
  char key[32];
  for (int n = 0; n < kKeyConfigRecords; ++n) {
    KeyConfigRecord& r = KeyConfigRecords[n];
    std::snprintf(key, sizeof key, "P%01d_Num", n);
    r.device = ReadInt(ini, key, -1);
    std::snprintf(key, sizeof key, "P%01d_Name", n);
    r.name[0] = 0;
    ini->GetValueString(kKeyConfigSection, key, r.name, sizeof r.name);
    for (int k = 0; k < kKeyConfigValues; ++k) {
      std::snprintf(key, sizeof key, "P%01d_Val%02d", n, k);
      // A missing key gives -1 rather than the default code, and the page shows such a row with no
      // choice.
      r.value[k] = ReadInt(ini, key, -1);
    }
  }
}

bool SaveKeyConfig(CIniFile* ini) {
  if (!ini) return false;
  // Over a hundred keys: one save of the file, not one per key.
  ProfileWriteBatch batch(ini->Path());
  // Failures are gathered with &=, so one failed key does not keep the others from being written.
  bool ok = true;
  char key[32];
  for (int n = 0; n < kKeyConfigRecords; ++n) {
    const KeyConfigRecord& r = KeyConfigRecords[n];
    std::snprintf(key, sizeof key, "P%01d_Num", n);
    ok &= ini->WriteInt(kKeyConfigSection, key, r.device);
    std::snprintf(key, sizeof key, "P%01d_Name", n);
    ok &= WriteProfileValue(kKeyConfigSection, key, r.name, ini->Path());
    for (int k = 0; k < kKeyConfigValues; ++k) {
      std::snprintf(key, sizeof key, "P%01d_Val%02d", n, k);
      ok &= ini->WriteInt(kKeyConfigSection, key, r.value[k]);
    }
  }
  ok &= batch.Commit();
  return ok;
}

// Restores only the input codes; the device and its name stay. Values without a row become 0.
void ResetKeyConfig(int player) {
  if (player < 0 || player >= kKeyConfigRecords) return;
  KeyConfigRecord& r = KeyConfigRecords[player];
  for (int32_t& v : r.value) v = 0;
  for (const KeyConfigRow& row : KeyConfigControlTable) r.value[row.value] = row.default_code;
}

int32_t DetectInputCode(const JoystickState& s) {
  // Buttons go before axes and axes before the POV, and the highest button wins: bits 0 and 2 held
  // together give code 3.
  for (int b = 15; b >= 0; --b) {
    if (s.held & (1u << b)) return b + 1;
  }
  const int32_t axes[7] = {s.x, s.y, s.z, s.rx, s.ry, s.rz, s.slider0};
  for (int a = 0; a < 7; ++a) {
    // Deflections from -100 to 100 count as rest. Each axis owns two codes, so z at -500 gives
    // kInputCodeAxisFirst + 5, Axis_Z(-).
    if (axes[a] >= 101) return kInputCodeAxisFirst + 2 * a;
    if (axes[a] <= -101) return kInputCodeAxisFirst + 2 * a + 1;
  }
  switch (PovDirection(s.pov0)) {
    case 8: return kInputCodePovUp;
    case 2: return kInputCodePovDown;
    case 4: return kInputCodePovLeft;
    case 6: return kInputCodePovRight;
    default: return 0;
  }
}

void KeyConfigPage::InitKeyConfigPage(CInputManagerDirectInput* input) {
  input_ = input;
  current_player_ = 0;
  device_items_.assign(1, kNoneText);
  int count = input_ ? input_->ControllerCount() : 0;
  for (int i = 0; i < count; ++i) {
    device_items_.push_back(TrimTrailingBlanks(input_->ControllerName(i)));
    // Defaults are set before the file is read, so they last only when it cannot be opened.
    // Controller i is list item i + 1, since item 0 means none.
    if (i < kKeyConfigRecords) ResetKeyConfig(i);
  }
  device_selection_ = 0;
  row_selection_.fill(0);
  ArmRow(0);

  CIniFile ini;
  if (ini.Open(kKeyConfigPath)) LoadKeyConfig(&ini);
  ini.Delete();

  FillKeyConfigControls(0);
  timer_running_ = true;
}

void KeyConfigPage::FillKeyConfigControls(int player) {
  // Any player number out of range, such as the -1 used by the commands, refills the page for the
  // current player.
  if (player >= 0 && player < kKeyConfigRecords) current_player_ = player;
  const KeyConfigRecord& r = KeyConfigRecords[current_player_];
  int sel = r.device;
  if (sel < 0 || sel >= static_cast<int>(device_items_.size())) {
    sel = 0;
  } else {
    // The number is this run's enumeration order: the stored name tells whether it is
    // still the same controller.
    const std::string& item = device_items_[sel];
    if (std::strncmp(r.name, item.c_str(), item.size()) != 0) sel = 0;
  }
  device_selection_ = sel;
  for (int i = 0; i < kKeyConfigRows; ++i) {
    int v = r.value[KeyConfigControlTable[i].value];
    row_selection_[i] = (v >= 0 && v < kInputCodeCount) ? v : -1;
  }
}

void KeyConfigPage::ReadKeyConfigControls() {
  KeyConfigRecord& r = KeyConfigRecords[current_player_];
  r.device = device_selection_;
  // With no device selected, the stored name is left as it was.
  if (device_selection_ != 0) CopyName(r.name, device_items_[device_selection_]);
  // Clearing first leaves 0 in the values that no row writes.
  for (int32_t& v : r.value) v = 0;
  for (int i = 0; i < kKeyConfigRows; ++i) r.value[KeyConfigControlTable[i].value] = row_selection_[i];
}

void KeyConfigPage::ArmRow(int row) {
  if (row < 0 || row >= kKeyConfigRows) return;
  armed_row_ = row;
  info_text_ = KeyConfigControlTable[row].info;
}

void KeyConfigPage::ArmNextKeyConfigRow() {
  // After the last row it wraps to row 0, so learning can go round again.
  ArmRow(armed_row_ < 0 ? 0 : (armed_row_ + 1) % kKeyConfigRows);
}

void KeyConfigPage::OnKeyConfigCommand(int id) {
  if (id == kKeyConfigIdPlayer1 || id == kKeyConfigIdPlayer2) {
    // The edits must be stored before the fill changes current_player_, or they would be lost or
    // land in the other player's record.
    ReadKeyConfigControls();
    FillKeyConfigControls(id == kKeyConfigIdPlayer1 ? 0 : 1);
  } else if (id == kKeyConfigIdDevice) {
    // Storing the device also stores its current name, which the fill then compares with the list.
    ReadKeyConfigControls();
    FillKeyConfigControls(-1);
  } else if (id == kKeyConfigIdDefault) {
    ResetKeyConfig(current_player_);
    FillKeyConfigControls(-1);
  } else if (id >= kKeyConfigIdRowLabel && id < kKeyConfigIdRowLabel + kKeyConfigRows) {
    ArmRow(id - kKeyConfigIdRowLabel);
  } else if (id >= kKeyConfigIdRowCombo && id < kKeyConfigIdRowCombo + kKeyConfigRows) {
    ArmRow(id - kKeyConfigIdRowCombo);
  }
}

void KeyConfigPage::ChooseDevice(int item) {
  if (item < 0 || item >= static_cast<int>(device_items_.size())) return;
  bool changed = item != device_selection_;
  device_selection_ = item;
  // The selection is set first because the command reads it into the record.
  if (changed) OnKeyConfigCommand(kKeyConfigIdDevice);
}

void KeyConfigPage::ChooseRowCode(int row, int code) {
  if (row < 0 || row >= kKeyConfigRows || code < 0 || code >= kInputCodeCount) return;
  row_selection_[row] = code;
  OnKeyConfigCommand(kKeyConfigIdRowCombo + row);
}

void KeyConfigPage::PollKeyConfigLearning() {
  if (!timer_running_ || !input_) return;
  input_->PollControllers();
  // The device comes from the record, not the selection, which is why choosing a device stores it
  // at once.
  int32_t device = KeyConfigRecords[current_player_].device;
  if (device == 0) return;
  // A controller has a state only in the first 16 positions.
  if (device < 1 || device > kMaxControllers) return;
  int controller = device - 1;
  const JoystickState& state = input_->GetJoystickState(controller);
  int32_t code = DetectInputCode(state);
  if (visible_) live_input_ = InputCodeNames[code];
  if (code != 0) {
    // An input is taken once: it must be let go before it can fill the next row.
    if (released_ && armed_row_ >= 0) {
      row_selection_[armed_row_] = code;
      ArmNextKeyConfigRow();
    }
    // Only a poll with code 0 sets this again: a button held for 30 polls fills one row, and
    // sliding straight to another button fills none.
    released_ = false;
  } else {
    released_ = true;
  }
}

bool KeyConfigPage::DestroyKeyConfigPage() {
  timer_running_ = false;
  // Only the shown player still has edits outside its record; the other's were stored when the
  // page switched.
  ReadKeyConfigControls();
  CIniFile ini;
  // If the file cannot be opened for writing, nothing is saved and the result is false.
  bool ok = ini.OpenForWrite(kKeyConfigPath) && SaveKeyConfig(&ini);
  ini.Delete();
  return ok;
}
