// Scene entry points and services used by the program spine; the scenes' own issue
// replaces these bodies.
#include "scenes/SceneEntries.h"

#include "scenes/Credits.h"
#include "shell/AppJoystick.h"

namespace {
// A scene without its screens yet only takes its set-up request and the common input.
int EmptySceneFrame() {
  SceneInitRequest = 0;
  return 1;
}
}  // namespace

int SceneStoryEndingProc() { return EmptySceneFrame(); }
int SceneProcTestProc() { return EmptySceneFrame(); }

int CSceneWinnerDemo::Process() { return EmptySceneFrame(); }
int CSceneVSScreenBase::Process() { return EmptySceneFrame(); }
int CSceneStory::Process() { return EmptySceneFrame(); }
int CSceneNextStage::Process() { return EmptySceneFrame(); }

CSceneWinnerDemo SceneWinnerDemo;
CSceneNormalVSScreen SceneNormalVSScreen;
CSceneStory SceneStory;
CSceneNextStage SceneNextStage;
CSceneDemoVSScreen SceneDemoVSScreen;

void EndStory() {}
void LoadStoryStartScript() { RequestScene(kSceneNextStage); }
uint32_t StoryKind = 0;

