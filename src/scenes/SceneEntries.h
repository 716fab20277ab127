// The scenes that the program spine dispatches (the opening, title and main menu have their
// own headers), and the story services it calls at start-up, every frame and at shut-down.
// The bodies here hold no screens yet; the scenes' own issues fill them.
#pragma once

#include <array>
#include <cstdint>

#include "shell/SceneManager.h"

int SceneStoryEndingProc();   // 4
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

extern CSceneWinnerDemo SceneWinnerDemo;          // 5
extern CSceneNormalVSScreen SceneNormalVSScreen;  // 8
extern CSceneStory SceneStory;                    // 9
extern CSceneNextStage SceneNextStage;            // 10
extern CSceneDemoVSScreen SceneDemoVSScreen;      // 13

// Story and arcade route.
void EndStory();
void LoadStoryStartScript();
// The kind of the script that plays: 255 opening, 10 before a battle, 1 ending, 0 none.
extern uint32_t StoryKind;
