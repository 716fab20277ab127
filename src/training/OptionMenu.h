// The option screen (scene 12): one window menu over the stored options and the display
// settings, a help panel, and a random character's select-screen animation as decoration.
// Volumes, aspect ratio, screen filter and character filter act while the menu is open;
// every way of closing stores the record and saves it; a display change goes to the frame
// driver's device reset and the screen then starts over.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "MenuWindow/InformationWindow.h"
#include "MenuWindow/PauseMenuDefault.h"
#include "Windows/StartUpDialog.h"
#include "scenes/CselAnimation.h"

constexpr int32_t kOptionMusic = 86;
constexpr uint8_t kOptionReentry = 100;  // SceneInitRequest after a display change
constexpr int32_t kOptionValueOffset = 320;
constexpr int32_t kOptionRowHeight = 15;
constexpr int32_t kOptionSpacerHeight = 8;
constexpr float kOptionDimmed = 0.4f;
constexpr const char kOptionHelpFile[] = ".\\Information\\OptionInfo.ini";
constexpr const char kOptionBackground[] = ".\\grp\\option\\";
constexpr const char kOptionPageKey[] = "OPTION_MENU";

class COptionMenuSet : public CGameMenuSet {
 public:
  explicit COptionMenuSet(CGameMenuManager* owner);
};

class COptionMenu : public CPauseMenu_Default {
 public:
  COptionMenu();
  ~COptionMenu() override;

  int32_t Input(int32_t direction, int32_t action) override;
  void Draw() override;
  void Update() override;

  float black_out = 0.0f;  // the black over everything while the menu closes
  std::vector<DisplayModeRecord> display_modes;
  std::unique_ptr<CInformationWindow> help;

  CGameMenuSet* Page() const { return sets.empty() ? nullptr : sets.front().get(); }
};

// Record and display settings into the element values, and the record-backed values back.
void LoadOptionValues(COptionMenu* menu);
void StoreOptionValues(COptionMenu* menu);
// 1 when the chosen resolution or screen mode differs from the current display settings.
int32_t GetPendingScreenChange(COptionMenu* menu, DisplayModeRecord* mode, int32_t* current_mode,
                               int32_t* chosen_mode);

struct OptionPreview {
  int32_t active = 0;
  CselAnimation animation;
};

int SceneOptionProc();
void InitOptionScene();
void ReleaseOptionScene();
void StepOptionScene();
void InitOptionPreview();
void DrawOptionPreview();

// The scene's own objects, while it runs (tests look at them).
struct OptionSceneRecord {
  std::unique_ptr<COptionMenu> menu;
  std::unique_ptr<OptionPreview> preview;
  TextureHandle background = nullptr;
};
extern OptionSceneRecord OptionScene;
