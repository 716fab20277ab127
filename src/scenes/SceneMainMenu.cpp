// The main menu scene, its menu with the confirm and address boxes, and the entry reset it
// shares with the title.
#include "scenes/SceneMainMenu.h"

#include <algorithm>

#include "Quillkit/GrpManager.h"
#include "Quillkit/IniFile.h"
#include "Quillkit/Vdx6Draw.h"
#include "Replay/ReplayRecorder.h"
#include "Replay/SceneReplayVSMenu.h"
#include "Sound/soundproc.h"
#include "battle/BattleCamera.h"
#include "battle/BattleDraw.h"
#include "battle/BattleFrame.h"
#include "battle/BattleReset.h"
#include "battle/BattleSeList.h"
#include "battle/BattleSetup.h"
#include "battle/BattleStage.h"
#include "battle/CharaLoader.h"
#include "lib/TextUtil.h"
#include "media/SysFont.h"
#include "scenes/CharaList.h"
#include "scenes/Credits.h"
#include "scenes/GameMode.h"
#include "scenes/NameEntry.h"
#include "scenes/SceneRanking.h"
#include "scenes/SceneTitle.h"
#include "shell/AppJoystick.h"
#include "shell/SaveData.h"
#include "shell/SceneManager.h"

// Runs the main menu from its set-up to the next scene. SceneMainMenuProc resets the shared state
// and builds the menu on the set-up request, then turns one pad's keys into a direction and an
// action for CTitleMenuManager::Input, which also steps the fade and the boxes through Update;
// Draw follows. A decision travels as decided_key: Update sends it to a box or straight into the
// fade to black. Once fade_state is closed, ApplyTitleMenuChoice starts the mode and requests the
// scene, and this must happen before the menu that holds the key is destroyed.
std::unique_ptr<CTitleMenuManager> TitleMenuManager;

namespace {

constexpr int kSeMenuMove = 152;
// The change flag of the way out, which the dispatcher ends the program on.
constexpr uint8_t kExitSceneRequest = 0x65;
constexpr float kBrightStep = 1.0f / 16;
constexpr float kDimBrightness = 0.3f;
constexpr int32_t kRowStep = 28;
constexpr int32_t kTextSize = 24;

constexpr char kRootPage[] = "MENU_ROOT";
constexpr char kVersusPage[] = "MENU_VERSUS";

constexpr char kArcade[] = "ARCADE_MODE";
constexpr char kVersus[] = "VERSUS";
constexpr char kTraining[] = "TRAINING_MODE";
constexpr char kOption[] = "OPTION_MODE";
constexpr char kRanking[] = "RANKING_VIEW";
constexpr char kReturnTitle[] = "RETURN_TITLE";
constexpr char kExitGame[] = "EXIT_GAME";
constexpr char kInputIP[] = "INPUT_IP";
constexpr char kVsPlayer[] = "VS_PLAYER";
constexpr char kVsCpu[] = "VS_CPU";
constexpr char kVsCvc[] = "VS_CvC";
constexpr char kVsCvcAuto[] = "VS_CvC_Auto";
constexpr char kVsReplay[] = "VS_REPLAY";
constexpr char kNetTest[] = "NET_TEST";
constexpr char kVsReturn[] = "VS_RETURN";
constexpr char kProcTest[] = "PROC_TEST";

constexpr char kReturnTitleText[] = "タイトル画面へ戻ります、よろしいですか？";
constexpr char kExitGameText[] = "ゲームを終了します、よろしいですか？";

// The side whose pad decided, remembered until the menu has closed.
uint8_t DecidingSide = 0;

void AddRow(CGameMenuSet* page, CGameMenu_Element* element) {
  element->SetRowHeight(kRowStep);
  page->AddElement(element);
}

void AddKeys(CGameMenuSet* page, std::initializer_list<const char*> keys) {
  for (const char* k : keys) AddMenuKey(k, page);
}

// Options and ranking leave the attract mute and the replay recorder behind as a mode
// start does, with both players free to act there.
void PrepareMenuScreen() {
  ReplayState.mode = kReplayModeOff;
  AttractMode = 0;
  ApplyVolumeSettings();
  for (CreditRecord& r : CreditRecords) r.join_blocked = 1;
}

}  // namespace

CGameMenuSet_Root::CGameMenuSet_Root(CGameMenuManager* owner) : CGameMenuSet(kRootPage, owner) {
  AddRow(this, new CPauseMenu_NormalElement("ARCADE", kArcade));
  AddRow(this, new CPauseMenu_FolderElement("VERSUS", kVersus, kVersusPage));
  AddRow(this, new CPauseMenu_NormalElement("TRAINING", kTraining));
  AddRow(this, new CPauseMenu_NormalElement("OPTION", kOption));
  AddRow(this, new CPauseMenu_NormalElement("RANKING", kRanking));
  AddRow(this, new CPauseMenu_SpaceElement(kRowStep));
  AddRow(this, new CPauseMenu_NormalElement("RETURN TITLE", kReturnTitle));
  AddRow(this, new CPauseMenu_NormalElement("EXIT GAME", kExitGame));
  // Update and ApplyTitleMenuChoice compare these keys by text, so a new item needs a branch there
  // too. A key without one ends in the jump to the title.
  AddKeys(this, {kArcade, kTraining, kOption, kRanking, kReturnTitle, kExitGame, kInputIP});
}

CGameMenuSet_VS::CGameMenuSet_VS(CGameMenuManager* owner) : CGameMenuSet(kVersusPage, owner) {
  parent_key = kRootPage;
  AddRow(this, new CPauseMenu_NormalElement("PLAYER VS PLAYER", kVsPlayer));
  AddRow(this, new CPauseMenu_NormalElement("PLAYER VS CPU", kVsCpu));
  AddRow(this, new CPauseMenu_NormalElement("CPU VS CPU", kVsCvc));
  AddRow(this, new CPauseMenu_NormalElement("REPLAY", kVsReplay));
  // The one way into network versus.
  AddRow(this, new CPauseMenu_NormalElement("NETWORK", kNetTest));
  AddRow(this, new CPauseMenu_SpaceElement(kRowStep));
  AddRow(this, new CPauseMenu_ExitElement("RETURN", kVsReturn));
  AddKeys(this, {kVsPlayer, kVsCpu, kVsCvc, kVsCvcAuto, kVsReplay, kNetTest});
}

// The cursor is cleared after the base reset, so whatever position that leaves behind is
// overridden.
void CGameMenuSet_VS::Reset(int32_t how) {
  CGameMenuSet::Reset(how);
  cursor = 0;
  previous_cursor = 0;
}

CTitleMenuManager::CTitleMenuManager() {
  x = 64;
  centre_x = 64;
  centre_y = 80;
  row_step = kRowStep;
  draw_layer = kMainMenuLayer;
  text_alignment = kMenuAlignLeft;
  vertical_layout = 1;
  text_size = kTextSize;
  text_height = kTextSize;
  title.clear();
  title_band = 0;
  backdrop_blur = 0;
  brightness = kDimBrightness;
  // The pages refer to each other by key: the root's VERSUS row names kVersusPage and the other
  // page's parent_key names kRootPage, so both have to be added here.
  AddSet(new CGameMenuSet_Root(this));
  AddSet(new CGameMenuSet_VS(this));
  background = LoadTexture(FormatString("%sMenu_Bg", kMainMenuBackgroundFolder).c_str());
  help = std::make_unique<CInformationWindow>();
  InitInformationWindow(help.get());
  // These values are set after InitInformationWindow, so that the initialisation cannot overwrite
  // them.
  help->draw_layer = kMainMenuLayer;
  help->centre_y = 420;
  help->height = 72;
  help->horizontal_scale = 0.7f;
  help->vertical_scale = 0.9f;
  LoadInformationWindowIni(help.get(), kMainMenuHelpFile);
}

CTitleMenuManager::~CTitleMenuManager() {
  yes_no.reset();
  input_ip.reset();
  // The help window's contents are freed while the object still exists; the unique_ptr destroys
  // the object itself after this body.
  if (help) FreeInformationWindow(help.get());
  if (background) ReleaseTextureObject(background);
}

// accept_input gates two things: whether Input passes keys to the menu and whether Update acts on
// decided_key. States that wait for a box or a fade pass 0, so one decision is acted on once.
void CTitleMenuManager::EnterState(int32_t state, int32_t accept_input) {
  fade_state = state;
  frames_in_state = 0;
  accepting_input = accept_input;
}

int32_t CTitleMenuManager::Input(int32_t direction, int32_t action) {
  int32_t changed = 0;
  // An open box takes the keys alone. The menu beneath is not stepped, so its cursor stays put and
  // no move sound is requested.
  if (yes_no) {
    yes_no->Input(direction, action);
  } else if (input_ip) {
    input_ip->Input(direction, action);
  } else {
    // While the menu does not accept input the base still runs each frame, but with neutral keys.
    if (!accepting_input) direction = action = 0;
    changed = CGameMenuManager::Input(direction, action);
    if (opened) changed = 1;
    if (decided) decided_key = key;
    // Leaving the root page is a question, not an end.
    if (finished != kMenuRunning) {
      finished = kMenuRunning;
      back_request = 1;
    }
  }
  // Runs after the input in every branch, so a decision or a cancel enters its new state in the
  // same frame.
  Update();
  UpdateInformationWindow(help.get());
  // While the question is up, the help panel keeps the key texts it had before.
  if (!yes_no) {
    std::string first, second;
    GetMenuHelpKeys(nullptr, &first, &second, this);
    help->first_key = first;
    help->second_key = second;
  }
  if (changed) SeRequests[kSeMenuMove] = 1;
  return changed;
}

// Called once per update in the confirm state: the first call creates the box, later ones wait
// until it has closed, and the answer then leads to the fade-out or back to the open menu.
void CTitleMenuManager::UpdateConfirmBox() {
  bright = 0;
  if (!yes_no) {
    yes_no = std::make_unique<CGameMenu_YESNO>();
    yes_no->title = "Check";
    yes_no->draw_layer = kMainMenuBoxLayer;
    // A cancel on the root page leaves decided_key empty, so back_request has to be tested as well
    // to get the title question.
    const bool to_title = back_request || decided_key == kReturnTitle;
    yes_no->SetInfoText(to_title ? kReturnTitleText : decided_key == kExitGame ? kExitGameText : "");
  }
  if (yes_no->fade_state != kMenuFadeClosed) return;
  const bool yes = yes_no->declined == 0;
  yes_no.reset();
  bright = 1;
  if (yes) {
    EnterState(kMenuFadingOut, 0);
    // Gives a confirmed cancel the same key as the RETURN TITLE row, so both end alike in
    // ApplyTitleMenuChoice.
    if (back_request) decided_key = kReturnTitle;
  } else {
    // The request and the key must be cleared before input is accepted again: Update tests them
    // right after this returns, and leftovers would open the same question at once.
    back_request = 0;
    decided = 0;
    decided_key.clear();
    EnterState(kMenuFadeOpen, 1);
  }
}

void CTitleMenuManager::UpdateInputIPBox() {
  if (!input_ip) {
    input_ip = std::make_unique<CGameMenu_InputIP>();
    input_ip->draw_layer = kMainMenuBoxLayer;
    input_ip->SetMode(kInputIPAddress);
    input_ip->Start();
  }
  if (input_ip->fade_state != kMenuFadeClosed) return;
  input_ip.reset();  // the address is not used
  // Cleared for the same reason as after a declined question; a remaining INPUT_IP key would
  // reopen the box in this very update.
  decided = 0;
  decided_key.clear();
  EnterState(kMenuFadeOpen, 1);
}

void CTitleMenuManager::Update() {
  // bright sets the direction only: the value climbs while it is set, sinks while the question is
  // up, and stays within 0.3 to 1.0.
  brightness = std::clamp(brightness + (bright ? kBrightStep : -kBrightStep), kDimBrightness, 1.0f);
  TickAllMenuSets(this);
  switch (fade_state) {
    case kMenuFadeStart:
      StepMenuFade(this);
      // The window skips a gradual opening: the start state lasts one update, then the menu stands
      // at full fade level and takes input.
      fade_level = 1.0f;
      EnterState(kMenuFadeOpen, 1);
      break;
    case kMenuFadingOut:
      if (frames_in_state == 0) {
        help->state = kInfoFadingOut;
        help->frame_counter = 0;
      }
      overlay_alpha = std::min(overlay_alpha + kBrightStep, 1.0f);
      // Closed is the signal SceneMainMenuProc waits for. It is reached on the sixteenth step, and
      // that frame is still drawn fully black before the scene changes.
      if (overlay_alpha >= 1.0f) EnterState(kMenuFadeClosed, 0);
      break;
    case kMainMenuNothing:
      break;
    case kMainMenuConfirm:
      UpdateConfirmBox();
      break;
    case kMainMenuInputIP:
      UpdateInputIPBox();
      break;
    default:
      StepMenuFade(this);
      break;
  }
  // Choosing the next state comes after the switch, so a menu that opened in this update can
  // already act on a key. Leaving and exiting ask first, INPUT_IP opens its box, and other keys
  // fade out directly.
  if (accepting_input) {
    if (decided_key.empty()) {
      if (back_request) EnterState(kMainMenuConfirm, 0);
    } else if (decided_key == kExitGame || decided_key == kReturnTitle) {
      EnterState(kMainMenuConfirm, 0);
    } else if (decided_key == kInputIP) {
      EnterState(kMainMenuInputIP, 0);
    } else {
      EnterState(kMenuFadingOut, 0);
    }
  }
  ++frame_counter;
  ++frames_total;
  ++frames_in_state;
}

void CTitleMenuManager::Draw() {
  const uint32_t bucket = static_cast<uint32_t>(draw_layer + kGameLayerBucketBase);
  if (overlay_alpha > 0.0f) {
    // The overlay level becomes the alpha byte of black: 0.5 gives 127, or 0x7F000000.
    const uint32_t black = static_cast<uint32_t>(std::min(255, static_cast<int>(overlay_alpha * 255))) << 24;
    GrpDrawColorRect(nullptr, 0, 0, 640, 480, black, black, black, black, bucket);
  }
  CPauseMenu_Default::Draw();
  if (yes_no) yes_no->Draw();
  if (input_ip) input_ip->Draw();
  DrawInformationWindow(help.get());
  DrawSysFontText(0, 32, "MAIN MENU", 16, 32, 255, 255, 16, static_cast<int>(bucket));
  if (background) GrpDrawTexQuad(nullptr, background, 0, 0, 640, 480, 0, 0, 640, 480, 0xFFFFFFFF, 0, kMainMenuBackgroundBucket);
}

void ResetSceneEntryState(SceneEntryKind kind) {
  DemoBattleFlag = 0;
  if (kind == SceneEntryKind::kTitle) {
    // Both title settings come before ApplyVolumeSettings, which then runs with the attract mode
    // already on. The main menu leaves AttractMode as it was.
    if (g_GameData) g_GameData->TitleVisited = 1;
    AttractMode = 1;
  }
  delete BgmStream;
  // Cleared right after the delete, so that no later call sees a dangling stream.
  BgmStream = nullptr;
  ApplyVolumeSettings();
  CIniFile list;
  if (list.Open(kCharaSelectListPath)) LoadCharaSelectList(&list);
  list.Delete();
  ResetBattleGlobals();
  // Only a request of exactly 1 touches the running music; the rest of the reset runs for other
  // values too. The caller must therefore clear SceneInitRequest after this function, not before.
  if (SceneInitRequest == 1) {
    if (kind == SceneEntryKind::kMainMenu) {
      StopBgm();
    } else {
      if (CurrentBgmVolume == kSilentVolume) StopBgm(); else PauseBgm();
      // The defaults go into a local record and serve only as the volume when there is no saved
      // game data.
      GameDataRecord defaults{};
      ResetGameData(&defaults);
      SetBgmVolume(VolumeOfStep(g_GameData ? g_GameData->BgmVolume : defaults.BgmVolume));
    }
  }
  LoadBgList();
  DropFinishedNameEntries();
  SavePlayData();
  ReleaseCharaSlots();
  ReleaseBgData();
  ResetCurrentStage();
  ReleaseBattleSeLists();
  ClearSpriteTextureCache();
  BattleCamera.camera = {};
  ResetBattleState();
  SetupBattleSettings();
  for (PlayTimerId t : {kModePlayTimer, kSide0PlayTimer, kSide1PlayTimer, kChallengerPlayTimer}) PlayTimerReset(&g_PlayTimers[t]);
}

int SceneMainMenuProc() {
  if (SceneInitRequest) {
    for (CreditRecord& r : CreditRecords) r.status = kCreditStatusHidden;
    CpuVsCpuAutoFlag = 0;
    // Has to run before SceneInitRequest is cleared below, because the reset reads it to decide
    // about the music.
    ResetSceneEntryState(SceneEntryKind::kMainMenu);
    TitleMenuManager = std::make_unique<CTitleMenuManager>();
    DecidingSide = 0;
    SceneInitRequest = 0;
  }
  PollPads();
  UpdateKeyStates();
  const PadKeyState none{};
  const PadKeyState* pad0 = GetPadKeyStateBlock(0, kPadKindSystem);
  uint32_t held = 0, pressed = 0;
  GetKeyMasks(pad0 ? *pad0 : none, &held, &pressed);
  // Pad 0 has priority: a new direction, a press or even a held key makes it the source of this
  // frame's input. Pad 1 is read only while pad 0 is idle.
  const bool pad0_active = (pad0 && (pad0->repeat_direction & kDirChanged)) || pressed || held;
  const uint8_t side = pad0_active ? 0 : 1;
  const PadKeyState* pad = GetPadKeyStateBlock(side, kPadKindSystem);
  if (!pad) pad = &none;
  held = pressed = 0;
  GetKeyMasks(*pad, &held, &pressed);
  // The low four bits hold the direction and count only on frames with the changed flag, so a held
  // stick moves the cursor at the repeat rate.
  const int32_t direction = (pad->repeat_direction & kDirChanged) ? (pad->repeat_direction & 0x0F) : 0;
  // Cancel wins when both buttons go down in the same frame.
  const int32_t action = (pressed & (1u << kButtonCancel))   ? kMenuActionBack
                         : (pressed & (1u << kButtonDecide)) ? kMenuActionDecide
                                                             : kMenuActionNone;
  if (!TitleMenuManager) return 1;
  TitleMenuManager->Input(direction, action);
  TitleMenuManager->Draw();
  if (TitleMenuManager->decided) DecidingSide = side;
  if (TitleMenuManager->fade_state == kMenuFadeClosed) {
    // Must be set before the call, which hands LocalPlayerSide to the mode launchers.
    LocalPlayerSide = DecidingSide;
    ApplyTitleMenuChoice();
    TitleMenuManager.reset();
  }
  return 1;
}

void ApplyTitleMenuChoice() {
  const std::string key = TitleMenuManager ? TitleMenuManager->decided_key : std::string();
  const uint8_t side = LocalPlayerSide;
  // The title is the fallback: RETURN TITLE, an empty key and keys without a branch reach the last
  // else and also set TitleJumpRequest.
  uint32_t next = kSceneTitle;
  if (key == kArcade) {
    StartArcadeMode(side);
    next = kSceneCharaSelect;
  } else if (key == kTraining) {
    StartTrainingMode(side);
    next = kSceneCharaSelect;
  } else if (key == kVsPlayer) {
    StartVersusPlayerMode(side);
    next = kSceneCharaSelect;
  } else if (key == kVsCpu) {
    StartVersusCpuMode(side);
    next = kSceneCharaSelect;
  } else if (key == kVsCvc || key == kVsCvcAuto) {
    StartCpuVsCpuMode(side, key == kVsCvcAuto ? 1 : 0);
    next = kSceneCharaSelect;
  } else if (key == kVsReplay) {
    StartReplayPlaybackMode(side);
    SceneReplayVSMenu.init_flag = 1;
    next = kSceneReplayVSMenu;
  } else if (key == kOption) {
    PrepareMenuScreen();
    next = kSceneOption;
  } else if (key == kRanking) {
    PrepareMenuScreen();
    RankingReturnScene = kSceneMainMenu;
    RankingViewMode = 1;
    next = kSceneRanking;
  } else if (key == kNetTest) {
    StartNetworkTestMode(side);
    next = kSceneNetVSSelect;
  } else if (key == kExitGame) {
    // The exit writes the scene and its special request value itself and returns, because the
    // RequestScene call at the end would ask for the title.
    SceneId = kSceneExit;
    SceneInitRequest = kExitSceneRequest;
    return;
  } else if (key == kProcTest) {
    next = kSceneProcTest;
  } else {
    TitleJumpRequest = 1;
  }
  RequestScene(next);
}
