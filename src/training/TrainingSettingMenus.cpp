// The four training setting menus: one class that builds its page from a menu's item table,
// shows the options when it opens and stores them back however it ends.
#include "training/TrainingSettingMenus.h"

#include "training/TrainingSettings.h"

namespace {

constexpr int32_t kSettingLayer = 753;
constexpr int32_t kSettingCentreX = 250;
constexpr int32_t kSettingTextSize = 14;
constexpr int32_t kValueColumn = 160;
constexpr int32_t kSpacerHeight = 8;

// The stored codes run against the display order: the percentage is (4 - code) * 25, so code 3 is
// 25% and the default 0 is full recovery. kPercentValues follows the same scheme.
constexpr TrainingValue kLifeValues[] = {
    {"NO RECOVER", 4}, {"RECOVER  25%", 3}, {"RECOVER  50%", 2}, {"RECOVER  75%", 1}, {"RECOVER 100%", 0}};
constexpr TrainingValue kCircuitValues[] = {{"NORMAL", 0}, {"MAX", 1}, {"Immediately MAX", 2}, {"UNLIMITED", 3}};
constexpr TrainingValue kPercentValues[] = {{"0%", 4}, {"25%", 3}, {"50%", 2}, {"75%", 1}, {"100%", 0}};
constexpr TrainingValue kCounterValues[] = {{"NORMAL", 0},      {"FIRST HIT", 1}, {"LOW COUNTER", 2},
                                            {"HIGH COUNTER", 3}, {"RANDOM", 4},    {"RANDOM LOW", 5},
                                            {"RANDOM HIGH", 6}};
// Inverted compared with kOnOffValues: 1 means OFF here, and likewise in kTimeDisplayValues. Code
// that reads these options must not treat nonzero as on.
constexpr TrainingValue kCriticalValues[] = {{"OFF", 1}, {"NORMAL", 0}};
// DrawActionTime shows its timer for codes 1 to 4 only, so renumbering the actions would change
// when it appears.
constexpr TrainingValue kActionValues[] = {{"OFF", 0},       {"ACTION A", 1},  {"ACTION B", 2},
                                           {"ACTION C", 3},  {"ACTION D", 4},  {"RECOVER A", 5},
                                           {"RECOVER B", 6}, {"RECOVER C", 7}, {"RECOVER D", 8}};
constexpr TrainingValue kDefenceValues[] = {{"OFF", 0},          {"ALL GUARD", 1},     {"STATUS GUARD", 2},
                                            {"ALL SHIELD", 3},   {"STATUS SHIELD", 4}, {"DODGE", 5}};
constexpr TrainingValue kDefenceTypeValues[] = {{"NORMAL", 0}, {"COMBO", 1}, {"RANDOM", 2}};
// OFF is listed first but has code 5; the default 0 selects NEUTRAL.
constexpr TrainingValue kRecoveryValues[] = {{"OFF", 5},     {"NEUTRAL", 0}, {"BACK", 1},
                                             {"FORWARD", 2}, {"RANDOM1", 3}, {"RANDOM2", 4}};
constexpr TrainingValue kThrowValues[] = {{"NORMAL", 0},
                                          {"ALL-FAST FRAME", 1},
                                          {"ALL-LATE FRAME", 2},
                                          {"ALL-RANDOM FRAME", 3},
                                          {"RANDOM-FAST FRAME", 4},
                                          {"RANDOM-LATE FRAME", 5},
                                          {"RANDOM-RANDOM FRAME", 6}};
constexpr TrainingValue kReduceValues[] = {{"NORMAL", 0}, {"ALL", 1}, {"RANDOM", 2}};
constexpr TrainingValue kTimeDisplayValues[] = {{"OFF", 1}, {"ON", 0}};
constexpr TrainingValue kReplayTypeValues[] = {{"NORMAL", 0}, {"RECOVER", 1}, {"WAIT", 2}};
constexpr TrainingValue kReplaySlotValues[] = {{"SELECT SLOT", 0}, {"RANDOM", 1}};
constexpr TrainingValue kOnOffValues[] = {{"OFF", 0}, {"ON", 1}};

// The null label makes the constructor insert a gap, and the null option makes loading, storing
// and resetting pass over the entry.
constexpr TrainingOptionItem kSpacer{nullptr, nullptr, {}, nullptr, 0};

TrainingSettingsRecord& S = TrainingSettings;

// Each row gives the label, the item key, the values, the option it edits and the default code.
// The keys must be unique within a table, since values are looked up by key. CRITICAL HIT has
// default 1, which is OFF in its own coding.
const TrainingOptionItem kBattleItems[] = {
    {"LIFE", "LIFE", kLifeValues, &S.LIFE, 0},
    {"MAGIC CIRCUIT", "MAGIC_CIRCUIT", kCircuitValues, &S.MAGIC_CIRCUIT, 0},
    kSpacer,
    {"GUARD GAUGE", "GUARD_GAUGE", kPercentValues, &S.GUARD_GAUGE, 0},
    {"GUARD QUALITY", "GUARD_QUALITY", kPercentValues, &S.GUARD_QUALITY, 0},
    kSpacer,
    {"COUNTER HIT", "COUNTER_HIT", kCounterValues, &S.COUNTER_HIT, 0},
    {"CRITICAL HIT", "CRITICAL_HIT", kCriticalValues, &S.CRITICAL_HIT, 1},
};
const TrainingOptionItem kEnemyItems[] = {
    {"ENEMY ACTION", "ENEMY_ACTION", kActionValues, &S.ENEMY_ACTION, 0},
    kSpacer,
    {"ENEMY DEFENCE", "ENEMY_DEFENCE", kDefenceValues, &S.ENEMY_DEFENCE, 0},
    {"ENEMY DEFENCE TYPE", "ENEMY_DEFENCETYPE", kDefenceTypeValues, &S.ENEMY_DEFENCETYPE, 0},
    kSpacer,
    {"AIR RECOVERY", "AIR_RECOVERY", kRecoveryValues, &S.AIR_RECOVERY, 0},
    {"DOWN RECOVERY", "DOWN_RECOVERY", kRecoveryValues, &S.DOWN_RECOVERY, 0},
    kSpacer,
    {"THROW RECOVERY", "THROW_RECOVERY", kThrowValues, &S.THROW_RECOVERY, 0},
    kSpacer,
    {"REDUCE DAMAGE", "REDUCE_DAMAGE", kReduceValues, &S.REDUCE_DAMAGE, 0},
};
const TrainingOptionItem kDummyItems[] = {
    {"REPLAY TIME DISPLAY", "REPLAY_TIME_DISPLAY", kTimeDisplayValues, &S.REPLAY_TIME_DISPLAY, 0},
    {"REPLAY TYPE", "REPLAY_TYPE", kReplayTypeValues, &S.REPLAY_TYPE, 0},
    {"REPLAY SLOT", "REPLAY_SLOT", kReplaySlotValues, &S.REPLAY_SLOT, 0},
};
// These two options live outside TrainingSettings. DrawTrainingHud tests them against 0, so both
// displays are off by default.
const TrainingOptionItem kDisplayItems[] = {
    {"ATTACK DISPLAY", "ATTACK_DISPLAY", kOnOffValues, &ATTACK_DISPLAY, 0},
    {"INPUT DISPLAY", "INPUT_DISPLAY", kOnOffValues, &INPUT_DISPLAY, 0},
};

// Registers the two items that Update acts on; the options themselves are only values and need no
// decision.
class CTM_SettingMenuSet : public CGameMenuSet {
 public:
  CTM_SettingMenuSet(const char* page_key, CGameMenuManager* owner) : CGameMenuSet(page_key, owner) {
    AddMenuKey(kTmDefault, this);
    AddMenuKey(kTmReturn, this);
  }
};

}  // namespace

// Builds one row per table entry and then adds DEFAULT and RETURN, so those two do not belong in
// the tables. The span only refers to the table, which must outlive the menu; the tables in this
// file do, as they have static storage.
CTM_SettingMenu::CTM_SettingMenu(const char* menu_title, const char* page_key,
                                 std::span<const TrainingOptionItem> items)
    : items_(items) {
  title = menu_title;
  auto* page = new CTM_SettingMenuSet(page_key, this);
  for (const TrainingOptionItem& item : items_) {
    if (!item.label) {
      page->AddElement(new CPauseMenu_SpaceElement(kSpacerHeight));
      continue;
    }
    auto* e = new CPauseMenu_SelectElement(item.label, item.key, kValueColumn);
    for (const TrainingValue& v : item.values) e->AddValue(new GameMenuValue{v.label, v.label, v.code});
    page->AddElement(e);
  }
  page->AddElement(new CPauseMenu_SpaceElement(kSpacerHeight));
  page->AddElement(new CPauseMenu_NormalElement("DEFAULT", kTmDefault));
  page->AddElement(new CPauseMenu_SpaceElement(kSpacerHeight));
  page->AddElement(new CPauseMenu_NormalElement("RETURN", kTmReturn));
  AddSet(page);
  // The first table entry must be a real option: an empty table has no front, and a spacer there
  // would pass a null key.
  page->SelectByKey(items_.front().key);
  // Needs the page to be in sets already, because it goes through sets.front().
  LoadValues();
  draw_layer = kSettingLayer;
  text_alignment = kMenuAlignRight;
  centre_x = kSettingCentreX;
  text_size = kSettingTextSize;
  backdrop_blur = 0;
}

// Stores even if OnClosed was not called. Running both writes the same values twice, which changes
// nothing.
CTM_SettingMenu::~CTM_SettingMenu() { StoreValues(); }

// Shows the option whose code matches, not the one at that position: a LIFE of 4 selects NO
// RECOVER, the first entry.
void CTM_SettingMenu::LoadValues() {
  for (const TrainingOptionItem& item : items_)
    if (item.option) SetMenuValueByCode(sets.front().get(), item.key, static_cast<int32_t>(*item.option));
}

// Copies the shown values into the live options, and until this runs the battle settings stay
// unchanged. Cancelling does not discard edits, since each way of closing ends here. The codes in
// the tables are not negative, so the conversion to unsigned keeps their value.
void CTM_SettingMenu::StoreValues() {
  for (const TrainingOptionItem& item : items_)
    if (item.option) *item.option = static_cast<uint32_t>(GetMenuValueCode(sets.front().get(), item.key));
}

// Changes only what the page shows; the options follow when the menu closes.
void CTM_SettingMenu::SetDefaults() {
  for (const TrainingOptionItem& item : items_)
    if (item.option) SetMenuValueByCode(sets.front().get(), item.key, item.default_code);
}

void CTM_SettingMenu::OnClosed() { StoreValues(); }

// RETURN does not close the menu at once: it locks the input and starts the fade. The main menu
// keeps the child until fade_state reaches kMenuFadeClosed and then destroys it. DEFAULT leaves
// the menu open with the new values in view.
void CTM_SettingMenu::Update() {
  StepMenuBrightness(this, active != 0);
  TickAllMenuSets(this);
  StepMenuFade(this);
  if (decided) {
    if (key == kTmReturn) {
      // Locked so that nothing more can be changed or decided on a page that is already leaving.
      accepting_input = 0;
      frames_in_state = 0;
      fade_state = kMenuFadingOut;
    } else if (key == kTmDefault) {
      SetDefaults();
    }
  }
  ++frame_counter;
  ++frames_in_state;
}

// The backdrop is drawn first, at the menu's own layer, and the page follows it. The main menu
// calls this after drawing its own page.
void CTM_SettingMenu::Draw() {
  DrawMenuBlackOut(backdrop, draw_layer);
  CPauseMenu_Default::Draw();
}

// The four classes differ only in title, page key and table. The highlighted item is remembered
// under separate keys that the main menu passes to StepSettingMenu, so the page keys here play no
// part in that.
CTM_PSMenu::CTM_PSMenu() : CTM_SettingMenu("BATTLE SETTING MENU", "TRAINING_PLAYERSETTING_MENU", kBattleItems) {}
CTM_ESMenu::CTM_ESMenu() : CTM_SettingMenu("ENEMY SETTING MENU", "TRAINING_ENEMYSETTING_MENU", kEnemyItems) {}
CTM_DSMenu::CTM_DSMenu() : CTM_SettingMenu("DUMMY SETTING MENU", "TRAINING_DISPLAYSETTING_MENU", kDummyItems) {}
CTM_TDMenu::CTM_TDMenu() : CTM_SettingMenu("TRAINING DISPLAY MENU", "TRAINING_DISPLAYSETTING_MENU", kDisplayItems) {}
