// The training main menu, the pause menu of training: the dummy's stance, the ten dummy
// recording slots, the four setting menus, the command list, a view of the paused battle,
// restart, continue, and the way out to character select or the main menu. Also the store that
// remembers every training menu's highlighted item for the whole run of the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MenuWindow/InformationWindow.h"
#include "MenuWindow/PauseMenuDefault.h"
#include "training/TrainingSettingMenus.h"

constexpr const char kTmPageKey[] = "TRAINING_MAIN_MENU";
constexpr const char kTmPlayerSetting[] = "PLAYER_SETTING";
constexpr const char kTmEnemyStatus[] = "ENEMY_STATUS";
constexpr const char kTmEnemySetting[] = "ENEMY_SETTING";
constexpr const char kTmDummySetting[] = "DUMMY_SETTING";
constexpr const char kTmDummySlot[] = "DUMMY_RECORDING_SLOT";
constexpr const char kTmDummyRecording[] = "DUMMY_RECORDING";
constexpr const char kTmTrainingDisplay[] = "TRAINING_DISPLAY";
constexpr const char kTmCommandList[] = "COMMAND_LIST";
constexpr const char kTmViewScreen[] = "VIEW_SCREEN";
constexpr const char kTmCharaSelect[] = "CHARACTER_SELECT";
constexpr const char kTmExit[] = "EXIT";
constexpr const char kTmRestart[] = "RESTART";
constexpr const char kTmContinue[] = "CONTINUE";
constexpr const char kTrainingHelpFile[] = ".\\Information\\Training.ini";
constexpr int32_t kTmCursorMoveSe = 152;

// The main menu's states beyond the window's fade states.
enum : int32_t {
  kTmBattleSetting = 6,
  kTmEnemySettingOpen = 7,
  kTmDisplaySetting = 8,
  kTmDummySettingOpen = 9,
  kTmAskOverwrite = 10,
  kTmAskClear = 11,
  kTmViewing = 12,
  kTmCommandListOpen = 13,
  kTmAskLeave = 14,
  kTmBlackOut = 15,
};

struct TrainingMenuMemoryEntry {
  std::string key;
  std::string value;
};
extern std::vector<TrainingMenuMemoryEntry> TrainingMenuMemory;
void InitTrainingMenuMemory();
TrainingMenuMemoryEntry* FindTrainingMenuMemory(const char* key);
void SetTrainingMenuMemory(const char* key, const std::string& value);
void RestoreMenuSelection(const char* key, CGameMenuManager* menu);
// "SLOT %02d (" with the slot's recorded length or "NO DATA", then ")".
std::string MakeDummySlotLabel(int32_t slot);

class CTM_YesNo : public CGameMenu_YESNO {
 public:
  CTM_YesNo();
};

class CTM_MainMenuSet : public CGameMenuSet {
 public:
  explicit CTM_MainMenuSet(CGameMenuManager* owner);
};

class CTM_MainMenu : public CPauseMenu_Default {
 public:
  CTM_MainMenu();
  ~CTM_MainMenu() override;

  int32_t Input(int32_t direction, int32_t action) override;
  void Draw() override;
  void Update() override;
  void OnClosed() override;

  uint32_t active = 1;
  float black_out = 0.0f;
  std::unique_ptr<CTM_YesNo> box;
  std::unique_ptr<CTM_PSMenu> battle_menu;
  std::unique_ptr<CTM_ESMenu> enemy_menu;
  std::unique_ptr<CTM_TDMenu> display_menu;
  std::unique_ptr<CTM_DSMenu> dummy_menu;
  uint32_t view_state = 0;
  std::unique_ptr<CInformationWindow> help;

 private:
  // The open setting menu (states 6 to 9), or null.
  CTM_SettingMenu* OpenSettingMenu();
  template <class Menu>
  void StepSettingMenu(std::unique_ptr<Menu>& child, const char* memory_key);
  void StepQuestion();
  void StepViewBack();
  void Decide();
  int32_t ShownSlot();
  void GoTo(int32_t state);

  bool decided_this_frame_ = false;
};
