/*
 * Runs the training pause menu as a state machine on fade_state. Each Input call handles one
 * frame: it routes the input to the open question box, else the open setting menu, else the page,
 * and then calls Update. Update advances the current state and turns a decided item into the next
 * state through Decide, so that state takes its first step a frame later. Child menus and boxes
 * are created and destroyed by their step functions, which hand control back to the page by
 * restoring kMenuFadeOpen and accepting_input. The stance and slot are written back when the menu
 * closes, and highlighted items are kept in TrainingMenuMemory between openings.
 */
#include "training/TrainingMenu.h"

#include <algorithm>
#include <cstdio>

#include "Replay/ReplayRecorder.h"
#include "Sound/soundproc.h"
#include "shell/AppJoystick.h"
#include "training/CommandList.h"
#include "training/DummyRecorder.h"
#include "training/TrainingSettings.h"

std::vector<TrainingMenuMemoryEntry> TrainingMenuMemory;

namespace {

// Prepares the store during static initialisation. It must stay below the definition of
// TrainingMenuMemory, because objects in one source file are initialised in order of definition.
[[maybe_unused]] const bool kMemoryReady = (InitTrainingMenuMemory(), true);

constexpr int32_t kMainLayer = 752;
constexpr int32_t kBoxLayer = 753;
constexpr int32_t kMainCentreX = 266;
constexpr int32_t kMainTextSize = 14;
constexpr int32_t kChildCentreY = 190;
constexpr int32_t kMainCentreY = 200;
constexpr int32_t kHelpHeight = 80;
constexpr int32_t kValueColumn = 128;
constexpr int32_t kSpacerHeight = 8;
constexpr float kViewFadeStep = 1.0f / 8;

constexpr const char* kEnemyStatusLabels[] = {"STAND", "JUMP", "CROUCH", "CPU", "MANUAL", "DUMMY"};

constexpr char kAskOverwrite[] = "Slot%d にはリプレイデータが記録されています。上書きしてもよろしいですか？";
constexpr char kAskClear[] = "Slot%d に記録されているリプレイデータを初期化します。よろしいですか？";
constexpr char kAskCharaSelect[] = "キャラクターセレクトへ戻ります、よろしいですか？";
constexpr char kAskMainMenu[] = "メインメニューへ戻ります、よろしいですか？";

// The format must hold exactly one %d. Slots count from 0 in the code and from 1 on screen, so
// slot 0 reads as Slot1.
std::string WithSlot(const char* format, int32_t slot) {
  char text[256];
  std::snprintf(text, sizeof text, format, slot + 1);
  return text;
}

}  // namespace

// ---- the selection memory ----

void InitTrainingMenuMemory() {
  TrainingMenuMemory.clear();
  TrainingMenuMemory.reserve(16);
}

// The pointer goes into the vector, so it may dangle once SetTrainingMenuMemory adds a new key.
TrainingMenuMemoryEntry* FindTrainingMenuMemory(const char* key) {
  if (!key) return nullptr;
  for (TrainingMenuMemoryEntry& e : TrainingMenuMemory)
    if (e.key == key) return &e;
  return nullptr;
}

void SetTrainingMenuMemory(const char* key, const std::string& value) {
  if (!key) return;
  TrainingMenuMemoryEntry* e = FindTrainingMenuMemory(key);
  if (!e) {
    TrainingMenuMemory.push_back({key, ""});
    e = &TrainingMenuMemory.back();
  }
  e->value = value;
}

// Works on the menu's first set only, so the set must have been added before. Without a remembered
// entry the current selection stays.
void RestoreMenuSelection(const char* key, CGameMenuManager* menu) {
  const TrainingMenuMemoryEntry* e = FindTrainingMenuMemory(key);
  if (!e || !menu || menu->sets.empty()) return;
  menu->sets.front()->SelectByKey(e->value.c_str());
}

// Lengths are shown in seconds and hundredths at 60 frames a second: 754 frames give 12"56, since
// 34 * 100 / 60 is 56. A negative slot counts as empty and is not converted to a huge index.
std::string MakeDummySlotLabel(int32_t slot) {
  char text[64];
  const uint32_t frames = slot >= 0 ? ReplayState.replay.RoundFrameLength(static_cast<size_t>(slot)) : 0;
  if (frames == 0) {
    std::snprintf(text, sizeof text, "SLOT %02d (NO DATA)", slot + 1);
  } else {
    std::snprintf(text, sizeof text, "SLOT %02d (%02d\"%02d)", slot + 1, static_cast<int>(frames / 60),
                  static_cast<int>(frames % 60 * 100 / 60));
  }
  return text;
}

// ---- the boxes and the page ----

CTM_YesNo::CTM_YesNo() {
  title = "Check";
  draw_layer = kBoxLayer;
}

// These are the keys that Decide acts on. ENEMY_STATUS is absent because it is only a value, read
// when the menu closes; an item added here needs a branch in Decide too.
CTM_MainMenuSet::CTM_MainMenuSet(CGameMenuManager* owner) : CGameMenuSet(kTmPageKey, owner) {
  for (const char* k : {kTmPlayerSetting, kTmEnemySetting, kTmDummyRecording, kTmDummySetting, kTmTrainingDisplay,
                        kTmCommandList, kTmViewScreen, kTmCharaSelect, kTmDummySlot, kTmContinue, kTmRestart,
                        kTmExit})
    AddMenuKey(k, this);
}

// ---- the main menu ----

CTM_MainMenu::CTM_MainMenu() {
  title = "TRAINING MENU";
  auto* page = new CTM_MainMenuSet(this);
  auto item = [page](const char* label, const char* key) { page->AddElement(new CPauseMenu_NormalElement(label, key)); };
  auto spacer = [page] { page->AddElement(new CPauseMenu_SpaceElement(kSpacerHeight)); };
  item("BATTLE SETTING", kTmPlayerSetting);
  spacer();
  auto* status = new CPauseMenu_SelectElement("ENEMY STATUS", kTmEnemyStatus, kValueColumn);
  // The code is the label's position and is what ENEMY_STATUS stores, so reordering the labels
  // changes the meaning of the setting.
  for (int32_t code = 0; code < 6; ++code)
    status->AddValue(new GameMenuValue{kEnemyStatusLabels[code], kEnemyStatusLabels[code], code});
  page->AddElement(status);
  item("ENEMY SETTING", kTmEnemySetting);
  spacer();
  item("DUMMY SETTING", kTmDummySetting);
  auto* slots = new CPauseMenu_SelectElement("DUMMY RECORDING SLOT", kTmDummySlot, kValueColumn);
  for (int32_t slot = 0; slot < kDummySlotCount; ++slot) {
    const std::string label = MakeDummySlotLabel(slot);
    slots->AddValue(new GameMenuValue{label, label, slot});
  }
  page->AddElement(slots);
  item("DUMMY RECORDING START", kTmDummyRecording);
  spacer();
  item("TRAINING DISPLAY", kTmTrainingDisplay);
  spacer();
  item("COMMAND LIST", kTmCommandList);
  spacer();
  item("VIEW SCREEN", kTmViewScreen);
  spacer();
  item("CHARACTER SELECT", kTmCharaSelect);
  item("RETURN MAIN MENU", kTmExit);
  spacer();
  item("RESTART", kTmRestart);
  item("CONTINUE", kTmContinue);
  AddSet(page);

  // Opening the menu takes the dummy out of its replay state; OnClosed may start a recording
  // afterwards.
  ReplayState.dummy_use = 0;
  ReplayState.mode = kReplayModeOff;
  ReplayState.hold = 0;

  // The first item is the fallback for a first opening; a remembered selection then replaces it.
  // The restore reads sets.front(), so it has to follow AddSet.
  page->SelectByKey(kTmPlayerSetting);
  RestoreMenuSelection(kTmPageKey, this);
  SetMenuValueByCode(page, kTmEnemyStatus, static_cast<int32_t>(TrainingSettings.ENEMY_STATUS));
  SetMenuValueByCode(page, kTmDummySlot, TrainingControl.dummy_selected_slot);

  draw_layer = kMainLayer;
  text_alignment = kMenuAlignRight;
  centre_x = kMainCentreX;
  text_size = kMainTextSize;
  centre_y = kChildCentreY;
  int32_t rows = 0;
  for (auto& e : page->elements) rows += e->GetRowHeight();
  // The help window's position follows the page height: rows totalling 300 give (300 + 80) / 2 +
  // 232 = 422, and a new item moves it down by half the item's height.
  help = CreateMenuHelpWindow(kMainLayer, (rows + kHelpHeight) / 2 + 232, kHelpHeight, kTrainingHelpFile);
  centre_y = kMainCentreY;
}

// The children go first, so their destructors store their options before OnClosed can start a
// recording. The page is still alive here, because base class members are destroyed after this
// body.
CTM_MainMenu::~CTM_MainMenu() {
  FreeInformationWindow(help.get());
  help.reset();
  box.reset();
  battle_menu.reset();
  enemy_menu.reset();
  display_menu.reset();
  dummy_menu.reset();
  OnClosed();
}

// Stance and slot are stored even when the menu was declined. The slot is stored before the
// recording starts on it, and recording needs both an undeclined menu and DUMMY_RECORDING as the
// last key.
void CTM_MainMenu::OnClosed() {
  CGameMenuSet* page = sets.front().get();
  TrainingSettings.ENEMY_STATUS = static_cast<uint32_t>(GetMenuValueCode(page, kTmEnemyStatus));
  TrainingControl.dummy_selected_slot = GetMenuValueCode(page, kTmDummySlot);
  if (declined == 0 && key == kTmDummyRecording) StartDummyRecording(TrainingControl.dummy_selected_slot);
}

// StepSettingMenu destroys its child before leaving its state, so at most one of the four exists
// and the order of the tests does not matter.
CTM_SettingMenu* CTM_MainMenu::OpenSettingMenu() {
  if (battle_menu) return battle_menu.get();
  if (enemy_menu) return enemy_menu.get();
  if (display_menu) return display_menu.get();
  if (dummy_menu) return dummy_menu.get();
  return nullptr;
}

int32_t CTM_MainMenu::Input(int32_t direction, int32_t action) {
  int32_t moved = 0;
  CTM_SettingMenu* child = OpenSettingMenu();
  if (box) {
    moved = box->Input(direction, action);
  } else if (child) {
    moved = child->Input(direction, action);
  } else {
    // The page still gets its call with neutral input while it is locked, for example during a
    // fade.
    if (!accepting_input) direction = action = 0;
    moved = CGameMenuManager::Input(direction, action);
  }
  Update();
  UpdateInformationWindow(help.get());
  std::string first, second;
  if (!box) {
    // Fetched again because Update may have just created or destroyed the child, leaving the
    // earlier pointer stale.
    child = OpenSettingMenu();
    const char* prefix = child == battle_menu.get()    ? "PS_"
                         : child == enemy_menu.get()   ? "ES_"
                         : child == display_menu.get() ? "TD_"
                         : child == dummy_menu.get()   ? "DS_"
                                                       : nullptr;
    // With no child open, the null child equals the null battle_menu and the chain above yields
    // "PS_"; the test on child discards that prefix for the main page.
    GetMenuHelpKeys(child ? prefix : nullptr, &first, &second, child ? static_cast<CGameMenuManager*>(child) : this);
  }
  help->first_key = first;
  help->second_key = second;
  if (moved == 1) SeRequests[kTmCursorMoveSe] = 1;
  return moved;
}

// Enters a state with the page locked. Whoever returns to kMenuFadeOpen must set accepting_input
// again, or the page stays dead.
void CTM_MainMenu::GoTo(int32_t state) {
  fade_state = state;
  accepting_input = 0;
  frames_in_state = 0;
}

int32_t CTM_MainMenu::ShownSlot() { return GetMenuValueCode(sets.front().get(), kTmDummySlot); }

// Creates the child on the state's first frame, then waits until it has faded out completely. The
// remembered selection is restored after construction, so it overrides the child's own first item.
template <class Menu>
void CTM_MainMenu::StepSettingMenu(std::unique_ptr<Menu>& child, const char* memory_key) {
  if (!child) {
    active = 0;
    child = std::make_unique<Menu>();
    child->centre_y = kChildCentreY;
    RestoreMenuSelection(memory_key, child.get());
  }
  if (child->fade_state != kMenuFadeClosed) return;
  // The key must be read before the reset destroys the child. That reset also writes the child's
  // options back, and a child ended by cancel ends this menu as well.
  SetTrainingMenuMemory(memory_key, child->key);
  if (child->finished == kMenuEndedByCancel) finished = kMenuEndedByCancel;
  child.reset();
  active = 1;
  accepting_input = 1;
  frames_in_state = 0;
  fade_state = kMenuFadeOpen;
}

// Serves three states with one box. The answer is applied only after the box has closed, and
// fade_state must keep the question until then because it selects both the text and the effect.
void CTM_MainMenu::StepQuestion() {
  if (!box) {
    active = 0;
    box = std::make_unique<CTM_YesNo>();
    box->centre_y = kChildCentreY;
    if (fade_state == kTmAskOverwrite) box->SetInfoText(WithSlot(kAskOverwrite, ShownSlot()).c_str());
    else if (fade_state == kTmAskClear) box->SetInfoText(WithSlot(kAskClear, ShownSlot()).c_str());
    else box->SetInfoText(key == kTmCharaSelect ? kAskCharaSelect : kAskMainMenu);
  }
  if (box->fade_state != kMenuFadeClosed) return;
  frames_in_state = 0;
  const bool yes = box->declined == 0;
  int32_t next = kMenuFadeOpen;
  if (fade_state == kTmAskOverwrite && yes) {
    // Only closes the menu: the key is still DUMMY_RECORDING, so OnClosed starts the recording.
    next = kMenuFadingOut;
  } else if (fade_state == kTmAskClear && yes) {
    const int32_t slot = ShownSlot();
    // The cast turns a negative slot into a huge value, so this one comparison rejects both ends
    // of the range.
    if (static_cast<size_t>(slot) < ReplayState.replay.rounds.size())
      ReplayState.replay.ClearRound(static_cast<size_t>(slot));
    if (CGameMenu_Element* e = FindMenuElement(sets.front().get(), kTmDummySlot))
      e->SetValueLabel(slot, MakeDummySlotLabel(slot).c_str());
  } else if (fade_state == kTmAskLeave && yes) {
    next = kTmBlackOut;
  }
  fade_state = next;
  // Input returns only when the page stays open; a page that is fading or blacking out remains
  // locked.
  if (next == kMenuFadeOpen) accepting_input = 1;
  box.reset();
  active = 1;
}

// Raises the page from its current level, 8 frames from 0 to 1. Resetting view_state lets the next
// view or command list begin at its first phase.
void CTM_MainMenu::StepViewBack() {
  fade_level = std::min(1.0f, fade_level + kViewFadeStep);
  if (fade_level < 1.0f) return;
  fade_state = kMenuFadeOpen;
  view_state = 0;
  accepting_input = 1;
}

void CTM_MainMenu::Update() {
  StepMenuBrightness(this, active != 0);
  TickAllMenuSets(this);
  switch (fade_state) {
    case kMenuFadingOut:
      help->state = kInfoFadingOut;
      help->frame_counter = 0;
      StepMenuFade(this);
      break;
    case kTmBattleSetting: StepSettingMenu(battle_menu, "TRAINING_PS_MENU"); break;
    case kTmEnemySettingOpen: StepSettingMenu(enemy_menu, "TRAINING_ES_MENU"); break;
    case kTmDisplaySetting: StepSettingMenu(display_menu, "TRAINING_TD_MENU"); break;
    case kTmDummySettingOpen: StepSettingMenu(dummy_menu, "TRAINING_DS_MENU"); break;
    case kTmAskOverwrite:
    case kTmAskClear:
    case kTmAskLeave:
      StepQuestion();
      break;
    case kTmViewing:
      // view_state runs from 0 (page fading out) over 100 (battle in view) to 255 (page
      // returning). Buttons are ignored until the page has vanished.
      if (view_state == 0) {
        fade_level = std::max(0.0f, fade_level - kViewFadeStep);
        if (fade_level <= 0.0f) {
          view_state = 100;
          help->state = kInfoHiding;
        }
      } else if (view_state == 100) {
        if (IsAnyButtonPressed(player)) {
          fade_level = 0.0f;
          help->state = kInfoFadingIn;
          view_state = 255;
        }
      } else {
        StepViewBack();
      }
      break;
    case kTmCommandListOpen:
      if (view_state == 0) {
        view_state = 100;
        CommandListPageState = kCommandPageOpen;
        help->state = kInfoHiding;
      } else if (view_state == 100) {
        // The page fades while the command list is already running, so a quick exit can start the
        // return from a level above 0.
        fade_level = std::max(0.0f, fade_level - kMenuFadeStep);
        if (UpdateCommandListPage(player) != 1) {
          help->state = kInfoFadingIn;
          view_state = 255;
        }
      } else {
        StepViewBack();
      }
      break;
    case kTmBlackOut:
      StepMenuBlackOut(this, &black_out);
      break;
    default:
      StepMenuFade(this);
      break;
  }
  if (decided) {
    Decide();
    decided = 0;  // taken: an open child gives the page no input that would clear it
  }
  // Covers both a decision and an ending without one, so the highlighted item survives a cancel
  // too.
  if (decided_this_frame_ || finished != kMenuRunning) SetTrainingMenuMemory(kTmPageKey, key);
  decided_this_frame_ = false;
  ++frame_counter;
  ++frames_in_state;
}

void CTM_MainMenu::Decide() {
  decided_this_frame_ = true;
  const std::string k = key;
  if (k == kTmPlayerSetting) GoTo(kTmBattleSetting);
  else if (k == kTmEnemySetting) GoTo(kTmEnemySettingOpen);
  else if (k == kTmTrainingDisplay) GoTo(kTmDisplaySetting);
  else if (k == kTmDummySetting) GoTo(kTmDummySettingOpen);
  else if (k == kTmViewScreen) GoTo(kTmViewing);
  else if (k == kTmCommandList) GoTo(kTmCommandListOpen);
  else if (k == kTmDummyRecording) GoTo(IsDummySlotRecorded(ShownSlot()) ? int32_t{kTmAskOverwrite} : int32_t{kMenuFadingOut});
  else if (k == kTmDummySlot) {
    // An empty slot has nothing to clear, so the decision leaves the page open and unlocked.
    if (IsDummySlotRecorded(ShownSlot())) GoTo(kTmAskClear);
  } else if (k == kTmCharaSelect || k == kTmExit) GoTo(kTmAskLeave);
  else if (k == kTmContinue || k == kTmRestart) GoTo(kMenuFadingOut);
}

void CTM_MainMenu::Draw() {
  DrawMenuBlackOut(black_out, draw_layer);
  DrawInformationWindow(help.get());
  CPauseMenu_Default::Draw();
  if (box) box->Draw();
  else if (CTM_SettingMenu* child = OpenSettingMenu()) child->Draw();
}
