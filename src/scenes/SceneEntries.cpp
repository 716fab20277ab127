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
int SceneRankingProc() { return EmptySceneFrame(); }
int SceneProcTestProc() { return EmptySceneFrame(); }

int CSceneWinnerDemo::Process() { return EmptySceneFrame(); }
int CSceneVSScreenBase::Process() { return EmptySceneFrame(); }
int CSceneStory::Process() { return EmptySceneFrame(); }
int CSceneNextStage::Process() { return EmptySceneFrame(); }
int CSceneCharaSelect::Process() { return EmptySceneFrame(); }

CSceneWinnerDemo SceneWinnerDemo;
CSceneNormalVSScreen SceneNormalVSScreen;
CSceneStory SceneStory;
CSceneNextStage SceneNextStage;
CSceneDemoVSScreen SceneDemoVSScreen;
CSceneCharaSelect SceneCharaSelect;

uint32_t RankingViewMode = 0;
uint32_t RankingReturnScene = 0;
std::array<int32_t, 4> CharaSelectParticipation{};

CCreditManageBase CreditManage;
CCreditManageBase* CreditManager = nullptr;
uint32_t CreditStartUpWord = 0;

std::array<CreditRecord, 2> CreditRecords;
std::array<uint32_t, 2> CreditAddedFlags{};
std::array<uint32_t, 2> CreditStartFlags{};

void ResetCredits() { CreditRecords = {}; }
void UpdateCredits() { CreditStartUpWord = 0; }
void DrawCreditPrompts() {}
// Until the credit rules exist nothing blocks a join, and no coin or start is counted.
int CanPlayerJoin(int32_t) { return 1; }
void SetPlayerCreditState(int32_t, int32_t, int32_t) {}
bool IsAnyCreditInput() { return IsAnyButtonPressed(0) || IsAnyButtonPressed(1); }
void DrawTitlePressPrompt() {}

void EndStory() {}
void LoadStoryStartScript() { RequestScene(kSceneNextStage); }

int LoadContinueGraphics() { return 0; }
void ReleaseContinueGraphics() {}
int LoadChallengerGraphics() { return 0; }
void ReleaseChallengerGraphics() {}
int LoadNameEntryFont() { return 0; }
void ReleaseNameEntryFont() {}
