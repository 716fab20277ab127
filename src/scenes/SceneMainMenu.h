// Scene 25, the main menu: a root page of the modes and a VERSUS page in a window with a
// help panel over a background picture. A decided item fades the screen to black, then the
// scene runs the item's launcher and changes the scene; leaving by cancel, RETURN TITLE
// and EXIT GAME ask first. Also the entry reset that the title shares.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MenuWindow/GameMenu.h"
#include "MenuWindow/InformationWindow.h"
#include "MenuWindow/PauseMenuDefault.h"

constexpr char kMainMenuBackgroundFolder[] = ".\\grp\\MainMenu\\";
constexpr char kMainMenuHelpFile[] = ".\\Information\\GameMenuInfo.ini";
constexpr int32_t kMainMenuLayer = 5;
constexpr int32_t kMainMenuBoxLayer = 11;
constexpr uint32_t kMainMenuBackgroundBucket = 1;

// Fade states beyond the window's own.
enum : int32_t { kMainMenuNothing = 5, kMainMenuConfirm = 6, kMainMenuInputIP = 7 };

class CGameMenuSet_Root : public CGameMenuSet {
 public:
  explicit CGameMenuSet_Root(CGameMenuManager* owner);
};

// Opens with its first element under the cursor, every time.
class CGameMenuSet_VS : public CGameMenuSet {
 public:
  explicit CGameMenuSet_VS(CGameMenuManager* owner);
  void Reset(int32_t how) override;
};

class CTitleMenuManager : public CPauseMenu_Default {
 public:
  CTitleMenuManager();
  ~CTitleMenuManager() override;

  int32_t Input(int32_t direction, int32_t action) override;
  void Draw() override;
  void Update() override;

  std::unique_ptr<CGameMenu_YESNO> yes_no;
  std::unique_ptr<CGameMenu_InputIP> input_ip;
  TextureHandle background = nullptr;
  std::unique_ptr<CInformationWindow> help;
  int32_t bright = 1;
  float overlay_alpha = 0.0f;
  int32_t frames_total = 0;
  // The root page asked to be left (cancel on it); answered in the confirm box.
  int32_t back_request = 0;
  // What the menu acts on once closed; the highlight rewrites the framework's own key.
  std::string decided_key;

 private:
  void EnterState(int32_t state, int32_t accept_input);
  void UpdateConfirmBox();
  void UpdateInputIPBox();
};

// The one menu of the scene while it runs.
extern std::unique_ptr<CTitleMenuManager> TitleMenuManager;

int SceneMainMenuProc();
// Runs the launcher of the decided key and changes the scene.
void ApplyTitleMenuChoice();

// What the main menu and the title both do on entry: the demo flag, the music, the
// character and stage lists, the battle's loaded data and state, the play timers.
enum class SceneEntryKind { kMainMenu, kTitle };
void ResetSceneEntryState(SceneEntryKind kind);
