// The battle pause, its menu, its confirmation box and the challenger interrupt.
#include "training/PauseMenu.h"

#include <algorithm>

#include "Quillkit/GrpManager.h"
#include "Replay/ReplayRecorder.h"
#include "Replay/SceneReplayVSMenu.h"
#include "Sound/soundproc.h"
#include "battle/BattleEnd.h"
#include "battle/BattleDraw.h"
#include "battle/BattleFrame.h"
#include "battle/BattleObjects.h"
#include "battle/BattleSetup.h"
#include "battle/RoundFlow.h"
#include "battle/SceneBattle.h"
#include "net/NetVSMode.h"
#include "net/NetVSSession.h"
#include "net/NetVersus.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/ChallengerScreen.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/SideProgress.h"
#include "shell/AppJoystick.h"
#include "shell/SceneManager.h"
#include "shell/SceneProcess.h"
#include "training/BattleMenuHooks.h"
#include "training/CommandList.h"

// 1 after a pause is switched on through PauseOn or TogglePause, 2 after TogglePause switches it
// off, 0 when the pause menu opens or its result is applied. TryOpenPauseMenu accepts a press only
// at 0 or 1.
uint8_t PauseTransition = 0;
uint32_t PauseChangeFlag = 0;
// Carries the menu's outcome past its lifetime: the menu's destructor writes result and closed
// here, and RunPauseMenu reads them afterwards.
PauseMenuStateRecord PauseMenuState;

namespace {

constexpr char kPageKey[] = "PAUSE_MENU";
constexpr char kContinue[] = "CONTINUE";
constexpr char kCommandList[] = "COMMAND_LIST";
constexpr char kViewScreen[] = "VIEW_SCREEN";
constexpr char kReturnTitle[] = "RETURN_TITLE";
constexpr char kCharaSelect[] = "CHARACTER_SELECT";
constexpr char kResetRound[] = "RESET_ROUND";
constexpr char kNextRound[] = "NEXT_ROUND";
constexpr char kPreviousRound[] = "PREVIOUS_ROUND";
constexpr char kReplayFileSelect[] = "RETURN_REPLAY_FILE_SELECT";

// A full fade for VIEW SCREEN takes eight frames.
constexpr float kViewFadeStep = 1.0f / 8;

struct KeyResult {
  const char* key;
  int32_t result;
};
// COMMAND_LIST and VIEW_SCREEN are left out on purpose of the table's use in OnClosed: they lead
// back to the menu and have no result to apply.
constexpr KeyResult kResults[] = {
    {kContinue, kPauseResultContinue},           {kReturnTitle, kPauseResultReturnTitle},
    {kCharaSelect, kPauseResultCharaSelect},     {kResetRound, kPauseResultResetRound},
    {kNextRound, kPauseResultNextRound},         {kPreviousRound, kPauseResultPreviousRound},
    {kReplayFileSelect, kPauseResultReplayFileSelect},
};

struct KeyQuestion {
  const char* key;
  const char* question;
};
// Must name the same keys that Update sends to kPauseConfirming, or the box would open without its
// question.
constexpr KeyQuestion kQuestions[] = {
    {kReturnTitle, "メインメニューへ戻ります、よろしいですか？"},
    {kCharaSelect, "キャラクターセレクトへ戻ります、よろしいですか？"},
    {kReplayFileSelect, "リプレイファイル選択画面へ戻ります、よろしいですか？"},
};

bool IsVersusMode() {
  return GameMode == kGameModeVersus || GameMode == kGameModeVersusCpu || GameMode == kGameModeCpuVersusCpu;
}
bool IsTraining() { return GameMode == kGameModeTraining; }

// Pauses without creating a menu. It is used for training, where PauseMenuCheck runs
// UpdateTrainingMenu instead.
void PauseOn() {
  BattlePaused = 1;
  PauseTransition = 1;
  PauseChangeFlag = 1;
}

bool StartPressed(int32_t pad) { return IsStartPressed(pad); }
bool AnyPressed(int32_t pad) { return IsAnyButtonPressed(pad); }

bool IsNetMatching() { return NetVSMode.matching == 1 && NetVSMode.active == 1; }

bool CreditOrStartThisFrame() {
  for (size_t p = 0; p < CreditCoinFlags.size(); ++p)
    if (CreditCoinFlags[p] || CreditStartFlags[p]) return true;
  return false;
}

// The menu's direction and action from the pausing pad: cancel and Start both go back.
void StepPauseMenu() {
  CPauseMenuManager* m = PauseMenuState.menu.get();
  if (!m) return;
  const int32_t pad = PauseMenuState.pad;
  const int32_t direction = GetPadKeyState(pad, kPadKindSystem);
  uint32_t pressed = 0;
  // Without a key block pressed stays 0, and the menu still gets its step.
  if (const PadKeyState* keys = GetPadKeyStateBlock(pad, kPadKindSystem)) GetKeyMasks(*keys, nullptr, &pressed);
  int32_t action = kMenuActionNone;
  if (pressed & (1u << kButtonDecide)) action = kMenuActionDecide;
  // Tested after decide, so going back wins when both are pressed.
  if (pressed & ((1u << kButtonCancel) | (1u << kButtonStart))) action = kMenuActionBack;
  m->Input(direction, action);
  // Destroying the menu runs OnClosed, which leaves the result in PauseMenuState for RunPauseMenu
  // to apply in the same frame.
  if (m->fade_state == kMenuFadeClosed) PauseMenuState.menu.reset();
}

void StepChallengerScreen(bool* over) {
  UpdateChallengerScreen();
  DrawChallenger();
  // While a matched link is still being set up the screen waits for it; once the link is
  // up or has failed the screen still runs its whole clock.
  const uint32_t state = NetVSMatiukeManage.state;
  if (IsNetMatching() && state != CNetVSMatiukeManage::kReady && state != CNetVSMatiukeManage::kEnded) {
    *over = false;
    return;
  }
  *over = IsChallengerScreenOver() != 0;
}

void TryOpenPauseMenu(int32_t pause_press) {
  if (PauseTransition != 0 && PauseTransition != 1) return;
  if (pause_press && !BattlePaused) {
    if (IsNetMatching() && !NetVSMode.linkUp && SideProgress[LocalPlayerSide & 1].route_flag != 1 &&
        NetVSMatiukeManage.state != CNetVSMatiukeManage::kEnded) {
      // Pausing while a match is still being sought ends the search. This is skipped once the link
      // is up, when the side's route_flag is 1, or when matching has already ended.
      NetVSMatiukeManage.state = CNetVSMatiukeManage::kStopping;
      StopMatching();
    }
    // Uses the pad that CheckPauseButtons stored when it saw the press.
    CreatePauseMenu(PauseMenuState.pad);
    BattlePaused = 1;
    PauseTransition = 0;
  } else if (!pause_press && GameMode == kGameModeArcade && CheckChallengerInterrupt() == 1) {
    BattlePaused = 1;
    PauseTransition = 0;
    // From now on RunPauseMenu steps the challenger screen instead of the pause menu, and
    // CheckPauseButtons ignores the pads' pause presses.
    ChallengerState = 1;
  }
}

// Replay playback pauses a training battle at once; a dummy recording plays on.
void CheckReplayAutoPause() {
  if (ReplayState.mode != kReplayModePlayback) return;
  // Gives a dummy playback its frame step, which restarts or holds the recording.
  if (ReplayState.dummy_use) StepDummyPlayback();
  else if (IsTraining()) PauseOn();
}

}  // namespace

// Returns the new state. Switching on leaves PauseTransition at 1 and switching off leaves it at
// 2.
uint8_t TogglePause() {
  BattlePaused = BattlePaused ? 0 : 1;
  PauseTransition = BattlePaused ? 1 : 2;
  PauseChangeFlag = 1;
  return BattlePaused;
}

void DeletePauseMenu() {
  // Must come first: the menu's destructor may write result and closed, and the two lines below
  // then wipe them.
  PauseMenuState.menu.reset();
  PauseMenuState.closed = 0;
  PauseMenuState.result = kPauseResultNone;
}

// ---- the confirmation box ----

CPauseGoTitleMenu::CPauseGoTitleMenu() {
  title = "Check";
  backdrop_dim = 0;
  draw_layer = kPauseBoxLayer;
}

// ---- the menu ----

CPauseMenuSet::CPauseMenuSet(CGameMenuManager* owner) : CGameMenuSet(kPageKey, owner) {
  // The full set of keys is registered, although the page built below may show only some of them.
  for (const char* k : {kContinue, kCommandList, kViewScreen, kReturnTitle, kCharaSelect, kResetRound, kNextRound,
                        kPreviousRound, kReplayFileSelect})
    AddMenuKey(k, this);
}

// Builds the page for the current mode and state, so the rows are fixed for as long as the menu
// lives.
CPauseMenuManager::CPauseMenuManager(int32_t pad) {
  title = "PAUSE MENU";
  player = pad;
  centre_y = kPauseMenuCentreY;
  auto* page = new CPauseMenuSet(this);
  auto item = [page](const char* label, const char* key) { page->AddElement(new CPauseMenu_NormalElement(label, key)); };
  auto spacer = [page] { page->AddElement(new CPauseMenu_SpaceElement(kPauseSpacerHeight)); };
  const bool playback = IsVersusMode() && ReplayState.mode == kReplayModePlayback;
  const CReplayFile& replay = ReplayState.replay;
  item("CONTINUE", kContinue);
  spacer();
  item("COMMAND LIST", kCommandList);
  item("VIEW SCREEN", kViewScreen);
  if (playback) {
    spacer();
    item("RESET ROUND", kResetRound);
    // With three rounds, round 2 gets no NEXT ROUND because 2 + 1 is not below 3, and round 0 gets
    // no PREVIOUS ROUND. ApplyPauseResult changes current_round without a range check and depends
    // on this.
    if (static_cast<size_t>(replay.current_round) + 1 < replay.rounds.size()) item("NEXT ROUND", kNextRound);
    if (replay.current_round != 0) item("PREVIOUS ROUND", kPreviousRound);
    spacer();
    item("RETURN REPLAY FILE SELECT", kReplayFileSelect);
    spacer();
  }
  if (IsVersusMode() && ReplayState.mode != kReplayModePlayback && ChallengerState != 1)
    item("CHARACTER SELECT", kCharaSelect);
  spacer();
  item("RETURN MAIN MENU", kReturnTitle);
  AddSet(page);
  page->SelectByKey(kContinue);

  // The help panel is placed from the summed row heights, so it moves down when playback adds
  // rows. Rows of 120 and a panel height of 40 would give 232 + 80 = 312.
  int32_t rows = 0;
  for (auto& e : page->elements) rows += e->GetRowHeight();
  help = CreateMenuHelpWindow(kWindowMenuLayer, 232 + (rows + kPauseHelpHeight) / 2, kPauseHelpHeight, kPauseHelpFile);
}

CPauseMenuManager::~CPauseMenuManager() {
  // Called first, while key and finished are still intact, so the outcome is recorded whichever
  // way the menu is destroyed.
  OnClosed();
  FreeInformationWindow(help.get());
  help.reset();
  box.reset();
}

int32_t CPauseMenuManager::Input(int32_t direction, int32_t action) {
  int32_t moved = 0;
  // An open confirmation box takes the input and the page gets none, but Update below still runs
  // and notices when the box closes.
  if (box) {
    moved = box->Input(direction, action);
  } else {
    if (!accepting_input) direction = action = 0;
    moved = CGameMenuManager::Input(direction, action);
  }
  Update();
  StepMenuHelpWindow(help.get(), this, !box);
  if (moved) MenuInputUsed = 1;
  return moved;
}

// Steps the menu's state machine. The decided key is handled after the switch, so the new state
// gets its first step on the next frame.
void CPauseMenuManager::Update() {
  StepMenuBrightness(this, brightness_target != 0);
  TickAllMenuSets(this);
  switch (fade_state) {
    case kMenuFadingOut:
      help->state = kInfoHiding;
      help->frame_counter = 0;
      StepMenuFade(this);
      break;
    case kPauseCommandList:
      // A result of 0 or less means the command list is done, and the page takes input again.
      if (UpdateCommandListPage(player) <= 0) {
        frames_in_state = 0;
        fade_state = kMenuFadeOpen;
        accepting_input = 1;
      }
      break;
    case kPauseViewHiding:
      // Fades the menu out, leaves the battle visible until a button on the pausing pad is
      // pressed, then fades back in. Input stays off until the menu is fully back, so that press
      // does not also act on the page.
      fade_level = std::max(0.0f, fade_level - kViewFadeStep);
      if (fade_level <= 0.0f) fade_state = kPauseViewing;
      break;
    case kPauseViewing:
      if (AnyPressed(player)) {
        fade_level = 0.0f;
        frames_in_state = 0;
        fade_state = kPauseViewShowing;
        help->state = kInfoFadingIn;
        help->frame_counter = 0;
      }
      break;
    case kPauseViewShowing:
      fade_level = std::min(1.0f, fade_level + kViewFadeStep);
      if (fade_level >= 1.0f) {
        fade_state = kMenuFadeOpen;
        accepting_input = 1;
      }
      break;
    case kPauseConfirming:
      // Created on the first frame of this state. The key still holds the chosen row and selects
      // the question.
      if (!box) {
        brightness_target = 0;
        box = std::make_unique<CPauseGoTitleMenu>();
        for (const KeyQuestion& q : kQuestions)
          if (key == q.key) box->SetInfoText(q.question);
      }
      if (box->fade_state == kMenuFadeClosed) {
        brightness_target = 1;
        frames_in_state = 0;
        // A refusal returns to the page; a confirmation goes on to the black-out with input off
        // and the page kept dim.
        if (box->declined) {
          fade_state = kMenuFadeOpen;
          accepting_input = 1;
        } else {
          fade_state = kPauseBlackOut;
          accepting_input = 0;
          brightness_target = 0;
        }
        // Comes last because declined has to be read from the box first.
        box.reset();
      }
      break;
    case kPauseBlackOut:
      StepMenuBlackOut(this, &black_out);
      break;
    default:
      StepMenuFade(this);
      break;
  }
  if (decided) {
    accepting_input = 0;
    frames_in_state = 0;
    if (key == kContinue) {
      fade_state = kMenuFadingOut;
    } else if (key == kCommandList) {
      fade_state = kPauseCommandList;
      CommandListPageState = kCommandPageOpen;
    } else if (key == kViewScreen) {
      fade_state = kPauseViewHiding;
      help->state = kInfoHiding;
      help->frame_counter = 0;
    } else if (key == kReturnTitle || key == kCharaSelect || key == kReplayFileSelect) {
      fade_state = kPauseConfirming;
    } else if (key == kResetRound || key == kNextRound || key == kPreviousRound) {
      // Round changes within a replay skip the confirmation box.
      fade_state = kPauseBlackOut;
    }
    decided = 0;  // taken: an open box gives the page no input that would clear it
  }
  ++frame_counter;
  ++frames_in_state;
}

void CPauseMenuManager::Draw() {
  // Issued before the page, since a layer draws its newest command first and the black has to
  // cover the menu.
  DrawMenuBlackOut(black_out, draw_layer);
  DrawInformationWindow(help.get());
  CPauseMenu_Default::Draw();
  if (box) box->Draw();
}

void CPauseMenuManager::OnClosed() {
  int32_t result = kPauseResultNone;
  // A menu that finished without a command means continue, whatever row key names. Otherwise the
  // key is looked up, and one without a result leaves PauseMenuState untouched.
  if (finished != kMenuRunning) {
    result = kPauseResultContinue;
  } else {
    for (const KeyResult& r : kResults)
      if (key == r.key) result = r.result;
  }
  if (result == kPauseResultNone) return;
  PauseMenuState.result = result;
  PauseMenuState.closed = 1;
}

// ---- the pause check ----

int32_t CheckSidePause(int32_t pad) {
  const bool cpu0 = BattleCharas[0].object.cpu != 0, cpu1 = BattleCharas[1].object.cpu != 0;
  // With two computer sides the local player's pad may still pause. Otherwise the pad of a
  // computer side cannot.
  if (cpu0 && cpu1) {
    if (pad != LocalPlayerSide) return 0;
  } else if (BattleCharas[static_cast<size_t>(pad & 1)].object.cpu != 0) {
    return 0;
  }
  // No pause while BattleClockHold is 2, once the round end has begun, or while a network link is
  // up.
  if (BattleClockHold == 2 || RoundEndState != 0 || NetVSMode.linkUp) return 0;
  return StartPressed(pad) ? 1 : 0;
}

PausePress CheckPauseButtons() {
  PausePress p;
  if (ChallengerState != 1) {
    for (int32_t pad = 0; pad < 2; ++pad) {
      if (IsVersusMode() || GameMode == kGameModeArcade) {
        p.pause = CheckSidePause(pad);
      } else if (IsTraining() && pad == LocalPlayerSide && BattleClockHold != 2 && RoundEndState == 0 && !p.pause) {
        p.pause = StartPressed(pad) ? 1 : 0;
      }
      if (p.pause || AnyPressed(pad)) p.any = 1;
      // The first pad to pause wins and becomes the one that controls the menu; the second is not
      // looked at.
      if (p.pause) {
        PauseMenuState.pad = pad;
        return p;
      }
    }
  }
  if (DemoBattleFlag) {
    // In a demo battle the pause is dropped. A credit, start or button becomes the code that
    // PauseMenuCheck stores in EndOfBattleCode.
    p = PausePress{};
    if (CreditOrStartThisFrame() || AnyPressed(0) || AnyPressed(1)) p.any = kDemoEndByButton;
  }
  return p;
}

PausePress CheckPausedButtons() {
  PausePress p;
  // While paused, only the pad that paused is read.
  p.pause = StartPressed(PauseMenuState.pad) ? 1 : 0;
  if (p.pause || AnyPressed(PauseMenuState.pad)) p.any = 1;
  return p;
}

// Versus, arcade and the modes grouped with arcade open the pause menu, while training just sets
// the pause flags. A mode not listed here ignores the press.
void ApplyModePauseRules(int32_t pause_press) {
  switch (GameMode) {
    case kGameModeVersus:
    case kGameModeVersusCpu:
    case kGameModeCpuVersusCpu:
      CheckReplayAutoPause();
      TryOpenPauseMenu(pause_press);
      break;
    case kGameModeArcade:
    case kGameModeRoute2:
    case kGameModeTitleListExtra:
    case kGameModeTagBit:
      TryOpenPauseMenu(pause_press);
      break;
    case kGameModeTraining:
      CheckReplayAutoPause();
      if (pause_press && !BattlePaused) PauseOn();
      break;
    default:
      break;
  }
}

void PauseMenuCheck() {
  // Comes before the buttons are read, so a pause raised here already uses the paused set of
  // buttons in this frame.
  if (IsTraining() && TrainingFrameBegin() == 1) PauseOn();
  const PausePress p = BattlePaused ? CheckPausedButtons() : CheckPauseButtons();
  if (DemoBattleFlag) {
    if (p.any) EndOfBattleCode = static_cast<uint8_t>(p.any);
  } else {
    ApplyModePauseRules(p.pause);
  }
  if (!IsTraining()) {
    // Runs after the rules above, so a menu opened by this frame's press is drawn and stepped at
    // once.
    RunPauseMenu();
    return;
  }
  if (BattlePaused) UpdateTrainingMenu();
  else HandleTrainingKeys();
  DrawTrainingHud();
}

void CreatePauseMenu(int32_t pad) {
  // An old result must be gone before the new menu runs, because RunPauseMenu applies a closed
  // result as soon as it sees one.
  PauseMenuState.result = kPauseResultNone;
  PauseMenuState.closed = 0;
  PauseMenuState.pad = pad;
  PauseMenuState.menu = std::make_unique<CPauseMenuManager>(pad);
  MakePauseMenuTitle(PauseMenuState.menu.get());
}

void RunPauseMenu() {
  if (!BattlePaused) return;
  if (ChallengerState == 1) {
    bool over = false;
    StepChallengerScreen(&over);
    if (over) EndOfBattleCode = kEndForChallenger;
    return;
  }
  if (PauseMenuState.menu) {
    // Drawn before the step, since StepPauseMenu may destroy the menu.
    PauseMenuState.menu->Draw();
    StepPauseMenu();
  }
  if (PauseMenuState.closed) ApplyPauseResult(PauseMenuState.result);
}

void ApplyPauseResult(int32_t result) {
  CReplayFile& replay = ReplayState.replay;
  switch (result) {
    case kPauseResultContinue:
      // Opening the menu may have stopped the matching, so continuing starts the session again
      // when the mode waits for a match and no route is active.
      if (IsNetVSMatchingWait() == 1 && !IsRouteActive()) StartNetVSSession();
      break;
    case kPauseResultReturnTitle:
      if (IsNetVersus()) {
        NetVSSelectStartMode = kNetVSSelectFromBattle;
        RequestScene(kSceneNetVSSelect);
      } else {
        RequestScene(kSceneMainMenu);
      }
      break;
    case kPauseResultCharaSelect: RequestScene(kSceneCharaSelect); break;
    case kPauseResultNextRound:
    case kPauseResultPreviousRound:
      // Adding the unsigned form of -1 wraps round to one less, so round 2 becomes round 1.
      replay.current_round += result == kPauseResultNextRound ? 1u : static_cast<uint32_t>(-1);
      RoundIndex = replay.current_round;
      [[fallthrough]];
    case kPauseResultResetRound:
      // The battle scene is initialised again, now with the round set above or, for a reset, with
      // the same one.
      SceneInitRequest = 1;
      FrameCaptureRequest = 1;
      break;
    case kPauseResultReplayFileSelect:
      RequestScene(kSceneReplayVSMenu);
      SceneReplayVSMenu.init_flag = 1;
      break;
    default: break;
  }
  // Every result ends here, unknown ones included, so the battle is unpaused and the menu state is
  // cleared.
  PauseTransition = 0;
  BattlePaused = 0;
  DeletePauseMenu();
}

// ---- the challenger interrupt ----

int32_t IsChallengerAllowed() {
  const uint8_t side = LocalPlayerSide & 1;
  const SideProgressRecord& route = SideProgress[side];
  // Refuses a challenger only when the local side has just won the last stage with match_point
  // set. With a stage_count of 8, route_position 7 is the last, since 7 + 1 reaches 8.
  const bool refused = RoundEndState != 0 && static_cast<int64_t>(route.route_position) + 1 >= route.stage_count &&
                       RoundWinner == side && SideWinRecords[side].match_point != 0;
  return refused ? 0 : 1;
}

int32_t CheckChallengerInterrupt() {
  bool start = false;
  // With network matching on, a found opponent starts the link and credits are not looked at.
  // Otherwise a local entry counts if the battle is not paused and the route allows it.
  if (IsNetMatching()) {
    if (NetVSMatiukeManage.state == CNetVSMatiukeManage::kFound) {
      BeginNetVSGameLink();
      start = true;
    }
  } else {
    start = CheckChallengerEntry() != 0 && !BattlePaused && IsChallengerAllowed() == 1;
  }
  if (!start) return 0;
  StopVoice();
  // Prepared before 1 is returned, because the caller then pauses the battle and RunPauseMenu
  // steps the screen.
  InitChallengerScreen();
  return 1;
}
