/*
 * Plays a story script full screen and lets its kind and result choose the scene that follows. A
 * loader builds the path from the local side's character, starts the script and, if that worked,
 * requests scene 9 and records the kind. Each frame then reads the input, runs the script, looks
 * for an exit and finally handles a challenger, who can take over the screen. Clean-up is reached
 * both from a reported exit and from a changed SceneId, so it must bear being run twice in one
 * frame.
 */
#include "scenes/SceneStory.h"

#include <cstdio>

#include "Sound/soundproc.h"
#include "battle/BattleEnd.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStageData.h"
#include "Quillkit/GrpManager.h"
#include "net/NetVSMode.h"
#include "net/NetVSSession.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/ChallengerScreen.h"
#include "scenes/CharaList.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/SceneTitle.h"
#include "scenes/SideProgress.h"
#include "scenes/StoryTable.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"

uint32_t StoryKind = kStoryKindNone;
CSceneStory SceneStory;

namespace {

constexpr uint32_t kEndingFlashBucket = 257;

// The mask keeps the index within the two sides.
size_t LocalSide() { return LocalPlayerSide & 1u; }

bool LocalSideIsEx() { return SideProgress[LocalSide()].ex_flag == 1; }

// Loads the script at `path` as the story to play; 1 when it was there.
int LoadStory(const char* path) {
  return StartStoryScript(path);
}

// A loaded script switches to scene 9 with its kind.
int EnterStory(const char* path, uint32_t kind) {
  // On failure neither the scene nor the kind is touched, so the caller is free to choose another
  // way on.
  if (!LoadStory(path)) return 0;
  RequestScene(kSceneStory);
  StoryKind = kind;
  return 1;
}

bool MatchingActive() { return NetVSMode.matching != 0 && NetVSMode.active != 0; }

// Once the state is nonzero, ReadStoryInput stops passing buttons to the script and
// FinishStoryFrame runs the interrupt, beginning in this same frame.
void StartInterrupt() {
  InitChallengerScreen();
  FreeStoryVoice();
  ChallengerState = 1;
}

}  // namespace

void BuildStoryScriptPath(char* out, size_t size, const char* suffix, bool ex) {
  const CharaListEntry* entry = GetCharaListEntry(g_PlayerSetup[LocalSide()].character);
  // For an Ex side at route position 3 the battle script's name is the folder, the character's
  // name, then "Ex03A.txt".
  std::snprintf(out, size, "%s%s%s%s", kStoryBattleFolder, entry ? entry->Name : "", ex ? "Ex" : "", suffix);
}

int LoadStoryStartScript() {
  char path[128];
  BuildStoryScriptPath(path, sizeof path, "_start.txt", LocalSideIsEx());
  if (EnterStory(path, kStoryKindOpening)) return 1;
  // A character without an opening goes straight on to the next stage; the result is still 0.
  RequestScene(kSceneNextStage);
  return 0;
}

// Requests no scene when the script is missing; the caller must act on the 0.
int LoadStoryBattleScript() {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%02dA.txt", SideProgress[LocalSide()].route_position);
  char path[128];
  BuildStoryScriptPath(path, sizeof path, suffix, LocalSideIsEx());
  return EnterStory(path, kStoryKindBattle);
}

int LoadStoryEndingScript() {
  char path[128];
  BuildStoryScriptPath(path, sizeof path, "_ending.txt", LocalSideIsEx());
  return EnterStory(path, kStoryKindEnding);
}

int SceneStoryEndingProc() {
  StopBgm();
  delete BgmStream;
  BgmStream = nullptr;
  char path[128];
  BuildStoryScriptPath(path, sizeof path, "_ending.txt", false);
  LoadStory(path);
  // The request that brought the game here is still set: scene 9 sets up its display
  // once more on its first frame.
  SceneId = kSceneStory;
  // Covers the screen in white for the frame of the switch.
  GrpDrawColorRect(&g_GrpQueue, 0, 0, 640, 480, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, kEndingFlashBucket);
  return 1;
}

StoryInput ReadStoryInput() {
  StoryInput input;
  input.no_skip = StoryKind == kStoryKindEnding;
  input.active = 1;
  if (ChallengerState != 0) {
    input.active = 0;
    return input;
  }
  uint32_t held = 0, pressed = 0;
  // With no joystick object both masks stay 0 and the script runs on without input.
  if (AppJoystick) GetKeyMasks(AppJoystick->system[LocalSide()], &held, &pressed);
  // Start wins over a held cancel, and cancel over the rest: holding cancel while pressing another
  // button hurries the text and does not advance it.
  if (pressed & (1u << kButtonStart)) input.skip = 1;
  else if (held & (1u << kButtonCancel)) input.hurry = 1;
  else if (pressed != 0 && !(pressed & (1u << kButtonCancel))) input.advance = 1;
  return input;
}

int ChooseStorySceneExit(uint32_t result) {
  if (result < kStoryLeave || result > kStorySkipped) return 0;
  // The next scene has already been chosen elsewhere, so the story is reported over without a
  // second request that would replace it.
  if (SceneId == kSceneBattle || SceneId == kSceneWinnerDemo) return 1;
  switch (StoryKind) {
    case kStoryKindBattle:
      RequestScene(kSceneVSScreen);
      break;
    case kStoryKindNone:
      return 1;
    case kStoryKindEnding:
      // An ending is left only when its staff roll has finished.
      if (result != kStoryLeave) return 0;
      RequestScene(kSceneWinnerDemo);
      break;
    case kStoryKindOpening:
      RequestScene(kSceneNextStage);
      // Marks the opening as played for this side, whether it ran to its end or was skipped.
      SideProgress[LocalSide()].progress[kProgressStoryStart] = 1;
      break;
    default:
      TitleJumpRequest = 0;
      RequestScene(kSceneTitle);
      break;
  }
  return 1;
}

void LeaveStoryScene() {
  FreeStoryVoice();
  // Must be read before SkipStoryScript, after which no script is found any more. It keeps a
  // second run from releasing the stage again.
  const bool loaded = IsStoryScriptLoaded();
  SkipStoryScript();
  // The next battle loads its own stage.
  if (loaded && StoryKind != kStoryKindNone) ReleaseBgStage();
  EndStory();
}

void FinishStoryFrame(int exited, const StoryInput& input, bool changed) {
  const int32_t status = (StoryKind == kStoryKindEnding || exited == 1) ? kCreditStatusWaiting : kCreditStatusNormal;
  for (CreditRecord& r : CreditRecords) r.status = status;
  // A new interrupt is looked for only on a quiet frame: no skip, no exit, no scene change and
  // none already running.
  if (input.skip == 0 && exited == 0 && !changed && ChallengerState == 0) CheckStoryInterrupt();
  if (ChallengerState != 0) RunStoryInterrupt(changed);
}

void CheckStoryInterrupt() {
  if (MatchingActive()) {
    // In matching mode the local challenger check is passed over; the story goes on until an
    // opponent is found, and then the link is begun.
    if (NetVSMatiukeManage.state != CNetVSMatiukeManage::kFound) return;
    BeginNetVSGameLink();
  } else if (CheckChallengerEntry() == 0) {
    return;
  }
  StartInterrupt();
}

void RunStoryInterrupt(bool changed) {
  FreeStoryVoice();
  UpdateChallengerScreen();
  DrawChallenger();
  const bool matching = MatchingActive();
  const uint32_t state = NetVSMatiukeManage.state;
  // The challenger screen stays up until the link is either ready or ended, even if its own time
  // is over.
  if (matching && state != CNetVSMatiukeManage::kReady && state != CNetVSMatiukeManage::kEnded) return;
  if (!IsChallengerScreenOver() && !changed) return;
  if (matching) {
    if (state != CNetVSMatiukeManage::kReady) {
      NetVSSelectStartMode = 4;  // the select scene shows the link failure
      RequestScene(kSceneNetVSSelect);
      EndStory();
      return;
    }
    SetNetBattleSettings();
  }
  GoCharaSelectForChallenger();
  EndStory();
}

int CSceneStory::Process() {
  if (SceneInitRequest) {
    InitStoryDisplay();
    SceneInitRequest = 0;
  }
  if (PollNetVSSession() == 1) Update();
  // Stands outside the session test, so a scene change made while polling is cleaned up too.
  if (SceneId != kSceneStory) LeaveStoryScene();
  return 1;
}

void CSceneStory::Update() {
  if (SceneInputStep() == 0) return;
  // Kept from before the script runs, so that a scene chosen by the script itself also counts as a
  // change.
  const uint32_t scene = SceneId;
  const StoryInput input = ReadStoryInput();
  const uint32_t result = RunStoryScript(input);
  const int exited = ChooseStorySceneExit(result);
  if (exited == 1) LeaveStoryScene();
  FinishStoryFrame(exited, input, SceneId != scene);
}
