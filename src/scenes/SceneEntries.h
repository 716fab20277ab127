// The scenes that the program spine dispatches (the opening, title and main menu have their
// own headers), and the story and name-entry font services it calls at start-up, every frame
// and at shut-down. The bodies here hold no screens yet; the scenes' own issues fill them.
#pragma once

#include <array>
#include <cstdint>

#include "shell/SceneManager.h"

int SceneRankingProc();       // 11
int SceneProcTestProc();      // 50; -1 when it is to be left

class CSceneWinnerDemo : public CSceneProcessBase {
 public:
  int Process() override;
};

extern CSceneWinnerDemo SceneWinnerDemo;          // 5

// The ranking scene is told how it was opened (0 after an arcade game, 1 to look at it)
// and where to go back to.
extern uint32_t RankingViewMode;
extern uint32_t RankingReturnScene;

// Screen graphics loaded once at start-up.
int LoadNameEntryFont();
void ReleaseNameEntryFont();
