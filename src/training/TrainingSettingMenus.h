// The four setting menus that open over the training main menu: battle, enemy, dummy and
// display settings. Each shows one value item per option, then DEFAULT and RETURN; it shows the
// options as they stand when it opens and writes back what it shows when it ends, however it
// ends. One table-driven family; the classes differ in title, page key and table.
#pragma once

#include <cstdint>
#include <span>

#include "MenuWindow/PauseMenuDefault.h"

struct TrainingValue {
  const char* label;
  int32_t code;
};
// One value item: its label and key, its values in list order, the option word and the code
// that DEFAULT selects.
struct TrainingOptionItem {
  const char* label;  // null: a spacer
  const char* key;
  std::span<const TrainingValue> values;
  uint32_t* option;
  int32_t default_code;
};

constexpr const char kTmDefault[] = "DEFAULT";
constexpr const char kTmReturn[] = "RETURN";

class CTM_SettingMenu : public CPauseMenu_Default {
 public:
  ~CTM_SettingMenu() override;
  void Draw() override;
  void Update() override;
  void OnClosed() override;

  // Every option from the value its item shows; every item to its option's value or default.
  void StoreValues();
  void LoadValues();
  void SetDefaults();

  uint32_t active = 1;
  float backdrop = 0.0f;

 protected:
  CTM_SettingMenu(const char* title, const char* page_key, std::span<const TrainingOptionItem> items);

 private:
  std::span<const TrainingOptionItem> items_;
};

class CTM_PSMenu : public CTM_SettingMenu {
 public:
  CTM_PSMenu();
};
class CTM_ESMenu : public CTM_SettingMenu {
 public:
  CTM_ESMenu();
};
class CTM_DSMenu : public CTM_SettingMenu {
 public:
  CTM_DSMenu();
};
class CTM_TDMenu : public CTM_SettingMenu {
 public:
  CTM_TDMenu();
};
