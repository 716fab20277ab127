// The scene dispatcher and the scene base class.
#include "shell/SceneManager.h"

#include <map>
#include <new>

#include "battle/SceneBattle.h"
#include "net/NetVersus.h"
#include "net/SceneNetVSSelect.h"
#include "Replay/SceneReplayVSMenu.h"
#include "Sound/soundproc.h"
#include "scenes/SceneCharaSelect.h"
#include "scenes/SceneMainMenu.h"
#include "scenes/SceneNextStage.h"
#include "scenes/SceneOpening.h"
#include "scenes/SceneProcTest.h"
#include "scenes/SceneRanking.h"
#include "scenes/SceneStory.h"
#include "scenes/SceneTitle.h"
#include "scenes/SceneVSScreen.h"
#include "scenes/SceneWinnerDemo.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/SceneProcess.h"
#include "shell/SpineLinks.h"
#include "training/OptionMenu.h"
#include "training/PauseMenu.h"

// Runs one scene body per frame, chosen by id. A scene change is just a write of SceneId and
// SceneInitRequest; RunScenes notices the new id on its next call and cleans up if the battle was
// left, then DispatchScene creates or deletes the heap scene and runs the body. Two remembered
// ids, one for the clean-up and one for the heap object, detect these changes. Sound requests, the
// music fade and the frame counter follow the body, even on the exit frame.
uint32_t SceneId = kSceneNone;
uint8_t SceneInitRequest = 0;
uint32_t SceneFrameCounter = 0;
uint32_t NetFrameHeld = 0;
uint32_t NetFrameHeldSeen = 0;
uint32_t& NetSendFlags = WSServerClient.pending_flags;
uint32_t NetReceivedFlags[2] = {};
uint32_t NetReadyCounts[2] = {};

namespace {

constexpr uint32_t kNoPreviousScene = 0xFFFFFFFFu;
constexpr uint32_t kNoDispatchedScene = 0xFFFF;

// Both start at values that match no listed scene: the first frame then skips the battle clean-up,
// while the first dispatch counts as a change and can create the heap scene.
uint32_t PreviousSceneId = kNoPreviousScene;
uint32_t LastDispatchedSceneId = kNoDispatchedScene;
CSceneProcessBase* HeapSceneObject = nullptr;
std::map<uint32_t, SceneProcForTest>& TestProcs() {
  static std::map<uint32_t, SceneProcForTest> procs;
  return procs;
}

void DeleteHeapScene() {
  delete HeapSceneObject;
  HeapSceneObject = nullptr;
}

void RunSceneOfId(uint32_t id) {
  switch (id) {
    case kSceneBattle: SceneBattle.Process(); break;
    case kSceneTitle: SceneTitleProc(); break;
    case kSceneOpening: SceneOpeningProc(); break;
    case kSceneStoryEnding: SceneStoryEndingProc(); break;
    case kSceneWinnerDemo: SceneWinnerDemo.Process(); break;
    // The qualified call bypasses virtual dispatch, so the base class body runs here even where a
    // derived class overrides Process.
    case kSceneVSScreen: SceneNormalVSScreen.CSceneVSScreenBase::Process(); break;
    case kSceneStory: SceneStory.Process(); break;
    case kSceneNextStage: SceneNextStage.Process(); break;
    case kSceneRanking: SceneRankingProc(); break;
    case kSceneOption: SceneOptionProc(); break;
    case kSceneDemoVSScreen: SceneDemoVSScreen.CSceneVSScreenBase::Process(); break;
    case kSceneCharaSelect: SceneCharaSelect.Process(); break;
    case kSceneMainMenu: SceneMainMenuProc(); break;
    case kSceneReplayVSMenu: SceneReplayVSMenuProc(); break;
    case kSceneProcTest:
      if (SceneProcTestProc() == -1) RequestScene(kSceneTitle);
      break;
    case kSceneNetVSSelect:
      // Null when the allocation failed, or when ReleaseHeapScene ran while the id stayed 100; the
      // scene then does nothing.
      if (HeapSceneObject) HeapSceneObject->Process();
      break;
    default: break;
  }
}

}  // namespace

void RequestScene(uint32_t id) {
  SceneId = id;
  SceneInitRequest = 1;
}

void CSceneProcessBase::Start() {
  Reset();
  NetFrameHeld = 0;
  NetFrameHeldSeen = 0;
}

void CSceneProcessBase::Reset() {
  NetSendFlags = 0;
  NetReceivedFlags[0] = NetReceivedFlags[1] = 0;
  NetReadyCounts[0] = NetReadyCounts[1] = 0;
}

int RunScenes() {
  if (PreviousSceneId == kNoPreviousScene) {
    PreviousSceneId = SceneId;
  } else if (SceneId != PreviousSceneId) {
    // SceneId is already the destination here. If a battle frame requests 5, the next call finds
    // previous 1 and current 5, and cleans up before the winner demo's first body.
    if (PreviousSceneId == kSceneBattle) ExitBattleCleanup();
    PreviousSceneId = SceneId;
  }
  int r = DispatchScene();
  FlushSeRequests();
  StepBgmFade();
  ++SceneFrameCounter;
  return r;
}

int DispatchScene() {
  if (SceneId != LastDispatchedSceneId) {
    LastDispatchedSceneId = SceneId;
    // The id can leave 100 outside a dispatch (between frames, from the network tick): the
    // object of the last visit must not outlive it, nor be overwritten by a new one.
    DeleteHeapScene();
    if (SceneId == kSceneNetVSSelect) HeapSceneObject = new (std::nothrow) CSceneNetVSSelect;
  }
  // Comes after the heap clean-up but before the test lookup, so a test body registered for 255
  // would not run.
  if (SceneId == kSceneExit) return 0;
  auto& procs = TestProcs();
  if (auto it = procs.find(SceneId); it != procs.end()) {
    if (it->second() == -1 && SceneId == kSceneProcTest) RequestScene(kSceneTitle);
  } else {
    RunSceneOfId(SceneId);
  }
  // The body may have requested another scene. The heap object is deleted here, once its Process
  // has returned, because deleting it inside RequestScene would free an object that is still
  // running.
  if (SceneId != LastDispatchedSceneId && HeapSceneObject) DeleteHeapScene();
  return 1;
}

void ExitBattleCleanup() {
  // The winner demo keeps the battle's background and stage, and further down the story scene
  // keeps its story state; other destinations lose both.
  if (SceneId != kSceneWinnerDemo) {
    ReleaseBgData();
    ResetCurrentStage();
  }
  ReleaseCharaSlots();
  ReleaseBattleSeLists();
  for (int32_t slot = 0; slot < kHudFaceSetCount; ++slot) FreeCharaFaceGraphics(slot);
  if (SceneId != kSceneStory) EndStory();
  ClearSpriteTextureCache();
  DeletePauseMenu();
  BattlePhase = 0;
}

int SceneInputStep() {
  PollPads();
  if (NetVSMode.linkUp) {
    if (SyncNetInput() == 0) {
      // A held frame also sets the pacer's flag, so it is neither waited for nor presented.
      // NetFrameHeldSeen is left as it is until a frame goes through.
      NetFrameHeld = 1;
      SetFrameHoldFlag();
      return 0;
    }
  } else {
    UpdateKeyStates();
  }
  NetFrameHeld = 0;
  NetFrameHeldSeen = 0;
  return 1;
}

void GoNetVSSelect(uint32_t result_code) {
  WSServerClient.key_data_ended = 0;
  WSServerClient.close_requested = 0;
  CloseGameSockets();
  RequestScene(kSceneNetVSSelect);
  // The first non-zero code wins: with 3 stored, a later 5 is dropped.
  if (NetVSReturnCode == 0) NetVSReturnCode = result_code;
}

void GoNextArcadeStage() {
  RequestScene(kSceneNextStage);
  if (LocalPlayerSide >= kSideCount) return;
  const SideProgressRecord& progress = SideProgress[LocalPlayerSide];
  if (progress.route_position == 0 && progress.progress[kProgressStoryStart] == 0) {
    LoadStoryStartScript();
    return;
  }
  // A position outside the route has no row and so no flags.
  if (progress.route_position < 0 || progress.route_position >= kRouteRowCount) return;
  // The row's flag replaces the next-stage request made above, since the last id written before
  // the next dispatch is the one that runs.
  if (progress.route[static_cast<size_t>(progress.route_position)].flags & kRouteRowVSScreen) {
    RequestScene(kSceneVSScreen);
  }
}

CSceneProcessBase* HeapScene() { return HeapSceneObject; }

void ReleaseHeapScene() { DeleteHeapScene(); }

void ResetSceneDispatcher() {
  DeleteHeapScene();
  PreviousSceneId = kNoPreviousScene;
  LastDispatchedSceneId = kNoDispatchedScene;
  SceneId = kSceneNone;
  SceneInitRequest = 0;
  SceneFrameCounter = 0;
}

void SetSceneProcForTest(uint32_t id, SceneProcForTest proc) {
  if (proc) TestProcs()[id] = proc; else TestProcs().erase(id);
}
