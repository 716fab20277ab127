// The key configuration: which controller drives each player and which controller input
// drives each game function, kept in ".\System\_KeyConfig.ini" and edited on the
// "JoystickConfig" page of the start-up dialog (whose model lives here).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CIniFile;
class CInputManagerDirectInput;
struct JoystickState;

constexpr int kKeyConfigRecords = 4;
constexpr int kKeyConfigValues = 24;
constexpr int kKeyConfigNameSize = 256;
constexpr char kKeyConfigPath[] = ".\\System\\_KeyConfig.ini";
constexpr char kKeyConfigSection[] = "KeyConfig";

struct KeyConfigRecord {
  int32_t device = 0;  // 0 none, n the n-th controller of this run, -1 missing from the file
  char name[kKeyConfigNameSize] = {};
  int32_t value[kKeyConfigValues] = {};  // InputCode per function, -1 missing from the file
};

// Players 1 to 4.
extern KeyConfigRecord KeyConfigRecords[kKeyConfigRecords];

// The 35 code names in code order, as the page lists them.
extern const char* const InputCodeNames[35];

struct KeyConfigRow {
  const char* label;
  int value;         // index into KeyConfigRecord::value
  int default_code;  // InputCode
  const char* info;
};
constexpr int kKeyConfigRows = 14;
extern const KeyConfigRow KeyConfigControlTable[kKeyConfigRows];

// Reads the four records; missing numbers read as -1, a missing name as empty.
void LoadKeyConfig(CIniFile* ini);
// Writes the four records through an object opened for writing; false when a write failed.
bool SaveKeyConfig(CIniFile* ini);
// All 24 values 0, then each row's default; device number and name stay.
void ResetKeyConfig(int player);
// The code a controller shows now: the highest held button 1..16, else an axis pushed to
// 101 or more, else a straight POV direction, else 0.
int32_t DetectInputCode(const JoystickState& state);

// Control ids of the page; rows add their row index to the two row bases.
enum : int {
  kKeyConfigIdPlayer1 = 1101,
  kKeyConfigIdPlayer2 = 1102,
  kKeyConfigIdDevice = 1103,
  kKeyConfigIdDefault = 1104,
  kKeyConfigIdRowLabel = 1200,
  kKeyConfigIdRowCombo = 1300,
};

// The model of the key-configuration page: the state of its controls and what its
// commands and its 100 ms learning timer do to them. A window shows these fields and
// forwards the user's actions.
class KeyConfigPage {
 public:
  static constexpr int kTimerMs = 100;
  static constexpr const char* kNoneText = "- None -";

  // Page set-up: device list, defaults for the players with a controller, the file, the
  // controls of player 1; starts the timer.
  void InitKeyConfigPage(CInputManagerDirectInput* input);
  // Shows a record (-1: the current one) and makes it the current one.
  void FillKeyConfigControls(int player);
  // Stores the controls into the current record.
  void ReadKeyConfigControls();
  void OnKeyConfigCommand(int control_id);
  // The timer: learns a code for the armed row from the current player's controller.
  void PollKeyConfigLearning();
  // The armed row, or -1.
  int GetArmedKeyConfigCombo() const { return armed_row_; }
  void ArmNextKeyConfigRow();
  // The page goes away (the dialog closed by OK or cancel): stores and writes the file.
  // False when the file could not be written.
  bool DestroyKeyConfigPage();

  // What the user does to the controls, followed by the command the control sends.
  void ChooseDevice(int item);
  void ChooseRowCode(int row, int code);

  const std::vector<std::string>& device_items() const { return device_items_; }
  int device_selection() const { return device_selection_; }
  int current_player() const { return current_player_; }
  // The combo selection of a row: an InputCode, or -1 for no selection.
  int row_selection(int row) const { return row_selection_[row]; }
  const std::string& info_text() const { return info_text_; }
  const std::string& live_input_text() const { return live_input_; }
  bool timer_running() const { return timer_running_; }
  void set_visible(bool visible) { visible_ = visible; }

 private:
  void ArmRow(int row);

  CInputManagerDirectInput* input_ = nullptr;
  std::vector<std::string> device_items_;
  int device_selection_ = 0;
  int current_player_ = 0;
  std::array<int, kKeyConfigRows> row_selection_{};
  int armed_row_ = -1;
  std::string info_text_;
  std::string live_input_;
  bool released_ = false;
  bool visible_ = false;
  bool timer_running_ = false;
};
