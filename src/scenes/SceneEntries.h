// The scenes and game modes that the program spine dispatches, and the story and name-entry
// font services it calls at start-up, every frame and at shut-down. The bodies
// here hold no screens yet; the scenes' own issue fills them.
#pragma once

#include <cstdint>

#include "shell/SceneManager.h"

int SceneTitleProc();         // 2
int SceneOpeningProc();       // 3
int SceneStoryEndingProc();   // 4
int SceneRankingProc();       // 11
int SceneMainMenuProc();      // 25
int SceneProcTestProc();      // 50; -1 when it is to be left

class CSceneWinnerDemo : public CSceneProcessBase {
 public:
  int Process() override;
};
class CSceneVSScreenBase : public CSceneProcessBase {
 public:
  int Process() override;
};
class CSceneNormalVSScreen : public CSceneVSScreenBase {};
class CSceneDemoVSScreen : public CSceneVSScreenBase {};
class CSceneStory : public CSceneProcessBase {
 public:
  int Process() override;
};
class CSceneNextStage : public CSceneProcessBase {
 public:
  int Process() override;
};
class CSceneCharaSelect : public CSceneProcessBase {
 public:
  int Process() override;
};

extern CSceneWinnerDemo SceneWinnerDemo;          // 5
extern CSceneNormalVSScreen SceneNormalVSScreen;  // 8
extern CSceneStory SceneStory;                    // 9
extern CSceneNextStage SceneNextStage;            // 10
extern CSceneDemoVSScreen SceneDemoVSScreen;      // 13
extern CSceneCharaSelect SceneCharaSelect;        // 20

// Story and arcade route.
void EndStory();
void LoadStoryStartScript();

// Screen graphics loaded once at start-up.
int LoadNameEntryFont();
void ReleaseNameEntryFont();
