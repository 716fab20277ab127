// The versus result menu, its save box and the glue the winner demo calls.
#include "training/VSResultMenu.h"

#include "Replay/ReplayName.h"
#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "lib/TextUtil.h"
#include "net/NetVSMode.h"
#include "scenes/BattleSceneHooks.h"
#include "scenes/GameMode.h"
#include "shell/SaveData.h"

VSResultStateRecord VSResultState;
std::string CvcAutoReplayName;

namespace {

constexpr int kSeCursor = 152;
constexpr char kPageKey[] = "VSRESULT_MENU";
constexpr char kOnceAgain[] = "ONCE_AGAIN";
constexpr char kCharaSelect[] = "CHARACTER_SELECT";
constexpr char kSaveReplay[] = "SAVE_REPLAY";
constexpr char kExitVSGame[] = "EXIT_VS_GAME";
constexpr char kReturnTitle[] = "RETURN_TITLE";
constexpr char kReplayFileSelect[] = "REPLAY_FILE_SELECT";

// Compares with exactly 1. The choice of leave key, leave row and help file all rest on this
// answer.
bool GameLinkUp() { return NetVSMode.linkUp == 1; }

// A box's fade-out through a back press, unless it is already closing.
void ForceCloseBox(CPauseMenu_Default* box) {
  // A null box is accepted, so callers can pass the pointer of a box that was never opened.
  if (!box || box->IsClosed()) return;
  // Whatever the box was doing, it is first put back to the open state with input on, so that the
  // back press is taken even in the middle of a fade-in.
  box->frames_in_state = 0;
  box->accepting_input = 1;
  box->fade_state = kMenuFadeOpen;
  box->Input(0, kMenuActionBack);
}

}  // namespace

CVSResultOKMenuManager::CVSResultOKMenuManager() {
  title = "Information";
  backdrop_blur = 0;
  info_offset = -6;
  backdrop_dim = 0;
  new CGameCommonMenuSet(kCommonOkPage, this);
  draw_layer = kVSResultBoxLayer;
}

void CVSResultOKMenuManager::Update() {
  TickAllMenuSets(this);
  StepMenuFade(this);
  // Deciding OK only starts the close. The result menu's Update waits until this box reaches
  // kMenuFadeClosed and then destroys it.
  if (decided && key == kCommonOkKey) BeginBoxClose(this);
  ++frame_counter;
  ++frames_in_state;
}

CVSResultMenuSet::CVSResultMenuSet(CGameMenuManager* owner) : CGameMenuSet(kPageKey, owner) {
  AddMenuKey(kOnceAgain, this);
  AddMenuKey(kCharaSelect, this);
  AddMenuKey(kSaveReplay, this);
  // The same link test picks the leave row in the manager's constructor; the key registered here
  // and the key of that row must stay the same.
  AddMenuKey(GameLinkUp() ? kExitVSGame : kReturnTitle, this);
  AddMenuKey(kReplayFileSelect, this);
}

// The rows depend on match_over and playback. A fresh offline match shows ONCE AGAIN, CHARACTER
// SELECT, SAVE REPLAY and RETURN MAIN MENU; its playback shows ONCE AGAIN, REPLAY FILE SELECT and
// RETURN MAIN MENU. With match_over set, ONCE AGAIN and CHARACTER SELECT drop out.
CVSResultMenuManager::CVSResultMenuManager(uint32_t over, std::string* name) : saved_name(name), match_over(over) {
  fade_in_step = kMenuFadeStep / 2;
  title = "VS RESULT MENU";
  auto* page = new CVSResultMenuSet(this);
  const bool playback = ReplayState.mode == kReplayModePlayback;
  if (!match_over) page->AddElement(new CPauseMenu_NormalElement("ONCE AGAIN", kOnceAgain));
  if (playback) page->AddElement(new CPauseMenu_NormalElement("REPLAY FILE SELECT", kReplayFileSelect));
  if (!playback && !match_over) page->AddElement(new CPauseMenu_NormalElement("CHARACTER SELECT", kCharaSelect));
  if (!playback) page->AddElement(new CPauseMenu_NormalElement("SAVE REPLAY", kSaveReplay));
  if (GameLinkUp())
    page->AddElement(new CPauseMenu_NormalElement("EXIT VS GAME", kExitVSGame));
  else
    page->AddElement(new CPauseMenu_NormalElement("RETURN MAIN MENU", kReturnTitle));
  AddSet(page);
  page->SelectByKey(kOnceAgain);
  backdrop_blur = 0;
  draw_layer = kVSResultMenuLayer;
  help = CreateMenuHelpWindow(kVSResultHelpLayer, 400, 80, GameLinkUp() ? kVSResultHelpFileNet : kVSResultHelpFile);
  centre_y = 200;
  int32_t rows = 0;
  for (auto& e : page->elements) rows += e->GetRowHeight();
  // The help window moves down by half of the summed row height: rows adding up to 120 give 232 +
  // (120 + 80) / 2 = 332.
  help->centre_y = 232 + (rows + 80) / 2;
}

CVSResultMenuManager::~CVSResultMenuManager() {
  // This call works on the window object, so it has to come before the reset that destroys it.
  FreeInformationWindow(help.get());
  help.reset();
  save_box.reset();
  exit_box.reset();
}

// One call is one frame: input goes to the save box, the exit box or the menu, whichever is in
// front, and then Update runs. Callers with nothing to send must still call it with zeros, or
// fades and boxes stand still.
int32_t CVSResultMenuManager::Input(int32_t direction, int32_t action) {
  int32_t moved = 0;
  // During a forced close everything receives neutral input, so no new choice can be made while
  // the fades run on.
  if (force_close) {
    if (save_box) save_box->Input(0, 0);
    if (exit_box) exit_box->Input(0, 0);
    CGameMenuManager::Input(0, 0);
  } else if (save_box) {
    save_box->Input(direction, action);
  } else if (exit_box) {
    exit_box->Input(direction, action);
  } else {
    if (action == kMenuActionBack) action = kMenuActionNone;  // the result menu cannot be left by back
    if (!accepting_input) direction = action = 0;
    moved = CGameMenuManager::Input(direction, action);
  }
  // Runs on every path, also while a box takes the input, because Update is what notices that a
  // box has closed and leaves the box state.
  Update();
  // Tested after Update, so a box created in this very frame already counts as being in front.
  StepMenuHelpWindow(help.get(), this, !save_box && !exit_box);
  if (moved) SeRequests[kSeCursor] = 1;
  return moved;
}

std::string CVSResultMenuManager::SaveReplay() {
  if (ReplayState.saveable < 1) return "戦闘時間が長すぎたため、この対戦のリプレイは保存できません。";
  // A name that is not empty doubles as the mark that this match was saved; a second SAVE REPLAY
  // only repeats the name and writes no second file.
  if (!saved_name->empty()) return FormatString("リプレイデータは「%s」に保存されています", saved_name->c_str());
  *saved_name = MakeReplayFileName(kReplayVSTemplatePath);
  // The shared name is kept without the folder, which is added only for the write.
  const std::string path = std::string(kReplayVSSaveFolder) + *saved_name;
  if (ReplayState.replay.Save(path.c_str())) return FormatString("リプレイデータ「%s」を保存しました", saved_name->c_str());
  saved_name->clear();  // so that SAVE REPLAY may be tried again
  return "リプレイデータが保存できませんでした";
}

// The switch advances the current state first and a new decision is applied after it. Deciding
// SAVE REPLAY therefore sets state 5 in this frame, and the box appears in the next Update.
void CVSResultMenuManager::Update() {
  TickAllMenuSets(this);
  switch (fade_state) {
    case kMenuFadeOpen:
      // An automatic save waits until the menu is fully open and then takes the same path as a
      // save by hand.
      if (auto_save_state == kAutoSaveRequested) {
        frames_in_state = 0;
        fade_state = kVSResultFadeSaving;
        auto_save_state = kAutoSaveSaving;
      } else {
        StepMenuFade(this);
      }
      break;
    case kMenuFadingOut:
      help->state = kInfoHiding;
      help->frame_counter = 0;
      StepMenuFade(this);
      break;
    case kVSResultFadeSaving:
      // The box is built once, on the first Update in this state. The file is written right here,
      // since the box needs the resulting message.
      if (!save_box) {
        save_box = std::make_unique<CVSResultOKMenuManager>();
        save_box->title = auto_save_state >= kAutoSaveSaving ? "SaveReplay(AUTO)" : "SaveReplay";
        save_box->backdrop_dim = kVSResultBoxDim;
        save_box->SetInfoText(SaveReplay().c_str());
        // Done means that the attempt was made, even if the write failed; RouteVSResultInput waits
        // for this value before it presses decide by itself.
        if (auto_save_state == kAutoSaveSaving) auto_save_state = kAutoSaveDone;
      }
      if (save_box->fade_state == kMenuFadeClosed) {
        frames_in_state = 0;
        fade_state = kMenuFadeOpen;
        // Input was switched off when the row was decided, so it has to be switched on again here
        // or the menu would stay dead.
        accepting_input = 1;
        save_box.reset();
      }
      break;
    case kVSResultFadeExitQuestion:
      if (!exit_box) {
        exit_box = std::make_unique<CGameMenu_YESNO>();
        exit_box->SetInfoText(match_over ? "ネット対戦メニューに戻ります。よろしいですか？"
                                         : "対戦を終了してネット対戦メニューに戻ります。よろしいですか？");
        exit_box->draw_layer = kVSResultBoxLayer;
        exit_box->backdrop_dim = kVSResultBoxDim;
      }
      if (exit_box->fade_state == kMenuFadeClosed) {
        frames_in_state = 0;
        // Agreeing fades the menu out with its key untouched, so GetVSResultNextScene can still
        // read EXIT_VS_GAME from it. Declining reopens the menu. The box is released only after
        // its answer was read.
        if (!exit_box->declined) {
          accepting_input = 0;
          fade_state = kMenuFadingOut;
        } else {
          fade_state = kMenuFadeOpen;
          accepting_input = 1;
        }
        exit_box.reset();
      }
      break;
    default:
      StepMenuFade(this);
      break;
  }
  // Four keys end the menu at once; SAVE REPLAY and EXIT VS GAME lead to their box states instead.
  // Input stays off until a box hands control back.
  if (decided) {
    if (key == kOnceAgain || key == kReturnTitle || key == kCharaSelect || key == kReplayFileSelect)
      fade_state = kMenuFadingOut;
    else if (key == kSaveReplay)
      fade_state = kVSResultFadeSaving;
    else if (key == kExitVSGame)
      fade_state = kVSResultFadeExitQuestion;
    frames_in_state = 0;
    accepting_input = 0;
  }
  ++frame_counter;
  // A state entered above with its count at 0 leaves this Update at 1, so the next Update starts
  // from 1.
  ++frames_in_state;
}

void CVSResultMenuManager::Draw() {
  CPauseMenu_Default::Draw();
  if (save_box) save_box->Draw();
  if (exit_box) exit_box->Draw();
  DrawInformationWindow(help.get());
}

void InitVSResultGlobals() {
  VSResultState.chosen_code = 0;
  // CreateVSResultMenu does not clear the name, so this reset is what lets the next match be saved
  // under a new one.
  VSResultState.saved_name.clear();
  VSResultState.saved_name.reserve(kSavedReplayNameReserve);
  VSResultState.menu.reset();
}

void CreateVSResultMenu(uint32_t match_over) {
  VSResultStateRecord& s = VSResultState;
  s.chosen_code = 0;
  s.input_blocked = 0;
  s.menu.reset();
  // Without a menu the other functions still answer: IsVSResultClosed gives 1, and
  // GetVSResultNextScene falls back to character select outside the automatic cycle.
  if (GameMode == kGameModeArcade || (GameMode == kGameModeVersus && ChallengerState)) return;
  // The menu keeps a raw pointer to the name in the same record. The name is declared before the
  // menu there, so it is destroyed after it.
  s.menu = std::make_unique<CVSResultMenuManager>(match_over, &s.saved_name);
  // The option applies only while recording, so watching a replay does not save it again.
  const bool auto_option = ReplayState.mode == kReplayModeRecord && g_GameData && g_GameData->ReplaySave != 0;
  const bool auto_cycle = GameMode == kGameModeCpuVersusCpu && CpuVsCpuAutoFlag == kCpuVsCpuAutoMatch;
  if (auto_option || auto_cycle) s.menu->auto_save_state = kAutoSaveRequested;
}

int RouteVSResultInput(int32_t direction, uint32_t buttons) {
  CVSResultMenuManager* m = VSResultState.menu.get();
  if (!m) return 0;
  if (VSResultState.input_blocked) {
    // The neutral call keeps fades and open boxes moving although the player's input is dropped.
    m->Input(0, 0);
    return 0;
  }
  // The automatic cycle decides the highlighted item as soon as the menu takes input.
  if (CpuVsCpuAutoFlag != 0 && (m->auto_save_state == kAutoSaveNone || m->auto_save_state == kAutoSaveDone))
    buttons |= 1u;
  // Cancel is tested last and wins: buttons 3 gives back, even when the decide bit was set by the
  // automatic cycle.
  int32_t action = kMenuActionNone;
  if (buttons & 1u) action = kMenuActionDecide;
  if (buttons & 2u) action = kMenuActionBack;
  m->Input(direction, action);
  return direction == 2 || direction == 8 ? 1 : 0;
}

int IsVSResultClosed() {
  const CVSResultMenuManager* m = VSResultState.menu.get();
  if (!m) return 1;
  // After a forced close the menu has left its box states and no longer destroys a finished box,
  // so a box that still exists is judged by its fade state.
  const bool save_closed = !m->save_box || m->save_box->fade_state == kMenuFadeClosed;
  const bool exit_closed = !m->exit_box || m->exit_box->fade_state == kMenuFadeClosed;
  return save_closed && exit_closed && m->fade_state == kMenuFadeClosed ? 1 : 0;
}

// Reads the choice and destroys the menu, so it is to be called once, after the menu has closed.
// Character select is the answer when no other key matches.
uint32_t GetVSResultNextScene() {
  VSResultStateRecord& s = VSResultState;
  s.chosen_code = kVSResultCharaSelect;
  if (s.menu) {
    const std::string& k = s.menu->key;
    if (k == kOnceAgain) s.chosen_code = kVSResultOnceAgain;
    if (k == kReturnTitle) s.chosen_code = kVSResultReturnTitle;
    if (k == kReplayFileSelect) s.chosen_code = kVSResultReplayFileSelect;
    if (k == kExitVSGame) s.chosen_code = kVSResultExitVSGame;
  }
  // The automatic cycle overrides the key. After a match it gives code 5 and the flag for the
  // replay; after the replay it gives code 1 and the flag for a match. The else is needed, because
  // the first branch sets the very flag value that the second one tests.
  if (CpuVsCpuAutoFlag == kCpuVsCpuAutoMatch) {
    s.chosen_code = kVSResultReplayFileSelect;
    CpuVsCpuAutoFlag = kCpuVsCpuAutoReplay;
    CvcAutoReplayName = s.saved_name;
  } else if (CpuVsCpuAutoFlag == kCpuVsCpuAutoReplay) {
    s.chosen_code = kVSResultCharaSelect;
    CpuVsCpuAutoFlag = kCpuVsCpuAutoMatch;
  }
  s.menu.reset();
  return s.chosen_code;
}

void ForceCloseVSResultMenu() {
  CVSResultMenuManager* m = VSResultState.menu.get();
  if (!m) return;
  // Set before anything else, so that from the next Input on no player input reaches the boxes or
  // the menu.
  m->force_close = 1;
  ForceCloseBox(m->save_box.get());
  ForceCloseBox(m->exit_box.get());
  if (!m->IsClosed()) {
    m->frames_in_state = 0;
    // This also overwrites the two box states, so the menu fades out without waiting for an
    // answer.
    m->fade_state = kMenuFadingOut;
  }
}
