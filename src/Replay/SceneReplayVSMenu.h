// Scene 26: the player picks a saved versus replay in the browser and watches it, or goes
// back to the main menu; the screen fades in and out through black.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Replay/ReplayFilerLayer.h"

enum : uint32_t {
  kReplayMenuFadeStart = 0,
  kReplayMenuFadingIn = 1,
  kReplayMenuFadingOut = 2,
  kReplayMenuShown = 3,
  kReplayMenuFadedOut = 4,
};
constexpr uint32_t kReplayMenuBackgroundBucket = 1;
constexpr uint32_t kReplayMenuBrowserLayer = 10;
constexpr uint32_t kReplayMenuFadeBucket = 300;

class CSceneReplayVSMenu {
 public:
  CSceneReplayVSMenu() = default;
  virtual ~CSceneReplayVSMenu();
  CSceneReplayVSMenu(const CSceneReplayVSMenu&) = delete;
  CSceneReplayVSMenu& operator=(const CSceneReplayVSMenu&) = delete;

  uint32_t init_flag = 0;  // set by whoever switches to scene 26
  float fade_alpha = 0.0f;
  uint32_t fade_state = kReplayMenuFadeStart;
  std::unique_ptr<CReplayFilerLayer> browser;
  std::string chosen_path;
};
extern CSceneReplayVSMenu SceneReplayVSMenu;

int SceneReplayVSMenuProc();
void StartReplayVSMenu();
void FinishReplayVSMenu();
void StepReplayMenuFade();
